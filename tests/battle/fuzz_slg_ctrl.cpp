// SlgCtrl lines on a battle in progress: every code of the command's table,
// and stray ones, with ints at the ends of their range, long, unterminated
// and register-held strings, through the command's own parser and
// dispatcher.  Each input starts a small battle of a player unit and a
// computer unit and then runs its lines, the battle update among them, so
// the turn cycle and the opponent's search run under whatever the lines
// did.  On the virtual clock a search ends inside the line that lets it go,
// so an input repeats exactly; ZORVELT_FUZZ_REAL_CLOCK=1 runs the worker as
// the game does.  Every line is timed: one over ZORVELT_FUZZ_LINE_MS
// (default 2000) aborts, and the slowest is printed at exit.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/commands/commands.h"
#include "battle/rules/rules.h"
#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "script/support/script_fixture.h"
#include "script/vm/vm.h"
#include "core/core.h"
#include "support/test_device.h"

namespace {


constexpr int32_t kExtremes[] = {
    0,          1,          -1,         2,          3,          4,          7,          8,         16,
    31,         32,         48,         63,         64,         127,        128,        255,       256,
    300,        301,        511,        512,        1023,       1024,       1399,       1400,      4049,
    4050,       4096,       0x7fff,     0x8000,     0xffff,     0x10000,    0x800000,   0x1000000, 0x40000000,
    INT32_MAX,  INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, -2,      -48,        -4096,      1 << 30,   -(1 << 30)};

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return static_cast<int32_t>(v);
  }
  int32_t Value() {
    switch (Byte() % 4) {
      case 0: return kExtremes[Byte() % (sizeof kExtremes / sizeof kExtremes[0])];
      case 1: return static_cast<int8_t>(Byte());
      case 2: return Byte() | Byte() << 8;
      default: return Int();
    }
  }
};

// An int as expression text: INT_MIN has no literal of its own.
std::string IntText(int32_t v) { return v == INT32_MIN ? "(-2147483647-1)" : std::to_string(v); }

std::string StringText(Reader& in) {
  static const char* kNames[] = {"a.map", "b.map", "a.txt", "missing.map", "unit.bmp", ""};
  switch (in.Byte() % 6) {
    case 0: return std::string("\"") + kNames[in.Byte() % 6] + "\"";
    case 1: {  // a short literal from the input
      std::string s = "\"";
      for (int k = in.Byte() % 24; k > 0; --k) {
        const char c = static_cast<char>(in.Byte());
        s += (c == '"' || c == 0 || c == '\r' || c == '\n') ? 'q' : c;
      }
      return s + "\"";
    }
    case 2: return "\"" + std::string(1000 + in.Byte() * 8, static_cast<char>(0x81)) + "\"";  // lead bytes only
    case 3: return "\"" + std::string(in.Byte() * 12, 'n');  // never closed
    case 4: return IntText(3000 + in.Byte() * 4);  // registers to the end, no terminator
    default: return IntText(in.Value());          // any register
  }
}

std::string LineOf(Reader& in, int32_t* codeOut) {
  // The battle update and the camera step turn up often, so that turns run.
  const uint8_t pick = in.Byte();
  int32_t code;
  const char* layout;
  if (pick < 80) {
    code = 0x2300, layout = "ii";
  } else if (pick < 100) {
    code = 0x4200, layout = "";
  } else if (pick < 248) {
    // A code SlgCtrl lists, or one of a panel family, with its own layout.
    size_t count = 0;
    const slg::CodeLayout* codes = slg::CodeLayouts(&count);
    const size_t k = in.Byte() % (count + 3);
    code = k < count ? codes[k].code : 0xd000 + 0x1000 * static_cast<int32_t>(k - count) + in.Byte() % 0x30;
    layout = slg::FindCodeLayout(code);
  } else {
    code = in.Value(), layout = "iiiiiiiiiiiiiiii";
  }
  *codeOut = code;
  static const int32_t kResults[] = {-1, 100, 0, 4049, 4050, INT32_MIN, INT32_MAX};
  std::string line = IntText(kResults[in.Byte() % 7]) + ", " + IntText(code);
  for (const char* l = layout; *l; ++l) line += ", " + (*l == 's' ? StringText(in) : IntText(in.Value()));
  // Sometimes more arguments than the code reads, or fewer.
  if (in.Byte() % 8 == 0) line += ", " + IntText(in.Value());
  return line;
}

