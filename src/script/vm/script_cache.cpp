// The 52-slot script cache: loading with include splicing, '#incdef' and
// '#define' constants, local constants, the label index and label lookup.
// Constant names are owned copies (the defining text may be evicted) and
// labels and constants are indexed by name; results are those of a scan in
// text order (the first local constant and the first label of a name win).
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "script/vm/vm_internal.h"

// Keeps script texts in a fixed set of slots and finds labels and constants in them by name.
// LoadScript returns a cached slot or claims one, reads the file, expands its directives in a
// temporary buffer, copies the result into the slot and indexes it. Label positions handed out
// point into the slot's text and die with it, so SlotInUse keeps texts that contexts still need
// from being chosen for eviction. Global constants and the list of incdef files belong to no slot
// and last until ResetScriptCache.
ScriptSlot ScriptSlotTable[kScriptSlotCount];
// Slot numbers, most recently touched first. ResetScriptCache fills it with 0, 1, 2 and so on, and
// MoveToFront only reorders it, so each slot stays listed once.
int32_t ScriptMruList[kScriptSlotCount];

struct ScriptSlotIndex {
  // Pointers into the slot's text, each just past the ':' of a label line. The slot's labelIndex
  // points at this vector's storage, so it must not grow once BuildIndexes is done.
  std::vector<const char*> labels;
  std::unordered_map<std::string, int> labelByName;
  std::unordered_map<std::string, int32_t> localByName;
  std::vector<int32_t> lineStarts;  // built for the trace only
};

