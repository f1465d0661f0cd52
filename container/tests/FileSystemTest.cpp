// The container's file API and its streams, checked against the file they
// write: a model-based random test, the layouts the format pins, damaged
// pages, passwords and the compressed block format.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ContainerFiles.h"
#include "ExpectCFSError.h"
#include "TempDir.h"
#include "container/CFSLayout.h"
#include "container/CFSUtil.h"
#include "container/ContainerFileSystem.h"
#include "platform/rtl/ByteOrder.h"

namespace cfs {
namespace {

namespace L = layout;
using cfstest::Bytes;
using cfstest::Get;
using cfstest::Put;
using cfstest::ReadFileBytes;
using cfstest::WriteFileBytes;

constexpr int32_t D = 4064;

std::unique_ptr<TContainerFileSystem> Create(const std::string& path, const std::string& password = "") {
  return std::make_unique<TContainerFileSystem>(path, kModeCreate, password, "", "", cfsNone);
}

std::unique_ptr<TContainerFileSystem> Open(const std::string& path, uint16_t mode = 2,
                                           const std::string& password = "") {
  return std::make_unique<TContainerFileSystem>(path, mode, password, "", "", cfsNone);
}

// Compares byte strings without printing megabytes: the first difference.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size() << ", first difference at "
                                       << i;
}

// Pages in use by the maps, the directory and every live file.
int64_t ExpectedPagesInUse(TContainerFileSystem& c) {
  const TContainerFileHeader& h = c.PageFile().FHeader;
  int64_t pages = h.PFSPageCount + 2 * int64_t{h.GAMPageCount} + h.DIRPageCount;
  TDIRManager& dir = c.Directory();
  for (int32_t i = 0; i < dir.ItemCount(); ++i) {
    TDirectoryElement e;
    dir.ReadItem(i, e);
    if (e.IsDeleted || e.IsFolder) continue;
    const int64_t data = (e.FileSize + D - 1) / D;
    pages += data + (data + 1015) / 1016;
    if (data == 0 && e.FirstMapPageNo != -1) pages += 1;
  }
  return pages;
}

int64_t PagesInUse(TContainerFileSystem& c) {
  int64_t n = 0;
  for (int32_t p = 1; p < c.PageFile().FHeader.TOTALPageCount; ++p) n += c.FreeSpace().IsPageFree(p) ? 0 : 1;
  return n;
}

class FileSystemTest : public ::testing::Test {
 protected:
  cfstest::TempDir dir;
  std::string C() const { return dir / "c.cfs"; }
};

// ---------------------------------------------------------------- model

TEST_F(FileSystemTest, RandomOperationsAgainstAModel) {
  std::mt19937 rng(20160430);
  std::map<std::string, std::string> model;
  auto cfs = Create(C());
  // Root files and files in folders (made when first needed).
  const std::vector<std::string> names{
      "a.jpg", "B.JPG", "c", "photo 1.jpg", "long name with spaces.png", "\\sub\\z", "\\sub\\deep\\y.jpg"};
  ASSERT_TRUE(cfs->ForceDirectories("\\sub\\deep"));
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto size = [&]() -> size_t {
    switch (pick(6)) {
      case 0:
        return 0;
      case 1:
        return pick(20);
      case 2:
        return D - 2 + pick(5);
      case 3:
        return pick(3 * 1024 * 1024);
      default:
        return pick(40000);
    }
  };
  auto check = [&](int step) {
    SCOPED_TRACE("step " + std::to_string(step));
    for (const auto& [name, data] : model) {
      ASSERT_TRUE(cfs->FileExists(name)) << name;
      ASSERT_TRUE(SameBytes(Get(*cfs, name), data)) << name;
    }
    int listed = 0, inRoot = 0;
    TSearchRec f;
    for (int32_t r = cfs->FindFirst("\\*.*", faAnyFile & ~faDirectory, f); r == 0; r = cfs->FindNext(f)) {
      ++listed;
      ASSERT_TRUE(model.count(f.Name)) << f.Name;
      ASSERT_EQ(f.Size, static_cast<int64_t>(model[f.Name].size()));
    }
    cfs->FindClose(f);
    for (const auto& entry : model) inRoot += entry.first.find('\\') == std::string::npos ? 1 : 0;
    ASSERT_EQ(listed, inRoot);
    ASSERT_EQ(PagesInUse(*cfs), ExpectedPagesInUse(*cfs));
  };
  for (int step = 0; step < 160; ++step) {
    const std::string name = names[pick(names.size())];
    const bool exists = model.count(name) > 0;
    switch (pick(7)) {
      case 0: {  // create (replacing)
        const std::string data = Bytes(size(), rng());
        Put(*cfs, name, data);
        model[name] = data;
        break;
      }
      case 1:
      case 2: {  // write somewhere, maybe past the end
        if (!exists) break;
        std::string& data = model[name];
        const size_t pos = pick(data.size() + 9000);
        const std::string piece = Bytes(1 + pick(pick(2) ? 30000 : 300), rng());
        const int32_t h = cfs->FileOpen(name, kOpenReadWrite, "", "", "");
        ASSERT_GE(h, 0);
        ASSERT_EQ(cfs->FileSeek(h, static_cast<int64_t>(pos), 0), static_cast<int64_t>(pos));
        ASSERT_EQ(cfs->FileWrite(h, piece.data(), static_cast<int32_t>(piece.size())),
                  static_cast<int32_t>(piece.size()));
        cfs->FileClose(h);
        if (data.size() < pos + piece.size()) data.resize(pos + piece.size(), '\0');
        data.replace(pos, piece.size(), piece);
        break;
      }
      case 3: {  // truncate or extend
        if (!exists) break;
        std::string& data = model[name];
        const size_t to = pick(2) ? pick(data.size() + 1) : data.size() + pick(10000);
        const int32_t h = cfs->FileOpen(name, kOpenReadWrite, "", "", "");
        ASSERT_EQ(cfs->FileSetSize(h, static_cast<int64_t>(to)), static_cast<int64_t>(to));
        cfs->FileClose(h);
        data.resize(to, '\0');
        break;
      }
      case 4: {  // rename
        const std::string to = names[pick(names.size())];
        if (!exists || model.count(to)) break;
        ASSERT_TRUE(cfs->RenameFile(name, to));
        model[to] = model[name];
        model.erase(name);
        break;
      }
      case 5:  // delete
        EXPECT_EQ(cfs->DeleteFile(name), exists);
        model.erase(name);
        break;
      default:  // reopen
        cfs.reset();
        cfs = Open(C());
        break;
    }
    check(step);
    if (HasFatalFailure()) return;
  }
  // Everything goes: the free space comes back to the maps.
  for (const auto& entry : model) ASSERT_TRUE(cfs->DeleteFile(entry.first));
  EXPECT_EQ(PagesInUse(*cfs), ExpectedPagesInUse(*cfs));
  cfs.reset();
  cfs = Open(C());
  EXPECT_EQ(PagesInUse(*cfs), ExpectedPagesInUse(*cfs));
}

// ---------------------------------------------------------------- layouts

TEST_F(FileSystemTest, LayoutOfNewAndFirstFiles) {
  {
    auto c = Create(C());
    EXPECT_EQ(c->DiskSize(), 256);
  }
  EXPECT_EQ(ReadFileBytes(C()).size(), 536u);
  auto c = Open(C());
  Put(*c, "ten", Bytes(10000, 1));
  TDirectoryElement e;
  c->Directory().ReadItem(c->Directory().FindByName("ten"), e);
  TIntegerArray* maps;
  TIntegerArray* data;
  c->PageMaps().GetMaps(e, maps, data);
  EXPECT_EQ(maps->ItemCount(), 1);
  EXPECT_EQ(data->ItemCount(), 3);
  // Page 4 is the directory page, the map page and the data pages follow.
  EXPECT_EQ(c->Directory().DIRPageMap().Items, std::vector<int32_t>{4});
  EXPECT_EQ((*maps)[0], 5);
  EXPECT_EQ(data->Items, (std::vector<int32_t>{6, 7, 8}));
  EXPECT_EQ(c->PageFile().FHeader.TOTALPageCount, 9);
}

TEST_F(FileSystemTest, ReadWriteSeekEdges) {
  auto c = Create(C());
  Put(*c, "f", Bytes(100, 2));
  const int32_t h = c->FileOpen("f", kOpenReadWrite, "", "", "");
  char buf[16];
  EXPECT_EQ(c->FileSeek(h, -1, 2), 99);
  EXPECT_EQ(c->FileSeek(h, 0, 2), 100);
  EXPECT_EQ(c->FileRead(h, buf, 10), 0);
  c->FileSeek(h, 97, 0);
  EXPECT_EQ(c->FileRead(h, buf, 10), 3);
  EXPECT_EQ(c->FileSeek(h, -1, 0), -1);  // no position before the start
  c->FileSeek(h, 5, 0);
  EXPECT_EQ(c->FileWrite(h, "0123456789", 10), 10);
  std::string want = Bytes(100, 2);
  want.replace(5, 10, "0123456789");
  c->FileClose(h);
  EXPECT_TRUE(SameBytes(Get(*c, "f"), want));

  // Handles count up and are not given out again.
  const int32_t a = c->FileOpen("f", kOpenRead, "", "", "");
  const int32_t b = c->FileOpen("f", kOpenRead, "", "", "");
  EXPECT_EQ(b, a + 1);
  c->FileClose(a);
  EXPECT_EQ(c->FileOpen("f", kOpenRead, "", "", ""), b + 1);
  EXPECT_EQ(c->FileSetSize(9999, 1), kErrUnknownHandle);
  EXPECT_EQ(c->FileRead(9999, buf, 1), 0);
}

TEST_F(FileSystemTest, FilesByName) {
  auto c = Create(C());
  Put(*c, "f.jpg", "abc");
  EXPECT_EQ(c->FileGetAttr("missing"), 0);
  EXPECT_EQ(c->FileSetAttr("missing", 1), -1);
  EXPECT_EQ(c->FileAge("missing"), -1);
  EXPECT_EQ(c->FileSetAttr("f.jpg", faArchive), 0);
  EXPECT_EQ(c->FileGetAttr("F.JPG"), faArchive);
  EXPECT_GT(c->FileAge("f.jpg"), 0);
  const int32_t h = c->FileOpen("f.jpg", kOpenRead, "", "", "");
  EXPECT_FALSE(c->DeleteFile("f.jpg"));
  EXPECT_TRUE(c->FileExists("f.jpg"));
  c->FileClose(h);
  EXPECT_TRUE(c->DeleteFile("f.jpg"));
  EXPECT_FALSE(c->FileExists("f.jpg"));
  ASSERT_TRUE(c->CreateDir("folder"));
  EXPECT_FALSE(c->DeleteFile("folder"));  // folders go with RemoveDir
  EXPECT_TRUE(c->IsFolderEmpty("folder"));
}

TEST_F(FileSystemTest, CopyFileReportsProgressByPiece) {
  auto c = Create(C());
  const std::string data = Bytes(250000, 3);
  Put(*c, "src", data);
  std::vector<double> seen;
  c->OnFileProgress = [&](void*, double p, const std::string&) { seen.push_back(p); };
  ASSERT_TRUE(c->CopyFile("src", "dst", ""));
  EXPECT_TRUE(SameBytes(Get(*c, "dst"), data));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], 0);
  EXPECT_NEAR(seen[1], 102400.0 / 250000 * 100, 1e-9);
  EXPECT_EQ(seen.back(), 100);
  ASSERT_TRUE(c->MoveFile("dst", "moved", ""));
  EXPECT_FALSE(c->FileExists("dst"));
  EXPECT_TRUE(SameBytes(Get(*c, "moved"), data));
}

