/*
 * Drives TToneGen from its settings to a finished wave image, then on to the fake card or a file.
 * The image tests build with Prepare or PrepareADSR, read the buffer back and compare its sample
 * area with the same layers synthesised directly. The play tests read the calls recorded by the
 * card and the fixture's Builds count, which shows when an image was reused. The export tests work
 * in a directory of their own and check what is on disk after success and after failure. An image
 * has to be built before ExportFile can succeed.
 */
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToneGenFixture.h"
#include "tonegen/WindowToneGen.h"

namespace {

namespace fs = std::filesystem;

// Returns a copy, so the bytes of one build can be kept and compared after the next. Without an
// image the result is empty.
std::vector<std::uint8_t> ImageOf(const TToneGen& tone) {
  const std::uint8_t* image = tone.GetDataBuffer();
  return image ? std::vector<std::uint8_t>(image, image + tone.ImageSize())
               : std::vector<std::uint8_t>{};
}

// Samples of the given layers alone, laid out like the image's sample area.
std::vector<std::uint8_t> Layers(const TWaveFormat& format, std::int64_t frames,
                                 std::initializer_list<TLayer> layers) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(frames * format.FrameSize()),
                                    format.Bias());
  // The callers below ask for sines and squares only, so this generator just fills the parameter.
  TNoiseGenerator noise;
  for (const TLayer& layer : layers) SynthesiseLayer(samples.data(), frames, format, layer, noise);
  return samples;
}

// Cuts off the 44 header bytes and the 32 padding bytes: 192076 becomes 192000. The tone must hold
// an image, since an empty vector has no room for these offsets.
std::vector<std::uint8_t> SampleArea(const TToneGen& tone) {
  const std::vector<std::uint8_t> image = ImageOf(tone);
  return {image.begin() + WaveHeaderSize, image.end() - WavePaddingSize};
}

TEST_F(ToneGenTest, ALoopWaveReplacesTheSineAndSetsTheImagesLength) {
  TToneGen tone;
  ASSERT_TRUE(tone.ReadSettings(WindowToneGenSettings()));
  tone.Frequency = 980;
  const TWaveFormat format = WaveFormatOf(tone.Resolution, tone.Quality, tone.Stereo);
  const std::vector<double> wave{0.0, 0.25, -1.0, 1.0, 0.5};
  tone.SetLoopWave(wave);
  EXPECT_TRUE(tone.WaveStale());
  ASSERT_TRUE(tone.Prepare());
  EXPECT_TRUE(tone.PlaysLoopWave());
  // The image is as long as the wave, five frames, and no longer follows Duration.
  std::vector<std::uint8_t> expected(wave.size() * format.FrameSize(), format.Bias());
  SynthesiseWave(expected.data(), 5, format, {100, 980, tgSine}, wave);
  EXPECT_EQ(SampleArea(tone), expected);
  // Empty: the second of sine again.
  tone.SetLoopWave({});
  ASSERT_TRUE(tone.Prepare());
  EXPECT_FALSE(tone.PlaysLoopWave());
  // Clearing the wave must bring back both the sine and the one-second length.
  EXPECT_EQ(SampleArea(tone), Layers(format, format.SampleRate(), {{100, 980, tgSine}}));
}

