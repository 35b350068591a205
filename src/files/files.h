// The file layer: every resource the engine reads comes through here.
//
// Names are CP932 text as scripts and archives write them ("Graph\\BG01.png");
// '\\' and '/' both separate folders and names compare without regard to ASCII
// case.  A name is looked up in the opened archives first (the earliest opened
// archive wins), then as a loose file in the game folder, then in AltFolder.
// Loose files are reached only through the platform's confined resolver, so a
// name can never leave those two folders.
//
// Main thread only.  Results are 1 for success and 0 for failure; the reason is
// in FileLastError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// Result of the last call

enum FileErrorCode : int {
  kFileOk = 0,
  kFileUnpackFailed = 1,        // a packed file could not be unpacked
  kFileOpenFailed = 16,         // a disk file could not be opened
  kFileNotFound = 32,           // in no archive and no folder
  kFileReadFailed = 33,         // reading failed, or a scrambled entry failed its check
  kFileNoMemory = 34,           // out of memory, or the caller's buffer is too small
  kFilePackedUnusable = 35,     // packed file unusable, or buffer < unpacked size + 16384
  kFileCreateFailed = 48,       // a file could not be created for writing
  kFileWriteFailed = 49,        // writing failed
  kArchiveNotFound = 240,
  kArchiveReadFailed = 241,     // head or entries could not be read (truncated)
  kArchiveNoMemory = 242,       // no memory for the entries, or no free archive row
  kArchiveBadFormat = 243,      // magic, version or layout does not match the format
};

extern int FileLastError;
// Extension of the last file loaded (without the dot); for a packed file the
// extension its header carries.  Longer extensions are cut.
constexpr int kFileTypeCapacity = 16;
extern char CurrentFileType[kFileTypeCapacity];
// Set by every OpenGameFile: the hit came from an archive, and its entry is
// scrambled; -1 when the hit was in the game folder, 0 when in AltFolder.
extern int LastOpenFromArchive;
extern int LastOpenScrambled;
extern int LastOpenFolderIndex;

// ---------------------------------------------------------------------------
// Folders as the engine sees them (CP932 text)

// The game folder (the platform's, converted to CP932).  No trailing separator.
const char* GameFolder();
// AltFolder: one further data folder, empty unless set.  It is a folder below
// the game folder ("Data2", "..\\x" is refused); an empty text clears it.
// Returns 1 when set (or cleared), 0 when the folder is refused or missing
// (AltFolder is then empty).
const char* AltFolder();
int SetAltFolder(const char* folder);

// ---------------------------------------------------------------------------
// Heap blocks.  Every block this layer hands out (LoadFile and the
// scrambler's buffers) comes from here; blocks are zeroed and carry a little
// slack after their size, so a NUL or the scrambler's trailer fits in place.

void* AllocHeapBlock(size_t size);
// Grows or shrinks a block keeping its contents (new bytes are zero).  With
// kReallocInPlaceOnly it only succeeds when the block's slack allows.  On
// failure it returns null and the old block stays valid and owned by the caller.
constexpr unsigned kReallocInPlaceOnly = 0x10;
void* ReallocHeapBlock(void* block, size_t newSize, unsigned flags = 0);
// Frees a block from LoadFile or AllocHeapBlock; null does nothing.
void FreeFile(void* block);

// ---------------------------------------------------------------------------
// Archives

// One `ArchiveEntry` record as stored (24 bytes, little-endian).
struct ArchiveEntry {
  uint32_t flags;   // bit 0: the entry is scrambled
  uint32_t offset;  // from the start of its archive (absolute once in a row)
  uint32_t size;    // as stored (a scrambled entry includes its 8-byte trailer)
  char name[12];    // NUL-padded, not terminated when all 12 bytes are used
};
static_assert(sizeof(ArchiveEntry) == 24);
constexpr uint32_t kEntryScrambled = 1;

struct ArchiveIndex;  // our own lookup index of a row (folded keys)

