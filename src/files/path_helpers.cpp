// Path functions over CP932 text.  Each one walks the text from its start so a
// trail byte (which may be 0x5C '\\' or 0x7C) is never taken for a separator.
#include "files/files.h"
#include "platform/host/host.h"

namespace {

inline bool IsLead(char c) { return host::IsCp932Lead(static_cast<unsigned char>(c)); }
inline bool IsFolderSep(char c) { return c == '\\' || c == '/' || c == ':'; }

inline unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c == '/') return '\\';
  return c;
}

}  // namespace

const char* GetPathFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (IsLead(*p)) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (IsFolderSep(*p)) name = p + 1;
  }
  return name;
}

char* GetPathFileName(char* path) {
  return const_cast<char*>(GetPathFileName(static_cast<const char*>(path)));
}

const char* GetPathExtension(const char* path) {
  const char* name = GetPathFileName(path);
  const char* dot = nullptr;
  const char* p = name;
  for (; *p; ++p) {
    if (IsLead(*p)) {
      if (!p[1]) break;
      ++p;
      continue;
    }
    if (*p == '.') dot = p;
  }
  while (*p) ++p;
  if (!dot || dot == name) return p;
  return dot + 1;
}

char* GetPathExtension(char* path) {
  return const_cast<char*>(GetPathExtension(static_cast<const char*>(path)));
}

const char* FindLastPathSeparator(const char* end, const char* path) {
  auto isSep = [](char c) { return c == '.' || c == ':' || c == '\\'; };
  const char* found = path;
  for (const char* p = path; p < end && *p; ++p) {
    if (IsLead(*p)) {
      if (p + 1 >= end || !p[1]) break;
      ++p;
      continue;
    }
    if (isSep(*p) && p + 1 < end && p[1] && !isSep(p[1])) found = p;
  }
  return found;
}

void NormalizePathSeparators(char* path) {
  for (char* p = path; *p; ++p) {
    if (*p == ':' || *p == '/') *p = '\\';
  }
}

int ComparePathNames(const char* a, const char* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  bool trail = false;
  for (;; ++x, ++y) {
    unsigned char cx = *x, cy = *y;
    if (!trail) {
      cx = Fold(cx);
      cy = Fold(cy);
    }
    if (cx != cy) return cx < cy ? -1 : 1;
    if (!cx) return 0;
    // Both sides hold the same byte here, so they agree on what comes next.
    trail = !trail && host::IsCp932Lead(*x);
  }
}
