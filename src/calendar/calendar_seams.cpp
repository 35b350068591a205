// Interim calendar: empty tables and a command that does nothing, so scripts
// and snapshots that name the calendar already run.
#include "calendar/calendar.h"

EvtListsRecord EvtLists;
EvtMapMarkerRecord EvtMapMarkers[kEvtMapMarkerMax];
int32_t EvtMapMarkerCount;

void CmdEvtCtrl(const char*) {}
