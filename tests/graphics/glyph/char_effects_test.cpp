// The character effects, frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "glyph_test_util.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct EffectFixture : ::testing::Test {
  std::unique_ptr<GlyphTextRenderer> r = MakeRenderer(64);
  // Returns the object of the last character added: the first used record followed by a free one,
  // which works while records fill without gaps from 1. AddString already runs the effect's first
  // frame, so a following Frames(n) leaves the object at frame n + 1.
  CharObject& Add(const char* text, uint32_t code, uint32_t style = 0) {
    AddStringParams p{};
    p.group = 0;
    p.x = 10;
    p.y = 20;
    p.charWidth = p.charHeight = 24;
    p.pitch = 24;
    p.style = style;
    p.colours[0] = 0xFF0000FF;  // glyph
    p.colours[1] = 0xFF00FF00;  // box
    p.colours[2] = 0xFF00FFFF;  // shadow
    p.colours[3] = 0xFFFF0000;  // outline
    p.colours[4] = 0xFFFF00FF;  // second decoration
    p.text = text;
    // The low four bits switch on layers (1 box, 2 shadow, 4 first decoration, 8 second
    // decoration); the bits above them select the effect.
    p.effectCode = code;
    r->AddString(p);
    for (uint32_t i = 1; i < r->objectCount; ++i)
      if (r->objects[i].key[0] && r->objects[i + 1].key[0] == 0) return r->objects[i];
    return r->objects[0];
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) r->RunCharEffects();
  }
};

TEST_F(EffectFixture, PlainLayersFollowTheFlags) {
  CharObject& none = Add("A", 0x00);
  // Bit 31 of a layer's flags hides it. The glyph itself, layer 0, needs no bit in the effect code
  // to show.
  EXPECT_EQ(none.layerFlags[0] & 0x80000000u, 0u);
  for (int l = 1; l < 5; ++l) EXPECT_NE(none.layerFlags[l] & 0x80000000u, 0u) << l;
  CharObject& all = Add("B", 0x0F);
  for (int l = 0; l < 5; ++l) {
    EXPECT_EQ(all.layerFlags[l] & 0x80000000u, 0u) << l;
    EXPECT_FLOAT_EQ(all.layerPosition[l][0], 10) << l;
  }
  // Base colours: glyph c0, layer 1 c3, layer 2 c4, shadow c2, box c1.
  const uint32_t expected[5] = {0xFF0000FF, 0xFFFF0000, 0xFFFF00FF, 0xFF00FFFF, 0xFF00FF00};
  for (int l = 0; l < 5; ++l)
    for (uint32_t c : all.vertexColours[l]) EXPECT_EQ(c, expected[l]) << l;
  // The style's bit 31 hides every layer.
  CharObject& hidden = Add("C", 0x0F, 0x80000000u);
  for (int l = 0; l < 5; ++l) EXPECT_NE(hidden.layerFlags[l] & 0x80000000u, 0u);
}

TEST_F(EffectFixture, PopInGrowsAndSettles) {
  CharObject& o = Add("A", 0x10);
  Frames(29);
  EXPECT_EQ(o.frameCounter, 30u);
  EXPECT_NEAR(o.layerScale[0][0], 4.7071, 1e-3);
  // The half-width character is 12 wide, so its centre lies 6 from the left edge. Scaling by
  // 4.7071 adds 3.7071 × 6 on each side, and moving left by that amount keeps the centre in place.
  EXPECT_NEAR(o.layerPosition[0][0], 10 - 3.7071 * 6, 1e-3);
  EXPECT_EQ(o.phase, 0);
  // One frame from Add, 29 and then 30 make 60, the frame on which the effect ends.
  Frames(30);
  EXPECT_EQ(o.phase, 1);
  EXPECT_FLOAT_EQ(o.layerScale[0][0], 1.0f);
  EXPECT_FLOAT_EQ(o.layerPosition[0][0], 10.0f);

  CharObject& instant = Add("B", 0x10, 0x20000000u);
  EXPECT_EQ(instant.phase, 1) << "an instant object is final at its first frame";
  EXPECT_FLOAT_EQ(instant.layerScale[0][0], 1.0f);
  r->groups[0].stateFlags = kGroupInstant;
  CharObject& viaGroup = Add("C", 0x60);
  EXPECT_EQ(viaGroup.phase, 1);
  EXPECT_EQ(viaGroup.layerExtents[0][0], 0);
}

