// Feeds script text through the loader, the executor and a few ticks.  Half of
// the inputs are raw text; the other half are built from a vocabulary of the
// language's own tokens so that commands, labels, blocks and expressions are
// reached.  A second file split off the input is offered as an include.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/support/script_fixture.h"

namespace {

const char* const kTokens[] = {
    "\r\n", ":L", ":M", " ", ",", "\"", "\"L\"", "\"M\"", "Jump ", "Call ", "Return", "If ", "On ", "If2 ",
    "Else", "EndIf", "Switch ", "Case ", "EndSwitch", "Loop ", "Wait ", "WaitR ", "ReserveJump ", "ForceJump ",
    "CallSub ", "ExtCall \"inc\", ", "ExtJump \"inc\", ", "Connect \"inc\"", "CallPop ", "CallPush \"inc\", ",
    "GetLabel ", "ClrRet", "RegSetStr ", "RegSetNum ", "RegPrintf ", "\"%d%s%5.3x%%\"", "RegCopy ", "RegFill ",
    "RegStrLen ", "RegStrCut ", "RegCalc ", "RegLoad ", "@[", "]", "@@", "$[", "=", ";", "{", "}", "\\", "#include inc.qvi",
    "#define K ", "#K=", "K", "%Random(", "%Ang(", "%AINBOX(", ")", "(", "+", "-", "*", "/", "%", "<<", ">>",
    "&&", "||", "!", "~", "0", "1", "7", "-1", "4049", "4050", "0x7fffffff", "99999999999", "\x81", "\x82\xa0",
    "//", "CMake ", "LoadPic ",
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

std::string Build(const uint8_t* data, size_t size, bool tokens) {
  std::string s;
  if (!tokens) return std::string(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i < size; ++i) s += kTokens[data[i] % kTokenCount];
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  world = ScriptTestWorld{};
  if (size == 0) return 0;
  bool tokens = data[0] & 1;
  size_t split = size;
  for (size_t i = 1; i < size; ++i)
    if (data[i] == 0xFE) { split = i; break; }
  world.files["Script\\_system.qvs"] = ":S\r\n" + Build(data + 1, split - 1, tokens);
  if (split < size) {
    std::string inc = Build(data + split + 1, size - split - 1, tokens);
    world.files["Script\\inc.qvs"] = inc;
    world.files["Script\\inc.qvi"] = inc;
  }
  world.randomValue = data[0];
  ResetScriptEngine(&world);
  ScriptTurnLineLimit = 2000;
  if (StartWith("_system.qvs")) RunTicks(4);
  TearDownScriptEngine();
  return 0;
}
