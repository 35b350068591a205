// The game's overrides of the framework: start-up, the one-time scene start,
// the update step, the frame, the device hooks and the two shutdown steps.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "battle/battle.h"
#include "files/files.h"
#include "movie/movie.h"
#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "shell/core/core.h"
#include "sound/sound.h"

GameApp TheApp;

void* MainWindow = nullptr;
char WindowCaption[260] = "";
int OsVersionCode = 0;
int DesktopMetrics[3] = {0, 0, 0};
int GameScreenSize[2] = {0, 0};
int ScriptsRunning = 0;
int AppAlive = 1;
int ClosingFlag = 0;
int FullscreenSetting = 0;
int ExitVoiceSetting = 0;

namespace {

const char kGameTitle[] = "Zorvelt";
const char kCopyrightNotice[] = "(C) Zorvelt developers";
const char kWebAddress[] = "https://zorvelt.example/";

// The window handle the engine passes around; the window module has one
// window, so any non-null token names it.
char g_windowToken;

void PauseFromErrorReport(int pause) {
  if (TheAppFrame) TheAppFrame->Pause(pause != 0);
}
int PostCloseFromErrorReport() {
  window::PostInternalClose();
  return 1;
}
const char* ErrorCaption() { return WindowCaption; }
int RenderForMovies() { return TheAppFrame ? TheAppFrame->RenderAndPresent() : 0; }

void ShowStartupBox(const char* utf8, unsigned icon) {
  host::ShowMessageBox(host::Utf8ToCp932(utf8), WindowCaption, icon);
}

}  // namespace

int ProbeSystem() {
  // The newest family of the version table: every later branch takes it.
  OsVersionCode = 0x30301;
  // The game folder is also the current folder (saves are named relative to it).
  const std::string& folder = host::GameFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0) std::perror("game folder");
  window::Rect screen = window::ScreenBounds();
  DesktopMetrics[0] = 32;
  DesktopMetrics[1] = screen.w;
  DesktopMetrics[2] = screen.h;
  return 1;
}

GameApp::GameApp() = default;

GameApp::~GameApp() {
  if (SlgSystemInstance) {
    SlgSystemInstance->FinalCleanup();
    delete SlgSystemInstance;
    SlgSystemInstance = nullptr;
  }
  DeleteCursorSystem();
  DeleteGlyphTextRenderer();
}

HResult GameApp::Create(void* instance) {
  InstanceHandle = instance;
  ProbeSystem();
  SetReportErrorHooks(PauseFromErrorReport, PostCloseFromErrorReport, ErrorCaption);
  SetMovieRenderHook(RenderForMovies);
  // 2. Scrambler seeds: a fixed key, a salt from the clock.
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  SetSaltSeedMode(kSeedClock);
  MakeSaltSeed(0);
  // 3. The 16 archives in their fixed order.
  OpenStartupArchives();
  // 4, 5.
  std::snprintf(WindowCaption, sizeof WindowCaption, "%s", kGameTitle);
  SetAppInfoDefaults(kGameTitle, kCopyrightNotice, kWebAddress);
  GameScreenSize[0] = kGameScreenWidth;
  GameScreenSize[1] = kGameScreenHeight;
  // 6. Setting defaults, then the global save over them.
  SetGlobalFlag(11);
  ClearGlobalFlag(2);
  SetGlobalValue(8, 0);
  SetGlobalValue(9, 1);
  LoadGlobalData();
  // 7.
  FullscreenSetting = IsGlobalFlagSet(11);
  GlobalRegisters[9] = GetGlobalValue(9);
  GlobalRegisters[8] = GetGlobalValue(8);
  SetMessageStartSettings(GlobalRegisters[8], GlobalRegisters[9]);
  SetInputDeviceUse(1, 1, 1);
  // 8. Framework settings.
  caption_ = WindowCaption;
  clientWidth_ = kGameScreenWidth;
  clientHeight_ = kGameScreenHeight;
  clipCursor_ = true;
  startFullscreen_ = FullscreenSetting != 0;
  UpdateRates[0] = 60.0f;
  UpdateRates[1] = 30.0f;
  UpdateRates[2] = 7.5f;
  IgnoreDesktopFormat = IsGlobalFlagSet(1);
  // 9, 10.
  AdjustWindowForChange();
  LoadRemoteMemoryProcs();
  if (startFullscreen_) SaveDesktopLayout();
  // 11.
  FrameworkStatus = 0;
  HResult hr = AppFrame::Create(instance);
  // 12, 13.
  if (FrameworkStatus & 0x3u) {
    window::Hide();
    ShowStartupBox(
        "この環境ではDirectX9が正しく動作していません。\nゲームを終了します。\n申し訳ございませんが、あらかじめご了承ください",
        0x10);
    return kEFail;
  }
  if (FrameworkStatus & 0x4u) {
    window::Hide();
    ShowStartupBox(
        "この環境ではDirectX9上でムービーを再生することができません。\nムービーの再生はスキップされます。\n申し訳ございませんが、あらかじめご了承ください",
        0x30);
  }
  if (hr < 0) return hr;
  // 14.
  SetMousePos(kGameScreenWidth / 2, kGameScreenHeight / 2);
  window::Show();
  return hr;
}

