// The game application against recording doubles: start-up and shutdown
// orders, the update step, window messages, placement and the device's
// fall-backs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "fake_display.h"
#include "fakes.h"
#include "files/files.h"
#include "platform/host/host.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "shell/core/core.h"

namespace {

std::vector<unsigned> g_sleeps;
void RecordSleep(unsigned ms) { g_sleeps.push_back(ms); }

using Log = std::vector<std::string>;

void ToggleTo(GameApp& app, int mode) { app.ToggleFullscreen(mode); }

// Calls that run every step or frame, left out where an order is compared.
const Log kPerFrame = {"BuildRenderList", "SortRenderList", "RunSoftwarePass", "PresentWorkFrame", "DrawRenderPass1", "CursorDrawEffects",
                       "ClearCellChangedFlags", "CursorUpdateCursor", "AcquireInputDevices 1",
                       "AcquireInputDevices 0"};

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::Reset();
    host::SetVirtualClock(true);
    ResetAppTimerState();
    g_sleeps.clear();
    AppSleep = RecordSleep;
    AppAlive = 1;
    ScriptsRunning = 0;
    ClosingFlag = 0;
    ExitVoiceSetting = 0;
    FullscreenSetting = 0;
    window::ClearMessages();
    window::SetHeadlessDesktop({0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {30, 5, 5, 5});
    host::ClearRecordedMessageBoxes();
    app = std::make_unique<GameApp>();
  }
  void TearDown() override {
    app.reset();
    FreeAllArchives();
    window::Close();
    window::ClearMessages();
    AppAlive = 1;
    delete SlgSystemInstance;
    SlgSystemInstance = nullptr;
  }
  // Starts the application; `fullscreen` is what the global save holds.
  void Start(bool fullscreen = true) {
    ASSERT_GE(app->Create(nullptr), 0);
    if (!fullscreen) {
      ASSERT_EQ(app->ToggleFullscreen(0), kSOk);
    }
    fakes::CallLog.clear();
    fakes::PopupEvents.clear();
  }
  void Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0) {
    app->HandleWindowMessage(message, wParam, lParam);
  }
  std::unique_ptr<GameApp> app;
};

