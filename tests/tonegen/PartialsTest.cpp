/*
 * Checks the partials added to a main tone: their frequencies, their shares of the amplitude and
 * the binary block that stores their tables. Frequencies and shares are worked out from plain
 * values, while the block is written and read back through the binary writer and reader.
 * Hand-built blocks with wrong or short contents then show which rows reading replaces. Tables
 * prefilled with marker values make an untouched row recognisable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tonegen/Partials.h"

namespace {

struct TFrequencyCase {
  float AMFrequency;
  std::int16_t Frequency;
  bool UseMultiplier;
  std::int32_t Hertz;
  bool OutOfRange;
};

class PartialFrequencies : public testing::TestWithParam<TFrequencyCase> {};

TEST_P(PartialFrequencies, FollowTheMainToneOrStandInHertz) {
  const TFrequencyCase& c = GetParam();
  // Starts as the opposite of the expected answer, so the test fails if the function leaves the
  // flag unwritten.
  bool outOfRange = !c.OutOfRange;
  EXPECT_EQ(PartialFrequency(c.AMFrequency, c.Frequency, c.UseMultiplier, outOfRange), c.Hertz);
  EXPECT_EQ(outOfRange, c.OutOfRange);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// As a multiplier the product is held between 20 and 20000 and the flag tells that it was: 2 x
// 20000 becomes 20000. A product that is not a number ends at 20. Given in hertz the value is only
// truncated, with no limits and no flag, and anything negative or beyond 32767 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialFrequencies,
    testing::Values(
        TFrequencyCase{2.0f, 500, true, 1000, false},
        TFrequencyCase{1.5f, 441, true, 661, false},  // 661.5 truncated
        TFrequencyCase{2.0f, 20000, true, 20000, true}, TFrequencyCase{0.5f, 20, true, 20, true},
        TFrequencyCase{0.0f, 440, true, 20, true}, TFrequencyCase{1e30f, 440, true, 20000, true},
        TFrequencyCase{-Inf, 440, true, 20, true}, TFrequencyCase{NaN, 440, true, 20, true},
        TFrequencyCase{0.5f, 440, false, 0, false},
        TFrequencyCase{1000.7f, 440, false, 1000, false},
        TFrequencyCase{32767.5f, 440, false, 32767, false},
        TFrequencyCase{32768.0f, 440, false, 0, false},
        TFrequencyCase{70000.0f, 440, false, 0, false}, TFrequencyCase{-5.0f, 440, false, 0, false},
        TFrequencyCase{NaN, 440, false, 0, false}));

TEST(PartialShares, AreScaledBackWhenTheySumAbove100) {
  TAMTables tables;
  tables.Reset();
  tables.Amplitudes[1] = 60;
  tables.Amplitudes[4] = 60;
  EXPECT_EQ(tables.AmplitudeSum(), 120);
  // 60 of a total of 120 is scaled to 60 x 100 / 120 = 50. With a total of 90 the amplitudes are
  // used as they stand.
  EXPECT_EQ(PartialShare(tables, 1), 50);
  EXPECT_EQ(PartialShare(tables, 4), 50);
  EXPECT_EQ(PartialShare(tables, 0), 0);

  tables.Amplitudes[4] = 30;
  EXPECT_EQ(PartialShare(tables, 1), 60);
  EXPECT_EQ(PartialShare(tables, 4), 30);
}

TEST(PartialTables, ResetKeepsTheOctaves) {
  TAMTables tables;
  tables.Amplitudes[3] = 40;
  tables.Waveforms[3] = tgNoise;
  tables.Octaves[3] = 7;
  tables.Reset();
  for (int i = 0; i < AMLevelCount; ++i) {
    EXPECT_EQ(tables.Amplitudes[i], 0);
    EXPECT_EQ(tables.Waveforms[i], tgSine);
    // The defaults run from 0.5 to 4.0 in steps of a half.
    EXPECT_EQ(tables.Frequencies[i], (i + 1) * 0.5f);
  }
  EXPECT_EQ(tables.Octaves[3], 7);
}

TBinaryData Block(const TAMTables& tables) {
  TBinaryWriter writer;
  WriteAMData(writer, tables);
  return writer.Data();
}

// These values differ from the defaults and from the rows built below, so any row that reading
// left alone can be told apart.
TAMTables Marked() {
  TAMTables tables;
  tables.Amplitudes.fill(11);
  tables.Waveforms.fill(tgSquare);
  tables.Frequencies.fill(9.0f);
  return tables;
}

TEST(AMArrayData, HoldsTheTablesIn100LittleEndianBytes) {
  TAMTables tables;
  tables.Reset();
  tables.Amplitudes[2] = -5;
  tables.Waveforms[2] = tgNoise;
  tables.Frequencies[2] = 1234.5f;
  const TBinaryData block = Block(tables);
  ASSERT_EQ(block.size(), AMArrayDataSize);
  // The block starts with the index of its last row, 7, not the count. Eight rows of three 4-byte
  // fields follow, 4 + 8 x 12 = 100 bytes, so row 2 starts at 4 + 2 x 12 = 28 and the last
  // frequency at 96.
  EXPECT_EQ(GetLE32(&block[0]), 7u);
  EXPECT_EQ(GetLE32(&block[28]), 0xFFFFFFFBu);  // -5, sign-extended
  EXPECT_EQ(GetLE32(&block[32]), 4u);
  EXPECT_EQ(GetLE32(&block[36]), 0x449A5000u);  // 1234.5f
  EXPECT_EQ(GetLE32(&block[96]), 0x40800000u);  // 4.0f

  TAMTables read = Marked();
  TBinaryReader reader(block);
  ReadAMData(reader, read);
  EXPECT_FALSE(reader.Failed());
  EXPECT_EQ(read.Amplitudes, tables.Amplitudes);
  EXPECT_EQ(read.Waveforms, tables.Waveforms);
  EXPECT_EQ(read.Frequencies, tables.Frequencies);
}

// A block with index n and the given number of rows of (amplitude 1 + i,
// sawtooth, 100 + i).
TBinaryData Rows(std::int32_t n, int rows) {
  TBinaryWriter writer;
  // The index is written as given and need not agree with the number of rows, which is how the
  // faulty blocks are made.
  writer.WriteInt32(n);
  for (int i = 0; i < rows; ++i) {
    writer.WriteInt32(1 + i);
    writer.WriteUInt32(tgSawtooth);
    writer.WriteFloat(100.0f + i);
  }
  return writer.Data();
}

TBinaryData Cut(TBinaryData block, std::size_t bytes) {
  // The block must hold at least that many bytes, or the unsigned subtraction wraps round to a
  // huge size.
  block.resize(block.size() - bytes);
  return block;
}

struct TReadCase {
  const char* What;
  TBinaryData Block;
  bool Fails;
  // A block that ends too soon replaces nothing, even when its first rows are complete, so the
  // tables are never left half old and half new.
  int RowsReplaced;
};

class ReadingAMArrayData : public testing::TestWithParam<TReadCase> {};

TEST_P(ReadingAMArrayData, ReplacesTheRowsItHolds) {
  const TReadCase& c = GetParam();
  TAMTables tables = Marked();
  TBinaryReader reader(c.Block);
  ReadAMData(reader, tables);
  EXPECT_EQ(reader.Failed(), c.Fails);
  for (int i = 0; i < AMLevelCount; ++i) {
    const bool replaced = i < c.RowsReplaced;
    EXPECT_EQ(tables.Amplitudes[i], replaced ? 1 + i : 11) << i;
    EXPECT_EQ(tables.Waveforms[i], replaced ? tgSawtooth : tgSquare) << i;
    EXPECT_EQ(tables.Frequencies[i], replaced ? 100.0f + i : 9.0f) << i;
  }
}

// An index above 7 is cut to the eight rows the tables hold, so a block with eight rows is long
// enough for index 9 or a huge one. A negative index means no rows and is not a failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingAMArrayData,
    testing::Values(TReadCase{"negative_index", Rows(-1, 8), false, 0},
                    TReadCase{"three_rows", Rows(2, 3), false, 3},
                    TReadCase{"all_rows", Rows(7, 8), false, 8},
                    TReadCase{"index_above_7_in_a_short_block", Rows(9, 8), false, 8},
                    TReadCase{"index_above_7_with_every_row", Rows(9, 10), false, 8},
                    TReadCase{"huge_index", Rows(0x7FFFFFFF, 8), false, 8},
                    TReadCase{"ends_early", Rows(7, 5), true, 0},
                    TReadCase{"ends_inside_a_row", Cut(Rows(2, 3), 2), true, 0},
                    TReadCase{"empty", TBinaryData{}, true, 0}),
    [](const auto& info) { return std::string(info.param.What); });

TEST(AMArrayData, TakesTheLowBitsOfAmplitudeAndWaveform) {
  TBinaryWriter writer;
  writer.WriteInt32(0);
  writer.WriteUInt32(0x00018005u);
  writer.WriteUInt32(0x00000103u);
  writer.WriteFloat(2.5f);
  TAMTables tables;
  TBinaryReader reader(writer.Data());
  ReadAMData(reader, tables);
  // Only the low 16 bits of 0x00018005 are kept, and 0x8005 is negative as a signed number. The
  // waveform likewise drops the 0x100.
  EXPECT_EQ(tables.Amplitudes[0], static_cast<std::int16_t>(0x8005));
  EXPECT_EQ(tables.Waveforms[0], tgSawtooth);
  EXPECT_EQ(tables.Frequencies[0], 2.5f);
}

}  // namespace
