/*
 * Reads a display model as text in two ways: one joined line, or a search for a phrase. Both start
 * from the same filtered list of panel captions, so hidden or empty ones count in neither. The
 * progress and the diagnostics enter the line alone; the search does not see them.
 */
#include "engine/DisplayText.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// The pointers lead into `display`, so the list must not outlive it.
std::vector<const TLabelModel*> PanelTexts(const TDisplayModel& display) {
  std::vector<const TLabelModel*> shown;
  for (const TLabelModel* label :
       {&display.ResultLabel, &display.SecondaryLabel, &display.InfoLabel, &display.ExtraLabel}) {
    // The secondary line is seen only while the value is.
    const bool visible =
        label->Visible && (label != &display.SecondaryLabel || display.ResultLabel.Visible);
    if (visible && !label->Caption.empty()) shown.push_back(label);
  }
  return shown;
}

void Join(std::string& line, std::string_view part) {
  if (!line.empty()) line += " | ";
  line += part;
}

// The casts matter: std::tolower is undefined for a negative char other than EOF, which a UTF-8
// byte can be.
bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::optional<std::string> DisplayLine(const TDisplayModel& display) {
  std::string line;
  for (const TLabelModel* label : PanelTexts(display)) Join(line, label->Caption);
  // A bar stands full, or empty, past the ends of its range.
  if (display.ProgressBar.Visible)
    Join(line, std::to_string(std::clamp(display.ProgressBar.Position, 0, 100)) + " %");
  // Readings are judged by caption alone, the two settings by their Visible flag as well.
  if (display.DiagnosticsOpen) {
    const struct {
      const char* Name;
      const TLabelModel& Reading;
    } readings[] = {{"speaker ", display.SpeakerLabel},
                    {"line in left ", display.LineLeftLabel},
                    {"line in right ", display.LineRightLabel}};
    for (const auto& r : readings)
      if (!r.Reading.Caption.empty()) Join(line, r.Name + r.Reading.Caption);
    for (const TLabelModel* setting : {&display.ReferenceLabel, &display.TestFrequencyLabel})
      if (setting->Visible && !setting->Caption.empty()) Join(line, setting->Caption);
  }
  if (line.empty()) return std::nullopt;
  return line;
}

// Captions are searched one by one, so text spanning two never matches. Empty text matches once
// any caption is listed.
bool DisplayShows(const TDisplayModel& display, std::string_view text) {
  for (const TLabelModel* label : PanelTexts(display)) {
    const std::string& caption = label->Caption;
    if (std::search(caption.begin(), caption.end(), text.begin(), text.end(), SameLetter) !=
        caption.end())
      return true;
  }
  return false;
}
