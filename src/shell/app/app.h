// The game application: the framework class AppFrame (window, display device,
// pause count, frame timing, the window procedure) and GameApp, its override
// for the game (start-up, update step, frame, device hooks, shutdown).  One
// object, TheApp.  Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3d/d3d.h"
#include "shell/app/display_enumeration.h"
#include "shell/app/results.h"

// FrameworkStatus bits (the two high ones are fatal).
constexpr uint32_t kStatusNoDevice = 0x80000001u;
constexpr uint32_t kStatusTextureTestFailed = 0x80000002u;
constexpr uint32_t kStatusNoMovies = 0x40000004u;

constexpr int kGameScreenWidth = 800;
constexpr int kGameScreenHeight = 600;

class AppFrame {
 public:
  AppFrame();
  // The virtual operations in their table order.
  virtual HResult AdjustWindowForChange();
  virtual void* GetWindowMenu();
  virtual void UpdateStats();
  virtual HResult CheckDeviceCaps(uint32_t textureCaps, uint32_t behaviorFlags, int adapterFormat,
                                  int backBufferFormat);
  virtual HResult InitScene();
  virtual HResult CreateDeviceResources();
  virtual HResult RestoreDeviceResources();
  virtual HResult UpdateFrame();
  virtual HResult SpareHook(int value);
  virtual HResult RenderScene();
  virtual HResult RenderAndPresent();
  virtual HResult InvalidateDeviceResources();
  virtual HResult DeleteDeviceResources();
  virtual HResult BeginShutdown();
  virtual HResult ShutdownApp();
  virtual HResult Create(void* instance);
  virtual int Run();
  virtual int64_t HandleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam);
  virtual void Pause(bool pause);
  virtual ~AppFrame();

  // One idle pass of the loop: steps and, after a step, one frame.
  HResult RunFrame(bool render);
  HResult CreateDisplayDevice();
  HResult ResetDisplayDevice();
  // The device's cooperative level: 0 usable, device lost, or lost and ready
  // to be reset.
  HResult TestCooperativeLevel();
  // Test switch: the device is lost for `lostPolls` tests of its level, then
  // waits for a reset.
  void SimulateDeviceLoss(int lostPolls);
  void DestroyDisplayDevice();
  HResult HandleSizeChange();
  // -1 toggle, 1 full screen, 0 windowed (others re-create in the same mode).
  HResult ToggleFullscreen(int mode);
  HResult ShowFrameworkError(HResult code, bool fatal);
  HResult ChooseInitialSettings();
  bool FindBestWindowedMode(bool requireHal, bool requireRef);
  bool FindBestFullscreenMode(bool requireHal, bool requireRef);
  void BuildPresentParameters();
  const ModeSettings& ChosenSettings() const { return chosenWindowed_ ? windowedSettings_ : fullscreenSettings_; }
  // The quit message: ends Run with this code.
  void PostQuit(int code);
  bool QuitPosted() const { return quitPosted_; }

  // ---- Framework state the rest of the engine reads ----
  bool windowed_ = true;          // the current mode (AppWindowedFlag)
  bool chosenWindowed_ = true;    // the chosen settings' mode
  bool paused_ = true;
  bool deviceLost_ = false;
  bool minimized_ = false, maximized_ = false;
  bool ignoreSizeChange_ = false;
  bool deviceObjectsCreated_ = false, deviceObjectsRestored_ = false;
  bool clipCursor_ = true;
  bool startFullscreen_ = false;
  int clientWidth_ = 640, clientHeight_ = 480;
  const char* caption_ = "D3D9 Application";
  d3d::Device* device_ = nullptr;  // AppDevice
  d3d::SurfaceDesc backBufferDesc_{};
  int backBufferFormat_ = kFmtX8R8G8B8;  // BackBufferFormat: the work format
  DisplayEnumeration enumeration_;
  DisplayQueries* display_ = nullptr;  // the Direct3D object
  ModeSettings windowedSettings_, fullscreenSettings_;
  PresentParams presentParams_;
  int savedX_ = 0, savedY_ = 0;   // the window's position as last placed
  int clientSize_[2] = {0, 0};    // the window's client size as last read
  // Frame timing: the rates per second, and every time of the loop in double
  // seconds (the accumulator, the last app and elapsed times, the step time
  // of a pass and the last render time).
  float UpdateRates[3] = {60.0f, 30.0f, 15.0f};
  double FrameAccumulator = 0.0;
  double appTime_ = 0.0, elapsedTime_ = 0.0;
  double stepTime_ = 0.0, lastRenderTime_ = 0.0;
  float frameRate_ = 0.0f;
  long long stepCount_ = 0;       // update steps run so far
  int wheelAccumulator_ = 0;
  int cursorX_ = 0, cursorY_ = 0;  // the device cursor's position (game coordinates)
  uint32_t FrameworkStatus = 0;
  int IgnoreDesktopFormat = 0;

 protected:
  bool quitPosted_ = false;
  int quitCode_ = 0;
  bool fatalShown_ = false;
  int pauseCount_ = 0;
  double frameCounter_ = 0.0, lastStatsTime_ = 0.0;
  // The close handling of the window procedure (runs once).
  void CloseOnce();
  void ReleaseDisplay();
};