// One opened archive.
struct ArchiveRow {
  char archiveName[260];   // as given ("Qz7m_Sys.fpk"), empty = free row
  ArchiveEntry* entries;   // offsets made absolute (from the file's start)
  uint32_t count;
  uint32_t value;          // the head's spare word, kept, unused
  char prefix[260];        // effective prefix: parent's (or the name's folder) + head's
  ArchiveIndex* index;
};
constexpr int kArchiveRowCount = 48;
extern ArchiveRow ArchiveTable[kArchiveRowCount];

// The 16 archives of the game folder, in the order they are opened.
constexpr int kStartupArchiveCount = 16;
extern const char* const StartupArchiveNames[kStartupArchiveCount];

// Opens the archive (game folder, else AltFolder) and every archive nested in
// it into consecutive rows from `firstRow`.  Returns the number of rows filled;
// 0 with FileLastError set on failure, in which case no row of it stays filled.
int OpenArchive(const char* archiveName, int firstRow);
// Opens the 16 start-up archives in order; a missing one adds no row.  Returns
// the number of rows in use.
int OpenStartupArchives();
void FreeArchiveRow(int row);
void FreeAllArchives();
// Rows in use (the first free row).
int ArchiveRowsInUse();
// Finds `name` (the full name: the row's prefix followed by the entry's name)
// in one row.  1 with the entry index, else 0.
int FindArchiveEntry(const char* name, int* outIndex, int row);

// ---------------------------------------------------------------------------
// Opening and loading

// The one lookup of every load: an open read handle (a file descriptor)
// positioned at the file's first byte, and its size; -1 when not found.
// Close it with CloseGameFile.
int OpenGameFile(const char* name, uint32_t* outSize);
void CloseGameFile(int handle);
// 1 when OpenGameFile finds the name (archives or folders), else 0.
int FileExists(const char* name);
// 1 when the loose file opens for reading (no archive lookup), else 0.  A path
// is relative to the game folder, or absolute inside the game folder.
int DiskFileExists(const char* path);
// Opens a loose file; -1 with FileLastError 16 when it cannot.
int OpenDiskFileForRead(const char* path);

// What a load is for.  A packed file's header may claim any unpacked size its
// packed bytes could produce (hundreds of times their size), so each kind of
// caller has an absolute cap on what one packed load may unpack, checked
// against the claim before anything is allocated for it.  A claim above the
// cap fails with kFileUnpackFailed.
enum class LoadKind : int { Data = 0, Script, Picture, Sound, Movie };
uint32_t UnpackedSizeCap(LoadKind kind);

// Loads a whole file or a range of it into a new block (free it with
// FreeFile).  Length 0 = to the end; a range past the end is cut at the end;
// an offset at or past the end gives an empty block.  Packed files (".FBX")
// come back unpacked, scrambled archive entries unscrambled.  Null with
// FileLastError set on failure.
void* LoadFile(const char* name, uint32_t* outSize, uint32_t offset = 0, uint32_t length = 0,
               LoadKind kind = LoadKind::Data);
// The same into the caller's buffer.  1/0.
int LoadFileInto(const char* name, void* buffer, uint32_t capacity, uint32_t* outSize,
                 uint32_t offset = 0, uint32_t length = 0);
// The packed branches of the two loads (same arguments).
void* LoadPackedFile(const char* name, uint32_t* outSize, uint32_t offset = 0, uint32_t length = 0,
                     LoadKind kind = LoadKind::Data);
int LoadPackedFileInto(const char* name, void* buffer, uint32_t capacity, uint32_t* outSize,
                       uint32_t offset = 0, uint32_t length = 0);
// Creates or replaces a file below the game folder with the bytes, atomically
// (the old file survives a failed write).  Never writes into an archive.  1/0
// with FileLastError 48 or 49.
int WriteWholeFile(const char* path, const void* data, uint32_t size);

// ---------------------------------------------------------------------------
// Packed files (".FBX"): a 16-byte header and LZ-style blocks.

