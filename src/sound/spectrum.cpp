// The spectrum probe: a windowed cosine transform of what a slot plays, kept
// as 256 logarithmic band levels with a short history and held peaks, and the
// command that turns them into a level or into polyline records.
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "script/vm/vm.h"
#include "sound/sound_internal.h"

// Analyses what a slot is playing and draws the result. DSLanalyze copies a windowed block out of
// the slot's ring, transforms it with SpectrumDCT and folds the coefficients into band levels,
// peaks and hold counts in the slot's DSLspectrum. Bars, Peaks and Curve read that state, scale it
// with SpectrumLevel and write 24-byte records into a line table found through a sprite cell.
// CmdSndDCTCtrl selects between these steps, so a script has to run the analysis (512) before each
// drawing command that should show new data.
void* (*SpectrumLineTableHook)(int32_t table, uint32_t* byteSize) = nullptr;
extern int32_t DSLtransformTablesReady;

namespace {

constexpr int kN = kSpectrumFrames;
// Must stay the base-2 logarithm of kN (2^15 = 32768), since the bit reversal depends on it.
constexpr int kLog2N = 15;

// Tables of the transform, built on the first call after each sound start.
std::vector<std::complex<double>> g_twiddle;  // e^{-2 pi i k / N}, k < N/2
std::vector<std::complex<double>> g_shift;    // e^{-i pi k / (2N)}, k < N
// For each index, the index with its 15 bits in reverse order.
std::vector<uint32_t> g_reverse;

void BuildTables() {
  g_twiddle.resize(kN / 2);
  g_shift.resize(kN);
  g_reverse.resize(kN);
  for (int k = 0; k < kN / 2; ++k) g_twiddle[k] = std::polar(1.0, -2.0 * M_PI * k / kN);
  for (int k = 0; k < kN; ++k) g_shift[k] = std::polar(1.0, -M_PI * k / (2.0 * kN));
  for (uint32_t i = 0; i < static_cast<uint32_t>(kN); ++i) {
    uint32_t r = 0;
    // Bit b moves to bit 14 - b: index 1 becomes 16384 and index 3 becomes 24576.
    for (int b = 0; b < kLog2N; ++b) r |= ((i >> b) & 1u) << (kLog2N - 1 - b);
    g_reverse[i] = r;
  }
  DSLtransformTablesReady = 1;
}

// In-place radix-2 transform of kN values, without scaling. The tables must be built first.
void Fft(std::complex<double>* a) {
  // Each pair is swapped once, from its lower index; without the test the second visit would undo
  // the swap.
  for (uint32_t i = 0; i < static_cast<uint32_t>(kN); ++i)
    if (i < g_reverse[i]) std::swap(a[i], a[g_reverse[i]]);
  for (int len = 2; len <= kN; len <<= 1) {
    // The stride picks this pass's roots out of the one full-size table. For len 8 it is 4096, so
    // j = 1 uses g_twiddle[4096], an eighth of a turn.
    const int half = len / 2, stride = kN / len;
    for (int i = 0; i < kN; i += len) {
      for (int j = 0; j < half; ++j) {
        // The product is kept in t because the upper element is overwritten before the lower one
        // is updated.
        std::complex<double> t = g_twiddle[j * stride] * a[i + j + half];
        a[i + j + half] = a[i + j] - t;
        a[i + j] += t;
      }
    }
  }
}

// `count` must be 1..4: it is the divisor, and a band keeps four levels. h[0] is the newest.
float HistoryMean(const float* h, int count) {
  float s = 0;
  for (int i = 0; i < count; ++i) s += h[i];
  return s / static_cast<float>(count);
}

// Half-open ranges: channels c0 up to but not including c1, and bands b0 up to but not including
// b1.
struct Range {
  int c0, c1, b0, b1;
};

// Channels and bands of a script's range, cut to what the slot has.
Range MakeRange(const DSLspectrum& sp, int32_t firstChannel, int32_t channelCount, int32_t firstBand,
                int32_t bandCount) {
  // The low byte of the format code is the channel count less one, so 257 gives 2.
  const int channels = (sp.formatCode & 0xFF) + 1;
  auto clampTo = [](long long v, long long lo, long long hi) { return v < lo ? lo : v > hi ? hi : v; };
  Range r;
  r.c0 = static_cast<int>(clampTo(firstChannel, 0, channels));
  r.c1 = static_cast<int>(clampTo(static_cast<long long>(firstChannel) + channelCount, r.c0, channels));
  r.b0 = static_cast<int>(clampTo(firstBand, 0, kSpectrumBands));
  // The end is summed in 64 bits so that large script values cannot overflow, and clamped from the
  // start upwards so that a negative count gives an empty range. First band 250 with count 20
  // becomes 250..256.
  r.b1 = static_cast<int>(clampTo(static_cast<long long>(firstBand) + bandCount, r.b0, kSpectrumBands));
  return r;
}

float BandValue(const DSLspectrum& sp, const Range& r, int history) {
  // Stays 0 for an empty range, which SpectrumLevel then maps to level 0.
  float u = 0;
  for (int c = r.c0; c < r.c1; ++c)
    for (int b = r.b0; b < r.b1; ++b)
      if (sp.levels[c][b][0] > u) u = HistoryMean(sp.levels[c][b], history);
  return u;
}

// Null for a slot number out of range and for a slot without a spectrum; callers test for it.
DSLspectrum* SpectrumOf(int32_t slot) {
  if (slot < 0 || slot >= kSoundChannelCount) return nullptr;
  return DSLslotTable[slot].spectrum;
}

struct LineTable {
  uint8_t* data = nullptr;
  uint32_t records = 0;
};

// Goes from the cell to its sprite object, then to the object's effect slot, whose first parameter
// is the table number for the hook. A break anywhere in that chain returns null data and 0
// records.
LineTable TableOfCell(int32_t cell) {
  LineTable t;
  if (cell < 0 || cell >= kSpriteObjectCount || !SpriteObjectTable[cell] || !SpectrumLineTableHook) return t;
  EffectParamSlot* slot = GetEffectParamSlot(SpriteObjectTable[cell]->draw.effectSlot);
  if (!slot) return t;
  uint32_t size = 0;
  t.data = static_cast<uint8_t*>(SpectrumLineTableHook(slot->params[0], &size));
  // A partial record at the end does not count: 100 bytes hold 4 records.
  t.records = t.data ? size / 24 : 0;
  return t;
}

// Writes flags, x, y, two zero words and the colour, in that order. An index outside the table is
// dropped, so callers need not check how many vertices fit.
void PutRecord(const LineTable& t, long long index, uint32_t flags, float x, float y, uint32_t colour) {
  if (index < 0 || index >= t.records) return;
  uint8_t* p = t.data + index * 24;
  const uint32_t zero = 0;
  std::memcpy(p, &flags, 4);
  std::memcpy(p + 4, &x, 4);
  std::memcpy(p + 8, &y, 4);
  std::memcpy(p + 12, &zero, 4);
  std::memcpy(p + 16, &zero, 4);
  std::memcpy(p + 20, &colour, 4);
}

// Blends each of the four bytes on its own and truncates: 0 and 255 at x = 0.5 give 127. x is
// expected in 0..1.
uint32_t MixColour(uint32_t low, uint32_t high, float x) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    float l = static_cast<float>((low >> s) & 0xFF), h = static_cast<float>((high >> s) & 0xFF);
    uint32_t v = static_cast<uint32_t>(static_cast<int>(l * (1.0f - x) + h * x)) & 0xFF;
    out |= v << s;
  }
  return out;
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// First band of bar j. Neighbouring bars share an edge, so bands are neither skipped nor counted
// twice: with 10 bars, bar 0 covers 0..25 and bar 9 covers 230..256, ends excluded. Above 256 bars
// some get no band and stay at level 0.
int BandOf(long long j, long long count) { return static_cast<int>(kSpectrumBands * j / count); }
// The channels v[1].. (v[2] of them) and the bands of bar j of `count`.
Range BarRange(const DSLspectrum& sp, const int32_t* v, long long j, long long count) {
  return MakeRange(sp, v[1], v[2], BandOf(j, count), BandOf(j + 1, count) - BandOf(j, count));
}

