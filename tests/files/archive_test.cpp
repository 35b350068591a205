/*
 * Builds archive images in memory, writes them to disk through the fixture, opens them into
 * ArchiveTable and reads entries back by name with Load, LoadFile or LoadFileInto. The opening
 * calls return the number of rows they filled, nested archives included, or 0 on refusal with the
 * reason in FileLastError. Calls also leave their results in shared variables such as
 * FileLastError, CurrentFileType and the LastOpen values, so a check on one must come before the
 * next call that changes it. The later tests cover byte ranges, packed and scrambled data, error
 * codes, whole-file writes and the alternative folder.
 */
#include <functional>

#include "file_fixture.h"

namespace {

class Archives : public FileLayerTest {};

// Overwrites four bytes in place, lowest byte first, to patch a number inside a finished image. It
// does not grow the vector, so at + 3 must lie within it. Put32(b, 8, 269) stores 0D 01 00 00 at
// offsets 8 to 11.
void Put32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(v >> (8 * i));
}

TEST_F(Archives, StartupOrderHidesLaterArchivesAndLooseFiles) {
  Bytes inner = BuildArchive("Sub\\", {{"deep.txt", ToBytes("nested")}});
  for (int i = 0; i < kStartupArchiveCount; ++i) {
    // Each archive stores its own file name as the text of shared.txt, so the loaded text tells
    // which archive served the request.
    std::vector<EntrySpec> entries = {{"shared.txt", ToBytes(StartupArchiveNames[i])}};
    if (i == 4) entries.push_back({"inner.FPK", inner});
    Write(StartupArchiveNames[i], BuildArchive("", entries));
  }
  // Same name as the archived entry but different text: if the disk were asked before the
  // archives, the load below would return "disk".
  Write("shared.txt", "disk");
  Write("loose.txt", "disk only");
  // One more than the startup archives, because the nested inner.FPK in archive 4 takes a row of
  // its own.
  ASSERT_EQ(OpenStartupArchives(), kStartupArchiveCount + 1);
  // Rows follow the fixed order, each archive followed by its nested ones.
  for (int row = 0, i = 0; i < kStartupArchiveCount; ++i, ++row) {
    EXPECT_STREQ(ArchiveTable[row].archiveName, StartupArchiveNames[i]);
    if (i == 4) {
      // The extra ++row steps onto the nested archive's row, which sits right after its parent.
      // The loop's own ++row then moves on to archive 5, keeping row one ahead of i from there.
      EXPECT_STREQ(ArchiveTable[++row].prefix, "Sub\\");
    }
  }
  EXPECT_EQ(Load("SHARED.TXT"), "Qz7m_AD9.fpk");
  EXPECT_EQ(Load("sub/DEEP.txt"), "nested");
  EXPECT_EQ(Load("loose.txt"), "disk only");
  EXPECT_EQ(LastOpenFromArchive, 0);
}

