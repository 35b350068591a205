// Effect 20 over a dense grid (its windows sample more than twice what the
// tables hold): counts over the sample area widened by a window's reach, the
// widening repeating the edges as the clamp does, so that every window is
// one lattice rectangle, with lists of each row's candidate colours.  The
// colours and the Random calls are the reference's.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "raster/pixelfx/mosaic_grid.h"
#include "core/core.h"

namespace mosaicgrid {
namespace {

// For each mask of eight lanes, the lanes whose bit is set, in order: the
// permutation that packs a vector's candidates to its front.
struct PackOrder {
  alignas(32) int32_t lanes[256][8];
  PackOrder() {
    for (int m = 0; m < 256; ++m) {
      int n = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) lanes[m][n++] = b;
      while (n < 8) lanes[m][n++] = 0;
    }
  }
};
const PackOrder kPackOrder;

// The inside positions of one lattice phase of a sample row, eight at a
// time (read step pixels apart, neighbouring ones for a step of one): out
// gets the running count of candidates up to each position, from sum on,
// step entries apart, and at (when there is a list) the candidates' colours
// packed from entry sum on; returns the count after the last.  A vector's
// packing writes up to seven entries past its candidates, which later ones
// overwrite; the list keeps room for the last row's.
__attribute__((target("avx2"))) uint16_t CountRowAvx2(const uint32_t* px, int64_t n, int64_t step, uint32_t never,
                                                       uint16_t* out, uint32_t* at, uint16_t sum) {
  const __m256i skip = _mm256_set1_epi32(static_cast<int32_t>(never)), one = _mm256_set1_epi32(1);
  const __m256i lowLanes = _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1), third = _mm256_set1_epi32(3);
  const int32_t s = static_cast<int32_t>(step);
  const __m256i apart = _mm256_setr_epi32(0, s, 2 * s, 3 * s, 4 * s, 5 * s, 6 * s, 7 * s);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i v = step == 1 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i))
                                : _mm256_i32gather_epi32(reinterpret_cast<const int*>(px + i * step), apart, 4);
    const __m256i skipped = _mm256_cmpeq_epi32(v, skip);
    const __m256i c = _mm256_andnot_si256(skipped, one);
    const uint32_t mask = ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(skipped))) & 0xFF;
    // Running sums within each half, then the low half's total onto the high.
    __m256i run = _mm256_add_epi32(c, _mm256_slli_si256(c, 4));
    run = _mm256_add_epi32(run, _mm256_slli_si256(run, 8));
    run = _mm256_add_epi32(run, _mm256_and_si256(_mm256_permutevar8x32_epi32(run, third), lowLanes));
    run = _mm256_add_epi32(run, _mm256_set1_epi32(sum));
    const __m128i packed = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(run, run), 0x08));
    if (step == 1) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    } else {
      alignas(16) uint16_t counts[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(counts), packed);
      for (int k = 0; k < 8; ++k) out[(i + k) * step] = counts[k];
    }
    if (at) {
      const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPackOrder.lanes[mask]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at + sum), _mm256_permutevar8x32_epi32(v, order));
    }
    sum = static_cast<uint16_t>(sum + __builtin_popcount(mask));
  }
  for (; i < n; ++i) {
    const uint32_t colour = px[i * step];
    if (at) at[sum] = colour;
    out[i * step] = sum = static_cast<uint16_t>(sum + (colour != never));
  }
  return sum;
}

// A row into the column lists eight columns at a time (as many as n
// allows): the places in a vector, the stores one a lane.  Returns the
// columns done.
__attribute__((target("avx2"))) int64_t ColumnRowAvx2(const uint32_t* px, int32_t n, uint32_t never, int32_t* slot,
                                                      uint32_t* list) {
  const __m256i skip = _mm256_set1_epi32(static_cast<int32_t>(never)), across = _mm256_set1_epi32(n);
  int64_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(slot + x));
    alignas(32) int32_t place[8];
    alignas(32) uint32_t colour[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(place), at);
    _mm256_store_si256(reinterpret_cast<__m256i*>(colour), v);
    for (int i = 0; i < 8; ++i) list[place[i]] = colour[i];
    const __m256i on = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, skip), across);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(slot + x), _mm256_add_epi32(at, on));
  }
  return x;
}

