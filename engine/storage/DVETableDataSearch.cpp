// The table data's record search: the condition list of a search, its
// simplification, the choice of an index range, the three scans over the
// cursor's order, the cursor's index and an index in physical order, and
// the tests that decide whether one record belongs to a cursor.
#include <algorithm>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesScanConditions.h"
#include "engine/storage/DVERecordBitmap.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "engine/storage/DVETableDataScan.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// Finds the records that meet a cursor's filters, ranges and search expression, one at a time or
// gathered in a bitmap. FindRecord collects the conditions, merges those on the same index,
// chooses an index range and passes one scan description to DispatchFindRecord. A scan then
// follows the cursor's order, the cursor's own index or another index, and tests on the full row
// what the range does not settle. Expressions are bound to a scratch buffer meanwhile and must be
// bound back to the cursor's buffer afterwards. The tests at the end judge a single record already
// in the cursor's buffer.
int32_t SessionIDOf(const TDVECursor& cursor) {
  return cursor.Session ? cursor.Session->SessionID : 0;
}

// An IndexID of -1 marks a condition that is a plain expression; another value names the index
// whose key the condition compares.
bool IsKeyCondition(const TDVEScanSearchCondition& c) {
  return c.IndexID != -1;
}

// The pointer may lead to an empty event, so both are tested.
bool HasFilter(const TDVERecordFilterEvent* filterRecord) {
  return filterRecord && *filterRecord;
}

}  // namespace

TDVEBaseExpression* TDVETableData::ConditionExpression(const TDVEScanSearchCondition& condition) {
  TDVEIndexScanExpression* expression = condition.Expression;
  if (!expression) return nullptr;
  // Asked for every condition of every row a scan tests: the link's class is
  // final, so its type alone tells it, without a search of the hierarchy.
  if (typeid(*expression) == typeid(TDVESearchExpressionLink))
    return static_cast<TDVESearchExpressionLink*>(expression)->Expression();
  return dynamic_cast<TDVEBaseExpression*>(expression);
}

// Expressions evaluate against the buffer they were last bound to. A scan binds them to its
// scratch buffer before the first test, and FindRecord binds them back to the cursor's. Conditions
// without an expression are passed over.
void TDVETableData::BindConditions(const TDVEScanSearchConditionArray& conditions, uint8_t* recordBuffer) {
  for (const auto& c : conditions.Items)
    if (TDVEBaseExpression* e = c ? ConditionExpression(*c) : nullptr) e->AssignCursorBuffer(recordBuffer);
}

// Reads one row by id and answers false when it is not there, whether the back end raises or
// reports it. A caller may lend its navigation record to save building one; the fields that steer
// the read are set again here, so leftovers of the last use do no harm.
bool TDVETableData::ReadRecordByID(int32_t sessionID, const TDVERecordID& recordID, uint8_t* recordBuffer,
                                   TDVENavigationInfo* reused) {
  TDVENavigationInfo own;
  TDVENavigationInfo& nav = reused ? *reused : own;
  nav.GetRecordMode = grmCurrent;
  nav.RecordID = recordID;
  nav.RecordBuffer = recordBuffer;
  nav.FirstPosition = false;
  nav.LastPosition = false;
  nav.GetRecordResult = grrOK;
  try {
    NavigateRecord(sessionID, nav);
  } catch (const EDVEException&) {
    // The disk back end raises for an id without record; to a scan it is a
    // record that is not there.
    return false;
  }
  // The id is compared too: a read that ended on another record does not count as finding this
  // one.
  return nav.GetRecordResult == grrOK && nav.RecordID == recordID;
}

// Turns an unknown index id into an exception with the caller's code, so the reference returned
// stands for an index that has a definition.
TDVEIndex& TDVETableData::ConditionIndex(int32_t indexID, int32_t code) {
  if (!FIndexManager || !FIndexManager->IndexDefs().GetDefByObjectId(indexID))
    throw EDVEException(code, u"Pointer is nil");
  return *FIndexManager->OpenIndex(indexID);
}

// ---- FindRecord ----

bool TDVETableData::FindRecord(TDVECursor& cursor, TDVEBaseExpression* searchExpression,
                               const TDVEScanSearchCondition* keyCondition, const TDVEFindRecordRequest& request) {
  // An empty table is answered before conditions are gathered or expressions bound.
  if (InternalGetRecordCount() <= 0) return false;
  TDVEScanSearchConditionArray conditions;
  TDVESearchExpressionLinks links;
  TDVEExtractedConditionsInfo extracted;
  // The comparisons go back into their expressions, and the expressions are
  // bound to the cursor's own record buffer again, on every path.
  const auto giveBack = [&] {
    // Extraction moved comparisons out of their expressions. Without their return, a second search
    // with the same expressions would no longer test them.
    TDVEScanSearchConditionArray::ReturnConditionsToExpressions(extracted);
    BindConditions(conditions, cursor.CurrentRecordBuffer);
  };
  bool found = false;
  {
    platform::TOnFailure onFailure([&] { DVECleanUpAfterError(giveBack); });
    // The links own the wrappers that the conditions point to, so they must live until the
    // conditions have been given back.
    CollectConditions(cursor, conditions, searchExpression, keyCondition, links);
    // Conditions from this position on were added by the extraction. CollectNonNullFields looks at
    // those alone, as key and range conditions given by the cursor are meant to follow index
    // order, NULL keys included.
    const int32_t firstExtracted = conditions.Count();
    if (FIndexManager) conditions.ExtractConditionsFromExpressions(&FIndexManager->IndexDefs(), extracted);
    std::vector<int32_t> nonNullFieldNos;
    CollectNonNullFields(conditions, firstExtracted, nonNullFieldNos);
    bool empty = false;
    OptimizeConditions(conditions, empty);
    // When the conditions contradict each other no scan is made and found stays false, but the
    // comparisons are still given back below.
    if (!empty) {
      int32_t start = -1;
      int32_t end = -1;
      ChooseScanConditions(SessionIDOf(cursor), conditions, start, end, request.GoForward, cursor.CurrentRecordID,
                           cursor.IndexID);
      DropNullTestsOfTheWalk(conditions, start, end, nonNullFieldNos);
      found = DispatchFindRecord({.Cursor = &cursor,
                                  .SessionID = SessionIDOf(cursor),
                                  .Conditions = &conditions,
                                  .StopAtFirstFoundRecord = request.StopAtFirstFoundRecord,
                                  .RandomOrder = cursor.RandomOrder,
                                  .RecordBitmap = request.RecordBitmap,
                                  .ResultRecordID = request.ResultRecordID,
                                  .GoForward = request.GoForward,
                                  .Restart = request.Restart,
                                  .StartRecordID = cursor.CurrentRecordID,
                                  .Dataset = cursor.Dataset,
                                  .FilterRecord = &cursor.FilterRecord,
                                  .OrderIndexID = cursor.IndexID,
                                  .SecondConditionNo = end,
                                  .ScanConditionNo = start,
                                  .NonNullFieldNos = std::move(nonNullFieldNos),
                                  .RowLimit = request.RecordBitmap ? cursor.VisibleRowsWanted : -1});
    }
  }
  giveBack();
  return found;
}

