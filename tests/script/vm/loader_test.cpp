#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/support/script_fixture.h"

namespace {

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    world.files["Script\\defs.qvh"] = "#define BASE 10\r\n  #define NEXT BASE+1 // comment\r\nnot a define\r\n";
    world.files["Script\\common.qvi"] = ":COMMON\r\n#include inner.qvi\r\n#define BASE 12\r\n";
    world.files["Script\\inner.qvi"] = ":INNER\r\n";
    world.files["Script\\main.qvs"] =
        "#incdef defs.qvh\r\n#NEG=-5\r\n#HEX=0x10\r\n#PLAIN=42 extra 7\r\n:start\r\n"
        "#include common.qvi\r\n :indented\r\n:last Wait 1\r\n";
    ResetScriptEngine(&world);
  }
  void TearDown() override { TearDownScriptEngine(); }
  ScriptTestWorld world;
};

TEST_F(Loader, ConstantsLabelsAndIncludes) {
  int slot = LoadScript("main.qvs");
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(world.errors.empty());
  CurrentScriptSlot = slot;
  int32_t v = 0;
  // A '#define' in the included text redefined BASE after NEXT used it.
  EXPECT_TRUE(FindGlobalConstant("base", &v));
  EXPECT_EQ(v, 12);
  EXPECT_TRUE(FindGlobalConstant("NEXT", &v));
  EXPECT_EQ(v, 11);
  EXPECT_EQ(GlobalConstantCount(), 2);
  EXPECT_EQ(Eval("NEG"), 5);
  EXPECT_EQ(Eval("HEX"), 0);
  EXPECT_EQ(Eval("PLAIN"), 42);
  const ScriptSlot& s = ScriptSlotTable[slot];
  ASSERT_EQ(s.labelCount, 4);  // start, COMMON, INNER, last; the indented one is not indexed
  const char* pc = nullptr;
  EXPECT_NE(FindLabel("inner", &pc, 1), nullptr);
  EXPECT_EQ(FindLabel("indented", &pc, 1), nullptr);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Label not found : indented");
  const char* after = FindLabel("last, 5", &pc, 0);
  ASSERT_NE(after, nullptr);
  EXPECT_STREQ(after, "5");
  EXPECT_EQ(std::strncmp(pc, " Wait 1", 7), 0);
  EXPECT_EQ(std::strstr(s.text, "#include"), nullptr);
}

TEST_F(Loader, CacheNamesAndIncdefReadOnce) {
  int a = LoadScript("main.qvs");
  EXPECT_EQ(LoadScript("MAIN.QVS"), a);
  EXPECT_EQ(LoadScript("Main"), a);
  EXPECT_EQ(ScriptMruList[0], a);
  world.files["Script\\defs.qvh"] = "#define BASE 99\r\n";
  world.files["Script\\other.qvs"] = "#incdef DEFS.QVH\r\n:x\r\n";
  ASSERT_GE(LoadScript("other.qvs"), 0);
  int32_t v = 0;
  FindGlobalConstant("BASE", &v);
  EXPECT_EQ(v, 12);
}

