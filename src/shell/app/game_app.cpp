// The game's overrides of the framework: start-up, the one-time scene start,
// the update step, the frame, the device hooks and the two shutdown steps.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "battle/battle.h"
#include "files/files.h"
#include "movie/movie.h"
#include "platform/font/font.h"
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
void PresentToWindow(const uint8_t* bgra, int width, int height, int pitchBytes, void*) {
  window::PresentFrame(bgra, width, height, pitchBytes);
}
int RenderForMovies() { return TheAppFrame ? TheAppFrame->RenderAndPresent() : 0; }

void ShowStartupBox(const char* utf8, unsigned icon) {
  host::ShowMessageBox(host::Utf8ToCp932(utf8), WindowCaption, icon);
}

}  // namespace

const char* GameTitle() { return kGameTitle; }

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
  // Only when the program never closed (a start-up that failed half-way, or a
  // test): what the device still holds goes with it.
  for (d3d::Surface** s : {&staging_, &softwareFrames_[0], &softwareFrames_[1], &backBufferSurface_})
    if (*s) {
      (*s)->Release();
      *s = nullptr;
    }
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
  // The system's font list is read while the window and the device come up;
  // the text renderer's fonts wait for it only if it is not done by then.
  font::PrefetchFaces();
  WireSubsystems();
  ProbeSystem();
  SetReportErrorHooks(PauseFromErrorReport, PostCloseFromErrorReport, ErrorCaption);
  SetMovieRenderHook(RenderForMovies);
  d3d::SetPresentSink(PresentToWindow, nullptr);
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
  DisplayEnumeration& e = enumeration_;
  e.minFullscreenWidth = e.maxFullscreenWidth = e.preferredFullscreenWidth = kGameScreenWidth;
  e.minFullscreenHeight = e.maxFullscreenHeight = e.preferredFullscreenHeight = kGameScreenHeight;
  e.minColorChannelBits = 4;
  e.maxColorChannelBits = 8;
  e.preferredColorChannelBits = 8;
  e.minAlphaChannelBits = 0;
  e.maxAlphaChannelBits = 8;
  e.preferredAlphaChannelBits = 8;
  e.minDepthBits = 15;
  e.maxDepthBits = 32;
  e.preferredDepthBits = 16;
  e.minStencilBits = 0;
  e.maxStencilBits = 16;
  e.preferredStencilBits = 8;
  e.mixedVertexProcessingAllowed = true;
  e.windowedRequired = e.fullscreenRequired = false;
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
  // Frames shown on a display are not read back: no copy of each is kept.
  d3d::KeepPresentedFrames(!window::ShowsOnDisplay());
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
  SetMouseCursorPos(kGameScreenWidth / 2, kGameScreenHeight / 2);
  window::Show();
  return hr;
}

HResult GameApp::AdjustWindowForChange() {
  enumeration_.preferredColorChannelBits = IgnoreDesktopFormat ? 4 : 8;
  enumeration_.preferredAlphaChannelBits = IgnoreDesktopFormat ? 4 : 8;
  enumeration_.preferredDepthBits = 16;
  enumeration_.preferredStencilBits = 8;
  return AppFrame::AdjustWindowForChange();
}

HResult GameApp::CheckDeviceCaps(uint32_t textureCaps, uint32_t behaviorFlags, int, int) {
  constexpr uint32_t kPureDevice = 0x10;
  if (behaviorFlags & kPureDevice) return kEFail;
  return (textureCaps & (0x4u | 0x80u)) ? kSOk : kEFail;
}

