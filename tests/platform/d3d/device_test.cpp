/*
 * Checks a Direct3D 9 implementation whose surfaces live in ordinary memory: what the adapter
 * offers, reference counts, locks, pixel formats, copies, device loss, presents and the cursor.
 * Tests on DeviceTest receive a fresh device and must give back every reference, since its
 * teardown expects the counts to reach zero; the Direct3DTest ones create their own objects. Test
 * switches, desktop mode, present sink and virtual clock are shared by the process, so a test that
 * changes one restores it before it ends. Many checks depend on the calls before them, above all
 * those on counts and on loss.
 */
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "platform/host/host.h"

using namespace d3d;
using d3dtest::DeviceTest;

TEST(Direct3DTest, AdapterOffersDesktopAnd800x600And32BitChecks) {
  Switches() = TestSwitches{};
  // A desktop size other than the one restored at the end shows that the second listed mode
  // follows the desktop, while 800 x 600 is listed whatever the desktop is.
  SetDesktopMode(1280, 720);
  Direct3D* d = Direct3DCreate9(kSdkVersion);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetAdapterCount(), 1u);
  ASSERT_EQ(d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
  DisplayMode m0, m1;
  ASSERT_EQ(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 0, &m0), D3D_OK);
  ASSERT_EQ(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &m1), D3D_OK);
  EXPECT_EQ(m0.width, 800u);
  EXPECT_EQ(m0.height, 600u);
  EXPECT_EQ(m1.width, 1280u);
  EXPECT_EQ(m0.refreshRate, 60u);
  EXPECT_EQ(d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
  // Index 2 equals the mode count, so it is the first one out of range.
  EXPECT_NE(d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &m0), D3D_OK);

  Caps caps;
  ASSERT_EQ(d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
  EXPECT_TRUE(caps.textureCaps & D3DPTEXTURECAPS_ALPHA);
  // With neither bit set, textures may have any size; tests below create 13 x 7 and 10 x 8 ones.
  EXPECT_FALSE(caps.textureCaps & (D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY));
  EXPECT_TRUE(caps.devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_FALSE(caps.devCaps & D3DDEVCAPS_PUREDEVICE);
  EXPECT_EQ(d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d->GetDeviceCaps(0, D3DDEVTYPE_SW, &caps), D3DERR_NOTAVAILABLE);

  // Back buffers are 32-bit only; depth D16/D24X8/D24S8; no multisampling.
  for (Format bb : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
    EXPECT_EQ(d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, bb, 1), D3D_OK);
  for (Format bb : {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5})
    EXPECT_NE(d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, bb, 1), D3D_OK);
  for (Format ds : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8}) {
    EXPECT_EQ(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, ds),
              D3D_OK);
    EXPECT_EQ(d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, ds), D3D_OK);
  }
  EXPECT_NE(d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                 D3DFMT_D32),
            D3D_OK);
  // Without multisampling there is exactly one quality level, reported through q.
  uint32_t q = 0;
  EXPECT_EQ(d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_NONE, &q), D3D_OK);
  EXPECT_EQ(q, 1u);
  EXPECT_NE(d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, MultiSample(2), &q), D3D_OK);
  EXPECT_EQ(d->Release(), 0u);
  SetDesktopMode(1920, 1080);
}

