/*
 * Packs the running page into one flat array of 32-bit words and rebuilds the page from such an
 * array. Surfaces, sprites, call stacks and registers are copied here, while the remaining blocks
 * go through a table of hooks. The load commands only post a slot number in ForcedJumpTriggers;
 * ExecutePendingLoad later reads that save, checks it and restores it. The check comes before
 * anything is freed, so a refused save leaves the game running. The restore then drops the old
 * page, refills the blocks in a set order, and finally points the main context at the page's start
 * or at a requested label.
 */
#include "script/save/snapshot.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "script/catalog/catalog.h"
#include "files/files.h"
#include "script/vm/vm.h"

// Each function pointer is tested before it is called, so a block without a hook is passed over.
// When capture is skipped, that block's words in the snapshot stay as they were.
SnapshotBlockHook SnapshotBlockHooks[kSnapshotBlockCount];
SnapshotServices TheSnapshotServices;
// Saved twice: as a word of its own and as the offset in the main context's re-entry frame. The
// frame's copy is where the restore resumes if the page's text cannot be located.
int32_t PageTextOffset = 0;
// These two matter only when the label is set; a label without a script name is looked up in the
// page's own script. CmdILoad empties both, and a restore that reaches its last steps does so too.
char PendingLoadScript[256];
char PendingLoadLabel[256];

