// EvtCtrl over state that could come from a save: the lists and the map
// markers are filled from the first fuzz bytes, then sub-commands with
// small arguments (register numbers, lists, positions, event numbers, near
// and past every bound) run over them.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "calendar/calendar_db.h"
#include "calendar/event_tables.h"
#include "graphics/graphics.h"
#include "script/save/save.h"
#include "script/vm/vm.h"

namespace {

const int kCodes[] = {0,  1,  2,  3,  4,  16, 17, 18, 19, 21, 22,  23,  24,  25,  28,  29,  31, 32,
                      33, 34, 35, 36, 37, 38, 39, 48, 49, 50, 51, 64, 65, 66, 240, 241, 242, 248, 99};
const int kValues[] = {-1, 0, 1, 2, 3, 4, 5, 7, 15, 16, 63, 64, 100, 255, 256, 372, 380, 4049, 4050, -100000, 0x7FFFFFFF};

struct Bytes {
  const uint8_t* p;
  size_t n;
  uint8_t Next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    CellLookupHook = LookupSpriteCell;
    CmdEvtCtrl("0");
    GlobalValues[5] = 1;
    return true;
  }();
  (void)once;
  Bytes in{data, size};
  std::memset(&EvtLists, 0, sizeof EvtLists);
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  size_t state = size < 256 ? size : 256;
  uint8_t* lists = reinterpret_cast<uint8_t*>(&EvtLists);
  uint8_t* markers = reinterpret_cast<uint8_t*>(EvtMapMarkers);
  for (size_t i = 0; i < state; ++i) {
    // Spread the bytes over both blocks, words chosen by the byte itself.
    uint8_t b = in.Next();
    if (i & 1) {
      markers[(b * 7u + i * 13u) % sizeof EvtMapMarkers] = b;
    } else {
      lists[(b * 11u + i * 5u) % sizeof EvtLists] = static_cast<uint8_t>(b ^ 0x80);
    }
  }
  // A few whole words at the extremes a save could hold.
  static const int32_t kExtremes[] = {INT32_MIN, INT32_MIN + 1, -2, -1, 8, 9, 16, 256, INT32_MAX - 1, INT32_MAX};
  int32_t* words = reinterpret_cast<int32_t*>(&EvtLists);
  int32_t* marks = reinterpret_cast<int32_t*>(EvtMapMarkers);
  for (int k = in.Next() % 8; k > 0; --k) {
    uint32_t at = in.Next() * 256u + in.Next();
    int32_t v = kExtremes[in.Next() % 10];
    if (at & 0x8000) {
      marks[at % (sizeof EvtMapMarkers / 4)] = v;
    } else {
      words[at % (sizeof EvtLists / 4)] = v;
    }
  }
  EvtMapMarkerCount = static_cast<int32_t>(in.Next()) - 64;
  ClearEvtDefinitions();
  CmdEvtCtrl("1, 0, \"a\"");
  CmdEvtCtrl("1, 5, \"b\"");
  CmdEvtCtrl("2, 5, 0, 0, 0, -3, 0, 1, 2");
  CmdEvtCtrl("3, 1, \"p\", 10, 10, 1, 20, 20, 0, 1, 0, 0, 0, 0, 0");
  CmdEvtCtrl("4, \"e\", 1, 100, 2, 0, 1, 5, 1, 2, 0, 90, 1, 1, 2, 3");
  CmdEvtCtrl("4, \"f\", 2, 101, 2, 0, 1, 5, -1, 0, 0, 50, 0, 0, 0, 0");
  for (int commands = 0; in.n > 0 && commands < 48; ++commands) {
    std::string line = std::to_string(kCodes[in.Next() % (sizeof kCodes / sizeof kCodes[0])]);
    int args = in.Next() % 16;
    for (int a = 0; a < args; ++a) {
      uint8_t b = in.Next();
      line += ", " + std::to_string(b & 0x80 ? kValues[b % (sizeof kValues / sizeof kValues[0])] : b - 64);
    }
    CmdEvtCtrl(line.c_str());
  }
  for (int i = 370; i < 400; ++i) FreeSpriteObject(i, 1);
  return 0;
}
