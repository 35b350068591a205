// Pictures made by ImageMagick in the test, loaded into textures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d/d3d.h"
#include "platform/d3dx/d3dx.h"
#include "../d3d/device_fixture.h"

using namespace d3d;
using namespace d3dx;

namespace {

// Turns small generated pixel arrays into picture files with ImageMagick's convert, loads the
// bytes into textures and compares texels with the source pixels. Pattern supplies pixels, Convert
// writes them out and reads the finished file back, and the fixture's Load creates the texture and
// checks its size and padding before Pixel decodes single texels. The test that receives a texture
// releases it. The last test damages valid files or builds broken ones by hand and expects an
// error and a null texture. The tests need a shell with mkdir and convert on the path.
std::string TempDir() {
  // A function-local static, so mkdir runs once per process; -p makes an already existing folder
  // succeed.
  static std::string dir = [] {
    std::string d = std::string(ZV_BINARY_DIR) + "/test-pictures";
    std::system(("mkdir -p '" + d + "'").c_str());
    return d;
  }();
  return dir;
}

// A file that can't be opened yields an empty vector, the same result Convert gives when its
// command fails, so callers need only one empty() check.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Writes 0xAARRGGBB pixels as raw RGBA and converts them with ImageMagick:
// `options` go before the output, which is `prefix` (e.g. "PNG32:") and a
// file of that name in the temporary folder.  Returns the file's bytes.
std::vector<uint8_t> Convert(const std::vector<uint32_t>& argb, int w, int h, const std::string& options,
                             const std::string& prefix, const std::string& name) {
  const std::string raw = TempDir() + "/" + name + ".rgba", out = TempDir() + "/" + name;
  {
    // The inner scope closes and flushes the stream before convert opens the raw file.
    std::ofstream f(raw, std::ios::binary);
    for (uint32_t p : argb) {
      // Reorders to R, G, B, A bytes: 0x80FF0000 is written as FF 00 00 80.
      const char px[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
      f.write(px, 4);
    }
  }
  // Raw RGBA has no header, so size and depth must be given first. The paths are quoted, but
  // `options` is not, so that the shell splits it into separate arguments.
  const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 'rgba:" +
                          raw + "' " + options + " '" + prefix + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFile(out);
}

// A 6 x 5 picture whose every pixel differs.
std::vector<uint32_t> Pattern(bool alpha) {
  std::vector<uint32_t> p;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      // No channel overflows into its neighbour: at x = 5, y = 4 alpha is 238, red 205, green 203
      // and blue 181. Red alone tells the column and green the row, so pixels stay distinct even
      // when alpha is fixed at 255.
      uint32_t a = alpha ? uint32_t(40 * x + 7 * y + 10) : 255u;
      p.push_back(a << 24 | uint32_t(40 * x + 5) << 16 | uint32_t(50 * y + 3) << 8 | uint32_t(20 * (x + y) + 1));
    }
  return p;
}

class LoaderTest : public d3dtest::DeviceTest {
 protected:
  // Loads with the engine's arguments and checks sizes and the padding.
  Texture* Load(const std::vector<uint8_t>& file, Format fmt, uint32_t w, uint32_t h, uint32_t allocW,
                uint32_t allocH) {
    Texture* t = nullptr;
    ImageInfo info{};
    // Default sizes round up to powers of two, so a 6 x 5 picture gets an 8 x 8 texture. With no
    // filter the picture is copied to the top left corner, not stretched.
    HResult hr = D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), file.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1,
                                                     0, fmt, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0,
                                                     &info, nullptr, &t);
    // ASSERT can't be used in a function that returns a value, so a failure is recorded here and
    // null is returned; callers must check for it.
    EXPECT_EQ(hr, D3D_OK) << LastImageError();
    if (!t) return nullptr;
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, h);
    SurfaceDesc d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.width, allocW);
    EXPECT_EQ(d.height, allocH);
    EXPECT_EQ(d.format, fmt);
    Surface* s = t->Level0();
    for (uint32_t y = 0; y < allocH; ++y)
      for (uint32_t x = 0; x < allocW; ++x)
        if (x >= w || y >= h) {
          // X8R8G8B8 and R5G6B5 store no alpha, so the alpha byte is masked off for them; for
          // other formats padding must be zero in alpha too.
          EXPECT_EQ(DecodePixel(fmt,
                                s->Bits() + size_t(y) * s->Pitch() + size_t(x) * BytesPerPixel(fmt)) &
                        (fmt == D3DFMT_X8R8G8B8 || fmt == D3DFMT_R5G6B5 ? 0x00FFFFFFu : 0xFFFFFFFFu),
                    0u)
              << "padding at " << x << "," << y;
        }
    return t;
  }
  // Gives 0xAARRGGBB whatever the texture's format, so results compare directly with Pattern's
  // values. The coordinates must lie inside level 0.
  uint32_t Pixel(Texture* t, int x, int y) {
    Surface* s = t->Level0();
    return DecodePixel(s->GetFormat(), s->Bits() + size_t(y) * s->Pitch() + size_t(x) * BytesPerPixel(s->GetFormat()));
  }
};

