// Start-up puts every effect routine into its entry of the software table;
// the kinds without one keep the plain blit.
#include <gtest/gtest.h>

#include <set>

#include "raster/effects/effects.h"

TEST(EffectInstall, EveryKindInItsEntry) {
  InstallRasterEffects();
  const std::set<int32_t> own = {0, 1, 2, 3, 6, 7, 15, 17, 18, 19, 20, 21, 22, 23, 29, 31, 32, 33, 34, 35};
  for (int32_t k = 0; k < EffectKindCount; ++k) {
    const RasterOp op = SoftwareRasterOpTable[EffectOpBase + k];
    EXPECT_EQ(op != &BlitSoftware, own.count(k) == 1) << "kind " << k;
  }
  std::set<RasterOp> distinct;
  for (int32_t k : own) distinct.insert(SoftwareRasterOpTable[EffectOpBase + k]);
  EXPECT_EQ(distinct.size(), own.size());
  for (int32_t k = 0; k < EffectKindCount; ++k) InstallSoftwareEffect(k, nullptr);
}
