// Until the file layer's archives are in the tree, scripts and data files are
// read as loose files of the game folder through the platform's confined
// resolver, with the category folders and extensions the locator tries.
#include <cstring>

#include "platform/host/host.h"
#include "script/vm/vm_internal.h"

namespace {

struct CategoryRow {
  const char* category;
  const char* folder;
  const char* extension;  // null: the name's own
};
const CategoryRow kRows[] = {
    {"Script", "", nullptr},       {"Script", "Script\\", nullptr}, {"Script", "Script\\", ".QVS"},
    {"Script", "Script\\", ".QVH"}, {"Script", "Script\\", ".QVI"},  {"Dat", "", nullptr},
    {"Dat", "Dat\\", nullptr},     {"Dat", "Dat\\", ".DAT"},         {"Dat", "Dat\\", ".TXT"},
    {"Dat", "Dat\\", ".CPD"},
};

std::string WithExtension(const std::string& name, const char* ext) {
  if (!ext) return name;
  size_t sep = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep) && dot > 0) return name.substr(0, dot) + ext;
  return name + ext;
}

}  // namespace

bool DefaultScriptReadFile(const char* name, const char* category, std::vector<char>* out, std::string* tried) {
  if (tried) *tried = name ? name : "";
  if (!name || !*name) return false;
  std::vector<std::string> candidates = {name};
  for (const CategoryRow& r : kRows)
    if (std::strcmp(r.category, category) == 0) candidates.push_back(WithExtension(name, r.extension));
  for (const CategoryRow& r : kRows)
    if (std::strcmp(r.category, category) == 0) candidates.push_back(r.folder + WithExtension(name, r.extension));
  for (const std::string& c : candidates) {
    std::string real;
    if (tried) *tried = c;
    if (host::ResolveExisting(host::GameFolder(), c, &real) != host::ResolveResult::Found) continue;
    std::vector<uint8_t> bytes;
    if (!host::ReadWholeFile(real, &bytes)) return false;
    out->assign(bytes.begin(), bytes.end());
    return true;
  }
  return false;
}

void DefaultScriptReportError(int, unsigned kind, const char* text) {
  if (kind != 0 && kind != 4) host::ShowMessageBox(text, "Zorvelt", 0x10 | 0x1000);
}

void DefaultScriptMessageBox(const char* text) { host::ShowMessageBox(text, "Zorvelt", 0); }

bool FileLayerFatal() { return false; }