TEST_F(FileSystemTest, FreeingTheTailShrinksTheHostFile) {
  auto c = Create(C());
  Put(*c, "small", "s");
  const int64_t before = c->DiskSize();
  Put(*c, "big", Bytes(3 * 1024 * 1024, 20));
  EXPECT_GT(c->DiskSize(), before + 3 * 1024 * 1024);
  const int64_t freeBefore = c->DiskFree();
  ASSERT_TRUE(c->DeleteFile("big"));
  EXPECT_LE(c->DiskSize(), before);
  EXPECT_GT(c->DiskFree(), freeBefore + 3 * 1000 * 1000);
  // The pages past the cut come back when they are needed again.
  Put(*c, "again", Bytes(100000, 21));
  c.reset();
  c = Open(C());
  EXPECT_TRUE(SameBytes(Get(*c, "again"), Bytes(100000, 21)));
  EXPECT_EQ(Get(*c, "small"), "s");
}

TEST_F(FileSystemTest, ContainersHeldInMemory) {
  {
    TContainerFileSystem m(C(), kModeCreate, true, "", "", "", cfsNone, 4096, 8, -1);
    Put(m, "f", Bytes(50000, 22));
    EXPECT_FALSE(cfstest::Exists(C()));
    m.SetInMemory(false);  // written out as it is
    EXPECT_TRUE(cfstest::Exists(C()));
  }
  // Creating "in memory" over an existing file opens it instead.
  TContainerFileSystem m(C(), kModeCreate, true, "", "", "", cfsNone, 4096, 8, -1);
  EXPECT_TRUE(SameBytes(Get(m, "f"), Bytes(50000, 22)));
  Put(m, "g", "only in memory");
  auto disk = Open(C(), 0);
  EXPECT_FALSE(disk->FileExists("g"));
}

