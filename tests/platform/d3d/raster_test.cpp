/*
 * Draws small scenes through the device and compares the back buffer, depth and stencil contents
 * with values worked out independently: by hand, by plain double arithmetic, or by a second way of
 * drawing the same thing. The fixture starts each raster test with a cleared 800 x 600 target,
 * lighting off and screen-space vertices, and a test sets whatever else it needs before drawing.
 * State set for one case stays in force for the next within a test, so the order of the calls
 * matters. Two tests look at state blocks instead of pixels, and one runs on the bare device to
 * read its default states.
 */
#include <cmath>
#include <random>

#include "platform/d3d/pipeline.h"
#include "raster_fixture.h"

using namespace d3d;
using namespace d3dtest;

namespace {

// Clamps to 0..255 and rounds halves up, so 127.5 gives 128 and -3 gives 0. The expected colours
// below depend on this rounding.
uint32_t Round255(double v) { return v <= 0 ? 0 : v >= 255 ? 255 : uint32_t(std::floor(v + 0.5)); }
// The shift selects the channel of an ARGB value: 0 is blue, 8 green, 16 red and 24 alpha.
uint32_t Ch(uint32_t c, int sh) { return (c >> sh) & 0xFF; }

// The reference bilinear sample: clamp addressing, texel centres at i + 0.5.
uint32_t Bilinear(const std::vector<uint32_t>& tex, int w, int h, double u, double v) {
  // Subtracting 0.5 puts texel centres on whole numbers. With w = 16, u = 0.5 / 16 gives x = 0,
  // texel 0 alone, while u = 1 / 16 gives x = 0.5, an equal mix of texels 0 and 1.
  const double x = u * w - 0.5, y = v * h - 0.5;
  // floor, not a plain cast, because x can be negative: u = 0 gives x = -0.5, which must become
  // texel -1 with fx = 0.5. A cast would give texel 0 and a negative weight.
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int xx, int yy) {
    // Clamping each neighbour separately makes a sample beyond the edge mix the edge texel with
    // itself, so it returns that texel's colour.
    xx = std::clamp(xx, 0, w - 1);
    yy = std::clamp(yy, 0, h - 1);
    return tex[size_t(yy) * w + xx];
  };
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const double top = Ch(at(x0, y0), sh) * (1 - fx) + Ch(at(x0 + 1, y0), sh) * fx;
    const double bot = Ch(at(x0, y0 + 1), sh) * (1 - fx) + Ch(at(x0 + 1, y0 + 1), sh) * fx;
    out |= Round255(top * (1 - fy) + bot * fy) << sh;
  }
  return out;
}

}  // namespace

// With one texel per pixel, the linear filter must give the same exact texels as the point filter,
// because each sample falls on a texel centre and the neighbours weigh nothing.
TEST_F(RasterTest, OneToOneQuadReproducesTexelsWithBothFilters) {
  const int w = 37, h = 23;  // odd sizes, not powers of two
  std::vector<uint32_t> texels(size_t(w) * h);
  // Alpha is forced to 255 because an X8R8G8B8 texture reads back as opaque. That way one expected
  // table serves both formats.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) texels[size_t(y) * w + x] = Hash(x + 1, y + 1) | 0xFF000000u;
  for (Format fmt : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
    // The picture fills only the 37 x 23 corner of a 64 x 32 texture. The rest is 0, so a sample
    // that strays past the picture's edge shows up as a wrong colour.
    Texture* t = MakeTexture(64, 32, fmt, [&](int x, int y) { return x < w && y < h ? texels[size_t(y) * w + x] : 0u; });
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
      SCOPED_TRACE(testing::Message() << "format " << fmt << " filter " << filter);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1, 0);
      TexturedStates(t, filter);
      // The engine's convention: corners on integer pixels (which are pixel
      // centres), texture coordinates of the texel centres there.
      Quad(100, 50, 100 + w, 50 + h, 0xFFFFFFFF, 0.5f / 64, 0.5f / 32, (w + 0.5f) / 64, (h + 0.5f) / 32);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Px(100 + x, 50 + y), texels[size_t(y) * w + x]) << x << "," << y;
      // Catches an extra row or column: the loop above looks only inside the quad, while this
      // demands exactly 37 * 23 = 851 changed pixels on the whole target.
      EXPECT_EQ(CountNot(0xFF000000u), w * h);
    }
  }
}

// Blends hashed texels of varying alpha over a hashed background and expects the exactly rounded
// result, with no tolerance.
TEST_F(RasterTest, OneToOneAlphaBlendMatchesTheBlendEquation) {
  Texture* t = MakeTexture(32, 32, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(x, y); });
  // The background must be in place before the draw, as blending reads it. The expected value
  // below recomputes the same hash instead of reading the pixel back.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x) SetPx(10 + x, 10 + y, Hash(x + 99, y) | 0xFF000000u);
  TexturedStates(t, D3DTEXF_LINEAR);
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // The coordinates run from texel centre to texel centre, so the linear filter returns the texels
  // unchanged and only the blending is measured.
  Quad(10, 10, 42, 42, 0xFFFFFFFF, 0.5f / 32, 0.5f / 32, 32.5f / 32, 32.5f / 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t s = Hash(x, y), d = Hash(x + 99, y) | 0xFF000000u, a = s >> 24;
      uint32_t expect = 0;
      // All four channels use the same factors, alpha included. With a = 128, a source channel of
      // 200 over 100 gives (200 * 128 + 100 * 127) / 255 = 150.2, so 150; the alpha itself becomes
      // (128 * 128 + 255 * 127) / 255 = 191.25, so 191.
      for (int sh = 0; sh < 32; sh += 8) expect |= Round255((Ch(s, sh) * a + Ch(d, sh) * (255.0 - a)) / 255.0) << sh;
      ASSERT_EQ(Px(10 + x, 10 + y), expect) << x << "," << y;
    }
}

// Runs BlendSpan and BlendSpanScalar on the same random spans, without drawing anything, and
// requires identical results. The fixed seed makes a failure repeatable.
TEST_F(RasterTest, BlendLoopsAgreeWithTheScalarReference) {
  std::mt19937 rng(5);
  const uint32_t pairs[][3] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD},
                               {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD},
                               {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD}};
  for (const auto& p : pairs) {
    FragmentSetup f;
    f.blend = true;
    f.srcBlend = p[0];
    f.destBlend = p[1];
    f.blendOp = p[2];
    for (int round = 0; round < 50; ++round) {
      // Lengths from 1 to 64 take in spans that are not a multiple of any vector width, so the
      // leftover pixels at the end are compared too.
      const int n = 1 + int(rng() % 64);
      uint32_t color[64], d1[64], d2[64];
      uint8_t mask[64];
      for (int i = 0; i < n; ++i) {
        // Favours the two ends of the alpha range: a quarter of the pixels are opaque, three
        // sixteenths fully transparent, and the rest have a random alpha.
        const uint32_t a = rng() % 4 == 0 ? 0xFF000000u : rng() % 4 == 0 ? 0 : (rng() & 0xFF000000u);
        color[i] = (rng() & 0x00FFFFFFu) | a;
        // Both destinations must start out equal, since the blend reads them as well as writing
        // them.
        d1[i] = d2[i] = rng();
        mask[i] = rng() % 5 != 0;
      }
      // Odd rounds pass a mask with about one entry in five set to 0; even rounds pass null, so
      // the call without a mask is compared as well.
      const bool useMask = round % 2;
      BlendSpan(f, color, useMask ? mask : nullptr, n, d1);
      BlendSpanScalar(f, color, useMask ? mask : nullptr, n, d2);
      // Each pixel in the span is compared, masked ones included, so a stray write under the mask
      // fails here.
      for (int i = 0; i < n; ++i) ASSERT_EQ(d1[i], d2[i]) << "pair " << p[0] << "/" << p[1] << " pixel " << i;
    }
  }
}

