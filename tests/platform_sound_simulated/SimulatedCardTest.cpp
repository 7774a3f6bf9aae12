/*
 * Drives the simulated card through the wave, mixer and sound calls of TCardSystem and compares
 * what comes back with values worked out from the divider formula, decibel levels or
 * CircuitResponse. A test usually builds a card with Card, starts a looping tone and lets TSession
 * record it: Next gives the last buffer back, lets the card deliver one more and dispatches the
 * window's messages to find it. Where 16-bit rounding would hide the effect, Sim reaches the card
 * itself and RenderClean gives the unrounded input for chosen frames. The last test instead
 * installs each card as the active one and goes through the global Windows calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "SimTestSupport.h"
#include "platform/sound/CardSystem.h"
#include "platform/sound/simulated/Circuit.h"
#include "platform/sound/simulated/SimulatedCard.h"

namespace {

using C = std::complex<double>;

// The card behind the calls the program makes of it.
std::unique_ptr<TCardSystem> Card(const char* component, std::vector<std::string> options,
                                  bool virtualTime = true) {
  std::string error;
  // A refused component or option yields no card, and the factory's message is printed with the
  // failed expectation.
  auto card = MakeSimulatedCard(component, options, virtualTime, error);
  EXPECT_TRUE(card) << error;
  return std::make_unique<TCardSystem>(std::move(card));
}

// The downcast holds because Card puts the result of MakeSimulatedCard into the TCardSystem. The
// reference must not outlive calls, which owns the card.
TSimulatedCard& Sim(TCardSystem& calls) { return static_cast<TSimulatedCard&>(calls.Card()); }

// The program's side of a recording on the card, in virtual time.
struct TSession {
  // Recording is started before a buffer is queued, so frame 0 of the recording is the first frame
  // of the first buffer. Each TBuffer is allocated on its own because the card is handed the
  // address of its Header, which must stay put while the vector grows.
  TSession(TCardSystem& card, std::size_t bytes, int count = 2) : Card(card) {
    const WAVEFORMATEX format = simtest::CaptureFormat();
    EXPECT_EQ(card.WaveInOpen(&Handle, WAVE_MAPPER, &format, Window.Handle, 0, CALLBACK_WINDOW),
              0u);
    for (int i = 0; i < count; ++i) {
      Buffers.push_back(std::make_unique<simtest::TBuffer>(bytes));
      EXPECT_EQ(card.WaveInPrepareHeader(Handle, &Buffers.back()->Header, sizeof(WAVEHDR)), 0u);
    }
    EXPECT_EQ(card.WaveInStart(Handle), 0u);
    for (auto& b : Buffers)
      EXPECT_EQ(card.WaveInAddBuffer(Handle, &b->Header, sizeof(WAVEHDR)), 0u);
  }
  ~TSession() {
    // The order matters: the reset makes the card give back the buffers it still holds, the
    // dispatch takes in the messages that this posts, and only then can the headers be unprepared
    // and the device closed. Windows refuses both for buffers still queued.
    Card.WaveInReset(Handle);
    Window.DispatchAll();
    for (auto& b : Buffers) Card.WaveInUnprepareHeader(Handle, &b->Header, sizeof(WAVEHDR));
    Card.WaveInClose(Handle);
  }
  // The next delivered buffer, which goes back to the card at the next call.
  const simtest::TBuffer& Next() {
    // The returned reference is good until the next call, because that call queues the same memory
    // again. With two buffers, one is therefore still with the card while the other is being read.
    if (Held != nullptr) {
      EXPECT_EQ(Card.WaveInAddBuffer(Handle, &Held->Header, sizeof(WAVEHDR)), 0u);
    }
    // In virtual time nothing is delivered until RunIdle is called; true means that it had a
    // buffer to deliver.
    EXPECT_TRUE(Card.RunIdle());
    Window.DispatchAll();
    // A recording message carries the address of the finished WAVEHDR in its LParam, so the newest
    // message tells which buffer was filled. The search below turns that address back into the
    // owning TBuffer.
    auto* header = reinterpret_cast<WAVEHDR*>(Window.Messages.back().LParam);
    for (auto& b : Buffers) {
      if (&b->Header == header) Held = b.get();
    }
    return *Held;
  }
  TCardSystem& Card;
  simtest::TRecordingWindow Window;
  HWAVEIN Handle = 0;
  std::vector<std::unique_ptr<simtest::TBuffer>> Buffers;
  simtest::TBuffer* Held = nullptr;
};

// One second of capture: 44100 frames of two 16-bit samples, 176400 bytes.
constexpr std::size_t SecondBytes = 44100 * 4;

// The largest sample of a 980 Hz sine of this amplitude: 45 frames a period
// miss its very top.
double SampledPeak(double amplitude) {
  // 44100 / 980 is exactly 45, so the samples fall 8 degrees apart. The nearest to the top is at
  // 88 degrees, where the sine is 0.99939: an amplitude of 32767 shows a peak of about 32747.
  double peak = 0;
  for (int k = 0; k < 45; ++k)
    peak = std::max(peak, std::abs(std::sin(2 * std::numbers::pi * k / 45)));
  return amplitude * peak;
}

TEST(SimulatedCard, TheMetersToneOnTheIdealCardFollowsTheDivider) {
  struct TCase {
    const char* Part;
    double Frequency;
  };
  // Resistors, capacitors, an inductor and a parallel pair are covered. As an example, 4k7 against
  // the 10000 ohm series resistor gives 4700 / 14700, so the left input should see 0.3197 of the
  // right one.
  const TCase cases[] = {{"4k7", 980},        {"10k", 980},     {"100nF", 980},
                         {"100nF||22k", 980}, {"1mH+2", 11025}, {"220", 11025}};
  for (const auto& c : cases) {
    auto card = Card(c.Part, {"ideal"});
    const auto image = simtest::MeterImage(c.Frequency);
    // 64 % on the left, as the meter starts
    ASSERT_EQ(card->WaveOutSetVolume(0, 65535u * 64 / 100), 0u);
    ASSERT_EQ(card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP), 1);
    TSession session(*card, SecondBytes);
    // The first second holds the start of the sound and is dropped; the comparison uses the second
    // one, from frame 44100 on.
    session.Next();
    // A whole second holds whole periods of the looping image: the content at
    // the tone's frequency is exact but for the 16-bit rounding.
    const auto& buffer = session.Next();
    // Channel 0 is the voltage across the part and channel 1 the drive, so left / right is the
    // divider whatever the volume is.
    const C left = simtest::Content(buffer.Channel(0), c.Frequency);
    const C right = simtest::Content(buffer.Channel(1), c.Frequency);
    std::string error;
    const C z = TTestPart::Parse(c.Part, error)->ImpedanceAt(2 * std::numbers::pi * c.Frequency).Z;
    const C divider = z / (z + 10000.0);
    // The tone repeats within a few frames, so the rounding to whole sample
    // values repeats with it and lands on the tone: up to half a step.
    EXPECT_LT(std::abs(left - divider * right), 0.6) << c.Part;
    // An error of at most 0.6 across a vector of length |left| turns it by about 0.6 / |left|
    // radians, so the phase tolerance widens as the left signal gets smaller.
    EXPECT_NEAR(std::arg(left / right), std::arg(divider), 0.6 / std::abs(left)) << c.Part;
    // Before the rounding the response is exact.
    std::vector<double> cleanLeft(44100), cleanRight(44100);
    // Frame 88200 is the first one after the two recorded seconds, and the 44100 frames from there
    // again hold whole periods.
    Sim(*card).RenderClean(2 * 44100, cleanLeft.data(), cleanRight.data(), 44100);
    const C exact =
        simtest::Content(cleanLeft, c.Frequency) / simtest::Content(cleanRight, c.Frequency);
    EXPECT_LT(std::abs(exact - divider), 1e-9 * std::abs(divider)) << c.Part;
    // The drive is the image's sine at 64 %, starting at phase 0 on the
    // second's first frame, where the sound started.
    EXPECT_NEAR(std::abs(right), 32767 * 41942 / 65535.0, 1.0) << c.Part;
    // Content measures phase against a cosine, so a sine that starts at zero on the first frame
    // has the angle -pi/2.
    EXPECT_NEAR(std::arg(right), -std::numbers::pi / 2, 1e-4) << c.Part;
  }
}

TEST(SimulatedCard, AFlawedCardRecordsTheCircuitsResponse) {
  // Noise and latency are switched off and the skew is set, while the other flaws keep their
  // defaults. Those defaults must be the ones of the TSimOptions below, which supplies the
  // expected gain mismatch and circuit.
  auto card = Card("100nF||22k", {"noise=off", "skew=2u", "latency=0"});
  const auto image = simtest::MeterImage(980);
  card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
  TSession session(*card, SecondBytes);
  session.Next();
  const auto& buffer = session.Next();
  TSimOptions options;
  options.Skew = 2e-6;
  std::string error;
  const double w = 2 * std::numbers::pi * 980;
  const TLineResponse expected =
      CircuitResponse(options, *TTestPart::Parse("100nF||22k", error), w);
  // The mismatch scales the left channel alone and the skew delays it. At 980 Hz, w is about 6158
  // per second, so 2 microseconds turn the left channel back by about 0.0123 radians. Dividing by
  // the right channel cancels the drive level.
  const C ratio =
      expected.Left / expected.Right * (1 + options.GainMismatch) * std::polar(1.0, -w * 2e-6);
  const C measured =
      simtest::Content(buffer.Channel(0), 980) / simtest::Content(buffer.Channel(1), 980);
  EXPECT_LT(std::abs(measured - ratio), 2e-5 * std::abs(ratio));
}

TEST(SimulatedCard, ChangesReachTheInputsAfterTheLatencyWithoutAClick) {
  auto card = Card("10k", {"ideal", "latency=30"});
  const auto image = simtest::MeterImage(980);
  card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
  // 8820 frames are 0.2 seconds. The three renders start at 0, 8820 and 17640, so they join
  // without a gap and the steps across the joins mean something.
  std::vector<double> left(8820), right(8820);
  Sim(*card).RenderClean(0, left.data(), right.data(), left.size());
  // A latency of 30 ms is 0.030 * 44100 = 1323 frames, and until then the input must be exactly
  // zero.
  for (std::size_t i = 0; i < 1323; ++i) ASSERT_EQ(right[i], 0.0) << i;
  // Frame 2000 is 677 frames into the tone, two frames past its 15th period of 45, or 16 degrees:
  // about 9032.
  EXPECT_NEAR(std::abs(right[2000]),
              32767 * std::abs(std::sin(2 * std::numbers::pi * 980 * (2000 - 1323) / 44100.0)), 2);

  // Half the volume at a frame deep in the tone; the step between any two
  // frames stays within what the full tone itself makes.
  std::vector<double> more(8820), moreRight(8820);
  // The volume word holds the left channel in its low half and the right one in its high half;
  // 0x7FFF in each is just under half of 65535.
  card->WaveOutSetVolume(0, 0x7FFF7FFFu);
  Sim(*card).RenderClean(8820, more.data(), moreRight.data(), more.size());
  // A sine changes by at most amplitude times angular step per frame: 32767 * 2 * pi / 45 is about
  // 4575, and the 1 % margin makes it about 4621. A volume that jumped at once near a crest would
  // exceed this.
  const double steepest = 32767 * 2 * std::numbers::pi * 980 / 44100 * 1.01;
  // The step from the last frame of the first render to the first of this one counts too, since a
  // click could sit on the join.
  double worst = std::abs(moreRight[0] - right.back());
  for (std::size_t i = 1; i < more.size(); ++i)
    worst = std::max(worst, std::abs(moreRight[i] - moreRight[i - 1]));
  EXPECT_LT(worst, steepest);
  double late = 0;
  // By frame 4000 both the 1323 frames of latency and the fade are over, so the largest sample
  // from there on belongs to the settled half volume, about 16373.
  for (std::size_t i = 4000; i < more.size(); ++i) late = std::max(late, std::abs(moreRight[i]));
  EXPECT_NEAR(late, SampledPeak(32767 * 0x7FFF / 65535.0), 2);

  // Stopping fades out too, and then there is silence.
  card->PlaySound(nullptr, 0, 0);
  Sim(*card).RenderClean(17640, more.data(), moreRight.data(), more.size());
  for (std::size_t i = 1; i < more.size(); ++i)
    ASSERT_LT(std::abs(moreRight[i] - moreRight[i - 1]), steepest);
  // The 300 frames after the latency leave the fade about 6.8 ms to finish; from then on the
  // silence must be exact.
  for (std::size_t i = 1323 + 300; i < more.size(); ++i) ASSERT_EQ(moreRight[i], 0.0);
}

TEST(SimulatedCard, MixerAndOutputVolumeShapeWhatIsRecorded) {
  auto card = Card("10k", {"ideal"});
  const auto image = simtest::MeterImage(980);
  card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
  card->WaveOutSetVolume(0, 0xFFFF8000u);  // left at half; the right output is not wired
  std::vector<double> left(4410), right(4410);
  // The right input follows the left output, so halving the low word halves the drive recorded on
  // both channels.
  Sim(*card).RenderClean(0, left.data(), right.data(), left.size());
  double peak = 0;
  for (double v : right) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, SampledPeak(32767 * 0x8000 / 65535.0), 2);

  // Muting the line input silences both inputs.
  MIXERLINEA line{};
  // The mixer is walked as a Windows program does it: the component type gives a line, its
  // dwLineID gives the mute control, and that control's dwControlID addresses the value. Each
  // structure states its own size first.
  line.cbStruct = sizeof line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  ASSERT_EQ(card->MixerGetLineInfo(0, &line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0u);
  MIXERCONTROLA control{};
  MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, 1,
                              sizeof control,  &control};
  ASSERT_EQ(card->MixerGetLineControls(0, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE), 0u);
  // A mute is a Boolean, so any value other than zero switches it on. The channel count of 1 in
  // details sets it for the line as a whole.
  DWORD muted = 0xFFFFFFFFu;
  MIXERCONTROLDETAILS details{sizeof details, control.dwControlID, 1, 0, sizeof muted, &muted};
  ASSERT_EQ(card->MixerSetControlDetails(0, &details, 0), 0u);
  Sim(*card).RenderClean(4410, left.data(), right.data(), left.size());
  // The first 200th of a second and 1323 frames more are skipped, which leaves time for the change
  // to arrive and fade before exact silence is demanded.
  for (auto i = std::size_t{InputRate / 200 + 1323}; i < left.size(); ++i)
    ASSERT_EQ(left[i] + right[i], 0.0);
}

TEST(SimulatedCard, TheComponentCanBeChangedWhileRunning) {
  auto card = Card("10k", {"ideal"});
  const auto image = simtest::MeterImage(980);
  card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
  TSession session(*card, SecondBytes);
  // Each call uses up one recorded second and returns the magnitude of the divider: 0.5 for 10k
  // against 10k, and 30 / 40 = 0.75 once the part is 30k.
  const auto ratio = [&] {
    const auto& b = session.Next();
    return std::abs(simtest::Content(b.Channel(0), 980) / simtest::Content(b.Channel(1), 980));
  };
  EXPECT_NEAR(ratio(), 0.5, 1e-4);
  std::string error;
  // Characters are counted from 1: in "100nX" the X is the fifth.
  EXPECT_FALSE(card->SetTestComponent("100nX", error));
  EXPECT_EQ(error, "cannot read \"100nX\" at character 5");
  EXPECT_NEAR(ratio(), 0.5, 1e-4) << "a refused text changes nothing";
  ASSERT_TRUE(card->SetTestComponent("30k", error)) << error;
  ratio();  // the change happens within this second
  EXPECT_NEAR(ratio(), 0.75, 1e-4);
}

TEST(SimulatedCard, TheSameSeedGivesTheSameSamplesHoweverTheyAreCut) {
  // Records the given number of buffers from a fresh card and returns their bytes joined. The
  // bytes are copied at once because the next call of Next hands the buffer back to the card.
  const auto record = [](std::vector<std::string> options, std::size_t bytes, int buffers) {
    auto card = Card("100nF||22k", options);
    const auto image = simtest::MeterImage(980, 0.5);
    card->WaveOutSetVolume(0, 0xFFFFFFFFu);
    card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
    TSession session(*card, bytes, 3);
    std::vector<char> all;
    for (int i = 0; i < buffers; ++i) {
      const auto& b = session.Next();
      all.insert(all.end(), b.Data.begin(), b.Data.end());
    }
    return all;
  };
  // Two buffers of 65536 bytes and eight of 16384 both make 131072 bytes. Equal results show that
  // the random sequence depends on the seed and the frame, not on where buffers begin; another
  // seed must change the samples.
  const auto once = record({"seed=5"}, 65536, 2);
  EXPECT_EQ(record({"seed=5"}, 65536, 2), once);
  EXPECT_EQ(record({"seed=5"}, 16384, 8), once);
  EXPECT_NE(record({"seed=6"}, 65536, 2), once);
}

// Each sample is the clean input rounded to the nearest whole number, halves
// to the even one, and clipped to 16 bits; an odd frame count leaves a tail.
TEST(SimulatedCard, SamplesAreTheInputRoundedAndClipped) {
  // The recorded level is divided by the input's full scale, so 0.2 raises the tone far enough to
  // clip.
  auto card = Card("open", {"ideal", "input_full_scale=0.2"});
  const auto image = simtest::MeterImage(980);
  card->WaveOutSetVolume(0, 0xFFFFFFFFu);
  card->PlaySound(image.data(), 0, SND_MEMORY | SND_ASYNC | SND_LOOP);
  constexpr std::size_t Frames = 1003;
  TSession session(*card, 4 * Frames);
  const auto& buffer = session.Next();
  std::vector<double> left(Frames), right(Frames);
  // The first buffer starts at frame 0, so rendering from there gives the unrounded values of the
  // same frames.
  Sim(*card).RenderClean(0, left.data(), right.data(), Frames);
  const auto recordedLeft = buffer.Channel(0), recordedRight = buffer.Channel(1);
  ASSERT_EQ(recordedLeft.size(), Frames);
  int clipped = 0;
  for (std::size_t i = 0; i < Frames; ++i) {
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 becomes 2 and
    // 3.5 becomes 4. Clamping comes afterwards, so 40000 becomes 32767.
    const double wantLeft = std::clamp(std::nearbyint(left[i]), -32768.0, 32767.0);
    const double wantRight = std::clamp(std::nearbyint(right[i]), -32768.0, 32767.0);
    EXPECT_EQ(recordedLeft[i], wantLeft) << i;
    EXPECT_EQ(recordedRight[i], wantRight) << i;
    // Counts samples at either limit, so that the test cannot pass with a signal that never
    // reached them.
    if (std::abs(wantLeft) >= 32767) ++clipped;
  }
  EXPECT_GT(clipped, 0) << "the input must reach beyond full scale";
}

TEST(SimulatedCard, NoiseHasTheLevelAsked) {
  auto card = Card("open", {"ideal", "noise=-60"});
  TSession session(*card, 65536);
  const auto& buffer = session.Next();
  for (int channel : {0, 1}) {
    double sum = 0;
    const auto samples = buffer.Channel(channel);
    for (double s : samples) sum += s * s;
    const double rms = std::sqrt(sum / static_cast<double>(samples.size()));
    // -60 dB is a factor of 10^(-60/20) = 0.001, taken here as an RMS value: about 32.8 sample
    // steps, with 3 % allowed for the randomness of a finite stretch.
    EXPECT_NEAR(rms, 32767 * 1e-3, 32767 * 1e-3 * 0.03) << channel;
  }
}

// The hum on both inputs alike, its line and its third harmonic at the levels
// asked, in phase from one buffer to the next.
TEST(SimulatedCard, HumHasTheLevelAndFrequencyAsked) {
  auto card = Card("open", {"ideal", "hum=-30", "hum_frequency=60"});
  // 17640 bytes are 4410 frames, a tenth of a second, which hold six periods of 60 Hz. The two
  // joined buffers hold twelve, so the sums below separate the harmonics cleanly.
  TSession session(*card, 4 * 44100 / 10);
  std::vector<double> left, right;
  for (int i = 0; i < 2; ++i) {
    const auto& buffer = session.Next();
    const auto l = buffer.Channel(0), r = buffer.Channel(1);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  }
  EXPECT_EQ(left, right);
  // The level is the RMS of the fundamental, so its peak is 32767 * sqrt(2) * 10^-1.5, about 1465.
  // The third harmonic must have half of that, about 733, and the second none.
  for (const auto& [harmonic, peak] : {std::pair{1, 1.0}, std::pair{3, 0.5}, std::pair{2, 0.0}}) {
    C sum;
    for (std::size_t n = 0; n < left.size(); ++n)
      sum += left[n] * std::polar(1.0, -2.0 * std::numbers::pi * 60 * harmonic * n / 44100.0);
    const double amplitude = 2.0 * std::abs(sum) / static_cast<double>(left.size());
    EXPECT_NEAR(amplitude, 32767 * std::sqrt(2.0) * std::pow(10.0, -1.5) * peak, 2.0) << harmonic;
  }
}

TEST(SimulatedCard, MissingPiecesFailAsOnARealMachine) {
  auto noCard = Card("open", {"no-card"});
  EXPECT_EQ(noCard->WaveOutGetNumDevs(), 0u);
  EXPECT_EQ(noCard->WaveInGetNumDevs(), 0u);
  EXPECT_EQ(noCard->MixerGetNumDevs(), 0u);
  // With no card even the call that only stops a sound reports failure.
  EXPECT_EQ(noCard->PlaySound(nullptr, 0, 0), 0);

  auto noCapture = Card("open", {"no-capture"});
  EXPECT_EQ(noCapture->WaveOutGetNumDevs(), 1u);
  EXPECT_EQ(noCapture->WaveInGetNumDevs(), 0u);
  // The handle starts at a value other than zero so that the check after the refused open shows it
  // was cleared.
  HWAVEIN handle = 5;
  const WAVEFORMATEX format = simtest::CaptureFormat();
  EXPECT_EQ(noCapture->WaveInOpen(&handle, WAVE_MAPPER, &format, 1, 0, CALLBACK_WINDOW),
            MMSYSERR_BADDEVICEID);
  EXPECT_EQ(handle, 0u);

  auto card = Card("open", {});
  WAVEOUTCAPSA caps{};
  ASSERT_EQ(card->WaveOutGetDevCaps(0, &caps, sizeof caps), 0u);
  EXPECT_TRUE(caps.dwSupport & WAVECAPS_LRVOLUME);
  DWORD volume = 0;
  // 0xA3D6 is 41942, 64 % of full volume on the left with the right at zero. It must read back
  // unchanged, not rounded to coarser steps.
  EXPECT_EQ(card->WaveOutSetVolume(0, 0x0000A3D6u), 0u);
  EXPECT_EQ(card->WaveOutGetVolume(0, &volume), 0u);
  EXPECT_EQ(volume, 0x0000A3D6u);
  EXPECT_EQ(card->WaveOutGetVolume(3, &volume), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(card->PlaySound("not an image", 0, SND_ASYNC), 0) << "only images in memory";
  // The rest of the 64 bytes is zero, so the block is long enough to hold a header and is refused
  // for its content.
  const char junk[64] = "RIFX";
  EXPECT_EQ(card->PlaySound(junk, 0, SND_MEMORY | SND_ASYNC), 0);
}

TEST(SimulatedCard, TheFactoryNamesWhatIsWrong) {
  std::string error;
  // The prefix of the message tells which command line argument was at fault: --simulate for the
  // component, --sim-option for an option.
  EXPECT_FALSE(MakeSimulatedCard("100nX", {}, true, error));
  EXPECT_EQ(error, "--simulate: cannot read \"100nX\" at character 5");
  EXPECT_FALSE(MakeSimulatedCard("100nF", {"ideal", "noise=loud"}, true, error));
  EXPECT_EQ(error,
            "--sim-option: cannot read the value of \"noise=loud\": give a number, and dBFS after "
            "it if you like (dB alike), or off");
  auto made = MakeSimulatedCard("4k7", {"seed=3"}, false, error);
  ASSERT_TRUE(made);
  auto card = std::make_unique<TCardSystem>(std::move(made));
  EXPECT_FALSE(card->RunIdle()) << "a card in real time delivers by itself";
  EXPECT_FALSE(card->Finished());
}

TEST(SimulatedCard, VirtualTimeMovesWithEveryBuffer) {
  auto card = Card("open", {});
  EXPECT_EQ(card->ElapsedSeconds(), 0.0);
  // Without an open recording RunIdle has no buffer to fill and returns false, which keeps an idle
  // loop from spinning.
  EXPECT_FALSE(card->RunIdle()) << "nothing to deliver yet";
  TSession session(*card, 65536, 4);
  for (int i = 1; i <= 10; ++i) session.Next();
  // 65536 bytes are 16384 frames, so ten buffers move the clock by 163840 / 44100, about 3.715
  // seconds. The time comes from delivered frames and not from the computer's clock.
  EXPECT_DOUBLE_EQ(card->ElapsedSeconds(), 10 * 16384 / 44100.0);
}

}  // namespace

namespace {

// What the program's start-up checks meet, through the calls it makes, for
// every piece an option takes away.
TEST(SimulatedCard, EveryStartUpFailureCanBeProducedOnPurpose) {
  struct TCase {
    const char* Option;
    bool Output;
    bool Capture;
    bool Speakers;
    bool LineIn;
    bool Stereo;
  };
  // Each row names one option and what the checks below must then find. The last two rows expect
  // the same as a complete card: no-wave-out, in particular, still leaves an output device to be
  // counted.
  const TCase cases[] = {
      {"seed=1", true, true, true, true, true},
      {"no-card", false, false, false, false, false},
      {"no-capture", true, false, true, true, true},
      {"no-speakers", true, true, false, true, true},
      {"no-line-in", true, true, true, false, false},
      {"mono-line-in", true, true, true, true, false},
      {"no-microphone", true, true, true, true, true},
      {"no-wave-out", true, true, true, true, true},
  };
  // Sets a line's volume to full and reports two things: found tells whether the line exists at
  // all, the result whether the value could be set with this many channels. That tells a missing
  // line from one that takes a single value only.
  const auto volumeSet = [](DWORD type, DWORD channels, bool& found) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = type;
    found =
        mixerGetLineInfoA(0, &line, MIXER_OBJECTF_MIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) == 0;
    if (!found) return false;
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{sizeof controls, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, 1,
                                sizeof control,  &control};
    if (mixerGetLineControlsA(0, &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE) != 0) return false;
    // Two values are always provided, so the same array serves a request for one channel or two.
    DWORD values[2] = {65535, 65535};
    MIXERCONTROLDETAILS details{sizeof details, control.dwControlID, channels, 0, sizeof(DWORD),
                                values};
    return mixerSetControlDetails(0, &details, MIXER_SETCONTROLDETAILSF_VALUE) == 0;
  };
  for (const auto& c : cases) {
    std::string error;
    auto card = MakeSimulatedCard("4k7", {c.Option}, true, error);
    ASSERT_TRUE(card) << error;
    // The global wave and mixer functions below act on the active card, so each row must install
    // its own before the first of them is called.
    SetActiveCard(std::move(card));
    EXPECT_EQ(waveOutGetNumDevs() > 0, c.Output) << c.Option;
    simtest::TRecordingWindow window;
    HWAVEIN handle = 0;
    const WAVEFORMATEX format = simtest::CaptureFormat();
    const bool opened =
        waveInOpen(&handle, WAVE_MAPPER, &format, window.Handle, 0, CALLBACK_WINDOW) == 0;
    EXPECT_EQ(opened, c.Capture) << c.Option;
    if (opened) {
      EXPECT_EQ(waveInClose(handle), 0u);
    }
    bool found = false;
    // For the speakers only the presence of the line counts, so the result is ignored.
    volumeSet(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, found);
    EXPECT_EQ(found, c.Speakers) << c.Option;
    const bool stereo = volumeSet(MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, found);
    EXPECT_EQ(found, c.LineIn) << c.Option;
    EXPECT_EQ(stereo, c.Stereo) << c.Option;
    // found now tells about the line input, from the call just above. With mono-line-in the
    // two-channel request fails, but a single value must still be accepted.
    if (found) {
      EXPECT_TRUE(volumeSet(MIXERLINE_COMPONENTTYPE_SRC_LINE, 1, found)) << "one value always goes";
    }
  }
  SetActiveSoundSystem(nullptr);
}

}  // namespace
