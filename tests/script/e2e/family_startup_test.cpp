// The engine's own start-up, in this process on the headless backend: after
// it, every command family must be in the state its reset gives, which is
// the state every test fixture starts from.  A family whose tables only a
// reset fills (the back-log window's parts) would show here.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/window/window.h"
#include "script/catalog/catalog.h"
#include "script/cell/cell.h"
#include "script/datatable/datatable.h"
#include "script/display/display.h"
#include "script/excalc/excalc.h"
#include "script/gui/gui.h"
#include "script/hover/hover.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/save/save.h"
#include "script/surface/surface.h"
#include "script/table/table.h"
#include "script/textinput/textinput.h"
#include "script/textwin/textwin.h"
#include "script/thumb/thumb.h"
#include "shell/app/app.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace {

// A view of a table's live memory. It owns and copies nothing, so reading the same Block before
// and after a reset shows what the reset changed.
struct Block {
  const void* at;
  size_t size;
};
// Taking the argument by reference keeps an array's full type, so sizeof covers all its elements
// and the address is that of the global itself. For a pointer or a container it would cover only
// that object, not what it points to.
template <typename T>
Block B(const T& v) {
  return {&v, sizeof v};
}

// The groups are reached through a pointer, so their size comes from the renderer's count. Without
// a renderer the block is empty and adds no bytes to the comparison.
Block GlyphGroups() {
  const GlyphTextRenderer* r = TheGlyphTextRenderer;
  return r ? Block{r->groups, sizeof(TextGroup) * r->groupCount} : Block{nullptr, 0};
}
Block GlyphObjects() {
  const GlyphTextRenderer* r = TheGlyphTextRenderer;
  return r ? Block{r->objects, sizeof(CharObject) * r->objectCount} : Block{nullptr, 0};
}

// The tables of each family, as bytes.  The global save's four blocks are
// left out: the start-up sets its defaults and reads the file over them.
const std::map<std::string, std::vector<Block>>& FamilyTables() {
  // Built on the first call and kept. The glyph blocks take the renderer's addresses and counts at
  // that moment, so the first call must come after the renderer exists, and the arrays must stay
  // in place afterwards.
  static const std::map<std::string, std::vector<Block>> tables = {
      {"save", {B(SlotSaveTimes), B(CurrentPageSnapshot), B(CurrentPageSnapshotValid), B(GlobalSaveEnabled),
                B(GlobalSaveRejected), B(SaveFileNameSettings)}},
      {"catalog", {B(FileCatalog), B(FileCatalogCount), B(SnapshotSurfaceList), B(SnapshotSurfaceCount),
                   B(SnapshotSurfaceRecordCounts), B(SnapshotSurfaceKeys), B(SnapshotSurfaceRecords),
                   B(SnapshotSpriteList), B(SnapshotSpriteCount), B(SurfaceRecordingSuspended)}},
      {"textwin", {B(TextWindowTable), B(CurrentTextWindow), B(CurrentTextCell), B(DefaultTextSize),
                   B(ConfiguredTextSize), B(TextPalettes), B(TextSpeedSettings), B(AutoWaitSettings),
                   B(SpeakerNameLayouts), B(FaceModeTable), B(SpeakerFace), B(SpeakerValue), B(SpeakerNameFlags),
                   B(TextPositionOffset), B(TextOutputSuppressed), B(NameLineOffset), B(TextAnchorRects),
                   B(LastFaceFile), B(ReplayVoice), B(SmoothingOff), B(SmoothingOffSetting), B(SmoothingOffSaved),
                   // The windows' characters and decoration tables in the text renderer.
                   GlyphGroups(), GlyphObjects()}},
      {"message", {B(MsgKeyMasks), B(MsgKeyFlags), B(MessageCellCount), B(MsgHideRequest), B(MsgShowRequest),
                   B(MsgHidden), B(CursorHideSetting), B(KeyWaitVoiceFlags), B(KeyWaitVoiceChannels),
                   B(CurrentPageRead), B(PageIconRects), B(PageVoices)}},
      {"page", {B(PageIndexKeys), B(PageIndexOffsets), B(PageIndexAttributes), B(GlobalPageMode), B(CurrentPage),
                B(PageHistoryTag), B(PageHistoryEntries), B(PageHistoryChoices), B(PageHistoryCount),
                B(HistoryReplayIndex), B(PageCounter), B(PreviousPageRead), B(PageHookScript), B(PageHookLabel),
                B(ReplayTextWindowCell), B(ReplayTargetPage), B(ReplayPageTag), B(AutoWaitTimer),
                B(KeyWaitIconPoints), B(PageStarted), B(QuickSaveRing), B(QuickSaveSetting), B(HistoryWindowParts)}},
      {"cell", {B(ClipRectUsed)}},
      {"display", {B(CursorMode), B(CursorForceVisible), B(CursorHandle), B(CursorName), B(CursorVisibility)}},
      {"menu", {B(MenuChoiceMenu), B(SMenuChoiceMenu), B(MenuRun), B(SMenuRun)}},
      {"thumb", {B(SaveThumbnail), B(PreviewThumbnail), B(ThumbnailSourceSurface)}},
      {"textinput", {B(TextInputFields), B(ActiveTextField)}},
      {"hover", {B(MwbtButtons)}},
      {"gui", {B(GuiWindowTable), B(GuiCommandParams), B(GuiStringArgs), B(GuiInputCopy), B(GuiCursorMotion),
               B(GuiInputScript)}},
      {"surface", {B(SurfaceFileNames)}},
      {"datatable", {B(DataTableStore)}},
      {"excalc", {B(ExCalcTables)}},
  };
  return tables;
}

