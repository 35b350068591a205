// Services of the event calendar that the script engine and the page snapshot
// use: the active-event lists and the event map's markers, which a snapshot
// copies whole (the calendar checks every index they hold when it uses them,
// so restored bytes cannot lead it outside its tables), and the EvtCtrl
// command.  Main thread only.
#pragma once

#include <cstdint>

// The five active-event lists, in the order the page snapshot keeps them.
struct EvtListsRecord {
  int32_t eventIndex[5][16];
  int32_t entryCount[5];
  int32_t placeOccupancy[5][64];   // per list, entries of each character id 0..63
  int32_t remainingSteps[5][16];
};
static_assert(sizeof(EvtListsRecord) == (80 + 5 + 320 + 80) * 4, "EvtLists layout");

// kind, event index, character index, place index, cell, zoom state, zoom
// step, animation group, last group, animation frame, frame timer.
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

// Installs the calendar's block of the page snapshot (capture, validate,
// restore of the lists and markers); the application calls it at start-up.
void InstallCalendarSnapshot();