// Containers of version 2.601 and older keep absolute block positions.
TEST_F(FileSystemTest, CompressedBlocksInAbsoluteMode) {
  {
    auto c = Create(C());
    c->PageFile().FHeader.Version = 2.5f;
    c->PageFile().SaveSFHeader();
  }
  auto c = Open(C());
  EXPECT_FALSE(c->IsCFSRelativeOffsets());
  const std::string data = Bytes(700000, 23);
  {
    TCFSAdvancedFileStream s(c.get(), "z", kModeCreate, "", "", "", zlibFastest);
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.Blocks().Items[0].nextHeaderNo, static_cast<uint32_t>(s.Blocks().Positions[1]));
    EXPECT_EQ(s.Blocks().Positions[1], 128 + 16 + int64_t{s.Blocks().Items[0].packedSize});
  }
  c.reset();
  c = Open(C());
  TCFSFileStream s(c.get(), "z", 0, "", "", "", cfsNone);
  platform::TMemoryStream out;
  s.SaveToStream(out);
  EXPECT_TRUE(SameBytes(std::string(out.Bytes().begin(), out.Bytes().end()), data));
}

// The stored float is compared exactly: 2.601f lies just above 2.601. An
// image loaded over a container takes the mode of the image's header.
TEST_F(FileSystemTest, BlockPositionModeFollowsTheStoredVersion) {
  const struct {
    float version;
    bool relative;
  } cases[] = {{2.5f, false}, {2.6f, false}, {2.601f, true}, {9.0f, true}};
  auto newest = Create(dir / "newest.cfs");
  for (const auto& t : cases) {
    SCOPED_TRACE(t.version);
    {
      auto c = Create(C());
      c->PageFile().FHeader.Version = t.version;
      c->PageFile().SaveSFHeader();
    }
    auto c = Open(C());
    EXPECT_EQ(c->IsCFSRelativeOffsets(), t.relative);
    platform::TMemoryStream image;
    c->SaveToStream(image);
    image.SetPosition(0);
    newest->LoadFromStream(image);
    EXPECT_EQ(newest->IsCFSRelativeOffsets(), t.relative);
  }
}

