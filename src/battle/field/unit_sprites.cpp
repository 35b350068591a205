// The sprites of the battle units: each unit's body, ground shadow, marker
// and attachment cells placed in the field for the next frame, faded by the
// unit's relation to the acting unit and to the area of effect.
#include <cmath>

#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "graphics/placement/placement.h"

using namespace slg;

// Places the sprites of the units that have both a set and a body cell. PlaceUnitSprites walks the
// units: ShowUnitFrame puts the body in cell c, then the shadow, marker and attachment follow in c
// + 1 to c + 3. The body has to come first, because the marker and attachment copy its position.
// SetUnitAnimation also calls ShowUnitFrame, to hand a newly bound texture to the cell. The acting
// unit in turnState[0], its state, skill and action decide the fading and the marker.
int32_t SlgSkillTargetKind(const SlgSystem& sys, int32_t skill) {
  return skill > 0 && skill < 512 ? sys.skills[skill].w[kSkillTargetKindWord] : 0;
}

// Goes from the acting unit to its action slot and the target word there. Slot 0 and target 0 both
// count as none and give -1.
int32_t SlgActionTargetUnit(const SlgSystem& sys) {
  const int cu = sys.turnState[0];
  if (cu < 0 || cu >= kSlgBattleUnits) return -1;
  const int32_t slot = sys.units[cu].words[kUnitActionSlot];
  if (slot <= 0 || slot >= kActionSlots) return -1;
  const int32_t t = sys.actions[slot].w[kActTargets];
  return t >= 1 && t < kSlgBattleUnits ? t : -1;
}

