// The archive table: opened archives, nested archives breadth first, and our
// own lookup index per row.  Lookups do not trust the order the archive's
// writer sorted its entries in: each row keeps its folded keys sorted by our
// comparison, so any archive is searched correctly in O(log n).
#include "archive_source.h"
#include "platform/host/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>


// A row is in use when its index is non-null. It owns its entries and index, which FreeArchiveRow
// deletes.
ArchiveRow ArchiveTable[kArchiveRowCount];

// OpenStartupArchives goes through this list in order, so earlier names get lower rows.
const char* const StartupArchiveNames[kStartupArchiveCount] = {
    "Qz7m_AD9.fpk", "Qz7m_AD8.fpk", "Qz7m_AD7.fpk", "Qz7m_AD6.fpk", "Qz7m_AD5.fpk", "Qz7m_AD4.fpk",
    "Qz7m_AD3.fpk", "Qz7m_AD2.fpk", "Qz7m_AD1.fpk", "Qz7m_Sys.fpk", "Qz7m_Grp.fpk", "Qz7m_Mdl.fpk",
    "Qz7m_Snd.fpk", "Qz7m_Voc.fpk", "Qz7m_Bgm.fpk", "Qz7m_Mov.fpk",
};

namespace {

// Building the value from single bytes works at any alignment and on any host byte order.
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Copies a text into a fixed buffer; false when it does not fit.
bool CopyText(char* dst, size_t capacity, const char* a, const char* b = "") {
  size_t la = std::strlen(a), lb = std::strlen(b);
  // An exact fill fails too, because the NUL needs a byte of its own. The buffer is left untouched
  // on failure.
  if (la + lb >= capacity) return false;
  std::memcpy(dst, a, la);
  std::memcpy(dst + la, b, lb);
  dst[la + lb] = 0;
  return true;
}

// A name that fills the whole field has no NUL, so the field's size must bound the scan.
std::string EntryName(const ArchiveEntry& e) {
  size_t n = 0;
  while (n < sizeof(e.name) && e.name[n]) ++n;
  return std::string(e.name, n);
}

bool HasFpkExtension(const std::string& name) {
  const char* ext = GetPathExtension(name.c_str());
  return ComparePathNames(ext, "fpk") == 0;
}

}  // namespace

std::string FoldName(const char* name) {
  std::string out;
  out.reserve(std::strlen(name));
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    // The second byte of a CP932 character can equal an ASCII letter or a backslash, so the pair
    // is copied unfolded: 0x83 0x41 must not become 0x83 0x61, another character. A lead byte at
    // the very end has no partner and is handled as a single byte.
    if (host::IsCp932Lead(c) && p[1]) {
      out.push_back(char(c));
      out.push_back(*++p);
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (c == '/') c = '\\';
    out.push_back(char(c));
  }
  return out;
}

bool ReadSourceAt(const ArchiveSource& src, uint64_t offset, void* buffer, size_t count) {
  // Subtracting from the size, after the offset is known to lie within it, avoids the wrap that
  // offset + count could suffer.
  if (offset > src.size || count > src.size - offset) return false;
  if (src.fd < 0) {
    if (count) std::memcpy(buffer, src.data + offset, count);
    return true;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    // pread may return fewer bytes than asked, so the loop goes on until the count is met. End of
    // file before that is a failure, not a short result.
    ssize_t got = pread(src.fd, out, count, off_t(offset));
    if (got <= 0) return false;
    out += got;
    offset += uint64_t(got);
    count -= size_t(got);
  }
  return true;
}

