/*
 * Packs text into consecutive registers, four bytes to each, and reads it back up to the first
 * zero byte or the end of the register file.
 */
#include "script/registers/text_store.h"

#include <algorithm>

#include "script/vm/vm.h"

void StoreTextInArea(int32_t reg, int32_t count, const std::string& text) {
  if (reg < 0 || reg >= kGlobalRegisterCount || count <= 0) return;
  int64_t regs = std::min<int64_t>(count, kGlobalRegisterCount - reg);
  int64_t n = regs * 4;
  for (int64_t i = 0; i < n; ++i) {
    // The area's last byte is always 0, so RegisterString stops inside it; two registers hold at
    // most 7 text bytes.
    uint8_t b = (i < n - 1 && i < static_cast<int64_t>(text.size())) ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0;
    SetRegisterByte(reg, i, b);
  }
  if (n >= 2 && IsSjisLead(GetRegisterByte(reg, n - 2))) SetRegisterByte(reg, n - 2, 0);
}

std::string RegisterString(int64_t n) {
  std::string s;
  if (n < 0 || n >= kGlobalRegisterCount) return s;
  for (int64_t i = 0; i < (kGlobalRegisterCount - n) * 4; ++i) {
    uint8_t b = GetRegisterByte(n, i);
    if (!b) break;
    s += static_cast<char>(b);
  }
  return s;
}
