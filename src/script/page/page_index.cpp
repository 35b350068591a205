// The page index: for each page number its script, the offset of its
// IPageStart line and its attribute, read from "PageInfo" or found by
// scanning the catalogued scripts.
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "script/catalog/catalog.h"
#include "script/page/page.h"
#include "script/vm/vm.h"

// Fills and serves three parallel tables indexed by page number, in which a page never entered
// reads 0 throughout. LoadPageIndex takes them whole from the PageInfo file or, failing that,
// clears them and lets ScanScriptPages enter the pages of each qvs script it can load.
// LocatePageText applies a stored offset to the current script slot without comparing the key, so
// the page's own script must be current before it is called.
int32_t PageIndexKeys[kPageCount];
int32_t PageIndexOffsets[kPageCount];
int32_t PageIndexAttributes[kPageCount];

namespace {

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Tests for a prefix only, checking the end before each byte since the text may lack a terminator.
// A caller that needs a whole word checks the next character itself.
bool MatchesFolded(const char* p, const char* end, const char* word) {
  for (; *word; ++word, ++p)
    if (p >= end || Fold(*p) != Fold(*word)) return false;
  return true;
}

// One numeric argument of an IPageStart line as the scan reads it: a decimal
// or 0x hexadecimal number with an optional sign, or a global constant.
// Stops at the end of the line.
const char* ScanNumber(const char* p, const char* end, int32_t* out, bool* found) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  // One leading comma is optional, so the same function reads the first argument and those after
  // it.
  if (p < end && *p == ',') {
    ++p;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
  }
  bool negative = false;
  if (p < end && *p == '-') negative = true, ++p;
  *found = false;
  // Unsigned, so too many digits wrap instead of overflowing a signed value. The sign is applied
  // last: -0x10 gives 0xFFFFFFF0, stored as -16.
  uint32_t v = 0;
  if (p + 1 < end && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    for (; p < end; ++p) {
      char c = Fold(*p);
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (d < 0) break;
      v = v * 16 + static_cast<uint32_t>(d);
      *found = true;
    }
  } else if (p < end && *p >= '0' && *p <= '9') {
    for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<uint32_t>(*p - '0'), *found = true;
  } else if (p < end && IsIdentChar(*p)) {
    char name[64];
    size_t n = 0;
    while (p < end && IsIdentChar(*p)) {
      // A longer name is cut to 63 characters for the lookup, but p still passes all of it.
      if (n + 1 < sizeof name) name[n++] = *p;
      ++p;
    }
    name[n] = 0;
    int32_t value = 0;
    if (FindGlobalConstant(name, &value)) v = static_cast<uint32_t>(value), *found = true;
  }
  *out = static_cast<int32_t>(negative ? 0u - v : v);
  return p;
}

}  // namespace

void ClearPageIndex() {
  std::memset(PageIndexKeys, 0, sizeof PageIndexKeys);
  std::memset(PageIndexOffsets, 0, sizeof PageIndexOffsets);
  std::memset(PageIndexAttributes, 0, sizeof PageIndexAttributes);
}

bool ReadPageInfo(const uint8_t* data, size_t size) {
  if (!data || size != kPageInfoFileSize) return false;
  // The first 8 bytes are skipped unchecked. The tables follow one after another, not interleaved:
  // page 5 has its key at byte 28, its offset at 128028 and its attribute at 256028.
  const uint8_t* p = data + 8;
  for (int32_t* table : {PageIndexKeys, PageIndexOffsets, PageIndexAttributes})
    for (int i = 0; i < kPageCount; ++i, p += 4) table[i] = static_cast<int32_t>(LoadU32(p));
  return true;
}

int ScanScriptPages(const char* text, size_t length, int32_t key) {
  if (!text) return 0;
  const char* p = text;
  const char* end = text + length;
  int entered = 0;
  while (p < end && *p) {
    char c = *p;
    if (IsSpace(c)) {
      ++p;
    } else if (c == ';' || (c == '/' && p + 1 < end && p[1] == '/')) {
      while (p < end && *p && *p != '\n') ++p;
    } else if (c == '{') {
      // Nothing inside a message block is a command.
      ++p;
      while (p < end && *p && *p != '}') p += (IsSjisLead(static_cast<unsigned char>(*p)) && p + 1 < end) ? 2 : 1;
      if (p < end && *p == '}') ++p;
    } else if (c == '#' && MatchesFolded(p, end, "#fileend")) {
      break;
    } else if (MatchesFolded(p, end, "IPageStart") && (p + 10 >= end || !IsIdentChar(p[10]))) {
      const char* at = p;
      int32_t page = -1, attribute = 0;
      bool hasPage = false, hasAttribute = false;
      p = ScanNumber(p + 10, end, &page, &hasPage);
      p = ScanNumber(p, end, &attribute, &hasAttribute);
      // Only the page number is required; a missing attribute is stored as 0. When a page occurs
      // twice the later line wins, though both are counted.
      if (hasPage && page >= 0 && page < kPageCount) {
        PageIndexKeys[page] = key;
        // The offset is that of the command word, not of its arguments, because a replay jumps
        // there and runs IPageStart again.
        PageIndexOffsets[page] = static_cast<int32_t>(at - text);
        PageIndexAttributes[page] = attribute;
        ++entered;
      }
    } else {
      // Double-byte characters are passed whole, since a Shift-JIS second byte can equal '{'
      // (0x7B) and would open a false message block.
      p += (IsSjisLead(static_cast<unsigned char>(c)) && p + 1 < end) ? 2 : 1;
    }
  }
  return entered;
}

int LoadPageIndex() {
  char path[260];
  uint32_t found = 0;
  if (LocateResourceFile(path, sizeof path, &found, "PageInfo", "Dat", kLocateDefault)) {
    uint32_t size = 0;
    if (void* block = LoadFile(path, &size)) {
      bool ok = ReadPageInfo(static_cast<const uint8_t*>(block), size);
      FreeFile(block);
      if (ok) return 1;
    }
  }
  // Entries left from an earlier load would otherwise survive for pages that no script defines
  // now.
  ClearPageIndex();
  for (const FileCatalogEntry& e : FileCatalog) {
    if (e.key == 0) continue;
    const char* ext = GetPathExtension(e.name);
    if (ComparePathNames(ext, "qvs") != 0) continue;
    if (!LocateResourceFile(path, sizeof path, &found, e.name, "Script", kLocateDefault)) continue;
    // A script that is already cached (a running context may execute it)
    // keeps its slot; only slots the scan loaded itself are freed again.
    bool cached = FindScriptSlot(e.name) >= 0;
    int slot = LoadScript(e.name);
    if (slot < 0) continue;
    const ScriptSlot& s = ScriptSlotTable[slot];
    ScanScriptPages(s.text, s.length > 0 ? static_cast<size_t>(s.length) : 0, e.key);
    if (!cached && slot != CurrentScriptSlot) FreeScriptSlot(slot);
  }
  return 1;
}

const char* LocatePageText(int32_t page, int32_t* outAttribute) {
  if (page < 0 || page >= kPageCount) return nullptr;
  // Written before the slot and offset checks, so the caller gets the attribute even when the
  // result is null for lack of text.
  if (outAttribute) *outAttribute = PageIndexAttributes[page];
  if (CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return nullptr;
  const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
  int32_t offset = PageIndexOffsets[page];
  // An index from a file may not fit the script it names.
  if (!s.text || offset < 0 || offset >= s.length - 1) return nullptr;
  return s.text + offset;
}

int32_t PageAttributeOf(int32_t page) { return (page >= 0 && page < kPageCount) ? PageIndexAttributes[page] : 0; }
