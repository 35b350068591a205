// Saves across processes: the engine runs headless on a small game of the
// test's own making.  A first run builds a page's state and saves it; a second
// run loads it, and one table says what must come back.  Damaged and crafted
// save files go through a third run's slot checks and loads, and a damaged
// global save through a run of its own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "graphics/graphics.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"
#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ColourBox;
using game_run::Pixel;
using game_run::ReadCommand;

// The game: every run sets up the cursor and the back-log window's looks;
// only the first run builds the page's state (registers, surfaces, sprites,
// music, the choice menu, the cursor's mode, the back-log window's parts)
// and saves at page 2.  A later run finds the slot and loads it.  With
// Dat\check present the run checks and loads slots 1..63 instead, keeping
// its own state in global values, which no load replaces.
const char kScript[] = R"(:START
IFileSet 0, "Graph\bg01.png"
IFileSet 1, "Graph\chr01.png"
IFileSet 2, "Graph\star01.png"
IFileSet 3, "Sound\bgm01.ogg"
IFileSet 4, "_system.qvs"
IPageInit
ILoadGbl
Call "SETUP"
FileExist 3010, 0, "Dat", "check"
If @[3010]!=0, "CHECK"
IFileChk 0, 3200
If @[3201]!=0, "LOAD"
Call "STATE"
Wait 10
IPageStart 1, 0
{60\Epage one}
IPageEnd 60, 0
IPageStart 2, 0
FileExist 3010, 0, "Dat", "check"
If @[3010]!=0, "CHECK_LOADED"
ISave 0
{60\Epage two}
IPageEnd 60, 0
@[3102]=@[3101];
:PROBE
MGetPos 0, 3103
MenuStsGet 1, 3104
IHistCntGet 3105
HistoryCtrl 3106, 64
Wait 1
Jump "PROBE"

:LOAD
ILoad 0
Wait 1
@[3199]=1;
Jump "PROBE"

:SETUP
LoadPic 24, "logparts"
CellTSet 24, "LOOKS"
CellTSet 1001, "LAYOUT"
LoadPic 25, "cursor01", 0x100, 0x20
IGblFlgSet 2, 1
CurCtrl -1, 257, 25, "cursor01", "_system", "CURSOR_CELLS"
CurCtrl -1, 258, 0, 0
CurCtrl -1, 259, 0, 0, 0, 0, 0, 0, 0, 0, 1000, -1
CurCtrl -1, 513, 0, 1, 0, 0, 0
CurCtrl -1, 514, 0, 17, 0
CurCtrl -1, 531, 0, 255, 0, 0xFFFFFF, 255
CurCtrl -1, 529, 0, 1, 1, 1, 1
CurCtrl -1, 515, 0, 0, 1
Return

:STATE
@[3100]=123456;
ISurfSet 20
LoadPic 20, "bg01"
CMake 20, 20, 0, 0, 200, 150, 0, 0, 0, 10
CShow 20, 1
IChrSet 20
ISurfSet 21
SMake 21, 200, 150
LoadPicAdd 21, 20, 20, "chr01"
CMake 21, 21, 0, 0, 200, 150, 200, 0, 0, 10
CShow 21, 1
IChrSet 21
ISurfSet 22
LoadPic 22, "bg01"
ColFilter 22, 22, 255, 1
CMake 22, 22, 0, 0, 200, 150, 400, 0, 0, 10
CShow 22, 1
IChrSet 22
ISurfSet 23
LoadPic 23, "star01"
CMake 30, 23, 0, 0, 64, 64, 0, 200, 0, 10
CShow 30, 1
IChrSet 30
CAnime 30, "MOVER"
MPlay 0, "bgm01", 0, -1, 100, 100
MenuInit
SetMenu 0, 40, 7
SetMenu 1, 41, 9
MenuStsSet 1, 0x100, 1
Mouse 1
CMake 60, 70, 0, 0, 560, 120, 120, 460, 0, 0
CExtDraw 60, 30
CDrawMode 60, 65540, 1
CShow 60, 1
TSet 60, 9, 0, 0, 0, 15, 0, 0
IChrSet 60
CMake 125, 24, 0, 0, 24, 400, 0, 0, 0, 20
CMake 126, 24, 24, 0, 8, 400, 0, 0, 0, 20
CMake 134, 24, 0, 0, 64, 32, 680, 520, 0, 20
CMake 133, 24, 0, 0, 64, 32, 60, 520, 0, 20
CMake 127, 24, 0, 0, 64, 32, 480, 520, 0, 20
CMake 130, 24, 0, 0, 64, 32, 560, 520, 0, 20
IChrSet 125
IChrSet 126
IChrSet 134
IChrSet 133
IChrSet 127
IChrSet 130
@[154]=4;
@[155]=1;
@[156]=1;
@[157]=2;
HistoryCtrl 3106, 0
HistoryCtrl 3106, 16
Return

