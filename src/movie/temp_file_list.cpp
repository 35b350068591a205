// The list of temporary movie copies: every file it lists is deleted when its
// channel lets go of it, and whatever is left when the list is destroyed.
#include <strings.h>

#include <cstdio>
#include <string>

#include "movie/movie_internal.h"

namespace {

std::string g_entries[kTempFileListSize];
bool g_made = false;
unsigned g_nextNumber = 1;
// The name search gives up after this many taken names.
constexpr int kNameTries = 4096;

}  // namespace

void CreateTempFileList() {
  DestroyTempFileList();
  g_made = true;
}

void DestroyTempFileList() {
  for (std::string& e : g_entries) {
    if (!e.empty()) movie::RemoveTempFile(e);
    e.clear();
  }
  movie::RemovePrivateTempFolder();
  g_made = false;
}

std::string AddTempMovieFile(const char* extension, const void* data, uint32_t size) {
  if (!g_made) return {};
  std::string* slot = nullptr;
  for (std::string& e : g_entries)
    if (e.empty()) {
      slot = &e;
      break;
    }
  // A full list would lose track of the file, so none is made.
  if (!slot) return {};
  std::string ext;
  for (const char* p = extension ? extension : ""; *p && ext.size() < 8; ++p) {
    const char c = *p;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ext += c;
  }
  for (int i = 0; i < kNameTries; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Qz7%x%s%s", g_nextNumber++ & 0xFFFFF, ext.empty() ? "" : ".", ext.c_str());
    std::string path = movie::WriteTempFile(name, data, size);
    if (!path.empty()) {
      *slot = path;
      return path;
    }
    if (movie::PrivateTempFolder().empty()) break;
  }
  return {};
}

int RemoveTempMovieFile(const char* path) {
  if (!path || !*path) return 0;
  for (std::string& e : g_entries) {
    if (!e.empty() && strcasecmp(e.c_str(), path) == 0) {
      movie::RemoveTempFile(e);
      e.clear();
      return 1;
    }
  }
  return 0;
}

int TempMovieFileCount() {
  int n = 0;
  for (const std::string& e : g_entries) n += e.empty() ? 0 : 1;
  return n;
}