// ---------------------------------------------------------------- damage

TEST_F(FileSystemTest, FlippedDataByteIsAChecksumError) {
  {
    auto c = Create(C());
    Put(*c, "f", Bytes(10000, 4));
  }
  std::string bytes = ReadFileBytes(C());
  bytes[static_cast<size_t>(L::kPartHeaderSize + 7 * 4096 + 32 + 17)] ^= 0x20;  // second data page
  WriteFileBytes(C(), bytes);
  auto c = Open(C(), 0);
  const int32_t h = c->FileOpen("f", kOpenRead, "", "", "");
  std::string out(10000, '\0');
  EXPECT_EQ(c->FileRead(h, out.data(), 10000), D);
  EXPECT_EQ(c->LastError(), kErrPageChecksum);
}

// A map entry that names another file's map page must not make a write
// overwrite that page.
TEST_F(FileSystemTest, DamagedMapCannotOverwriteAnotherFile) {
  int32_t victimMap = 0, mapPage = 0;
  {
    auto c = Create(C());
    Put(*c, "a", Bytes(10000, 5));
    Put(*c, "victim", Bytes(5000, 6));
    TDirectoryElement a, v;
    c->Directory().ReadItem(c->Directory().FindByName("a"), a);
    c->Directory().ReadItem(c->Directory().FindByName("victim"), v);
    mapPage = a.FirstMapPageNo;
    victimMap = v.FirstMapPageNo;
  }
  std::string bytes = ReadFileBytes(C());
  auto* d = reinterpret_cast<uint8_t*>(bytes.data()) + L::kPartHeaderSize + int64_t{mapPage} * 4096 + 32;
  platform::PutI32(d + 4, victimMap);
  platform::PutU32(d - 32 + L::kPgCRC, CalcCRC(d, 4064, 0));
  WriteFileBytes(C(), bytes);
  auto c = Open(C());
  const int32_t h = c->FileOpen("a", kOpenReadWrite, "", "", "");
  const std::string page(D, 'x');
  c->FileSeek(h, D, 0);
  EXPECT_EQ(c->FileWrite(h, page.data(), D), 0);
  // Refused before any page is read: the victim's map page has two claims.
  EXPECT_EQ(c->LastError(), kErrPageOwner);
  c->FileClose(h);
  EXPECT_TRUE(SameBytes(Get(*c, "victim"), Bytes(5000, 6)));
}