TEST(Direct3DTest, TestSwitchesFailCreationAndDropTheGameMode) {
  Switches() = TestSwitches{};
  Switches().failDirect3DCreate = true;
  EXPECT_EQ(Direct3DCreate9(kSdkVersion), nullptr);
  Switches() = TestSwitches{};
  // Creation refuses an SDK version other than its own by returning null; the switches were just
  // reset, so they cannot be the cause.
  EXPECT_EQ(Direct3DCreate9(30), nullptr);

  Direct3D* d = Direct3DCreate9(kSdkVersion);
  // Set after the object was created: the mode list is built from the switches at the time of each
  // call, not once at creation.
  Switches().drop800x600 = true;
  for (uint32_t i = 0; i < d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); ++i) {
    DisplayMode m;
    d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m);
    EXPECT_FALSE(m.width == 800 && m.height == 600);
  }
  Switches() = TestSwitches{};
  // The switch counts down: the first two CreateDevice calls fail and the third succeeds. The
  // calls move from hardware to software to mixed vertex processing, so a caller that falls back
  // step by step gets its device on the last try.
  Switches().failCreateDevice = 2;
  auto pp = d3dtest::WindowedParams();
  Device* dev = nullptr;
  EXPECT_EQ(d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(dev, nullptr);
  ASSERT_EQ(d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  EXPECT_EQ(dev->Release(), 0u);
  // Full screen needs a listed mode.
  pp = d3dtest::WindowedParams(1000, 700);
  // The same size would do for a window; it is full screen that ties the back buffer to the modes
  // listed.
  pp.windowed = 0;
  EXPECT_EQ(d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(d->Release(), 0u);
  Switches() = TestSwitches{};
}

TEST_F(DeviceTest, ReleaseCountsWhatIsLeftAndResourcesHoldTheDevice) {
  EXPECT_EQ(dev_->AddRef(), 2u);
  EXPECT_EQ(dev_->Release(), 1u);
  Texture* t = nullptr;
  // The texture takes a reference on the device: one of ours, one of the texture's and the AddRef
  // below make 3.
  ASSERT_EQ(dev_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  EXPECT_EQ(dev_->AddRef(), 3u);  // ours, the texture's, this one
  dev_->Release();
  Surface* level = nullptr;
  ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
  EXPECT_EQ(t->AddRef(), 3u);  // a level reference counts on its texture
  t->Release();
  // A level has no count of its own. Its Release returns what is left on the texture, here the one
  // reference from CreateTexture.
  EXPECT_EQ(level->Release(), 1u);
  Surface* bb = nullptr;
  ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  SurfaceDesc desc;
  bb->GetDesc(&desc);
  EXPECT_EQ(desc.width, 800u);
  EXPECT_EQ(desc.format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.pool, D3DPOOL_DEFAULT);
  // Zero means that no outside reference is left; the device keeps its back buffer and goes on
  // using it.
  EXPECT_EQ(bb->Release(), 0u);
  EXPECT_EQ(t->Release(), 0u);
  Surface* plain = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &plain), D3D_OK);
  EXPECT_EQ(plain->AddRef(), 2u);
  EXPECT_EQ(plain->Release(), 1u);
  EXPECT_EQ(plain->Release(), 0u);
  EXPECT_EQ(dev_->AddRef(), 2u) << "every object gave its device reference back";
  dev_->Release();
  Viewport vp;
  ASSERT_EQ(dev_->GetViewport(&vp), D3D_OK);
  EXPECT_EQ(vp.width, 800u);
  EXPECT_EQ(vp.height, 600u);
  EXPECT_EQ(vp.maxZ, 1.0f);
  EXPECT_GT(dev_->GetAvailableTextureMem(), 64u << 20);
}

// Every format the engine uses, in every pool it uses them in, for both kinds
// of resource: fill through a lock, read back through another.
TEST_F(DeviceTest, EveryFormatAndPoolLocksPackedRowsAndKeepsBytes) {
  struct Case { Format f; int bpp; };
  const Case formats[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_A4R4G4B4, 2},
                          {D3DFMT_R5G6B5, 2}, {D3DFMT_A32B32G32R32F, 16}};
  const uint32_t w = 13, h = 7;  // odd sizes: no padding may hide in the pitch
  for (const Case& c : formats) {
    for (int kind = 0; kind < 2; ++kind) {
      // The rows are textures and plain surfaces, each with the pools its kind accepts. Plain
      // surfaces have no managed pool, as the refusal after the loop shows.
      const Pool pools[2][3] = {{D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT},
                                {D3DPOOL_SYSTEMMEM, D3DPOOL_DEFAULT, D3DPOOL_SCRATCH}};
      for (Pool pool : pools[kind]) {
        SCOPED_TRACE(testing::Message() << "format " << c.f << " pool " << pool << " kind " << kind);
        Texture* t = nullptr;
        Surface* s = nullptr;
        if (kind == 0) {
          ASSERT_EQ(dev_->CreateTexture(w, h, 1, 0, c.f, pool, &t), D3D_OK);
          // Level0 lends the surface without adding a reference, so for a texture only t is
          // released at the end.
          s = t->Level0();
        } else {
          ASSERT_EQ(dev_->CreateOffscreenPlainSurface(w, h, c.f, pool, &s), D3D_OK);
        }
        LockedRect lr;
        ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
        // Rows are packed: 13 pixels take 52 bytes in a 32-bit format, 26 in a 16-bit one and 208
        // in the float one.
        EXPECT_EQ(lr.pitch, int(w) * c.bpp);
        uint8_t* bytes = static_cast<uint8_t*>(lr.bits);
        for (size_t i = 0; i < size_t(lr.pitch) * h; ++i) EXPECT_EQ(bytes[i], 0) << "not zeroed at " << i;
        // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a row
        // or byte that has moved does not match.
        for (size_t i = 0; i < size_t(lr.pitch) * h; ++i) bytes[i] = uint8_t(i * 7 + 3);
        ASSERT_EQ(s->UnlockRect(), D3D_OK);
        LockedRect again;
        ASSERT_EQ(s->LockRect(&again, nullptr, D3DLOCK_READONLY), D3D_OK);
        // Both locks hand out the surface's own memory and not a copy, so pointers stay good from
        // one lock to the next.
        EXPECT_EQ(again.bits, lr.bits);
        const uint8_t* back = static_cast<const uint8_t*>(again.bits);
        for (size_t i = 0; i < size_t(lr.pitch) * h; ++i) ASSERT_EQ(back[i], uint8_t(i * 7 + 3)) << i;
        s->UnlockRect();
        SurfaceDesc d;
        if (t) {
          t->GetLevelDesc(0, &d);
          EXPECT_EQ(d.type, D3DRTYPE_TEXTURE);
        } else {
          s->GetDesc(&d);
        }
        EXPECT_EQ(d.format, c.f);
        EXPECT_EQ(d.pool, pool);
        EXPECT_EQ(d.width, w);
        EXPECT_EQ(d.height, h);
        EXPECT_EQ(d.multiSampleType, D3DMULTISAMPLE_NONE);
        EXPECT_EQ(t ? t->Release() : s->Release(), 0u);
      }
    }
  }
  Surface* s = nullptr;
  EXPECT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s), D3DERR_INVALIDCALL);
  Texture* t = nullptr;
  // A compressed format, a zero width and a render target in the managed pool are each refused,
  // and none of them may write to t.
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(t, nullptr);
}

