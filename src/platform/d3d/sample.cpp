// Texture sampling: point and bilinear filters, wrap and clamp addressing,
// every surface format, texel centres at (i + 0.5) / size.
#include <immintrin.h>

#include <cstring>

#include "platform/d3d/pipeline.h"
#include "platform/d3d/texel.h"

namespace d3d {
namespace {

// Turns runs of 32.32 fixed-point texel coordinates into 0xAARRGGBB pixels. PickSamplers switches
// on the surface format once, and PickFor then turns the addressing modes into template arguments
// and stores function pointers in the SamplerSetup, so the pixel loops test neither. The point and
// linear loops fold each index into the texture through Address before Fetch reads the texel;
// SampleRow walks one row without folding. The format, addressing, pitch and height must be filled
// in before picking, since the choice rests on them.
template <Format F, bool WrapU, bool WrapV>
void SamplePoint(const SamplerSetup& s, const int64_t* tx, const int64_t* ty, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    const int x = Address<WrapU>(tx[i] >> 32, s.width);
    const int y = Address<WrapV>(ty[i] >> 32, s.height);
    out[i] = Fetch<F>(s.bits + size_t(y) * s.pitch, x);
  }
}

// Bilinear weights of 12 bits.  Horizontal pairs go through one multiply-add
// per channel, then the two rows the same way (after dropping 5 of the 12
// fraction bits so the sums fit signed 16-bit lanes).
template <Format F, bool WrapU, bool WrapV>
void SampleLinear(const SamplerSetup& s, const int64_t* tx, const int64_t* ty, int n, uint32_t* out) {
  constexpr int64_t kHalf = int64_t(1) << 31;
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < n; ++i) {
    // Texel centres lie at half coordinates, so moving back by half makes the integer part name
    // the left texel and the fraction the distance to the right one. With width 4 and tx = 0.25,
    // sx is -0.25: ix = -1 and fx = 3072 of 4096. Wrap then blends texels 3 and 0, clamp blends
    // texel 0 with itself.
    const int64_t sx = tx[i] - kHalf, sy = ty[i] - kHalf;
    const int64_t ix = sx >> 32, iy = sy >> 32;
    const int fx = int(uint64_t(sx) >> 20) & 0xFFF, fy = int(uint64_t(sy) >> 20) & 0xFFF;
    // Both neighbours are folded separately, because ix + 1 can leave the texture while ix is
    // still inside it.
    const int x0 = Address<WrapU>(ix, s.width), x1 = Address<WrapU>(ix + 1, s.width);
    const int y0 = Address<WrapV>(iy, s.height), y1 = Address<WrapV>(iy + 1, s.height);
    const uint8_t* r0 = s.bits + size_t(y0) * s.pitch;
    const uint8_t* r1 = s.bits + size_t(y1) * s.pitch;
    const __m128i c00 = _mm_cvtsi32_si128(int(Fetch<F>(r0, x0))), c10 = _mm_cvtsi32_si128(int(Fetch<F>(r0, x1)));
    const __m128i c01 = _mm_cvtsi32_si128(int(Fetch<F>(r1, x0))), c11 = _mm_cvtsi32_si128(int(Fetch<F>(r1, x1)));
    // Each 32-bit lane holds the left weight in its low half and the right weight in its high
    // half, the order in which the unpack below pairs the two texels' channels. The weights sum to
    // 4096, so equal texels keep their value.
    const __m128i wx = _mm_set1_epi32(fx << 16 | (4096 - fx));
    const __m128i top = _mm_madd_epi16(_mm_unpacklo_epi16(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero)), wx);
    const __m128i bot = _mm_madd_epi16(_mm_unpacklo_epi16(_mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero)), wx);
    const __m128i wy = _mm_set1_epi32(fy << 16 | (4096 - fy));
    // A row sum reaches at most 255 x 4096 = 1044480; shifted down by 5 it is 32640, just under
    // the signed 16-bit limit of 32767. A smaller shift would saturate in the pack.
    const __m128i pair = _mm_unpacklo_epi16(_mm_packs_epi32(_mm_srli_epi32(top, 5), zero),
                                            _mm_packs_epi32(_mm_srli_epi32(bot, 5), zero));
    // Of the 24 weight bits 5 are already gone, so 19 remain, and 1 << 18 is half of that unit for
    // rounding. Full white gives 32640 x 4096 + 262144, which shifts down to 255.
    __m128i v = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pair, wy), _mm_set1_epi32(1 << 18)), 19);
    v = _mm_packs_epi32(v, zero);
    out[i] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, zero)));
  }
}

