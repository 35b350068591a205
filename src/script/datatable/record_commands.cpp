// The GLine and GChr commands: point and stamp records between registers and
// tables with the scale num / den, and their text loaders.
#include <cmath>
#include <cstring>

#include "script/datatable/datatable.h"
#include "script/vm/vm.h"
#include "shell/core/checked.h"

namespace {

// Converts records between their stored form, with floats and angles in radians, and the integers
// that scripts hold in registers. Each command reads its arguments through nested Num calls,
// innermost first, and the Get and Set commands then reach a record through Record, which checks
// table and index. Get divides positions by num / den and Set multiplies by it, so the same pair
// in both restores a value up to rounding. Angles use 65536 units per turn instead of that scale.
constexpr size_t kNameCap = 260;
constexpr long double kToAngleUnits = 10430.378L;  // radians to 65536 per turn
// This inverse of kToAngleUnits is rounded to six significant digits, so GLine and GChr angles set
// from the same integer can differ minutely.
constexpr long double kFromAngleUnitsLine = 0.0000958738L;
constexpr long double kFromAngleUnitsChr = 6.283185307179586476925L / 65536.0L;

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

int32_t ToInt(long double v) { return checked::SatInt(v); }

template <class T>
T* Record(int32_t n, int64_t index) {
  DataTable* t = GetDataTable(n);
  // Only whole records count: 100 bytes hold four 24-byte records, indices 0 to 3. The 64-bit
  // index lets the Set2 loops add first and k without wrapping.
  if (!t || !t->data || index < 0 || index >= t->size / static_cast<int64_t>(sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(t->data) + index;
}

long double Scale(int32_t num, int32_t den) {
  // A zero den gives scale 0, which makes Get report 0 and Set store 0 for every scaled field.
  return den == 0 ? 0.0L : static_cast<long double>(num) / static_cast<long double>(den);
}
// x / s, with a zero scale giving 0 rather than a division by zero.
long double Divide(long double x, long double s) { return s == 0 ? 0.0L : x / s; }

void LoadInto(const char* args, TextTableKind kind, const char* errorFormat) {
  int32_t n = -1, reg = -1;
  char name[kNameCap] = {};
  const char* p = Num(args, &n);
  p = ParseStringArg(p, name, sizeof name);
  Num(p, &reg);
  const int32_t count = LoadTextTableFile(n, name, kind, errorFormat);
  // A negative count means the file could not be read, and the register then keeps its old value.
  if (count >= 0) SetGlobalRegister(reg, count);
}

}  // namespace

// ---- GLine ----

void CmdGLineAlloc(const char* args) {
  int32_t n = -1, count = 0;
  Num(Num(args, &n), &count);
  // Widening before the multiplication matters: 100,000,000 records need 2.4 billion bytes, more
  // than an int32_t holds.
  AllocDataTable(n, int64_t{count} * 24);
}

void CmdGLineLoad(const char* args) { LoadInto(args, TextTableKind::GLine, "GLine Load Error:[%s]\n"); }

void CmdGLineGet(const char* args) {
  int32_t n = -1, index = -1, reg = -1, num = 1, den = 1, angleMode = 0;
  Num(Num(Num(Num(Num(Num(args, &n), &index), &reg), &num), &den), &angleMode);
  const GLineRecord* r = Record<GLineRecord>(n, index);
  int32_t* out = GlobalRegisterArea(reg, 6);
  if (!r || !out) return;
  const long double s = Scale(num, den);
  out[0] = static_cast<int32_t>(r->flags);
  out[1] = ToInt(Divide(r->x, s));
  // x is a position in both modes; angleMode changes only y and third. With num / den = 1 / 2, a
  // stored 3 reads as 6.
  out[2] = ToInt(angleMode ? r->y * kToAngleUnits : Divide(r->y, s));
  out[3] = ToInt(angleMode ? r->third * kToAngleUnits : Divide(r->third, s));
  out[4] = r->i0;
  out[5] = r->i1;
}

void CmdGLineSet(const char* args) {
  int32_t n = -1, index = -1, reg = -1, num = 1, den = 1, angleMode = 0;
  Num(Num(Num(Num(Num(Num(args, &n), &index), &reg), &num), &den), &angleMode);
  GLineRecord* r = Record<GLineRecord>(n, index);
  const int32_t* in = GlobalRegisterArea(reg, 6);
  if (!r || !in) return;
  const long double s = Scale(num, den);
  r->flags = static_cast<uint32_t>(in[0]);
  r->x = static_cast<float>(s * in[1]);
  r->y = static_cast<float>(angleMode ? in[2] * kFromAngleUnitsLine : s * in[2]);
  r->third = static_cast<float>(angleMode ? in[3] * kFromAngleUnitsLine : s * in[3]);
  r->i0 = in[4];
  r->i1 = in[5];
}

void CmdGLineSet2(const char* args) {
  int32_t n = -1, first = 0, count = 0, field = -1, value = 0, num = 1, den = 1;
  Num(Num(Num(Num(Num(Num(Num(args, &n), &first), &count), &field), &value), &num), &den);
  // The range is tested up front because the switch's default would send any larger field number
  // to i1.
  if (field < 0 || field > 5) return;
  const long double s = Scale(num, den);
  for (int64_t k = 0; k < count; ++k) {
    GLineRecord* r = Record<GLineRecord>(n, int64_t{first} + k);
    // A range running past the table writes the records that exist and then stops; a negative
    // first stops at once.
    if (!r) break;
    switch (field) {
      case 0: r->flags = static_cast<uint32_t>(value); break;
      case 1: r->x = static_cast<float>(value * s); break;
      // There is no angleMode here, so y and third are scaled by num / den even when they hold
      // angles.
      case 2: r->y = static_cast<float>(value * s); break;
      case 3: r->third = static_cast<float>(value * s); break;
      case 4: r->i0 = value; break;
      default: r->i1 = value; break;
    }
  }
}

// ---- GChr ----

void CmdGChrAlloc(const char* args) {
  int32_t n = -1, count = 0;
  Num(Num(args, &n), &count);
  AllocDataTable(n, int64_t{count} * 44);
}

void CmdGChrLoad(const char* args) { LoadInto(args, TextTableKind::GChr, "GChr Load Error:[%s]\n"); }

void CmdGChrGet(const char* args) {
  int32_t n = -1, index = -1, reg = -1, num = 1, den = 1;
  Num(Num(Num(Num(Num(args, &n), &index), &reg), &num), &den);
  const GChrRecord* r = Record<GChrRecord>(n, index);
  int32_t* out = GlobalRegisterArea(reg, 11);
  if (!r || !out) return;
  const long double s = Scale(num, den);
  out[0] = r->flags;
  // The registers hold flags, four positions, three factors and three angles in that order;
  // CmdGChrSet reads the same layout, and CmdGChrSet2 numbers its fields by it.
  for (int i = 0; i < 4; ++i) out[1 + i] = ToInt(Divide(r->pos[i], s));
  for (int i = 0; i < 3; ++i) out[5 + i] = ToInt(r->factor[i] * 65536.0L);
  for (int i = 0; i < 3; ++i) out[8 + i] = ToInt(r->angle[i] * kToAngleUnits);
}

void CmdGChrSet(const char* args) {
  int32_t n = -1, index = -1, reg = -1, num = 1, den = 1;
  Num(Num(Num(Num(Num(args, &n), &index), &reg), &num), &den);
  GChrRecord* r = Record<GChrRecord>(n, index);
  const int32_t* in = GlobalRegisterArea(reg, 11);
  if (!r || !in) return;
  const long double s = Scale(num, den);
  r->flags = in[0];
  for (int i = 0; i < 4; ++i) r->pos[i] = static_cast<float>(s * in[1 + i]);
  for (int i = 0; i < 3; ++i) r->factor[i] = static_cast<float>(in[5 + i] / 65536.0L);
  for (int i = 0; i < 3; ++i) r->angle[i] = static_cast<float>(in[8 + i] * kFromAngleUnitsChr);
}

void CmdGChrSet2(const char* args) {
  int32_t n = -1, first = 0, count = 0, field = -1, value = 0, num = 1, den = 1;
  Num(Num(Num(Num(Num(Num(Num(args, &n), &first), &count), &field), &value), &num), &den);
  if (field < 0 || field > 10) return;
  const long double s = Scale(num, den);
  for (int64_t k = 0; k < count; ++k) {
    GChrRecord* r = Record<GChrRecord>(n, int64_t{first} + k);
    if (!r) break;
    if (field == 0) r->flags = value;
    else if (field <= 4) r->pos[field - 1] = static_cast<float>(value * s);
    else if (field <= 7) r->factor[field - 5] = static_cast<float>(value / 65536.0L);
    else r->angle[field - 8] = static_cast<float>(value * kFromAngleUnitsChr);
  }
}
