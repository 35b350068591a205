// Where a cell is drawn and how big: position, source rectangle and origin,
// scale and rotation.
#include <bit>

#include "script/cell/cell_support.h"

using namespace cell;

namespace {

// Callers check den for zero first. Both numbers become floats before the division, so 3 and 2
// give 1.5.
float Ratio(int32_t num, int32_t den) { return static_cast<float>(num) / static_cast<float>(den); }

// The scale as a 16.16 number, the default of CReductXY and CReductR.
int32_t Fixed(float scale) { return TruncSat(scale * 65536.0f); }

// CPos and CPosM: position scale := numerator / denominator when both are given.
void SetPositionScale(CellDrawParams* d, int32_t num, int32_t den) {
  if (num != 0 && den != 0) d->positionScale = Ratio(num, den);
}

}  // namespace

void CmdCPos(const char* args) {
  int32_t id;
  const char* p = Num(args, &id, -1);
  CellDrawParams* d = Draw(id);
  // Starting from the cell's present values makes an empty argument mean "leave as is". Without a
  // cell the zeros only serve to read the arguments through.
  int32_t x = d ? d->x : 0, y = d ? d->y : 0, z = d ? d->z : 0, order = d ? d->orderKey : 0, num, den;
  p = CalcExpression(p, &x);
  p = CalcExpression(p, &y);
  p = CalcExpression(p, &z);
  p = CalcExpression(p, &order);
  p = Num(p, &num, 0);
  Num(p, &den, 0);
  if (InReplay() || !d) return;
  const float oldScale = d->positionScale;
  // Must be worked out before the fields are overwritten below, or it would always be false.
  const bool differs = x != d->x || y != d->y || z != d->z || order != d->orderKey;
  d->x = x;
  d->y = y;
  d->z = z;
  d->orderKey = order;
  SetPositionScale(d, num, den);
  // A hidden cell is moved without being marked. The scales are compared by their bits, so even a
  // NaN counts as equal to itself.
  if (d->visibleCount > 0 && (differs || std::bit_cast<uint32_t>(oldScale) != std::bit_cast<uint32_t>(d->positionScale)))
    d->changed = 1;
}

void CmdCPosM(const char* args) {
  int32_t id, mask;
  const char* p = Num(args, &id, -1);
  p = Num(p, &mask, 0);
  CellDrawParams* d = Draw(id);
  int32_t v[4] = {d ? d->x : 0, d ? d->y : 0, d ? d->z : 0, d ? d->orderKey : 0}, num, den;
  for (int32_t& e : v) p = CalcExpression(p, &e);
  p = Num(p, &num, 0);
  Num(p, &den, 0);
  if (InReplay() || !d) return;
  if (d->visibleCount > 0) d->changed = 1;
  int32_t* field[4] = {&d->x, &d->y, &d->z, &d->orderKey};
  // Mask bits 0 to 3 replace x, y, z and the order key; bits 4 to 7 add to them. With x 10, y 20,
  // mask 0x21 and values 5 and 7, x becomes 5 and y becomes 27.
  for (int i = 0; i < 4; ++i)
    if (mask & (1 << i)) *field[i] = v[i];
  // This pass runs second, so a field with both bits set gets its value twice: mask 0x11 and 5
  // give x = 10. An empty argument holds the field's old value, so an add bit alone doubles the
  // field. The unsigned sum wraps instead of overflowing.
  for (int i = 0; i < 4; ++i)
    if (mask & (0x10 << i))
      *field[i] = static_cast<int32_t>(static_cast<uint32_t>(*field[i]) + static_cast<uint32_t>(v[i]));
  SetPositionScale(d, num, den);
}

