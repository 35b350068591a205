// Battle map files: the checked parse, the field grids, bounds and draw
// order built from them, the unload and the device hooks of the map's
// pictures.
#include <cstdlib>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "core/core.h"

namespace {

// Turns a battle map file into the per-cell tables of the field. LoadMap drops the old map, loads
// the file, has ParseSlgMapFile check it, copies its records and pool into blocks the system owns,
// and lets InstallMap fill the grids, bounds and draw order. The check must come first, since
// InstallMap indexes fixed arrays with what the records say. The device hooks work from the
// mapSurfaces list: DeleteDeviceObjects frees the pictures but keeps their names, from which
// RestoreDeviceObjects loads them again.
int32_t ReadI32(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }

bool SlotLoaded(int32_t number) {
  const SurfaceSlot* s = GetSurfaceSlot(number);
  return s && (s->texture || s->surface);
}

}  // namespace

// The result is filled in only after the last check, so a failed parse leaves it as it was. Its
// records and pool point into data, which must outlive their use.
bool ParseSlgMapFile(const uint8_t* data, size_t size, SlgMapParse* out, const char** error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!data || size < 8) return fail("shorter than its header");
  const int32_t n = ReadI32(data), m = ReadI32(data + 4);
  if (n < 1 || n > kSlgMapRecordsMax) return fail("record count outside 1..4096");
  if (m < 0) return fail("negative pool count");
  // Summed in 64 bits, as the pool bytes of a huge count plus the records would wrap a 32-bit
  // size. Two records and three pool entries need 8 + 248 + 6 = 262 bytes.
  const uint64_t need = 8 + uint64_t(124) * uint64_t(n) + uint64_t(2) * uint64_t(m);
  if (need > size) return fail("shorter than its counts");
  uint8_t layers[64][64] = {};
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* r = data + 8 + 124 * size_t(i);
    const int cx = ReadI16(r) / 3, cy = ReadI16(r + 2) / 3;
    if (!slg::OnField(cx, cy)) return fail("a cell outside the 64 x 64 field");
    // InstallMap uses its running count as a layer index without a check of its own, so a fifth
    // record at a cell has to be refused here.
    if (++layers[cy][cx] > 4) return fail("more than four layers at one cell");
  }
  out->recordCount = n;
  out->poolCount = m;
  out->records = data + 8;
  out->pool = data + 8 + 124 * size_t(n);
  return true;
}

void SlgSystem::InstallMap(const SlgMapParse& map) {
  std::memset(layerCount, 0, sizeof(layerCount));
  std::memset(cellAttr, 0, sizeof(cellAttr));
  std::memset(cellHeight, 0, sizeof(cellHeight));
  int minX = 63, maxX = 0, minY = 63, maxY = 0;
  for (int32_t i = 0; i < map.recordCount; ++i) {
    const uint8_t* r = map.records + 124 * size_t(i);
    const int cx = ReadI16(r) / 3, cy = ReadI16(r + 2) / 3;
    // Records stack in file order: the first at a cell becomes layer 0, the next layer 1.
    // recordLayers leads back from a record number to its layer.
    const int l = layerCount[cy][cx]++;
    cellRecordGrid[cy][cx][l] = i;
    recordLayers[i] = l;
    cellAttr[cy][cx][l] = ReadI32(r + 8) & 0xFFFFF;
    cellHeight[cy][cx][l] = ReadI16(r + 6);
    if (cx < minX) minX = cx;
    if (cx > maxX) maxX = cx;
    if (cy < minY) minY = cy;
    if (cy > maxY) maxY = cy;
  }
  mapBounds[0] = minX;
  mapBounds[1] = maxX;
  mapBounds[2] = minY;
  mapBounds[3] = maxY;
  const int w = maxX - minX + 1, h = maxY - minY + 1;
  iso = {minX, minY, w, h, 72, 36, 400, 240};
  drawOrderCount = 0;
  // Walks the diagonals of the bounds widened by one cell on each side, (w + 2) * (h + 2) entries
  // in all. With minX 5 and minY 7 it starts (4,6), (4,7), (5,6). The border may lie at -1 or 64,
  // so a reader must check a cell before indexing a grid with it.
  for (int i = 0; i <= w + h + 2; ++i)
    for (int j = 0; j <= i; ++j)
      if (j < w + 2 && i - j < h + 2) {
        drawOrder[drawOrderCount][0] = minX - 1 + j;
        drawOrder[drawOrderCount][1] = minY - 1 + i - j;
        ++drawOrderCount;
      }
}