struct PackedFileHeader {
  char magic[3];        // 'F', 'B', 'X'
  uint8_t version;      // 1
  char extension[3];    // of the unpacked file, no dot
  uint8_t reserved[5];
  uint32_t unpackedSize;
};
static_assert(sizeof(PackedFileHeader) == 16);
// A caller's buffer for LoadPackedFileInto must hold this much beyond the
// unpacked size.
constexpr uint32_t kPackedSlack = 16384;

// The unpacked size when the buffer holds a packed file header, else 0 (also
// when the size claimed is more than the packed bytes could ever produce).
uint32_t GetPackedFileSize(const void* buffer, size_t size);
// Unpacks into `destination` (capacity bytes).  1 when the whole unpacked size
// was produced inside the capacity from inside the source; 0 on a bad header
// or corrupt data (nothing is read or written outside the two buffers).  The
// unpacked file's extension (3 characters and a NUL) goes to `outExtension`
// when given.
int UnpackFile(void* destination, size_t capacity, const void* packed, size_t packedSize,
               char* outExtension = nullptr);

// ---------------------------------------------------------------------------
// Scrambler: archive entries and save files.  A scrambled block is the
// payload rounded up to 4 bytes and an 8-byte trailer {payload length, salt},
// all of it scrambled with the key seed; unscrambling checks it whole.

enum SeedMode : int { kSeedValue = 0, kSeedText = 1, kSeedClock = 2 };
// The key seed every build of this engine starts with (archives and saves of
// one build must agree).
constexpr uint32_t kStartupKeySeedValue = 0x5A7E11C3u;

// Set the mode (0 value, 1 text of at most 12 characters, 2 clock); a mode
// outside 0..2 keeps the current one.  Returns the mode now in use.
int SetKeySeedMode(int mode);
int SetSaltSeedMode(int mode);
// Compute the seed for the current mode from the value or the text (the one
// the mode does not use is ignored).  Returns the new seed.
uint32_t MakeKeySeed(uint32_t value, const char* text = nullptr);
uint32_t MakeSaltSeed(uint32_t value, const char* text = nullptr);
uint32_t CurrentKeySeed();
uint32_t CurrentSaltSeed();

// Scrambles `*size` bytes of the block in place; the block must have room for
// the rounded length + 8, or come from AllocHeapBlock with mayGrow set (it is
// grown in place).  `*size` becomes the rounded length + 8.  1/0.
int ScrambleBuffer(void* block, uint32_t* size, int mayGrow);
// Unscrambles in place and checks the block.  On success `*size` becomes the
// payload length and the result is 1; otherwise 0, with the block and `*size`
// as they were.
int UnscrambleBuffer(void* block, uint32_t* size);

// ---------------------------------------------------------------------------
// Resource locator

struct ResourceCategory {
  const char* category;
  const char* folder;
  const char* extension;  // null: keep the name's own
};
constexpr int kResourceCategoryRows = 43;
// The rows in search order, ended by a row with an empty category.
extern const ResourceCategory ResourceCategoryTable[kResourceCategoryRows + 1];

enum LocateFlags : uint32_t {
  // search flags in
  kLocateUseArchives = 0x100,     // test candidates through FileExists
  kLocateUseCategory = 0x10000,   // search the category table (always done)
  kLocateUseAltFolder = 0x1000000,
  kLocateDefault = 0x1010100,     // what every caller passes
  // where-found flags out
  kFoundInArchive = 0x100,
  kFoundScrambled = 0x200,
  kFoundByCategory = 0x10000,
  kFoundInAltFolder = 0x1000000,
};

// Turns a name into a path LoadFile can open, trying the name as it is, the
// category's extensions and folders, then AltFolder.  1 found / 0 not found.
// The out path (the path found, or the last one tried) is cut to capacity - 1
// bytes at a character boundary.  A missing name, path or capacity returns 0
// and writes nothing.
int LocateResourceFile(char* outPath, int capacity, uint32_t* outFlags, const char* name,
                       const char* category, uint32_t flags);

