// The data tables and the smoothing switch, reached through what the script
// engine installs.
#include "raster/effectframe/effectframe.h"

DataTableLookupFn DataTableLookupHook = nullptr;
SmoothingOffFn TextSmoothingOffHook = nullptr;

DataTableView LookupDataTable(int32_t number) {
  if (!DataTableLookupHook) return DataTableView{0, nullptr};
  DataTableView t = DataTableLookupHook(number);
  // A table with no bytes is turned into a null one, so callers need to test only data.
  if (!t.data || t.size <= 0) return DataTableView{0, nullptr};
  return t;
}

int32_t RecordsInTable(const DataTableView& t, int32_t recordSize, int32_t first) {
  if (!t.data || recordSize <= 0 || first < 0) return 0;
  // The division drops a partial last record: 50 bytes at 16 each give 3 records, so first 1
  // leaves 2 and first 3 leaves 0.
  const int64_t total = t.size / recordSize;
  return first >= total ? 0 : static_cast<int32_t>(total - first);
}

bool TextSmoothingIsOff() { return TextSmoothingOffHook && TextSmoothingOffHook() != 0; }
