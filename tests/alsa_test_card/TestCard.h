#pragma once
// Test cards for alsa-lib: control devices served by the plugin built beside
// this file (TestCardPlugin.cpp), each with the elements of an ordinary card
// less those named, and a state file a test reads to see what a program left
// on the card. The configuration text goes into a file that ALSA_CONFIG_PATH
// names, with whatever PCM devices the test adds.

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace testcard {

struct TTestCard {
  std::string Name;     // the control device's name
  std::string Without;  // elements the card lacks, by name, spaces between
  std::string Mono;     // elements with one channel
  std::string Refuse;   // elements that refuse every new value
};

inline std::filesystem::path StatePath(const std::filesystem::path& folder,
                                       const std::string& card) {
  return folder / (card + ".state");
}

// The plugin's type and one control device per card, its state in folder.
inline std::string CtlConfig(const std::filesystem::path& folder,
                             const std::vector<TTestCard>& cards) {
  std::string text = "ctl_type.brindavel_test { lib \"" BRINDAVEL_TEST_CARD_PLUGIN "\" }\n";
  for (const TTestCard& card : cards) {
    text += "ctl." + card.Name + " {\n  type brindavel_test\n  without \"" + card.Without +
            "\"\n  mono \"" + card.Mono + "\"\n  refuse \"" + card.Refuse + "\"\n  state \"" +
            StatePath(folder, card.Name).string() + "\"\n}\n";
  }
  return text;
}

// Control name ("Master Playback Volume") to its two values, as the card
// keeps them; empty before the card was first opened.
using TCardState = std::map<std::string, std::array<long, 2>>;

inline TCardState ReadState(const std::filesystem::path& folder, const std::string& card) {
  TCardState state;
  std::ifstream in(StatePath(folder, card));
  for (std::string line; std::getline(in, line);) {
    const auto second = line.rfind(' ');
    const auto first = line.rfind(' ', second - 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    state[line.substr(0, first)] = {std::stol(line.substr(first + 1, second - first - 1)),
                                    std::stol(line.substr(second + 1))};
  }
  return state;
}

}  // namespace testcard