// The bytes are spelled out by hand so that the reader is checked without BuildArchive, whose
// mistakes could otherwise cancel out. The head is 20 fixed bytes plus the 7-byte prefix with its
// terminator, 27 in all. The 24-byte entry holds its data offset at +4, its size at +8 and its
// name at +12. Data therefore starts at 27 + 24 = 51, and five bytes of it end the image at 56.
TEST_F(Archives, HandSpelledArchive) {
  const Bytes image = {
      'F', 'P', 'K', 0, '0', '1', '0', '0', 27, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,    // head size 27, 1 entry
      'G', 'r', 'a', 'p', 'h', '\\', 0,                                              // prefix
      0, 0, 0, 0, 51, 0, 0, 0, 5, 0, 0, 0, 'A', '.', 'T', 'X', 'T', 0, 0, 0, 0, 0, 0, 0,  // entry
      'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(image.size(), 56u);
  Write("Qz7m_AD3.fpk", image);
  ASSERT_EQ(OpenStartupArchives(), 1);
  EXPECT_EQ(Load("graph\\a.txt"), "hello");
  // The type reads "txt" in lower case, as in the request, although the entry is stored as A.TXT.
  EXPECT_STREQ(CurrentFileType, "txt");
}

TEST_F(Archives, MissingStartupArchivesAddNoRows) {
  Write("Qz7m_Sys.fpk", BuildArchive("", {{"a.txt", ToBytes("sys")}}));
  Write("Qz7m_Bgm.fpk", BuildArchive("", {{"a.txt", ToBytes("bgm")}}));
  EXPECT_EQ(OpenStartupArchives(), 2);
  // Both archives hold a.txt, so the answer also shows that Qz7m_Sys.fpk comes before Qz7m_Bgm.fpk
  // in the startup order.
  EXPECT_EQ(Load("a.txt"), "sys");
}

TEST_F(Archives, NestedPrefixesAndOffsets) {
  Bytes inner2 = BuildArchive("Two\\", {{"c.bin", ToBytes("third level")}});
  Bytes inner = BuildArchive("One\\", {{"b.bin", ToBytes("second level")}, {"more.fpk", inner2}});
  Bytes outer = BuildArchive("Graph\\", {{"a.bin", ToBytes("first level")}, {"in.fpk", inner}});
  Write("pack/Qz7m_X.fpk", outer);
  ASSERT_EQ(OpenArchive("pack\\Qz7m_X.fpk", 0), 3);
  // A row's prefix is the folder the archive was opened from followed by the prefix in its head. A
  // nested archive appends its own to its parent's, which is how row 2 reaches
  // pack\Graph\One\Two\.
  EXPECT_STREQ(ArchiveTable[0].prefix, "pack\\Graph\\");
  EXPECT_STREQ(ArchiveTable[2].prefix, "pack\\Graph\\One\\Two\\");
  EXPECT_EQ(Load("pack\\Graph\\a.bin"), "first level");
  EXPECT_EQ(Load("pack\\graph\\one\\B.BIN"), "second level");
  EXPECT_EQ(Load("pack\\Graph\\One\\Two\\c.bin"), "third level");
  // The folder part is required: without "pack\" the entry is not found, even though the archive's
  // own head says Graph\.
  EXPECT_EQ(Load("Graph\\a.bin"), "<null:32>");
}

TEST_F(Archives, LookupFoldsCaseButNotDoubleByteCharacters) {
  // 0x83 0x41 is one double-byte character whose trail byte looks like 'A';
  // 0x95 0x5C one whose trail byte looks like '\\'.
  const std::string katakana = "\x83\x41.txt", table = "\x95\x5C.txt";
  Write("Qz7m_AD1.fpk", BuildArchive("Dat\\", {{katakana, ToBytes("ka")}, {table, ToBytes("hyou")},
                                                {"Mixed.Txt", ToBytes("mc")}}));
  ASSERT_EQ(OpenArchive("Qz7m_AD1.fpk", 0), 1);
  EXPECT_EQ(Load(("dat\\" + katakana).c_str()), "ka");
  EXPECT_EQ(Load("dat\\\x83\x61.txt"), "<null:32>") << "a trail byte must not be case-folded";
  // The forward slash must match the stored backslash, while the 0x5C inside the double-byte
  // character must not be taken for a separator.
  EXPECT_EQ(Load(("DAT/" + table).c_str()), "hyou");
  EXPECT_EQ(Load("dat\\mixed.TXT"), "mc");
}

TEST_F(Archives, LookupDoesNotTrustTheWritersOrder) {
  std::vector<EntrySpec> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({"e" + std::to_string(i) + ".txt", ToBytes(std::to_string(i))});
  Bytes image = BuildArchive("", entries);
  // Reverse the entry records in place.
  uint32_t head = 21;
  // With an empty prefix the head is 20 + 1 = 21 bytes, and 24-byte records follow. Swapping
  // record i with 39 - i must stop at 20, since going on to 40 would swap everything back. Each
  // record carries its own data offset, so names still lead to their own data afterwards.
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 24; ++k) std::swap(image[head + 24 * i + k], image[head + 24 * (39 - i) + k]);
  }
  Write("Qz7m_AD1.fpk", image);
  ASSERT_EQ(OpenArchive("Qz7m_AD1.fpk", 0), 1);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(Load(("E" + std::to_string(i) + ".TXT").c_str()), std::to_string(i));
}

