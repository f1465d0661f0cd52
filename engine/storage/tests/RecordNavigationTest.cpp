// The record-navigation contract every record manager keeps: moving from
// the first and last positions and from a record, in physical order, with
// the record's bytes copied out. One suite over the disk, memory and
// temporary back ends, so that one that drifts fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEMemRecordManager.h"
#include "engine/storage/DVETempRecordManager.h"
#include "engine/storage/tests/support/DiskRowsFixture.h"

namespace dve {
namespace {

// Each back end stores rows that carry a tag, reads the tag back from a
// record buffer and says which ids hold no row.
class MemoryBackEnd {
 public:
  static constexpr bool kDeletes = true;
  static constexpr int32_t kSession = 0;
  // A table without rows answers EOF whatever it is asked.
  static TDVEGetRecordResult EmptyAnswer(bool, TDVEGetRecordMode) { return grrEOF; }
  // The current record at an id without row is an error result.
  static constexpr int32_t kGapError = 0;

  std::vector<uint8_t> NewBuffer() const { return std::vector<uint8_t>(kRecordSize); }
  TDVERecordID Insert(uint8_t tag) {
    std::vector<uint8_t> row(kRecordSize, tag);
    TDVERecordID id;
    EXPECT_TRUE(FManager.AddRecord(row.data(), id, kSession));
    return id;
  }
  void Delete(TDVERecordID id) { EXPECT_TRUE(FManager.DeleteRecord(id, kSession)); }
  static int32_t TagOf(const std::vector<uint8_t>& buffer) { return buffer[0]; }
  static bool SameRow(const std::vector<uint8_t>& buffer, uint8_t tag) {
    return buffer == std::vector<uint8_t>(kRecordSize, tag);
  }
  TDVEBaseRecordManager& Manager() { return FManager; }

 private:
  static constexpr int32_t kRecordSize = 8;
  TDVEMemoryRecordManager FManager{nullptr, kRecordSize, 10};
};

class TemporaryBackEnd {
 public:
  static constexpr bool kDeletes = false;
  static constexpr int32_t kSession = 0;
  static TDVEGetRecordResult EmptyAnswer(bool, TDVEGetRecordMode) { return grrEOF; }
  static constexpr int32_t kGapError = 0;

  std::vector<uint8_t> NewBuffer() const { return std::vector<uint8_t>(kRecordSize); }
  TDVERecordID Insert(uint8_t tag) {
    std::vector<uint8_t> row = Row(tag);
    TDVERecordID id;
    EXPECT_TRUE(FManager.AddRecord(row.data(), id, kSession));
    FNext = TDVETemporaryRecordManager::RecordNoOf(id) + 1;
    return id;
  }
  void Delete(TDVERecordID) { ADD_FAILURE() << "temporary rows are not deleted"; }
  static int32_t TagOf(const std::vector<uint8_t>& buffer) { return buffer[0]; }
  static bool SameRow(const std::vector<uint8_t>& buffer, uint8_t tag) { return buffer == Row(tag); }
  // The id just past the last row.
  TDVERecordID PastTheEnd() const { return TDVETemporaryRecordManager::RecordIDOf(FNext); }
  TDVEBaseRecordManager& Manager() { return FManager; }

 private:
  static constexpr int32_t kRecordSize = 12;
  static std::vector<uint8_t> Row(uint8_t tag) {
    std::vector<uint8_t> row(kRecordSize, 0x5A);
    row[0] = tag;
    return row;
  }
  // Four rows per buffer, so that the rows span buffers.
  TDVETemporaryRecordManager FManager{kRecordSize, 10, 4};
  int64_t FNext = 0;
};

class DiskBackEnd {
 public:
  static constexpr bool kDeletes = true;
  static constexpr int32_t kSession = testing::kRowsSession;
  // An empty table answers from either end as one with rows does from its
  // last row or its first: EOF going forward, BOF going back, and no
  // current record.
  static TDVEGetRecordResult EmptyAnswer(bool, TDVEGetRecordMode mode) {
    if (mode == grmCurrent) return grrError;
    return mode == grmNext ? grrEOF : grrBOF;
  }
  // The id's row is looked for and cannot be loaded: the load error.
  static constexpr int32_t kGapError = 10518;

