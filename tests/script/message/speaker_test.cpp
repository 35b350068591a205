// Speaker names, faces, key-wait voices and the tags that act on the window's
// layers and on sprites.
#include <filesystem>
#include <fstream>

#include "graphics/glyph/glyph.h"
#include "graphics/graphics.h"
#include "message_fixture.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "support/bmp.h"
#include "support/test_device.h"

namespace {

const std::string kTwo = "\x82\xA0\x82\xA2", kThree = "\x82\xA0\x82\xA2\x82\xA4", kOne = "\x82\xA4";

void SetNames(int character, const std::string& name, const std::string& ruby) {
  std::memset(VoiceCharacterTable[character].names, 0, sizeof VoiceCharacterTable[character].names);
  std::memcpy(VoiceCharacterTable[character].names[0], name.data(), name.size());
  std::memcpy(VoiceCharacterTable[character].names[1], ruby.data(), ruby.size());
}

class Speaker : public Message {
 protected:
  void TearDown() override {
    std::memset(VoiceCharacterTable, 0, sizeof VoiceCharacterTable);
    CurrentTextWindow = nullptr;
    Message::TearDown();
  }
};

TEST_F(Speaker, NameWithRubyLeavesTheWindowAsItWas) {
  SetNames(2, kTwo, kThree);
  TextWindow& w = TextWindowTable[0];
  w.penX = 100, w.penY = 50;
  const TextWindow before = w;
  CurrentTextWindow = &w;
  // Size row 12 is 24 pixels; the ruby rises by the name size row (8).
  DrawSpeakerName(1002, 1, 2, 0, 5, 6, 12, 13);
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[0].text, kThree);
  EXPECT_EQ(gRuns[0].nameStyle, 1);
  EXPECT_EQ(gRuns[0].x, 105 + 3);
  EXPECT_EQ(gRuns[0].y, 56 - 8);
  EXPECT_EQ(gRuns[0].pitch, 15);
  EXPECT_EQ(gRuns[1].text, kTwo);
  EXPECT_EQ(gRuns[1].x, 105);
  EXPECT_EQ(gRuns[1].y, 56);
  EXPECT_EQ(gRuns[1].pitch, 24);
  EXPECT_EQ(gRuns[1].subId, 1002);
  EXPECT_EQ(gRuns[1].colour, 13);
  EXPECT_EQ(gRuns[1].instant, 1);
  EXPECT_EQ(std::memcmp(&w, &before, sizeof w), 0);

  // An even index names the same pair without its ruby; an empty name draws nothing.
  gRuns.clear();
  DrawSpeakerName(1002, 0, 2, 0, 0, 0, 12, 13);
  DrawSpeakerName(1002, 1, 3, 0, 0, 0, 12, 13);
  DrawSpeakerName(1002, 9, 2, 0, 0, 0, 12, 13);
  ASSERT_EQ(gRuns.size(), 1u);
  EXPECT_EQ(gRuns[0].text, kTwo);
}

TEST_F(Speaker, SpreadNameFillsTheFaceLayoutWidth) {
  struct Case {
    std::string base, ruby;
    int baseX, basePitch, rubyX, rubyPitch;
  } cases[] = {
      // The base is the wider: spaced to 48 and centred, the ruby follows it.
      {kTwo, kThree, 10 + 24, 48, 10 + 24, 54},
      // The ruby is the wider: spread to the width, the lone base centred.
      {kOne, kThree, 10 + 96, 0, 10 + 80, 44},
  };
  TextWindow& w = TextWindowTable[0];
  CurrentTextWindow = &w;
  w.faceLayout[20][1] = 10, w.faceLayout[21][1] = 20;  // pen
  w.faceLayout[22][1] = 120;                           // name width
  w.faceLayout[24][1] = 7;                             // colour
  w.faceLayout[25][1] = 12;                            // size row: 24 pixels
  w.faceLayout[30][1] = 0x000100;                      // shadow colour 0, modes 1 and 0: outline
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseX);
    SetNames(4, c.base, c.ruby);
    gRuns.clear();
    DrawSpeakerName(1001, 1, 4, 0x1000011, 0, 0, 0, 0);
    ASSERT_EQ(gRuns.size(), 2u);
    EXPECT_EQ(gRuns[0].x, c.rubyX);
    EXPECT_EQ(gRuns[0].y, 20 - 8);
    EXPECT_EQ(gRuns[0].pitch, c.rubyPitch);
    EXPECT_EQ(gRuns[1].x, c.baseX);
    EXPECT_EQ(gRuns[1].y, 20);
    EXPECT_EQ(gRuns[1].pitch, c.basePitch);
    EXPECT_EQ(gRuns[1].colour, 7);
    EXPECT_EQ(gRuns[1].effect, 4);
  }
}

