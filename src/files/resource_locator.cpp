// The resource locator: a name as a script writes it becomes a loadable path
// by trying the name itself, then the extensions and folders of its category.
#include "archive_source.h"
#include "platform/host/host.h"

#include <cctype>
#include <cstring>
#include <string>

// Row order is search order within a category. A null extension keeps the one in the name, and the
// row with an empty category ends the walk.
const ResourceCategory ResourceCategoryTable[kResourceCategoryRows + 1] = {
    {"Script", "", nullptr},         {"Script", "Script\\", nullptr}, {"Script", "Script\\", ".QVS"},
    {"Script", "Script\\", ".QVH"},  {"Script", "Script\\", ".QVI"},  {"Script", "Script\\", ".FBX"},
    {"Graph", "", nullptr},          {"Graph", "Graph\\", nullptr},   {"Graph", "Graph\\", ".BMP"},
    {"Graph", "Graph\\", ".PNG"},    {"Graph", "Graph\\", ".DDS"},    {"Graph", "Graph\\", ".FBX"},
    {"Sound", "", nullptr},          {"Sound", "Sound\\", nullptr},   {"Sound", "Sound\\", ".WAV"},
    {"Sound", "Sound\\", ".OGG"},    {"BGM", "", nullptr},            {"BGM", "Sound\\", nullptr},
    {"BGM", "Sound\\", ".WAV"},      {"BGM", "Sound\\", ".OGG"},      {"SE", "", nullptr},
    {"SE", "Sound\\", nullptr},      {"SE", "Sound\\", ".WAV"},       {"SE", "Sound\\", ".OGG"},
    {"Voice", "", nullptr},          {"Voice", "Sound\\", nullptr},   {"Voice", "Sound\\", ".WAV"},
    {"Voice", "Sound\\", ".OGG"},    {"Movie", "", nullptr},          {"Movie", "Movie\\", nullptr},
    {"Movie", "Movie\\", ".MPG"},    {"Movie", "Movie\\", ".MPE"},    {"Movie", "Movie\\", ".MPA"},
    {"Movie", "Movie\\", ".MPEG"},   {"Movie", "Movie\\", ".MP4"},    {"Movie", "Movie\\", ".AVI"},
    {"Movie", "Movie\\", ".WMV"},    {"Dat", "", nullptr},            {"Dat", "Dat\\", nullptr},
    {"Dat", "Dat\\", ".DAT"},        {"Dat", "Dat\\", ".TXT"},        {"Dat", "Dat\\", ".CPD"},
    {"Dat", "Dat\\", ".FBX"},        {"", "", nullptr},
};

namespace {

// Writes at most capacity - 1 bytes, never splitting a double-byte character.
void WriteOutPath(char* out, int capacity, const std::string& path) {
  size_t room = size_t(capacity) - 1, n = 0;
  while (n < path.size()) {
    // A lead byte at the very end has no partner and counts as one byte.
    size_t step = (host::IsCp932Lead(static_cast<unsigned char>(path[n])) && n + 1 < path.size()) ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  std::memcpy(out, path.data(), n);
  out[n] = 0;
}

struct SplitName {
  std::string drive, directory, base, extension;  // extension with its dot
};

// The parts joined in order give the name back: "C:dir\a.bmp" becomes "C:", "dir\", "a" and
// ".bmp".
SplitName Split(const char* name) {
  SplitName s;
  const char* p = name;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    s.drive.assign(p, 2);
    p += 2;
  }
  const char* file = GetPathFileName(p);
  s.directory.assign(p, size_t(file - p));
  const char* ext = GetPathExtension(file);
  // With no extension the pointer is at the terminator and must not step back. For "a." this
  // leaves the dot in the base and the extension empty.
  if (*ext) --ext;  // keep the dot
  s.base.assign(file, size_t(ext - file));
  s.extension = ext;
  return s;
}

}  // namespace

