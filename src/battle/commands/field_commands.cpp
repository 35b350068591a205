// The battle's field sub-commands that stage units without their sprites:
// battle start and end, state and set-up words, cell marks, unit placement
// and moves, movement steps, turn-state words and action-record entries.
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// Checks the last index of the run in 64 bits, so a large n cannot wrap. A run of 4 may start at
// 4046 at the latest, a run of 6 at 4044.
bool RunInside(int32_t n, int32_t count) { return n >= 0 && int64_t(n) + count - 1 <= 4049; }

}  // namespace

int32_t SlgSystem::FieldCommand(int32_t code, const int32_t* a, char* const* s) {
  // Both pointers are worked out before the code is known, and for many codes a[0] is not a unit
  // at all. Only the unit cases may use them: unit means the number is in range, inUse that the
  // slot is occupied as well.
  SlgUnit* unit = a[0] >= 0 && a[0] < 128 ? &units[a[0]] : nullptr;
  SlgUnit* inUse = unit && InUse(*unit) ? unit : nullptr;
  switch (code) {
    case 0x1200: StartBattle(s[0], s[1]); return 0;
    case 0x1210: return stateFlags;
    case 0x1211: stateFlags = a[0]; return 0;
    case 0x1220:
      if (RunInside(a[0], 4)) std::memcpy(&GlobalRegisters[a[0]], setupScriptWords, 16);
      return 0;
    case 0x1221:
      if (RunInside(a[0], 4)) std::memcpy(setupScriptWords, &GlobalRegisters[a[0]], 16);
      return 0;
    case 0x1230:
      if (RunInside(a[0], 6)) std::memcpy(&GlobalRegisters[a[0]], alphaLevels, 24);
      return 0;
    case 0x1231:
      if (RunInside(a[0], 6)) std::memcpy(alphaLevels, &GlobalRegisters[a[0]], 24);
      return 0;
    case 0x1250: {
      // Only the part of the rectangle that lies on the field is walked.
      const int64_t x0 = std::max<int64_t>(a[2], 0), x1 = std::min<int64_t>(int64_t(a[2]) + a[4], 64);
      const int64_t y0 = std::max<int64_t>(a[3], 0), y1 = std::min<int64_t>(int64_t(a[3]) + a[5], 64);
      // Bits are set before they are cleared, so a bit present in both a[6] and a[7] ends up clear
      // in each word of the cell.
      for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x)
          for (int32_t& w : cellAttr[y][x]) w = (w | a[6]) & ~a[7];
      return 0;
    }
    case 0x1260:
      view.quarterTurn = a[0];
      view.secondInt = a[1];
      return 0;
    case 0x1270:
      // The second and third arguments are stored crossed over: a[1] goes to mapBounds[2] and a[2]
      // to mapBounds[1].
      mapBounds[0] = a[0];
      mapBounds[2] = a[1];
      mapBounds[1] = a[2];
      mapBounds[3] = a[3];
      return 0;
    case 0x12ff: EndBattle(); return 0;
    case 0x1304:
      if (inUse) {
        // The frame count restarts with the state, so the new state does not inherit time spent in
        // the old one.
        inUse->words[kUnitState] = a[1];
        inUse->words[kUnitStateFrames] = 0;
      }
      return 0;
    case 0x1306:
      if (inUse) inUse->words[kUnitSkill] = a[1];
      return 0;
    case 0x1307: return CallEffectScripts(a);
    case 0x1310:
      std::memset(steps, 0, sizeof(steps));
      stepCount = 0;
      return 0;
    case 0x1311: {
      const int32_t n = a[3];
      if (!inUse || n < 1) return 0;
      // At most 12 codes are read because they start at a[4] in an array of 16. A code outside
      // 0..8 is skipped and the rest still go in, until the list holds 256 steps.
      for (int k = 0; k < n && k < 12; ++k) {
        const int32_t c = a[4 + k];
        if (c < 0 || c > 8 || stepCount >= 256) continue;
        steps[stepCount++] = {a[0], a[1], c, a[2], 0, 0};
      }
      return 0;
    }
    case 0x1312: {
      if (!inUse) return 0;
      // The map builders work on the selected unit, so this one is selected for the moment. It
      // must be put back before RebuildMaps at the end, or the shared maps would stay built for
      // the wrong unit.
      const int32_t saved = selectedUnit();
      selectedUnit() = a[0];
      BuildReachMap(&reach, 256, 0x130);
      BuildTargetRangeMap(&range);
      BuildAreaForCurrentTarget(&range, &area);
      // World coordinates become cells of 48 units, so 250 falls in cell 5.
      const int x = a[3] / 48, y = a[4] / 48;
      int32_t codes[256];
      const int n = ReachPathCodes(reach, x, y, codes, 256);
      int appended = 0;
      // The path codes are appended from the last to the first, and appended records whether this
      // call added any steps.
      for (int k = n - 1; k >= 0 && stepCount < 256; --k, ++appended)
        steps[stepCount++] = {a[0], a[1], codes[k], a[2], 0, 0};
      const int32_t f = a[5];
      if (stepCount < 256 && f >= 0 && f <= 3) {
        // A closing turn, coded f + 4, is added only if the unit would not already face f. For f =
        // 2, a last step of code 2 needs nothing, while a last step of code 1 is followed by code
        // 6. Without steps the unit's present facing decides.
        const bool skip = appended ? steps[stepCount - 1].code == f : inUse->words[kUnitFacing] == f;
        if (!skip) steps[stepCount++] = {a[0], a[1], f + 4, a[2], 0, 0};
      }
      selectedUnit() = saved;
      RebuildMaps();
      return 0;
    }
    case 0x1320: {
      // A unit in one of the two state ranges overrides the 1 taken from stateFlags. If units
      // stand in both ranges, the last one in slot order decides between 2 and 4.
      int32_t result = (stateFlags & 0xC0) ? 1 : 0;
      for (const SlgUnit& u : units) {
        if (!Present(u)) continue;
        const int32_t st = u.words[kUnitState];
        if (st >= 0x200 && st <= 0x300) result = 2;
        if (st >= 0x400 && st <= 0x500) result = 4;
      }
      return result;
    }
    case 0x1330:
    case 0x1331:
    case 0x1332:
      for (int k = 0; k < 5; ++k) {
        // Bit k of a[0] selects word k, so words not named keep their value in all three commands.
        // For 0x1332 the value sits at a fixed place, a[k + 1], whichever other bits are set.
        if (!(a[0] & (1 << k))) continue;
        if (code == 0x1330) turnStateSaved[k] = turnState[k];
        if (code == 0x1331) turnState[k] = turnStateSaved[k];
        if (code == 0x1332) turnState[k] = a[k + 1];
      }
      return 0;
    case 0x1333:
      // Only the highest usable bit counts: 8..12 name the saved words, 0..4 the live ones, and
      // 5..7 are passed over. 0x104 therefore returns turnStateSaved[0], not turnState[2].
      for (int bit = 12; bit >= 0; --bit) {
        if (!(a[0] & (1 << bit))) continue;
        if (bit <= 4) return turnState[bit];
        if (bit >= 8) return turnStateSaved[bit - 8];
      }
      return 0;
    case 0x133f: RebuildMaps(); return 0;
    case 0x1340:
    case 0x1341:
    case 0x1342:
    case 0x1343:
    case 0x1344: {
      if (a[0] < 0 || a[0] >= kActionSlots) return 0;
      SlgResultEntry* e = ActionEntries(actions[a[0]]);
      if (code == 0x1340) {
        // Entries whose unit is 0 or less are unused and are not counted in any mode: a[1] = 0
        // counts the rest, 1 those of unit a[2], 2 those of other units.
        int n = 0;
        for (int i = 0; i < kResultEntries; ++i)
          n += (a[1] == 0 && e[i].unit > 0) || (a[1] == 1 && e[i].unit > 0 && e[i].unit == a[2]) ||
               (a[1] == 2 && e[i].unit > 0 && e[i].unit != a[2]);
        return n;
      }
      if (code == 0x1341 || code == 0x1342) {
        // Mode 0 takes a[3] as the entry index itself; mode 1 takes it as the n-th entry of unit
        // a[2], from 0. With that unit in entries 2 and 5, a[3] = 1 selects entry 5.
        int sel = -1;
        if (a[1] == 0 && a[3] >= 0 && a[3] < kResultEntries) sel = a[3];
        if (a[1] == 1 && a[3] >= 0 && a[3] < kResultEntries)
          for (int i = 0, k = 0; i < kResultEntries; ++i)
            if (e[i].unit > 0 && e[i].unit == a[2] && k++ == a[3]) {
              sel = i;
              break;
            }
        if (sel < 0 || a[4] < 0 || a[4] > 5) return 0;
        // Words 0..5 are reached by stepping on from the unit field, so the entry must stay six
        // 32-bit integers in a row starting there.
        int32_t* word = &e[sel].unit + a[4];
        if (code == 0x1342) *word = a[5];
        return code == 0x1341 ? *word : 0;
      }
      if (code == 0x1343) {
        // The unit's stats are recomputed after its modifiers have been applied, so that they are
        // taken into account.
        ApplyPendingModifiers(a[0], a[1], a[2]);
        if (a[1] >= 0 && a[1] < 128) ComputeEffectiveStats(a[1], 2, 3, 0);
        return 0;
      }
      // Condenses the entries of unit a[1] into one flag word. Flags add up over the entries, but
      // each pool value is overwritten, so the last matching entry supplies it.
      int32_t flags = 0, pool1 = 0, pool2 = 0;
      for (int i = 0; i < kResultEntries; ++i) {
        const SlgResultEntry& r = e[i];
        if (r.unit <= 0 || r.unit != a[1]) continue;
        // The low 24 bits of kind hold the operation and the bits above are modifiers. For code 6,
        // kind 0x10000011 and value 30, the operation is 0x11, which gives flags 0x4000001 and
        // pool1 = 30; a value of 0 would give 0x5000000.
        const int32_t op = r.kind & 0xffffff;
        const bool up = op == 0x10, down = op == 0x11;
        switch (r.code) {
          case 3:
            if (!(r.kind & 0xC000000)) {
              if (op == 1) flags |= r.value & 0xff0000;
              if (op == 2) flags |= 0x10000000;
            }
            break;
          case 6:
            if ((up || down) && r.value != 0)
              flags |= down ? 0x01 : 0x02;
            else
              flags |= 0x1000000;
            if (r.kind & 0x10000000) flags |= 0x4000000;
            if (r.kind & 0x20000000) flags |= 0x20000000;
            pool1 = r.value;
            break;
          case 8:
            if ((up || down) && r.value != 0)
              flags |= down ? 0x04 : 0x08;
            else
              flags |= 0x1000000;
            pool2 = r.value;
            break;
          case 12: flags |= up ? 0x10 : down ? 0x20 : 0; break;
          case 13: flags |= up ? 0x40 : down ? 0x80 : 0; break;
          case 14: flags |= up ? 0x100 : down ? 0x200 : 0; break;
          case 16: flags |= up ? 0x1000 : down ? 0x2000 : 0; break;
        }
      }
      // Two registers are written, so 4048 is the last valid start. With any other a[2] the pools
      // are dropped and only the flags come back.
      if (a[2] >= 0 && a[2] <= 4048) {
        GlobalRegisters[a[2]] = pool1;
        GlobalRegisters[a[2] + 1] = pool2;
      }
      return flags;
    }
    case 0x1360:
    case 0x1361: {
      if (!unit || a[1] < 0 || a[1] > 2 || a[2] < 0 || a[2] > 31) return 0;
      // Three banks of 32 words start at word 97; bank 2, word 31 is 97 + 64 + 31 = 192. The slot
      // need not be in use, only in range.
      int32_t& w = unitWork[a[0]].w[97 + 32 * a[1] + a[2]];
      if (code == 0x1361) w = a[3];
      return code == 0x1360 ? w : 0;
    }
  }
  return 0;
}

