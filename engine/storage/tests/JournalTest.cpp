// The rollback journal at a read-write open: an unfinished commit left by a
// process that died is put back, a torn journal is handled by what it still
// proves, a journal a live process holds is left alone, a read-only open
// refuses rather than change anything.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEJournal.h"
#include "engine/storage/DVEJournalFormat.h"
#include "engine/storage/DVEPages.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "engine/storage/tests/support/UnfinishedCommit.h"
#include "platform/os/FileSystem.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"

namespace dve {
namespace {

using platform::testing::TFaultInjectionFileSystem;
using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::WriteWholeFile;

using testing::CommitNewPages;
using testing::LeaveUnfinishedCommit;
using testing::Unfinished;

namespace jf = journalformat;

int64_t Synced(const std::vector<uint8_t>& journal) {
  return platform::GetI64(journal.data() + jf::kSyncedOffset);
}

// A record of the journal's life: the file's bytes at pos, with the salt
// of its header.
std::vector<uint8_t> Record(const std::vector<uint8_t>& journal, int64_t pos, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> r(jf::kRecordHeadSize + bytes.size() + jf::kRecordTailSize);
  platform::PutI64(r.data() + jf::kRecordOffsetOffset, pos);
  platform::PutU32(r.data() + jf::kRecordLengthOffset, static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), r.begin() + jf::kRecordHeadSize);
  uint8_t salt[4];
  std::copy_n(journal.begin() + jf::kSaltOffset, 4, salt);
  uint32_t crc = DVECalcBufferCRC32(0, salt, 4);
  crc = DVECalcBufferCRC32(crc, r.data(), static_cast<int32_t>(jf::kRecordHeadSize + bytes.size()));
  platform::PutU32(r.data() + jf::kRecordHeadSize + bytes.size(), crc);
  return r;
}

// The journal with writes after its last sync: a record torn (its CRC
// fails), and with validAfter a valid record after it, out of order.
std::vector<uint8_t> WithTornTail(std::vector<uint8_t> journal, const std::vector<uint8_t>& file, bool validAfter) {
  EXPECT_EQ(Synced(journal), static_cast<int64_t>(journal.size())) << "every record synced";
  const std::vector<uint8_t> page(file.begin() + 333, file.begin() + 333 + 100);
  std::vector<uint8_t> torn = Record(journal, 333, page);
  torn[jf::kRecordHeadSize + 7] ^= 0x20;
  journal.insert(journal.end(), torn.begin(), torn.end());
  if (validAfter) {
    const std::vector<uint8_t> valid = Record(journal, 333 + 200, page);
    journal.insert(journal.end(), valid.begin(), valid.end());
  }
  return journal;
}

TEST(Journal, AnUnfinishedCommitIsPutBackAtAReadWriteOpen) {
  TempFolder dir;
  const std::string path = dir.File("half.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  ASSERT_NE(u.halfWritten, u.before);
  ASSERT_GT(u.halfWritten.size(), u.before.size());
  ASSERT_FALSE(u.journal.empty());

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> journal;
  };
  const Case cases[] = {
      {"whole journal", u.halfWritten, u.journal},
      {"empty journal", u.before, {}},
      // A torn tail: writes after the journal's last sync, which a power
      // loss keeps in any order; no overwrite of the file depended on them.
      {"a torn record after the last sync", u.halfWritten, WithTornTail(u.journal, u.halfWritten, false)},
      {"a valid record after a torn one, after the last sync", u.halfWritten,
       WithTornTail(u.journal, u.halfWritten, true)},
  };
  for (const Case& c : cases) {
    WriteWholeFile(path, c.file);
    WriteWholeFile(TDVEJournal::PathOf(path), c.journal);
    {
      auto pm = OpenDiskStore(path);
      EXPECT_FALSE(platform::FileExists(TDVEJournal::PathOf(path))) << c.name;
    }
    EXPECT_EQ(ReadWholeFile(path), u.before) << c.name;
  }
}

// A journal that is damaged, or not the file's, is not applied: the open is
// refused, the file stays as it is and the journal is kept beside it, whole,
// under a name the next open leaves alone.
TEST(Journal, ADamagedOrForeignJournalIsKeptAsideAndTheOpenRefused) {
  TempFolder dir;
  const std::string path = dir.File("kept.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  ASSERT_EQ(platform::GetU32(u.journal.data() + jf::kVersionOffset), jf::kVersion);
  const int64_t firstRecord = jf::kHeaderSize;
  ASSERT_GT(Synced(u.journal), firstRecord + jf::kRecordHeadSize + 100);
  // Another copy of the database in the file's place: the same file as it
  // was before its last commits.
  std::vector<uint8_t> other;
  {
    TempFolder otherDir;
    const std::string copy = otherDir.File("copy.adb");
    { auto pm = CreateDiskStore(copy); }
    other = ReadWholeFile(copy);
  }
  auto refix = [](std::vector<uint8_t> j) {
    platform::PutU32(j.data() + jf::kHeaderCRCOffset, DVECalcBufferCRC32(0, j.data(), jf::kHeaderCRCOffset));
    return j;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> journal;
    int32_t code;
    const char* says;
  };
  std::vector<uint8_t> middle = u.journal;
  middle[static_cast<size_t>(firstRecord + jf::kRecordHeadSize + 50)] ^= 0x01;
  std::vector<uint8_t> header = u.journal;
  header[3] ^= 0x40;
  std::vector<uint8_t> truncated(u.journal.begin(), u.journal.begin() + (Synced(u.journal) - 10));
  std::vector<uint8_t> longer = u.journal;
  platform::PutI64(longer.data() + jf::kLengthOffset, int64_t{64} << 20);
  std::vector<uint8_t> shorter = u.journal;
  platform::PutI64(shorter.data() + jf::kLengthOffset, 100);
  const Case cases[] = {
      {"a record damaged in the synced part", u.halfWritten, middle, 50035, "fails inside the part that was synced"},
      {"a header neither valid nor ended", u.halfWritten, header, 50035, "its header is neither valid nor ended"},
      {"cut inside the header", u.halfWritten, std::vector<uint8_t>(u.journal.begin(), u.journal.begin() + 20), 50035,
       "its header is neither valid nor ended"},
      {"cut inside the synced part", u.halfWritten, truncated, 50035, "shorter"},
      {"a length beyond the file and the records", u.halfWritten, refix(longer), 50035, "states a length of 67108864"},
      {"a length shorter than the header areas", u.halfWritten, refix(shorter), 50035, "states a length of 100"},
      {"another database file in its place", other, u.journal, 50036, "does not belong to it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, c.file);
    WriteWholeFile(journal, c.journal);
    try {
      auto pm = OpenDiskStore(path);
      ADD_FAILURE() << "opened";
    } catch (const EDVEException& e) {
      EXPECT_EQ(e.NativeError, c.code);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("kept as '" + journal + ".kept'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(path), c.file) << "the file is not touched";
    EXPECT_FALSE(platform::FileExists(journal));
    EXPECT_EQ(ReadWholeFile(journal + ".kept"), c.journal);
    // A second one is kept beside the first.
    WriteWholeFile(journal, c.journal);
    EXPECT_THROW(OpenDiskStore(path), EDVEException);
    EXPECT_EQ(ReadWholeFile(journal + ".kept2"), c.journal);
    std::remove((journal + ".kept").c_str());
    std::remove((journal + ".kept2").c_str());
  }
  // A read-only open refuses a damaged journal as an unfinished commit.
  WriteWholeFile(path, u.halfWritten);
  WriteWholeFile(journal, middle);
  EXPECT_DVE_ERROR(OpenDiskStore(path, false, nullptr, true), 50036);
  EXPECT_EQ(ReadWholeFile(journal), middle);
}

// The journal of an unfinished commit beside a later copy of the same
// file, whose header areas the journal's records put back as they were:
// once commits followed the one the journal would undo (the file's change
// mark moved on by more than the journal's own step), the journal is kept
// aside and the later file stays as it is. The file as it was, or as the
// commit left it, is still put back.
TEST(Journal, AJournalOfAnEarlierStateOfTheFileIsNotApplied) {
  TempFolder dir;
  const std::string path = dir.File("later.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  const auto mark = [](const std::vector<uint8_t>& file) { return file[diskformat::kChangeMarkOffset]; };
  // The commit raised the mark before its pages reached the file.
  EXPECT_EQ(mark(u.halfWritten), static_cast<uint8_t>(mark(u.before) + 1));
  struct Case {
    const char* name;
    int commits;  // after the file as it was before the unfinished commit
    bool applied;
  };
  const Case cases[] = {
      {"the file as it was", 0, true},
      // One commit later the file is the one a crash at its last write
      // leaves: the journal cannot tell the two apart and puts it back.
      {"one commit later", 1, true},
      {"two commits later", 2, false},
      {"three commits later", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(journal.c_str());
    WriteWholeFile(path, u.before);
    for (int i = 0; i < c.commits; ++i) {
      auto pm = OpenDiskStore(path);
      CommitNewPages(*pm, static_cast<char>('C' + i));
    }
    const std::vector<uint8_t> later = ReadWholeFile(path);
    EXPECT_EQ(mark(later), static_cast<uint8_t>(mark(u.before) + c.commits));
    WriteWholeFile(journal, u.journal);
    if (c.applied) {
      { auto pm = OpenDiskStore(path); }
      EXPECT_EQ(ReadWholeFile(path), u.before);
      EXPECT_FALSE(platform::FileExists(journal));
      continue;
    }
    try {
      auto pm = OpenDiskStore(path);
      ADD_FAILURE() << "opened";
    } catch (const EDVEException& e) {
      EXPECT_EQ(e.NativeError, 50036);
      EXPECT_NE(std::string(e.what()).find("the journal of an earlier state of it"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(path), later) << "the file is not touched";
    EXPECT_EQ(ReadWholeFile(journal + ".kept"), u.journal);
    std::remove((journal + ".kept").c_str());
    // The next open finds no journal and the later file as it is.
    { auto pm = OpenDiskStore(path); }
    EXPECT_EQ(ReadWholeFile(path), later);
  }
}

// A journal of the first version (no identity, no sync point) is still
// put back; one whose length the file cannot have had is kept aside.
TEST(Journal, AFirstVersionJournalIsPutBackAndItsLengthChecked) {
  TempFolder dir;
  const std::string path = dir.File("v1.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  auto v1 = [&](int64_t length) {
    std::vector<uint8_t> j(jf::kHeaderSize1, 0);
    std::copy_n(u.journal.begin(), jf::kSaltOffset + 4, j.begin());
    platform::PutU32(j.data() + jf::kVersionOffset, jf::kVersion1);
    platform::PutI64(j.data() + jf::kLengthOffset, length);
    platform::PutU32(j.data() + jf::kHeaderCRCOffset1, DVECalcBufferCRC32(0, j.data(), jf::kHeaderCRCOffset1));
    j.insert(j.end(), u.journal.begin() + jf::kHeaderSize, u.journal.end());
    return j;
  };
  WriteWholeFile(path, u.halfWritten);
  WriteWholeFile(journal, v1(static_cast<int64_t>(u.before.size())));
  { auto pm = OpenDiskStore(path); }
  EXPECT_EQ(ReadWholeFile(path), u.before);
  EXPECT_FALSE(platform::FileExists(journal));

  // Its header alone, claiming 64 MiB beside the sound file: nothing grows
  // and nothing is copied.
  std::vector<uint8_t> claim = v1(int64_t{64} << 20);
  claim.resize(jf::kHeaderSize1);
  WriteWholeFile(journal, claim);
  EXPECT_DVE_ERROR(OpenDiskStore(path), 50035);
  EXPECT_EQ(ReadWholeFile(path), u.before);
  EXPECT_EQ(ReadWholeFile(journal + ".kept"), claim);
}

// A file system that notes the longest single read of the journal.
class TReadMeasuringFileSystem : public platform::TFileSystem {
 public:
  explicit TReadMeasuringFileSystem(std::string measured) : FMeasured(std::move(measured)) {}
  int64_t LongestRead() const { return FLongest; }
  std::unique_ptr<platform::TFile> CreateAlways(const std::string& path, platform::TFileShare share) override {
    return Wrap(path, platform::SystemFileSystem().CreateAlways(path, share));
  }
  std::unique_ptr<platform::TFile> OpenExisting(const std::string& path, bool write,
                                                platform::TFileShare share) override {
    return Wrap(path, platform::SystemFileSystem().OpenExisting(path, write, share));
  }
  bool Delete(const std::string& path) override { return platform::SystemFileSystem().Delete(path); }
  bool Rename(const std::string& from, const std::string& to) override {
    return platform::SystemFileSystem().Rename(from, to);
  }
  bool SyncFolder(const std::string& path) override { return platform::SystemFileSystem().SyncFolder(path); }

 private:
  class TMeasuredFile : public platform::TFile {
   public:
    TMeasuredFile(std::unique_ptr<platform::TFile> file, int64_t& longest)
        : FFile(std::move(file)), FLongest(longest) {}
    int64_t ReadAt(int64_t pos, void* buffer, int64_t count) override {
      FLongest = std::max(FLongest, count);
      return FFile->ReadAt(pos, buffer, count);
    }
    bool WriteAt(int64_t pos, const void* buffer, int64_t count) override { return FFile->WriteAt(pos, buffer, count); }
    bool Sync() override { return FFile->Sync(); }
    bool Truncate(int64_t size) override { return FFile->Truncate(size); }
    int64_t Size() override { return FFile->Size(); }
    bool Close() override { return FFile->Close(); }
    bool IsAt(const std::string& path) override { return FFile->IsAt(path); }

   private:
    std::unique_ptr<platform::TFile> FFile;
    int64_t& FLongest;
  };
  std::unique_ptr<platform::TFile> Wrap(const std::string& path, std::unique_ptr<platform::TFile> file) {
    if (!file || path != FMeasured) return file;
    return std::make_unique<TMeasuredFile>(std::move(file), FLongest);
  }
  std::string FMeasured;
  int64_t FLongest = 0;
};

// What a journal states is checked against the file before anything is
// written or read on its account: a header that names no file, a length
// the file's own header does not allow, a record naming bytes no file
// holds. Such a journal is kept aside and the file left as it is.
TEST(Journal, AJournalIsCheckedAgainstTheFileBeforeItIsApplied) {
  TempFolder dir;
  const std::string path = dir.File("checked.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  auto refix = [](std::vector<uint8_t> j) {
    platform::PutU32(j.data() + jf::kHeaderCRCOffset, DVECalcBufferCRC32(0, j.data(), jf::kHeaderCRCOffset));
    return j;
  };
  // A header alone, of either version, with a valid CRC, no identity and a
  // length of the header areas.
  std::vector<uint8_t> bare(jf::kHeaderSize, 0);
  std::copy_n(jf::kSignature, sizeof jf::kSignature, bare.begin());
  platform::PutU32(bare.data() + jf::kVersionOffset, jf::kVersion);
  platform::PutU32(bare.data() + jf::kSaltOffset, 77);
  platform::PutI64(bare.data() + jf::kLengthOffset, 333);
  bare = refix(bare);
  std::vector<uint8_t> bareOfLength = bare;
  platform::PutI64(bareOfLength.data() + jf::kLengthOffset, static_cast<int64_t>(u.before.size()));
  bareOfLength = refix(bareOfLength);
  std::vector<uint8_t> bare1(bare.begin(), bare.begin() + jf::kHeaderSize1);
  platform::PutU32(bare1.data() + jf::kVersionOffset, jf::kVersion1);
  platform::PutU32(bare1.data() + jf::kHeaderCRCOffset1, DVECalcBufferCRC32(0, bare1.data(), jf::kHeaderCRCOffset1));
  // The file's own journal stating the header areas' length, or a length
  // inside a page.
  std::vector<uint8_t> headerOnly = u.journal;
  platform::PutI64(headerOnly.data() + jf::kLengthOffset, 333);
  std::vector<uint8_t> midPage = u.journal;
  platform::PutI64(midPage.data() + jf::kLengthOffset, static_cast<int64_t>(u.before.size()) - 100);
  // A valid record of bytes near the end of the offsets, after the sync.
  std::vector<uint8_t> farOut = u.journal;
  const std::vector<uint8_t> bytes(100, 0x5A);
  const std::vector<uint8_t> far = Record(u.journal, INT64_MAX - 50, bytes);
  farOut.insert(farOut.end(), far.begin(), far.end());
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> journal;
    const char* says;
  };
  const Case cases[] = {
      {"a header with no identity beside a sound file", u.before, bare, "states a length of 333"},
      {"a header with no identity and the file's length", u.before, bareOfLength, "names no file"},
      {"a first version header stating the header areas' length", u.before, bare1, "states a length of 333"},
      {"the file's journal stating the header areas' length", u.halfWritten, refix(headerOnly),
       "states a length of 333"},
      {"the file's journal stating a length inside a page", u.halfWritten, refix(midPage), "states a length of"},
      {"a valid record near the end of the offsets", u.halfWritten, farOut, "bytes no file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWholeFile(path, c.file);
    WriteWholeFile(journal, c.journal);
    try {
      auto pm = OpenDiskStore(path);
      ADD_FAILURE() << "opened";
    } catch (const EDVEException& e) {
      EXPECT_EQ(e.NativeError, 50035);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadWholeFile(path), c.file) << "the file is not touched";
    EXPECT_FALSE(platform::FileExists(journal));
    EXPECT_EQ(ReadWholeFile(journal + ".kept"), c.journal);
    std::remove((journal + ".kept").c_str());
  }

  // A record head after the sync claiming 1 GiB, in a journal that long:
  // no read of it, a torn tail.
  {
    std::vector<uint8_t> claim = u.journal;
    uint8_t head[jf::kRecordHeadSize];
    platform::PutI64(head + jf::kRecordOffsetOffset, 333);
    platform::PutU32(head + jf::kRecordLengthOffset, uint32_t{1} << 30);
    claim.insert(claim.end(), head, head + sizeof head);
    WriteWholeFile(path, u.halfWritten);
    WriteWholeFile(journal, claim);
    ASSERT_EQ(::truncate(journal.c_str(), static_cast<off_t>(claim.size()) + (off_t{1} << 30) + 4), 0);
    TReadMeasuringFileSystem fs(journal);
    {
      platform::TActiveFileSystemScope scope(fs);
      auto pm = OpenDiskStore(path);
    }
    EXPECT_LT(fs.LongestRead(), int64_t{1} << 20);
    EXPECT_EQ(ReadWholeFile(path), u.before);
    EXPECT_FALSE(platform::FileExists(journal));
  }
}

TEST(Journal, ARestoreThatFailsKeepsTheJournal) {
  TempFolder dir;
  const std::string path = dir.File("fails.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  TFaultInjectionFileSystem fs;
  {
    platform::TActiveFileSystemScope scope(fs);
    fs.FailWrite(1, true);
    const std::string journal = TDVEJournal::PathOf(path);
    EXPECT_DVE_ERROR(OpenDiskStore(path), 50035,
                     "Error - cannot restore database file '" + path + "' from journal '" + journal +
                         "': " + platform::Utf16ToUtf8(platform::SystemErrorMessage(EIO)) + " - Native error: 50035");
  }
  EXPECT_EQ(ReadWholeFile(TDVEJournal::PathOf(path)), u.journal);
  auto pm = OpenDiskStore(path);
  pm.reset();
  EXPECT_EQ(ReadWholeFile(path), u.before);
}

TEST(Journal, AJournalAnotherProcessHoldsIsLeftAlone) {
  TempFolder dir;
  const std::string path = dir.File("held.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(journal.c_str(), O_RDWR);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    char byte = locked ? 1 : 0;
    if (::write(ready[1], &byte, 1) != 1) _exit(2);
    if (::read(done[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  {
    // The commit is a live process's own; what the open makes of the file
    // as it is does not matter here.
    try {
      auto pm = OpenDiskStore(path);
    } catch (const EDVEException&) {
      // the half-written file may be refused
    }
  }
  EXPECT_EQ(ReadWholeFile(journal), u.journal);
  EXPECT_EQ(ReadWholeFile(path), u.halfWritten);
  ASSERT_EQ(::write(done[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  { auto pm = OpenDiskStore(path); }
  EXPECT_EQ(ReadWholeFile(path), u.before);
  EXPECT_FALSE(platform::FileExists(journal));
}

TEST(Journal, AReadOnlyOpenRefusesAnUnfinishedCommitAndChangesNothing) {
  TempFolder dir;
  const std::string path = dir.File("ro.adb");
  const Unfinished u = LeaveUnfinishedCommit(path);
  const std::string journal = TDVEJournal::PathOf(path);
  EXPECT_DVE_ERROR(OpenDiskStore(path, false, nullptr, true), 50036,
                   "Error - database file '" + path +
                       "' has an unfinished commit; open it read-write to restore it "
                       "from '" +
                       journal + "' - Native error: 50036");
  EXPECT_EQ(ReadWholeFile(path), u.halfWritten);
  EXPECT_EQ(ReadWholeFile(journal), u.journal);
  // A journal whose commit ended is no unfinished commit.
  { auto pm = OpenDiskStore(path); }
  ASSERT_EQ(ReadWholeFile(path), u.before);
  {
    auto pm = OpenDiskStore(path);
    CommitNewPages(*pm, 'C');
  }
  ASSERT_TRUE(platform::FileExists(journal));
  auto pm = OpenDiskStore(path, false, nullptr, true);
  EXPECT_TRUE(pm->ReadOnly());
}

}  // namespace
}  // namespace dve