// Samples along a single row, starting at sx and moving step per pixel. No wrap or clamp is
// applied, so the caller must keep every index from sx to sx + step x (n - 1) inside the row.
template <Format F>
void SampleRow(const uint8_t* row, int64_t sx, int64_t step, int n, uint32_t* out) {
  int i = 0;
  // With a step of exactly one texel the fraction stays the same, so the indices are x0, x0 + 1
  // and so on, and can be copied as a block. X8R8G8B8 isn't copied this way because Fetch has to
  // set its alpha byte.
  if (step == int64_t(1) << 32) {  // one texel a pixel: a run of texels
    const int x0 = int(sx >> 32);
    if constexpr (F == D3DFMT_A8R8G8B8) {
      std::memcpy(out, row + size_t(x0) * 4, size_t(n) * 4);
      return;
    } else if constexpr (F == D3DFMT_A4R4G4B4) {
      // Eight texels at a time.
      const uint8_t* src = row + size_t(x0) * 2;
      for (; i + 8 <= n; i += 8) WidenA4R4G4B4x8(src + size_t(i) * 2, out + i);
      // Moves the coordinate past the texels already widened, so the loop below carries on at
      // pixel i. For n = 11, eight come from the block and three from Fetch.
      sx += step * i;
    }
  }
  for (; i < n; ++i, sx += step) out[i] = Fetch<F>(row, int(sx >> 32));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Tells PickFor that the AVX2 sampler exists in this build; whether the processor can run it is
// asked separately at run time.
#define ZV_SAMPLE_AVX2 1
// Point samples of a 32-bit texture under clamp, eight at a time: the
// texel indices are the high halves of the 32.32 coordinates, clamped to the
// texture, then gathered.
template <Format F>
__attribute__((target("avx2"))) void SamplePointClampAvx2(const SamplerSetup& s, const int64_t* tx, const int64_t* ty,
                                                          int n, uint32_t* out) {
  // Coordinates are little-endian 64-bit values, so the odd 32-bit lanes hold the integer parts.
  // The permute gathers four of them in the low half, and permute2x128 joins two such halves into
  // eight indices in pixel order.
  const __m256i odd = _mm256_setr_epi32(1, 3, 5, 7, 0, 0, 0, 0);
  const __m256i maxX = _mm256_set1_epi32(s.width - 1), maxY = _mm256_set1_epi32(s.height - 1);
  const __m256i zero = _mm256_setzero_si256(), rowTexels = _mm256_set1_epi32(s.pitch / 4);
  const __m256i opaque = _mm256_set1_epi32(F == D3DFMT_X8R8G8B8 ? int(0xFF000000u) : 0);
  auto high = [&](const int64_t* v) __attribute__((target("avx2"))) {
    const __m256i a = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), odd);
    const __m256i b = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + 4)), odd);
    return _mm256_permute2x128_si256(a, b, 0x20);
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // The comparison is signed, so a negative index goes to 0 and one past the edge to size - 1,
    // just as Address<false> does in the tail loop.
    const __m256i x = _mm256_min_epi32(_mm256_max_epi32(high(tx + i), zero), maxX);
    const __m256i y = _mm256_min_epi32(_mm256_max_epi32(high(ty + i), zero), maxY);
    // Offsets are counted in texels, hence the pitch divided by 4 above and the gather scale of 4.
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, rowTexels), x);
    const __m256i t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s.bits), at, 4);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(t, opaque));
  }
  for (; i < n; ++i) {
    const int x = Address<false>(tx[i] >> 32, s.width);
    const int y = Address<false>(ty[i] >> 32, s.height);
    out[i] = Fetch<F>(s.bits + size_t(y) * s.pitch, x);
  }
}
#endif

template <Format F>
void PickFor(SamplerSetup* s) {
  s->row = SampleRow<F>;
  // Any mode other than wrap is sampled as clamp.
  const bool wu = s->addressU == D3DTADDRESS_WRAP, wv = s->addressV == D3DTADDRESS_WRAP;
  if (wu && wv) {
    s->point = SamplePoint<F, true, true>;
    s->linear = SampleLinear<F, true, true>;
  } else if (wu) {
    s->point = SamplePoint<F, true, false>;
    s->linear = SampleLinear<F, true, false>;
  } else if (wv) {
    s->point = SamplePoint<F, false, true>;
    s->linear = SampleLinear<F, false, true>;
  } else {
    s->point = SamplePoint<F, false, false>;
    s->linear = SampleLinear<F, false, false>;
#ifdef ZV_SAMPLE_AVX2
    // The texel offsets must fit 32 bits for the gather.
    if constexpr (F == D3DFMT_A8R8G8B8 || F == D3DFMT_X8R8G8B8)
      if (CpuHasAvx2() && int64_t(s->pitch / 4) * s->height < (int64_t(1) << 31)) s->point = SamplePointClampAvx2<F>;
#endif
  }
}

}  // namespace

// Chooses the samplers for one texture. For a format not listed, point and linear become null,
// which BuildDrawSetup takes as a reason to refuse the draw.
void PickSamplers(SamplerSetup* s) {
  switch (s->format) {
    case D3DFMT_A8R8G8B8: PickFor<D3DFMT_A8R8G8B8>(s); break;
    case D3DFMT_X8R8G8B8: PickFor<D3DFMT_X8R8G8B8>(s); break;
    case D3DFMT_A4R4G4B4: PickFor<D3DFMT_A4R4G4B4>(s); break;
    case D3DFMT_R5G6B5: PickFor<D3DFMT_R5G6B5>(s); break;
    case D3DFMT_A32B32G32R32F: PickFor<D3DFMT_A32B32G32R32F>(s); break;
    default: s->point = s->linear = nullptr; break;
  }
}

}  // namespace d3d
