#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/foundation/DVEEncryptionInUse.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVETempRecordManager.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

constexpr int32_t kRecordSize = 12;
constexpr int32_t kRowsPerBuffer = 1000;

// Row n: the little-endian number n, then a fixed pattern.
std::vector<uint8_t> Row(int64_t n) {
  std::vector<uint8_t> row(kRecordSize, 0x5A);
  platform::PutI64(row.data(), n);
  return row;
}

void Append(TDVETemporaryRecordManager& m, int64_t from, int64_t to) {
  for (int64_t n = from; n < to; ++n) {
    std::vector<uint8_t> row = Row(n);
    TDVERecordID id;
    ASSERT_TRUE(m.AddRecord(row.data(), id, 0)) << n;
    ASSERT_EQ(TDVETemporaryRecordManager::RecordNoOf(id), n);
  }
}

void ExpectRows(TDVETemporaryRecordManager& m, int64_t count) {
  ASSERT_EQ(m.GetRecordCount(), count);
  std::vector<uint8_t> row(kRecordSize);
  for (int64_t n = 0; n < count; ++n) {
    ASSERT_TRUE(m.ReadRecord(n, row.data())) << n;
    ASSERT_EQ(row, Row(n)) << n;
    // Read in place: the same bytes for a row in memory, none for a row of
    // the record file.
    const uint8_t* inPlace = m.RowInMemory(n);
    if (n < m.CachedRecordCount()) {
      ASSERT_NE(inPlace, nullptr) << n;
      ASSERT_EQ(0, std::memcmp(inPlace, row.data(), kRecordSize)) << n;
    } else {
      ASSERT_EQ(inPlace, nullptr) << n;
    }
  }
  EXPECT_FALSE(m.ReadRecord(count, row.data()));
  EXPECT_EQ(m.RowInMemory(count), nullptr);
  EXPECT_EQ(m.RowInMemory(-1), nullptr);
}