// A picture padded to its texture size, or a frame never drawn into, takes
// memory only for the rows written: large surfaces are zero pages until then,
// and a loop running past the last row stops at once.
TEST_F(DeviceTest, LargeSurfacesTakeMemoryOnlyWhereWritten) {
  const long page = sysconf(_SC_PAGESIZE);
  // Counts the pages of a range that are in memory. mincore needs a page-aligned start, so the
  // address is rounded down and the span grows by the same amount; it fills one byte a page, whose
  // lowest bit means resident.
  auto residentPages = [&](const uint8_t* bits, size_t bytes) {
    const uintptr_t from = reinterpret_cast<uintptr_t>(bits) / page * page;
    const size_t span = reinterpret_cast<uintptr_t>(bits) + bytes - from;
    std::vector<unsigned char> in((span + page - 1) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(from), span, in.data()), 0);
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  };
  Texture* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  LockedRect lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  auto* bits = static_cast<uint8_t*>(lr.bits);
  const size_t bytes = size_t(lr.pitch) * 1024;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bits) % 64, 0u);
  // Locking alone must not touch the 4 MiB of pixels; the small allowance covers pages at the
  // edges of the block.
  EXPECT_LE(residentPages(bits, bytes), 2u);
  // An 800 x 600 picture: one page a row here.
  for (int y = 0; y < 600; ++y) std::memset(bits + size_t(y) * lr.pitch, 0x5A, 800 * 4);
  // Counted before the reads below, because even reading a page can make it resident. With a pitch
  // of 4096 and 4 KiB pages, 600 rows fill 600 pages, or one or two more if the pixels do not
  // start on a page boundary.
  const size_t resident = residentPages(bits, bytes);
  EXPECT_GE(resident, 600u);
  EXPECT_LE(resident, 602u);
  EXPECT_EQ(bits[600 * lr.pitch], 0);
  EXPECT_EQ(bits[bytes - 1], 0);
  // The last byte must still be writable while the very next one faults, so the pixels end right
  // at an inaccessible page. The death test writes in a child process, which leaves this surface
  // intact, and volatile keeps the compiler from dropping the store.
  bits[bytes - 1] = 1;
  EXPECT_DEATH(static_cast<volatile uint8_t*>(bits)[bytes] = 1, "");
  t->UnlockRect(0);
  EXPECT_EQ(t->Release(), 0u);
}