// Largest difference over the four channels, alpha included: 0x80FF0000 against 0xFFFF0000 gives
// 127. The casts to int keep the subtraction signed.
int MaxChannelDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return m;
}

}  // namespace

TEST_F(LoaderTest, LosslessFormatsKeepEveryPixelInTheTopLeftCorner) {
  struct Case { const char* name; const char* options; const char* prefix; bool alpha; };
  const char* kDdsPlain = "-define dds:compression=none -define dds:mipmaps=0";
  // `alpha` is false for the files written without an alpha channel; their source pixels are
  // opaque, so the exact comparison still holds.
  const Case cases[] = {
      {"p32.png", "", "PNG32:", true}, {"p24.png", "", "PNG24:", false}, {"p.bmp", "", "BMP3:", false},
      {"p.ppm", "", "PPM:", false},    {"pn.dds", kDdsPlain, "DDS:", true},
      // This ImageMagick marks rows as bottom-up unless told, but writes them
      // top-down: both orientations, said explicitly.
      {"tl.tga", "-orient TopLeft", "TGA:", true}, {"bl.tga", "-flip -orient BottomLeft", "TGA:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pic = Pattern(c.alpha);
    auto file = Convert(pic, 6, 5, c.options, c.prefix, c.name);
    ASSERT_FALSE(file.empty());
    Texture* t = Load(file, D3DFMT_A8R8G8B8, 6, 5, 8, 8);
    ASSERT_NE(t, nullptr);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(Pixel(t, x, y), pic[size_t(y) * 6 + x]) << x << "," << y;
    t->Release();
  }
}

TEST_F(LoaderTest, JpegAndCompressedDdsLoadWithTheirSizes) {
  // Blocks of one colour each, exact in 5-6-5, so block compression keeps them.
  std::vector<uint32_t> pic(16 * 8);
  // The colour changes at x = 8, a boundary of both the 4 x 4 DXT blocks and the 8 x 8 JPEG
  // blocks.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) pic[size_t(y) * 16 + x] = x < 8 ? 0x80FF0000u : 0xFF0000FFu;
  // Files written with alpha off must read back as opaque, hence leftAlpha 0xFF. Only JPEG gets a
  // tolerance, as it is lossy even for flat colours.
  struct Case { const char* name; const char* options; const char* prefix; uint32_t leftAlpha; int tolerance; };
  const Case cases[] = {
      {"b5.dds", "-define dds:compression=dxt5 -define dds:mipmaps=0", "DDS:", 0x80, 0},
      {"b1.dds", "-define dds:compression=dxt1 -define dds:mipmaps=0 -alpha off", "DDS:", 0xFF, 0},
      {"b.jpg", "-alpha off -quality 95", "JPEG:", 0xFF, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = Convert(pic, 16, 8, c.options, c.prefix, c.name);
    ASSERT_FALSE(file.empty());
    ImageInfo info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), file.size(), &info), D3D_OK);
    EXPECT_EQ(info.width, 16u);
    EXPECT_EQ(info.height, 8u);
    // Both sides are already powers of two, so there is no padding.
    Texture* t = Load(file, D3DFMT_A8R8G8B8, 16, 8, 16, 8);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(MaxChannelDiff(Pixel(t, 2, 3), (c.leftAlpha << 24) | 0xFF0000u), c.tolerance);
    EXPECT_LE(MaxChannelDiff(Pixel(t, 13, 4), 0xFF0000FFu), c.tolerance);
    t->Release();
  }
}

