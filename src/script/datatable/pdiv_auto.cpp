// The grid generators of PDiv16Auto: waves, random offsets, rings, twirls,
// swirls and a perspective plane, written into every vector of a grid.
// Generators whose divisor would be 0 leave the grid as it is.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/datatable/datatable.h"
#include "core/core.h"

namespace {

// Computes one pair of 16-bit values per cell and stores it behind a 4-byte header that holds the
// column and row counts. RunPDiv16Auto validates table and header before anything is written, then
// branches on mode: 0, 1 and 128 run their own loops and return, while 16 to 19 share a loop built
// on each cell's angle and distance from (p1, p2). Angles run 65536 to a turn, and sines and
// cosines are fixed point with 65536 as 1, hence the shifts by 16.
int64_t Cos16(int64_t a) { return CosFixed(static_cast<int32_t>(a & 0xFFFF)); }
int64_t Sin16(int64_t a) { return SinFixed(static_cast<int32_t>(a & 0xFFFF)); }

void Store(uint8_t* at, int64_t x, int64_t y) {
  const int16_t v[2] = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
  std::memcpy(at, v, 4);
}

int64_t TruncClampD(double v, double lo, double hi) {
  // A NaN would pass through std::clamp, and converting it to an integer is undefined, so it
  // becomes 0 here.
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, lo, hi));
}

}  // namespace