std::string Folder;

void WriteMap(const char* name, int w, int h) {
  std::vector<uint8_t> out(8 + 124 * size_t(w * h), 0);
  const int32_t n = w * h, m = 0;
  std::memcpy(&out[0], &n, 4);
  std::memcpy(&out[4], &m, 4);
  for (int i = 0; i < n; ++i) {
    uint8_t* r = &out[8 + 124 * size_t(i)];
    const int16_t x = int16_t((i % w) * 3 + 1), y = int16_t((i / w) * 3 + 1), height = int16_t((i * 7) % 3);
    const int32_t attr = (i % 13 == 0) ? 0x1 : 0;
    std::memcpy(r, &x, 2);
    std::memcpy(r + 2, &y, 2);
    std::memcpy(r + 6, &height, 2);
    std::memcpy(r + 8, &attr, 4);
  }
  std::ofstream(Folder + "/Dat/" + name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                                                   std::streamsize(out.size()));
}

void SetUp(ScriptTestWorld& world) {
  ResetScriptEngine(&world);
  world.files["Script\\SlgChr01.qvs"] =
      ":CH_EFC_START\r\nWait 1\r\nJump \"CH_EFC_START\"\r\n"
      ":CH_EFC_f00\r\nSlgCtrl -1, 0x1343, @@[9], -1, 0\r\nSlgCtrl -1, 0x1343, @@[9], -1, 0x1000000\r\nReturn\r\n";
  char tmpl[] = "/tmp/zv-fuzz-slg-XXXXXX";
  Folder = mkdtemp(tmpl) ? tmpl : "/tmp";
  mkdir((Folder + "/Dat").c_str(), 0755);
  WriteMap("a.map", 12, 12);
  WriteMap("b.map", 64, 64);
  std::ofstream(Folder + "/Dat/a.txt") << "\\Obj(1, 32, 0, 1, 0, 0, 8, 8, 4, 4, 0, 255, 0, 0, 0, 16777215, 0, 0, 0, 2, 2, "
                                          "0, 0, 0, 96, 96, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)\r\n";
  host::SetGameFolder(Folder);
  host::ClearPathCache();
  const char* real = std::getenv("ZORVELT_FUZZ_REAL_CLOCK");
  host::SetVirtualClock(!(real && *real == '1'));
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device);
  BackBufferFormat = FormatA8R8G8B8;
  // A sheet with a cell table, for the sprite sets 0x1301 registers.
  CreateSurfaceSlot(20, 32, 16, 0);
  const CellRect sheet[3] = {{0, 0, 8, 8, 4, 4}, {8, 0, 8, 8, 0, 0}, {0, 0, 0, 0, 0, 0}};
  SetCellTable(20, sheet, true);
}