void CmdCSrcC(const char* args) {
  int32_t id, v[6];
  const char* p = Num(args, &id, -1);
  // kKeep marks an empty argument, which leaves 0 usable as a real coordinate or size.
  for (int32_t& e : v) p = Num(p, &e, kKeep);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  int32_t* field[6] = {&d->srcX, &d->srcY, &d->width, &d->height, &d->originX, &d->originY};
  bool changed = false;
  for (int i = 0; i < 6; ++i) {
    if (v[i] == kKeep || *field[i] == v[i]) continue;
    *field[i] = v[i];
    changed = true;
  }
  if (changed) d->changed = 1;
}

void CmdCReduct(const char* args) {
  int32_t id, value, den;
  const char* p = Num(args, &id, -1);
  p = Num(p, &value, 65536);
  Num(p, &den, 65536);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  // A zero denominator keeps the scale rather than making it infinite.
  if (den != 0) d->scaleX = d->scaleY = d->scaleZ = Ratio(value, den);
  d->changed = 1;
}

namespace {

// The x, y and z values of the per-axis scale commands (an empty one keeps
// the cell's scale as 16.16) and the denominator (65536 when empty).
void ReadAxisScales(const char* p, const CellDrawParams* d, int32_t v[3], int32_t* den) {
  // A scale of 1.5 is read back as 98304, which over the default 65536 is 1.5 again. With another
  // denominator an empty axis does change: over 32768 it becomes 3.0.
  v[0] = d ? Fixed(d->scaleX) : 0, v[1] = d ? Fixed(d->scaleY) : 0, v[2] = d ? Fixed(d->scaleZ) : 0;
  for (int i = 0; i < 3; ++i) p = CalcExpression(p, &v[i]);
  Num(p, den, 65536);
}

}  // namespace

void CmdCReductXY(const char* args) {
  int32_t id, v[3], den;
  const char* p = Num(args, &id, -1);
  CellDrawParams* d = Draw(id);
  ReadAxisScales(p, d, v, &den);
  if (InReplay() || !d) return;
  if (den != 0) {
    d->scaleX = Ratio(v[0], den);
    d->scaleY = Ratio(v[1], den);
    d->scaleZ = Ratio(v[2], den);
  }
  d->changed = 1;
}

void CmdCReductR(const char* args) {
  int32_t id, f[3];
  const char* p = Num(args, &id, -1);
  // The factors arrive as the bit patterns of floats held in integers; the default is the pattern
  // of 1.0. They come before the axis values in the argument list, so they must be read first.
  p = Num(p, &f[0], 0x3F800000);
  p = Num(p, &f[1], 0x3F800000);
  p = Num(p, &f[2], 0x3F800000);
  CellDrawParams* d = Draw(id);
  int32_t v[3], den;
  ReadAxisScales(p, d, v, &den);
  if (InReplay() || !d) return;
  if (den != 0) {
    float* scale[3] = {&d->scaleX, &d->scaleY, &d->scaleZ};
    for (int i = 0; i < 3; ++i)
      *scale[i] = static_cast<float>(v[i]) * std::bit_cast<float>(f[i]) / static_cast<float>(den);
  }
  d->changed = 1;
}

void CmdCRotate(const char* args) {
  int32_t id, flags, v[3], reg[3];
  const char* p = Num(args, &id, -1);
  p = Num(p, &flags, 0);
  for (int32_t& e : v) p = Num(p, &e, 0);
  for (int32_t& e : reg) p = Num(p, &e, -1);
  CellDrawParams* d = Draw(id);
  if (InReplay() || !d) return;
  int32_t* rot[3] = {&d->rotationX, &d->rotationY, &d->rotationZ};
  for (int i = 0; i < 3; ++i) {
    // Flag bits 0 to 2 choose, per axis, adding to the angle over replacing it. With flags 2 only
    // y turns further, while x and z take their arguments, which are 0 when empty.
    if (flags & (1 << i)) *rot[i] = static_cast<int32_t>(static_cast<uint32_t>(*rot[i]) + static_cast<uint32_t>(v[i]));
    else *rot[i] = v[i];
    // Reports the angle after the change; a register left empty is -1 and gets nothing.
    if (reg[i] >= 0) SetGlobalRegister(reg[i], *rot[i]);
  }
}
