// Any cell settings and pixels: every kernel set gives what the per-pixel
// formulas give, 1:1 and stepped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/lanes/lanes.h"

namespace {

// Reads the next T and moves p past it. With too few bytes left it returns zero and leaves p
// alone, so a short input still yields settings and a smaller type may still be read afterwards.
// memcpy is used because p may be unaligned.
template <class T>
T Take(const uint8_t*& p, const uint8_t* end) {
  T v{};
  if (end - p >= static_cast<std::ptrdiff_t>(sizeof v)) {
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const uint32_t flags = Take<uint8_t>(p, end);
  const int32_t tone = Take<int16_t>(p, end);
  const int32_t amount = Take<int16_t>(p, end);
  const int32_t mode = Take<uint8_t>(p, end) % 6;
  // The four key bytes are taken only when the low bit is set, so the position of the later fields
  // depends on it.
  const uint32_t key = Take<uint8_t>(p, end) & 1 ? Take<uint32_t>(p, end) : ColourKeyNone;
  int32_t offsets[4];
  for (int32_t& o : offsets) o = Take<int16_t>(p, end);
  const BlendSetup s = MakeBlendSetup(flags, tone, amount, mode, key, key, offsets);
  std::vector<uint32_t> src, dst;
  // A pair takes eight bytes; up to seven left over are ignored.
  while (end - p >= 8) {
    src.push_back(Take<uint32_t>(p, end));
    dst.push_back(Take<uint32_t>(p, end));
  }
  const int32_t n = static_cast<int32_t>(src.size());
  std::vector<uint32_t> want(dst);
  for (int32_t i = 0; i < n; ++i) want[i] = BlitPixelReference(s, src[i], dst[i]);
  for (LaneImpl impl : {LaneImpl::Scalar, LaneImpl::Sse2, LaneImpl::Avx2}) {
    if (!LaneImplAvailable(impl)) continue;
    std::vector<uint32_t> got(dst);
    SelectSpanKernel(s, impl)(got.data(), src.data(), n, s);
    if (got != want) std::abort();
    // Every source pixel twice, forwards: the stepped row.
    if (n > 0) {
      // ref copies twice before either is drawn on, so both blend over the same background.
      std::vector<uint32_t> twice(2 * static_cast<size_t>(n), 0x12345678u), ref(twice);
      StepLine st;
      st.sign = 1;
      // 32768 is half of 65536, so steps 0, 1, 2, 3 read source pixels 0, 0, 1, 1, which is the k
      // / 2 in the reference loop.
      st.frac = 32768;
      for (int32_t k = 0; k < 2 * n; ++k) ref[k] = BlitPixelReference(s, src[k / 2], ref[k]);
      BlendSteppedSpan(twice.data(), src.data(), 0, st, 0, 2 * n, s, impl);
      if (twice != ref) std::abort();
    }
  }
  return 0;
}
