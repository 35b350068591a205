// Outside picture files through the whole loading path: located, read,
// decoded, put into a slot and pasted over another at a position from the
// input.  The first byte picks raw bytes or a BMP whose header fields come
// from the input (so header and pixels can disagree).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "support/test_device.h"

namespace {

std::string g_dir, g_file;

void RemoveFolder() { std::system(("rm -rf '" + g_dir + "'").c_str()); }

void Init() {
  static bool done = false;
  if (done) return;
  done = true;
  const std::string dir = "/tmp/zv-fuzz-picture-" + std::to_string(getpid());
  std::system(("mkdir -p '" + dir + "/Graph'").c_str());
  g_dir = dir;
  std::atexit(RemoveFolder);
  g_file = dir + "/Graph/f.bmp";
  std::FILE* f = std::fopen(g_file.c_str(), "wb");
  if (f) std::fclose(f);
  host::SetGameFolder(dir);
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device, testsupport::TestPresentParameters(64, 64));
}

uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Put(std::vector<uint8_t>& b, size_t at, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Init();
  if (size < 10 || !GraphicsDevice) return 0;
  const int mode = data[0] & 1;
  const bool plain = (data[0] & 2) != 0;
  const auto x = static_cast<int32_t>(Word(data + 1)) % 96;
  const auto y = static_cast<int32_t>(Word(data + 5)) % 96;
  std::vector<uint8_t> file(data + 9, data + size);
  if (mode == 1) {
    // A BMP: width and height up to 63 (negative for top-down), 24 or 32 bits.
    std::vector<uint8_t> b(54);
    b[0] = 'B';
    b[1] = 'M';
    const int32_t w = file.empty() ? 1 : (file[0] & 63);
    const int32_t h = file.size() < 2 ? 1 : (int8_t(file[1]) % 64);
    const int bits = (file.size() > 2 && (file[2] & 1)) ? 32 : 24;
    Put(b, 10, 54, 4);
    Put(b, 14, 40, 4);
    Put(b, 18, uint32_t(w), 4);
    Put(b, 22, uint32_t(h), 4);
    Put(b, 26, 1, 2);
    Put(b, 28, uint32_t(bits), 2);
    b.insert(b.end(), file.begin(), file.end());
    Put(b, 2, uint32_t(b.size()), 4);
    file.swap(b);
  }
  std::FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  if (LoadSurfaceSlot(1, "f.bmp", plain ? 0x21 : 0x1)) {
    const SurfaceSlot* s = GetSurfaceSlot(1);
    if (s->width <= 0 || s->height <= 0 || s->width > s->allocWidth || s->height > s->allocHeight) std::abort();
  }
  if (!GetSurfaceSlot(2)) CreateSurfaceSlot(2, 40, 24, 0x21);
  LoadSurfaceSlotAdd(2, x, y, "f.bmp", 0);
  FreeSurfaceSlot(1);
  return 0;
}