TEST_F(EffectFixture, FadeCurves) {
  CharObject& fade = Add("A", 0x22);  // fade-in with the shadow
  Frames(9);                          // n = 10
  // The angle advances 2 degrees per frame, so frame 10 gives sin 20° and an alpha of 87. At frame
  // 20 the shadow, 15 frames behind, has advanced 5 frames to 10° and an alpha of 44.
  EXPECT_EQ(fade.vertexColours[0][0] >> 24, static_cast<uint32_t>(255 * std::sin(20 * kPi / 180)));
  EXPECT_EQ(fade.vertexColours[3][0] >> 24, 0u) << "the shadow starts 15 frames later";
  Frames(10);  // n = 20
  EXPECT_EQ(fade.vertexColours[3][0] >> 24, static_cast<uint32_t>(255 * std::sin(10 * kPi / 180)));
  EXPECT_EQ(fade.vertexColours[0][0] & 0xFFFFFF, 0x0000FFu);

  CharObject& slow = Add("B", 0x60);
  EXPECT_EQ(slow.layerExtents[0][0], 7);  // trunc((1 - sin 1°) × 8)
  EXPECT_FLOAT_EQ(r->groups[0].decorations[0].alphaFactor, 1.0f);
  Frames(118);  // n = 119 for the second object
  EXPECT_EQ(slow.phase, 0);
  EXPECT_EQ(slow.layerExtents[0][0], 0);
  r->RunCharEffects();
  EXPECT_EQ(slow.phase, 1);
}

TEST_F(EffectFixture, JitterMovesGlyphAndDecorationsButNotTheBox) {
  // Seeded before Add, because the first frame already runs there and may draw random numbers.
  SeedCharEffectRandom(1);
  CharObject& o = Add("A", 0x35);  // box and first decoration enabled
  bool moved = false;
  float lastX = o.layerPosition[0][0], lastY = o.layerPosition[0][1];
  for (int f = 1; f < 60; ++f) {
    r->RunCharEffects();
    float dx = o.layerPosition[0][0] - 10, dy = o.layerPosition[0][1] - 20;
    EXPECT_LE(std::fabs(dx), 2.0f);
    EXPECT_LE(std::fabs(dy), 2.0f);
    // A new offset is picked only on every fifth pass; in between the glyph must hold still.
    if (f % 5 != 0) {
      EXPECT_EQ(o.layerPosition[0][0], lastX) << f;
      EXPECT_EQ(o.layerPosition[0][1], lastY) << f;
    }
    moved = moved || dx != 0 || dy != 0;
    lastX = o.layerPosition[0][0], lastY = o.layerPosition[0][1];
    // lastX was updated just above, so this compares the decoration with the glyph's current
    // position, not the previous one.
    EXPECT_EQ(o.layerPosition[1][0], lastX);
    EXPECT_FLOAT_EQ(o.layerPosition[4][0], 10.0f);
    EXPECT_FLOAT_EQ(o.layerPosition[4][1], 20.0f);
  }
  // Without this, an effect that never moved anything would pass every check in the loop.
  EXPECT_TRUE(moved);
  // The generator has the 0..32767 range and repeats from its seed.
  SeedCharEffectRandom(1);
  // These are the first two values that the Microsoft C runtime's rand gives for seed 1.
  EXPECT_EQ(CharEffectRandom(), 41u);
  EXPECT_EQ(CharEffectRandom(), 18467u);
}