// One way to spoil a sound image, with the error code it must produce. The lambdas capture
// nothing, so they convert to a plain function pointer.
struct BadHead {
  const char* what;
  int code;
  void (*damage)(Bytes*);
};

TEST_F(Archives, BadHeadsAreRefusedWithTheirCode) {
  const BadHead cases[] = {
      {"shorter than the fixed head", kArchiveReadFailed, [](Bytes* b) { b->resize(11); }},
      {"wrong magic", kArchiveBadFormat, [](Bytes* b) { (*b)[0] = 'G'; }},
      {"wrong version", kArchiveBadFormat, [](Bytes* b) { (*b)[7] = '1'; }},
      {"head size below 20", kArchiveBadFormat, [](Bytes* b) { Put32(b, 8, 12); }},
      {"head size above 268", kArchiveBadFormat, [](Bytes* b) { Put32(b, 8, 269); }},
      {"head runs past the file", kArchiveReadFailed, [](Bytes* b) { b->resize(20); }},
      {"prefix without terminator", kArchiveBadFormat, [](Bytes* b) { (*b)[26] = 'x'; }},
      {"entry count overflows", kArchiveReadFailed, [](Bytes* b) { Put32(b, 12, 0xFFFFFFFFu); }},
      {"entries run past the file", kArchiveReadFailed, [](Bytes* b) { Put32(b, 12, 3); }},
      {"entry data past the end", kArchiveBadFormat, [](Bytes* b) { Put32(b, 27 + 8, 1000); }},
      {"entry offset past the end", kArchiveBadFormat, [](Bytes* b) { Put32(b, 27 + 4, 0xFFFFFFF0u); }},
  };
  // The damage offsets rely on this exact layout: version at 4, head size at 8, entry count at 12,
  // prefix at 20 to 26, and the entry at 27 with its offset at +4 and size at +8. Claiming 3
  // entries, for instance, needs 27 + 72 = 99 bytes where 56 exist.
  const Bytes good = BuildArchive("Graph\\", {{"a.txt", ToBytes("hello")}});
  ASSERT_EQ(good.size(), 56u);  // 27-byte head, one entry, five data bytes
  for (const BadHead& c : cases) {
    Bytes b = good;
    c.damage(&b);
    Write("bad.fpk", b);
    EXPECT_EQ(OpenArchive("bad.fpk", 0), 0) << c.what;
    EXPECT_EQ(FileLastError, c.code) << c.what;
    EXPECT_EQ(ArchiveRowsInUse(), 0) << c.what;
    Bytes copy = b;
    FpkHead head;
    std::vector<ArchiveEntry> entries;
    // The same bytes go through the in-memory reader too, which returns the code directly and must
    // agree with what opening from disk left in FileLastError.
    EXPECT_EQ(ReadArchiveImage(copy.data(), copy.size(), &head, &entries), c.code) << c.what;
  }
  EXPECT_EQ(OpenArchive("absent.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveNotFound);
  // A path that climbs out of the game folder gets the same code as a file that does not exist.
  EXPECT_EQ(OpenArchive("../outside.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveNotFound);
}

TEST_F(Archives, HalfOpenedArchivesServeNothing) {
  Bytes corrupt = BuildArchive("", {{"x.txt", ToBytes("x")}});
  corrupt[0] = 'Z';
  Bytes good = BuildArchive("", {{"ok.txt", ToBytes("fine")}});
  // A sound nested archive is opened before the corrupt one fails.
  Write("Qz7m_AD1.fpk", BuildArchive("", {{"a.fpk", good}, {"b.fpk", corrupt}, {"top.txt", ToBytes("t")}}));
  EXPECT_EQ(OpenArchive("Qz7m_AD1.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveBadFormat);
  // The failure takes back everything opened so far: the parent's row and the row of the sound
  // nested archive that had already succeeded.
  EXPECT_EQ(ArchiveRowsInUse(), 0);
  EXPECT_EQ(FileExists("ok.txt"), 0);
  EXPECT_EQ(FileExists("top.txt"), 0);
}

TEST_F(Archives, NestedArchivesThatPointBackOrOverflowAreRefused) {
  // An entry named like a nested archive that spans its whole parent.
  Bytes loop = BuildArchive("", {{"self.fpk", Bytes(10, 0)}});
  // The empty prefix puts the entry at 21. Offset 0 and the full image size make self.fpk the
  // parent itself, so following it would open the same bytes again without end.
  Put32(&loop, 21 + 4, 0);
  Put32(&loop, 21 + 8, uint32_t(loop.size()));
  Write("loop.fpk", loop);
  EXPECT_EQ(OpenArchive("loop.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveBadFormat);
  EXPECT_EQ(ArchiveRowsInUse(), 0);

  // 48 nested archives do not fit beside their parent.
  Bytes leaf = BuildArchive("", {{"l.txt", ToBytes("l")}});
  std::vector<EntrySpec> many;
  // As many nested archives as the table has rows; with the parent that is one too many.
  for (int i = 0; i < kArchiveRowCount; ++i) many.push_back({"n" + std::to_string(i) + ".fpk", leaf});
  Write("many.fpk", BuildArchive("", many));
  EXPECT_EQ(OpenArchive("many.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveNoMemory);
  EXPECT_EQ(ArchiveRowsInUse(), 0);
  // One fewer nested archive leaves room for the parent, and the table is then exactly full.
  many.pop_back();
  Write("many.fpk", BuildArchive("", many));
  EXPECT_EQ(OpenArchive("many.fpk", 0), kArchiveRowCount);

  // A prefix chain longer than a row holds.
  std::string p(200, 'p');
  // One level is allowed: 20 fixed bytes, 201 of prefix and a terminator make a head of 222, under
  // the limit of 268. Joined to its parent's prefix it becomes 402 characters, which is what must
  // be refused.
  Bytes deep = BuildArchive((p + "\\").c_str(), {{"x.txt", ToBytes("x")}});
  // The previous open filled the whole table. Without this the next one would run out of rows
  // before its prefix could be judged.
  FreeAllArchives();
  Write("deep.fpk", BuildArchive((p + "\\").c_str(), {{"d.fpk", deep}}));
  EXPECT_EQ(OpenArchive("deep.fpk", 0), 0);
  EXPECT_EQ(FileLastError, kArchiveBadFormat);
}

TEST_F(Archives, RangesOverEverySource) {
  std::string text;
  for (int i = 0; i < 120; ++i) text += char('!' + i % 90);
  Bytes data = ToBytes(text);
  Bytes packed = PackFileBytes(data.data(), data.size(), "TXT");
  // With loose.txt below, this gives the same 120 bytes in five forms: loose, plain, scrambled,
  // packed, and packed then scrambled. A range must read the same from each.
  Write("Qz7m_AD1.fpk", BuildArchive("", {{"plain.txt", data}, {"scr.txt", data, true}, {"packed.fbx", packed},
                                          {"scrpack.fbx", packed, true}}));
  Write("loose.txt", data);
  ASSERT_EQ(OpenArchive("Qz7m_AD1.fpk", 0), 1);
  struct Range {
    uint32_t offset, length;
    std::string expected;
  };
  // Offsets count bytes of the unpacked content. Length 0 means up to the end, and a length past
  // the end is cut, so 100+50 gives the last 20 bytes. An offset at or beyond 120 gives an empty
  // result and not an error.
  const Range ranges[] = {
      {100, 50, text.substr(100)}, {100, 0, text.substr(100)}, {0, 0, text},         {10, 5, text.substr(10, 5)},
      {119, 1, text.substr(119)},  {120, 0, ""},               {500, 10, ""},
  };
  for (const char* name : {"loose.txt", "plain.txt", "scr.txt", "packed.fbx", "scrpack.fbx"}) {
    for (const Range& r : ranges) {
      EXPECT_EQ(Load(name, r.offset, r.length), r.expected) << name << " " << r.offset << "+" << r.length;
      EXPECT_EQ(FileLastError, 0);
      // Packed files need kPackedSlack bytes beyond the unpacked size in a caller's buffer, so the
      // buffer is made large enough for all five forms.
      std::vector<char> buffer(120 + kPackedSlack);
      uint32_t size = 0;
      ASSERT_EQ(LoadFileInto(name, buffer.data(), uint32_t(buffer.size()), &size, r.offset, r.length), 1) << name;
      EXPECT_EQ(std::string(buffer.data(), size), r.expected) << name;
    }
  }
}

TEST_F(Archives, PackedAndScrambledEntries) {
  Bytes pixels(3000);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i / 7);
  Bytes packed = PackFileBytes(pixels.data(), pixels.size(), "BMP");
  Bytes payload(100, 'p');
  Write("Qz7m_Grp.fpk", BuildArchive("Graph\\", {{"bg01.FBX", packed}, {"s.dat", payload, true}}));
  ASSERT_EQ(OpenArchive("Qz7m_Grp.fpk", 0), 1);

  uint32_t size = 0;
  void* block = LoadFile("Graph\\BG01.fbx", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size), pixels);
  // For a packed file the type comes from the packed header, not from the .fbx extension.
  EXPECT_STREQ(CurrentFileType, "BMP");
  FreeFile(block);

  uint32_t stored = 0;
  int fd = OpenGameFile("graph\\s.dat", &stored);
  ASSERT_GE(fd, 0);
  CloseGameFile(fd);
  // Opening reports the stored size: the scrambled form of the 100-byte payload takes 8 bytes
  // more. Loading below gives back the 100 original bytes.
  EXPECT_EQ(stored, 108u);
  EXPECT_EQ(LastOpenScrambled, 1);
  EXPECT_EQ(Load("graph\\s.dat"), std::string(100, 'p'));
  EXPECT_STREQ(CurrentFileType, "dat");
}

// What one packed load may unpack depends on what it is for.  A genuine packed
// script of exactly its kind's cap loads; one byte more is refused for a script
// and still loads as data.  A header claiming just above a kind's cap is
// refused whatever the packed bytes, before anything is unpacked.
TEST_F(Archives, PackedLoadsAreCappedPerKindOfCaller) {
  const uint32_t scriptCap = UnpackedSizeCap(LoadKind::Script);
  // One buffer serves both files: the first scriptCap bytes make the script at the limit, and all
  // of it makes the one that is a byte over.
  Bytes text(size_t(scriptCap) + 1, ' ');
  for (size_t i = 0; i < text.size(); i += 80) text[i] = '\n';
  Write("at.fbx", PackFileBytes(text.data(), scriptCap, "QVS"));
  Write("over.fbx", PackFileBytes(text.data(), text.size(), "QVS"));
  uint32_t size = 0;
  void* block = LoadFile("at.fbx", &size, 0, 0, LoadKind::Script);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, scriptCap);
  FreeFile(block);
  EXPECT_EQ(LoadFile("over.fbx", &size, 0, 0, LoadKind::Script), nullptr);
  EXPECT_EQ(FileLastError, kFileUnpackFailed);
  block = LoadFile("over.fbx", &size, 0, 0, LoadKind::Data);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, scriptCap + 1);
  FreeFile(block);

  for (LoadKind kind : {LoadKind::Data, LoadKind::Script, LoadKind::Picture, LoadKind::Sound, LoadKind::Movie}) {
    const uint32_t cap = UnpackedSizeCap(kind);
    SCOPED_TRACE(cap);
    EXPECT_GE(cap, 16u << 20);  // room for what a game ships
    // Enough packed bytes that the claim is one the codes could produce.
    Bytes claim(sizeof(PackedFileHeader) + cap / 256, 0);
    std::memcpy(claim.data(), "FBX\x01BMP", 7);
    const uint32_t over = cap + 1;
    std::memcpy(claim.data() + 12, &over, 4);
    Write("claim.fbx", claim);
    EXPECT_EQ(LoadFile("claim.fbx", &size, 0, 0, kind), nullptr);
    EXPECT_EQ(FileLastError, kFileUnpackFailed);
    EXPECT_EQ(LoadPackedFile("claim.fbx", &size, 0, 0, kind), nullptr);
  }
}

TEST_F(Archives, EveryLoadErrorCode) {
  Bytes payload(100, 'p');
  Bytes packed = PackFileBytes(payload.data(), payload.size(), "TXT");
  Bytes badHeader = packed;
  badHeader[3] = 9;
  // Eighteen bytes keep the unpacked size at offsets 12 to 15 but drop nearly all the packed data,
  // so the header can be read and the failure comes while unpacking.
  Bytes truncated(packed.begin(), packed.begin() + 18);
  Bytes boastful = packed;
  // Byte 15 is the top byte of the unpacked size, turning 100 into 0xF0000064.
  boastful[15] = 0xF0;  // claims almost 4 GiB

  Bytes image = BuildArchive("", {{"bad.dat", payload, true}, {"bad2.fbx", packed, true}});
  // Flip a bit inside the first scrambled entry's bytes.
  FpkHead head;
  std::vector<ArchiveEntry> entries;
  ASSERT_EQ(ReadArchiveImage(image.data(), image.size(), &head, &entries), 0);
  // Every entry is damaged, so both bad.dat and bad2.fbx fail. The offsets come from the parsed
  // entry table and the flips touch stored data alone, so the archive still opens and the error
  // appears when an entry is loaded.
  for (const ArchiveEntry& e : entries) image[e.offset + 3] ^= 0x10;
  Write("Qz7m_AD1.fpk", image);
  Write("hdr.fbx", badHeader);
  Write("cut.fbx", truncated);
  Write("huge.fbx", boastful);
  Write("ok.fbx", packed);
  Write("ok.txt", payload);
  ASSERT_EQ(OpenArchive("Qz7m_AD1.fpk", 0), 1);

  char small[50];
  std::vector<char> big(100 + kPackedSlack);
  // The capacity passed on is what is being tested. The real buffer is at least that large in each
  // case, so an understated capacity cannot cause an overrun here.
  auto into = [&](const char* name, uint32_t capacity) {
    return LoadFileInto(name, big.data(), capacity, nullptr) ? std::string("ok") : std::string("fail");
  };
  struct Case {
    const char* what;
    std::function<std::string()> call;
    std::string result;
    int code;
  };
  // The calls are deferred in lambdas so that each one runs right before its own FileLastError
  // check. The successful packed load follows failing cases, which shows that a success resets the
  // code to kFileOk. In a failed Load's text, 32 goes with kFileNotFound, 1 with kFileUnpackFailed
  // and 33 with kFileReadFailed.
  const Case cases[] = {
      {"found", [&] { return Load("ok.txt"); }, std::string(100, 'p'), kFileOk},
      {"missing", [&] { return Load("none.txt"); }, "<null:32>", kFileNotFound},
      {"outside the game folder", [&] { return Load("../secret.txt"); }, "<null:32>", kFileNotFound},
      {"bad packed header", [&] { return Load("hdr.fbx"); }, "<null:1>", kFileUnpackFailed},
      {"packed data cut short", [&] { return Load("cut.fbx"); }, "<null:1>", kFileUnpackFailed},
      {"packed size beyond any packed data", [&] { return Load("huge.fbx"); }, "<null:1>", kFileUnpackFailed},
      {"scrambled entry fails its check", [&] { return Load("bad.dat"); }, "<null:33>", kFileReadFailed},
      {"scrambled packed entry fails", [&] { return Load("bad2.fbx"); }, "<null:33>", kFileReadFailed},
      {"buffer too small",
       [&] { return LoadFileInto("ok.txt", small, sizeof(small), nullptr) ? "ok" : "fail"; }, "fail",
       kFileNoMemory},
      {"packed buffer of the unpacked size", [&] { return into("ok.fbx", 100); }, "fail", kFilePackedUnusable},
      {"packed buffer one short of the slack", [&] { return into("ok.fbx", 100 + kPackedSlack - 1); }, "fail",
       kFilePackedUnusable},
      {"packed buffer with the slack", [&] { return into("ok.fbx", 100 + kPackedSlack); }, "ok", kFileOk},
      {"packed header unusable", [&] { return into("hdr.fbx", uint32_t(big.size())); }, "fail",
       kFilePackedUnusable},
      {"disk file does not open", [&] { return OpenDiskFileForRead("none.txt") < 0 ? "fail" : "ok"; }, "fail",
       kFileOpenFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(FileLastError, c.code) << c.what;
  }
  // A null block must be accepted; there is no result to check beyond returning normally.
  FreeFile(nullptr);
}

TEST_F(Archives, WritesAreAtomicAndConfined) {
  ASSERT_EQ(WriteWholeFile("Save.dat", "first", 5), 1);
  EXPECT_EQ(Load("save.dat"), "first");
  ASSERT_EQ(WriteWholeFile("SAVE.DAT", "second", 6), 1) << "replaces the file under its own spelling";
  EXPECT_EQ(Load("Save.dat"), "second");
  // Arms a failure for the next write, so the five-byte write below breaks off and the old content
  // can be checked.
  host::FailNextWriteAfter(2);
  EXPECT_EQ(WriteWholeFile("Save.dat", "third", 5), 0);
  EXPECT_EQ(FileLastError, kFileWriteFailed);
  EXPECT_EQ(Load("Save.dat"), "second") << "a failed write keeps the old file";
  // A folder that does not exist, a climb to the parent, an absolute path and a drive path all
  // fail at creation. Missing folders are not created on the way.
  for (const char* refused : {"nofolder\\x.dat", "..\\x.dat", "/tmp/x.dat", "C:\\x.dat"}) {
    EXPECT_EQ(WriteWholeFile(refused, "x", 1), 0) << refused;
    EXPECT_EQ(FileLastError, kFileCreateFailed) << refused;
  }
  std::string absolute = std::string(GameFolder()) + "\\abs.dat";
  EXPECT_EQ(WriteWholeFile(absolute.c_str(), "in", 2), 1) << "an absolute path inside the game folder is fine";
  EXPECT_EQ(Load("abs.dat"), "in");
}

TEST_F(Archives, AltFolderComesAfterTheGameFolder) {
  Write("alt/Graph/only.txt", "alt");
  Write("alt/both.txt", "alt");
  Write("both.txt", "game");
  EXPECT_EQ(Load("Graph\\only.txt"), "<null:32>");
  // The folder on disk is spelled "alt", so its name is matched without regard to case.
  ASSERT_EQ(SetAltFolder("ALT"), 1);
  EXPECT_EQ(Load("Graph\\only.txt"), "alt");
  // Index 0 stands for AltFolder and -1 for the game folder itself, as the next load shows.
  EXPECT_EQ(LastOpenFolderIndex, 0);
  EXPECT_EQ(Load("both.txt"), "game");
  EXPECT_EQ(LastOpenFolderIndex, -1);
  EXPECT_EQ(DiskFileExists("Graph\\only.txt"), 0) << "the disk test has no AltFolder";
  Write("alt/Qz7m_Snd.fpk", BuildArchive("", {{"se.wav", ToBytes("wav")}}));
  ASSERT_EQ(OpenStartupArchives(), 1) << "archives are looked for in AltFolder too";
  EXPECT_EQ(Load("se.wav"), "wav");
  EXPECT_EQ(LastOpenFromArchive, 1);
  // For an entry served from an archive, the index tells where the archive file was found.
  EXPECT_EQ(LastOpenFolderIndex, 0);
  for (const char* refused : {"/tmp", "..", "missing"}) {
    EXPECT_EQ(SetAltFolder(refused), 0) << refused;
    // A refused folder also drops the earlier setting: "ALT" was in force before the first of
    // these calls and is gone after it.
    EXPECT_STREQ(AltFolder(), "");
  }
}

}  // namespace
