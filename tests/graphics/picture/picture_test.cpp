// Picture headers, pictures into slots, and pictures pasted over slots.
#include <cctype>
#include <cstring>
#include <vector>

#include "graphics/picture/picture.h"
#include "platform/d3dx/d3dx.h"
#include "graphics/picture/picture_fixture.h"

using picturetest::PatternPixel;
using picturetest::PictureWorld;

namespace {

// Little-endian, as BMP and DDS store their fields. The vector must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Most significant byte first, as PNG stores its lengths and sizes.
void PutBig32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// Appends a PNG chunk: length, type, data and checksum field. The length is written as given while
// dataBytes sets the real size, so a test can make the two disagree. Data and checksum stay zero.
void Chunk(std::vector<uint8_t>& b, uint32_t length, const char* type, size_t dataBytes) {
  size_t at = b.size();
  b.resize(at + 8 + dataBytes + 4);
  PutBig32(b, at, length);
  std::memcpy(&b[at + 4], type, 4);
}

std::vector<uint8_t> Bmp(int32_t w, int32_t h, uint16_t bits, size_t size) {
  // Grown to a full 54-byte header so the fields can be written, then cut back to size, which may
  // end inside the header.
  std::vector<uint8_t> b(size < 54 ? 54 : size);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, uint32_t(size));
  Put32(b, 18, uint32_t(w));
  Put32(b, 22, uint32_t(h));
  b[28] = uint8_t(bits);
  b.resize(size);
  return b;
}

// Signature and IHDR of a w x h picture with the colour type and bit depth.
std::vector<uint8_t> PngHead(uint32_t w, uint32_t h, uint8_t depth, uint8_t colourType) {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Chunk(b, 13, "IHDR", 13);
  // The signature takes 8 bytes and the chunk's length and type another 8, so the IHDR data starts
  // at 16.
  PutBig32(b, 16, w);
  PutBig32(b, 20, h);
  b[24] = depth;
  b[25] = colourType;
  return b;
}

std::vector<uint8_t> Dds(uint32_t w, uint32_t h, uint32_t bits, uint32_t pitch) {
  // Four signature bytes and a 124-byte header, with no pixels behind them. Height comes before
  // width.
  std::vector<uint8_t> b(128);
  std::memcpy(&b[0], "DDS ", 4);
  Put32(b, 4, 124);
  Put32(b, 12, h);
  Put32(b, 16, w);
  Put32(b, 20, pitch);
  Put32(b, 88, bits);
  return b;
}

}  // namespace

TEST(ImageHeader, SizesKindsAndRejections) {
  std::vector<uint8_t> png = PngHead(300, 200, 8, 6);
  Chunk(png, 0, "IEND", 0);
  std::vector<uint8_t> pngTrailing = png;
  pngTrailing.push_back(0);
  // The walk runs past the end without meeting IEND: accepted.
  std::vector<uint8_t> pngOpen = PngHead(5, 6, 8, 2);
  Chunk(pngOpen, 1000, "IDAT", 4);
  // A length that would wrap a 32-bit walk back onto the same chunk.
  std::vector<uint8_t> pngWrap = PngHead(7, 8, 16, 4);
  // 0xFFFFFFF4 plus the 12 bytes of length, type and checksum is exactly 2^32, which is 0 in 32
  // bits.
  Chunk(pngWrap, 0xFFFFFFF4u, "IDAT", 4);
  std::vector<uint8_t> pngPalette = PngHead(9, 3, 4, 3);
  Chunk(pngPalette, 0, "IEND", 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t kind;
    // A BMP pitch is rounded up to four bytes: 41 * 3 = 123 becomes 124, times 10 rows is 1240.
    // PNG rows are not rounded, and a 4-bit palette pixel counts as one whole byte, so a width of
    // 9 gives pitch 9. The DDS pitch matches its header field.
    int32_t w, h, bits, bpp, pitch, byteSize;
  } cases[] = {
      {"bmp 24-bit", Bmp(41, 10, 24, 80), true, ImageKindBmpOrDds, 41, 10, 24, 3, 124, 1240},
      {"bmp size field differs", Bmp(41, 10, 24, 81), false, 0, 0, 0, 0, 0, 0, 0},
      {"bmp cut inside the header", Bmp(4, 4, 24, 20), false, 0, 0, 0, 0, 0, 0, 0},
      {"png rgba", png, true, ImageKindPng, 300, 200, 32, 4, 1200, 240000},
      {"png with bytes after IEND", pngTrailing, false, 0, 0, 0, 0, 0, 0, 0},
      {"png walk past the end", pngOpen, true, ImageKindPng, 5, 6, 24, 3, 15, 90},
      {"png wrapping length", pngWrap, true, ImageKindPng, 7, 8, 32, 4, 28, 224},
      {"png 4-bit palette", pngPalette, true, ImageKindPng, 9, 3, 4, 1, 9, 27},
      {"dds", Dds(20, 10, 32, 80), true, ImageKindBmpOrDds, 20, 10, 32, 4, 80, 800},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}, false, 0, 0, 0, 0, 0, 0, 0},
      {"empty", {}, false, 0, 0, 0, 0, 0, 0, 0},
  };
  Put32(cases[1].bytes, 2, 80);  // the field says 80, the bytes are 81
  for (Case& c : cases) {
    SurfaceSlot record{};
    // Marker values in record and kind show that a refused file leaves both outputs untouched.
    record.width = -7;
    uint32_t kind = 0xDEAD;
    const bool ok = GetImageFileSize(&kind, &record, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ok, c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(kind, 0xDEADu) << c.what;
      EXPECT_EQ(record.width, -7) << c.what;
      continue;
    }
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(record.width, c.w) << c.what;
    EXPECT_EQ(record.height, c.h) << c.what;
    EXPECT_EQ(record.bitsPerPixel, c.bits) << c.what;
    EXPECT_EQ(record.bytesPerPixel, c.bpp) << c.what;
    EXPECT_EQ(record.pitch, c.pitch) << c.what;
    EXPECT_EQ(record.byteSize, c.byteSize) << c.what;
  }
}

