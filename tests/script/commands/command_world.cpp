#include "command_world.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "files/files.h"
#include "graphics/chips/chips.h"
#include "graphics/glyph/glyph.h"
#include "platform/host/host.h"
#include "platform/window/window.h"
#include "script/datatable/datatable.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"
#include "shell/app/app.h"
#include "core/core.h"

extern GameApp TheApp;

namespace fs = std::filesystem;

namespace cmdfuzz {

// Cells 1..36 carry software effects 0..35 over picture surface 3 (cell 1
// none); 40 is the text window's cell; 41..44 are plain cells of the other
// surfaces; 45 holds a number effect over the digit strip.
const int32_t kPreparedCells[] = {1, 2, 3, 17, 18, 29, 30, 31, 32, 33, 34, 36, 40, 41, 42, 43, 44, 45, 1499, 0};
const int kPreparedCellCount = sizeof kPreparedCells / sizeof kPreparedCells[0];
const int32_t kPreparedSurfaces[] = {1, 2, 3, 4, 5, 999, 1001, 1004};
const int kPreparedSurfaceCount = sizeof kPreparedSurfaces / sizeof kPreparedSurfaces[0];

namespace {

constexpr int kReadyRegister = 4000;     // the start script reached its idle loop
constexpr int kPreparedRegister = 4001;  // the preparation ran to its end

fs::path g_folder;
int32_t g_registers[kGlobalRegisterCount];
SpriteObject g_main;
// The text windows as the preparation left them: their pens, origins and
// face layouts are not all set again by TSet, and an input's extreme pen
// must not reach the next input.
TextWindow g_windows[kTextWindowCount];
int g_prepSlot = -1;
const char* g_prepPc = nullptr;
void* g_battleDevice = nullptr;

void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void Le(std::string* s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 32-bit BMP of w x h with a gradient and a key-coloured corner.
std::string Bmp(int w, int h) {
  std::string s = "BM";
  Le(&s, 54 + 4u * w * h, 4);
  Le(&s, 0, 4);
  Le(&s, 54, 4);
  Le(&s, 40, 4);
  Le(&s, static_cast<uint32_t>(w), 4);
  Le(&s, static_cast<uint32_t>(h), 4);
  Le(&s, 1, 2);
  Le(&s, 32, 2);
  for (int i = 0; i < 6; ++i) Le(&s, 0, 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = (x < 4 && y < 4) ? 0xFF00FF00u : 0xFF000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40;
      Le(&s, c, 4);
    }
  return s;
}

// 0.1 s of 16-bit mono at 22050 Hz.
std::string Wav() {
  const uint32_t frames = 2205;
  std::string s = "RIFF";
  Le(&s, 36 + frames * 2, 4);
  s += "WAVEfmt ";
  Le(&s, 16, 4);
  Le(&s, 1, 2);
  Le(&s, 1, 2);
  Le(&s, 22050, 4);
  Le(&s, 44100, 4);
  Le(&s, 2, 2);
  Le(&s, 16, 2);
  s += "data";
  Le(&s, frames * 2, 4);
  for (uint32_t i = 0; i < frames; ++i) Le(&s, static_cast<uint32_t>(static_cast<int16_t>((i % 50) * 600 - 15000)), 2);
  return s;
}

// Labels the lines may jump to, call or attach to cells, a message block and
// the cell tables: the tail of every input's script and of the start script.
std::string FuzzLabels() {
  std::string s =
      ":L0\r\n"
      "Return\r\n"
      ":L1\r\n"
      "@[100]=@[100]+1;\r\n"
      "Wait 1\r\n"
      "Return\r\n"
      ":L2\r\n"
      "{40\\E\x81\x79\x96\xbc\x81\x7a\\N\x82\xa0\x82\xa2\\T5;\x82\xa4\\W\x82\xa6\x81\x42}\r\n"
      "Return\r\n"
      ":L3\r\n"
      "Jump \"L3\"\r\n"
      ":CELLS\r\n"
      "CellI 0, 0, 16, 16, 0, 0\r\n"
      "CellI 16, 0, 16, 16, 8, 8\r\n"
      "CellI 0, 16, 32, 16, 4, 4\r\n"
      "CellI 0, 0, 0, 0\r\n"
      ":DIGITS\r\n";
  for (int i = 0; i < 12; ++i) s += "CellI " + std::to_string(i * 8) + ", 32, 8, 12, 0, 0\r\n";
  s += "CellI 0, 0, 0, 0\r\n";
  s +=
      ":HUGECELLS\r\n"
      "CellI 2147483647, 2147483647, 2147483647, 2147483647, -2147483648, -2147483648\r\n"
      "CellI -2147483648, -2147483648, 64, 64, 2147483647, 2147483647\r\n"
      "CellI 0, 0, 0, 0\r\n";
  return s;
}

// The preparation: what every input starts from.  It runs to the end of its
// text; the start script has an idle loop behind it, and "fz" runs it again
// before every input.
std::string FuzzScript(bool start) {
  std::string s = start ? ":START\r\nJump \"PREP\"\r\n" : "";
  s += FuzzLabels();
  s +=
      ":PREP\r\n"
      "CInit\r\n"
      "SInit\r\n"
      "IFileReset -1\r\n"
      "ISurfReset -1\r\n"
      "IChrReset -1\r\n"
      "CfgCtrl 0xff00, 16, 0\r\n"
      "CfgCtrl 0xff00, 0, 0\r\n"
      "SMake 1, 64, 48\r\n"
      "SFillR 1, 0, 0, -1, -1, 0xFF336699\r\n"
      "SMake 2, 800, 600\r\n"
      "LoadPic 3, \"pic\"\r\n"
      "CellTSet 3, \"CELLS\"\r\n"
      "LoadPic 4, \"pic\"\r\n"
      "CellTSet 4, \"DIGITS\"\r\n"
      "SMake 5, 16, 16\r\n"
      "SMake 999, 8, 8\r\n";
  for (int k = 0; k < 36; ++k) {
    const std::string c = std::to_string(k + 1);
    s += "CMake " + c + ", 3, 0, 0, 32, 32, " + std::to_string(20 * k) + ", " + std::to_string(10 * k) + ", 0, " + c +
         "\r\n";
    if (k > 0) s += "CExtDraw " + c + ", " + std::to_string(k) + "\r\n";
    s += "CShow " + c + ", 1\r\n";
  }
  s +=
      "CMake 40, 1, 0, 0, 64, 48, 100, 400, 0, 50\r\n"
      "CExtDraw 40, 30\r\n"
      "CDrawMode 40, 65540, 1\r\n"
      "CShow 40, 1\r\n"
      "TSet 40, 9, 0, 0, 0, 15, 0, 0\r\n"
      "CMake 41, 1, 0, 0, 64, 48, 300, 300\r\n"
      "CShow 41, 1\r\n"
      "CMake 42, 2, 0, 0, 800, 600, 0, 0, 0, -5\r\n"
      "CShow 42, 1\r\n"
      "CMake 43, 5, 0, 0, 16, 16, 5, 5\r\n"
      "CShow 43, 1\r\n"
      "CMake 44, 3, 0, 0, 32, 32, 400, 300, 0, 60\r\n"
      "CDrawMode 44, 65540, 1\r\n"
      "CShow 44, 1\r\n"
      "CMake 45, 4, 0, 32, 8, 12, 600, 50, 0, 70\r\n"
      "CExtDraw 45, 29\r\n"
      "CExtPrm 45, 1, 6, 0\r\n"
      "CExtPrm 45, 7, 12345, 0\r\n"
      "CShow 45, 1\r\n"
      "PalAlloc 1, 256\r\n"
      "RstExAlloc 2, 64\r\n"
      "LTblAlloc 3, 16\r\n"
      "PDiv16Alloc 4, 8, 8\r\n"
      "GLineAlloc 5, 16\r\n"
      "GChrAlloc 6, 16\r\n"
      "FreeDBCtrl -1, 7, 0, 0, 16, 2, 4, 4\r\n"
      "FreeDBCtrl -1, 8, 1, \"db\", 0, \"%d %f %8s\", 1, 0\r\n"
      "ExCalc -1, 0x10000000, 9, 64\r\n"
      "ChipMode 0\r\n"
      "MenuInit\r\n"
      "SMenuInit\r\n"
      "RegSetStr 200, 8, \"text\"\r\n"
      "@[4001]=1;\r\n";
  if (start) s += "@[4000]=1;\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  return s;
}

double Now(clockid_t c) {
  timespec t{};
  clock_gettime(c, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timer {
  double cpu0 = Now(CLOCK_THREAD_CPUTIME_ID), wall0 = Now(CLOCK_MONOTONIC);
  Cost Stop() const { return Cost{Now(CLOCK_THREAD_CPUTIME_ID) - cpu0, Now(CLOCK_MONOTONIC) - wall0}; }
};

// The input's script: slot and name, and where each entry starts.
int g_inputSlot = -1;
std::vector<std::string> g_entries;

void MainContextTurn(int slot, const char* name) {
  CurrentContext = MainContextObject();
  CurrentContextId = kMainContextId;
  CurrentScriptSlot = slot;
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, name);
}

// The position after entry i's label in the input's script, or null.
const char* EntryPc(size_t i) {
  if (g_inputSlot < 0 || i >= g_entries.size()) return nullptr;
  const int keep = CurrentScriptSlot;
  CurrentScriptSlot = g_inputSlot;
  const char* at = nullptr;
  FindLabel(("Q" + std::to_string(i)).c_str(), &at, 0);
  CurrentScriptSlot = keep;
  return at;
}

// What a quit, an error report or a halted script leaves behind.
void ClearClosing() {
  ClearScriptFatalError();
  FatalErrorRaised = 0;  // the file layer's half of a closing error
  GlobalRegisters[kQuitRequestRegister] = 0;
  ScriptsRunning = 1;
  AppAlive = 1;
  ClosingFlag = 0;
  window::Message m;
  while (window::PollMessage(&m)) {
  }
  host::ClearRecordedMessageBoxes();
}

bool Refuse(const char* why) {
  std::fprintf(stderr, "command fuzzer: %s\n", why);
  return false;
}

void RemoveFolder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

}  // namespace

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_WORLD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZV_WORLD_SANITIZED 1
#endif

double LineBudget() {
#ifdef ZV_WORLD_SANITIZED
  // The sanitizers and the fuzzer's coverage counters make tight loops up to
  // fifteen times slower; the optimised build's replay of the corpus keeps
  // the 50 ms itself.
  return 0.050 * 16;
#else
  return 0.050;
#endif
}
double FrameBudget() { return LineBudget() * 4; }

bool StartWorld() {
  char tmpl[] = "/tmp/zv-cmdfuzz-XXXXXX";
  const char* base = mkdtemp(tmpl);
  if (!base) return false;
  g_folder = base;
  std::atexit(RemoveFolder);
  Write(g_folder / "Script" / "_system.qvs", FuzzScript(true));
  Write(g_folder / "Script" / "fz.qvs", FuzzScript(false));
  Write(g_folder / "Script" / "fz2.qvs", ":M0\r\nReturn\r\n:M1\r\n@[101]=1;\r\nReturn\r\n");
  Write(g_folder / "Graph" / "pic.bmp", Bmp(96, 48));
  Write(g_folder / "Sound" / "se1.wav", Wav());
  Write(g_folder / "Sound" / "00_00001.wav", Wav());
  Write(g_folder / "Dat" / "db.txt", "1 1.5 abc\r\n2 -2.5 \"d e\"\r\n* 3 x\r\n");
  Write(g_folder / "Dat" / "pal.txt", "0x112233 0x445566 0x778899\r\n");
  Write(g_folder / "Dat" / "line.txt", "1, 2, 3, 4, 5, 6\r\n7, 8, 9, 10, 11, 12\r\n");
  Write(g_folder / "Dat" / "regs.dat", std::string("abcdefgh\0\1\2\3", 12));
  // The sample game's schedule files, for the calendar commands.
  std::error_code ec;
  for (const char* cpd : {"RZ_Plan.CPD", "RZ_PlanS.CPD"})
    fs::copy_file(fs::path(ZV_SOURCE_DIR) / "game" / "Dat" / cpd, g_folder / "Dat" / cpd, ec);
  // Every fuzzed file write (saves, the global save) lands in this folder.
  host::HarnessSettings s = host::Settings();
  s.backend = host::BackendKind::Headless;
  s.backendForced = true;
  s.gameFolder = g_folder.string();
  s.msgboxAnswer = "ok";
  host::OverrideSettings(s);
  if (TheApp.Create(nullptr) < 0) return Refuse("the application was not created");
  if (SlgSystemInstance) g_battleDevice = SlgSystemInstance->device;
  // A line that loops for ever (a jump to its own label) is ended by the
  // executor's turn limit, reported as a runaway script; the game's own
  // limit is far higher, which costs time here and proves nothing more.
  ScriptTurnLineLimit = 20000;
  for (int step = 0; step < 20 && GlobalRegisters[kReadyRegister] != 1; ++step) RunFrame();
  if (GlobalRegisters[kReadyRegister] != 1) return Refuse("the start script did not reach its idle loop");
  std::memcpy(g_registers, GlobalRegisters, sizeof g_registers);
  std::memcpy(g_windows, TextWindowTable, sizeof g_windows);
  g_main = *MainContextObject();
  g_prepSlot = LoadScript("fz.qvs");
  if (g_prepSlot < 0) return Refuse("the fuzz script is not loaded");
  const char* at = nullptr;
  CurrentScriptSlot = g_prepSlot;
  FindLabel("PREP", &at, 0);
  g_prepPc = at;
  return g_prepPc ? true : Refuse("no preparation label");
}

// The main context idles in the start script between the fuzzed lines, as
// it does in a game between the lines its own script runs: whatever a line
// did to its script and position, the next frame finds it at the idle loop.
void MainContextIdles() {
  SpriteObject* main = MainContextObject();
  if (!main) return;
  const int systemSlot = LoadScript("_system.qvs");
  if (systemSlot < 0) std::abort();
  CopyCString(main->context.scriptName, kScriptNameSize, "_system");
  main->context.slot = systemSlot;
  const int keep = CurrentScriptSlot;
  CurrentScriptSlot = systemSlot;
  const char* idle = nullptr;
  FindLabel("IDLE", &idle, 0);
  CurrentScriptSlot = keep;
  main->context.pc = idle;
  main->context.messageMode = 0;
  main->context.waitCounter = 0;
}

// The battle object made afresh, as the game has it before its first
// battle: a battle an input began, its map and its units go with the input.
// The opponent's private world is kept (every search copies into it first).
// It keeps the device the application gave the first one.
void RenewBattle() {
  if (!SlgSystemInstance) return;
  SlgSystemInstance->FinalCleanup();
  std::unique_ptr<SlgSystem> opponent = std::move(SlgSystemInstance->aiWorld);
  delete SlgSystemInstance;
  SlgSystemInstance = new SlgSystem();
  SlgSystemInstance->aiWorld = std::move(opponent);
  SlgSystemInstance->RestoreDeviceObjects(g_battleDevice);
}

void ResetWorld() {
  ClearClosing();
  RenewBattle();
  std::memcpy(GlobalRegisters, g_registers, sizeof g_registers);
  std::memcpy(TextWindowTable, g_windows, sizeof g_windows);
  // The windows' characters and decoration tables, as the text windows' own
  // reset leaves them: an input's text must not stay on for the next ones.
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->ClearText();
  // The data tables an input made (up to 256 MB each) go with it; the
  // preparation makes its own again.
  FreeAllDataTables();
  // So do its chips: a full chip table would leave every later input
  // without one (ChipAlloc answers 0).
  ResetChips();
  SetMouseClip(nullptr, 0);  // an input's clip stays with it (it counts in full screen only)
  std::memset(LocalRegisters, 0, sizeof LocalRegisters);
  VmFlags = 0x03000000;
  ReplayContext = nullptr;
  ForcedJumpTriggers = 0;
  std::memset(ReservedJumpTable, 0, sizeof ReservedJumpTable);
  for (int i = 0; i < kCallStackCount; ++i) ClearCallStack(i);
  if (SpriteObject* main = MainContextObject()) *main = g_main;
  // The cache may have let the script go: load it again where needed.
  g_prepSlot = LoadScript("fz.qvs");
  if (g_prepSlot < 0) std::abort();
  MainContextTurn(g_prepSlot, "fz");
  FindLabel("PREP", &g_prepPc, 0);
  GlobalRegisters[kPreparedRegister] = 0;
  int32_t status = 0;
  ExecCommandLines(g_prepPc, &status);
  MainContextIdles();
  ClearClosing();
  // An input must not leave the engine unable to prepare the next one: then
  // every later input would test a broken world.
  if (GlobalRegisters[kPreparedRegister] != 1 || !GetSurfaceSlot(2) || !SpriteObjectTable[45]) {
    std::fprintf(stderr, "command fuzzer: the preparation did not run through (status 0x%x)\n", status);
    std::abort();
  }
}

Cost TimeReset() {
  Timer t;
  ResetWorld();
  return t.Stop();
}

void LoadInput(const std::vector<std::string>& entries) {
  // Each entry behind a label of its own, each command line stopped by an
  // empty message block (the executor returns there), the labels the lines
  // may use after them: so calls and returns keep their places in a real
  // script text.
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    text += ":Q" + std::to_string(i) + "\r\n" + entries[i] + "\r\n";
    if (entries[i].empty() || entries[i].front() != '{') text += "{}\r\n";
  }
  text += FuzzLabels();
  Write(g_folder / "Script" / "fzin.qvs", text);
  // No context may run the previous input's script when it goes: after the
  // preparation none does (it freed every cell and put the main context back
  // into the start script); between the loads of one test, any cell still
  // running it is stopped first.
  const int old = FindScriptSlot("fzin");
  if (old >= 0) {
    for (int i = ActiveContextCount - 1; i >= 0; --i) {
      const int id = ActiveContextList[i];
      if (id >= 0 && id < kMainContextId && SpriteObjectTable[id] && SpriteObjectTable[id]->context.slot == old)
        StopCellScripts(id);
    }
    FreeScriptSlot(old);
  }
  g_entries = entries;
  g_inputSlot = LoadScript("fzin.qvs");
}

Cost RunLine(size_t i) {
  const char* pc = EntryPc(i);
  if (!pc) return Cost{0, 0};
  MainContextTurn(g_inputSlot, "fzin");
  Timer t;
  int32_t status = 0;
  ExecCommandLines(pc, &status);
  const Cost c = t.Stop();
  MainContextIdles();
  ClearClosing();
  return c;
}

Cost RunFrame() {
  GlobalRegisters[kQuitRequestRegister] = 0;
  Timer t;
  TheApp.UpdateFrame();
  TheApp.RenderAndPresent();
  const Cost c = t.Stop();
  MainContextIdles();
  ClearClosing();
  return c;
}

Cost RunMessage(size_t i, Cost* worst) {
  *worst = Cost{0, 0};
  const char* pc = EntryPc(i);
  auto run = TheScriptTickHooks.runMessageText;
  if (!pc || !run) return Cost{0, 0};
  Timer all;
  // The executor stops at the block; the interpreter then takes it one
  // call at a time, as the driver does for a context in message mode.
  MainContextTurn(g_inputSlot, "fzin");
  int32_t status = 0;
  pc = ExecCommandLines(pc, &status);
  for (int calls = 0; pc && (status & StatusSwitchMode) && calls < 400; ++calls) {
    MainContextTurn(g_inputSlot, "fzin");
    VmStatus = 0;
    Timer t;
    pc = run(pc, &status);
    const Cost c = t.Stop();
    if (c.cpu > worst->cpu) *worst = c;
    if (!pc || (status & 0xC2) || !ScriptsRunning) break;
    status = StatusSwitchMode;
  }
  const Cost c = all.Stop();
  MainContextIdles();
  ClearClosing();
  return c;
}

}  // namespace cmdfuzz
