// Thumbnails (into the slot file with the page snapshot, and drawn back),
// the colour filter and the application info.
#include <cstring>

#include "graphics/graphics.h"
#include "page_fixture.h"
#include "platform/d3d/d3d.h"
#include "script/save/snapshot.h"
#include "script/thumb/thumb.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace {

class Thumbs : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    ResetThumbnails();
    InstallThumbnails();
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device_));
    BackBufferFormat = FormatA8R8G8B8;
  }
  void TearDown() override {
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    testsupport::CloseTestDevice(&device_);
    PageTest::TearDown();
  }
  // A plain 32-bit surface filled with one BGRA colour.
  void Make(int32_t slot, int w, int h, uint32_t bgra) {
    ASSERT_TRUE(CreateSurfaceSlot(slot, w, h, SurfacePlain | SurfaceSystemMem));
    const SurfaceSlot* s = GetSurfaceSlot(slot);
    ASSERT_EQ(s->bytesPerPixel, 4);
    ASSERT_TRUE(testsupport::FillSlot(slot, w, h, [bgra](int32_t, int32_t) { return bgra; }));
  }
  uint32_t Pixel(int32_t slot, int x, int y) { return testsupport::SlotPixel(slot, x, y); }
  void SetPixel(int32_t slot, int x, int y, uint32_t v) {
    const SurfaceSlot* s = GetSurfaceSlot(slot);
    std::memcpy(LockSurfaceSlot(slot, 1) + y * s->pitch + x * 4, &v, 4);
  }
  testsupport::TestDevice device_;
};