HResult GameApp::AdjustWindowForChange() {
  preferredColorBits_ = IgnoreDesktopFormat ? 4 : 8;
  preferredAlphaBits_ = IgnoreDesktopFormat ? 4 : 8;
  return AppFrame::AdjustWindowForChange();
}

HResult GameApp::CheckDeviceCaps(uint32_t textureCaps, uint32_t behaviorFlags, int, int) {
  constexpr uint32_t kPureDevice = 0x10;
  if (behaviorFlags & kPureDevice) return kEFail;
  return (textureCaps & (0x4u | 0x80u)) ? kSOk : kEFail;
}

HResult GameApp::InitScene() {
  MainWindow = &g_windowToken;
  DSLcreate(MainWindow, 0x800);
  InitStreamAudio();
  LoadSoundFile("SEcmove", kCursorMoveSoundChannel);
  InitInput(MainWindow);
  FlushAsyncKeyStates();
  CreateCursorSystem();
  ResetSurfaceSlots();
  InitMovieSystem();
  ImeAttach(MainWindow);
  ResetImeWishes(200);
  InitScriptSystem();
  if (LoadStartScript("_system.qvs")) {
    SeedRandom();
    ScriptsRunning = 1;
  }
  return kSOk;
}

HResult GameApp::UpdateFrame() {
  if (GlobalRegisters[QuitRequest] != 0) {
    ClosingFlag = 1;
    CloseMovie(-1);
    // Destroying the window runs the whole close at once.
    HandleWindowMessage(window::kWmDestroy, 0, 0);
    return kSOk;
  }
  UpdateInput();
  uint32_t menus = UpdatePopupMenus(1);
  if (menus & 1) {
    if (SlgSystemInstance) SlgSystemInstance->ReplayCommandQueue();
  } else {
    if (RunScriptsFrame() != 0) return kEFail;
    UpdateChips();
    CursorUpdatePass(1);
    SyncImeState();
    if (ImeChangedFlag) ResetInputState(1, 1, 0, 0);
  }
  CursorUpdatePass(2);
  CursorUpdateCursor(0);
  FreeMarkedSpriteObjects();
  return kSOk;
}

HResult GameApp::RenderScene() {
  if (!AppAlive) return kEFail;
  BuildRenderList();
  SortRenderList();
  FrameSurface& shown = softwareFrames_[FrameSurfaceIndex];
  FrameSurface& other = softwareFrames_[FrameSurfaceIndex ^ 1];
  if (CountRenderPass(0) > 0 && shown.Valid() && other.Valid()) {
    other.pixels = shown.pixels;
    DrawRenderPass(0);
    FrameSurfaceIndex ^= 1;
    FrameDrawnLatch = 1;
  } else if (!windowed_) {
    FrameDrawnLatch = 1;
  }
  const FrameSurface& frame = softwareFrames_[FrameSurfaceIndex];
  if (frame.Valid() && backBuffer_.Valid()) {
    if (frame.format == backBuffer_.format) {
      backBuffer_.pixels = frame.pixels;
      lastPresentedFrom_ = &frame;
    } else if (staging_.Valid()) {
      // Formats without a conversion pass the staging surface on as it is.
      ConvertFrameRows(frame.pixels.data(), frame.pitch, staging_.pixels.data(), staging_.pitch, frame.width,
                       frame.height, staging_.format);
      backBuffer_.pixels = staging_.pixels;
      lastPresentedFrom_ = &staging_;
    }
  }
  DrawRenderPass(1);
  CursorDrawEffects();
  ClearCellChangedFlags();
  return kSOk;
}

