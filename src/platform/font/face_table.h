// The family table behind EnumerateFaces and CreateFont (inside the module).
#pragma once

#include <string>
#include <vector>

#include "platform/font/font.h"

namespace font {

struct FaceFile {
  std::string path;
  int index = 0;      // face index inside the file
  int weight = 80;    // fontconfig weight (80 regular, 200 bold)
  int slant = 0;      // fontconfig slant (0 roman, 100 italic, 110 oblique)
};

struct FamilyRecord {
  FaceEntry entry;
  std::vector<FaceFile> files;
};

// The families, read from fontconfig on first use, sorted by name.
const std::vector<FamilyRecord>& Families();
// The family whose name equals `faceName` (ASCII letters compared without
// regard to case, as face names are); null when there is none.
const FamilyRecord* FindFamily(const char* faceName);

// True when the face's own tables call it fixed-pitch: PANOSE proportion
// "monospaced" or the PostScript fixed-pitch flag.  Japanese fonts often say
// so only in PANOSE, with their half-width forms exactly half an em.
bool FaceTablesSayFixedPitch(const std::string& path, int index);

}  // namespace font
