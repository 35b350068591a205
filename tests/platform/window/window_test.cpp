// The window module's message queue: system events become window messages,
// the harness step count closes the run.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/host/host.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/window.h"

namespace {

// Polls until the queue reports empty and keeps the order, so a test can compare the whole batch.
// Several tests call it only to throw away what an earlier step left behind, or to let pending
// system events be handled.
std::vector<window::Message> Drain() {
  std::vector<window::Message> out;
  window::Message m;
  while (window::PollMessage(&m)) out.push_back(m);
  return out;
}

class SdlWindow : public ::testing::Test {
 protected:
  // A skip or fatal failure here keeps the test body from running, but googletest still calls
  // TearDown, so the window and the settings are put back either way.
  void SetUp() override {
    // The dummy driver unless a real one is asked for (under Xvfb, say).
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    host::HarnessSettings s;
    s.backend = host::BackendKind::Sdl;
    s.backendForced = true;
    // The override has to be in place before Open, which runs under these settings.
    host::OverrideSettings(s);
    ASSERT_TRUE(window::Open("test", 800, 600));
    if (window::IsHeadless()) GTEST_SKIP() << "no SDL video driver";
    // Whatever opening the window queued is dropped, so each test sees only the messages it
    // caused.
    Drain();
  }
  void TearDown() override {
    window::Close();
    host::OverrideSettings(host::HarnessSettings{});
  }
  // The one window the module opened (events name their window).
  static Uint32 WindowId() {
    // SDL gives no list of its windows, so the ids are tried in turn; an unknown id yields null.
    // SDL ids start at 1, which leaves 0 free to mean that no window was found.
    for (Uint32 id = 1; id < 1000; ++id)
      if (SDL_GetWindowFromID(id)) return id;
    return 0;
  }
  // Only the type and the kind are filled in; windowID stays 0, unlike the mouse events below,
  // which name the window.
  void PushWindowEvent(Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    SDL_PushEvent(&e);
  }
  void PushKey(SDL_Keycode sym, Uint16 mod, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
  }
};

TEST_F(SdlWindow, SystemEventsBecomeMessages) {
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  PushKey(SDLK_RETURN, KMOD_LALT);
  PushKey(SDLK_KP_ENTER, KMOD_RALT);
  PushKey(SDLK_F4, KMOD_LALT);
  PushKey(SDLK_RETURN, KMOD_LALT, true);  // a repeat toggles nothing
  PushKey(SDLK_RETURN, 0);                // plain Enter is the game's
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  // Two notches towards the user. At 120 a notch that is -240, carried as an unsigned 16-bit value
  // (65296) in the upper half of the low 32 bits of wParam.
  wheel.wheel.y = -2;
  SDL_PushEvent(&wheel);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);

  std::vector<window::Message> got = Drain();
  // Twelve events go in and eleven messages come out: losing the focus gives two, while the
  // repeated Alt+Enter and the plain Enter give none. Closing the window arrives as a system
  // command, but SDL_QUIT as kWmClose.
  const std::vector<std::pair<uint32_t, uint64_t>> want = {
      {window::kWmSysCommand, window::kScClose}, {window::kWmSize, window::kSizeMinimized},
      {window::kWmSize, window::kSizeRestored},  {window::kWmActivate, 0},
      {window::kWmActivateApp, 0},               {window::kWmPaint, 0},
      {window::kWmSysKeyDown, window::kVkReturn}, {window::kWmSysKeyDown, window::kVkReturn},
      {window::kWmSysKeyDown, window::kVkF4},    {window::kWmMouseWheel, uint64_t(uint16_t(-240)) << 16},
      {window::kWmClose, 0},
  };
  // This must stop the test on a mismatch, because the loop below indexes got by the length of
  // want.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].message, want[i].first) << i;
    EXPECT_EQ(got[i].wParam, want[i].second) << i;
  }
}