// Returns 1 when a file is found, otherwise 0. After the argument check, outPath is filled even on
// failure, with the last path tried or the name itself, so a caller can report it. outFlags may be
// null.
int LocateResourceFile(char* outPath, int capacity, uint32_t* outFlags, const char* name, const char* category,
                       uint32_t flags) {
  if (!name || !outPath || capacity <= 0) return 0;
  auto finish = [&](const std::string& path, uint32_t found, int result) {
    WriteOutPath(outPath, capacity, path);
    if (outFlags) *outFlags = found;
    return result;
  };
  // An overlong name is refused before any lookup.
  if (std::strlen(name) > kMaxNameLength) return finish(name, 0, 0);
  const bool useAlt = (flags & kLocateUseAltFolder) && AltFolder()[0];
  SplitName s = Split(name);

  // A drive letter, or a folder from the root: only a path inside the game
  // folder (or, from the root, inside AltFolder) is ever found.
  if (!s.drive.empty()) return finish(name, 0, DiskFileExists(name));
  if (!s.directory.empty() && (s.directory[0] == '\\' || s.directory[0] == '/')) {
    if (DiskFileExists(name)) return finish(name, 0, 1);
    std::string last = name;
    if (useAlt) {
      // Leading separators are dropped before joining, so "\a\b.bmp" is looked for as "a\b.bmp"
      // under AltFolder. For "\b.bmp" the directory holds separators alone, and find_first_not_of
      // returns npos.
      size_t skip = s.directory.find_first_not_of("\\/");
      std::string rest = (skip == std::string::npos ? std::string() : s.directory.substr(skip)) + s.base + s.extension;
      last = std::string(AltFolder()) + "\\" + rest;
      if (DiskFileExists(last.c_str())) return finish(last, kFoundInAltFolder, 1);
    }
    return finish(last, 0, 0);
  }

  // Candidates, game-relative: the name; the name with each row's extension;
  // each row's folder with the name and the row's extension.
  std::string candidates[1 + 2 * kResourceCategoryRows];
  // One plain name plus two candidates for each matching row, so the array has room even if every
  // row matched.
  int count = 0;
  candidates[count++] = s.directory + s.base + s.extension;
  const ResourceCategory* rows[kResourceCategoryRows];
  int rowCount = 0;
  for (const ResourceCategory* r = ResourceCategoryTable; r->category[0]; ++r) {
    // The comparison ignores ASCII case, so "bgm" selects the "BGM" rows. A null or unknown
    // category leaves the plain name as the sole candidate.
    if (category && ComparePathNames(r->category, category) == 0) rows[rowCount++] = r;
  }
  // A row's extension replaces the one in the name. For "face.bmp" in "Graph" this pass includes
  // "face.PNG", and the next one "Graph\face.PNG". Repeated candidates are harmless, as the first
  // hit wins.
  for (int i = 0; i < rowCount; ++i)
    candidates[count++] = s.directory + s.base + (rows[i]->extension ? rows[i]->extension : s.extension);
  for (int i = 0; i < rowCount; ++i)
    candidates[count++] =
        rows[i]->folder + s.directory + s.base + (rows[i]->extension ? rows[i]->extension : s.extension);

  std::string last = candidates[0];
  for (int i = 0; i < count; ++i) {
    uint32_t byCategory = i > 0 ? uint32_t(kFoundByCategory) : 0u;
    const std::string& c = candidates[i];
    // Joining may push a candidate over the limit even when the name was within it; it is skipped
    // and the search goes on.
    if (c.size() > kMaxNameLength) continue;
    if (flags & kLocateUseArchives) {
      // In archive mode the result stays game-relative, while the disk branch below returns a path
      // with the game folder in front.
      last = c;
      if (!FileExists(c.c_str())) continue;
      // Without the AltFolder flag a hit that needed AltFolder does not count.
      if (!(flags & kLocateUseAltFolder) && LastOpenFolderIndex >= 0) continue;
      uint32_t found = byCategory;
      // These globals describe the FileExists call just made, so they must be read before another
      // lookup.
      if (LastOpenFromArchive) found |= kFoundInArchive;
      if (LastOpenScrambled) found |= kFoundScrambled;
      if (!LastOpenFromArchive && LastOpenFolderIndex == 0) found |= kFoundInAltFolder;
      return finish(c, found, 1);
    }
    last = std::string(GameFolder()) + "\\" + c;
    if (DiskFileExists(last.c_str())) return finish(last, byCategory, 1);
  }
  // AltFolder is tried after every candidate has failed above, so a game folder hit on a late
  // candidate beats an AltFolder hit on an early one.
  if (useAlt) {
    for (int i = 0; i < count; ++i) {
      std::string path = std::string(AltFolder()) + "\\" + candidates[i];
      if (path.size() > kMaxNameLength) continue;
      last = path;
      if (DiskFileExists(path.c_str())) return finish(path, (i > 0 ? uint32_t(kFoundByCategory) : 0u) | kFoundInAltFolder, 1);
    }
  }
  return finish(last, 0, 0);
}
