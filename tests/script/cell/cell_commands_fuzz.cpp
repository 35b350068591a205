// Runs cell commands with arguments drawn from the input: each line is one
// command of the family, each argument a value chosen from the edges of the
// tables or taken raw.  Several cells are made first so that most lines
// reach a live record, some with scripts of their own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cell_fixture.h"

namespace {

const char* const kCommands[] = {
    "CellTSet", "CellI", "CellTReset", "CMake", "CErase", "CInit", "CChk", "CAnime", "CExtAnime", "CAStop", "CAChk",
    "CDrawSurf", "CSurf", "CGroup", "CDrawMode", "CPos", "CPosM", "CShow", "CShowGroup", "CUpdate", "CSrcC",
    "CCell", "CCellA", "CReduct", "CReductXY", "CReductR", "CRotate", "CToneC", "CAlphaM", "CCKey", "CClip",
    "CExtDraw", "CExtPrm", "CRedraw", "CCopy", "CCopyReg", "CWrk", "CLWrk", "Write", "DispOff", "MChkChr",
    "RedrawWait",
};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

const int64_t kEdges[] = {0, 1, 2, 3, -1, -2, 15, 16, 17, 18, 19, 47, 48, 49, 50, 63, 64, 255, 256, 1499, 1500,
                          1501, 4018, 4019, 4049, 4050, 65535, 65536, 2147483647, -2147483647, 1065353216,
                          0x7F800000, 0x7FC00000, 240, 245};
constexpr size_t kEdgeCount = sizeof kEdges / sizeof kEdges[0];

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
};

std::string Arg(Reader& r) {
  const uint8_t b = r.Byte();
  if (b < 0xC0) return std::to_string(kEdges[b % kEdgeCount]);
  if (b < 0xE0) return "";
  if (b < 0xF0) return "\"SPR\"";
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) v = static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | r.Byte());
  return std::to_string(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CellWorld w;
  Reader r{data, size};
  std::string lines = "CMake 0,3,0,0,16,16\r\nCMake 1,3,0,0,8,8,10,10\r\nCShow 1,1\r\nCMake 1499,3\r\n"
                      "CAnime 1,\"SPR\"\r\nCellTSet 3,\"TBL\"\r\n";
  std::string sprite = ":SPR\r\n";
  for (int line = 0; line < 24 && r.n; ++line) {
    const uint8_t c = r.Byte();
    std::string text = kCommands[c % kCommandCount];
    const int args = r.Byte() % 11;
    for (int a = 0; a < args; ++a) text += (a ? "," : " ") + Arg(r);
    // Commands with high bit go to the sprite's script.
    ((c & 0x80) ? sprite : lines) += text + "\r\n";
  }
  w.Start();
  w.MakeSlot(3, 16, 16);
  CreateSurfaceSlot(BackBufferSlot, 32, 32, SurfacePlain);
  w.world.mouseX = 12;
  w.world.mouseY = 11;
  ScriptTurnLineLimit = 2000;
  w.world.files["Script\\other.qvs"] = ":SPR\r\nCPos -1,1\r\nWait 1\r\nJump \"SPR\"\r\n";
  std::string tail = std::string(kIdle) + sprite + "Wait 1\r\nJump \"SPR\"\r\n" +
                     ":TBL\r\nCellI 0,0,8,8,4,4\r\nCellI 0,0,0,0\r\n";
  if (w.Load(lines + "CExtAnime 0,\"other\",\"SPR\"\r\n" + tail)) {
    RunTicks(3);
    FrameDrawnLatch = 1;
    RunTicks(1);
  }
  w.Stop();
  return 0;
}