TEST_F(DeviceTest, SubRectangleLocksAddressTheirPixelsAndNest) {
  Texture* t = nullptr;
  ASSERT_EQ(dev_->CreateTexture(10, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
  LockedRect whole;
  ASSERT_EQ(t->LockRect(0, &whole, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
  uint32_t* px = static_cast<uint32_t*>(whole.bits);
  // Each pixel holds its own index, y * 10 + x, in the low bits, so a value read through the
  // second lock tells which pixel it addresses.
  for (int i = 0; i < 80; ++i) px[i] = 0xFF000000u | uint32_t(i);
  // Locked again while still locked (the engine keeps slots locked): the same
  // memory, and a sub-rectangle starts at its first pixel with the full pitch.
  Rect r{3, 2, 7, 5};
  LockedRect sub;
  ASSERT_EQ(t->LockRect(0, &sub, &r, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(sub.pitch, 40);
  const uint32_t* sp = static_cast<const uint32_t*>(sub.bits);
  // Rectangles are left, top, right, bottom with the last two exclusive. The first pixel is (3,
  // 2), index 23; two rows down and three across is (6, 4), index 46, the last pixel inside.
  EXPECT_EQ(sp[0] & 0xFFFF, 2u * 10 + 3);
  EXPECT_EQ(sp[sub.pitch / 4 * 2 + 3] & 0xFFFF, 4u * 10 + 6);
  // Locks are counted, and each one needs its own unlock; the third unlock finds none left and is
  // refused.
  EXPECT_EQ(t->Level0()->LockCount(), 2);
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);
  EXPECT_EQ(t->UnlockRect(0), D3D_OK);
  EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL);
  // In turn: a negative left, a right edge past width 10, an empty width, and a bottom past height
  // 8. A rectangle is refused as a whole, never clipped.
  for (Rect bad : {Rect{-1, 0, 2, 2}, Rect{0, 0, 11, 2}, Rect{4, 4, 4, 6}, Rect{0, 7, 2, 9}})
    EXPECT_EQ(t->LockRect(0, &sub, &bad, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(t->LockRect(1, &sub, nullptr, 0), D3DERR_INVALIDCALL);
  t->Release();
}

TEST_F(DeviceTest, X8BytesStayAsWrittenAndConversionsRoundTrip) {
  Surface* s = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(2, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s), D3D_OK);
  LockedRect lr;
  s->LockRect(&lr, nullptr, 0);
  static_cast<uint32_t*>(lr.bits)[0] = 0x12345678;
  static_cast<uint32_t*>(lr.bits)[1] = 0x00ABCDEF;
  s->UnlockRect();
  s->LockRect(&lr, nullptr, 0);
  // The unused top byte is stored raw, and only decoding replaces it with full alpha. Code that
  // keeps data in that byte gets it back through a lock.
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], 0x12345678u);
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[1], 0x00ABCDEFu);
  // Read as a colour, an X8 pixel is opaque.
  EXPECT_EQ(DecodePixel(D3DFMT_X8R8G8B8, static_cast<uint8_t*>(lr.bits)), 0xFF345678u);
  s->UnlockRect();
  s->Release();

  struct Case { Format f; uint32_t in, out; };
  // For R5G6B5, green 0x40 keeps its top six bits, 16, and widens to 0x41; blue 0x20 keeps five
  // bits, 4, and widens to 0x21. With no alpha bits the result is opaque.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 0x80FF4020, 0x80FF4020},
      {D3DFMT_A4R4G4B4, 0x80FF4020, 0x88FF4422},  // truncated to 4 bits, widened by x17
      {D3DFMT_R5G6B5, 0x80FF4020, 0xFFFF4121},
      {D3DFMT_A32B32G32R32F, 0x80FF4020, 0x80FF4020},
  };
  for (const Case& c : cases) {
    // Sixteen bytes hold a pixel of the largest format, four floats.
    uint8_t buf[16];
    EncodePixel(c.f, c.in, buf);
    EXPECT_EQ(DecodePixel(c.f, buf), c.out) << c.f;
  }
}

TEST_F(DeviceTest, UpdateSurfaceAndStretchRectCopyWholeSurfaces) {
  Surface* frame = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(800, 600, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &frame), D3D_OK);
  LockedRect lr;
  frame->LockRect(&lr, nullptr, 0);
  uint32_t* px = static_cast<uint32_t*>(lr.bits);
  // Multiplying by an odd constant modulo 2^32 gives every pixel a different value, so a copy
  // shifted by a row or a pixel cannot pass the comparison.
  for (int i = 0; i < 800 * 600; ++i) px[i] = uint32_t(i) * 2654435761u;
  frame->UnlockRect();
  Surface* bb = nullptr;
  dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  ASSERT_EQ(dev_->UpdateSurface(frame, nullptr, bb, nullptr), D3D_OK);
  EXPECT_EQ(std::memcmp(bb->Bits(), frame->Bits(), 800 * 600 * 4), 0);

  // Different formats or sizes are refused.
  Surface* small = nullptr;
  Surface* a4 = nullptr;
  dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small);
  dev_->CreateOffscreenPlainSurface(800, 600, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &a4);
  EXPECT_EQ(dev_->UpdateSurface(a4, nullptr, bb, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->UpdateSurface(frame, nullptr, small, nullptr), D3DERR_INVALIDCALL);

  // StretchRect of a whole surface onto a render-target texture level.
  Texture* rt = nullptr;
  // A render target must be in the default pool; the managed one is refused in an earlier test.
  ASSERT_EQ(dev_->CreateTexture(800, 600, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt), D3D_OK);
  Surface* level = nullptr;
  rt->GetSurfaceLevel(0, &level);
  ASSERT_EQ(dev_->StretchRect(frame, nullptr, level, nullptr, D3DTEXF_NONE), D3D_OK);
  EXPECT_EQ(std::memcmp(level->Bits(), frame->Bits(), 800 * 600 * 4), 0);
  // Scaled down by two, point sampling takes every second texel.
  ASSERT_EQ(dev_->StretchRect(frame, nullptr, small, nullptr, D3DTEXF_POINT), D3D_OK);
  const uint32_t* sp = reinterpret_cast<const uint32_t*>(small->Bits());
  // Sixteen columns out of 800 are 50 source columns each, and the centre of the first falls on
  // column 25. Sixteen rows out of 600 are 37.5 each, with the centre at 18.75, so row 18 is
  // sampled: index 18 * 800 + 25.
  EXPECT_EQ(sp[0], px[(600 / 32) * 800 + 800 / 32]);
  level->Release();
  rt->Release();
  small->Release();
  a4->Release();
  bb->Release();
  frame->Release();
}