TEST_F(SdlWindow, AMoveIsReportedOnceItHasEnded) {
  // Twenty moves in a row must collapse into a single enter and exit pair, which comes only after
  // the moves have paused. The last Drain checks that the pair is not sent again.
  for (int i = 0; i < 20; ++i) PushWindowEvent(SDL_WINDOWEVENT_MOVED);
  EXPECT_TRUE(Drain().empty());  // still moving
  SDL_Delay(300);
  std::vector<window::Message> got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, window::kWmEnterSizeMove);
  EXPECT_EQ(got[1].message, window::kWmExitSizeMove);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(SdlWindow, FullScreenAndBack) {
  EXPECT_TRUE(window::SetFullscreen(true));
  EXPECT_TRUE(window::IsFullscreen());
  EXPECT_TRUE(window::SetFullscreen(false));
  EXPECT_FALSE(window::IsFullscreen());
}

TEST_F(SdlWindow, MousePositionsAreGameCoordinatesInBothModes) {
  // Sends one motion event and returns the position from the resulting message, x in the low 16
  // bits of lParam and y above them. The queue is emptied first so that an older move cannot be
  // taken for the answer. Masking keeps x within 0 to 65535, so the -1 pair can only mean that no
  // move message came.
  auto moveTo = [&](int x, int y) {
    Drain();
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (const window::Message& m : Drain())
      if (m.message == window::kWmMouseMove) return std::pair<int, int>(int(m.lParam & 0xFFFF), int(m.lParam >> 16));
    return std::pair<int, int>(-1, -1);
  };
  window::Show();
  window::PresentFrame(std::vector<uint8_t>(800 * 600 * 4).data(), 800, 600, 800 * 4);
  EXPECT_EQ(moveTo(400, 300), std::make_pair(400, 300));
  ASSERT_TRUE(window::SetFullscreen(true));
  window::PresentFrame(std::vector<uint8_t>(800 * 600 * 4).data(), 800, 600, 800 * 4);
  Drain();
  SDL_Rect bounds;
  SDL_GetDisplayBounds(0, &bounds);
  int w = 0, h = 0;
  // Waits at most 50 times 20 ms, about a second, draining each time so that the resize events are
  // handled.
  for (int i = 0; i < 50 && w != bounds.w; ++i) {  // a window manager takes a moment
    SDL_Delay(20);
    Drain();
    SDL_GetWindowSize(SDL_GetWindowFromID(WindowId()), &w, &h);
  }
  if (w != bounds.w) {
    // The skip leaves the test at once, so windowed mode is restored before it.
    window::SetFullscreen(false);
    GTEST_SKIP() << "this video driver does not size full-screen windows";
  }
  // Presented again now that the size has settled. On a 1920x1080 screen the viewport is 1440x1080
  // at x = 240, a scale of 1.8, so (960, 540) maps to ((960 - 240) / 1.8, 540 / 1.8) = (400, 300).
  window::PresentFrame(std::vector<uint8_t>(800 * 600 * 4).data(), 800, 600, 800 * 4);
  // The middle of the screen is the middle of the game screen.
  EXPECT_EQ(moveTo(bounds.w / 2, bounds.h / 2), std::make_pair(400, 300));
  ASSERT_TRUE(window::SetFullscreen(false));
}

// What the window shows: its surface's pixels in the viewport (32-bit rows as
// the frame's), and whether the bars around it are black.
struct Shown {
  // Packed without row padding, so it compares directly with a packed frame.
  std::vector<uint8_t> view;
  bool barsBlack = true;
  int w = 0, h = 0;
};
Shown ReadWindow(SDL_Window* w) {
  Shown out;
  SDL_Surface* s = SDL_GetWindowSurface(w);
  // Leaves w and h at 0, which the callers' width checks turn into a failure.
  if (!s || s->format->BytesPerPixel != 4) return out;
  out.w = s->w;
  out.h = s->h;
  const window::Viewport v = window::FrameViewport(s->w, s->h, 800, 600);
  for (int y = 0; y < s->h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
      if (inside) out.view.insert(out.view.end(), row + x * 4, row + x * 4 + 4);
      else out.barsBlack = out.barsBlack && (row[x * 4] | row[x * 4 + 1] | row[x * 4 + 2]) == 0;
    }
  }
  return out;
}