// Where the loop sleeps (milliseconds); tests replace it.
using AppSleepFn = void (*)(unsigned milliseconds);
extern AppSleepFn AppSleep;
// The device's present parameters from the chosen ones.
d3d::PresentParameters ToDevicePresentParameters(const PresentParams& pp);

// The one framework object the window procedure forwards to.
extern AppFrame* TheAppFrame;


class GameApp : public AppFrame {
 public:
  GameApp();
  ~GameApp() override;
  HResult AdjustWindowForChange() override;
  HResult CheckDeviceCaps(uint32_t textureCaps, uint32_t behaviorFlags, int adapterFormat,
                          int backBufferFormat) override;
  HResult InitScene() override;
  HResult CreateDeviceResources() override;
  HResult RestoreDeviceResources() override;
  HResult UpdateFrame() override;
  HResult RenderScene() override;
  HResult InvalidateDeviceResources() override;
  HResult DeleteDeviceResources() override;
  HResult BeginShutdown() override;
  HResult ShutdownApp() override;
  HResult Create(void* instance) override;

  d3d::Surface* backBufferSurface_ = nullptr;
  d3d::Surface* softwareFrames_[2] = {nullptr, nullptr};  // SoftwareFrameSlots 1004, 1005
  d3d::Surface* staging_ = nullptr;                        // StagingSlot 1003
  d3d::Light SceneLight{};
  int ViewportSize[2] = {0, 0};
  void* InstanceHandle = nullptr;
};

extern GameApp TheApp;

// ---- Globals of the game application ----
extern void* MainWindow;
extern char WindowCaption[260];
// The game's own title (the caption at start and after SndInit).
const char* GameTitle();
extern int OsVersionCode;
extern int DesktopMetrics[3];  // bits per pixel, width, height
extern int GameScreenSize[2];
extern int AppAlive;
extern int ClosingFlag;
extern int FullscreenSetting;
extern int ExitVoiceSetting;

// The upper bound of the wait for the exit voice at shutdown.
constexpr int kExitVoiceWaitLimitMs = 10000;

int ProbeSystem();
int StoreWindowPosition(int x, int y);
int KeepWindowInWorkArea(int* outX, int* outY);
void PlaceMainWindow(int centre);

// ---- Desktop layout (saved before full screen, put back after) ----
int SaveDesktopLayout();
int RestoreDesktopLayout();
int LoadRemoteMemoryProcs();
int UnloadRemoteMemoryProcs();

// The process entry: single instance, Create, Run.
int GameMain();