:MOVER
@[3101]=@[3101]+1;
CPos 30, @[3101]%200, 200
Wait 1
Jump "MOVER"

:CHECK
@[3020]=1;
IGblValSet 100, 3020, 1
:CHECK_NEXT
IGblValGet 3020, 100, 1
If @[3020]>=64, "CHECK_DONE"
IFileChk @[3020], 3030
IGblValSet 300+@[3020], 3031, 1
@[3021]=@[3020]+1;
IGblValSet 100, 3021, 1
ILoad @[3020]
Wait 1
Jump "CHECK_NEXT"
// A slot that loaded comes back here through its page.
:CHECK_LOADED
IGblValGet 3020, 100, 1
@[3022]=1;
IGblValSet 399+@[3020], 3022, 1
Jump "CHECK_NEXT"
:CHECK_DONE
IGblValGet 3300, 300, 64
IGblValGet 3400, 400, 64
@[3500]=1;
:IDLE
Wait 1
Jump "IDLE"

:CURSOR_CELLS
CellI 0, 0, 16, 16, 0, 0
CellI 0, 0, 0, 0, 0, 0

:LAYOUT
CellI 740, 60, 24, 400, 0, 0
CellI 770, 60, 8, 400, 0, 0
CellI 0, 0, 1, 1, 0, 0
CellI 0, 0, 0, 0, 0, 0
)";

// The looks of the back-log parts as the sample game cuts them.
std::string Looks() {
  // Builds the LOOKS cell list that CellTSet 24 names. A cell's number is its place in the list,
  // so lines must not be added or dropped. Cells 10 and 15 are the 24x400 and 8x400 strips that
  // LAYOUT places, the other early ones are 1x1 fillers, and an all-zero CellI ends the list as in
  // the script's own lists.
  std::string s = ":LOOKS\n";
  for (int i = 0; i < 20; ++i)
    s += i == 10 ? "CellI 0, 0, 24, 400, 0, 0\n" : i == 15 ? "CellI 24, 0, 8, 400, 0, 0\n" : "CellI 0, 0, 1, 1, 0, 0\n";
  // Button looks follow as cells 20 to 39, five to a row: row 1, look 2 is cell 20 + 5 + 2 = 27,
  // cut at x 40 + 128 = 168, y 32.
  for (int row = 0; row < 4; ++row)
    for (int look = 0; look < 5; ++look)
      s += "CellI " + std::to_string(40 + 64 * look) + ", " + std::to_string(32 * row) + ", 64, 32, 0, 0\n";
  return s + "CellI 0, 0, 0, 0, 0, 0\n";
}

// A file that cannot be opened reads as an empty string, so callers find a missing file through
// their size or content checks.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before an
// engine run starts. The folder must exist already.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// What one engine process left behind. `exit` stays -1 unless the process ended normally, and a
// register that the trace did not give is absent from `regs`, so `at` throws for it while `count`
// can ask.
struct EngineRun {
  fs::path dir;
  int exit = -1;
  std::map<int, long> regs;
  std::string trace, err;
  // Names a captured frame without checking it: the file is there only for steps listed in the
  // run's `captures`.
  std::string Frame(int step) const { return (dir / ("frame-" + std::to_string(step) + ".png")).string(); }
};