// Gathers what a record must meet: the caller's key condition, the search expression, the cursor's
// filters and the two ends of its range. The conditions are joined by AND, so their order does not
// change the result, though it decides which index is met first. Range ends become key conditions
// on the cursor's index, so they can merge with others there.
void TDVETableData::CollectConditions(TDVECursor& cursor, TDVEScanSearchConditionArray& conditions,
                                      TDVEBaseExpression* searchExpression, const TDVEScanSearchCondition* keyCondition,
                                      TDVESearchExpressionLinks& links) {
  if (keyCondition) conditions.AddCondition(*keyCondition);
  auto add = [&](TDVEBaseExpression* e) {
    if (!e) return;
    links.push_back(std::make_unique<TDVESearchExpressionLink>(e));
    conditions.AddExpression(links.back().get());
  };
  for (TDVEBaseExpression* e : {searchExpression, cursor.FilterExpression.get(), cursor.SQLFilterExpression.get()})
    add(e);
  for (const auto& e : cursor.OwnFilterExpressions) add(e.get());
  if (cursor.RangeStartBuffer) {
    TDVEScanSearchCondition c;
    c.Condition = cursor.RangeStartExclusive ? scGreater : scGreaterEqual;
    c.KeyRecordBuffer = cursor.RangeStartBuffer;
    c.KeyFieldCount = cursor.RangeStartKeyFieldCount;
    c.IndexID = cursor.IndexID;
    conditions.AddCondition(c);
  }
  if (cursor.RangeEndBuffer) {
    TDVEScanSearchCondition c;
    c.Condition = cursor.RangeEndExclusive ? scLower : scLowerEqual;
    c.KeyRecordBuffer = cursor.RangeEndBuffer;
    c.KeyFieldCount = cursor.RangeEndKeyFieldCount;
    c.IndexID = cursor.IndexID;
    conditions.AddCondition(c);
  }
}

// ---- Simplifying the conditions ----

void TDVETableData::OptimizeConditions(TDVEScanSearchConditionArray& conditions, bool& empty) {
  empty = false;
  for (const auto& c : conditions.Items) {
    if (IsKeyCondition(*c)) continue;
    TDVEBaseExpression* e = ConditionExpression(*c);
    if (e && e->IsIncompatible()) {
      empty = true;
      return;
    }
  }
  std::vector<int32_t> indexes;
  for (const auto& c : conditions.Items)
    if (IsKeyCondition(*c) && std::find(indexes.begin(), indexes.end(), c->IndexID) == indexes.end())
      indexes.push_back(c->IndexID);
  TDVEScanSearchConditionArray merged;
  for (int32_t indexID : indexes) {
    for (const auto& s : conditions.Items) {
      if (!IsKeyCondition(*s) || s->IndexID != indexID) continue;
      bool mergedAny = false;
      for (auto& f : merged.Items) {
        if (f->IndexID != indexID) continue;
        bool mergedOne = false;
        // Each condition is tried against those already kept for its index. From >3, <9 and =5 the
        // first two are kept side by side; =5 then replaces >3 and also <9.
        MergeConditions(*f, *s, mergedOne, empty);
        if (empty) return;
        mergedAny = mergedAny || mergedOne;
      }
      // Added as a further condition when it merged with none of those kept.
      if (!mergedAny) merged.AddCondition(*s);
    }
  }
  // Merging can leave the same condition twice, like the two =5 in the example above, so
  // duplicates go before the range is chosen.
  RemoveDuplicateConditions(merged);
  for (const auto& c : conditions.Items)
    if (!IsKeyCondition(*c)) merged.AddCondition(*c);
  conditions.Items = std::move(merged.Items);
}