int ParseArchiveHead(const ArchiveSource& src, uint64_t base, uint64_t limit, FpkHead* head,
                     std::vector<ArchiveEntry>* entries) {
  // 268 bytes is the largest head: 20 fixed bytes, a prefix of up to 247 and its NUL.
  uint8_t bytes[268];
  if (limit < 12 || !ReadSourceAt(src, base, bytes, 12)) return kArchiveReadFailed;
  if (std::memcmp(bytes, "FPK\0", 4) != 0 || std::memcmp(bytes + 4, "0100", 4) != 0) return kArchiveBadFormat;
  uint32_t headSize = Le32(bytes + 8);
  // A size of 20 passes here but leaves no room for the prefix's NUL, so the terminator test below
  // rejects it.
  if (headSize < 20 || headSize > sizeof(bytes)) return kArchiveBadFormat;
  if (limit < headSize || !ReadSourceAt(src, base + 12, bytes + 12, headSize - 12)) return kArchiveReadFailed;
  const char* prefix = reinterpret_cast<const char*>(bytes + 20);
  size_t prefixRoom = headSize - 20;
  size_t prefixLength = strnlen(prefix, prefixRoom);
  if (prefixLength == prefixRoom) return kArchiveBadFormat;  // no terminator inside the head
  head->headSize = headSize;
  head->count = Le32(bytes + 12);
  head->value = Le32(bytes + 16);
  std::memcpy(head->prefix, prefix, prefixLength + 1);

  uint64_t tableBytes = uint64_t(head->count) * sizeof(ArchiveEntry);
  // Comparing with the archive's size before the resize keeps a false count from causing a huge
  // allocation. The subtraction cannot wrap, since the head is known to fit within the limit.
  if (tableBytes > limit - headSize) return kArchiveReadFailed;
  entries->clear();
  entries->resize(head->count);
  if (!ReadSourceAt(src, base + headSize, entries->data(), size_t(tableBytes))) return kArchiveReadFailed;
  for (ArchiveEntry& e : *entries) {
    uint8_t* raw = reinterpret_cast<uint8_t*>(&e);
    // The three numbers are converted in place from little-endian file bytes to host order; the
    // name needs no conversion.
    e.flags = Le32(raw);
    e.offset = Le32(raw + 4);
    e.size = Le32(raw + 8);
    // The sum is made in 64 bits, as two 32-bit fields can add up to more than 32 bits hold.
    if (uint64_t(e.offset) + e.size > limit) return kArchiveBadFormat;
  }
  return 0;
}

int ReadArchiveImage(const uint8_t* data, size_t size, FpkHead* head, std::vector<ArchiveEntry>* entries) {
  ArchiveSource src;
  src.data = data;
  // A null image gets size 0 and so ends as kArchiveReadFailed without being read.
  src.size = data ? size : 0;
  return ParseArchiveHead(src, 0, src.size, head, entries);
}

