// The text table parser on arbitrary bytes, in each of its three kinds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/datatable/datatable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TextTableKind kinds[3] = {TextTableKind::LTbl, TextTableKind::GLine, TextTableKind::GChr};
  std::vector<uint32_t> words;
  const int32_t n =
      ParseTextTable(reinterpret_cast<const char*>(data + 1), size - 1, kinds[data[0] % 3], &words);
  if (n < 0 || words.size() != static_cast<size_t>(n) * TextTableFields(kinds[data[0] % 3])) __builtin_trap();
  return 0;
}