// Calls f(sp, t, j, r, level) for every bar j of a bars or peaks command:
// spectrum slot v[0], line table of cell v[3], v[4] bars (no more than the
// table's records), r the channels and bands of the bar and level its height.
template <class F>
void ForEachBar(const int32_t* v, F f) {
  DSLspectrum* sp = SpectrumOf(v[0]);
  LineTable t = TableOfCell(v[3]);
  const int32_t bars = v[4];
  if (!sp || !t.data || bars <= 0) return;
  // The loop may stop early at the table's size, but the bands are still divided by the full bar
  // count, so a small table cuts bars off rather than rescaling them.
  for (long long j = 0; j < bars && j < t.records; ++j) {
    const Range r = BarRange(*sp, v, j, bars);
    f(sp, t, j, r, SpectrumLevel(BandValue(*sp, r, 4)));
  }
}

// Draws each bar as four corner vertices whose colours blend from base to tip. Level x sets both
// the bar's length and the mix between the low and high colours.
void Bars(const int32_t* v) {
  // slot, c0, nc, cell, bars, xBase, yBase, width, height, xPitch, yPitch,
  // base low, base high, tip low, tip high, style, first record
  ForEachBar(v, [&](DSLspectrum*, const LineTable& t, long long j, const Range&, float x) {
    const long long q = static_cast<long long>(x * static_cast<float>(v[7]));
    const long long rr = static_cast<long long>(x * static_cast<float>(v[8]));
    long long x0, y0, w, h;
    bool tip[4];
    // The style picks the direction of growth: 1 towards larger y, 2 towards smaller x, 3 towards
    // smaller y, anything else towards larger x. `tip` marks the two corners at the growing end.
    switch (v[15]) {
      case 1: x0 = v[9] * j; y0 = 0; w = v[7]; h = rr; tip[0] = tip[1] = false; tip[2] = tip[3] = true; break;
      case 2: x0 = static_cast<long long>(v[5]) - q; y0 = v[10] * j; w = q; h = v[8]; tip[0] = tip[2] = true; tip[1] = tip[3] = false; break;
      case 3: x0 = v[9] * j; y0 = static_cast<long long>(v[6]) - rr; w = v[7]; h = rr; tip[0] = tip[1] = true; tip[2] = tip[3] = false; break;
      default: x0 = 0; y0 = v[10] * j; w = q; h = v[8]; tip[1] = tip[3] = true; tip[0] = tip[2] = false; break;
    }
    const uint32_t base = MixColour(static_cast<uint32_t>(v[11]), static_cast<uint32_t>(v[12]), x);
    const uint32_t tipColour = MixColour(static_cast<uint32_t>(v[13]), static_cast<uint32_t>(v[14]), x);
    // Corner order is near y left and right, then far y left and right, which the tip flags above
    // rely on.
    const long long px[4] = {x0, x0 + w, x0, x0 + w}, py[4] = {y0, y0, y0 + h, y0 + h};
    // Bar j fills four records from v[16] + 4 * j, so with first record 8, bar 2 takes 16..19. The
    // fourth vertex carries flag 1.
    for (int k = 0; k < 4; ++k)
      PutRecord(t, static_cast<long long>(v[16]) + 4 * j + k, k == 3 ? 1 : 0, static_cast<float>(px[k]),
                static_cast<float>(py[k]), tip[k] ? tipColour : base);
  });
}

