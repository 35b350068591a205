// The script command MenuCtrl (result register, window, code, ...).
#include <cstring>

#include "script/gui/gui_internal.h"
#include "script/vm/vm.h"

namespace {

// How many numbers a code reads after the code (-1: not a code of the table).
int NumberCount(int32_t code) {
  // These counts decide where the string argument begins: code 3 reads one number and then its
  // string. They must not exceed kGuiParamCount, because the values go straight into
  // GuiCommandParams.
  switch (code) {
    case 0: return 7;
    case 1: case 2: return 0;
    case 3: return 1;
    case 16: return 3;
    case 17: return 16;
    case 18: return 4;
    case 19: return 2;
    case 24: return 4;
    case 4096: return 8;
    case 4097: case 4098: return 1;
    case 4112: return 4;
    case 4113: return 16;
    case 4114: return 5;
    case 4115: return 3;
    case 4352: return 16;
    case 8192: return 2;
    case 8208: return 4;
    case 8209: return 4;
    case 8211: return 2;
    case 8224: return 10;
    case 8225: return 4;
    case 8210: case 8226: case 8240: case 8241: case 8242: case 8243: case 8244: case 8245: case 8255: return 0;
    default: return -1;
  }
}

bool TakesString(int32_t code) { return code == 1 || code == 2 || code == 3 || code == 4097 || code == 4098; }

// For these codes a result of 0 means not yet, and the command then sets the wait status.
bool WaitsWhileZero(int32_t code) {
  return code == 18 || code == 19 || code == 4114 || code == 4115 || code == 8210 || code == 8226;
}

}  // namespace

void CmdMenuCtrl(const char* args) {
  int32_t reg = -1, window = 0, code = 0;
  const char* p = CalcExpression(args, &reg);
  p = CalcExpression(p, &window);
  p = CalcExpression(p, &code);
  // The arguments are parsed but nothing else happens in a replay; even the result register keeps
  // its value.
  if (InReplay()) return;
  // Clears the window table only, unlike ResetGuiWindows; the input script, pointer motion and
  // strings stay as they are.
  if (code == 0xFFFF) {
    std::memset(GuiWindowTable, 0, sizeof GuiWindowTable);
    if (reg >= 0) SetGlobalRegister(reg, window);
    return;
  }
  const int count = NumberCount(code);
  // An unknown code runs nothing and gives back the window number as its result.
  if (count < 0) {
    if (reg >= 0) SetGlobalRegister(reg, window);
    return;
  }
  // An argument left empty reads as 0, not as what the last command left.
  std::memset(GuiCommandParams, 0, sizeof GuiCommandParams);
  for (int i = 0; i < count; ++i) p = CalcExpression(p, &GuiCommandParams[i]);
  if (TakesString(code)) {
    // Code 3 reads its string into slot 1 and puts the current script's name into slot 0. The
    // terminator is written first so that text from an earlier command cannot show through.
    char* text = GuiStringArgs[code == 3 ? 1 : 0];
    text[0] = 0;
    ParseStringArg(p, text, kGuiStringSize);
    if (code == 3) CopyCString(GuiStringArgs[0], kGuiStringSize, CurrentScriptName);
  }
  const int32_t result = ExecuteGuiCommand(window, code, GuiCommandParams, GuiStringArgs);
  if (reg >= 0) SetGlobalRegister(reg, result);
  if (WaitsWhileZero(code) && result == 0) VmStatus |= StatusWait;
  // Code 8255 waits by another rule: whatever its result, it waits until a button is released, and
  // it reads the real buttons, not the input copy.
  if (code == 8255 && ButtonsReleased == 0) VmStatus |= StatusWait;
}
