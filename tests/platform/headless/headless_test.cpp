/*
 * Exercises the headless layer from both ends: frames going out as PNG files and input tapes
 * coming in as events. The capture test overrides the harness settings, presents a synthetic frame
 * under several step numbers and decodes the resulting file to compare it pixel by pixel. The tape
 * test feeds one text with good and bad lines to the parser and checks the events and the reported
 * line numbers separately.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/host/host.h"

namespace {

TEST(HeadlessCapture, WritesThePresentedFrameAtItsStepAsRgbPng) {
  char tmpl[] = "/tmp/zv-capture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  host::HarnessSettings s = host::Settings();
  s.captureFolder = dir;
  s.captureSteps = {2};
  s.captureEvery = 0;
  host::OverrideSettings(s);
  // A frame with a distinct value in every channel, padded rows.
  const int w = 37, h = 11, pitch = w * 4 + 12;
  // Each row takes 37 * 4 + 12 = 160 bytes, so a writer that assumed tightly packed rows would
  // shear the picture.
  std::vector<uint8_t> frame(static_cast<size_t>(pitch) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &frame[static_cast<size_t>(y) * pitch + x * 4];
      // The largest values are 36 * 7 = 252, 10 * 19 = 190 and 36 + 30 = 66, so no channel wraps
      // around in its byte.
      p[0] = static_cast<uint8_t>(x * 7);      // B
      p[1] = static_cast<uint8_t>(y * 19);     // G
      p[2] = static_cast<uint8_t>(x + y * 3);  // R
      p[3] = 0x80;
    }
  for (int step = 1; step <= 3; ++step) {
    // The step has to be noted before the frame is presented, since it decides whether the frame
    // is captured and which number its file gets.
    headless::NoteStep(step);
    headless::PresentFrame(frame.data(), w, h, pitch);
  }
  EXPECT_EQ(headless::LastFrame().width, w);
  int rw = 0, rh = 0, channels = 0;
  // Asking for 0 channels keeps the file's own count, so the check for 3 below proves that alpha
  // was dropped.
  unsigned char* png = stbi_load((dir + "/frame-2.png").c_str(), &rw, &rh, &channels, 0);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_EQ(channels, 3);
  int mismatches = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &frame[static_cast<size_t>(y) * pitch + x * 4];
      const unsigned char* q = png + (y * w + x) * 3;
      // The source is B, G, R, A and the file R, G, B, hence the crossed indices. Each differing
      // pixel adds one.
      mismatches += q[0] != p[2] || q[1] != p[1] || q[2] != p[0];
    }
  EXPECT_EQ(mismatches, 0);
  stbi_image_free(png);
  // Only the listed step is written.
  EXPECT_EQ(std::system(("test ! -e " + dir + "/frame-1.png -a ! -e " + dir + "/frame-3.png").c_str()), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(HeadlessTape, ParsesEveryEventKindAndReportsBadLines) {
  std::vector<int> bad;
  auto events = headless::ParseTape(
      "# comment\n"
      "3 key-down 0x1C\r\n"
      "3 key-up 28\n"
      "4 mouse 799 599\n"
      "5 button-down 0\n"
      "5 button-up 2\n"
      "6 wheel -120\n"
      "7 text 日本語\n"
      "8 close\n"
      "8 compose 1 2 たろう\n"
      "8 compose 0 0\n"
      "x key-down 1\n"
      "9 key-down 300\n"
      "9 jump 1\n"
      "9 compose 1\n"
      "9 compose -1 0 あ\n"
      "9 compose 0 4096 あ\n",
      &bad);
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0].kind, headless::TapeKind::KeyDown);
  EXPECT_EQ(events[0].a, 0x1C);
  EXPECT_EQ(events[2].b, 599);
  EXPECT_EQ(events[5].a, -120);
  EXPECT_EQ(events[6].text, "日本語");
  EXPECT_EQ(events[7].kind, headless::TapeKind::Close);
  EXPECT_EQ(events[8].kind, headless::TapeKind::Compose);
  EXPECT_EQ(events[8].a, 1);
  EXPECT_EQ(events[8].b, 2);
  EXPECT_EQ(events[8].text, "たろう");
  EXPECT_EQ(events[9].text, "") << "an empty composition ends the one being typed";
  // Lines count from 1, comment included. The rejected ones have a step that is no number, a key
  // above 255, an unknown event, a missing second number, a negative one and one that is too
  // large.
  EXPECT_EQ(bad, (std::vector<int>{12, 13, 14, 15, 16, 17}));
}

}  // namespace