class SaveGame : public ::testing::Test {
 protected:
  // Builds the small game on disk. Without the built sample game the test is skipped, since both
  // the engine binary and logparts.png come from there.
  void SetUp() override {
    const fs::path sample = ZV_GAME_DIR;
    if (!fs::exists(sample / "Graph" / "logparts.png") || !fs::exists(sample / "zorvelt"))
      GTEST_SKIP() << "the sample game is not built";
    // Each test has a folder under its own name, emptied first because a failed run leaves its
    // folder behind.
    root_ = fs::path(ZV_BINARY_DIR) / "test-output" /
            (std::string("save_game_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    game_ = root_ / "game";
    for (const char* d : {"Script", "Graph", "Sound", "Dat"}) fs::create_directories(game_ / d);
    // The back-log window's parts are the sample game's; the rest is made here:
    // a sky over a field, a red disc, a half-clear yellow square, a cursor and
    // four seconds of music.
    fs::copy_file(sample / "Graph" / "logparts.png", game_ / "Graph" / "logparts.png");
    // The checks later look for these exact colours: E03030 is the disc, FF00FF the cursor. Of the
    // star only the 16x16 core is opaque, so only the core keeps a pure FFD700 once drawn; its
    // half-clear rim blends with what lies beneath.
    const std::string graph = (game_ / "Graph").string() + "/", sound = (game_ / "Sound").string() + "/";
    for (const std::string& cmd :
         {"convert -size 800x600 gradient:'#1e3c78-#a0c8f0' -fill '#3c8c3c' -draw 'rectangle 0,450 799,599' PNG24:" +
              graph + "bg01.png",
          "convert -size 96x96 xc:none -fill '#e03030' -draw 'circle 48,48 48,8' PNG32:" + graph + "chr01.png",
          "convert -size 64x64 xc:'#ffd70080' -fill '#ffd700' -draw 'rectangle 24,24 39,39' PNG32:" + graph +
              "star01.png",
          "convert -size 16x16 xc:'#ff00ff' PNG32:" + graph + "cursor01.png",
          "sox -q -n -r 44100 -c 2 -b 16 " + sound + "bgm01.wav synth 4 sine 440 sine 660 gain -8 && oggenc -Q -q 2 -o " +
              sound + "bgm01.ogg " + sound + "bgm01.wav && rm " + sound + "bgm01.wav"})
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // LOOKS is appended as one more label of the same script, and each newline then goes to disk
    // as CR LF.
    std::string script = std::string(kScript) + "\n" + Looks();
    std::string crlf;
    for (char c : script) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Spit(game_ / "Script" / "_system.qvs", crlf);
  }
  // A failed test keeps its folder, with the traces, error output and frames of its runs.
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(root_);
  }

  // The engine on the game for `steps` steps, the pointer at (400, 300).
  EngineRun RunEngine(const std::string& name, int steps, const std::string& captures) {
    EngineRun r;
    r.dir = root_ / name;
    fs::create_directories(r.dir);
    Spit(r.dir / "tape.txt", "1 mouse 400 300\n");
    // Runs share the game folder, so saves pass from one to the next, while tape, trace, frames
    // and error output go to the run's own folder. Standard error is kept because the tests count
    // the player's messages in it.
    const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                            "ZORVELT_STEPS=" + std::to_string(steps) + " ZORVELT_GAME=" + game_.string() +
                            " ZORVELT_INPUT=" + (r.dir / "tape.txt").string() + " ZORVELT_TRACE=" +
                            (r.dir / "trace.txt").string() + " ZORVELT_CAPTURE=" + r.dir.string() +
                            " ZORVELT_CAPTURE_STEPS=" + captures + " " + ZV_GAME_DIR + "/zorvelt 2>" +
                            (r.dir / "err.txt").string();
    const int status = std::system(cmd.c_str());
    // A process killed by a signal gives -1 here, or a non-zero code if the shell reports it, so a
    // check for 0 catches both.
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.regs = game_run::TraceRegisters((r.dir / "trace.txt").string());
    r.trace = Slurp(r.dir / "trace.txt");
    r.err = Slurp(r.dir / "err.txt");
    return r;
  }
  // Slot files carry the slot's low byte as two upper-case hex digits: slot 10 is Qz7m_s0A.dat.
  // Nothing here makes the Save folder; the first run's ISave does.
  fs::path Slot(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "Qz7m_s%02X.dat", n & 0xFF);
    return game_ / "Save" / name;
  }

  fs::path root_, game_;
};

// The search resumes one character after each hit, so overlapping matches would count as well; the
// messages counted here cannot overlap themselves.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Largest channel difference of two frames in a rectangle "WxH+X+Y".
int Difference(const std::string& a, const std::string& b, const std::string& box) {
  // `maxima` runs from 0 to 1 and is scaled to 0..255. Output that does not begin with a number
  // reads as 0, the same as equal frames.
  return std::atoi(ReadCommand("convert " + a + " " + b + " -compose difference -composite -crop " + box +
                               " +repage -format '%[fx:int(255*maxima)]' info:")
                       .c_str());
}

