// The packed-file decoder over hostile blocks: the input after two bytes is
// the block data behind a valid header whose unpacked size comes from the
// first two bytes, so decoding always starts.
#include <cstring>
#include <vector>

#include "files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t unpacked = uint32_t(data[0]) | uint32_t(data[1] & 0x3F) << 8;
  std::vector<uint8_t> packed = {'F', 'B', 'X', 1, 'B', 'I', 'N', 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) packed.push_back(uint8_t(unpacked >> (8 * i)));
  packed.insert(packed.end(), data + 2, data + size);
  // Exact-size heap buffers, so ASan sees any step outside them.
  std::vector<uint8_t> source(packed);
  size_t capacity = (data[1] & 0x40) ? unpacked : unpacked + kPackedSlack;
  std::vector<uint8_t> out(capacity);
  UnpackFile(out.data(), out.size(), source.data(), source.size());
  return 0;
}
