#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "graphics/graphics.h"
#include "script/vm/vm.h"
#include "sound/sound_fixture.h"

namespace {

TEST(SpectrumTransform, MatchesTheCosineSumAtEveryBinTried) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> a(kSpectrumFrames), c(kSpectrumFrames);
  for (float& x : a) x = u(rng);
  c = a;
  SpectrumDCT(c.data());
  float peak = 0;
  for (float x : c) peak = std::max(peak, std::fabs(x));
  for (int k : {0, 1, 2, 3, 29, 100, 1486, 8191, 16384, 29720, 32766, 32767}) {
    double ref = SpectrumDCTReference(a.data(), k);
    EXPECT_NEAR(c[k], ref, 2e-5 * peak) << k;
  }
}

class Spectrum : public SoundTest {
 protected:
  // A 16-bit mono slot with analysis on, playing `pcm` looped.
  DSLspectrum* PlayAnalysed(int slot, const std::vector<int16_t>& pcm) {
    DSLanalysisEnable[slot] = 1;
    DSLslot& s = DSLslotTable[slot];
    s.rateCode = 2;
    s.channelsMinus1 = 0;
    s.bytesPerSampleMinus1 = 1;
    s.dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    EXPECT_EQ(DSLcreateStreamBuffer(slot), 1);
    DSLwrite(slot, 0, pcm.data(), s.dataBytes);
    DSLplay(slot, 2);
    return s.spectrum;
  }
};

TEST_F(Spectrum, BandEdgesRunLogarithmicallyWithBandFourEmpty) {
  EXPECT_EQ(DSLbandEdges[0], 29);
  EXPECT_EQ(DSLbandEdges[1], 30);
  EXPECT_EQ(DSLbandEdges[4], 33);
  EXPECT_EQ(DSLbandEdges[5], 33);
  EXPECT_EQ(DSLbandEdges[255], 28926);
  EXPECT_EQ(DSLbandEdges[256], 29721);
  for (int k = 0; k < 256; ++k) EXPECT_LE(DSLbandEdges[k], DSLbandEdges[k + 1]);
  EXPECT_FLOAT_EQ(DSLwindow[16384], 1.0f);
}

TEST_F(Spectrum, ASineLightsItsOwnBand) {
  std::vector<int16_t> pcm(44100);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
  DSLspectrum* sp = PlayAnalysed(3, pcm);
  ASSERT_NE(sp, nullptr);
  Mix(20000);
  ASSERT_EQ(DSLanalyze(3, 1.0f), 1);
  int best = 0;
  for (int j = 0; j < kSpectrumBands; ++j)
    if (sp->levels[0][j][0] > sp->levels[0][best][0]) best = j;
  // 1 kHz is bin 1000 * 2N / 44100, about 1486.
  EXPECT_LE(DSLbandEdges[best], 1486);
  EXPECT_GT(DSLbandEdges[best + 1], 1486);
  EXPECT_GT(sp->peaks[0][best], 0.0f);
  EXPECT_EQ(sp->hold[0][best], 0);
  // A second analysis of a quieter view holds the peaks.
  ASSERT_EQ(DSLanalyze(3, 0.5f), 1);
  EXPECT_EQ(sp->hold[0][best], 1);
  EXPECT_FLOAT_EQ(sp->levels[0][best][1], sp->peaks[0][best]);
  EXPECT_EQ(DSLanalyze(4, 1.0f), 0);  // no analysis record
}

TEST_F(Spectrum, ShortRingsAndStoppedSlotsAreReadInsideTheRing) {
  std::vector<int16_t> pcm(1000, 3000);  // far shorter than one block
  ASSERT_NE(PlayAnalysed(5, pcm), nullptr);
  EXPECT_EQ(DSLanalyze(5, 1.0f), 1);
  DSLstop(5);  // position -1 now
  EXPECT_EQ(DSLanalyze(5, 1.0f), 1);
}

std::vector<uint8_t> g_lines(24 * 300);
void* LineTable(int32_t table, uint32_t* size) {
  if (table != 7) return nullptr;
  *size = static_cast<uint32_t>(g_lines.size());
  return g_lines.data();
}

