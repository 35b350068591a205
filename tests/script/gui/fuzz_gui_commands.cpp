// Streams of GUI commands (as the battle and MenuCtrl send them) mixed with
// updates: every index, count and link from the data must stay inside the
// window table, the cells and the registers.
#include <cstring>
#include <string>

#include "gui_fixture.h"

namespace {

GuiWorld g_world;
bool g_ready = false;

const int32_t kCodes[] = {0,    1,    2,    3,    16,   17,   18,   19,   24,   4096, 4097, 4098, 4112,
                          4113, 4114, 4115, 4128, 4352, 8192, 8208, 8209, 8210, 8211, 8224, 8225, 8226};
const int kWindows[] = {0, 1, 2, 3, 63, 64, -1};

struct Reader {
  const uint8_t* p;
  const uint8_t* end;
  uint8_t Byte() { return p < end ? *p++ : 0; }
  int32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  // Small numbers, record indexes, single flag bits or any word.
  int32_t Param() {
    const uint8_t b = Byte();
    switch (b >> 6) {
      case 0: return (b & 63) - 8;
      case 1: return Byte() * 2 + (b & 1);
      case 2: return static_cast<int32_t>(1u << (Byte() & 31)) | (b & 0x3F);
      default: return Word();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_ready = g_world.StartDialog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_ready) return 0;
  g_world.world.errors.clear();
  g_world.world.boxes.clear();
  for (int w : {0, 1, 2, 3, 63}) std::memset(&GuiWindowTable[w], 0, sizeof(GuiWindow));
  std::memset(&GuiCursorMotion, 0, sizeof GuiCursorMotion);
  std::memset(&GuiInputScript, 0, sizeof GuiInputScript);
  Reader r{data, data + size};
  for (int ops = 0; r.p < r.end && ops < 200; ++ops) {
    const uint8_t kind = r.Byte();
    if (kind < 0x30) {
      MousePosition = {r.Byte() * 4 - 100, r.Byte() * 3 - 100};
      ButtonsPressed = static_cast<uint32_t>(r.Param());
      ButtonsHeld = static_cast<uint32_t>(r.Param());
      UpdateGuiWindows();
    } else if (kind < 0x38) {
      // A MenuCtrl line as a script would give it.
      std::string line;
      for (int n = r.Byte() % 64; n > 0 && r.p < r.end; --n) {
        const char c = static_cast<char>(r.Byte());
        line += c == 0 || c == '\r' || c == '\n' ? ' ' : c;
      }
      CmdMenuCtrl(line.c_str());
    } else {
      const int window = kWindows[r.Byte() % (sizeof kWindows / sizeof kWindows[0])];
      const int32_t code = kind < 0xF0 ? kCodes[kind % (sizeof kCodes / sizeof kCodes[0])] : r.Param();
      int32_t p[kGuiParamCount];
      for (int32_t& v : p) v = r.p < r.end ? r.Param() : 0;
      ExecuteGuiCommand(window, code, p, GuiStringArgs);
    }
  }
  // The pointer is handed back, whatever the stream left.
  GuiCursorMotion.control = 0;
  GuiCursorMotion.inputBlock = 0;
  return 0;
}
