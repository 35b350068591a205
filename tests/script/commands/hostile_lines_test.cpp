// Script lines a hostile author could write, run through the real executor
// on the engine in this process (the command fuzzer's prepared game): each
// returns within the line budget, keeps its arithmetic defined, and leaves
// the state the engine's rule for extreme values gives.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "command_world.h"
#include "script/catalog/catalog.h"
#include "script/message/message.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"

namespace {

class HostileLines : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(cmdfuzz::StartWorld()); }
  void SetUp() override { cmdfuzz::ResetWorld(); }

  // Runs the lines in order as one script ("(frame)" runs a frame); every
  // one must stay inside its budget.
  static void Run(const std::vector<std::string>& lines) {
    std::vector<std::string> entries;
    std::vector<int> ops;
    for (const std::string& line : lines) {
      if (line == "(frame)") {
        ops.push_back(-1);
      } else {
        ops.push_back(static_cast<int>(entries.size()));
        entries.push_back(line);
      }
    }
    cmdfuzz::LoadInput(entries);
    for (int op : ops) {
      if (op < 0) {
        EXPECT_LT(cmdfuzz::RunFrame().cpu, cmdfuzz::FrameBudget()) << "frame after the lines before";
        continue;
      }
      const std::string& line = entries[static_cast<size_t>(op)];
      if (line.front() == '{') {
        cmdfuzz::Cost worst;
        cmdfuzz::RunMessage(static_cast<size_t>(op), &worst);
        EXPECT_LT(worst.cpu, cmdfuzz::LineBudget()) << line;
      } else {
        EXPECT_LT(cmdfuzz::RunLine(static_cast<size_t>(op)).cpu, cmdfuzz::LineBudget()) << line;
      }
    }
  }
  static TextWindow& WindowOf(int32_t cell) {
    for (TextWindow& w : TextWindowTable)
      if (w.boundCell == cell) return w;
    return TextWindowTable[0];
  }
};

// Lines whose work once followed a count from the script instead of the
// data: each stops at what the table, the surface or the chips can hold.
TEST_F(HostileLines, WorkIsBoundedByTheData) {
  const std::vector<std::vector<std::string>> cases = {
      // PartsBuilt: a sparse mask with huge counts, and a far-left origin.
      {"PartsBuilt 2, 0, 0, 3, 0, 0, 8, 8, 0x8001, 2147483647, 1"},
      {"PartsBuilt 2, -2147483648, -2147483648, 3, 0, 0, 1, 1, 0x2220, 2147483647, 2147483647"},
      {"PartsBuilt 2, 0, 0, 3, 0, 0, 1, 1, 0xFFFF, 2147483647, 2147483647"},
      // RstExAuto bumps over a 100,000-row table.
      {"RstExAlloc 20, 100000", "RstExAuto 20, 0x313131, 0, 100000, 1, 2, 100000, 200000, 65536"},
      // FreeDBCtrl: profiles with a huge count, word copies from INT_MIN.
      {"FreeDBCtrl 300, 7, 0x8000, 0x10, 0, 2147483647, 41, 50, 10"},
      {"FreeDBCtrl 300, 7, 0x8000, 0, -2147483648, 2147483647, 41, 1, 0, 100"},
      {"FreeDBCtrl 300, 7, 257, 300, -2147483648, 2147483647, 1, 1"},
      {"FreeDBCtrl 300, 7, 256, -2147483648, 0, 2147483647, 1, 1"},
      // ExCalc: a thin shell no draw hits, over 10,000 points.
      {"ExCalc -1, 0x10000000, 9, 10000", "ExCalc -1, 0x10100000, 9, 0, 10000, 10000",
       "ExCalc -1, 0x10310000, 9, 0, 10000, -1, 0, 0, 9999, 10000, 1, 1, 0",
       "ExCalc -1, 0x10310000, 9, 0, 10000, -1, 0, 0, 5, 3, -1, 1, 0"},
      // PalSetGroup on a 64 MB colour table: every entry, then one, then none.
      // (A full pass over the largest, 256 MB, table is dearer still; its cost
      // is the data's, and it is left out to keep the run steady under load.)
      {"PalAlloc 20, 16777216", "PalSetGroup 20, 0, 0, 0, 0x123, 0, 0", "PalSetGroup 20, 0, 7, 7, 0x00FF00FF, 2, 2147483647",
       "PalSetGroup 20, -1, 0, 16777215, 5, 1, 128", "PalSetGroup 20, -1, 0, 16777216, 5, 0, 0",
       "PalSetGroup 20, -2147483648, 0, -2147483648, 5, 0, 0"},
      // ChipUpdate with a huge count, on an empty and on a busy table.
      {"ChipUpdate 2147483647"},
      {"ChipAlloc 300, 1, 70, 1, 1499, 3, 65536", "ChipPrm @[300], 3, 0, 0", "ChipPrm @[300], 5, 4096, 0",
       "ChipUpdate 2147483647", "ChipUpdate 2147483647", "(frame)"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines.back());
    cmdfuzz::ResetWorld();
    Run(lines);
  }
}

