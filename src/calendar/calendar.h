// Services of the event calendar that the script engine and the page snapshot
// use.  The calendar itself comes later; until then its tables stay empty and
// EvtCtrl accepts its lines and does nothing.
#pragma once

#include <cstdint>

// The five active-event lists, in the order the page snapshot keeps them.
struct EvtListsRecord {
  int32_t eventIndex[5][16];
  int32_t entryCount[5];
  int32_t placeOccupancy[5][64];
  int32_t remainingSteps[5][16];
};
static_assert(sizeof(EvtListsRecord) == (80 + 5 + 320 + 80) * 4, "EvtLists layout");

struct EvtMapMarkerRecord {
  int32_t words[11];
};
static_assert(sizeof(EvtMapMarkerRecord) == 44, "EvtMapMarker is 44 bytes");

constexpr int kEvtMapMarkerMax = 64;

extern EvtListsRecord EvtLists;
extern EvtMapMarkerRecord EvtMapMarkers[kEvtMapMarkerMax];
extern int32_t EvtMapMarkerCount;

// The EvtCtrl script command (argument text after the name).
void CmdEvtCtrl(const char* args);
