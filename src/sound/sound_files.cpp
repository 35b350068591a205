// The two sound file formats the slot layer reads: RIFF WAVE and the engine's
// raw PCM file.  Both readers stay inside the image whatever its bytes say.
#include <cstring>

#include "sound/sound_internal.h"

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Position of the first chunk tagged `tag` from `pos` on; -1 when the walk
// leaves the image first.  Chunks follow each other at size + 8, no padding.
long long FindChunk(const uint8_t* image, uint32_t size, unsigned long long pos, const char* tag) {
  while (pos + 8 <= size) {
    if (std::memcmp(image + pos, tag, 4) == 0) return static_cast<long long>(pos);
    pos += 8ull + Read32(image + pos + 4);
  }
  return -1;
}

}  // namespace

int RateFromCode(int code) {
  switch (code) {
    case 0: return 11025;
    case 1: return 22050;
    case 2: return 44100;
    case 10: return 16000;
    default: return 0;
  }
}

int RateCodeFromRate(int rate) {
  switch (rate) {
    case 11025: return 0;
    case 22050: return 1;
    case 44100: return 2;
    case 16000: return 10;
    default: return -1;
  }
}

int ParseWaveImage(const uint8_t* image, uint32_t size, SoundImageFormat* out) {
  if (!image || size < 12) return 0;
  if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return 0;
  long long fmt = FindChunk(image, size, 12, "fmt ");
  if (fmt < 0) return 0;
  long long data = FindChunk(image, size, static_cast<unsigned long long>(fmt), "data");
  if (data < 0) return 0;
  const uint32_t fmtSize = Read32(image + fmt + 4);
  if (fmtSize < 14 || static_cast<unsigned long long>(fmt) + 8 + 14 > size) return 0;
  const uint8_t* f = image + fmt + 8;
  const int channels = f[2];
  const uint32_t rate = Read32(f + 4);
  const int blockAlign = Read16(f + 12);
  // Only what the mixer plays: 1 or 2 channels of 8- or 16-bit samples.
  if (channels < 1 || channels > 2) return 0;
  const int bytesPerSample = blockAlign / channels;
  if (bytesPerSample < 1 || bytesPerSample > 2) return 0;
  const int code = rate > 0x7FFFFFFF ? -1 : RateCodeFromRate(static_cast<int>(rate));
  if (code < 0) return 0;
  const unsigned long long dataOffset = static_cast<unsigned long long>(data) + 8;
  const uint32_t dataBytes = Read32(image + data + 4);
  if (dataOffset + dataBytes > size) return 0;
  out->dataOffset = static_cast<uint32_t>(dataOffset);
  out->dataBytes = dataBytes;
  out->rateCode = static_cast<uint8_t>(code);
  out->channelsMinus1 = static_cast<uint8_t>(channels - 1);
  out->bytesPerSampleMinus1 = static_cast<uint8_t>(bytesPerSample - 1);
  return 1;
}

int ParseWsdImage(const uint8_t* image, uint32_t size, SoundImageFormat* out) {
  if (!image || size < 16) return 0;
  char tag[4];
  for (int i = 0; i < 4; ++i) tag[i] = static_cast<char>(image[i] >= 'a' && image[i] <= 'z' ? image[i] - 32 : image[i]);
  if (std::memcmp(tag, "WSD", 4) != 0) return 0;
  const uint32_t dataBytes = Read32(image + 8);
  if (16ull + dataBytes > size) return 0;
  if (image[13] > 1 || image[14] > 1) return 0;
  out->dataOffset = 16;
  out->dataBytes = dataBytes;
  out->rateCode = image[12];
  out->channelsMinus1 = image[13];
  out->bytesPerSampleMinus1 = image[14];
  return 1;
}