// Values near the int range in what the frame then draws: number cells,
// half-size cells, Direct3D sprite, colour and number quads, the cursor.
TEST_F(HostileLines, ExtremeCellsDrawWithoutOverflow) {
  const std::vector<std::vector<std::string>> cases = {
      {"CExtPrm 30, 1, -2147483648, 0", "CExtPrm 30, 2, 1, 0", "CExtPrm 30, 3, 1, 0", "CExtPrm 30, 5, 0, 0",
       "(frame)"},
      {"CPos 18, 2147483600, 2147483600", "(frame)", "CPos 18, -2147483648, 0", "CExtPrm 18, 1, 2147483647, 0",
       "(frame)"},
      // CSrcC keeps a field given as INT_MIN, so the far ends are INT_MIN + 1.
      {"CSrcC 44, 0, 0, 2147483647, 2147483647, -2147483647, -2147483647", "(frame)"},
      {"CSrcC 44, 2147483647, 2147483647, 2147483647, 2147483647, 0, 0", "(frame)"},
      {"CExtDraw 44, 0", "CSrcC 44, 0, 0, 2147483647, 2147483647, -2147483647, -2147483647", "(frame)"},
      {"CExtDraw 44, 29", "CExtPrm 44, 1, 16, 0", "CExtPrm 44, 5, 2147483647, 0", "CExtPrm 44, 6, 2147483647, 0",
       "CSrcC 44, 2147483647, 0, 2147483647, 12, 0, 0", "(frame)"},
      {"CellTSet 5, \"HUGECELLS\"", "CExtDraw 43, 17", "CCell 43, 1", "(frame)"},
      {"CurCtrl -1, 257, 7, \"pic\", \"fzin\", \"HUGECELLS\"", "CurCtrl -1, 258, 1, 1",
       "CurCtrl -1, 259, 0, 0, 0, 0, 2147483647, 2147483647, 1, 0, -1", "CurCtrl -1, 259, 0, 0, 0, 1, 2147483647, 0, 1, 0, -1",
       "(frame)", "(frame)"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines.front());
    cmdfuzz::ResetWorld();
    Run(lines);
  }
}

// Input settings at the int's edge: the mouse clip's far edges (it counts
// in full screen).
TEST_F(HostileLines, InputSettingsAtTheIntEdge) {
  const std::vector<std::vector<std::string>> cases = {
      {"CfgCtrl 0xff00, 0, 1", "MClip 2143289344, 0, 8388608, 600", "(frame)"},
      {"CfgCtrl 0xff00, 0, 1", "MClip 2147483647, 2147483647, 2147483647, 2147483647", "(frame)"},
      {"CfgCtrl 0xff00, 0, 1", "MClip -2147483648, -2147483648, -2147483648, -2147483648", "(frame)"},
  };
  for (const auto& lines : cases) {
    SCOPED_TRACE(lines.front());
    cmdfuzz::ResetWorld();
    Run(lines);
  }
}

