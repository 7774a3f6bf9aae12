#pragma once
// The test frequencies the meter can play exactly: those that fit a whole number
// of samples into one period at the card's rate, so the tone generator repeats
// the same period without a seam and the transform sees a clean line.

#include <string>
#include <vector>

inline constexpr int WholeSampleRate = 44100;
// What a sound card plays and records flat enough to measure with: up to
// 20 kHz at 44100 frames per second, 0.45 of the rate at a higher one
// (SelectSampleRate moves it, before anything reads it).
inline constexpr int LowestTestFrequency = 20;
inline constexpr int BandTopAt44100 = 20000;
inline int HighestTestFrequency = BandTopAt44100;

bool IsWholeSampleFrequency(int hertz);

// Every whole-sample frequency within the card's range, ascending.
const std::vector<int>& WholeSampleFrequencies();

// The whole-sample frequency within the card's range nearest to `hertz` on a
// log scale (the lower one on a tie); `hertz` must be positive.
int NearestWholeSampleFrequency(double hertz);

// Up to `count` whole-sample frequencies around `hertz`, ascending, for an error
// that tells the user what would have worked: "100, 126, 147".
std::string NearbyWholeSampleFrequencies(double hertz, int count = 6);
