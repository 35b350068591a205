// fpk: builds, lists and unpacks the engine's archives.
//
//   fpk create OUT.fpk [--prefix P] [--value N] [--scramble] FILE[=NAME] ...
//       --scramble stores the FILE after it scrambled; a FILE named *.fpk is
//       stored as a nested archive (it must be a sound archive itself).
//   fpk list A.fpk            one line per entry: flags, offset, size, name
//   fpk extract A.fpk DIR [--unpack]
//       writes every entry unscrambled; with --unpack packed entries are
//       written unpacked under their inner extension.
//
// Names on the command line and in the listing are UTF-8; inside the archive
// they are CP932.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host/host.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the exit status as well as printing, so a command can end with "return Fail(...)". A
// failed operation gives 1, while a wrong command line gives 2 through Usage.
int Fail(const std::string& message) {
  std::fprintf(stderr, "fpk: %s\n", message.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: fpk create OUT.fpk [--prefix P] [--value N] [--scramble] FILE[=NAME] ...\n"
               "       fpk list A.fpk\n"
               "       fpk extract A.fpk DIR [--unpack]\n");
  return 2;
}

bool ReadFile(const std::string& path, Bytes* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  // Copies bytes until the stream ends, replacing what the vector held. An empty file yields an
  // empty vector and still counts as success.
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // A failed open is caught here too: the stream is then already in a failed state, the write does
  // nothing, and the result is false.
  return bool(f);
}

std::string BaseName(const std::string& path) {
  size_t at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string EntryName(const ArchiveEntry& e) {
  // The name field may be filled to its last byte with no terminator, so the length is bounded by
  // the array size.
  return std::string(e.name, strnlen(e.name, sizeof(e.name)));
}

// A name that is safe to write as one file inside the output folder.
bool IsPlainFileName(const std::string& utf8) {
  if (utf8.empty() || utf8 == "." || utf8 == "..") return false;
  // Searching bytewise is correct because the text is UTF-8, where these ASCII values never occur
  // inside a multibyte character. In CP932 a trail byte can equal a backslash, so convert before
  // calling.
  return utf8.find_first_of("/\\:") == std::string::npos && utf8.find('\0') == std::string::npos;
}

// Loads the whole file and parses its head and entry table. The image goes back to the caller
// because entry offsets index into it. On failure only the error text is meaningful.
bool ReadArchive(const std::string& path, Bytes* image, FpkHead* head, std::vector<ArchiveEntry>* entries,
                 std::string* error) {
  if (!ReadFile(path, image)) {
    *error = "cannot read " + path;
    return false;
  }
  if (int code = ReadArchiveImage(image->data(), image->size(), head, entries)) {
    *error = path + ": not a usable archive (error " + std::to_string(code) + ")";
    return false;
  }
  return true;
}

int Create(int argc, char** argv) {
  if (argc < 1) return Usage();
  std::string out = argv[0];
  std::string prefix;
  uint32_t value = 0;
  bool scrambleNext = false;
  std::vector<Bytes> data;
  std::vector<std::string> names;
  std::vector<bool> scramble;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // When --prefix or --value is the last argument it has no operand, fails this test and ends up
    // in the unknown-option branch, which prints the usage.
    if (a == "--prefix" && i + 1 < argc) {
      prefix = host::Utf8ToCp932(argv[++i]);
      NormalizePathSeparators(prefix.data());
      if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
    } else if (a == "--value" && i + 1 < argc) {
      // Base 0 lets the prefix pick the radix: 16, 0x10 and 020 all give 16.
      value = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (a == "--scramble") {
      scrambleNext = true;
    } else if (a.rfind("--", 0) == 0) {
      return Usage();
    } else {
      // Splits at the first '='. "art/a.bin=b.bin" reads art/a.bin and stores it as b.bin; without
      // '=' the stored name is the part after the last slash.
      size_t eq = a.find('=');
      std::string file = a.substr(0, eq);
      std::string name = host::Utf8ToCp932(eq == std::string::npos ? BaseName(file) : a.substr(eq + 1));
      Bytes bytes;
      if (!ReadFile(file, &bytes)) return Fail("cannot read " + file);
      // The test uses the stored name, not the path on disk, so "x.bin=y.fpk" is checked as a
      // nested archive. The parsed head and entries are discarded; only the result code matters.
      if (ComparePathNames(GetPathExtension(name.c_str()), "fpk") == 0) {
        FpkHead head;
        std::vector<ArchiveEntry> entries;
        if (ReadArchiveImage(bytes.data(), bytes.size(), &head, &entries) != 0)
          return Fail(file + ": a nested archive must be a usable archive");
        if (scrambleNext) return Fail(file + ": nested archives cannot be scrambled");
      }
      data.push_back(std::move(bytes));
      names.push_back(name);
      scramble.push_back(scrambleNext);
      // The flag covers one FILE only, so each file to be scrambled needs its own --scramble
      // before it.
      scrambleNext = false;
    }
  }
  // The inputs hold raw pointers into names and data. They are built only after both vectors have
  // stopped growing, since a reallocation could invalidate them, and both must outlive the build
  // call.
  std::vector<FpkInput> inputs;
  for (size_t i = 0; i < data.size(); ++i)
    inputs.push_back({names[i].c_str(), data[i].data(), data[i].size(), bool(scramble[i])});
  Bytes image;
  const char* error = nullptr;
  if (!BuildArchiveImage(prefix.c_str(), value, inputs, &image, &error)) return Fail(error);
  if (!WriteFile(out, image)) return Fail("cannot write " + out);
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 1) return Usage();
  Bytes image;
  FpkHead head;
  std::vector<ArchiveEntry> entries;
  std::string error;
  if (!ReadArchive(argv[0], &image, &head, &entries, &error)) return Fail(error);
  for (const ArchiveEntry& e : entries)
    std::printf("%u\t%u\t%u\t%s\n", e.flags, e.offset, e.size, host::Cp932ToUtf8(EntryName(e)).c_str());
  return 0;
}

