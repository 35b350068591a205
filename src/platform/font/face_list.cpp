// Enumeration of the Japanese-capable scalable families through fontconfig.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/font/face_table.h"

namespace font {
namespace {

// Null until the list has been read. References and FamilyRecord pointers handed out point into
// this vector and stay valid until ResetFaceList.
std::unique_ptr<std::vector<FamilyRecord>> gFamilies;

// The list read on a thread of its own while the rest of the start-up runs;
// the first question waits for it.  Joined at exit if nothing asked.
struct Prefetch {
  std::thread thread;
  // Belongs to the thread while it runs; others may touch it only after the join.
  std::vector<FamilyRecord> read;
  ~Prefetch() {
    // Destroying a thread that is still joinable ends the program, and the join also has to come
    // before read is destroyed.
    if (thread.joinable()) thread.join();
  }
};
Prefetch gPrefetch;

// The family name a Japanese system shows: the one tagged "ja" when the font
// has it, else its first (usually English) name.
std::string PickFamilyName(FcPattern* p) {
  FcChar8* first = nullptr;
  for (int i = 0;; ++i) {
    FcChar8* name = nullptr;
    // The same index pairs a name with its language tag; the first missing index ends the list.
    if (FcPatternGetString(p, FC_FAMILY, i, &name) != FcResultMatch) break;
    if (i == 0) first = name;
    FcChar8* lang = nullptr;
    if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
      return reinterpret_cast<const char*>(name);
  }
  // The pattern owns these strings, so they are returned as copies. An empty result makes
  // ReadFamilies skip the font.
  return first ? reinterpret_cast<const char*>(first) : "";
}

// CP932 name cut to the face-name field, never inside a double-byte character.
void StoreFaceName(const std::string& utf8, char (&out)[kFaceNameSize]) {
  char buf[256];
  Utf8ToCp932(utf8.c_str(), buf, sizeof buf);
  size_t n = 0;
  for (size_t i = 0; buf[i] != 0;) {
    unsigned char c = static_cast<unsigned char>(buf[i]);
    size_t len = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && buf[i + 1] != 0 ? 2 : 1;
    // Leaves room for the NUL. With sixteen double-byte characters the fifteenth ends at byte 30
    // and the next would need 32, so the name is cut at 30 bytes rather than at 31 with half a
    // character.
    if (i + len > kFaceNameSize - 1) break;
    i += len;
    n = i;
  }
  std::memcpy(out, buf, n);
  out[n] = 0;
}

bool IsSfntFormat(FcPattern* p) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const char* f = reinterpret_cast<const char*>(format);
  return std::strcmp(f, "TrueType") == 0 || std::strcmp(f, "CFF") == 0;
}

// Resolves symbolic links so that one file reached by two paths counts once; if that fails, the
// path is used as given.
std::string RealPath(const char* path) {
  char buf[PATH_MAX];
  return realpath(path, buf) ? std::string(buf) : std::string(path);
}

void ReadFamilies(std::vector<FamilyRecord>& out) {
  // A private configuration, dropped once the list is copied: the engine
  // keeps no fontconfig state alive.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  // The listed fonts carry only the properties named here. A property read in the loop below has
  // to be in this list, or its lookup fails and the default is used. The cast makes the variadic
  // terminator a real pointer.
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_SPACING,
                                          FC_WEIGHT, FC_SLANT, FC_FONTFORMAT, FC_SCALABLE,
                                          static_cast<char*>(nullptr));
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcLangSetDestroy(langs);
  FcPatternDestroy(pattern);
  if (!set) {
    FcConfigDestroy(config);
    return;
  }

  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(p, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    FaceFile ff;
    ff.path = RealPath(reinterpret_cast<const char*>(file));
    // A missing property leaves the FaceFile default in place, so the results are not checked.
    FcPatternGetInteger(p, FC_INDEX, 0, &ff.index);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &ff.weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &ff.slant);
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);

    FaceEntry entry{};
    StoreFaceName(PickFamilyName(p), entry.faceName);
    if (entry.faceName[0] == 0) continue;
    entry.charSet = kShiftJisCharset;
    entry.trueType = IsSfntFormat(p);
    // fontconfig's "dual" is the CJK case: full-width forms one em, the
    // half-width ones half an em, which is what fixed pitch means here.
    bool fixed = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL ||
                 (entry.trueType && FaceTablesSayFixedPitch(ff.path, ff.index));
    entry.pitchAndFamily = fixed ? kFixedPitch : kVariablePitch;

    // Families are merged by the stored name, byte for byte, so two whose names agree up to the
    // cut become one record.
    auto it = std::find_if(out.begin(), out.end(), [&](const FamilyRecord& r) {
      return std::strcmp(r.entry.faceName, entry.faceName) == 0;
    });
    if (it == out.end()) {
      out.push_back(FamilyRecord{entry, {}});
      it = out.end() - 1;
    } else {
      // The flags are only ever raised: one fixed-pitch or SFNT face marks the whole family,
      // whatever order fontconfig lists the faces in.
      if (fixed) it->entry.pitchAndFamily = kFixedPitch;
      it->entry.trueType = it->entry.trueType || entry.trueType;
    }
    // Path and index together identify a face, so the several faces of one collection file are all
    // kept.
    bool known = std::any_of(it->files.begin(), it->files.end(), [&](const FaceFile& f) {
      return f.path == ff.path && f.index == ff.index;
    });
    if (!known) it->files.push_back(ff);
  }
  // The names and paths have been copied into the records by now, so the patterns that own them
  // can go.
  FcFontSetDestroy(set);
  FcConfigDestroy(config);

  // strcmp compares bytes as unsigned, so names starting with a double-byte character sort after
  // ASCII ones.
  std::sort(out.begin(), out.end(), [](const FamilyRecord& a, const FamilyRecord& b) {
    return std::strcmp(a.entry.faceName, b.entry.faceName) < 0;
  });
  for (auto& r : out)
    std::sort(r.files.begin(), r.files.end(), [](const FaceFile& a, const FaceFile& b) {
      // Lighter faces come first, then upright before slanted. Path and index break ties, so the
      // order does not depend on the order of listing.
      if (a.weight != b.weight) return a.weight < b.weight;
      if (a.slant != b.slant) return a.slant < b.slant;
      if (a.path != b.path) return a.path < b.path;
      return a.index < b.index;
    });
}

