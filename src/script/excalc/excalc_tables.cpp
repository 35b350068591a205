// The point tables themselves.
#include <cstdlib>

#include "script/excalc/excalc.h"

ExCalcPointTable ExCalcTables[kExCalcTableCount];

ExCalcPointTable* GetExCalcTable(int32_t t) { return t >= 0 && t < kExCalcTableCount ? &ExCalcTables[t] : nullptr; }

// The old records are freed before the count is checked, so a count of 0 or one above
// kExCalcMaxRecords empties a valid table and returns false. New records start zeroed.
bool AllocExCalcTable(int32_t t, int32_t count) {
  ExCalcPointTable* table = GetExCalcTable(t);
  if (!table) return false;
  FreeExCalcTable(t);
  if (count <= 0 || count > kExCalcMaxRecords) return false;
  table->points = static_cast<ExCalcPoint*>(std::calloc(static_cast<size_t>(count), sizeof(ExCalcPoint)));
  if (!table->points) return false;
  table->count = count;
  return true;
}

void FreeExCalcTable(int32_t t) {
  ExCalcPointTable* table = GetExCalcTable(t);
  if (!table) return;
  // free accepts null, so freeing a table that is already empty does nothing.
  std::free(table->points);
  table->points = nullptr;
  table->count = 0;
}

void FreeAllExCalcTables() {
  for (int32_t t = 0; t < kExCalcTableCount; ++t) FreeExCalcTable(t);
}