namespace {

constexpr int kMaxIncludeDepth = 16;
// Measured against the text as it would stand after a splice.
constexpr size_t kMaxScriptBytes = 64u << 20;

std::unordered_map<std::string, int32_t> gGlobalConstants;
std::vector<std::string> gIncdefFiles;
// Separate from LineBuffer, because a command may load a script while its arguments still lie in
// LineBuffer.
char gLoaderLine[kLineBufferSize];

// Builds the key form used by the name maps: ASCII letters raised, ending at the first character
// that is not part of an identifier. Both storing and looking up must go through this form, or
// names would not match.
std::string UpperIdentifier(const char* p) {
  std::string s;
  while (IsIdentChar(*p)) {
    char c = *p++;
    s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return s;
}

const char* PastLabelName(const char* p) {
  while (IsIdentChar(*p) || *p == ':') ++p;
  return p;
}

void CopyName(char* dst, const std::string& src) {
  std::memset(dst, 0, kScriptNameSize);
  CopyCString(dst, kScriptNameSize, src.c_str());
}

void MoveToFront(int slot) {
  int at = 0;
  while (at < kScriptSlotCount && ScriptMruList[at] != slot) ++at;
  if (at == kScriptSlotCount) return;
  // With the order 4, 7, 2 and slot 2 touched, 4 and 7 move back one place and the order becomes
  // 2, 4, 7.
  for (int i = at; i > 0; --i) ScriptMruList[i] = ScriptMruList[i - 1];
  ScriptMruList[0] = slot;
}

bool SlotInUse(int slot) {
  // The text the executor is running stays, whatever record names it (a
  // command may point the running context's record at another script while
  // its own line still runs).
  if (slot == CurrentScriptSlot) return true;
  const SpriteObject* main = SpriteObjectTable[kMainContextId];
  // The main context holds its slot only while it has a position to run; the contexts in the
  // active list hold theirs without that test.
  if (main && main->context.slot == slot && main->context.pc) return true;
  for (int i = 0; i < ActiveContextCount; ++i) {
    int id = ActiveContextList[i];
    const SpriteObject* obj = (id >= 0 && id < kSpriteObjectCount) ? SpriteObjectTable[id] : nullptr;
    if (obj && obj->context.slot == slot) return true;
  }
  return SlotHeldBySyncRun(slot);
}

int LeastRecentlyUsedIdle() {
  // Searches from the tail, so the slot untouched for longest is considered first.
  for (int i = kScriptSlotCount - 1; i >= 0; --i)
    if (!SlotInUse(ScriptMruList[i])) return ScriptMruList[i];
  return -1;
}

void DefineGlobal(const char* nameStart, const char* valueText) {
  std::string name = UpperIdentifier(nameStart);
  auto it = gGlobalConstants.find(name);
  // The earlier value, or 0 for a new name, goes in as the starting value of the calculation.
  int32_t value = it == gGlobalConstants.end() ? 0 : it->second;
  // Saved and put back rather than cleared, so a caller that had the flag set still finds it set.
  bool saved = CalcGlobalConstantsOnly;
  CalcGlobalConstantsOnly = true;
  CalcExpression(valueText, &value);
  CalcGlobalConstantsOnly = saved;
  gGlobalConstants[name] = value;
}

// '#define NAME value' at p (the '#').
void DefineFromLine(const char* p) {
  // Steps over the '#' and the six letters of "define".
  const char* name = SkipBlanks(p + 1 + 6);
  const char* end = name;
  while (IsIdentChar(*end)) ++end;
  DefineGlobal(name, SkipBlanks(end));
}

bool ReadScriptFile(const char* name, std::vector<char>* bytes) {
  std::string tried;
  return TheScriptOutside.readFile && TheScriptOutside.readFile(name, "Script", bytes, &tried);
}

// Names the file as the script wrote it (the locator's last try would be a
// name with some other extension) and the folder scripts come from.
void ReportScriptLoadError(const std::string& name) {
  ScriptReportError(1, 16, "Script Load Error:[%s] in Script\\\n", name.c_str());
}

void ProcessIncdef(const char* fileName) {
  // An incdef file is read once per cache lifetime, however many scripts name it. Names are
  // compared as written, without regard to case.
  for (const std::string& f : gIncdefFiles)
    if (strcasecmp(f.c_str(), fileName) == 0) return;
  std::vector<char> bytes;
  if (!ReadScriptFile(fileName, &bytes)) {
    ReportScriptLoadError(fileName);
    return;
  }
  // Noted only after a successful read, so a file that failed is not taken for one already
  // processed.
  gIncdefFiles.emplace_back(fileName);
  bytes.push_back(0);
  for (const char* p = bytes.data(); *p; p = SkipToNextLine(p)) {
    const char* q = SkipBlanks(p);
    // q[7] is the character right after "#define", so a longer word such as "#defined" is not
    // taken. Other directives in an incdef file have no effect.
    if (*q == '#' && strncasecmp(q + 1, "define", 6) == 0 &&
        (q[7] == ' ' || q[7] == '\t' || q[7] == '\v' || q[7] == '\f'))
      DefineFromLine(q);
  }
}

struct IncludeRegion {
  // An offset rather than a pointer, since each splice replaces the text buffer.
  size_t end;
  std::string name;
};

// The directive pass over a freshly read text: includes spliced in place (the
// scan goes on inside them), incdef files read, global constants defined.
void RunDirectives(std::vector<char>& text, const std::string& selfName) {
  std::vector<IncludeRegion> regions;
  size_t pos = 0;
  while (pos < text.size() && text[pos] && !ScriptFatalError()) {
    int kind = 0;
    const char* lineStart = nullptr;
    // Fetched again on each pass, because a splice swaps in another buffer.
    const char* base = text.data();
    const char* next = TokenizeLineAt(base + pos, gLoaderLine, &kind, &lineStart);
    size_t startOff = static_cast<size_t>(lineStart - base);
    size_t nextOff = static_cast<size_t>(next - base);
    if (kind == LineEnd) break;
    if (kind == LineIncdef) {
      std::string name = gLoaderLine;
      ProcessIncdef(name.c_str());
    } else if (kind == LineDefine) {
      DefineFromLine(SkipBlanks(lineStart));
    } else if (kind == LineInclude) {
      std::string name = gLoaderLine;
      while (!regions.empty() && regions.back().end <= startOff) regions.pop_back();
      // Refuses a file that would include itself, directly or through an include still open, and
      // more than 16 open levels. Regions that ended before this line are popped first, so the
      // same file may be included twice in a row. Only base names count: folder and extension are
      // ignored.
      bool cycle = strcasecmp(ScriptBaseName(name.c_str()).c_str(), selfName.c_str()) == 0 ||
                   static_cast<int>(regions.size()) >= kMaxIncludeDepth;
      for (const IncludeRegion& r : regions)
        if (strcasecmp(r.name.c_str(), ScriptBaseName(name.c_str()).c_str()) == 0) cycle = true;
      // Trailing zero bytes are dropped from the included file before the splice, since a zero
      // inside the text would end the scan and hide everything after the include.
      std::vector<char> bytes;
      if (cycle || !ReadScriptFile(name.c_str(), &bytes)) {
        // This report latches the fatal flag, so the loop condition ends the scan on the next
        // pass.
        ReportScriptLoadError(name);
        pos = nextOff;
        continue;
      }
      while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
      if (text.size() - (nextOff - startOff) + bytes.size() > kMaxScriptBytes) {
        ReportScriptLoadError(name);
        pos = nextOff;
        continue;
      }
      std::vector<char> spliced;
      spliced.reserve(text.size() + bytes.size());
      spliced.insert(spliced.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(startOff));
      spliced.insert(spliced.end(), bytes.begin(), bytes.end());
      spliced.insert(spliced.end(), text.begin() + static_cast<ptrdiff_t>(nextOff), text.end());
      // An include line at offsets 100 to 120 replaced by 500 bytes gives a delta of 480. An
      // enclosing region that ended at 300 then ends at 780, and the new region ends at 600.
      ptrdiff_t delta = static_cast<ptrdiff_t>(bytes.size()) - static_cast<ptrdiff_t>(nextOff - startOff);
      for (IncludeRegion& r : regions) r.end = static_cast<size_t>(static_cast<ptrdiff_t>(r.end) + delta);
      regions.push_back({startOff + bytes.size(), ScriptBaseName(name.c_str())});
      text.swap(spliced);
      // Goes back to the start of the spliced text so that directives inside it are handled as
      // well.
      pos = startOff;
      continue;
    }
    pos = nextOff;
  }
}

void BuildIndexes(ScriptSlot& s) {
  auto* idx = new ScriptSlotIndex;
  const char* text = s.text;
  // The length counts the closing zero, so this points at that zero.
  const char* end = text + s.length - 1;
  for (const char* line = text; line < end && *line;) {
    if (*line == ':') {
      const char* name = line + 1;
      // emplace keeps the first label of a name. A repeated label is still added to the vector and
      // counted, so the stored number is always its place there.
      idx->labelByName.emplace(UpperIdentifier(name), static_cast<int>(idx->labels.size()));
      idx->labels.push_back(name);
    } else if (*line == '#') {
      std::string name = UpperIdentifier(line + 1);
      const char* p = line;
      while (*p && *p != '\r' && *p != '\n' && *p != '=') ++p;
      // Takes the first run of decimal digits after the '=', so "#LIMIT = 250" gives 250. A line
      // with no '=' or no digits gives 0.
      uint64_t v = 0;
      if (*p == '=') {
        while (*p && *p != '\r' && *p != '\n' && !(*p >= '0' && *p <= '9')) ++p;
        while (*p >= '0' && *p <= '9') {
          v = v * 10 + static_cast<unsigned>(*p++ - '0');
          // Capping after each digit keeps the 64-bit sum from overflowing on long numbers. A
          // capped value is stored as -1 once it is turned into a signed 32-bit number.
          if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
        }
      }
      idx->localByName.emplace(name, static_cast<int32_t>(static_cast<uint32_t>(v)));
      ++s.localConstantCount;
    }
    while (line < end && *line && *line != '\r' && *line != '\n') ++line;
    while (line < end && (*line == '\r' || *line == '\n')) ++line;
  }
  s.labelCount = static_cast<int32_t>(idx->labels.size());
  // Taken only after the last push_back, since growing the vector would move its storage.
  s.labelIndex = idx->labels.empty() ? nullptr : idx->labels.data();
  s.index = idx;
}

ScriptSlot* SlotAt(int slot) { return (slot >= 0 && slot < kScriptSlotCount) ? &ScriptSlotTable[slot] : nullptr; }

}  // namespace

std::string ScriptBaseName(const char* fileName) {
  const char* p = fileName ? fileName : "";
  const char* start = p;
  for (const char* q = p; *q; ++q) {
    // The second byte of a Shift-JIS character can have the value of a backslash, so it is skipped
    // and not taken for a separator.
    if (IsSjisLead(static_cast<unsigned char>(*q)) && q[1]) { ++q; continue; }
    if (*q == '\\' || *q == '/' || *q == ':') start = q + 1;
  }
  const char* dot = std::strchr(start, '.');
  std::string base(start, dot ? dot : start + std::strlen(start));
  // Cut to what a slot's name field holds, so that a long name still compares equal to the copy
  // stored in the slot.
  if (base.size() > kScriptNameSize - 1) base.resize(kScriptNameSize - 1);
  return base;
}

// Turns a name from a script into a file name with backslashes and the extension ".qvs":
// "map/ev01.txt" becomes "map\ev01.qvs". An empty or null name gives just ".qvs", whose base name
// is empty, so LoadScript rejects it.
std::string ScriptFileName(const char* name) {
  std::string s = name ? name : "";
  size_t dot = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;  // a trail byte is never a separator or a dot
      continue;
    }
    if (s[i] == '/' || s[i] == ':' || s[i] == '\\') {
      s[i] = '\\';
      dot = std::string::npos;  // a dot before the last separator names a folder
    } else if (s[i] == '.') {
      dot = i;
    }
  }
  if (dot != std::string::npos) s.resize(dot);
  return s + ".qvs";
}

