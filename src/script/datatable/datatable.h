// The data-table store: 256 numbered blocks of binary data that scripts
// build, load from files, read into registers and change, and that the
// software raster effects, the spectrum command, ExCalc and FreeDBCtrl read by
// entry number.  Also the table commands (PrmMapCtrl, Pal, RstEx, LTbl,
// PDiv16 and its PDiv twin, GLine, GChr) and the record layouts they build.
//
// Entry numbers, indexes, counts and registers from scripts are checked:
// out of range, a command does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct DataTable {
  int32_t size;   // bytes of data
  uint8_t* data;  // zero-filled heap block, null when empty
};
constexpr int32_t kDataTableCount = 256;
extern DataTable DataTableStore[kDataTableCount];

// The entry of a number, null outside 0..255.
DataTable* GetDataTable(int32_t n);
// A new zero-filled block of `size` bytes in entry n, the old one freed
// first.  Null (and the entry empty) when n is out of range, the size is
// negative or too large, or memory runs out; a size of 0 leaves it empty.
uint8_t* AllocDataTable(int32_t n, int64_t size);
void FreeDataTable(int32_t n);
void FreeAllDataTables();

// Puts the store's lookup into the software effects' hook.
void InstallDataTableHooks();

// Record layouts (little-endian).
struct PalColour {
  uint32_t colour;  // bytes B, G, R, A
};
struct RstExEntry {
  int16_t dx, dy, key;
};
struct LTblRow {
  int32_t v[8];
};
struct GLineRecord {
  uint32_t flags;  // bit 31 skip the point, bit 0 the polyline ends here
  float x, y, third;
  int32_t i0, i1;
};
struct GChrRecord {
  int32_t flags;     // negative: skipped
  float pos[4];      // values 1..4
  float factor[3];   // values 5..7 (16.16 in registers)
  float angle[3];    // values 8..10, radians
};
struct PrmMapEntry {
  uint8_t unused[3];
  uint8_t alpha;
  int16_t dx, dy;
};
static_assert(sizeof(PalColour) == 4);
static_assert(sizeof(RstExEntry) == 6);
static_assert(sizeof(LTblRow) == 32);
static_assert(sizeof(GLineRecord) == 24);
static_assert(sizeof(GChrRecord) == 44);
static_assert(sizeof(PrmMapEntry) == 8);

// The text table format of LTbl, GLine and GChr files.
enum class TextTableKind { LTbl, GLine, GChr };
// Parses the whole text (Shift-JIS bytes, any line ends) into records of the
// kind's fields, 4 bytes each.  Returns the record count.
int32_t ParseTextTable(const char* text, size_t length, TextTableKind kind, std::vector<uint32_t>* words);
int32_t TextTableFields(TextTableKind kind);
// One value of a text table: a C decimal float, or a C integer literal with
// its base prefix whose low 32 bits are kept.  Returns the 32 bits stored.
uint32_t ParseTableValue(const char* token, size_t length, bool isFloat);
// Reads a text table file of category "Dat" into entry n (the old data
// freed); the record count, or -1 after reporting errorFormat with quit when
// the file cannot be read (the entry is left as it was).
int32_t LoadTextTableFile(int32_t n, const char* name, TextTableKind kind, const char* errorFormat);

// Builds the displacement map of PrmMapCtrl sub 0 into entry n: 2^(a+b+c)
// entries.  False (entry unchanged) for sizes out of range.
bool BuildPrmMap(int32_t n, int32_t a, int32_t b, int32_t c, int32_t scale);
// PalSet's colour arithmetic on entry `index` of colour table n.
void SetPalEntry(int32_t n, int32_t index, uint32_t colour, int32_t op, int32_t alpha);
// SetPalEntry on every index i of the table with (base | (i & mask)) == value.
void SetPalGroup(int32_t n, int32_t mask, int32_t base, int32_t value, uint32_t colour, int32_t op, int32_t alpha);
// PDiv16Set's vector at (column, row) of grid n.
void SetPDiv16Entry(int32_t n, int32_t column, int32_t row, int32_t mode, int32_t x, int32_t y, int32_t angle,
                    int32_t length);
// RstExAuto and PDiv16Auto with their arguments.
void RunRstExAuto(int32_t n, int32_t modes, int32_t first, int32_t end, const int32_t abcdef[6]);
void RunPDiv16Auto(int32_t n, int32_t mode, const int32_t p[12]);

// The commands.
void CmdPrmMapCtrl(const char* args);
void CmdPalAlloc(const char* args);
void CmdPalLoad(const char* args);
void CmdPalGet(const char* args);
void CmdPalSet(const char* args);
void CmdPalSetGroup(const char* args);
void CmdRstExAlloc(const char* args);
void CmdRstExGet(const char* args);
void CmdRstExSet(const char* args);
void CmdRstExAuto(const char* args);
void CmdLTblAlloc(const char* args);
void CmdLTblLoad(const char* args);
void CmdLTblSet(const char* args);
void CmdLTblSet2(const char* args);
void CmdPDiv16Alloc(const char* args);
void CmdPDiv16Get(const char* args);
void CmdPDiv16Set(const char* args);
void CmdPDiv16Auto(const char* args);
void CmdGLineAlloc(const char* args);
void CmdGLineLoad(const char* args);
void CmdGLineGet(const char* args);
void CmdGLineSet(const char* args);
void CmdGLineSet2(const char* args);
void CmdGChrAlloc(const char* args);
void CmdGChrLoad(const char* args);
void CmdGChrGet(const char* args);
void CmdGChrSet(const char* args);
void CmdGChrSet2(const char* args);
// PalFree, RstExFree, LTblFree, PDiv16Free, PDivFree, GLineFree, GChrFree.
void CmdDataTableFree(const char* args);