// The battle every input starts from: a blow and the wait, a player unit
// and a computer unit next to each other, both waiting for their turn.
void StartBattle(SlgSystem& sys) {
  for (const char* line : {"-1, 0x0", "-1, 0x1200, \"a.map\", 1, 1, \"a.txt\"",
                           "-1, 0x10, 30, 1, 0, 3, 0, \"Blow\"", "-1, 0x13, 30, 1, 1, 1, -1, 1, 4194368, 0, 0, -1, 1",
                           "-1, 0x17, 30, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0", "-1, 0x13, 301, 128, 0, 0, 0, 0, 524352, 0, 0, 0, 0",
                           // Stat percentages that keep every stat.
                           "-1, 0x15, 30, 100, 100, 100, 100, 100, 0, 0, 0, 0, 100, 100, 0",
                           "-1, 0x16, 30, 100, 100, 100, 100, 100, 100, 100, 100",
                           "-1, 0x15, 301, 100, 100, 100, 100, 100, 0, 0, 0, 0, 100, 100, 0",
                           "-1, 0x16, 301, 100, 100, 100, 100, 100, 100, 100, 100",
                           "-1, 0x1300, 1, 1, 0x101, 300", "-1, 0x1300, 2, 1, 0x205, 304",
                           "-1, 0x1303, 1, 48, 48, 0", "-1, 0x1303, 2, 144, 48, 0"})
    CmdSlgCtrl(line);
  for (int u : {1, 2}) {
    SlgUnit& unit = sys.units[u];
    int32_t* b0 = slg::Block(unit, 0);
    b0[kStatLevel] = 1;
    b0[kStatPool1Max] = 100;
    b0[kStatPool2Max] = 50;
    for (int k = 12; k <= 16; ++k) b0[k] = 100;
    for (int k = 23; k <= 30; ++k) b0[k] = 100;
    b0[kStatMovePoints] = 3;
    b0[kStatLowStep] = -1;
    b0[kStatHighStep] = 1;
    b0[33] = 30;
    slg::B4(unit)[kStatPool1] = 100;
    slg::B4(unit)[kStatPool2] = 50;
    sys.ComputeEffectiveStats(u, 2, 3, 0);
    unit.words[kUnitState] = 0x100;
    unit.words[kUnitStepIndex] = -1;
  }
  sys.unitWork[2].w[67] = 10;
  // The order is taken from its end: the computer acts first.  Its turn
  // begins and the camera settles on it; the lines take it from there.
  sys.turnOrder[0] = 1;
  sys.turnOrder[1] = 2;
  sys.turnOrderCount = 2;
  for (int f = 0; f < 40 && (sys.currentUnit() != 2 || (sys.stateFlags & 0xC0)); ++f) {
    CmdSlgCtrl("-1, 0x2300");
    sys.AdvanceCameraMove();
  }
}

// Reports the slowest line and removes the scratch folder at exit.
struct Slowest {
  double ms = 0;
  std::string line;
  ~Slowest() {
    if (!line.empty()) std::fprintf(stderr, "slowest SlgCtrl line: %.3f ms: %.200s\n", ms, line.c_str());
    if (Folder.rfind("/tmp/zv-fuzz-slg-", 0) == 0) std::filesystem::remove_all(Folder);
  }
};
Slowest TheSlowest;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static bool ready = false;
  static double limitMs = 2000;
  if (!ready) {
    SetUp(world);
    if (const char* l = std::getenv("ZORVELT_FUZZ_LINE_MS")) limitMs = std::atof(l);
    ready = true;
  }
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  std::memset(LocalRegisters, 0, sizeof LocalRegisters);
  // A string that runs to the last register without a terminator.
  std::memset(&GlobalRegisters[3000], 'r', sizeof(int32_t) * (kGlobalRegisterCount - 3000));
  RandomState = 0x12345678;
  // A battle object made afresh for each input (the opponent's private world
  // is kept: every search copies into it first).  The object comes only from
  // its own allocation, whose fresh pages are its zeroed tables.
  static SlgSystem* sys = nullptr;
  std::unique_ptr<SlgSystem> opponent = sys ? std::move(sys->aiWorld) : nullptr;
  delete sys;
  sys = new SlgSystem();
  sys->aiWorld = std::move(opponent);
  SlgSystemInstance = sys;
  StartBattle(*sys);
  Reader in{data, size};
  for (int lines = 0; in.n && lines < 400; ++lines) {
    int32_t code = 0;
    const std::string line = LineOf(in, &code);
    VmStatus = 0;
    const auto start = std::chrono::steady_clock::now();
    CmdSlgCtrl(line.c_str());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > TheSlowest.ms) {
      TheSlowest.ms = ms;
      TheSlowest.line = line;
    }
    if (ms > limitMs) {
      std::fprintf(stderr, "SlgCtrl line took %.1f ms: %.300s\n", ms, line.c_str());
      std::abort();
    }
    // After the battle update, what the rest of a frame does to the field:
    // the camera's step and the scene's tick.
    if (code == 0x2300) {
      sys->AdvanceCameraMove();
      sys->UpdateScene(1);
    }
  }
  sys->FinalCleanup();
  SlgSystemInstance = nullptr;
  for (int i = 0; i < CellCount; ++i) FreeSpriteObject(i, 1);
  for (int n = 300; n <= 949; ++n) FreeSurfaceSlot(n);
  return 0;
}
