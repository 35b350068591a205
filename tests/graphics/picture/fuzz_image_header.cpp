// The picture-size reader on outside bytes.  The first byte picks a header to
// start from, so most inputs get past the signature checks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> b(data + 1, data + size);
  switch (data[0] % 4) {
    case 0: {
      static const uint8_t kPng[16] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
      if (b.size() < 16) b.resize(16);
      std::memcpy(b.data(), kPng, 16);
      break;
    }
    case 1:
      if (b.size() < 6) b.resize(6);
      b[0] = 'B';
      b[1] = 'M';
      for (int i = 0; i < 4; ++i) b[2 + i] = uint8_t(b.size() >> (8 * i));
      break;
    case 2:
      if (b.size() < 8) b.resize(8);
      std::memcpy(b.data(), "DDS \x7c\0\0\0", 8);
      break;
    default:
      break;
  }
  SurfaceSlot record{};
  uint32_t kind = 0;
  GetImageFileSize(&kind, &record, b.data(), b.size());
  return 0;
}