namespace {

// The outcomes of intersecting two key conditions.
enum class TMerge { KeepFirst, TakeSecond, Shorter, Longer, LongerEqual, Empty, None };

// When a cell's outcome for equal keys holds: always, or only for keys of the
// lengths named (otherwise the cell's fallback).
enum class TKeyLengths { Any, FirstNotShorter, FirstNotLonger, Same };

// One cell: the outcome by the comparison of the first key with the second.
struct TMergeCell {
  TMerge FirstLower;
  TMerge Equal;
  TMerge FirstGreater;
  TKeyLengths EqualWhen = TKeyLengths::Any;
  TMerge EqualOtherwise = TMerge::None;
};

// The merge table: rows by the first condition's relation, columns by the
// second's, in the order =, <, >, <=, >=.
constexpr TMergeCell kMergeTable[5][5] = {
    {// first =
     {TMerge::Empty, TMerge::Longer, TMerge::Empty},
     {TMerge::KeepFirst, TMerge::Empty, TMerge::Empty},
     {TMerge::Empty, TMerge::Empty, TMerge::KeepFirst},
     {TMerge::KeepFirst, TMerge::KeepFirst, TMerge::Empty, TKeyLengths::FirstNotShorter},
     {TMerge::Empty, TMerge::KeepFirst, TMerge::KeepFirst, TKeyLengths::FirstNotShorter}},
    {// first <
     {TMerge::Empty, TMerge::Empty, TMerge::TakeSecond},
     {TMerge::KeepFirst, TMerge::Shorter, TMerge::TakeSecond},
     {TMerge::Empty, TMerge::Empty, TMerge::None},
     {TMerge::KeepFirst, TMerge::KeepFirst, TMerge::TakeSecond},
     {TMerge::Empty, TMerge::Empty, TMerge::None, TKeyLengths::FirstNotLonger}},
    {// first >
     {TMerge::TakeSecond, TMerge::Empty, TMerge::Empty},
     {TMerge::None, TMerge::Empty, TMerge::Empty},
     {TMerge::TakeSecond, TMerge::Shorter, TMerge::KeepFirst},
     {TMerge::None, TMerge::Empty, TMerge::Empty, TKeyLengths::FirstNotLonger},
     {TMerge::TakeSecond, TMerge::KeepFirst, TMerge::KeepFirst}},
    {// first <=
     {TMerge::Empty, TMerge::TakeSecond, TMerge::TakeSecond, TKeyLengths::FirstNotLonger},
     {TMerge::KeepFirst, TMerge::None, TMerge::TakeSecond},
     {TMerge::Empty, TMerge::Empty, TMerge::None, TKeyLengths::FirstNotShorter},
     {TMerge::KeepFirst, TMerge::Longer, TMerge::TakeSecond},
     {TMerge::Empty, TMerge::LongerEqual, TMerge::None, TKeyLengths::Same}},
    {// first >=
     {TMerge::TakeSecond, TMerge::TakeSecond, TMerge::Empty, TKeyLengths::FirstNotLonger},
     {TMerge::None, TMerge::Empty, TMerge::Empty, TKeyLengths::FirstNotShorter},
     {TMerge::TakeSecond, TMerge::TakeSecond, TMerge::KeepFirst},
     {TMerge::None, TMerge::LongerEqual, TMerge::Empty, TKeyLengths::Same},
     {TMerge::TakeSecond, TMerge::Longer, TMerge::KeepFirst}},
};

// Looks up the cell for the two relations and picks the outcome by cmp, the comparison of the
// first key with the second over the columns they share. Equal shared columns need not settle it,
// as one key may be longer. With = on 2 columns and <= on 1, the first is kept; with = on 1 and <=
// on 2, the fallback None leaves both standing.
TMerge MergeOutcome(TDVESearchCondition f, TDVESearchCondition s, int cmp, int32_t fCount, int32_t sCount) {
  if (f < scEqual || f > scGreaterEqual || s < scEqual || s > scGreaterEqual) return TMerge::None;
  // The relations index the table directly, so the enum values from scEqual to scGreaterEqual must
  // stay in the table's order of =, <, >, <=, >=.
  const TMergeCell& cell = kMergeTable[f - scEqual][s - scEqual];
  if (cmp < 0) return cell.FirstLower;
  if (cmp > 0) return cell.FirstGreater;
  bool holds = true;
  switch (cell.EqualWhen) {
    case TKeyLengths::Any:
      break;
    case TKeyLengths::FirstNotShorter:
      holds = fCount >= sCount;
      break;
    case TKeyLengths::FirstNotLonger:
      holds = fCount <= sCount;
      break;
    case TKeyLengths::Same:
      holds = fCount == sCount;
      break;
  }
  return holds ? cell.Equal : cell.EqualOtherwise;
}

// Takes over relation, key and column count together, as a key without its own column count would
// be compared over the wrong length. IndexID is not copied, since both conditions are on the same
// index.
void TakeKey(TDVEScanSearchCondition& into, const TDVEScanSearchCondition& from) {
  into.Condition = from.Condition;
  into.KeyRecordBuffer = from.KeyRecordBuffer;
  into.KeyFieldCount = from.KeyFieldCount;
}

}  // namespace

// Narrows first in place to what both conditions allow. Three results are possible: merged, so
// second can be dropped; empty, so no record can match; or neither, so both must be kept. Expects
// both conditions on the same index, which OptimizeConditions sees to.
void TDVETableData::MergeConditions(TDVEScanSearchCondition& first, const TDVEScanSearchCondition& second, bool& merged,
                                    bool& empty) {
  merged = false;
  empty = false;
  // A condition without a key or a relation cannot be compared, so it is kept as it is.
  if (!first.KeyRecordBuffer || !second.KeyRecordBuffer || first.Condition == scNone || second.Condition == scNone)
    return;
  // The comparison covers the shared leading columns alone: a key of 1 column and one of 3 are
  // compared on the first.
  const int32_t count = std::min(first.KeyFieldCount, second.KeyFieldCount);
  const int cmp =
      FIndexManager->CompareRecordBuffersByIndex(first.IndexID, first.KeyRecordBuffer, second.KeyRecordBuffer, count);
  const bool secondLonger = second.KeyFieldCount > first.KeyFieldCount;
  const bool secondShorter = second.KeyFieldCount < first.KeyFieldCount;
  switch (MergeOutcome(first.Condition, second.Condition, cmp, first.KeyFieldCount, second.KeyFieldCount)) {
    case TMerge::KeepFirst:
      break;
    case TMerge::TakeSecond:
      TakeKey(first, second);
      break;
    case TMerge::Shorter:
      // For strict bounds the shorter key is the narrower one: <(5) leaves out every row that
      // starts with 5, while <(5,3) still lets (5,1) through.
      if (secondShorter) TakeKey(first, second);
      break;
    case TMerge::Longer:
      // For inclusive bounds it is the other way round: <=(5,3) is narrower than <=(5), which
      // admits (5,9).
      if (secondLonger) TakeKey(first, second);
      break;
    case TMerge::LongerEqual:
      if (secondLonger) TakeKey(first, second);
      // An upper and a lower inclusive bound that meet leave one value: >=7 and <=7 become =7.
      first.Condition = scEqual;
      break;
    case TMerge::Empty:
      empty = true;
      return;
    case TMerge::None:
      return;
  }
  merged = true;
  // The merged condition no longer stands for one expression's comparison, so the link to it is
  // cut.
  first.Expression = nullptr;
}

// Conditions are the same when index, relation, column count and key values agree, even if their
// keys lie in different buffers. Plain expressions and conditions without a relation are not taken
// as duplicates.
bool TDVETableData::IsSameCondition(const TDVEScanSearchCondition& a, const TDVEScanSearchCondition& b) {
  if (a.IndexID != b.IndexID || a.Condition != b.Condition || a.Condition == scNone ||
      a.KeyFieldCount != b.KeyFieldCount || a.IndexID == -1)
    return false;
  // The same buffer spares the comparison, and two null keys also count as equal here.
  if (a.KeyRecordBuffer == b.KeyRecordBuffer) return true;
  if (!a.KeyRecordBuffer || !b.KeyRecordBuffer) return false;
  return FIndexManager->CompareRecordBuffersByIndex(a.IndexID, a.KeyRecordBuffer, b.KeyRecordBuffer, a.KeyFieldCount) ==
         0;
}

