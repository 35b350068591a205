// SlgCtrl: parses one script line by the argument layout of its code and
// hands it to the battle object.
#include <cstring>

#include "battle/battle.h"
#include "battle/commands/commands.h"
#include "battle/rules/rules.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"

namespace {

// clang-format off
constexpr slg::CodeLayout kLayouts[] = {
  {0x0, ""}, {0x10, "iiiiis"}, {0x11, "is"}, {0x12, "iiiii"}, {0x13, "iiiiiiiiiii"},
  {0x14, "iiiiiiiiii"}, {0x15, "iiiiiiiiiiiii"}, {0x16, "iiiiiiiii"}, {0x17, "iiiiiiiiiiii"},
  {0x20, "iiis"}, {0x21, "is"}, {0x22, "iiiiiiiiii"}, {0x23, "iiiiii"}, {0x24, "iiiiiiiiiiiiiii"},
  {0x25, "iiiiiiiii"}, {0x26, "iiiiiiiii"},
  {0x30, "iiiii"}, {0x31, "iiiii"}, {0x32, "iiss"}, {0x40, "iiiiii"}, {0x41, "iiiiii"},
  {0x42, "iiiiiii"}, {0x50, "ii"}, {0x51, "ii"}, {0x52, "iiii"}, {0x60, "iiiii"}, {0x61, "iiiii"},
  {0x70, "iii"}, {0x71, "iiiiii"}, {0x72, "iiiii"}, {0x78, "iii"}, {0x79, "iii"},
  {0x80, ""}, {0x81, "i"}, {0x82, "ii"}, {0x83, "i"}, {0x84, "i"}, {0x85, "i"}, {0x86, ""}, {0x87, ""},
  {0x88, "i"}, {0x89, "i"}, {0x8a, "i"}, {0x90, "i"}, {0x91, "i"}, {0x92, "ii"}, {0x93, "i"}, {0x94, ""},
  {0x100, ""}, {0x101, "iiii"}, {0x102, "i"}, {0x103, "ii"}, {0x110, ""}, {0x111, "iiiiii"}, {0x112, ""},
  {0x113, "iii"}, {0x120, ""}, {0x121, "iii"}, {0x122, ""}, {0x123, "ii"}, {0x130, ""}, {0x131, "ii"},
  {0x132, "i"}, {0x133, "i"}, {0x134, "i"}, {0x135, "ii"}, {0x142, "i"}, {0x143, "i"},
  {0x1000, ""}, {0x1100, ""}, {0x1200, "siis"}, {0x1210, ""}, {0x1211, "i"},
  {0x1220, "i"}, {0x1221, "i"}, {0x1230, "i"}, {0x1231, "i"}, {0x1240, "iiiiiiiiii"},
  {0x1241, "iiiiiiiii"}, {0x1242, "iii"}, {0x1243, ""}, {0x124f, "iii"}, {0x1250, "iiiiiiii"},
  {0x1260, "ii"}, {0x1270, "iiii"}, {0x12ff, ""}, {0x1300, "iiii"}, {0x1301, "iisiiiiiii"},
  {0x1302, "iiiiiiiiiiiiii"}, {0x1303, "iiii"}, {0x1304, "ii"}, {0x1305, "iii"}, {0x1306, "ii"},
  {0x1307, "iiiiiii"}, {0x1310, ""}, {0x1311, "iiiiiiiiiiiiiiii"}, {0x1312, "iiiiii"}, {0x131f, "i"},
  {0x1320, ""}, {0x1330, "i"}, {0x1331, "i"}, {0x1332, "iiiiiiiii"}, {0x1333, "i"}, {0x133f, ""},
  {0x1340, "iii"}, {0x1341, "iiiii"}, {0x1342, "iiiiii"}, {0x1343, "iii"}, {0x1344, "iii"},
  {0x1360, "iii"}, {0x1361, "iiii"}, {0x1370, "ii"},
  {0x1400, ""}, {0x1401, "iiiiiiiiii"}, {0x1500, "iiii"}, {0x1501, ""}, {0x1502, ""}, {0x1510, ""},
  {0x1511, "iiiii"}, {0x2000, ""}, {0x2100, ""}, {0x2200, ""}, {0x2300, "ii"},
  {0x3000, ""}, {0x3100, ""}, {0x3200, ""}, {0x3300, ""}, {0x4000, ""}, {0x4100, ""},
  {0x4200, ""}, {0x4300, ""}, {0x5000, "iiiiii"}, {0x5100, "iiiiiii"}, {0x5200, "iiiiiiiiii"},
  {0x5300, "iiiiiiiiiiiiiiii"}, {0x5301, "i"},
};
// clang-format on


int32_t FloatBits(float f) {
  // The argument array b holds 32-bit integers, so a float travels in it as its bit pattern.
  // memcpy does this without breaking the aliasing rules, and a cast would lose the fraction.
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Copies registers 1578..1583, the roster extracts, the formation list and
// the thumbnail into the current page snapshot.
void SnapshotCopy() {
  std::memcpy(CurrentPageSnapshot + SnapRegisters + 1578, &GlobalRegisters[1578], 6 * 4);
  CaptureBattleSnapshotBlock(CurrentPageSnapshot);
  // The capture hook is optional; when none is set, the rest of the snapshot is still updated.
  if (SnapshotBlockHooks[SnapBlockThumbnail].capture) SnapshotBlockHooks[SnapBlockThumbnail].capture(CurrentPageSnapshot);
}

}  // namespace

namespace slg {

const CodeLayout* CodeLayouts(size_t* count) {
  *count = sizeof kLayouts / sizeof kLayouts[0];
  return kLayouts;
}

const char* FindCodeLayout(int32_t code) {
  // Each panel family covers 0x30 codes and is matched by range before the table is searched. An
  // empty layout means a command without arguments and still runs; only a null result stops
  // CmdSlgCtrl from running the line.
  if (code >= 0xd000 && code <= 0xd02f) return "iii";
  if (code >= 0xe000 && code <= 0xe02f) return "";
  if (code >= 0xf000 && code <= 0xf02f) return "i";
  for (const CodeLayout& c : kLayouts)
    if (c.code == code) return c.layout;
  return nullptr;
}

}  // namespace slg

void CmdSlgCtrl(const char* args) {
  // The target register comes first on the line, then the code, then the arguments. Starting at -1
  // means that a line which leaves r unset stores no result.
  int32_t r = -1;
  int32_t code = -1;  // a line without a code runs nothing
  const char* p = CalcExpression(args, &r);
  p = CalcExpression(p, &code);
  // During replay the line ends here, so neither the battle nor the result register changes.
  if (InReplay()) return;

  // The buffers are static and shared by all calls, so a string passed to a command holds only
  // until the next line is parsed.
  static char strings[16][kSlgStringBytes];
  char* s[16];
  int32_t a[16] = {}, b[16] = {};
  for (int i = 0; i < 16; ++i) {
    strings[i][0] = 0;
    s[i] = strings[i];
  }
  // An unknown code, command 0x94 and a line run without a battle object all leave this 0, which
  // is still written to the register.
  int32_t result = 0;
  const char* layout = slg::FindCodeLayout(code);
  if (layout) {
    int ni = 0, ns = 0;
    // This code is parsed by hand because four of its numbers are combined into two ratios, which
    // a plain layout cannot express.
    if (code == 0x1301) {
      // a0, a1, s0, a2, a3, p, q, r, t, a4: the two pairs make b0 and b1.
      int32_t v[9] = {};
      p = CalcExpression(p, &a[0]);
      p = CalcExpression(p, &a[1]);
      p = ParseStringArg(p, s[0], kSlgStringBytes);
      for (int32_t& x : v) p = CalcExpression(p, &x);
      a[2] = v[0];
      a[3] = v[1];
      // The operands are converted before dividing, so 3 and 2 give 1.5 rather than 1. With IEEE
      // floats a zero divisor yields an infinity or NaN instead of stopping the program.
      b[0] = FloatBits(static_cast<float>(v[2]) / static_cast<float>(v[3]));
      b[1] = FloatBits(static_cast<float>(v[4]) / static_cast<float>(v[5]));
      a[5] = v[5];
      a[4] = v[6];
    } else {
      // Integers and strings are counted separately, so the layout "siis" fills s[0], a[0], a[1]
      // and s[1]. A layout may hold at most 16 of each kind, the size of the arrays; 0x1311 and
      // 0x5300 already use all 16 integers.
      for (const char* l = layout; *l; ++l) {
        if (*l == 'i')
          p = CalcExpression(p, &a[ni++]);
        else
          p = ParseStringArg(p, s[ns++], kSlgStringBytes);
      }
      if (code == 0x1200) b[0] = FloatBits(static_cast<float>(a[0]) / static_cast<float>(a[1]));
    }
    // The snapshot is handled here because it needs no battle object; the other codes are dropped
    // when there is none.
    if (code == 0x94)
      SnapshotCopy();
    else if (SlgSystemInstance)
      result = SlgSystemInstance->ExecuteCommand(code, a, b, s);
  }
  // The result is stored after the command has run. If r lies among registers the command itself
  // writes, as 0x5100 does with its three, the result replaces that value.
  if (r >= 0 && r < kGlobalRegisterCount) GlobalRegisters[r] = result;
}
