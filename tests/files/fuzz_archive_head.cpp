// The archive head reader over hostile images.  Half of the inputs get a valid
// fixed head (magic, version, a head size and a count drawn from the input) so
// the prefix and entry checks are reached.
#include <cstring>
#include <vector>

#include "files/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  if (size >= 4 && (data[0] & 1)) {
    image.insert(image.begin(), 12, 0);
    std::memcpy(image.data(), "FPK\0" "0100", 8);
    uint32_t head = 20 + data[1] % 250;
    std::memcpy(image.data() + 8, &head, 4);
    uint32_t count = data[2] % 8;
    image.insert(image.begin() + 12, 4, 0);
    std::memcpy(image.data() + 12, &count, 4);
  }
  FpkHead h;
  std::vector<ArchiveEntry> entries;
  if (ReadArchiveImage(image.data(), image.size(), &h, &entries) == 0) {
    if (h.headSize < 20 || h.headSize > 268 || strnlen(h.prefix, sizeof(h.prefix)) >= sizeof(h.prefix)) __builtin_trap();
    for (const ArchiveEntry& e : entries) {
      if (uint64_t(e.offset) + e.size > image.size()) __builtin_trap();
    }
  }
  return 0;
}