namespace {

SpriteObject* Cell(int32_t id) { return id >= 0 && id < CellCount ? SpriteObjectTable[id] : nullptr; }
// Does no range check, so the id must already have passed through Cell.
int32_t* Locals(int32_t id) { return &LocalRegisters[size_t(id) * kLocalRegisterCount]; }

const SlgSpriteSet* BoundSet(const SlgSystem& sys, const SlgUnit& u) {
  const int slot = BoundSetSlot(u);
  return slot >= 0 && slot < kSpriteSetSlots ? SpriteSetSlot(sys, slot) : nullptr;
}

// A register quotient as a float; a zero divisor counts as 1 so that an
// unset register never makes an infinite scale.
float Quotient(int32_t num, int32_t den) { return float(num) / float(den == 0 ? 1 : den); }

// level × factor / 255, kept to 0..255.
int32_t Faded(int32_t level, int32_t factor) {
  // Multiplied in 64 bits because the factor comes from a script register and may be anything.
  // Level 200 with factor 128 gives 25600 / 255 = 100.
  int64_t v = int64_t(level) * factor / 255;
  return static_cast<int32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void SetBlend(CellDrawParams& c, int32_t amount) {
  c.blendAmount = amount;
  c.blendMode = amount < 255 ? 1 : 0;
}

// Sub-orders within layer 0 are -3 for the shadow, 0 for the body, 1 for the marker and 2 for the
// attachment. Flags are added to those the cell already has.
void InField(SlgSystem& sys, SpriteObject& o, uint32_t flags, int32_t subOrder) {
  o.draw.flags |= flags;
  CellFieldLayer(o) = 0;
  CellFieldSubOrder(o) = subOrder;
  o.draw.clipIndex = 1;
  o.draw.changed = 1;
  sys.fieldRedraw = 1;
}

int ViewFacing(const SlgSystem& sys, int32_t facing) {
  // The factor is 2 / pi, so yaw becomes whole quarter turns, cut towards zero. A yaw of 1.6 gives
  // 1 and turns facing 3 into 0; -1.6 gives -1, which the mask makes 3.
  const int32_t q = FloatToInt(std::trunc(sys.view.yaw * 0.63661975f));
  return ((facing & 3) + (q & 3)) % 4;
}

bool InArea(const SlgSystem& sys, const SlgUnit& u) { return sys.IsFootprintOccupied(u, sys.area.cell) != 0; }

}  // namespace

// alphaLevels holds pairs of outside and inside the area: 0 and 1 for the acting unit, 2 and 3 for
// its friends, 4 and 5 for the rest. Without a valid acting unit, the last pair serves for units
// other than turnState[0].
int32_t UnitAlphaLevel(const SlgSystem& sys, int unit) {
  const SlgUnit& u = sys.units[unit];
  const int cu = sys.turnState[0];
  const int inside = InArea(sys, u) ? 1 : 0;
  if (unit == cu) return sys.alphaLevels[inside];
  if (cu >= 0 && cu < kSlgBattleUnits && Friends(sys.units[cu], u)) return sys.alphaLevels[2 + inside];
  return sys.alphaLevels[4 + inside];
}

bool ShowUnitFrame(SlgSystem& sys, int unit, bool binding) {
  SlgUnit& u = sys.units[unit];
  int32_t* w = u.words;
  const SlgSpriteSet* s = BoundSet(sys, u);
  const int32_t c = w[kUnitBodyCell];
  SpriteObject* o = Cell(c);
  if (!s || !o) return false;
  CellDrawParams& d = o->draw;
  if (binding) {
    // A set whose picture did not load leaves the cell as it was.
    if (s->texture <= 0) return false;
    d.srcSurface = s->texture;
  }
  const int n = w[kUnitFrame] & 31;
  const int vf = ViewFacing(sys, w[kUnitFacing]);
  w[kUnitViewFacing] = vf;
  // The true facing places the body; the facing seen through the camera
  // picks its picture.
  const SlgFrameEntry& at = s->frames[w[kUnitFacing] & 3][n];
  const SlgFrameEntry& e = s->frames[vf][n];
  w[kUnitDrawnX] = WrapAdd(w[kUnitWorldX], at.offsetX);
  w[kUnitDrawnY] = WrapAdd(w[kUnitWorldY], at.offsetY);
  w[kUnitDrawnH] = WrapAdd(w[kUnitWorldH], at.offsetH);
  // The field has height on y and the map's Y, negated, on z, all times 10: a drawn position of X
  // 480, Y 96, H 32 becomes 4800, 320, -960.
  d.x = WrapMul(w[kUnitDrawnX], 10);
  d.y = WrapMul(w[kUnitDrawnH], 10);
  d.z = WrapMul(WrapSub(0, w[kUnitDrawnY]), 10);
  SetCellFromCellTable(c, e.cellIndex, -1);
  // Added to the origin that stands after SetCellFromCellTable, so the two steps must keep this
  // order.
  d.originX = WrapAdd(d.originX, e.originShiftX);
  d.originY = WrapAdd(d.originY, e.originShiftY);
  const int32_t* L = Locals(c);
  // Registers 10 to 12 over register 13 are the scales, so 3 over 2 gives 1.5. Register 14 is the
  // cell's own fade. PlaceUnitCells starts them at 1 and 255, which changes nothing.
  d.scaleX = Quotient(L[10], L[13]);
  d.scaleY = Quotient(L[11], L[13]);
  d.scaleZ = Quotient(L[12], L[13]);
  // The frame's mirror bits set the sign; a script's own mirroring is not
  // flipped twice.
  d.scaleX = (e.flags & 1) ? -std::fabs(d.scaleX) : std::fabs(d.scaleX);
  d.scaleY = (e.flags & 2) ? -std::fabs(d.scaleY) : std::fabs(d.scaleY);
  SetBlend(d, Faded(UnitAlphaLevel(sys, unit), L[14]));
  // PlaceUnitSprites has just zeroed the count and relies on this to show the body; a binding
  // leaves visibility as it was.
  if (!binding) d.visibleCount = 1;
  d.colourKey = 0xFF00FF00u;
  InField(sys, *o, 0x0A, 0);
  return true;
}

int32_t SlgSystem::PlaceUnitSprites() {
  const int cu = turnState[0];
  const bool hasCurrent = cu >= 0 && cu < kSlgBattleUnits;
  const int32_t state = hasCurrent ? units[cu].words[kUnitState] : 0;
  const int32_t kind = hasCurrent ? SlgSkillTargetKind(*this, units[cu].words[kUnitSkill]) : 0;
  const int32_t target = SlgActionTargetUnit(*this);
  // Steps every 16 ticks through 0 to 3: clock 40 gives 2, so the acting unit shows entry 72 of
  // the 70 group.
  const int32_t blink = (fieldClock >> 4) & 3;
  for (int i = 0; i < kSlgBattleUnits; ++i) {
    SlgUnit& u = units[i];
    const SlgSpriteSet* s = BoundSet(*this, u);
    const int32_t c = u.words[kUnitBodyCell];
    SpriteObject* body = Cell(c);
    if (!s || !body) continue;
    const bool shown = Present(u);
    const bool bodies = shown && !(stateFlags & 0x1000000);
    const int32_t alpha = UnitAlphaLevel(*this, i);

    // Hidden first, so a unit that is absent or switched off by 0x1000000 does not keep last
    // frame's picture.
    body->draw.visibleCount = 0;
    if (bodies) ShowUnitFrame(*this, i, false);

    if (SpriteObject* shadow = Cell(c + 1)) {
      CellDrawParams& d = shadow->draw;
      d.visibleCount = 0;
      const SlgFrameEntry& f = s->frames[u.words[kUnitFacing] & 3][u.words[kUnitFrame] & 31];
      // The factor is 1 / 96, so a body lifted by 96 has a shadow of half size. In projection mode
      // 1 a camera at distance 1200 halves it again.
      double size = double(s->shadowSize) / (double(f.offsetH) * 0.010416667 + 1.0);
      if (CameraProjectionMode == 1) size *= 600.0 / double(view.distance);
      // A frame that lifts the body below the ground or a camera at distance
      // 0 has no shadow size: the shadow stays hidden.
      if (bodies && std::isfinite(size)) {
        d.x = WrapMul(WrapAdd(u.words[kUnitWorldX], f.offsetX), 10);
        // Uses the unit's height without the frame's lift, so the shadow stays on the ground under
        // a raised body; the added 1 sets it just above the ground.
        d.y = WrapAdd(WrapMul(u.words[kUnitWorldH], 10), 1);
        d.z = WrapMul(WrapSub(0, WrapAdd(f.offsetY, u.words[kUnitWorldY])), 10);
        const int32_t* L = Locals(c + 1);
        const double den = L[13] == 0 ? 1.0 : L[13];
        d.scaleX = static_cast<float>(L[10] * size / den * 600.0);
        d.scaleY = static_cast<float>(L[11] * size / den * 300.0);
        d.scaleZ = 1.0f;
        SetBlend(d, Faded(alpha, L[14]));
        d.visibleCount = 1;
        InField(*this, *shadow, 0x08, -3);
      }
    }

    if (SpriteObject* marker = Cell(c + 2)) {
      CellDrawParams& d = marker->draw;
      d.visibleCount = 0;
      int32_t entry = -1;
      if (shown && !(stateFlags & 0x2000000) && hasCurrent) {
        const bool self = i == cu;
        const bool pointed = i == cursorUnit;
        if (state >= 0x100 && state <= 0x10f) {
          entry = self ? 70 + blink : pointed ? 100 : -1;
        } else if (state == 0x110 || state == 0x120) {
          entry = self ? 70 + blink : i == target ? 100 : -1;
        } else if (state == 0x300) {
          // In this state the entry depends on the area and the skill's target kind. With kind 1,
          // the acting unit inside gets 80 to 83 and another unit inside gets 110. Outside, only
          // the acting unit and the one under the cursor are marked.
          const bool inside = InArea(*this, u);
          if (self)
            entry = !inside ? 70 + blink : kind == 1 ? 80 + blink : kind == 2 ? 90 + blink : 70 + blink;
          else if (inside)
            entry = kind == 1 ? 110 : kind == 2 ? 120 : 100;
          else if (pointed)
            entry = 100;
        }
      }
      if (entry >= 0) {
        SetCellFromCellTable(c + 2, entry, -1);
        d.x = body->draw.x;
        d.y = WrapAdd(body->draw.y, WrapMul(s->headHeight, 10));
        d.z = body->draw.z;
        // Takes the unit's level directly, without the register fade used for the body and shadow,
        // so it has to be clamped here.
        SetBlend(d, alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
        d.visibleCount = 1;
        InField(*this, *marker, 0x08, 1);
      }
    }

    if (SpriteObject* attachment = Cell(c + 3)) {
      CellDrawParams& d = attachment->draw;
      d.x = body->draw.x;
      // Sits 20 height units below the marker's place. Its visibleCount is left alone, so this
      // loop moves the attachment but neither shows nor hides it.
      d.y = WrapAdd(body->draw.y, WrapMul(WrapSub(s->headHeight, 20), 10));
      d.z = body->draw.z;
      InField(*this, *attachment, 0x08, 2);
    }
  }

  return 0;
}