// Seeded damage of every kind a stored byte can suffer, with the page
// checksum made to match again so that the damage reaches the directory
// and the maps: opening, listing, reading, checking and deleting may fail
// with an error, never crash or loop.
TEST_F(FileSystemTest, DamagedContainersFailCleanly) {
  {
    auto c = Create(C());
    ASSERT_TRUE(c->ForceDirectories("\\sub"));
    int seed = 0;
    for (const size_t size : {0, 5, 4064, 4065, 10000, 45000})
      Put(*c, "\\f" + std::to_string(seed++), Bytes(size, static_cast<uint32_t>(size)));
    Put(*c, "\\sub\\g", Bytes(3000, 9));
    ASSERT_TRUE(c->DeleteFile("\\f1"));
  }
  const std::string good = ReadFileBytes(C());
  const auto pages = static_cast<int32_t>((good.size() - L::kPartHeaderSize) / 4096);
  std::mt19937 rng(11);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = good;
    auto* file = reinterpret_cast<uint8_t*>(bytes.data());
    const int32_t page = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(pages - 1));
    uint8_t* head = file + L::kPartHeaderSize + int64_t{page} * 4096;
    switch (rng() % 4) {
      case 0:  // any byte
        file[rng() % bytes.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // a cut file
        bytes.resize(rng() % bytes.size());
        break;
      case 2:  // a page header field (the checksum covers the data only)
        head[rng() % 12] = static_cast<uint8_t>(rng());
        break;
      default: {  // a number in the data, checksum fixed
        static const int32_t values[] = {0, 1, 2, 3, 4, 5, 6, -1, -2, 1 << 30, INT32_MIN, INT32_MAX};
        platform::PutI32(head + 32 + 4 * (rng() % 140), values[rng() % std::size(values)]);
        platform::PutU32(head + L::kPgCRC, CalcCRC(head + 32, 4064, 0));
      }
    }
    WriteFileBytes(C(), bytes);
    SCOPED_TRACE(round);
    try {
      auto c = Open(C(), 2);
      std::vector<std::string> names;
      TSearchRec f;
      for (const char* folder : {"\\", "\\sub\\"})
        for (int32_t r = c->FindFirst(std::string(folder) + "*.*", faAnyFile, f); r == 0; r = c->FindNext(f))
          if (names.size() < 100) names.push_back(folder + f.Name);
      c->FindClose(f);
      std::vector<std::string> problems;
      std::vector<int32_t> owned;
      for (int32_t i = 0; i < c->Directory().ItemCount(); ++i) c->CheckFile(i, problems, owned);
      for (const std::string& name : names) {
        try {
          (void)Get(*c, name);
          c->DeleteFile(name);
        } catch (const platform::Exception&) {
        }
      }
      const std::string data = Bytes(9000, 1);
      const int32_t h = c->FileOpen("\\new", kOpenCreate, "", "", "");
      if (h >= 0) c->FileWrite(h, data.data(), static_cast<int32_t>(data.size()));
      c->FileClose(h);
    } catch (const platform::Exception&) {
    }
  }
}