// Every command that names a script by argument takes the file through one
// rule: separators as the locator writes them, the last part's extension
// replaced by ".qvs", a dot in a folder name left alone.
TEST(ScriptFileNames, OneRuleForEveryFileArgument) {
  struct Case {
    const char* arg;
    std::string file;
  } cases[] = {
      {"title", "title.qvs"},
      {"title.qvs", "title.qvs"},
      {"title.QVS", "title.qvs"},
      {"title.txt", "title.qvs"},
      {"a.b.c", "a.b.qvs"},
      {"title.", "title.qvs"},
      {"sub/title", "sub\\title.qvs"},
      {"sub.v2/title", "sub.v2\\title.qvs"},
      {"sub.v2\\title", "sub.v2\\title.qvs"},
      {"c:sub/t.x", "c\\sub\\t.qvs"},
      // 0x95 0x5C is one Shift-JIS character, not 0x95 and a separator.
      {"a.b\x95\x5C", "a.qvs"},
      {"\x95\x5C/t", "\x95\x5C\\t.qvs"},
      {"", ".qvs"},
      {nullptr, ".qvs"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptFileName(c.arg), c.file) << (c.arg ? c.arg : "(null)");
  const std::string longName(400, 'x');
  EXPECT_EQ(ScriptFileName(longName.c_str()), longName + ".qvs");
}

TEST_F(Loader, BadFilesReportAndLeaveNoSlot) {
  world.files["Script\\selfish.qvs"] = ":a\r\n#include selfish.qvs\r\n";
  world.files["Script\\ping.qvi"] = "#include pong.qvi\r\n";
  world.files["Script\\pong.qvi"] = "#include ping.qvi\r\n";
  world.files["Script\\cycle.qvs"] = ":a\r\n#include ping.qvi\r\n";
  world.files["Script\\badinc.qvs"] = ":a\r\n#include missing.qvi\r\n";
  // Each error names the file as the script wrote it.
  const std::pair<const char*, const char*> cases[] = {
      {"selfish.qvs", "selfish.qvs"}, {"cycle.qvs", "ping.qvi"}, {"badinc.qvs", "missing.qvi"}};
  for (const auto& [name, named] : cases) {
    world.errors.clear();
    ClearScriptFatalError();
    LoadScript(name);
    ASSERT_FALSE(world.errors.empty()) << name;
    EXPECT_EQ(world.errors[0], "Script Load Error:[" + std::string(named) + "] in Script\\\n") << name;
    EXPECT_TRUE(ScriptFatalError());
  }
  world.errors.clear();
  EXPECT_EQ(LoadScript("nothere.qvs"), -1);
  ASSERT_EQ(world.errors.size(), 1u);
  EXPECT_EQ(world.errors[0], "Script Load Error:[nothere.qvs] in Script\\\n");
  EXPECT_EQ(FindScriptSlot("nothere.qvs"), -1);
}

TEST_F(Loader, EvictionSparesRunningContexts) {
  // 50 cell scripts and the main context hold 51 slots; the 52nd is idle.
  for (int i = 0; i < 53; ++i) world.files["Script\\s" + std::to_string(i) + ".qvs"] = ":go\r\nWait 1\r\n";
  for (int i = 0; i < 50; ++i) {
    int slot = LoadScript(("s" + std::to_string(i) + ".qvs").c_str());
    ASSERT_GE(slot, 0);
    AllocSpriteObject(i);
    CurrentScriptSlot = slot;
    AttachCellScript(i, ScriptSlotTable[slot].baseName, ScriptSlotTable[slot].text);
  }
  int mainSlot = LoadScript("s50.qvs");
  MainContextObject()->context.slot = mainSlot;
  MainContextObject()->context.pc = ScriptSlotTable[mainSlot].text;
  int idle = LoadScript("s51.qvs");
  int reused = LoadScript("s52.qvs");
  EXPECT_EQ(reused, idle);
  EXPECT_TRUE(world.errors.empty());
  for (int i = 0; i < 50; ++i) EXPECT_GE(FindScriptSlot(("s" + std::to_string(i)).c_str()), 0) << i;
  EXPECT_GE(FindScriptSlot("s50"), 0);
  EXPECT_EQ(FindScriptSlot("s51"), -1);
  // Stopping a cell makes its script the next one to go.
  StopCellScripts(0);
  world.files["Script\\s53.qvs"] = ":go\r\n";
  LoadScript("s53.qvs");
  EXPECT_GE(FindScriptSlot("s52"), 0);
  EXPECT_EQ(FindScriptSlot("s0"), -1);
}

// The engine's own outside (the resource locator, ReportError, the message
// boxes) on a real game folder: the boxes carry the game title, and a
// missing script is named as the script wrote it, not as the locator's last
// try with some other extension.
TEST(ScriptBoxes, CarryTheTitleAndNameTheScript) {
  namespace fs = std::filesystem;
  const fs::path game = fs::path(ZV_BINARY_DIR) / "test-output" / ("script-boxes-" + std::to_string(getpid()));
  fs::remove_all(game);
  fs::create_directories(game / "Script");
  std::ofstream(game / "Script" / "a.qvs", std::ios::binary) << ":S\r\nJump \"NOWHERE\"\r\n@TYPO=1;\r\n";
  ScriptTestWorld world;
  ResetScriptEngine(&world);
  InstallDefaultScriptOutside();
  host::SetGameFolder(game.string());
  host::ClearPathCache();
  SetReportErrorHooks(nullptr, nullptr, [] { return "The Game Title"; });
  host::ClearRecordedMessageBoxes();

  const int slot = LoadScript("a.qvs");
  ASSERT_GE(slot, 0);
  CurrentScriptSlot = slot;
  CurrentContext = MainContextObject();
  CurrentContextId = kMainContextId;
  ScriptsRunning = 1;
  int32_t status = 0;
  ExecCommandLines(ScriptSlotTable[slot].text, &status);
  EXPECT_EQ(LoadScript("nofile.qvs"), -1);

  const auto& boxes = host::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].textUtf8, "Label not found : NOWHERE");
  EXPECT_EQ(boxes[1].textUtf8, "Defnum not found : TYPO=1;");
  EXPECT_EQ(boxes[2].textUtf8, "Script Load Error:[nofile.qvs] in Script\\\n");
  for (const auto& b : boxes) EXPECT_EQ(b.captionUtf8, "The Game Title") << b.textUtf8;

  SetReportErrorHooks(nullptr, nullptr, nullptr);
  FatalErrorRaised = 0;
  host::ClearRecordedMessageBoxes();
  TearDownScriptEngine();
  fs::remove_all(game);
}

}  // namespace
