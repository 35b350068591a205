// Values taken one after another from a fuzz input: a value read past the
// end is filled from what is left, then zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

struct FuzzReader {
  const uint8_t* p;
  size_t n;
  template <class T>
  T Get() {
    T v{};
    const size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k, n -= k;
    return v;
  }
};

}  // namespace testsupport