TEST_F(ToneGenTest, TheWindowsToneIsOneSecondOfSineAt96000PerSecond) {
  TToneGen tone;
  ASSERT_TRUE(tone.ReadSettings(WindowToneGenSettings()));
  tone.Frequency = 980;
  ASSERT_TRUE(tone.Prepare());

  // 96000 frames of 2 bytes, plus 44 of header and 32 of padding.
  ASSERT_EQ(tone.ImageSize(), 192076);
  const std::uint8_t* image = tone.GetDataBuffer();
  EXPECT_EQ(std::memcmp(image, "RIFF", 4), 0);
  // This size is the 192000 sample bytes plus 36 header bytes. Counted from offset 8 it ends at
  // 192044, so the padding lies outside the RIFF chunk.
  EXPECT_EQ(GetLE32(image + 4), 192036u);
  EXPECT_EQ(image[22], 1);
  EXPECT_EQ(GetLE32(image + 24), 96000u);
  EXPECT_EQ(GetLE32(image + 28), 192000u);
  EXPECT_EQ(GetLE16(image + 32), 2);
  EXPECT_EQ(GetLE16(image + 34), 16);
  EXPECT_EQ(GetLE32(image + 40), 192000u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(image[192044 + i], 0) << "padding " << i;

  EXPECT_EQ(Sample16(image, 0), 0);
  for (int j = 1; j < 97; ++j) ASSERT_NE(Sample16(image, j), 0) << j;
  EXPECT_EQ(Sample16(image, 97), 0);     // period 2 starts
  EXPECT_EQ(Sample16(image, 95999), 0);  // period 981 starts on the last frame
  // One step before the zero on the last frame, mirroring the 2121 one step after a period starts.
  EXPECT_EQ(Sample16(image, 95998), -2121);
  for (int i = 0; i < 96000; ++i) {
    ASSERT_GE(Sample16(image, i), -32767);
    ASSERT_LE(Sample16(image, i), 32767);
  }
  // A default TWaveFormat is 16-bit mono at 96000, the same as the window's settings.
  EXPECT_EQ(SampleArea(tone), Layers(TWaveFormat{}, 96000, {{100, 980, tgSine}}));
}

TEST_F(ToneGenTest, TheSizeFollowsDurationAndFormat) {
  const struct {
    std::int16_t Duration;
    TTGResolution Resolution;
    TTGQuality Quality;
    bool Stereo;
    // Frames are rounded down before they are turned into bytes: 15 ms at 44100 is 661.5, so 661
    // frames of 2 bytes make 1322. At 96000, 100 ms is 9600 frames of 4 bytes, 38400.
    std::int32_t D;
  } cases[] = {{15, tg16Bit, tgLoQ, false, 1322},
               {15, tg8Bit, tgLoQ, true, 1322},
               {10, tg8Bit, tgHiQ, false, 960},
               {100, tg16Bit, tgHiQ, true, 38400}};
  for (const auto& c : cases) {
    TToneGen tone;
    tone.Duration = c.Duration;
    tone.Resolution = c.Resolution;
    tone.Quality = c.Quality;
    tone.Stereo = c.Stereo;
    ASSERT_TRUE(tone.Prepare());
    EXPECT_EQ(tone.ImageSize(), c.D + 76);
    EXPECT_EQ(GetLE32(tone.GetDataBuffer() + 40), static_cast<std::uint32_t>(c.D));
  }
}

TEST_F(ToneGenTest, NoiseBuildsAreByteIdentical) {
  TToneGen tone;
  tone.Waveform = tgNoise;
  tone.SetAMParameter(tgAMLevel2, 30, 2, tgNoise);
  tone.Prepare();
  const std::vector<std::uint8_t> first = ImageOf(tone);
  // A second build of the same tone and a build by another tone must both repeat the noise, so its
  // sequence may not carry over from build to build.
  tone.Prepare();
  EXPECT_EQ(ImageOf(tone), first);
  TToneGen other;
  other.Waveform = tgNoise;
  other.SetAMParameter(tgAMLevel2, 30, 2, tgNoise);
  other.Prepare();
  EXPECT_EQ(ImageOf(other), first);
}

TEST_F(ToneGenTest, EightBitImagesArePaddedWithTheBias) {
  TToneGen tone;
  tone.Resolution = tg8Bit;
  tone.Stereo = true;
  // Goes through PrepareADSR so that the padding and the equality of both channels are also
  // checked on an image with an envelope.
  tone.PrepareADSR();
  const std::vector<std::uint8_t> image = ImageOf(tone);
  for (std::size_t i = image.size() - 32; i < image.size(); ++i) EXPECT_EQ(image[i], 128);
  const std::vector<std::uint8_t> samples = SampleArea(tone);
  for (std::size_t i = 0; i < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << i;
}

TEST_F(ToneGenTest, PartialsShareTheFullScaleWithTheMainTone) {
  TToneGen tone;
  tone.Frequency = 500;
  tone.AMLevel = tgAMLevel4;  // multiple 2.0
  tone.AMAmplitude = 30;
  tone.Prepare();
  // The main tone gets what the partials leave: 100 - 30 = 70. The 9600 frames are the default
  // duration of 100 ms.
  EXPECT_EQ(SampleArea(tone), Layers(TWaveFormat{}, 9600, {{70, 500, tgSine}, {30, 1000, tgSine}}));

  // 60 + 60: each partial gets 50 and the main tone nothing.
  tone.SetAMParameter(tgAMLevel2, 60, 3.0f, tgSquare);
  tone.SetAMParameter(tgAMLevel4, 60, 2.0f, tgSine);
  tone.Prepare();
  EXPECT_EQ(SampleArea(tone),
            Layers(TWaveFormat{}, 9600, {{50, 1500, tgSquare}, {50, 1000, tgSine}}));
}

TEST_F(ToneGenTest, APartialInHertzBelowOneAddsNothing) {
  TToneGen tone;
  tone.AMUseMultiplier = false;
  tone.SetAMParameter(tgAMLevel1, 50, 0.5f, tgSquare);
  tone.Prepare();
  // The partial is silent but still takes its share, so the main tone stays at 50 and does not
  // return to 100.
  EXPECT_EQ(SampleArea(tone), Layers(TWaveFormat{}, 9600, {{50, 440, tgSine}}));
}

TEST_F(ToneGenTest, ADesignerIsToldWhenAPartialsMultipleLeavesTheRange) {
  TDesigner form;
  TToneGen tone(&form);
  tone.Frequency = 20;  // level 1: 20 x 0.5 = 10, although its share is 0
  // Drops whatever the setup may have shown, so the count below is of Prepare alone.
  Boxes.clear();
  tone.Prepare();
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Value must be between 20 and 20000");
}

TEST_F(ToneGenTest, PlayFlagsFollowLoopThenAsync) {
  // The flags are sums of SND_ASYNC 1, SND_MEMORY 4 and SND_LOOP 8. Loop brings async with it
  // whatever Async says, hence 13 twice. With neither, the call is synchronous, so the tone is
  // idle again once Play returns.
  const struct {
    bool Loop, Async;
    DWORD Flags;
    bool Idle;
  } cases[] = {{true, false, 13, false},
               {true, true, 13, false},
               {false, true, 5, false},
               {false, false, 4, true}};
  for (const auto& c : cases) {
    TToneGen tone;
    tone.Loop = c.Loop;
    tone.Async = c.Async;
    // Started() then lists this case's sounds alone: Play's at 0 and PlayADSR's at 1.
    Card->Plays.clear();
    tone.Play();
    ASSERT_EQ(Card->Started().size(), 1u);
    EXPECT_EQ(Card->Started()[0].Flags, c.Flags);
    EXPECT_EQ(Card->Started()[0].Sound, reinterpret_cast<const char*>(tone.GetDataBuffer()));
    EXPECT_EQ(tone.Idle(), c.Idle);
    tone.PlayADSR();
    EXPECT_EQ(Card->Started()[1].Flags, c.Flags);
    EXPECT_EQ(tone.Idle(), c.Idle);
  }
}

TEST_F(ToneGenTest, PlayBuildsOnlyWhatIsStale) {
  TToneGen tone;
  tone.Loop = true;
  tone.Play();
  tone.Play();
  EXPECT_EQ(Builds, 1);
  // The second Play stopped and restarted the sound.
  ASSERT_GE(Card->Plays.size(), 2u);
  // A null sound is the stop; it comes just before the restart.
  EXPECT_EQ(Card->Plays[Card->Plays.size() - 2].Sound, nullptr);
  EXPECT_EQ(Card->Started().size(), 2u);

  tone.Attack = 50;  // the plain image has no envelope to be stale
  tone.Play();
  EXPECT_EQ(Builds, 1);
  // The tone holds one image, either plain or with the envelope. Changing from one kind to the
  // other costs a build, as does a changed envelope setting before PlayADSR. That is why the last
  // Play builds again although no plain setting has changed since the first.
  tone.PlayADSR();
  EXPECT_EQ(Builds, 2);
  tone.PlayADSR();
  EXPECT_EQ(Builds, 2);
  tone.Sustain = 80;
  tone.PlayADSR();
  EXPECT_EQ(Builds, 3);
  tone.Play();
  EXPECT_EQ(Builds, 4);
}

TEST_F(ToneGenTest, TheMetersChangeOfFrequencyBuildsOnceAndLoops) {
  TToneGen tone;
  ASSERT_TRUE(tone.ReadSettings(WindowToneGenSettings()));
  tone.Frequency = 980;
  tone.Play();
  // Counts from here, so the builds of the setup do not matter.
  const int builds = Builds;
  Card->Plays.clear();

  tone.Stop();
  tone.Frequency = 11025;
  tone.Play();
  // Stop and the new frequency must not build by themselves; the single build belongs to Play.
  EXPECT_EQ(Builds, builds + 1);
  ASSERT_EQ(Card->Started().size(), 1u);
  EXPECT_EQ(Card->Started()[0].Flags, SND_MEMORY | SND_LOOP | SND_ASYNC);
  EXPECT_FALSE(tone.Idle());
}

TEST_F(ToneGenTest, PrepareHaltsThePlayerButKeepsIdle) {
  TToneGen tone;
  tone.Loop = true;
  tone.Play();
  Card->Plays.clear();
  EXPECT_TRUE(tone.Prepare());
  // The player reads the samples from the tone's own memory, so the sound has to be halted before
  // that image is replaced.
  ASSERT_EQ(Card->Plays.size(), 1u);
  EXPECT_EQ(Card->Plays[0].Sound, nullptr);
  EXPECT_EQ(Card->Plays[0].Flags, 0u);
  EXPECT_FALSE(tone.Idle());
  // Play made the first build. Prepare makes the second although nothing was stale, since it
  // builds without asking.
  EXPECT_EQ(Builds, 2);
}

TEST_F(ToneGenTest, WithoutMemoryForTheImageNothingIsBuiltOrPlayed) {
  TToneGen tone;
  // Gives the tone a good image first, so the checks below show that a failed build drops the old
  // one instead of leaving it to be played or exported.
  tone.Prepare();
  tone.Frequency = 1000;
  FailBuilds = true;
  EXPECT_FALSE(tone.Prepare());
  EXPECT_EQ(tone.GetDataBuffer(), nullptr);
  EXPECT_EQ(tone.ImageSize(), 0);
  EXPECT_TRUE(tone.WaveStale());
  EXPECT_FALSE(tone.ExportFile((fs::temp_directory_path() / "brindavel-never.wav").string()));

  Card->Plays.clear();
  // Play finds the wave stale and tries to build. The refusal must keep it from starting a sound;
  // once memory is back, the same call succeeds without any reset.
  tone.Play();
  EXPECT_TRUE(Card->Started().empty());

  FailBuilds = false;
  tone.Play();
  EXPECT_EQ(Card->Started().size(), 1u);
  EXPECT_FALSE(tone.WaveStale());
}

// Gives each test an empty directory and removes it afterwards. The process number in the name
// keeps test programs running side by side apart.
class ExportTest : public ToneGenTest {
 protected:
  ExportTest() {
    Dir = fs::temp_directory_path() / ("brindavel-tonegen-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  ~ExportTest() override { fs::remove_all(Dir); }

  // Opens in binary so no byte is translated. A file that cannot be opened gives an empty vector,
  // not an error.
  static std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path Dir;
};

TEST_F(ExportTest, WritesTheWholeImageAndReplacesAnOldFile) {
  const fs::path file = Dir / "tone.wav";
  TToneGen tone;
  EXPECT_FALSE(tone.ExportFile(file.string()));
  EXPECT_FALSE(fs::exists(file));

  // The old file is longer than the 19276-byte image, so a tail left behind would show in the
  // comparison.
  std::ofstream(file) << std::string(500000, 'x');
  tone.Prepare();
  ASSERT_TRUE(tone.ExportFile(file.string()));
  EXPECT_EQ(FileBytes(file), ImageOf(tone));
  EXPECT_EQ(fs::file_size(file), 19200u + 76u);
}

TEST_F(ExportTest, FailsWhereNoFileCanBeMade) {
  TToneGen tone;
  tone.Prepare();
  // Three targets that cannot be opened for writing: a path whose directory does not exist, a
  // directory and an empty name.
  EXPECT_FALSE(tone.ExportFile((Dir / "missing" / "tone.wav").string()));
  EXPECT_FALSE(tone.ExportFile(Dir.string()));
  EXPECT_FALSE(tone.ExportFile(""));
  // This device accepts the open and then fails each write for lack of space, which tests an error
  // that comes late.
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(tone.ExportFile("/dev/full"));
  }
}

// Lets a process write only the first bytes of any file, as a full disk or a
// quota would.
class TFileSizeLimit {
 public:
  // Crossing the limit raises SIGXFSZ, which ends the process by default. It is ignored before the
  // limit drops, so the write fails with an error instead. Only the soft limit changes, which lets
  // the destructor raise it again without privileges.
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &Saved);
    PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = Saved;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first, so the signal is still ignored for as long as a write could cross
  // it.
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, PreviousHandler);
  }

 private:
  rlimit Saved{};
  void (*PreviousHandler)(int) = nullptr;
};

