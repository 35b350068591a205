// Helpers shared by the flow commands of this folder.
#pragma once

#include <cstddef>
#include <string>

#include "script/vm/vm.h"

namespace flow {

constexpr size_t kLabelSize = 256;
constexpr size_t kFileSize = 260;

// The running context takes the current script slot's name and slot.
void FollowCurrentSlot();
// Jumps to a label of the current script; false when it is missing.
bool JumpToLabel(const char* label);
// Pushes the line after the running command on the running context's stack.
bool PushReturnFrame();
void PopFrame();
// "a/b:c" becomes "a\b\c".
std::string NormalizeSeparators(const char* name);
// Number argument with a default.
const char* Number(const char* p, int32_t* v, int32_t def);
// Position of the first line at or after p that begins (after blanks) with the
// keyword, or null at the end of the text.
// True when the text at line begins with the keyword (ASCII case folded).
bool LineStartsWith(const char* line, const char* keyword);
const char* FindKeywordLine(const char* p, const char* keyword);
const char* FindEitherKeywordLine(const char* p, const char* a, const char* b);

}  // namespace flow
