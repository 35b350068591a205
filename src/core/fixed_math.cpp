#include <cmath>
#include <cstdlib>

#include "core/core.h"

namespace {

// Quarter-wave cosine: entry i = trunc(cos(i × 1.5707963705 / 4096) × 65536).
// The constant is π/2 as a float would hold it, evaluated in double; four
// entries would differ with an exact π.
int32_t CosTable[4097];

void BuildCosTable() {
  for (int i = 0; i <= 4096; ++i)
    CosTable[i] = static_cast<int32_t>(std::cos(i * 1.5707963705 / 4096.0) * 65536.0);
}

struct AngleLength {
  int32_t angle, length;
};
// Indexed [x][y] for x, y = 0..256.
AngleLength (*Atan2LenTable)[257] = nullptr;

void BuildAtan2LenTable() {
  static AngleLength table[257][257];
  for (int x = 0; x <= 256; ++x)
    for (int y = 0; y <= 256; ++y) {
      table[x][y].angle = static_cast<int32_t>(std::atan2(static_cast<double>(y), static_cast<double>(x)) *
                                                   10430.37806021874 + 0.5);
      table[x][y].length = static_cast<int32_t>(std::sqrt(static_cast<double>(x * x + y * y)) * 256.0 + 0.5);
    }
  Atan2LenTable = table;
}

}  // namespace

int CosFixed(int angle) {
  if (CosTable[0] == 0) BuildCosTable();
  unsigned b = static_cast<unsigned>(angle) & 0xFFFF;
  if (b < 0x4000) return CosTable[b >> 2];
  if (b < 0x8000) return -CosTable[4096 - ((b - 0x4000) >> 2)];
  if (b < 0xC000) return -CosTable[(b - 0x8000) >> 2];
  return CosTable[4096 - ((b - 0xC000) >> 2)];
}

int SinFixed(int angle) { return CosFixed(static_cast<int>(static_cast<unsigned>(angle) - 16384u)); }

void Atan2LenFixed(int* outAngle, int* outLength, int x, int y) {
  if (!Atan2LenTable) BuildAtan2LenTable();
  // Magnitudes as unsigned so that |INT_MIN| is 2^31 rather than an overflow.
  uint32_t X = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  uint32_t Y = y < 0 ? 0u - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
  int k = 0;
  while ((X >> k) >= 256 || (Y >> k) >= 256) ++k;
  uint32_t angle, length;
  if (k == 0) {
    angle = static_cast<uint32_t>(Atan2LenTable[X][Y].angle);
    length = static_cast<uint32_t>(Atan2LenTable[X][Y].length);
  } else {
    // Bilinear interpolation between the four table corners.  Wide
    // intermediates give the 32-bit results exactly where 32 bits suffice,
    // and stay right for components up to 2^31 where they would overflow.
    using u128 = unsigned __int128;
    const u128 s = u128(1) << k;
    const uint32_t i = X >> k, j = Y >> k;
    const u128 fx = X & ((uint32_t(1) << k) - 1), fy = Y & ((uint32_t(1) << k) - 1);
    const AngleLength& a00 = Atan2LenTable[i][j];
    const AngleLength& a10 = Atan2LenTable[i + 1][j];
    const AngleLength& a01 = Atan2LenTable[i][j + 1];
    const AngleLength& a11 = Atan2LenTable[i + 1][j + 1];
    u128 an = ((u128(a10.angle) * fx + u128(a00.angle) * (s - fx)) * (s - fy) +
               (u128(a11.angle) * fx + u128(a01.angle) * (s - fx)) * fy) / s / s;
    u128 l00 = u128(a00.length) << k, l10 = u128(a10.length) << k;
    u128 l01 = u128(a01.length) << k, l11 = u128(a11.length) << k;
    u128 ln = ((l10 * fx + l00 * (s - fx)) * (s - fy) + (l11 * fx + l01 * (s - fx)) * fy) / s / s;
    angle = static_cast<uint32_t>(an);
    // Lengths of the largest vectors do not fit the result: saturate.
    length = ln > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(ln);
  }
  if (x < 0) angle = (0x8000u - angle) & 0xFFFFu;
  if (y < 0) angle = (0u - angle) & 0xFFFFu;
  if (outAngle) *outAngle = static_cast<int>(angle);
  if (outLength) *outLength = static_cast<int>(length);
}