void TDVETableData::RemoveDuplicateConditions(TDVEScanSearchConditionArray& conditions) {
  int32_t at = 0;
  // After a deletion the next condition moves into the same position, so at stays put. Three equal
  // conditions lose the first twice, and the last one remains.
  while (conditions.Count() > 1 && at < conditions.Count()) {
    bool duplicate = false;
    for (int32_t j = 0; j < conditions.Count() && !duplicate; ++j)
      duplicate = j != at && IsSameCondition(*conditions.Items[static_cast<size_t>(at)],
                                             *conditions.Items[static_cast<size_t>(j)]);
    if (duplicate) {
      conditions.Delete(at);
    } else {
      ++at;
    }
  }
}

// ---- Choosing the range ----

void TDVETableData::ChooseScanConditions(int32_t sessionID, const TDVEScanSearchConditionArray& conditions,
                                         int32_t& start, int32_t& end, bool goForward,
                                         const TDVERecordID& currentRecordID, int32_t cursorIndexID) {
  // Tries the cheap rules first, then the estimate, then the first key condition there is. So
  // start stays -1 just when no key condition exists, and then the scan goes in the cursor's
  // order.
  start = -1;
  end = -1;
  if (!ChooseIndexBySelectivity(conditions, cursorIndexID, start) &&
      !ChooseIndexByEstimate(sessionID, conditions, cursorIndexID, currentRecordID, start, end))
    ChooseFirstIndexCondition(conditions, start);
  // A walk from one bound of a range ends at the range's other bound on the
  // same index: every entry past it fails that bound's check anyway, and the
  // entries before it come in the same order.
  if (start >= 0 && end < 0) end = OtherBoundOfRange(conditions, start);
  if (start < 0 || end < 0) return;
  const TDVEScanSearchCondition& s = *conditions.Items[static_cast<size_t>(start)];
  const TDVEScanSearchCondition& e = *conditions.Items[static_cast<size_t>(end)];
  const int c = ConditionIndex(s.IndexID, 20059).CompareConditions(s, e);
  // The walk must begin at the bound it meets first. Going forward with <=9 as start and >=3 as
  // end, the two change places; going backward they stay.
  if (goForward ? c > 0 : c < 0) std::swap(start, end);
}

// Answers the position of the opposite bound on the same index, or -1. An equality has no opposite
// bound, as its range is already one key.
int32_t TDVETableData::OtherBoundOfRange(const TDVEScanSearchConditionArray& conditions, int32_t start) {
  const auto lower = [](TDVESearchCondition c) { return c == scGreater || c == scGreaterEqual; };
  const auto upper = [](TDVESearchCondition c) { return c == scLower || c == scLowerEqual; };
  const TDVEScanSearchCondition& s = *conditions.Items[static_cast<size_t>(start)];
  if (!lower(s.Condition) && !upper(s.Condition)) return -1;
  // The merged conditions of one index stand together.
  for (const int32_t i : {start - 1, start + 1}) {
    if (i < 0 || i >= conditions.Count()) continue;
    const TDVEScanSearchCondition& o = *conditions.Items[static_cast<size_t>(i)];
    if (IsKeyCondition(o) && o.IndexID == s.IndexID && (lower(s.Condition) ? upper(o.Condition) : lower(o.Condition)))
      return i;
  }
  return -1;
}

// Settles the choice without asking an index for an estimate. An equality on a selective index
// wins at once; failing that, a sole equality is taken, and failing that, a sole key condition if
// it is on the cursor's index. With two equalities on unselective indexes it answers false and
// leaves start alone.
bool TDVETableData::ChooseIndexBySelectivity(const TDVEScanSearchConditionArray& conditions, int32_t cursorIndexID,
                                             int32_t& start) {
  int32_t equalities = 0;
  int32_t firstEquality = -1;
  int32_t keyConditions = 0;
  int32_t firstKey = -1;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
    if (!IsKeyCondition(c)) continue;
    // The increment sits in the test, so firstKey keeps the position of the first key condition
    // alone; firstEquality below works the same way.
    if (keyConditions++ == 0) firstKey = i;
    if (c.Condition != scEqual) continue;
    if (IsIndexSelective(c.IndexID)) {
      start = i;
      return true;
    }
    if (equalities++ == 0) firstEquality = i;
  }
  if (equalities == 1) {
    start = firstEquality;
    return true;
  }
  if (keyConditions == 1 && conditions.Items[static_cast<size_t>(firstKey)]->IndexID == cursorIndexID) {
    start = firstKey;
    return true;
  }
  return false;
}

// An index counts as selective when an equality on it should match few rows: it is unique or
// primary, or its first column is an auto-increment field. An index without a definition is not
// selective.
bool TDVETableData::IsIndexSelective(int32_t indexID) {
  if (!FIndexManager) return false;
  const TDVEIndexDef* def = FIndexManager->IndexDefs().GetDefByObjectId(indexID);
  if (!def) return false;
  if (def->Unique || def->Primary) return true;
  if (def->ColumnCount() == 0 || !FFieldManager) return false;
  const TDVEFieldDef* field = FFieldManager->FieldDefs().GetDefByName(def->GetIndexColumn(0).FieldName());
  return field && IsAutoIncAdvancedFieldType(field->AdvancedFieldType);
}

// Asks the indexes how many rows their ranges would yield and keeps the smallest figure, which
// must also be below the table's record count. Fails when the best range is still too wide, and
// the caller then falls back on the first key condition.
bool TDVETableData::ChooseIndexByEstimate(int32_t sessionID, const TDVEScanSearchConditionArray& conditions,
                                          int32_t cursorIndexID, const TDVERecordID& currentRecordID, int32_t& start,
                                          int32_t& end) {
  const int64_t n = InternalGetRecordCount();
  int64_t best = n;
  const int32_t count = conditions.Count();
  for (int32_t i = 0; i < count;) {
    const TDVEScanSearchCondition& first = *conditions.Items[static_cast<size_t>(i)];
    if (!IsKeyCondition(first)) {
      ++i;
      continue;
    }
    int32_t second = -1;
    // Two neighbouring conditions on one index are estimated as one range, so >3 and <9 are judged
    // together. A condition on its own serves as both ends.
    if (i + 1 < count && conditions.Items[static_cast<size_t>(i) + 1]->IndexID == first.IndexID) second = i + 1;
    const TDVEScanSearchCondition& other = second >= 0 ? *conditions.Items[static_cast<size_t>(second)] : first;
    const int64_t estimate =
        ConditionIndex(first.IndexID, 20058).GetApproxRangeRecordCount(sessionID, n, &first, &other);
    if (estimate < best) {
      best = estimate;
      start = i;
      end = second;
    }
    // Steps past both conditions of a pair, so the second is not estimated again on its own.
    i = second >= 0 ? second + 1 : i + 1;
  }
  if (start >= 0) {
    int64_t limit = n;
    // Without an index order the limit is a fifth of the rows still ahead of the cursor. With
    // 10000 rows and the cursor at the start it is 2000: 44 rows pass (1936), 45 do not (2025).
    // With an index order the limit is 10000, so 100 rows pass and 101 do not.
    if (cursorIndexID == -1) limit = (n - ApproximateRecNo(currentRecordID, sessionID)) / 5;
    if (best * best > limit) {
      start = -1;
      end = -1;
    }
  }
  return start >= 0;
}

