// The rectangle loops: screen rectangles of one colour (sprites, glyphs,
// boxes, full-screen pictures) shaded with the arithmetic of the general
// loops but none of their per-pixel plane work.  A rectangle's texture
// mapping is axis-aligned, so a column's texel taps are the same on every
// row and a row's on every column: they are worked out once, the bilinear
// filter runs as two passes of pairs (each texel row is interpolated across
// once and reused by the rows below that need it), and the depth is one
// value tested four pixels at a time.  Pixels that the rectangle covers more
// than once (a quad split along both diagonals) take all their passes at
// once: each pass sees what the one before left in the target and the depth
// buffer, exactly as two draws in a row would.
//
// Every value here follows the general loops' formulas to the bit (the test
// compares both over random states); whatever does not fit is handed back
// to them.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3d/pipeline.h"
#include "platform/d3d/rect_loops.h"
#include "platform/d3d/texel.h"

namespace d3d {
namespace {

constexpr int kStrip = 4 * kChunk;  // columns whose taps are worked out together

// ---------------------------------------------------------------------------
// Tests: the alpha test into a mask, and the depth test against one depth.

template <uint32_t Func>
inline __m128i CompareEpi32(__m128i a, __m128i b) {
  if constexpr (Func == D3DCMP_NEVER) return _mm_setzero_si128();
  else if constexpr (Func == D3DCMP_LESS) return _mm_cmplt_epi32(a, b);
  else if constexpr (Func == D3DCMP_EQUAL) return _mm_cmpeq_epi32(a, b);
  else if constexpr (Func == D3DCMP_LESSEQUAL) return _mm_xor_si128(_mm_cmpgt_epi32(a, b), _mm_set1_epi32(-1));
  else if constexpr (Func == D3DCMP_GREATER) return _mm_cmpgt_epi32(a, b);
  else if constexpr (Func == D3DCMP_NOTEQUAL) return _mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1));
  else if constexpr (Func == D3DCMP_GREATEREQUAL) return _mm_xor_si128(_mm_cmplt_epi32(a, b), _mm_set1_epi32(-1));
  else return _mm_set1_epi32(-1);
}

template <uint32_t Func>
inline __m128 ComparePs(__m128 a, __m128 b) {
  if constexpr (Func == D3DCMP_NEVER) return _mm_setzero_ps();
  else if constexpr (Func == D3DCMP_LESS) return _mm_cmplt_ps(a, b);
  else if constexpr (Func == D3DCMP_EQUAL) return _mm_cmpeq_ps(a, b);
  else if constexpr (Func == D3DCMP_LESSEQUAL) return _mm_cmple_ps(a, b);
  else if constexpr (Func == D3DCMP_GREATER) return _mm_cmpgt_ps(a, b);
  else if constexpr (Func == D3DCMP_NOTEQUAL) return _mm_cmpneq_ps(a, b);
  else if constexpr (Func == D3DCMP_GREATEREQUAL) return _mm_cmpge_ps(a, b);
  else return _mm_castsi128_ps(_mm_set1_epi32(-1));
}

// Four 32-bit lane masks as four bytes 1 / 0.
inline void StoreMask4(__m128i m, uint8_t* out) {
  m = _mm_and_si128(m, _mm_set1_epi32(1));
  m = _mm_packs_epi32(m, m);
  m = _mm_packus_epi16(m, m);
  const int v = _mm_cvtsi128_si32(m);
  std::memcpy(out, &v, 4);
}

inline __m128i LoadMask4(const uint8_t* in) {
  int v;
  std::memcpy(&v, in, 4);
  __m128i m = _mm_cvtsi32_si128(v);
  m = _mm_unpacklo_epi8(m, _mm_setzero_si128());
  m = _mm_unpacklo_epi16(m, _mm_setzero_si128());
  return _mm_cmpgt_epi32(m, _mm_setzero_si128());
}

// mask[i] = the alpha test passes for color[i].
void AlphaMask(const FragmentSetup& f, const uint32_t* color, int n, uint8_t* mask) {
  const uint32_t r = f.alphaRef & 0xFF;
  const __m128i ref = _mm_set1_epi32(int(r));
  WithCompare(f.alphaFunc, [&]<uint32_t F>() {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128i a = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i)), 24);
      StoreMask4(CompareEpi32<F>(a, ref), mask + i);
    }
    for (; i < n; ++i) {
      const uint32_t a = color[i] >> 24;
      bool ok;
      if constexpr (F == D3DCMP_NEVER) ok = false;
      else if constexpr (F == D3DCMP_LESS) ok = a < r;
      else if constexpr (F == D3DCMP_EQUAL) ok = a == r;
      else if constexpr (F == D3DCMP_LESSEQUAL) ok = a <= r;
      else if constexpr (F == D3DCMP_GREATER) ok = a > r;
      else if constexpr (F == D3DCMP_NOTEQUAL) ok = a != r;
      else if constexpr (F == D3DCMP_GREATEREQUAL) ok = a >= r;
      else ok = true;
      mask[i] = ok;
    }
  });
}