// Draws a textured square turned by half a radian, then maps each pixel back to the square's own
// axes and samples the texture there in double precision.
TEST_F(RasterTest, RotatedScaledQuadMatchesAPerPixelReference) {
  const int tw = 16, th = 16;
  std::vector<uint32_t> texels(tw * th);
  // Opaque texels can never equal the cleared value 0, so a pixel that was drawn is always told
  // apart from one that was not.
  for (int i = 0; i < tw * th; ++i) texels[i] = Hash(i, 7) | 0xFF000000u;
  Texture* t = MakeTexture(tw, th, D3DFMT_A8R8G8B8, [&](int x, int y) { return texels[size_t(y) * tw + x]; });
  for (uint32_t filter : {D3DTEXF_LINEAR, D3DTEXF_POINT}) {
    SCOPED_TRACE(filter);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    TexturedStates(t, filter);
    // 3x scale, rotated by 0.5 rad about (300, 250).
    const double c = std::cos(0.5), s = std::sin(0.5), half = 24.0;
    double px[4], py[4];
    const double corners[4][2] = {{-half, -half}, {half, -half}, {-half, half}, {half, half}};
    for (int i = 0; i < 4; ++i) {
      // Rotates the corner by the angle and then moves it to the centre. The pixel loop below
      // undoes this with the transposed rotation, so a change to one needs the same change to the
      // other.
      px[i] = 300 + corners[i][0] * c - corners[i][1] * s;
      py[i] = 250 + corners[i][0] * s + corners[i][1] * c;
    }
    TLVertex v[4];
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {float(px[i]), float(py[i]), 0, 1, 0xFFFFFFFF, 0, uv[i][0], uv[i][1]};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
    int compared = 0;
    // The square's half diagonal is 24 * sqrt(2), about 34 pixels, so this 100 x 100 window around
    // (300, 250) holds all of it with room to spare.
    for (int y = 200; y < 300; ++y)
      for (int x = 250; x < 350; ++x) {
        // Inverse of the placement: the quad's own coordinates of the pixel.
        const double dx = x - 300, dy = y - 250;
        const double qx = dx * c + dy * s, qy = -dx * s + dy * c;
        // Maps -24..24 to 0..1: qx = 0 gives u = 0.5, the middle of the texture, and qx = -24
        // gives u = 0.
        const double u = (qx + half) / (2 * half), vv = (qy + half) / (2 * half);
        // Pixels within one unit of an edge are neither inside nor outside and go unchecked,
        // because float corners make the coverage there uncertain against this double reference.
        const bool inside = qx > -half + 1 && qx < half - 1 && qy > -half + 1 && qy < half - 1;
        const bool outside = std::fabs(qx) > half + 1 || std::fabs(qy) > half + 1;
        if (outside) {
          ASSERT_EQ(Px(x, y), 0u) << x << "," << y;
          continue;
        }
        if (!inside) continue;
        uint32_t expect;
        if (filter == D3DTEXF_LINEAR) {
          expect = Bilinear(texels, tw, th, u, vv);
        } else {
          const double fu = u * tw, fv = vv * th;
          // On a border between two texels the smallest rounding error decides which one is
          // picked, so such pixels are skipped. The centre pixel is one: u = 0.5 gives fu = 8.
          if (std::fabs(fu - std::round(fu)) < 1e-3 || std::fabs(fv - std::round(fv)) < 1e-3) continue;
          expect = texels[size_t(std::clamp(int(fv), 0, th - 1)) * tw + std::clamp(int(fu), 0, tw - 1)];
        }
        // Linear filtering may differ by one step per channel through rounding, but a point sample
        // has to be the very texel.
        ASSERT_LE(MaxDiff(Px(x, y), expect), filter == D3DTEXF_LINEAR ? 1 : 0) << x << "," << y;
        ++compared;
      }
    // Guards against the skips above emptying the comparison. The checked interior is 46 x 46
    // units, about 2100 pixels, so 1500 leaves room for those on texel borders.
    EXPECT_GT(compared, 1500);
  }
}

TEST_F(RasterTest, FillRuleCoversSharedEdgesOnce) {
  // Additive blending shows any pixel drawn twice.
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Source and destination are added at full weight, so a pixel hit once holds 0x01010101 and one
  // hit twice 0x02020202. This needs a target cleared to 0.
  dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // Culling is off so that the winding of the fan cannot hide triangles.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  const uint32_t one = 0x01010101;
  // Pixels 10 to 19 are covered in both directions. The left and top edges belong to the quad and
  // the right and bottom ones do not, which is what lets neighbours meet without overlapping.
  Quad(10, 10, 20, 20, one);  // integer corners: exactly 10 x 10 pixels
  EXPECT_EQ(Px(10, 10), one);
  EXPECT_EQ(Px(19, 19), one);
  EXPECT_EQ(Px(20, 15), 0u);
  EXPECT_EQ(Px(15, 20), 0u);
  EXPECT_EQ(CountNot(0), 100);
  // A fan of thin triangles around a fractional centre, and fractional quads
  // that meet: every covered pixel once.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  std::vector<TLVertex> fan;
  fan.push_back({200.37f, 150.61f, 0, 1, one, 0, 0, 0});
  // 25 rim points, the last at the same angle as the first, close the disk. With the centre that
  // makes 26 vertices for 24 triangles.
  for (int i = 0; i <= 24; ++i) {
    const double a = i * 2 * M_PI / 24;
    fan.push_back({float(200.37 + 40.3 * std::cos(a)), float(150.61 + 40.3 * std::sin(a)), 0, 1, one, 0, 0, 0});
  }
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 24, fan.data(), sizeof(TLVertex)), D3D_OK);
  // Pixel centres lie on whole numbers, so x from 300.5 to 310.5 covers 301..310 and the next quad
  // covers 311..320. In y the upper two cover 101..110 and the lower one 111..120.
  Quad(300.5f, 100.25f, 310.5f, 110.75f, one);
  Quad(310.5f, 100.25f, 320.25f, 110.75f, one);
  Quad(300.5f, 110.75f, 320.25f, 120.5f, one);
  int covered = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint32_t p = Px(x, y);
      // Tests for both values at once: a gap inside a shape is left to the count below, while any
      // sum other than one layer stops here.
      ASSERT_TRUE(p == 0 || p == one) << x << "," << y << " drawn twice";
      covered += p == one;
    }
  // The disk has about pi r^2 pixels; the quads 20 x 20 (x 301..320, y 101..120).
  EXPECT_NEAR(covered - 400, M_PI * 40.3 * 40.3, 150);
  // The remaining probes fix the outer border of the three quads: the first and last covered
  // column and row, and the uncovered pixels just beyond them.
  EXPECT_EQ(Px(301, 101), one);
  EXPECT_EQ(Px(300, 101), 0u);
  EXPECT_EQ(Px(320, 101), one);
  EXPECT_EQ(Px(321, 101), 0u);
  EXPECT_EQ(Px(301, 100), 0u);
  EXPECT_EQ(Px(301, 120), one);
  EXPECT_EQ(Px(301, 121), 0u);
}