// The figure is used for the estimate's limit alone, so a rough number or 0 does not change which
// records are found.
int64_t TDVETableData::ApproximateRecNo(const TDVERecordID& recordID, int32_t sessionID) {
  if (!FRecordManager) return 0;
  try {
    return FRecordManager->GetApproximateRecNo(recordID, sessionID);
  } catch (const EDVEException&) {
    // A search from before the first record has no current one: every
    // record lies after it.
    return 0;
  }
}

bool TDVETableData::ChooseFirstIndexCondition(const TDVEScanSearchConditionArray& conditions, int32_t& start) {
  for (int32_t i = 0; i < conditions.Count(); ++i)
    if (IsKeyCondition(*conditions.Items[static_cast<size_t>(i)])) {
      start = i;
      return true;
    }
  return false;
}

// ---- Residual checks ----

bool TDVETableData::IsKeyConditionMet(const TDVEScanSearchCondition& condition, const uint8_t* recordBuffer) {
  if (condition.Condition == scNone || !condition.KeyRecordBuffer) return false;
  const int c = FIndexManager->CompareRecordBuffersByIndex(condition.IndexID, recordBuffer, condition.KeyRecordBuffer,
                                                           condition.KeyFieldCount);
  switch (condition.Condition) {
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
    default:
      return false;
  }
}

// Tests a row against the conditions that the index walk has not settled. The walk keeps to start
// and end, so those two are skipped; passing -1 for both tests everything. An expression that is
// empty lets the row pass. The filter event runs last, so it sees just rows that met the other
// conditions.
bool TDVETableData::IsRecordMatching(const TDVEScanSearchConditionArray& conditions, int32_t start,
                                     uint8_t* recordBuffer, TDVECursorDataset* dataset,
                                     const TDVERecordFilterEvent* filterRecord, int32_t end) {
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == start || i == end) continue;
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
    if (IsKeyCondition(c)) {
      if (!IsKeyConditionMet(c, recordBuffer)) return false;
    } else if (TDVEBaseExpression* e = ConditionExpression(c); e && !e->IsEmpty() && !e->GetResult()) {
      return false;
    }
  }
  if (!HasFilter(filterRecord)) return true;
  // Raised when the event is about to be called, so a cursor without a dataset can be searched as
  // long as no row gets this far.
  if (!dataset) throw EDVEException(11635, u"Nil pointer occured");
  return (*filterRecord)(recordBuffer, dataset);
}

// Mirrors the cases IsRecordMatching tests, without a row. If it answers false, an index walk can
// take its entries as they come and need not read the rows. A new kind of test must be added to
// both methods.
bool TDVETableData::NeedsResidualCheck(const TDVEScanSearchConditionArray& conditions, int32_t start,
                                       const TDVERecordFilterEvent* filterRecord, int32_t end) {
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == start || i == end) continue;
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
    if (IsKeyCondition(c)) return true;
    if (TDVEBaseExpression* e = ConditionExpression(c); e && !e->IsEmpty()) return true;
  }
  return HasFilter(filterRecord);
}

// A comparison is not true for NULL, yet an index range open towards the low end takes NULL keys
// in. For a comparison such as "less than 5" that was turned into a range, the index's first field
// is noted here, and the scan then refuses rows where it is NULL.
void TDVETableData::CollectNonNullFields(const TDVEScanSearchConditionArray& conditions, int32_t firstExtracted,
                                         std::vector<int32_t>& fieldNos) {
  if (!FIndexManager || !FFieldManager) return;
  for (int32_t i = firstExtracted; i < conditions.Count(); ++i) {
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
    const TDVEIndexDef* index = FIndexManager->IndexDefs().GetDefByObjectId(c.IndexID);
    if (!index || index->ColumnCount() == 0 || !c.KeyRecordBuffer) continue;
    const TDVEIndexColumn& column = index->GetIndexColumn(0);
    const int32_t fieldNo = FFieldManager->FieldDefs().GetDefNumberByName(column.FieldName());
    if (fieldNo < 0) continue;
    // In a descending index the order is turned round, so there it is the greater relations that
    // run towards the NULL keys.
    const bool towardsLow = column.Descending ? (c.Condition == scGreater || c.Condition == scGreaterEqual)
                                              : (c.Condition == scLower || c.Condition == scLowerEqual);
    if ((towardsLow || DVEIsFieldNull(c.KeyRecordBuffer, fieldNo)) &&
        std::find(fieldNos.begin(), fieldNos.end(), fieldNo) == fieldNos.end())
      fieldNos.push_back(fieldNo);
  }
}

// Takes back null tests that the chosen walk makes needless, since a leftover test forces the scan
// to read each row. With >=3 and <9 on one ascending index, <9 asked for the test, but the walk
// between the bounds meets no NULL key, as these lie before 3.
void TDVETableData::DropNullTestsOfTheWalk(const TDVEScanSearchConditionArray& conditions, int32_t start, int32_t end,
                                           std::vector<int32_t>& fieldNos) {
  if (fieldNos.empty() || start < 0 || !FIndexManager || !FFieldManager) return;
  const int32_t walked = conditions.Items[static_cast<size_t>(start)]->IndexID;
  for (const int32_t bound : {start, end}) {
    if (bound < 0) continue;
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(bound)];
    if (c.IndexID != walked || !c.KeyRecordBuffer || c.KeyFieldCount < 1) continue;
    // An upper bound does not keep NULL keys out, so a lower bound or an equality is needed to
    // drop the test.
    if (c.Condition != scGreater && c.Condition != scGreaterEqual && c.Condition != scEqual) continue;
    const TDVEIndexDef* index = FIndexManager->IndexDefs().GetDefByObjectId(c.IndexID);
    if (!index || index->ColumnCount() == 0) continue;
    const TDVEIndexColumn& column = index->GetIndexColumn(0);
    // A descending column keeps its NULL keys at the far end.
    if (column.Descending) continue;
    const int32_t fieldNo = FFieldManager->FieldDefs().GetDefNumberByName(column.FieldName());
    // A bound whose own value is NULL would let NULL keys into the walk, so the test stays.
    if (fieldNo < 0 || DVEIsFieldNull(c.KeyRecordBuffer, fieldNo)) continue;
    std::erase(fieldNos, fieldNo);
  }
}