// Candidate counts over the sample area widened on every side by the reach
// of a window, the widening repeating the edge pixels as the clamp does, so
// that every window is one lattice rectangle of the table however far it
// reaches past the area.  A window wholly beyond an edge reads the edge alone
// wherever it lies, so its start is pulled in to within one reach of the
// area.  Entries are 16-bit and wrap: every difference taken is a count of at
// most 256, which the wrap keeps exact.
//
// A sample row's positions are counted phase after phase of the lattice
// (phase 0 first, the count running on), and the row keeps the colour of
// each candidate in that order: candidate r of a window's row is then the
// entry after those counted up to the position before the window.  Windows
// one position wide keep the same down each sample column instead, entry
// by entry across the columns (entry e of every column in one line of the
// list), so that neighbouring windows read and the build writes
// neighbouring places rather than one line a column.
struct PaddedCounts {
  Scratch<uint16_t, 0> rowSumsStore;
  Scratch<uint16_t, 1> sumsStore;
  Scratch<uint32_t, 2> listStore;
  Scratch<int32_t, 3> startStore;
  uint16_t* rowSums = nullptr;  // per sample row: running count in lattice order
  uint16_t* sums = nullptr;     // per widened row: lattice prefix down the rows
  uint32_t* list = nullptr;     // per sample row (column): its candidates' colours
  int32_t* start = nullptr;     // per sample column and lattice phase down it: its first list entry,
                                // then per sample column: its next place in the list
  bool columns = false;
  int64_t L = 0, R = 0, T = 0, B = 0, sx = 1, sy = 1, spanX = 0, spanY = 0, nx = 1, ny = 1;
  int64_t x0 = 0, y0 = 0, width = 0, height = 0;  // the table's first position and size
  uint32_t all = 1;                                // positions of a window
  const PixelSurface* sample = nullptr;
  uint32_t never = 0;
  bool avx2 = false;
  int64_t rowsBuilt = 0, sumsBuilt = 0;            // the sample rows and lines of the counts built so far
  uint8_t rowOf[kCandidates], colOf[kCandidates];  // the place of each of them
  ~PaddedCounts() {
    Scratch<uint16_t, 0>::Give(rowSumsStore);
    Scratch<uint16_t, 1>::Give(sumsStore);
    Scratch<uint32_t, 2>::Give(listStore);
    Scratch<int32_t, 3>::Give(startStore);
  }
  bool Build(const PixelSurface& sample, const RECT& sr, int64_t stepX, int64_t stepY, int64_t across,
                               int64_t down, uint32_t never, bool avx2) {
    L = sr.left, R = sr.right, T = sr.top, B = sr.bottom, sx = stepX, sy = stepY, nx = across, ny = down;
    spanX = (nx - 1) * sx, spanY = (ny - 1) * sy;
    all = static_cast<uint32_t>(nx * ny);
    for (uint32_t r = 0; r < all; ++r) rowOf[r] = static_cast<uint8_t>(r / nx), colOf[r] = static_cast<uint8_t>(r % nx);
    // Starts run from L - 1 - span to R; one step more on the left and top
    // for the entry before a window's first position.
    x0 = L - 1 - spanX - sx, y0 = T - 1 - spanY - sy;
    width = R + spanX + 1 - x0, height = B + spanY + 1 - y0;
    // The lists are indexed by counts, which must not wrap.
    if (width > 0xFFFF || height > kMaxCountedArea || width * height > kMaxCountedArea) return false;
    columns = nx == 1 && ny > 1 && height <= 0xFFFF && (R - L) * sy <= kMaxCountedArea;
    rowSums = Scratch<uint16_t, 0>::Take(rowSumsStore, size_t((B - T) * width));
    sums = Scratch<uint16_t, 1>::Take(sumsStore, size_t(height * width));
    list = Scratch<uint32_t, 2>::Take(listStore, size_t(columns ? (R - L) * height : (B - T) * width + 8));
    start = columns ? Scratch<int32_t, 3>::Take(startStore, size_t((R - L) * (sy + 1))) : nullptr;
    if (!rowSums || !sums || !list || (columns && !start)) return false;
    this->sample = &sample, this->never = never, this->avx2 = avx2;
    rowsBuilt = T, sumsBuilt = 0;
    if (columns) {
      // Down each column, phase after phase, the widened rows the counts
      // above count (from row sy on); start[] then holds each phase's first
      // entry, the count a column's candidates so far.
      // With one phase the rows go in as the counts are built.
      int32_t* slot = start + (R - L) * sy;
      for (int64_t x = 0; x < R - L; ++x) slot[x] = static_cast<int32_t>(x);
      for (int64_t phase = 0; phase < sy; ++phase) {
        for (int64_t x = 0; x < R - L; ++x) start[x * sy + phase] = static_cast<int32_t>((slot[x] - x) / (R - L));
        if (sy > 1) {
          for (int64_t r = sy + phase; r < height; r += sy) BuildColumnRow(r);
        }
      }
    }
    return true;
  }
  // The row tables of sample row y.  Out of line: inlined into the draw,
  // its loops compiled to more instructions.
  [[gnu::noinline]] void BuildRow(int64_t y) {
    const int64_t left = L - x0, inside = R - x0;  // table columns of L and R
    const uint32_t* row = sample->Row(static_cast<int32_t>(y));
    uint16_t* out = rowSums + (y - T) * width;
    uint32_t* at = columns ? nullptr : list + (y - T) * width;
    const uint16_t first = row[L] != never, last = row[R - 1] != never;
    // The running count kept in a register (one read back from the row
    // just stored would wait on the store every step); every position is
    // written to the list and only a candidate moves the count on.
    uint16_t sum = 0;
    // The positions i, i + sx, ... before `to` that repeat one edge colour:
    // counts c apart, and the colour as often as it counts; returns the
    // position after them.
    const auto edge = [&](int64_t i, int64_t to, uint32_t colour, uint16_t c) {
      const int64_t n = i < to ? (to - i + sx - 1) / sx : 0;
      if (at && c) std::fill(at + sum, at + sum + n, colour);
      for (int64_t k = 0; k < n; ++k) out[i + k * sx] = static_cast<uint16_t>(sum + (k + 1) * c);
      sum = static_cast<uint16_t>(sum + n * c);
      return i + n * sx;
    };
    for (int64_t phase = 0; phase < sx; ++phase) {
      out[phase] = sum;  // the entry before the phase's first position
      int64_t i = edge(phase + sx, left, row[L], first);
      if (avx2 && i < inside) {
        const int64_t n = (inside - i + sx - 1) / sx;
        sum = CountRowAvx2(row + x0 + i, n, sx, never, out + i, at, sum);
        i += n * sx;
      }
      for (; i < inside; i += sx) {
        if (at) at[sum] = row[x0 + i];
        out[i] = sum = static_cast<uint16_t>(sum + (row[x0 + i] != never));
      }
      edge(i, width, row[R - 1], last);
    }
  }
  // Widened row r into the column lists: each column's pixel into its
  // next place, which only a candidate moves on.
  void BuildColumnRow(int64_t r) {
    const uint32_t* row = sample->Row(static_cast<int32_t>(std::clamp(y0 + r, T, B - 1))) + L;
    int32_t* slot = start + (R - L) * sy;
    const int32_t across = static_cast<int32_t>(R - L);
    int64_t x = avx2 ? ColumnRowAvx2(row, across, never, slot, list) : 0;
    for (const uint32_t skip = never; x < across; ++x) {
      list[slot[x]] = row[x];
      slot[x] += row[x] != skip ? across : 0;
    }
  }
  // Line r of the counts down the rows, with the row tables it adds.
  void BuildSums(int64_t r) {
    uint16_t* out = sums + r * width;
    if (r < sy) {
      std::fill(out, out + width, uint16_t{0});
      return;
    }
    const int64_t y = std::clamp(y0 + r, T, B - 1);
    while (rowsBuilt <= y) BuildRow(rowsBuilt++);
    if (columns && sy == 1) BuildColumnRow(r);
    const uint16_t* add = rowSums + (y - T) * width;
    const uint16_t* up = sums + (r - sy) * width;
    for (int64_t i = 0; i < width; ++i) out[i] = static_cast<uint16_t>(up[i] + add[i]);
  }
  // The tables as far as the windows whose rows start at y read them (the
  // counts down to the line after their last row, the row tables of their
  // rows): built a line at a time as the draw goes down, so that they are
  // read while they are still near.
  void Ready(int64_t y) {
    for (const int64_t to = std::min(y + spanY - y0, height - 1); sumsBuilt <= to;) BuildSums(sumsBuilt++);
  }
  const uint16_t* Sums(int64_t y) const { return sums + (y - y0) * width; }
  // The start a window's positions read alike from, clamped as above.
  int64_t StartX(int64_t x) const { return std::clamp(x, L - 1 - spanX, R); }
  int64_t StartY(int64_t y) const { return std::clamp(y, T - 1 - spanY, B); }

