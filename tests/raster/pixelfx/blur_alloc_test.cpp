// The blur's row buffers when the heap refuses them: the effect returns 0,
// draws nothing, leaves nothing allocated and lets no exception out (the
// engine's functions report failure by their result).  This program
// replaces the global allocation functions so that a chosen allocation
// fails, the way a full heap fails it: the throwing forms throw, the
// nothrow forms return null.
#include <cstdlib>
#include <new>

#include "raster/pixelfx/pixelfx.h"
#include "raster/support/effect_fixture.h"

namespace {

int g_failIn = 0;   // the allocation that fails, counted from 1; 0 = none
long g_live = 0;    // allocations not yet freed while counting

void* Allocate(std::size_t n, bool nothrow) {
  if (g_failIn > 0 && --g_failIn == 0) {
    if (nothrow) return nullptr;
    throw std::bad_alloc();
  }
  void* p = std::malloc(n ? n : 1);
  if (!p && !nothrow) throw std::bad_alloc();
  if (p) ++g_live;
  return p;
}
void Release(void* p) {
  if (!p) return;
  --g_live;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n, false); }
void* operator new[](std::size_t n) { return Allocate(n, false); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n, true); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

struct BlurAlloc : EffectWorld {};

TEST_F(BlurAlloc, AFailedRowBufferReturnsZeroAndDrawsNothing) {
  p[1] = 1500, p[2] = 1200;
  MakeSlot(1, 40, 12, Noise);
  for (LaneImpl lanes : {LaneImpl::Scalar, BestLaneImpl()}) {
    SetEffectLaneImpl(lanes);
    // The first buffer, then the second (the first must be given back).
    for (int fail : {1, 2}) {
      MakeSolid(2, 40, 12, 0x12345678);
      const long live = g_live;
      int32_t result = -1;
      g_failIn = fail;
      EXPECT_NO_THROW(result = Call(DrawBlur, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 40, 12}, nullptr));
      g_failIn = 0;
      EXPECT_EQ(result, 0) << "allocation " << fail;
      EXPECT_EQ(g_live, live) << "allocation " << fail << ": a buffer was left allocated";
      for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(Pixel(2, x, y), 0x12345678u) << x << "," << y;
    }
    // With the heap willing the same call draws.
    EXPECT_EQ(Call(DrawBlur, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 40, 12}, nullptr), 1);
    EXPECT_NE(Pixel(2, 20, 6), 0x12345678u);
  }
}

}  // namespace
