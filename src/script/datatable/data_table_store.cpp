// The store itself and the effects' view of it.
#include <cstdlib>

#include "raster/effectframe/effectframe.h"
#include "script/datatable/datatable.h"

// Static storage starts zeroed, so every entry is empty before the first allocation.
DataTable DataTableStore[kDataTableCount];

namespace {

constexpr int64_t kMaxTableBytes = int64_t{1} << 28;

DataTableView ViewForEffects(int32_t n) {
  const DataTable* t = GetDataTable(n);
  // The view borrows the block and holds only until the entry is freed or allocated again.
  if (!t || !t->data) return DataTableView{0, nullptr};
  return DataTableView{t->size, t->data};
}

}  // namespace

DataTable* GetDataTable(int32_t n) { return n >= 0 && n < kDataTableCount ? &DataTableStore[n] : nullptr; }

uint8_t* AllocDataTable(int32_t n, int64_t size) {
  DataTable* t = GetDataTable(n);
  if (!t) return nullptr;
  // Freed before the size is checked, so a refused size also empties the entry.
  FreeDataTable(n);
  if (size <= 0 || size > kMaxTableBytes) return nullptr;
  t->data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
  // Set only on success, so an entry without data keeps size 0.
  if (t->data) t->size = static_cast<int32_t>(size);
  return t->data;
}

void FreeDataTable(int32_t n) {
  DataTable* t = GetDataTable(n);
  if (!t) return;
  std::free(t->data);
  // Clearing the pointer makes freeing an empty entry harmless.
  t->data = nullptr;
  t->size = 0;
}

void FreeAllDataTables() {
  for (int32_t n = 0; n < kDataTableCount; ++n) FreeDataTable(n);
}

void InstallDataTableHooks() { DataTableLookupHook = ViewForEffects; }
