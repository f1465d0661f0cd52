// The table layer's search and navigation over the memory, disk and
// temporary back ends: every FindRecord answer and every record bitmap
// against a brute-force evaluation of the same conditions over all records,
// the merge table of key conditions, the choice of the range, the order of
// a search through one index answered in another, and the cursor's
// positioning by Locate, FindKey, record numbers and its kept bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/tests/support/FakeTableLayer.h"
#include "engine/storage/tests/support/SearchTables.h"
#include "engine/storage/tests/support/TestExpression.h"

namespace dve {
namespace {

using testing::TestComparison;
using testing::TestExpression;
using testing::TestOp;

// K integer, S string[8], D integer, A integer, B integer, O integer.
enum { fK, fS, fD, fA, fB, fO };

// The definition stays in defs and the returned pointer only borrows it. Integer types leave size
// at 0; the string field passes its length.
TDVEFieldDef* AddField(TDVEFieldDefs& defs, const std::u16string& name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// An entry written as just {u"K"} means ascending and case-sensitive, because the two flags
// default to false.
struct Column {
  const char16_t* field;
  bool descending = false;
  bool caseInsensitive = false;
};

// No ObjectID is assigned here. A test that addresses indexes by number must read it back through
// Index() or set it itself before the definitions are handed to an index manager.
void AddIndex(TDVEIndexDefs& defs, const std::u16string& name, std::initializer_list<Column> columns,
              bool unique = false) {
  TDVEIndexDef* d = defs.AddCreated();
  d->SetName(name);
  d->Unique = unique;
  // The count comes first because the loop fills columns that must already exist:
  // GetIndexColumn(i) is called for 0 up to columns.size() - 1.
  d->SetColumnCount(static_cast<int32_t>(columns.size()));
  int32_t i = 0;
  for (const Column& c : columns) {
    TDVEIndexColumn& col = d->GetIndexColumn(i++);
    col.SetFieldName(c.field);
    col.Descending = c.descending;
    col.CaseInsensitive = c.caseInsensitive;
  }
}

// One record of the model: its id and its buffer.
struct Stored {
  // The row is the record as it was inserted. Later changes made through a cursor's buffers do not
  // reach it, so the model keeps the old values.
  TDVERecordID id;
  std::vector<uint8_t> row;
};

// The fixture keeps a model (stored) beside the table (be). Tests insert through Insert so both
// hold the same records, search the table, and compute the expected answer from the model. BackEnd
// supplies the table, its cursor, the session and the commit.
template <class BackEnd>
class TableSearch : public ::testing::Test {
 public:
  // The table of every test: ByK (K), ByS (S, without case), ByD (D
  // descending), ByAB (A, then B descending), ByO (O).
  void Create() {
    TDVEFieldDefs fields;
    // These six calls must stay in the order of the enum fK to fO, because rows, comparisons and
    // lookups address the fields by those numbers.
    AddField(fields, u"K", aftInteger);
    AddField(fields, u"S", aftString, 8);
    AddField(fields, u"D", aftInteger);
    AddField(fields, u"A", aftInteger);
    AddField(fields, u"B", aftInteger);
    AddField(fields, u"O", aftInteger);
    TDVEIndexDefs indexes;
    AddIndex(indexes, u"ByK", {{u"K"}});
    AddIndex(indexes, u"ByS", {{u"S", false, true}});
    AddIndex(indexes, u"ByD", {{u"D", true}});
    AddIndex(indexes, u"ByAB", {{u"A"}, {u"B", true}});
    AddIndex(indexes, u"ByO", {{u"O"}});
    be.Create(fields, indexes);
    // The larger of the two sizes is taken, so the buffer is long enough whether the cursor's or
    // the table's record length is used to write it.
    current.assign(static_cast<size_t>(std::max(be.cursor.RecordBufferSize, Table().GetRecordBufferSize())), 0);
    // The cursor only borrows this storage. Resizing current later could move it and leave the
    // cursor with a stale pointer.
    be.cursor.CurrentRecordBuffer = current.data();
  }
  TDVETableData& Table() { return be.Table(); }
  const TDVEFieldDefs& Fields() { return be.Fields(); }
  // Answers the ObjectID that cursors and conditions use. The name must be one of the five created
  // above, since the looked-up definition is used without a check.
  int32_t Index(const char16_t* name) { return Table().IndexManager()->IndexDefs().GetDefByName(name)->ObjectID; }

  // A row; a missing value is NULL.
  std::vector<uint8_t> Row(std::optional<int32_t> k, const char* s = nullptr, std::optional<int32_t> d = {},
                           std::optional<int32_t> a = {}, std::optional<int32_t> b = {},
                           std::optional<int32_t> o = {}) {
    std::vector<uint8_t> r = be.NewRow();
    const auto set = [&](int32_t fieldNo, const std::optional<int32_t>& v) {
      // A field is written only when a value was given, so a missing one stays as NewRow left it.
      if (v) SetRecordBufferFieldData(fieldNo, Fields(), &*v, r.data());
    };
    set(fK, k);
    if (s) SetRecordBufferFieldData(fS, Fields(), s, r.data());
    set(fD, d);
    set(fA, a);
    set(fB, b);
    set(fO, o);
    return r;
  }
  // The row is taken by value, so callers can keep their own copy for the cursor's buffer. It
  // moves into the model only after the back end has used it.
  TDVERecordID Insert(std::vector<uint8_t> row) {
    const TDVERecordID id = be.Insert(row);
    stored.push_back({id, std::move(row)});
    return id;
  }
  // Reads from the model, not from the table, so a wrong record buffer cannot hide behind it. An
  // id the model does not hold answers -1, which makes a comparison with any expected value of 0
  // or more fail.
  int32_t Value(const TDVERecordID& id, int32_t fieldNo) {
    for (const Stored& s : stored)
      if (s.id == id) {
        int32_t v = -1;
        GetRecordBufferFieldData(fieldNo, Fields(), &v, s.row.data());
        return v;
      }
    return -1;
  }
  // The reference points into stored and is good only until the next Insert, which may move the
  // elements. An unknown id throws, so the brute force cannot go on with a record it does not
  // have.
  const Stored& ByID(const TDVERecordID& id) {
    for (const Stored& s : stored)
      if (s.id == id) return s;
    throw std::logic_error("no such record");
  }

  // The ids in an index's order (-1: physical), walked through the table's
  // own navigation, not through a search.
  std::vector<TDVERecordID> Walk(int32_t indexID) {
    // The same nav is passed to every call, so the position one answer leaves is where the next
    // step starts; only the first step begins at the front.
    std::vector<TDVERecordID> ids;
    // A buffer of its own keeps the walk from overwriting the record the cursor has loaded.
    std::vector<uint8_t> buffer(current.size());
    TDVENavigationInfo nav;
    nav.IndexID = indexID;
    nav.RecordBuffer = buffer.data();
    nav.FirstPosition = true;
    for (;;) {
      nav.GetRecordMode = grmNext;
      Table().NavigateRecord(be.SessionID(), nav);
      // Any answer but grrOK ends the walk, an error as well as the end of the table. A broken
      // walk therefore shows as a list that is too short, which is why the brute-force test
      // compares its length with the model.
      if (nav.GetRecordResult != grrOK) break;
      ids.push_back(nav.RecordID);
    }
    return ids;
  }

  // Starts with no comparisons, and the caller adds what it needs. An expression left like this is
  // still a non-null expression, which FindRecord treats differently from none at all.
  std::unique_ptr<TestExpression> Expression(bool caseInsensitive = false) {
    return std::make_unique<TestExpression>(Fields(), Table().GetRecordBufferSize(), caseInsensitive);
  }

  BackEnd be;
  // The storage behind cursor.CurrentRecordBuffer. Its size is also the number of bytes the state
  // snapshots compare.
  std::vector<uint8_t> current;
  // The model, in order of insertion: stored[2] is the third record inserted.
  std::vector<Stored> stored;
};

using BackEnds = ::testing::Types<testing::MemoryBackEnd, testing::DiskBackEnd, testing::TemporaryBackEnd>;
// GoogleTest calls GetName for each type of the list and uses the answer in the test's name, in
// place of a bare number.
class BackEndNames {
 public:
  template <class T>
  static std::string GetName(int) {
    // The last return catches whatever the two checks do not, so a back end added to the list
    // needs its own line here or it will also be called Temporary.
    if (std::is_same_v<T, testing::MemoryBackEnd>) return "Memory";
    if (std::is_same_v<T, testing::DiskBackEnd>) return "Disk";
    return "Temporary";
  }
};
TYPED_TEST_SUITE(TableSearch, BackEnds, BackEndNames);

// ---- Brute force over every record ----

struct Probe {
  // Null means the search is run without an expression. The trial still owns the object, so its
  // comparisons can be counted either way.
  TestExpression* expression = nullptr;  // not owned
  // Unset when the trial has no separate key condition. Its key pointer leads into the trial's
  // keys list.
  std::optional<TDVEScanSearchCondition> key;
  const uint8_t* rangeStart = nullptr;
  const uint8_t* rangeEnd = nullptr;
  int32_t rangeStartCount = 1, rangeEndCount = 1;
  bool rangeStartExclusive = false, rangeEndExclusive = false;
};

// Each trial draws a cursor index, an expression, a key condition and a range, then filters the
// model by them in the order the index walk gave. That list is the yardstick for the ordered
// bitmap, the random-order bitmap, the first and last match, and searches that continue from a
// record.
TYPED_TEST(TableSearch, EveryAnswerMatchesABruteForceEvaluation) {
  this->Create();
  // The fixed seed makes a failing trial number repeatable. Every draw comes from this one stream,
  // so adding or removing a pick changes all the trials after it.
  std::mt19937 random(20261217);
  // Answers 0 to n - 1, so n must be above zero. Callers shift it to reach past the data: pick(22)
  // - 1 gives -1 to 20, while K holds 0 to 19.
  const auto pick = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
  // nullptr has to stay last: pick(8) may draw it for a NULL field, while pick(7) leaves it out
  // where a real string is needed for a key or a comparison. The mixed cases give ByS equal keys
  // with different text.
  const char* texts[] = {"ab", "AB", "Ab", "cd", "CD", "ef", "a", nullptr};
  // About one value in ten is NULL, so NULLs turn up in the indexes and in the conditions'
  // answers.
  const auto maybe = [&](int32_t n) -> std::optional<int32_t> {
    if (pick(10) == 0) return std::nullopt;
    return pick(n);
  };
  // Each value repeats many times over 120 rows, since K has 20 values and A and B five each. That
  // gives ties in every index of the trials; only O is distinct.
  for (int32_t i = 0; i < 120; ++i)
    this->Insert(this->Row(maybe(20), texts[pick(8)], maybe(10), maybe(5), maybe(5), i));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  // The physical order must stay first: key conditions draw 1 + pick(4), which skips it because
  // they need a real index.
  const int32_t indexes[] = {-1, this->Index(u"ByK"), this->Index(u"ByS"), this->Index(u"ByD"), this->Index(u"ByAB")};
  std::map<int32_t, std::vector<TDVERecordID>> order;
  for (int32_t id : indexes) order[id] = this->Walk(id);
  // The expected answers are built from these walks, so the walks are checked first: no record
  // missing from the physical one, and strictly rising ids, which also rules out a record met
  // twice.
  ASSERT_EQ(order[-1].size(), this->stored.size());
  for (size_t i = 1; i < order[-1].size(); ++i)
    ASSERT_LT(table.CompareRecordID(order[-1][i - 1], order[-1][i]), 0) << "physical order is record-id order";

  std::vector<std::vector<uint8_t>> keys;  // kept alive for the probe
  // Builds a key for one index and sets how many of its columns count. Values may lie outside the
  // stored ones, so conditions that match nothing or everything occur too.
  const auto keyBuffer = [&](int32_t indexID, int32_t& count) {
    std::vector<uint8_t> k = this->be.NewRow();
    const int32_t ab = this->Index(u"ByAB");
    // With ByAB the key may cover A alone or A and B. B is written in both cases, and with a count
    // of 1 the comparison must not look at it.
    count = indexID == ab ? 1 + pick(2) : 1;
    const int32_t v = pick(22) - 1;
    if (indexID == this->Index(u"ByK")) SetRecordBufferFieldData(fK, this->Fields(), &v, k.data());
    if (indexID == this->Index(u"ByD")) SetRecordBufferFieldData(fD, this->Fields(), &v, k.data());
    if (indexID == this->Index(u"ByS")) SetRecordBufferFieldData(fS, this->Fields(), texts[pick(7)], k.data());
    if (indexID == ab) {
      const int32_t a = pick(6) - 1;
      const int32_t b = pick(6) - 1;
      SetRecordBufferFieldData(fA, this->Fields(), &a, k.data());
      SetRecordBufferFieldData(fB, this->Fields(), &b, k.data());
    }
    // When keys grows, the inner vectors are moved and keep their storage, so pointers handed out
    // earlier in the trial remain good until keys is cleared.
    keys.push_back(std::move(k));
    return keys.back().data();
  };
  // The row stands on the left, so a negative result means the row comes lower than the key in the
  // index's own comparison. Descending and case-insensitive columns need no handling here for that
  // reason.
  const auto keyHolds = [&](int32_t indexID, const uint8_t* row, const uint8_t* key, int32_t count,
                            TDVESearchCondition relation) {
    const int c = table.IndexManager()->CompareRecordBuffersByIndex(indexID, row, key, count);
    switch (relation) {
      case scEqual:
        return c == 0;
      case scLower:
        return c < 0;
      case scGreater:
        return c > 0;
      case scLowerEqual:
        return c <= 0;
      case scGreaterEqual:
        return c >= 0;
      // A condition without a relation holds for no row. The trials do not draw one, as they use
      // the values 1 to 5.
      default:
        return false;
    }
  };

  for (int32_t trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(::testing::Message() << "trial " << trial);
    // This frees the last trial's keys while the cursor's range pointers still refer to them. They
    // are reset below, before anything searches.
    keys.clear();
    const int32_t cursorIndex = indexes[pick(5)];
    cursor.IndexID = cursorIndex;
    cursor.RandomOrder = false;
    const bool ci = pick(2) == 0;
    std::unique_ptr<TestExpression> expression = this->Expression(ci);
    // Zero to three comparisons, all of which must hold. Zero gives an expression that is present
    // but has nothing in it.
    const int32_t conjuncts = pick(4);
    for (int32_t c = 0; c < conjuncts; ++c) {
      // The cast relies on the operators being numbered from 0 to 4, just as the one for the key
      // condition below relies on relations numbered 1 to 5.
      const auto op = static_cast<TestOp>(pick(5));
      switch (pick(4)) {
        case 0:
          expression->Add(std::make_unique<TestComparison>(fK, op, pick(22) - 1));
          break;
        case 1:
          expression->Add(std::make_unique<TestComparison>(fS, op, std::string(texts[pick(7)])));
          break;
        case 2:
          expression->Add(std::make_unique<TestComparison>(fD, op, pick(12) - 1));
          break;
        default:
          expression->Add(std::make_unique<TestComparison>(fA, op, pick(6) - 1));
          break;
      }
    }
    Probe probe;
    // A quarter of the trials search without the expression, leaving the key condition and the
    // range to decide alone.
    probe.expression = pick(4) == 0 ? nullptr : expression.get();
    if (pick(3) == 0) {
      TDVEScanSearchCondition key;
      // This index is drawn apart from the cursor's, so the scan may go through one index while
      // the answer must follow the order of another.
      key.IndexID = indexes[1 + pick(4)];
      key.Condition = static_cast<TDVESearchCondition>(1 + pick(5));
      // keyBuffer sets KeyFieldCount through its reference parameter, so the copy into probe.key
      // has to come after this call.
      key.KeyRecordBuffer = keyBuffer(key.IndexID, key.KeyFieldCount);
      probe.key = key;
    }
    cursor.RangeStartBuffer = nullptr;
    cursor.RangeEndBuffer = nullptr;
    // A range is made of keys of the cursor's index, so a cursor in physical order gets none.
    if (cursorIndex != -1 && pick(3) == 0) {
      // The two ends are drawn independently. Either may be missing, and the start may lie beyond
      // the end, which makes a range no record can meet.
      if (pick(2) == 0) {
        cursor.RangeStartBuffer = keyBuffer(cursorIndex, cursor.RangeStartKeyFieldCount);
        cursor.RangeStartExclusive = pick(2) == 0;
      }
      if (pick(2) == 0) {
        cursor.RangeEndBuffer = keyBuffer(cursorIndex, cursor.RangeEndKeyFieldCount);
        cursor.RangeEndExclusive = pick(2) == 0;
      }
    }
    // A search takes the comparisons an index can serve out of the expression and must put them
    // back. The brute force evaluates the same object between searches, so a lost comparison would
    // also loosen the model.
    const int32_t conjunctsBefore = expression->Count();
    // A record matches only if the expression, the key condition and both range ends agree. Parts
    // that are not set are skipped.
    const auto accepted = [&](const Stored& s) {
      if (probe.expression && !probe.expression->Accepts(s.row.data())) return false;
      if (probe.key && !keyHolds(probe.key->IndexID, s.row.data(), probe.key->KeyRecordBuffer, probe.key->KeyFieldCount,
                                 probe.key->Condition))
        return false;
      if (cursor.RangeStartBuffer &&
          !keyHolds(cursorIndex, s.row.data(), cursor.RangeStartBuffer, cursor.RangeStartKeyFieldCount,
                    cursor.RangeStartExclusive ? scGreater : scGreaterEqual))
        return false;
      if (cursor.RangeEndBuffer &&
          !keyHolds(cursorIndex, s.row.data(), cursor.RangeEndBuffer, cursor.RangeEndKeyFieldCount,
                    cursor.RangeEndExclusive ? scLower : scLowerEqual))
        return false;
      return true;
    };
    std::vector<TDVERecordID> expected;
    // Walking the index's order and keeping the matches leaves expected in the cursor's order,
    // with ties exactly as navigation meets them.
    for (const TDVERecordID& id : order[cursorIndex])
      if (accepted(this->ByID(id))) expected.push_back(id);
    const TDVEScanSearchCondition* key = probe.key ? &*probe.key : nullptr;
    // With a flag still set the cursor would stand before the first or after the last record, and
    // CurrentRecordID would not be the starting point.
    cursor.FirstPosition = false;
    cursor.LastPosition = false;

    // The bitmap: every match, in the cursor's order. Without any condition
    // nothing is scanned: a disk table's bitmap shows every record as it is
    // visited instead.
    TDVERecordBitmap bitmap(&table);
    cursor.CurrentRecordID = {};
    table.FindRecord(cursor, probe.expression, key, {.RecordBitmap = &bitmap, .InternalCall = true});
    std::vector<TDVERecordID> shown;
    for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i) shown.push_back(bitmap.VisibleRecords().Items[i]);
    // An expression with no comparisons does not count as unrestricted: it was passed, so the
    // search must fill the bitmap with every record.
    const bool unrestricted = !probe.expression && !probe.key && !cursor.RangeStartBuffer && !cursor.RangeEndBuffer;
    if (unrestricted) {
      EXPECT_TRUE(shown.empty());
      EXPECT_EQ(bitmap.Distinct(), !table.InMemory() && !table.Temporary());
    } else {
      EXPECT_EQ(shown, expected) << "bitmap, cursor index " << cursorIndex;
      // In random order the same records, in whatever order the scan met them.
      cursor.RandomOrder = true;
      TDVERecordBitmap unordered(&table);
      table.FindRecord(cursor, probe.expression, key, {.RecordBitmap = &unordered, .InternalCall = true});
      cursor.RandomOrder = false;
      std::vector<TDVERecordID> met;
      for (int32_t i = 0; i < unordered.VisibleRecords().ItemCount; ++i)
        met.push_back(unordered.VisibleRecords().Items[i]);
      // Both lists are sorted by id before comparing. Duplicates survive a sort, so a record shown
      // twice fails just as a missing one does.
      const auto byID = [&](const TDVERecordID& a, const TDVERecordID& b) { return table.CompareRecordID(a, b) < 0; };
      // A copy, because the searches below still need expected in the cursor's order.
      std::vector<TDVERecordID> want = expected;
      std::sort(met.begin(), met.end(), byID);
      std::sort(want.begin(), want.end(), byID);
      EXPECT_EQ(met, want) << "random-order bitmap, cursor index " << cursorIndex;
    }
    EXPECT_EQ(expression->Count(), conjunctsBefore) << "comparisons given back";

    // The first and the last with Restart.
    for (bool forward : {true, false}) {
      // Going forward the answer is the front of expected and going backward its back. When
      // nothing matches, only the return value is checked.
      TDVERecordID found;
      const bool ok = table.FindRecord(cursor, probe.expression, key, {.GoForward = forward, .ResultRecordID = &found});
      ASSERT_EQ(ok, !expected.empty()) << "restart, forward " << forward;
      if (ok) {
        EXPECT_EQ(found, forward ? expected.front() : expected.back()) << "restart, forward " << forward;
      }
    }
    // From a record, either way: the nearest match beyond it. A few records
    // picked at random, and every record both ways in every tenth trial.
    const std::vector<TDVERecordID>& all = order[cursorIndex];
    // Each start is a position in the cursor's order and a direction, true for forward.
    std::vector<std::pair<size_t, bool>> starts;
    for (int32_t step = 0; step < 3 && !all.empty(); ++step) {
      const auto at = static_cast<size_t>(pick(static_cast<int32_t>(all.size())));
      starts.emplace_back(at, pick(2) == 0);
    }
    // With 120 records this adds 240 searches to a trial, including those from the first and the
    // last record, where one direction has nothing left.
    if (trial % 10 == 0)
      for (size_t at = 0; at < all.size(); ++at)
        for (bool forward : {true, false}) starts.emplace_back(at, forward);
    for (const auto& [at, forward] : starts) {
      // Only the id is set and no record is loaded, so the search has to find its place from the
      // id alone.
      cursor.CurrentRecordID = all[at];
      std::optional<TDVERecordID> want;
      if (forward) {
        // The starting record is never a candidate, even if it matches: a continued search must
        // move on.
        for (size_t i = at + 1; i < all.size() && !want; ++i)
          if (accepted(this->ByID(all[i]))) want = all[i];
      } else {
        // The index is unsigned, so the test comes before the decrement: from at = 3 it tries 2, 1
        // and 0, and from at = 0 nothing.
        for (size_t i = at; i-- > 0 && !want;)
          if (accepted(this->ByID(all[i]))) want = all[i];
      }
      TDVERecordID found;
      const bool ok = table.FindRecord(cursor, probe.expression, key,
                                       {.Restart = false, .GoForward = forward, .ResultRecordID = &found});
      ASSERT_EQ(ok, want.has_value()) << "from " << at << ", forward " << forward;
      if (ok) {
        EXPECT_EQ(found, *want) << "from " << at << ", forward " << forward;
      }
    }
    EXPECT_EQ(expression->Count(), conjunctsBefore) << "comparisons given back";
  }
  // The cursor belongs to the fixture and outlives the local keys, so it must not keep pointers to
  // them.
  cursor.RangeStartBuffer = nullptr;
  cursor.RangeEndBuffer = nullptr;
}

// ---- Cross-index order ----

// Matches of K = 7 at order positions (O) 5, 2 and 9, inserted in that
// order; the cursor is ordered by O.
TYPED_TEST(TableSearch, AnOrderedSearchAnswersByTheCursorsIndex) {
  // The expression can be served by the index of K, which says nothing about O. The search has to
  // collect the matches there and pick the one that is first, last or nearest by O.
  this->Create();
  std::map<int32_t, TDVERecordID> atPosition;
  for (int32_t o : {5, 1, 2, 3, 9, 4, 6, 7, 8, 10}) {
    // The other records get K = o + 20, which is at least 21, so the value 7 belongs to just three
    // records.
    const bool match = o == 5 || o == 2 || o == 9;
    atPosition[o] = this->Insert(this->Row(match ? 7 : o + 20, "x", 0, 0, 0, o));
  }
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = this->Index(u"ByO");
  std::unique_ptr<TestExpression> k7 = this->Expression();
  k7->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, 7));
  // Among the matches 2, 5 and 9, going back from 2 or forward from 9 finds nothing. The last case
  // starts at 3, which is no match itself, and must reach 5.
  const struct {
    int32_t from;  // 0: restart
    bool forward;
    int32_t answer;  // 0: none
  } cases[] = {{2, true, 5}, {5, false, 2}, {2, false, 0}, {9, true, 0}, {0, true, 2}, {0, false, 9}, {3, true, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " forward " << c.forward);
    // A restart needs no position, so it gets an empty id.
    cursor.CurrentRecordID = c.from ? atPosition[c.from] : TDVERecordID{};
    TDVERecordID found;
    const bool ok = table.FindRecord(cursor, k7.get(), nullptr,
                                     {.Restart = c.from == 0, .GoForward = c.forward, .ResultRecordID = &found});
    ASSERT_EQ(ok, c.answer != 0);
    if (ok) {
      EXPECT_EQ(this->Value(found, fO), c.answer);
    }
  }
  // One extraction for each of the seven searches. The check stands before the bitmap searches
  // below, which would add to the count.
  EXPECT_EQ(k7->Extractions, static_cast<int32_t>(std::size(cases))) << "the index of K was scanned every time";
  // In random order the records stay in the order the index of K gave them.
  std::vector<int32_t> scanOrder;
  // How equal keys are ordered is up to the back end, so the expected scan order is read from a
  // walk of ByK and not written down.
  for (const TDVERecordID& id : this->Walk(this->Index(u"ByK")))
    if (this->Value(id, fK) == 7) scanOrder.push_back(this->Value(id, fO));
  for (bool randomOrder : {true, false}) {
    SCOPED_TRACE(randomOrder);
    cursor.RandomOrder = randomOrder;
    TDVERecordBitmap bitmap(&table);
    table.FindRecord(cursor, k7.get(), nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
    std::vector<int32_t> positions;
    for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i)
      positions.push_back(this->Value(bitmap.VisibleRecords().Items[i], fO));
    EXPECT_EQ(positions, randomOrder ? scanOrder : std::vector<int32_t>({2, 5, 9}));
  }
  cursor.RandomOrder = false;
  // Stopping at the first record found answers the scan's first match, with
  // a bitmap too, which then stays empty.
  TDVERecordBitmap stopped(&table);
  // The stopped search takes whichever match the index of K meets first, even if its O is not the
  // lowest.
  TDVERecordID first;
  ASSERT_TRUE(table.FindRecord(
      cursor, k7.get(), nullptr,
      {.ResultRecordID = &first, .RecordBitmap = &stopped, .InternalCall = true, .StopAtFirstFoundRecord = true}));
  EXPECT_EQ(this->Value(first, fO), scanOrder.front());
  EXPECT_EQ(stopped.GetRecordCount(), 0);
}

