// The quads a text window is drawn with: layers, decoration copies, order
// and batching, checked on the vertices handed to the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/glyph/glyph_internal.h"
#include "glyph_test_util.h"

namespace {

struct Recorder {
  std::vector<GlyphVertex> vertices;
  std::vector<int> quadModes;      // the mode of every quad drawn
  std::vector<uint32_t> flushes;   // quads per flush
  int mode = -1;
  std::vector<GlyphVertex> storage;
  GlyphBatch batch;

  explicit Recorder(uint32_t capacity) : storage(capacity * 6) {
    batch.context = this;
    batch.vertices = storage.data();
    batch.capacityQuads = capacity;
    batch.flush = [](void* c, GlyphBatch& b) {
      auto* self = static_cast<Recorder*>(c);
      self->vertices.insert(self->vertices.end(), b.vertices, b.vertices + b.pendingQuads * 6);
      self->flushes.push_back(b.pendingQuads);
      for (uint32_t i = 0; i < b.pendingQuads; ++i) self->quadModes.push_back(self->mode);
      return true;
    };
    batch.setMode = [](void* c, int m) { static_cast<Recorder*>(c)->mode = m; };
  }
  size_t Quads() const { return vertices.size() / 6; }
  // Top-left corner of quad q (its second vertex).
  float X(size_t q) const { return vertices[q * 6 + 1].x; }
  float Y(size_t q) const { return vertices[q * 6 + 1].y; }
};

struct QuadFixture : ::testing::Test {
  std::unique_ptr<GlyphTextRenderer> r = MakeRenderer(64);
  CharObject& Add(int group, int sub, const char* text, uint32_t code) {
    AddStringParams p{};
    p.group = group;
    p.subId = sub;
    p.x = 10;
    p.y = 20;
    p.charWidth = p.charHeight = 24;
    p.pitch = 24;
    for (auto& c : p.colours) c = 0xFF808080;
    p.text = text;
    p.effectCode = code;
    r->AddString(p);
    for (uint32_t i = r->objectCount - 1; i > 0; --i)
      if (r->objects[i].key[0]) return r->objects[i];
    return r->objects[0];
  }
};

TEST_F(QuadFixture, GlyphOutlineShadowAndBox) {
  r->groups[0].positionX = 100;
  r->groups[0].positionY = 200;
  Add(0, 0, "\x8a\xbf", 0x07);  // box, shadow and outline
  Recorder rec(4096);
  int32_t triangles = EmitTextWindowQuads(*r, 0, rec.batch);
  // Box 1, shadow 1 (entry 3), outline 9 (entry 1, 3 × 3), glyph 1.
  ASSERT_EQ(rec.Quads(), 12u);
  EXPECT_EQ(triangles, 24);
  EXPECT_EQ(rec.quadModes[0], 1) << "the box first, without the texture";
  for (size_t q = 1; q < 12; ++q) EXPECT_EQ(rec.quadModes[q], 0);
  EXPECT_FLOAT_EQ(rec.X(0), 110);  // box at the character's place
  EXPECT_FLOAT_EQ(rec.X(1), 113);  // shadow offset by (3, 2)
  EXPECT_FLOAT_EQ(rec.Y(1), 222);
  std::vector<std::pair<float, float>> outline;
  for (size_t q = 2; q < 11; ++q) outline.push_back({rec.X(q) - 110, rec.Y(q) - 220});
  std::vector<std::pair<float, float>> expected;
  for (int j = -1; j <= 1; ++j)
    for (int i = -1; i <= 1; ++i) expected.push_back({float(i), float(j)});
  EXPECT_EQ(outline, expected);
  EXPECT_FLOAT_EQ(rec.X(11), 110);  // the glyph on top
  // One quad: (BL, TL, BR), (TR, BR, TL), 24 × 24 pixels, UVs on the corners.
  const GlyphVertex* v = &rec.vertices[11 * 6];
  const CharObject& o = r->objects[1];
  EXPECT_FLOAT_EQ(v[0].x, 110);
  EXPECT_FLOAT_EQ(v[0].y, 244);
  EXPECT_FLOAT_EQ(v[2].x, 134);
  EXPECT_FLOAT_EQ(v[3].y, 220);
  EXPECT_EQ(v[0].u, o.u0);
  EXPECT_EQ(v[0].v, o.v1);
  EXPECT_EQ(v[3].u, o.u1);
  EXPECT_EQ(v[3].v, o.v0);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(v[k].rhw, 1.0f);
    EXPECT_EQ(v[k].diffuse, 0xFF808080u);
  }
}

