// A scratch game folder per test with archives built by our own writer.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "platform/host/host.h"

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct EntrySpec {
  std::string name;  // CP932
  Bytes data;
  bool scramble = false;
};

// `inputs` keeps pointers into the names and data of `entries`, so `entries` has to stay alive and
// unchanged until BuildArchiveImage returns. The check is an EXPECT because a gtest ASSERT needs a
// void function; after a failure the caller still gets whatever `out` holds.
inline Bytes BuildArchive(const char* prefix, const std::vector<EntrySpec>& entries, uint32_t value = 0) {
  std::vector<FpkInput> inputs;
  for (const EntrySpec& e : entries) inputs.push_back({e.name.c_str(), e.data.data(), e.data.size(), e.scramble});
  Bytes out;
  const char* error = nullptr;
  EXPECT_TRUE(BuildArchiveImage(prefix, value, inputs, &out, &error)) << (error ? error : "");
  return out;
}

class FileLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique part over the X's, so the name needs a writable array rather than
    // a string literal.
    char tmpl[] = "/tmp/zv-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    scratch_ = tmpl;
    root_ = scratch_ + "/game";
    mkdir(root_.c_str(), 0755);
    // A file beside the game folder that no name may reach.
    std::ofstream(scratch_ + "/secret.txt") << "secret";
    // The file layer keeps its state for the whole process, so what an earlier test left in it has
    // to go before the next one starts. The fixed key and salt seeds make scrambled bytes the same
    // on each run.
    host::SetGameFolder(root_);
    host::ClearPathCache();
    FreeAllArchives();
    SetAltFolder("");
    SetKeySeedMode(kSeedValue);
    MakeKeySeed(kStartupKeySeedValue);
    SetSaltSeedMode(kSeedValue);
    MakeSaltSeed(0x1234);
    FatalErrorRaised = 0;
    SetReportErrorHooks(nullptr, nullptr, nullptr);
    host::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    FreeAllArchives();
    SetAltFolder("");
    std::system(("rm -rf '" + scratch_ + "'").c_str());
  }
  // `path` is relative to the game folder, '/' separated; folders are made.
  void Write(const std::string& path, const Bytes& data) {
    // Makes the parents from the outside in: `alt/Graph/z.png` gives `alt`, then `alt/Graph`. The
    // result of mkdir is ignored, since a folder may be there already.
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
      mkdir((root_ + "/" + path.substr(0, at)).c_str(), 0755);
    std::ofstream f(root_ + "/" + path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  void Write(const std::string& path, const std::string& text) { Write(path, ToBytes(text)); }
  // Loads a name whole; "<null:code>" when it fails.
  std::string Load(const char* name, uint32_t offset = 0, uint32_t length = 0) {
    uint32_t size = 0xDEAD;
    void* block = LoadFile(name, &size, offset, length);
    if (!block) return "<null:" + std::to_string(FileLastError) + ">";
    std::string s(static_cast<char*>(block), size);
    FreeFile(block);
    return s;
  }
  std::string scratch_, root_;
};