// Many matches are put in the cursor's order by one walk of its index, few
// by a look-up of each; either way the bitmap holds them as the index's own
// navigation meets them, ties of equal keys included, after the records it
// showed before.
TYPED_TEST(TableSearch, AnOrderedBitmapGoesByTheCursorsIndexWalkedOrLookedUp) {
  // The first K matches 80 records, the second only two, so both ways of ordering the matches come
  // into play.
  this->Create();
  // O in no order and four records per value; K: a third of the records
  // are 1, two are 50.
  for (int32_t i = 0; i < 240; ++i)
    this->Insert(this->Row(i == 17 || i == 200 ? 50 : i % 3, "x", 0, 0, 0, (i * 7) % 60));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = this->Index(u"ByO");
  // This walk fixes the expected order of the four records that share each value of O, since the
  // value alone does not decide it.
  const std::vector<TDVERecordID> byO = this->Walk(this->Index(u"ByO"));
  for (const int32_t k : {1, 50}) {
    SCOPED_TRACE(k);
    std::unique_ptr<TestExpression> match = this->Expression();
    match->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, k));
    for (const bool shownBefore : {false, true}) {
      SCOPED_TRACE(shownBefore);
      TDVERecordBitmap bitmap(&table);
      std::vector<TDVERecordID> expected;
      if (shownBefore) {
        // A record of another K stays first.
        const TDVERecordID other =
            *std::find_if(byO.rbegin(), byO.rend(), [&](const TDVERecordID& id) { return this->Value(id, fK) == 2; });
        // This is the last record with K = 2 by O, so it would not come first if the bitmap were
        // ordered as a whole. It stays first only because new matches are added behind what is
        // already shown.
        bitmap.ShowRecord(other);
        expected.push_back(other);
      }
      for (const TDVERecordID& id : byO)
        if (this->Value(id, fK) == k) expected.push_back(id);
      table.FindRecord(cursor, match.get(), nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
      std::vector<TDVERecordID> shown;
      for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i) shown.push_back(bitmap.VisibleRecords().Items[i]);
      EXPECT_EQ(shown, expected);
      // Of the 240 numbers, 80 leave the remainder 1. The two records given K = 50 are 17 and 200,
      // which both leave 2, so K = 1 loses none.
      EXPECT_EQ(expected.size(), (k == 1 ? 80u : 2u) + (shownBefore ? 1u : 0u));
    }
  }
}