// Draws a marker line per bar that stays at the held peak, then falls until it meets the bar. It
// also resets peaks in the slot's spectrum, so drawing changes what later calls see.
void Peaks(const int32_t* v) {
  // slot, c0, nc, cell, bars, xBase, yBase, xLen, yLen, xPitch, yPitch, style,
  // hold time, fall num, fall den, fall-square num, fall-square den, first record, colour
  ForEachBar(v, [&](DSLspectrum* sp, const LineTable& t, long long j, const Range& r, float x) {
    float peak = 0;
    int hold = 0;
    // Finds the strongest held peak in the bar's range and takes the hold count of that same band,
    // so that the fall matches the peak shown.
    for (int c = r.c0; c < r.c1; ++c)
      for (int b = r.b0; b < r.b1; ++b)
        if (sp->peaks[c][b] > 0 && sp->peaks[c][b] > peak) {
          peak = sp->peaks[c][b];
          hold = sp->hold[c][b];
        }
    double p = 1000.0 * peak;
    // The same scale as SpectrumLevel but not clamped yet, so the fall is taken from the true
    // height. A peak of 0.1 gives 100 and then 0.8.
    if (p > 0) p = 0.2 * std::log10(p * p);
    // Past the hold time the marker drops by a linear and a squared term; a zero denominator
    // switches its term off. With hold 30, hold time 20 and a linear fall of 1/100, e is 10 and
    // the marker drops by 0.1.
    if (hold > v[12]) {
      const double e = static_cast<double>(hold) - v[12];
      if (v[14] != 0) p -= e * v[13] / v[14];
      if (v[16] != 0) p -= e * e * v[15] / v[16];
    }
    float value;
    if (p > x) {
      value = static_cast<float>(p);
    } else {
      // The marker has come down to the bar. It now follows the bar, and each band in the range
      // restarts its peak from the newest level, so the next fall begins afresh.
      value = x;
      for (int c = r.c0; c < r.c1; ++c)
        for (int b = r.b0; b < r.b1; ++b) {
          sp->peaks[c][b] = sp->levels[c][b][0];
          sp->hold[c][b] = 0;
        }
    }
    value = Clamp01(value);
    const long long q = static_cast<long long>(value * static_cast<float>(v[7]));
    const long long rr = static_cast<long long>(value * static_cast<float>(v[8]));
    long long x0, y0, dx, dy;
    // The marker lies across the direction of growth and is one pitch long, so dx or dy is zero
    // depending on the style.
    switch (v[11]) {
      case 1: x0 = v[9] * j; y0 = v[6] + rr; dx = v[9]; dy = 0; break;
      case 2: x0 = v[5] - q; y0 = v[10] * j; dx = 0; dy = v[10]; break;
      case 3: x0 = v[9] * j; y0 = v[6] - rr; dx = v[9]; dy = 0; break;
      default: x0 = v[5] + q; y0 = v[10] * j; dx = 0; dy = v[10]; break;
    }
    const uint32_t colour = static_cast<uint32_t>(v[18]);
    // Two records per bar, the start and the end of the line; the end carries flag 1.
    const long long at = static_cast<long long>(v[17]) + 2 * j;
    PutRecord(t, at, 0, static_cast<float>(x0), static_cast<float>(y0), colour);
    PutRecord(t, at + 1, 1, static_cast<float>(x0 + dx), static_cast<float>(y0 + dy), colour);
  });
}