TEST_F(Thumbs, PageStartPutsTheThumbnailIntoTheSlotFile) {
  Make(20, 800, 600, 0xFF336699);
  ASSERT_TRUE(Start("ScrSnap 0, 20\r\nIPageStart 1, 0\r\nISave 3\r\nScrSnap 0, -1\r\nIPageStart 2, 0\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  // The second page had no source: its thumbnail is black.
  EXPECT_EQ(CurrentPageSnapshot[SnapThumbnail], 0u);
  std::vector<uint32_t> saved(kPageSnapshotWords);
  ASSERT_EQ(ReadSlotSave(3, nullptr, saved.data()), 1);
  EXPECT_EQ(static_cast<int32_t>(saved[SnapThumbnailSource]), 20);
  const uint8_t* thumb = reinterpret_cast<const uint8_t*>(&saved[SnapThumbnail]);
  for (int i : {0, 1, 2, kThumbnailBytes - 3, kThumbnailBytes - 2, kThumbnailBytes - 1})
    EXPECT_EQ(thumb[i], (i % 3 == 0) ? 0x99 : (i % 3 == 1) ? 0x66 : 0x33) << i;
  // ILoadReg takes the saved thumbnail as the preview; drawn back it is the colour.
  CmdILoadReg("500, 3, 0, 0");
  Make(21, 200, 100, 0);
  CmdScrSnap("33, 21, 150, 50");
  EXPECT_EQ(Pixel(21, 150, 50), 0xFF336699u);
  EXPECT_EQ(Pixel(21, 199, 99), 0xFF336699u);  // clipped at the surface's edge
  EXPECT_EQ(Pixel(21, 149, 50), 0u);
}

TEST_F(Thumbs, ShrinkingAveragesTheSamplesAndASmallSurfaceIsBlackBeyondItsEdge) {
  uint8_t buf[kThumbnailBytes];
  EXPECT_EQ(ScaleSurfaceToRgb24(buf, 40, kThumbnailWidth, kThumbnailHeight, 2, 2), 0);  // missing: black
  EXPECT_EQ(buf[0] | buf[kThumbnailBytes - 1], 0);
  Make(22, 400, 300, 0xFF204060);
  // Two different columns inside one output pixel average.
  for (int y = 0; y < 300; ++y) SetPixel(22, 0, y, 0xFF0000FFu);
  ASSERT_EQ(ScaleSurfaceToRgb24(buf, 22, kThumbnailWidth, kThumbnailHeight, 2, 2), 1);
  EXPECT_EQ(buf[0], (0x60 + 0xFF) / 2);  // blue of pixel 0: samples at x 0 and 4
  EXPECT_EQ(buf[3 * 10 + 0], 0x60);
  // 400 x 300 of the 800 x 600 area: the right and bottom halves are black.
  EXPECT_EQ(buf[3 * 60 + 1], 0);
  EXPECT_EQ(buf[(50 * kThumbnailWidth + 10) * 3 + 1], 0);
  EXPECT_EQ(ScaleSurfaceToRgb24(buf, 22, 800, 10, 1, 1), 0);  // as wide as the screen: unusable
}

TEST_F(Thumbs, ColourFilterLevelsAndPresets) {
  struct Case {
    const char* args;
    uint32_t before, after;
  };
  const Case cases[] = {
      {"30, 30, 0, 0, 255,0,0,0, 255,0,0,0, 255,0,0,0", 0x80102030, 0x80102030},  // level 0 leaves the pixels
      {"30, 30, 255, 1", 0x80102030, 0x80202020},  // grey: the channel average
      {"30, 30, 255, 17", 0xFF808080, 0xFF80695A}, // sepia of grey 128
      {"30, 30, 255, 0, 255,0,0,0, 255,0,255,255, 255,0,255,255", 0xFF102030, 0xFF102000},  // blue to 0
      {"30, 30, 255, 5, 255,0,0,0, 255,0,0,0, 255,0,0,0", 0xFF102030, 0xFF102030},          // no such mode
      // Levels at the ends of the range blend without overflow and saturate.
      {"30, 30, -2147483648, 0, 255,0,0,0, 255,0,0,0, 255,0,0,0", 0x80102030, 0x80FFFFFF},
      {"30, 30, 2147483647, 0, 255,0,0,0, 255,0,0,0, 255,0,0,0", 0x80102030, 0x80000000},
  };
  for (const Case& c : cases) {
    Make(30, 8, 8, c.before);
    CmdColFilter(c.args);
    EXPECT_EQ(Pixel(30, 3, 3), c.after) << c.args;
  }
  int32_t curve[4] = {128, 0, 105, 255};
  EXPECT_EQ(ColorCurve(curve, 128), 105);
  EXPECT_EQ(ColorCurve(curve, 255), 255);
  EXPECT_EQ(ColorCurve(curve, 64), 52);
}

TEST_F(Thumbs, ApplicationInfoStringsAndValues) {
  SetAppInfoDefaults("Title", "(c) nobody", "example.invalid");
  AppCaptionChanged = [](const char* c) { GlobalRegisters[999] = static_cast<int32_t>(std::strlen(c)); };
  CmdGetAppInfo("256, 600, 2");
  EXPECT_EQ(RegisterText(600), "%s Ver.");  // 4 x 2 - 1 bytes
  CmdGetAppInfo("258, 610, 1");
  EXPECT_EQ(GlobalRegisters[610], 1);
  WriteRegisterString(620, "New caption", 11);
  CmdSetAppInfo("0, 620");
  EXPECT_STREQ(GetAppInfoString(0), "New caption");
  EXPECT_EQ(GlobalRegisters[999], 11);
  GlobalRegisters[630] = 42;
  CmdSetAppInfo("514, 630");
  int32_t v = 0;
  EXPECT_EQ(GetAppInfoValue(514, &v), 1);
  EXPECT_EQ(v, 42);
  // A double-byte character is never cut in half.
  WriteRegisterString(640, "ab\x82\xa0", 4);
  CmdSetAppInfo("257, 640");
  GlobalRegisters[650] = GlobalRegisters[651] = -1;
  CmdGetAppInfo("257, 650, 1");  // room for 3 bytes: "ab" only
  EXPECT_EQ(RegisterText(650), "ab");
  GlobalRegisters[660] = 77;
  CmdGetAppInfo("9999, 660, 4");  // no such code
  CmdGetAppInfo("258, 660, 0");   // no cells
  EXPECT_EQ(GlobalRegisters[660], 77);
  AppCaptionChanged = nullptr;
}

}  // namespace