TEST_F(DeviceTest, LossReportsUntilResetAndResetWaitsForDefaultPoolObjects) {
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  // The 2 is how many times TestCooperativeLevel reports the device as lost before it becomes
  // ready for a reset. Present and Reset fail meanwhile without using up that count, so the order
  // of the calls here matters.
  SimulateDeviceLoss(dev_, 2);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->Reset(&pp_), D3DERR_DEVICELOST);  // still lost
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);

  // Each kind of leftover blocks the reset on its own.
  Texture* managed = nullptr;
  // These two stay alive through every reset attempt below. Their pools do not block a reset, so
  // each refusal must come from the one leftover under test.
  dev_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed);
  Surface* sysmem = nullptr;
  dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem);
  // A refused reset leaves the device waiting for another. The leftover is released here, so that
  // the next case starts without blockers.
  auto expectBlocked = [&](Unknown* leftover) {
    EXPECT_EQ(dev_->Reset(&pp_), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    leftover->Release();
  };
  VertexBuffer* vb = nullptr;
  dev_->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb);
  expectBlocked(vb);
  Surface* plain = nullptr;
  dev_->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain);
  expectBlocked(plain);
  Texture* rt = nullptr;
  dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &rt);
  expectBlocked(rt);
  StateBlock* sb = nullptr;
  dev_->CreateStateBlock(D3DSBT_PIXELSTATE, &sb);
  expectBlocked(sb);
  Surface* bb = nullptr;
  // Even a reference to the device's own back buffer blocks, as the reset would have to replace
  // the buffer under its holder.
  dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  expectBlocked(bb);

  EXPECT_EQ(dev_->CountResetBlockers(), 0);
  // Lighting is on by default, so turning it off makes the return to the default visible.
  dev_->SetRenderState(D3DRS_LIGHTING, 0);
  ASSERT_EQ(dev_->Reset(&pp_), D3D_OK);
  EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
  uint32_t v = 0;
  dev_->GetRenderState(D3DRS_LIGHTING, &v);
  EXPECT_EQ(v, 1u) << "a reset brings back the default states";
  // Managed and system-memory objects survive the reset with their pixels.
  LockedRect lr;
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  managed->UnlockRect(0);
  managed->Release();
  sysmem->Release();
}

