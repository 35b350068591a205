#include "layers/include_layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Place {
  std::string folder;  // the table's folder ("" when the table names none)
  int layer = -1;
};

// The name of an #include line and its opening mark ('"' or '<'); false for
// every other line.
bool ParseInclude(const std::string& line, char* mark, std::string* name) {
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return false;
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return false;
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return false;
  const size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
  if (end == std::string::npos) return false;
  *mark = line[i];
  *name = line.substr(i + 1, end - i - 1);
  return !name->empty();
}

bool IsSource(const fs::path& p) {
  static const std::set<std::string> kinds = {".h", ".hpp", ".inc", ".c", ".cc", ".cpp"};
  return kinds.count(p.extension().string()) != 0;
}

// The longest table line that covers a library folder; a "x/*" line covers
// the folders below x, each as a folder of its own.
Place PlaceOf(const std::string& lib, const std::vector<FolderLayer>& table) {
  Place best;
  size_t bestLength = 0;
  for (const FolderLayer& row : table) {
    const std::string& f = row.folder;
    if (f.size() >= 2 && f.compare(f.size() - 2, 2, "/*") == 0) {
      const std::string prefix = f.substr(0, f.size() - 1);
      if (lib.size() <= prefix.size() || lib.compare(0, prefix.size(), prefix) != 0) continue;
      if (prefix.size() <= bestLength) continue;
      const size_t end = lib.find('/', prefix.size());
      best = {lib.substr(0, end), row.layer};
      bestLength = prefix.size();
    } else if (lib == f || (lib.size() > f.size() && lib.compare(0, f.size(), f) == 0 && lib[f.size()] == '/')) {
      // "script/" beats the "script/*" line's "script/" only when longer.
      if (f.size() + 1 <= bestLength) continue;
      best = {f, row.layer};
      bestLength = f.size() + 1;
    }
  }
  return best;
}

// The nearest library folder at or above dir (relative to the root).
const std::string* LibraryOf(std::string dir, const std::set<std::string>& libs) {
  for (;;) {
    auto it = libs.find(dir);
    if (it != libs.end()) return &*it;
    if (dir.empty()) return nullptr;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  }
}

std::string Relative(const fs::path& p, const fs::path& root) {
  return p.lexically_normal().lexically_relative(root).generic_string();
}

bool Inside(const std::string& rel) { return !rel.empty() && rel.compare(0, 2, "..") != 0; }

// The folder part of a path relative to the root ("" for the root itself).
std::string FolderOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// One graph of folders, each edge with the first include that makes it.
using Graph = std::map<std::string, std::map<std::string, std::string>>;

// Every set of folders that reach each other (Tarjan's strongly connected
// components), each listed with the includes between its members.
void ReportCircles(const Graph& g, const char* what, std::vector<std::string>* faults) {
  std::map<std::string, int> index, low;
  std::set<std::string> onStack;
  std::vector<std::string> stack;
  int next = 0;
  std::function<void(const std::string&)> visit = [&](const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    onStack.insert(v);
    auto it = g.find(v);
    if (it != g.end()) {
      for (const auto& [w, via] : it->second) {
        if (!index.count(w)) {
          visit(w);
          low[v] = std::min(low[v], low[w]);
        } else if (onStack.count(w)) {
          low[v] = std::min(low[v], index[w]);
        }
      }
    }
    if (low[v] != index[v]) return;
    std::set<std::string> members;
    for (;;) {
      std::string w = stack.back();
      stack.pop_back();
      onStack.erase(w);
      members.insert(w);
      if (w == v) break;
    }
    if (members.size() < 2) return;
    std::ostringstream out;
    out << what << " include each other:";
    for (const std::string& m : members) out << ' ' << m;
    for (const std::string& m : members) {
      for (const auto& [w, via] : g.at(m)) {
        if (members.count(w)) out << "\n    " << m << " -> " << w << ": " << via;
      }
    }
    faults->push_back(out.str());
  };
  for (const auto& [v, edges] : g) {
    if (!index.count(v)) visit(v);
  }
}

}  // namespace

bool ReadLayerTable(const fs::path& file, std::vector<FolderLayer>* table, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    *error = "cannot read " + file.string();
    return false;
  }
  table->clear();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    FolderLayer row;
    std::string rest;
    if (!(words >> row.folder)) continue;
    if (!(words >> row.layer) || row.layer < 0 || (words >> rest)) {
      *error = file.string() + ":" + std::to_string(number) + ": expected a folder and a layer number";
      return false;
    }
    table->push_back(row);
  }
  return true;
}

std::vector<std::string> CheckIncludeLayers(const fs::path& rootIn, const std::vector<FolderLayer>& table) {
  const fs::path root = fs::weakly_canonical(rootIn);
  std::vector<std::string> faults;
  std::set<std::string> libs;
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    if (e.path().filename() == "CMakeLists.txt") {
      const std::string dir = Relative(e.path().parent_path(), root);
      libs.insert(dir == "." ? std::string() : dir);
    } else if (IsSource(e.path())) {
      files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());

  std::set<std::string> unplaced;
  auto placeOf = [&](const std::string& lib) {
    Place p = PlaceOf(lib, table);
    if (p.layer < 0 && unplaced.insert(lib).second) {
      faults.push_back("library folder " + lib + " has no layer in the table");
    }
    return p;
  };

  Graph folders;   // table folder -> table folder
  Graph libGraph;  // library -> library, both in one table folder
  for (const fs::path& file : files) {
    const std::string rel = Relative(file, root);
    const std::string* lib = LibraryOf(FolderOf(rel), libs);
    if (!lib) {
      faults.push_back(rel + ": outside every library folder");
      continue;
    }
    const Place from = placeOf(*lib);
    if (from.layer < 0) continue;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      char mark = 0;
      std::string name;
      if (!ParseInclude(line, &mark, &name)) continue;
      // A quoted name is looked up beside the file first, then from the root
      // (the one include path every library has).
      fs::path target;
      if (mark == '"' && fs::is_regular_file(file.parent_path() / name)) {
        target = file.parent_path() / name;
      } else if (fs::is_regular_file(root / name)) {
        target = root / name;
      } else {
        continue;  // a system or package header
      }
      const std::string targetRel = Relative(fs::weakly_canonical(target), root);
      if (!Inside(targetRel)) continue;
      const std::string* targetLib = LibraryOf(FolderOf(targetRel), libs);
      if (!targetLib || *targetLib == *lib) continue;
      const Place to = placeOf(*targetLib);
      if (to.layer < 0) continue;
      const std::string via = rel + ":" + std::to_string(number) + " includes " + name;
      if (to.folder == from.folder) {
        libGraph[*lib].emplace(*targetLib, via);
        continue;
      }
      folders[from.folder].emplace(to.folder, via);
      if (to.layer > from.layer) {
        faults.push_back(via + ": " + from.folder + " (layer " + std::to_string(from.layer) + ") reaches up to " +
                         to.folder + " (layer " + std::to_string(to.layer) + ")");
      }
    }
  }
  ReportCircles(folders, "folders", &faults);
  ReportCircles(libGraph, "library folders", &faults);
  return faults;
}
