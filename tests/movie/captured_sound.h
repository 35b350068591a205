// The captured audio.wav of a headless engine run, against its steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace captured {

constexpr int kRate = 44100;
constexpr int kFramesPerStep = 735;  // one 1/60 s pass of the loop

// The left channel of a 16-bit stereo wave file; empty when there is none.
inline std::vector<int16_t> LeftChannel(const std::filesystem::path& file) {
  std::ifstream f(file, std::ios::binary);
  const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<int16_t> left;
  if (wav.size() < 44) return left;
  for (size_t i = 44; i + 3 < wav.size(); i += 4) left.push_back(static_cast<int16_t>(wav[i] | wav[i + 1] << 8));
  return left;
}

// Each pass of the loop mixes its 735 frames before its step runs, and the
// mix holds the passes before the first step too: the frame shown after step
// s is heard with mix frame 735 (s + lead) on.  -1 when the mix is not whole
// passes or shorter than the steps.
inline long StepLead(const std::vector<int16_t>& left, int steps) {
  if (left.size() % kFramesPerStep != 0) return -1;
  const long lead = static_cast<long>(left.size() / kFramesPerStep) - steps;
  return lead >= 0 ? lead : -1;
}

// The loudest sample of [from, to) seconds.
inline int Peak(const std::vector<int16_t>& left, double from, double to) {
  int peak = 0;
  const size_t a = static_cast<size_t>(std::max(0.0, from) * kRate), b = static_cast<size_t>(std::max(0.0, to) * kRate);
  for (size_t i = a; i < b && i < left.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(left[i])));
  return peak;
}

// The step whose trace line first holds `text`; -1 when none does.
inline int TraceStep(const std::filesystem::path& trace, const std::string& text) {
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.find(text) != std::string::npos) return std::atoi(l.c_str());
  return -1;
}

}  // namespace captured