int SlgSystem::LoadMap(const char* mapFile, const char* definitionFile) {
  UnloadMap();
  // UnloadMap leaves the grids alone; clearing them before the first early return gives a failed
  // load an empty field.
  std::memset(layerCount, 0, sizeof(layerCount));
  std::memset(cellAttr, 0, sizeof(cellAttr));
  std::memset(cellHeight, 0, sizeof(cellHeight));
  char path[260];
  uint32_t where = 0;
  if (!mapFile || !*mapFile || !LocateResourceFile(path, sizeof(path), &where, mapFile, "Dat", kLocateDefault))
    return 0;
  uint32_t size = 0;
  uint8_t* file = static_cast<uint8_t*>(LoadFile(path, &size));
  if (!file) return 0;
  SlgMapParse map{};
  const char* why = nullptr;
  if (!ParseSlgMapFile(file, size, &map, &why)) {
    FreeFile(file);
    // A map that cannot be used is reported silently: the battle starts
    // without a field, as with a missing map.
    ReportError(0, 0, "Battle Map Error:[%s]\n", mapFile);
    return 0;
  }
  mapCells = static_cast<uint8_t*>(std::malloc(124 * size_t(map.recordCount)));
  // The extra byte keeps an empty pool from asking malloc for 0 bytes, which may return null and
  // would then pass for a failure.
  mapPool = static_cast<uint8_t*>(std::malloc(2 * size_t(map.poolCount) + 1));
  if (!mapCells || !mapPool) {
    std::free(mapCells);
    std::free(mapPool);
    mapCells = mapPool = nullptr;
    FreeFile(file);
    return 0;
  }
  std::memcpy(mapCells, map.records, 124 * size_t(map.recordCount));
  std::memcpy(mapPool, map.pool, 2 * size_t(map.poolCount));
  mapCellCount = map.recordCount;
  mapPoolCount = map.poolCount;
  // The parse result still points into the file buffer, so this has to run before FreeFile.
  InstallMap(map);
  FreeFile(file);
  CopyWholeChars(mapFileName, sizeof(mapFileName), mapFile);
  LoadMapDefinition(definitionFile);
  return 1;
}

int SlgSystem::UnloadMap() {
  // Every entry is forgotten, also one whose picture the battle end already
  // freed: a later device restore must not bring back an old battle's map.
  for (SlgMapSurface& e : mapSurfaces) {
    if (e.name[0] && SlotLoaded(e.surface)) FreeSurfaceSlot(e.surface);
    e.name[0] = 0;
    e.surface = 0;
  }
  mapDefinitionName[0] = 0;
  fieldRedraw = 0;
  std::free(mapCells);
  std::free(mapPool);
  mapCells = mapPool = nullptr;
  mapFileName[0] = 0;
  mapCellCount = mapPoolCount = 0;
  return 1;
}

int SlgSystem::RestoreDeviceObjects(void* d) {
  device = d;
  for (const SlgMapSurface& e : mapSurfaces)
    if (e.name[0] && !SlotLoaded(e.surface)) LoadSurfaceSlot(e.surface, e.name, 0);
  return 0;
}

int SlgSystem::DeleteDeviceObjects() {
  for (const SlgMapSurface& e : mapSurfaces)
    if (e.name[0] && SlotLoaded(e.surface)) FreeSurfaceSlot(e.surface);
  device = nullptr;
  return 0;
}