TEST_F(QuadFixture, SkippedLayersAndHiddenWindows) {
  CharObject& o = Add(0, 0, "A", 0x0F);
  o.vertexColours[4][0] = o.vertexColours[4][1] = o.vertexColours[4][2] = o.vertexColours[4][3] = 0x00FFFFFF;
  o.layerFlags[2] |= 0x80000000u;
  Recorder rec(4096);
  EmitTextWindowQuads(*r, 0, rec.batch);
  EXPECT_EQ(rec.Quads(), 11u) << "no box (alpha 0), no second decoration (bit 31)";
  r->groups[0].stateFlags |= kGroupHidden;
  Recorder hidden(4096);
  EXPECT_EQ(EmitTextWindowQuads(*r, 0, hidden.batch), 0);
  EXPECT_EQ(hidden.Quads(), 0u);
  Recorder other(4096);
  EXPECT_EQ(EmitTextWindowQuads(*r, 5, other.batch), 0) << "an empty window";
  EXPECT_EQ(EmitTextWindowQuads(*r, 40, other.batch), 0);
}

TEST_F(QuadFixture, OrderBySubIdThenLayerAndBatching) {
  Add(0, 7, "A", 0x01);     // sub 7: box + glyph
  Add(0, 0, "B", 0x01);     // sub 0
  Add(0, 7, "C", 0x01);
  Recorder rec(3);
  EmitTextWindowQuads(*r, 0, rec.batch);
  ASSERT_EQ(rec.Quads(), 6u);
  // Sub ids in order of first appearance: 7 (boxes A, C, glyphs A, C), then 0.
  const int modes[6] = {1, 1, 0, 0, 1, 0};
  for (int q = 0; q < 6; ++q) EXPECT_EQ(rec.quadModes[q], modes[q]) << q;
  // A flush before every mode change, none of them over the capacity.
  EXPECT_EQ(rec.flushes, (std::vector<uint32_t>{2, 2, 1, 1}));
}

TEST_F(QuadFixture, DecorationExtentsAndFades) {
  CharObject& o = Add(0, 0, "A", 0x04);  // outline layer on
  TextGroup& g = r->groups[0];
  // Script-sized extents are held to 16 pixels each way.
  g.decorations[1] = DecorationEntry{1.0f, 0.0f, 1.0f, {30000, 30000, 30000, 30000}};
  Recorder rec(8192);
  EmitTextWindowQuads(*r, 0, rec.batch);
  EXPECT_EQ(rec.Quads(), 33u * 33u + 1u);
  for (const auto& v : rec.vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));

  // A negative factor fades copies by their distance: r = 2 here.
  g.decorations[1] = DecorationEntry{1.0f, 0.0f, -1.0f, {2, 2, 0, 0}};
  Recorder fade(64);
  EmitTextWindowQuads(*r, 0, fade.batch);
  ASSERT_EQ(fade.Quads(), 6u);
  const uint32_t alphas[5] = {0, 128, 255, 128, 0};  // ⌈255 × (1 − |i| / 2)⌉
  for (int q = 0; q < 5; ++q) EXPECT_EQ(fade.vertices[q * 6].diffuse >> 24, alphas[q]) << q;

  // An alpha factor above 1 saturates; a broken direction is ignored.
  g.decorations[1] = DecorationEntry{NAN, INFINITY, 4.0f, {0, 0, 0, 0}};
  g.layerDecoration[1] = 1;
  Recorder sat(64);
  EmitTextWindowQuads(*r, 0, sat.batch);
  ASSERT_EQ(sat.Quads(), 2u);
  EXPECT_EQ(sat.vertices[0].diffuse >> 24, 255u);
  // Decoration indices past the table use entry 0.
  o.layerDecoration[1] = 9999;
  Recorder big(64);
  EmitTextWindowQuads(*r, 0, big.batch);
  EXPECT_EQ(big.Quads(), 2u);
}

