// The sprite-set cache: sets registered by the scripts, their pictures
// loaded into the cache surfaces on binding and evicted, least recently bound
// first, when the texture budget is exceeded; and the binding of a unit to a
// set with the frame its body cell shows.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "graphics/picture/picture.h"
#include "core/core.h"

using namespace slg;

namespace {

// Keeps up to kSpriteSetSlots sprite sets, keyed by character and animation, and shares a limited
// number of texture blocks among them. A unit stores its set as slot + 1, with 0 for none, while
// the set counts its users in useCount. SetUnitAnimation releases the old set, binds the new one,
// loads its picture if needed, may evict another and then has ShowUnitFrame set up the body cell.
// Replacing or dropping a set must first clear the units that point at it, and textureBlocksUsed
// has to follow each picture loaded or freed.
bool SlotLoaded(int32_t number) {
  const SurfaceSlot* s = GetSurfaceSlot(number);
  return s && (s->texture || s->surface);
}

// Eviction order: bound sets, unbound sets with a texture, unbound sets
// without one, empty slots; within a group by age + bias, then slot.
int Group(const SlgSpriteSet* s) {
  if (!s) return 3;
  if (s->useCount > 0) return 0;
  return s->texture != 0 ? 1 : 2;
}

void FreeTexture(SlgSystem& sys, SlgSpriteSet& s) {
  // The slot may have been emptied elsewhere, so it is freed only when loaded; the blocks are
  // given back either way, because the set was still charged for them.
  if (s.texture > 0 && SlotLoaded(s.texture)) FreeSurfaceSlot(s.texture);
  if (s.texture != 0) sys.textureBlocksUsed -= s.blocks;
  s.texture = 0;
  s.blocks = 0;
}

// Clears the units' words without touching useCount, which suits callers that delete the set right
// after.
void Unbind(SlgSystem& sys, int slot) {
  for (SlgUnit& u : sys.units)
    if (u.words[kUnitSpriteSet] == slot + 1) u.words[kUnitSpriteSet] = 0;
}

}  // namespace

SlgSpriteSet* NewSpriteSet(int32_t character, int32_t animation, const char* picture, const CellRect* table,
                           int32_t count, int32_t evictionBias, float firstFloat, float shadowSize,
                           int32_t headHeight) {
  // The zeroed block starts the set with no texture, no users and empty frames. If the table copy
  // fails below, the set is still returned, with a null table and a count of 0.
  auto* s = static_cast<SlgSpriteSet*>(std::calloc(1, sizeof(SlgSpriteSet)));
  if (!s) return nullptr;
  s->character = character;
  s->animation = animation;
  CopyWholeChars(s->picture, sizeof(s->picture), picture);
  if (table && count > 0 && count <= (1 << 16)) {
    // One more, empty, entry ends the table wherever the copy is handed on.
    s->cellTable = static_cast<CellRect*>(std::calloc(size_t(count) + 1, sizeof(CellRect)));
    if (s->cellTable) {
      std::memcpy(s->cellTable, table, sizeof(CellRect) * size_t(count));
      s->cellCount = count;
    }
  }
  s->evictionBias = evictionBias;
  s->firstFloat = firstFloat;
  s->shadowSize = shadowSize;
  s->headHeight = headHeight;
  return s;
}

void DeleteSpriteSet(SlgSpriteSet* s) {
  if (!s) return;
  std::free(s->cellTable);
  std::free(s);
}

// At most one slot can match, because StoreSpriteSet replaces a set with the same pair instead of
// adding a second.
int SlgSystem::FindSpriteSet(int32_t character, int32_t animation) const {
  for (int i = 0; i < kSpriteSetSlots; ++i)
    if (const SlgSpriteSet* s = SpriteSetSlot(*this, i); s && s->character == character && s->animation == animation)
      return i;
  return -1;
}

// Takes ownership of the set: it ends up in a slot, or is deleted when no slot is free, so the
// caller must not use the pointer after a result of -1.
int SlgSystem::StoreSpriteSet(void* p) {
  auto* set = static_cast<SlgSpriteSet*>(p);
  if (!set) return -1;
  int slot = FindSpriteSet(set->character, set->animation);
  if (slot >= 0) {
    // Units bound to the old record would keep a dangling set: they are
    // unbound, and its picture goes with it.
    SlgSpriteSet* old = SpriteSetSlot(*this, slot);
    Unbind(*this, slot);
    FreeTexture(*this, *old);
    DeleteSpriteSet(old);
  } else {
    for (int i = 0; i < kSpriteSetSlots && slot < 0; ++i)
      if (!SpriteSetSlot(*this, i)) slot = i;
  }
  if (slot < 0) {
    DeleteSpriteSet(set);
    return -1;
  }
  SpriteSetSlot(*this, slot) = set;
  return slot;
}