// The depth test of one constant depth over the pixels still in the mask,
// with the write; n need not be a multiple of 4.
void DepthMask(const FragmentSetup& f, float z, float* depth, int n, uint8_t* mask) {
  const bool write = f.depthWrite;
  const __m128 zv = _mm_set1_ps(z);
  WithCompare(f.depthFunc, [&]<uint32_t F>() {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128 d = _mm_loadu_ps(depth + i);
      const __m128i pass = _mm_and_si128(LoadMask4(mask + i), _mm_castps_si128(ComparePs<F>(zv, d)));
      if (write) {
        const __m128 p = _mm_castsi128_ps(pass);
        _mm_storeu_ps(depth + i, _mm_or_ps(_mm_and_ps(p, zv), _mm_andnot_ps(p, d)));
      }
      StoreMask4(pass, mask + i);
    }
    for (; i < n; ++i) {
      if (!mask[i]) continue;
      bool ok;
      if constexpr (F == D3DCMP_NEVER) ok = false;
      else if constexpr (F == D3DCMP_LESS) ok = z < depth[i];
      else if constexpr (F == D3DCMP_EQUAL) ok = z == depth[i];
      else if constexpr (F == D3DCMP_LESSEQUAL) ok = z <= depth[i];
      else if constexpr (F == D3DCMP_GREATER) ok = z > depth[i];
      else if constexpr (F == D3DCMP_NOTEQUAL) ok = z != depth[i];
      else if constexpr (F == D3DCMP_GREATEREQUAL) ok = z >= depth[i];
      else ok = true;
      if (ok) {
        if (write) depth[i] = z;
      } else {
        mask[i] = 0;
      }
    }
  });
}

// Two rectangles whose stages turn the same texels into the same colours.
inline bool SameStages(const TriSetup& a, const TriSetup& b) {
  return a.identity == b.identity && a.color == b.color;
}

// The colour of a chunk from its stage-0 texels, as the general loops make it.
inline const uint32_t* StageColour(const DrawSetup& s, const TriSetup& t, const uint32_t* texel, int n,
                                   uint32_t* buf) {
  if (t.identity) return texel;
  RunStages(s.stages, texel, texel, nullptr, t.color, n, buf);
  return buf;
}

// The fragment end of one chunk: tests and blend, one pass for each
// rectangle in turn, each with its colours and depth.
struct Fragments {
  const DrawSetup& s;
  const ScreenRect* r;
  int passes;
  float z[kMaxRectPasses];
  bool opaqueTexels = false;  // X8 texels read in place: their alpha reads as 255
  // The fused loop, when every pass's stages fit it.
  bool fused = false;
  FusedLoop loop = nullptr;
  const FusedSpan* span[kMaxRectPasses] = {nullptr, nullptr};

  // The stage-0 texels of each pass through stages, tests and blend, for
  // `rows` rows of n pixels from (x, y); texel rows `stride` apart.
  void Block(const uint32_t* const* texel, ptrdiff_t stride, int n, int rows, int y, int x) const {
    if (fused) {
      uint32_t* dst = reinterpret_cast<uint32_t*>(s.target->Bits() + size_t(y) * s.target->Pitch()) + x;
      const ptrdiff_t dstStride = s.target->Pitch() / 4;
      float* depth = s.rect.depth ? s.depth->depth.data() + size_t(y) * s.depth->width + x : nullptr;
      const ptrdiff_t depthStride = s.depth ? ptrdiff_t(s.depth->width) : 0;
      // The depth rows are as wide as the clip allows: the target's or less.
      const bool room = x + ((n + 7) & ~7) <= (s.depth ? std::min<int>(s.depth->width, int(s.target->Width()))
                                                          : int(s.target->Width()));
      // Pixels do not see each other: each pass runs over the whole block.
      for (int k = 0; k < passes; ++k) loop(*span[k], texel[k], stride, n, rows, depth, depthStride, dst, dstStride, room);
      return;
    }
    for (int j = 0; j < rows; ++j)
      for (int c = 0; c < n; c += kChunk) {
        const uint32_t* t[kMaxRectPasses] = {texel[0] + j * stride + c, passes > 1 ? texel[1] + j * stride + c : nullptr};
        Texels(t, std::min(kChunk, n - c), y + j, x + c);
      }
  }

  // One chunk (n up to kChunk) of stage-0 texels of each pass, through the
  // general stages and the vector tests.
  void Texels(const uint32_t* const* texel, int n, int y, int x) const {
    alignas(16) uint32_t opaque[kMaxRectPasses][kChunk + 4], colour[kMaxRectPasses][kChunk + 4];
    const uint32_t* out[kMaxRectPasses];
    for (int k = 0; k < passes; ++k) {
      if (k > 0 && texel[k] == texel[k - 1] && SameStages(r[k].t, r[k - 1].t)) {
        out[k] = out[k - 1];
        continue;
      }
      const uint32_t* src = texel[k];
      if (opaqueTexels) {
        for (int i = 0; i < n; ++i) opaque[k][i] = src[i] | 0xFF000000u;
        src = opaque[k];
      }
      out[k] = StageColour(s, r[k].t, src, n, colour[k]);
    }
    Run(out, n, y, x);
  }

