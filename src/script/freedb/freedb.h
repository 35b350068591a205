// FreeDB record tables: n-dimensional arrays of fixed-size records kept in
// a data-table entry, made by dimensions or loaded from a text file whose
// record layout a printf-like format gives, and the FreeDBCtrl command.
//
// The entry's data block, little-endian 32-bit words:
//   0 value (the script's own number), 1 element size in bytes (a multiple
//   of 4), 2 dimension count d, 3..3+d-1 the sizes, then the elements; the
//   first index varies fastest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kFreeDbMaxDimensions = 16;
constexpr int32_t kFreeDbMaxFields = 256;         // format directives kept per record
constexpr int32_t kFreeDbMaxRecordWords = 16384;  // one record of a loaded table

// The header of entry n, checked against the block: null when the entry is
// empty or its words do not describe a table that fits in it.
struct FreeDbHeader {
  int32_t value, elementSize, dimensions;
  int32_t sizes[kFreeDbMaxDimensions];
  int64_t elementCount;
  uint8_t* elements;
};
bool ReadFreeDbHeader(int32_t n, FreeDbHeader* out);

// Element (indexes[0], indexes[1], ...) of table n, indexes in dimension
// order (`count` of them must be its dimension count); null when the entry
// holds no table or an index is outside its dimension.
uint8_t* GetFreeDbElement(int32_t n, const int32_t* indexes, int32_t count);
// A zero-filled table of the given dimensions in entry n (the old data
// freed); the element size is rounded up to a multiple of 4.  Null when n,
// d or a size is out of range or the block would be too large.
uint8_t* CreateFreeDbTable(int32_t n, int32_t value, int32_t elementSize, int32_t d, const int32_t* sizes);
void DestroyFreeDbTable(int32_t n);

// ---- Loading ----

enum class FreeDbFieldKind : uint8_t { Int, Float, Text };
struct FreeDbField {
  FreeDbFieldKind kind;
  int32_t words;  // Text: (N + 3) / 4
  int32_t bytes;  // Text: N
};
// The fields of a format in order: %d, %f and %Ns (N decimal); other
// directives and double-byte characters are passed over.  False when the
// record would exceed kFreeDbMaxRecordWords.
bool ScanFreeDbFormat(const char* format, std::vector<FreeDbField>* fields);
int32_t FreeDbRecordWords(const std::vector<FreeDbField>& fields);
// Parses a text into records of the fields; returns the record count.
// Values are separated by blanks (one ',' may follow), "//" runs to the line
// end, '*' copies the field of the record before, and a line that ends inside
// a record (after the first) completes it from the record before.  A text
// field keeps at most N bytes of its text, the rest of its words 0.  -1 when
// the records would outgrow a data-table block.
int64_t ParseFreeDbText(const char* text, size_t length, const std::vector<FreeDbField>& fields,
                        std::vector<uint32_t>* words);
// Loads file (category "Dat") into entry n as a table of d dimensions whose
// last size is computed from the record count; the data pointer, or null
// (reported with quit when the file cannot be read; the entry unchanged).
uint8_t* LoadFreeDbText(int32_t n, const char* file, int32_t value, const char* format, int32_t d,
                        const int32_t* sizes);

// FreeDBCtrl result, n, code, ...
void CmdFreeDBCtrl(const char* args);