  // Candidates of the window at table column x, from the lines of the
  // counts after its last row and before its first.
  static uint16_t Window(const uint16_t* last, const uint16_t* before, int64_t x, int64_t spanX, int64_t sx) {
    return static_cast<uint16_t>(last[x + spanX] - last[x - sx] - before[x + spanX] + before[x - sx]);
  }
  // The colour of candidate r of row u (its candidates before it passed)
  // of that window.
  uint32_t InRow(int64_t x, int64_t y, int64_t u, uint32_t r) const {
    const int64_t line = (std::clamp(y + u * sy, T, B - 1) - T) * width;
    return list[line + rowSums[line + x - sx] + r];
  }
  // The phase of the rows starting at y, the same for a grid row.
  int64_t Phase(int64_t y) const { return (y - y0) % sy; }
  // The colour of candidate r of the window at table column x whose rows
  // start at y, a window with rows of its own lists and not every position
  // a candidate, rows first: its row from the counts by a search whose
  // steps follow from the window's size alone and take masks, not branches
  // (each outcome is a coin toss for the predictor), then the row's list.
  [[gnu::noinline]] uint32_t Pick(int64_t x, int64_t y, uint32_t r) const {
    int64_t u = 0;
    if (ny > 1) {
      const int64_t xe = x + spanX, xm = x - sx, down = sy * width;
      const uint16_t* before = Sums(y - sy);
      const uint16_t base = static_cast<uint16_t>(before[xe] - before[xm]);
      const uint16_t* first = Sums(y);
      uint32_t passed = 0;
      for (int64_t len = ny; len > 1;) {
        const int64_t half = len >> 1;
        const uint16_t* row = first + (u + half - 1) * down;
        const uint32_t so = static_cast<uint16_t>(row[xe] - row[xm] - base);
        const uint32_t on = -static_cast<uint32_t>(so <= r);
        u += half & static_cast<int64_t>(static_cast<int32_t>(on));
        passed ^= (passed ^ so) & on;
        len -= half;
      }
      r -= passed;
    }
    return InRow(x, y, u, r);
  }
  // Whether Pick searches the counts for a row of a window not full.
  bool Searches() const { return !columns && ny > 1; }
  // The row search for the windows at every table column xa .. xa + n - 1
  // whose rows start at y, candidate r[i] sought at column xa + i: row[i]
  // gets its row, passed[i] the candidates of the rows above it.  The counts
  // of one window row are contiguous across the columns, so lanes take
  // neighbouring windows and every row of the window is one load a lane,
  // none waiting on another: the row is the number of rows whose running
  // count does not pass r, and their largest count is what they passed.
  template <int N>
  [[gnu::always_inline]] inline void SearchColumns(int64_t y, int64_t xa, int64_t n, const uint16_t* r,
                                                   uint16_t* row, uint16_t* passed) const {
    typedef uint16_t U __attribute__((vector_size(2 * N)));
    typedef int16_t S __attribute__((vector_size(2 * N)));

    const int64_t xe = xa + spanX, xm = xa - sx, down = sy * width;
    const uint16_t *before = Sums(y - sy), *first = Sums(y);
    int64_t i = 0;
    for (; i + N <= n; i += N) {
      U base, want, ahead, behind;
      __builtin_memcpy(&ahead, before + xe + i, sizeof ahead);
      __builtin_memcpy(&behind, before + xm + i, sizeof behind);
      __builtin_memcpy(&want, r + i, sizeof want);
      base = ahead - behind;
      U u = U{} , so = U{};
      const uint16_t* at = first;
      for (int64_t v = 0; v + 1 < ny; ++v, at += down) {
        // Counts are at most 256, so the signed compare is exact.
        __builtin_memcpy(&ahead, at + xe + i, sizeof ahead);
        __builtin_memcpy(&behind, at + xm + i, sizeof behind);
        const U p = ahead - behind - base;
        const U on = reinterpret_cast<U>(reinterpret_cast<S>(p) <= reinterpret_cast<S>(want));
        u -= on;
        so = (so & ~on) | (p & on);  // the counts that pass grow down the rows
      }
      __builtin_memcpy(row + i, &u, sizeof u);
      __builtin_memcpy(passed + i, &so, sizeof so);
    }
    for (; i < n; ++i) {
      const uint16_t base = static_cast<uint16_t>(before[xe + i] - before[xm + i]);
      uint16_t u = 0, so = 0;
      const uint16_t* at = first;
      for (int64_t v = 0; v + 1 < ny; ++v, at += down) {
        const uint16_t p = static_cast<uint16_t>(at[xe + i] - at[xm + i] - base);
        if (p <= r[i]) ++u, so = p;
      }
      row[i] = u, passed[i] = so;
    }
  }
  void SearchColumnsSse2(int64_t y, int64_t xa, int64_t n, const uint16_t* r, uint16_t* row,
                         uint16_t* passed) const {
    SearchColumns<8>(y, xa, n, r, row, passed);
  }
  __attribute__((target("avx2"))) void SearchColumnsAvx2(int64_t y, int64_t xa, int64_t n, const uint16_t* r,
                                                         uint16_t* row, uint16_t* passed) const {
    SearchColumns<16>(y, xa, n, r, row, passed);
  }
};