struct Line {
  uint32_t flags;
  float x, y;
  uint32_t z0, z1, colour;
};
Line LineAt(int i) {
  Line l;
  std::memcpy(&l, g_lines.data() + 24 * i, 24);
  return l;
}

TEST_F(Spectrum, CommandsGiveLevelsBarsPeaksAndCurves) {
  std::vector<int16_t> pcm(100);
  DSLspectrum* sp = PlayAnalysed(2, pcm);
  ASSERT_NE(sp, nullptr);
  for (int b = 0; b < 4; ++b)
    for (int h = 0; h < 4; ++h) sp->levels[0][b][h] = 0.1f;
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  // A band value of 0.1 is level 0.2 * log10(10^4) = 0.8.
  CmdSndDCTCtrl("5,513,2,0,1,0,256,4");
  EXPECT_EQ(GlobalRegisters[5], 52428);
  CmdSndDCTCtrl("5,513,2,0,1,0,256,0");
  EXPECT_EQ(GlobalRegisters[5], 0);
  CmdSndDCTCtrl("5,513,2,-3,99,-5,9999,7");  // ranges cut to the slot's
  EXPECT_EQ(GlobalRegisters[5], 52428);
  CmdSndDCTCtrl("6,256,9,1");
  EXPECT_EQ(GlobalRegisters[6], 1);
  EXPECT_EQ(DSLanalysisEnable[9], 1);

  ASSERT_NE(AllocSpriteObject(40), nullptr);
  int32_t slot = AllocEffectParamSlot(40);
  ASSERT_GT(slot, 0);
  SpriteObjectTable[40]->draw.effectSlot = slot;
  GetEffectParamSlot(slot)->params[0] = 7;
  SpectrumLineTableHook = LineTable;
  // 64 bars of 4 bands each, style 1: bar 0 rises to 0.8 of its height.
  CmdSndDCTCtrl("0,769,2,0,1,40,64,0,0,10,100,12,0,0x000000,0x0000FF,0x000000,0xFF0000,1,0");
  Line p[4] = {LineAt(0), LineAt(1), LineAt(2), LineAt(3)};
  EXPECT_EQ(p[0].x, 0.0f);
  EXPECT_EQ(p[1].x, 10.0f);
  EXPECT_EQ(p[2].y, 80.0f);
  EXPECT_EQ(p[3].flags, 1u);
  EXPECT_EQ(p[0].colour, 0xCCu);      // base, mixed 0.8 of the way to 0xFF
  EXPECT_EQ(p[3].colour, 0xCC0000u);  // tip
  EXPECT_EQ(LineAt(4).x, 12.0f);      // bar 1 starts one pitch on
  EXPECT_EQ(LineAt(6).y, 0.0f);       // and has no level
  // 300 bars: some cover no band; records past the table are not written.
  CmdSndDCTCtrl("0,769,2,0,1,40,300,0,0,10,100,12,0,0,0,0,0,1,0");
  // A peak marker held longer than the hold time falls.
  sp->peaks[0][0] = 0.1f;
  sp->hold[0][0] = 12;
  for (int h = 0; h < 4; ++h) sp->levels[0][0][h] = sp->levels[0][1][h] = sp->levels[0][2][h] = sp->levels[0][3][h] = 0.0f;
  CmdSndDCTCtrl("0,770,2,0,1,40,64,0,0,100,100,5,5,3,10,1,10,1,100,0,0xFFFFFFFF");
  // 0.8 - 2 * 1/10 - 4 * 1/100 = 0.56 of the y length, style 3 (upwards).
  EXPECT_EQ(LineAt(0).y, -56.0f);
  EXPECT_EQ(LineAt(1).x, 5.0f);
  EXPECT_EQ(LineAt(1).flags, 1u);
  CmdSndDCTCtrl("0,771,2,0,1,40,3,10,20,0,100,5,0,0x123456,65536,32768");
  EXPECT_EQ(LineAt(0).x, 10.0f);
  EXPECT_EQ(LineAt(2).x, 20.0f);
  EXPECT_EQ(LineAt(0).colour, 0x123456u);
  SpectrumLineTableHook = nullptr;
  FreeSpriteObject(40, 1);
}

}  // namespace
