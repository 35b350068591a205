// The field renderer: the scene's draw list sorted back to front and drawn
// into the frame through the ordinary cell drawing, the scenery and the
// highlights on one scratch drawing record.
#include <algorithm>
#include <cstring>

#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "raster/battlefx/battlefx.h"

using namespace slg;

namespace {

// Filled for each scenery and highlight entry and drawn at once.  It is no
// cell of the sprite table, so nothing else ever draws or changes it.
CellDrawParams Scratch;

CellDrawParams& ResetScratch() {
  std::memset(&Scratch, 0, sizeof(Scratch));
  Scratch.destSurface = BackBufferSlot;
  Scratch.scaleX = Scratch.scaleY = Scratch.scaleZ = 1.0f;
  Scratch.visibleCount = 1;
  Scratch.changed = 1;
  Scratch.clipIndex = 1;
  Scratch.positionScale = 1.0f;
  return Scratch;
}

// A field cell drawn at a screen point, flat and unscaled in depth.
void DrawCellAt(int32_t id, CellDrawParams* c, const int32_t* point) {
  c->x = point[0];
  c->y = point[1];
  c->z = 0;
  c->orderKey = 0;
  c->positionScale = 1.0f;
  DrawCell(BackBufferSlot, id, nullptr);
}

float FloatOf(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

}  // namespace

int SlgSystem::RenderField() {
  if (!device || (!FullRedrawFlag && !fieldRedraw)) return 0;
  // A field cell that hosts the field itself would draw it again inside
  // this draw: the inner call draws nothing.
  if (fieldRendering) return 0;
  fieldRendering = 1;
  const int n = drawCount < 0 ? 0 : (drawCount > kDrawListMax ? kDrawListMax : drawCount);
  for (int i = 0; i < n; ++i) drawSorted[i] = &drawList[i];
  std::sort(drawSorted, drawSorted + n, [](const SlgDrawEntry* a, const SlgDrawEntry* b) {
    if (SlgDrawEntryBefore(*a, *b)) return true;
    if (SlgDrawEntryBefore(*b, *a)) return false;
    return a < b;  // list order among equals, so that frames repeat
  });

  int drawn = 0;
  int32_t p[5];
  for (int i = 0; i < n; ++i) {
    const SlgDrawEntry& e = *drawSorted[i];
    switch (e.type) {
      case 16: {
        CellDrawParams* c = LookupCell(e.subject);
        if (!c) continue;
        DrawCell(c->destSurface, e.subject, nullptr);
        break;
      }
      case 17:
      case 18:
      case 19: {
        CellDrawParams* c = LookupCell(e.subject);
        if (!c || e.partner < 0 || e.partner >= kSlgBattleUnits) continue;
        const int32_t* w = units[e.partner].words;
        if (e.type == 17)
          ProjectToScreen(p, w[kUnitDrawnX], w[kUnitDrawnY], w[kUnitDrawnH]);
        else if (e.type == 18)
          ProjectToScreen(p, w[kUnitWorldX], w[kUnitWorldY], w[kUnitWorldH]);
        else
          ProjectToScreen(p, WrapMul(w[kUnitCellX], 48), WrapMul(w[kUnitCellY], 48), WrapMul(w[kUnitHeight], 16));
        DrawCellAt(e.subject, c, p);
        break;
      }
      case 20: {
        CellDrawParams* c = LookupCell(e.subject);
        if (!c) continue;
        const CellDrawParams saved = *c;
        ProjectToScreen(p, c->x / 10, -(c->z / 10), c->y / 10);
        DrawCellAt(e.subject, c, p);
        *c = saved;
        break;
      }
      case 32:
      case 33: {
        if (e.subject < 0 || e.subject >= 1024) continue;
        const int32_t* f = mapObjects[e.subject].f;
        if (f[2] < 0 || f[2] > 15) continue;
        CellDrawParams& s = ResetScratch();
        s.srcSurface = mapSurfaces[f[2]].surface;
        s.flags = static_cast<uint32_t>(f[9]);
        s.srcX = f[3];
        s.srcY = f[4];
        s.width = f[5];
        s.height = f[6];
        s.originX = f[7];
        s.originY = f[8];
        s.x = f[25];
        s.y = f[26];
        s.z = f[27];
        s.orderKey = f[28];
        s.positionScale = FloatOf(f[29]);
        s.toneStrength = f[12];
        s.blendAmount = f[10];
        s.blendMode = f[11];
        s.toneColour = static_cast<uint32_t>(f[13]);
        s.colourKey = static_cast<uint32_t>(f[14]);
        if (e.type == 33) {
          s.effect = 33 + 1;
          s.work[0] = e.partner;
        }
        DrawCellRecord(BackBufferSlot, &s, nullptr);
        break;
      }
      case 48: {
        CellDrawParams& s = ResetScratch();
        s.flags = 0x30300;
        s.width = iso.tileWidth - 1;
        s.height = iso.tileHeight - 1;
        s.originX = iso.tileWidth / 2 - 1;
        s.originY = iso.tileHeight / 2 - 1;
        s.effect = 32 + 1;
        s.blendAmount = 255;
        s.toneColour = static_cast<uint32_t>(e.subject);
        ProjectToScreen(p, e.drawX, e.drawY, e.drawH);
        s.x = p[0];
        s.y = p[1];
        DrawCellRecord(BackBufferSlot, &s, nullptr);
        break;
      }
      case 64: {
        CellDrawParams& s = ResetScratch();
        s.srcSurface = kInterfaceSheet;
        s.flags = 0x30300;
        s.srcX = 644;
        s.srcY = 282;
        s.width = 72;
        s.height = 36;
        s.originX = 35;
        s.originY = 17;
        s.toneStrength = e.subject;
        s.blendAmount = 255;
        s.toneColour = 0xFF000000u;
        s.colourKey = 0xFF00FF00u;
        ProjectToScreen(p, e.drawX, e.drawY, e.drawH);
        s.x = p[0];
        s.y = p[1];
        DrawCellRecord(BackBufferSlot, &s, nullptr);
        break;
      }
      default: continue;
    }
    ++drawn;
  }
  fieldRedraw = 0;
  fieldRendering = 0;
  return drawn;
}

void InstallBattleFieldEffects() {
  BattleFieldRenderHook = []() -> int32_t {
    // The host cell is drawn because the frame's cells are being drawn
    // again over the last frame: the field is drawn with them, or it would
    // vanish under what lies below it.
    if (!SlgSystemInstance) return 0;
    SlgSystemInstance->fieldRedraw = 1;
    SlgSystemInstance->RenderField();
    return 1;
  };
  BattleRegionHook = [](int32_t object, BattleRegion* out) {
    const SlgSystem* sys = SlgSystemInstance;
    if (!sys || object < 0 || object >= 1024) return false;
    const int32_t* f = sys->mapObjects[object].f;
    if (f[2] < 0 || f[2] > 15) return false;
    *out = {sys->mapSurfaces[f[2]].surface, f[3], f[4], f[5], f[6], f[7], f[8], f[25], f[26]};
    return true;
  };
}