TEST_F(Speaker, AutomaticNameAtPageAndLineStart) {
  struct Case {
    int32_t mode;
    const char* text;
    bool drawn;
    int nameX, nameY, nextX, nextY;
  } cases[] = {
      {0x10000, "{0\\EX}", true, 102, 54, 128, 90},
      {0x810000, "{0\\EX}", false, 0, 0, 100, 50},  // forbidden
      {0x20000, "{0\\EX}", false, 0, 0, 100, 50},   // a line start's name is not a page's
      {0x20000, "{0\\E\\NX}", true, 102, 82, 128, 118},
  };
  SetNames(3, "AB", "");
  TextWindow& w = TextWindowTable[0];
  w.charDelay = 0;
  w.textOriginX = 100, w.textOriginY = 50;
  SpeakerNameLayouts[1] = {2, 4, 0, 11, 28, 40};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.text);
    gRuns.clear();
    FaceModeTable[0] = c.mode;
    SpeakerNameFlags = 0x20;
    SpeakerValue = 3;
    RunAll(c.text);
    ASSERT_EQ(gRuns.size(), c.drawn ? 2u : 1u);
    if (c.drawn) {
      EXPECT_EQ(gRuns[0].text, "AB");
      EXPECT_EQ(gRuns[0].subId, 1002);
      EXPECT_EQ(gRuns[0].colour, 11);
      EXPECT_EQ(gRuns[0].x, c.nameX);
      EXPECT_EQ(gRuns[0].y, c.nameY);
    }
    EXPECT_EQ(gRuns.back().text, "X");
    EXPECT_EQ(gRuns.back().x, c.nextX);
    EXPECT_EQ(gRuns.back().y, c.nextY);
    EXPECT_EQ(SpeakerNameFlags & 0x40, c.drawn ? 0x40u : 0u);
  }
  // Once a page: with the name drawn, the next clear draws none.
  FaceModeTable[0] = 0x10000;
  gRuns.clear();
  RunAll("{0\\EX}");
  EXPECT_EQ(gRuns.size(), 1u);
}

TEST_F(Speaker, ReplayUsesItsCellNameRecordAndKeepsTheFirstVoice) {
  SetNames(3, "AB", "");
  AllocSpriteObject(8);
  TextWindowTable[2] = TextWindowTable[0];
  TextWindowTable[2].boundCell = 8;
  TextWindowTable[2].charDelay = 5;
  SpeakerNameFlags = 0x20;
  SpeakerValue = 3;
  FaceModeTable[4] = 0x1000000;
  ReplayPageTag = 4;
  ReplayTextWindowCell = 8;
  SpeakerNameLayouts[0] = {0, 0, 0, 9, 0, 0};
  VmFlags = kReplayFlag;
  CurrentContext = ReplayContext = MainContextObject();
  EXPECT_EQ(RunAll("{0\\E\\Voice(1,3,7,80)\\Voice(2,3,8,80)\\PX}"), 6);  // no delay, no wait
  CurrentContext = ReplayContext = nullptr;
  VmFlags = 0;
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[0].window, 2);
  EXPECT_EQ(gRuns[0].subId, 1003);
  EXPECT_EQ(gRuns[0].colour, 9);
  EXPECT_TRUE(gVoices.empty());
  EXPECT_EQ(ReplayVoice.number, 7);
}