namespace {

// These structures are copied to and from the snapshot as raw bytes, so a change of size would
// move every word after them and old saves would be read wrongly.
static_assert(sizeof(CallFrame) == kSnapFrameWords * 4);
static_assert(sizeof(CallStacks) == 51 * 32 * kSnapFrameWords * 4);
static_assert(sizeof(EffectParamSlot) == 20 * 4);
static_assert(sizeof(CellDrawParams) == 39 * 4);

// The sprite record's saved words: the drawing record, a reserved word, then
// the script context with its pc as an offset into its script text (the
// running pointer takes two words in memory; the second stays zero).
enum SpriteWord : uint32_t {
  SwDraw = 0,
  SwReserved = 39,
  SwScriptName = 40,
  SwSlot = 48,
  SwContextReserved = 49,
  SwPcOffset = 50,
  SwPcHigh = 51,
  SwDeleteMark = 52,
  SwMessageMode = 53,
  SwTextWindow = 54,
  SwWaitCounter = 55,
  SwLoopKey = 56,
  SwLoopCounter = 57,
  SwHideDepth = 58,
  // Takes three words, 59 to 61. ValidSprite holds the depth to 0 to 3 to match.
  SwHideStack = 59,
};
constexpr uint32_t kDrawSrcSurfaceWord = 3;  // word of CellDrawParams::srcSurface
constexpr uint32_t kDrawEffectWord = 25;     // word of CellDrawParams::effect
constexpr uint32_t kDrawEffectSlotWord = 26; // word of CellDrawParams::effectSlot
static_assert(offsetof(CellDrawParams, srcSurface) == kDrawSrcSurfaceWord * 4);
static_assert(offsetof(CellDrawParams, effect) == kDrawEffectWord * 4);
static_assert(offsetof(CellDrawParams, effectSlot) == kDrawEffectSlotWord * 4);

int32_t I(const uint32_t* s, uint32_t w) { return static_cast<int32_t>(s[w]); }

bool Terminated(const void* bytes, size_t n) { return std::memchr(bytes, 0, n) != nullptr; }

// Byte offset of pc in the cached text of the script named `name`, or -1.
int32_t PcOffset(const char* name, const char* pc) {
  if (!pc || !name[0]) return -1;
  int slot = FindScriptSlot(name);
  if (slot < 0) return -1;
  const ScriptSlot& s = ScriptSlotTable[slot];
  // With a text of 500 bytes, a pc at its byte 499 gives 499, and one at the end gives -1. A
  // sprite saved with -1 comes back without a running script.
  if (!s.text || pc < s.text || pc >= s.text + s.length) return -1;
  return static_cast<int32_t>(pc - s.text);
}

void PackSprite(const SpriteObject& o, uint32_t* w) {
  std::memcpy(w + SwDraw, &o.draw, sizeof(o.draw));
  w[SwReserved] = static_cast<uint32_t>(o.reserved);
  const ScriptContext& c = o.context;
  std::memcpy(w + SwScriptName, c.scriptName, sizeof(c.scriptName));
  w[SwSlot] = static_cast<uint32_t>(c.slot);
  w[SwContextReserved] = 0;
  w[SwPcOffset] = static_cast<uint32_t>(PcOffset(c.scriptName, c.pc));
  w[SwPcHigh] = 0;
  w[SwDeleteMark] = static_cast<uint32_t>(c.deleteMark);
  w[SwMessageMode] = static_cast<uint32_t>(c.messageMode);
  w[SwTextWindow] = static_cast<uint32_t>(c.textWindow);
  w[SwWaitCounter] = static_cast<uint32_t>(c.waitCounter);
  w[SwLoopKey] = static_cast<uint32_t>(c.loopKey);
  w[SwLoopCounter] = static_cast<uint32_t>(c.loopCounter);
  w[SwHideDepth] = static_cast<uint32_t>(c.hideDepth);
  for (int i = 0; i < 3; ++i) w[SwHideStack + i] = static_cast<uint32_t>(c.hideStack[i]);
}

// Everything but the pc, which needs the script loaded.
void UnpackSprite(const uint32_t* w, SpriteObject* o) {
  std::memcpy(&o->draw, w + SwDraw, sizeof(o->draw));
  o->reserved = static_cast<int32_t>(w[SwReserved]);
  ScriptContext& c = o->context;
  std::memcpy(c.scriptName, w + SwScriptName, sizeof(c.scriptName));
  c.slot = static_cast<int32_t>(w[SwSlot]);
  c.pc = nullptr;
  c.deleteMark = static_cast<int32_t>(w[SwDeleteMark]);
  c.messageMode = static_cast<int32_t>(w[SwMessageMode]);
  c.textWindow = static_cast<int32_t>(w[SwTextWindow]);
  c.waitCounter = static_cast<int32_t>(w[SwWaitCounter]);
  c.loopKey = static_cast<int32_t>(w[SwLoopKey]);
  c.loopCounter = static_cast<int32_t>(w[SwLoopCounter]);
  c.hideDepth = static_cast<int32_t>(w[SwHideDepth]);
  for (int i = 0; i < 3; ++i) c.hideStack[i] = static_cast<int32_t>(w[SwHideStack + i]);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// These values come from a file and are later used as table indexes or read as C strings, so each
// must fit its range before a restore touches them. Here -1 stands for no surface, no clip, no
// text window or no pc.
bool ValidSprite(const uint32_t* w) {
  const CellDrawParams* d = reinterpret_cast<const CellDrawParams*>(w + SwDraw);
  return InRange(d->srcSurface, -1, SurfaceSlotCount - 1) && InRange(d->destSurface, -1, SurfaceSlotCount - 1) &&
         InRange(d->effect, 0, 48) && InRange(d->effectSlot, 0, EffectParamSlotCount) &&
         InRange(d->clipIndex, -1, 15) && Terminated(w + SwScriptName, kScriptNameSize) &&
         InRange(I(w, SwPcOffset), -1, 0x7FFFFFFF) && InRange(I(w, SwHideDepth), 0, 3) &&
         InRange(I(w, SwTextWindow), -1, 31);
}

void CaptureSurfaces(uint32_t* s) {
  // Records that lost their key get it back from a BMP or FBX entry of the
  // catalogue whose name begins the slot's recorded file name.
  for (int k = 0; k < kSnapshotListSize && TheSnapshotServices.recordedName; ++k) {
    // List entries hold the number plus one, so that 0 can mean an empty entry.
    int32_t slot = SnapshotSurfaceList[k] - 1;
    if (slot < 0) continue;
    for (int r = 0; r < 2; ++r) {
      const SurfaceImageRecord6& rec = SnapshotSurfaceRecords[k][r];
      // A record with a key and two nonzero sizes is complete and is left alone. For the others a
      // failed lookup gives 0 and keeps the old key. The key goes into the live array first, so
      // the copies below pick it up.
      if (SnapshotSurfaceKeys[k][r] != 0 && rec.a != 0 && rec.b != 0) continue;
      const char* name = TheSnapshotServices.recordedName(slot, r);
      if (!name || !name[0]) continue;
      if (int32_t key = FindCatalogKeyForRecordedName(name)) SnapshotSurfaceKeys[k][r] = key;
    }
  }
  std::memcpy(s + SnapSurfaceList, SnapshotSurfaceList, sizeof(SnapshotSurfaceList));
  std::memcpy(s + SnapSurfaceCounts, SnapshotSurfaceRecordCounts, sizeof(SnapshotSurfaceRecordCounts));
  std::memcpy(s + SnapSurfaceKeys, SnapshotSurfaceKeys, sizeof(SnapshotSurfaceKeys));
  std::memcpy(s + SnapSurfaceRecords, SnapshotSurfaceRecords, sizeof(SnapshotSurfaceRecords));
}

void CaptureSprites(uint32_t* s) {
  std::memcpy(s + SnapSpriteList, SnapshotSpriteList, sizeof(SnapshotSpriteList));
  for (int k = 0; k < kSnapshotListSize; ++k) {
    uint32_t* w = s + SnapSprites + k * kSnapSpriteEntryWords;
    // The buffer is reused from one capture to the next, so the entry is wiped first; otherwise
    // parts of an earlier sprite would stay in it.
    std::memset(w, 0, kSnapSpriteEntryWords * 4);
    int32_t cell = SnapshotSpriteList[k] - 1;
    const SpriteObject* o = (cell >= 0 && cell < kMainContextId) ? SpriteObjectTable[cell] : nullptr;
    if (!o) {
      // The list may still name a cell whose object is gone. A source surface of -1 with effect 0
      // makes both RestoresWithScript and RestoreSprites pass the entry over.
      w[SwDraw + kDrawSrcSurfaceWord] = static_cast<uint32_t>(-1);
      continue;
    }
    PackSprite(*o, w);
    // The effect parameters follow the sprite's own words. A sprite without a parameter slot
    // leaves that part zero.
    if (const EffectParamSlot* e = GetEffectParamSlot(o->draw.effectSlot))
      std::memcpy(w + kSnapSpriteWords, e, sizeof(*e));
  }
}

// The sprite records a restore brings back with a running script, in the
// order it attaches them.  Capture and restore walk the same predicate, so
// the k-th such sprite owns saved call stack k wherever its list position
// ends up: stacks follow their contexts, not the positions they had.
bool RestoresWithScript(const uint32_t* spriteWords) {
  return (I(spriteWords, SwDraw + kDrawSrcSurfaceWord) != -1 || I(spriteWords, SwDraw + kDrawEffectWord) == 1) &&
         I(spriteWords, SwPcOffset) >= 0 && reinterpret_cast<const char*>(spriteWords + SwScriptName)[0] != '\0';
}

// Reads the sprite words already packed in `s`, so CaptureSprites must have run for the same
// buffer. If only list entries 2 and 5 restore with a script, their stacks are saved as numbers 0
// and 1.
void CaptureCallStacks(uint32_t* s) {
  uint32_t* frames = s + SnapCallStacks;
  uint32_t* depths = s + SnapCallDepths;
  std::memset(frames, 0, sizeof(CallStacks));
  std::memset(depths, 0, sizeof(CallStackDepths));
  int k = 0;
  for (int e = 0; e < kSnapshotListSize && k < kMainCallStack; ++e) {
    const uint32_t* w = s + SnapSprites + e * kSnapSpriteEntryWords;
    int32_t cell = SnapshotSpriteList[e] - 1;
    if (cell < 0 || cell >= kMainContextId || !RestoresWithScript(w)) continue;
    int pos = ActiveContextIndex(cell);
    if (pos >= 0) {
      std::memcpy(frames + k * kCallStackDepth * kSnapFrameWords, CallStacks[pos], sizeof(CallStacks[pos]));
      depths[k] = static_cast<uint32_t>(CallStackDepths[pos]);
    }
    // Counts up even when the cell has no active context, leaving a stack of depth 0. The restore
    // counts the same sprites, so skipping the number here would give every later sprite its
    // neighbour's stack.
    ++k;
  }
  // The main context's stack gets its re-entry frame on top: the page's
  // script and the offset of its IPageStart line.
  CallFrame main[kCallStackDepth];
  // The re-entry frame is added to a copy, because the running script goes on using the real stack
  // after the capture.
  std::memcpy(main, CallStacks[kMainCallStack], sizeof(main));
  int32_t depth = CallStackDepths[kMainCallStack];
  if (depth < 0) depth = 0;
  if (depth >= kCallStackDepth) {
    // A full stack has no room: the oldest frame gives way to the re-entry.
    std::memmove(&main[0], &main[1], sizeof(CallFrame) * (kCallStackDepth - 1));
    depth = kCallStackDepth - 1;
  }
  std::memset(&main[depth], 0, sizeof(CallFrame));
  CopyCString(main[depth].scriptPath, kScriptNameSize, CurrentScriptName);
  main[depth].offset = PageTextOffset;
  std::memcpy(frames + kMainCallStack * kCallStackDepth * kSnapFrameWords, main, sizeof(main));
  // After the clamping above, depth is between 0 and kCallStackDepth - 1, so the saved value is at
  // least 1 and fits the stack. ValidatePageSnapshot and ReentryScript rely on that minimum.
  depths[kMainCallStack] = static_cast<uint32_t>(depth + 1);
}

void CaptureBlock(SnapshotBlock b, uint32_t* s) {
  if (SnapshotBlockHooks[b].capture) SnapshotBlockHooks[b].capture(s);
}

void RestoreSurfaces(const uint32_t* s) {
  std::memcpy(SnapshotSurfaceList, s + SnapSurfaceList, sizeof(SnapshotSurfaceList));
  std::memcpy(SnapshotSurfaceKeys, s + SnapSurfaceKeys, sizeof(SnapshotSurfaceKeys));
  std::memcpy(SnapshotSurfaceRecords, s + SnapSurfaceRecords, sizeof(SnapshotSurfaceRecords));
  // The live counts start again from zero; the loop below takes the saved counts from `s` instead.
  std::memset(SnapshotSurfaceRecordCounts, 0, sizeof(SnapshotSurfaceRecordCounts));
  SnapshotSurfaceCount = 0;
  for (int32_t e : SnapshotSurfaceList)
    if (e) ++SnapshotSurfaceCount;
  const SnapshotServices& sv = TheSnapshotServices;
  for (int k = 0; k < kSnapshotListSize; ++k) {
    int32_t slot = I(s, SnapSurfaceList + k) - 1;
    if (slot < 0 || slot >= 1000) continue;
    int32_t count = I(s, SnapSurfaceCounts + k);
    // The first record is tried even if the saved count is 0, the second only if the count is 2.
    for (int r = 0; r < 2 && (r == 0 || r < count); ++r) {
      // Each record is six words and each entry has two: the second record of entry 3 starts at
      // word (3 * 2 + 1) * 6 = 42 of the block.
      const uint32_t* rec = s + SnapSurfaceRecords + (k * 2 + r) * 6;
      int32_t key = I(s, SnapSurfaceKeys + k * 2 + r);
      int32_t a = static_cast<int32_t>(rec[0]), b = static_cast<int32_t>(rec[1]);
      uint32_t flags = rec[2];
      // No catalogue image belongs to this record. Two nonzero sizes make a blank surface;
      // otherwise a key of -1 asks for a colour filter, whose two small arguments are the low
      // bytes of flags (0x0203 gives 3, then 2) and whose 12 value bytes are words 3 to 5.
      if (key < 1) {
        if ((a & 0xFFFF) && (b & 0xFFFF)) {
          CreateSurfaceSlot(slot, a & 0xFFFF, b & 0xFFFF, flags);
        } else if (key == -1 && sv.colourFilter) {
          uint8_t values[12];
          std::memcpy(values, rec + 3, 12);
          sv.colourFilter(slot, static_cast<int32_t>(flags & 0xFF), static_cast<int32_t>((flags >> 8) & 0xFF), values);
        }
        // CaptureSurfaces works out missing keys from recorded names, so a slot filled without a
        // file should not keep an older one.
        if (sv.clearRecordedNames) sv.clearRecordedNames(slot);
        continue;
      }
      // A key the catalogue no longer knows (the game changed its ids) loads nothing.
      const char* file = GetCatalogFileName(key);
      if (!file) continue;
      const char* bare = file;
      for (const char* p = file; *p; ++p) {
        // The second byte of a Shift-JIS character can equal a backslash, so both bytes are
        // stepped over together. The p[1] test keeps a lone lead byte at the end from carrying the
        // scan past the terminator.
        if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) {
          ++p;
          continue;
        }
        if (*p == '\\' || *p == '/') bare = p + 1;
      }
      // Any bit above the low 16, in either value, marks an image added at a position. The low
      // halves are then signed coordinates: 0x1FFF6 gives 0xFFF6, which is -10.
      if ((static_cast<uint32_t>(a) > 0xFFFF || static_cast<uint32_t>(b) > 0xFFFF) && sv.loadSurfaceAdd) {
        sv.loadSurfaceAdd(slot, static_cast<int16_t>(a & 0xFFFF), static_cast<int16_t>(b & 0xFFFF), file, flags);
        if (sv.recordName) sv.recordName(slot, SnapshotSurfaceRecordCounts[k] - 1, bare);
      } else if (sv.loadSurface) {
        sv.loadSurface(slot, file, flags);
        if (sv.recordName) sv.recordName(slot, 0, bare);
      }
    }
  }
}

void RestoreSprites(const uint32_t* s) {
  std::memcpy(SnapshotSpriteList, s + SnapSpriteList, sizeof(SnapshotSpriteList));
  SnapshotSpriteCount = 0;
  for (int32_t e : SnapshotSpriteList)
    if (e) ++SnapshotSpriteCount;
  int stack = 0;
  for (int k = 0; k < kSnapshotListSize; ++k) {
    int32_t cell = I(s, SnapSpriteList + k) - 1;
    if (cell < 0) continue;
    const uint32_t* w = s + SnapSprites + k * kSnapSpriteEntryWords;
    // The stack number is taken before any step that can skip this sprite. A failed allocation or
    // a changed script then costs only its own stack and does not shift those of later sprites.
    int savedStack = -1;
    if (RestoresWithScript(w) && stack < kMainCallStack) savedStack = stack++;
    if (I(w, SwDraw + kDrawSrcSurfaceWord) == -1 && I(w, SwDraw + kDrawEffectWord) != 1) continue;
    SpriteObject* o = AllocSpriteObject(cell);
    if (!o) continue;
    UnpackSprite(w, o);
    // The copied index belonged to the page that was saved. It is cleared here, and a new slot is
    // allocated below if the saved word was not zero.
    o->draw.effectSlot = 0;
    int32_t offset = I(w, SwPcOffset);
    if (offset >= 0 && o->context.scriptName[0]) {
      char name[kScriptNameSize];
      std::memcpy(name, o->context.scriptName, sizeof(name));
      // For a text of 100 bytes, 98 is the last offset accepted. Beyond that, the sprite is still
      // restored and drawn but gets no script and no stack.
      int slot = LoadScript(name);
      // An offset past the text (the script changed since the save) runs nothing.
      if (slot >= 0 && offset < ScriptSlotTable[slot].length - 1) {
        AttachCellScript(cell, name, ScriptSlotTable[slot].text + offset);
        // The saved slot number came from the script cache at the time of the save; the script may
        // now sit in another slot.
        o->context.slot = slot;
        // Looked up only after the attach, since the stack must go to the position the cell has
        // now, which can differ from the one it had when saved.
        int pos = ActiveContextIndex(cell);
        if (pos >= 0 && savedStack >= 0) {
          std::memcpy(CallStacks[pos], s + SnapCallStacks + savedStack * kCallStackDepth * kSnapFrameWords,
                      sizeof(CallStacks[pos]));
          CallStackDepths[pos] = I(s, SnapCallDepths + savedStack);
        }
      }
    }
    if (I(w, SwDraw + kDrawEffectSlotWord) != 0) {
      int32_t e = AllocEffectParamSlot(cell);
      if (EffectParamSlot* slot = GetEffectParamSlot(e)) {
        std::memcpy(slot, w + kSnapSpriteWords, sizeof(*slot));
        o->draw.effectSlot = e;
      }
    }
    o->draw.changed = 1;
  }
}

// Static so a restore never puts a 214 KB snapshot on the stack.
uint32_t g_loadBuffer[kPageSnapshotWords];

// The script name of the main context's re-entry frame (the page's script).
const char* ReentryScript(const uint32_t* s) {
  // The top frame is depth - 1, so this needs a depth of at least 1. Call it only on a snapshot
  // that ValidatePageSnapshot has accepted.
  return reinterpret_cast<const char*>(
      s + SnapCallStacks +
      (kMainCallStack * kCallStackDepth + I(s, SnapCallDepths + kMainCallStack) - 1) * kSnapFrameWords);
}

// Whether LoadScript would find the script, asked without loading it (a
// script that cannot be loaded ends the program).
bool ScriptAvailable(const char* name) {
  if (FindScriptSlot(name) >= 0) return true;
  std::vector<char> bytes;
  std::string tried;
  return TheScriptOutside.readFile && TheScriptOutside.readFile(name, "Script", &bytes, &tried);
}

// Keeps the main object's context, CurrentScriptName and CurrentScriptSlot in step. Without a main
// object none of them changes. Clearing each name before a copy of at most size - 1 bytes
// guarantees the terminator.
void SetMainContextScript(const char* name, int slot, const char* pc) {
  SpriteObject* main = MainContextObject();
  if (!main) return;
  std::memset(main->context.scriptName, 0, sizeof(main->context.scriptName));
  std::strncpy(main->context.scriptName, name, kScriptNameSize - 1);
  main->context.slot = slot;
  main->context.pc = pc;
  main->context.waitCounter = 0;
  std::memset(CurrentScriptName, 0, sizeof(CurrentScriptName));
  std::strncpy(CurrentScriptName, name, sizeof(CurrentScriptName) - 1);
  CurrentScriptSlot = slot;
}

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// Reads slot `slot` (or a ring entry with bit 0x800000) into the load buffer.
const uint32_t* ReadSave(int32_t slot, SaveTime* time) {
  if (slot < 0) return nullptr;
  // 0x800003 asks for ring entry 3. The result then points into the ring's data and `time` is not
  // filled in.
  if (slot & 0x800000) return TheSaveRingHooks.snapshotOf ? TheSaveRingHooks.snapshotOf(slot & 0xFFFF) : nullptr;
  // Every slot read shares this one buffer, so the returned pointer is good only until the next
  // read.
  return ReadSlotSave(slot, time, g_loadBuffer) ? g_loadBuffer : nullptr;
}

}  // namespace