// ---------------------------------------------------------------- passwords

TEST_F(FileSystemTest, ContainerPassword) {
  {
    auto c = Create(C(), "pw");
    EXPECT_TRUE(c->Encrypted());
    Put(*c, "f", Bytes(9000, 7));
  }
  EXPECT_EQ(ReadFileBytes(C()).find(Bytes(9000, 7).substr(0, 64)), std::string::npos);  // enciphered on disk
  EXPECT_CFS_ERROR(Open(C(), 2, "wrong"),
                   "TContainerFileSystem.Create - invalid password specified, file name = \"" + C() + "\"");
  EXPECT_CFS_ERROR(Open(C(), 0, ""),
                   "TContainerFileSystem.Create - invalid password specified, file name = \"" + C() + "\"");
  auto c = Open(C(), 2, "pw");
  EXPECT_TRUE(SameBytes(Get(*c, "f"), Bytes(9000, 7)));
  EXPECT_EQ(c->Password(), "pw");

  auto none = std::make_unique<TContainerFileSystem>(dir / "none.cfs", kModeCreate, "", "", "", cfsNone);
  EXPECT_FALSE(none->Encrypted());
  none.reset();
  auto reopened = Open(dir / "none.cfs", 2, "anything");
  EXPECT_FALSE(reopened->Encrypted());
  EXPECT_EQ(reopened->Password(), "");
}

TEST_F(FileSystemTest, FilePasswordAndBoundedPrompt) {
  auto c = Create(C());
  Put(*c, "secret", "hidden text", "filepw");
  EXPECT_TRUE(c->IsFileEncrypted("secret"));
  EXPECT_TRUE(c->IsPasswordValid("secret", "filepw"));
  EXPECT_FALSE(c->IsPasswordValid("secret", "nope"));
  int asked = 0;
  c->OnPassword = [&](void*, const std::string&, std::string& pw, bool&) {
    ++asked;
    pw = "still wrong";
  };
  EXPECT_EQ(c->FileOpen("secret", kOpenRead, "bad", "", ""), kErrNoValidPassword);
  EXPECT_EQ(asked, kMaxPasswordPrompts);
  c->OnPassword = nullptr;  // no handler: nobody to ask, the file is skipped
  EXPECT_EQ(c->FileOpen("secret", kOpenRead, "bad", "", ""), kErrNoValidPassword);
  EXPECT_TRUE(SameBytes(Get(*c, "secret", "filepw"), "hidden text"));
}

// ---------------------------------------------------------------- streams

TEST_F(FileSystemTest, FileStreamModes) {
  auto c = Create(C());
  {
    TCFSFileStream w(c.get(), "s", kModeCreate, "", "", "", cfsNone);
    w.WriteBuffer("hello", 5);
  }
  TCFSFileStream r(c.get(), "s", 0, "", "", "", cfsNone);
  char buf[8] = {};
  r.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_CFS_ERROR(r.Write("x", 1), "TCFSFileStream.Write - file is in read only mode.");
  EXPECT_CFS_ERROR(r.SetSize(1), "TCFSFileStream.SetSize - file is in read only mode.");
  platform::TMemoryStream m;
  EXPECT_CFS_ERROR(r.LoadFromStream(m), "TCFSFileStream.LoadFromStream - file is in read only mode.");
  r.SetCompressionLevel(zlibMax);  // nothing for a read-only stream
  EXPECT_EQ(r.CompressionLevel(), cfsNone);
  EXPECT_CFS_ERROR(TCFSFileStream(c.get(), "missing", 0, "", "", "", cfsNone),
                   "TCFSAdvancedFileStream.Create - error creating user file stream, fileName = \"missing\".");
}

