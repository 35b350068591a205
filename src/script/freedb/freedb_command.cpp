// FreeDBCtrl: creating, loading and freeing tables, copying element words
// to and from registers, and the float-pair profiles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/datatable/datatable.h"
#include "script/freedb/freedb.h"
#include "script/vm/vm.h"

namespace {

constexpr size_t kNameCap = 260;
constexpr size_t kFormatCap = 1024;

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// Reads d sizes (or indexes); false when d is outside 0..kFreeDbMaxDimensions.
const char* ReadVector(const char* p, int32_t d, int32_t* out, bool* ok) {
  *ok = d >= 0 && d <= kFreeDbMaxDimensions;
  for (int32_t i = 0; *ok && i < d; ++i) {
    out[i] = 0;
    p = Num(p, &out[i]);
  }
  return p;
}

int32_t CopyWords(int32_t n, const char* p, bool toRegisters) {
  int32_t first = 0, word = 0, count = 0;
  p = Num(Num(Num(p, &first), &word), &count);
  FreeDbHeader h;
  int32_t index[kFreeDbMaxDimensions] = {};
  const int32_t d = ReadFreeDbHeader(n, &h) ? h.dimensions : 0;
  bool ok;
  ReadVector(p, d, index, &ok);
  uint8_t* element = GetFreeDbElement(n, index, d);
  if (!element) return 0;
  const int64_t words = h.elementSize / 4;
  int32_t copied = 0;
  // Pairs with a negative register or word are passed over: start at the
  // first pair where both are >= 0 instead of stepping to it.
  const int64_t skip = std::max<int64_t>({0, -int64_t{first}, -int64_t{word}});
  for (int64_t k = skip; k < count; ++k) {
    const int64_t r = int64_t{first} + k, w = int64_t{word} + k;
    if (r < 0 || w < 0) continue;
    if (r >= kGlobalRegisterCount || w >= words) break;
    uint8_t* at = element + 4 * w;
    if (toRegisters)
      std::memcpy(&GlobalRegisters[r], at, 4);
    else
      std::memcpy(at, &GlobalRegisters[r], 4);
    ++copied;
  }
  return copied;
}

// The three profiles of code 0x8000: four blocks of count / 4 pairs
// {v, 0} from pair `start` on; pairs outside the element area are dropped.
void FillProfile(int32_t n, const char* p) {
  int32_t mode = 0, start = 0, count = 0, cell = -1, a = 0, b = 0, c = 0;
  p = Num(Num(Num(Num(Num(Num(p, &mode), &start), &count), &cell), &a), &b);
  const bool extents = mode != 0x10 && mode != 0x20;
  if (extents) Num(p, &c);
  FreeDbHeader h;
  if (!ReadFreeDbHeader(n, &h)) return;
  if (cell < 0 || cell >= kSpriteObjectCount || !SpriteObjectTable[cell]) return;
  const int64_t pairs = h.elementCount * h.elementSize / 8;
  const int32_t m = count / 4;
  if (m <= 0) return;
  const float af = static_cast<float>(a) * 0.01f;
  float flat = af;
  if (extents) {
    // a percent of the cell's extents, kept between minimum (b) and maximum (c).
    const CellDrawParams& d = SpriteObjectTable[cell]->draw;
    const int64_t e[4] = {d.originX, d.originY, int64_t{d.width} - d.originX, int64_t{d.height} - d.originY};
    const float lo = static_cast<float>(*std::min_element(e, e + 4));
    const float hi = static_cast<float>(*std::max_element(e, e + 4));
    if (af * hi > static_cast<float>(c)) {
      if (hi != 0) flat = static_cast<float>(c) / hi;
    } else if (af * lo < static_cast<float>(b)) {
      if (lo != 0) flat = static_cast<float>(b) / lo;
    }
  }
  const float k = 1 / (af + 1.4142135f);
  // Each block is m pairs from pair start + block * m; only the pairs that
  // lie in the element area are computed, so a huge count costs no more than
  // the table holds.
  for (int32_t block = 0; block < 4; ++block) {
    const int64_t first = int64_t{start} + int64_t{block} * m;
    const int64_t from = std::max<int64_t>(0, -first), to = std::min<int64_t>(m, pairs - first);
    for (int64_t i64 = from; i64 < to; ++i64) {
      const int32_t i = static_cast<int32_t>(i64);
      float v = flat;
      if (mode == 0x10) {
        const int32_t j = i < b ? i : (i >= int64_t{m} - b ? m - i : -1);
        if (j >= 0) v = af * ((1 - k) * std::sin(static_cast<float>(j) * 1.5707964f / static_cast<float>(b)) + k);
      } else if (mode == 0x20) {
        const float phi = static_cast<float>(i) * 1.5707964f / static_cast<float>(m);
        v = ((1 - std::cos(4 * phi)) * static_cast<float>(b) * 0.01f * 0.5f + 1) *
                (std::cos(phi - 0.7853982f) * (af + 1) * 1.4142135f) -
            1;
      }
      const float pair[2] = {v, 0.0f};
      std::memcpy(h.elements + (first + i) * 8, pair, 8);
    }
  }
}

}  // namespace

void CmdFreeDBCtrl(const char* args) {
  int32_t reg = -1, n = -1, code = 0;
  const char* p = Num(Num(Num(args, &reg), &n), &code);
  int32_t result = -1;
  int32_t sizes[kFreeDbMaxDimensions] = {};
  bool ok = false;
  switch (code) {
    case 0: {
      int32_t value = 0, elementSize = 0, d = 0;
      p = Num(Num(Num(p, &value), &elementSize), &d);
      ReadVector(p, d, sizes, &ok);
      result = 0;
      if (ok && CreateFreeDbTable(n, value, elementSize, d, sizes)) {
        FreeDbHeader h;
        if (ReadFreeDbHeader(n, &h)) result = static_cast<int32_t>(h.elementCount);
      }
      break;
    }
    case 1: {
      char file[kNameCap] = {}, format[kFormatCap] = {};
      int32_t value = 0, d = 0;
      p = ParseStringArg(p, file, sizeof file);
      p = Num(p, &value);
      p = ParseStringArg(p, format, sizeof format);
      p = Num(p, &d);
      ReadVector(p, d, sizes, &ok);
      result = 0;
      FreeDbHeader h;
      if (ok && d >= 1 && LoadFreeDbText(n, file, value, format, d, sizes) && ReadFreeDbHeader(n, &h))
        result = static_cast<int32_t>(h.elementCount);
      break;
    }
    case 256: result = CopyWords(n, p, true); break;
    case 257: result = CopyWords(n, p, false); break;
    case 0x8000: FillProfile(n, p); break;
    case 0xFFFF: DestroyFreeDbTable(n); break;
    default: break;
  }
  if (reg >= 0 && reg < kGlobalRegisterCount) SetGlobalRegister(reg, result);
}
