// EvtCtrl driven as scripts drive it: argument text in, global registers out.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "calendar/calendar_db.h"
#include "calendar/event_tables.h"
#include "script/vm/vm.h"

inline void Evt(const std::string& args) { CmdEvtCtrl(args.c_str()); }

// Returns a reference, so tests set inputs and read results through it. The number is not
// range-checked.
inline int32_t& Reg(int n) { return GlobalRegisters[n]; }

inline std::string RegText(int n) {
  char buf[64] = {};
  ReadRegisterString(n, buf, sizeof buf);
  return buf;
}

class EvtTest : public testing::Test {
 protected:
  // A derived fixture must call this first, then add its own definitions. The random state is not
  // reset here; tests that depend on it set it themselves.
  void SetUp() override {
    std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
    std::memset(&EvtLists, 0, sizeof EvtLists);
    ResetEvtMap();
    ClearEvtDefinitions();
    VmFlags = 0;
  }
  void TearDown() override {
    CalClose(&TheCalendarDb);
    for (int i = 0; i < CellCount; ++i) FreeSpriteObject(i, 1);
  }
  // An event with the fields that matter for the lists; the rest 0.
  static void Event(int id, int list, int character, int capacity = -1, int duration = 0, int chance = 100,
                    int flagRegister = 100, int priority = 0, int place = 0, int markerLimit = 10) {
    char buf[256];
    // The command takes place before character, unlike the parameters here. The 0 between duration
    // and chance is a field these tests leave unused. The new event's index follows from call
    // order, not from its id.
    std::snprintf(buf, sizeof buf, "4, \"ev%d\", %d, %d, %d, %d, %d, %d, %d, %d, 0, %d, %d, 0, 0, 0", id, id,
                  flagRegister, list, priority, place, character, capacity, duration, chance, markerLimit);
    Evt(buf);
  }
  static int Count(int list) { return EvtLists.entryCount[list]; }
  // Reads the slot without checking the count, so tests can also see that vacated slots are 0.
  static int At(int list, int pos) { return EvtLists.eventIndex[list][pos]; }
  static int Occupied(int list, int character) { return EvtLists.placeOccupancy[list][character]; }
};
