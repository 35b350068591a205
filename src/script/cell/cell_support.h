// Helpers shared by the cell commands of this folder.
#pragma once

#include <cstdint>

#include "script/cell/cell.h"

namespace cell {

constexpr int32_t kKeep = INT32_MIN;  // CSrcC's "leave this field"

// Number argument with a default.
inline const char* Num(const char* p, int32_t* v, int32_t def) {
  *v = def;
  return CalcExpression(p, v);
}
// The sprite record of a drawable cell id (0..1499), null when there is none.
SpriteObject* Cell(int32_t id);
inline CellDrawParams* Draw(int32_t id) {
  SpriteObject* o = Cell(id);
  return o ? &o->draw : nullptr;
}
// Float to int toward zero, saturating (NaN gives 0).
int32_t TruncSat(float f);
// The call stack of the running context.
inline int RunningStack() { return CallStackIndex(); }

}  // namespace cell
