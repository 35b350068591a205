// RedrawAll, ForceNoDraw and PartsBuilt; the input commands; the pointer and
// cursor commands.
#include <cstring>

#include "script/display/display.h"
#include "shell/core/checked.h"
#include "shell/core/core.h"

// Carries out the script's redraw, parts, key, mouse and pointer commands. Each handler that takes
// arguments fills its locals with defaults, lets the argument reader overwrite those the script
// gave, and then changes shared input, cursor or interpreter state. The input and cursor commands
// other than CmdMouseReset parse first and then leave during a replay, so live input state and
// registers stay as they were. Cursor changes go through SetCursorKind and then
// UpdateCursorVisibility, which works from the state they leave.
const char* ReadNumberArgs(const char* args, int32_t* v, int n) {
  const char* p = args ? args : "";
  for (int i = 0; i < n; ++i) {
    p = SkipBlanks(p);
    // A line end closes the argument list, so a short command never takes numbers from the next
    // script line.
    if (!*p || *p == '\r' || *p == '\n') break;
    p = CalcExpression(p, &v[i]);
  }
  return p;
}

namespace {

bool ArgsLeft(const char* p) {
  p = SkipBlanks(p);
  return *p && *p != '\r' && *p != '\n';
}

// Kind 0 and unknown kinds fall back to the held word, so the result is never null and callers
// dereference it directly.
uint32_t* InputWordForGet(int32_t kind) {
  switch (kind) {
    case 1: return &ButtonsRepeatA;
    case 2: return &ButtonsPressed;
    case 3: return &ButtonsReleased;
    case 4: return &ButtonsRepeatB;
    case 128: return &RawButtonMasks.held;
    case 129: return &RawButtonMasks.repeatA;
    case 130: return &RawButtonMasks.pressed;
    case 131: return &RawButtonMasks.released;
    case 132: return &RawButtonMasks.repeatB;
    default: return &ButtonsHeld;
  }
}

// KeyStsSet never writes the raw masks: their kinds change the held word.
uint32_t* InputWordForSet(int32_t kind) { return kind >= 1 && kind <= 4 ? InputWordForGet(kind) : &ButtonsHeld; }

bool IsFullscreen() { return InputHooks.isFullscreen && InputHooks.isFullscreen(); }

}  // namespace

void CmdRedrawAll(const char*) { FullRedrawFlag = 1; }

void CmdForceNoDraw(const char* args) {
  // Starting from the current value makes the command without an argument a no-op.
  int32_t v = NoDrawValue;
  ReadNumberArgs(args, &v, 1);
  NoDrawValue = v;
}

void CmdPartsBuilt(const char* args) {
  // Omitted arguments become 0. A zero width or height draws nothing, while zero middle counts
  // still leave the first, second and last rows and columns.
  int32_t v[11] = {};
  ReadNumberArgs(args, v, 11);
  DrawPartsFrame(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], static_cast<uint32_t>(v[8]), v[9], v[10]);
}

void CmdKeyJump(const char* args) {
  int32_t v[2] = {0, 0};
  const char* p = ReadNumberArgs(args, v, 2);
  char label[256] = "";
  ParseLabelArg(p, label, sizeof label);
  if (InReplay()) return;
  const uint32_t word = v[1] == 0 ? ButtonsPressed : ButtonsHeld;
  // One shared bit is enough: mask 3 matches a word of 2. A zero mask never jumps.
  if (!(word & static_cast<uint32_t>(v[0]))) return;
  // As Jump: a missing label is reported and the next line follows.
  const char* at = nullptr;
  FindLabel(label, &at, 1);
  if (!at) return;
  NextPc = at;
  if (CurrentContext) {
    const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
    // The context must name the script that NextPc now points into. Clearing the whole field first
    // leaves no tail of a longer old name.
    std::memset(CurrentContext->context.scriptName, 0, kScriptNameSize);
    CopyCString(CurrentContext->context.scriptName, kScriptNameSize, s.baseName);
    CurrentContext->context.slot = CurrentScriptSlot;
  }
  VmStatus |= StatusJump;
}

