// Map-definition texts: raw bytes or lines built from the format's own
// keywords and argument shapes, read into the surface table and objects.
#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/battle.h"
#include "files/files.h"
#include "script/support/script_fixture.h"

namespace {

const char* const kTokens[] = {"\\Surf(", "\\Obj(", "\\OBJ(", "//", "\r\n", "\n", " ", "\t", ",", ")", "(",
                               "\"", "\"p.png\"", "0", "1", "15", "16", "300", "949", "1001", "1023", "1024",
                               "-1", "-40", "0x7fffffff", "@[", "]", "+", "*", "/", "\x81", "\x82\xa0", "42"};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static bool ready = false;
  if (!ready) {
    ResetScriptEngine(&world);
    ready = true;
  }
  static SlgSystem* sys = new SlgSystem();
  if (size == 0) return 0;
  std::string text;
  if (data[0] & 1)
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  else
    for (size_t i = 1; i < size; ++i) text += kTokens[data[i] % kTokenCount];
  FatalErrorRaised = 0;
  sys->ParseMapDefinition(text.c_str());
  return 0;
}