// A 24-bit BMP of w x h pixels, colour(x, y) as 0xRRGGBB.
template <typename F>
void WriteBmp(const std::string& path, int w, int h, F colour) {
  testsupport::WriteBytes(path, testsupport::Bmp24(w, h, colour));
}

class Faces : public Speaker {
 protected:
  void SetUp() override {
    Speaker::SetUp();
    dir = std::string(ZV_BINARY_DIR) + "/message_faces";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir + "/Graph");
    // face01: two faces side by side, red and blue; face00: two faces
    // stacked, green above yellow.
    WriteBmp(dir + "/Graph/face01.bmp", 64, 32, [](int x, int) { return x < 32 ? 0xFF0000u : 0x0000FFu; });
    WriteBmp(dir + "/Graph/face00.bmp", 32, 64, [](int, int y) { return y < 32 ? 0x00FF00u : 0xFFFF00u; });
    host::SetGameFolder(dir);
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
    BackBufferFormat = FormatA8R8G8B8;
    TheMessageOutput.showFace = ShowFacePicture;
    AllocSpriteObject(kFaceCell);
    TextWindowTable[0].charDelay = 0;
  }
  void TearDown() override {
    FreeSurfaceSlot(kFaceSurface);
    testsupport::CloseTestDevice(&device);
    std::filesystem::remove_all(dir);
    Speaker::TearDown();
  }
  uint32_t FacePixel(int x, int y) {
    const SurfaceSlot* s = GetSurfaceSlot(kFaceSurface);
    if (!s) return 0;
    const uint8_t* p = LockSurfaceSlot(kFaceSurface, 1);
    uint32_t v = 0;
    if (p) std::memcpy(&v, p + y * s->pitch + x * s->bytesPerPixel, 4);
    LockSurfaceSlot(kFaceSurface, 0);
    return v & 0xFFFFFF;
  }
  std::string dir;
  testsupport::TestDevice device;
};

TEST_F(Faces, FaceIsLoadedPlacedAndNamed) {
  SetNames(1, kTwo, kOne);
  VoiceCharacterTable[1].flags = 0x81;  // named with the face, string pair 0 with its ruby
  SpeakerNameFlags = 1;
  // With a face: 32 x 32 faces, two a row, origin (5, 6), text at (40, 8); the
  // name at (40, 0) when the face is shown.
  RunAll("{0\\FaceInit(1,32,32,2,5,6,40,8,3,,,,,,,,,,,,0x80,40,2,,,13,12)\\FaceInit(0,32,32,1,0,0,4,4)\\Face(1,1)A}");
  const CellDrawParams& d = SpriteObjectTable[kFaceCell]->draw;
  EXPECT_EQ(LastFaceFile, 1);
  EXPECT_EQ(FacePixel(40, 10), 0x0000FFu);  // face01 is in the face surface
  EXPECT_EQ((std::vector<int>{d.srcX, d.srcY, d.width, d.height, d.originX, d.originY}),
            (std::vector<int>{32, 0, 32, 32, 5, 6}));
  EXPECT_EQ(d.changed, 1);
  const TextWindow& w = TextWindowTable[0];
  EXPECT_EQ(w.textOriginX, 40);
  EXPECT_EQ(w.textBase.glyph, 3);
  EXPECT_EQ(SpeakerFace, 1);
  EXPECT_EQ(SpeakerNameFlags, 0x23u);
  ASSERT_EQ(gRuns.size(), 3u);
  EXPECT_EQ(gRuns[0].text, kOne);  // the ruby
  EXPECT_EQ(gRuns[1].text, kTwo);
  EXPECT_EQ(gRuns[1].subId, 1001);
  EXPECT_EQ(gRuns[1].y, 2);
  EXPECT_EQ(gRuns[1].colour, 13);

  // A face beyond the file falls back to face 0 showing the face number.
  gRuns.clear();
  RunAll("{0\\Face(1,5)}");
  EXPECT_EQ(LastFaceFile, 0);
  EXPECT_EQ(FacePixel(10, 40), 0xFFFF00u);
  EXPECT_EQ((std::vector<int>{d.srcX, d.srcY, d.originX}), (std::vector<int>{0, 32, 0}));
  EXPECT_EQ(SpeakerFace, 0);
  EXPECT_EQ(SpeakerValue, 1);
  EXPECT_EQ(TextWindowTable[0].textOriginX, 4);  // the half without a face

  // Faces hidden by the page's tag: nothing is placed, no name is drawn, the
  // layout still applies.
  FaceModeTable[2] = 0x80;
  PageHistoryTag = 2;
  SpriteObjectTable[kFaceCell]->draw.changed = 0;
  gRuns.clear();
  RunAll("{0\\Face(1,0)}");
  EXPECT_EQ(d.changed, 0);
  EXPECT_EQ(LastFaceFile, 0);
  EXPECT_TRUE(gRuns.empty());
  EXPECT_EQ(TextWindowTable[0].textOriginX, 40);
}