TEST_F(RasterTest, CullingFollowsWindingAndStripsAlternate) {
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Clockwise as seen on screen, where y grows downwards: right along the top, then to the lower
  // left. Swapping the last two vertices gives the other winding with the same area.
  const TLVertex cw[3] = {{10, 10, 0, 1, 0xFFFFFFFF, 0, 0, 0}, {30, 10, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                          {10, 30, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
  const TLVertex ccw[3] = {cw[0], cw[2], cw[1]};
  struct Case { uint32_t cull; bool drawsCw, drawsCcw; };
  // The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise
  // triangle.
  const Case cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cull);
    dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
    EXPECT_EQ(CountNot(0) > 0, c.drawsCw);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
    EXPECT_EQ(CountNot(0) > 0, c.drawsCcw);
  }
  // Under the default culling a strip keeps its first triangle's facing for
  // all: a quad strip is drawn whole, a mirrored one not at all.
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  Quad(100, 100, 120, 110, 0xFFFFFFFF);
  // The strip's second triangle runs top right, bottom left, bottom right, which is
  // counterclockwise as listed. Unless the facing test flips for odd triangles, only about half of
  // the 20 x 10 pixels would appear.
  EXPECT_EQ(CountNot(0), 200);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  Quad(120, 100, 100, 110, 0xFFFFFFFF);  // mirrored in x
  // Here the first triangle is counterclockwise and the flip makes the second count the same, so
  // both are culled.
  EXPECT_EQ(CountNot(0), 0);
}

// A chain of quads over the same pixels, each relying on the depth the earlier ones left behind,
// so the steps cannot be reordered.
TEST_F(RasterTest, DepthTestAndWrite) {
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Passes against the cleared depth of 1 and leaves 0.5 for the next two quads to be compared
  // with.
  Quad(10, 10, 20, 20, 0xFFFF0000, 0, 0, 1, 1, 0.5f);
  Quad(10, 10, 20, 20, 0xFF00FF00, 0, 0, 1, 1, 0.7f);  // behind: hidden
  EXPECT_EQ(Px(15, 15), 0xFFFF0000u);
  Quad(10, 10, 20, 20, 0xFF0000FF, 0, 0, 1, 1, 0.5f);  // equal passes LESSEQUAL
  EXPECT_EQ(Px(15, 15), 0xFF0000FFu);
  // With writes off, the nearer quad at 0.2 must change the colour but not the stored depth.
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, 0);
  Quad(10, 10, 20, 20, 0xFFFFFF00, 0, 0, 1, 1, 0.2f);  // drawn, depth kept at 0.5
  EXPECT_EQ(Px(15, 15), 0xFFFFFF00u);
  dev_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
  // Proves that the 0.2 was not stored: 0.4 passes against 0.5 but would fail against 0.2.
  Quad(10, 10, 20, 20, 0xFF00FFFF, 0, 0, 1, 1, 0.4f);
  EXPECT_EQ(Px(15, 15), 0xFF00FFFFu);
  // Depth is held one float per pixel, row after row, 800 to a row. This is the 0.4 of the quad
  // just drawn.
  EXPECT_FLOAT_EQ(dev_->DepthStencil().depth[15 * 800 + 15], 0.4f);
  dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
  // 0.3 is nearer than the stored 0.4, so it would pass LESSEQUAL; under GREATER it must be
  // rejected and the previous colour stays.
  Quad(10, 10, 20, 20, 0xFF123456, 0, 0, 1, 1, 0.3f);
  EXPECT_EQ(Px(15, 15), 0xFF00FFFFu);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  Quad(10, 10, 20, 20, 0xFF654321, 0, 0, 1, 1, 0.9f);
  EXPECT_EQ(Px(15, 15), 0xFF654321u);
}

// Checks the stencil in three parts: which comparisons pass, what each operation writes on each of
// the three outcomes, and how the read and write masks limit both. Depth is off except where a
// depth failure is wanted.
TEST_F(RasterTest, StencilCompareFunctionsAndOperations) {
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  dev_->SetRenderState(D3DRS_STENCILENABLE, 1);
  auto stencilAt = [&](int x, int y) { return dev_->DepthStencil().stencil[size_t(y) * 800 + x]; };
  // Compare functions: ref 5 against stored 3, 5 and 7.
  struct Cmp { uint32_t func; bool lt, eq, gt; };  // ref < stored, ref == stored, ref > stored
  // The reference is the left operand: LESS passes when ref < stored, so 5 passes against 7 and
  // fails against 3.
  const Cmp cmps[] = {{D3DCMP_NEVER, false, false, false},   {D3DCMP_LESS, true, false, false},
                      {D3DCMP_EQUAL, false, true, false},    {D3DCMP_LESSEQUAL, true, true, false},
                      {D3DCMP_GREATER, false, false, true},  {D3DCMP_NOTEQUAL, true, false, true},
                      {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true}};
  for (const Cmp& c : cmps) {
    for (uint32_t stored : {7u, 5u, 3u}) {
      SCOPED_TRACE(testing::Message() << "func " << c.func << " stored " << stored);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0, 1, stored);
      dev_->SetRenderState(D3DRS_STENCILFUNC, c.func);
      dev_->SetRenderState(D3DRS_STENCILREF, 5);
      Quad(0, 0, 4, 4, 0xFFFFFFFF);
      // Picks the column from the stored value: 7 means the reference 5 is less, 5 equal and 3
      // greater.
      const bool expect = stored == 7 ? c.lt : stored == 5 ? c.eq : c.gt;
      EXPECT_EQ(Px(1, 1) != 0, expect);
    }
  }
  // Operations on pass (func ALWAYS), on fail (NEVER) and on depth fail.
  struct Op { uint32_t op; uint8_t stored, expect; };
  // REPLACE writes the reference, 9. The SAT forms stop at 255 and 0 where INCR and DECR wrap
  // round to the other end, and INVERT turns 3 into 255 - 3 = 252.
  const Op ops[] = {{D3DSTENCILOP_KEEP, 3, 3},     {D3DSTENCILOP_ZERO, 3, 0},    {D3DSTENCILOP_REPLACE, 3, 9},
                    {D3DSTENCILOP_INCRSAT, 3, 4},  {D3DSTENCILOP_INCRSAT, 255, 255},
                    {D3DSTENCILOP_DECRSAT, 3, 2},  {D3DSTENCILOP_DECRSAT, 0, 0},
                    {D3DSTENCILOP_INVERT, 3, 252}, {D3DSTENCILOP_INCR, 255, 0},  {D3DSTENCILOP_DECR, 0, 255}};
  // 0 tries the operation on pass, 1 on stencil failure, 2 on depth failure. The other two
  // outcomes are set to KEEP, so applying the wrong one leaves the stored value alone and is
  // noticed wherever the operation should change it.
  for (int where = 0; where < 3; ++where) {
    for (const Op& o : ops) {
      SCOPED_TRACE(testing::Message() << "where " << where << " op " << o.op << " stored " << int(o.stored));
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0, 0.5f, o.stored);
      dev_->SetRenderState(D3DRS_STENCILREF, 9);
      dev_->SetRenderState(D3DRS_STENCILFAIL, where == 1 ? o.op : D3DSTENCILOP_KEEP);
      dev_->SetRenderState(D3DRS_STENCILZFAIL, where == 2 ? o.op : D3DSTENCILOP_KEEP);
      dev_->SetRenderState(D3DRS_STENCILPASS, where == 0 ? o.op : D3DSTENCILOP_KEEP);
      dev_->SetRenderState(D3DRS_STENCILFUNC, where == 1 ? D3DCMP_NEVER : D3DCMP_ALWAYS);
      // Depth testing is on only for the depth failure case, where the quad at 0.9 loses to the
      // cleared 0.5. In the other cases the same quad must not be stopped by depth.
      dev_->SetRenderState(D3DRS_ZENABLE, where == 2 ? D3DZB_TRUE : D3DZB_FALSE);
      Quad(0, 0, 4, 4, 0xFFFFFFFF, 0, 0, 1, 1, 0.9f);  // fails a depth of 0.5
      EXPECT_EQ(stencilAt(1, 1), o.expect);
      EXPECT_EQ(stencilAt(5, 5), o.stored) << "outside the quad";
      // Colour appears only when both tests pass; a failure of either may change the stencil but
      // must leave the pixel at 0.
      EXPECT_EQ(Px(1, 1) != 0, where == 0);
    }
  }
  // Read and write masks.
  dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1, 0x35);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev_->SetRenderState(D3DRS_STENCILREF, 0x05);
  // Only the low four bits are compared: 0x35 & 0x0F is 5 and equals the reference 0x05, so the
  // quad passes. Without the mask 0x35 would differ from 0x05.
  dev_->SetRenderState(D3DRS_STENCILMASK, 0x0F);
  dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INVERT);
  // Inverting 0x35 gives 0xCA. The write mask lets just the high four bits through, so C is taken
  // from the new value and 5 kept from the old: 0xC5.
  dev_->SetRenderState(D3DRS_STENCILWRITEMASK, 0xF0);
  Quad(0, 0, 4, 4, 0xFFFFFFFF);
  EXPECT_EQ(stencilAt(1, 1), 0xC5);
}