// The null tests go first, being a look at the buffer, where the others compare keys or evaluate
// expressions.
bool TDVETableData::IsScanRecordMatching(const TDVEFindRecordScan& scan, int32_t start, uint8_t* recordBuffer,
                                         int32_t end) {
  for (int32_t fieldNo : scan.NonNullFieldNos)
    if (DVEIsFieldNull(recordBuffer, fieldNo)) return false;
  return IsRecordMatching(*scan.Conditions, start, recordBuffer, scan.Dataset, scan.FilterRecord, end);
}

// Must answer true whenever IsScanRecordMatching could refuse a row, as the index scans skip
// reading the row otherwise.
bool TDVETableData::NeedsScanResidualCheck(const TDVEFindRecordScan& scan, int32_t start, int32_t end) {
  return !scan.NonNullFieldNos.empty() || NeedsResidualCheck(*scan.Conditions, start, scan.FilterRecord, end);
}

// ---- The scans ----

bool TDVETableData::DispatchFindRecord(const TDVEFindRecordScan& scan) {
  if (scan.ScanConditionNo == -1) return ScanInCursorOrder(scan);
  // The value -1 has been dealt with above, so what is refused here is a position outside the
  // condition list.
  if (scan.ScanConditionNo >= scan.Conditions->Count() || scan.ScanConditionNo < 0)
    throw EDVEException(10382, u"Invalid condition number = %d, count = %d",
                        {scan.ScanConditionNo, scan.Conditions->Count()});
  if (scan.OrderIndexID == -1) return ScanByIndexInPhysicalOrder(scan);
  if (scan.OrderIndexID == scan.Conditions->Items[static_cast<size_t>(scan.ScanConditionNo)]->IndexID)
    return ScanByCursorIndex(scan);
  return FindRecordOrderedByIndex(scan);
}

namespace {

// Gives the id out and returns true, so that a scan can end with it in one statement. The caller
// may pass null if it just wants to know whether a record exists.
bool Answer(const TDVERecordID& id, TDVERecordID* resultRecordID) {
  if (resultRecordID) *resultRecordID = id;
  return true;
}

// The index of a scan's first condition, walked between the scan's two
// conditions; its search state goes with it.
class TIndexRangeWalk {
 public:
  TIndexRangeWalk(TDVEBaseIndexManager& indexes, const TDVEScanSearchConditionArray& conditions, int32_t start,
                  int32_t end, int32_t sessionID, bool goForward)
      : FSessionID(sessionID),
        FGoForward(goForward),
        FStartCondition(*conditions.Items[static_cast<size_t>(start)]),
        FEndCondition(end >= 0 ? conditions.Items[static_cast<size_t>(end)].get() : nullptr),
        FIndex(*indexes.OpenIndex(FStartCondition.IndexID)),
        FSearchInfo(FIndex.CreateSearchInfo()) {}
  // The search state was made by this index and goes back to it, on an exception in the scan as
  // well.
  ~TIndexRangeWalk() { FIndex.FreeSearchInfo(FSearchInfo); }
  TIndexRangeWalk(const TIndexRangeWalk&) = delete;
  TIndexRangeWalk& operator=(const TIndexRangeWalk&) = delete;

  // The next record in range in the scan's direction, its key in buffer.
  bool Next(bool restart, uint8_t* buffer, TDVERecordID& id) {
    return FIndex.FindRecord(FSessionID, restart, FGoForward, &FStartCondition, FEndCondition, buffer, id,
                             FSearchInfo.get());
  }

 private:
  const int32_t FSessionID;
  const bool FGoForward;
  // The two conditions are referred to and not copied, so the scan's condition list must outlive
  // the walk and stay unchanged. This member also stands before FIndex, whose initialiser reads
  // the index id from it.
  const TDVEScanSearchCondition& FStartCondition;
  const TDVEScanSearchCondition* FEndCondition;
  TDVEIndex& FIndex;
  std::unique_ptr<TDVEObject> FSearchInfo;
};

}  // namespace

// Works out which fields the residual checks will read, so that a scan can leave the rest of the
// row unread. Answers false when this cannot be told for certain, and the scan then reads whole
// rows. A filter event rules it out from the start, since it gets the whole buffer.
bool TDVETableData::CollectScanReadFields(const TDVEFindRecordScan& scan, int32_t start, int32_t end,
                                          std::vector<bool>& fields) {
  if (HasFilter(scan.FilterRecord) || !FFieldManager) return false;
  const TDVEFieldDefs& defs = FFieldManager->FieldDefs();
  // Starts with the null-tested fields, because IsScanRecordMatching reads those before the
  // conditions.
  std::vector<int32_t> fieldNos(scan.NonNullFieldNos);
  const TDVEScanSearchConditionArray& conditions = *scan.Conditions;
  for (int32_t i = 0; i < conditions.Count(); ++i) {
    if (i == start || i == end) continue;
    const TDVEScanSearchCondition& c = *conditions.Items[static_cast<size_t>(i)];
    if (IsKeyCondition(c)) {
      const TDVEIndexDef* index = FIndexManager ? FIndexManager->IndexDefs().GetDefByObjectId(c.IndexID) : nullptr;
      if (!index) return false;
      // The fields of the whole index are taken, even if the key compares fewer columns; reading
      // one too many does no harm, while a field left out would be tested on stale bytes.
      for (int32_t k = 0; k < index->ColumnCount(); ++k) {
        const int32_t fieldNo = defs.GetDefNumberByName(index->GetIndexColumn(k).FieldName());
        if (fieldNo < 0) return false;
        fieldNos.push_back(fieldNo);
      }
    } else if (TDVEBaseExpression* e = ConditionExpression(c); e && !e->CollectReadFields(fieldNos)) {
      return false;
    }
  }
  fields.assign(static_cast<size_t>(defs.GetCount()), false);
  for (const int32_t fieldNo : fieldNos) {
    if (fieldNo < 0 || fieldNo >= defs.GetCount()) return false;
    fields[static_cast<size_t>(fieldNo)] = true;
  }
  return true;
}

