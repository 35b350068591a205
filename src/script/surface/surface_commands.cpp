// The S commands.  Arguments are parsed left to right, then the replay test,
// then the action.  Surfaces the script may create, load or free are the
// general ones (0..999); the framework's slots are only read, filled and
// copied.
#include <cstring>

#include "files/files.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/catalog/catalog.h"
#include "script/surface/surface.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"

// Turns script argument text into operations on the numbered surface slots and stores answers in
// global registers. Commands that load, paste, create or free also keep SurfaceFileNames in step
// with the slots, because SChk later compares against those names and the page snapshot saves
// them. Copies and fills translate BackBufferSlot into one of two software work frames, chosen by
// the low bit of FrameSurfaceIndex. Loads and copies run inside Timed, which reports their
// duration through this hook; while it is null the duration is dropped.
FrameClockCorrectionFn FrameClockCorrectionHook = nullptr;

namespace {

// Inclusive: 1007 itself is still looked up, while larger and negative numbers answer 0 without a
// lookup.
constexpr int32_t kSChkLimit = 1007;
// A count, so the last slot SInit frees is 993; SErase with a negative number goes on to
// GeneralSlotCount.
constexpr int32_t kSInitCount = 994;

// Returns the position after the expression, so nested calls read the innermost argument first.
const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

bool IsGeneralSurface(int32_t n) { return n >= 0 && n < GeneralSlotCount; }

// A number outside the register range is ignored, so a script can pass -1 for a result it does not
// want.
void SetRegister(int32_t reg, int32_t value) {
  if (reg >= 0 && reg < kGlobalRegisterCount) SetGlobalRegister(reg, value);
}

// A load or copy that takes long inside one update step must not make the
// main loop run catch-up steps after it: its time is taken off the
// accumulator.
template <class F>
bool Timed(F action) {
  const double t0 = AppTimerSeconds(kTimerAppTime);
  const bool ok = action();
  const double d = AppTimerSeconds(kTimerAppTime) - t0;
  // Runs after a failed action too, since that also used up time: from 12.00 to 12.25 seconds the
  // hook gets 0.25.
  if (FrameClockCorrectionHook) FrameClockCorrectionHook(d);
  return ok;
}

bool WorkFrameExists(int32_t n) { return GetSurfaceSlot(n) != nullptr; }

// Surface 1001 as a destination: the work frame the next software pass draws
// into.  As a source: the frame shown last.
int32_t RemapDestination(int32_t n) {
  if (n != BackBufferSlot) return n;
  // With FrameSurfaceIndex 4 the destination is SoftwareFrameSlots + 1 and the source
  // SoftwareFrameSlots + 0; with 5 they swap. A copy from 1001 to 1001 therefore reads one frame
  // and writes the other.
  const int32_t frame = SoftwareFrameSlots + (1 - (FrameSurfaceIndex & 1));
  return WorkFrameExists(frame) ? frame : n;
}
int32_t RemapSource(int32_t n) {
  if (n != BackBufferSlot) return n;
  const int32_t frame = SoftwareFrameSlots + (FrameSurfaceIndex & 1);
  return WorkFrameExists(frame) ? frame : n;
}

// The first registration list entry of a slot, or -1.
int32_t SnapshotEntryOf(int32_t surface) {
  // List entries hold the surface number plus one, so 0 can mean a free entry. The 64-bit sum
  // keeps the largest surface number from overflowing.
  for (int32_t k = 0; k < kSnapshotListSize; ++k)
    if (SnapshotSurfaceList[k] != 0 && int64_t{SnapshotSurfaceList[k]} == int64_t{surface} + 1) return k;
  return -1;
}

}  // namespace

uint32_t ApplyLoadFlagsRule(int32_t flags, int32_t mask) {
  uint32_t f = (flags >= 0 && flags <= 2) ? 0x21u : (static_cast<uint32_t>(flags) | SurfacePlain);
  // The mask comes last, so it can also remove bits the rule added: flags 2 with mask 0x20 gives
  // 0x01, and flags 0x40 with mask 0 gives 0x60.
  return f & ~static_cast<uint32_t>(mask);
}

void CmdFileExist(const char* args) {
  if (InReplay()) return;
  int32_t reg = -1, mode = 0;
  char category[64] = "", name[260] = "";
  const char* p = Num(args, &reg);
  p = Num(p, &mode);
  p = ParseStringArg(p, category, sizeof category);
  ParseStringArg(p, name, sizeof name);
  char path[260];
  uint32_t where = 0;
  const int found = LocateResourceFile(path, sizeof path, &where, name, category, kLocateDefault);
  if (mode == 1)
    SetRegister(reg, found ? static_cast<int32_t>(where) : 0);
  else
    SetRegister(reg, found ? 1 : 0);
}

