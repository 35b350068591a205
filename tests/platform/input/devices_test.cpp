// The input module's devices: buffering, acquisition, the async latch and the
// headless input tape.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/input/input.h"

namespace {

using input::Event;
using input::EventKind;

TEST(Devices, BufferAcquireAndFocus) {
  input::Stop();
  input::Start();
  input::KeyEvent ev[input::kBufferSize];
  uint8_t state[256];
  int n = -1;
  EXPECT_FALSE(input::ReadKeyboard(ev, &n, state));  // not acquired yet
  // More events than the buffer holds: the newest are lost, the state is right.
  for (int i = 0; i < 150; ++i) {
    input::FeedEvent({EventKind::KeyDown, 0x1E});
    input::FeedEvent({EventKind::KeyUp, 0x1E});
  }
  input::FeedEvent({EventKind::KeyDown, 0x30});
  ASSERT_TRUE(input::Acquire(input::kKeyboard));
  ASSERT_TRUE(input::ReadKeyboard(ev, &n, state));
  EXPECT_EQ(n, input::kBufferSize);
  EXPECT_EQ(ev[0].code, 0x1E);
  EXPECT_EQ(ev[0].down, 0x80);
  EXPECT_EQ(ev[1].down, 0);
  EXPECT_EQ(state[0x30], 0x80);
  EXPECT_EQ(state[0x1E], 0);
  ASSERT_TRUE(input::ReadKeyboard(ev, &n, state));
  EXPECT_EQ(n, 0);

  // Focus loss unacquires, and acquiring fails until the focus is back.
  input::FeedEvent({EventKind::FocusLost});
  EXPECT_FALSE(input::ReadKeyboard(ev, &n, state));
  EXPECT_FALSE(input::Acquire(input::kKeyboard));
  EXPECT_FALSE(input::Acquire(input::kMouse));
  input::FeedEvent({EventKind::FocusGained});
  EXPECT_TRUE(input::Acquire(input::kKeyboard));
  ASSERT_TRUE(input::ReadKeyboard(ev, &n, state));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(state[0x30], 0);  // the key held at focus loss counts as up

  // Unacquiring drops what was buffered.
  input::FeedEvent({EventKind::KeyDown, 0x2C});
  input::Unacquire(input::kKeyboard);
  input::Acquire(input::kKeyboard);
  input::ReadKeyboard(ev, &n, state);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(state[0x2C], 0x80);

  // Pads: unknown ids, axes and buttons out of range are ignored.
  EXPECT_FALSE(input::Acquire(input::kPad0));
  input::FeedEvent({EventKind::PadAdded, 42});
  input::FeedEvent({EventKind::PadAdded, 42});
  EXPECT_EQ(input::PadCount(), 1);
  EXPECT_TRUE(input::TakePadsChanged());
  EXPECT_FALSE(input::TakePadsChanged());
  ASSERT_TRUE(input::Acquire(input::kPad0));
  input::FeedEvent({EventKind::PadAxis, 42, 0, 70000});
  input::FeedEvent({EventKind::PadAxis, 42, 2, 0});
  input::FeedEvent({EventKind::PadAxis, 41, 0, 0});
  input::FeedEvent({EventKind::PadButton, 42, 99, 1});
  input::FeedEvent({EventKind::PadButton, 42, 3, 1});
  input::PadEvent pe[input::kBufferSize];
  input::PadState ps;
  ASSERT_TRUE(input::ReadPad(0, pe, &n, &ps));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ps.x, 65535);
  EXPECT_EQ(ps.buttons[3], 0x80);
  EXPECT_FALSE(input::ReadPad(1, pe, &n, &ps));
  EXPECT_FALSE(input::ReadPad(-1, pe, &n, &ps));
  input::Stop();
}

TEST(Devices, AsyncLatch) {
  input::Stop();
  input::Start();
  EXPECT_EQ(input::AsyncKeyState(0x1C), 0);
  input::FeedEvent({EventKind::KeyDown, 0x1C});
  EXPECT_EQ(input::AsyncKeyState(0x1C), 0x8001);
  EXPECT_EQ(input::AsyncKeyState(0x1C), 0x8000);
  input::FeedEvent({EventKind::KeyUp, 0x1C});
  EXPECT_EQ(input::AsyncKeyState(0x1C), 0);
  input::FeedEvent({EventKind::ButtonDown, 2});
  input::FeedEvent({EventKind::ButtonUp, 2});
  EXPECT_EQ(input::AsyncButtonState(2), 1);
  EXPECT_EQ(input::AsyncButtonState(2), 0);
  EXPECT_EQ(input::AsyncKeyState(0), 0);
  EXPECT_EQ(input::AsyncKeyState(256), 0);
  EXPECT_EQ(input::AsyncButtonState(5), 0);
  input::Stop();
}

TEST(Devices, TapeFeedsTheSamePathStepByStep) {
  std::string path = std::string(ZV_BINARY_DIR) + "/input_tape_test.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  std::fputs("# a tap, a held key, the mouse\n"
             "1 key-down 0x1C\n1 key-up 0x1C\n2 mouse 10 20\n2 button-down 1\n3 key-down 205\n"
             "3 wheel -120\n3 text abc\n5 key-up 205\n4 key-down 0x2C\n",
             f);
  std::fclose(f);
  host::HarnessSettings s = host::Settings();
  s.inputTape = path;
  host::OverrideSettings(s);
  input::Stop();
  input::Start();
  ASSERT_TRUE(input::Acquire(input::kKeyboard));
  ASSERT_TRUE(input::Acquire(input::kMouse));
  input::KeyEvent ev[input::kBufferSize];
  uint8_t state[256];
  int n = 0;
  input::MouseSample m{};
  int x = 0, y = 0;

  // The loop reports each step after it ran; the step about to run is the next.
  headless::NoteStep(0);
  input::FeedTapeForComingStep();
  input::ReadKeyboard(ev, &n, state);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ev[0].code, 0x1C);
  EXPECT_EQ(ev[1].down, 0);

  headless::NoteStep(1);
  input::FeedTapeForComingStep();
  input::FeedTapeUpTo(2);  // a step is fed once
  input::ReadMouse(&m);
  input::PointerPosition(&x, &y);
  EXPECT_EQ(m.buttons, 2u);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);

  input::FeedTapeUpTo(4);
  input::ReadKeyboard(ev, &n, state);
  ASSERT_EQ(n, 2);  // step 3's line, and step 4's written after step 5's
  EXPECT_EQ(ev[0].code, 0xCD);
  EXPECT_EQ(ev[1].code, 0x2C);
  input::ReadMouse(&m);
  EXPECT_EQ(m.wheelDown, 1);

  input::FeedTapeUpTo(5);
  input::ReadKeyboard(ev, &n, state);
  EXPECT_EQ(state[0xCD], 0);
  input::Stop();
  std::remove(path.c_str());
}

}  // namespace
