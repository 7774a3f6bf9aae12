/*
 * Turns a family name and a weight into an FLTK font number. The first request builds an index of
 * the installed families, and each answer is then remembered by name and weight. Both last for the
 * whole process without a lock, so fonts installed later are not noticed.
 */
#include "platform/ui/fltk/FltkFonts.h"

#include <FL/Fl.H>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <utility>

namespace {

struct TFamily {
  std::optional<Fl_Font> Regular;
  std::optional<Fl_Font> Bold;
};

std::string Folded(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Every installed family by its lower-case name. With Xft, FLTK names each
// font by its family behind one letter for the style: blank, B, I or P.
const std::map<std::string, TFamily>& InstalledFamilies() {
  static const std::map<std::string, TFamily> families = [] {
    std::map<std::string, TFamily> found;
    const Fl_Font count = Fl::set_fonts(nullptr);
    for (Fl_Font f = 0; f < count; ++f) {
      const char* raw = Fl::get_font(f);
      if (!raw || !*raw) continue;
      TFamily& family = found[Folded(raw + 1)];
      // The first font of a style wins. An italic one still enters its family in the map but fills
      // neither slot.
      if (raw[0] == ' ' && !family.Regular) family.Regular = f;
      if (raw[0] == 'B' && !family.Bold) family.Bold = f;
    }
    return found;
  }();
  return families;
}

std::optional<Fl_Font> Installed(const std::string& name, bool bold) {
  const auto& families = InstalledFamilies();
  auto found = families.find(Folded(name));
  if (found == families.end()) return std::nullopt;
  // A family without the wanted weight counts as not installed, so a missing bold leads to bold
  // DejaVu Sans, not to the family's regular font.
  return bold ? found->second.Bold : found->second.Regular;
}

}  // namespace

Fl_Font FltkFont(const std::string& name, bool bold) {
  // The key keeps the name's spelling, so two spellings that differ in case take two entries with
  // the same font.
  static std::map<std::pair<std::string, bool>, Fl_Font> chosen;
  const auto key = std::make_pair(name, bold);
  if (auto known = chosen.find(key); known != chosen.end()) return known->second;
  std::optional<Fl_Font> font = Installed(name, bold);
  if (!font) font = Installed("DejaVu Sans", bold);
  if (!font) font = bold ? FL_HELVETICA_BOLD : FL_HELVETICA;
  chosen.emplace(key, *font);
  return *font;
}