TEST_F(EffectFixture, VerticalWriting) {
  CharObject& comma = Add("\x81\x41", 0x44);  // 、 with the first decoration
  EXPECT_FLOAT_EQ(comma.layerScale[0][1], -1.0f);
  EXPECT_FLOAT_EQ(comma.layerAngle[0], static_cast<float>(-kPi / 2));
  EXPECT_FLOAT_EQ(comma.layerAngle[1], comma.layerAngle[0]);
  EXPECT_FLOAT_EQ(comma.layerScale[1][1], -1.0f);
  EXPECT_EQ(comma.effectValues[0], 2);
  // The axes swap: x becomes 800 - 20 - 24 = 756, measured back from the right, and y comes from
  // the string's x. Turned characters start 24 further down, at 34, while upright ones such as the
  // kanji below stay at 10.
  EXPECT_FLOAT_EQ(comma.layerPosition[0][0], 800 - 20 - 24);
  EXPECT_FLOAT_EQ(comma.layerPosition[0][1], 10 + 24);

  CharObject& kanji = Add("\x8a\xbf", 0x40);
  EXPECT_FLOAT_EQ(kanji.layerAngle[0], 0.0f);
  EXPECT_FLOAT_EQ(kanji.layerScale[0][1], 1.0f);
  // effectValues[0] holds the character's class: 0 stays upright, 1 is turned a quarter, 2 is
  // turned and also mirrored through a negative y scale.
  EXPECT_EQ(kanji.effectValues[0], 0);
  EXPECT_FLOAT_EQ(kanji.layerPosition[0][0], 800 - 20 - 24);
  EXPECT_FLOAT_EQ(kanji.layerPosition[0][1], kanji.x);

  for (const char* rotated : {"A", "\xb1", "\x81\x5b", "\x81\x75"}) {  // A ｱ ー 「
    CharObject& o = Add(rotated, 0x40);
    EXPECT_EQ(o.effectValues[0], 1) << rotated;
    EXPECT_FLOAT_EQ(o.layerAngle[0], static_cast<float>(-kPi / 2));
  }
  CharObject& kana = Add("\x82\xa0", 0x40);
  EXPECT_EQ(kana.effectValues[0], 0);
}

TEST_F(EffectFixture, ScatterPushesTheShadowFromThePointer) {
  GlyphMousePosition = [](int* x, int* y) { *x = 0, *y = 0; };
  r->groups[0].positionX = 100;
  r->groups[0].positionY = 50;
  CharObject& o = Add("A", 0x52);
  // The group's position counts too: the character sits at (100 + 10, 50 + 20) = (110, 70) from
  // the pointer. That distance is about 130.4, so k is about 0.130 and the shadow moves by roughly
  // 14.3 and 9.1.
  double k = std::sqrt(110.0 * 110 + 70 * 70) * 0.001;
  EXPECT_NEAR(o.layerPosition[3][0], 10 + 110 * k, 1e-4);
  EXPECT_NEAR(o.layerPosition[3][1], 20 + 70 * k, 1e-4);
  EXPECT_FLOAT_EQ(o.layerPosition[0][0], 10.0f);
  // The hook is global and would otherwise stay in force for later tests.
  GlyphMousePosition = nullptr;
}

TEST_F(EffectFixture, EndPhaseFreesTheObject) {
  CharObject& o = Add("A", 0x00);
  o.phase = 2;
  EXPECT_EQ(r->RunCharEffects(), 1);
  EXPECT_EQ(o.key[0], 0);
  // B takes the record A has just given up, so bad and o refer to the same object.
  CharObject& bad = Add("B", 0x00);
  bad.phase = 7;  // no such phase: left alone
  EXPECT_EQ(r->RunCharEffects(), 0);
  EXPECT_STREQ(bad.key, "B");
}

}  // namespace