void CapturePageSnapshot(uint32_t attr) {
  uint32_t* s = CurrentPageSnapshot;
  // With attr 0 everything is captured; with 1 only the history block is; with 0x10000 set nothing
  // is.
  bool all = (attr & 0x10001) == 0;
  if ((attr & 0x10000) == 0) CaptureBlock(SnapBlockHistory, s);
  if (!all) return;
  CaptureBlock(SnapBlockMusic, s);
  CaptureSurfaces(s);
  CaptureSprites(s);
  CaptureBlock(SnapBlockChip, s);
  s[SnapPageTextOffset] = static_cast<uint32_t>(PageTextOffset);
  CaptureBlock(SnapBlockTextWindows, s);
  CaptureBlock(SnapBlockMessage, s);
  CaptureBlock(SnapBlockMenu, s);
  CaptureBlock(SnapBlockCursor, s);
  // Must come after CaptureSprites, whose packed words decide which stacks are saved and in what
  // order.
  CaptureCallStacks(s);
  std::memcpy(s + SnapRegisters, GlobalRegisters, sizeof(GlobalRegisters));
  CaptureBlock(SnapBlockBattle, s);
  CaptureBlock(SnapBlockCalendar, s);
  CaptureBlock(SnapBlockThumbnail, s);
  // Set only at the end of a full capture; a history-only call returns earlier. WriteSlotSave
  // refuses to write until this is set.
  CurrentPageSnapshotValid = 1;
}