// q = a / n rounded down for a below 2^16 and 1 <= n <= 256, from a float
// reciprocal rounded up: a r is then never below a / n, and above it by
// less than a 2^-23 / n, under the 1 / n that a quotient's fraction keeps
// from the next integer (checked for every a and n).  The conversions and
// the product run beside the integer work of a loop, not on its units.
struct SmallQuotients {
  float up[kCandidates + 1];
  SmallQuotients() {
    up[0] = 0;
    for (int n = 1; n <= kCandidates; ++n) {
      float f = 1.0f / static_cast<float>(n);
      if (static_cast<double>(f) < 1.0 / n) f = std::nextafter(f, 2.0f);
      up[n] = f;
    }
  }
  uint32_t Below(uint32_t t, uint32_t n) const {
    const int32_t a = static_cast<int32_t>(t >> 16);
    const uint32_t q = static_cast<uint32_t>(static_cast<int32_t>(static_cast<float>(a) * up[n]));
    return static_cast<uint32_t>(a) - q * n;
  }
};
const SmallQuotients kQuotients;

// What every grid column keeps for the whole draw.
struct GridColumns {
  int32_t* tableX;  // its windows' first table column
  int32_t* dstL;    // destination columns it fills, clipped (dstL >= dstR: none)
  int32_t* dstR;
  int32_t* column;  // one-wide windows: their sample column, from L
  uint8_t* pulled;  // its windows start beyond an edge and were pulled in:
                    // several share one table column there, so they cannot
                    // share the column search
};