// A game folder holding two of the start-up archives.
std::string ArchiveFolder() {
  namespace fs = std::filesystem;
  fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / "shell-app-archives";
  fs::create_directories(dir);
  for (const char* name : {"Qz7m_Sys.fpk", "Qz7m_AD1.fpk"}) {
    const uint8_t data[] = {1, 2, 3};
    std::vector<FpkInput> inputs = {{"A.TXT", data, sizeof data, false}};
    std::vector<uint8_t> image;
    const char* error = nullptr;
    if (!BuildArchiveImage("", 0, inputs, &image, &error)) return {};
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  return dir.string();
}

TEST_F(GameAppTest, StartsUpInOrder) {
  const std::string folder = ArchiveFolder();
  ASSERT_FALSE(folder.empty());
  host::SetGameFolder(folder);
  ASSERT_EQ(app->Create(nullptr), kSOk);
  // The archives open in their fixed order (AD9 .. AD1, then Sys ...).
  ASSERT_EQ(ArchiveRowsInUse(), 2);
  EXPECT_STREQ(ArchiveTable[0].archiveName, "Qz7m_AD1.fpk");
  EXPECT_STREQ(ArchiveTable[1].archiveName, "Qz7m_Sys.fpk");
  const Log expected = {
      "SetAppInfoDefaults", "SetGlobalFlag 11",
      "ClearGlobalFlag 2", "LoadGlobalData",
      // the scene
      "DSLcreate", "InitStreamAudio", "LoadSoundFile SEcmove 31", "InitInput", "FlushAsyncKeyStates",
      "CreateCursorSystem", "ResetSurfaceSlots", "InitMovieSystem", "ImeAttach", "InitScriptSystem",
      "LoadStartScript _system.qvs",
      // the device and its resources
      "RestoreAllSurfaceSlotPixels", "GlyphRestoreDeviceResources", "CursorRestoreDevice",
      "GlyphCreateDrawResources", "CursorCreateDeviceResources", "SetDefaultCamera", "StartRasterOps",
      "ProbeTextureCreation", "ProbeTextureCreation", "TestMovieSupport", "SetMousePos"};
  EXPECT_EQ(fakes::LogWithout(kPerFrame), expected);
  EXPECT_EQ(ScriptsRunning, 1);
  EXPECT_EQ(fakes::SetMouseX, 400);
  EXPECT_EQ(fakes::SetMouseY, 300);
  EXPECT_TRUE(window::IsVisible());
  EXPECT_FALSE(app->paused_);
  EXPECT_FALSE(app->windowed_);  // flag 11 is on by default
  EXPECT_EQ(FullscreenSetting, 1);
  EXPECT_FLOAT_EQ(app->UpdateRates[2], 7.5f);
}

TEST_F(GameAppTest, AStartScriptThatFailsLeavesTheTickOff) {
  fakes::LoadStartScriptResult = 0;
  ASSERT_EQ(app->Create(nullptr), kSOk);
  EXPECT_EQ(ScriptsRunning, 0);
}

TEST_F(GameAppTest, ShutsDownInOrderOnce) {
  Start();
  Send(window::kWmClose);
  const Log expected = {"CloseAllMovies", "GlyphInvalidateDeviceResources", "CursorReleaseDeviceResources",
                        "SaveAllSurfaceSlotPixels", "GlyphDeleteDeviceResources", "CursorInvalidateDevice",
                        "CloseAllMovies", "ShutdownScriptSystem", "ImeDetach", "ExitMovieSystem",
                        "ReleaseSurfaceSlots", "ReleaseInput", "ShutdownStreamAudio", "DSLrelease"};
  EXPECT_EQ(fakes::LogWithout(kPerFrame), expected);
  EXPECT_EQ(ArchiveRowsInUse(), 0);
  EXPECT_EQ(AppAlive, 0);
  EXPECT_EQ(ScriptsRunning, 0);
  EXPECT_TRUE(app->QuitPosted());
  EXPECT_FALSE(window::IsVisible());
  EXPECT_TRUE(g_sleeps.empty());  // no exit voice, no wait
  fakes::CallLog.clear();
  Send(window::kWmDestroy);
  Send(window::kWmClose);
  EXPECT_TRUE(fakes::CallLog.empty());
}

TEST_F(GameAppTest, ExitVoiceEntryAndBoundedWait) {
  struct Case {
    int setting, value43;
    const char* call;
  };
  const Case cases[] = {{3, 1, "PlaySysVoice 7 3 -1"}, {-2, 1, "PlaySysVoice 7 2 -3"}, {4, 5, "PlaySysVoice 7 4 5"}};
  for (const Case& c : cases) {
    fakes::CallLog.clear();
    ExitVoiceSetting = c.setting;
    SetGlobalValue(43, c.value43);
    app->BeginShutdown();
    EXPECT_EQ(fakes::CallLog, Log{c.call}) << c.setting;
  }
  // A sound that never ends on channel 7 does not keep the process alive.
  Start();
  ExitVoiceSetting = 1;
  fakes::SysVoicePlaying = 1;
  g_sleeps.clear();
  Send(window::kWmClose);
  unsigned total = 0;
  for (unsigned s : g_sleeps) total += s;
  EXPECT_EQ(total, static_cast<unsigned>(kExitVoiceWaitLimitMs));
  EXPECT_GE(fakes::IndexOf("ReleaseInput"), 0);
}

TEST_F(GameAppTest, UpdateStepOrder) {
  Start();
  ASSERT_EQ(app->UpdateFrame(), kSOk);
  const Log expected = {"UpdateInput",     "UpdatePopupMenus",  "RunScriptsFrame",    "UpdateChips",
                        "CursorUpdatePass1", "SyncImeState", "CursorUpdatePass2", "CursorUpdateCursor",
                        "FreeMarkedSpriteObjects"};
  EXPECT_EQ(fakes::CallLog, expected);

  // A pausing pop-up menu replays the battle's commands instead of the tick.
  SlgSystemInstance = new SlgSystem();
  fakes::UpdatePopupResult = 1;
  fakes::CallLog.clear();
  ASSERT_EQ(app->UpdateFrame(), kSOk);
  EXPECT_EQ(fakes::IndexOf("RunScriptsFrame"), -1);
  EXPECT_EQ(fakes::IndexOf("ReplayCommandQueue"), 2);

  // Keys typed into the IME are cleared from the buttons.
  fakes::UpdatePopupResult = 0;
  ImeChangedFlag = 1;
  fakes::CallLog.clear();
  app->UpdateFrame();
  EXPECT_GT(fakes::IndexOf("ResetInputState"), fakes::IndexOf("SyncImeState"));
  ImeChangedFlag = 0;

  // A failing tick fails the step.
  fakes::RunScriptsFrameResult = 1;
  EXPECT_LT(app->UpdateFrame(), 0);
}

TEST_F(GameAppTest, QuitRequestClosesAtTheNextStepBeforeInput) {
  Start();
  GlobalRegisters[kQuitRequestRegister] = 1;
  ASSERT_EQ(app->UpdateFrame(), kSOk);
  EXPECT_EQ(fakes::CallLog.front(), "CloseMovie -1");
  EXPECT_EQ(fakes::IndexOf("UpdateInput"), -1);
  EXPECT_EQ(AppAlive, 0);
  EXPECT_EQ(ClosingFlag, 1);
  EXPECT_TRUE(app->QuitPosted());
}

TEST_F(GameAppTest, AFailingPassClosesTheProgramThroughTheLoop) {
  Start();
  fakes::RunScriptsFrameResult = 1;
  EXPECT_EQ(app->Run(), 1);
  EXPECT_EQ(AppAlive, 0);
  EXPECT_GE(fakes::IndexOf("DSLrelease"), 0);
}

TEST_F(GameAppTest, AnErrorReportThatQuitsPausesAndClosesThroughTheLoop) {
  Start();
  ReportError(1, kReportScript, "Script Load Error:[%s]\n", "nothing.qvs");
  EXPECT_TRUE(app->paused_);
  EXPECT_EQ(AppAlive, 1);  // not inside the report
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].captionUtf8, "Zorvelt");
  EXPECT_EQ(app->Run(), 1);
  EXPECT_EQ(AppAlive, 0);
  EXPECT_EQ(fakes::IndexOf("RunScriptsFrame"), -1);  // no step ran after the error
}