// Places one point per step along a straight line and pushes it off that line by its level, in the
// direction (v[7], v[8]).
void Curve(const int32_t* v) {
  // slot, c0, nc, cell, points, xOrigin, yOrigin, xLen, yLen, xStep, yStep, colour, scale, factor
  DSLspectrum* sp = SpectrumOf(v[0]);
  LineTable t = TableOfCell(v[3]);
  const int32_t n = v[4];
  if (!sp || !t.data || n <= 0) return;
  // Scale and factor are fixed-point numbers where 65536 means 1.0.
  float s = static_cast<float>(v[12]) / 65536.0f;
  const float factor = static_cast<float>(v[13]) / 65536.0f;
  for (long long i = 0; i < n && i < t.records; ++i) {
    Range r = BarRange(*sp, v, i, n);
    const float x = SpectrumLevel(BandValue(*sp, r, 4));
    const float px = static_cast<float>(v[5]) + static_cast<float>(v[9]) * static_cast<float>(i) +
                     static_cast<float>(v[7]) * s * x;
    const float py = static_cast<float>(v[6]) + static_cast<float>(v[10]) * static_cast<float>(i) +
                     static_cast<float>(v[8]) * s * x;
    PutRecord(t, i, 0, px, py, static_cast<uint32_t>(v[11]));
    // The scale changes geometrically along the curve: scale 1.0 with factor 0.5 weights the
    // points 1, 0.5, 0.25 and so on.
    s *= factor;
  }
}

}  // namespace