// ---- Physical order through an index ----

TYPED_TEST(TableSearch, InPhysicalOrderTheAnswerGoesByRecordID) {
  // Keys fall while ids rise: ids[i] holds K = 9 - i. Key order and record order are exact
  // opposites, so an answer that follows the wrong one is noticed.
  this->Create();
  std::vector<TDVERecordID> ids;
  for (int32_t k = 9; k >= 0; --k) ids.push_back(this->Insert(this->Row(k)));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = -1;
  std::unique_ptr<TestExpression> atLeast3 = this->Expression();
  // K is 3 or more for ids[0] to ids[6], holding 9 down to 3.
  atLeast3->Add(std::make_unique<TestComparison>(fK, TestOp::GreaterEqual, 3));
  TDVERecordID found;
  ASSERT_TRUE(table.FindRecord(cursor, atLeast3.get(), nullptr, {.ResultRecordID = &found}));
  EXPECT_EQ(found, ids[0]) << "the lowest id, not the lowest key";
  // From K = 7 the next id is ids[3] with K = 6. By key the next one would be K = 8, which is
  // ids[1].
  cursor.CurrentRecordID = ids[2];
  ASSERT_TRUE(table.FindRecord(cursor, atLeast3.get(), nullptr, {.Restart = false, .ResultRecordID = &found}));
  EXPECT_EQ(found, ids[3]);
  cursor.CurrentRecordID = ids[6];  // K = 3, the last match
  EXPECT_FALSE(table.FindRecord(cursor, atLeast3.get(), nullptr, {.Restart = false, .ResultRecordID = &found}));
  ASSERT_TRUE(table.FindRecord(cursor, atLeast3.get(), nullptr,
                               {.Restart = false, .GoForward = false, .ResultRecordID = &found}));
  EXPECT_EQ(found, ids[5]);
  // Each of the four searches above used an index for the comparison, although the answers go by
  // id.
  EXPECT_EQ(atLeast3->Extractions, 4);
  // Stopping at the first record found: the first the index meets, whatever
  // its id.
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    ASSERT_TRUE(table.FindRecord(cursor, atLeast3.get(), nullptr,
                                 {.GoForward = forward, .ResultRecordID = &found, .StopAtFirstFoundRecord = true}));
    // Forward the index of K meets 3 first, which is ids[6]; backward it meets 9, which is ids[0].
    EXPECT_EQ(found, forward ? ids[6] : ids[0]);
  }
  TDVERecordBitmap bitmap(&table);
  table.FindRecord(cursor, atLeast3.get(), nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
  // The index meets the matches from ids[6] to ids[0], so the bitmap has to put them in id order
  // itself.
  EXPECT_TRUE(bitmap.VisibleRecords().Sorted());
  ASSERT_EQ(bitmap.GetRecordCount(), 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(bitmap.VisibleRecords().Items[i], ids[static_cast<size_t>(i)]);
}

// ---- The record-filter callback ----

class NoDataset : public TDVECursorDataset {
 public:
  // The bodies can be empty: the test only needs an object whose address the filter callback can
  // recognise.
  void ActivateFilters() override {}
  void ClearAndGetCalcFields(uint8_t*) override {}
  void UpdateIndexDefinitions(TDVECursor&) override {}
};

// With no expression and no range there is nothing to narrow the search, so the callback must see
// all 12 records. It also needs a dataset to be called with, and a search without one raises
// 11635.
TYPED_TEST(TableSearch, ARecordFilterAloneIsAskedForEveryRecord) {
  this->Create();
  for (int32_t k = 0; k < 12; ++k) this->Insert(this->Row(k));
  TDVECursor& cursor = this->be.cursor;
  NoDataset dataset;
  int32_t asked = 0;
  cursor.FilterRecord = [&](uint8_t* buffer, TDVECursorDataset* ds) {
    EXPECT_EQ(ds, &dataset);
    ++asked;
    int32_t k = -1;
    GetRecordBufferFieldData(fK, this->Fields(), &k, buffer);
    // Accepts K = 0, 3, 6 and 9, the four records counted in the bitmap below.
    return k % 3 == 0;
  };
  EXPECT_DVE_ERROR(this->Table().FindRecord(cursor, nullptr, nullptr, {}), 11635);
  // A search that fails gives the comparisons it took back all the same.
  std::unique_ptr<TestExpression> atLeastZero = this->Expression();
  atLeastZero->Add(std::make_unique<TestComparison>(fK, TestOp::GreaterEqual, 0));
  EXPECT_DVE_ERROR(this->Table().FindRecord(cursor, atLeastZero.get(), nullptr, {}), 11635);
  // The count shows that the comparison had already been taken out when the search failed, so the
  // check after it really tests the way back.
  EXPECT_EQ(atLeastZero->Extractions, 1);
  EXPECT_EQ(atLeastZero->Count(), 1);
  // Only the search that follows is to be counted.
  asked = 0;
  cursor.Dataset = &dataset;
  TDVERecordBitmap bitmap(&this->Table());
  this->Table().FindRecord(cursor, nullptr, nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
  EXPECT_EQ(asked, 12);
  EXPECT_EQ(bitmap.GetRecordCount(), 4);
  // The callback refers to locals of this test while the cursor lives in the fixture, so it is
  // taken off before they go.
  cursor.FilterRecord = nullptr;
  cursor.Dataset = nullptr;
}

// ---- Navigation and positioning ----

struct CursorState {
  // A snapshot of what a positioning call may change: the id, the two end flags and the loaded
  // bytes. A call that must not move the cursor has to leave all of them equal.
  TDVERecordID id;
  bool first, last;
  std::vector<uint8_t> buffer;
  bool operator==(const CursorState&) const = default;
};

// Copies the bytes, so later changes to the cursor's buffer do not touch the snapshot. The buffer
// must hold at least size bytes.
CursorState StateOf(const TDVECursor& c, size_t size) {
  return {c.CurrentRecordID, c.FirstPosition, c.LastPosition,
          std::vector<uint8_t>(c.CurrentRecordBuffer, c.CurrentRecordBuffer + size)};
}

TYPED_TEST(TableSearch, AnEmptyTableAnswersEOFAndNumbersNothing) {
  this->Create();
  TDVECursor& cursor = this->be.cursor;
  // The buffer is filled with something other than zeros, so that clearing it would show up in the
  // comparison as well as loading a record.
  std::memset(this->current.data(), 0x5A, this->current.size());
  // The table holds no records, so this id names none. It only has to come back unchanged.
  cursor.CurrentRecordID = {3, 4};
  // From a record and from either end, whatever the back end's record
  // manager would answer there.
  for (const auto& [first, last] : {std::pair{false, false}, {true, false}, {false, true}}) {
    cursor.FirstPosition = first;
    cursor.LastPosition = last;
    const CursorState at = StateOf(cursor, this->current.size());
    for (TDVEGetRecordMode mode : {grmCurrent, grmNext, grmPrior}) {
      SCOPED_TRACE(::testing::Message() << "first " << first << " last " << last << " mode " << int(mode));
      EXPECT_EQ(this->Table().GetRecordBuffer(cursor, mode), grrEOF);
      EXPECT_EQ(StateOf(cursor, this->current.size()), at);
    }
  }
  cursor.FirstPosition = false;
  cursor.LastPosition = false;
  const CursorState before = StateOf(cursor, this->current.size());
  // On a filled table a number past the end goes to the last record. Here there is no last record,
  // so the cursor must stay where it is.
  this->Table().SetRecNo(cursor, 3);
  EXPECT_EQ(StateOf(cursor, this->current.size()), before);
  EXPECT_EQ(this->Table().GetRecNo(cursor), -1);
  EXPECT_EQ(this->Table().GetRecordCount(cursor, false), 0);
  // This expression has no comparisons and refuses nothing, so Locate fails only for want of a
  // record.
  std::unique_ptr<TestExpression> any = this->Expression();
  EXPECT_FALSE(this->Table().Locate(cursor, any.get()));
  EXPECT_EQ(StateOf(cursor, this->current.size()), before);
}

// The same steps run in physical order, which is K = 30, 10, 20, and through ByK, which is 10, 20,
// 30. Record numbers start at 1 and follow the cursor's order.
TYPED_TEST(TableSearch, RecordNumbersAndReads) {
  this->Create();
  std::vector<TDVERecordID> ids;
  for (int32_t k : {30, 10, 20}) ids.push_back(this->Insert(this->Row(k)));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  for (int32_t index : {-1, this->Index(u"ByK")}) {
    SCOPED_TRACE(index);
    cursor.IndexID = index;
    const std::vector<TDVERecordID> order = this->Walk(index);
    table.SetRecNo(cursor, 99);
    EXPECT_EQ(cursor.CurrentRecordID, order.back()) << "past the count: the last record";
    EXPECT_EQ(table.GetRecNo(cursor), 3);
    table.SetRecNo(cursor, 2);
    EXPECT_EQ(cursor.CurrentRecordID, order[1]);
    EXPECT_EQ(table.GetRecNo(cursor), 2);
    ASSERT_EQ(table.GetRecordBuffer(cursor, grmCurrent), grrOK);
    // The second record is K = 10 in physical order and K = 20 by key.
    EXPECT_EQ(this->Value(cursor.CurrentRecordID, fK), index == -1 ? 10 : 20);
    // This puts the cursor before the first record, which has no number yet. The next grmNext must
    // load the first record and clear the flag.
    cursor.InternalFirst();
    EXPECT_EQ(table.GetRecNo(cursor), -1);
    ASSERT_EQ(table.GetRecordBuffer(cursor, grmNext), grrOK);
    EXPECT_EQ(cursor.CurrentRecordID, order[0]);
    EXPECT_FALSE(cursor.FirstPosition);
    cursor.InternalLast();
    EXPECT_EQ(table.GetRecNo(cursor), -1);
    // Stepping past the end must leave the cursor behind the last record, since the grmPrior after
    // it has to answer that last record.
    EXPECT_EQ(table.GetRecordBuffer(cursor, grmNext), grrEOF);
    ASSERT_EQ(table.GetRecordBuffer(cursor, grmPrior), grrOK);
    EXPECT_EQ(cursor.CurrentRecordID, order[2]);
    EXPECT_TRUE(table.IsRecordExists(cursor));
  }
  cursor.IndexID = -1;
}

// A deleted id is no current record on every back end: the read answers
// grrError, never raises.
TYPED_TEST(TableSearch, AReadOfAMissingRecordAnswersError) {
  this->Create();
  const TDVERecordID kept = this->Insert(this->Row(1));
  const TDVERecordID gone = this->Insert(this->Row(2));
  TDVECursor& cursor = this->be.cursor;
  // The record manager moves the id it is given to the new last record.
  TDVERecordID deleting = gone;
  // A record manager may refuse to delete. The other branch then uses an id that no insert here
  // has given out, so either way the cursor stands on a record that does not exist.
  if (this->Table().RecordManager()->DeleteRecord(deleting, this->be.SessionID())) {
    this->be.Commit();
    cursor.CurrentRecordID = gone;
    EXPECT_EQ(this->Table().GetRecordBuffer(cursor, grmCurrent), grrError);
    EXPECT_FALSE(this->Table().IsRecordExists(cursor));
  } else {
    cursor.CurrentRecordID = TDVETemporaryRecordManager::RecordIDOf(99);
    EXPECT_EQ(this->Table().GetRecordBuffer(cursor, grmCurrent), grrError);
  }
  // The error must not leave anything behind that spoils a later read of a record that is still
  // there.
  cursor.CurrentRecordID = kept;
  EXPECT_EQ(this->Table().GetRecordBuffer(cursor, grmCurrent), grrOK);
}

// A search that goes on from a record that is gone: through the cursor's
// index it finds nothing; across indexes the start has no position (10387).
TYPED_TEST(TableSearch, ASearchFromARecordThatIsGone) {
  this->Create();
  for (int32_t k : {1, 2, 3}) this->Insert(this->Row(k, "x", 0, 0, 0, k));
  // Insert takes its own copy, so this row remains for the index manager, which needs the record's
  // values to find its entries.
  std::vector<uint8_t> row = this->Row(4, "x", 0, 0, 0, 4);
  TDVERecordID gone = this->Insert(row);
  TDVECursor& cursor = this->be.cursor;
  cursor.CurrentRecordID = gone;
  // The cursor must carry both the id and the values of the record while its index entries are
  // deleted. Its usual buffer is put back right after.
  cursor.CurrentRecordBuffer = row.data();
  this->Table().IndexManager()->DeleteRecord(cursor);
  cursor.CurrentRecordBuffer = this->current.data();
  TDVERecordID deleting = gone;
  if (this->Table().RecordManager()->DeleteRecord(deleting, this->be.SessionID())) {
    this->be.Commit();
  } else {
    // Here the record itself stayed although its index entries are gone, so another id that was
    // never given out stands for the missing record.
    gone = TDVETemporaryRecordManager::RecordIDOf(99);
  }
  cursor.CurrentRecordID = gone;
  std::unique_ptr<TestExpression> any = this->Expression();
  any->Add(std::make_unique<TestComparison>(fK, TestOp::GreaterEqual, 0));
  TDVERecordID found;
  // Condition and order now use the same index, so the search would begin at the missing record,
  // and finding nothing there is an ordinary answer.
  cursor.IndexID = this->Index(u"ByK");
  EXPECT_FALSE(this->Table().FindRecord(cursor, any.get(), nullptr, {.Restart = false, .ResultRecordID = &found}));
  const int32_t byO = this->Index(u"ByO");
  // Now ByK serves the condition but the answer must follow ByO. Matches can be compared with the
  // start only by its position in ByO, and the missing record has none, hence an error and not a
  // plain false.
  cursor.IndexID = byO;
  EXPECT_DVE_ERROR(
      this->Table().FindRecord(cursor, any.get(), nullptr, {.Restart = false, .ResultRecordID = &found}), 10387,
      "Cannot find record position in index " + std::to_string(byO) + ", RecordID = " + std::to_string(gone.PageNo) +
          " " + std::to_string(gone.PageItemNo) + " - Native error: 10387");
  EXPECT_EQ(any->Count(), 1) << "the comparison went back";
  // Without a condition an index serves, the walk in the cursor's order
  // would start at the gone record: nothing either.
  std::unique_ptr<TestExpression> unserved = this->Expression();
  unserved->Add(std::make_unique<TestComparison>(fK, TestOp::GreaterEqual, 0));
  // Keeps the search from using an index for the comparison, so each record has to be tested by
  // walking the cursor's index.
  unserved->Extractable = false;
  cursor.IndexID = this->Index(u"ByK");
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward);
    EXPECT_FALSE(this->Table().FindRecord(cursor, unserved.get(), nullptr,
                                          {.Restart = false, .GoForward = forward, .ResultRecordID = &found}));
  }
  // In physical order the whole range is scanned and the start is only
  // compared with.
  cursor.IndexID = -1;
  ASSERT_TRUE(this->Table().FindRecord(cursor, any.get(), nullptr,
                                       {.Restart = false, .GoForward = false, .ResultRecordID = &found}));
  // Going back from the missing id, the third record is the nearest. The index entries of the
  // fourth were deleted above, so it does not come in between even where its record remained.
  EXPECT_EQ(found, this->stored[2].id);
}