namespace {

struct SinkLog {
  int calls = 0;
  int w = 0, h = 0, pitch = 0;
  std::vector<uint8_t> bytes;
};

// Copies the rows at full pitch, so the test can compare them once the present has returned. The
// count shows whether a refused Present reached the sink.
void Sink(const uint8_t* bgra, int w, int h, int pitch, void* user) {
  auto* log = static_cast<SinkLog*>(user);
  ++log->calls;
  log->w = w;
  log->h = h;
  log->pitch = pitch;
  log->bytes.assign(bgra, bgra + size_t(pitch) * h);
}

}  // namespace

TEST_F(DeviceTest, PresentHandsTheBackBufferToTheSinkAndKeepsIt) {
  Surface* bb = nullptr;
  dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  ASSERT_EQ(dev_->ColorFill(bb, nullptr, 0xFF102030), D3D_OK);
  // Right and bottom are exclusive: the white area covers x 10 to 29, which is why the pixel at x
  // = 30 must keep the background colour.
  Rect r{10, 20, 30, 40};
  dev_->ColorFill(bb, &r, 0xFFFFFFFF);
  bb->Release();

  SinkLog log;
  SetPresentSink(&Sink, &log);
  EXPECT_EQ(dev_->BeginScene(), D3D_OK);
  EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // inside a scene
  EXPECT_EQ(dev_->EndScene(), D3D_OK);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The log is a local variable, so the sink is removed before the later present and before the
  // log goes out of scope.
  SetPresentSink(nullptr, nullptr);
  ASSERT_EQ(log.calls, 1);
  EXPECT_EQ(log.w, 800);
  EXPECT_EQ(log.h, 600);
  EXPECT_EQ(log.pitch, 3200);
  auto pixel = [&](const std::vector<uint8_t>& b, int x, int y) {
    uint32_t v;
    // memcpy reads the four bytes as one integer without alignment or aliasing trouble; on a
    // little-endian machine B, G, R, A in memory become 0xAARRGGBB.
    std::memcpy(&v, b.data() + size_t(y) * 3200 + size_t(x) * 4, 4);
    return v;
  };
  EXPECT_EQ(pixel(log.bytes, 0, 0), 0xFF102030u);
  EXPECT_EQ(pixel(log.bytes, 10, 20), 0xFFFFFFFFu);
  EXPECT_EQ(pixel(log.bytes, 30, 20), 0xFF102030u);
  std::vector<uint8_t> kept;
  int w = 0, h = 0;
  ASSERT_TRUE(LastPresentedFrame(&kept, &w, &h));
  EXPECT_EQ(kept, log.bytes);
  // The discarded depth-stencil buffer starts the next frame far and zero.
  dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 0.25f, 7);
  ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // The clear wrote 0.25 and 7; after the present the buffer is back at 1.0 and 0, because the
  // fixture creates the device with the discard flag.
  EXPECT_EQ(dev_->DepthStencil().depth[1234], 1.0f);
  EXPECT_EQ(dev_->DepthStencil().stencil[1234], 0);
}