  void Run(const uint32_t* const* colour, int n, int y, int x) const {
    uint32_t* dst = reinterpret_cast<uint32_t*>(s.target->Bits() + size_t(y) * s.target->Pitch()) + x;
    const FragmentSetup& f = s.fragment;
    if (!s.rect.alphaTest && !s.rect.depth) {
      for (int k = 0; k < passes; ++k) BlendSpan(f, colour[k], nullptr, n, dst);
      return;
    }
    alignas(16) uint8_t tested[kChunk + 4], mask[kChunk + 4];
    float* depth = s.rect.depth ? s.depth->depth.data() + size_t(y) * s.depth->width + x : nullptr;
    for (int k = 0; k < passes; ++k) {
      if (k == 0 || colour[k] != colour[k - 1]) {
        if (s.rect.alphaTest) AlphaMask(f, colour[k], n, tested);
        else std::memset(tested, 1, size_t(n));
      }
      const uint8_t* m = tested;
      if (depth) {
        std::memcpy(mask, tested, size_t(n));
        DepthMask(f, z[k], depth, n, mask);
        m = mask;
      }
      BlendSpan(f, colour[k], m, n, dst);
    }
  }
  // A row the rectangle loops cannot shade: the general loops, each pass in turn.
  void General(const ScreenRect* r, int y, int x0, int x1) const {
    for (int k = 0; k < passes; ++k) ShadeSpan(s, r[k].t, y, x0, x1);
  }
};

// ---------------------------------------------------------------------------
// Texel taps of an axis-aligned mapping, as SampleLinear and SamplePoint
// find them from the 32.32 coordinates the general loops step.

// The bilinear taps of a 32.32 coordinate: texels Address (i) and
// Address (i + 1) of the axis, i = (t - 1/2) >> 32, and the weight f of the
// second, 12 bits.
template <bool Wrap>
inline void LinearTapOf(int64_t t, int size, int* i0, int* i1, int* f) {
  const int64_t s = t - (int64_t(1) << 31);
  const int64_t i = s >> 32;
  *f = int(uint64_t(s) >> 20) & 0xFFF;
  *i0 = Address<Wrap>(i, size);
  *i1 = Address<Wrap>(i + 1, size);
}

// The same as the pair of a padded row (see rect_loops.h): its first texel.
template <bool Wrap>
inline void PairTapOf(int64_t t, int size, int* p, int* f) {
  const int64_t s = t - (int64_t(1) << 31);
  const int64_t i = s >> 32;
  *f = int(uint64_t(s) >> 20) & 0xFFF;
  if constexpr (Wrap) *p = Address<true>(i, size);
  else *p = i < -1 ? -1 : i > size - 1 ? size - 1 : int(i);
}

inline int32_t PairWeight(int f) { return f << 16 | (4096 - f); }

// ---------------------------------------------------------------------------
// The three kinds of rectangle.

// No texel: the stages give one colour for the whole rectangle.
bool ShadeUntextured(const DrawSetup& s, const ScreenRect* r, const Fragments& frag) {
  alignas(16) uint32_t colour[kMaxRectPasses][kChunk];
  const uint32_t* row[kMaxRectPasses];
  if (frag.fused) {
    // The stages read no texel: one row of zeros serves every row.
    static const uint32_t kZeros[8192 + 8] = {};
    const int n = int(r[0].colEnd - r[0].colStart + 1);
    if (n > 8192) return false;
    row[0] = row[1] = kZeros;
    frag.Block(row, 0, n, int(r[0].rowEnd - r[0].rowStart + 1), int(r[0].rowStart), int(r[0].colStart));
    return true;
  }
  for (int k = 0; k < frag.passes; ++k) {
    uint32_t unused[1] = {0}, c;
    RunStages(s.stages, unused, unused, nullptr, r[k].t.color, 1, &c);
    std::fill(colour[k], colour[k] + kChunk, c);
    row[k] = k > 0 && c == colour[k - 1][0] ? row[k - 1] : colour[k];
  }
  for (int64_t y = r[0].rowStart; y <= r[0].rowEnd; ++y)
    for (int64_t x = r[0].colStart; x <= r[0].colEnd; x += kChunk)
      frag.Run(row, int(std::min<int64_t>(kChunk, r[0].colEnd - x + 1)), int(y), int(x));
  return true;
}

