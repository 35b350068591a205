// The sound commands under random arguments: the first byte picks the
// command, the rest becomes its argument line of numbers (small, or any
// 32-bit value) and names.  Numbers out of every range must be refused
// without touching memory outside the tables.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "script/vm/vm.h"
#include "sound/sound_internal.h"

namespace {

using Handler = void (*)(const char*);
const Handler kHandlers[] = {CmdConfig,   CmdPcmPlay,   CmdPcmLoad,   CmdPcmLPlay,   CmdPcmStop,   CmdPcmVol,
                             CmdPcmGetPos, CmdMLoad,    CmdMLPlay,    CmdMPlay,      CmdMStop,     CmdMVol,
                             CmdMGetPos,  CmdSeMVol,    CmdVoiceMVol, CmdBgmMVol,    CmdVoiceInit, CmdVoiceChrSet,
                             CmdVoiceChrGet, CmdSysVoice, CmdSndDCTCtrl};
uint8_t g_table[24 * 16];
void* Table(int32_t, uint32_t* size) {
  *size = sizeof g_table;
  return g_table;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  host::SetActiveBackend(host::BackendKind::Headless);
  static int window;
  DSLcreate(&window, 0x800);
  InitStreamAudio();
  SpectrumLineTableHook = Table;
  for (int s = 0; s < 4; ++s) DSLanalysisEnable[s] = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 512) return 0;
  static const char* const kNames[] = {"\"SEa\"", "\"bgm\"", "\"v.wav\"", "\"Sound\\SEa\"", "\"\"",
                                       "\"0123456789012345678901234567890123456789\""};
  std::string args;
  for (size_t i = 1; i + 4 <= size; i += 4) {
    if (!args.empty()) args += ',';
    const uint8_t* b = data + i;
    if (b[0] >= 0xF0) {
      args += kNames[b[1] % 6];
    } else if (b[0] & 1) {
      args += std::to_string(static_cast<int>(b[1] % 64) - 8);
    } else {
      int32_t v;
      std::memcpy(&v, b, 4);
      args += std::to_string(v);
    }
  }
  kHandlers[data[0] % (sizeof kHandlers / sizeof kHandlers[0])](args.c_str());
  return 0;
}