TEST_F(FileSystemTest, CompressedBlocksInRelativeMode) {
  auto c = Create(C());
  const std::string data = Bytes(1000000, 8).substr(0, 300000) + std::string(700000, 'a');
  {
    TCFSAdvancedFileStream s(c.get(), "z", kModeCreate, "", "", "", zlibFastest);
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    ASSERT_EQ(s.BlockCount(), 2);
    EXPECT_EQ(s.Blocks().Items[0].trueSize, 524288u);
    EXPECT_EQ(s.Blocks().Items[1].trueSize, 475712u);
    EXPECT_EQ(s.Blocks().Positions[1], 128 + 16 + int64_t{s.Blocks().Items[0].packedSize});
  }
  TCFSAdvancedFileStream s(c.get(), "z", 2, "", "", "", cfsNone);
  EXPECT_EQ(s.CompressionLevel(), zlibFastest);  // the file's own header decides
  EXPECT_EQ(s.Size(), 1000000);
  std::string ten(10, '\0');
  s.Seek(524286, platform::soBeginning);
  s.ReadBuffer(ten.data(), 10);
  EXPECT_EQ(ten, data.substr(524286, 10));

  // Growing block 0 moves block 1 behind it; shrinking it leaves block 1.
  const int64_t block1 = s.Blocks().Positions[1];
  const std::string noise = Bytes(200000, 9);
  s.Seek(300000, platform::soBeginning);
  s.WriteBuffer(noise.data(), static_cast<int32_t>(noise.size()));
  EXPECT_GT(s.Blocks().Positions[1], block1);
  const int64_t moved = s.Blocks().Positions[1];
  const std::string flat(200000, 'a');
  s.Seek(300000, platform::soBeginning);
  s.WriteBuffer(flat.data(), static_cast<int32_t>(flat.size()));
  EXPECT_EQ(s.Blocks().Positions[1], moved);
  std::string all(1000000, '\0');
  s.Seek(0, platform::soBeginning);
  s.ReadBuffer(all.data(), 1000000);
  EXPECT_TRUE(SameBytes(all, data));

  s.SetSize(600000);
  ASSERT_EQ(s.BlockCount(), 2);
  EXPECT_EQ(s.Blocks().Items[1].trueSize, 75712u);
  s.SetSize(524288);
  EXPECT_EQ(s.BlockCount(), 1);
  std::string head(524288, '\0');
  s.Seek(0, platform::soBeginning);
  s.ReadBuffer(head.data(), 524288);
  EXPECT_TRUE(SameBytes(head, data.substr(0, 524288)));
}

TEST_F(FileSystemTest, RawFilesAndTheDefaultLevel) {
  auto c = Create(C());
  Put(*c, "small", Bytes(100, 10));
  {
    TCFSAdvancedFileStream s(c.get(), "small", 2, "", "", "", zlibNormal);
    EXPECT_EQ(s.CompressionLevel(), cfsNone);
    EXPECT_EQ(s.Size(), 100);
  }
  c->SetDefaultCompressionLevel(bzipMax);
  TCFSFileStream s(c.get(), "big", kModeCreate, "", "", "", cfsNone);
  EXPECT_EQ(s.CompressionLevel(), bzipMax);
  const std::string data = Bytes(2000000, 11);
  s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  EXPECT_EQ(s.Size(), 2000000);
  platform::TMemoryStream out;
  s.SaveToStream(out);
  EXPECT_TRUE(SameBytes(std::string(out.Bytes().begin(), out.Bytes().end()), data));
}

