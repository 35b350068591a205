// Making, freeing and naming cells.
#include "script/cell/cell_support.h"

using namespace cell;

namespace {

// A cell never frees the record its own context is running on: that one is
// only marked and goes at the end of the step.
void EraseOne(int32_t id) {
  const int now = (CurrentContextId < kMainContextId && CurrentContextId == id) ? 0 : 1;
  FreeSpriteObject(id, now);
}

// Going through EraseOne for each id keeps its exception: a cell script that erases everything
// still has its own record only marked.
void EraseAll() {
  for (int32_t id = 0; id < kMainContextId; ++id) EraseOne(id);
}

}  // namespace

void CmdCMake(const char* args) {
  int32_t id, surface, sx, sy, sw, sh, x, y, z, order;
  const char* p = Num(args, &id, -1);
  p = Num(p, &surface, 0);
  p = Num(p, &sx, 0);
  p = Num(p, &sy, 0);
  p = Num(p, &sw, 0);
  p = Num(p, &sh, 0);
  p = Num(p, &x, 0);
  p = Num(p, &y, 0);
  p = Num(p, &z, 0);
  Num(p, &order, 0);
  if (InReplay() || id < 0 || id >= kMainContextId) return;
  SpriteObject* o = AllocSpriteObject(id);
  if (!o) return;
  CellDrawParams& d = o->draw;
  d.srcSurface = surface;
  d.srcX = sx;
  d.srcY = sy;
  d.width = sw;
  d.height = sh;
  d.x = x;
  d.y = y;
  d.z = z;
  d.orderKey = order;
  // From here on come fixed starting values rather than arguments. With visibleCount 0 a new cell
  // stays hidden until CShow or CShowGroup raises it.
  d.positionScale = 1.0f;
  d.originX = d.originY = 0;
  d.blendAmount = 256;
  d.blendMode = 0;
  d.scaleX = d.scaleY = d.scaleZ = 1.0f;
  d.toneStrength = 255;
  d.toneColour = 0;
  d.colourKey = 0x00FFFFFF;
  d.visibleCount = 0;
}

void CmdCErase(const char* args) {
  int32_t id;
  // The default is 0, so an empty argument erases cell 0; clearing all cells takes an explicit
  // negative number.
  Num(args, &id, 0);
  if (InReplay()) return;
  if (id < 0) EraseAll();
  else if (id < kMainContextId) EraseOne(id);
}

void CmdCInit(const char*) {
  if (InReplay()) return;
  EraseAll();
  ActiveContextCount = 0;
}

void CmdCChk(const char* args) {
  int32_t reg, id;
  const char* p = Num(args, &reg, -1);
  Num(p, &id, -1);
  if (InReplay() || reg < 0) return;
  // A negative or empty id asks which context is running. Otherwise the answer is the id itself
  // when it has a record, the main context included, and -1 when it has none.
  int32_t r = -1;
  if (id < 0) r = CurrentContextId;
  else if (id <= kMainContextId && SpriteObjectTable[id]) r = id;
  SetGlobalRegister(reg, r);
}