void RunPDiv16Auto(int32_t n, int32_t mode, const int32_t q[12]) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data || t->size < 4) return;
  int16_t cols16, rows16;
  std::memcpy(&cols16, t->data, 2);
  std::memcpy(&rows16, t->data + 2, 2);
  const int64_t cols = cols16, rows = rows16;
  // This bound lets cell() index without checks of its own; 64-bit counts matter because 32767 by
  // 32767 vectors take more than 4 billion bytes.
  if (cols <= 0 || rows <= 0 || 4 + 4 * cols * rows > t->size) return;
  const int64_t p1 = q[0], p2 = q[1], p3 = q[2], p4 = q[3], p5 = q[4], p6 = q[5], p7 = q[6], p8 = q[7], p9 = q[8];
  if (mode == 16 && p5 == 0) return;
  if (mode == 16 && p6 > 0 && p6 < p7 && p7 - p6 == 0) return;
  const auto cell = [&](int64_t i, int64_t j) { return t->data + 4 + 4 * (j * cols + i); };
  if (mode == 0) {
    int64_t u = p3, v = p7;
    for (int64_t j = 0; j < rows; ++j) {
      int64_t a = u;
      for (int64_t i = 0; i < cols; ++i) {
        // Adding 0x10000 lifts the cosine to 0..2, so r swings between 0 and p4: a cosine of
        // -65536 gives 0 and 65536 gives p4.
        const int64_t r = (Cos16(v) + 0x10000) * p4 / 0x20000;
        Store(cell(i, j), (Cos16(a) * r) >> 16, (Sin16(a) * r) >> 16);
        a += p5;
      }
      u += p6, v += p8;
    }
    return;
  }
  if (mode == 1) {
    for (int64_t j = 0; j < rows; ++j)
      for (int64_t i = 0; i < cols; ++i) {
        const int64_t a = Random(0x10000);
        const int64_t r = (Cos16(Random(0x4000)) * p4) >> 16;
        Store(cell(i, j), (Cos16(a) * r) >> 16, (Sin16(a) * r) >> 16);
      }
    return;
  }
  if (mode == 128) {
    const auto c = [](int64_t a) { return Cos16(a) / 65536.0; };
    const auto s = [](int64_t a) { return Sin16(a) / 65536.0; };
    const double c10 = c(q[9]), s10 = s(q[9]), c11 = c(q[10]), s11 = s(q[10]), c12 = c(q[11]), s12 = s(q[11]);
    const double E = static_cast<double>(p4), ay = p8 / 65536.0, ax = p9 / 65536.0;
    const double k1 = E * ay * (c12 * c11 + s12 * s11 * s10), k2 = E * ax * (c12 * s11 * s10 - s12 * c11);
    const double k3 = E * ay * s12 * c10, k4 = E * ax * c12 * c10;
    const double k5 = ay * (s12 * s10 * c11 - c12 * s11), k6 = ax * (s12 * s11 + c12 * s10 * c11);
    for (int64_t j = 0; j < rows; ++j) {
      const double Y = static_cast<double>(16 * j - p2);
      const double W = Y * (E + p7) - E * p6, L = k4 - Y * k6, M = k3 - Y * k5;
      for (int64_t i = 0; i < cols; ++i) {
        const double X = static_cast<double>(16 * i - p1);
        const double O = X * (E + p7) - E * p5, P = k2 - k6 * X, N = k1 - k5 * X, D = L * N - M * P;
        // u and v solve N*u + P*v = O and M*u + L*v = W by Cramer's rule; dv is -D, and a zero
        // determinant yields the storage limit 16384.
        double u = D == 0 ? 16384.0 : (L * O - P * W) / D;
        const double dv = M * P - L * N;
        double v = dv == 0 ? 16384.0 : (M * O - N * W) / dv;
        if (v * k6 + u * k5 + p7 + E < 0) {
          u = u >= 0 ? -16384.0 : 16384.0;
          v = v >= 0 ? -16384.0 : 16384.0;
        }
        Store(cell(i, j), TruncClampD(u - X, -16384, 16384), TruncClampD(v - Y, -16384, 16384));
      }
    }
    return;
  }
  if (mode != 16 && mode != 17 && mode != 18 && mode != 19) return;
  const int64_t k = 2 * p5 - p4;
  for (int64_t j = 0; j < rows; ++j)
    for (int64_t i = 0; i < cols; ++i) {
      const int64_t x = 16 * i - p1, y = 16 * j - p2;
      int theta = 0, len = 0;
      Atan2LenFixed(&theta, &len, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                    static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
      const int64_t D = static_cast<uint32_t>(len) >> 8;
      int64_t vx = 0, vy = 0;
      if (mode == 16) {
        int64_t w = p4;
        if (p6 > 0) {
          if (p6 < p7) {
            // Between p6 and p7 the amplitude falls along a quarter cosine: with p6 = 100, p7 =
            // 200 and D = 150 the angle is 8192, leaving about 0.71 of p4.
            if (D > p7) w = 0;
            else if (p6 < D) w = (w * Cos16(((D - p6) << 14) / (p7 - p6))) >> 16;
          } else if (D > p7) {
            w = 0;
          }
        }
        const int64_t amp = (Cos16(((D % p5) << 16) / p5 + p3) * w) >> 16;
        const int64_t dir = p8 < 0 ? theta : p8;
        vx = (Cos16(dir) * amp) >> 16, vy = (Sin16(dir) * amp) >> 16;
      } else if (mode == 17 || mode == 18) {
        // The turn grows from 0 at the centre to p5 at distance p4 and stays p5 beyond; a p4 of 0
        // takes the constant branch, which avoids the division.
        const int64_t phi = (p4 < D || p4 == 0) ? theta + p5 : theta + ((Cos16(((p4 - D) << 14) / p4) * p5) >> 16);
        vx = ((Cos16(phi + p3) * D) >> 16) - x, vy = ((Sin16(phi + p3) * D) >> 16) - y;
      } else {
        if (p4 <= 0 || D >= p4) {
          vx = vy = 0;
        } else if (p4 < p5) {
          const int64_t g = (p4 - D) * p3 / p4;
          vx = ((Cos16(theta - g) * D) >> 16) - x, vy = ((Sin16(theta - g) * D) >> 16) - y;
        } else if (k < 1) {
          vx = vy = -4096;
        } else {
          // r is D scaled by p5 / k and held at 2 * p5: p4 = 100 and p5 = 80 give k = 60, so D =
          // 30 becomes 40.
          const int64_t r = std::min(2 * k, D) * p5 / k;
          const int64_t g = (p4 - r) * p3 / p4;
          const int64_t l = std::min<int64_t>(r, 2048);
          vx = ((Cos16(theta - g) * l) >> 16) - x, vy = ((Sin16(theta - g) * l) >> 16) - y;
        }
      }
      // Here 2 * p5 <= p4, and the whole grid gets -4096, including cells at D >= p4 that the
      // branch above set to 0.
      if (mode == 19 && p4 > 0 && p4 >= p5 && k < 1) vx = vy = -4096;
      Store(cell(i, j), vx, vy);
    }
}
