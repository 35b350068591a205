// The quick-save ring: up to 45 page snapshots in memory, oldest first, one
// push per page; filled once from a ring file when the script asks.
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/vm/vm.h"

// Keeps page snapshots and their times in a fixed array and moves through them with three
// counters. count is the number of filled entries, position is one past the current entry, and
// position must not exceed count. pushed gates the plain push: only 0 lets one through, and the
// push itself sets it to 1, so it has to be cleared before the next. The hooks installed here let
// the save code store, look up and load entries, while a script command reads and changes the
// counters directly.
QuickSaveRingState QuickSaveRing;
int32_t QuickSaveSetting = 0;

namespace {

// Payload layout: a word sum at 0, eight magic bytes at 4, the snapshots at 12, then their times,
// then count, position and pushed as three 4-byte integers. The static_assert stops a changed
// struct size from shifting these offsets unnoticed.
constexpr uint32_t kRingPayloadSize = kQuickSaveRingFileSize - 8;  // 9633804
constexpr uint32_t kEntriesAt = 12;
constexpr uint32_t kTimesAt = kEntriesAt + kQuickSaveRingSize * kPageSnapshotWords * 4;  // 9633072
constexpr uint32_t kCountAt = kTimesAt + kQuickSaveRingSize * sizeof(SaveTime);       // 9633792
static_assert(kCountAt == 9633792 && kCountAt + 12 == kRingPayloadSize);

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// Entry n of a script command counts from the newest.
int32_t IndexFromNewest(int n) { return QuickSaveRing.count - 1 - n; }

bool EntryTime(int n, SaveTime* out) {
  int32_t i = IndexFromNewest(n);
  if (n < 0 || i < 0 || i >= QuickSaveRing.count) return false;
  *out = QuickSaveRing.times[i];
  return true;
}

const uint32_t* EntrySnapshot(int n) {
  int32_t i = IndexFromNewest(n);
  if (n < 0 || i < 0 || i >= QuickSaveRing.count) return nullptr;
  return QuickSaveRing.entries[i];
}

// The loaded entry becomes the last one before the position: with count 10 and n = 2, i is 7 and
// position 8. The -1 holds back the plain push; once it is cleared, a push writes index 8 and sets
// count to 9, cutting off the newer entries.
void EntryLoaded(int n) {
  int32_t i = IndexFromNewest(n);
  if (i < 0 || i >= QuickSaveRing.count) return;
  QuickSaveRing.position = i + 1;
  QuickSaveRing.pushed = -1;
}

void StoreEntry(int32_t i) {
  QuickSaveRing.times[i] = CurrentLocalSaveTime();
  std::memcpy(QuickSaveRing.entries[i], CurrentPageSnapshot, sizeof CurrentPageSnapshot);
}

void WriteRegister(int32_t r, int32_t v) {
  if (r >= 0) SetGlobalRegister(r, v);
}

}  // namespace

void EmptyQuickSaveRing() { QuickSaveRing.count = QuickSaveRing.position = QuickSaveRing.pushed = 0; }

void ResetQuickSaveRing() {
  EmptyQuickSaveRing();
  QuickSaveSetting = 0;
}

int StoreSnapshotInRing(int n) {
  // A snapshot never captured would restore nothing.
  if (!CurrentPageSnapshotValid) return -1;
  QuickSaveRingState& r = QuickSaveRing;
  if (n > 0) {
    // Overwrites an entry that exists, counted back from the position.
    int32_t i = r.position - n;
    if (i < 0 || i >= r.count) return -1;
    StoreEntry(i);
    return i;
  }
  if (r.pushed != 0) return -1;
  // A full ring drops its oldest entry: entries 1..44 move down one place, position and count
  // become 44, and the new snapshot goes to index 44. Snapshots and times must move together,
  // since they share the index.
  if (r.position >= kQuickSaveRingSize) {
    std::memmove(r.entries[0], r.entries[1], sizeof(r.entries[0]) * (kQuickSaveRingSize - 1));
    std::memmove(&r.times[0], &r.times[1], sizeof(r.times[0]) * (kQuickSaveRingSize - 1));
    --r.position;
    --r.count;
  }
  int32_t i = r.position;
  StoreEntry(i);
  r.pushed = 1;
  r.count = r.position = i + 1;
  return i;
}