// One texel a pixel from a 32-bit texture: rows read in place.
bool ShadeAligned(const DrawSetup& s, const ScreenRect* r, const Fragments& frag) {
  const SamplerSetup& s0 = s.sampler[0];
  const int x0 = int(r[0].colStart), x1 = int(r[0].colEnd), n = x1 - x0 + 1;
  const int passes = frag.passes;
  // The general loops take a whole span straight from the texture row when
  // no test needs a mask; else chunk by chunk, each from its own start.
  const bool whole = !s.rect.alphaTest && !s.rect.depth && s0.format == D3DFMT_A8R8G8B8;
  auto texelIndex = [](const TriSetup& t, double c) {
    return t.filter == D3DTEXF_LINEAR ? RoundHalfAway(c - 0.5) : FloorToInt(c);
  };
  // The texel row of a span from x of rectangle k, or null outside.
  auto rowAt = [&](const TriSetup& t, int x, int m, double py) -> const uint32_t* {
    const double cu = t.p[kU].At(x, py) * s0.width, cv = t.p[kV].At(x, py) * s0.height;
    if (!(std::fabs(cu) < kTexLimit && std::fabs(cv) < kTexLimit)) return nullptr;
    const int64_t ix = texelIndex(t, cu), iy = texelIndex(t, cv);
    if (ix < 0 || ix + m > s0.width || iy < 0 || iy >= s0.height) return nullptr;
    return reinterpret_cast<const uint32_t*>(s0.bits + size_t(iy) * s0.pitch) + ix;
  };
  constexpr int kMaxChunks = 8192 / kChunk + 1;
  const uint32_t* rows[kMaxRectPasses][kMaxChunks];
  const int chunks = (n + kChunk - 1) / kChunk;
  if (chunks > kMaxChunks) return false;
  // When u follows x alone and v follows y alone (a screen-placed sprite),
  // each span's texel columns are the same on every row: find them once,
  // and each row's texel row once.  Adding the zero gradient's term leaves
  // the coordinate as it was, so these are the very texels rowAt finds.
  bool separable = true;
  for (int k = 0; k < passes; ++k)
    separable = separable && r[k].t.p[kU].dy == 0 && r[k].t.p[kV].dx == 0;
  int64_t spanCol[kMaxRectPasses] = {}, chunkCol[kMaxRectPasses][kMaxChunks];
  auto columnAt = [&](const TriSetup& t, int x, int m) -> int64_t {
    const double cu = t.p[kU].At(x, 0) * s0.width;
    if (!(std::fabs(cu) < kTexLimit)) return -1;
    const int64_t ix = texelIndex(t, cu);
    return ix < 0 || ix + m > s0.width ? -1 : ix;
  };
  auto texelRow = [&](const TriSetup& t, double py) -> const uint32_t* {
    const double cv = t.p[kV].At(0, py) * s0.height;
    if (!(std::fabs(cv) < kTexLimit)) return nullptr;
    const int64_t iy = texelIndex(t, cv);
    if (iy < 0 || iy >= s0.height) return nullptr;
    return reinterpret_cast<const uint32_t*>(s0.bits + size_t(iy) * s0.pitch);
  };
  if (separable)
    for (int k = 0; k < passes; ++k) {
      spanCol[k] = columnAt(r[k].t, x0, n);
      for (int c = 0; c < chunks; ++c) chunkCol[k][c] = columnAt(r[k].t, x0 + c * kChunk, std::min(kChunk, n - c * kChunk));
    }
  // Rows whose texel rows follow each other down the texture go as one block.
  const ptrdiff_t pitch = s0.pitch / 4;
  const uint32_t* run[kMaxRectPasses] = {};
  int runStart = 0, runRows = 0;
  auto flush = [&] {
    if (runRows) frag.Block(run, pitch, n, runRows, runStart, x0);
    runRows = 0;
  };
  auto extend = [&](const uint32_t* const* p, int y) {
    bool follows = runRows > 0;
    for (int k = 0; k < passes && follows; ++k) follows = p[k] == run[k] + runRows * pitch;
    if (!follows) {
      flush();
      for (int k = 0; k < passes; ++k) run[k] = p[k];
      runStart = y;
    }
    ++runRows;
  };
  // Separable and fused with every span's chunks side by side in the
  // texture: the loop below would send each row's texel row on as the run's
  // next, so a row only asks which texel row it reads.
  bool straight = separable && frag.fused;
  for (int k = 0; k < passes && straight; ++k)
    for (int c = 0; c < chunks && straight; ++c) straight = chunkCol[k][c] >= 0 && chunkCol[k][c] == chunkCol[k][0] + c * kChunk;
  if (straight && passes == 1) {
    // One pass (the usual sprite): each row only asks for its texel row.
    const TriSetup& t = r[0].t;
    const Plane& pv = t.p[kV];
    const bool lin = t.filter == D3DTEXF_LINEAR;
    const uint8_t* base0 = s0.bits + size_t(chunkCol[0][0]) * 4;
    int64_t last = -2;
    for (int64_t yy = r[0].rowStart; yy <= r[0].rowEnd; ++yy) {
      const int y = int(yy);
      const double cv = pv.At(0, double(y)) * s0.height;
      int64_t iy = -1;
      if (std::fabs(cv) < kTexLimit) iy = lin ? RoundHalfAway(cv - 0.5) : FloorToInt(cv);
      if (iy < 0 || iy >= s0.height) {
        flush();
        frag.General(r, y, x0, x1);
        last = -2;
        continue;
      }
      if (runRows == 0 || iy != last + 1) {
        flush();
        run[0] = reinterpret_cast<const uint32_t*>(base0 + size_t(iy) * s0.pitch);
        runStart = y;
      }
      ++runRows;
      last = iy;
    }
    flush();
    return true;
  }
  if (straight) {
    const uint32_t* p[kMaxRectPasses] = {};
    for (int64_t yy = r[0].rowStart; yy <= r[0].rowEnd; ++yy) {
      const int y = int(yy);
      bool in = true;
      for (int k = 0; k < passes; ++k) {
        const uint32_t* b = texelRow(r[k].t, double(y));
        in = in && b;
        p[k] = b ? b + chunkCol[k][0] : nullptr;
      }
      if (in) {
        extend(p, y);
      } else {
        flush();
        frag.General(r, y, x0, x1);
      }
    }
    flush();
    return true;
  }
  for (int64_t yy = r[0].rowStart; yy <= r[0].rowEnd; ++yy) {
    const int y = int(yy);
    const double py = y;
    // Each pass of the general loops blends its whole span at once when it
    // needs no mask and its texel row lies inside; else chunk by chunk, each
    // chunk from its own start.
    bool allWhole = whole;
    const uint32_t* span[kMaxRectPasses] = {};
    const uint32_t* base[kMaxRectPasses] = {};
    if (separable)
      for (int k = 0; k < passes; ++k) base[k] = texelRow(r[k].t, py);
    for (int k = 0; k < passes; ++k) {
      if (whole && r[k].t.identity)
        span[k] = !separable ? rowAt(r[k].t, x0, n, py) : base[k] && spanCol[k] >= 0 ? base[k] + spanCol[k] : nullptr;
      allWhole = allWhole && span[k];
    }
    if (allWhole) {
      // No mask: one blend of each whole span.
      if (frag.fused) {
        extend(span, y);
      } else {
        flush();
        frag.Run(span, n, y, x0);
      }
      continue;
    }
    // Every chunk of every pass must find its texels inside the texture,
    // else the row is the general loops'.
    bool inside = true;
    for (int k = 0; k < passes && inside; ++k)
      for (int x = x0, c = 0; x <= x1 && inside; x += kChunk, ++c)
        inside = (rows[k][c] = span[k]      ? span[k] + (x - x0)
                               : !separable ? rowAt(r[k].t, x, std::min(kChunk, x1 - x + 1), py)
                               : base[k] && chunkCol[k][c] >= 0 ? base[k] + chunkCol[k][c]
                                                                : nullptr) != nullptr;
    if (!inside) {
      flush();
      frag.General(r, y, x0, x1);
      continue;
    }
    // Chunks that follow each other in the texel row go as one span.
    bool contiguous = true;
    for (int k = 0; k < passes; ++k)
      for (int c = 1; c * kChunk < n; ++c) contiguous = contiguous && rows[k][c] == rows[k][0] + c * kChunk;
    if (contiguous) {
      const uint32_t* texel[kMaxRectPasses] = {rows[0][0], passes > 1 ? rows[1][0] : nullptr};
      extend(texel, y);
      continue;
    }
    flush();
    for (int c = 0, x = x0; x <= x1; x += kChunk, ++c) {
      const uint32_t* texel[kMaxRectPasses] = {rows[0][c], passes > 1 ? rows[1][c] : nullptr};
      frag.Block(texel, 0, std::min(kChunk, x1 - x + 1), 1, y, x);
    }
  }
  flush();
  return true;
}

