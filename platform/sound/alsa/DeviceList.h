#pragma once
// The devices a user may name with --device and --mixer, as alsa-lib's hints
// list them, each with what it can do for a meter.

#include <optional>
#include <string>
#include <vector>

struct TListedDevice {
  std::string Name;
  std::vector<std::string> Description;  // alsa-lib's lines, as given
  bool Capture = false;
  bool Playback = false;
  // Whether the mixer that --device alone would set has a line input with
  // two channels; nothing when no mixer could be opened for the device.
  std::optional<bool> StereoLineIn;
  // Of the rates the meter can run at, those the device takes in stereo
  // 16-bit; empty when it could not be opened (busy, or no such hardware).
  std::vector<unsigned> Rates;
};

std::vector<TListedDevice> ListAlsaDevices();

// Whether the system has a sound card at all: without one the devices ALSA
// lists are plugins and sound servers with nothing behind them.
bool AlsaHasSoundCard();

// One block per device: its name, its description indented, then a line
// saying what it records and plays and whether it has a stereo line input,
// and one naming its rates. Without a sound card a last line says so.
std::string DeviceListText(const std::vector<TListedDevice>& devices, bool soundCard = true);
