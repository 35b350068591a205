#include <cstring>

#include "script/catalog/catalog.h"
#include "script/vm/vm.h"
#include "shell/core/checked.h"

FileCatalogEntry FileCatalog[kFileCatalogSize];
int32_t FileCatalogCount = 0;

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when `text` begins with the first `n` bytes of `prefix`, ASCII case
// folded (double-byte characters compare as they are).
bool BeginsWithFolded(const char* text, const char* prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\0') return false;
    if (Fold(text[i]) != Fold(prefix[i])) return false;
  }
  return true;
}

// Start of the name after its last folder separator (double-byte aware).
const char* NameWithoutFolder(const char* s) {
  const char* name = s;
  for (const char* p = s; *p; ++p) {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  return name;
}

// Offset of the last '.' of a name (double-byte aware), or -1.
long LastDot(const char* s) {
  long dot = -1;
  for (long i = 0; s[i]; ++i) {
    if (IsSjisLead(static_cast<unsigned char>(s[i])) && s[i + 1]) {
      ++i;
      continue;
    }
    if (s[i] == '.') dot = i;
  }
  return dot;
}

bool Passes(const FileCatalogEntry& e, uint32_t mask, const int32_t v[8]) {
  for (int i = 0; i < 8; ++i) {
    int32_t a = e.attributes[i];
    if ((mask >> i & 1) && a != v[i]) return false;
    if ((mask >> (8 + i) & 1) && a == v[i]) return false;
    if ((mask >> (16 + i) & 1) && a < v[i]) return false;
    if ((mask >> (24 + i) & 1) && (a & v[i]) == 0) return false;
  }
  return true;
}

// The n-th (from 0) used entry passing the mask, or null.
const FileCatalogEntry* NthPassing(int32_t n, uint32_t mask, const int32_t v[8]) {
  if (n < 0) return nullptr;
  for (const FileCatalogEntry& e : FileCatalog) {
    if (e.key == 0 || !Passes(e, mask, v)) continue;
    if (n-- == 0) return &e;
  }
  return nullptr;
}

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

const char* MaskAndValues(const char* p, uint32_t* mask, int32_t v[8]) {
  int32_t m = 0;
  p = Num(p, &m);
  *mask = static_cast<uint32_t>(m);
  for (int i = 0; i < 8; ++i) p = Num(p, &v[i]);
  return p;
}

}  // namespace

const char* GetCatalogFileName(int32_t key) {
  if (key == 0) return nullptr;
  for (const FileCatalogEntry& e : FileCatalog)
    if (e.key == key) return e.name;
  return nullptr;
}

int32_t FindCatalogKeyForFile(const char* fileName) {
  if (!fileName || !*fileName) return 0;
  long dot = LastDot(fileName);
  size_t n = dot >= 0 ? static_cast<size_t>(dot) : std::strlen(fileName);
  // The whole name before the extension must match, for pictures and music
  // alike: matching only the path's length as a prefix would take
  // "Sound\\bgm10.ogg" for "Sound\\bgm1.ogg" (or "Graph\\bg.png" for "Graph\\b")
  // whenever the longer name is catalogued first, and a restored snapshot
  // would then load the wrong picture or play the wrong music.
  for (const FileCatalogEntry& e : FileCatalog)
    if (e.key != 0 && BeginsWithFolded(e.name, fileName, n) && n < sizeof e.name &&
        (e.name[n] == 0 || e.name[n] == '.'))
      return e.key;
  return 0;
}

int32_t FindCatalogKeyForRecordedName(const char* recordedName) {
  if (!recordedName || !*recordedName) return 0;
  for (const FileCatalogEntry& e : FileCatalog) {
    if (e.key == 0) continue;
    long dot = LastDot(e.name);
    if (dot < 0) continue;
    const char* ext = e.name + dot + 1;
    bool pictureExt = (Fold(ext[0]) == 'b' && Fold(ext[1]) == 'm' && Fold(ext[2]) == 'p' && !ext[3]) ||
                      (Fold(ext[0]) == 'f' && Fold(ext[1]) == 'b' && Fold(ext[2]) == 'x' && !ext[3]);
    if (!pictureExt) continue;
    const char* bare = NameWithoutFolder(e.name);
    size_t upToDot = static_cast<size_t>(e.name + dot + 1 - bare);
    if (BeginsWithFolded(recordedName, bare, upToDot)) return e.key;
  }
  return 0;
}