bool SameFaceName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
    // The trail byte of a double-byte character is compared as it is.
    bool lead = (ca >= 0x81 && ca <= 0x9F) || (ca >= 0xE0 && ca <= 0xFC);
    // Trail bytes can fall in the ASCII letter range: folding case would make 0x83 0x41 equal to
    // 0x83 0x61, which are different characters.
    if (lead) {
      ++a, ++b;
      if (*a != *b) return false;
      // Stops at a name that ends after a lead byte; the loop step would otherwise run past the
      // terminator.
      if (*a == 0) return true;
    }
  }
}

}  // namespace

void PrefetchFaces() {
  // Besides saving work, this guards the assignment below: assigning to a thread that is still
  // joinable ends the program.
  if (gFamilies || gPrefetch.thread.joinable()) return;
  gPrefetch.thread = std::thread([] { ReadFamilies(gPrefetch.read); });
}

const std::vector<FamilyRecord>& Families() {
  // The join makes the thread's results visible before they are moved. Afterwards the thread is no
  // longer joinable, so this branch runs once per prefetch.
  if (gPrefetch.thread.joinable()) {
    gPrefetch.thread.join();
    gFamilies = std::make_unique<std::vector<FamilyRecord>>(std::move(gPrefetch.read));
    gPrefetch.read.clear();
  }
  // Without a prefetch the list is read here on the calling thread. An empty result is kept as
  // well, so a failed read is not repeated until ResetFaceList.
  if (!gFamilies) {
    gFamilies = std::make_unique<std::vector<FamilyRecord>>();
    ReadFamilies(*gFamilies);
  }
  return *gFamilies;
}

// The pointer leads into the cached list and must not be used after ResetFaceList.
const FamilyRecord* FindFamily(const char* faceName) {
  if (!faceName) return nullptr;
  for (const auto& r : Families())
    if (SameFaceName(r.entry.faceName, faceName)) return &r;
  return nullptr;
}

void ResetFaceList() {
  // The thread may still be writing to the list, so it has to finish before the list is cleared.
  if (gPrefetch.thread.joinable()) gPrefetch.thread.join();
  gPrefetch.read.clear();
  gFamilies.reset();
}

int EnumerateFaces(uint8_t charSet, FaceEntry* out, int capacity) {
  // Returns before asking Families, so another character set neither reads the list nor waits for
  // it.
  if (charSet != kShiftJisCharset) return 0;
  const auto& families = Families();
  int n = static_cast<int>(families.size());
  // Entries are copied, so they outlive a reset. With 40 families and a capacity of 10, ten are
  // written and 40 is returned, which tells the caller how much room to provide.
  for (int i = 0; out && i < n && i < capacity; ++i) out[i] = families[i].entry;
  return n;
}

}  // namespace font
