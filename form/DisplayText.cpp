/*
 * Turns the window's controls into plain text and looks for a phrase in them. Both entry points
 * start from the same filter, which keeps the panel labels that are visible and not empty. They
 * read the labels and not the display model, so a change in the model counts only once ShowDisplay
 * has copied it over.
 */
#include "form/DisplayText.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "engine/MeterState.h"

namespace {

std::vector<const TLabel*> PanelTexts(const TMainForm& form) {
  std::vector<const TLabel*> shown;
  for (const TLabel* label :
       {&form.ResultLabel, &form.SecondaryLabel, &form.InfoLabel, &form.ExtraLabel})
    if (label->Visible() && !label->Caption().empty()) shown.push_back(label);
  return shown;
}

void Join(std::string& line, std::string_view part) {
  if (!line.empty()) line += " | ";
  line += part;
}

// The casts matter: tolower is undefined for a negative char, which a caption byte above 127 can
// be.
bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

std::optional<std::string> DisplayLine(const TMainForm& form) {
  std::string line;
  for (const TLabel* label : PanelTexts(form)) Join(line, label->Caption());
  if (form.ProgressBar.Visible()) {
    // A bar stands full, or empty, past the ends of its range.
    const int low = form.ProgressBar.Min(), high = std::max(low + 1, form.ProgressBar.Max());
    // Max 0 with Min 0 gives high 1, so the division is never by zero. The result is cut, not
    // rounded: position 2 in a range of 0 to 3 gives 66.
    const int percent =
        (std::clamp(form.ProgressBar.Position(), low, high) - low) * 100 / (high - low);
    Join(line, std::to_string(percent) + " %");
  }
  if (MeterState.DiagnosticsOpen) {
    const struct {
      const char* Name;
      const TLabel& Reading;
    } readings[] = {{"speaker ", form.SpeakerLabel},
                    {"line in left ", form.LineLeftLabel},
                    {"line in right ", form.LineRightLabel}};
    for (const auto& r : readings)
      if (!r.Reading.Caption().empty()) Join(line, r.Name + r.Reading.Caption());
    for (const TLabel* setting : {&form.ReferenceLabel, &form.TestFrequencyLabel})
      if (setting->Visible() && !setting->Caption().empty()) Join(line, setting->Caption());
  }
  if (line.empty()) return std::nullopt;
  return line;
}

bool DisplayShows(const TMainForm& form, std::string_view text) {
  for (const TLabel* label : PanelTexts(form)) {
    const std::string& caption = label->Caption();
    // Each caption is searched alone, so text that spans two labels is not found. Empty text
    // matches as soon as one label is shown.
    if (std::search(caption.begin(), caption.end(), text.begin(), text.end(), SameLetter) !=
        caption.end())
      return true;
  }
  return false;
}
