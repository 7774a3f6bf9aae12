/*
 * Imitates a card's mixer in memory, with a fixed table of elements and a map of values keyed by
 * name and side. The getters and setters first check the table, so an unknown name or a side
 * without a volume returns false and never creates a map entry.
 */
#include "platform/sound/alsa/HandsOffMixer.h"

#include <array>
#include <map>
#include <utility>

namespace {

constexpr long Top = 65535;

class THandsOffMixer final : public TMixerElements {
 public:
  THandsOffMixer() {
    const TElementSide side{true, true, false, 0, Top};
    Table = {{"Master", side, {}}, {"Line", {}, side}, {"PCM", side, {}}};
  }

  std::vector<TElementInfo> List() override { return Table; }

  bool GetVolume(const std::string& name, TMixerSide side, int channel, long& raw) override {
    if (!Has(name, side)) return false;
    // The first access creates the entry with both channels at Top and the switch on, so an
    // element never set reads as full volume and sounding.
    raw = Values[{name, side}].Volume[channel == 1 ? 1 : 0];
    return true;
  }
  bool SetVolume(const std::string& name, TMixerSide side, int channel, long raw) override {
    if (!Has(name, side)) return false;
    auto& volume = Values[{name, side}].Volume;
    if (channel < 0) {
      volume = {raw, raw};
    } else {
      volume[channel == 1 ? 1 : 0] = raw;
    }
    return true;
  }
  bool GetSwitch(const std::string& name, TMixerSide side, bool& on) override {
    if (!Has(name, side)) return false;
    on = Values[{name, side}].On;
    return true;
  }
  bool SetSwitch(const std::string& name, TMixerSide side, bool on) override {
    if (!Has(name, side)) return false;
    Values[{name, side}].On = on;
    return true;
  }

 private:
  struct TValues {
    std::array<long, 2> Volume{Top, Top};
    bool On = true;
  };

  bool Has(const std::string& name, TMixerSide side) const {
    // Testing the volume serves for switches too, since the table's sides have either both or
    // neither.
    for (const TElementInfo& element : Table)
      if (element.Name == name && element.Side(side).Volume) return true;
    return false;
  }

  std::vector<TElementInfo> Table;
  std::map<std::pair<std::string, TMixerSide>, TValues> Values;
};

}  // namespace

std::unique_ptr<TMixerElements> HandsOffMixer() { return std::make_unique<THandsOffMixer>(); }
