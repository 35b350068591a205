// Reads the #include lines below a source root and checks them against a
// table of folder layers: a library folder (a folder with a CMakeLists.txt)
// includes only folders of its own or a lower layer, and no library folders
// include each other, directly or around a circle.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct FolderLayer {
  // A folder below the source root ("graphics", "script/vm").  "script/*"
  // makes every folder directly below src/script one folder of its own (the
  // command families), unless a longer line names it.
  std::string folder;
  int layer = 0;
};

// The table file: one "folder layer" pair a line, '#' starts a comment.
// Returns false (with a message in *error) on an unreadable file or a
// malformed line.
bool ReadLayerTable(const std::filesystem::path& file, std::vector<FolderLayer>* table, std::string* error);

// Every fault found below root, one readable line each (file and line of an
// offending include, or the folders of a circle); empty when the tree keeps
// to the table.  Also a fault: a source file outside every library folder, a
// library folder the table gives no layer.
std::vector<std::string> CheckIncludeLayers(const std::filesystem::path& root, const std::vector<FolderLayer>& table);