TEST_F(Speaker, KeyWaitVoiceChannels) {
  VoiceCharacterTable[3].enableFlag = -1;
  Exec("SEKWaitSet 0,3,20,21");
  EXPECT_EQ(KeyWaitVoiceFlags, 3);
  EXPECT_EQ((std::vector<int>(KeyWaitVoiceChannels, KeyWaitVoiceChannels + 4)), (std::vector<int>{20, 21, -1, -1}));
  RunAll("{0\\Voice(1,3,12,100)\\Voice(4,3,13,100)}");
  EXPECT_EQ(gVoices, (std::vector<std::string>{"03_00012"}));  // slot 4 does not exist
  EXPECT_EQ(gVoiceChannels, (std::vector<int>{21}));
  // A character whose voice flag is clear is silenced instead.
  VoiceCharacterTable[4].enableFlag = 7;
  RunAll("{0\\Voice(0,4,1,100)}");
  EXPECT_EQ(gVoices.size(), 1u);
  EXPECT_EQ(gStops, (std::vector<int>{20}));
  struct Case {
    const char* command;
    int32_t flags, reg300;
  } cases[] = {{"SEKWaitSet 1,4", 7, 0}, {"SEKWaitSet 2,1", 6, 0}, {"SEKWaitSet 241,300", 6, 1},
               {"SEKWaitSet 19,0", 0, 1}, {"SEKWaitSet 99,300", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Exec(c.command);
    EXPECT_EQ(KeyWaitVoiceFlags, c.flags);
    EXPECT_EQ(GetGlobalRegister(300), c.reg300);
  }
  EXPECT_EQ(KeyWaitVoiceChannels[0], -1);
  VmFlags = kReplayFlag;
  CurrentContext = ReplayContext = MainContextObject();
  Exec("SEKWaitSet 0,5,1,2,3,4");
  CurrentContext = ReplayContext = nullptr;
  EXPECT_EQ(KeyWaitVoiceFlags, 0);
}

TEST_F(Speaker, PaletteDecorationPageAndSpriteTags) {
  TheGlyphTextRenderer = new GlyphTextRenderer(64, 64, 16, 16, 10, 1, "", kTextWindowCount, 24);
  SpriteObject* bound = AllocSpriteObject(5);
  SpriteObject* moved = AllocSpriteObject(9);
  bound->draw.x = bound->draw.y = 100;
  moved->draw.x = 10, moved->draw.y = 20, moved->draw.z = 3;
  TextWindowTable[1] = TextWindowTable[0];
  TextWindowTable[1].boundCell = 5;
  TextWindowTable[1].charDelay = 0;
  RunAll("{5\\FontCol(3,1,2,3,4,5,6,7)\\FontCol(300,1)\\DifTbl(2,3,4,2,1,4,1,2,3,4)\\DifTbl(3,1,1,0,1,0,5)"
         "\\DifCur(1,2,3,4,300)\\PageKind(5)\\VW9,50,60,7;\\CAAnime(1,(2))X}");
  for (int k = 0; k < kTextPaletteCount; ++k) EXPECT_EQ(TextPalettes[k][3], static_cast<uint32_t>(k + 1));
  const TextGroup& g = TheGlyphTextRenderer->groups[1];
  EXPECT_FLOAT_EQ(g.decorations[2].directionX, 1.5f);
  EXPECT_FLOAT_EQ(g.decorations[2].directionY, 2.0f);
  EXPECT_FLOAT_EQ(g.decorations[2].alphaFactor, 0.25f);
  EXPECT_EQ(g.decorations[2].extents[3], 4);
  EXPECT_FLOAT_EQ(g.decorations[3].directionX, 3.0f);  // a zero divisor keeps the start value
  EXPECT_EQ(g.decorations[3].extents[0], 5);
  EXPECT_EQ((std::vector<int>(g.layerDecoration, g.layerDecoration + 5)), (std::vector<int>{1, 2, 3, 4, 4}));
  EXPECT_EQ(PageHistoryTag, 5);
  EXPECT_EQ((std::vector<int>{moved->draw.x, moved->draw.y, moved->draw.z}), (std::vector<int>{50, 60, 7}));
  EXPECT_EQ((std::vector<int>{bound->draw.x, bound->draw.y, bound->draw.z}), (std::vector<int>{140, 140, 4}));
  // The skipped tag ends at the first ')'.
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[0].text, ")");
  // With flag bit 2 the third value is the order key.
  moved->draw.flags |= 0x4;
  RunAll("{5\\VW9,50,60,7;}");
  EXPECT_EQ(moved->draw.orderKey, 7);
  EXPECT_EQ(bound->draw.orderKey, 7);
  delete TheGlyphTextRenderer;
  TheGlyphTextRenderer = nullptr;
}

