// The PrmMapCtrl, Pal, RstEx, LTbl and PDiv16 commands and the shared free.
// Arguments are read left to right; none of these commands makes the replay
// test.
#include <cstring>
#include <string>

#include "files/files.h"
#include "script/datatable/datatable.h"
#include "script/vm/vm.h"

namespace {

// Turns script arguments into work on numbered tables: allocation, loading from files, and access
// to single entries or ranges. Simple reads and writes are done here through Record, while palette
// blending, PDiv16 vectors and the generators are passed to functions that do their own table
// checks. The Load commands write their count register only after a successful read, and a bad
// table, index or register makes the Get and Set commands do nothing or stop early. Byte sizes are
// computed in 64 bits so that large counts do not wrap.
constexpr size_t kNameCap = 260;
// The grid header stores each side as an int16_t, and this is the largest value that fits.
constexpr int64_t kMaxGridSide = 32767;

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

template <class T>
T* Record(int32_t n, int64_t index) {
  DataTable* t = GetDataTable(n);
  if (!t || !t->data || index < 0 || index >= t->size / static_cast<int64_t>(sizeof(T))) return nullptr;
  return reinterpret_cast<T*>(t->data) + index;
}

// Reads a whole file of category `category`; reports `errorFormat` with quit
// when it cannot be read.
bool ReadTableFile(const char* name, const char* category, const char* errorFormat, std::vector<char>* bytes) {
  // Starting from name gives the error message something to print even when no reader is
  // installed; readFile gets a pointer to it and can replace it.
  std::string tried = name;
  if (!TheScriptOutside.readFile || !TheScriptOutside.readFile(name, category, bytes, &tried)) {
    ScriptReportError(1, kReportData, errorFormat, tried.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Loads a text table into entry n; the count, or -1 when the file could not
// be read (reported).
int32_t LoadTextTableFile(int32_t n, const char* name, TextTableKind kind, const char* errorFormat) {
  std::vector<char> bytes;
  if (!ReadTableFile(name, "Dat", errorFormat, &bytes)) return -1;
  std::vector<uint32_t> words;
  const int32_t count = ParseTextTable(bytes.data(), bytes.size(), kind, &words);
  // The count is returned even when n names no table, so the caller still learns how many records
  // the file holds.
  if (!GetDataTable(n)) return count;
  // Allocation comes only after reading and parsing, so an unreadable file never touches the
  // table.
  uint8_t* data = AllocDataTable(n, static_cast<int64_t>(words.size()) * 4);
  if (data) std::memcpy(data, words.data(), words.size() * 4);
  return count;
}

void CmdDataTableFree(const char* args) {
  int32_t n = -1;
  Num(args, &n);
  FreeDataTable(n);
}

void CmdPrmMapCtrl(const char* args) {
  int32_t sub = 0, n = -1, a = 0, b = 0, c = 0, scale = 1;
  const char* p = Num(args, &sub);
  p = Num(p, &n);
  p = Num(p, &a);
  p = Num(p, &b);
  p = Num(p, &c);
  Num(p, &scale);
  // a, b and c are exponents: 4, 5 and 6 ask for 2^15 entries of 8 bytes, 262144 bytes.
  // BuildPrmMap refuses negative exponents and sums above 20.
  if (sub == 0) BuildPrmMap(n, a, b, c, scale);
  else if (sub == 255) FreeDataTable(n);
}

// ---- Pal ----

void CmdPalAlloc(const char* args) {
  int32_t n = -1, count = 0;
  Num(Num(args, &n), &count);
  AllocDataTable(n, int64_t{count} * 4);
}

void CmdPalLoad(const char* args) {
  int32_t n = -1, reg = -1;
  char name[kNameCap] = {};
  const char* p = Num(args, &n);
  p = ParseStringArg(p, name, sizeof name);
  Num(p, &reg);
  std::vector<char> bytes;
  std::string tried = name;
  // A colour file whose size is no multiple of 4 keeps its whole colours.
  if (!TheScriptOutside.readFile || !TheScriptOutside.readFile(name, "Graph", &bytes, &tried) || bytes.size() < 4) {
    ScriptReportError(1, kReportData, "Palette Load Error:[%s]", tried.c_str());
    return;
  }
  // Integer division drops the odd bytes: a file of 1030 bytes gives 257 colours, and 1028 bytes
  // are copied.
  const int64_t count = static_cast<int64_t>(bytes.size() / 4);
  if (uint8_t* data = AllocDataTable(n, count * 4)) std::memcpy(data, bytes.data(), static_cast<size_t>(count * 4));
  SetGlobalRegister(reg, static_cast<int32_t>(count));
}

void CmdPalGet(const char* args) {
  int32_t n = -1, first = 0, count = 0, reg = -1;
  Num(Num(Num(Num(args, &n), &first), &count), &reg);
  for (int64_t k = 0; k < count; ++k) {
    const PalColour* c = Record<PalColour>(n, int64_t{first} + k);
    // Entry and register are both checked before each write, so a range that leaves either one
    // ends there and keeps what was already copied.
    if (!c || !GlobalRegisterArea(int64_t{reg} + k, 1)) break;
    SetGlobalRegister(int64_t{reg} + k, static_cast<int32_t>(c->colour));
  }
}

void CmdPalSet(const char* args) {
  int32_t n = -1, index = -1, colour = 0, op = 0, alpha = 255;
  Num(Num(Num(Num(Num(args, &n), &index), &colour), &op), &alpha);
  // op 1 mixes, 2 adds and 3 subtracts, weighted by alpha / 255; any other op stores colour
  // unchanged. For a channel of 100, a colour channel of 200 and alpha 51, the results are 120,
  // 140 and 60. Ops 1 to 3 also clear the top byte.
  SetPalEntry(n, index, static_cast<uint32_t>(colour), op, alpha);
}

void CmdPalSetGroup(const char* args) {
  int32_t n = -1, mask = 0, base = 0, value = 0, colour = 0, op = 0, alpha = 255;
  Num(Num(Num(Num(Num(Num(Num(args, &n), &mask), &base), &value), &colour), &op), &alpha);
  // This changes each index i for which (base | (i & mask)) == value. Mask 0xF0, base 0 and value
  // 0x20 select 32 to 47, then 288 to 303 and so on, because bits outside the mask are free.
  SetPalGroup(n, mask, base, value, static_cast<uint32_t>(colour), op, alpha);
}

// ---- RstEx ----

void CmdRstExAlloc(const char* args) {
  int32_t n = -1, count = 0, force = 1;
  Num(Num(Num(args, &n), &count), &force);
  const DataTable* t = GetDataTable(n);
  if (!t) return;
  // With force 0, a table that already has exactly the requested size keeps its contents.
  if (force == 0 && t->data && t->size == int64_t{count} * 6) return;
  AllocDataTable(n, int64_t{count} * 6);
}

void CmdRstExGet(const char* args) {
  int32_t n = -1, index = -1, rdx = -1, rdy = -1, rkey = -1;
  Num(Num(Num(Num(Num(args, &n), &index), &rdx), &rdy), &rkey);
  const RstExEntry* e = Record<RstExEntry>(n, index);
  if (!e) return;
  SetGlobalRegister(rdx, e->dx);
  SetGlobalRegister(rdy, e->dy);
  SetGlobalRegister(rkey, e->key);
}

void CmdRstExSet(const char* args) {
  int32_t n = -1, index = -1, rdx = -1, rdy = -1, rkey = -1;
  Num(Num(Num(Num(Num(args, &n), &index), &rdx), &rdy), &rkey);
  RstExEntry* e = Record<RstExEntry>(n, index);
  // All three registers are checked before the first store, so an entry is never left half
  // updated.
  if (!e || !GlobalRegisterArea(rdx, 1) || !GlobalRegisterArea(rdy, 1) || !GlobalRegisterArea(rkey, 1)) return;
  // Only the low 16 bits of each register are kept: 70000 becomes 4464.
  e->dx = static_cast<int16_t>(GetGlobalRegister(rdx));
  e->dy = static_cast<int16_t>(GetGlobalRegister(rdy));
  e->key = static_cast<int16_t>(GetGlobalRegister(rkey));
}

void CmdRstExAuto(const char* args) {
  int32_t n = -1, modes = 0, first = 0, end = 0, g[6] = {};
  const char* p = Num(Num(Num(Num(args, &n), &modes), &first), &end);
  for (int32_t& v : g) p = Num(p, &v);
  // Each of the three low bytes of modes picks the generator for one 16-bit field of the entry:
  // 0x2010 runs mode 16 on the first, 32 on the second and none on the third. The rows run from
  // first up to but not including end.
  RunRstExAuto(n, modes, first, end, g);
}

// ---- LTbl ----

void CmdLTblAlloc(const char* args) {
  int32_t n = -1, rows = 0;
  Num(Num(args, &n), &rows);
  AllocDataTable(n, int64_t{rows} * 32);
}

void CmdLTblLoad(const char* args) {
  int32_t n = -1, reg = -1;
  char name[kNameCap] = {};
  const char* p = Num(args, &n);
  p = ParseStringArg(p, name, sizeof name);
  Num(p, &reg);
  const int32_t count = LoadTextTableFile(n, name, TextTableKind::LTbl, "Data Load Error:[%s]\n");
  // A count of 0 is still a successful load and is written to the register; only -1 is skipped.
  if (count >= 0) SetGlobalRegister(reg, count);
}

void CmdLTblSet(const char* args) {
  int32_t n = -1, row = -1, reg = -1;
  Num(Num(Num(args, &n), &row), &reg);
  LTblRow* r = Record<LTblRow>(n, row);
  const int32_t* regs = GlobalRegisterArea(reg, 8);
  if (r && regs) std::memcpy(r->v, regs, sizeof r->v);
}

void CmdLTblSet2(const char* args) {
  int32_t n = -1, first = 0, count = 0, column = 0, value = 0;
  Num(Num(Num(Num(Num(args, &n), &first), &count), &column), &value);
  // column indexes r->v directly in the loop, so this test is what keeps the write inside the row.
  if (column < 0 || column >= 8) return;
  for (int64_t k = 0; k < count; ++k) {
    LTblRow* r = Record<LTblRow>(n, int64_t{first} + k);
    if (!r) break;
    r->v[column] = value;
  }
}

// ---- PDiv16 ----

void CmdPDiv16Alloc(const char* args) {
  int32_t n = -1, cols = 0, rows = 0;
  Num(Num(Num(args, &n), &cols), &rows);
  if (cols < 1 || rows < 1 || cols > kMaxGridSide || rows > kMaxGridSide || !GetDataTable(n)) return;
  uint8_t* data = AllocDataTable(n, 4 + 4 * int64_t{cols} * rows);
  if (!data) return;
  const int16_t head[2] = {static_cast<int16_t>(cols), static_cast<int16_t>(rows)};
  // Only the header is written here; the other PDiv16 commands take the grid's shape from it.
  std::memcpy(data, head, 4);
}

void CmdPDiv16Get(const char* args) {
  int32_t n = -1, column = -1, row = -1, rx = -1, ry = -1;
  Num(Num(Num(Num(Num(args, &n), &column), &row), &rx), &ry);
  const DataTable* t = GetDataTable(n);
  if (!t || !t->data || t->size < 4) return;
  int16_t head[2];
  std::memcpy(head, t->data, 4);
  if (column < 0 || row < 0 || column >= head[0] || row >= head[1]) return;
  // Vectors lie row by row after the header: with 10 columns, column 3 of row 2 is vector 23, at
  // byte 96. The offset is then checked against the real table size as well.
  const int64_t at = 4 + 4 * (int64_t{row} * head[0] + column);
  if (at + 4 > t->size) return;
  int16_t v[2];
  std::memcpy(v, t->data + at, 4);
  SetGlobalRegister(rx, v[0]);
  SetGlobalRegister(ry, v[1]);
}

void CmdPDiv16Set(const char* args) {
  int32_t n = -1, column = -1, row = -1, mode = 0, x = 0, y = 0, angle = 0, length = 0;
  Num(Num(Num(Num(Num(Num(Num(Num(args, &n), &column), &row), &mode), &x), &y), &angle), &length);
  // Mode 16 builds the vector from angle and length, and mode 32 adds them to the angle and length
  // of (x, y): x = 3, y = 4 and length 5 give a length of 10. Other modes store x and y directly.
  SetPDiv16Entry(n, column, row, mode, x, y, angle, length);
}

void CmdPDiv16Auto(const char* args) {
  int32_t n = -1, mode = -1, q[12] = {};
  const char* p = Num(Num(args, &n), &mode);
  for (int32_t& v : q) p = Num(p, &v);
  RunPDiv16Auto(n, mode, q);
}
