// The FreeDB loader end to end: arbitrary bytes as the file, a format and
// dimensions picked by the first bytes, then word copies out of the table.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/datatable/datatable.h"
#include "script/freedb/freedb.h"
#include "script/support/script_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static bool started = false;
  if (!started) started = StartEmptyEngine(&world);
  if (size < 3) return 0;
  static const char* const formats[6] = {"%d", "%d%f%8s", "%f%f%f%f", "%3s%d", "%s%d%s", "%16S%D%F"};
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  world.files["Dat\\t.txt"] = bytes;
  const int d = 1 + data[1] % 3;
  std::string load = "FreeDBCtrl 10, 1, 1, \"t.txt\", 7, \"" + std::string(formats[data[0] % 6]) + "\", " +
                     std::to_string(d);
  for (int i = 0; i < d; ++i) load += ", " + std::to_string(1 + (data[2] >> (2 * i)) % 4);
  const std::string copy = "FreeDBCtrl 11, 1, 256, 100, 0, 8, 0, 1, 0";
  const std::string fill = "FreeDBCtrl 12, 1, 32768, 16, 1, 12, 0, 50, 2";
  for (const std::string& line : {load, copy, fill}) {
    if (!RunScriptLine(line)) break;
    ClearScriptFatalError();
  }
  if (!SpriteObjectTable[0]) AllocSpriteObject(0);
  world.errors.clear();
  return 0;
}