// ---- Battle start and end ---------------------------------------------------

void SlgSystem::StartBattle(const char* mapFile, const char* definitionFile) {
  // The worker reads the grids and units, so it has to stop before the map is replaced and the
  // units are zeroed.
  StopAiThread();
  LoadMap(mapFile, definitionFile);
  std::memset(units, 0, sizeof(units));
  stateFlags = 0;
  turnOrderCount = 0;
  for (int32_t& w : turnState) w = -1;
  // Runs after the units are cleared, so the maps do not reflect those of the previous battle.
  RebuildMaps();
  turnWord = 0;
  // The two turn markers: the banner and the turn number beside it.
  SpriteObject* banner = AllocSpriteObject(kTurnBannerCell);
  if (!banner) return;
  CellDrawParams& b = banner->draw;
  b.flags = 0x3030301;
  b.srcSurface = 780;
  SetCellFromCellTable(kTurnBannerCell, 134, 780);
  b.x = 0;
  b.y = 0;
  b.z = 9999;
  b.orderKey = 95;
  b.positionScale = 1.0f;
  b.visibleCount = 1;
  SpriteObject* number = AllocSpriteObject(kTurnNumberCell);
  if (!number) return;
  CellDrawParams& n = number->draw;
  n.flags = 0x3030301;
  n.srcSurface = 780;
  SetCellFromCellTable(kTurnNumberCell, 133, 780);
  const int32_t slot = AllocEffectParamSlot(kTurnNumberCell);
  n.effectSlot = slot;
  n.effect = 29 + 1;  // the number display
  const int32_t params[7] = {2, 0, 0, 1, -1, 22, static_cast<int32_t>(turnWord & 0xFFFFF)};
  // The parameters are numbered from 1, so params[j] goes to number j + 1. The last one is the low
  // 20 bits of turnWord, which is 0 at this point.
  for (int j = 0; j < 7; ++j) OperateEffectParam(slot, 1 + j, params[j], 0);
  n.x = 61;
  n.y = 38;
  n.z = 9999;
  n.orderKey = 96;
  n.positionScale = 1.0f;
  n.scaleX = 0.7f;
  n.scaleY = 0.9f;
  n.scaleZ = 1.0f;
  n.visibleCount = 1;
  std::memset(panelState, 0, sizeof(panelState));
  std::memset(orderStrip, 0, sizeof(orderStrip));
  std::memset(orderStripDrawn, 0, sizeof(orderStripDrawn));
}

void SlgSystem::EndBattle() {
  // A second call does nothing. StartBattle does not set this flag; command 0x0 does, so that must
  // run again before another battle can be ended here.
  if (!active) return;
  StopAiThread();
  // Sprite objects go before the surfaces they may draw from. The object whose script is running
  // may be among them and is released with a different last argument from the others.
  for (int id = 300; id <= 1399; ++id)
    if (SpriteObjectTable[id]) FreeSpriteObject(id, id == CurrentContextId ? 0 : 1);
  for (int n = 300; n <= 949; ++n) FreeSurfaceSlot(n);
  ForgetSpriteSetTextures();
  UnloadMap();
  active = 0;
}