bool ValidatePageSnapshot(const uint32_t* s) {
  for (int k = 0; k < kSnapshotListSize; ++k) {
    if (!InRange(I(s, SnapSurfaceList + k), 0, SurfaceSlotCount)) return false;
    if (!InRange(I(s, SnapSurfaceCounts + k), 0, 2)) return false;
    int32_t cellPlusOne = I(s, SnapSpriteList + k);
    if (!InRange(cellPlusOne, 0, kMainContextId)) return false;  // never the main context
    if (cellPlusOne && !ValidSprite(s + SnapSprites + k * kSnapSpriteEntryWords)) return false;
  }
  for (int st = 0; st < kCallStackCount; ++st) {
    int32_t depth = I(s, SnapCallDepths + st);
    // The main stack needs at least its re-entry frame, while a sprite's stack may be empty. The
    // upper bound also keeps the frame loop below inside the saved block.
    if (!InRange(depth, st == kMainCallStack ? 1 : 0, kCallStackDepth)) return false;
    for (int f = 0; f < depth; ++f) {
      const uint32_t* frame = s + SnapCallStacks + (st * kCallStackDepth + f) * kSnapFrameWords;
      if (!Terminated(frame, kScriptNameSize) || I(frame, 8) < 0) return false;
    }
  }
  // The re-entry frame must name a script.
  const uint32_t* top = s + SnapCallStacks + (kMainCallStack * kCallStackDepth + I(s, SnapCallDepths + kMainCallStack) - 1) * kSnapFrameWords;
  if (reinterpret_cast<const char*>(top)[0] == '\0') return false;
  for (const SnapshotBlockHook& h : SnapshotBlockHooks)
    if (h.validate && !h.validate(s)) return false;
  return true;
}