// A failed Locate or FindKey must leave id, flags and buffer as they were. On success they differ:
// Locate loads the record it finds, while FindKey moves the id only.
TYPED_TEST(TableSearch, LocateAndFindKeyMoveOnlyOnAMatch) {
  this->Create();
  std::vector<TDVERecordID> ids;
  for (int32_t k : {4, 8, 15}) ids.push_back(this->Insert(this->Row(k)));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = this->Index(u"ByK");
  cursor.CurrentRecordID = ids[0];
  // Loads K = 4 first, so the snapshot holds real record bytes and a half-finished load would be
  // seen.
  ASSERT_EQ(table.GetRecordBuffer(cursor, grmCurrent), grrOK);
  const CursorState before = StateOf(cursor, this->current.size());

  std::unique_ptr<TestExpression> none = this->Expression();
  none->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, 16));
  EXPECT_FALSE(table.Locate(cursor, none.get()));
  EXPECT_EQ(StateOf(cursor, this->current.size()), before);
  EXPECT_DVE_ERROR(table.Locate(cursor, nullptr), 11375);

  std::unique_ptr<TestExpression> fifteen = this->Expression();
  fifteen->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, 15));
  ASSERT_TRUE(table.Locate(cursor, fifteen.get()));
  EXPECT_EQ(cursor.CurrentRecordID, ids[2]);
  EXPECT_EQ(this->Value(cursor.CurrentRecordID, fK), 15);
  int32_t k = 0;
  // Read from the cursor's own buffer, because Value() reads the model and could not tell whether
  // the record was loaded.
  GetRecordBufferFieldData(fK, this->Fields(), &k, cursor.CurrentRecordBuffer);
  EXPECT_EQ(k, 15) << "a located record is loaded";

  std::vector<uint8_t> keyRow = this->Row(8);
  cursor.KeyBuffer = keyRow.data();
  cursor.KeyFieldCount = 1;
  const CursorState atFifteen = StateOf(cursor, this->current.size());
  ASSERT_TRUE(table.FindKey(cursor, scEqual));
  EXPECT_EQ(cursor.CurrentRecordID, ids[1]);
  // After this call the id names K = 8 while the buffer still holds K = 15. A caller that wants
  // the record must read it with GetRecordBuffer.
  EXPECT_EQ(StateOf(cursor, this->current.size()).buffer, atFifteen.buffer) << "FindKey does not load the record";
  std::vector<uint8_t> missing = this->Row(9);
  cursor.KeyBuffer = missing.data();
  const CursorState atEight = StateOf(cursor, this->current.size());
  EXPECT_FALSE(table.FindKey(cursor, scEqual));
  EXPECT_EQ(StateOf(cursor, this->current.size()), atEight);
  // Without a key buffer the search fails and the cursor stays.
  cursor.KeyBuffer = nullptr;
  EXPECT_THROW(table.FindKey(cursor, scEqual), EDVEException);
  EXPECT_EQ(StateOf(cursor, this->current.size()), atEight);
  // Physical order has no key to search by, so FindKey raises its own error.
  cursor.IndexID = -1;
  EXPECT_DVE_ERROR(table.FindKey(cursor, scEqual), 10388);
  EXPECT_EQ(StateOf(cursor, this->current.size()), atEight);
}