TEST(PaintOver, StraightAlphaTable) {
  // Colours are not premultiplied, so the mix is divided by the resulting alpha. For 0x40FFFFFF
  // over 0x80000000, alpha is 64 + 128 * 191 / 255, about 160 (0xA0), and each colour lane is 255
  // * 64 / 160 = 102 (0x66).
  struct Case {
    uint32_t src, dst, out;
  } cases[] = {
      {0xFF123456, 0x00ABCDEF, 0xFF123456},  // opaque replaces and makes opaque
      {0x00123456, 0x80ABCDEF, 0x80ABCDEF},  // clear leaves the pixel
      {0x00123456, 0x00ABCDEF, 0x00ABCDEF},
      {0x80FF0000, 0xFF0000FF, 0xFF80007F},
      {0x80FF0000, 0x00000000, 0x80FF0000},
      {0x40FFFFFF, 0x80000000, 0xA0666666},
  };
  for (const Case& c : cases) {
    uint32_t d = c.dst;
    PaintOverRow32(&d, &c.src, 1);
    EXPECT_EQ(d, c.out) << std::hex << c.src << " over " << c.dst;
  }
  // The same rule on four-bit lanes: alpha 8 of 15 turns red 15 into 8 and leaves 7 of the blue
  // below.
  struct Case16 {
    uint16_t src, dst, out;
  } cases16[] = {
      {0x8F00, 0xF00F, 0xF807},
      {0x0F00, 0x000F, 0x000F},  // both clear: the pixel stays
      {0xF123, 0x0FFF, 0xF123},
  };
  for (const Case16& c : cases16) {
    uint16_t d = c.dst;
    PaintOverRow16(&d, &c.src, 1);
    EXPECT_EQ(d, c.out) << std::hex << c.src << " over " << c.dst;
  }
}