SaveVerdict CheckSnapshotLoads(const uint32_t* s, std::string* missingScript) {
  // Has to come first: finding the re-entry script needs a checked depth, and the names read below
  // need their terminators.
  if (!ValidatePageSnapshot(s)) return SaveIncompatible;
  auto missing = [&](const char* name) {
    if (missingScript) *missingScript = name;
    return SaveScriptMissing;
  };
  const char* reentry = ReentryScript(s);
  if (!ScriptAvailable(reentry)) return missing(reentry);
  // Every sprite the restore starts a script for.
  for (int k = 0; k < kSnapshotListSize; ++k) {
    const uint32_t* w = s + SnapSprites + k * kSnapSpriteEntryWords;
    // Uses the same test as the restore, so a script that would not be started cannot block the
    // load.
    if (I(s, SnapSpriteList + k) == 0 || !RestoresWithScript(w)) continue;
    const char* name = reinterpret_cast<const char*>(w + SwScriptName);
    if (!ScriptAvailable(name)) return missing(name);
  }
  return SaveLoads;
}

SaveVerdict CheckSaveLoads(int32_t slot, SaveTime* time, const uint32_t** snapshot, std::string* missingScript) {
  if (slot < 0) return SaveMissing;
  const uint32_t* s = nullptr;
  if (slot & 0x800000) {
    if (!TheSaveRingHooks.snapshotOf || !(s = TheSaveRingHooks.snapshotOf(slot & 0xFFFF))) return SaveMissing;
    if (time && TheSaveRingHooks.entryTime) TheSaveRingHooks.entryTime(slot & 0xFFFF, time);
  } else {
    bool found = false;
    SaveTime t{};
    // A file that was read but did not decode is reported as damaged, which the player is told
    // about; a file that could not be read is merely missing.
    if (!ReadSlotSave(slot, &t, g_loadBuffer, &found)) return found ? SaveDamaged : SaveMissing;
    if (time) *time = t;
    s = g_loadBuffer;
  }
  const SaveVerdict v = CheckSnapshotLoads(s, missingScript);
  // The pointer is handed out only for a loadable save. It refers to the shared load buffer or to
  // the ring's own data, so use it before another read.
  if (v == SaveLoads && snapshot) *snapshot = s;
  return v;
}