TEST_F(Speaker, PageWaitPlacesTheKeyWaitIconAndAnchorsFollowThePen) {
  SpriteObject* bound = AllocSpriteObject(5);
  bound->draw.x = 120, bound->draw.y = 460;
  TextWindowTable[1] = TextWindowTable[0];
  TextWindowTable[1].boundCell = 5;
  TextWindowTable[1].charDelay = 0;
  TextWindowTable[1].textOriginX = 10, TextWindowTable[1].textOriginY = 20;
  CurrentPageAttributeSource = [] { return int32_t{0x0301}; };
  buffer = "{5\\EA\\P}";
  pc = buffer.c_str();
  for (int i = 0; i < 4; ++i) pc = RunMessageText(pc, &status);
  EXPECT_STREQ(pc, "\\P}");
  const TextWindow& w = TextWindowTable[1];
  EXPECT_EQ(w.keyWaitIconX, 120 + 10 + 12);
  EXPECT_EQ(w.keyWaitIconY, 460 + 20);
  EXPECT_EQ(w.keyWaitIconKind, 3);
  EXPECT_EQ((std::vector<int>(&KeyWaitIconPoints[0][0], &KeyWaitIconPoints[0][0] + 8)),
            (std::vector<int>{10, 20, 10, 20, 10, 20, 10, 20}));
  CurrentPageAttributeSource = nullptr;
  // An opened rectangle stays where it is; a closed one follows the pen.
  TextAnchorRects[1][2] = 99;
  RunAll("{5\\V5,6;}");
  EXPECT_EQ((std::vector<int>(TextAnchorRects[0], TextAnchorRects[0] + 4)), (std::vector<int>{15, 26, 15, 26}));
  EXPECT_EQ((std::vector<int>(TextAnchorRects[1], TextAnchorRects[1] + 4)), (std::vector<int>{10, 20, 99, 20}));
}

}  // namespace