TEST_F(PictureWorld, EachFormatLoadsWithItsVisibleAndAllocatedSize) {
  struct Case {
    const char* name;
    uint32_t flags;
    // Allocated sizes are the next powers of two: 300 x 200 needs 512 x 256. Flag 0x20 selects a
    // plain surface in place of a texture.
    int32_t w, h, allocW, allocH;
    bool plain;
  } cases[] = {
      {"bg.png", 0x21, 300, 200, 512, 256, true},
      {"bg", 0x1, 300, 200, 512, 256, false},  // the category's extensions are tried
      {"b.bmp", 0x0, 40, 30, 64, 32, false},
      {"j.jpg", 0x21, 50, 20, 64, 32, true},
      {"d.dds", 0x1, 20, 10, 32, 16, false},
  };
  for (const Case& c : cases) {
    // Slot 5 is not freed between rows, so a load also has to replace the picture already there.
    ASSERT_TRUE(LoadSurfaceSlot(5, c.name, c.flags)) << c.name;
    const SurfaceSlot* s = GetSurfaceSlot(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, c.w) << c.name;
    EXPECT_EQ(s->height, c.h) << c.name;
    EXPECT_EQ(s->allocWidth, c.allocW) << c.name;
    EXPECT_EQ(s->allocHeight, c.allocH) << c.name;
    EXPECT_EQ(s->surface != nullptr, c.plain) << c.name;
    EXPECT_EQ(s->texture != nullptr, !c.plain) << c.name;
    EXPECT_EQ(s->createFlags, c.flags) << c.name;
    EXPECT_EQ(s->bytesPerPixel, 4) << c.name;
    EXPECT_EQ(s->pitch, 4 * c.allocW) << c.name;
    // The byte size combines the allocated pitch with the visible height: for bg.png 2048 * 200,
    // not 2048 * 256.
    EXPECT_EQ(s->byteSize, 4 * c.allocW * c.h) << c.name;
    EXPECT_EQ(s->desc.format, d3d::D3DFMT_A8R8G8B8) << c.name;
  }
  // A top-down BMP stores a negative height: it loads with its real size and
  // its first stored row on top.  The copy keeps b.bmp's rows, which are
  // stored bottom row first, so it shows b.bmp upside down.
  ASSERT_TRUE(LoadSurfaceSlot(5, "topdown.bmp", 0x21));
  EXPECT_EQ(GetSurfaceSlot(5)->width, 40);
  EXPECT_EQ(GetSurfaceSlot(5)->height, 30);
  EXPECT_EQ(Pixel(5, 0, 0), PatternPixel(0, 29, false));
  EXPECT_EQ(Pixel(5, 39, 29), PatternPixel(39, 0, false));
  EXPECT_EQ(Pixel(5, 7, 3), PatternPixel(7, 26, false));
  // Pixels keep their places; the padding is transparent black.
  ASSERT_TRUE(LoadSurfaceSlot(6, "b.bmp", 0x21));
  EXPECT_EQ(Pixel(6, 0, 0), PatternPixel(0, 0, false));
  EXPECT_EQ(Pixel(6, 39, 29), PatternPixel(39, 29, false));
  // Column 40 is the first one past the picture but still inside the 64 allocated.
  EXPECT_EQ(Pixel(6, 40, 29), 0u);
  ASSERT_TRUE(LoadSurfaceSlot(7, "d.dds", 0));
  EXPECT_EQ(Pixel(7, 19, 9), PatternPixel(19, 9, true));
}

TEST_F(PictureWorld, LoadReportsTheLocatedPathAndAFailureLeavesTheSlotFree) {
  struct Seen {
    int32_t number = -1, w = 0, h = 0;
    uint32_t flags = 0;
    std::string path;
  };
  // Static, so the lambda can write to it without a capture. It keeps its value between uses,
  // hence the reset before each load under test.
  static Seen seen;
  seen = Seen{};
  PictureLoadedHook = [](int32_t n, const char* path, int32_t w, int32_t h, uint32_t flags) {
    seen = Seen{n, w, h, flags, path};
  };
  ASSERT_TRUE(LoadSurfaceSlot(9, "bg", 0x21));
  EXPECT_EQ(seen.number, 9);
  EXPECT_EQ(seen.w, 300);
  EXPECT_EQ(seen.h, 200);
  EXPECT_EQ(seen.flags, 0x21u);
  std::string lower = seen.path;
  // The comparison ignores case, so only the folder, the backslash and the added extension matter.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(lower, "graph\\bg.png");

  seen = Seen{};
  EXPECT_FALSE(LoadSurfaceSlot(9, "missing.png", 0x21));
  // Slot 9 held bg.png until now: a failed load gives up the old picture as well.
  EXPECT_EQ(GetSurfaceSlot(9), nullptr);
  // Still -1, so the hook was not called for the failed load.
  EXPECT_EQ(seen.number, -1);
  EXPECT_FALSE(LoadSurfaceSlot(9, "..\\..\\etc\\passwd", 0));
  EXPECT_FALSE(LoadSurfaceSlot(-1, "bg", 0));
  PictureLoadedHook = nullptr;
}