std::vector<uint8_t> FileBytes(const std::u16string& name) {
  std::ifstream f(DVEWideFileNameToSystem(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Encryption in use for one test; the flag is engine-wide.
struct EncryptionInUse {
  EncryptionInUse() { DVESetEncryptionInUse(true); }
  ~EncryptionInUse() { DVESetEncryptionInUse(false); }
};

// Encryption not in use for one test, whatever the tests before it left
// (opening an encrypted database sets the flag).
struct EncryptionNotInUse {
  EncryptionNotInUse() : FWas(DVEIsEncryptionInUse()) { DVESetEncryptionInUse(false); }
  ~EncryptionNotInUse() { DVESetEncryptionInUse(FWas); }
  EncryptionNotInUse(const EncryptionNotInUse&) = delete;
  EncryptionNotInUse& operator=(const EncryptionNotInUse&) = delete;
  bool FWas;
};

TEST(TemporaryRecordManager, RecordSizeMustBePositive) {
  EXPECT_DVE_ERROR(TDVETemporaryRecordManager(0, 10, 1000), 10124, "Invalid record size = 0 - Native error: 10124");
}

TEST(TemporaryRecordManager, RowsFillBuffersOfAThousand) {
  TDVETemporaryRecordManager m(kRecordSize, 10, kRowsPerBuffer);
  EXPECT_EQ(m.PageSize(), 10 * kRecordSize);
  Append(m, 0, 2500);
  EXPECT_EQ(m.BufferCount(), 3);
  EXPECT_EQ(m.AllocatedRecordCount(), 3000);
  EXPECT_EQ(m.CachedRecordCount(), 2500);
  EXPECT_EQ(m.TempPageRecordCount(), 0);
  EXPECT_TRUE(m.RecordFileName().empty());
  ExpectRows(m, 2500);
  TDVERecordID last = TDVETemporaryRecordManager::RecordIDOf(2499);
  EXPECT_TRUE(m.IsRecordExists(last, 0));
  EXPECT_EQ(m.GetApproximateRecNo(last, 0), 2500);
  TDVERecordID past = TDVETemporaryRecordManager::RecordIDOf(2500);
  EXPECT_FALSE(m.IsRecordExists(past, 0));
  EXPECT_EQ(m.GetApproximateRecNo(past, 0), -1);
}

TEST(TemporaryRecordManager, RowNumbersUseFortyEightBits) {
  const TDVERecordID id = TDVETemporaryRecordManager::RecordIDOf((int64_t{0x1234} << 32) | 0x89ABCDEF);
  EXPECT_EQ(static_cast<uint32_t>(id.PageNo), 0x89ABCDEFu);
  EXPECT_EQ(id.PageItemNo, 0x1234);
  EXPECT_EQ(TDVETemporaryRecordManager::RecordNoOf(id), (int64_t{0x1234} << 32) | 0x89ABCDEF);
}

TEST(TemporaryRecordManager, RowsSpillToTheRecordFileAndStayThere) {
  const EncryptionNotInUse clear;
  // Room for two buffers of rows, one of them taken by the test's own block.
  TDVEMemoryManager limited(2 * kRowsPerBuffer * kRecordSize + 100);
  TDVEMemoryBlock hog(limited, kRowsPerBuffer * kRecordSize);
  std::u16string fileName;
  {
    TDVETemporaryRecordManager m(kRecordSize, 10, kRowsPerBuffer, &limited);
    Append(m, 0, 1500);
    EXPECT_EQ(m.BufferCount(), 1);
    EXPECT_EQ(m.CachedRecordCount(), 1000);
    EXPECT_EQ(m.TempPageRecordCount(), 500);
    fileName = m.RecordFileName();
    ASSERT_FALSE(fileName.empty());
    EXPECT_FALSE(m.RecordFileEncrypted());
    // Memory for a buffer comes back, but once a row is in the file the
    // following rows go there too.
    hog.Free();
    Append(m, 1500, 2200);
    EXPECT_EQ(m.BufferCount(), 1);
    EXPECT_EQ(m.TempPageRecordCount(), 1200);
    ExpectRows(m, 2200);
    // Row n at (n - 1000) times the record size, in the clear.
    const std::vector<uint8_t> bytes = FileBytes(fileName);
    ASSERT_EQ(bytes.size(), 1200u * kRecordSize);
    for (int64_t n : {1000, 1001, 1499, 2199}) {
      const std::vector<uint8_t> row = Row(n);
      EXPECT_EQ(0, std::memcmp(bytes.data() + (n - 1000) * kRecordSize, row.data(), kRecordSize)) << n;
    }
    m.Empty(0);
    EXPECT_FALSE(DVEFileExistsUnicode(fileName)) << "emptying deletes the record file";
    EXPECT_EQ(m.GetRecordCount(), 0);
    Append(m, 0, 10);
    ExpectRows(m, 10);
    EXPECT_TRUE(m.RecordFileName().empty());
  }
  EXPECT_EQ(limited.TotalMemAllocated(), 0);
}

TEST(TemporaryRecordManager, RecordFileIsEncryptedWhileEncryptionIsInUse) {
  TDVEMemoryManager limited(100);  // no buffer fits: every row goes to the file
  EncryptionInUse encrypting;
  TDVETemporaryRecordManager m(kRecordSize, 10, kRowsPerBuffer, &limited);
  // Over two blocks of the encrypted file, so that some reach the disk.
  Append(m, 0, 6000);
  EXPECT_EQ(m.TempPageRecordCount(), 6000);
  EXPECT_TRUE(m.RecordFileEncrypted());
  ExpectRows(m, 6000);
  const std::u16string name = m.RecordFileName();
  ASSERT_FALSE(name.empty());
  std::vector<uint8_t> bytes = FileBytes(name);
  ASSERT_GE(bytes.size(), 2u * 32768);
  // The file holds no row in the clear.
  const std::vector<uint8_t> row = Row(5);
  for (size_t i = 0; i + kRecordSize <= bytes.size(); ++i)
    ASSERT_NE(0, std::memcmp(bytes.data() + i, row.data(), kRecordSize)) << "plain row at " << i;
  m.Empty(0);
  EXPECT_FALSE(DVEFileExistsUnicode(name));
}

// The rows a read order reads, first to last and last to first, with the
// numbers each step lands on.
std::vector<int64_t> ReadInOrder(TDVETemporaryRecordManager& m, bool forward) {
  std::vector<int64_t> seen;
  std::vector<uint8_t> row(kRecordSize);
  TDVENavigationInfo nav;
  nav.RecordBuffer = row.data();
  nav.GetRecordMode = forward ? grmNext : grmPrior;
  nav.FirstPosition = forward;
  nav.LastPosition = !forward;
  for (;;) {
    m.GetRecordBuffer(nav);
    if (nav.GetRecordResult != grrOK) break;
    const int64_t n = TDVETemporaryRecordManager::RecordNoOf(nav.RecordID);
    EXPECT_EQ(row, Row(n)) << n;
    seen.push_back(n);
  }
  EXPECT_EQ(nav.GetRecordResult, forward ? grrEOF : grrBOF);
  return seen;
}

TEST(TemporaryRecordManager, ARowOrderIsReadBothWaysOverBuffersAndTheRecordFile) {
  const EncryptionNotInUse clear;
  // Four rows a buffer, two buffers, the rest in the record file.
  TDVEMemoryManager limited(2 * 4 * kRecordSize + 10);
  TDVETemporaryRecordManager m(kRecordSize, 10, 4, &limited);
  Append(m, 0, 12);
  ASSERT_EQ(m.TempPageRecordCount(), 4);
  const std::vector<int64_t> order = {11, 3, 0, 7, 9, 1, 10, 2, 4, 8, 5, 6};
  m.SetReadOrder(order);
  EXPECT_EQ(ReadInOrder(m, true), order);
  EXPECT_EQ(ReadInOrder(m, false), std::vector<int64_t>(order.rbegin(), order.rend()));
  for (int64_t p = 0; p < 12; ++p) {
    EXPECT_EQ(m.RecordAt(p), order[static_cast<size_t>(p)]);
    EXPECT_EQ(m.PositionOf(order[static_cast<size_t>(p)]), p);
    EXPECT_EQ(m.GetApproximateRecNo(TDVETemporaryRecordManager::RecordIDOf(order[static_cast<size_t>(p)]), 0), p + 1);
  }
  // A number outside the rows stands for itself, so its errors stay.
  EXPECT_EQ(m.PositionOf(12), 12);
  EXPECT_EQ(m.RecordAt(-1), -1);
  // Stepping on from a row follows the order too.
  std::vector<uint8_t> row(kRecordSize);
  TDVENavigationInfo nav;
  nav.RecordBuffer = row.data();
  nav.RecordID = TDVETemporaryRecordManager::RecordIDOf(7);
  nav.GetRecordMode = grmPrior;
  m.GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(TDVETemporaryRecordManager::RecordNoOf(nav.RecordID), 0);
  // Its image holds the rows in that order: loaded back they read so.
  TDVEMemoryStream image;
  m.SaveToStream(image);
  image.SetPosition(0);
  TDVETemporaryRecordManager loaded(kRecordSize, 10, 4);
  loaded.LoadFromStream(image);
  EXPECT_FALSE(loaded.HasReadOrder());
  EXPECT_EQ(loaded.GetRecordCount(), 12);
  for (int64_t p = 0; p < 12; ++p) {
    ASSERT_TRUE(loaded.ReadRecord(p, row.data()));
    EXPECT_EQ(row, Row(order[static_cast<size_t>(p)])) << p;
  }
  // Another order holds at once, from the row read last too.
  const std::vector<int64_t> reversed(order.rbegin(), order.rend());
  m.SetReadOrder(reversed);
  ASSERT_EQ(TDVETemporaryRecordManager::RecordNoOf(nav.RecordID), 0);
  nav.GetRecordMode = grmNext;
  m.GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(TDVETemporaryRecordManager::RecordNoOf(nav.RecordID), 3);
  EXPECT_EQ(ReadInOrder(m, true), reversed);
  // Emptied, the table reads in insertion order again, from a row too.
  m.Empty(0);
  Append(m, 0, 3);
  EXPECT_EQ(ReadInOrder(m, true), (std::vector<int64_t>{0, 1, 2}));
  nav.RecordID = TDVETemporaryRecordManager::RecordIDOf(1);
  m.GetRecordBuffer(nav);
  ASSERT_EQ(nav.GetRecordResult, grrOK);
  EXPECT_EQ(TDVETemporaryRecordManager::RecordNoOf(nav.RecordID), 2);
}

TEST(TemporaryRecordManager, ImageWithSpilledRowsReloads) {
  TDVEMemoryManager limited(2 * 4 * kRecordSize + 10);
  TDVETemporaryRecordManager m(kRecordSize, 10, 4, &limited);
  Append(m, 0, 15);  // 8 rows in two buffers, 7 in the file
  ASSERT_EQ(m.TempPageRecordCount(), 7);
  TDVEMemoryStream s;
  s.Write("x", 1);  // the image need not start at 0
  m.SaveToStream(s);
  const int64_t end = s.Position();
  ASSERT_EQ(end, 1 + 24 + 15 * kRecordSize);
  const uint8_t* b = s.Buffer() + 1;
  EXPECT_EQ(b[0], kRecordSize);
  EXPECT_EQ(b[4], 15);
  EXPECT_EQ(b[12], 10);
  EXPECT_EQ(b[16], 10 * kRecordSize);
  EXPECT_EQ(b[20], 4);
  EXPECT_EQ(0, std::memcmp(b + 24 + 9 * kRecordSize, Row(9).data(), kRecordSize));

  // With plenty of memory every row comes back into buffers.
  s.SetPosition(1);
  TDVETemporaryRecordManager roomy(kRecordSize, 1, 1000);
  roomy.LoadFromStream(s);
  EXPECT_EQ(s.Position(), end);
  EXPECT_EQ(roomy.AllocRecordsBy(), 4) << "the image's buffer size";
  EXPECT_EQ(roomy.BufferCount(), 4);
  EXPECT_EQ(roomy.TempPageRecordCount(), 0);
  ExpectRows(roomy, 15);

  // Short of memory the rest goes to a new record file.
  TDVEMemoryManager tight(4 * kRecordSize + 10);
  s.SetPosition(1);
  TDVETemporaryRecordManager spilled(kRecordSize, 10, 4, &tight);
  spilled.LoadFromStream(s);
  EXPECT_EQ(s.Position(), end);
  EXPECT_EQ(spilled.CachedRecordCount(), 4);
  EXPECT_EQ(spilled.TempPageRecordCount(), 11);
  ExpectRows(spilled, 15);
  Append(spilled, 15, 17);
  ExpectRows(spilled, 17);
}

TEST(TemporaryRecordManager, MalformedImagesAreRefused) {
  auto image = [](int32_t recordSize, int64_t rows, int32_t rowsPerBuffer, int32_t rowBytes) {
    TDVEMemoryStream s;
    auto put = [&](uint64_t v, int n) {
      uint8_t bytes[8];
      platform::PutUN(bytes, n, v);
      s.Write(bytes, n);
    };
    put(static_cast<uint32_t>(recordSize), 4);
    put(static_cast<uint64_t>(rows), 8);
    put(10, 4);
    put(10 * kRecordSize, 4);
    put(static_cast<uint32_t>(rowsPerBuffer), 4);
    std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes), 1);
    if (rowBytes > 0) s.Write(bytes.data(), rowBytes);
    s.SetPosition(0);
    return s.ReleaseBuffer();
  };
  struct Case {
    int32_t recordSize;
    int64_t rows;
    int32_t rowsPerBuffer;
    int32_t rowBytes;
    int32_t code;
  };
  const Case cases[] = {
      {kRecordSize + 1, 1, 4, kRecordSize + 1, 11225},
      {kRecordSize, -1, 4, 0, 11226},
      {kRecordSize, 1, 0, kRecordSize, 11226},
      {kRecordSize, int64_t{1} << 40, 4, 0, 11221},  // refused before any buffer is made
      {kRecordSize, 3, 4, 2 * kRecordSize, 11221},
  };
  for (const Case& c : cases) {
    TDVEMemoryBlock bytes = image(c.recordSize, c.rows, c.rowsPerBuffer, c.rowBytes);
    const int64_t size = 24 + c.rowBytes;
    TDVEMemoryStream s(std::move(bytes), size);
    TDVETemporaryRecordManager m(kRecordSize, 10, 4);
    EXPECT_DVE_ERROR(m.LoadFromStream(s), c.code) << "rows " << c.rows;
  }
  TDVEMemoryStream truncated;
  truncated.Write("\x0c\x00\x00\x00", 4);
  truncated.SetPosition(0);
  TDVETemporaryRecordManager m(kRecordSize, 10, 4);
  EXPECT_DVE_ERROR(m.LoadFromStream(truncated), 11218);
}

}  // namespace
}  // namespace dve