// Scaled on both axes (or 1:1 from a 16-bit texture): per-column and per-row
// taps.
template <Format F, bool WrapU, bool WrapV>
bool ShadeAxisAligned(const DrawSetup& s, const ScreenRect* rects, const Fragments& frag) {
  // One set of taps serves every pass only when they share the planes.
  for (int k = 1; k < frag.passes; ++k)
    if (!SameScreenRect(rects[k], rects[0])) return false;
  const ScreenRect& r = rects[0];
  const TriSetup& t = r.t;
  const SamplerSetup& s0 = s.sampler[0];
  const bool lin = t.filter == D3DTEXF_LINEAR;
  const Plane &pu = t.p[kU], &pv = t.p[kV];
  const double du = pu.dx, dv = pv.dx;
  const int x0 = int(r.colStart), x1 = int(r.colEnd);
  const int width = x1 - x0 + 1, height = int(r.rowEnd - r.rowStart + 1);
  if (!(std::fabs(du * s0.width) < kTexLimit && std::fabs(dv * s0.height) < kTexLimit)) return false;
  const int64_t stx = FloorToInt(du * s0.width * kFix + 0.5);
  // Every chunk's start must lie within the stepped range (else the general
  // loops round each pixel on its own).
  const double py0 = double(r.rowStart);
  for (int x = x0; x <= x1; x += kChunk) {
    const int m = std::min(kChunk, x1 - x + 1);
    const double u0 = pu.At(x, py0);
    if (!(std::fabs(u0 * s0.width) < kTexLimit && std::fabs((u0 + du * (m - 1)) * s0.width) < kTexLimit)) return false;
  }
  const PaddedRowFn padded = PickPaddedRow(F, WrapU);

  // The taps of columns from xs on, chunk by chunk from each chunk's own
  // start (the 32.32 coordinate the general loops step from there): the
  // padded pair and weight (linear), or the texel (point).
  auto columnTaps = [&](int xs, int n, int (*tap)[2]) {
    for (int c = 0; c < n; c += kChunk) {
      const int m = std::min(kChunk, n - c);
      const int64_t sx = FloorToInt(pu.At(xs + c, py0) * s0.width * kFix);
      for (int i = 0; i < m; ++i) {
        const int64_t tx = sx + stx * i;
        if (lin) PairTapOf<WrapU>(tx, s0.width, &tap[c + i][0], &tap[c + i][1]);
        else tap[c + i][0] = Address<WrapU>(tx >> 32, s0.width), tap[c + i][1] = 0;
      }
    }
  };
  // The taps of row y; false when its coordinate lies beyond the stepped range.
  auto rowTap = [&](int xs, int y, int* tap) {
    const double b = pv.At(xs, double(y)) * s0.height;
    if (!(std::fabs(b) < kTexLimit)) return false;
    const int64_t sy = FloorToInt(b * kFix);
    if (lin) LinearTapOf<WrapV>(sy, s0.height, &tap[0], &tap[1], &tap[2]);
    else tap[0] = tap[1] = Address<WrapV>(sy >> 32, s0.height), tap[2] = 0;
    return true;
  };

  // Sampling state for one run of columns: pairs relative to the padded
  // row's start, weights, and the two rows interpolated across last.
  constexpr int kMaxRow = 2 * kStrip + 8;  // padded texels a row may span
  alignas(32) int32_t pair[kStrip + 4], weight[kStrip + 4], point[kStrip + 4];
  alignas(32) uint32_t rowBuf[kMaxRow];
  alignas(32) int16_t across[2][4 * (kStrip + 4)];
  int lo = 0, hi = 0, cols = 0, cached[2];
  // False when the columns read too wide a run of texels (minified far):
  // the caller then leaves the rectangle to the general loops.
  auto setTaps = [&](const int (*tap)[2], int n) {
    cols = n;
    cached[0] = cached[1] = -1;
    if (!lin) {
      for (int i = 0; i < n; ++i) point[i] = tap[i][0];
      return true;
    }
    lo = hi = tap[0][0];
    for (int i = 0; i < n; ++i) lo = std::min(lo, tap[i][0]), hi = std::max(hi, tap[i][0] + 1);
    if (hi - lo + 1 > kMaxRow) return false;
    for (int i = 0; i < n; ++i) pair[i] = tap[i][0] - lo, weight[i] = PairWeight(tap[i][1]);
    for (int i = n; i < (n + 3) / 4 * 4; ++i) pair[i] = pair[n - 1], weight[i] = weight[n - 1];
    return true;
  };
  auto rowTexels = [&](const int* rt, uint32_t* out) {
    if (!lin) {
      const uint8_t* src = s0.bits + size_t(rt[0]) * s0.pitch;
      for (int i = 0; i < cols; ++i) out[i] = Fetch<F>(src, point[i]);
      return;
    }
    const int n4 = (cols + 3) / 4 * 4;
    int slot[2];
    for (int k = 0; k < 2; ++k) slot[k] = cached[0] == rt[k] ? 0 : cached[1] == rt[k] ? 1 : -1;
    // The bottom row is kept over the top one: it is the next row's top.
    if (slot[0] < 0) {
      slot[0] = slot[1] >= 0 ? 1 - slot[1] : 0;
      AcrossPairs(padded(s0, rt[0], lo, hi, rowBuf), pair, weight, n4, across[slot[0]]);
      cached[slot[0]] = rt[0];
    }
    if (slot[1] < 0) {
      slot[1] = 1 - slot[0];
      AcrossPairs(padded(s0, rt[1], lo, hi, rowBuf), pair, weight, n4, across[slot[1]]);
      cached[slot[1]] = rt[1];
    }
    DownPairs(across[slot[0]], across[slot[1]], PairWeight(rt[2]), n4, out);
  };
  auto shadeRows = [&](const uint32_t* texels, ptrdiff_t stride, int n, int rows, int y, int xs) {
    const uint32_t* all[kMaxRectPasses] = {texels, texels};
    frag.Block(all, stride, n, rows, y, xs);
  };

  // A small rectangle (a glyph): its texels as one block, kept for the
  // rest of the draw with the taps they were sampled for.
  if (s.cache && width <= RectTexelCache::kSide && height <= RectTexelCache::kSide) {
    RectTexelCache& k = *s.cache;
    int ct[RectTexelCache::kSide][2], rt[RectTexelCache::kSide][3];
    columnTaps(x0, width, ct);
    bool rowsOk = true;
    for (int j = 0; j < height && rowsOk; ++j) rowsOk = rowTap(x0, int(r.rowStart) + j, rt[j]);
    if (rowsOk) {
      // Blocks of one glyph at other places often differ in a weight or two
      // (the coordinates round differently): the hash takes every tap in.
      uint64_t h = uint64_t(width) << 40 ^ uint64_t(height) << 20 ^ uint64_t(lin);
      for (int i = 0; i < width; ++i) h = (h + (uint64_t(uint32_t(ct[i][0])) << 32 | uint32_t(ct[i][1]))) * 0x9E3779B97F4A7C15u;
      for (int j = 0; j < height; ++j)
        h = (h + (uint64_t(uint32_t(rt[j][0])) << 32 ^ uint64_t(uint32_t(rt[j][1])) << 16 ^ uint32_t(rt[j][2]))) * 0xD6E8FEB86659FD93u;
      RectTexelCache::Slot& e = k.slots[(h >> 40) % RectTexelCache::kSlots];
      const size_t colWords = size_t(2 * width), rowWords = size_t(3 * height);
      const bool same = e.draw == k.draw && e.linear == lin && e.cols == width && e.rows == height &&
                        std::memcmp(k.pool.get() + e.at, ct, colWords * 4) == 0 &&
                        std::memcmp(k.pool.get() + e.at + colWords, rt, rowWords * 4) == 0;
      const int stride = RectTexelCache::Stride(width);
      if (!same) {
        if (!setTaps(ct, width)) return false;
        const size_t words = RectTexelCache::Words(width, height);
        if (!k.Room(words)) k.BeginDraw();  // full: start afresh
        if (!k.Room(words)) return false;
        e.draw = k.draw, e.linear = lin, e.cols = width, e.rows = height, e.at = uint32_t(k.used);
        k.used += words;
        std::memcpy(k.pool.get() + e.at, ct, colWords * 4);
        std::memcpy(k.pool.get() + e.at + colWords, rt, rowWords * 4);
        uint32_t* texels = k.pool.get() + e.at + colWords + rowWords;
        for (int j = 0; j < height; ++j) rowTexels(rt[j], texels + j * stride);
      }
      shadeRows(k.pool.get() + e.at + colWords + rowWords, stride, width, height, int(r.rowStart), x0);
      return true;
    }
  }

  alignas(32) uint32_t texel[kStrip + 4];
  int ct[kStrip][2];
  // All strips' taps first: a rectangle they cannot sample goes back whole.
  for (int xs = x0; xs <= x1; xs += kStrip) {
    const int n = std::min(kStrip, x1 - xs + 1);
    columnTaps(xs, n, ct);
    if (!setTaps(ct, n)) return false;
  }
  for (int xs = x0; xs <= x1; xs += kStrip) {
    const int n = std::min(kStrip, x1 - xs + 1);
    columnTaps(xs, n, ct);
    setTaps(ct, n);
    for (int64_t yy = r.rowStart; yy <= r.rowEnd; ++yy) {
      const int y = int(yy);
      int rt[3];
      if (!rowTap(xs, y, rt)) {
        frag.General(rects, y, xs, xs + n - 1);
        continue;
      }
      rowTexels(rt, texel);
      shadeRows(texel, 0, n, 1, y, xs);
    }
  }
  return true;
}