HResult GameApp::InitScene() {
  // Hardware vertex processing is lowered to mixed in both settings.
  for (ModeSettings* m : {&windowedSettings_, &fullscreenSettings_})
    if (m->vertexKind == kVertexHardware || m->vertexKind == kVertexPure) m->vertexKind = kVertexMixed;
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
  if (GlobalRegisters[kQuitRequestRegister] != 0) {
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
  FlushGlobalSave();
  return kSOk;
}

namespace {

void ReleaseSurface(d3d::Surface** s) {
  if (*s) (*s)->Release();
  *s = nullptr;
}

HResult MakePlainSurface(d3d::Device* device, const d3d::SurfaceDesc& like, int format, d3d::Surface** out) {
  return device->CreateOffscreenPlainSurface(like.width, like.height, static_cast<d3d::Format>(format),
                                             d3d::D3DPOOL_SYSTEMMEM, out);
}

}  // namespace

HResult GameApp::RenderScene() {
  if (!AppAlive) return kEFail;
  BuildRenderList();
  SortRenderList();
  // The software pass draws into the frame not shown and shows it; the shown
  // frame goes into the back buffer, copied or converted through staging.
  if (!RunSoftwarePass() && !windowed_) FrameDrawnLatch = 1;
  PresentWorkFrame();
  if (device_->BeginScene() >= 0) {
    DrawRenderPass(1);
    CursorDrawEffects();
    device_->EndScene();
  }
  ClearCellChangedFlags();
  return kSOk;
}

HResult GameApp::CreateDeviceResources() {
  RestoreAllSurfaceSlotPixels();
  GlyphRestoreDeviceResources();
  CursorRestoreDevice();
  if (SlgSystemInstance) SlgSystemInstance->RestoreDeviceObjects(device_);
  SceneLight = d3d::Light{};
  SceneLight.type = d3d::D3DLIGHT_DIRECTIONAL;
  SceneLight.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  SceneLight.ambient = {0.1f, 0.1f, 0.1f, 0.0f};
  SceneLight.position = {0.0f, 100.0f, 0.0f};
  SceneLight.direction = {1.0f, -1.0f, 1.0f};
  SceneLight.range = 2000.0f;
  SceneLight.falloff = 1.0f;
  SceneLight.attenuation0 = 0.0f;
  SceneLight.attenuation1 = 1.0f;
  SceneLight.attenuation2 = 0.0f;
  SceneLight.theta = 0.3926991f;
  SceneLight.phi = 0.7853982f;
  return kSOk;
}

HResult GameApp::RestoreDeviceResources() {
  if (!device_) return kEFail;
  if (device_->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &backBufferSurface_) < 0 || !backBufferSurface_)
    return kEFail;
  d3d::SurfaceDesc bb;
  backBufferSurface_->GetDesc(&bb);
  // The work frames take the work format only when it is the back buffer's
  // own and a 32-bit one; otherwise they are plain 32-bit frames.  The
  // software pass writes 0xAARRGGBB pixels into them whatever the work
  // format, and the present converts for a back buffer of another format.
  const bool sameAsBackBuffer = backBufferFormat_ == static_cast<int>(bb.format);
  const int workFormat =
      sameAsBackBuffer && GetFormatBitsPerPixel(backBufferFormat_) == 32 ? backBufferFormat_ : kFmtX8R8G8B8;
  if (MakePlainSurface(device_, bb, workFormat, &softwareFrames_[0]) < 0) return kEFail;
  if (MakePlainSurface(device_, bb, workFormat, &softwareFrames_[1]) < 0) return kEFail;
  if (MakePlainSurface(device_, bb, bb.format, &staging_) < 0) return kEFail;
  // The graphics core reaches them by number.  The back buffer's slot is
  // taken here and given up before every reset, which a reference to the
  // back buffer would refuse.
  if (!RegisterSurfaceSlot(BackBufferSlot, backBufferSurface_) ||
      !RegisterSurfaceSlot(SoftwareFrameSlots, softwareFrames_[0]) ||
      !RegisterSurfaceSlot(SoftwareFrameSlots + 1, softwareFrames_[1]) || !RegisterSurfaceSlot(StagingSlot, staging_))
    return kEFail;
  // The new work frames are blank: the next frame lists every cell, or a
  // scene in which nothing changes would stay black after a reset or a
  // display-mode switch.
  FullRedrawFlag = 1;
  GlyphCreateDrawResources();
  CursorCreateDeviceResources();
  if (SlgSystemInstance) SlgSystemInstance->InvalidateDeviceObjects();
  d3d::Viewport vp;
  if (device_->GetViewport(&vp) >= 0) {
    ViewportSize[0] = static_cast<int>(vp.width);
    ViewportSize[1] = static_cast<int>(vp.height);
  } else {
    ViewportSize[0] = clientWidth_;
    ViewportSize[1] = clientHeight_;
  }
  SetDefaultCamera(static_cast<int>(bb.width), static_cast<int>(bb.height));
  device_->SetLight(0, &SceneLight);
  device_->LightEnable(0, 1);
  d3d::Material material{};
  material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  device_->SetMaterial(&material);
  device_->SetSamplerState(0, d3d::D3DSAMP_ADDRESSU, d3d::D3DTADDRESS_CLAMP);
  device_->SetSamplerState(0, d3d::D3DSAMP_ADDRESSV, d3d::D3DTADDRESS_CLAMP);
  device_->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, d3d::D3DTEXF_LINEAR);
  device_->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_LINEAR);
  device_->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, d3d::D3DTSS_COLORARG1, d3d::D3DTA_TEXTURE);
  device_->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_SELECTARG1);
  device_->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG1, d3d::D3DTA_TEXTURE);
  device_->SetRenderState(d3d::D3DRS_DITHERENABLE, 1);
  device_->SetRenderState(d3d::D3DRS_ZENABLE, d3d::D3DZB_TRUE);
  device_->SetRenderState(d3d::D3DRS_LIGHTING, 0);
  MovieDeviceHook();
  StartRasterOps();
  return kSOk;
}

HResult GameApp::InvalidateDeviceResources() {
  CloseAllMovies();
  GlyphInvalidateDeviceResources();
  CursorReleaseDeviceResources();
  if (SlgSystemInstance) SlgSystemInstance->InvalidateDeviceObjects();
  FreeSurfaceSlot(StagingSlot);
  FreeSurfaceSlot(SoftwareFrameSlots);
  FreeSurfaceSlot(SoftwareFrameSlots + 1);
  FreeSurfaceSlot(BackBufferSlot);
  ReleaseSurface(&staging_);
  ReleaseSurface(&softwareFrames_[0]);
  ReleaseSurface(&softwareFrames_[1]);
  ReleaseSurface(&backBufferSurface_);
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
  FlushGlobalSave();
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