// Joins the raw bytes in list order, so padding and pointer values inside the tables are compared
// too.
std::string Bytes(const std::vector<Block>& blocks) {
  std::string s;
  for (const Block& b : blocks) s.append(static_cast<const char*>(b.at), b.size);
  return s;
}

// Where the first difference lies, for the message.
std::string FirstDifference(const std::vector<Block>& blocks, const std::string& before, const std::string& after) {
  // Both strings come from the same blocks and have equal length, so checking the bound of one is
  // enough.
  size_t at = 0;
  while (at < before.size() && before[at] == after[at]) ++at;
  size_t offset = at;
  // Turns the position in the joined string into a table and a byte within it. With blocks of 8
  // and 16 bytes, a difference at 10 is past the first, leaves 2, and is reported as table 1, byte
  // 2. Empty blocks are passed over. Equal strings give the total size, which no block contains,
  // so the loop runs out.
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (offset < blocks[i].size) return "table " + std::to_string(i) + ", byte " + std::to_string(offset);
    offset -= blocks[i].size;
  }
  return "none";
}

TEST(FamilyStartUp, EveryFamilyStartsAsItsResetLeavesIt) {
  const fs::path game = fs::path(ZV_BINARY_DIR) / "family_startup";
  // An earlier run that stopped at a failed ASSERT leaves its folder behind.
  fs::remove_all(game);
  fs::create_directories(game / "Script");
  // The script waits and jumps back to IDLE instead of running off its end, so a script is still
  // there to be counted after start-up.
  std::ofstream(game / "Script" / "_system.qvs", std::ios::binary) << ":START\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  host::HarnessSettings settings;
  settings.backend = host::BackendKind::Headless;
  settings.backendForced = true;
  settings.msgboxAnswer = "ok";
  settings.gameFolder = game.string();
  // The settings and the game folder must be in place before Create, which starts the engine from
  // them.
  host::OverrideSettings(settings);
  host::SetGameFolder(game.string());

  ASSERT_GE(TheApp.Create(nullptr), 0);
  ASSERT_EQ(ScriptsRunning, 1);
  ASSERT_NE(TheGlyphTextRenderer, nullptr);
  // The resets act on the live engine one after another, so each family's first reading is taken
  // after the earlier families were reset. It is the start-up state only as long as those resets
  // leave this family's tables alone.
  for (int i = 0; i < ScriptFamilyResetCount; ++i) {
    const ScriptFamilyReset& f = ScriptFamilyResets[i];
    auto it = FamilyTables().find(f.family);
    // A family without an entry ends the test here, before the end iterator could be dereferenced.
    ASSERT_NE(it, FamilyTables().end()) << "no tables listed here for the family " << f.family;
    const std::string before = Bytes(it->second);
    f.reset();
    const std::string after = Bytes(it->second);
    // Comparing inside EXPECT_TRUE keeps the raw table bytes out of the failure message, and a
    // mismatch does not stop the remaining families from being checked.
    EXPECT_TRUE(before == after) << f.family << " differs from its reset at "
                                 << FirstDifference(it->second, before, after);
  }
  // The loop catches a reset with no tables listed; the equal counts catch the reverse, a listed
  // family that has no reset.
  EXPECT_EQ(FamilyTables().size(), static_cast<size_t>(ScriptFamilyResetCount));
  // The back-log window's parts are the engine's from the first frame.
  EXPECT_EQ(HistoryWindowParts[0].cell, 125);
  // Equal bytes alone would also pass if start-up and reset both left the parts zeroed, so a few
  // entries are checked against fixed values.
  EXPECT_EQ(HistoryWindowParts[10].flags, 1);
  EXPECT_EQ(HistoryWindowParts[14].cell, 121);

  // The application handles the destroy message before the window is closed, and the game folder
  // goes last, once the engine has been shut down.
  TheApp.HandleWindowMessage(window::kWmDestroy, 0, 0);
  window::Close();
  fs::remove_all(game);
}

}  // namespace