// A filtered view over ByK (K >= 5): the bitmap follows updates and inserts.
TYPED_TEST(TableSearch, AFilteredViewKeepsItsBitmapInStep) {
  // Nothing is written back to the table for the updates in this test. It changes the cursor's
  // buffers and calls the Show methods directly, so only the upkeep of the bitmap and the cursor's
  // move are tested.
  this->Create();
  std::map<int32_t, TDVERecordID> byK;
  for (int32_t k : {9, 1, 6, 12, 3, 7}) byK[k] = this->Insert(this->Row(k));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = this->Index(u"ByK");
  auto filter = this->Expression();
  filter->Add(std::make_unique<TestComparison>(fK, TestOp::GreaterEqual, 5));
  // The cursor takes ownership of the filter, which is why it is reset at the end.
  cursor.FilterExpression = std::move(filter);
  // Reads the cursor's bitmap, so it may be called only once a call such as GetRecordCount has
  // built it. The values come from the model, so an updated record would still appear under the K
  // it was inserted with.
  const auto visible = [&] {
    std::vector<int32_t> ks;
    auto& bitmap = static_cast<TDVERecordBitmap&>(*cursor.RecordBitmap);
    for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i)
      ks.push_back(this->Value(bitmap.VisibleRecords().Items[i], fK));
    return ks;
  };
  // Of the six records, 1 and 3 fail the filter. The count also builds the bitmap that the
  // following steps keep up to date.
  EXPECT_EQ(table.GetRecordCount(cursor, false), 4);
  EXPECT_EQ(visible(), (std::vector<int32_t>{6, 7, 9, 12}));
  cursor.InternalFirst();
  ASSERT_EQ(table.GetRecordBuffer(cursor, grmNext), grrOK);
  EXPECT_EQ(this->Value(cursor.CurrentRecordID, fK), 6);
  EXPECT_EQ(table.GetRecNo(cursor), 1);
  table.SetRecNo(cursor, 3);
  EXPECT_EQ(this->Value(cursor.CurrentRecordID, fK), 9);

  // Inserts land after the nearest visible record before them in index
  // order, or first; a record the filter refuses is not shown.
  for (int32_t k : {8, 5, 4, 20}) {
    SCOPED_TRACE(k);
    // The position is saved before the cursor moves to the new record and is passed on to
    // ShowInsertedRecord. It has to be released with FreePosition on every round.
    void* saved = cursor.SavePosition();
    std::vector<uint8_t> row = this->Row(k);
    const TDVERecordID id = this->Insert(row);
    byK[k] = id;
    // The cursor must stand on the new record, with its values loaded, before the view is told of
    // it. From 6, 7, 9, 12, the record 8 goes behind 7, 5 goes to the front, 4 is refused and 20
    // goes to the end.
    cursor.CurrentRecordID = id;
    std::memcpy(cursor.CurrentRecordBuffer, row.data(), row.size());
    table.ShowInsertedRecord(cursor, saved);
    cursor.FreePosition(saved);
  }
  EXPECT_EQ(visible(), (std::vector<int32_t>{5, 6, 7, 8, 9, 12, 20}));

  // An update that takes 7 out of the view: the cursor goes on to 8.
  cursor.CurrentRecordID = byK[7];
  ASSERT_EQ(table.GetRecordBuffer(cursor, grmCurrent), grrOK);
  // The edit buffer keeps the record as it was read, while the change to 2 goes into the current
  // buffer. The filter must judge the new value to drop the record.
  std::vector<uint8_t> edit(this->current);
  cursor.EditRecordBuffer = edit.data();
  int32_t two = 2;
  SetRecordBufferFieldData(fK, this->Fields(), &two, cursor.CurrentRecordBuffer);
  table.ShowUpdatedRecord(cursor);
  EXPECT_EQ(this->Value(cursor.CurrentRecordID, fK), 8);
  EXPECT_EQ(visible(), (std::vector<int32_t>{5, 6, 8, 9, 12, 20}));
  // The last one leaves: the cursor goes back to the prior.
  cursor.CurrentRecordID = byK[20];
  ASSERT_EQ(table.GetRecordBuffer(cursor, grmCurrent), grrOK);
  SetRecordBufferFieldData(fK, this->Fields(), &two, cursor.CurrentRecordBuffer);
  table.ShowUpdatedRecord(cursor);
  // Nothing follows 20 in the view, so the cursor falls back to 12 instead of going on.
  EXPECT_EQ(cursor.CurrentRecordID, byK[12]);
  EXPECT_EQ(visible(), (std::vector<int32_t>{5, 6, 8, 9, 12}));
  // The edit buffer is local to the test, so the cursor must let go of it.
  cursor.EditRecordBuffer = nullptr;
  cursor.FilterExpression.reset();
  cursor.RecordBitmap.reset();
}