TEST_F(ExportTest, AShortWriteFailsAndLeavesNoFileThatLooksComplete) {
  const fs::path file = Dir / "short.wav";
  TToneGen tone;
  tone.Prepare();
  bool exported;
  {
    // The limit holds for every file the process writes, so the block ends before the checks run.
    // 4096 bytes is well short of the image's 19276.
    TFileSizeLimit limit(4096);
    exported = tone.ExportFile(file.string());
  }
  EXPECT_FALSE(exported);
  EXPECT_FALSE(fs::exists(file));
}

// A disk that fills while the new image is written leaves the old file whole
// and no temporary file behind.
TEST_F(ExportTest, AFailedWriteKeepsTheOldFile) {
  const fs::path file = Dir / "take.wav";
  std::ofstream(file) << "the take of yesterday";
  TToneGen tone;
  tone.Prepare();
  bool exported;
  std::string error;
  {
    TFileSizeLimit limit(4096);
    exported = tone.ExportFile(file.string(), error);
  }
  EXPECT_FALSE(exported);
  // With the signal ignored, the write reports EFBIG, and its text has to reach the caller.
  EXPECT_EQ(error, "file too large");
  const std::vector<std::uint8_t> old = FileBytes(file);
  EXPECT_EQ(std::string(old.begin(), old.end()), "the take of yesterday");
  // One entry means that the old file is there alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST_F(ExportTest, AReplacedFileKeepsItsPermissionsAndALinkItsPlace) {
  TToneGen tone;
  tone.Prepare();
  const fs::path file = Dir / "take.wav";
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(tone.ExportFile(file.string()));
  EXPECT_EQ(FileBytes(file), ImageOf(tone));
  // The mask leaves the nine read, write and execute bits for the comparison.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // The link stays a link; the file it names gets the image.
  fs::create_directory(Dir / "takes");
  std::ofstream(Dir / "takes" / "real.wav") << "old";
  fs::create_symlink(Dir / "takes" / "real.wav", Dir / "link.wav");
  ASSERT_TRUE(tone.ExportFile((Dir / "link.wav").string()));
  EXPECT_TRUE(fs::is_symlink(Dir / "link.wav"));
  EXPECT_EQ(FileBytes(Dir / "takes" / "real.wav"), ImageOf(tone));
  // Only real.wav may be in the target's directory, where a leftover temporary file would also be
  // counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir / "takes"), fs::directory_iterator()), 1);
}

