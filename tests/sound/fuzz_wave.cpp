// The sound file readers under random images: also behind a valid RIFF
// header and fmt chunk, so the chunk walk and its data checks are reached.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/sound_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundImageFormat f{};
  auto check = [&](const std::vector<uint8_t>& image, int (*parse)(const uint8_t*, uint32_t, SoundImageFormat*)) {
    if (parse(image.data(), static_cast<uint32_t>(image.size()), &f)) {
      // The data must lie inside the image: touch every byte of it.
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < f.dataBytes; ++i) sum = static_cast<uint8_t>(sum + image[f.dataOffset + i]);
      (void)sum;
    }
  };
  std::vector<uint8_t> raw(data, data + size);
  check(raw, ParseWaveImage);
  check(raw, ParseWsdImage);
  std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  if (size > 0 && (data[0] & 1)) {
    const uint8_t fmt[] = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    riff.insert(riff.end(), fmt, fmt + sizeof fmt);
  }
  riff.insert(riff.end(), data, data + size);
  check(riff, ParseWaveImage);
  std::vector<uint8_t> wsd = {'w', 's', 'D', 0};
  wsd.insert(wsd.end(), data, data + size);
  check(wsd, ParseWsdImage);
  return 0;
}
