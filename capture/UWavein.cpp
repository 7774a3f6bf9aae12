#include "capture/UWavein.h"

#include <new>

namespace {

constexpr UINT HeaderSize = sizeof(WAVEHDR);

// The recorder's own words for a header the device would not give back.
const char* UnprepareErrorText(MMRESULT code) {
  switch (code) {
    case MMSYSERR_INVALHANDLE:
      return "Specified device handle is invalid";
    case MMSYSERR_NODRIVER:
      return "No device driver is present";
    case MMSYSERR_NOMEM:
      return "Unable to allocate or lock memory";
    case WAVERR_STILLPLAYING:
      return "Buffer still being propcessed";
    default:
      return "Unknown Error";
  }
}

}  // namespace

std::string WaveInErrorText(MMRESULT code) {
  char text[MAXERRORLENGTH] = {};
  waveInGetErrorTextA(code, text, MAXERRORLENGTH - 1);
  return text;
}

TRecordedBuffer RecordedBufferOf(const TMessage& message) {
  const auto* header = reinterpret_cast<const WAVEHDR*>(message.LParam);
  if (header == nullptr) return {};
  return {header->lpData, static_cast<long>(header->dwBufferLength)};
}

WAVEFORMATEX StereoPcm16Format(std::int32_t samplesPerSecond) {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(samplesPerSecond);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = static_cast<DWORD>(samplesPerSecond) * 4;
  return format;
}

TWaveIn::TWaveIn(HWND OwnerWindow, std::int32_t BufferSize, std::int32_t BufferCount)
    : Owner(OwnerWindow), Size(BufferSize), Count(BufferCount) {
  Format.wFormatTag = WAVE_FORMAT_PCM;
  Format.nChannels = 1;
  Format.nSamplesPerSec = 20000;
  Format.wBitsPerSample = 16;
  Format.nBlockAlign = 2;
  Format.nAvgBytesPerSec = (Format.wBitsPerSample / 8) * Format.nSamplesPerSec * Format.nChannels;
  Format.cbSize = 0;

  // The ring's tables have room for MaxBuffers; a count outside them would
  // have every loop over the ring run past its end.
  if (BufferCount < 1 || BufferCount > MaxBuffers) {
    RingError = "Buffer count must be between 1 and 8";
    ReportError(RingError);
    return;
  }
  if (waveInGetNumDevs() < 1) {
    RingError = "No wave audio recording devices found";
    ReportError(RingError);
    return;
  }
  Headers.reserve(static_cast<std::size_t>(BufferCount));
  for (std::int32_t i = 0; i < BufferCount; ++i) Headers.push_back(std::make_unique<WAVEHDR>());
  Buffers.reserve(static_cast<std::size_t>(BufferCount));
  for (std::int32_t i = 0; i < BufferCount; ++i) {
    std::unique_ptr<char[]> buffer;
    if (BufferSize > 0) {
      try {
        buffer = std::make_unique<char[]>(static_cast<std::size_t>(BufferSize));
      } catch (const std::bad_alloc&) {
      }
    }
    if (!buffer) {
      RingError = "Error Locking wave buffer memory";
      ReportError(RingError);
      return;
    }
    Headers[static_cast<std::size_t>(i)]->lpData = buffer.get();
    Buffers.push_back(std::move(buffer));
  }
}

TWaveIn::~TWaveIn() {
  if (Opened) {
    OnError = nullptr;
    Stop();
  }
}

const WAVEHDR* TWaveIn::Header(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= Headers.size()) return nullptr;
  return Headers[static_cast<std::size_t>(i)].get();
}

const char* TWaveIn::Buffer(std::int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= Buffers.size()) return nullptr;
  return Buffers[static_cast<std::size_t>(i)].get();
}

void TWaveIn::ReportError(const std::string& text) {
  LastErrorText = text;
  if (OnError) OnError(text);
}

bool TWaveIn::Open() {
  if (Recording) Stop();
  if (Opened) Close();
  Next = 0;

  // Without a complete ring there is nothing to record into, whatever the
  // device would say; the reason given at construction still holds.
  if (!RingError.empty()) {
    ReportError(RingError);
    return false;
  }

  const MMRESULT opened = waveInOpen(&Device, WAVE_MAPPER, &Format, Owner, 0, CALLBACK_WINDOW);
  if (opened != MMSYSERR_NOERROR) {
    Device = 0;
    ReportError("Could not open the input device for recording: \r " + WaveInErrorText(opened));
    return false;
  }
  Opened = true;

  // A format without a block size cannot be rounded to whole frames; the
  // device that accepted it takes the buffer as it is.
  Length = Format.nBlockAlign == 0 ? Size : Size - Size % Format.nBlockAlign;
  for (std::size_t i = 0; i < Headers.size(); ++i) {
    WAVEHDR& header = *Headers[i];
    header = WAVEHDR{};
    header.lpData = Buffers[i].get();
    header.dwBufferLength = static_cast<DWORD>(Length);
  }
  for (auto& header : Headers) {
    const MMRESULT prepared = waveInPrepareHeader(Device, header.get(), HeaderSize);
    if (prepared != MMSYSERR_NOERROR) {
      Close();
      ReportError("Error preparing header for recording: \r" + WaveInErrorText(prepared));
      return false;
    }
  }
  return true;
}

bool TWaveIn::Start() {
  const MMRESULT started = waveInStart(Device);
  if (started != MMSYSERR_NOERROR) {
    Close();
    ReportError("Error starting wavein, close attempted: " + WaveInErrorText(started));
    return false;
  }
  Recording = true;
  for (std::int32_t i = 1; i < Count; ++i) {
    if (!AddNextBuffer()) {
      ReportError("AddNextBuffer failed from open");
      return false;
    }
  }
  return true;
}

bool TWaveIn::AddNextBuffer() {
  if (!Recording) return false;
  const MMRESULT added =
      waveInAddBuffer(Device, Headers[static_cast<std::size_t>(Next)].get(), HeaderSize);
  if (added != MMSYSERR_NOERROR) {
    Stop();
    ReportError("Error adding buffer, recording stopped");
    return false;
  }
  Next = (Next + 1) % Count;
  return true;
}

void TWaveIn::Stop() {
  if (!Opened) return;
  Recording = false;
  // Buffers the device still holds must not be freed: a reset that failed
  // is tried once more before the headers are taken back.
  if (waveInReset(Device) != MMSYSERR_NOERROR) {
    ReportError("Error in waveInReset");
    waveInReset(Device);
  }
  Close();
}

void TWaveIn::Close() {
  if (!Opened) return;
  for (auto& header : Headers) {
    const MMRESULT unprepared = waveInUnprepareHeader(Device, header.get(), HeaderSize);
    if (unprepared != MMSYSERR_NOERROR) {
      ReportError(std::string("Error in waveInUnprepareHeader ") + UnprepareErrorText(unprepared));
    }
  }
  // The handle is forgotten below either way: a close that failed is tried
  // once more so that the device is not left open behind it.
  if (waveInClose(Device) != MMSYSERR_NOERROR) {
    ReportError("Error closing input device");
    waveInClose(Device);
  }
  Opened = false;
  Device = 0;
}