// Wall seconds that `n` presents take.
double PresentSeconds(Device* dev, int n) {
  const double start = host::NowSeconds();
  for (int i = 0; i < n; ++i) EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  return host::NowSeconds() - start;
}

TEST_F(DeviceTest, PresentShowsAtMostOneFrameARefresh) {
  struct Case {
    uint32_t interval;
    int refreshes;
  } cases[] = {{D3DPRESENT_INTERVAL_DEFAULT, 1}, {D3DPRESENT_INTERVAL_ONE, 1}, {D3DPRESENT_INTERVAL_IMMEDIATE, 1},
               {D3DPRESENT_INTERVAL_TWO, 2},     {D3DPRESENT_INTERVAL_FOUR, 4}, {0x7FFFFFFFu, 1}};
  for (const Case& c : cases) {
    // Immediate presents are held to one refresh too, and a value outside the known intervals
    // counts as one.
    EXPECT_EQ(RefreshesPerFrame(c.interval), c.refreshes) << c.interval;
    if (c.refreshes > 2) continue;  // the slow ones are told by the table alone
    pp_.presentationInterval = c.interval;
    // The interval is a present parameter, so only a reset puts it in force. Clearing the beat
    // afterwards stops the previous case's last present from delaying the first one here.
    ASSERT_EQ(dev_->Reset(&pp_), D3D_OK);
    ResetRefreshBeat();
    // The first present waits for nothing; six more are a refresh (or two) apart.
    const double t = PresentSeconds(dev_, 7);
    // Seven presents have six gaps: 6 refreshes for an interval of one, 12 for two. The lower
    // bound allows 2 ms for timer error and the upper one a quarter of a second for a busy
    // machine.
    EXPECT_GE(t, 6 * c.refreshes * kRefreshSeconds - 0.002) << c.interval;
    EXPECT_LT(t, 6 * c.refreshes * kRefreshSeconds + 0.25) << c.interval;
  }
  // A present late after a stall is not held back, and the beat starts anew.
  pp_.presentationInterval = D3DPRESENT_INTERVAL_ONE;
  ASSERT_EQ(dev_->Reset(&pp_), D3D_OK);
  PresentSeconds(dev_, 1);
  host::SleepSeconds(0.1);
  // The stall outlasts a refresh, so this present is due at once. The next must wait again:
  // refreshes missed during the stall are not made up by a burst of presents.
  EXPECT_LT(PresentSeconds(dev_, 1), 0.5 * kRefreshSeconds);
  EXPECT_GE(PresentSeconds(dev_, 1), 0.5 * kRefreshSeconds);
  // Runs on the virtual clock present at once: 30 presents stay well below
  // the 29 refreshes that waiting would take, however busy the machine is.
  host::SetVirtualClock(true);
  // The time PresentSeconds returns is ignored and steady_clock is read instead, so the limit
  // applies to real time while the host clock is virtual.
  const auto wall = std::chrono::steady_clock::now();
  PresentSeconds(dev_, 30);
  host::SetVirtualClock(false);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(), 20 * kRefreshSeconds);
}

