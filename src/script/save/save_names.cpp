/*
 * Keeps three records of folder, base name, extension and magic, and turns them into the paths of
 * the save files. Names coming in through SetSaveFileNames are checked to stay below the game
 * folder before they replace a record. BuildSaveFilePath picks a record by kind and joins its
 * parts, and ReadSaveFile and DeleteSaveFile resolve such a path against the game folder before
 * they touch the disk.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "script/save/save.h"

SaveFileNameRecord SaveFileNameSettings[3];

namespace {

void CopyName(char* dst, size_t capacity, const char* src) {
  std::snprintf(dst, capacity, "%s", src ? src : "");
}

// A name part below the game folder: no drive, stream or root, no "..", and
// (for base names and extensions) no separator at all.
bool IsConfinedName(const char* s, bool mayHaveFolders) {
  // Null passes because CopyName stores it as an empty string.
  if (!s) return true;
  size_t n = std::strlen(s);
  if (n > 0 && (s[0] == '\\' || s[0] == '/')) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    // In CP932 the second byte of a character can be 0x5C, the code of a backslash, so both bytes
    // are skipped together and never taken for a separator.
    if (i < n && host::IsCp932Lead(p[i]) && i + 1 < n) {
      ++i;
      continue;
    }
    // The end of the string closes the last component too, so "a\.." is refused just as "..\a" is.
    bool sep = i == n || p[i] == '\\' || p[i] == '/';
    if (i < n && p[i] == ':') return false;
    if (sep) {
      if (i < n && !mayHaveFolders) return false;
      if (i - start == 2 && p[start] == '.' && p[start + 1] == '.') return false;
      start = i + 1;
    }
  }
  return true;
}

}  // namespace

// Record 2 is left all zero and has no names until SetSaveFileNames fills it.
void ResetSaveFileNameSettings() {
  std::memset(SaveFileNameSettings, 0, sizeof(SaveFileNameSettings));
  CopyName(SaveFileNameSettings[0].baseName, 260, "Qz7m_gbl");
  CopyName(SaveFileNameSettings[0].extension, 4, "dat");
  std::memcpy(SaveFileNameSettings[0].magic, "QZ7MG100", 8);
  CopyName(SaveFileNameSettings[1].folder, 260, "Save");
  CopyName(SaveFileNameSettings[1].baseName, 260, "Qz7m_s");
  CopyName(SaveFileNameSettings[1].extension, 4, "dat");
  std::memcpy(SaveFileNameSettings[1].magic, "QZ7MS100", 8);
}

namespace {
// Fills the records during static initialization, before main runs.
struct InitNames {
  InitNames() { ResetSaveFileNameSettings(); }
} g_initNames;
}  // namespace

int SetSaveFileNames(int kind, const char* folder, const char* baseName, const char* extension, const char* magic) {
  if (kind < 0 || kind > 2) return 0;
  // All three names are checked before anything is written, so a refused call leaves the record as
  // it was.
  if (!IsConfinedName(folder, true) || !IsConfinedName(baseName, false) || !IsConfinedName(extension, false)) return 0;
  SaveFileNameRecord& r = SaveFileNameSettings[kind];
  CopyName(r.folder, sizeof(r.folder), folder);
  CopyName(r.baseName, sizeof(r.baseName), baseName);
  CopyName(r.extension, sizeof(r.extension), extension);  // at most 3 characters
  // The magic is eight raw bytes without a terminator: a shorter one is padded with zeros, a
  // longer one is cut.
  std::memset(r.magic, 0, sizeof(r.magic));
  if (magic) std::memcpy(r.magic, magic, std::min<size_t>(std::strlen(magic), 8));
  return 1;
}

int BuildSaveFilePath(char* outPath, uint8_t* outMagic, int kind, int createFolders) {
  const SaveFileNameRecord& r = SaveFileNameSettings[kind < 0 ? 0 : kind <= 0xFFFF ? 1 : 2];
  char path[260] = "";
  size_t folderLen = std::strlen(r.folder);
  if (folderLen > 0) {
    bool endsWithSep = r.folder[folderLen - 1] == '\\';
    std::snprintf(path, sizeof(path), "%s%s", r.folder, endsWithSep ? "" : "\\");
  }
  size_t len = std::strlen(path);
  // Kinds from 0 up add their low eight bits as two hex digits: with the starting names, slot 26
  // gives "Save\Qz7m_s1A.dat".
  if (kind < 0)
    std::snprintf(path + len, sizeof(path) - len, "%s.%s", r.baseName, r.extension);
  else
    std::snprintf(path + len, sizeof(path) - len, "%s%02X.%s", r.baseName, static_cast<unsigned>(kind) & 0xFF,
                  r.extension);
  // outPath needs room for up to 260 bytes, while outMagic may be null.
  std::memcpy(outPath, path, std::strlen(path) + 1);
  if (outMagic) std::memcpy(outMagic, r.magic, 8);
  if (createFolders) {
    // Everything before the last separator is the folder path.
    const char* lastSep = nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(path);
    for (size_t i = 0; p[i]; ++i) {
      if (host::IsCp932Lead(p[i]) && p[i + 1]) {
        ++i;
        continue;
      }
      if (p[i] == '\\') lastSep = path + i;
    }
    // Without a separator the file lies directly in the game folder, as the global save does at
    // first, and no folder is made.
    if (lastSep) host::CreateFolders(host::GameFolder(), std::string_view(path, static_cast<size_t>(lastSep - path)));
  }
  return 1;
}

bool ReadSaveFile(const char* path, std::vector<uint8_t>* out) {
  std::string real;
  if (host::ResolveExisting(host::GameFolder(), path, &real) != host::ResolveResult::Found) return false;
  return host::ReadWholeFile(real, out);
}

bool DeleteSaveFile(const char* path) {
  std::string real;
  if (host::ResolveExisting(host::GameFolder(), path, &real) != host::ResolveResult::Found) return false;
  return std::remove(real.c_str()) == 0;
}