// Pick modes of a grid row: one window row (the row's list), one window
// column (the column's list), or both (full windows by place, the others'
// rows found by the column search, or each by its own search).
enum class PickMode { Row, Column, Search };

// A grid row of the pipeline, by grid column: each cell's candidates (0 for
// a cell not filled) and, once drawn, its reduced number.
struct GridRow {
  uint16_t* n;
  uint16_t* r;
  int64_t partial = 0;  // cells filled whose windows are not full
  int64_t filled = 0;   // cells filled
};

// One grid row's part of the pipeline: the numbers of the next row's cells
// drawn in order, and this row's cells picked and filled.  Everything the
// loop reads is a copy of its own, so that the stores of the loop (pixels,
// numbers) cannot be taken to change it and it stays in registers.
struct RowStep {
  const PaddedCounts* c;
  const GridDraw* g;
  const uint32_t* list;
  const uint16_t* rowSums;
  const uint8_t *rowOf, *colOf;
  const int32_t *tableX, *dstL, *dstR, *column;
  const uint8_t* pulled;
  int64_t x0, left, right, sx, sy;  // the sample columns a window place clamps to: left .. right
  uint32_t all;
  int64_t columns;  // the sample columns a column list spans
  // The picked row.
  const uint32_t* const* rowPtr;  // its window rows, clamped
  const int64_t* rowLine;         // and their lines of the row tables
  const uint16_t* rowOfCol;       // the column search: window row and the
  const uint16_t* passedOfCol;    // candidates above it, by table column
  const uint16_t* above;          // one-wide windows: the counts of the rows above
  const int32_t* phaseStart;      // and each column's first entry of the row's phase
  const uint32_t* rowList;        // one-high windows: the row's list and its
  const uint16_t* rowCounts;      // running counts
  bool searched;
  int64_t y, top, bottom, gy;
  uint32_t* out;  // the destination row of the grid row's first line, or null
  bool locked;    // whether the destination is filled through its pixels
  int64_t stride;

  template <PickMode kMode>
  [[gnu::always_inline]] uint32_t Colour(int64_t k, uint32_t n, uint32_t r) const {
    const int64_t x = tableX[k];
    if constexpr (kMode == PickMode::Row) {
      return rowList[rowCounts[x - sx] + r];
    } else if constexpr (kMode == PickMode::Column) {
      // A one-wide window's place r is its row r; the others from the
      // column's list, past the candidates above the window.
      const int64_t col = column[k];
      if (n == all) return rowPtr[r][left + col];
      const int64_t entry = phaseStart[col * sy] + static_cast<uint16_t>(above[x] - above[x - sx]) + r;
      return list[entry * columns + col];
    } else {
      if (n == all) return rowPtr[rowOf[r]][std::clamp<int64_t>(x0 + x + colOf[r] * sx, left, right)];
      if (!searched || pulled[k]) return c->Pick(x, y, r);
      const int64_t line = rowLine[rowOfCol[x]];
      return list[line + rowSums[line + x - sx] + (r - passedOfCol[x])];
    }
  }
  template <PickMode kMode, bool kPixel>
  [[gnu::always_inline]] void PickOne(int64_t k, uint32_t n, uint32_t r) const {
    const uint32_t colour = Colour<kMode>(k, n, r);
    if constexpr (kPixel) {
      if (dstL[k] < dstR[k]) out[dstL[k]] = colour;
    } else if (!locked) {
      FillGridCell(*g, g->sx + g->e + k * g->W, gy, colour);
    } else if (out) {
      // The bounds read once: the pixels stored could be taken to change them.
      const int32_t l = dstL[k], r = dstR[k];
      uint32_t* at = out + l;
      if (r - l == 2) {
        // The two-pixel cells of a fine grid: a store of two a row, the
        // whole cell of a 2 x 2 grid without a loop.
        const uint64_t two = colour * uint64_t{0x100000001};
        if (bottom - top == 2) {
          __builtin_memcpy(at, &two, sizeof two);
          __builtin_memcpy(at + stride, &two, sizeof two);
        } else {
          for (int64_t row = top; row < bottom; ++row, at += stride) __builtin_memcpy(at, &two, sizeof two);
        }
      } else {
        for (int64_t row = top; row < bottom; ++row, at += stride) std::fill(at, at + (r - l), colour);
      }
    }
  }
  // Draws the numbers of the next row's filled cells and picks and fills
  // this row's, in one loop over the grid columns: the picks are
  // independent work that runs while the generator's chain waits.  Out of
  // line, as the table build: inlined, the loops compiled to more
  // instructions.
  template <PickMode kMode, bool kPixel>
  [[gnu::noinline]] static void Run(const RowStep& from, uint32_t& state, const GridRow& next, bool drawing, const GridRow& now,
                  bool picking, int64_t cells) {
    const RowStep st = from;
    uint32_t s = state;
    const uint16_t *drawN = next.n, *pickN = now.n, *pickR = now.r;
    uint16_t* drawR = next.r;
    if (drawing && picking && next.filled == cells && now.filled == cells) {
      // Rows with every cell filled, the usual case: nothing to test.
      for (int64_t k = 0; k < cells; ++k) {
        drawR[k] = static_cast<uint16_t>(kQuotients.Below(RandomStep(s), drawN[k]));
        st.PickOne<kMode, kPixel>(k, pickN[k], pickR[k]);
      }
    } else if (drawing && picking) {
      for (int64_t k = 0; k < cells; ++k) {
        if (const uint32_t n = drawN[k]) drawR[k] = static_cast<uint16_t>(kQuotients.Below(RandomStep(s), n));
        if (const uint32_t n = pickN[k]) st.PickOne<kMode, kPixel>(k, n, pickR[k]);
      }
    } else if (drawing) {
      for (int64_t k = 0; k < cells; ++k)
        if (const uint32_t n = drawN[k]) drawR[k] = static_cast<uint16_t>(kQuotients.Below(RandomStep(s), n));
    } else if (picking) {
      for (int64_t k = 0; k < cells; ++k)
        if (const uint32_t n = pickN[k]) st.PickOne<kMode, kPixel>(k, n, pickR[k]);
    }
    state = s;
  }
};

