/*
 * Turns a component text into a tree by recursive descent and computes the impedance of such a
 * tree at an angular frequency. Each level of the grammar calls the next tighter one: a sum reads
 * parallel groups, a group reads parts, and a part is a bracketed sum, a word or a value. The
 * levels share one position in the text, and the first failure ends the reading, leaving its place
 * and reason for the error message. Evaluation walks the finished tree and carries an open circuit
 * as a flag, since its impedance is no finite number.
 */
#include "platform/sound/simulated/ComponentText.h"

#include <cctype>

#include "platform/sound/simulated/Quantity.h"
#include "platform/ui/Words.h"

namespace {

// Deeper nesting than any circuit a person types; it keeps a hostile text from
// exhausting the stack.
constexpr int MaxNesting = 64;

// Values beyond the SI prefixes the reader knows are typing errors, and they
// would take the circuit's arithmetic past what a double holds.
constexpr double SmallestValue = 1e-15;
// The message in Parse spells these limits out as 1f and 1T, so a change here needs one there.
constexpr double LargestValue = 1e12;

class TComponentReader {
 public:
  // Keeps only a view, so the text must outlive the reader. Position and flags are not reset: one
  // reader serves one text.
  explicit TComponentReader(std::string_view text) : Text(text) {}

  std::optional<TComponentNode> ReadAll() {
    auto node = ReadSeries(0);
    if (!node) return std::nullopt;
    SkipBlanks();
    // The grammar stops at the first thing it cannot continue with, so "1k)" reads as 1k and fails
    // here, at the bracket.
    if (Pos != Text.size()) return Fail();
    return node;
  }

  std::size_t FailedAt() const { return FailPos; }
  bool OutOfRange() const { return Range; }
  bool NeedsUnit() const { return NoUnit; }
  bool TooDeep() const { return Deep; }

 private:
  std::string_view Text;
  std::size_t Pos = 0;
  std::size_t FailPos = 0;
  // Each of these is set just before the failure that ends the reading, so at most one of them
  // explains an error.
  bool Range = false;
  bool Deep = false;
  bool NoUnit = false;

  // "100n" alone is far more often a capacitor whose F was left out than a
  // resistance of 100 nanoohm, so a prefix below milli wants its unit.
  static bool HasSmallPrefix(std::string_view number) {
    // The whole number is searched because a prefix can stand in place of the decimal point, as in
    // "4k7".
    for (const char c : number)
      if (c == 'f' || c == 'p' || c == 'P' || c == 'n' || c == 'N' || c == 'u' || c == 'U')
        return true;
    // The micro sign and the Greek mu look alike but are different two-byte sequences in UTF-8,
    // which the loop over single characters cannot match.
    return number.find("\xC2\xB5") != std::string_view::npos ||
           number.find("\xCE\xBC") != std::string_view::npos;
  }

  std::nullopt_t Fail() {
    FailPos = Pos;
    return std::nullopt;
  }

  void SkipBlanks() {
    while (Pos < Text.size() && (Text[Pos] == ' ' || Text[Pos] == '\t')) ++Pos;
  }

  bool Take(std::string_view word) {
    if (!Text.substr(Pos).starts_with(word)) return false;
    Pos += word.size();
    return true;
  }

  static TComponentNode Combine(TComponentKind kind, TComponentNode first,
                                std::vector<TComponentNode> more) {
    // A lone operand is passed up unwrapped, so "((1k))" becomes a plain resistor and a
    // combination has at least two parts.
    if (more.empty()) return first;
    TComponentNode node;
    node.Kind = kind;
    node.Parts.reserve(more.size() + 1);
    node.Parts.push_back(std::move(first));
    for (auto& part : more) node.Parts.push_back(std::move(part));
    return node;
  }

  std::optional<TComponentNode> ReadSeries(int depth) {
    auto first = ReadParallel(depth);
    // The level that failed has already recorded the place, so the levels above only pass the
    // failure on.
    if (!first) return std::nullopt;
    std::vector<TComponentNode> more;
    for (;;) {
      SkipBlanks();
      if (!Take("+")) break;
      auto next = ReadParallel(depth);
      if (!next) return std::nullopt;
      more.push_back(std::move(*next));
    }
    return Combine(ckSeries, std::move(*first), std::move(more));
  }

  std::optional<TComponentNode> ReadParallel(int depth) {
    auto first = ReadPart(depth);
    if (!first) return std::nullopt;
    std::vector<TComponentNode> more;
    for (;;) {
      SkipBlanks();
      if (!Take("||")) break;
      auto next = ReadPart(depth);
      if (!next) return std::nullopt;
      more.push_back(std::move(*next));
    }
    return Combine(ckParallel, std::move(*first), std::move(more));
  }

  std::optional<TComponentNode> ReadPart(int depth) {
    SkipBlanks();
    if (Pos < Text.size() && Text[Pos] == '(') {
      // Only brackets raise the depth: 64 nested ones are read, and the 65th fails with the
      // position still on it.
      if (depth >= MaxNesting) {
        Deep = true;
        return Fail();
      }
      ++Pos;
      auto inner = ReadSeries(depth + 1);
      if (!inner) return std::nullopt;
      SkipBlanks();
      if (!Take(")")) return Fail();
      return inner;
    }
    if (ReadWord("open")) return TComponentNode{ckOpen, 0, {}};
    if (ReadWord("short")) return TComponentNode{ckShort, 0, {}};
    return ReadValue();
  }