int ReadArchiveDirectory(const ArchiveSource& src, int row, const char* archiveName,
                         const char* parentPrefix, uint64_t base, uint64_t limit,
                         const std::string& realPath, int folderIndex) {
  // The old contents go first, so a failure further down leaves the row empty rather than stale.
  FreeArchiveRow(row);
  FpkHead head;
  std::vector<ArchiveEntry> entries;
  if (int code = ParseArchiveHead(src, base, limit, &head, &entries)) {
    FileLastError = code;
    return 0;
  }
  if (base + limit > 0xFFFFFFFFull) {  // entry offsets are 32-bit
    FileLastError = kArchiveBadFormat;
    return 0;
  }
  ArchiveRow& r = ArchiveTable[row];
  if (!CopyText(r.prefix, sizeof(r.prefix), parentPrefix, head.prefix) ||
      !CopyText(r.archiveName, sizeof(r.archiveName), archiveName)) {
    // The index is still null here, so clearing the two texts is enough to make the row unused
    // again.
    r.archiveName[0] = 0;
    r.prefix[0] = 0;
    FileLastError = kArchiveBadFormat;
    return 0;
  }
  auto* index = new ArchiveIndex;
  index->realPath = realPath;
  index->folderIndex = folderIndex;
  index->base = base;
  index->limit = limit;
  r.entries = head.count ? new ArchiveEntry[head.count] : nullptr;
  r.count = head.count;
  r.value = head.value;
  r.index = index;
  index->keys.reserve(head.count);
  for (uint32_t i = 0; i < head.count; ++i) {
    ArchiveEntry e = entries[i];
    // Turns an offset within this archive into one within the file: an entry at 200 in an archive
    // that starts at 1000 becomes 1200. The check of base + limit above ensures that it fits in 32
    // bits.
    e.offset = uint32_t(base + e.offset);
    r.entries[i] = e;
    // Keys hold the full name, prefix included, in folded form, so a lookup needs one comparison
    // of whole strings. The number beside the key leads back to the entry, whose position in the
    // row does not change.
    index->keys.emplace_back(FoldName((std::string(r.prefix) + EntryName(e)).c_str()), i);
  }
  // Equal keys keep the archive's order, so the first of them is found.
  std::stable_sort(index->keys.begin(), index->keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return 1;
}

void FreeArchiveRow(int row) {
  if (row < 0 || row >= kArchiveRowCount) return;
  ArchiveRow& r = ArchiveTable[row];
  delete[] r.entries;
  delete r.index;
  // Resetting the row clears its pointers, so freeing it again does nothing.
  r = ArchiveRow{};
}

void FreeAllArchives() {
  for (int i = 0; i < kArchiveRowCount; ++i) FreeArchiveRow(i);
}

// Returns one past the highest used row, not the number of used rows: with only rows 0 and 3 in
// use the result is 4. A new archive can therefore start at the returned row.
int ArchiveRowsInUse() {
  int used = 0;
  for (int i = 0; i < kArchiveRowCount; ++i) {
    if (ArchiveTable[i].index) used = i + 1;
  }
  return used;
}

int FindArchiveEntry(const char* name, int* outIndex, int row) {
  if (!name || row < 0 || row >= kArchiveRowCount) return 0;
  const ArchiveRow& r = ArchiveTable[row];
  if (!r.index || r.count == 0 || std::strlen(name) > kMaxNameLength) return 0;
  std::string key = FoldName(name);
  const auto& keys = r.index->keys;
  // The search must order strings exactly as the sort in ReadArchiveDirectory did. It lands on the
  // first of several equal keys.
  auto it = std::lower_bound(keys.begin(), keys.end(), key,
                             [](const auto& a, const std::string& k) { return a.first < k; });
  if (it == keys.end() || it->first != key) return 0;
  if (outIndex) *outIndex = int(it->second);
  return 1;
}

// Returns the number of rows filled, counting nested archives, or 0 with FileLastError set. Rows
// from firstRow on are overwritten as they are needed.
int OpenArchive(const char* archiveName, int firstRow) {
  if (!archiveName || std::strlen(archiveName) > kMaxNameLength) {
    FileLastError = kArchiveNotFound;
    return 0;
  }
  if (firstRow < 0 || firstRow >= kArchiveRowCount) {
    FileLastError = kArchiveNoMemory;
    return 0;
  }
  std::string real;
  int folderIndex = -1;
  if (!ResolveLooseFile(archiveName, true, &real, &folderIndex)) {
    FileLastError = kArchiveNotFound;
    return 0;
  }
  int fd = open(real.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    FileLastError = kArchiveNotFound;
    return 0;
  }
  ArchiveSource src;
  src.fd = fd;
  src.size = uint64_t(st.st_size);

  // The top archive's parent prefix is the folder part of its name: "dir/a.fpk" gives "dir/", and
  // a bare file name gives an empty prefix.
  std::string parentPrefix(archiveName, size_t(GetPathFileName(archiveName) - archiveName));
  int next = firstRow;
  bool ok = ReadArchiveDirectory(src, next, archiveName, parentPrefix.c_str(), 0, src.size, real, folderIndex);
  if (ok) ++next;
  // The rows themselves serve as the queue, since next grows while row walks after it. If row 0
  // holds two archives, they take rows 1 and 2, and those found inside row 1 start at row 3.
  for (int row = firstRow; ok && row < next; ++row) {
    const ArchiveRow& parent = ArchiveTable[row];
    std::string prefix = parent.prefix;
    uint64_t parentBase = parent.index->base, parentLimit = parent.index->limit;
    for (uint32_t i = 0; ok && i < parent.count; ++i) {
      const ArchiveEntry& e = parent.entries[i];
      if (!HasFpkExtension(EntryName(e))) continue;
      // A nested archive lies inside its parent and is smaller than it, so a
      // chain of them always ends; one that covers its parent points back at it.
      if (e.size >= parentLimit || e.offset < parentBase) {
        FileLastError = kArchiveBadFormat;
        ok = false;
      } else if (next >= kArchiveRowCount) {
        FileLastError = kArchiveNoMemory;
        ok = false;
      } else {
        // Offsets in the table are already absolute, so e.offset serves directly as the nested
        // archive's base. Its names are built on the parent's full prefix.
        ok = ReadArchiveDirectory(src, next, archiveName, prefix.c_str(), e.offset, e.size, real, folderIndex);
        if (ok) ++next;
      }
    }
  }
  close(fd);
  if (!ok) {
    // A half-opened archive serves nothing.
    for (int row = firstRow; row < next; ++row) FreeArchiveRow(row);
    return 0;
  }
  return next - firstRow;
}

int OpenStartupArchives() {
  int rows = ArchiveRowsInUse();
  for (const char* name : StartupArchiveNames) {
    if (rows >= kArchiveRowCount) break;
    // An archive that fails to open adds 0, so the next name starts at the same row and leaves no
    // gap.
    rows += OpenArchive(name, rows);
  }
  return rows;
}
