/*
 * Carries out a jump by setting NextPc, following the slot and raising StatusJump together once a
 * label is found, reads number arguments, and scans text line by line for the keywords that bound
 * blocks.
 */
#include "script/flow/flow_support.h"

#include <cstring>
#include <strings.h>

namespace flow {

bool JumpToLabel(const char* label) {
  const char* at = nullptr;
  FindLabel(label, &at, 1);
  if (!at) return false;
  NextPc = at;
  FollowCurrentSlot();
  VmStatus |= StatusJump;
  return true;
}

void PopFrame() {
  int32_t& depth = CallStackDepths[CallStackIndex()];
  if (depth > 0) --depth;
}

const char* Number(const char* p, int32_t* v, int32_t def) {
  *v = def;
  return CalcExpression(p, v);
}

bool LineStartsWith(const char* line, const char* keyword) {
  // Only the prefix is compared, so "case" matches "Case 3" and also a longer word that starts
  // with it.
  return strncasecmp(line, keyword, std::strlen(keyword)) == 0;
}

const char* FindEitherKeywordLine(const char* p, const char* a, const char* b) {
  for (const char* line = p; *line; line = SkipToNextLine(line)) {
    const char* q = SkipBlanks(line);
    if (LineStartsWith(q, a) || (b && LineStartsWith(q, b))) return q;
  }
  return nullptr;
}

const char* FindKeywordLine(const char* p, const char* keyword) { return FindEitherKeywordLine(p, keyword, nullptr); }

}  // namespace flow