// The first run finds no slot 0, calls STATE and saves at page 2. The second finds the slot, takes
// the LOAD branch and never calls STATE, so whatever only STATE sets can reach it through the save
// alone.
TEST_F(SaveGame, ASecondRunLoadsWhatTheFirstSaved) {
  const EngineRun one = RunEngine("one", 60, "50");
  ASSERT_EQ(one.exit, 0) << one.err;
  ASSERT_TRUE(fs::exists(Slot(0)));
  const EngineRun two = RunEngine("two", 60, "1,30,50");
  ASSERT_EQ(two.exit, 0) << two.err;
  ASSERT_NE(two.trace.find("ILoad 0"), std::string::npos);
  // LOAD sets register 3199 after ILoad. A load that works carries on in the saved page instead,
  // so the register must never turn up in the trace.
  EXPECT_EQ(two.regs.count(3199), 0u) << "the load went wrong and the script went on behind it";

  // Each row: what must come back, checked on the first run's frame and
  // registers at step 50 and the second run's; frame 1 of the second run is
  // before its load.
  struct Row {
    const char* what;
    std::function<void(const EngineRun&, const EngineRun&)> check;
  };
  const Row rows[] = {
      {"the page",
       [](const EngineRun& a, const EngineRun& b) {
         // The search for page 2 starts at the load's place in the trace, so only a page start
         // after it counts. The compared box is the upper half of text sprite 60, y 460 to 519,
         // and stops just above the buttons at y 520. Frame 1 must differ there, or the text would
         // have been on screen before the load.
         EXPECT_EQ(b.trace.find("IPageStart 1, 0"), std::string::npos) << "the second run began at page 1";
         EXPECT_NE(b.trace.find("IPageStart 2, 0", b.trace.find("ILoad 0")), std::string::npos);
         EXPECT_LE(Difference(a.Frame(50), b.Frame(50), "560x60+120+460"), 8);
         EXPECT_GT(Difference(b.Frame(1), b.Frame(50), "560x60+120+460"), 64);
       }},
      {"registers", [](const EngineRun& a, const EngineRun& b) {
         // Only STATE assigns 3100, so the second run can have the number only from the save.
         EXPECT_EQ(a.regs.at(3100), 123456);
         EXPECT_EQ(b.regs.at(3100), 123456);
       }},
      {"a surface from LoadPic",
       [](const EngineRun& a, const EngineRun& b) {
         // Sprite 20 shows 200x150 pixels from the top left corner, so (100, 75) is its middle.
         EXPECT_EQ(Pixel(b.Frame(50), 100, 75), Pixel(a.Frame(50), 100, 75));
         EXPECT_NE(Pixel(b.Frame(50), 100, 75), "000000");
         EXPECT_EQ(Pixel(b.Frame(1), 100, 75), "000000");
       }},
      {"a surface from SMake with a paste",
       [](const EngineRun& a, const EngineRun& b) {
         // The disc's centre: the sprite stands at x 200, the picture was pasted at (20, 20) and
         // its circle is centred on (48, 48), which gives x 200 + 20 + 48 = 268 and y 20 + 48 =
         // 68.
         EXPECT_EQ(Pixel(a.Frame(50), 268, 68), "E03030");
         EXPECT_EQ(Pixel(b.Frame(50), 268, 68), "E03030");
         EXPECT_EQ(Pixel(b.Frame(1), 268, 68), "000000");
       }},
      {"a surface with a colour filter",
       [](const EngineRun& a, const EngineRun& b) {
         // The middle of sprite 22, which stands at x 400. The unfiltered sky is blue there, with
         // three unequal channels, so three equal pairs of hex digits show that the filter was
         // restored along with the picture.
         const std::string p = Pixel(b.Frame(50), 500, 75);
         EXPECT_EQ(p, Pixel(a.Frame(50), 500, 75));
         EXPECT_TRUE(p.substr(0, 2) == p.substr(2, 2) && p.substr(2, 2) == p.substr(4, 2)) << p << " is not grey";
         EXPECT_NE(p, "000000");
       }},
      {"a sprite running its script",
       [](const EngineRun& a, const EngineRun& b) {
         // MOVER counts in 3101 without end, while the main script copies the count into 3102
         // once, just before PROBE. Equal copies mean the load put the count back; 3101 above 3102
         // means the sprite's own script runs again. Its x is the count modulo 200, so frames 20
         // steps apart do not show it in the same place.
         EXPECT_GT(a.regs.at(3102), 0);
         EXPECT_EQ(b.regs.at(3102), a.regs.at(3102)) << "its counter as the page began";
         EXPECT_GT(b.regs.at(3101), b.regs.at(3102)) << "its script ran on after the load";
         const std::string at30 = ColourBox(b.Frame(30), "#FFD700"), at50 = ColourBox(b.Frame(50), "#FFD700");
         EXPECT_NE(at30, "");
         EXPECT_NE(at50, "");
         EXPECT_NE(at30, at50) << "it moves";
       }},
      {"music", [](const EngineRun&, const EngineRun& b) { EXPECT_GT(b.regs.count(3103) ? b.regs.at(3103) : 0, 0); }},
      {"a choice menu",
       [](const EngineRun& a, const EngineRun& b) {
         // STATE set 0x100 and the top bit comes back with it. As a signed 32-bit number that is
         // -2147483392, so the cast compares the bit pattern and not the sign.
         EXPECT_EQ(static_cast<uint32_t>(a.regs.at(3104)), 0x80000100u);
         EXPECT_EQ(b.regs.at(3104), a.regs.at(3104));
       }},
      {"the cursor",
       [](const EngineRun& a, const EngineRun& b) {
         // SETUP gives the cursor its looks in both runs, but `Mouse 1` stands only in STATE.
         // Frame 1 of the second run therefore shows no cursor, and frame 50 shows it with its
         // corner at the pointer.
         EXPECT_EQ(ColourBox(a.Frame(50), "#FF00FF"), "16x16+400+300");
         EXPECT_EQ(ColourBox(b.Frame(50), "#FF00FF"), "16x16+400+300");
         EXPECT_EQ(ColourBox(b.Frame(1), "#FF00FF"), "");
       }},
      {"the back-log window's parts",
       [](const EngineRun& a, const EngineRun& b) {
         // The track is 400 high from y 60, so each of the 4 positions takes 100. Position 1 puts
         // the thumb at 60 + 100 = 160, and a marker over positions 1 and 2 starts at 160 too and
         // is 200 high.
         EXPECT_EQ(ColourBox(b.Frame(50), "#FFD040"), "24x100+740+160");  // thumb: position 1 of 4
         EXPECT_EQ(ColourBox(b.Frame(50), "#40C0FF"), "8x200+770+160");   // marker: 1..2
         EXPECT_EQ(ColourBox(b.Frame(1), "#FFD040"), "");
         // The box holds all four buttons: they span x 60 to 743 and y 520 to 551, inside 60 to
         // 759 and 516 to 555.
         EXPECT_LE(Difference(a.Frame(50), b.Frame(50), "700x40+60+516"), 8);  // the buttons
         EXPECT_EQ(b.regs.at(3105), 2) << "the history of two pages";
         EXPECT_EQ(b.regs.at(3106), a.regs.at(3106));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The trace scope puts the row's name on its failures. A failed EXPECT lets later rows run,
    // but a register missing from `regs` makes `at` throw and ends the test.
    row.check(one, two);
  }
}

// ---- Damaged and crafted saves -------------------------------------------------

// A slot file's plain contents, and back.
struct SlotFile {
  std::vector<uint8_t> plain;  // checksum, time, magic, snapshot
  // Points into `plain`, so it is good only until that vector is resized or replaced. A copied
  // SlotFile has its own bytes, which lets each crafted save start from an untouched base.
  uint32_t* Snapshot() { return reinterpret_cast<uint32_t*>(plain.data() + 24); }
};

bool Open(const std::string& bytes, SlotFile* out) {
  // The key seed is process-wide state and must be the one the engine starts with, or its files do
  // not unscramble here.
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  std::vector<uint8_t> b(bytes.begin(), bytes.end());
  b.resize(b.size() + 16);
  // `size` carries the file's length in and the plain length out: 214100 becomes 214092, and the
  // buffer is cut to that.
  uint32_t size = static_cast<uint32_t>(bytes.size());
  if (!UnscrambleBuffer(b.data(), &size)) return false;
  b.resize(size);
  out->plain = b;
  return true;
}

// Checksummed and scrambled again; `scramble` false leaves it plain.
std::string Seal(SlotFile f, bool checksum = true) {
  // With `checksum` false the stored sum stays as the caller left it, so a wrong one can be sealed
  // in; the bytes are scrambled in either case. The sum is a plain 32-bit addition over the
  // snapshot words that wraps, and it covers neither the time nor the magic.
  if (checksum) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < kPageSnapshotWords; ++i) sum += f.Snapshot()[i];
    std::memcpy(f.plain.data(), &sum, 4);
  }
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  SetSaltSeedMode(kSeedValue);
  MakeSaltSeed(12345);
  std::vector<uint8_t> b = f.plain;
  // The scrambled form is longer than the plain one, so the buffer needs spare room behind the
  // data; `size` comes back as the length to keep.
  b.resize(b.size() + 64);
  uint32_t size = static_cast<uint32_t>(f.plain.size());
  ScrambleBuffer(b.data(), &size, 0);
  return std::string(b.begin(), b.begin() + size);
}

