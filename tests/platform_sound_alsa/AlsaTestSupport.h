#pragma once
// What the ALSA card's tests share: an ALSA configuration of their own, made
// in a temporary folder, whose devices go through alsa-lib's file plugin, so
// the real library runs without a sound card (what is played lands in a file,
// what is recorded comes from one); wave images made here; and, as for every
// card, a window that keeps what is posted to it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "platform/sound/MMSystem.h"
#include "platform/ui/Messages.h"

namespace alsatest {

// The devices: "brindavel_out" plays into PlayedPath(); "brindavel_in"
// records the bytes of RecordedPath(), which counts 16-bit words from 0;
// "brindavel_full" plays into a disk that is full, so its writes soon fail.
class TAlsaConfig {
 public:
  static TAlsaConfig& Get() {
    static TAlsaConfig config;
    return config;
  }
  std::string PlayedPath() const { return (Folder / "played.raw").string(); }
  std::string RecordedPath() const { return (Folder / "recorded.raw").string(); }
  static constexpr std::size_t RecordedWords = 1 << 20;

  // The byte at offset of what "brindavel_in" records.
  static char RecordedByte(std::size_t offset) {
    const auto word = static_cast<std::uint16_t>(offset / 2);
    return static_cast<char>(offset % 2 == 0 ? word & 0xFF : word >> 8);
  }

  std::vector<char> Played() const {
    std::ifstream in(PlayedPath(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }
  std::uintmax_t PlayedSize() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(PlayedPath(), error);
    return error ? 0 : size;
  }

 private:
  TAlsaConfig() {
    char pattern[] = "/tmp/brindavel-alsa-XXXXXX";
    Folder = ::mkdtemp(pattern);
    {
      std::ofstream recorded(RecordedPath(), std::ios::binary);
      for (std::size_t i = 0; i < 2 * RecordedWords; ++i) recorded.put(RecordedByte(i));
    }
    const auto conf = Folder / "asound.conf";
    std::ofstream out(conf);
    // No system configuration is read: these are the only devices.
    out << "pcm.brindavel_out {\n  type file\n  slave.pcm { type null }\n"
        << "  file \"" << PlayedPath() << "\"\n  format \"raw\"\n}\n"
        << "pcm.brindavel_in {\n  type file\n  slave.pcm { type null }\n"
        << "  file \"/dev/null\"\n  infile \"" << RecordedPath() << "\"\n  format \"raw\"\n}\n"
        << "pcm.brindavel_full {\n  type file\n  slave.pcm { type null }\n"
        << "  file \"/dev/full\"\n  format \"raw\"\n}\n";
    out.close();
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
  }
  ~TAlsaConfig() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }

  std::filesystem::path Folder;
};

using soundtest::CaptureFormat;
using soundtest::TBuffer;
using soundtest::TRecordingWindow;

// Polls condition until it holds or 10 s have passed.
inline bool Eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A RIFF/WAVE image with the tone generator's layout (32 bytes of padding
// after the chunk) holding samples, interleaved, 8 or 16 bits.
inline std::vector<char> WaveImage(const std::vector<int>& samples, unsigned rate, unsigned bits,
                                   unsigned channels) {
  const auto data = static_cast<std::uint32_t>(samples.size() * (bits / 8));
  std::vector<char> image = soundtest::WaveImageFrame(data, rate, bits, channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (bits == 16) {
      const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(samples[i]));
      std::memcpy(&image[44 + 2 * i], &sample, 2);
    } else {
      image[44 + i] = static_cast<char>(samples[i]);
    }
  }
  return image;
}

// The played file as stereo frames: [2i] left, [2i + 1] right.
inline std::vector<std::int16_t> AsSamples(const std::vector<char>& bytes) {
  std::vector<std::int16_t> samples(bytes.size() / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// sample x volume / 65535 to the nearest integer, worked out independently of
// the card's integer arithmetic.
inline int Scaled(int sample, unsigned volume) {
  return static_cast<int>(std::lround(sample * static_cast<double>(volume) / 65535.0));
}

}  // namespace alsatest