// Sits right at the threshold: alpha 7 against a reference of 8 is dropped and 8 is kept, then
// with GREATER and a reference of 0, alpha 0 is dropped and 1 kept.
TEST_F(RasterTest, AlphaTestKeepsOnlyPassingTexels) {
  Texture* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x == 0 ? 0x07FFFFFFu : 0x08FFFFFFu; });
  TexturedStates(t, D3DTEXF_POINT);
  dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  dev_->SetRenderState(D3DRS_ALPHAREF, 8);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  Quad(0, 0, 2, 1, 0xFFFFFFFF);
  // A rejected pixel keeps the cleared value. Blending is not enabled here, so a kept texel
  // arrives unchanged, with its small alpha.
  EXPECT_EQ(Px(0, 0), 0u);
  EXPECT_EQ(Px(1, 0), 0x08FFFFFFu);
  dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  dev_->SetRenderState(D3DRS_ALPHAREF, 0);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  Texture* z = MakeTexture(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x == 0 ? 0x00FFFFFFu : 0x01FFFFFFu; });
  TexturedStates(z, D3DTEXF_POINT);
  Quad(0, 0, 2, 1, 0xFFFFFFFF);
  EXPECT_EQ(Px(0, 0), 0u);
  EXPECT_EQ(Px(1, 0), 0x01FFFFFFu);
}

TEST_F(RasterTest, TextureStageCombinations) {
  // T is the texel, D the vertex diffuse and F the texture factor. Only the alpha of F, 0x40 or
  // 64, is used as a blend weight; its colour is black.
  const uint32_t T = 0x80C04020, D = 0x60FF8010, F = 0x40000000;
  auto mul = [](uint32_t a, uint32_t b) { return Round255(a * b / 255.0); };
  // Applies fn to each channel and packs the results. fn must return 0..255, or it spills into the
  // next channel; the shift is passed along for functions that treat alpha differently.
  auto each = [](uint32_t a, uint32_t b, auto fn) {
    uint32_t r = 0;
    for (int sh = 0; sh < 32; sh += 8) r |= fn(Ch(a, sh), Ch(b, sh), sh) << sh;
    return r;
  };
  // Weighs the texel by 64 / 255 and the diffuse by the rest. For red, (192 * 64 + 255 * 191) /
  // 255 = 239.2, so 239. The alpha byte computed here is meaningless and masked off below.
  const uint32_t spriteRgb = each(T, D, [&](uint32_t t, uint32_t d, int) {
    return Round255((t * (F >> 24) + d * (255.0 - (F >> 24))) / 255.0);
  });
  // The alpha is the product of the two: 0x80 * 0x60 / 255 = 48.2, so 0x30. Together with the
  // colour this makes 0x30EF7014.
  const uint32_t sprite = (spriteRgb & 0xFFFFFF) | mul(T >> 24, D >> 24) << 24;
  // The c fields set the colour and the a fields the alpha, each as operation, first and second
  // argument; the digit before op is the stage. With bind false no texture is set for the draw.
  struct Case {
    const char* name;
    uint32_t c0op, c0a1, c0a2, a0op, a0a1, a0a2, c1op, c1a1, c1a2, a1op, a1a1, a1a2;
    bool bind;
    Format fmt;
    uint32_t expect;
  };
  const uint32_t kD = D3DTOP_DISABLE;
  // The less obvious rows: "subtract" complements the colour in stage 1 but passes alpha through;
  // "no texture bound" expects the plain diffuse although stage 0 asks for the texture; "a4 texel"
  // keeps the upper four bits of a channel and repeats them, so 0xC0 comes back as 0xCC; the last
  // row adds alphas, 0x80 + 0x60 = 0xE0.
  const Case cases[] = {
      {"sprite", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT,
       kD, 0, 0, kD, 0, 0, true, D3DFMT_A8R8G8B8, sprite},
      {"subtract", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
       D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_COMPLEMENT, D3DTOP_SELECTARG2,
       D3DTA_TEXTURE, D3DTA_CURRENT, true, D3DFMT_A8R8G8B8, (~sprite & 0xFFFFFF) | (sprite & 0xFF000000)},
      {"disabled", kD, 0, 0, kD, 0, 0, kD, 0, 0, kD, 0, 0, true, D3DFMT_A8R8G8B8, D},
      {"colour complement", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_COMPLEMENT, D3DTOP_SELECTARG2,
       D3DTA_TEXTURE, D3DTA_CURRENT, kD, 0, 0, kD, 0, 0, false, D3DFMT_A8R8G8B8,
       (~D & 0xFFFFFF) | (D & 0xFF000000)},
      {"glyph", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, kD, 0, 0,
       kD, 0, 0, true, D3DFMT_A8R8G8B8, each(T, D, [&](uint32_t t, uint32_t d, int) { return mul(t, d); })},
      {"no texture bound", D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE,
       D3DTA_CURRENT, kD, 0, 0, kD, 0, 0, false, D3DFMT_A8R8G8B8, D},
      {"x8 alpha", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, kD, 0, 0, kD, 0, 0, true,
       D3DFMT_X8R8G8B8, T | 0xFF000000u},
      {"a4 texel", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, kD, 0, 0, kD, 0, 0, true,
       D3DFMT_A4R4G4B4, 0x88CC4422},
      {"float texel", D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, 0, kD, 0, 0, kD, 0, 0,
       true, D3DFMT_A32B32G32R32F, T},
      {"blend by texture alpha", D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1,
       D3DTA_DIFFUSE, 0, kD, 0, 0, kD, 0, 0, true, D3DFMT_A8R8G8B8,
       (each(T, D, [&](uint32_t t, uint32_t d, int) { return Round255((t * (T >> 24) + d * (255.0 - (T >> 24))) / 255.0); }) &
        0xFFFFFF) | (D & 0xFF000000)},
      {"blend by diffuse alpha", D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_ADD, D3DTA_TEXTURE,
       D3DTA_DIFFUSE, kD, 0, 0, kD, 0, 0, true, D3DFMT_A8R8G8B8,
       (each(T, F, [&](uint32_t t, uint32_t f, int) { return Round255((t * (D >> 24) + f * (255.0 - (D >> 24))) / 255.0); }) &
        0xFFFFFF) | std::min(255u, (T >> 24) + (D >> 24)) << 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The texture is one flat colour, so neither the filter nor the coordinates can affect the
    // result.
    Texture* t = MakeTexture(4, 4, c.fmt, [&](int, int) { return T; });
    dev_->SetTexture(0, c.bind ? t : nullptr);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, F);
    // The columns must stay in the order in which the loop below hands them to the device.
    const uint32_t st[2][6] = {{c.c0op, c.c0a1, c.c0a2, c.a0op, c.a0a1, c.a0a2},
                               {c.c1op, c.c1a1, c.c1a2, c.a1op, c.a1a1, c.a1a2}};
    // Both stages are written in full for each case; otherwise stage 1 of "subtract" would remain
    // active in the rows after it.
    for (int k = 0; k < 2; ++k) {
      dev_->SetTextureStageState(k, D3DTSS_COLOROP, st[k][0]);
      dev_->SetTextureStageState(k, D3DTSS_COLORARG1, st[k][1]);
      dev_->SetTextureStageState(k, D3DTSS_COLORARG2, st[k][2]);
      dev_->SetTextureStageState(k, D3DTSS_ALPHAOP, st[k][3]);
      dev_->SetTextureStageState(k, D3DTSS_ALPHAARG1, st[k][4]);
      dev_->SetTextureStageState(k, D3DTSS_ALPHAARG2, st[k][5]);
    }
    Quad(0, 0, 4, 4, D);
    EXPECT_EQ(Px(1, 1), c.expect) << std::hex << Px(1, 1) << " vs " << c.expect;
  }
}

