/*
 * Checks the complex left-to-right ratio of the simulated measuring circuit against two
 * references: the plain divider formula and ngspice. For ngspice a part text is parsed to a tree,
 * the tree is written as a netlist into a fresh temporary directory, the simulator runs there, and
 * each row it writes is compared with CircuitResponse at that row's frequency. Where ngspice is
 * not installed that comparison is skipped and only the divider test counts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sound/simulated/Circuit.h"

namespace {

using C = std::complex<double>;

// A text that does not parse fails the test without stopping it, as EXPECT is not fatal, so a
// default part is returned rather than an empty optional dereferenced.
TTestPart Part(const char* text) {
  std::string error;
  auto component = TTestPart::Parse(text, error);
  EXPECT_TRUE(component) << error;
  return component ? *component : TTestPart();
}

C Ratio(const TSimOptions& options, const char* text, double frequency) {
  const TLineResponse r = CircuitResponse(options, Part(text), 2 * std::numbers::pi * frequency);
  return r.Left / r.Right;
}

TEST(Circuit, IdealCardIsThePlainDivider) {
  const TSimOptions ideal = IdealSimOptions();
  const double w = 2 * std::numbers::pi * 980;
  // The formula needs a reference of 10000 Ohm in the ideal options: 4k7 must give 4700 / 14700,
  // about 0.32.
  for (const char* text : {"4k7", "100nF", "1mH+2", "100nF||22k"}) {
    const C z = Part(text).ImpedanceAt(w).Z;
    const TLineResponse r = CircuitResponse(ideal, Part(text), w);
    EXPECT_EQ(r.Right, C(1, 0)) << text;
    EXPECT_LT(std::abs(r.Left - z / (z + 10000.0)), 1e-15) << text;
  }
  EXPECT_EQ(Ratio(ideal, "open", 980), C(1, 0));
  EXPECT_EQ(Ratio(ideal, "short", 980), C(0, 0));
}

// The same circuit as ngspice sees it: one element a line.
class TNetlist {
 public:
  explicit TNetlist(const TSimOptions& o) {
    // 17 significant digits carry a double through text unchanged, so both sides compute from the
    // same values.
    Lines << std::setprecision(17);
    // SPICE takes the first line as the title, so an element put there would be lost. Node d is
    // the right input, a the left, t the part's terminal and 0 ground.
    Lines << "* measuring circuit\n"
          << "V1 src 0 DC 0 AC 1\n"
          << "Rout src d " << o.OutputImpedance << "\n"
          << "Rinr d 0 " << o.InputResistance << "\nCinr d 0 " << o.InputCapacitance << "\n"
          << "Rref d a " << o.ReferenceResistance << "\n"
          << "Rinl a 0 " << o.InputResistance << "\nCinl a 0 " << o.InputCapacitance << "\n"
          << "Rlead a l1 " << o.LeadResistance << "\nLlead l1 t " << o.LeadInductance << "\n"
          << "Cstray t 0 " << o.StrayCapacitance << "\n";
  }

  void Add(const TComponentNode& node, const std::string& from, const std::string& to) {
    const std::string name = "dut" + std::to_string(++Count);
    switch (node.Kind) {
      case ckOpen:
        break;
      case ckShort:
        // A source of 0 V carries any current without a drop, which makes it an exact short.
        Lines << "V" << name << " " << from << " " << to << " 0\n";
        break;
      case ckResistor:
        Lines << "R" << name << " " << from << " " << to << " " << node.Value << "\n";
        break;
      case ckCapacitor:
        Lines << "C" << name << " " << from << " " << to << " " << node.Value << "\n";
        break;
      case ckInductor:
        Lines << "L" << name << " " << from << " " << to << " " << node.Value << "\n";
        break;
      case ckParallel:
        for (const auto& part : node.Parts) Add(part, from, to);
        break;
      // The parts are chained through nodes named after this call's own number, so nested chains
      // cannot share one. Two parts between t and 0, with Count at 0 before, run from t to ndut1_0
      // and from there to 0.
      case ckSeries: {
        std::string at = from;
        for (std::size_t i = 0; i < node.Parts.size(); ++i) {
          const std::string next =
              i + 1 == node.Parts.size() ? to : "n" + name + "_" + std::to_string(i);
          Add(node.Parts[i], at, next);
          at = next;
        }
        break;
      }
    }
  }

  std::string Text() const {
    // With one scale column a row reads frequency, then real and imaginary parts of v(a) and v(d).
    // appendwrite must be set before the second run, or its row would replace the first.
    return Lines.str() +
           ".control\nset wr_singlescale\noption numdgt=15\n"
           "ac lin 1 980 980\nwrdata out.txt v(a) v(d)\nset appendwrite\n"
           "ac lin 1 11025 11025\nwrdata out.txt v(a) v(d)\nquit\n.endc\n.end\n";
  }

 private:
  std::ostringstream Lines;
  int Count = 0;
};

class TTempDir {
 public:
  TTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindavel-ngspice-XXXXXX").string();
    Path = mkdtemp(pattern.data());
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::filesystem::path Path;
};

TEST(Circuit, AgreesWithNgspice) {
  if (std::system("command -v ngspice >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ngspice is not installed";
  const TSimOptions options;  // the flawed defaults: every element takes part
  const char* parts[] = {
      "4k7",  "100nF", "1mH",    "100nF||22k", "1mH+2", "(1mH+2)||22k", "(10uF+0.5)||1M",
      "open", "short", "47pOhm", "1M",         "1",     "100nF+100nF",  "10mH||100nF+33"};
  for (const char* text : parts) {
    TTempDir dir;
    TNetlist netlist(options);
    netlist.Add(Part(text).Tree(), "t", "0");
    // The temporary stream closes at the end of this statement, so the netlist is complete on disk
    // before ngspice starts.
    std::ofstream(dir.Path / "circuit.cir") << netlist.Text();
    const std::string command =
        "cd '" + dir.Path.string() + "' && ngspice -b circuit.cir > ngspice.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << text;
    std::ifstream out(dir.Path / "out.txt");
    std::string line;
    int rows = 0;
    while (std::getline(out, line)) {
      std::istringstream row(line);
      double f, ar, ai, dr, di;
      if (!(row >> f >> ar >> ai >> dr >> di)) continue;
      ++rows;
      const C spice = C(ar, ai) / C(dr, di);
      const C ours = Ratio(options, text, f);
      EXPECT_LT(std::abs(ours - spice), 1e-6 * std::abs(spice) + 1e-12)
          << text << " at " << f << " Hz: " << ours << " against " << spice;
    }
    // Without this count an empty or unreadable out.txt would pass, since the loop would compare
    // nothing.
    EXPECT_EQ(rows, 2) << text;
  }
}

}  // namespace