void SlgSystem::ResetSpriteSetCache() {
  for (int i = 0; i < kSpriteSetSlots; ++i) {
    SlgSpriteSet*& s = SpriteSetSlot(*this, i);
    if (!s) continue;
    FreeTexture(*this, *s);
    DeleteSpriteSet(s);
    s = nullptr;
  }
  // With the sets gone, a slot number left in a unit would later bind it to whichever set is
  // stored there next.
  for (SlgUnit& u : units) u.words[kUnitSpriteSet] = 0;
  textureBlocksUsed = 0;
}

// Drops the texture numbers without freeing any surface slot, and keeps the sets and their
// bindings. A texture of 0 makes the next SetUnitAnimation load the picture again.
void SlgSystem::ForgetSpriteSetTextures() {
  for (int i = 0; i < kSpriteSetSlots; ++i)
    if (SlgSpriteSet* s = SpriteSetSlot(*this, i)) {
      s->texture = 0;
      s->blocks = 0;
    }
  textureBlocksUsed = 0;
}

void SlgSystem::UnbindSpriteSet(int unit) {
  if (unit < 0 || unit >= kSlgBattleUnits) return;
  SlgUnit& u = units[unit];
  const int old = BoundSetSlot(u);
  if (old >= 0 && old < kSpriteSetSlots)
    if (SlgSpriteSet* o = SpriteSetSlot(*this, old); o && o->useCount > 0) {
      --o->useCount;
      // Age restarts on release, so it measures the bindings made since the set was last in use.
      o->age = 0;
    }
  u.words[kUnitSpriteSet] = 0;
}

int SlgSystem::SetUnitAnimation(int unit, int32_t character, int32_t animation, int32_t facing) {
  if (unit < 0 || unit >= kSlgBattleUnits) return 0;
  SlgUnit& u = units[unit];
  int32_t* w = u.words;
  const int slot = FindSpriteSet(character, animation);
  // Animation 0 is accepted without a set: the unit lets go of its old one, takes the facing and
  // returns 1 unbound. Any other missing animation returns before the unit is changed.
  if (slot < 0 && animation != 0) return 0;
  // Released before the new count is taken, so binding the same set again moves useCount from 1 to
  // 0 and back to 1 instead of letting it grow.
  UnbindSpriteSet(unit);
  w[kUnitAnimation] = animation;
  w[kUnitFacing] = facing & 3;
  if (slot < 0) return 1;

  SlgSpriteSet& s = *SpriteSetSlot(*this, slot);
  w[kUnitSpriteSet] = slot + 1;
  w[kUnitAnimTicks] = w[kUnitFrame] = w[kUnitFrameTicks] = w[kUnitLoops] = 0;
  // One binding ages the sets that have a texture by one step; the set just bound then goes back
  // to 0.
  for (int i = 0; i < kSpriteSetSlots; ++i)
    if (SlgSpriteSet* o = SpriteSetSlot(*this, i); o && o->texture != 0) o->age = WrapAdd(o->age, 1);
  ++s.useCount;
  s.age = 0;

  if (s.texture >= 0) {
    // The surface slot was emptied behind the cache: the stale charge is taken back first, or the
    // reload below would count the blocks twice.
    if (s.texture != 0 && !SlotLoaded(s.texture)) {
      textureBlocksUsed -= s.blocks;
      s.texture = 0;
      s.blocks = 0;
    }
    if (s.texture == 0) {
      int32_t n = 0;
      // The interface sheet lives inside the band: never taken for a set.
      for (int32_t k = kFirstSetTexture; k <= kLastSetTexture && !n; ++k)
        if (k != kInterfaceSheet && !GetSurfaceSlot(k)) n = k;
      if (!n) return 0;
      if (LoadSurfaceSlot(n, s.picture, 0)) {
        const SurfaceSlot* ss = GetSurfaceSlot(n);
        if (s.cellTable) SetCellTable(n, s.cellTable, true);
        s.texture = n;
        // Charged in blocks of 128 x 128 of the allocated size: 256 x 512 costs 2 * 4 = 8.
        s.blocks = (ss->allocHeight / 128) * (ss->allocWidth / 128);
        textureBlocksUsed += s.blocks;
        if (textureBlocksUsed > textureBudget) {
          SlgSpriteSet* order[kSpriteSetSlots];
          int index[kSpriteSetSlots];
          for (int i = 0; i < kSpriteSetSlots; ++i) index[i] = i;
          std::sort(index, index + kSpriteSetSlots, [this](int a, int b) {
            const SlgSpriteSet *x = SpriteSetSlot(*this, a), *y = SpriteSetSlot(*this, b);
            if (Group(x) != Group(y)) return Group(x) < Group(y);
            if (x && y) {
              // The highest age + bias sorts last and goes first. Age 5 with bias 0 gives 5 and
              // age 3 with bias 4 gives 7, so the second set is evicted. The sum is made in 64
              // bits so that it cannot overflow and upset the order.
              const int64_t kx = int64_t(x->age) + x->evictionBias, ky = int64_t(y->age) + y->evictionBias;
              if (kx != ky) return kx < ky;
            }
            return a < b;
          });
          for (int i = 0; i < kSpriteSetSlots; ++i) order[i] = SpriteSetSlot(*this, index[i]);
          int k = 0;
          while (k < kSpriteSetSlots - 1 && order[k + 1] && order[k + 1]->texture != 0) ++k;
          // k has stopped at the end of the leading run of textured sets. A set in use is never
          // freed, which also protects the one just bound, and one call evicts at most one set.
          if (order[k] && order[k]->useCount <= 0 && order[k]->texture != 0) FreeTexture(*this, *order[k]);
        }
      }
    }
  }

  ShowUnitFrame(*this, unit, true);
  return 1;
}