std::string RestOfLineForMessage(const char* p) {
  std::string s;
  while (*p && *p != '\r' && *p != '\n' && s.size() < 255) s += *p++;
  return s;
}

void ResetScriptCache() {
  for (int i = 0; i < kScriptSlotCount; ++i) {
    // Frees slots without asking SlotInUse, so any position a context still holds in a script is
    // dead afterwards.
    FreeScriptSlot(i);
    ScriptMruList[i] = i;
  }
  gGlobalConstants.clear();
  gIncdefFiles.clear();
}

// Matches the base name alone, without regard to case, so two paths that differ only in folder or
// extension count as the same script.
int FindScriptSlot(const char* fileName) {
  std::string base = ScriptBaseName(fileName);
  if (base.empty()) return -1;
  for (int i = 0; i < kScriptSlotCount; ++i) {
    const ScriptSlot& s = ScriptSlotTable[ScriptMruList[i]];
    if (s.baseName[0] && strcasecmp(s.baseName, base.c_str()) == 0) return ScriptMruList[i];
  }
  return -1;
}

int PickVictimScriptSlot() {
  // Empty slots are used up before any loaded script is evicted.
  for (int i = kScriptSlotCount - 1; i >= 0; --i)
    if (!ScriptSlotTable[ScriptMruList[i]].baseName[0]) return ScriptMruList[i];
  int v = LeastRecentlyUsedIdle();
  if (v < 0) ScriptReportError(1, 16, "Script Load Overflow\n", nullptr);
  return v;
}

