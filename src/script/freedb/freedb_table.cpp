// The table block: its header, element lookup, creation and freeing.
#include <cstring>

#include "script/datatable/datatable.h"
#include "script/freedb/freedb.h"

namespace {

// Above this the data-table store refuses the block anyway; checking first
// keeps the products of sizes from overflowing.
constexpr int64_t kMaxBlockBytes = int64_t{1} << 28;

// Unchecked read of one 32-bit word: the caller must already know that the index lies inside the
// block. The memcpy makes it valid at any alignment.
int32_t Word(const uint8_t* data, int32_t index) {
  int32_t w;
  std::memcpy(&w, data + 4 * static_cast<size_t>(index), 4);
  return w;
}

}  // namespace

bool ReadFreeDbHeader(int32_t n, FreeDbHeader* out) {
  const DataTable* t = GetDataTable(n);
  if (!t || !t->data || t->size < 12) return false;
  FreeDbHeader h{};
  h.value = Word(t->data, 0);
  h.elementSize = Word(t->data, 1);
  h.dimensions = Word(t->data, 2);
  if (h.elementSize < 0 || (h.elementSize & 3) || h.dimensions < 0 || h.dimensions > kFreeDbMaxDimensions) return false;
  const int64_t headerBytes = 12 + 4 * int64_t{h.dimensions};
  // The sizes start at word 3, so the block must be long enough to hold them before the loop reads
  // them.
  if (headerBytes > t->size) return false;
  int64_t count = 1;
  for (int32_t i = 0; i < h.dimensions; ++i) {
    h.sizes[i] = Word(t->data, 3 + i);
    if (h.sizes[i] < 0) return false;
    count *= h.sizes[i];
    // Tested after each factor: count is at most 2^28 before it is multiplied by a size below
    // 2^31, so the product fits in 64 bits.
    if (count > kMaxBlockBytes) return false;
  }
  if (headerBytes + count * h.elementSize > t->size) return false;
  h.elementCount = count;
  h.elements = t->data + headerBytes;
  *out = h;
  return true;
}

// The first index varies fastest: with sizes {4, 3}, indexes {1, 2} give 1 + 4 * 2 = element 9.
// Null when count differs from the table's dimensions or an index is out of range. A table with no
// dimensions has one element, number 0.
uint8_t* GetFreeDbElement(int32_t n, const int32_t* indexes, int32_t count) {
  FreeDbHeader h;
  if (!ReadFreeDbHeader(n, &h) || count != h.dimensions) return nullptr;
  int64_t index = 0, stride = 1;
  for (int32_t i = 0; i < h.dimensions; ++i) {
    if (indexes[i] < 0 || indexes[i] >= h.sizes[i]) return nullptr;
    index += stride * indexes[i];
    stride *= h.sizes[i];
  }
  return h.elements + index * h.elementSize;
}

// Writes the header and the sizes only; the elements stay as AllocDataTable left them.
uint8_t* CreateFreeDbTable(int32_t n, int32_t value, int32_t elementSize, int32_t d, const int32_t* sizes) {
  if (!GetDataTable(n) || elementSize < 0 || elementSize > kMaxBlockBytes || d < 0 || d > kFreeDbMaxDimensions)
    return nullptr;
  // ReadFreeDbHeader refuses element sizes that are not a multiple of 4, so 5 becomes 8 here.
  const int32_t rounded = (elementSize + 3) & ~3;
  int64_t count = 1;
  for (int32_t i = 0; i < d; ++i) {
    if (sizes[i] < 0) return nullptr;
    count *= sizes[i];
    if (count > kMaxBlockBytes) return nullptr;
  }
  const int64_t bytes = 12 + 4 * int64_t{d} + count * rounded;
  if (bytes > kMaxBlockBytes) return nullptr;
  uint8_t* data = AllocDataTable(n, bytes);
  if (!data) return nullptr;
  const int32_t head[3] = {value, rounded, d};
  std::memcpy(data, head, sizeof head);
  if (d > 0) std::memcpy(data + 12, sizes, 4 * static_cast<size_t>(d));
  return data;
}

void DestroyFreeDbTable(int32_t n) {
  const DataTable* t = GetDataTable(n);
  if (t && t->size != 0) FreeDataTable(n);
}
