// A saved choice menu (the snapshot's Menu block, from a save file) checked
// and restored, then driven for some frames with input from the data: the
// checks must keep every later frame inside the tables.
#include <cstring>

#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/support/script_fixture.h"
#include "core/core.h"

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

// One byte per word of the block, widened to what the fields hold: small
// cell ids, flags of the status bits, an id count that may pass 16.
uint32_t Widen(int word, uint8_t b) {
  if (word < 32 || (word >= 64 && word < 96)) return b & 0x80 ? b * 20u : b & 0x3Fu;  // cells, ids
  if (word < 64) return b & 1;                                                        // values
  if (word == 96) return b % 20;                                                      // idCount
  if (word < 129) return (b & 0xF0u) << 24 | (b & 0xFu) << 10;                       // status
  return b * 4u;                                                                      // rect
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kFrameBytes = 8, kFrames = 8;
  const size_t frameBytes = size < kFrameBytes * kFrames ? size - size % kFrameBytes : kFrameBytes * kFrames;
  uint32_t words[133] = {};
  for (size_t i = frameBytes; i < size && i - frameBytes < 133; ++i)
    words[i - frameBytes] = Widen(static_cast<int>(i - frameBytes), data[i]);
  ResetChoiceMenus();
  if (ValidChoiceMenu(words)) RestoreChoiceMenu(words);
  std::memcpy(&SMenuChoiceMenu, &MenuChoiceMenu, sizeof SMenuChoiceMenu);
  for (const uint8_t* p = data; p + kFrameBytes <= data + frameBytes; p += kFrameBytes) {
    MousePosition = {p[0] * 2, p[1] * 2};
    ButtonsPressed = p[2] & 1 ? 0x10 : p[2] & 2 ? 0x4000 : 0;
    ButtonsReleased = p[3] & 1 ? 0x10 : p[3] & 2 ? 0x20 : 0;
    ButtonsRepeatA = p[4] & 1 ? 0x8 : p[4] & 2 ? 0x4 : 0;
    GlobalRegisters[224] = p[4] & 4;
    MsgHidden = p[5] & 1;
    MsgHideRequest = (p[5] >> 1) & 1;
    MsgShowRequest = (p[5] >> 2) & 1;
    const int32_t count = p[6] % 40 - 2;  // also outside 1..32
    RunChoiceMenu(p[7] & 1, count, 100, p[7] & 0x80 ? 0x80FF : 0xFF);
  }
  VmStatus = 0;
  return 0;
}