// Replaces kN samples with their unscaled coefficients. The tables and the work buffer are shared
// between calls, so two threads must not run it at once.
void SpectrumDCT(float* samples) {
  if (!DSLtransformTablesReady || g_twiddle.empty()) BuildTables();
  // Makhoul: the even samples forwards, the odd ones backwards, one complex
  // FFT, then a quarter-sample shift.
  static std::vector<std::complex<double>> work(kN);
  // The work order becomes s0, s2, s4 and so on, ending in s5, s3, s1.
  for (int j = 0; j < kN / 2; ++j) {
    work[j] = samples[2 * j];
    work[kN - 1 - j] = samples[2 * j + 1];
  }
  Fft(work.data());
  for (int k = 0; k < kN; ++k) samples[k] = static_cast<float>((g_shift[k] * work[k]).real());
}

// Sums a single coefficient directly, at the cost of kN cosines per call, in long double so that
// it can serve as a yardstick.
double SpectrumDCTReference(const float* a, int k) {
  long double s = 0;
  for (int j = 0; j < kN; ++j) s += a[j] * std::cos(static_cast<long double>(M_PI) * (j + 0.5L) * k / kN);
  return static_cast<double>(s);
}

// Maps an amplitude to 0..1 logarithmically: 0.001 and below give 0, 0.01 gives 0.4, 0.1 gives
// 0.8, and about 0.316 and above give 1. Zero and negative input skip the logarithm.
float SpectrumLevel(float u) {
  float v = 1000.0f * u;
  if (v > 0) v = 0.2f * std::log10(v * v);
  return Clamp01(v);
}