TEST_F(GameAppTest, AltKeysAndTheCloseButton) {
  Start();
  Send(window::kWmSysKeyDown, window::kVkF4);
  EXPECT_EQ(GlobalRegisters[kQuitRequestRegister], 1);
  EXPECT_EQ(AppAlive, 1);  // only asked; the next step closes
  // Close is ignored once a quit was asked for.
  Send(window::kWmSysCommand, window::kScClose);
  EXPECT_TRUE(fakes::PopupEvents.empty());

  GlobalRegisters[kQuitRequestRegister] = 0;
  Send(window::kWmSysCommand, window::kScClose);
  EXPECT_EQ(fakes::PopupEvents, (std::vector<uint32_t>{0x101}));
  fakes::PopupEvents.clear();
  fakes::PopupMenuStatus = 0x40000000;  // menu 1 is shown and marked to quit
  Send(window::kWmSysCommand, window::kScClose);
  EXPECT_EQ(fakes::PopupEvents, (std::vector<uint32_t>{0x1F1, 0x101}));
  EXPECT_EQ(AppAlive, 1);
}

TEST_F(GameAppTest, AltEnterTogglesTheDisplayMode) {
  Start();
  ScriptsRunning = 1;
  ASSERT_FALSE(app->windowed_);
  Send(window::kWmSysKeyDown, window::kVkReturn);
  EXPECT_TRUE(app->windowed_);
  EXPECT_FALSE(window::IsFullscreen());
  EXPECT_EQ(GlobalRegisters[kRegDisplaySwitched], 1);
  EXPECT_EQ(FullscreenSetting, 0);
  EXPECT_FALSE(IsGlobalFlagSet(11));
  EXPECT_EQ(ScriptsRunning, 1);
  EXPECT_FALSE(app->paused_);
  // Suspend, adjust, destroy (invalidate, delete), create, resume.
  Log expected = {"SuspendMovies", "CloseAllMovies", "GlyphInvalidateDeviceResources",
                  "CursorReleaseDeviceResources", "SaveAllSurfaceSlotPixels", "GlyphDeleteDeviceResources",
                  "CursorInvalidateDevice", "CloseAllMovies", "RestoreAllSurfaceSlotPixels",
                  "GlyphRestoreDeviceResources", "CursorRestoreDevice", "GlyphCreateDrawResources",
                  "CursorCreateDeviceResources", "SetDefaultCamera", "StartRasterOps", "ProbeTextureCreation",
                  "ResumeMovies", "ClearGlobalFlag 11", "DropHeldAndBufferedKeys", "ResetInputState"};
  EXPECT_EQ(fakes::LogWithout(kPerFrame), expected);

  // And back; a tick that was off stays off.
  ScriptsRunning = 0;
  Send(window::kWmSysKeyDown, window::kVkReturn);
  EXPECT_FALSE(app->windowed_);
  EXPECT_TRUE(window::IsFullscreen());
  EXPECT_TRUE(IsGlobalFlagSet(11));
  EXPECT_EQ(FullscreenSetting, 1);
  EXPECT_EQ(ScriptsRunning, 0);
}

