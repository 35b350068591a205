// The computed contents of tables: the displacement map, the colour
// arithmetic of PalSet, the vectors of PDiv16Set and the row generators of
// RstExAuto.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/datatable/datatable.h"
#include "core/checked.h"
#include "core/core.h"

namespace {

constexpr int32_t kMaxPrmMapBits = 20;
// The bumps of one RstExAuto line change at most this many rows per row of
// the range, plus a fixed allowance: bumps beyond it are dropped, so the
// line's work follows the table's size, not the bump count and widths.
constexpr int64_t kBumpRowsPerRow = 16;
constexpr int64_t kBumpRowAllowance = 65536;

int32_t TruncSat(long double v) { return checked::SatInt(v); }

int32_t PolarX(int32_t angle, int32_t length) {
  return static_cast<int32_t>((int64_t{CosFixed(angle)} * length) >> 16);
}
int32_t PolarY(int32_t angle, int32_t length) {
  return static_cast<int32_t>((int64_t{SinFixed(angle)} * length) >> 16);
}

}  // namespace

bool BuildPrmMap(int32_t n, int32_t a, int32_t b, int32_t c, int32_t scale) {
  // The size of the map is what is bounded (2^20 entries, 8 MB), not each
  // exponent; the sum is taken in 64 bits so no exponent can wrap it.
  if (!GetDataTable(n) || a < 0 || b < 0 || c < 0 || int64_t{a} + b + c > kMaxPrmMapBits) return false;
  const int32_t A = 1 << a, B = 1 << b, C = 1 << c;
  uint8_t* data = AllocDataTable(n, int64_t{8} << (a + b + c));
  if (!data) return false;
  const double pi2 = 6.283185307179586;
  for (int32_t i = 0; i < A; ++i)
    for (int32_t j = 0; j < B; ++j) {
      // One angle step only: with B = 1 the single angle is 0.
      const double theta = B > 1 ? j * pi2 / (B - 1) : 0.0;
      for (int32_t k = 0; k < C; ++k) {
        PrmMapEntry e{};
        const int64_t c1 = C - 1;
        e.alpha = static_cast<uint8_t>(c1 > 0 ? (255 * c1 * c1 - 255 * int64_t{k} * k) / c1 / c1 : 255);
        if (scale != 0) {
          e.dx = static_cast<int16_t>(TruncSat(i * k * std::cos(theta) / scale));
          e.dy = static_cast<int16_t>(TruncSat(k * i * std::sin(theta) / scale));
        }
        std::memcpy(data + 8 * ((static_cast<int64_t>(i) * B + j) * C + k), &e, 8);
      }
    }
  return true;
}

namespace {

// One palette entry after a set with op and alpha.
uint32_t BlendPalEntry(uint32_t e, uint32_t colour, int32_t op, int32_t alpha) {
  if (op < 1 || op > 3) return colour;
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8) {
    const int64_t ec = (e >> sh) & 0xFF, cc = (colour >> sh) & 0xFF;
    int64_t v;
    if (op == 1) {
      v = (cc * alpha + ec * (255 - int64_t{alpha})) / 255;
    } else if (op == 2) {
      v = ec + cc * alpha / 255;
      if (v > 255) v = 255;
    } else {
      v = ec - cc * alpha / 255;
      if (v < 0) v = 0;
    }
    out |= static_cast<uint32_t>(v & 0xFF) << sh;
  }
  return out;
}

}  // namespace

void SetPalEntry(int32_t n, int32_t index, uint32_t colour, int32_t op, int32_t alpha) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data || index < 0 || index >= t->size / 4) return;
  uint8_t* at = t->data + 4 * static_cast<int64_t>(index);
  uint32_t e;
  std::memcpy(&e, at, 4);
  e = BlendPalEntry(e, colour, op, alpha);
  std::memcpy(at, &e, 4);
}

void SetPalGroup(int32_t n, int32_t mask, int32_t base, int32_t value, uint32_t colour, int32_t op, int32_t alpha) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data) return;
  // (base | (i & mask)) == value holds for some i only when the bits outside
  // the mask are base's and base sets no bit value lacks; then the mask's
  // bits that base leaves clear must be value's, and the other bits of i are
  // free.  Only those indices are visited: a group is often a few entries
  // of a table that may hold millions.
  const uint32_t m = static_cast<uint32_t>(mask), b = static_cast<uint32_t>(base), v = static_cast<uint32_t>(value);
  if (((b ^ v) & ~m) != 0 || (b & ~v) != 0) return;
  const uint64_t fixed = m & ~b, want = v & fixed;
  const uint64_t count = static_cast<uint64_t>(t->size / 4);
  // Every channel of the result depends on that channel of the entry alone:
  // one table per channel, made by the entry's own formula, stands in for
  // it (a group may be every entry of a 256 MB table).
  uint32_t lut[3][256];
  for (int c = 0; c < 3; ++c)
    for (uint32_t x = 0; x < 256; ++x) lut[c][x] = BlendPalEntry(x << (8 * c), colour, op, alpha) & (0xFFu << (8 * c));
  const uint32_t high = BlendPalEntry(0, colour, op, alpha) & 0xFF000000u;
  // The next index with the fixed bits set as wanted: add one to the free
  // bits alone.
  for (uint64_t i = want; i < count; i = (((i | fixed) + 1) & ~fixed) | want) {
    uint8_t* at = t->data + 4 * i;
    uint32_t e;
    std::memcpy(&e, at, 4);
    e = high | lut[0][e & 0xFF] | lut[1][(e >> 8) & 0xFF] | lut[2][(e >> 16) & 0xFF];
    std::memcpy(at, &e, 4);
  }
}