void FreeScriptSlot(int slot) {
  ScriptSlot* s = SlotAt(slot);
  if (!s) return;
  std::free(s->text);
  delete s->index;
  // Clearing the record also empties baseName, which is what marks a slot as free. The slot keeps
  // its place in ScriptMruList.
  std::memset(s, 0, sizeof *s);
}

void TouchScriptSlot(const char* fileName) {
  std::string base = ScriptBaseName(fileName);
  for (int i = 0; i < kScriptSlotCount; ++i) {
    int slot = ScriptMruList[i];
    ScriptSlot& s = ScriptSlotTable[slot];
    if (s.baseName[0] && strcasecmp(s.baseName, base.c_str()) == 0) {
      MoveToFront(slot);
      return;
    }
    if (!s.baseName[0]) {
      // Claiming a slot writes only its names; LoadScript fills in the text afterwards.
      CopyName(s.baseName, base);
      CopyName(s.requestedPath, fileName);
      MoveToFront(slot);
      return;
    }
  }
  // Reached only when no slot has this name and none is empty.
  int victim = LeastRecentlyUsedIdle();
  if (victim < 0) {
    ScriptReportError(1, 16, "Script Load Overflow:[%s]\n", fileName);
    return;
  }
  FreeScriptSlot(victim);
  CopyName(ScriptSlotTable[victim].baseName, base);
  CopyName(ScriptSlotTable[victim].requestedPath, fileName);
  MoveToFront(victim);
}

