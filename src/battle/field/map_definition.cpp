// Map-definition texts: the map's pictures ("\Surf(") and its map objects
// ("\Obj("), one per line, read with the script calculator.
#include <cstring>
#include <string>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/vm/vm.h"
#include "core/core.h"

namespace {

// Map pictures live in the battle's surface band, which the battle end frees;
// a definition may not take over the engine's own surfaces.
constexpr int32_t kFirstBattleSurface = 300, kLastBattleSurface = 949;

bool StartsWithNoCase(const char* p, const char* word) {
  for (; *word; ++p, ++word) {
    char c = *p;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = *word;
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

bool SlotLoaded(int32_t number) {
  const SurfaceSlot* s = GetSurfaceSlot(number);
  return s && (s->texture || s->surface);
}

// Field order of the 37 values of an "\Obj(" line.
constexpr int kObjFieldOrder[37] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 18, 19, 20, 21,
                                    22, 23, 15, 16, 17, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37};

// One numeric argument, or none once the line's arguments have run out:
// the closing parenthesis and whatever follows it are never evaluated.
const char* NextNumber(const char* q, int32_t* out) {
  q = SkipBlanks(q);
  if (*q == 0 || *q == ')' || *q == '\r') return q;
  return CalcExpression(q, out);
}

}  // namespace

void SlgSystem::ParseMapDefinition(const char* text) {
  std::string line;
  const char* p = text;
  while (*p) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    line.assign(p, end);
    p = *end ? end + 1 : end;
    const char* q = SkipBlanks(line.c_str());
    if (q[0] == '/' && q[1] == '/') continue;
    if (StartsWithNoCase(q, "\\Surf(")) {
      int32_t k = -1, n = -1;
      char name[kSlgStringBytes] = {};
      q = NextNumber(q + 6, &k);
      q = NextNumber(q, &n);
      q = SkipBlanks(q);
      if (*q && *q != ')' && *q != '\r') ParseStringArg(q, name, sizeof(name));
      if (k < 0 || k > 15 || n < kFirstBattleSurface || n > kLastBattleSurface) continue;
      mapSurfaces[k].surface = n;
      CopyWholeChars(mapSurfaces[k].name, sizeof(mapSurfaces[k].name), name);
    } else if (StartsWithNoCase(q, "\\Obj(")) {
      int32_t id = -1;
      int32_t v[37] = {};
      q = NextNumber(q + 5, &id);
      for (int32_t& x : v) q = NextNumber(q, &x);
      if (id < 0 || id > 1023) continue;
      SlgMapObject& o = mapObjects[id];
      for (int i = 0; i < 37; ++i) o.f[kObjFieldOrder[i]] = v[i];
      const float one = 1.0f;
      std::memcpy(&o.f[29], &one, 4);
      o.f[21] = o.f[17] / 16;
    }
  }
}

int SlgSystem::LoadMapDefinition(const char* definitionFile) {
  char path[260];
  uint32_t where = 0;
  if (!definitionFile || !*definitionFile ||
      !LocateResourceFile(path, sizeof(path), &where, definitionFile, "Dat", kLocateDefault))
    return 0;
  uint32_t size = 0;
  char* file = static_cast<char*>(LoadFile(path, &size));
  if (!file) return 0;
  std::string text(file, size);  // ends with NUL whatever the file's last byte
  FreeFile(file);
  std::memset(mapObjects, 0, sizeof(mapObjects));
  ParseMapDefinition(text.c_str());
  for (const SlgMapSurface& e : mapSurfaces)
    if (e.name[0] && !SlotLoaded(e.surface)) LoadSurfaceSlot(e.surface, e.name, 0);
  CopyWholeChars(mapDefinitionName, sizeof(mapDefinitionName), definitionFile);
  fieldRedraw = 1;
  return 1;
}
