// Helpers shared by the flow commands of this folder.
#pragma once

#include <cstddef>
#include <string>

#include "script/vm/vm.h"

namespace flow {

constexpr size_t kLabelSize = 256;
constexpr size_t kFileSize = 260;

// Jumps to a label of the current script; false when it is missing.
bool JumpToLabel(const char* label);
// Drops the frame a call pushed when its jump failed.
void PopFrame();
// Number argument with a default.
const char* Number(const char* p, int32_t* v, int32_t def);
// Position of the first line at or after p that begins (after blanks) with the
// keyword, or null at the end of the text.
// True when the text at line begins with the keyword (ASCII case folded).
bool LineStartsWith(const char* line, const char* keyword);
const char* FindKeywordLine(const char* p, const char* keyword);
const char* FindEitherKeywordLine(const char* p, const char* a, const char* b);

}  // namespace flow