// What the file system holds around the export stays as the user made it:
// a link to a file not yet there makes that file, a second name of the file
// sees the new image, and another user's file stays theirs.
TEST_F(ExportTest, LinksAndOwnersStayAsTheUserMadeThem) {
  TToneGen tone;
  tone.Prepare();
  fs::create_directory(Dir / "takes");
  // The target is relative, so it is resolved from the link's directory and not from the working
  // directory.
  fs::create_symlink("takes/new.wav", Dir / "dangling.wav");
  ASSERT_TRUE(tone.ExportFile((Dir / "dangling.wav").string()));
  EXPECT_TRUE(fs::is_symlink(Dir / "dangling.wav"));
  EXPECT_EQ(FileBytes(Dir / "takes" / "new.wav"), ImageOf(tone));

  std::ofstream(Dir / "first.wav") << "old";
  fs::create_hard_link(Dir / "first.wav", Dir / "second.wav");
  ASSERT_TRUE(tone.ExportFile((Dir / "first.wav").string()));
  // Both names must still lead to one file. Renaming a new file over first.wav would leave the old
  // bytes under second.wav and a link count of 1.
  EXPECT_EQ(FileBytes(Dir / "second.wav"), ImageOf(tone));
  EXPECT_EQ(fs::hard_link_count(Dir / "first.wav"), 2u);

  if (::geteuid() != 0) return;  // only root can give a file to another user
  const fs::path theirs = Dir / "theirs.wav";
  std::ofstream(theirs) << "old";
  ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
  ASSERT_TRUE(tone.ExportFile(theirs.string()));
  struct stat after {};
  ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
  // A new file made by root would belong to root, so the old owner and group show that they were
  // kept.
  EXPECT_EQ(after.st_uid, 4321u);
  EXPECT_EQ(after.st_gid, 4321u);
  EXPECT_EQ(FileBytes(theirs), ImageOf(tone));
}

TEST_F(ExportTest, AFileTheUserMayNotWriteIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const fs::path file = Dir / "kept.wav";
  std::ofstream(file) << "kept";
  fs::permissions(file, fs::perms::owner_read);
  TToneGen tone;
  tone.Prepare();
  std::string error;
  // The directory is writable, so a rename over the file would succeed despite its read-only mode.
  // The export has to respect the file's own permissions.
  EXPECT_FALSE(tone.ExportFile(file.string(), error));
  EXPECT_EQ(error, "permission denied");
  EXPECT_EQ(FileBytes(file).size(), 4u);
}

}  // namespace