TEST_F(GameAppTest, AFailedSwitchShowsItsBoxAndClosesFromTheLoop) {
  Start();
  ScriptsRunning = 1;
  fakes::Display->createFailures = 1;
  Send(window::kWmSysKeyDown, window::kVkReturn);
  // Back in a window, with the reset-failed box; the program is still whole
  // (the switch may have come from inside a script command).
  EXPECT_TRUE(app->windowed_);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(host::RecordedMessageBoxes()[0].textUtf8.find("リセットできせんでした"), std::string::npos);
  EXPECT_EQ(AppAlive, 1);
  EXPECT_EQ(app->Run(), 1);
  EXPECT_EQ(AppAlive, 0);
  EXPECT_EQ(fakes::IndexOf("RunScriptsFrame"), -1);
}

TEST_F(GameAppTest, FocusLossInFullScreenSwitchesToWindowed) {
  Start();
  ScriptsRunning = 1;
  Send(window::kWmActivateApp, 1);
  EXPECT_FALSE(app->windowed_);
  Send(window::kWmActivateApp, 0);
  EXPECT_TRUE(app->windowed_);
  EXPECT_EQ(GlobalRegisters[kRegDisplaySwitched], 1);
  // Windowed, losing the focus changes nothing.
  Send(window::kWmActivateApp, 0);
  EXPECT_TRUE(app->windowed_);

  // During the close the next start stays full screen.
  app->ToggleFullscreen(1);
  ClosingFlag = 1;
  Send(window::kWmActivateApp, 0);
  EXPECT_TRUE(app->windowed_);
  EXPECT_TRUE(IsGlobalFlagSet(11));
}

TEST_F(GameAppTest, MinimisePausesAndRestoreResumes) {
  Start();
  Send(window::kWmSize, window::kSizeMinimized);
  EXPECT_TRUE(app->paused_);
  float t = ControlAppTimer(kTimerAppTime);
  host::AdvanceVirtualClock(1.0);
  EXPECT_EQ(ControlAppTimer(kTimerAppTime), t);
  Send(window::kWmSize, window::kSizeRestored);
  EXPECT_FALSE(app->paused_);
  // A restore without a minimise does not unbalance the pause count.
  Send(window::kWmSize, window::kSizeRestored);
  EXPECT_FALSE(app->paused_);
}

// A size change of the desktop-sized window (settled, it ends a size-move)
// is taken in with the program paused for it; the back buffer keeps the
// game's size, so no device reset closes the movies or blanks the frames.
TEST_F(GameAppTest, ASizeChangeOfTheDesktopSizedWindow) {
  Start();
  ASSERT_FALSE(app->windowed_);
  d3d::Surface* frame = app->softwareFrames_[0];
  // The window had another size when it was last read.
  app->clientSize_[0] = 640;
  app->clientSize_[1] = 480;
  int w = 0, h = 0;
  window::GetClientSize(&w, &h);
  ASSERT_NE(w, 640);
  app->ignoreSizeChange_ = true;  // during a mode switch nothing happens
  EXPECT_EQ(app->HandleSizeChange(), kSOk);
  EXPECT_EQ(app->clientSize_[0], 640);
  app->ignoreSizeChange_ = false;
  Send(window::kWmEnterSizeMove);
  EXPECT_TRUE(app->paused_);
  Send(window::kWmExitSizeMove);
  EXPECT_FALSE(app->paused_);
  EXPECT_EQ(app->clientSize_[0], w);
  EXPECT_EQ(app->clientSize_[1], h);
  EXPECT_TRUE(window::IsGrabbed());  // still confined, now to the new window
  EXPECT_EQ(app->softwareFrames_[0], frame);
  EXPECT_EQ(fakes::IndexOf("GlyphInvalidateDeviceResources"), -1);
  EXPECT_EQ(fakes::IndexOf("CloseAllMovies"), -1);
  // A minimise frees the pointer; the restore, keeping the size, confines it
  // again and changes nothing else.
  Send(window::kWmSize, window::kSizeMinimized);
  EXPECT_FALSE(window::IsGrabbed());
  Send(window::kWmSize, window::kSizeRestored);
  EXPECT_FALSE(app->paused_);
  EXPECT_TRUE(window::IsGrabbed());
  EXPECT_EQ(app->clientSize_[0], w);
}

