// Heap blocks of the file layer.  A small header in front of each block keeps
// its capacity, so growing within the slack (a NUL after a loaded text, the
// scrambler's trailer) never moves the block.
#include "files/files.h"

#include <cstdlib>
#include <cstring>

namespace {

struct BlockHeader {
  size_t size;
  size_t capacity;
};
static_assert(sizeof(BlockHeader) == 16);

// Room for the scrambler's rounding and trailer plus a NUL.
constexpr size_t kSlack = 16;

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

void* AllocHeapBlock(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHeader) - kSlack) return nullptr;
  size_t capacity = size + kSlack;
  auto* h = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + capacity));
  if (!h) return nullptr;
  h->size = size;
  h->capacity = capacity;
  return h + 1;
}

void* ReallocHeapBlock(void* block, size_t newSize, unsigned flags) {
  if (!block) return (flags & kReallocInPlaceOnly) ? nullptr : AllocHeapBlock(newSize);
  BlockHeader* h = HeaderOf(block);
  if (newSize <= h->capacity) {
    // Bytes past the size stay zero, so a block always ends in NULs.
    if (newSize > h->size) std::memset(static_cast<char*>(block) + h->size, 0, newSize - h->size);
    if (newSize < h->size) std::memset(static_cast<char*>(block) + newSize, 0, h->size - newSize);
    h->size = newSize;
    return block;
  }
  if (flags & kReallocInPlaceOnly) return nullptr;
  void* grown = AllocHeapBlock(newSize);
  if (!grown) return nullptr;
  std::memcpy(grown, block, h->size);
  FreeFile(block);
  return grown;
}

void FreeFile(void* block) {
  if (block) std::free(HeaderOf(block));
}