  // A word counts only as a whole word: "opener" is not "open".
  bool ReadWord(std::string_view word) {
    if (!Text.substr(Pos).starts_with(word)) return false;
    const std::size_t end = Pos + word.size();
    if (end < Text.size() && std::isalnum(static_cast<unsigned char>(Text[end]))) return false;
    Pos = end;
    return true;
  }

  std::optional<TComponentNode> ReadValue() {
    // A second position runs ahead while Pos stays at the number's start, so a value outside the
    // limits is reported where it begins, an unreadable one where reading stopped.
    std::size_t at = Pos;
    bool outOfRange = false;
    const auto value = ReadQuantityAt(Text, at, &outOfRange);
    if (!value) {
      Pos = at;
      Range = outOfRange;
      return Fail();
    }
    // Zero is let through although it lies below the smallest value; a negative value would be
    // refused by the same comparison.
    if (*value != 0 && (*value < SmallestValue || *value > LargestValue)) {
      Range = true;
      return Fail();
    }
    const std::string_view number = Text.substr(Pos, at - Pos);
    Pos = at;
    TComponentNode node{ckResistor, *value, {}};
    // A Take that matches also moves Pos past the unit, so these conditions do the reading. In
    // "100nX" no unit matches, but the X keeps it from counting as a missing unit and it fails
    // below.
    if (Take("F") || Take("f")) {
      node.Kind = ckCapacitor;
    } else if (Take("H") || Take("h")) {
      node.Kind = ckInductor;
    } else if (!(Take("Ohm") || Take("ohm") || Take("OHM") || Take("\xCE\xA9") ||
                 Take("\xE2\x84\xA6")) &&
               HasSmallPrefix(number) &&
               !(Pos < Text.size() && std::isalnum(static_cast<unsigned char>(Text[Pos])))) {
      // "Ohm" and its spellings are optional for a plain resistance.
      NoUnit = true;
      return Fail();
    }
    if (Pos < Text.size() && std::isalnum(static_cast<unsigned char>(Text[Pos]))) return Fail();
    return node;
  }
};

// An open circuit also carries Z = 0, so the flag has to be looked at as well.
bool IsZero(const TImpedance& z) { return !z.Open && z.Z == std::complex<double>(0, 0); }

}  // namespace

TImpedance ImpedanceOf(const TComponentNode& node, double omega) {
  using C = std::complex<double>;
  switch (node.Kind) {
    case ckResistor:
      return {C(node.Value, 0), false};
    case ckCapacitor:
      // At zero frequency a capacitor blocks, and the division below would have a zero divisor.
      // Otherwise 100 nF at omega 10000 gives -1000j ohm.
      if (omega == 0 || node.Value == 0) return {C(0, 0), true};
      return {C(0, -1 / (omega * node.Value)), false};
    case ckInductor:
      return {C(0, omega * node.Value), false};
    case ckOpen:
      return {C(0, 0), true};
    case ckShort:
      return {C(0, 0), false};
    case ckSeries: {
      C sum(0, 0);
      for (const auto& part : node.Parts) {
        const TImpedance z = ImpedanceOf(part, omega);
        if (z.Open) return {C(0, 0), true};
        sum += z.Z;
      }
      return {sum, false};
    }
    case ckParallel: {
      C admittance(0, 0);
      bool anyClosed = false;
      for (const auto& part : node.Parts) {
        const TImpedance z = ImpedanceOf(part, omega);
        if (z.Open) continue;
        // One shorted branch shorts the whole group; returning here also keeps zero out of the
        // division below. Two branches of 1k add up to 0.002 and give 500 ohm.
        if (IsZero(z)) return {C(0, 0), false};
        anyClosed = true;
        admittance += 1.0 / z.Z;
      }
      // An ideal L and C at resonance cancel to an open circuit.
      if (!anyClosed || admittance == C(0, 0)) return {C(0, 0), true};
      return {1.0 / admittance, false};
    }
  }
  return {C(0, 0), true};
}

// The root node is open by default, which the source text has to match.
TTestPart::TTestPart() : Source("open") {}

std::optional<TTestPart> TTestPart::Parse(std::string_view text, std::string& error) {
  // "through" is no part of the grammar: it counts only as the entire text, and the tree stays
  // open.
  if (IsWord(Trim(text), "through")) {
    TTestPart through;
    through.Source = "through";
    through.Bridged = true;
    return through;
  }
  TComponentReader reader(text);
  auto root = reader.ReadAll();
  if (!root) {
    error =
        "cannot read \"" + Printable(text) + "\" at character " +
        std::to_string(CharacterNumber(text, reader.FailedAt())) +
        (reader.OutOfRange() ? ": values go from 1f to 1T" : "") +
        (reader.TooDeep() ? ": brackets go at most " + std::to_string(MaxNesting) + " deep" : "") +
        (reader.NeedsUnit()
             ? ": a value with f, p, n or u needs its unit, e.g. 100nF, 10uH or 100nOhm"
             : "");
    return std::nullopt;
  }
  TTestPart component;
  component.Root = std::move(*root);
  component.Source = std::string(text);
  return component;
}