HResult GameApp::CreateDeviceResources() {
  RestoreAllSurfaceSlotPixels();
  GlyphRestoreDeviceResources();
  CursorRestoreDevice();
  if (SlgSystemInstance) SlgSystemInstance->RestoreDeviceObjects(nullptr);
  return kSOk;
}

HResult GameApp::RestoreDeviceResources() {
  if (!backBuffer_.Valid()) return kEFail;
  const int w = backBuffer_.width, h = backBuffer_.height;
  const int workFormat = backBufferFormat_ == backBuffer_.format ? backBufferFormat_ : kFmtX8R8G8B8;
  if (!MakeFrameSurface(&softwareFrames_[0], w, h, workFormat)) return kEFail;
  if (!MakeFrameSurface(&softwareFrames_[1], w, h, workFormat)) return kEFail;
  if (!MakeFrameSurface(&staging_, w, h, backBuffer_.format)) return kEFail;
  GlyphCreateDrawResources();
  CursorCreateDeviceResources();
  if (SlgSystemInstance) SlgSystemInstance->InvalidateDeviceObjects();
  ViewportSize[0] = w;
  ViewportSize[1] = h;
  SetDefaultCamera(w, h);
  MovieDeviceHook();
  StartRasterOps();
  return kSOk;
}

HResult GameApp::InvalidateDeviceResources() {
  CloseAllMovies();
  GlyphInvalidateDeviceResources();
  CursorReleaseDeviceResources();
  if (SlgSystemInstance) SlgSystemInstance->InvalidateDeviceObjects();
  FreeFrameSurface(&staging_);
  FreeFrameSurface(&softwareFrames_[0]);
  FreeFrameSurface(&softwareFrames_[1]);
  lastPresentedFrom_ = nullptr;
  MovieDeviceHook();
  return kSOk;
}

HResult GameApp::DeleteDeviceResources() {
  SaveAllSurfaceSlotPixels();
  GlyphDeleteDeviceResources();
  CursorInvalidateDevice();
  if (SlgSystemInstance) SlgSystemInstance->DeleteDeviceObjects();
  CloseAllMovies();
  return kSOk;
}

HResult GameApp::BeginShutdown() {
  const int s = ExitVoiceSetting;
  if (s != 0) {
    int v = GetGlobalValue(43);
    int entry = v == 1 ? (s > 0 ? -1 : -3) : v;
    PlaySysVoice(kExitVoiceChannel, s < 0 ? -s : s, entry);
  }
  return kSOk;
}

HResult GameApp::ShutdownApp() {
  ShutdownScriptSystem();
  ImeDetach();
  ExitMovieSystem();
  ReleaseSurfaceSlots();
  window::Hide();
  // Channel 7 is also a script channel: a looping sound left there must not
  // keep the hidden process alive, so the wait for the exit voice is bounded.
  for (int waited = 0; ExitVoiceSetting != 0 && IsSysVoicePlaying(kExitVoiceChannel) && waited < kExitVoiceWaitLimitMs;
       waited += 16)
    AppSleep(16);
  ReleaseInput();
  ShutdownStreamAudio();
  DSLrelease();
  FreeAllArchives();
  if (!windowed_) RestoreDesktopLayout();
  UnloadRemoteMemoryProcs();
  return kSOk;
}

int GameMain() {
  if (!host::AcquireSingleInstance(headless::InstanceLockName("ZORVELT_GAMES_CLASS").c_str())) return 0;
  int code = 0;
  if (TheApp.Create(nullptr) >= 0) code = TheApp.Run();
  window::Close();
  host::ReleaseSingleInstance();
  return window::HarnessExitCode(code);
}