// Captures a block, overwrites the device states, applies the block and then checks that exactly
// the states it holds came back.
TEST_F(RasterTest, PixelStateBlockCapturesPixelStatesOnly) {
  Texture* t = MakeTexture(4, 4, D3DFMT_A8R8G8B8, [](int, int) { return 0u; });
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  StateBlock* b = nullptr;
  ASSERT_EQ(dev_->CreateStateBlock(D3DSBT_PIXELSTATE, &b), D3D_OK);
  ASSERT_EQ(b->Capture(), D3D_OK);
  // A copy, not a reference, because it has to keep the values through the scrambling. The
  // reference taken after Apply reads the live state instead.
  const DeviceState before = dev_->State();
  // Scramble every pixel state and some that are not.
  for (int s = 0; s < kRenderStateCount; ++s) dev_->SetRenderState(RenderState(s), 0x5A5A + s);
  // Stage and sampler states are numbered from 1, so index 0 is left out, here and in the
  // comparison below.
  for (int k = 0; k < kStageCount; ++k) {
    for (int s = 1; s < kStageStateCount; ++s) dev_->SetTextureStageState(k, TextureStageState(s), 77);
    for (int s = 1; s < kSamplerStateCount; ++s) dev_->SetSamplerState(k, SamplerState(s), 66);
  }
  dev_->SetTexture(0, t);
  ASSERT_EQ(b->Apply(), D3D_OK);
  const DeviceState& after = dev_->State();
  const StateMask& held = b->Held();
  // Each render state was scrambled to its own value, 0x5A5A + s, so a state that is not held must
  // still show that number. This catches both a missed restore and one too many.
  for (int s = 0; s < kRenderStateCount; ++s)
    EXPECT_EQ(after.render[s], held.render[s] ? before.render[s] : 0x5A5Au + s) << "render state " << s;
  // The mask decides what the loop above expects, so a few members are pinned down here; with an
  // empty mask that loop would pass without any state being restored.
  EXPECT_TRUE(held.render[D3DRS_ZENABLE] && held.render[D3DRS_ALPHAREF] && held.render[D3DRS_TEXTUREFACTOR]);
  EXPECT_FALSE(held.render[D3DRS_LIGHTING] || held.render[D3DRS_CULLMODE] || held.render[D3DRS_AMBIENT]);
  for (int k = 0; k < kStageCount; ++k)
    for (int s = 1; s < kSamplerStateCount; ++s) EXPECT_EQ(after.sampler[k][s], before.sampler[k][s]);
  EXPECT_EQ(after.stage[0][D3DTSS_COLOROP], uint32_t(D3DTOP_SELECTARG2));
  EXPECT_EQ(after.texture[0], t) << "texture bindings are not pixel state";
  // A count of 0 shows that the test held the last reference to the block.
  EXPECT_EQ(b->Release(), 0u);
  dev_->SetTexture(0, nullptr);
}

