#include <gtest/gtest.h>

#include "../d3d/raster_fixture.h"
#include "platform/d3dx/d3dx.h"

using namespace d3d;
using namespace d3dx;

class LineTest : public d3dtest::RasterTest {};

TEST_F(LineTest, WidthAntialiasingAndStateRestore) {
  Line* line = nullptr;
  ASSERT_EQ(D3DXCreateLine(dev_, &line), D3D_OK);
  line->SetGLLines(0);
  line->SetWidth(2.0f);
  line->SetAntialias(1);
  line->SetPattern(0xFFFFFFFF);
  line->SetPatternScale(2.0f);
  dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  dev_->SetFVF(0x1C2);
  ASSERT_EQ(line->Begin(), D3D_OK);
  const Vector2 pts[3] = {{10, 20}, {50, 20}, {50, 60}};
  ASSERT_EQ(line->Draw(pts, 3, 0xFFFF0000), D3D_OK);
  ASSERT_EQ(line->End(), D3D_OK);
  // Row 20 is covered fully; rows 19 and 21 half (the line is 2 wide, its
  // edges run through their centres); row 18 not at all.
  EXPECT_EQ(Px(30, 20) & 0x00FFFFFF, 0x00FF0000u);
  for (int y : {19, 21}) {
    const int red = (Px(30, y) >> 16) & 0xFF;
    EXPECT_NEAR(red, 128, 2) << y;
  }
  EXPECT_EQ(Px(30, 17), 0u);
  EXPECT_EQ(Px(30, 23), 0u);
  EXPECT_EQ(Px(50, 40) & 0x00FFFFFF, 0x00FF0000u);  // the second, vertical segment
  // The caller's states are back.
  uint32_t v;
  dev_->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, uint32_t(D3DZB_TRUE));
  dev_->GetRenderState(D3DRS_SRCBLEND, &v);
  EXPECT_EQ(v, uint32_t(D3DBLEND_ONE));
  dev_->GetRenderState(D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, uint32_t(D3DCULL_CW));
  dev_->GetFVF(&v);
  EXPECT_EQ(v, 0x1C2u);
  EXPECT_EQ(dev_->CountResetBlockers(), 1) << "only our back-buffer reference";

  // Without antialiasing a 4-wide line covers exactly 4 rows.
  dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
  line->SetAntialias(0);
  line->SetWidth(4.0f);
  ASSERT_EQ(line->Draw(pts, 2, 0xFF00FF00), D3D_OK);  // outside Begin/End: saves and restores itself
  EXPECT_EQ(CountNot(0), 40 * 4);
  EXPECT_EQ(Px(10, 18), 0xFF00FF00u);
  EXPECT_EQ(Px(49, 21), 0xFF00FF00u);
  EXPECT_EQ(Px(10, 22), 0u);
  EXPECT_EQ(line->End(), D3DERR_INVALIDCALL);
  EXPECT_EQ(line->SetWidth(-1.0f), D3DERR_INVALIDCALL);
  const Vector2 degenerate[2] = {{5, 5}, {5, 5}};
  EXPECT_EQ(line->Draw(degenerate, 2, 0xFFFFFFFF), D3D_OK);
  EXPECT_EQ(line->Release(), 0u);
}