// A grid row's windows counted into row.n, 0 for cells the gate leaves
// out.  The cells between first and end (the windows not pulled in from
// beyond an edge) start a grid step apart in the table; one grid step is
// one column for the finest grids, whose counts then run a vector of cells
// at a time.
struct RowCounter {
  const PaddedCounts& c;
  const GridDraw& g;
  const GridColumns& gc;
  int64_t cells, first, end;
  int64_t gateFrom, gateEnd;  // the cells inside the source rectangle across whose centres lie on the gate surface
  uint8_t* open;              // whether the gate leaves a cell sampled

  void Count(int64_t gy, int64_t y, GridRow& row) const {
    const uint16_t *last = c.Sums(y + c.spanY), *before = c.Sums(y - c.sy);
    const int64_t spanX = c.spanX, sx = c.sx;
    uint16_t* m = row.n;
    for (int64_t k = 0; k < first; ++k) m[k] = PaddedCounts::Window(last, before, gc.tableX[k], spanX, sx);
    for (int64_t k = end; k < cells; ++k) m[k] = PaddedCounts::Window(last, before, gc.tableX[k], spanX, sx);
    if (first < end) {
      const int64_t xa = gc.tableX[first];
      if (g.W == 1) {
        const uint16_t *a = last + xa + spanX, *b = last + xa - sx, *d = before + xa + spanX, *e = before + xa - sx;
        uint16_t* to = m + first;
        for (int64_t k = 0, n = end - first; k < n; ++k) to[k] = static_cast<uint16_t>(a[k] - b[k] - d[k] + e[k]);
      } else {
        for (int64_t k = first; k < end; ++k)
          m[k] = PaddedCounts::Window(last, before, xa + (k - first) * g.W, spanX, sx);
      }
    }
    if (g.gate) Gate(gy);
    const uint16_t all = static_cast<uint16_t>(c.all);
    const uint8_t* gate = g.gate ? open : nullptr;
    // A 16-bit tally a lane, as wide as the counts, so that the loops run
    // a vector of cells at a time; a grid row has at most 8193 cells.
    uint16_t partial = 0, empty = 0;
    if (gate) {
      for (int64_t k = 0; k < cells; ++k) {
        const uint16_t v = static_cast<uint16_t>(m[k] & -static_cast<uint16_t>(gate[k]));
        m[k] = v;
        partial = static_cast<uint16_t>(partial + ((v != 0) & (v != all)));
        empty = static_cast<uint16_t>(empty + (v == 0));
      }
    } else {
      for (int64_t k = 0; k < cells; ++k) {
        partial = static_cast<uint16_t>(partial + ((m[k] != 0) & (m[k] != all)));
        empty = static_cast<uint16_t>(empty + (m[k] == 0));
      }
    }
    row.partial = partial, row.filled = cells - empty;
  }
  // Which cells of the grid row at centre gy the gate leaves sampled.  The
  // cells inside the source rectangle across whose centres lie on the gate
  // surface are one run; on a row inside the rectangle each reads the gate
  // pixel a grid step after the one before.
  void Gate(int64_t gy) const {
    const bool rowInside = gy >= g.sy && gy < g.sy + g.sh;
    const uint32_t* gate = gy >= 0 && gy < g.gate->height ? g.gate->Row(static_cast<int32_t>(gy)) : nullptr;
    const auto rule = [&](int64_t k) -> uint8_t { return !GatedAway(g, g.sx + g.e + k * g.W, gy); };
    int64_t k = 0;
    if (rowInside && gate && gateFrom < gateEnd) {
      for (; k < gateFrom; ++k) open[k] = rule(k);
      const uint32_t* px = gate + (g.sx + g.e + gateFrom * g.W);
      const uint32_t key = g.colourKey;
      uint8_t* to = open + gateFrom;
      if (g.W == 1) {
        for (int64_t i = 0, n = gateEnd - gateFrom; i < n; ++i) to[i] = px[i] != key;
      } else {
        for (int64_t i = 0, n = gateEnd - gateFrom, step = g.W; i < n; ++i) to[i] = px[i * step] != key;
      }
      k = gateEnd;
    }
    for (; k < cells; ++k) open[k] = rule(k);
  }
};

}  // namespace