// A ranged view over ByK, from 5 up to 9 exclusive: inserts inside the
// range are shown, one at the excluded end and one below it are not.
TYPED_TEST(TableSearch, ARangedViewShowsOnlyInsertsInItsRange) {
  // No filter is set, so the range alone decides what is shown, and it has to be applied to
  // inserts as well as to the first count.
  this->Create();
  for (int32_t k : {4, 6, 8}) this->Insert(this->Row(k));
  TDVETableData& table = this->Table();
  TDVECursor& cursor = this->be.cursor;
  cursor.IndexID = this->Index(u"ByK");
  std::vector<uint8_t> low = this->Row(5);
  std::vector<uint8_t> high = this->Row(9);
  cursor.RangeStartBuffer = low.data();
  cursor.RangeStartKeyFieldCount = 1;
  cursor.RangeStartExclusive = false;
  cursor.RangeEndBuffer = high.data();
  cursor.RangeEndKeyFieldCount = 1;
  cursor.RangeEndExclusive = true;
  // Of 4, 6 and 8, only 6 and 8 lie in the range. This call also builds the bitmap the inserts are
  // added to.
  EXPECT_EQ(table.GetRecordCount(cursor, false), 2);
  for (int32_t k : {9, 5, 3, 7}) {
    SCOPED_TRACE(k);
    std::vector<uint8_t> row = this->Row(k);
    cursor.CurrentRecordID = this->Insert(row);
    std::memcpy(cursor.CurrentRecordBuffer, row.data(), row.size());
    // No saved position is given here, so the place of the new record cannot depend on one.
    table.ShowInsertedRecord(cursor, nullptr);
  }
  std::vector<int32_t> ks;
  auto& bitmap = static_cast<TDVERecordBitmap&>(*cursor.RecordBitmap);
  for (int32_t i = 0; i < bitmap.VisibleRecords().ItemCount; ++i)
    ks.push_back(this->Value(bitmap.VisibleRecords().Items[i], fK));
  // 5 equals the included start and is shown; 9 equals the excluded end and 3 lies below the
  // start, so both are left out.
  EXPECT_EQ(ks, (std::vector<int32_t>{5, 6, 7, 8}));
  cursor.RangeStartBuffer = nullptr;
  cursor.RangeEndBuffer = nullptr;
  cursor.RecordBitmap.reset();
  cursor.IndexID = -1;
}

// ---- Contradictions end the search before a read ----

TEST(TableSearchReads, ContradictoryConditionsReadNothing) {
  // The fixture is needed here for one back end only, so it is created as a local object. An empty
  // TestBody is required because the base class declares it pure virtual.
  struct Fixture : TableSearch<testing::TemporaryBackEnd> {
    void TestBody() override {}
  } f;
  f.Create();
  for (int32_t k = 0; k < 20; ++k) f.Insert(f.Row(k));
  // Taken directly from the back end to get the type that counts record reads.
  auto& table = *f.be.table;
  TDVECursor& cursor = f.be.cursor;
  const int64_t before = table.Reads();
  std::unique_ptr<TestExpression> fiveAndSix = f.Expression();
  fiveAndSix->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, 5));
  fiveAndSix->Add(std::make_unique<TestComparison>(fK, TestOp::Equal, 6));
  EXPECT_FALSE(table.FindRecord(cursor, fiveAndSix.get(), nullptr, {}));
  // No key can be both 5 and 6. Merging the two equalities shows that before any record is
  // fetched.
  EXPECT_EQ(table.Reads(), before);
  EXPECT_EQ(fiveAndSix->Count(), 2) << "the comparisons went back";

  cursor.IndexID = f.Index(u"ByK");
  std::vector<uint8_t> ten = f.Row(10);
  cursor.RangeStartBuffer = ten.data();
  cursor.RangeStartKeyFieldCount = 1;
  // The expression wants K below 5 and the range K from 10 up, so the contradiction appears only
  // when conditions of both sources are merged.
  std::unique_ptr<TestExpression> belowFive = f.Expression();
  belowFive->Add(std::make_unique<TestComparison>(fK, TestOp::Lower, 5));
  EXPECT_FALSE(table.FindRecord(cursor, belowFive.get(), nullptr, {}));
  EXPECT_EQ(table.Reads(), before);

  // An expression that can never hold: no read either.
  std::unique_ptr<TestExpression> never = f.Expression();
  // There is no key condition to merge here, so the expression's own report that it cannot hold
  // must end the search.
  never->Incompatible = true;
  never->Extractable = false;
  cursor.RangeStartBuffer = nullptr;
  EXPECT_FALSE(table.FindRecord(cursor, never.get(), nullptr, {}));
  EXPECT_EQ(table.Reads(), before);
  // The range conditions alone: found records are not read again.
  cursor.RangeStartBuffer = ten.data();
  TDVERecordBitmap bitmap(&table);
  // The index finds K = 10 to 19 by itself. With no expression to test, there is no reason to load
  // the records, and the read count stays the same.
  table.FindRecord(cursor, nullptr, nullptr, {.RecordBitmap = &bitmap, .InternalCall = true});
  EXPECT_EQ(bitmap.GetRecordCount(), 10);
  EXPECT_EQ(table.Reads(), before);
  cursor.RangeStartBuffer = nullptr;
}

// ---- The merge table, cell by cell ----