void CmdIFileSet(const char* args) {
  int32_t id = -1;
  char name[260] = "";
  const char* p = Num(args, &id);
  p = ParseStringArg(p, name, sizeof(name));
  // The key is id + 1 and 0 marks a free entry: id -1 would be counted
  // without taking its entry, so it takes none.  id 2147483647 wraps to the
  // key -2147483648, as the key's 32 bits hold it.
  FileCatalogEntry* e = nullptr;
  for (FileCatalogEntry& c : FileCatalog)
    if (c.key == 0 && id != -1) {
      e = &c;
      break;
    }
  // Arguments are parsed into the entry itself, so an absent one keeps what
  // the entry held; with no free entry they are parsed and dropped.
  FileCatalogEntry scratch{};
  FileCatalogEntry* target = e ? e : &scratch;
  for (int i = 0; i < 8; ++i) p = Num(p, &target->attributes[i]);
  for (int i = 0; i < 4; ++i) {
    // An absent string argument leaves the text untouched.
    char text[256];
    std::memcpy(text, target->strings[i], sizeof(text));
    p = ParseStringArg(p, text, sizeof(text));
    std::memcpy(target->strings[i], text, sizeof(text));
  }
  if (!e) return;
  e->key = checked::WrapAdd(id, 1);
  std::memset(e->name, 0, sizeof(e->name));
  CopyCString(e->name, sizeof(e->name), name);
  ++FileCatalogCount;
}

void CmdIFileNum(const char* args) {
  int32_t r = -1, v[8] = {};
  uint32_t mask = 0;
  MaskAndValues(Num(args, &r), &mask, v);
  if (InReplay()) return;
  int32_t count = 0;
  for (const FileCatalogEntry& e : FileCatalog)
    if (e.key != 0 && Passes(e, mask, v)) ++count;
  if (r >= 0) SetGlobalRegister(r, count);
}

void CmdIFileVal(const char* args) {
  int32_t r = -1, n = 0, v[8] = {};
  uint32_t mask = 0;
  MaskAndValues(Num(Num(args, &r), &n), &mask, v);
  if (InReplay()) return;
  const FileCatalogEntry* e = NthPassing(n, mask, v);
  if (!e) return;
  for (int i = 0; i < 8; ++i) SetGlobalRegister(int64_t(r) + i, e->attributes[i]);
}

void CmdIFileStr(const char* args) {
  int32_t r = -1, n = 0, s = 0, v[8] = {};
  uint32_t mask = 0;
  MaskAndValues(Num(Num(Num(args, &r), &n), &s), &mask, v);
  if (InReplay() || s < 0 || s > 3) return;
  const FileCatalogEntry* e = NthPassing(n, mask, v);
  if (!e) return;
  size_t len = strnlen(e->strings[s], sizeof(e->strings[s]) - 1);
  // Only when the whole string with its terminator fits in the registers.
  if (!GlobalRegisterArea(r, static_cast<int64_t>(len / 4 + 1))) return;
  WriteRegisterString(r, e->strings[s], len);
}

void CmdIFileReset(const char* args) {
  int32_t id = -1;
  Num(args, &id);
  if (InReplay()) return;
  for (FileCatalogEntry& e : FileCatalog) {
    if (e.key == 0 || (id != -1 && e.key != checked::WrapAdd(id, 1))) continue;
    e.key = 0;
    e.name[0] = '\0';
    --FileCatalogCount;
  }
}

void ResetFileCatalog() {
  std::memset(FileCatalog, 0, sizeof(FileCatalog));
  FileCatalogCount = 0;
  std::memset(SnapshotSurfaceList, 0, sizeof(SnapshotSurfaceList));
  std::memset(SnapshotSurfaceRecordCounts, 0, sizeof(SnapshotSurfaceRecordCounts));
  std::memset(SnapshotSurfaceKeys, 0, sizeof(SnapshotSurfaceKeys));
  std::memset(SnapshotSurfaceRecords, 0, sizeof(SnapshotSurfaceRecords));
  std::memset(SnapshotSpriteList, 0, sizeof(SnapshotSpriteList));
  SnapshotSurfaceCount = SnapshotSpriteCount = 0;
  SurfaceRecordingSuspended = 0;
}
