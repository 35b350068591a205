#include "script/cell/cell_support.h"

#include <cmath>
#include <cstring>

namespace cell {

SpriteObject* Cell(int32_t id) {
  if (id < 0 || id >= kMainContextId) return nullptr;
  return SpriteObjectTable[id];
}

int32_t TruncSat(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

}  // namespace cell