int RestoreSnapshot(const uint32_t* s) {
  // A save that cannot come back whole changes nothing: its contents are
  // checked, and every script it would run again must be there.
  if (CheckSnapshotLoads(s, nullptr) != SaveLoads) return 0;
  // The last step that can fail while the old page is still whole; everything below begins to take
  // it apart.
  if (LoadScript(ReentryScript(s)) < 0) return 0;
  // 1-3: drop what the snapshot replaces.
  if (SnapshotBlockHooks[SnapBlockMusic].release) SnapshotBlockHooks[SnapBlockMusic].release();
  // These lists still describe the page being left. RestoreSurfaces and RestoreSprites overwrite
  // them, so the old surfaces and sprites have to be freed before that.
  for (int32_t e : SnapshotSurfaceList)
    if (e > 0) FreeSurfaceSlot(e - 1);
  for (int32_t e : SnapshotSpriteList)
    if (e > 0 && e - 1 < kMainContextId) FreeSpriteObject(e - 1, 1);
  if (SnapshotBlockHooks[SnapBlockChip].release) SnapshotBlockHooks[SnapBlockChip].release();
  if (SnapshotBlockHooks[SnapBlockBattle].release) SnapshotBlockHooks[SnapBlockBattle].release();
  auto restoreBlock = [&](SnapshotBlock b) {
    if (SnapshotBlockHooks[b].restore) SnapshotBlockHooks[b].restore(s);
  };
  // 4-8.
  restoreBlock(SnapBlockMusic);
  RestoreSurfaces(s);
  RestoreSprites(s);
  restoreBlock(SnapBlockChip);
  // 9-12.
  restoreBlock(SnapBlockHistory);
  PageTextOffset = I(s, SnapPageTextOffset);
  restoreBlock(SnapBlockTextWindows);
  restoreBlock(SnapBlockMessage);
  restoreBlock(SnapBlockMenu);
  restoreBlock(SnapBlockCursor);
  // The sprites' stacks came back with their sprites; the main context's here.
  std::memcpy(CallStacks[kMainCallStack], s + SnapCallStacks + kMainCallStack * kCallStackDepth * kSnapFrameWords,
              sizeof(CallStacks[kMainCallStack]));
  CallStackDepths[kMainCallStack] = I(s, SnapCallDepths + kMainCallStack);
  // The registers are the story's; the request to end the program (register
  // 10) is the running program's own, and a save never ends it.
  const int32_t quitRequest = GlobalRegisters[kQuitRequestRegister];
  std::memcpy(GlobalRegisters, s + SnapRegisters, sizeof(GlobalRegisters));
  GlobalRegisters[kQuitRequestRegister] = quitRequest;
  restoreBlock(SnapBlockBattle);
  restoreBlock(SnapBlockCalendar);
  restoreBlock(SnapBlockThumbnail);
  // 13.
  if (TheSnapshotServices.replayRecordedSound) TheSnapshotServices.replayRecordedSound();
  // 14: pop the main context's re-entry frame.
  int32_t depth = --CallStackDepths[kMainCallStack];
  CallFrame frame = CallStacks[kMainCallStack][depth];
  std::memset(&CallStacks[kMainCallStack][depth], 0, sizeof(CallFrame));
  int slot = LoadScript(frame.scriptPath);
  if (slot < 0) return 0;
  const ScriptSlot& script = ScriptSlotTable[slot];
  // 15: back to the page's IPageStart (the first page of a run of continued
  // pages), looked up in the re-entry script's text.
  CurrentScriptSlot = slot;
  const char* pc = nullptr;
  if (TheSnapshotServices.locatePageText) {
    int32_t page = I(s, SnapCurrentPage) & 0x0FFFFFFF;
    pc = TheSnapshotServices.locatePageText(page);
    // Steps back while bit 0 of the page's attribute is set. If pages 7 and 6 have it and 5 does
    // not, a save on page 7 resumes at page 5. It also ends at page 0, at a page without text, or
    // after 32000 steps.
    for (int guard = 0; pc && TheSnapshotServices.pageAttribute && page > 0 &&
                        (TheSnapshotServices.pageAttribute(page) & 1) && guard < 32000;
         ++guard)
      pc = TheSnapshotServices.locatePageText(--page);
  }
  // Without a located page the saved offset is used, and if the text has become shorter than that,
  // the script starts from its beginning.
  if (!pc) pc = (frame.offset < script.length) ? script.text + frame.offset : script.text;
  SetMainContextScript(script.baseName, slot, pc);
  // 16: ILoadCall's script and label.
  if (PendingLoadLabel[0]) {
    // Leaves the page's start on the main stack under the called label, as the place to come back
    // to.
    PushCallFrame(kMainCallStack, script.baseName, static_cast<int32_t>(pc - script.text));
    char given[256];
    // CurrentScriptName was set to the re-entry script a few lines above, so a call without a
    // script name searches the page's own script.
    CopyCString(given, sizeof given, PendingLoadScript[0] ? PendingLoadScript : CurrentScriptName);
    const std::string file = ScriptFileName(given);
    const char* name = file.c_str();
    const char* target = nullptr;
    FindExtLabel(PendingLoadLabel, name, &target, 1);
    int targetSlot = FindScriptSlot(name);
    if (target && targetSlot >= 0) {
      SetMainContextScript(ScriptSlotTable[targetSlot].baseName, targetSlot, target);
      NextPc = target;
    }
  }
  PendingLoadScript[0] = PendingLoadLabel[0] = '\0';
  // 17.
  VmFlags &= ~0x30300;
  for (int id = 0; id < kMainContextId; ++id)
    if (SpriteObjectTable[id]) SpriteObjectTable[id]->draw.changed = 1;
  return 1;
}