TEST_F(SdlWindow, TheFrameIsShownOneToOneWindowedAndScaledInFullScreen) {
  std::vector<uint8_t> frame(800 * 600 * 4);
  // The multiple of 7 alone would repeat every two rows (6400 * 7 is a multiple of 256); the
  // shifted term breaks that, so a picture displaced by whole rows does not match.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 0xFF;
  SDL_Window* w = SDL_GetWindowFromID(WindowId());
  window::Show();
  window::PresentFrame(frame.data(), 800, 600, 800 * 4);
  Shown windowed = ReadWindow(w);
  ASSERT_EQ(windowed.w, 800);
  EXPECT_EQ(windowed.view, frame);

  ASSERT_TRUE(window::SetFullscreen(true));
  SDL_Rect bounds;
  SDL_GetDisplayBounds(0, &bounds);
  int ww = 0, wh = 0;
  for (int i = 0; i < 50 && ww != bounds.w; ++i) {
    SDL_Delay(20);
    Drain();
    SDL_GetWindowSize(w, &ww, &wh);
  }
  // At this size nothing would be scaled and there would be no bars to check.
  if (ww == 800 && wh == 600) GTEST_SKIP() << "the display is the frame's size";
  // The bars are drawn black even over what the surface held before.
  SDL_Surface* s = SDL_GetWindowSurface(w);
  ASSERT_NE(s, nullptr);
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 255, 255));
  window::PresentFrame(frame.data(), 800, 600, 800 * 4);
  Shown full = ReadWindow(w);
  ASSERT_EQ(full.w, ww);
  const window::Viewport v = window::FrameViewport(ww, wh, 800, 600);
  // The expected picture comes from the same scaler at the viewport's size, so this checks
  // placement and presentation, not the blending itself.
  std::vector<uint8_t> want(static_cast<size_t>(v.w) * v.h * 4);
  window::FrameScaler scaler;
  scaler.Draw(frame.data(), 800, 600, 800 * 4, want.data(), v.w, v.h, v.w * 4);
  EXPECT_EQ(full.view, want);
  EXPECT_TRUE(full.barsBlack);
  ASSERT_TRUE(window::SetFullscreen(false));
}

// Each test opens the window itself, since the settings differ and must be set first. Leftover
// messages are cleared so that none reach the next test.
class HeadlessWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    window::Close();
    window::ClearMessages();
    host::OverrideSettings(host::HarnessSettings{});
  }
};

TEST_F(HeadlessWindow, OldEventsAndMessagesShareOneQueue) {
  host::HarnessSettings s;
  s.backend = host::BackendKind::Headless;
  host::OverrideSettings(s);
  ASSERT_TRUE(window::Open("test", 800, 600));
  window::InjectMessage({window::kWmMouseMove, 0, 0});
  window::InjectMessage({window::kWmSysCommand, window::kScClose, 0});
  window::PostInternalClose();
  window::Event e;
  // PollEvent passes over a message without an event kind instead of reporting an empty queue.
  ASSERT_TRUE(window::PollEvent(&e));  // the mouse move has no event kind
  EXPECT_EQ(e.kind, window::EventKind::UserClose);
  ASSERT_TRUE(window::PollEvent(&e));
  EXPECT_EQ(e.kind, window::EventKind::InternalClose);
  EXPECT_FALSE(window::PollEvent(&e));
}

TEST_F(HeadlessWindow, TheStepLimitQueuesOneClose) {
  host::HarnessSettings s;
  s.backend = host::BackendKind::Headless;
  s.steps = 3;
  host::OverrideSettings(s);
  ASSERT_TRUE(window::Open("test", 800, 600));
  // Before the limit is reached the given code comes back unchanged; afterwards, at the end of
  // this test, the same call gives 0.
  EXPECT_EQ(window::HarnessExitCode(1), 1);
  window::NoteStep(1);
  window::NoteStep(2);
  EXPECT_FALSE(window::StepLimitReached());
  window::Message m;
  EXPECT_FALSE(window::PollMessage(&m));
  window::NoteStep(3);
  // A step beyond the limit of 3 must not queue a second close.
  window::NoteStep(4);
  EXPECT_TRUE(window::StepLimitReached());
  ASSERT_TRUE(window::PollMessage(&m));
  EXPECT_EQ(m.message, window::kWmClose);
  EXPECT_FALSE(window::PollMessage(&m));
  EXPECT_EQ(window::HarnessExitCode(1), 0);
}

}  // namespace