TEST(TableSearchMerge, EveryCellOfTheMergeTable) {
  // Each cell gives two conditions on one index and says what may be left: one of them, an
  // equality, a contradiction, or both unchanged. The expected fields of first are worked out from
  // the result code and the two key lengths.
  struct Fixture : TableSearch<testing::TemporaryBackEnd> {
    void TestBody() override {}
  } f;
  f.Create();
  const int32_t ab = f.Index(u"ByAB");
  // Keys of the two-column index ByAB: A decides the comparison; B (a
  // second key field) only makes a key longer.
  const auto key = [&](int32_t a) {
    std::vector<uint8_t> k = f.be.NewRow();
    // B is the same in every key, so it never changes how two keys compare.
    const int32_t b = 1;
    SetRecordBufferFieldData(fA, f.Fields(), &a, k.data());
    SetRecordBufferFieldData(fB, f.Fields(), &b, k.data());
    return k;
  };
  // F and S mean that the first or second condition remains. Shorter and Longer choose by the
  // number of key fields, the first winning a tie. LongerEqual also turns the relation into an
  // equality. Empty means that no record can meet both, and None that both are still needed.
  enum Result { F, S, Shorter, Longer, LongerEqual, Empty, None };
  constexpr TDVESearchCondition E = scEqual, L = scLower, G = scGreater, LE = scLowerEqual, GE = scGreaterEqual;
  // cmp is the sign of the first key against the second. For example {E, L, -1} is A = 5 and A <
  // 6, so the equality is enough. {L, GE, 0, 2, 1} is (A, B) < (5, 1) and A >= 5: records with A =
  // 5 and B ahead of 1 meet both, so neither may go.
  const struct Cell {
    TDVESearchCondition first, second;
    int cmp;
    int32_t firstCount, secondCount;
    Result result;
  } cells[] = {
      // first =
      {E, E, -1, 1, 1, Empty},
      {E, E, 0, 1, 1, Longer},
      {E, E, 1, 1, 1, Empty},
      {E, E, 0, 1, 2, Longer},
      {E, E, 0, 2, 1, Longer},
      {E, L, -1, 1, 1, F},
      {E, L, 0, 1, 1, Empty},
      {E, L, 1, 1, 1, Empty},
      {E, G, -1, 1, 1, Empty},
      {E, G, 0, 1, 1, Empty},
      {E, G, 1, 1, 1, F},
      {E, LE, -1, 1, 1, F},
      {E, LE, 0, 1, 1, F},
      {E, LE, 0, 2, 1, F},
      {E, LE, 0, 1, 2, None},
      {E, LE, 1, 1, 1, Empty},
      {E, GE, -1, 1, 1, Empty},
      {E, GE, 0, 1, 1, F},
      {E, GE, 0, 2, 1, F},
      {E, GE, 0, 1, 2, None},
      {E, GE, 1, 1, 1, F},
      // first <
      {L, E, -1, 1, 1, Empty},
      {L, E, 0, 1, 1, Empty},
      {L, E, 1, 1, 1, S},
      {L, L, -1, 1, 1, F},
      {L, L, 0, 1, 1, Shorter},
      {L, L, 0, 1, 2, Shorter},
      {L, L, 0, 2, 1, Shorter},
      {L, L, 1, 1, 1, S},
      {L, G, -1, 1, 1, Empty},
      {L, G, 0, 1, 1, Empty},
      {L, G, 1, 1, 1, None},
      {L, LE, -1, 1, 1, F},
      {L, LE, 0, 1, 1, F},
      {L, LE, 1, 1, 1, S},
      {L, GE, -1, 1, 1, Empty},
      {L, GE, 0, 1, 1, Empty},
      {L, GE, 0, 1, 2, Empty},
      {L, GE, 0, 2, 1, None},
      {L, GE, 1, 1, 1, None},
      // first >
      {G, E, -1, 1, 1, S},
      {G, E, 0, 1, 1, Empty},
      {G, E, 1, 1, 1, Empty},
      {G, L, -1, 1, 1, None},
      {G, L, 0, 1, 1, Empty},
      {G, L, 1, 1, 1, Empty},
      {G, G, -1, 1, 1, S},
      {G, G, 0, 1, 1, Shorter},
      {G, G, 0, 1, 2, Shorter},
      {G, G, 0, 2, 1, Shorter},
      {G, G, 1, 1, 1, F},
      {G, LE, -1, 1, 1, None},
      {G, LE, 0, 1, 1, Empty},
      {G, LE, 0, 1, 2, Empty},
      {G, LE, 0, 2, 1, None},
      {G, LE, 1, 1, 1, Empty},
      {G, GE, -1, 1, 1, S},
      {G, GE, 0, 1, 1, F},
      {G, GE, 1, 1, 1, F},
      // first <=
      {LE, E, -1, 1, 1, Empty},
      {LE, E, 0, 1, 1, S},
      {LE, E, 0, 1, 2, S},
      {LE, E, 0, 2, 1, None},
      {LE, E, 1, 1, 1, S},
      {LE, L, -1, 1, 1, F},
      {LE, L, 0, 1, 1, None},
      {LE, L, 1, 1, 1, S},
      {LE, G, -1, 1, 1, Empty},
      {LE, G, 0, 1, 1, Empty},
      {LE, G, 0, 2, 1, Empty},
      {LE, G, 0, 1, 2, None},
      {LE, G, 1, 1, 1, None},
      {LE, LE, -1, 1, 1, F},
      {LE, LE, 0, 1, 1, Longer},
      {LE, LE, 0, 1, 2, Longer},
      {LE, LE, 0, 2, 1, Longer},
      {LE, LE, 1, 1, 1, S},
      {LE, GE, -1, 1, 1, Empty},
      {LE, GE, 0, 1, 1, LongerEqual},
      {LE, GE, 0, 1, 2, None},
      {LE, GE, 0, 2, 1, None},
      {LE, GE, 1, 1, 1, None},
      // first >=
      {GE, E, -1, 1, 1, S},
      {GE, E, 0, 1, 1, S},
      {GE, E, 0, 1, 2, S},
      {GE, E, 0, 2, 1, None},
      {GE, E, 1, 1, 1, Empty},
      {GE, L, -1, 1, 1, None},
      {GE, L, 0, 1, 1, Empty},
      {GE, L, 0, 2, 1, Empty},
      {GE, L, 0, 1, 2, None},
      {GE, L, 1, 1, 1, Empty},
      {GE, G, -1, 1, 1, S},
      {GE, G, 0, 1, 1, S},
      {GE, G, 1, 1, 1, F},
      {GE, LE, -1, 1, 1, None},
      {GE, LE, 0, 1, 1, LongerEqual},
      {GE, LE, 0, 2, 1, None},
      {GE, LE, 1, 1, 1, Empty},
      {GE, GE, -1, 1, 1, S},
      {GE, GE, 0, 1, 1, Longer},
      {GE, GE, 0, 2, 1, Longer},
      {GE, GE, 0, 1, 2, Longer},
      {GE, GE, 1, 1, 1, F},
      // A condition without relation merges with nothing.
      {scNone, E, 0, 1, 1, None},
      {E, scNone, 0, 1, 1, None},
      {scNone, scNone, 0, 1, 1, None},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(::testing::Message() << "first " << int(c.first) << " second " << int(c.second) << " cmp " << c.cmp
                                      << " counts " << c.firstCount << "/" << c.secondCount);
    const std::vector<uint8_t> firstKey = key(5);
    // cmp = -1 gives the second key A = 6, 0 gives 5 and 1 gives 4. Even with equal values the
    // keys sit in different buffers, so the pointer tells which one was taken.
    const std::vector<uint8_t> secondKey = key(5 - c.cmp);
    TDVEScanSearchCondition first, second;
    first.Condition = c.first;
    first.KeyRecordBuffer = firstKey.data();
    first.KeyFieldCount = c.firstCount;
    first.IndexID = ab;
    second.Condition = c.second;
    second.KeyRecordBuffer = secondKey.data();
    second.KeyFieldCount = c.secondCount;
    second.IndexID = ab;
    // Both start as true, so MergeConditions has to set each of them and cannot rely on the
    // caller's values.
    bool merged = true, empty = true;
    f.be.table->MergeConditions(first, second, merged, empty);
    EXPECT_EQ(empty, c.result == Empty);
    EXPECT_EQ(merged, c.result != Empty && c.result != None);
    // The comparison is strict, so equal lengths keep the first key. For {E, E, 0, 1, 2, Longer}
    // the second is taken because 2 > 1; with counts 2 and 1 the first stays. Empty and None must
    // leave first untouched.
    bool takesSecond = c.result == S;
    if (c.result == Shorter) takesSecond = c.secondCount < c.firstCount;
    if (c.result == Longer || c.result == LongerEqual) takesSecond = c.secondCount > c.firstCount;
    EXPECT_EQ(first.KeyRecordBuffer, takesSecond ? secondKey.data() : firstKey.data());
    EXPECT_EQ(first.KeyFieldCount, takesSecond ? c.secondCount : c.firstCount);
    // Two bounds that meet in one key leave only that key, so the relation becomes an equality
    // whichever key is kept.
    const TDVESearchCondition relation = c.result == LongerEqual ? scEqual : takesSecond ? c.second : c.first;
    EXPECT_EQ(first.Condition, relation);
    EXPECT_EQ(first.IndexID, ab);
  }
  // Nor does a condition without key.
  const std::vector<uint8_t> five = key(5);
  for (bool firstHasKey : {true, false}) {
    SCOPED_TRACE(firstHasKey);
    TDVEScanSearchCondition first, second;
    first.Condition = scEqual;
    first.KeyRecordBuffer = firstHasKey ? five.data() : nullptr;
    first.KeyFieldCount = 1;
    first.IndexID = ab;
    // The two conditions differ only in their key: one has it and the other has null, and the loop
    // swaps the roles.
    second = first;
    second.KeyRecordBuffer = firstHasKey ? nullptr : five.data();
    bool merged = true, empty = true;
    f.be.table->MergeConditions(first, second, merged, empty);
    EXPECT_FALSE(merged);
    EXPECT_FALSE(empty);
    EXPECT_EQ(first.KeyRecordBuffer, firstHasKey ? five.data() : nullptr);
  }
}

TEST(TableSearchMerge, AtLeastAndAtMostTheSameKeyBecomeOneEquality) {
  struct Fixture : TableSearch<testing::TemporaryBackEnd> {
    void TestBody() override {}
  } f;
  f.Create();
  std::vector<uint8_t> ten = f.Row(10);
  // The same value in a second buffer, so the merge has to compare the keys and not their
  // addresses.
  std::vector<uint8_t> tenAgain = f.Row(10);
  TDVEScanSearchConditionArray conditions;
  TDVEScanSearchCondition c;
  c.IndexID = f.Index(u"ByK");
  c.KeyFieldCount = 1;
  c.Condition = scGreaterEqual;
  c.KeyRecordBuffer = ten.data();
  // The same c is changed and added again below, so each entry must keep the values it had when it
  // was added.
  conditions.AddCondition(c);
  c.Condition = scLowerEqual;
  c.KeyRecordBuffer = tenAgain.data();
  conditions.AddCondition(c);
  conditions.AddCondition(c);  // a duplicate, removed
  bool empty = true;
  f.be.table->OptimizeConditions(conditions, empty);
  EXPECT_FALSE(empty);
  ASSERT_EQ(conditions.Count(), 1);
  EXPECT_EQ(conditions.Items[0]->Condition, scEqual);
  // Both keys have one field, and such a tie keeps the key of the earlier condition.
  EXPECT_EQ(conditions.Items[0]->KeyRecordBuffer, ten.data());
}

// ---- The choice of the range by estimates ----

// An index that answers the estimate a test gives it.
class EstimatingIndex : public TDVEIndex {
 public:
  // The estimates are held by reference, so a test can change them between calls without making
  // new indexes. The map must live as long as the index is used.
  EstimatingIndex(TDVEBaseIndexManager* manager, std::map<int32_t, int64_t>& estimates)
      : TDVEIndex(manager), Estimates(estimates) {}
  void ClearIndexCache(int32_t) override {}
  void DropIndex(int32_t, bool) override {}
  void GetRecordBuffer(int32_t, TDVENavigationInfo& info) override { info.GetRecordResult = grrError; }
  std::unique_ptr<TDVEObject> CreateIndexPosition() override { return nullptr; }
  void FreeIndexPosition(std::unique_ptr<TDVEObject>& p) override { p.reset(); }
  bool GetIndexPosition(int32_t, const TDVERecordID&, const uint8_t*, TDVEObject*) override { return false; }
  int CompareRecordPositionsInIndex(const TDVEObject*, const TDVEObject*) override { return 0; }
  int64_t GetRecNoByRecordID(int32_t, const TDVERecordID&, const uint8_t*, TDVERecordBitmap*) override { return -1; }
  TDVERecordID GetRecordIDByRecNo(int32_t, int64_t, TDVERecordBitmap*) override { return {}; }
  std::unique_ptr<TDVEObject> CreateSearchInfo() override { return nullptr; }
  void FreeSearchInfo(std::unique_ptr<TDVEObject>& s) override { s.reset(); }
  bool FindRecord(int32_t, bool, bool, const TDVEScanSearchCondition*, const TDVEScanSearchCondition*, uint8_t*,
                  TDVERecordID&, TDVEObject*) override {
    return false;
  }
  int CompareRecordBuffersByIndex(const uint8_t*, const uint8_t*, int32_t) override { return 0; }
  // Any condition with scGreater comes first, whatever the other one is. This gives a pair of
  // bounds the order a range needs: the lower bound, then the upper.
  int CompareConditions(const TDVEScanSearchCondition& a, const TDVEScanSearchCondition&) override {
    return a.Condition == scGreater ? -1 : 1;
  }
  int64_t GetApproxRangeRecordCount(int32_t, int64_t, const TDVEScanSearchCondition*,
                                    const TDVEScanSearchCondition*) override {
    // The session, the limits and the conditions are ignored. An index with no entry in the map
    // gets an estimate of 0, so tests should set one for every index that matters.
    return Estimates[IndexDef()->ObjectID];
  }
  bool CanInsertRecord(int32_t, const uint8_t*) override { return true; }
  bool CanUpdateRecord(int32_t, const uint8_t*, const uint8_t*) override { return true; }
  void InsertRecord(TDVECursor&) override {}
  void DeleteRecord(TDVECursor&) override {}
  void UpdateRecord(TDVECursor&) override {}
  std::map<int32_t, int64_t>& Estimates;
};