void SetPDiv16Entry(int32_t n, int32_t column, int32_t row, int32_t mode, int32_t x, int32_t y, int32_t angle,
                    int32_t length) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data || t->size < 4) return;
  int16_t cols, rows;
  std::memcpy(&cols, t->data, 2);
  std::memcpy(&rows, t->data + 2, 2);
  if (column < 0 || row < 0 || column >= cols || row >= rows) return;
  const int64_t at = 4 + 4 * (int64_t{column} + int64_t{row} * cols);
  if (at + 4 > t->size) return;
  int32_t vx = x, vy = y;
  if (mode == 16 || mode == 32) {
    int64_t len = length, ang = angle;
    if (mode == 32) {
      len += static_cast<int64_t>(std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y));
      ang += TruncSat(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 10430.378);
    }
    const int32_t l32 = static_cast<int32_t>(std::clamp<int64_t>(len, INT32_MIN, INT32_MAX));
    vx = PolarX(static_cast<int32_t>(ang & 0xFFFF), l32);
    vy = PolarY(static_cast<int32_t>(ang & 0xFFFF), l32);
  }
  const int16_t v[2] = {static_cast<int16_t>(vx), static_cast<int16_t>(vy)};
  std::memcpy(t->data + at, v, 4);
}

void RunRstExAuto(int32_t n, int32_t modes, int32_t first, int32_t end, const int32_t g[6]) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data) return;
  const int64_t entries = t->size / 6;
  if (first < 0 || end > entries || end <= first) return;
  const int64_t a = g[0], b = g[1], c = g[2], d = g[3], e = g[4];
  const int64_t span = int64_t{end} - first;
  auto field = [&](int64_t r, int k) -> int16_t* {
    return reinterpret_cast<int16_t*>(t->data + 6 * r) + k;  // 2-byte aligned: blocks are malloc'd
  };
  auto add = [&](int64_t r, int k, int64_t v) { *field(r, k) = static_cast<int16_t>(*field(r, k) + v); };
  for (int k = 0; k < 3; ++k) {
    const int mode = (static_cast<uint32_t>(modes) >> (8 * k)) & 0xFF;
    switch (mode) {
      case 16:
        for (int64_t r = first; r < end; ++r) add(r, k, ((r - first) * b + a * (end - r)) / span);
        break;
      case 32: {
        int64_t p = b;
        for (int64_t r = first; r < end; ++r) {
          add(r, k, p < 0x8000 ? a : -a);
          p = (p + c) & 0xFFFF;
        }
        break;
      }
      case 33: {
        int64_t p = b & 0xFFFF;
        for (int64_t r = first; r < end; ++r) {
          const int64_t v = p <= 0x3FFF ? p : (p <= 0xBFFF ? 0x8000 - p : p - 0x10000);
          add(r, k, v * a / 0x4000);
          p = (p + c) & 0xFFFF;
        }
        break;
      }
      case 34: {
        int64_t p = b;
        for (int64_t r = first; r < end; ++r) {
          add(r, k, int64_t{SinFixed(static_cast<int32_t>(p & 0xFFFF))} * a / 0x10000);
          p = (p + c) & 0xFFFFFFFF;
        }
        break;
      }
      case 35:
        if (a < 0 || 2 * a + 1 > 0xFFFFFFFF) break;
        for (int64_t r = first; r < end; ++r) add(r, k, int64_t{Random(static_cast<uint32_t>(2 * a + 1))} - a);
        break;
      case 48:
        for (int64_t r = first; r < end; ++r) {
          const int64_t o = first + Random(static_cast<uint32_t>(span));
          std::swap(*field(r, k), *field(o, k));
        }
        break;
      case 49: {
        int64_t rowsLeft = kBumpRowsPerRow * span + kBumpRowAllowance;
        for (int64_t i = 0; i < e && rowsLeft > 0; ++i) {
          const int64_t m = first + Random(static_cast<uint32_t>(span));
          const int64_t h = a + (b > a ? Random(static_cast<uint32_t>(b - a)) : 0);
          const int64_t w = c + (d > c ? Random(static_cast<uint32_t>(d - c)) : 0);
          if (w <= 0) continue;
          const int64_t half = w / 2;
          const int64_t from = std::max<int64_t>(m - half, first), to = std::min<int64_t>(m + half, end);
          rowsLeft -= std::max<int64_t>(0, to - from);
          for (int64_t r = from; r < to; ++r)
            add(r, k, int64_t{SinFixed(static_cast<int32_t>((((half + r - m) << 16) / w) & 0xFFFF))} * h / 65536);
        }
        break;
      }
      case 50:
        for (int64_t r = first; r < end; ++r) *field(r, k) = static_cast<int16_t>(*field(r, k) * a / 0x10000);
        break;
      case 255:
        for (int64_t r = first; r < end; ++r) *field(r, k) = 0;
        break;
      default:
        break;
    }
  }
}