void CmdShaderInfo(const char* args) {
  if (InReplay()) return;
  int32_t reg = -1, value = 0;
  Num(Num(args, &reg), &value);
  SetRegister(reg, 0);
}

void CmdSInit(const char*) {
  if (InReplay()) return;
  for (int32_t i = 0; i < kSInitCount; ++i) FreeSurfaceSlot(i);
  // -1 clears the name areas of all 1000 surfaces.
  ClearSurfaceFileNames(-1);
}

void CmdSChk(const char* args) {
  int32_t reg = -1, surface = -1;
  char name[260] = "";
  const char* p = Num(args, &reg);
  p = Num(p, &surface);
  ParseStringArg(p, name, sizeof name);
  if (InReplay()) return;
  if (surface < 0 || surface > kSChkLimit || !GetSurfaceSlot(surface)) {
    SetRegister(reg, 0);
    return;
  }
  if (!name[0]) {
    SetRegister(reg, 1);
    return;
  }
  // With a name: 1 when the picture loaded into the surface and the named
  // file are the same file, found the same way.
  int32_t same = 0;
  // SChk admits slots above the general range, so this test must come before the array is indexed.
  if (IsGeneralSurface(surface) && SurfaceFileNames[surface][0]) {
    char loaded[kSurfaceNameAreaBytes + 1] = {};
    // At most 15 bytes of name 0 are taken; the zeroed buffer supplies the terminator.
    std::memcpy(loaded, SurfaceFileNames[surface], kSurfaceNameStride - 1);
    NormalizePathSeparators(name);
    char a[260], b[260];
    uint32_t fa = 0, fb = 0;
    // Comparing the located paths lets two spellings of one file match. If either is not found the
    // answer stays 0.
    if (LocateResourceFile(a, sizeof a, &fa, loaded, "Graph", kLocateDefault) &&
        LocateResourceFile(b, sizeof b, &fb, name, "Graph", kLocateDefault))
      same = (fa == fb && ComparePathNames(a, b) == 0) ? 1 : 0;
  }
  SetRegister(reg, same);
}

void CmdSMake(const char* args) {
  int32_t surface = -1, width = 0, height = 0, flags = 0, mask = 0;
  const char* p = Num(args, &surface);
  p = Num(p, &width);
  p = Num(p, &height);
  p = Num(p, &flags);
  Num(p, &mask);
  if (InReplay() || !IsGeneralSurface(surface)) return;
  CreateSurfaceSlot(surface, width, height, ApplyLoadFlagsRule(flags, mask));
  // Drops the previous picture's names, or SChk would still match them.
  ClearSurfaceFileNames(surface);
}

void CmdLoadPic(const char* args) {
  int32_t surface = -1, flags = 0, mask = 0;
  char name[260] = "";
  const char* p = Num(args, &surface);
  p = ParseStringArg(p, name, sizeof name);
  p = Num(p, &flags);
  Num(p, &mask);
  if (InReplay() || !IsGeneralSurface(surface)) return;
  NormalizePathSeparators(name);
  const uint32_t f = ApplyLoadFlagsRule(flags, mask);
  Timed([&] { return LoadSurfaceSlot(surface, name, f); });
  RecordSurfaceFileName(surface, 0, name);
}

void CmdSSize(const char* args) {
  int32_t surface = -1, wreg = -1, hreg = -1;
  Num(Num(Num(args, &surface), &wreg), &hreg);
  if (InReplay()) return;
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  // A missing surface reports size 0 by 0, so both registers are written either way.
  SetRegister(wreg, s ? s->width : 0);
  SetRegister(hreg, s ? s->height : 0);
}

void CmdLoadPicAdd(const char* args) {
  int32_t surface = -1, x = 0, y = 0, flags = 0;
  char name[260] = "";
  const char* p = Num(args, &surface);
  p = Num(p, &x);
  p = Num(p, &y);
  p = ParseStringArg(p, name, sizeof name);
  Num(p, &flags);
  if (InReplay() || !IsGeneralSurface(surface)) return;
  NormalizePathSeparators(name);
  // The paste must run before the record count is read: PicturePastedHook reports it to the
  // registration lists, and the name index follows from that count.
  Timed([&] { return LoadSurfaceSlotAdd(surface, x, y, name, static_cast<uint32_t>(flags)); });
  // A registered surface names the paste after its image record; a paste
  // that left no record on a registered surface still writes name 0, never
  // before the surface's area.
  const int32_t entry = SnapshotEntryOf(surface);
  // A count of 3 gives name 2, at byte 32 of the surface's area.
  int32_t k = entry >= 0 ? SnapshotSurfaceRecordCounts[entry] - 1 : 0;
  if (k < 0) k = 0;
  RecordSurfaceFileName(surface, k, name);
}