// Only the eleven messages of the input method go through the IME filter
// (which syncs the IME state first); a message it handles returns its result.
TEST_F(GameAppTest, OnlyImeMessagesGoThroughTheImeFilter) {
  Start();
  const uint32_t others[] = {window::kWmMouseMove, window::kWmSetCursor, window::kWmActivate, window::kWmPaint,
                             window::kWmMouseWheel, window::kWmSysCommand, 0x0100 /* a key */, 0x0400 /* a user's */};
  for (uint32_t m : others) Send(m, 1);
  for (const std::string& call : fakes::CallLog) EXPECT_EQ(call.rfind("FilterImeMessage", 0), std::string::npos) << call;
  fakes::CallLog.clear();
  const uint32_t ime[] = {0x010D, 0x010E, 0x010F, 0x0281, 0x0282, 0x0283, 0x0284, 0x0285, 0x0286, 0x0290, 0x0291};
  for (uint32_t m : ime) {
    const int64_t r = app->HandleWindowMessage(m, 0, 0);
    EXPECT_EQ(r, m == 0x0286 ? 7 : 0) << m;
  }
  ASSERT_EQ(fakes::CallLog.size(), std::size(ime));
  for (size_t i = 0; i < std::size(ime); ++i) EXPECT_EQ(fakes::CallLog[i], "FilterImeMessage " + std::to_string(ime[i]));
}

TEST_F(GameAppTest, WheelAndMouseMove) {
  Start();
  Send(window::kWmMouseWheel, static_cast<uint64_t>(static_cast<uint16_t>(-240)) << 16);
  Send(window::kWmMouseWheel, static_cast<uint64_t>(120) << 16);
  EXPECT_EQ(app->wheelAccumulator_, -120);
  Send(window::kWmMouseMove, 0, (599 << 16) | 799);
  EXPECT_EQ(app->cursorX_, 799);
  EXPECT_EQ(app->cursorY_, 599);
}

TEST_F(GameAppTest, AMoveIsStoredOnceItEnds) {
  Start(false);
  window::SetPosition(100, 50);
  Send(window::kWmEnterSizeMove);
  Send(window::kWmExitSizeMove);
  EXPECT_EQ(GetGlobalValue(13), 100 + 0x10000);
  EXPECT_EQ(GetGlobalValue(14), 50 + 0x10000);
  EXPECT_FALSE(app->paused_);
}

TEST_F(GameAppTest, WindowIsCentredWhenNoPositionIsStored) {
  app->windowed_ = true;
  PlaceMainWindow(0);
  // Window 810 × 635 on a 1920 × 1080 screen.
  EXPECT_EQ(GetGlobalValue(13), 555 + 0x10000);
  EXPECT_EQ(GetGlobalValue(14), 222 + 0x10000);
  int x, y;
  window::GetPosition(&x, &y);
  EXPECT_EQ(x, 555);
  EXPECT_EQ(y, 222);
}

