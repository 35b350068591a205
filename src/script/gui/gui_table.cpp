// The window table, its value ops and the plain calls of the battle.
#include <climits>
#include <cstring>

#include "script/gui/gui_internal.h"
#include "sound/sound.h"

GuiWindow GuiWindowTable[kGuiWindowCount];
int32_t GuiCommandParams[kGuiParamCount];
char GuiStringArgs[kGuiStringCount][kGuiStringSize];
GuiInputState GuiInputCopy;
GuiCursorMotionState GuiCursorMotion;
GuiInputScriptState GuiInputScript;

namespace gui {

int32_t ApplyOp(int32_t value, int32_t operand, int32_t op) {
  const uint32_t a = U(value), b = U(operand);
  switch (op) {
    case 0: return operand;
    case 1: return static_cast<int32_t>(a | b);
    case 2: return static_cast<int32_t>(a & ~b);
    case 3: return static_cast<int32_t>(a & b);
    case 4: return static_cast<int32_t>(a ^ b);
    case 16: return static_cast<int32_t>(a + b);
    case 17: return static_cast<int32_t>(a - b);
    case 18:
    case 34: return static_cast<int32_t>(a * b);
    case 19:
      if (operand == 0 || (value == INT_MIN && operand == -1)) return 0;
      return value / operand;
    case 20:
      if (operand == 0 || (value == INT_MIN && operand == -1)) return 0;
      return value % operand;
    case 35: return b == 0 ? 0 : static_cast<int32_t>(a / b);
    default: return value;
  }
}

int32_t ApplyTest(int32_t value, int32_t test) {
  switch (test) {
    case 240: return value == 0;
    case 241: return value != 0;
    case 242: return value > 0;
    case 243: return value >= 0;
    case 244: return value < 0;
    case 245: return value <= 0;
    default: return value;
  }
}

void PlayDecideSound() { PlaySoundFile("SEok", 30, -1, -1, 100, 100); }
void PlayCancelSound() { PlaySoundFile("SEcancel", 30, -1, -1, 100, 100); }
void PlayMoveSound() { PlayLoadedSound("SEcmove", 31, -1, -1, 100, 100); }

}  // namespace gui

void ResetGuiWindows() {
  std::memset(GuiWindowTable, 0, sizeof GuiWindowTable);
  std::memset(GuiCommandParams, 0, sizeof GuiCommandParams);
  std::memset(GuiStringArgs, 0, sizeof GuiStringArgs);
  std::memset(&GuiInputCopy, 0, sizeof GuiInputCopy);
  std::memset(&GuiCursorMotion, 0, sizeof GuiCursorMotion);
  std::memset(&GuiInputScript, 0, sizeof GuiInputScript);
}

int32_t RunGuiCommandFromParams(int32_t window, int32_t command, const int32_t* params, int count) {
  if (count < 0) count = 0;
  if (count > kGuiParamCount) count = kGuiParamCount;
  std::memset(GuiCommandParams, 0, sizeof GuiCommandParams);
  if (params && count) std::memcpy(GuiCommandParams, params, sizeof(int32_t) * count);
  return ExecuteGuiCommand(window, command, GuiCommandParams, GuiStringArgs);
}

int CallGuiCommand(int window, int command, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8,
                   int p9, int p10, int p11, int p12, int p13, int p14, int p15) {
  const int32_t p[kGuiParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15};
  return RunGuiCommandFromParams(window, command, p, kGuiParamCount);
}

int CallGuiCommandTyped(int window, int p0, int command, int p1, int p2, int p3, int p4, int p5, int p6, int p7,
                        int p8, int p9, int p10, int p11, int p12, int p13, int p14, int p15) {
  const int32_t p[kGuiParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15};
  return RunGuiCommandFromParams(window, command, p, kGuiParamCount);
}