void CmdSMode(const char* args) {
  int32_t surface = -1, value = 0, op = 1;
  Num(Num(Num(args, &surface), &value), &op);
  SurfaceSlot* s = GetSurfaceSlot(surface);
  if (!s) return;
  const auto v = static_cast<uint32_t>(value);
  // With flag word 0x21 and value 0x3, op 0 leaves 0x20, op 2 gives 0x22 and the default 0x23. For
  // op -1 the value is a register number instead of a mask.
  switch (op) {
    case 0: s->modeWord &= ~v; break;
    case 2: s->modeWord ^= v; break;
    case -1: SetRegister(value, static_cast<int32_t>(s->modeWord)); break;
    default: s->modeWord |= v; break;
  }
}

void CmdSErase(const char* args) {
  int32_t surface = -1;
  Num(args, &surface);
  if (InReplay()) return;
  if (surface < 0) {
    for (int32_t i = 0; i < GeneralSlotCount; ++i) FreeSurfaceSlot(i);
    ClearSurfaceFileNames(-1);
    return;
  }
  if (!IsGeneralSurface(surface)) return;
  FreeSurfaceSlot(surface);
  ClearSurfaceFileNames(surface);
}

void CmdSFillR(const char* args) {
  int32_t surface = -1, x = 0, y = 0, width = 0, height = 0, colour = 0;
  const char* p = Num(args, &surface);
  p = Num(p, &x);
  p = Num(p, &y);
  p = Num(p, &width);
  p = Num(p, &height);
  Num(p, &colour);
  if (InReplay()) return;
  if (surface == BackBufferSlot) {
    // A fill uses the frame RemapSource would pick, not the one RemapDestination picks.
    const int32_t frame = SoftwareFrameSlots + (FrameSurfaceIndex & 1);
    if (WorkFrameExists(frame)) surface = frame;
  }
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  if (!s) return;
  // A negative width reaches the right edge: x 100 on a surface 800 wide gives 700. The 64-bit
  // arithmetic keeps an extreme x from overflowing.
  const int64_t w = width < 0 ? int64_t{s->width} - x : width;
  const int64_t h = height < 0 ? int64_t{s->height} - y : height;
  auto clampInt = [](int64_t v) {
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  const RECT r{x, y, clampInt(x + w), clampInt(y + h)};
  FillSurfaceRect(surface, &r, static_cast<uint32_t>(colour));
}

void CmdSCopy(const char* args) {
  int32_t dst = -1, src = -1;
  Num(Num(args, &dst), &src);
  if (InReplay()) return;
  dst = RemapDestination(dst);
  src = RemapSource(src);
  const SurfaceSlot* d = GetSurfaceSlot(dst);
  const SurfaceSlot* s = GetSurfaceSlot(src);
  if (!d || !s) return;
  // One rectangle serves both sides, so nothing is scaled: 640x480 onto 800x400 copies 640x400
  // from the top left corner.
  const RECT r{0, 0, s->width < d->width ? s->width : d->width, s->height < d->height ? s->height : d->height};
  Timed([&] { return CopySurfaceRect(dst, &r, src, &r); });
}

void CmdSCopyR(const char* args) {
  int32_t dst = -1, dx = 0, dy = 0, src = -1, sx = 0, sy = 0, width = 0, height = 0;
  const char* p = Num(args, &dst);
  p = Num(p, &dx);
  p = Num(p, &dy);
  p = Num(p, &src);
  p = Num(p, &sx);
  p = Num(p, &sy);
  p = Num(p, &width);
  Num(p, &height);
  if (InReplay()) return;
  dst = RemapDestination(dst);
  src = RemapSource(src);
  // Sums beyond the 32-bit range stop at its limits. A negative width has no special meaning here:
  // 100 and -1 give 99.
  auto edge = [](int32_t a, int32_t b) {
    const int64_t v = int64_t{a} + b;
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  const RECT dr{dx, dy, edge(dx, width), edge(dy, height)};
  const RECT sr{sx, sy, edge(sx, width), edge(sy, height)};
  Timed([&] { return CopySurfaceRect(dst, &dr, src, &sr); });
}