// Under the text states and a clip rectangle, a window's quads are the
// unbounded batch's quads in the same order, less only copies that cannot
// change a pixel: wholly outside the clip, or with four zero alphas.
TEST_F(QuadFixture, OnlyUnseenCopiesAreLeftOut) {
  const float kPi = 3.14159265f;
  const struct {
    float x, y, angle, scaleY, dirX, dirY, alpha;
    int16_t extent;
  } cases[] = {
      {-40, 300, 0, 1, 1, 0.25f, 1, 16},          // straddling the left edge
      {790, -20, 0.7f, 1, 1, 0.25f, 1, 16},       // the top-right corner, turned
      {380, 590, kPi / 2, -1, 0, 1, 1, 16},       // the bottom edge, mirrored as vertical text
      {300, 300, 0, 1, 3, 2, -1, 16},             // fading with distance: the far copies vanish
      {300, 300, 0, 1, 1, 0, 0, 16},              // faded out entirely
      {-5000, 300, 0, 1, 400, 0, 1, 16},          // far out, copies reaching in
      {1e30f, 0, 0, 1, -1e29f, 0, 1, 16},         // huge position and direction
      {300, 300, 0, 1, 1e-30f, 0, 1, 16},         // tiny direction: every copy on one place
      {NAN, 300, 0, 1, 1, 0, 1, 16},
      {300, 300, INFINITY, 1, 1, 0, 1, 2},
  };
  size_t dropped = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " angle " << c.angle << " alpha " << c.alpha);
    for (uint32_t i = 0; i < r->objectCount; ++i) std::memset(static_cast<void*>(&r->objects[i]), 0, sizeof(CharObject));
    CharObject& o = Add(0, 0, "A", 0x0F);
    for (int l = 0; l < kCharLayers; ++l) {
      o.layerPosition[l][0] = c.x, o.layerPosition[l][1] = c.y;
      o.layerAngle[l] = c.angle;
      o.layerScale[l][1] = c.scaleY;
      r->groups[0].decorations[l] = DecorationEntry{c.dirX, c.dirY, c.alpha, {c.extent, c.extent, c.extent, c.extent}};
    }
    Recorder all(8192), seen(8192);
    EmitTextWindowQuads(*r, 0, all.batch);
    seen.batch.clipLeft = 0, seen.batch.clipTop = 0, seen.batch.clipRight = 800, seen.batch.clipBottom = 600;
    seen.batch.alphaTested = true;
    EmitTextWindowQuads(*r, 0, seen.batch);
    size_t k = 0;
    for (size_t q = 0; q < all.Quads(); ++q) {
      const GlyphVertex* v = &all.vertices[q * 6];
      float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
      uint32_t alphas = 0;
      for (int n = 0; n < 6; ++n) {
        x0 = std::min(x0, v[n].x), x1 = std::max(x1, v[n].x), y0 = std::min(y0, v[n].y), y1 = std::max(y1, v[n].y);
        alphas |= v[n].diffuse >> 24;
      }
      const bool unseen = alphas == 0 || x1 < 0 || x0 > 800 || y1 < 0 || y0 > 600;
      const bool kept = k < seen.Quads() && std::memcmp(v, &seen.vertices[k * 6], 6 * sizeof *v) == 0;
      if (kept) ++k;
      else ASSERT_TRUE(unseen) << "quad " << q << " at " << x0 << ", " << y0 << " was left out";
      dropped += !kept;
    }
    EXPECT_EQ(k, seen.Quads()) << "a quad the unbounded batch does not have";
    EXPECT_EQ(seen.quadModes.size(), seen.Quads());
  }
  EXPECT_GT(dropped, 10000u);
}

}  // namespace