// A negative limit means no bound, and it is also what FindRecord passes when there is no bitmap,
// so the bitmap is not touched then. With a limit of 50 the 50th record shown ends the scan, and
// the bitmap is marked as cut even if no further record would have matched.
bool TDVETableData::ReachedRowLimit(const TDVEFindRecordScan& scan) {
  if (scan.RowLimit < 0 || scan.RecordBitmap->GetRecordCount() < scan.RowLimit) return false;
  scan.RecordBitmap->SetCut(true);
  return true;
}

// Walks the table in the cursor's order and tests each row in full, so the first match is the
// nearest one. With a bitmap the matches are shown there and the return value is false; without
// one the first match is the answer.
bool TDVETableData::ScanInCursorOrder(const TDVEFindRecordScan& scan) {
  const TDVEScanSearchConditionArray& conditions = *scan.Conditions;
  // With nothing to test there is no need to walk the table, so the bitmap is left without shown
  // records.
  if (scan.RecordBitmap && conditions.Count() == 0 && !HasFilter(scan.FilterRecord)) {
    if (!FInMemory && !FTemporary) scan.RecordBitmap->SetDistinct(true);
    return false;
  }
  // Rows are read into a borrowed buffer, so the cursor's current row stays as it is during the
  // search.
  TDVEScratchBuffer buffer(*this, scan.Cursor ? scan.Cursor->RecordBufferSize : 0);
  BindConditions(conditions, buffer.Data());
  TDVENavigationInfo nav;
  nav.IndexID = scan.OrderIndexID;
  nav.RecordID = scan.StartRecordID;
  nav.RecordBuffer = buffer.Data();
  // Record after record from the same pages: the back end may keep them
  // held for the length of the scan.
  nav.KeepPages = true;
  // The scratch row is only looked at by the checks: fields they do not
  // read may stay unread, of any kind.
  std::vector<bool> readFields;
  std::vector<int32_t> readFieldNos;
  if (CollectScanReadFields(scan, -1, -1, readFields)) {
    for (size_t i = 0; i < readFields.size(); ++i)
      if (readFields[i]) readFieldNos.push_back(static_cast<int32_t>(i));
    nav.ReadFields = &readFields;
    nav.OnlyFieldNos = &readFieldNos;
  }
  // A restart begins before the first record when going forward and after the last when going
  // backward. Otherwise the scan goes on from StartRecordID, unless the cursor itself stands at
  // one of the ends.
  nav.FirstPosition = scan.Restart ? scan.GoForward : scan.Cursor && scan.Cursor->FirstPosition;
  nav.LastPosition = scan.Restart ? !scan.GoForward : scan.Cursor && scan.Cursor->LastPosition;
  // An index walks on from a record that must still be there; the disk back
  // end raises where the others answer that it is not, so it is asked first.
  if (nav.IndexID != -1 && !nav.FirstPosition && !nav.LastPosition &&
      !ReadRecordByID(scan.SessionID, nav.RecordID, buffer.Data()))
    return false;
  for (;;) {
    nav.GetRecordMode = scan.GoForward ? grmNext : grmPrior;
    NavigateRecord(scan.SessionID, nav);
    if (nav.GetRecordResult != grrOK) return false;
    // The navigation record keeps the id it has reached, so skipping a row just goes on to the
    // next.
    if (!IsScanRecordMatching(scan, -1, buffer.Data(), -1)) continue;
    if (!scan.RecordBitmap) return Answer(nav.RecordID, scan.ResultRecordID);
    scan.RecordBitmap->ShowRecord(nav.RecordID);
    if (ReachedRowLimit(scan)) return false;
  }
}

// The condition's index is also the cursor's order, so matches come in the right order and the
// scan can stop at the first, or at the row limit when it fills a bitmap. With a bitmap the result
// is false, as the records are found there.
bool TDVETableData::ScanByCursorIndex(const TDVEFindRecordScan& scan) {
  const int32_t start = scan.ScanConditionNo;
  const int32_t end = scan.SecondConditionNo;
  TIndexRangeWalk walk(*FIndexManager, *scan.Conditions, start, end, scan.SessionID, scan.GoForward);
  // Worked out once before the loop: if the range settles everything, no row is read at all beyond
  // the starting one.
  const bool residual = NeedsScanResidualCheck(scan, start, end);
  TDVEScratchBuffer buffer(*this, scan.Cursor ? scan.Cursor->RecordBufferSize : 0);
  BindConditions(*scan.Conditions, buffer.Data());
  TDVERecordID id = scan.StartRecordID;
  // To go on from a record the walk needs its key, so the row is loaded first. If the record is
  // gone there is no place to go on from.
  if (!scan.Restart && !ReadRecordByID(scan.SessionID, id, buffer.Data())) return false;
  bool restart = scan.Restart;
  while (walk.Next(restart, buffer.Data(), id)) {
    restart = false;
    // The walk supplies the index's key, so the full row is read before the other conditions are
    // tested. An entry whose row can no longer be read is skipped.
    if (residual &&
        (!ReadRecordByID(scan.SessionID, id, buffer.Data()) || !IsScanRecordMatching(scan, start, buffer.Data(), end)))
      continue;
    if (!scan.RecordBitmap) return Answer(id, scan.ResultRecordID);
    scan.RecordBitmap->ShowRecord(id);
    if (ReachedRowLimit(scan)) return false;
  }
  return false;
}