// The top frame of the main context's call stack. The depth must be at least 1: with depth 1 this
// is the stack's first frame, with 0 it would land in the frames before that stack.
uint32_t ReentryFrame(uint32_t* s) {
  return SnapCallStacks + (kMainCallStack * kCallStackDepth + s[SnapCallDepths + kMainCallStack] - 1) * kSnapFrameWords;
}
// Names fill 8 words. Clearing them first removes the tail of a longer old name, and a name of at
// most 31 characters keeps its closing zero.
void Name(uint32_t* s, uint32_t word, const char* name) {
  std::memset(&s[word], 0, 32);
  std::memcpy(&s[word], name, std::strlen(name));
}
// Words of a saved sprite record: its drawing record first, then the script
// context (the name at word 40, the text window at 54, the hide depth at 58).
constexpr uint32_t kSpriteEffect = offsetof(CellDrawParams, effect) / 4;
constexpr uint32_t kSpriteSource = offsetof(CellDrawParams, srcSurface) / 4;
constexpr uint32_t kSpriteClip = offsetof(CellDrawParams, clipIndex) / 4;
// These follow the saved record's layout by hand, unlike the offsets taken from CellDrawParams, so
// a change to the script context has to be repeated here.
constexpr uint32_t kSpriteScriptName = 40, kSpriteTextWindow = 54, kSpriteHideDepth = 58;

