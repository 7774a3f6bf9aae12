/*
 * Reads and sets a card's simple mixer elements through one alsa-lib mixer handle, addressing each
 * element by name and playback or capture side. OpenAlsaMixer takes the handle through open,
 * attach, register and load in that order, then hands it to an object that closes it on
 * destruction. List and the two getters first take in pending mixer events, so they report current
 * values. The getters and setters all find their element by name and return false when it is
 * absent or alsa-lib reports an error.
 */
#include "platform/sound/alsa/AlsaMixerElements.h"

#include <alsa/asoundlib.h>

#include "platform/sound/alsa/AlsaPcm.h"

namespace {

// Channel 1 is the right one and every other number falls to the left, so a caller passing 0 for a
// mono element reaches its single channel.
snd_mixer_selem_channel_id_t ChannelOf(int channel) {
  return channel == 1 ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
}

class TAlsaMixerElements final : public TMixerElements {
 public:
  explicit TAlsaMixerElements(snd_mixer_t* mixer) : Mixer(mixer) {}
  // The object owns the handle from construction on, and copying is deleted because two owners
  // would close it twice.
  ~TAlsaMixerElements() override { snd_mixer_close(Mixer); }
  TAlsaMixerElements(const TAlsaMixerElements&) = delete;
  TAlsaMixerElements& operator=(const TAlsaMixerElements&) = delete;

  std::vector<TElementInfo> List() override {
    Refresh();
    std::vector<TElementInfo> elements;
    for (snd_mixer_elem_t* elem = snd_mixer_first_elem(Mixer); elem != nullptr;
         elem = snd_mixer_elem_next(elem)) {
      // Find looks names up at index 0, so a second element of the same name at index 1 could be
      // listed but not addressed; it is left out here.
      if (!snd_mixer_selem_is_active(elem) || snd_mixer_selem_get_index(elem) != 0) continue;
      TElementInfo info;
      info.Name = snd_mixer_selem_get_name(elem);
      info.Playback.Volume = snd_mixer_selem_has_playback_volume(elem) != 0;
      info.Playback.Switch = snd_mixer_selem_has_playback_switch(elem) != 0;
      info.Playback.Mono = snd_mixer_selem_is_playback_mono(elem) != 0;
      // The range is asked for just where a volume exists; otherwise Min and Max stay 0, which the
      // volume conversions treat as an empty range.
      if (info.Playback.Volume) {
        snd_mixer_selem_get_playback_volume_range(elem, &info.Playback.Min, &info.Playback.Max);
      }
      info.Capture.Volume = snd_mixer_selem_has_capture_volume(elem) != 0;
      info.Capture.Switch = snd_mixer_selem_has_capture_switch(elem) != 0;
      info.Capture.Mono = snd_mixer_selem_is_capture_mono(elem) != 0;
      if (info.Capture.Volume) {
        snd_mixer_selem_get_capture_volume_range(elem, &info.Capture.Min, &info.Capture.Max);
      }
      elements.push_back(std::move(info));
    }
    return elements;
  }

  bool GetVolume(const std::string& name, TMixerSide side, int channel, long& raw) override {
    Refresh();
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return false;
    const auto id = ChannelOf(channel);
    return (side == TMixerSide::msPlayback
                ? snd_mixer_selem_get_playback_volume(elem, id, &raw)
                : snd_mixer_selem_get_capture_volume(elem, id, &raw)) >= 0;
  }

  bool SetVolume(const std::string& name, TMixerSide side, int channel, long raw) override {
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return false;
    // A negative channel takes the call that sets all channels at once, and must be handled before
    // ChannelOf, which would turn -1 into the left channel.
    if (channel < 0) {
      return (side == TMixerSide::msPlayback
                  ? snd_mixer_selem_set_playback_volume_all(elem, raw)
                  : snd_mixer_selem_set_capture_volume_all(elem, raw)) >= 0;
    }
    const auto id = ChannelOf(channel);
    return (side == TMixerSide::msPlayback
                ? snd_mixer_selem_set_playback_volume(elem, id, raw)
                : snd_mixer_selem_set_capture_volume(elem, id, raw)) >= 0;
  }

  bool GetSwitch(const std::string& name, TMixerSide side, bool& on) override {
    Refresh();
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return false;
    // alsa-lib gives the switch as an int, so it is read into a local first; on failure the
    // caller's variable keeps its old value.
    int value = 0;
    const int result =
        side == TMixerSide::msPlayback
            ? snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &value)
            : snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &value);
    if (result < 0) return false;
    on = value != 0;
    return true;
  }

  bool SetSwitch(const std::string& name, TMixerSide side, bool on) override {
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return false;
    return (side == TMixerSide::msPlayback
                ? snd_mixer_selem_set_playback_switch_all(elem, on ? 1 : 0)
                : snd_mixer_selem_set_capture_switch_all(elem, on ? 1 : 0)) >= 0;
  }

 private:
  // Takes in what other programs changed since the last look.
  void Refresh() { snd_mixer_handle_events(Mixer); }

  // Looked up by name each time: an element may go when the card changes.
  snd_mixer_elem_t* Find(const std::string& name) {
    // The id is just a search key and is freed here on every path once allocated. The element
    // found belongs to the mixer, so callers must not free it.
    snd_mixer_selem_id_t* id = nullptr;
    if (snd_mixer_selem_id_malloc(&id) < 0) return nullptr;
    snd_mixer_selem_id_set_name(id, name.c_str());
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_elem_t* elem = snd_mixer_find_selem(Mixer, id);
    snd_mixer_selem_id_free(id);
    return elem;
  }

  snd_mixer_t* Mixer;
};

}  // namespace

std::unique_ptr<TMixerElements> OpenAlsaMixer(const std::string& ctl) {
  SilenceAlsaErrors();
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  // The steps short-circuit, so each runs only after the one before succeeded. No owning object
  // exists yet, which is why a failure has to close the handle by hand.
  if (snd_mixer_attach(mixer, ctl.c_str()) < 0 ||
      snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 || snd_mixer_load(mixer) < 0 ||
      snd_mixer_get_count(mixer) == 0) {
    snd_mixer_close(mixer);
    return nullptr;
  }
  return std::make_unique<TAlsaMixerElements>(mixer);
}