// Between BeginStateBlock and EndStateBlock the setters fill the block instead of the device. The
// block then covers those states alone, in Apply as well as in Capture.
TEST_F(RasterTest, RecordedBlockHoldsOnlyWhatWasRecorded) {
  Texture* t = MakeTexture(4, 4, D3DFMT_A8R8G8B8, [](int, int) { return 0u; });
  // A value known before recording, so the check after it can tell 1, untouched, from the recorded
  // 8.
  dev_->SetRenderState(D3DRS_ALPHAREF, 1);
  ASSERT_EQ(dev_->BeginStateBlock(), D3D_OK);
  dev_->SetRenderState(D3DRS_ALPHAREF, 8);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->SetTexture(0, t);
  dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  StateBlock* b = nullptr;
  // The zero count, the pointer and the stride are mere fillers, since the draw has to be refused
  // while recording is under way.
  EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, &b, 4), D3DERR_INVALIDCALL) << "no drawing while recording";
  ASSERT_EQ(dev_->EndStateBlock(&b), D3D_OK);
  uint32_t v;
  dev_->GetRenderState(D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 1u) << "recording does not change the device";
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  ASSERT_EQ(b->Apply(), D3D_OK);
  // A reference to the device's live state, so the expectations further down see the effect of
  // later calls without fetching it again.
  const DeviceState& s = dev_->State();
  EXPECT_EQ(s.render[D3DRS_ALPHAREF], 8u);
  EXPECT_EQ(s.render[D3DRS_CULLMODE], uint32_t(D3DCULL_NONE));
  EXPECT_EQ(s.texture[0], t);
  EXPECT_EQ(s.render[D3DRS_SRCBLEND], uint32_t(D3DBLEND_DESTCOLOR)) << "not recorded, so not applied";
  // Capture refreshes the recorded states only; apply brings back exactly them.
  dev_->SetRenderState(D3DRS_ALPHAREF, 9);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev_->SetTexture(0, nullptr);
  // Replaces the recorded values with the current ones: 9, CW and no texture. The states are then
  // changed once more, so only a proper Apply can bring these back.
  ASSERT_EQ(b->Capture(), D3D_OK);
  dev_->SetRenderState(D3DRS_ALPHAREF, 2);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  dev_->SetTexture(0, t);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  b->Apply();
  EXPECT_EQ(s.render[D3DRS_ALPHAREF], 9u);
  EXPECT_EQ(s.render[D3DRS_CULLMODE], uint32_t(D3DCULL_CW));
  // An empty texture slot is a captured value like any other, so Apply must unbind t.
  EXPECT_EQ(s.texture[0], nullptr);
  EXPECT_EQ(s.render[D3DRS_SRCBLEND], uint32_t(D3DBLEND_ONE));
  // A texture released while a block holds it is dropped from the block.
  dev_->SetTexture(0, t);
  b->Capture();
  // The fixture's list has to be emptied first, as t is about to be released by hand and TearDown
  // would release it again. t is the only entry.
  textures_.clear();
  t->Release();
  b->Apply();
  EXPECT_EQ(s.texture[0], nullptr);
  EXPECT_EQ(b->Release(), 0u);
}

// Sends untransformed vertices through a projection and checks three things in turn: where they
// land, how texture coordinates follow depth, and what near-plane clipping leaves.
TEST_F(RasterTest, WorldVerticesProjectClipAndInterpolateInPerspective) {
  Matrix proj{};  // fov 90 degrees, aspect 4:3, near 1, far 100
  // 0.75 is 600 / 800, which keeps squares square on the wide target.
  proj.m[0][0] = 0.75f;
  proj.m[1][1] = 1.0f;
  // Together with m[3][2] this maps depth 1 to 0 and depth 100 to 1 after the division. m[2][3]
  // copies z into w, which is what makes distant things smaller.
  proj.m[2][2] = 100.0f / 99.0f;
  proj.m[2][3] = 1.0f;
  proj.m[3][2] = -100.0f / 99.0f;
  dev_->SetTransform(D3DTS_PROJECTION, &proj);
  dev_->SetFVF(kLFvf);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  const uint32_t c = 0xFF336699;
  const LVertex square[4] = {{-5, 5, 10, c, 0, 0, 0}, {5, 5, 10, c, 0, 1, 0}, {-5, -5, 10, c, 0, 0, 1},
                             {5, -5, 10, c, 0, 1, 1}};
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(LVertex)), D3D_OK);
  // At z = 10 the edge x = 5 projects to 0.75 * 5 / 10 = 0.375, or 150 of the 400 pixels on either
  // side of the centre. y = 5 gives 0.5 of 300, also 150.
  EXPECT_EQ(CountNot(0), 300 * 300);  // x 250..549, y 150..449
  EXPECT_EQ(Px(250, 150), c);
  EXPECT_EQ(Px(549, 449), c);
  EXPECT_EQ(Px(550, 300), 0u);

  // Texture coordinates follow the perspective: the middle of a receding
  // quad lands where its 3D middle projects (x 400), not halfway on screen.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  Texture* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x ? 0xFF00FF00u : 0xFFFF0000u; });
  TexturedStates(t, D3DTEXF_POINT);
  // The left edge is at z = 5 and the right at z = 15, which puts them at x = 100 and x = 500 on
  // screen. Halfway between is 300, while the middle of the quad in space, x = 0, lands at 400.
  const LVertex slope[4] = {{-5, 5, 5, c, 0, 0, 0}, {5, 5, 15, c, 0, 1, 0}, {-5, -5, 5, c, 0, 0, 1},
                            {5, -5, 15, c, 0, 1, 1}};
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, slope, sizeof(LVertex)), D3D_OK);
  EXPECT_EQ(Px(395, 300), 0xFFFF0000u);
  EXPECT_EQ(Px(405, 300), 0xFF00FF00u);
  // This probe separates the two ways of interpolating: linear in screen space, u would be 210 /
  // 400 = 0.525, the green texel, but in perspective it is about 0.27, the red one.
  EXPECT_EQ(Px(310, 300), 0xFFFF0000u);

  // Near-plane clipping: a triangle reaching behind the eye draws its visible
  // part; one wholly behind draws nothing.
  dev_->SetTexture(0, nullptr);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  // Flat at y = -1, with its tip 4 units behind the eye. Cut at z = 1 it spans the screen from y =
  // 375, where z is 4, down to the bottom edge.
  const LVertex crossing[3] = {{-2, -1, 4, c, 0, 0, 0}, {2, -1, 4, c, 0, 0, 0}, {0, -1, -4, c, 0, 0, 0}};
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, crossing, sizeof(LVertex)), D3D_OK);
  const int visible = CountNot(0);
  // A loose bound, since the visible part is more than 100000 pixels. It fails if the whole
  // triangle is thrown away because one vertex lies behind the eye.
  EXPECT_GT(visible, 1000);
  EXPECT_EQ(Px(400, 100), 0u);  // above the horizon line of y = -1 nothing
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
  const LVertex behind[3] = {{-2, -1, -4, c, 0, 0, 0}, {2, -1, -4, c, 0, 0, 0}, {0, 1, -6, c, 0, 0, 0}};
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, behind, sizeof(LVertex)), D3D_OK);
  EXPECT_EQ(CountNot(0), 0);
}

