/*
 * Checks how TDVEDatabaseFile opens, reads, writes, searches, renames and deletes a real file on
 * disk, comparing error numbers and often the full message text. The tests work in a TempFolder of
 * their own, and many lay down the content with WriteWholeFile, so the object is held against
 * bytes it did not write itself. OpenFile takes access and share mode by reference and may change
 * them, which is why the sharing tests set them anew between opens. The kept-read test measures
 * real reads through the process-wide DVEWorkCounts, and two tests fork a child that answers
 * through its exit status.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/DVEWorkCounts.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDatabaseFile.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

// A header as a new database writes it, followed by `tail` bytes.
std::vector<uint8_t> HeaderBytes(double version, size_t tail) {
  TDVEDBHeader h;
  std::memcpy(h.Signature.data(), DVEDatabaseSignature, 4);
  h.Version = version;
  h.PageSize = 4096;
  h.HeaderSize = 298;
  // The buffer starts as zeros and Encode fills only its front, so the tail adds length but no
  // signature of its own.
  std::vector<uint8_t> bytes(diskformat::kDBHeaderSize + tail, 0);
  h.Encode(bytes.data());
  return bytes;
}

// Builds the system's part of an expected message at run time, so the tests do not depend on how
// the platform words an error. The text comes as UTF-16 and is compared as UTF-8, hence the
// conversion.
std::string SystemText(int err) {
  return platform::Utf16ToUtf8(platform::SystemErrorMessage(err));
}

TEST(DatabaseFile, CreateNeedsANameAndEmptiesAnExistingFile) {
  TempFolder dir;
  TDVEDatabaseFile f;
  // Both names are blank here; one filled name is enough, as the later creates show.
  EXPECT_DVE_ERROR(f.CreateAndOpenFile("", u""), 30374, "Cannot create file with blank FileName - Native error: 30374");

  const std::string path = dir.File("a.adb");
  // The 100 old bytes make the size check below mean something: 0 can only come from the create
  // having emptied the file.
  WriteWholeFile(path, std::vector<uint8_t>(100, 7));
  f.CreateAndOpenFile(path, u"");
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.AccessMode(), amReadWrite);
  EXPECT_EQ(f.ShareMode(), smExclusive);
  // Deleting needs a closed object, while GetSize and IsByteLocked need an open one; the same file
  // is taken through both states here.
  EXPECT_DVE_ERROR(f.DeleteFile(), 30377,
                   "Cannot perform this operation (DeleteFile) on a opened file - Native error: 30377");
  f.CloseFile();
  EXPECT_DVE_ERROR(f.GetSize(), 30376,
                   "Cannot perform this operation (GetSize) on a closed file - Native error: 30376");
  EXPECT_DVE_ERROR(f.IsByteLocked(0), 30376);
  f.DeleteFile();
  EXPECT_FALSE(platform::FileExists(path));
}

TEST(DatabaseFile, MissingFileAndTheWideNameWins) {
  TempFolder dir;
  const std::string missing = dir.File("missing.adb");
  TDVEDatabaseFile f;
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smShared;
  const std::u16string wide = platform::Utf8ToUtf16(dir.File("w\u00e9.adb"));
  // With both names given, the message joins them without a separator, so the expected text is
  // simply missing followed by wide.
  EXPECT_DVE_ERROR(
      f.OpenFile(missing, wide, access, share, false), 11351,
      "Error - database file '" + missing + platform::Utf16ToUtf8(wide) + "' does not exists - Native error: 11351");
  // With true as the last argument the missing file comes back as the system's own open failure,
  // code 2 (ENOENT), and not as 11351.
  EXPECT_DVE_ERROR(f.OpenFile(missing, u"", access, share, true), 30364,
                   "Cannot open file:'" + missing + "' Error code: 2. ErrorMessage: " + SystemText(ENOENT) +
                       " - Native error: 30364");
  EXPECT_FALSE(f.IsOpened());

  // Created by its wide name, which need not be representable in ANSI.
  f.CreateAndOpenFile("ignored", wide);
  f.CloseFile();
  EXPECT_TRUE(platform::FileExists(platform::Utf16ToUtf8(wide)));
}

// Answers by the kind of open and ignores the name: an open for writing gets EACCES, an open for
// reading gets 0 and goes ahead. That makes the first attempt fail and lets a read-only retry
// succeed.
int RefuseWrites(const std::string&, bool write) {
  return write ? EACCES : 0;
}

TEST(DatabaseFile, ReadWriteOpenOfAReadOnlyFileFallsBackToReadOnly) {
  TempFolder dir;
  const std::string path = dir.File("ro.adb");
  WriteWholeFile(path, std::vector<uint8_t>(10, 1));
  platform::SetFileOpenHook(&RefuseWrites);
  TDVEDatabaseFile f;
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smShared;
  f.OpenFile(path, u"", access, share, false);
  // The hook is global to the process, so it has to come off before other opens for writing take
  // place, or RefuseWrites would turn those down too.
  platform::SetFileOpenHook(nullptr);
  // The caller learns of the fallback only through its own variable, which went in as amReadWrite
  // and comes back as amReadOnly.
  EXPECT_EQ(access, amReadOnly);
  EXPECT_EQ(f.AccessMode(), amReadOnly);
  uint8_t b = 0;
  // The fourth argument is the error number the caller wants for a failed write, so 4242 comes
  // back unchanged.
  EXPECT_DVE_ERROR(f.WriteBuffer(&b, 1, 0, 4242, true), 4242);
}

TEST(DatabaseFile, ReadsBeyondTheEndAreRefusedBeforeReading) {
  TempFolder dir;
  TDVEDatabaseFile f;
  f.CreateAndOpenFile(dir.File("r.adb"), u"");
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  f.WriteBuffer(data.data(), 100, 0, 1, true);
  // 0xEE is a marker that does not occur in data, whose values run from 0 to 99. If it is still
  // there after a refused read, the buffer was not touched.
  std::vector<uint8_t> back(11, 0xEE);
  // Position 90 plus 11 bytes ends at 101, one past the size of 100. The refusal has its own
  // number, 11673, and not the 1 passed in by the caller.
  EXPECT_DVE_ERROR(f.ReadBuffer(back.data(), 11, 90, 1, true), 11673,
                   "Disk file read error - cannot read beyond EOF. Position = 90, Count = 11, File size = 100"
                   " - Native error: 11673");
  EXPECT_EQ(back[0], 0xEE);
  // One byte less ends exactly at 100 and is allowed; back[9] is then the file's last byte, 99.
  f.ReadBuffer(back.data(), 10, 90, 1, true);
  EXPECT_EQ(back[9], 99);
  // Writing past the end extends the file; SetSize cuts it.
  f.WriteBuffer(data.data(), 4, 200, 1, true);
  // The write starts at 200, beyond the old end of 100, so the new size is 200 + 4 = 204 with a
  // gap in between.
  EXPECT_EQ(f.GetSize(), 204);
  f.SetSize(50);
  EXPECT_EQ(f.GetSize(), 50);
  back.assign(11, 0xEE);
  // Offset 50 is the first one outside a file of 50 bytes, so even a single byte is too many.
  EXPECT_DVE_ERROR(f.ReadBuffer(back.data(), 1, 50, 1, true), 11673);
  EXPECT_EQ(back[0], 0xEE);
  // Cut behind the object's back (as the journal's restore does): a read
  // the old size would have held fails all the same, and once told, the
  // object refuses it before reading.
  ASSERT_TRUE(f.Handle().Truncate(20));
  // The object last knew a size of 50, and 15 + 10 = 25 fits in that, so the failure shows up only
  // in the read itself. The message must still give the real size, 20. The buffer is not checked,
  // since part of it may have been filled.
  EXPECT_DVE_ERROR(f.ReadBuffer(back.data(), 10, 15, 1, true), 11673,
                   "Disk file read error - cannot read beyond EOF. Position = 15, Count = 10, File size = 20"
                   " - Native error: 11673");
  ASSERT_TRUE(f.Handle().Truncate(10));
  // Without this the object would go on using its remembered size. Afterwards 8 + 5 = 13 is
  // compared with the real 10 and refused up front, which the untouched 0xEE proves.
  f.ForgetKnownSize();
  back.assign(11, 0xEE);
  EXPECT_DVE_ERROR(f.ReadBuffer(back.data(), 5, 8, 1, true), 11673);
  EXPECT_EQ(back[0], 0xEE);
  f.ReadBuffer(back.data(), 10, 0, 1, true);
  EXPECT_EQ(back[9], 9);
  EXPECT_DVE_ERROR(f.SetPosition(-1), 30372);
  EXPECT_FALSE(f.IsByteLocked(3));
  EXPECT_FALSE(f.IsRegionLocked(0, 10));
}

// A region read again and again is answered from memory while nothing but
// this object's own writes can have changed it; what changes it otherwise
// makes the next read go to the file.
TEST(DatabaseFile, AKeptRegionIsReadAgainOnlyWhenItMayHaveChanged) {
  TempFolder dir;
  const std::string path = dir.File("k.adb");
  std::vector<uint8_t> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  struct Read {
    std::vector<uint8_t> bytes;
    uint64_t fileReads;
  };
  // Reads bytes 10 to 13 and returns them with the number of file reads this took. The counter
  // only makes sense as a difference, because it also holds the reads of earlier cases and tests.
  auto readKept = [](TDVEDatabaseFile& f) {
    const uint64_t before = DVEWorkCounts().DatabaseFileReads.load();
    std::vector<uint8_t> bytes(4, 0xEE);
    f.ReadKeptBuffer(bytes.data(), 4, 10, 1, true);
    return Read{bytes, DVEWorkCounts().DatabaseFileReads.load() - before};
  };
  const uint8_t four[] = {1, 2, 3, 4};
  const uint8_t nines[] = {9, 9, 9, 9};
  // Each case names a change made between two kept reads, the bytes the second read must give and
  // how many file reads it may cost. The partial write covers 12 to 15 and so overlaps the region
  // 10 to 13 in its last two bytes; the write beside it starts at 14, just behind the region, and
  // must not cost a read.
  const struct {
    const char* what;
    std::function<void(TDVEDatabaseFile&)> change;
    std::vector<uint8_t> bytes;
    uint64_t fileReads;
  } cases[] = {
      {"nothing", [](TDVEDatabaseFile&) {}, {10, 11, 12, 13}, 0},
      {"a write of the whole region",
       [&](TDVEDatabaseFile& f) { f.WriteBuffer(four, 4, 10, 1, true); },
       {1, 2, 3, 4},
       0},
      {"a write over a part of it",
       [&](TDVEDatabaseFile& f) { f.WriteBuffer(nines, 4, 12, 1, true); },
       {10, 11, 9, 9},
       1},
      {"a write beside it", [&](TDVEDatabaseFile& f) { f.WriteBuffer(nines, 4, 14, 1, true); }, {10, 11, 12, 13}, 0},
      {"bytes written around the object, then told",
       [&](TDVEDatabaseFile& f) {
         // Writing through the handle goes past the object, which cannot notice it;
         // ForgetKeptReads is what tells it that its copy is stale.
         ASSERT_TRUE(f.Handle().WriteAt(10, nines, 4));
         f.ForgetKeptReads();
       },
       {9, 9, 9, 9},
       1},
      {"held writes dropped", [](TDVEDatabaseFile& f) { f.DropHeldWrites(); }, {10, 11, 12, 13}, 1},
      {"a size change", [](TDVEDatabaseFile& f) { f.SetSize(200); }, {10, 11, 12, 13}, 1},
      {"the file closed and opened again",
       [&](TDVEDatabaseFile& f) {
         f.CloseFile();
         // The replacement has the same length as before, so a stale copy could not be noticed by
         // size; only the sevens give it away.
         WriteWholeFile(path, std::vector<uint8_t>(100, 7));
         TDVEAccessMode access = amReadWrite;
         TDVEShareMode share = smExclusive;
         f.OpenFile(path, u"", access, share, false);
       },
       {7, 7, 7, 7},
       1},
  };
  for (const auto& c : cases) {
    // A new object and a freshly written file for each case, so nothing kept by one case can
    // answer a read in the next.
    TDVEDatabaseFile f;
    f.CreateAndOpenFile(path, u"");
    f.WriteBuffer(data.data(), 100, 0, 1, true);
    // The write of all 100 bytes does not count as a kept region: the first kept read still has to
    // go to the file.
    EXPECT_EQ(readKept(f).fileReads, 1u) << c.what;
    c.change(f);
    const Read again = readKept(f);
    EXPECT_EQ(again.bytes, c.bytes) << c.what;
    EXPECT_EQ(again.fileReads, c.fileReads) << c.what;
    // Whatever the change did, the second read has kept the region again, so a third one costs
    // nothing.
    EXPECT_EQ(readKept(f).fileReads, 0u) << c.what;
    f.CloseFile();
  }
  // Opened for reading, or shared (where others are expected to write the
  // file), the object keeps nothing: every read goes to the file.
  for (const TDVEAccessMode mode : {amReadOnly, amReadWrite}) {
    TDVEDatabaseFile shared;
    TDVEAccessMode access = mode;
    TDVEShareMode share = smShared;
    shared.OpenFile(path, u"", access, share, false);
    // The file still has the 100 bytes left by the last case, enough for the region at 10. A
    // second read costing 1 again shows that nothing was kept.
    EXPECT_EQ(readKept(shared).fileReads, 1u);
    EXPECT_EQ(readKept(shared).fileReads, 1u);
  }
}

TEST(DatabaseFile, HeaderValidityNeedsPagesAfterTheHeaderAndAVersionInRange) {
  TempFolder dir;
  const std::string path = dir.File("h.adb");
  // The range takes in 5.0 and leaves out 100.0, with 4.99 and 99.999999 as the neighbours. A tail
  // of 0 gives a file that ends with its header, which is refused even with a good version; one
  // more byte is enough.
  struct Case {
    double version;
    size_t tail;
    bool valid;
  } cases[] = {{13.0, 0, false},     {13.0, 1, true},  {5.0, 1, true},
               {99.999999, 1, true}, {4.99, 1, false}, {100.0, 1, false}};
  for (const Case& c : cases) {
    WriteWholeFile(path, HeaderBytes(c.version, c.tail));
    TDVEDatabaseFile f;
    TDVEAccessMode access = amReadOnly;
    TDVEShareMode share = smShared;
    f.OpenFile(path, u"", access, share, false);
    EXPECT_EQ(f.IsDBHeaderValid(0), c.valid) << c.version << " tail " << c.tail;
  }
  std::vector<uint8_t> bad = HeaderBytes(13.0, 1);
  // Only the fourth signature byte changes, while version and length stay those of a valid case,
  // so the refusal can come only from the signature.
  bad[3] = '4';
  WriteWholeFile(path, bad);
  TDVEDatabaseFile f;
  TDVEAccessMode access = amReadOnly;
  TDVEShareMode share = smShared;
  f.OpenFile(path, u"", access, share, false);
  EXPECT_FALSE(f.IsDBHeaderValid(0));
}

TEST(DatabaseFile, SignatureSearchFindsTheFirstValidHeader) {
  TempFolder dir;
  const std::string path = dir.File("prog.exe");
  std::vector<uint8_t> program(1000000, 0x90);
  // Decoys: a signature without a valid header, and one across a 4096 border.
  std::memcpy(program.data() + 5000, "DVE5", 4);
  // Bytes 4094 to 4097 put two characters on either side of the border.
  std::memcpy(program.data() + 4094, "DVE5", 4);
  std::vector<uint8_t> database = HeaderBytes(13.0, 500);
  std::vector<uint8_t> whole = program;
  whole.insert(whole.end(), database.begin(), database.end());
  WriteWholeFile(path, whole);

  TDVEDatabaseFile f;
  TDVEAccessMode access = amReadOnly;
  TDVEShareMode share = smShared;
  f.OpenFile(path, u"", access, share, false);
  // Both decoys, at 4094 and 5000, are passed over because no valid header follows them; the hit
  // is the header right behind the 1000000 program bytes.
  EXPECT_EQ(f.GetOffsetToSignature(DVEDatabaseSignature, 0), 1000000);
  // The result counts from the starting offset and not from the file's start: 999990 + 10 =
  // 1000000.
  EXPECT_EQ(f.GetOffsetToSignature(DVEDatabaseSignature, 999990), 10);
  // Any other signature counts at its first occurrence.
  const char plainSignature[4] = {static_cast<char>(0x90), 'D', 'V', 'E'};
  // The match begins with the filler byte at 4093, just before the decoy at 4094, and also crosses
  // the border. No header is needed for this signature.
  EXPECT_EQ(f.GetOffsetToSignature(plainSignature, 0), 4093);
  f.CloseFile();

  // A header that starts three bytes before a block border.
  std::vector<uint8_t> straddling(4093, 0x90);
  straddling.insert(straddling.end(), database.begin(), database.end());
  WriteWholeFile(path, straddling);
  f.OpenFile(path, u"", access, share, false);
  EXPECT_EQ(f.GetOffsetToSignature(DVEDatabaseSignature, 0), 4093);
  f.CloseFile();

  WriteWholeFile(path, database);
  f.OpenFile(path, u"", access, share, false);
  // 0 is a genuine hit at the very start, so callers must test for -1 to detect a miss.
  EXPECT_EQ(f.GetOffsetToSignature(DVEDatabaseSignature, 0), 0);
  f.CloseFile();

  WriteWholeFile(path, program);
  f.OpenFile(path, u"", access, share, false);
  // The program alone holds both decoys but no header, so the search runs to the end and gives -1.
  EXPECT_EQ(f.GetOffsetToSignature(DVEDatabaseSignature, 0), -1);
}

TEST(DatabaseFile, TwoOpensOfOneFileFollowTheShareModes) {
  TempFolder dir;
  const std::string path = dir.File("shared.adb");
  WriteWholeFile(path, std::vector<uint8_t>(64, 5));
  // EWOULDBLOCK has different values on different systems, so the number is put into the text at
  // run time.
  const std::string busy = "Cannot open file:'" + path + "' Error code: " + std::to_string(EWOULDBLOCK) +
                           ". ErrorMessage: " + SystemText(EWOULDBLOCK) + " - Native error: 30364";

  TDVEDatabaseFile a, b;
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smExclusive;
  a.OpenFile(path, u"", access, share, false);
  TDVEShareMode shared = smShared;
  access = amReadWrite;
  EXPECT_DVE_ERROR(b.OpenFile(path, u"", access, shared, false), 30364, busy);
  // Creating over a file held elsewhere is refused and leaves it whole.
  TDVEDatabaseFile c;
  EXPECT_DVE_ERROR(c.CreateAndOpenFile(path, u""), 30361);
  // The 64 bytes must survive: a create may empty the file only after it has got hold of it.
  EXPECT_EQ(ReadWholeFile(path).size(), 64u);
  a.CloseFile();

  // One writer at a time, whatever its share mode; readers share.
  access = amReadWrite;
  shared = smShared;
  a.OpenFile(path, u"", access, shared, false);
  access = amReadOnly;
  TDVEShareMode shared2 = smShared;
  // The holder asked for smShared, yet even a reader is turned away, because the holder writes.
  EXPECT_DVE_ERROR(b.OpenFile(path, u"", access, shared2, false), 30364, busy);
  EXPECT_FALSE(b.IsOpened());
  a.CloseFile();
  access = amReadOnly;
  shared = smShared;
  a.OpenFile(path, u"", access, shared, false);
  access = amReadOnly;
  shared2 = smShared;
  b.OpenFile(path, u"", access, shared2, false);
  TDVEShareMode exclusive = smExclusive;
  access = amReadWrite;
  // Two readers now hold the file together, and a writer is refused as long as they do.
  EXPECT_DVE_ERROR(c.OpenFile(path, u"", access, exclusive, false), 30364);
}

// What a second process gets while the first holds the file: a read-write
// open is exclusive in either share mode, so that two processes never write
// one file; it is refused at once with the system's text, not turned into a
// read-only open. Read-only opens share.
TEST(DatabaseFile, ASecondProcessIsRefusedWhileAWriterHoldsTheFile) {
  struct Case {
    const char* name;
    TDVEAccessMode heldAccess;
    TDVEShareMode heldShare;
    TDVEAccessMode access;
    TDVEShareMode share;
    bool opens;
  };
  const Case cases[] = {
      {"writer shared, writer shared", amReadWrite, smShared, amReadWrite, smShared, false},
      {"writer shared, reader", amReadWrite, smShared, amReadOnly, smShared, false},
      {"writer exclusive, writer shared", amReadWrite, smExclusive, amReadWrite, smShared, false},
      {"reader, writer shared", amReadOnly, smShared, amReadWrite, smShared, false},
      {"reader, reader", amReadOnly, smShared, amReadOnly, smShared, true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    const std::string path = dir.File("proc.adb");
    WriteWholeFile(path, std::vector<uint8_t>(64, 5));
    TDVEDatabaseFile owner;
    TDVEAccessMode access = c.heldAccess;
    TDVEShareMode share = c.heldShare;
    owner.OpenFile(path, u"", access, share, false);
    // If the owner had been dropped to read-only, the case would test a different pair than its
    // name says.
    ASSERT_EQ(access, c.heldAccess) << c.name;
    const std::string busy = "Cannot open file:'" + path + "' Error code: " + std::to_string(EWOULDBLOCK) +
                             ". ErrorMessage: " + SystemText(EWOULDBLOCK) + " - Native error: 30364";
    // The child makes its attempt through a new object of its own; the owner stays open in the
    // parent until the child has ended.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 0: refused with the open failure and its text; 1: opened as asked;
      // 2: anything else.
      int result = 2;
      try {
        TDVEDatabaseFile other;
        TDVEAccessMode a = c.access;
        TDVEShareMode s = c.share;
        other.OpenFile(path, u"", a, s, false);
        // An open that succeeds with a changed access mode counts as 2, so a silent fallback to
        // read-only fails the test.
        result = a == c.access ? 1 : 2;
      } catch (const EDVEException& e) {
        result = e.NativeError == 30364 && platform::Utf16ToUtf8(e.Message()) == busy ? 0 : 2;
      } catch (...) {
        result = 2;  // reported through the exit status
      }
      // _exit ends the child at once, without running the destructors of the copied owner and
      // folder or returning into the test runner, which would otherwise go on with the remaining
      // tests twice.
      _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally and was not killed by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.opens ? 1 : 0) << c.name;
  }
}

TEST(DatabaseFile, AnotherProcessCannotOpenAFileHeldExclusively) {
  TempFolder dir;
  const std::string path = dir.File("proc.adb");
  WriteWholeFile(path, std::vector<uint8_t>(64, 5));
  TDVEDatabaseFile owner;
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smExclusive;
  owner.OpenFile(path, u"", access, share, false);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 0: refused with the open failure, as it must be; 1: opened; 2: other.
    int result = 2;
    try {
      TDVEDatabaseFile other;
      TDVEAccessMode a = amReadOnly;
      TDVEShareMode s = smShared;
      // The mildest request there is, reading and shared, and it must still be refused while the
      // owner holds the file exclusively.
      other.OpenFile(path, u"", a, s, false);
      result = 1;
    } catch (const EDVEException& e) {
      result = e.NativeError == 30364 ? 0 : 2;
    } catch (...) {
      // Any other failure stays 2, which the parent reports.
    }
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // Only 0 passes, so an open that succeeds and an unexpected error both fail here.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DatabaseFile, RenameAndDeleteReportTheSystemsText) {
  TempFolder dir;
  TDVEDatabaseFile f;
  const std::string from = dir.File("from.adb");
  const std::string to = dir.File("to.adb");
  // The object has no file open; RenameFile works from the two names alone, and code 2 is ENOENT
  // for the missing source.
  EXPECT_DVE_ERROR(f.RenameFile(from, to), 30378,
                   "Cannot rename file '" + from + "' to '" + to +
                       "' ErrorCode:2. ErrorMessage: " + SystemText(ENOENT) + " - Native error: 30378");
  WriteWholeFile(from, {1, 2, 3});
  f.RenameFile(from, to);
  EXPECT_TRUE(platform::FileExists(to));
  TDVEAccessMode access = amReadWrite;
  TDVEShareMode share = smShared;
  f.OpenFile(to, u"", access, share, false);
  f.CloseFile();
  // DeleteFile takes no name and uses the one from the last open, which is why the file is opened
  // and closed first. A second call finds the file gone and raises 30362.
  f.DeleteFile();
  EXPECT_DVE_ERROR(f.DeleteFile(), 30362);
}

}  // namespace
}  // namespace dve
