/*
 * Finds cell records by checked number and passes float conversion on to the shared saturating
 * helper.
 */
#include "script/cell/cell_support.h"

#include <cmath>
#include <cstring>

#include "core/checked.h"

namespace cell {

SpriteObject* Cell(int32_t id) {
  if (id < 0 || id >= kMainContextId) return nullptr;
  return SpriteObjectTable[id];
}

int32_t TruncSat(float f) { return checked::SatInt(f); }

}  // namespace cell