template <Format F>
bool ShadeAxisFor(const DrawSetup& s, const ScreenRect* r, const Fragments& frag) {
  const SamplerSetup& s0 = s.sampler[0];
  const bool wu = s0.addressU == D3DTADDRESS_WRAP, wv = s0.addressV == D3DTADDRESS_WRAP;
  if (wu && wv) return ShadeAxisAligned<F, true, true>(s, r, frag);
  if (wu) return ShadeAxisAligned<F, true, false>(s, r, frag);
  if (wv) return ShadeAxisAligned<F, false, true>(s, r, frag);
  return ShadeAxisAligned<F, false, false>(s, r, frag);
}

}  // namespace

bool RasterFastLoops() { return !Switches().generalLoopsOnly; }

bool RectTexelCache::Room(size_t words) {
  if (used + words <= size) return true;
  if (size >= kMaxPool || used + words > kMaxPool) return false;
  const size_t grown = std::min(kMaxPool, std::max({size * 2, used + words, size_t(1) << 14}));
  std::unique_ptr<uint32_t[]> bigger(new (std::nothrow) uint32_t[grown]);
  if (!bigger) return false;
  if (used) std::memcpy(bigger.get(), pool.get(), used * 4);
  pool = std::move(bigger);
  size = grown;
  return true;
}