TEST_F(PictureWorld, PasteAtNegativeCornerMapsPicturePixelsAndReportsThePlacement) {
  struct Seen {
    int32_t number = -1, w = 0, h = 0, x = 0, y = 0;
    uint32_t flags = 0;
  };
  static Seen seen;
  seen = Seen{};
  PicturePastedHook = [](int32_t n, const char*, int32_t w, int32_t h, int32_t x, int32_t y, uint32_t flags) {
    seen = Seen{n, w, h, x, y, flags};
  };
  ASSERT_TRUE(CreateSurfaceSlot(3, 32, 32, 0x21));
  uint32_t* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(3, 1));
  // Filling in one run relies on a 32-pixel-wide slot having no padding between its rows.
  for (int i = 0; i < 32 * 32; ++i) p[i] = 0xFF000000;  // opaque black
  // At corner (-10, -10) slot pixel (0, 0) shows picture pixel (10, 10), and (31, 31) shows (41,
  // 41).
  ASSERT_TRUE(LoadSurfaceSlotAdd(3, -10, -10, "p64.png", 0x21));
  for (int y = 0; y < 32; y += 7)
    for (int x = 0; x < 32; x += 5) {
      uint32_t expect = 0xFF000000;
      const uint32_t src = PatternPixel(x + 10, y + 10, true);
      // The expected pixel comes from the same row painter, whose arithmetic the PaintOver table
      // covers; this test is about which picture pixel lands where.
      PaintOverRow32(&expect, &src, 1);
      ASSERT_EQ(Pixel(3, x, y), expect) << x << "," << y;
    }
  EXPECT_EQ(seen.number, 3);
  // The hook gets the full picture size, not the part that fell inside the slot.
  EXPECT_EQ(seen.w, 64);
  EXPECT_EQ(seen.h, 64);
  EXPECT_EQ(seen.x, -10);
  EXPECT_EQ(seen.y, -10);
  EXPECT_EQ(seen.flags, 0x21u | SurfaceAddedPicture);
  const SurfaceSlot* s = GetSurfaceSlot(3);
  EXPECT_EQ(s->width, 32);
  // The added-picture flag goes only to the hook; the slot keeps the flags it was created with.
  EXPECT_EQ(s->createFlags, 0x21u);

  // Opaque replaces, clear keeps; a missing picture or slot changes nothing.
  const uint32_t before = Pixel(3, 31, 31);
  // The red pixel lands at x = 30 and the clear one at x = 31, the last column.
  ASSERT_TRUE(LoadSurfaceSlotAdd(3, 30, 31, "two.png", 0));
  EXPECT_EQ(Pixel(3, 30, 31), 0xFFFF0000u);
  EXPECT_EQ(Pixel(3, 31, 31), before);
  EXPECT_FALSE(LoadSurfaceSlotAdd(3, 31, 31, "missing.png", 0));
  EXPECT_EQ(Pixel(3, 31, 31), before);
  EXPECT_FALSE(LoadSurfaceSlotAdd(4, 0, 0, "two.png", 0));
  // Pasting into an empty slot fails without creating it.
  EXPECT_EQ(GetSurfaceSlot(4), nullptr);
  // Far outside the slot: nothing painted, no out-of-range access.
  EXPECT_TRUE(LoadSurfaceSlotAdd(3, INT32_MIN, INT32_MAX - 1, "p64.png", 0));
  PicturePastedHook = nullptr;
}

// A JPEG Huffman table whose code counts add up to more than 256 would make
// the decoder write past its tables: it is refused, also behind the fill
// bytes a decoder accepts before the start marker.
TEST(PictureBytes, OverflowingJpegTablesAreRefused) {
  // With fill bytes in front, the start marker is no longer at offset 0, so a check that looks
  // only there would miss the table.
  for (int fill : {0, 1, 4}) {
    std::vector<uint8_t> b(fill, 0xFF);
    // Start marker, then a table segment whose length 0x13 covers itself, the table number and 16
    // counts: 2 + 1 + 16 = 19. The counts add up to 272.
    const uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00};
    b.insert(b.end(), head, head + sizeof head);
    b.insert(b.end(), 16, 0x11);  // 16 x 17 codes
    // More bytes than the 272 codes need, so the input is not refused merely for being too short.
    b.insert(b.end(), 300, 0x5C);
    d3dx::DecodedImage image;
    EXPECT_FALSE(d3dx::DecodeImage(b.data(), b.size(), &image)) << fill;
  }
}