TEST_F(DeviceTest, HardwareCursorStateIsKeptForTheWindow) {
  Surface* img = nullptr;
  ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 3, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &img), D3D_OK);
  // Pixel 5 of an image 4 wide is column 1 of row 1; it is found again in the cursor's own pixels
  // below.
  reinterpret_cast<uint32_t*>(img->Bits())[5] = 0xFFABCDEF;
  uint32_t gen = dev_->Cursor().generation;
  ASSERT_EQ(dev_->SetCursorProperties(1, 2, img), D3D_OK);
  // The image is 4 wide, so a hot spot at x = 4 lies just outside it. The refusal must leave the
  // earlier hot spot, 1 and 2, in place.
  EXPECT_EQ(dev_->SetCursorProperties(4, 0, img), D3DERR_INVALIDCALL);
  dev_->SetCursorPosition(123, 45, 0);
  // ShowCursor returns the previous state, so the first call gives 0 and the second 1.
  EXPECT_EQ(dev_->ShowCursor(1), 0);
  EXPECT_EQ(dev_->ShowCursor(1), 1);
  const CursorState& c = dev_->Cursor();
  EXPECT_TRUE(c.visible);
  EXPECT_EQ(c.x, 123);
  EXPECT_EQ(c.y, 45);
  EXPECT_EQ(c.hotX, 1u);
  EXPECT_EQ(c.hotY, 2u);
  EXPECT_EQ(c.width, 4u);
  EXPECT_EQ(c.pixels[5], 0xFFABCDEFu);
  // The generation changes when a new image is set, so a reader that remembers the number can tell
  // that its copy is out of date.
  EXPECT_NE(c.generation, gen);
  img->Release();
}

// The application may drop its device reference first: the last object then
// takes the device with it, safely.
TEST(Direct3DTest, LastObjectReleasesTheDevice) {
  Switches() = TestSwitches{};
  Direct3D* d = Direct3DCreate9(kSdkVersion);
  auto pp = d3dtest::WindowedParams(64, 64);
  for (int kind = 0; kind < 4; ++kind) {
    SCOPED_TRACE(kind);
    Device* dev = nullptr;
    ASSERT_EQ(d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    Unknown* last = nullptr;
    if (kind == 0) {
      Texture* t = nullptr;
      dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
      // Binding is part of the case: the object's final Release below still returns 0, so the
      // device's binding does not show in the count, and both must go away without touching each
      // other once freed.
      dev->SetTexture(0, t);
      last = t;
    } else if (kind == 1) {
      VertexBuffer* vb = nullptr;
      dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb);
      dev->SetStreamSource(0, vb, 0, 32);
      last = vb;
    } else if (kind == 2) {
      Surface* s = nullptr;
      dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s);
      last = s;
    } else {
      StateBlock* b = nullptr;
      dev->CreateStateBlock(D3DSBT_ALL, &b);
      last = b;
    }
    // The 1 left is the reference the object holds on its device. Releasing the object gives that
    // back and ends the device inside the same call, so dev may not be used afterwards.
    EXPECT_EQ(dev->Release(), 1u);
    EXPECT_EQ(last->Release(), 0u);
  }
  // A Direct3D 9 device holds a reference on the object that created it, so reaching 0 means all
  // four devices are gone.
  EXPECT_EQ(d->Release(), 0u);
}