int LoadScript(const char* fileName) {
  if (!fileName || !*fileName || ScriptBaseName(fileName).empty()) {
    ReportScriptLoadError(fileName ? fileName : "");
    return -1;
  }
  int slot = FindScriptSlot(fileName);
  // A cached script is returned as it stands, without reading the file or running its directives
  // again.
  if (slot >= 0) {
    TouchScriptSlot(fileName);
    return slot;
  }
  int victim = PickVictimScriptSlot();
  if (victim < 0) return -1;
  // Empties a slot for TouchScriptSlot to claim. That function takes the first empty slot in list
  // order, which need not be this victim, so the slot is looked up by name afterwards.
  FreeScriptSlot(victim);
  TouchScriptSlot(fileName);
  slot = FindScriptSlot(fileName);
  if (slot < 0) return -1;

  std::vector<char> bytes;
  if (!ReadScriptFile(fileName, &bytes)) {
    // The slot already carries the script's name, so it must be released, or the next load would
    // find it cached with no text.
    FreeScriptSlot(slot);
    ReportScriptLoadError(fileName);
    return -1;
  }
  // Everything that scans the text relies on a closing zero; a file that already ends in one gets
  // no second.
  if (bytes.empty() || bytes.back() != 0) bytes.push_back(0);
  // Runs before the copy, since splicing moves the text and the indexes keep pointers into it. A
  // failed include does not stop the load here; the executor sees it through ScriptFatalError.
  RunDirectives(bytes, ScriptBaseName(fileName));

  ScriptSlot& s = ScriptSlotTable[slot];
  s.text = static_cast<char*>(std::malloc(bytes.size()));
  if (!s.text) {
    FreeScriptSlot(slot);
    ReportScriptLoadError(fileName);
    return -1;
  }
  std::memcpy(s.text, bytes.data(), bytes.size());
  s.length = static_cast<int32_t>(bytes.size());
  BuildIndexes(s);
  return slot;
}

int GlobalConstantCount() { return static_cast<int>(gGlobalConstants.size()); }

// Gives the same key as UpperIdentifier but writes into the caller's string, whose storage can be
// reused from one lookup to the next.
void UpperIdentifierInto(const char* p, std::string* key) {
  key->clear();
  while (IsIdentChar(*p)) {
    char c = *p++;
    key->push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
  }
}

// Expects a key already in upper case, as UpperIdentifierInto makes it. On failure the value is
// left untouched.
bool FindGlobalConstantKey(const std::string& upperKey, int32_t* value) {
  auto it = gGlobalConstants.find(upperKey);
  if (it == gGlobalConstants.end()) return false;
  *value = it->second;
  return true;
}

bool FindLocalConstantKey(int slot, const std::string& upperKey, int32_t* value) {
  ScriptSlot* s = SlotAt(slot);
  // A slot that is empty or only claimed has no index yet and counts as having no constants.
  if (!s || !s->index) return false;
  auto it = s->index->localByName.find(upperKey);
  if (it == s->index->localByName.end()) return false;
  *value = it->second;
  return true;
}