// The message pen, counters and widths saturate at the int range instead of
// wrapping round to the other side of the window.
TEST_F(HostileLines, MessagePenSaturates) {
  struct Case {
    std::vector<std::string> lines;
    int32_t TextWindow::* field;
    int32_t expected;
  } cases[] = {
      {{"{40\\V2147483647,0;_}"}, &TextWindow::penX, INT32_MAX},
      {{"{40\\V0,2147483647;\\N}"}, &TextWindow::penY, INT32_MAX},
      {{"{40\\E\\MS-1,0,0,0,2147483647,0;___}"}, &TextWindow::penX, INT32_MAX},
      {{"{40\\E\\MS-1,0,0,0,2147483647,0;\\X;\\X;\\X;}"}, &TextWindow::penX, INT32_MAX},
      {{"{40\\E\\MS-1,0,0,0,0,2147483647;\\N\\N\\N}"}, &TextWindow::penY, INT32_MAX},
      {{"{40\\E\\MS-1,0,0,0,2147483647,0;\\R(\"\x82\xa0\x82\xa0\",\"ab\")\\R(\"\x82\xa0\",\"ab\")}"}, &TextWindow::penX, INT32_MAX},
      {{"{40\\XI2147483647,2147483647;\\N}"}, &TextWindow::penX, INT32_MAX},
      {{"CfgCtrl 0xff00, 16, 2147483647", "{40\\E}", "TSet 40, -3, 0, 0, 0, 15, 0, 0"}, nullptr, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    cmdfuzz::ResetWorld();
    Run(c.lines);
    const TextWindow& w = WindowOf(40);
    EXPECT_EQ(c.field ? w.*c.field : w.curText.size, c.expected);
  }
  // A timed wait of INT_MAX frames waits (the characters after it never
  // come), instead of wrapping round to no wait.
  cmdfuzz::ResetWorld();
  Run({"{40\\E\\T2147483647;___}"});
  EXPECT_EQ(WindowOf(40).penX, WindowOf(40).lineStartX);
  // A name's reading is the name after it: the last index has none.
  cmdfuzz::ResetWorld();
  Run({"{40\\E\\NAMER(2147483647,0)}"});
  EXPECT_EQ(WindowOf(40).penX, WindowOf(40).lineStartX);
}

// Catalogue and snapshot-list ids at the int's edge: no overflow, no entry
// counted without being taken.
TEST_F(HostileLines, CatalogueIdsAtTheIntEdge) {
  const int32_t files = FileCatalogCount, surfaces = SnapshotSurfaceCount, sprites = SnapshotSpriteCount;
  Run({"IFileSet -1, \"a.bmp\"", "ISurfSet 2147483647", "IChrSet 2147483647", "ISurfReset 2147483647",
       "IChrReset 2147483647"});
  EXPECT_EQ(FileCatalogCount, files);
  EXPECT_EQ(SnapshotSurfaceCount, surfaces);
  EXPECT_EQ(SnapshotSpriteCount, sprites);
  Run({"IFileSet 2147483647, \"b.bmp\""});
  EXPECT_EQ(FileCatalogCount, files + 1);
  EXPECT_EQ(FindCatalogKeyForFile("b.bmp"), INT32_MIN);  // the key's 32 bits wrap
  Run({"IFileReset 2147483647"});
  EXPECT_EQ(FileCatalogCount, files);
}

// Every op-code command computes through one value-operation table: the
// same rule for a zero divisor, INT_MIN / -1 and wrapping sums, whichever
// command stores the word.
TEST_F(HostileLines, OneValueOperationRuleForEveryOpCodeCommand) {
  struct Command {
    const char* name;
    std::vector<std::string> prepare;
    std::string set;   // %o: the op, %v: the value
    std::string read;  // the word into register 300
  } commands[] = {
      {"CWrk", {}, "CWrk 41, 0, %v, %o", "CWrk 41, 0, 300, 255"},
      {"CLWrk", {}, "CLWrk 41, 5, %v, %o", "CLWrk 41, 5, 300, 255"},
      {"MsgRect", {}, "MsgRect 0, %o, %v, %v, %v, %v", "MsgRect 0, 255, 300, -1, -1, -1"},
      {"MsgFace", {}, "MsgFace 0, %o, %v, %v", "MsgFace 0, 255, 300, -1"},
      {"MsgVoice", {}, "MsgVoice 0, %o, %v, %v, %v, %v", "MsgVoice 0, 255, 300, -1, -1, -1"},
      {"CurCtrl", {}, "CurCtrl 300, 514, 5, %v, %o", ""},
      {"CExtPrm", {}, "CExtPrm 2, 3, %v, %o", "CExtPrm 2, 3, 300, 255"},
      {"IGblSelSet", {}, "IGblSelSet 5, %o, %v", "IGblSelSet 5, 255, 300"},
      {"SEKWaitSet", {}, "SEKWaitSet %o, %v", "SEKWaitSet 255, 300"},
      {"ChipPrm", {"ChipAlloc 301, 0, 70, 1, 80, 3, 1"}, "ChipPrm @[301], 50, %v, %o", "ChipPrm @[301], 50, 300, 255"},
      {"RegCalc", {}, "RegCalc 302, %v, 0x30000 + %o", "@[300]=@[302];"},
  };
  struct Case {
    int32_t old, op, value, expected;
  } cases[] = {
      {7, 19, 0, 0},         {7, 20, 0, 0},       {7, 35, 0, 0},           {INT32_MIN, 19, -1, 0},
      {INT32_MIN, 20, -1, 0}, {-7, 19, 2, -3},    {-7, 20, 2, -1},         {INT32_MAX, 16, 1, INT32_MIN},
      {INT32_MIN, 17, 1, INT32_MAX}, {65536, 18, 65536, 0}, {6, 3, 3, 2}, {5, 0, -9, -9},
  };
  auto fill = [](std::string s, int32_t op, int32_t value) {
    for (size_t at; (at = s.find("%o")) != std::string::npos;) s.replace(at, 2, std::to_string(op));
    for (size_t at; (at = s.find("%v")) != std::string::npos;) s.replace(at, 2, std::to_string(value));
    return s;
  };
  for (const Command& c : commands) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.name) + " op " + std::to_string(k.op) + " of " + std::to_string(k.old));
      cmdfuzz::ResetWorld();
      Run(c.prepare);
      Run({fill(c.set, 0, k.old), fill(c.set, k.op, k.value)});
      if (!c.read.empty()) Run({c.read});
      EXPECT_EQ(GetGlobalRegister(300), k.expected);
    }
  }
}

}  // namespace