// Returns 1 after updating the slot's levels, and 0 with nothing changed when the slot has no
// spectrum, an unsupported format or rate, or an empty ring.
int DSLanalyze(int slot, float gain) {
  DSLspectrum* sp = SpectrumOf(slot);
  if (!sp) return 0;
  const int fc = sp->formatCode;
  // Accepts 8-bit mono and stereo (0, 1) and 16-bit mono and stereo (256, 257).
  if (fc != 0 && fc != 1 && fc != 256 && fc != 257) return 0;
  if (RateFromCode(sp->rateCode) == 0) return 0;
  const int channels = (fc & 0xFF) + 1;
  const int bytes = (fc >> 8) + 1;
  const long long frameBytes = static_cast<long long>(channels) * bytes;
  const long long p = DSLgetPosition(slot);
  const long long ringSize = sp->ringSize;
  if (ringSize <= 0) return 0;
  // The block ends half way past the play position; a proper modulo keeps it
  // inside rings shorter than the block.
  long long start = (p * frameBytes - static_cast<long long>(kN / 2) * frameBytes) % ringSize;
  // The remainder of a negative number is negative in C++. At position 0 in 16-bit stereo the
  // start is -65536, which a ring of 100000 bytes turns into 34464.
  if (start < 0) start += ringSize;
  {
    // The lock covers the copy out of the ring and not the transform, so the decode thread is held
    // up briefly.
    std::lock_guard<std::mutex> lk(sp->ringLock);
    const uint8_t* ring = sp->ring;
    long long at = start;
    for (int i = 0; i < kN; ++i) {
      for (int c = 0; c < channels; ++c) {
        float s;
        if (bytes == 1) {
          // 8-bit samples are unsigned around 128: 128 becomes 0 and 0 becomes -1.
          s = static_cast<float>(ring[at]) / 128.0f - 1.0f;
          at = at + 1 == ringSize ? 0 : at + 1;
        } else {
          // Low byte first, with the wrap tested after each byte, so a sample may straddle the end
          // of the ring.
          uint8_t lo = ring[at];
          at = at + 1 == ringSize ? 0 : at + 1;
          uint8_t hi = ring[at];
          at = at + 1 == ringSize ? 0 : at + 1;
          s = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8))) / 32768.0f;
        }
        sp->samples[c][i] = s * DSLwindow[i];
      }
    }
  }
  for (int c = 0; c < channels; ++c) {
    SpectrumDCT(sp->samples[c]);
    for (int j = 0; j < kSpectrumBands; ++j) {
      float* h = sp->levels[c][j];
      // Ages the history from the oldest end; another order would overwrite values before they are
      // moved.
      h[3] = h[2];
      h[2] = h[1];
      h[1] = h[0];
      float m = 0;
      for (int k = DSLbandEdges[j]; k < DSLbandEdges[j + 1] && k < kN; ++k) {
        // 16384 is half the transform length, the coefficient that an unwindowed full-scale cosine
        // reaches, so such a tone reads 1.0 at gain 1. The band keeps its largest coefficient.
        float a = std::fabs(sp->samples[c][k]) * gain / 16384.0f;
        if (a > m) m = a;
      }
      h[0] = m;
      // An equal level also counts as a new peak and restarts the hold. The hold counts analyses,
      // not time, so the speed of the fall depends on how often scripts call 512.
      if (m >= sp->peaks[c][j]) {
        sp->peaks[c][j] = m;
        sp->hold[c][j] = 0;
      } else {
        ++sp->hold[c][j];
      }
    }
  }
  return 1;
}

void CmdSndDCTCtrl(const char* a) {
  int32_t reg = -1, sub = -1;
  a = CalcExpression(a, &reg);
  a = CalcExpression(a, &sub);
  // Sized for the longest argument list, that of Peaks, which uses v[0]..v[18].
  int32_t v[19] = {};
  // The gain is a percentage, preset to 100 before parsing so that it starts at 1.0.
  if (sub == 512) v[1] = 100;
  for (int i = 0; i < 19; ++i) a = CalcExpression(a, &v[i]);
  if (InReplay()) return;
  int32_t result = 0;
  switch (sub) {
    case 256:
      if (v[0] >= 0 && v[0] < kSoundChannelCount) {
        // A negative value leaves the setting alone, which makes the call a plain query.
        if (v[1] >= 0) DSLanalysisEnable[v[0]] = v[1];
        result = DSLanalysisEnable[v[0]];
      }
      break;
    case 512:
      DSLanalyze(v[0], static_cast<float>(v[1]) * 0.01f);
      break;
    case 513: {
      DSLspectrum* sp = SpectrumOf(v[0]);
      if (sp && v[5] >= 1) {
        Range r = MakeRange(*sp, v[1], v[2], v[3], v[4]);
        // Averages over at most the four stored levels and scales 0..1 to 0..65535, so a level of
        // 0.5 reports 32767.
        result = static_cast<int32_t>(SpectrumLevel(BandValue(*sp, r, v[5] > 4 ? 4 : v[5])) * 65535.0f);
      }
      break;
    }
    case 769: Bars(v); break;
    case 770: Peaks(v); break;
    case 771: Curve(v); break;
    default: break;
  }
  // The register is written for unknown sub-codes and drawing commands too, which report 0.
  if (reg >= 0 && reg < kGlobalRegisterCount) GlobalRegisters[reg] = result;
}