void CmdKeyStsGet(const char* args) {
  int32_t v[2] = {0, -1};
  ReadNumberArgs(args, v, 2);
  if (InReplay()) return;
  SetGlobalRegister(v[1], static_cast<int32_t>(*InputWordForGet(v[0])));
}

void CmdKeyStsSet(const char* args) {
  int32_t v[3] = {0, 0, 0};
  ReadNumberArgs(args, v, 3);
  if (InReplay()) return;
  uint32_t& word = *InputWordForSet(v[0]);
  const uint32_t value = static_cast<uint32_t>(v[1]);
  // Mode 1 sets bits, 2 clears them and others replace the word: 6 with value 3 becomes 7, 4 or 3.
  word = v[2] == 1 ? word | value : v[2] == 2 ? word & ~value : value;
}

void CmdExKeyStsGet(const char* args) {
  int32_t v[19];
  v[0] = -1;
  v[1] = v[2] = 0;
  // -1 fails the range test below, so omitted key slots are skipped instead of being read as slot
  // 0.
  for (int i = 3; i < 19; ++i) v[i] = -1;
  ReadNumberArgs(args, v, 19);
  if (InReplay()) return;
  // The combine argument is read but any listed slot that is on answers 1.
  const uint8_t* keys = v[1] == 2 ? KeyPressed : v[1] == 3 ? KeyReleased : KeyHeld;
  int32_t on = 0;
  for (int i = 3; i < 19; ++i)
    if (v[i] >= 0 && v[i] < kKeySlotCount && (keys[v[i]] & 0x80)) on = 1;
  SetGlobalRegister(v[0], on);
}

void CmdKeyMouse(const char* args) {
  int32_t v = static_cast<int32_t>(MouseKeyMode);
  ParseOperand(SkipBlanks(args ? args : ""), &v);
  if (InReplay()) return;
  MouseKeyMode = static_cast<uint32_t>(v);
}

void CmdKeyReset(const char*) {
  if (InReplay()) return;
  ResetInputRepeat();
  ResetInputState(1, 1, 1, 1);
  // Runs last so that the GUI takes its copy from input that has already been reset.
  if (RetakeGuiInputHook) RetakeGuiInputHook();
}

void CmdMouse(const char* args) {
  int32_t v = 0;
  const char* p = ReadNumberArgs(args, &v, 1);
  char name[256] = "";
  if (ArgsLeft(p)) ParseStringArg(p, name, sizeof name);
  if (InReplay()) return;
  // 255 and -255 touch only the forced flag and leave CursorMode as it was; without a number the
  // mode becomes 0.
  if (v == 255) CursorForceVisible = 1;
  else if (v == -255) CursorForceVisible = 0;
  else CursorMode = v;
  // The kind comes first because UpdateCursorVisibility reads CursorHandle, which "_arrow_"
  // changes.
  if (name[0]) SetCursorKind(name);
  UpdateCursorVisibility(0);
}

void CmdMPos(const char* args) {
  int32_t v[2] = {0, 0};
  ReadNumberArgs(args, v, 2);
  if (InReplay()) return;
  SetMousePos(v[0], v[1]);
}

void CmdMClip(const char* args) {
  int32_t v[4] = {0, 0, 0, 0};
  ReadNumberArgs(args, v, 4);
  if (InReplay() || !IsFullscreen()) return;
  const MouseClip clip{v[0], v[1], v[2], v[3]};
  SetMouseClip(&clip, 1);
  // Puts the pointer at the middle of the clip's width, 8 below its top: 100, 50, 200, 80 gives
  // (200, 58). The sums are made in 64 bits and then saturated, so large arguments cannot wrap.
  SetMouseCursorPos(checked::Sat32(int64_t{v[0]} + v[2] / 2), checked::Sat32(int64_t{v[1]} + 8));
}

void CmdMouseReset(const char*) {
  CursorHandle = kCursorNone;
  std::memset(CursorName, 0, sizeof CursorName);
  CursorMode = 0;
  CursorForceVisible = 0;
  // Recorded by hand because the hook is called directly here and not through
  // UpdateCursorVisibility.
  CursorVisibility.lastSetCursor = kCursorNone;
  if (TheCursorHooks.setSystemCursor) TheCursorHooks.setSystemCursor(kCursorNone);
}