bool FindGlobalConstant(const char* name, int32_t* value) {
  auto it = gGlobalConstants.find(UpperIdentifier(name));
  if (it == gGlobalConstants.end()) return false;
  *value = it->second;
  return true;
}

bool FindLocalConstant(int slot, const char* name, int32_t* value) {
  ScriptSlot* s = SlotAt(slot);
  if (!s || !s->index) return false;
  auto it = s->index->localByName.find(UpperIdentifier(name));
  if (it == s->index->localByName.end()) return false;
  *value = it->second;
  return true;
}

const char* FindLabelInSlot(int slot, const char* name, size_t* nameLength) {
  ScriptSlot* s = SlotAt(slot);
  if (!s || !s->index) return nullptr;
  const char* p = SkipBlanks(name);
  auto it = s->index->labelByName.find(UpperIdentifier(p));
  if (it == s->index->labelByName.end()) return nullptr;
  // This length is measured in the caller's text, so the caller can step over the name, while the
  // returned position lies in the script just past the label's own name.
  if (nameLength) *nameLength = static_cast<size_t>(PastLabelName(p) - p);
  return PastLabelName(s->index->labels[static_cast<size_t>(it->second)]);
}

// Searches the running script only. On success it returns the text after the name and one
// following comma, ready for the next argument. On failure outPc is not written, so callers such
// as StartContextAt set it to null beforehand.
const char* FindLabel(const char* text, const char** outPc, int report) {
  const char* p = SkipBlanks(text);
  size_t len = 0;
  const char* at = FindLabelInSlot(CurrentScriptSlot, p, &len);
  if (!at) {
    if (report) ScriptMessageBox(("Label not found : " + RestOfLineForMessage(p)).c_str());
    return nullptr;
  }
  if (outPc) *outPc = at;
  p = SkipBlanks(p + len);
  if (*p == ',') p = SkipBlanks(p + 1);
  return p;
}

const char* FindExtLabel(const char* labelText, const char* fileName, const char** outPc, int report) {
  int slot = LoadScript(fileName);
  // LoadScript has already reported the failure. The return value alone does not tell success, as
  // a null label also returns null after setting outPc.
  if (slot < 0) return labelText;
  const ScriptSlot& s = ScriptSlotTable[slot];
  if (!labelText) {
    // Past the label's name, so the name itself is never run as a command.
    if (s.labelCount > 0 && outPc) *outPc = PastLabelName(s.labelIndex[0]);
    return nullptr;
  }
  char word[256];
  const char* after = ParseWord(labelText, word, sizeof word);
  // Looks in the loaded slot, not in CurrentScriptSlot, which is left unchanged; switching to the
  // other script is up to the caller.
  const char* at = FindLabelInSlot(slot, word, nullptr);
  if (!at) {
    if (report) ScriptMessageBox((std::string("ExtLabel not found : ") + word).c_str());
    return nullptr;
  }
  if (outPc) *outPc = at;
  return after;
}

int ScriptLineNumber(int slot, const char* pos) {
  ScriptSlot* s = SlotAt(slot);
  if (!s || !s->index || !s->text || pos < s->text || pos >= s->text + s->length) return 0;
  // Built on the first request and kept until the slot is freed. Lines are counted in the text
  // after splicing, so included lines count too.
  std::vector<int32_t>& starts = s->index->lineStarts;
  if (starts.empty()) {
    starts.push_back(0);
    for (int32_t i = 0; i < s->length; ++i) {
      char c = s->text[i];
      // A "\r\n" pair counts once, at the '\n', and a lone '\r' also ends a line. Reading one byte
      // ahead stays inside the text because its last byte is zero.
      if (c == '\n' || (c == '\r' && s->text[i + 1] != '\n')) starts.push_back(i + 1);
    }
  }
  int32_t off = static_cast<int32_t>(pos - s->text);
  size_t lo = 0, hi = starts.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (starts[mid] <= off) lo = mid; else hi = mid;
  }
  return static_cast<int>(lo) + 1;
}