TEST_F(FileSystemTest, ChangingTheLevelKeepsHeaderAttributesAndContent) {
  auto c = Create(C());
  const std::string data = Bytes(300000, 12) + std::string(300000, 'q');
  {
    TCFSFileStream s(c.get(), "f", kModeCreate, "fp", "", "", cfsNone);
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
  }
  c->FileSetAttr("f", faArchive | faReadOnly);
  TPasswordHeaderBytes before{};
  ASSERT_TRUE(c->GetPasswordHeader("f", before));
  {
    TCFSFileStream s(c.get(), "f", 2, "fp", "", "", cfsNone);
    s.SetCompressionLevel(zlibMax);
    EXPECT_EQ(s.CompressionLevel(), zlibMax);
    EXPECT_LT(s.PackedSize(), 600000);
  }
  TPasswordHeaderBytes after{};
  ASSERT_TRUE(c->GetPasswordHeader("f", after));
  EXPECT_EQ(before, after);
  EXPECT_EQ(c->FileGetAttr("f"), static_cast<int32_t>(faArchive | faReadOnly));
  EXPECT_FALSE(c->FileExists("f.bak"));
  TCFSFileStream s(c.get(), "f", 0, "fp", "", "", cfsNone);
  platform::TMemoryStream out;
  s.SaveToStream(out);
  EXPECT_TRUE(SameBytes(std::string(out.Bytes().begin(), out.Bytes().end()), data));
}

// Save and load keep both streams' positions (a load cuts this stream's to
// its new size), write at the other stream's position, and report progress
// from 0 to 100.
TEST_F(FileSystemTest, StreamCopiesKeepPositionsAndReportProgress) {
  auto c = Create(C());
  const std::string data = Bytes(2500000, 31);
  const std::string small = Bytes(1000, 32);
  auto check = [&](auto& s) {
    std::vector<double> seen;
    s.OnProgress = [&](void*, double p) { seen.push_back(p); };
    s.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    s.SetPosition(2000000);
    platform::TMemoryStream out;
    out.WriteBuffer("ab", 2);
    s.SaveToStream(out);
    EXPECT_EQ(s.Position(), 2000000);
    EXPECT_EQ(out.Position(), 2);
    EXPECT_TRUE(SameBytes(std::string(out.Bytes().begin(), out.Bytes().end()), "ab" + data));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);

    seen.clear();
    platform::TMemoryStream in;
    in.WriteBuffer(small.data(), static_cast<int32_t>(small.size()));
    in.SetPosition(500);
    s.LoadFromStream(in);
    EXPECT_EQ(s.Size(), 1000);
    EXPECT_EQ(s.Position(), 1000);
    EXPECT_EQ(in.Position(), 500);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    s.OnProgress = nullptr;
    std::string back(small.size(), '\0');
    s.SetPosition(0);
    s.ReadBuffer(back.data(), static_cast<int32_t>(back.size()));
    EXPECT_TRUE(SameBytes(back, small));
  };
  {
    SCOPED_TRACE("user stream");
    TCFSUserFileStream s(c.get(), "u", kModeCreate, "", "", "");
    check(s);
  }
  {
    SCOPED_TRACE("advanced stream");
    TCFSAdvancedFileStream s(c.get(), "a", kModeCreate, "", "", "", zlibFastest);
    check(s);
  }
}

TEST_F(FileSystemTest, WholeContainerImages) {
  auto c = Create(C());
  Put(*c, "f", Bytes(12345, 13));
  platform::TMemoryStream image;
  c->SaveToStream(image);
  Put(*c, "f", "changed");
  c->LoadFromStream(image);
  EXPECT_TRUE(SameBytes(Get(*c, "f"), Bytes(12345, 13)));
  auto ro = Open(dir / "ro.cfs", kModeCreate);
  ro.reset();
  ro = Open(dir / "ro.cfs", 0);
  EXPECT_CFS_ERROR(ro->LoadFromStream(image), "TContainerFileSystem.LoadFromStream - file is in read only mode!");
}

}  // namespace
}  // namespace cfs