TEST_F(LoaderTest, ConvertsToTheRequestedFormatAndHonoursExplicitSizes) {
  auto pic = Pattern(true);
  auto file = Convert(pic, 6, 5, "", "PNG32:", "conv.png");
  ASSERT_FALSE(file.empty());
  for (Format f : {D3DFMT_A4R4G4B4, D3DFMT_A32B32G32R32F, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    SCOPED_TRACE(f);
    Texture* t = Load(file, f, 6, 5, 8, 8);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 30; ++i) {
      uint8_t expect[16];
      // The expected value makes the same round trip through the format, so its loss of precision
      // appears on both sides. 16 bytes hold the largest texel, four 32-bit floats.
      EncodePixel(f, pic[i], expect);
      EXPECT_EQ(Pixel(t, i % 6, i / 6), DecodePixel(f, expect));
    }
    t->Release();
  }
  // Explicit and non-power-of-two sizes; a smaller texture cuts the picture.
  Texture* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), file.size(), D3DX_DEFAULT_NONPOW2, 3, 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
            D3D_OK);
  SurfaceDesc d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.width, 6u);
  EXPECT_EQ(d.height, 3u);
  // The last texel kept, pic[17]; rows 3 and 4 are cut off.
  EXPECT_EQ(Pixel(t, 5, 2), pic[2 * 6 + 5]);
  t->Release();
  // A colour key turns its colour into transparent black.
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), file.size(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0,
                                                D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                D3DX_FILTER_NONE, pic[7], nullptr, nullptr, &t),
            D3D_OK);
  // pic[7], the key, is the pixel at x = 1, y = 1 (1 * 6 + 1); its right neighbour must stay
  // untouched.
  EXPECT_EQ(Pixel(t, 1, 1), 0u);
  EXPECT_EQ(Pixel(t, 2, 1), pic[8]);
  t->Release();
  ASSERT_EQ(D3DXCreateTexture(dev_, 1024, 1024, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t), D3D_OK);
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.width, 1024u);
  EXPECT_EQ(d.format, D3DFMT_A4R4G4B4);
  t->Release();
}

TEST_F(LoaderTest, BrokenPicturesFailWithAReason) {
  auto pic = Pattern(true);
  auto png = Convert(pic, 6, 5, "", "PNG32:", "bad.png");
  auto dds = Convert(pic, 6, 5, "-define dds:compression=none -define dds:mipmaps=0", "DDS:", "bad.dds");
  ASSERT_FALSE(png.empty());
  ASSERT_FALSE(dds.empty());
  std::vector<std::vector<uint8_t>> bad;
  bad.push_back({});
  bad.push_back({'B', 'M', 0, 0});
  bad.push_back(std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));  // truncated data
  bad.push_back(std::vector<uint8_t>(png.begin(), png.begin() + 20));             // truncated header
  auto huge = png;  // IHDR width 100000
  // IHDR's width is big-endian at offset 16, after the 8-byte signature, chunk length and type:
  // 0x000186A0 is 100000.
  huge[16] = 0; huge[17] = 1; huge[18] = 0x86; huge[19] = 0xA0;
  bad.push_back(huge);
  bad.push_back(std::vector<uint8_t>(dds.begin(), dds.end() - 10));  // DDS pixels cut short
  auto ddsHuge = dds;
  // DDS fields are little-endian, so these bytes read 0x00010000.
  ddsHuge[16] = 0; ddsHuge[17] = 0; ddsHuge[18] = 1; ddsHuge[19] = 0;  // width 65536
  bad.push_back(ddsHuge);
  auto ddsFourCC = dds;
  // Flag 4 in the pixel format says that the four-character code at offset 84 applies.
  ddsFourCC[80] = 4;
  std::memcpy(&ddsFourCC[84], "ATI2", 4);
  bad.push_back(ddsFourCC);
  bad.push_back(std::vector<uint8_t>(100, 0xAB));  // no known picture at all
  // A Huffman table whose code counts add up past 256 (the decoder would
  // write past its table).
  bad.push_back({0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x13, 0x00, 0xFE, 0x24, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // A TGA header claiming 6168 x 6168 pixels in a 90-byte file.
  std::vector<uint8_t> tga(90, 0x18);
  // The 0x18 fill supplies the remaining header fields: each 16-bit size reads 0x1818 = 6168, and
  // the depth is 24 bits.
  tga[0] = 0; tga[1] = 0; tga[2] = 10;  // run-length true colour
  bad.push_back(tga);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    // A non-null marker, never dereferenced, so the null check below proves that the loader clears
    // the output on failure.
    Texture* t = reinterpret_cast<Texture*>(1);
    HResult hr = D3DXCreateTextureFromFileInMemoryEx(dev_, bad[i].data(), bad[i].size(), D3DX_DEFAULT, D3DX_DEFAULT,
                                                     1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                                                     D3DX_FILTER_NONE, 0, nullptr, nullptr, &t);
    // Only the empty input may be refused as an invalid call instead of as bad data, and it alone
    // needs no error text.
    EXPECT_TRUE(hr == D3DXERR_INVALIDDATA || (bad[i].empty() && hr == D3DERR_INVALIDCALL)) << std::hex << hr;
    EXPECT_EQ(t, nullptr);
    if (!bad[i].empty()) {
      EXPECT_FALSE(LastImageError().empty());
    }
  }
}