class EstimatingIndexManager : public TDVEBaseIndexManager {
 public:
  using TDVEBaseIndexManager::TDVEBaseIndexManager;
  // One map for all indexes of this manager, keyed by ObjectID.
  std::map<int32_t, int64_t> Estimates;

 protected:
  // The base class calls this for its index objects, so every index of the table answers from the
  // shared map.
  std::unique_ptr<TDVEIndex> CreateIndexObject() override { return std::make_unique<EstimatingIndex>(this, Estimates); }
};

// Lets a test state the number of records and the approximate position directly, without inserting
// thousands of rows.
class RecordCountManager : public testing::ListRecordManager {
 public:
  int64_t GetRecordCount() override { return Count; }
  int64_t GetApproximateRecNo(const TDVERecordID&, int32_t) override { return ApproximateRecNo; }
  int64_t Count = 0;
  int64_t ApproximateRecNo = 0;
};

class EstimateTable : public testing::Searchable<testing::FakeTableData> {
 public:
  using Searchable::Searchable;
  // The first call puts a RecordCountManager in place of whatever record manager the table has, or
  // none; later calls return the same one. If the table's manager is replaced afterwards, the next
  // call installs a fresh one with zero counts.
  RecordCountManager& Records() {
    if (!dynamic_cast<RecordCountManager*>(FRecordManager.get()))
      FRecordManager = std::make_unique<RecordCountManager>();
    return static_cast<RecordCountManager&>(*FRecordManager);
  }
};

// The conditions are passed to ChooseScanConditions directly. It answers with positions in the
// array: start for the condition the scan begins with, and end for the one that closes it, or -1
// if there is none.
TEST(TableSearchChoice, TheEstimateServesOnlyWhenItsSquareIsWithinTheLimit) {
  testing::FakeDatabaseData db;
  EstimateTable table(&db);
  table.Records().Count = 10000;
  TDVEFieldDefs fields;
  AddField(fields, u"X", aftInteger);
  AddField(fields, u"Id", aftAutoInc);
  table.CreateFieldManager(fields);
  auto manager = std::make_unique<EstimatingIndexManager>(&table);
  TDVEIndexDefs defs;
  for (const char16_t* name : {u"First", u"Second", u"Cursor"}) AddIndex(defs, name, {{u"X"}});
  AddIndex(defs, u"Auto", {{u"Id"}});
  // The numbers are given by hand before the definitions are copied to the manager: First is 11,
  // Second 12, Cursor 13 and Auto 14. Conditions and estimates below use them.
  for (int32_t i = 0; i < 4; ++i) defs.GetDef(i)->ObjectID = 11 + i;
  manager->CreateIndexDefs(defs);
  // The object moves into the table with its owner two lines on, but stays at the same address, so
  // this reference remains good.
  EstimatingIndexManager& estimates = *manager;
  table.UseIndexManager(std::move(manager));
  std::vector<uint8_t> key(8, 0);
  TDVEScanSearchConditionArray conditions;
  TDVEScanSearchCondition c;
  c.Condition = scGreater;
  c.KeyRecordBuffer = key.data();
  c.KeyFieldCount = 1;
  c.IndexID = 11;
  conditions.AddCondition(c);
  c.IndexID = 12;
  conditions.AddCondition(c);
  // Condition 0 is on index 11 and condition 1 on index 12. In the last two cases 31 * 31 = 961 is
  // within 1,000 and 32 * 32 = 1,024 is not, so a single record more turns the choice back to the
  // first condition.
  const struct {
    int64_t first, second;
    int32_t cursorIndex;
    int64_t approximateRecNo;
    int32_t start;
  } cases[] = {
      {5000, 150, 13, 0, 0},  // 150 * 150 > 10,000: the first key condition
      {5000, 100, 13, 0, 1},  // 100 * 100 = 10,000: the estimate's choice
      {100, 100, 13, 0, 0},   // a tie keeps the earlier one
      // In physical order the limit is a fifth of the records after the
      // current one: (10,000 - 5,000) / 5 = 1,000.
      {5000, 31, -1, 5000, 1},
      {5000, 32, -1, 5000, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.first << " / " << k.second << " cursor " << k.cursorIndex);
    estimates.Estimates = {{11, k.first}, {12, k.second}};
    table.Records().ApproximateRecNo = k.approximateRecNo;
    // Neither value is a possible answer, so an output that is not set will fail the checks.
    int32_t start = -9, end = -9;
    table.ChooseScanConditions(1, conditions, start, end, true, {}, k.cursorIndex);
    EXPECT_EQ(start, k.start);
    EXPECT_EQ(end, -1);
  }
  // An equality on a unique index is taken without estimating; an equality
  // alone too, whatever the estimates say.
  TDVEScanSearchConditionArray withEquality;
  c.Condition = scGreater;
  c.IndexID = 11;
  withEquality.AddCondition(c);
  c.Condition = scEqual;
  c.IndexID = 12;
  withEquality.AddCondition(c);
  c.IndexID = 13;
  withEquality.AddCondition(c);
  // The range condition on index 11 has by far the lowest estimate, so choosing it would show that
  // estimates were consulted before the equalities.
  estimates.Estimates = {{11, 1}, {12, 9000}, {13, 9000}};
  // Definition 2 is index 13, which the third condition uses.
  table.IndexManager()->IndexDefs().GetDef(2)->Unique = true;
  int32_t start = -9, end = -9;
  table.ChooseScanConditions(1, withEquality, start, end, true, {}, -1);
  EXPECT_EQ(start, 2) << "the unique index";
  table.IndexManager()->IndexDefs().GetDef(2)->Unique = false;
  // An index whose first column is an autoincrement field is as selective.
  withEquality.Items[2]->IndexID = 14;
  // Index 14 is not marked unique, so only its autoincrement column can bring about the choice.
  estimates.Estimates[14] = 9000;
  table.ChooseScanConditions(1, withEquality, start, end, true, {}, -1);
  EXPECT_EQ(start, 2) << "the autoincrement index";
  withEquality.Items[2]->IndexID = 13;
  // Leaves the range condition on 11 and the equality on 12, neither on a unique index.
  withEquality.Delete(2);
  table.ChooseScanConditions(1, withEquality, start, end, true, {}, -1);
  EXPECT_EQ(start, 1) << "the one equality";

  // A condition on an index the table does not have.
  TDVEScanSearchConditionArray unknown;
  c.Condition = scGreater;
  c.IndexID = 99;
  unknown.AddCondition(c);
  EXPECT_DVE_ERROR(table.ChooseScanConditions(1, unknown, start, end, true, {}, -1), 20058,
                   "Pointer is nil - Native error: 20058");

  // Two conditions of one index form a pair, ordered by the index: going
  // forward the lower one starts.
  TDVEScanSearchConditionArray pair;
  c.IndexID = 11;
  // The upper bound is added first, so its place in the array is not its place in the range, and
  // the choice has to ask the index for the order.
  c.Condition = scLower;
  pair.AddCondition(c);
  c.Condition = scGreater;
  pair.AddCondition(c);
  // A pair the estimate turns down (5,000 * 5,000 > 10,000) is the range
  // all the same: the walk of the first key condition ends at the other.
  for (int64_t estimate : {10, 5000}) {
    // 10 * 10 = 100 is within the limit of 10,000 and 5,000 * 5,000 is not, so the range is
    // reached once through the estimate and once without it.
    estimates.Estimates = {{11, estimate}};
    for (bool forward : {true, false}) {
      int32_t start = -9, end = -9;
      table.ChooseScanConditions(1, pair, start, end, forward, {}, 13);
      // The lower bound is item 1 and the upper one item 0. Going backward the walk begins at the
      // upper bound, so the two change places.
      EXPECT_EQ(start, forward ? 1 : 0) << estimate;
      EXPECT_EQ(end, forward ? 0 : 1) << estimate;
    }
  }
  // Two bounds from one side are no range.
  TDVEScanSearchConditionArray sameSide;
  c.Condition = scGreater;
  sameSide.AddCondition(c);
  c.Condition = scGreaterEqual;
  sameSide.AddCondition(c);
  // Both conditions bound the scan from below, so neither can close it. The first is used and end
  // stays -1.
  table.ChooseScanConditions(1, sameSide, start, end, true, {}, 13);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, -1);
}

// A navigation request needs the table's record and index managers and a
// buffer to read into.
TEST(TableSearchReads, ANavigationNeedsItsManagersAndABuffer) {
  testing::FakeDatabaseData db;
  testing::FakeTableData table(&db);
  std::vector<uint8_t> buffer(16, 0);
  TDVENavigationInfo nav;
  nav.RecordBuffer = buffer.data();
  // The new table has no managers yet, and the record manager is asked for first.
  EXPECT_DVE_ERROR(table.NavigateRecord(1, nav), 10015, "Nil pointer occured - Native error: 10015");
  testing::FakeCursor cursor;
  cursor.TableName = u"T";
  TDVEFieldDefs fields;
  AddField(fields, u"X", aftInteger);
  table.CreateTable(cursor, &fields, nullptr, nullptr);
  // CreateTable has supplied the managers, so the index manager is taken away again to leave it as
  // the only thing absent.
  table.UseIndexManager(nullptr);
  EXPECT_DVE_ERROR(table.NavigateRecord(1, nav), 10380, "Nil pointer occured - Native error: 10380");
  table.UseIndexManager(std::make_unique<EstimatingIndexManager>(&table));
  // With both managers there, only the missing buffer is left to raise an error.
  nav.RecordBuffer = nullptr;
  EXPECT_DVE_ERROR(table.NavigateRecord(1, nav), 10016, "Nil pointer occured - Native error: 10016");
  // With all three the record manager answers, for the given session.
  nav.RecordBuffer = buffer.data();
  nav.GetRecordMode = grmCurrent;
  // No record was inserted, so this id names nothing and the answer is grrError, given in nav and
  // not raised.
  nav.RecordID = {5, 0};
  table.NavigateRecord(7, nav);
  EXPECT_EQ(nav.GetRecordResult, grrError);
  EXPECT_EQ(nav.SessionID, 7);
}

}  // namespace
}  // namespace dve
