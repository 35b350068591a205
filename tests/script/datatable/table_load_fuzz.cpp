// The file loaders end to end: arbitrary bytes as the file of PalLoad,
// LTblLoad, GLineLoad and GChrLoad, then reads of the result through the
// commands that index it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/datatable/datatable.h"
#include "script/support/script_fixture.h"

// The first input byte picks one of four load and read pairs, and the rest becomes the file the
// load opens, under both names it may use. Each line then runs as its own small script in an
// engine that is set up once and kept for later inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static bool started = false;
  if (!started) {
    ResetScriptEngine(&world);
    world.files["Script\\_system.qvs"] = ":S\r\n";
    StartWith("_system.qvs");
    started = true;
  }
  // An empty input has no selector byte, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  world.files["Dat\\t.txt"] = bytes;
  world.files["Graph\\t.pal"] = bytes;
  static const char* const loads[4] = {"PalLoad 1, \"t.pal\", 10", "LTblLoad 1, \"t.txt\", 10",
                                       "GLineLoad 1, \"t.txt\", 10", "GChrLoad 1, \"t.txt\", 10"};
  const char* const reads[4] = {"PalGet 1, 0, 9, 20", "LTblSet2 1, 0, 9, 3, 7", "GLineGet 1, 2, 20",
                                "GChrGet 1, 1, 20, 3, 0"};
  const int k = data[0] % 4;
  for (const char* line : {loads[k], reads[k]}) {
    world.files["Script\\one.qvs"] = std::string(":S\r\n") + line + "\r\n";
    // Both lines use the same script name, so the previous slot is freed before the new text
    // loads.
    FreeScriptSlot(FindScriptSlot("one"));
    const int slot = LoadScript("one.qvs");
    if (slot < 0) break;
    CurrentScriptSlot = slot;
    CurrentContext = MainContextObject();
    CurrentContextId = kMainContextId;
    int32_t status = 0;
    ExecCommandLines(ScriptSlotTable[slot].text, &status);
    ClearScriptFatalError();
  }
  // The world outlives this call, so its errors would pile up from input to input.
  world.errors.clear();
  return 0;
}