// Handles entries in table order and stops at the first failure, so files written before it stay
// in the folder.
int Extract(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--unpack") != 0)) return Usage();
  bool unpack = argc == 3;
  std::string dir = argv[1];
  Bytes image;
  FpkHead head;
  std::vector<ArchiveEntry> entries;
  std::string error;
  if (!ReadArchive(argv[0], &image, &head, &entries, &error)) return Fail(error);
  // The result is ignored because the folder may already exist. If it could not be created, the
  // first WriteFile reports the error.
  mkdir(dir.c_str(), 0755);
  for (const ArchiveEntry& e : entries) {
    std::string name = EntryName(e);
    Bytes bytes(image.begin() + e.offset, image.begin() + e.offset + e.size);
    // Adds four zero bytes behind the entry's data. The variable size still holds the stored
    // length, and the later resize drops the extra bytes again.
    bytes.resize(bytes.size() + 4);
    uint32_t size = e.size;
    if ((e.flags & kEntryScrambled) && !UnscrambleBuffer(bytes.data(), &size))
      return Fail(host::Cp932ToUtf8(name) + ": scrambled entry fails its check");
    bytes.resize(size);
    if (unpack && ComparePathNames(GetPathExtension(name.c_str()), "fbx") == 0) {
      uint32_t unpacked = GetPackedFileSize(bytes.data(), bytes.size());
      // The buffer is larger than the unpacked size by kPackedSlack during unpacking and is
      // trimmed to the exact size afterwards.
      Bytes plain(size_t(unpacked) + kPackedSlack);
      char ext[4] = {};
      if (!UnpackFile(plain.data(), plain.size(), bytes.data(), bytes.size(), ext))
        return Fail(host::Cp932ToUtf8(name) + ": packed entry does not unpack");
      plain.resize(unpacked);
      bytes = std::move(plain);
      // Cuts the name just after the dot, then appends the inner extension: "a.fbx" becomes "a."
      // and, with "tga", "a.tga".
      name.resize(size_t(GetPathExtension(name.c_str()) - name.c_str()));
      name += ext;
    }
    std::string utf8 = host::Cp932ToUtf8(name);
    // Checked after the rename, because the inner extension comes from the archive data and is
    // part of the final name.
    if (!IsPlainFileName(utf8)) return Fail("entry name '" + utf8 + "' is not a plain file name");
    if (!WriteFile(dir + "/" + utf8, bytes)) return Fail("cannot write " + dir + "/" + utf8);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both seeds are set before any command runs. The key seed comes from a fixed constant, while
  // the salt seed uses the clock mode.
  SetKeySeedMode(kSeedValue);
  MakeKeySeed(kStartupKeySeedValue);
  SetSaltSeedMode(kSeedClock);
  MakeSaltSeed(0);
  if (argc < 2) return Usage();
  std::string command = argv[1];
  // Skips the program and command names, so each handler sees its archive path as argv[0].
  if (command == "create") return Create(argc - 2, argv + 2);
  if (command == "list") return List(argc - 2, argv + 2);
  if (command == "extract") return Extract(argc - 2, argv + 2);
  return Usage();
}