namespace {

// A save the player asked for that exists but cannot be loaded: the player is
// told why, and the game goes on where it was.
void ReportRefusedLoad(int32_t slot, SaveVerdict v, const std::string& script) {
  char name[300];
  if (slot & 0x800000)
    std::snprintf(name, sizeof name, "quick save %d", static_cast<int>(slot & 0xFFFF));
  else
    BuildSaveFilePath(name, nullptr, slot, 0);
  std::string text = std::string("Save Load Error:[") + name + "]\n";
  // SaveMissing and SaveLoads are filtered out by the caller, which leaves only SaveIncompatible
  // for the last branch.
  if (v == SaveDamaged) text += "The save file is damaged.\n";
  else if (v == SaveScriptMissing) text += "The save needs the script " + script + ", which this game no longer has.\n";
  else text += "The save was made by a version of the game this one cannot continue.\n";
  ScriptReportError(0, kReportData, "%s", text.c_str());
}

}  // namespace

int ExecutePendingLoad() {
  uint32_t triggers = ForcedJumpTriggers;
  // The request is cleared before the attempt, so a load that is refused is not tried again from
  // the same request.
  ForcedJumpTriggers &= ~kPendingLoadBit;
  int32_t slot = static_cast<int32_t>(triggers & 0xFFFFFF);
  const bool ring = (slot & 0x800000) != 0;
  SaveTime t{};
  const uint32_t* s = nullptr;
  std::string script;
  const SaveVerdict v = CheckSaveLoads(slot, &t, &s, &script);
  if (v != SaveLoads) {
    // The low 24 bits can also hold a number above 0xFFFF that is neither a slot nor a ring entry;
    // the test keeps it from touching another slot's time.
    if (!ring && IsSlotNumber(slot)) SlotSaveTimes[slot & 0xFF].wMonth = 0;
    if (v != SaveMissing) ReportRefusedLoad(slot, v, script);
    return 0;
  }
  if (!ring) SlotSaveTimes[slot & 0xFF] = t;
  if (!RestoreSnapshot(s)) return 0;
  // A ring load tells the ring which entry was taken, while loading a slot file empties the ring.
  if (ring) {
    if (TheSaveRingHooks.loaded) TheSaveRingHooks.loaded(slot & 0xFFFF);
  } else if (TheSaveRingHooks.empty) {
    TheSaveRingHooks.empty();
  }
  return 1;
}

