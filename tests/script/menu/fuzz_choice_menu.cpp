// A saved choice menu (the snapshot's Menu block, from a save file) checked
// and restored, then driven for some frames with input from the data: the
// checks must keep every later frame inside the tables.
#include <cstring>

#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/support/script_fixture.h"
#include "shell/core/core.h"

namespace {
ScriptTestWorld g_world;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ResetScriptEngine(&g_world);
  // A few real cells among the ids a block may name.
  for (int id : {0, 1, 5, 31, 1499}) {
    SpriteObject* s = AllocSpriteObject(id);
    s->draw.x = id % 7 * 40;
    s->draw.y = id % 5 * 30;
    s->draw.width = 60;
    s->draw.height = 25;
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t words[133] = {};
  const size_t blockBytes = size < sizeof words ? size : sizeof words;
  std::memcpy(words, data, blockBytes);
  // Keep the cell ids mostly small so that some name the real cells.
  for (int i = 0; i < 32; ++i)
    if (words[i] & 0x100) words[i] &= 0x1F;
  ResetChoiceMenus();
  if (ValidChoiceMenu(words)) RestoreChoiceMenu(words);
  const uint8_t* p = data + blockBytes;
  const uint8_t* end = data + size;
  for (int frame = 0; frame < 8 && p + 8 <= end; ++frame, p += 8) {
    MousePosition = {p[0] * 2, p[1] * 2};
    ButtonsPressed = p[2] & 1 ? 0x10 : p[2] & 2 ? 0x4000 : 0;
    ButtonsReleased = p[3] & 1 ? 0x10 : p[3] & 2 ? 0x20 : 0;
    ButtonsRepeatA = p[4] & 1 ? 0x8 : p[4] & 2 ? 0x4 : 0;
    MsgHidden = p[5] & 1;
    MsgHideRequest = (p[5] >> 1) & 1;
    MsgShowRequest = (p[5] >> 2) & 1;
    const int32_t count = p[6] % 40 - 2;  // also outside 1..32
    RunChoiceMenu(p[7] & 1, count, 100, p[7] & 0x80 ? 0x80FF : 0xFF);
    MenuRun.pressedItem = p[7] & 2 ? 255 : MenuRun.pressedItem;
  }
  VmStatus = 0;
  return 0;
}