  DiskBackEnd() {
    FRows.Add(u"I", bftSignedInt32);
    FRows.Build();
  }
  std::vector<uint8_t> NewBuffer() const { return FRows.NewRecord(); }
  TDVERecordID Insert(uint8_t tag) {
    std::vector<uint8_t> r = FRows.NewRecord();
    FRows.Set(r, 0, static_cast<int32_t>(tag));
    return FRows.Insert(r);
  }
  void Delete(TDVERecordID id) { EXPECT_TRUE(FRows.rm->DeleteRecord(id, kSession)); }
  int32_t TagOf(const std::vector<uint8_t>& buffer) const {
    int32_t value = -1;
    if (!GetRecordBufferFieldData(0, FRows.defs, &value, buffer.data())) return -1;
    return value;
  }
  bool SameRow(const std::vector<uint8_t>& buffer, uint8_t tag) const { return TagOf(buffer) == tag; }
  TDVEBaseRecordManager& Manager() { return *FRows.rm; }

 private:
  testing::DiskRowsFixture FRows;
};

// Seven rows tagged 1 to 7; a back end that deletes loses the first, the
// third, the fifth and the last, so that deleted ids lie before, between
// and after the rows that remain.
template <class BackEnd>
class RecordNavigation : public ::testing::Test {
 protected:
  struct Row {
    TDVERecordID id;
    uint8_t tag;
  };

  void Fill() {
    std::vector<Row> all;
    for (uint8_t tag = 1; tag <= 7; ++tag) all.push_back({backEnd.Insert(tag), tag});
    for (size_t i = 0; i < all.size(); ++i) {
      if (BackEnd::kDeletes && i % 2 == 0) {
        backEnd.Delete(all[i].id);
        deleted.push_back(all[i].id);
      } else {
        live.push_back(all[i]);
      }
    }
  }
  // Every id that holds no row: the deleted ones, or the one past the end.
  std::vector<TDVERecordID> Gaps() const {
    if constexpr (BackEnd::kDeletes) {
      return deleted;
    } else {
      return {backEnd.PastTheEnd()};
    }
  }

  void Get(bool first, bool last, const TDVERecordID& from, TDVEGetRecordMode mode) {
    nav = TDVENavigationInfo{};
    nav.SessionID = BackEnd::kSession;
    nav.RecordBuffer = buffer.data();
    nav.FirstPosition = first;
    nav.LastPosition = last;
    nav.RecordID = from;
    nav.GetRecordMode = mode;
    backEnd.Manager().GetRecordBuffer(nav);
  }
  // The result is the row expected (or, without one, the result given),
  // and a row read leaves both end positions.
  void ExpectRow(const std::optional<Row>& row, TDVEGetRecordResult otherwise) {
    if (!row) {
      EXPECT_EQ(nav.GetRecordResult, otherwise);
      return;
    }
    ASSERT_EQ(nav.GetRecordResult, grrOK);
    EXPECT_EQ(nav.RecordID, row->id);
    EXPECT_EQ(backEnd.TagOf(buffer), row->tag);
    EXPECT_TRUE(backEnd.SameRow(buffer, row->tag));
    EXPECT_FALSE(nav.FirstPosition);
    EXPECT_FALSE(nav.LastPosition);
  }
  // The tags a walk from one end visits.
  std::vector<int32_t> Walk(bool forward) {
    std::vector<int32_t> tags;
    Get(forward, !forward, {}, forward ? grmNext : grmPrior);
    while (nav.GetRecordResult == grrOK) {
      tags.push_back(backEnd.TagOf(buffer));
      nav.GetRecordMode = forward ? grmNext : grmPrior;
      backEnd.Manager().GetRecordBuffer(nav);
    }
    EXPECT_EQ(nav.GetRecordResult, forward ? grrEOF : grrBOF);
    return tags;
  }

  BackEnd backEnd;
  std::vector<uint8_t> buffer = backEnd.NewBuffer();
  TDVENavigationInfo nav;
  std::vector<Row> live;
  std::vector<TDVERecordID> deleted;
};

using BackEnds = ::testing::Types<DiskBackEnd, MemoryBackEnd, TemporaryBackEnd>;
class BackEndNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<T, DiskBackEnd>) return "Disk";
    if (std::is_same_v<T, MemoryBackEnd>) return "Memory";
    return "Temporary";
  }
};
TYPED_TEST_SUITE(RecordNavigation, BackEnds, BackEndNames);