// The vertex format has no normal, so the directional light adds no diffuse part and only its
// ambient term reaches the colour.
TEST_F(RasterTest, AmbientOnlyLightingOfWorldVertices) {
  dev_->SetFVF(kLFvf);
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  Light l{};
  l.type = D3DLIGHT_DIRECTIONAL;
  l.diffuse = {1, 1, 1, 1};
  l.ambient = {0.1f, 0.1f, 0.1f, 1};
  l.direction = {1, -1, 1};
  dev_->SetLight(0, &l);
  dev_->LightEnable(0, 1);
  Material m{};
  // The material's ambient of 1 is the factor for the light's ambient, because by default that
  // term comes from the material, while diffuse, and with it the alpha, comes from the vertex
  // colour.
  m.diffuse = m.ambient = {1, 1, 1, 1};
  dev_->SetMaterial(&m);
  // One unit is one pixel, with the origin in the middle of the screen, so the 20 x 20 quad is
  // centred on (400, 300). w stays 1 and there is no perspective.
  Matrix ortho{};  // 800 x 600 units onto the screen, z 0..1
  ortho.m[0][0] = 2.0f / 800;
  ortho.m[1][1] = 2.0f / 600;
  ortho.m[2][2] = 1.0f;
  ortho.m[3][3] = 1.0f;
  dev_->SetTransform(D3DTS_PROJECTION, &ortho);
  const uint32_t c = 0x80FFC040;
  const LVertex q[4] = {{-10, 10, 0.5f, c, 0, 0, 0}, {10, 10, 0.5f, c, 0, 0, 0}, {-10, -10, 0.5f, c, 0, 0, 0},
                        {10, -10, 0.5f, c, 0, 0, 0}};
  dev_->SetRenderState(D3DRS_LIGHTING, 1);
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LVertex)), D3D_OK);
  // 0.1 * 255 = 25.5 rounds up to 26, or 0x1A.
  EXPECT_EQ(Px(400, 300), 0x801A1A1Au);  // 0.1 of white, the vertex alpha
  dev_->SetRenderState(D3DRS_LIGHTING, 0);
  // Drawn at the same depth as the lit quad, so it replaces it only because equal depths pass the
  // default LESSEQUAL test.
  ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(LVertex)), D3D_OK);
  EXPECT_EQ(Px(400, 300), c);
}

TEST_F(RasterTest, BufferDrawsListsStripsFansAndCheckedIndices) {
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  VertexBuffer* vb = nullptr;
  ASSERT_EQ(dev_->CreateVertexBuffer(8 * sizeof(TLVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
  TLVertex* v = nullptr;
  vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
  const uint32_t c = 0xFFAABBCC;
  // Two 10 x 10 squares in strip order with a gap between them: vertices 0 to 3 cover x 10..19 and
  // vertices 4 to 7 cover x 30..39.
  const float pts[8][2] = {{10, 10}, {20, 10}, {10, 20}, {20, 20}, {30, 10}, {40, 10}, {30, 20}, {40, 20}};
  for (int i = 0; i < 8; ++i) v[i] = {pts[i][0], pts[i][1], 0, 1, c, 0, 0, 0};
  vb->Unlock();
  dev_->SetStreamSource(0, vb, 0, sizeof(TLVertex));
  ASSERT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);  // second square
  EXPECT_EQ(CountNot(0), 100);
  EXPECT_EQ(Px(35, 15), c);
  // Two strip triangles starting at vertex 6 need vertices 6 to 9, but the buffer ends at 7. The
  // whole call is refused, not shortened.
  EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 6, 2), D3DERR_INVALIDCALL) << "past the buffer";

  IndexBuffer* ib = nullptr;
  ASSERT_EQ(dev_->CreateIndexBuffer(8 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
  uint16_t* idx = nullptr;
  ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
  // A fan goes round the outline, so the square's corners are listed 0, 1, 3, 2, unlike in a
  // strip. Three triangles use five indices, and the third, 0, 2, 999, has to be skipped without
  // failing the call.
  const uint16_t fan[8] = {0, 1, 3, 2, 999, 0, 0, 0};  // a fan over the first square, then a bad index
  std::memcpy(idx, fan, sizeof fan);
  ib->Unlock();
  dev_->SetIndices(ib);
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  // The vertex count the caller gives is larger than the buffer: ignored.
  ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 0, 50, 0, 3), D3D_OK);
  EXPECT_EQ(CountNot(0), 100);
  EXPECT_EQ(Px(15, 15), c);
  // User-memory indexed strip (the sprite quad's call).
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  const uint16_t strip[4] = {0, 1, 2, 3};
  ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, strip, D3DFMT_INDEX16, v, sizeof(TLVertex)),
            D3D_OK);
  EXPECT_EQ(CountNot(0), 100);
  // Vertex 7 does exist in the memory behind v, so this shows that indices are checked against the
  // count passed in, not against what happens to lie there.
  const uint16_t bad[4] = {0, 1, 2, 7};  // 7 is beyond the 4 vertices given
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, bad, D3DFMT_INDEX16, v, sizeof(TLVertex)),
            D3D_OK);
  // The surviving triangle has corners (10, 10), (20, 10) and (10, 20). Each row down loses one
  // pixel to the slanted edge, from 10 to 1, so 55 in all.
  EXPECT_EQ(CountNot(0), 55) << "only the triangle with valid indices (10 + 9 + ... + 1 pixels)";
  // Unbinds both buffers before their last references here are given up, so the device is not left
  // pointing at them.
  dev_->SetStreamSource(0, nullptr, 0, 0);
  dev_->SetIndices(nullptr);
  ib->Release();
  vb->Release();
}

// Feeds the rasterizer coordinates it cannot turn into sensible edges. The calls must succeed, and
// whatever they draw must stay within the viewport.
TEST_F(RasterTest, BrokenVerticesDrawNothingAndNothingLeavesTheViewport) {
  dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Covers x 100..299 and y 100..249, away from the screen's edges, so that spilling over any of
  // the four sides would be visible.
  Viewport vp{100, 100, 200, 150, 0, 1};
  ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
  const float inf = INFINITY, nan = NAN;
  // Each row is three x, y pairs. The last two rows use values far beyond the range of a 32-bit
  // integer, such as 4e9, so converting before clipping would overflow.
  const float bad[][6] = {
      {nan, 0, 50, 0, 0, 50},      {0, 0, inf, 0, 0, 50},         {10, 10, 10, 10, 10, 10},   // NaN, inf, a point
      {10, 10, 20, 20, 30, 30},    {-1e30f, -1e30f, 1e30f, -1e30f, 0, 1e30f},  // a line, huge
      {-3e9f, 120, 4e9f, 130, 200, 1e9f},
  };
  for (const auto& t : bad) {
    const TLVertex v[3] = {{t[0], t[1], 0, 1, 0xFFFFFFFF, 0, 0, 0}, {t[2], t[3], 0, 1, 0xFFFFFFFF, 0, 0, 0},
                           {t[4], t[5], 0, 1, 0xFFFFFFFF, 0, 0, 0}};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
  }
  // rhw is 1 / w, so 0 stands for a point infinitely far away and dividing by it gives no finite
  // w.
  const TLVertex rhw0[3] = {{0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0}, {500, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
                            {0, 500, 0, 0, 0xFFFFFFFF, 0, 0, 0}};
  dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, rhw0, sizeof(TLVertex));
  // Nothing outside the viewport; the huge triangles may cover it.
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (x < 100 || x >= 300 || y < 100 || y >= 250) {
        ASSERT_EQ(Px(x, y), 0u) << x << "," << y;
      }
  // A screen-covering quad is cut to the viewport exactly.
  Quad(-1000, -1000, 5000, 5000, 0xFFFFFFFF);
  // Also confirms that the viewport is filled to its last row and column: 200 * 150 = 30000
  // pixels.
  EXPECT_EQ(CountNot(0), 200 * 150);
}

