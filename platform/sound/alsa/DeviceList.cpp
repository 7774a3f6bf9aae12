/*
 * Builds the list of PCM devices from alsa-lib's name hints and formats it as text for the user.
 * For each named device it reads the description and direction, opens the matching control device
 * to look for a stereo line input, and opens the PCM briefly to test sample rates. Control devices
 * are looked up once per listing and their answers shared between PCMs. A device that cannot be
 * opened stays in the list with its missing answers marked as such.
 */
#include "platform/sound/alsa/DeviceList.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include "platform/sound/alsa/AlsaMixerElements.h"
#include "platform/sound/alsa/AlsaPcm.h"
#include "platform/sound/alsa/MixerLines.h"

namespace {

// alsa-lib allocates the text for the caller, so it is copied and then freed. A missing hint
// becomes an empty string, which the caller reads as no value.
std::string Hint(const void* hint, const char* id) {
  char* value = snd_device_name_get_hint(hint, id);
  if (value == nullptr) return {};
  std::string text(value);
  std::free(value);
  return text;
}

// The control device behind a PCM name: the card's for a card's device
// ("plughw:CARD=USB,DEV=0"), otherwise one of the same name, as the card
// itself looks for its mixer.
std::string ControlOf(const std::string& pcm) {
  // In "plughw:CARD=USB,DEV=0" the card part starts at 7 and the comma is at 15, so 8 characters
  // are kept and the result is "hw:CARD=USB". A name without a colon, such as "default", comes
  // back whole.
  const auto card = pcm.find("CARD=");
  if (card == std::string::npos) return pcm.substr(0, pcm.find(':'));
  const auto end = pcm.find(',', card);
  return "hw:" + pcm.substr(card, end == std::string::npos ? std::string::npos : end - card);
}

// There are three answers: nothing when no mixer opens, false when there is no line input or it
// lacks a mute, a volume or a second channel, and true otherwise.
std::optional<bool> StereoLineIn(const std::string& ctl) {
  const std::unique_ptr<TMixerElements> mixer = OpenAlsaMixer(ctl);
  if (!mixer) return std::nullopt;
  for (const TMixerLine& line : MapMixerLines(mixer->List()))
    if (line.Kind == TLineKind::lkLineIn) return line.HasMute && line.HasVolume && line.Stereo;
  return false;
}

constexpr unsigned MeterRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// Asked without waiting: a device another program holds is skipped, not waited for.
std::vector<unsigned> RatesOf(const std::string& name, bool capture) {
  std::vector<unsigned> rates;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0)
    return rates;
  snd_pcm_hw_params_t* params = nullptr;
  if (snd_pcm_hw_params_malloc(&params) == 0) {
    // The parameters begin as everything the device can do, and each call narrows them. Rates are
    // tested last, so they count only in combination with interleaved 16-bit stereo. Testing a
    // rate does not narrow the set, so one rate's answer does not affect the next.
    if (snd_pcm_hw_params_any(pcm, params) >= 0 &&
        snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
        snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE) >= 0 &&
        snd_pcm_hw_params_set_channels(pcm, params, 2) >= 0)
      for (const unsigned rate : MeterRates)
        if (snd_pcm_hw_params_test_rate(pcm, params, rate, 0) == 0) rates.push_back(rate);
    snd_pcm_hw_params_free(params);
  }
  snd_pcm_close(pcm);
  return rates;
}

}  // namespace

std::vector<TListedDevice> ListAlsaDevices() {
  SilenceAlsaErrors();
  std::vector<TListedDevice> devices;
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr) return devices;
  std::map<std::string, std::optional<bool>> mixers;  // each control device opened once
  for (void** hint = hints; *hint != nullptr; ++hint) {
    TListedDevice device;
    device.Name = Hint(*hint, "NAME");
    if (device.Name.empty() || device.Name == "null") continue;
    std::istringstream description(Hint(*hint, "DESC"));
    for (std::string line; std::getline(description, line);) device.Description.push_back(line);
    const std::string direction = Hint(*hint, "IOID");
    // alsa-lib gives no IOID for a device that works in both directions, so an empty text sets
    // both flags.
    device.Capture = direction.empty() || direction == "Input";
    device.Playback = direction.empty() || direction == "Output";
    const std::string ctl = ControlOf(device.Name);
    // The test is for the key and not the value: a control device that failed to open is stored as
    // nothing and is not tried again for the card's other PCMs.
    if (!mixers.contains(ctl)) mixers[ctl] = StereoLineIn(ctl);
    device.StereoLineIn = mixers[ctl];
    // A device with both directions is asked about its capture side.
    device.Rates = RatesOf(device.Name, device.Capture);
    devices.push_back(std::move(device));
  }
  // Hint has copied the texts it returned, so the devices stay valid after the list is freed.
  snd_device_name_free_hint(hints);
  return devices;
}

bool AlsaHasSoundCard() {
  // Starting from -1 asks for the first card; alsa-lib leaves -1 there when no card exists, so
  // success alone is not enough.
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

std::string DeviceListText(const std::vector<TListedDevice>& devices, bool soundCard) {
  std::string text;
  for (const TListedDevice& device : devices) {
    text += device.Name + "\n";
    for (const std::string& line : device.Description) text += "    " + line + "\n";
    std::string can = device.Capture && device.Playback ? "records and plays"
                      : device.Capture                  ? "records only"
                                                        : "plays only";
    // This asks whether an answer is present, not whether it is true, and must come before the
    // value is read below.
    if (!device.StereoLineIn)
      can += "; no mixer found";
    else
      can += *device.StereoLineIn ? "; stereo line input" : "; no stereo line input";
    text += "    (" + can + ")\n";
    std::string rates;
    for (const unsigned rate : device.Rates)
      rates += (rates.empty() ? "" : ", ") + std::to_string(rate);
    text += rates.empty() ? "    rates unknown: the device could not be opened\n"
                          : "    " + rates + " frames per second\n";
  }
  if (devices.empty()) text = "no ALSA devices found\n";
  if (!soundCard)
    text += "no sound card found: " +
            std::string(devices.empty() ? "" : "the devices above need one to measure with; ") +
            "--simulate runs the meter without one\n";
  return text;
}