// The saved record of a registered cell.
uint32_t Sprite(uint32_t* s, int cell) {
  // The list stores cell + 1, so cell 20 is looked up as 21, and a record's place follows its
  // place in the list. 0 means not found and would send a change to the wrong words; the rows ask
  // only for cells 20 and 30, which STATE registers with IChrSet.
  for (uint32_t k = 0; k < 64; ++k)
    if (s[SnapSpriteList + k] == static_cast<uint32_t>(cell + 1)) return SnapSprites + k * kSnapSpriteEntryWords;
  return 0;
}
void Fill(uint32_t* s, uint32_t from, uint32_t count) {
  const uint32_t hostile[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0, 1, 0x7F800000u /* inf */, 0x7FC00000u /* NaN */,
                              0x00000001u /* tiny */};
  // The eight patterns repeat, so neighbouring fields get different extremes: read as signed
  // numbers the first three words are the lowest, the highest and -1.
  for (uint32_t i = 0; i < count; ++i) s[from + i] = hostile[i % 8];
}

TEST_F(SaveGame, DamagedAndCraftedSavesAreRefusedAndTheGameGoesOn) {
  const EngineRun one = RunEngine("one", 30, "");
  ASSERT_EQ(one.exit, 0) << one.err;
  const std::string good = Slurp(Slot(0));
  SlotFile base;
  ASSERT_TRUE(Open(good, &base));
  // 24 bytes of header and 53517 snapshot words of 4 bytes.
  ASSERT_EQ(base.plain.size(), 214092u);

  // How a slot file can be damaged on disk: each must show as empty and be
  // refused with a word to the player.
  struct Damage {
    const char* what;
    std::function<std::string()> bytes;
  };
  // On disk an 8-byte trailer follows the 214092 plain bytes, so size - 9 is the last byte of
  // data, size - 8 the first of the trailer and size - 1 its last. The wrong checksum and the
  // foreign magic are sealed properly, so that only the damage named can give them away. The
  // unscrambled save gets 8 zero bytes to bring it to the right length, so its length alone does
  // not refuse it.
  const Damage damages[] = {
      {"one byte short", [&] { return good.substr(0, good.size() - 1); }},
      {"one byte long", [&] { return good + '\0'; }},
      {"empty", [&] { return std::string(); }},
      {"cut in half", [&] { return good.substr(0, good.size() / 2); }},
      {"only the header", [&] { return good.substr(0, 24); }},
      {"zeros", [&] { return std::string(good.size(), '\0'); }},
      {"ones", [&] { return std::string(good.size(), '\xFF'); }},
      {"a flipped byte in the snapshot", [&] { std::string b = good; b[100000] ^= 0x10; return b; }},
      {"a flipped byte at the start", [&] { std::string b = good; b[0] ^= 0x01; return b; }},
      {"a flipped byte in the trailer's length", [&] { std::string b = good; b[good.size() - 8] ^= 0x04; return b; }},
      {"a flipped byte in the trailer's salt", [&] { std::string b = good; b[good.size() - 1] ^= 0x80; return b; }},
      {"a flipped byte at the end of the data", [&] { std::string b = good; b[good.size() - 9] ^= 0x02; return b; }},
      {"a wrong checksum", [&] { SlotFile f = base; f.plain[0] ^= 1; return Seal(f, false); }},
      {"another game's magic", [&] { SlotFile f = base; std::memcpy(f.plain.data() + 16, "QZ7MS101", 8); return Seal(f); }},
      {"stored without scrambling", [&] { return std::string(base.plain.begin(), base.plain.end()) + std::string(8, '\0'); }},
      {"two saves in one file", [&] { return good + good; }},
  };
  // Contents a whole file may carry that the load must refuse.
  struct Craft {
    const char* what;
    std::function<void(uint32_t*)> change;
    // Whether the load must succeed; it sorts the slot into `accepted` or `refused`.
    bool loads;
  };
  // Each change is sealed with a fresh checksum, so the file is whole and only the checks on its
  // contents can refuse it. Sprite list entries are cell + 1, so 1501 names cell 1500. Depth 33,
  // tag 16 and history 12001 are the first numbers past their limits and would show a check that
  // is off by one; words with the top bit set are negative when read as signed and would slip past
  // a check of the upper limit alone.
  const Craft crafts[] = {
      {"a surface past the table", [](uint32_t* s) { s[SnapSurfaceList] = 1033; }, false},
      {"a negative surface", [](uint32_t* s) { s[SnapSurfaceList + 3] = 0x80000000u; }, false},
      {"three image records", [](uint32_t* s) { s[SnapSurfaceCounts] = 3; }, false},
      {"negative image records", [](uint32_t* s) { s[SnapSurfaceCounts] = 0xFFFFFFFFu; }, false},
      {"the main context as a sprite", [](uint32_t* s) { s[SnapSpriteList + 40] = 1501; }, false},
      {"a sprite past the table", [](uint32_t* s) { s[SnapSpriteList + 40] = 0x7FFFFFFFu; }, false},
      {"a sprite effect past the table", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteEffect] = 49; }, false},
      {"a negative sprite effect", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteEffect] = 0x80000000u; }, false},
      {"a sprite's source past the surfaces", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteSource] = 1032; }, false},
      {"a sprite clip index past the table", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteClip] = 16; }, false},
      {"a sprite hide depth past its stack", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteHideDepth] = 4; }, false},
      {"a sprite text window past the table", [](uint32_t* s) { s[Sprite(s, 20) + kSpriteTextWindow] = 32; }, false},
      {"a sprite script name without its end", [](uint32_t* s) { std::memset(&s[Sprite(s, 30) + kSpriteScriptName], 'A', 32); }, false},
      {"a sprite's script is gone", [](uint32_t* s) { Name(s, Sprite(s, 30) + kSpriteScriptName, "gone2"); }, false},
      {"no re-entry frame", [](uint32_t* s) { s[SnapCallDepths + kMainCallStack] = 0; }, false},
      {"a stack deeper than 32", [](uint32_t* s) { s[SnapCallDepths + 3] = 33; }, false},
      {"a negative stack depth", [](uint32_t* s) { s[SnapCallDepths + 3] = 0xFFFFFFFFu; }, false},
      {"a frame at a negative offset", [](uint32_t* s) { s[ReentryFrame(s) + 8] = 0x80000000u; }, false},
      {"a re-entry frame without a name", [](uint32_t* s) { Name(s, ReentryFrame(s), ""); }, false},
      {"a re-entry name without its end", [](uint32_t* s) { std::memset(&s[ReentryFrame(s)], 'B', 32); }, false},
      {"the page's script is gone", [](uint32_t* s) { Name(s, ReentryFrame(s), "gone"); }, false},
      {"a history past its size", [](uint32_t* s) { s[SnapHistoryCount] = 12001; }, false},
      {"a negative history", [](uint32_t* s) { s[SnapHistoryCount] = 0x80000000u; }, false},
      {"a history tag past 15", [](uint32_t* s) { s[SnapPageHistoryTag] = 16; }, false},
      {"a cursor name without its end", [](uint32_t* s) { std::memset(&s[SnapCursorName], 'C', 32); }, false},
      {"a menu of 33 ids", [](uint32_t* s) { s[SnapMenu + 96] = 33; }, false},
      {"music of kind 5", [](uint32_t* s) { s[SnapMusic + 1] = 5; }, false},
      {"music on channel 32", [](uint32_t* s) { s[SnapMusic + 2] = 32; }, false},
      {"a thumbnail source past the surfaces", [](uint32_t* s) { s[SnapThumbnailSource] = 1032; }, false},
      {"calendar lists at their limits", [](uint32_t* s) { Fill(s, SnapEvtIndex, SnapThumbnailSource - SnapEvtIndex); }, false},
      {"an emitter at its limits", [](uint32_t* s) { Fill(s, SnapChip, 102); }, false},
      // Whole and strange, but nothing the restore takes as an index: these
      // load, and the game goes on.
      {"a page past the index", [](uint32_t* s) { s[SnapCurrentPage] = 32000; }, true},
      {"the highest page of the highest tag", [](uint32_t* s) { s[SnapCurrentPage] = 0xFFFFFFFFu; }, true},
      {"registers at their limits", [](uint32_t* s) { Fill(s, SnapRegisters, 4050); }, true},
      {"text windows at their limits", [](uint32_t* s) { Fill(s, SnapTextWindows, 4384); }, true},
      {"message windows at their limits", [](uint32_t* s) { Fill(s, SnapMessageCells, SnapMenu - SnapMessageCells); }, true},
      {"a history at its limits", [](uint32_t* s) { Fill(s, SnapHistory, 12000 + 3000); }, true},
      {"a menu at its limits", [](uint32_t* s) { Fill(s, SnapMenu, 96); Fill(s, SnapMenu + 97, 36); }, true},
      {"battle units at their limits", [](uint32_t* s) { Fill(s, SnapUnits, SnapEvtIndex - SnapUnits); }, true},
      {"music that is not catalogued", [](uint32_t* s) { s[SnapMusic] = 0x7FFFFFFFu; }, true},
  };
  // Slot 0 keeps the first run's good save. The 16 damages take slots 1 to 16 and the 40 crafted
  // saves 17 to 56, in table order.
  int slot = 1;
  std::vector<int> refused, accepted;
  std::map<int, std::string> what;
  std::map<int, std::string> written;
  for (const Damage& d : damages) {
    written[slot] = d.bytes();
    what[slot] = d.what;
    refused.push_back(slot++);
  }
  for (const Craft& c : crafts) {
    // A copy for each row, so changes never add up.
    SlotFile f = base;
    c.change(f.Snapshot());
    written[slot] = Seal(f);
    what[slot] = c.what;
    (c.loads ? accepted : refused).push_back(slot++);
  }
  ASSERT_LT(slot, 63) << "slot 63 stays empty";
  for (const auto& [n, bytes] : written) Spit(Slot(n), bytes);
  // Written only now: with this file present the first run would have gone to CHECK and saved
  // nothing. It also brings accepted saves back, since the page they load into looks for it and
  // jumps to CHECK_LOADED.
  Spit(game_ / "Dat" / "check.txt", "");

  const EngineRun check = RunEngine("check", 400, "");
  EXPECT_EQ(check.exit, 0) << check.err;
  // Only CHECK_DONE sets 3500, after slot 63, so a crash, a hang or too few steps shows here.
  EXPECT_EQ(check.regs.count(3500) ? check.regs.at(3500) : 0, 1) << "the checks did not come to their end";
  auto reg = [&](int r) { return check.regs.count(r) ? check.regs.at(r) : 0; };
  for (int n : refused) {
    // 3300 + n holds the month that IFileChk gave for slot n, 0 for a slot that does not count.
    // 3400 + n is set by CHECK_LOADED, where the counter has already moved on: for slot 50 it
    // reads 51, and global value 399 + 51 = 450 ends up in register 3450.
    EXPECT_EQ(reg(3300 + n), 0) << what[n] << ": shown as a save that loads";
    EXPECT_EQ(reg(3400 + n), 0) << what[n] << ": loaded";
    EXPECT_EQ(Slurp(Slot(n)), written[n]) << what[n] << ": the file was changed";
  }
  for (int n : accepted) {
    EXPECT_NE(reg(3300 + n), 0) << what[n] << ": shown as empty";
    EXPECT_EQ(reg(3400 + n), 1) << what[n] << ": not loaded";
  }
  EXPECT_EQ(reg(3300 + 63), 0) << "an empty slot";
  // Every refusal of a file that is there is told; the empty slot is not.
  EXPECT_EQ(Count(check.err, "Save Load Error:["), refused.size()) << check.err;
  // The rows whose script is gone must be told as save errors, not as scripts that failed to load.
  EXPECT_EQ(Count(check.err, "Script Load Error"), 0u) << check.err;
}