TEST_F(RasterTest, WrapAndClampAddressing) {
  Texture* t = MakeTexture(2, 1, D3DFMT_A8R8G8B8, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFF0000u; });
  struct Case { uint32_t address; uint32_t expect[8]; };
  const uint32_t R = 0xFFFF0000u, B = 0xFF0000FFu;
  // u goes up by half a texture per pixel: 0.25, 0.75, 1.25 and so on. Wrapping drops the whole
  // part, so the two texels alternate; clamping stays on the last texel once u passes 1.
  const Case cases[] = {{D3DTADDRESS_WRAP, {R, B, R, B, R, B, R, B}}, {D3DTADDRESS_CLAMP, {R, B, B, B, B, B, B, B}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TexturedStates(t, D3DTEXF_POINT);
    // Has to come after TexturedStates, which sets clamping itself.
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
    // Eight pixels over u 0.25..4.25: one texel a pixel, at texel centres,
    // the texture four times over.
    Quad(0, 0, 8, 1, 0xFFFFFFFF, 0.25f, 0.5f, 4.25f, 0.5f);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(x, 0), c.expect[x]) << x;
  }
}

// Uses DeviceTest directly, because the raster fixture's SetUp turns lighting off and would hide
// the default of 1 expected here.
TEST_F(DeviceTest, StartsWithTheDefaultStatesTheEngineRelies) {
  struct RS { RenderState s; uint32_t v; };
  const RS render[] = {{D3DRS_CULLMODE, D3DCULL_CCW},   {D3DRS_ZENABLE, D3DZB_TRUE},   {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                       {D3DRS_ZWRITEENABLE, 1},         {D3DRS_LIGHTING, 1},           {D3DRS_SPECULARENABLE, 0},
                       {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
                       {D3DRS_COLORWRITEENABLE, 0xF},   {D3DRS_SCISSORTESTENABLE, 0},  {D3DRS_AMBIENT, 0},
                       {D3DRS_COLORVERTEX, 1},          {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
                       {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
                       {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
                       {D3DRS_STENCILMASK, 0xFFFFFFFFu}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu}};
  for (const RS& r : render) {
    uint32_t v = 0;
    dev_->GetRenderState(r.s, &v);
    EXPECT_EQ(v, r.v) << "render state " << r.s;
  }
  uint32_t v = 0;
  dev_->GetTextureStageState(0, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, uint32_t(D3DTOP_MODULATE));
  dev_->GetTextureStageState(1, D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, uint32_t(D3DTOP_DISABLE));
  // Each stage reads the coordinate set of its own number by default, so stage 1 starts at 1, not
  // 0.
  dev_->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, &v);
  EXPECT_EQ(v, 1u);
  dev_->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, uint32_t(D3DTADDRESS_WRAP));
  dev_->GetSamplerState(0, D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, uint32_t(D3DTEXF_POINT));
  // Samples one diagonal and one off-diagonal element of the world matrix, as expected of an
  // identity.
  Matrix m;
  dev_->GetTransform(D3DTS_WORLD, &m);
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[3][0], 0.0f);
}

// Two triangles of one screen rectangle are drawn as a rectangle; the result
// must be the two triangles' own, pixel for pixel.
TEST_F(RasterTest, RectanglePairsDrawLikeTheirTriangles) {
  Texture* t = MakeTexture(16, 16, D3DFMT_A8R8G8B8, [](int x, int y) { return Hash(x + 3, y + 5); });
  std::mt19937 rng(9);
  // Corners reach 20 pixels past the top and left screen edges and past the compared 100 x 100
  // area, and coordinates go outside 0..1, so clipping and both address modes take part.
  std::uniform_real_distribution<float> pos(-20.0f, 120.0f), uv(-0.5f, 1.5f);
  std::vector<uint32_t> paired(100 * 100);
  for (int round = 0; round < 40; ++round) {
    // The filter, the address mode and blending change with periods of 2, 3 and 4 rounds, so the
    // rounds run through all their combinations. Only the U mode varies; V stays clamped.
    TexturedStates(t, round % 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, round % 3 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, round % 4 < 2);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    float x0 = pos(rng), x1 = pos(rng), y0 = pos(rng), y1 = pos(rng);
    // Random corners would hardly ever give a quad of exactly 16 x 16 pixels on whole coordinates,
    // so every fifth round sets one up.
    if (round % 5 == 0) {  // integer corners, texel centres: the one-to-one path
      x0 = std::floor(x0); y0 = std::floor(y0); x1 = x0 + 16; y1 = y0 + 16;
    }
    const float u0 = uv(rng), u1 = uv(rng), v0 = uv(rng), v1 = uv(rng);
    const uint32_t c = 0xFFFFFFFFu - uint32_t(round) * 0x01030507u;
    // The two triangles share the diagonal from top right to bottom left, and each takes three
    // consecutive entries, so the second can be drawn alone from list + 3.
    const TLVertex list[6] = {{x0, y0, 0, 1, c, 0, u0, v0}, {x1, y0, 0, 1, c, 0, u1, v0}, {x0, y1, 0, 1, c, 0, u0, v1},
                              {x1, y0, 0, 1, c, 0, u1, v0}, {x1, y1, 0, 1, c, 0, u1, v1}, {x0, y1, 0, 1, c, 0, u0, v1}};
    // Random corners often give x1 < x0 or y1 < y0, which reverses the winding; with culling on,
    // those rounds would compare nothing.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (int pass = 0; pass < 2; ++pass) {
      // Both passes need the same background, as blended pixels depend on what was there before.
      for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) SetPx(x, y, Hash(x, y + round));
      if (pass == 0) {
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(TLVertex)), D3D_OK);
        for (int i = 0; i < 100 * 100; ++i) paired[i] = Px(i % 100, i / 100);
      } else {
        // One triangle per call, so the two never arrive together and cannot be joined into a
        // rectangle.
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, list, sizeof(TLVertex)), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, list + 3, sizeof(TLVertex)), D3D_OK);
        for (int i = 0; i < 100 * 100; ++i)
          ASSERT_LE(MaxDiff(Px(i % 100, i / 100), paired[i]), 1) << "round " << round << " pixel " << i % 100 << ","
                                                                 << i / 100;
      }
    }
  }
}

// Every format sampled one texel a pixel over a wide run, against its decoder.
TEST_F(RasterTest, WideRunsOfEveryFormatSampleTheirTexels) {
  // A linear filter at exact texel centres must return each stored texel unchanged, whatever the
  // format.
  for (Format f : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5, D3DFMT_A32B32G32R32F}) {
    SCOPED_TRACE(f);
    // Power-of-two sizes keep the coordinates exact, as loaded pictures have.
    Texture* t = MakeTexture(64, 4, f, [](int x, int y) { return Hash(x + 11, y + 13); });
    TexturedStates(t, D3DTEXF_LINEAR);
    // 64 texels over 64 pixels and 4 over 4, starting half a texel in, so pixel (5 + x, 7 + y)
    // falls on the centre of texel (x, y).
    Quad(5, 7, 69, 11, 0xFFFFFFFF, 0.5f / 64, 0.5f / 4, 64.5f / 64, 4.5f / 4);
    // The expected colour is decoded from the stored bytes, not taken from Hash, because the
    // 16-bit formats cannot hold all of its bits.
    const Surface* s = t->Level0();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(Px(5 + x, 7 + y), DecodePixel(f, s->Bits() + size_t(y) * s->Pitch() + size_t(x) * BytesPerPixel(f)))
            << x << "," << y;
  }
}
