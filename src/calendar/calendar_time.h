// The calendar's date record: eight 16-bit fields as the schedule entries
// and the day records keep them.  The arithmetic reads them as signed.
#pragma once

#include <cstdint>

#include "platform/host/host.h"

using SYSTEMTIME = host::SystemTime16;

inline int32_t S16(uint16_t v) { return static_cast<int16_t>(v); }
