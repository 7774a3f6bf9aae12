#pragma once
// The component between the terminals, written as a short text: numbers with SI
// prefixes and optional units ("4k7", "100nF", "1mH"), "+" for series, "||"
// for parallel (binding tighter than "+"), parentheses, and the words "open"
// and "short". A number without unit is a resistance, unless its prefix is
// below milli ("100n"), which is refused as a unit left out.

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum TComponentKind { ckResistor, ckCapacitor, ckInductor, ckOpen, ckShort, ckSeries, ckParallel };

struct TComponentNode {
  TComponentKind Kind = ckOpen;
  double Value = 0;                   // ohm, farad or henry
  std::vector<TComponentNode> Parts;  // of a series or parallel combination
};

// An impedance, or an open circuit, which has none.
struct TImpedance {
  std::complex<double> Z;
  bool Open = false;
};

TImpedance ImpedanceOf(const TComponentNode& node, double omega);

class TTestPart {
 public:
  TTestPart();  // open terminals

  // The component the text describes, or nothing with error set to one line
  // such as: cannot read "100nX" at character 5
  static std::optional<TTestPart> Parse(std::string_view text, std::string& error);

  TImpedance ImpedanceAt(double omega) const { return ImpedanceOf(Root, omega); }
  // "through": a wire across the reference resistor, the terminals open, so
  // that both inputs see the drive (the channels' calibration).
  bool BridgesReference() const { return Bridged; }
  const TComponentNode& Tree() const { return Root; }
  const std::string& Text() const { return Source; }

 private:
  TComponentNode Root;
  std::string Source;
  bool Bridged = false;
};