bool DecodeQuickSaveRingFile(uint8_t* data, size_t size, const uint8_t magic[8]) {
  if (!data || size != kQuickSaveRingFileSize) return false;
  uint32_t n = kQuickSaveRingFileSize;
  if (!UnscrambleBuffer(data, &n) || n != kRingPayloadSize) return false;
  return AcceptQuickSaveRingPayload(data, n, magic);
}

bool AcceptQuickSaveRingPayload(const uint8_t* data, size_t size, const uint8_t magic[8]) {
  if (!data || size != kRingPayloadSize) return false;
  // The sum covers everything after the magic, the counters included. All checks come before the
  // first copy, so a refused payload leaves the ring untouched.
  const uint32_t sum = SaveWordSum(data + kEntriesAt, (kRingPayloadSize - kEntriesAt) / 4);
  if (sum != LoadU32(data) || std::memcmp(data + 4, magic, 8) != 0) return false;
  const int32_t count = static_cast<int32_t>(LoadU32(data + kCountAt));
  const int32_t position = static_cast<int32_t>(LoadU32(data + kCountAt + 4));
  const int32_t pushed = static_cast<int32_t>(LoadU32(data + kCountAt + 8));
  // The counters index the entries: a file whose counters leave the ring is
  // refused like a damaged one.
  if (count < 0 || count > kQuickSaveRingSize || position < 0 || position > count || pushed < -1 || pushed > 1)
    return false;
  std::memcpy(QuickSaveRing.entries, data + kEntriesAt, sizeof QuickSaveRing.entries);
  std::memcpy(QuickSaveRing.times, data + kTimesAt, sizeof QuickSaveRing.times);
  QuickSaveRing.count = count;
  QuickSaveRing.position = position;
  QuickSaveRing.pushed = pushed;
  return true;
}

int ReadQuickSaveRingFile() {
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, 0x10000, 0);
  std::vector<uint8_t> file;
  if (!ReadSaveFile(path, &file)) {
    EmptyQuickSaveRing();
    return 0;
  }
  // Keeps the length from before the buffer grows, because the decoder compares it exactly.
  size_t size = file.size();
  file.resize(size + 16);  // room the unscrambler may touch
  if (!DecodeQuickSaveRingFile(file.data(), size, magic)) {
    // A file the ring cannot take is kept: it may be another build's, and
    // deleting it would lose it for good.
    EmptyQuickSaveRing();
    return 0;
  }
  // Deleted only after the ring has taken it, so one file fills the ring one time.
  DeleteSaveFile(path);
  return 1;
}

void InstallQuickSaveRing() {
  TheSaveRingHooks.store = [](int n) { StoreSnapshotInRing(n); };
  TheSaveRingHooks.entryTime = EntryTime;
  TheSaveRingHooks.snapshotOf = EntrySnapshot;
  TheSaveRingHooks.loaded = EntryLoaded;
  TheSaveRingHooks.empty = EmptyQuickSaveRing;
}

void CmdIQSaveCtrl(const char* args) {
  int32_t op = -1;
  const char* p = Num(args, &op);
  if (op == 128) {
    char script[260] = "", label[256] = "";
    p = ParseStringArg(p, script, sizeof script);
    ParseLabelArg(p, label, sizeof label);
    if (InReplay()) return;
    std::string name = ScriptFileName(script);
    CopyCString(PageHookScript, sizeof PageHookScript, script[0] ? name.c_str() : "");
    CopyCString(PageHookLabel, sizeof PageHookLabel, label);
    return;
  }
  // An absent register writes nothing; an absent value is 0.
  int32_t v = (op == 16 || op == 32 || op == 48 || op == 144) ? -1 : 0;
  Num(p, &v);
  if (InReplay()) return;
  QuickSaveRingState& r = QuickSaveRing;
  switch (op) {
    case 0: EmptyQuickSaveRing(); break;
    case 1: ReadQuickSaveRingFile(); break;
    case 16: WriteRegister(v, r.count); break;
    case 17:
      // Only shrinks the ring: a larger value is ignored, as it would expose slots that hold no
      // current entry. Position is pulled down afterwards to stay within count.
      if (v < 0) r.count = 0;
      else if (v < r.count) r.count = v;
      if (r.position > r.count) r.position = r.count;
      break;
    case 32: WriteRegister(v, r.position); break;
    case 33:
      if (v < 0) r.position = 0;
      else if (v <= r.count) r.position = v;
      break;
    case 48: WriteRegister(v, r.pushed); break;
    case 49: r.pushed = v; break;
    case 144: WriteRegister(v, QuickSaveSetting); break;
    case 145: QuickSaveSetting = v; break;
    default: break;
  }
}