// The back ends differ on an empty table, each as its own record manager
// is built: prior from the last position is BOF on disk and EOF on the
// others. The table's reads answer EOF for all three (TableSearchTest).
TYPED_TEST(RecordNavigation, AnEmptyTableHasNoRowFromEitherEnd) {
  this->Get(true, false, {}, grmNext);
  EXPECT_EQ(this->nav.GetRecordResult, grrEOF);
  EXPECT_TRUE(this->Walk(true).empty());
  for (bool first : {true, false})
    for (TDVEGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) {
      SCOPED_TRACE(::testing::Message() << "first " << first << " mode " << int(mode));
      this->Get(first, !first, {}, mode);
      EXPECT_EQ(this->nav.GetRecordResult, TypeParam::EmptyAnswer(first, mode));
      EXPECT_EQ(this->nav.FirstPosition, first) << "no row read, the position stays";
      EXPECT_EQ(this->nav.LastPosition, !first);
    }
}

TYPED_TEST(RecordNavigation, FromTheEnds) {
  this->Fill();
  const auto& live = this->live;
  const struct {
    bool first, last;
    TDVEGetRecordMode mode;
    std::optional<typename TestFixture::Row> row;
    TDVEGetRecordResult otherwise;
  } cases[] = {
      {true, false, grmNext, live.front(), grrOK},       {true, false, grmPrior, std::nullopt, grrBOF},
      {true, false, grmCurrent, std::nullopt, grrError}, {false, true, grmNext, std::nullopt, grrEOF},
      {false, true, grmPrior, live.back(), grrOK},       {false, true, grmCurrent, std::nullopt, grrError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << c.first << " last " << c.last << " mode " << int(c.mode));
    this->Get(c.first, c.last, live[1].id, c.mode);
    this->ExpectRow(c.row, c.otherwise);
  }
}

TYPED_TEST(RecordNavigation, FromEveryRow) {
  this->Fill();
  const auto& live = this->live;
  for (size_t i = 0; i < live.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "row " << int(live[i].tag));
    this->Get(false, false, live[i].id, grmCurrent);
    this->ExpectRow(live[i], grrOK);
    this->Get(false, false, live[i].id, grmNext);
    this->ExpectRow(i + 1 < live.size() ? std::optional(live[i + 1]) : std::nullopt, grrEOF);
    this->Get(false, false, live[i].id, grmPrior);
    this->ExpectRow(i > 0 ? std::optional(live[i - 1]) : std::nullopt, grrBOF);
  }
}

TYPED_TEST(RecordNavigation, AnIdWithoutARowIsNoCurrentRecord) {
  this->Fill();
  for (const TDVERecordID& gap : this->Gaps()) {
    SCOPED_TRACE(::testing::Message() << "id " << gap.PageNo << "." << gap.PageItemNo);
    // The disk back end raises its load error where the others answer
    // grrError; none hands out a row. The table's reads answer grrError for
    // all three (TableSearchTest).
    if constexpr (TypeParam::kGapError != 0) {
      EXPECT_DVE_ERROR(this->Get(false, false, gap, grmCurrent), TypeParam::kGapError);
    } else {
      this->Get(false, false, gap, grmCurrent);
      EXPECT_EQ(this->nav.GetRecordResult, grrError);
    }
  }
}

// From a deleted row the walk goes on to the row on either side of it.
TYPED_TEST(RecordNavigation, FromADeletedRowToItsNeighbours) {
  if constexpr (!TypeParam::kDeletes) GTEST_SKIP() << "no deletion";
  this->Fill();
  const auto& live = this->live;
  // Deleted ids lie before, between and after the rows that remain.
  const auto after = [&](size_t gap) -> std::optional<typename TestFixture::Row> {
    return gap < live.size() ? std::optional(live[gap]) : std::nullopt;
  };
  const auto before = [&](size_t gap) -> std::optional<typename TestFixture::Row> {
    return gap > 0 ? std::optional(live[gap - 1]) : std::nullopt;
  };
  for (size_t gap = 0; gap < this->deleted.size(); ++gap) {
    SCOPED_TRACE(::testing::Message() << "deleted id " << gap);
    this->Get(false, false, this->deleted[gap], grmNext);
    this->ExpectRow(after(gap), grrEOF);
    this->Get(false, false, this->deleted[gap], grmPrior);
    this->ExpectRow(before(gap), grrBOF);
  }
}

TYPED_TEST(RecordNavigation, WalksVisitEveryRowInOrderBothWays) {
  this->Fill();
  std::vector<int32_t> tags;
  for (const auto& row : this->live) tags.push_back(row.tag);
  EXPECT_EQ(this->Walk(true), tags);
  std::reverse(tags.begin(), tags.end());
  EXPECT_EQ(this->Walk(false), tags);
}

}  // namespace
}  // namespace dve
