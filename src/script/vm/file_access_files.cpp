// Scripts and data files through the file layer: the locator finds them in
// the archives or the category folders, LoadFile reads them whole.
#include <cstring>

#include "files/files.h"
#include "script/vm/vm_internal.h"

bool DefaultScriptReadFile(const char* name, const char* category, std::vector<char>* out, std::string* tried) {
  char path[260] = "";
  if (tried) *tried = name ? name : "";
  if (!name) return false;
  int found = LocateResourceFile(path, sizeof path, nullptr, name, category, kLocateDefault);
  if (tried && path[0]) *tried = path;
  if (!found) return false;
  // Scripts and the data files read through here have caps of their own on
  // what a packed file may unpack to.
  const bool script = category && ComparePathNames(category, "Script") == 0;
  uint32_t size = 0;
  void* block = LoadFile(path, &size, 0, 0, script ? LoadKind::Script : LoadKind::Data);
  if (!block) return false;
  const char* bytes = static_cast<const char*>(block);
  out->assign(bytes, bytes + size);
  FreeFile(block);
  return true;
}

void DefaultScriptReportError(int quit, unsigned kind, const char* text) {
  // The text is formatted already (its path is game-relative), so it goes in
  // whole and no '%' in a script name is taken for a conversion.
  ReportError(quit, kind, "%s", text);
}

// The script engine's own boxes ("Label not found", "Call stack over", ...)
// carry the game title like every other box of the game.
void DefaultScriptMessageBox(const char* text) { ShowMessageBox(nullptr, text, ErrorBoxCaption(), kMbOk); }

bool FileLayerFatal() { return FatalErrorRaised != 0; }