// The grid drawn from the widened counts, or false when its tables cannot
// be had.  The random numbers depend on no pixel, only on which grid cells
// have candidates, so the draw runs as a pipeline over grid rows: a grid
// row's windows are counted first, then one loop draws that row's numbers
// (the generator's state in a register: the chain of dependent steps is
// what bounds the loop) while it picks and fills the row before, whose
// picks run in the shadow of the chain.  Before its picks a vector search
// finds the window rows of a grid row's windows, a table column a lane.
// The tables are built a line at a time just before the grid row that
// first reads the line, so that the draw reads them while they are near.
bool DrawCountedGrid(const GridDraw& g) {
  PaddedCounts c;
  const int64_t cells = g.qx + 1;
  const bool avx2 = EffectLaneImpl() == LaneImpl::Avx2;
  if (!c.Build(*g.sample, g.sr, g.stepX, g.stepY, g.nx, g.ny, g.never, avx2)) return false;
  const size_t n = size_t(cells), searchSize = size_t(3 * c.width);
  const ScopedScratch<int32_t, 4> colStore(4 * n);
  const ScopedScratch<uint16_t, 5> rowStore(4 * n);
  const ScopedScratch<uint16_t, 6> searchStore(searchSize);
  const ScopedScratch<uint8_t, 7> byteStore(2 * n);
  // A window's rows, clamped, with their lines of the row tables: with a
  // step of one down they are neighbouring table rows, kept for every table
  // row once; else gathered for each grid row.
  const size_t lines = size_t(c.sy == 1 ? c.height : c.ny);
  const ScopedScratch<const uint32_t*, 8> rowPtrStore(lines);
  const ScopedScratch<int64_t, 9> rowLineStore(lines);
  int32_t* cols = colStore.at;
  uint16_t *rowNumbers = rowStore.at, *search = searchStore.at;
  uint8_t* bytes = byteStore.at;
  const uint32_t** rowPtr = rowPtrStore.at;
  int64_t* rowLine = rowLineStore.at;
  const bool searches = c.Searches();
  const bool ready = cols && rowNumbers && search && bytes && rowPtr && rowLine;
  if (ready) {
    const GridColumns gc{cols, cols + n, cols + 2 * n, cols + 3 * n, bytes};
    const int64_t clipL = std::max(g.clip.left, g.outRect.left), clipR = std::min(g.clip.right, g.outRect.right);
    const int64_t clipT = std::max(g.clip.top, g.outRect.top), clipB = std::min(g.clip.bottom, g.outRect.bottom);
    int64_t first = cells, end = 0;        // the cells whose windows were not pulled in
    int64_t gateFrom = cells, gateEnd = 0;  // the cells whose centres lie inside the source
                                            // rectangle across and on the gate surface
    for (int64_t k = 0; k < cells; ++k) {
      const int64_t gx = g.sx + g.e + k * g.W, want = gx + g.bx + g.offX;
      gc.tableX[k] = static_cast<int32_t>(c.StartX(want) - c.x0);
      gc.column[k] = static_cast<int32_t>(std::clamp(c.StartX(want), c.L, c.R - 1) - c.L);
      gc.pulled[k] = c.StartX(want) != want;
      if (!gc.pulled[k]) first = std::min(first, k), end = k + 1;
      const int64_t l = std::max(gx + g.ox, clipL), r = std::min(gx + g.ox + g.W, clipR);
      gc.dstL[k] = static_cast<int32_t>(l < r ? l : 0), gc.dstR[k] = static_cast<int32_t>(l < r ? r : 0);
      if (g.gate && gx >= std::max<int64_t>(g.sx, 0) && gx < std::min<int64_t>(g.sx + g.sw, g.gate->width))
        gateFrom = std::min(gateFrom, k), gateEnd = k + 1;
    }
    std::fill(search, search + searchSize, uint16_t{0});
    std::fill(rowNumbers, rowNumbers + 4 * n, uint16_t{0});
    uint16_t* rCol = search;                       // drawn numbers by table column
    uint16_t* rowOfCol = search + c.width;         // the search's window row
    uint16_t* passedOfCol = search + 2 * c.width;  // candidates above it
    const RowCounter counter{c, g, gc, cells, first, end, gateFrom, gateEnd, bytes + n};
    const PickMode mode = c.columns ? PickMode::Column : c.ny == 1 ? PickMode::Row : PickMode::Search;
    const bool pixel = g.outPixels && g.W == 1 && g.H == 1;
    const auto gridY = [&](int64_t j) { return g.sy + g.f + j * g.H; };
    const auto tableY = [&](int64_t j) { return c.StartY(gridY(j) + g.by + g.offY); };
    uint32_t state = RandomState;
    GridRow rows[2] = {{rowNumbers, rowNumbers + n}, {rowNumbers + 2 * n, rowNumbers + 3 * n}};
    RowStep step{&c, &g, c.list, c.rowSums, c.rowOf, c.colOf, gc.tableX, gc.dstL, gc.dstR, gc.column, gc.pulled,
                 c.x0, c.L, c.R - 1, c.sx, c.sy, c.all, c.R - c.L, rowPtr, rowLine, rowOfCol, passedOfCol,
                 nullptr, nullptr, nullptr, nullptr, false, 0, 0, 0, 0, nullptr, g.outPixels != nullptr, g.outStride};
    const auto put = [&](int64_t u, int64_t y) {
      const int64_t line = std::clamp(y, c.T, c.B - 1);
      rowPtr[u] = g.sample->Row(static_cast<int32_t>(line));
      rowLine[u] = (line - c.T) * c.width;
    };
    if (c.sy == 1) {
      for (int64_t t = 0; t < c.height; ++t) put(t, c.y0 + t);
    }
    for (int64_t j = -1; j <= g.qy; ++j) {
      // Row j + 1 is counted and drawn, row j picked.
      GridRow& next = rows[(j + 1) & 1];
      const GridRow& now = rows[j & 1];
      const bool drawing = j + 1 <= g.qy;
      if (drawing) c.Ready(tableY(j + 1)), counter.Count(gridY(j + 1), tableY(j + 1), next);
      bool picking = j >= 0;
      if (picking) {
        step.y = tableY(j), step.gy = gridY(j);
        if (c.columns) step.above = c.Sums(step.y - c.sy), step.phaseStart = c.start + c.Phase(step.y);
        if (c.sy == 1) {
          step.rowPtr = rowPtr + (step.y - c.y0), step.rowLine = rowLine + (step.y - c.y0);
        } else {
          for (int64_t u = 0; u < c.ny; ++u) put(u, step.y + u * c.sy);
        }
        step.rowList = c.list + step.rowLine[0], step.rowCounts = c.rowSums + step.rowLine[0];
        step.top = std::max(step.gy + g.oy, clipT), step.bottom = std::min(step.gy + g.oy + g.H, clipB);
        step.out = g.outPixels && step.top < step.bottom ? g.outPixels + step.top * g.outStride : nullptr;
        picking = !pixel || step.out;  // a row clipped away still draws its numbers
        // The windows not full searched a column at a time when the
        // columns between them are few; else each alone.
        int64_t ka = 0, kb = cells;
        while (ka < kb && (!now.n[ka] || gc.pulled[ka])) ++ka;
        while (kb > ka && (!now.n[kb - 1] || gc.pulled[kb - 1])) --kb;
        const int64_t xa = ka < kb ? gc.tableX[ka] : 0, xb = ka < kb ? gc.tableX[kb - 1] : 0;
        step.searched = picking && searches && now.partial && ka < kb && xb - xa < 6 * now.partial;
        if (step.searched) {
          if (g.W == 1) {
            std::copy(now.r + ka, now.r + kb, rCol + xa);
          } else {
            for (int64_t k = ka; k < kb; ++k) rCol[gc.tableX[k]] = now.r[k];
          }
          if (avx2) c.SearchColumnsAvx2(step.y, xa, xb - xa + 1, rCol + xa, rowOfCol + xa, passedOfCol + xa);
          else c.SearchColumnsSse2(step.y, xa, xb - xa + 1, rCol + xa, rowOfCol + xa, passedOfCol + xa);
        }
      }
      switch (mode) {
        case PickMode::Row:
          pixel ? RowStep::Run<PickMode::Row, true>(step, state, next, drawing, now, picking, cells)
                : RowStep::Run<PickMode::Row, false>(step, state, next, drawing, now, picking, cells);
          break;
        case PickMode::Column:
          pixel ? RowStep::Run<PickMode::Column, true>(step, state, next, drawing, now, picking, cells)
                : RowStep::Run<PickMode::Column, false>(step, state, next, drawing, now, picking, cells);
          break;
        case PickMode::Search:
          pixel ? RowStep::Run<PickMode::Search, true>(step, state, next, drawing, now, picking, cells)
                : RowStep::Run<PickMode::Search, false>(step, state, next, drawing, now, picking, cells);
          break;
      }
    }
    RandomState = state;
  }
  return ready;
}
}  // namespace mosaicgrid