TEST_F(GameAppTest, StoredPositionIsKeptInTheWorkArea) {
  struct Case {
    int x, y, wantX, wantY;
    bool storedAgain;
  };
  // Borders: left 5, caption 30; window 810 × 635; work area 1920 × 1080.
  const Case cases[] = {
      {100, 100, 100, 100, false},  {-404, 100, -404, 100, false}, {-405, 100, 0, 100, true},
      {1514, 100, 1514, 100, false}, {1515, 100, 1110, 100, true},  {100, -19, 100, -19, false},
      {100, -20, 100, 0, true},      {100, 1059, 100, 1059, false}, {100, 1060, 100, 445, true},
  };
  for (const Case& c : cases) {
    SetGlobalValue(13, c.x + 0x10000);
    SetGlobalValue(14, c.y + 0x10000);
    int x = 0, y = 0;
    KeepWindowInWorkArea(&x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    int storedX = GetGlobalValue(13) - 0x10000, storedY = GetGlobalValue(14) - 0x10000;
    EXPECT_EQ(storedX == c.wantX && storedY == c.wantY, true);
    EXPECT_EQ(storedX != c.x || storedY != c.y, c.storedAgain);
  }
}

TEST_F(GameAppTest, DeviceFallBacksInOrder) {
  struct Case {
    int failures;
    bool ok, windowed;
    int ignoreDesktopFormat;
  };
  // First the chosen (full-screen) settings, then full screen, full screen
  // ignoring the desktop format, windowed.
  const Case cases[] = {{1, true, false, 0}, {2, true, false, 1}, {3, true, true, 1}, {4, false, true, 1}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    fakes::Display->createFailures = c.failures;
    HResult hr = app->Create(nullptr);
    EXPECT_EQ(hr >= 0, c.ok) << c.failures;
    EXPECT_EQ(app->IgnoreDesktopFormat, c.ignoreDesktopFormat) << c.failures;
    if (c.ok) {
      EXPECT_EQ(app->windowed_, c.windowed) << c.failures;
      EXPECT_EQ(app->FrameworkStatus, 0u);
    } else {
      EXPECT_EQ(app->FrameworkStatus, kStatusNoDevice);
      EXPECT_FALSE(window::IsVisible());
      ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
      EXPECT_NE(host::RecordedMessageBoxes()[0].textUtf8.find("DirectX9が正しく動作していません"), std::string::npos);
    }
  }
}

TEST_F(GameAppTest, IgnoringTheDesktopFormatKeepsThirtyTwoBitWorkFrames) {
  fakes::Display->createFailures = 2;
  ASSERT_EQ(app->Create(nullptr), kSOk);
  EXPECT_EQ(app->backBufferFormat_, kFmtA4R4G4B4);
  EXPECT_EQ(app->softwareFrames_[0]->GetFormat(), d3d::D3DFMT_X8R8G8B8);
  EXPECT_EQ(app->softwareFrames_[1]->GetFormat(), d3d::D3DFMT_X8R8G8B8);
}

TEST_F(GameAppTest, FailedTextureProbeAndMissingMovies) {
  fakes::ProbeTextureResult = 0;
  EXPECT_LT(app->Create(nullptr), 0);
  EXPECT_EQ(app->FrameworkStatus, kStatusTextureTestFailed);
  EXPECT_EQ(app->backBufferFormat_, kFmtX8R8G8B8);  // downgraded from A8R8G8B8

  TearDown();
  SetUp();
  fakes::MovieSupportResult = 0;
  EXPECT_EQ(app->Create(nullptr), kSOk);
  EXPECT_EQ(app->FrameworkStatus, kStatusNoMovies);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].type, 0x30u);
  EXPECT_TRUE(window::IsVisible());
}

TEST_F(GameAppTest, FrameworkErrorsShowOnceAndCloseLater) {
  Start();
  EXPECT_EQ(app->ShowFrameworkError(kFwNonZeroRefCount, true), kFwNonZeroRefCount);
  EXPECT_TRUE(host::RecordedMessageBoxes().empty());
  EXPECT_EQ(app->ShowFrameworkError(kFwResetFailed, false), kFwResetFailed);
  EXPECT_TRUE(host::RecordedMessageBoxes().empty());

  app->ShowFrameworkError(kFwResetFailed, true);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8,
            "ハードウェアをリセットできせんでした。\n\nプログラムを終了します。");
  EXPECT_EQ(AppAlive, 1);  // the close waits for the loop
  app->ShowFrameworkError(kErrDriverInternal, false);
  EXPECT_EQ(host::RecordedMessageBoxes().size(), 1u);
  window::Message m;
  ASSERT_TRUE(window::PollMessage(&m));
  EXPECT_EQ(m.message, window::kWmClose);
}

TEST_F(GameAppTest, OneFrame) {
  Start();
  // The device's surfaces are in their slots.
  for (int n : {1001, 1003, 1004, 1005}) EXPECT_NE(fakes::Slots[n], nullptr) << n;
  FrameDrawnLatch = 0;
  ASSERT_EQ(app->RenderScene(), kSOk);
  const Log expected = {"BuildRenderList",   "SortRenderList",    "RunSoftwarePass",      "PresentWorkFrame",
                        "DrawRenderPass1",   "CursorDrawEffects", "ClearCellChangedFlags"};
  EXPECT_EQ(fakes::CallLog, expected);
  EXPECT_EQ(FrameDrawnLatch, 1);  // full screen: set even without a software pass
  ToggleTo(*app, 0);
  FrameDrawnLatch = 0;
  app->RenderScene();
  EXPECT_EQ(FrameDrawnLatch, 0);
  // The device hands the back buffer to the window.
  ASSERT_EQ(app->RenderAndPresent(), kSOk);
  std::vector<uint8_t> shown;
  int w = 0, h = 0;
  ASSERT_TRUE(d3d::LastPresentedFrame(&shown, &w, &h));
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  AppAlive = 0;
  EXPECT_LT(app->RenderScene(), 0);
}

}  // namespace
