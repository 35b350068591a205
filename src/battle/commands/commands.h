// What the commands room offers the battle's own tests and tools: the
// argument layouts of the SlgCtrl codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slg {

// The arguments each SlgCtrl code reads after the code, in line order: 'i' an
// int, 's' a string.  The table lists the codes one by one; the lookup also
// knows the panel families 0xd000.., 0xe000.. and 0xf000.. (null: no code).
struct CodeLayout {
  int32_t code;
  const char* layout;
};
const CodeLayout* CodeLayouts(size_t* count);
const char* FindCodeLayout(int32_t code);

}  // namespace slg