// A damaged global save is kept aside, the player is told once, and the run's
// progress is saved anew.
TEST_F(SaveGame, ADamagedGlobalSaveIsKeptAsideAndProgressIsSaved) {
  const EngineRun one = RunEngine("one", 30, "");
  ASSERT_EQ(one.exit, 0) << one.err;
  std::string global = Slurp(game_ / "Qz7m_gbl.dat");
  ASSERT_EQ(global.size(), kGlobalSaveFileSize);
  // Without slot 0 the second run cannot load and plays pages 1 and 2 again, which sets their read
  // marks anew.
  fs::remove(Slot(0));
  global[28 + 2000] ^= 0x01;  // one read mark: only the checksum tells
  Spit(game_ / "Qz7m_gbl.dat", global);

  const EngineRun two = RunEngine("two", 30, "");
  EXPECT_EQ(two.exit, 0) << two.err;
  EXPECT_EQ(Slurp(game_ / "Qz7m_gbl.dat.bad"), global) << "the damaged file is kept whole";
  EXPECT_EQ(Count(two.err, "Save Data Error:[Qz7m_gbl.dat]"), 1u) << two.err;
  const std::string written = Slurp(game_ / "Qz7m_gbl.dat");
  // The size is checked first because the lines below index byte 28 and cut from it.
  ASSERT_EQ(written.size(), kGlobalSaveFileSize);
  // Read marks start at byte 28 with one bit for each page: pages 1 and 2 are bits 1 and 2, 0x02 +
  // 0x04 = 0x06.
  EXPECT_EQ(static_cast<unsigned char>(written[28]) & 0x06, 0x06) << "pages 1 and 2 read in this run";
  EXPECT_NE(written.substr(28), global.substr(28));

  // The next start finds a good file and says nothing.
  const EngineRun three = RunEngine("three", 10, "");
  EXPECT_EQ(three.exit, 0) << three.err;
  EXPECT_EQ(Count(three.err, "Save Data Error"), 0u) << three.err;
}

}  // namespace