// Index order says nothing about physical order, so the whole range is walked and the match
// nearest to the start is kept. If ids rank 7, 2, 5 in index order and a forward search starts at
// 3, then 7 is taken, 2 is passed over and 5 replaces 7. The walk begins at the range's edge even
// when the search goes on from a record.
bool TDVETableData::ScanByIndexInPhysicalOrder(const TDVEFindRecordScan& scan) {
  const int32_t start = scan.ScanConditionNo;
  const int32_t end = scan.SecondConditionNo;
  TIndexRangeWalk walk(*FIndexManager, *scan.Conditions, start, end, scan.SessionID, scan.GoForward);
  const bool residual = NeedsScanResidualCheck(scan, start, end);
  TDVEScratchBuffer buffer(*this, scan.Cursor ? scan.Cursor->RecordBufferSize : 0);
  BindConditions(*scan.Conditions, buffer.Data());
  TDVERecordID id;
  TDVERecordID best;
  bool haveBest = false;
  bool restart = true;
  // Nearer to the start in the search direction.
  const auto before = [&](const TDVERecordID& a, const TDVERecordID& b) {
    const int c = CompareRecordID(a, b);
    return scan.GoForward ? c < 0 : c > 0;
  };
  while (walk.Next(restart, buffer.Data(), id)) {
    restart = false;
    if (residual &&
        (!ReadRecordByID(scan.SessionID, id, buffer.Data()) || !IsScanRecordMatching(scan, start, buffer.Data(), end)))
      continue;
    if (scan.StopAtFirstFoundRecord) return Answer(id, scan.ResultRecordID);
    if (scan.RecordBitmap) {
      // The row limit is not applied here: rows arrive in index order and are sorted afterwards,
      // so stopping early could lose rows that belong at the front.
      scan.RecordBitmap->ShowRecord(id);
      continue;
    }
    // On a continued search, records up to and including the starting one are left out.
    if (!scan.Restart && !before(scan.StartRecordID, id)) continue;
    if (!haveBest || before(id, best)) {
      best = id;
      haveBest = true;
    }
  }
  if (scan.RecordBitmap) {
    if (!scan.RandomOrder) scan.RecordBitmap->SortVisibleRecords();
    return false;
  }
  return haveBest && Answer(best, scan.ResultRecordID);
}

// ---- A cursor's own records ----

void TDVETableData::BuildRecordBitmap(TDVECursor& cursor, bool forRead) {
  TDVERecordBitmap& bitmap = CursorRecordBitmap(cursor);
  // The bound is the first read's: any other fill takes every record.
  platform::TScopeExit bound(
      [&cursor = cursor, wanted = cursor.VisibleRowsWanted] { cursor.VisibleRowsWanted = wanted; });
  // The value -1 becomes the scan's row limit and means none; the guard above puts the wanted
  // count back afterwards.
  if (!forRead) cursor.VisibleRowsWanted = -1;
  bitmap.SetActive(false);
  bitmap.SetIndexed(cursor.IsIndexApplied());
  bitmap.PrepareBitmapForActivation();
  if (InternalGetRecordCount() <= 0) return;
  uint8_t* savedBuffer = cursor.CurrentRecordBuffer;
  void* savedPosition = cursor.SavePosition();
  std::vector<uint8_t> fresh(static_cast<size_t>(std::max(cursor.RecordBufferSize, GetRecordBufferSize())), 0);
  // Runs before the fresh buffer is freed, since that one is declared earlier. The cursor thus
  // does not keep a pointer into freed memory, even if the fill throws.
  platform::TScopeExit restore([&cursor = cursor, buffer = savedBuffer, &position = savedPosition] {
    cursor.CurrentRecordBuffer = buffer;
    cursor.RestorePosition(position);
    cursor.FreePosition(position);
  });
  // The fill moves the cursor and loads rows, so it gets a buffer of its own and the row the user
  // sees is not overwritten.
  cursor.CurrentRecordBuffer = fresh.data();
  cursor.InternalFirst();
  FillRecordBitmap(cursor, bitmap);
  // Switching on clears Distinct, which the fill may just have set.
  const bool distinct = bitmap.Distinct();
  bitmap.SetActive(true);
  bitmap.SetDistinct(distinct);
}

// Tests the cursor's row against both ends of its range, over as many key columns as each end was
// given. With a start of 5, an exclusive range refuses 5 itself (c is 0) and an inclusive one
// refuses just what lies below it. An end without a buffer is open.
bool TDVETableData::IsRecordInRange(TDVECursor& cursor) {
  if (!cursor.IsRangeApplied()) return true;
  if (cursor.RangeStartBuffer) {
    const int c = FIndexManager->CompareRecordBuffersByIndex(cursor.IndexID, cursor.CurrentRecordBuffer,
                                                             cursor.RangeStartBuffer, cursor.RangeStartKeyFieldCount);
    if (cursor.RangeStartExclusive ? c <= 0 : c < 0) return false;
  }
  if (cursor.RangeEndBuffer) {
    const int c = FIndexManager->CompareRecordBuffersByIndex(cursor.IndexID, cursor.CurrentRecordBuffer,
                                                             cursor.RangeEndBuffer, cursor.RangeEndKeyFieldCount);
    if (cursor.RangeEndExclusive ? c >= 0 : c > 0) return false;
  }
  return true;
}

namespace {

// A missing or empty expression accepts the record. Otherwise the expression is bound to the
// cursor's buffer first, since an earlier scan or row may have left it bound elsewhere.
bool AcceptsCurrentRecord(TDVECursor& cursor, TDVEBaseExpression* e) {
  if (!e || e->IsEmpty()) return true;
  e->AssignCursorBuffer(cursor.CurrentRecordBuffer);
  return e->GetResult();
}

}  // namespace

bool TDVETableData::IsRecordAccepted(TDVECursor& cursor) {
  return IsRecordShown(cursor, true);
}

// Used for a view's CHECK OPTION when a row is inserted or updated: the SQL filter is left out, so
// a row that merely fails that filter is not refused as lying outside the view.
bool TDVETableData::IsRecordInView(TDVECursor& cursor) {
  return IsRecordShown(cursor, false);
}

// The range, the expressions and the filter event must all accept the record, and the first
// refusal ends the test. The event comes last, so it is not called for a row already refused, and
// a missing dataset raises just when the event would be called.
bool TDVETableData::IsRecordShown(TDVECursor& cursor, bool withSQLFilter) {
  if (!IsRecordInRange(cursor)) return false;
  if (!AcceptsCurrentRecord(cursor, cursor.FilterExpression.get())) return false;
  if (withSQLFilter && !AcceptsCurrentRecord(cursor, cursor.SQLFilterExpression.get())) return false;
  for (const auto& e : cursor.OwnFilterExpressions)
    if (!AcceptsCurrentRecord(cursor, e.get())) return false;
  if (!cursor.FilterRecord) return true;
  if (!cursor.Dataset) throw EDVEException(11635, u"Nil pointer occured");
  return cursor.FilterRecord(cursor.CurrentRecordBuffer, cursor.Dataset);
}

}  // namespace dve
