// The tick step that makes each text window follow its sprite: the sprite's
// screen position and visibility go into the window's text group.
#include <cstring>

#include "script/textwin/textwin.h"
#include "shell/core/checked.h"

TextWindowFieldViewHook TextWindowFieldViewSource = nullptr;
void (*TextWindowScreenSize)(int* width, int* height) = nullptr;

namespace {

struct Vec4 {
  float x, y, z, w;
};

Vec4 Transform(const Vec4& p, const float m[16]) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + p.w * m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + p.w * m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + p.w * m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + p.w * m[15]};
}

void Identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void CellMatrices(int32_t cellId, DrawMatrices* out) {
  if (CellMatricesHook) {
    CellMatricesHook(cellId, out->world, out->view, out->projection);
    return;
  }
  Identity(out->world);
  Identity(out->view);
  Identity(out->projection);
}

Vec4 Project(const Vec4& p, const DrawMatrices& m) {
  return Transform(Transform(Transform(p, m.world), m.view), m.projection);
}

// A zero w would make the position infinite; such a point has no place on
// the screen, so it is put at the centre of the projection.
float Over(float a, float w) { return w != 0.0f ? a / w : 0.0f; }

void ScreenPlacedPosition(const CellDrawParams& c, const DrawMatrices& m, float* sx, float* sy) {
  const Vec4 p = Project({0, 0, 0, 1}, m);
  *sx = static_cast<float>(c.x) * c.positionScale - static_cast<float>(c.originX) * c.scaleX + Over(p.x, p.w);
  *sy = static_cast<float>(c.y) * c.positionScale - static_cast<float>(c.originY) * c.scaleY +
        Over(p.y, p.w) / 1.3333334f;
}

// Field units of the camera target: six hundred to one, rounded away from
// zero below it; saturating at the int range, so the sums below stay inside 64 bits.
int64_t FieldUnits(float v) {
  if (v >= 0) return checked::SatInt(v * 600.0f);
  return -int64_t{checked::SatInt(-v * 600.0f + 0.99999899f)};
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace

void PlaceCellOnField(const TextWindowFieldView& v, CellDrawParams* c) {
  const int64_t X = int64_t{c->x / 10} - FieldUnits(v.targetX);
  const int64_t Z = FieldUnits(v.targetZ) - c->z / 10;
  const int64_t Y = int64_t{c->y / 10} - FieldUnits(v.targetY);
  const int64_t halfW = v.tileWidth / 2, halfH = v.tileHeight / 2, thirdH = v.tileHeight / 3;
  c->x = checked::Sat32(v.originX + FloorDiv(halfW * X, 48) - FloorDiv(halfW * Z, 48));
  c->y = checked::Sat32(v.originY + FloorDiv(halfH * X, 48) + FloorDiv(halfH * Z, 48) - FloorDiv(thirdH * Y, 16));
  c->z = 0;
  c->orderKey = 0;
  c->positionScale = 1.0f;
  c->flags |= 0x10000;
}

void TextWindowScreenPosition(int32_t cellId, const CellDrawParams& cell, float* sx, float* sy) {
  const uint32_t flags = cell.flags;
  DrawMatrices m;
  if ((flags & 0x8000) || (flags & 0x10000)) {
    CellMatrices(cellId, &m);
    const Vec4 p = Project({0, 0, 0, 1}, m);
    if ((flags & 0x8000) && (flags & 0x10000)) {
      *sx = Over(p.x, p.w);
      *sy = Over(p.y, p.w);
    } else if (flags & 0x8000) {
      *sx = (Over(p.x, p.w) + 1.0f) * 400.0f;
      *sy = 300.0f - Over(p.y, p.w) * 300.0f;
    } else {
      ScreenPlacedPosition(cell, m, sx, sy);
    }
    return;
  }
  TextWindowFieldView field;
  if ((flags & 0x8) && TextWindowFieldViewSource && TextWindowFieldViewSource(&field)) {
    CellDrawParams copy = cell;
    PlaceCellOnField(field, &copy);
    // The placement reads the record by its id: the copy stands in for the
    // cell while its matrices are made, and the cell is put back at once.
    CellDrawParams* live = LookupCell(cellId);
    if (live) {
      const CellDrawParams saved = *live;
      *live = copy;
      CellMatrices(cellId, &m);
      *live = saved;
    } else {
      CellMatrices(cellId, &m);
    }
    ScreenPlacedPosition(copy, m, sx, sy);
    return;
  }
  int width = 800, height = 600;
  if (TextWindowScreenSize) TextWindowScreenSize(&width, &height);
  const float halfW = static_cast<float>(width / 2), halfH = static_cast<float>(height / 2);
  CellMatrices(cellId, &m);
  float e = 1.0f;
  if (flags & 0x200000) {
    const Vec4 p = Transform(Transform({0, 0, 0, 1}, m.world), m.view);
    const Vec4 q = Transform({1, 1, p.z, p.w}, m.projection);
    const float span = Over(q.x, q.w) * halfW;
    e = span != 0.0f ? 1.0f / span : 1.0f;
  }
  const Vec4 v = Project({-static_cast<float>(cell.originX) * cell.scaleX * e,
                          static_cast<float>(cell.originY) * cell.scaleY * e, 0, 1},
                         m);
  *sx = halfW + Over(v.x, v.w) * halfW;
  *sy = halfH - Over(v.y, v.w) * halfH;
}

void FollowTextWindows() {
  GlyphTextRenderer* r = TheGlyphTextRenderer;
  if (!r || !r->groups) return;
  for (int k = 0; k < kTextWindowCount && k < static_cast<int>(r->groupCount); ++k) {
    const int32_t id = TextWindowTable[k].boundCell;
    if (id <= 0) continue;
    const CellDrawParams* cell = LookupSpriteCell(id);
    if (!cell) continue;
    TextGroup& g = r->groups[k];
    if (cell->visibleCount <= 0) {
      g.stateFlags |= kGroupHidden;
      continue;
    }
    float sx = 0, sy = 0;
    TextWindowScreenPosition(id, *cell, &sx, &sy);
    g.positionX = sx;
    g.positionY = sy;
    g.width = static_cast<float>(cell->width) * cell->scaleX;
    g.height = static_cast<float>(cell->height) * cell->scaleY;
    g.stateFlags &= ~kGroupHidden;
  }
}

void InstallTextWindows() {
  ResetTextWindows();
  TheScriptTickHooks.followTextWindows = FollowTextWindows;
  GlyphWindowForSprite = TextWindowForSprite;
}
