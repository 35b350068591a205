// Sound files made by the tests themselves, and a scratch game folder with
// the sound device open on the headless mix.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "platform/audio/audio.h"
#include "platform/host/host.h"
#include "sound/sound_internal.h"

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutTag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A chunk {tag, size, payload}; `size` overrides the payload's length.
inline void PutChunk(Bytes& b, const char* tag, const Bytes& payload, long long size = -1) {
  PutTag(b, tag);
  Put32(b, static_cast<uint32_t>(size < 0 ? payload.size() : size));
  b.insert(b.end(), payload.begin(), payload.end());
}

inline Bytes FmtPayload(int channels, uint32_t rate, int bytesPerSample) {
  Bytes f;
  Put16(f, 1);
  Put16(f, static_cast<uint16_t>(channels));
  Put32(f, rate);
  Put32(f, rate * channels * bytesPerSample);
  Put16(f, static_cast<uint16_t>(channels * bytesPerSample));
  Put16(f, static_cast<uint16_t>(8 * bytesPerSample));
  return f;
}

inline Bytes RiffOf(const Bytes& chunks) {
  Bytes b;
  PutTag(b, "RIFF");
  Put32(b, static_cast<uint32_t>(chunks.size() + 4));
  PutTag(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

// A 16-bit WAVE file of `frames` frames, every sample `value`.
inline Bytes MakeWave(int channels, uint32_t rate, uint32_t frames, int16_t value = 8000) {
  Bytes data;
  for (uint32_t i = 0; i < frames * channels; ++i) Put16(data, static_cast<uint16_t>(value));
  Bytes chunks;
  PutChunk(chunks, "fmt ", FmtPayload(channels, rate, 2));
  PutChunk(chunks, "data", data);
  return RiffOf(chunks);
}

// An Ogg Vorbis file of a sine tone, encoded here with libvorbisenc.
Bytes MakeOgg(int channels, int rate, long frames, double hz = 440.0, double amplitude = 0.5);

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Write(const std::string& path, const Bytes& data);
  // Mixes `frames` output frames of the headless mix.
  void Mix(int frames) { audio::Advance(frames); }
  // Peak of the captured mix in [from, from + n) frames, one side.
  int Peak(long long from, long long n, int side = 0);
  std::string scratch_, root_;
  int windowToken_ = 0;
};