// ---------------------------------------------------------------------------
// Error reporting and message boxes

// Set once a ReportError with quit has run: the program is closing and nothing
// more may run (the executor halts on it).
extern int FatalErrorRaised;

// Upward calls the application installs at start-up: pause (1 = pause),
// post the close request (returns non-zero on success), and the caption of
// the error boxes.  Any of them may be null.
using PauseHook = void (*)(int pause);
using PostCloseHook = int (*)();
using CaptionHook = const char* (*)();
void SetReportErrorHooks(PauseHook pause, PostCloseHook postClose, CaptionHook caption = nullptr);
// The caption the error boxes carry (the game title); "" before one is set.
const char* ErrorBoxCaption();

// Message box types and answers (the usual codes).
constexpr unsigned kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNo = 0x4;
constexpr unsigned kMbIconError = 0x10, kMbIconWarning = 0x30, kMbSystemModal = 0x1000;
// Error kinds with a bit of this mask show a box; 0 and 4 are silent.
constexpr uint32_t kReportBoxMask = 0xFFFFFB;
constexpr uint32_t kReportScript = 0x10, kReportData = 0x1000;

// Formats the message ("%s" in the format takes the file name, made relative
// to the game folder; "%%" is a percent sign; at most 1024 bytes), shows it in
// an error box unless the kind is silent, and with quit sets FatalErrorRaised,
// pauses and posts the close.  Returns 0 without quit, else the close post's
// result (1 when no hook is installed).
int ReportError(int quit, uint32_t kind, const char* format, const char* fileName);
// A plain message box (CP932 texts); returns the button pressed.  The window
// is accepted for the callers' sake; boxes have no owner here.
int ShowMessageBox(void* window, const char* text, const char* caption, unsigned type);

// ---------------------------------------------------------------------------
// Shift-JIS-aware path functions.  A trail byte is never taken for a
// separator or a dot.

// After the last '.' of the file part when that dot is not its first
// character; else the end of the path (an empty extension).
char* GetPathExtension(char* path);
const char* GetPathExtension(const char* path);
// After the last ':', '\\' or '/'; the path itself when there is none.
char* GetPathFileName(char* path);
const char* GetPathFileName(const char* path);
// The last '.', ':' or '\\' before `end` that is followed by a character other
// than these three; `path` itself when there is none.
const char* FindLastPathSeparator(const char* end, const char* path);
// Every ':' and '/' becomes '\\', in place.
void NormalizePathSeparators(char* path);
// ASCII case-insensitive comparison that steps over double-byte characters.
int ComparePathNames(const char* a, const char* b);

// ---------------------------------------------------------------------------
// Authoring: what the fpk and fbx tools (and test fixtures) use.

// The parsed head of an archive image.
struct FpkHead {
  uint32_t headSize;
  uint32_t count;
  uint32_t value;
  char prefix[256];
};
// Reads the head and entries of an archive held in memory, with every check
// the engine applies.  Entry offsets stay relative to the image.  Returns 0, or
// the FileLastError code of the failure.
int ReadArchiveImage(const uint8_t* data, size_t size, FpkHead* head,
                     std::vector<ArchiveEntry>* entries);

struct FpkInput {
  const char* name;     // entry name, CP932, at most 12 bytes
  const uint8_t* data;
  size_t size;
  bool scramble;        // store it scrambled with the current key seed
};
// Builds an archive image: entries in our lookup order, data after the head.
// 0 with `*error` (a one-line reason) when a name or size does not fit.
int BuildArchiveImage(const char* prefix, uint32_t value, const std::vector<FpkInput>& inputs,
                      std::vector<uint8_t>* out, const char** error);
// Packs bytes into a packed file with the given inner extension (3 characters).
std::vector<uint8_t> PackFileBytes(const uint8_t* data, size_t size, const char* extension);
