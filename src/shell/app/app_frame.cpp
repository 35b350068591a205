// The framework's own operations: construction, the counted pause, the
// frame-rate measure and the default virtual operations.
#include <string>

#include "platform/host/host.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/core/core.h"

namespace {
void SleepMilliseconds(unsigned ms) { host::SleepSeconds(ms / 1000.0); }
}  // namespace

AppSleepFn AppSleep = SleepMilliseconds;
AppFrame* TheAppFrame = nullptr;

AppFrame::AppFrame() {
  TheAppFrame = this;
  Pause(true);
}

AppFrame::~AppFrame() {
  if (device_) device_->Release();
  device_ = nullptr;
  ReleaseDisplay();
  if (TheAppFrame == this) TheAppFrame = nullptr;
}

HResult AppFrame::AdjustWindowForChange() {
  // The window keeps one style in both modes here; entering full screen
  // records the desktop layout first.
  if (!windowed_) SaveDesktopLayout();
  return kSOk;
}
void* AppFrame::GetWindowMenu() { return nullptr; }
HResult AppFrame::CheckDeviceCaps(uint32_t, uint32_t, int, int) { return kSOk; }
HResult AppFrame::InitScene() { return kSOk; }
HResult AppFrame::CreateDeviceResources() { return kSOk; }
HResult AppFrame::RestoreDeviceResources() { return kSOk; }
HResult AppFrame::UpdateFrame() { return kSOk; }
HResult AppFrame::SpareHook(int) { return kSOk; }
HResult AppFrame::RenderScene() { return kSOk; }
HResult AppFrame::InvalidateDeviceResources() { return kSOk; }
HResult AppFrame::DeleteDeviceResources() { return kSOk; }
HResult AppFrame::BeginShutdown() { return kSOk; }
HResult AppFrame::ShutdownApp() { return kSOk; }

void AppFrame::Pause(bool pause) {
  pauseCount_ += pause ? 1 : -1;
  paused_ = pauseCount_ != 0;
  if (pause && pauseCount_ == 1) ControlAppTimer(kTimerStop);
  if (pauseCount_ == 0) ControlAppTimer(kTimerStart);
}

void AppFrame::UpdateStats() {
  const double now = AppTimerSeconds(kTimerAbsolute);
  frameCounter_ += 1.0;
  if (now - lastStatsTime_ > 1.0) {
    frameRate_ = static_cast<float>(frameCounter_ / (now - lastStatsTime_));
    frameCounter_ = 0.0;
    lastStatsTime_ = now;
  }
}

void AppFrame::PostQuit(int code) {
  if (quitPosted_) return;
  quitPosted_ = true;
  quitCode_ = code;
}

namespace {

struct FrameworkErrorText {
  uint32_t code;
  const char* utf8;
};

const char kNoHardware[] = "Direct3Dに対応したハードウェアが\n見つかりませんでした。";
const char kNoWindowed[] =
    "ウィンドウモードで実行することが\nできませんでした。\n画面のプロパティが32bitまたは16bitに\nなっているか、ご確認ください。";

const FrameworkErrorText kFrameworkErrorTexts[] = {
    {0x80070002u, "ファイルが見つかりませんでした。"},
    {0x8200000Bu, "ファイルが見つかりませんでした。"},
    {0x8007000Eu, "メインメモリが不足しています。"},
    {0x82000001u, "Direct3Dを初期化できません。\n最新のDirectXが正常にインストール\nされているか、ご確認ください。"},
    {0x82000003u, kNoHardware},
    {0x82000005u, kNoHardware},
    {0x82000006u, kNoHardware},
    {0x82000004u, kNoWindowed},
    {0x82000007u, kNoWindowed},
    {0x82000008u, kNoWindowed},
    {0x82000009u, "現在の設定では実行することが\nできませんでした。\n画面のプロパティをご確認ください。"},
    {0x8200000Cu, "ハードウェアをリセットできせんでした。"},
    {0x8876017Cu, "ビデオメモリが不足しています。"},
    {0x88760827u, "ディスプレイドライバに問題があります。"},
};

}  // namespace

HResult AppFrame::ShowFrameworkError(HResult code, bool fatal) {
  if (fatalShown_) return code;
  const char* text = nullptr;
  for (const FrameworkErrorText& t : kFrameworkErrorTexts)
    if (t.code == static_cast<uint32_t>(code)) text = t.utf8;
  if (code == kErrDriverInternal) fatal = true;
  if (text && fatal) {
    fatalShown_ = true;
    std::string message = std::string(text) + "\n\nプログラムを終了します。";
    host::ShowMessageBox(host::Utf8ToCp932(message), caption_, 0x10);
    // The close is posted, not run here: this may be reached from inside a
    // script command (a display switch), which must not see the engine torn
    // down under it.  The loop closes the program at its next pass.
    if (window::IsOpen()) window::PostInternalClose();
  }
  return code;
}
