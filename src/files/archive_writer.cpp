// Builds archive images for the fpk tool and the fixtures.  Entries are
// written in our lookup order (folded full names), data follows the head.
#include "archive_source.h"

#include <algorithm>
#include <cstring>

namespace {

// Overwrites four existing bytes, lowest first; the vector must already reach at + 4.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

// `out` changes only on success, and `error` may be null.
int BuildArchiveImage(const char* prefix, uint32_t value, const std::vector<FpkInput>& inputs,
                      std::vector<uint8_t>* out, const char** error) {
  const char* reason = nullptr;
  if (!prefix) prefix = "";
  size_t prefixLength = std::strlen(prefix);
  // 20 fixed bytes, 247 of prefix and the NUL make 268, the largest head ParseArchiveHead accepts.
  if (prefixLength > 247) reason = "prefix longer than 247 bytes";
  std::vector<size_t> order(inputs.size());
  for (size_t i = 0; i < inputs.size() && !reason; ++i) {
    order[i] = i;
    size_t n = inputs[i].name ? std::strlen(inputs[i].name) : 0;
    // Twelve bytes fill the name field with no NUL, which EntryName allows for.
    if (n == 0 || n > 12) reason = "entry name empty or longer than 12 bytes";
  }
  if (reason) {
    if (error) *error = reason;
    return 0;
  }
  // Sorts positions rather than the inputs. Names that fold alike keep their input order, so a
  // lookup finds the earlier one.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return FoldName(inputs[a].name) < FoldName(inputs[b].name);
  });

  uint32_t headSize = uint32_t(20 + prefixLength + 1);
  // An entry takes 24 bytes: three numbers and a 12-byte name. A 2-byte prefix gives a head of 23,
  // so two entries put the data at 71.
  uint64_t dataStart = uint64_t(headSize) + 24ull * inputs.size();
  // The zero filling supplies the prefix's NUL and pads short names.
  std::vector<uint8_t> image(size_t(dataStart), 0);
  std::memcpy(image.data(), "FPK\0" "0100", 8);
  Put32(&image, 8, headSize);
  Put32(&image, 12, uint32_t(inputs.size()));
  Put32(&image, 16, value);
  std::memcpy(image.data() + 20, prefix, prefixLength);
  for (size_t k = 0; k < order.size(); ++k) {
    const FpkInput& in = inputs[order[k]];
    std::vector<uint8_t> bytes(in.data, in.data + in.size);
    uint32_t size = uint32_t(in.size);
    if (in.size > 0xFFFFFFF0u) reason = "entry too large";
    if (!reason && in.scramble) {
      bytes.resize(in.size + 11);
      ScrambleBuffer(bytes.data(), &size, 0);
      bytes.resize(size);
    }
    if (!reason && image.size() + bytes.size() > 0xFFFFFFFFull) reason = "archive larger than 4 GiB";
    if (reason) {
      if (error) *error = reason;
      return 0;
    }
    size_t at = headSize + 24 * k;
    Put32(&image, at, in.scramble ? kEntryScrambled : 0);
    // The image's current size is where this entry's data will begin, so the offset must be stored
    // before the bytes are appended.
    Put32(&image, at + 4, uint32_t(image.size()));
    Put32(&image, at + 8, size);
    std::memcpy(image.data() + at + 12, in.name, std::strlen(in.name));
    image.insert(image.end(), bytes.begin(), bytes.end());
  }
  *out = std::move(image);
  return 1;
}
