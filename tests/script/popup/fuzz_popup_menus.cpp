// Pop-up menus defined by a script with any values (ExCmdCtrl writes the
// table as it is) and any events queued, then updated with input from the
// data: every menu, item, cell and event number must stay inside its table.
#include <cstring>

#include "script/popup/popup.h"
#include "script/support/script_fixture.h"
#include "core/core.h"

namespace {
ScriptTestWorld g_world;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ResetScriptEngine(&g_world);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OperatePopupMenus(0, 0, 0, nullptr);
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  // Rows: menu (low nibble), row (high nibble), 16 values of one byte each,
  // widened so that small and huge numbers both come up.
  while (p + 18 <= end && p[0] != 0xFF) {
    int32_t row[16];
    for (int i = 0; i < 16; ++i) {
      const uint8_t b = p[2 + i];
      row[i] = b & 0x80 ? static_cast<int32_t>(0x80000000u | (b & 0x7Fu) << 24) | (b & 0x40 ? 0x40000000 : 0)
                        : (b & 0x40 ? b * 40 : b - 8);
    }
    OperatePopupMenus(1, p[0] & 0xF, p[1] >> 4, row);
    p += 18;
  }
  if (p < end) ++p;
  for (int step = 0; p + 6 <= end && step < 16; ++step, p += 6) {
    // Op 1 reads 16 values: the event and a row of zeros behind it.
    int32_t e[16] = {static_cast<int32_t>(p[0] | p[1] << 8)};
    OperatePopupMenus(p[2] % 24, static_cast<int8_t>(p[3]) % 18, static_cast<int8_t>(p[4]) % 20, e);
    MousePosition = {p[3] * 4, p[4] * 3};
    ButtonsReleased = p[5] & 1 ? 0x10 : p[5] & 2 ? 0x20 : 0;
    ButtonsRepeatA = p[5] & 4 ? 0x8 : p[5] & 8 ? 0x4 : 0;
    UpdatePopupMenus(p[5] & 0x10);
  }
  OperatePopupMenus(0, 0, 0, nullptr);
  for (int id = 0; id < kSpriteObjectCount - 1; ++id) FreeSpriteObject(id, 1);
  GlobalRegisters[kQuitRequestRegister] = 0;
  ForcedJumpTriggers = 0;
  return 0;
}
