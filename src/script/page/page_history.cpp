// The page state and the back-log history: which pages were begun, in
// order, with the choice taken on each, and the flags of the skip and auto
// modes.
#include <cstring>

#include "script/catalog/catalog.h"
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/vm/vm.h"

// PageHistoryTag, ReplayTextWindowCell, ReplayPageTag and KeyWaitIconPoints
// live with the text windows, whose message text reads them.
int32_t GlobalPageMode = 0;
int32_t CurrentPage = -1;
uint32_t PageHistoryEntries[kPageHistorySize];
int8_t PageHistoryChoices[kPageHistorySize];
int32_t PageHistoryCount = 0;
int32_t HistoryReplayIndex = 0;
int32_t PageCounter = 0;
int32_t PreviousPageRead = 0;
char PageHookScript[260];
char PageHookLabel[256];
int32_t ReplayTargetPage = -1;
int32_t AutoWaitTimer = 0;
int32_t PageStarted = 0;
float (*PageFrameRateSource)() = nullptr;

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Removes entries [from, to) and moves the later ones down.
void RemoveEntries(int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (to > PageHistoryCount) to = PageHistoryCount;
  if (from >= to) return;
  int32_t rest = PageHistoryCount - to;
  std::memmove(&PageHistoryEntries[from], &PageHistoryEntries[to], sizeof(uint32_t) * rest);
  std::memmove(&PageHistoryChoices[from], &PageHistoryChoices[to], static_cast<size_t>(rest));
  PageHistoryCount -= to - from;
}

}  // namespace

int32_t HistoryPageNumber(uint32_t entry) { return static_cast<int32_t>(entry & 0x0FFFFFFF); }

int32_t FindScriptCatalogKey(const char* scriptName) {
  if (!scriptName || !*scriptName) return 0;
  // The base name without folders, up to and including the dot of its
  // extension; a name without one gets the dot, so "a" never takes "ab.qvs".
  const char* base = scriptName;
  const char* dot = nullptr;
  for (const char* p = scriptName; *p; ++p) {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1, dot = nullptr;
    else if (*p == '.') dot = p;
  }
  char prefix[kScriptNameSize + 2];
  size_t n = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
  if (n > kScriptNameSize) return 0;
  std::memcpy(prefix, base, n);
  prefix[n++] = '.';
  for (const FileCatalogEntry& e : FileCatalog) {
    if (e.key == 0) continue;
    size_t i = 0;
    while (i < n && e.name[i] && Fold(e.name[i]) == Fold(prefix[i])) ++i;
    if (i == n) return e.key;
  }
  return 0;
}

void EnterPageInHistory(uint32_t page, int32_t key) {
  const int32_t number = HistoryPageNumber(page);
  // A page still in the history is cut out with the pages after it, up to
  // and including the next cut boundary.
  if (number < kPageCount && PageIndexKeys[number] == key) {
    for (int32_t i = PageHistoryCount - 1; i >= 0; --i) {
      if (HistoryPageNumber(PageHistoryEntries[i]) != number) continue;
      int32_t j = i;
      while (j < PageHistoryCount && !(PageAttributeOf(HistoryPageNumber(PageHistoryEntries[j])) & 2)) ++j;
      RemoveEntries(i, j < PageHistoryCount ? j + 1 : PageHistoryCount);
      break;
    }
  }
  if (PageHistoryCount >= kPageHistorySize) {
    // The oldest page goes with the pages that continue it.
    int32_t n = 1;
    while (n < PageHistoryCount && (PageAttributeOf(HistoryPageNumber(PageHistoryEntries[n])) & 1)) ++n;
    RemoveEntries(0, n);
  }
  PageHistoryEntries[PageHistoryCount] = page;
  PageHistoryChoices[PageHistoryCount] = -1;
  ++PageHistoryCount;
  PageCounter = 0;
  HistoryReplayIndex = PageHistoryCount;
}

int ReplayReachedTarget() {
  return (VmFlags & kReplayFlag) && CurrentContext && CurrentContext == ReplayContext && ReplayTargetPage >= 0 &&
                 PageCounter == ReplayTargetPage
             ? 1
             : 0;
}

void UpdateSkipFlags(uint32_t flags, int op) {
  uint32_t f = static_cast<uint32_t>(VmFlags);
  if (op == 1) f |= flags;
  else if (op == 2) f &= ~flags;
  else f = flags;
  f = (f & ~0x200u) | ((f & 0x20000u) ? 0x200u : 0u);
  f = (f & ~0x100u) | ((f & 0x10000u) ? 0x100u : 0u);
  VmFlags = static_cast<int32_t>(f);
}

// ---- The history block of the page snapshot -----------------------------------

void CaptureHistoryBlock(uint32_t* s) {
  std::memcpy(s + SnapHistory, PageHistoryEntries, sizeof PageHistoryEntries);
  std::memcpy(s + SnapHistoryChoices, PageHistoryChoices, sizeof PageHistoryChoices);
  s[SnapHistoryCount] = static_cast<uint32_t>(PageHistoryCount);
}

// The current page may be any page number IPageStart takes: one outside the
// index is re-entered at its saved line and has no attribute.
bool ValidateHistoryBlock(const uint32_t* s) {
  int32_t count = static_cast<int32_t>(s[SnapHistoryCount]);
  int32_t tag = static_cast<int32_t>(s[SnapPageHistoryTag]);
  return count >= 0 && count <= kPageHistorySize && tag >= 0 && tag <= 15;
}

void RestoreHistoryBlock(const uint32_t* s) {
  std::memcpy(PageHistoryEntries, s + SnapHistory, sizeof PageHistoryEntries);
  std::memcpy(PageHistoryChoices, s + SnapHistoryChoices, sizeof PageHistoryChoices);
  PageHistoryCount = static_cast<int32_t>(s[SnapHistoryCount]);
  PageHistoryTag = static_cast<int32_t>(s[SnapPageHistoryTag]);
  CurrentPage = static_cast<int32_t>(s[SnapCurrentPage]);
  // The page's own entry goes (with the pages that continued it), so that
  // its IPageStart enters it again; only when it is there: a page that was
  // never entered keeps every other page's entry.
  if (CurrentPage >= 0 && !(PageAttributeOf(HistoryPageNumber(CurrentPage)) & 0x20000)) {
    int32_t n = PageHistoryCount;
    while (n > 0 && PageHistoryEntries[n - 1] != static_cast<uint32_t>(CurrentPage) &&
           (PageAttributeOf(HistoryPageNumber(PageHistoryEntries[n - 1])) & 1))
      --n;
    if (n > 0 && PageHistoryEntries[n - 1] == static_cast<uint32_t>(CurrentPage)) PageHistoryCount = n - 1;
  }
  HistoryReplayIndex = PageHistoryCount;
  PageCounter = 0;
}

void ResetPageHistoryState() {
  GlobalPageMode = 0;
  CurrentPage = -1;
  PageHistoryTag = 0;
  std::memset(PageHistoryEntries, 0, sizeof PageHistoryEntries);
  std::memset(PageHistoryChoices, 0, sizeof PageHistoryChoices);
  PageHistoryCount = HistoryReplayIndex = PageCounter = 0;
  PreviousPageRead = 0;
  PageHookScript[0] = PageHookLabel[0] = '\0';
  ReplayTextWindowCell = 0;
  ReplayTargetPage = -1;
  ReplayPageTag = 0;
  AutoWaitTimer = 0;
  std::memset(KeyWaitIconPoints, 0, sizeof KeyWaitIconPoints);
  PageStarted = 0;
}
