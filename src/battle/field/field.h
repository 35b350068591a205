// The field room's header: the sprite sets with their frame tables, the two
// field-placement words of a sprite cell, and what the rooms above read of
// the bound sets.  The unit words it animates
// and draws are named with the others in battle.h.
#pragma once

#include <cstdint>

#include "battle/battle.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"

// One frame of a sprite set, for one facing.
struct SlgFrameEntry {
  int32_t spare0;
  int32_t cellIndex;  // entry of the set's cell table
  int32_t originShiftX, originShiftY;
  int32_t offsetX, offsetY, offsetH;  // world units
  int32_t spare7;
  int32_t flags;  // bit 0 mirror x, bit 1 mirror y, bits 16..23 marks
  int32_t duration;  // ticks
  int32_t next;      // the following frame is this + next + 1; negative loops
};
static_assert(sizeof(SlgFrameEntry) == 44);

constexpr int kSpriteSetSlots = 4096;
constexpr int kSpriteSetFacings = 4, kSpriteSetFrames = 32;
constexpr int32_t kFirstSetTexture = 600, kLastSetTexture = 799;
constexpr int32_t kInterfaceSheet = 780;

// A unit animation's picture and frames.  Made by the set registration,
// owned by the cache; its texture is loaded on binding and evicted when the
// cache's budget is exceeded.
struct SlgSpriteSet {
  int32_t character, animation;
  char picture[260];
  CellRect* cellTable;  // heap copy, with a terminating empty entry after cellCount
  int32_t cellCount;
  int32_t evictionBias;
  float firstFloat;
  float shadowSize;
  int32_t headHeight;  // world units
  SlgFrameEntry frames[kSpriteSetFacings][kSpriteSetFrames];
  int32_t texture;  // 0 = not loaded, else 600..799
  int32_t spare;
  int32_t useCount;
  int32_t age;
  int32_t blocks;  // 128 × 128 blocks its texture counts against the budget
};

// A new set; the cell table's `count` entries are copied.  Null when out of
// memory.
SlgSpriteSet* NewSpriteSet(int32_t character, int32_t animation, const char* picture, const CellRect* table,
                           int32_t count, int32_t evictionBias, float firstFloat, float shadowSize, int32_t headHeight);
// Frees the set's frame copy and the record (not its texture).
void DeleteSpriteSet(SlgSpriteSet* set);

// The eleven words of frame entry (facing & 3, frame & 31) of the set bound
// to a unit, null when none is bound.
const int32_t* UnitFrameEntry(const SlgSystem& sys, int unit, int facing, int frame);
// The head height of the set bound to a unit, 0 when none is bound.
int32_t UnitHeadHeight(const SlgSystem& sys, int32_t unit);

// The cache slot of the set bound to a unit, -1 for none.  The word is open
// to the scripts, so any value is met here.
inline int BoundSetSlot(const SlgUnit& u) {
  const int32_t v = u.words[kUnitSpriteSet];
  return v >= 1 && v <= kSpriteSetSlots ? v - 1 : -1;
}

inline SlgSpriteSet*& SpriteSetSlot(SlgSystem& sys, int i) {
  return reinterpret_cast<SlgSpriteSet*&>(sys.spriteSets[i]);
}
inline SlgSpriteSet* SpriteSetSlot(const SlgSystem& sys, int i) { return static_cast<SlgSpriteSet*>(sys.spriteSets[i]); }

// The two field-placement words of a sprite cell (layer and draw sub-order),
// kept in the record's two spare words.
inline int32_t& CellFieldLayer(SpriteObject& o) { return o.reserved; }
inline int32_t& CellFieldSubOrder(SpriteObject& o) { return o.context.reserved; }

// The unit's body cell shows the frame of its animation for its facing as
// seen through the camera, placed at its drawn position.  With `binding` (a
// new set was bound) the cell takes the set's texture and needs one; without,
// the cell is made visible.  False when nothing was shown.
bool ShowUnitFrame(SlgSystem& sys, int unit, bool binding);
// The alpha level of a unit by its relation to the current unit and to the
// area of effect, 0..255.
int32_t UnitAlphaLevel(const SlgSystem& sys, int unit);

// The sort of the field's draw list: layer, x + y, x, key A, h, key B.
bool SlgDrawEntryBefore(const SlgDrawEntry& a, const SlgDrawEntry& b);

// What the unit markers ask of the battle's definitions and action records:
// the target kind of a skill (1, 2 or other; 0 for a skill out of range),
// and the first target of the current unit's action record (-1 without a
// current unit, an action or a target).
int32_t SlgSkillTargetKind(const SlgSystem& sys, int32_t skill);
int32_t SlgActionTargetUnit(const SlgSystem& sys);
