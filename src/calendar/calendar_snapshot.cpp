// The calendar's block of the page snapshot: the five lists and the event
// map's markers, stored whole in the order the snapshot lays them out.
#include <cstring>

#include "calendar/event_tables.h"
#include "script/save/snapshot.h"

static_assert(SnapEvtCounts - SnapEvtIndex == 80 && SnapEvtOccupancy - SnapEvtCounts == 5 &&
                  SnapEvtSteps - SnapEvtOccupancy == 320 && SnapMarkers - SnapEvtSteps == 80,
              "the snapshot keeps the lists in their record's order");
static_assert(sizeof(EvtListsRecord) == (SnapMarkers - SnapEvtIndex) * 4);
static_assert(sizeof(EvtMapMarkers) == (SnapMarkerCount - SnapMarkers) * 4);

namespace {

void CaptureCalendarBlock(uint32_t* s) {
  std::memcpy(s + SnapEvtIndex, &EvtLists, sizeof EvtLists);
  std::memcpy(s + SnapMarkers, EvtMapMarkers, sizeof EvtMapMarkers);
  s[SnapMarkerCount] = static_cast<uint32_t>(EvtMapMarkerCount);
}

// The counts say how much of the tables is in use; anything else a save
// holds is checked where it is used.
bool ValidateCalendarBlock(const uint32_t* s) {
  for (int l = 0; l < kEvtListCount; ++l) {
    int32_t n = static_cast<int32_t>(s[SnapEvtCounts + l]);
    if (n < 0 || n > kEvtListLimit) return false;
  }
  int32_t markers = static_cast<int32_t>(s[SnapMarkerCount]);
  return markers >= 0 && markers <= kEvtMapMarkerMax;
}

void RestoreCalendarBlock(const uint32_t* s) {
  std::memcpy(&EvtLists, s + SnapEvtIndex, sizeof EvtLists);
  std::memcpy(EvtMapMarkers, s + SnapMarkers, sizeof EvtMapMarkers);
  EvtMapMarkerCount = static_cast<int32_t>(s[SnapMarkerCount]);
  ClearEvtMarkerDelays();
}

}  // namespace

void InstallCalendarSnapshot() {
  SnapshotBlockHooks[SnapBlockCalendar] = {CaptureCalendarBlock, ValidateCalendarBlock, nullptr,
                                           RestoreCalendarBlock};
}