void CmdILoad(const char* args) {
  int32_t slot = -1;
  Num(args, &slot);
  if (InReplay()) return;
  // Drops the target of an earlier ILoadCall, which this load would otherwise jump to.
  PendingLoadScript[0] = PendingLoadLabel[0] = '\0';
  // Slot 5 is posted as 5 with kPendingLoadBit added; a negative number posts 0x2000000 without
  // that bit. Nothing is loaded here.
  ForcedJumpTriggers = slot >= 0 ? (static_cast<uint32_t>(slot) & 0xFFFFFF) | kPendingLoadBit : 0x2000000u;
}

void CmdILoadCall(const char* args) {
  int32_t slot = -1;
  char script[256] = "", label[256] = "";
  const char* p = Num(args, &slot);
  p = ParseStringArg(p, script, sizeof(script));
  ParseLabelArg(p, label, sizeof(label));
  if (InReplay()) return;
  // The strings were parsed into locals, so during a replay the command reads its arguments but
  // leaves any pending target alone.
  std::memcpy(PendingLoadScript, script, sizeof(script));
  std::memcpy(PendingLoadLabel, label, sizeof(label));
  ForcedJumpTriggers = slot >= 0 ? (static_cast<uint32_t>(slot) & 0xFFFFFF) | kPendingLoadBit : 0x2000000u;
}

void CmdILoadReg(const char* args) {
  int32_t r = -1, slot = -1, from = 0, n = 0;
  // The innermost call runs first, so the arguments are read in the order r, slot, from, n.
  Num(Num(Num(Num(args, &r), &slot), &from), &n);
  if (InReplay()) return;
  const uint32_t* s = ReadSave(slot, nullptr);
  if (!s) return;
  // With r 100, from 20 and n 3, saved registers 20 to 22 go to 100 to 102, and the rest of the
  // page is untouched. A source outside the table is skipped, and the 64-bit sums cannot overflow.
  for (int32_t i = 0; i < n && i < kGlobalRegisterCount; ++i) {
    int64_t src = int64_t(from) + i;
    if (src < 0 || src >= kGlobalRegisterCount) continue;
    SetGlobalRegister(int64_t(r) + i, I(s, SnapRegisters + static_cast<uint32_t>(src)));
  }
  if (TheSnapshotServices.previewThumbnail) TheSnapshotServices.previewThumbnail(s);
}