void SlgSystem::RegisterSpriteSet(int32_t character, int32_t animation, const char* picture, int32_t surface,
                                  int32_t evictionBias, float firstFloat, float shadowSize, int32_t headHeight) {
  // The surface is wanted for its cell table, which NewSpriteSet copies; the set does not depend
  // on that surface afterwards.
  const SurfaceSlot* s = surface >= 0 && surface < GeneralSlotCount ? GetSurfaceSlot(surface) : nullptr;
  if (!s || !s->cellTable || s->cellTableCount < 1) {
    // The old set goes all the same; its slot is left free.
    const int slot = FindSpriteSet(character, animation);
    if (slot < 0) return;
    SlgSpriteSet*& old = SpriteSetSlot(*this, slot);
    Unbind(*this, slot);
    FreeTexture(*this, *old);
    DeleteSpriteSet(old);
    old = nullptr;
    return;
  }
  StoreSpriteSet(NewSpriteSet(character, animation, picture, s->cellTable, s->cellTableCount, evictionBias,
                              firstFloat, shadowSize, headHeight));
}

void SlgSystem::SetSpriteFrame(int32_t character, int32_t animation, int32_t facing, int32_t frame,
                               const int32_t* words) {
  if (!words || facing < 0 || facing > 3 || frame < 0 || frame > 31) return;
  const int slot = FindSpriteSet(character, animation);
  if (slot < 0) return;
  // Ten words are copied in one go from cellIndex on, so these fields have to stay adjacent 32-bit
  // words in the order the script passes them.
  std::memcpy(&SpriteSetSlot(*this, slot)->frames[facing][frame].cellIndex, words, 10 * sizeof(int32_t));
}

// The pointer leads into the set itself and is good only until that set is replaced or deleted.
// Facing and frame are masked, so any value stays inside the table.
const int32_t* UnitFrameEntry(const SlgSystem& sys, int unit, int facing, int frame) {
  if (unit < 0 || unit >= kSlgBattleUnits) return nullptr;
  const int slot = BoundSetSlot(sys.units[unit]);
  const SlgSpriteSet* s = slot >= 0 && slot < kSpriteSetSlots ? SpriteSetSlot(sys, slot) : nullptr;
  return s ? &s->frames[facing & 3][frame & 31].spare0 : nullptr;
}

int32_t UnitHeadHeight(const SlgSystem& sys, int32_t unit) {
  if (unit < 0 || unit >= kSlgBattleUnits) return 0;
  const int slot = BoundSetSlot(sys.units[unit]);
  const SlgSpriteSet* s = slot >= 0 && slot < kSpriteSetSlots ? SpriteSetSlot(sys, slot) : nullptr;
  return s ? s->headHeight : 0;
}
