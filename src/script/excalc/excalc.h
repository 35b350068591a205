// ExCalc: the scripts' particle calculator.  Up to 256 tables of points, each
// with a position, velocity, acceleration, previous position, a value and a
// colour; one script command emits, pushes, steps, fades, bounds and exports
// them into the GLine records of the data table of the same number.
#pragma once

#include <cstdint>

struct ExCalcPoint {
  uint32_t flags;  // bit 31 in use, bit 30 new; the rest belongs to the script
  float position[3];
  float velocity[3];
  float acceleration[3];
  float previous[3];
  int32_t value;
  uint32_t colour;  // top byte: the alpha that the fade changes
};
static_assert(sizeof(ExCalcPoint) == 60);

constexpr uint32_t kExCalcInUse = 0x80000000u;
constexpr uint32_t kExCalcNew = 0x40000000u;
constexpr int32_t kExCalcTableCount = 256;
// 131072 points (7.5 MB): one pass of any sub-command over a full table
// stays within a frame's time.
constexpr int32_t kExCalcMaxRecords = 1 << 17;

struct ExCalcPointTable {
  int32_t count;
  ExCalcPoint* points;  // zero-filled heap block; null when the table is empty
};
extern ExCalcPointTable ExCalcTables[kExCalcTableCount];

// The table of a number, null outside 0..255.
ExCalcPointTable* GetExCalcTable(int32_t t);
// A zeroed block of count records (the old one freed); false when count is
// outside 1..kExCalcMaxRecords (the table is then left empty).
bool AllocExCalcTable(int32_t t, int32_t count);
void FreeExCalcTable(int32_t t);
void FreeAllExCalcTables();

// ExCalc result, code, ...: codes 0x10SS0000 run sub-command SS.
void CmdExCalc(const char* args);