void PickRectLoops(DrawSetup* s) {
  s->rect = DrawSetup::RectLoops{};
  const FragmentSetup& f = s->fragment;
  if (s->targetSampled || f.stencil || s->stages.usesTexture[1]) return;
  s->rect.alphaTest = f.alphaTest;
  s->rect.depth = s->depth != nullptr;
  s->rect.textured = s->stages.usesTexture[0];
  if (s->rect.textured) {
    switch (s->sampler[0].format) {
      case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: case D3DFMT_A4R4G4B4: case D3DFMT_R5G6B5: break;
      default: return;
    }
  }
  s->rect.usable = true;
}

bool ShadeRectFast(const DrawSetup& s, const ScreenRect* r, int count) {
  Fragments frag{s, r, count, {0.0f, 0.0f}};
  for (int k = 0; k < count; ++k) {
    const TriSetup& t = r[k].t;
    if (t.perspective || !t.constColor || t.aligned != r[0].t.aligned) return false;
    if (s.rect.textured && !t.aligned && (t.p[kU].dy != 0.0 || t.p[kV].dx != 0.0)) return false;
    if (s.rect.depth) {
      const Plane& pz = t.p[kZ];
      if (pz.dx != 0.0 || pz.dy != 0.0) return false;
      // The plane's value at every pixel, clamped as the general loops clamp it.
      frag.z[k] = ClampedDepth(pz.c0);
    }
  }
  frag.opaqueTexels = s.rect.textured && r[0].t.aligned && s.sampler[0].format == D3DFMT_X8R8G8B8;
  // A depth test that cannot fail: nothing in the buffer lies nearer than
  // the rectangle, nor nearer than a pass before it writes.
  DepthUse depthUse = s.rect.depth ? DepthUse::Test : DepthUse::None;
  if (s.rect.depth && s.depth->floorKnown) {
    const FragmentSetup& f = s.fragment;
    float floor = s.depth->floor;
    bool sure = true;
    for (int k = 0; k < count; ++k) {
      const float z = frag.z[k];
      sure = sure && (f.depthFunc == D3DCMP_ALWAYS || (f.depthFunc == D3DCMP_LESSEQUAL && z <= floor) ||
                      (f.depthFunc == D3DCMP_LESS && z < floor));
      if (f.depthWrite) floor = std::min(floor, z);
    }
    if (sure) depthUse = DepthUse::WriteOnly;
  }
  // The fused constants of each pass, from the draw's memo when it has them.
  RectFragmentMemo local;
  RectFragmentMemo& memo = s.memo ? *s.memo : local;
  frag.fused = true;
  for (int k = 0; k < count && frag.fused; ++k) {
    uint32_t zBits;
    std::memcpy(&zBits, &frag.z[k], 4);
    const uint32_t colour = r[k].t.color;
    const RectFragmentMemo::Entry* found = nullptr;
    for (const RectFragmentMemo::Entry& e : memo.entry)
      if (e.valid && e.colour == colour && e.zBits == zBits && e.opaque == frag.opaqueTexels) found = &e;
    if (!found) {
      // Not the entry an earlier pass of these rectangles holds.
      if (k > 0 && &memo.entry[memo.next].span == frag.span[0]) memo.next = (memo.next + 1) % RectFragmentMemo::kEntries;
      RectFragmentMemo::Entry& e = memo.entry[memo.next];
      memo.next = (memo.next + 1) % RectFragmentMemo::kEntries;
      ChannelStages c;
      e.fits = ChannelStagesFor(s.stages, colour, &c);
      // Without a texel every multiplier must be 0 (the stages cannot read one).
      if (!s.rect.textured) e.fits = e.fits && !(c.mul[0] | c.mul[1] | c.mul[2] | c.mul[3]);
      if (frag.opaqueTexels) c.opaque = 0xFF000000u;
      MakeFusedSpan(s.fragment, c, frag.z[k], &e.span);
      e.valid = true, e.colour = colour, e.zBits = zBits, e.opaque = frag.opaqueTexels;
      found = &e;
    }
    frag.fused = found->fits;
    frag.span[k] = &found->span;
  }
  if (frag.fused) {
    bool identity = true;
    for (int k = 0; k < count; ++k) identity = identity && frag.span[k]->identity;
    const int use = int(depthUse);
    if (!memo.picked[identity][use]) {
      memo.loop[identity][use] = PickFusedLoop(s.fragment, s.rect.alphaTest, depthUse, identity);
      memo.picked[identity][use] = true;
    }
    frag.loop = memo.loop[identity][use];
    frag.fused = frag.loop != nullptr;
  }
  if (!s.rect.textured) return ShadeUntextured(s, r, frag);
  if (r[0].t.aligned) return ShadeAligned(s, r, frag);
  switch (s.sampler[0].format) {
    case D3DFMT_A8R8G8B8: return ShadeAxisFor<D3DFMT_A8R8G8B8>(s, r, frag);
    case D3DFMT_X8R8G8B8: return ShadeAxisFor<D3DFMT_X8R8G8B8>(s, r, frag);
    case D3DFMT_A4R4G4B4: return ShadeAxisFor<D3DFMT_A4R4G4B4>(s, r, frag);
    case D3DFMT_R5G6B5: return ShadeAxisFor<D3DFMT_R5G6B5>(s, r, frag);
    default: return false;
  }
}

}  // namespace d3d
