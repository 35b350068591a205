// Scripts create and tune chips; the chips make and free their sprites here.
#include <cstring>

#include "graphics/chips/chips.h"
#include "script/chip/chip.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"

namespace {

// One assignment of a preset: the index into a chip slot's word array and the value to put there.
struct PresetWord {
  int16_t word;
  int32_t value;
};
// The three emitter presets of ChipAlloc (sprite, polygon, twinkle); every
// other word keeps what the slot held.
const PresetWord kCommon[] = {{2, 1},    {3, 1},     {4, 0},    {14, 0},   {15, 70},   {16, 0},   {17, 0},
                              {18, 45},  {19, 0},    {20, 0},   {22, -160}, {23, 960}, {24, -120}, {25, 720},
                              {32, 0x101}, {43, 0},  {44, 0},   {45, 0},   {46, 0},    {47, 0},   {48, 0}};
const PresetWord kSprite[] = {{5, 2},     {6, 250},   {7, 2},     {8, 1},     {9, 2},     {21, 95},  {26, -4608},
                              {27, 4608}, {28, -4608}, {29, 1536}, {30, -4608}, {31, 4608}, {33, 0},   {34, -1536},
                              {35, 0},    {36, 3072}, {37, -1536}, {38, 3072}, {49, 768},  {55, 0x880048},
                              {57, 6},    {62, 4},    {64, 6},     {79, 256},  {86, 256}};
// This list has no entries for words 62, 64, 79 and 86, which the other two kinds set, so a
// polygon chip keeps whatever its slot held there.
const PresetWord kPolygon[] = {{5, 32},    {6, 100},    {7, 3},     {8, 1},     {9, 3},     {21, 90},
                               {26, -1536}, {27, 1536}, {28, -4608}, {29, 1536}, {30, -1536}, {31, 1536},
                               {33, 0},    {34, -1536}, {35, 0},     {36, 1536}, {37, -1536}, {38, 1536},
                               {49, 0},    {55, 0},     {57, 64}};
const PresetWord kTwinkle[] = {{5, 2},     {6, 400},   {7, 4},     {8, 1},    {9, 4},     {21, 90},  {26, -4608},
                               {27, 4608}, {28, -4608}, {29, 1536}, {30, -4608}, {31, 4608}, {33, 0},  {34, 1536},
                               {35, 0},    {36, 1536}, {37, 1536}, {38, 1536}, {49, 768}, {55, 0x880048},
                               {57, -8},   {62, 4},    {64, 4},    {79, 256},  {86, 256}};

// The word index is not checked, so every list entry must stay below kChipWords. The common list
// and the kind lists share no word, so the order in which they are applied does not matter.
template <size_t N>
void Apply(int32_t* w, const PresetWord (&list)[N]) {
  for (const PresetWord& p : list) w[p.word] = p.value;
}

bool AllocCell(int32_t id) { return AllocSpriteObject(id) != nullptr; }
// The 1 asks for the record to be freed at once, as EraseOne does for a cell that is not running.
void FreeCellNow(int32_t id) { FreeSpriteObject(id, 1); }
void PushHide(int32_t id) {
  if (id < 0 || id >= kSpriteObjectCount) return;
  SpriteObject* o = SpriteObjectTable[id];
  if (!o) return;
  ScriptContext& c = o->context;
  // Saves the visibility on the same three-deep stack as ApplyCellShowGroup, so a negative value
  // there can bring it back. With a full stack or a depth out of range nothing is saved, yet the
  // cell is still hidden.
  if (c.hideDepth >= 0 && c.hideDepth < 3) c.hideStack[c.hideDepth++] = o->draw.visibleCount;
  o->draw.visibleCount = 0;
}

// The four block functions are handed the whole snapshot; the chip part starts SnapChip 32-bit
// words into it and is read as signed words.
void CaptureBlock(uint32_t* s) { CaptureChipEmitter(reinterpret_cast<int32_t*>(s + SnapChip)); }
bool ValidateBlock(const uint32_t* s) { return ValidateChipEmitter(reinterpret_cast<const int32_t*>(s + SnapChip)); }
void ReleaseBlock() { FreeChip(0); }
void RestoreBlock(const uint32_t* s) { RestoreChipEmitter(reinterpret_cast<const int32_t*>(s + SnapChip)); }

}  // namespace

void InstallChips() {
  // Both hook structures are filled by position, so the functions must stay in the order of the
  // members.
  TheChipCellHooks = ChipCellHooks{AllocCell, FreeCellNow, PushHide};
  SnapshotBlockHooks[SnapBlockChip] = SnapshotBlockHook{CaptureBlock, ValidateBlock, ReleaseBlock, RestoreBlock};
}

void CmdChipMode(const char* args) {
  int32_t value = 0;
  CalcExpression(args, &value);
  if (InReplay()) return;
  ChipModeValue = value;
}

void CmdChipAlloc(const char* args) {
  int32_t reg = -1, kind = 0, first = 0, step = 0, end = 0, surface = 0, size = 0;
  const char* p = CalcExpression(args, &reg);
  p = CalcExpression(p, &kind);
  p = CalcExpression(p, &first);
  p = CalcExpression(p, &step);
  p = CalcExpression(p, &end);
  p = CalcExpression(p, &surface);
  CalcExpression(p, &size);
  if (InReplay()) return;
  const int32_t n = AllocChip(0);
  // A kind outside 0..2 still takes a slot and reports its number, but none of the words below are
  // written.
  if (n > 0 && kind >= 0 && kind <= 2) {
    int32_t* w = ChipSlotTable[n].w;
    Apply(w, kCommon);
    if (kind == 0) Apply(w, kSprite);
    if (kind == 1) Apply(w, kPolygon);
    if (kind == 2) Apply(w, kTwinkle);
    // These words are in none of the presets, so they come from the script alone. For a polygon,
    // words 95 and 101 are left as the slot held them.
    w[11] = first;
    w[12] = step;
    w[13] = end;
    if (kind != 1) {
      w[95] = surface;
      w[101] = size;
    }
  }
  // The allocator's result is stored even when it is not a usable slot number, so the script can
  // test it. An empty register argument stays -1 and stores nothing.
  if (reg >= 0 && reg < kGlobalRegisterCount) GlobalRegisters[reg] = n;
}

void CmdChipPrm(const char* args) {
  int32_t slot = 0, word = -1, value = 0, op = 0;
  const char* p = CalcExpression(args, &slot);
  p = CalcExpression(p, &word);
  p = CalcExpression(p, &value);
  CalcExpression(p, &op);
  if (InReplay()) return;
  // Slot 0 is refused, as is a slot whose word 0 is 0. Word 0 can itself be written here, and
  // setting it to 0 makes later ChipPrm calls on that slot do nothing.
  if (slot < 1 || slot >= kChipSlotCount || ChipSlotTable[slot].w[0] == 0) return;
  if (word < 0 || word >= kChipWords) return;
  ApplyValueOpCode(&ChipSlotTable[slot].w[word], value, op);
}

void CmdChipDel(const char* args) {
  // An empty argument passes 0 to FreeChip, the same call that ReleaseBlock makes.
  int32_t id = 0;
  CalcExpression(args, &id);
  if (InReplay()) return;
  FreeChip(id);
}

void CmdChipUpdate(const char* args) {
  int32_t n = 0;
  CalcExpression(args, &n);
  if (InReplay()) return;
  RunChipUpdates(n);
}
