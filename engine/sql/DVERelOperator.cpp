// The base operator: configuration, execution, materialisation into the
// result table (DISTINCT, TOP, SELECT ... INTO), releasing the sources and
// keeping what a parametrized tree needs to run again.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/components/DVEDefConversions.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/DVEWorkCounts.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVERelOperators.h"
#include "engine/storage/DVEBTree.h"
#include "engine/storage/DVEMemoryPageManagers.h"
#include "engine/storage/DVETempEngine.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

namespace {

// The type a column has in a result table: an autoincrement column becomes
// the plain integer of its width and sign.
TDVEAdvancedFieldType ResultColumnType(TDVEAdvancedFieldType type) {
  if (!IsAutoIncAdvancedFieldType(type)) return type;
  return BaseFieldTypeToAdvancedFieldType(AdvancedFieldTypeToBaseFieldType(type));
}

// Takes the dataset's SQL filter off its cursor so that closing the
// dataset does not free a filter someone else keeps; nil when none.
std::unique_ptr<TDVEBaseExpression> DetachSQLFilter(TDVEDataSet& dataset) {
  if (dataset.Handle() == nullptr) return nullptr;
  return dataset.SetSQLFilter(nullptr);
}

}  // namespace

// ---- Construction ----

TDVEAO::TDVEAO(TDVEBaseSession* session, TDVESQLParams* params, std::unique_ptr<TDVEAO> leftAO,
               std::unique_ptr<TDVEAO> rightAO, const std::u16string& tableName, const std::u16string& tableAlias,
               const std::u16string& subQuerySQL)
    : FTableName(tableName),
      FTableAlias(tableAlias),
      LSession(session),
      LParams(params),
      FLeftAO(std::move(leftAO)),
      FRightAO(std::move(rightAO)) {
  if (!subQuerySQL.empty()) {
    auto query = std::make_unique<TDVEQuery>(nullptr);
    query->SetSQLText(subQuerySQL);
    FResultDataset = std::move(query);
  } else {
    FResultDataset = std::make_unique<TDVETable>(nullptr);
  }
}

TDVEAO::TDVEAO() : TDVEAO(nullptr, nullptr, nullptr, nullptr, u"", u"", u"") {}

TDVEAO::~TDVEAO() {
  try {
    ReleaseSources(false, true);
  } catch (...) {
    // A destructor must not throw; what is left goes with the members.
  }
}

void TDVEAO::SetFilter(std::unique_ptr<TDVEExpression> filterExpr) {
  FFilterExpr = std::move(filterExpr);
  if (FFilterExpr) FFilterExpr->SetCaseInsensitive(FCaseInsensitive);
}

void TDVEAO::SetResultTable(bool inMemory, const std::u16string& tableName, const std::string& databaseName) {
  FResultInMemory = inMemory;
  FResultTableName = tableName;
  FResultDatabaseName = databaseName;
}

void TDVEAO::SetTopRowCount(int64_t firstRowNo, int64_t topRowCount) {
  FTopRowCount = topRowCount;
  FFirstRowNo = firstRowNo < 0 ? 1 : firstRowNo;
}

TDVEExpression* TDVEAO::AdoptExpression(std::unique_ptr<TDVEExpression> expr) {
  TDVEExpression* link = expr.get();
  if (link != nullptr) FOwnedExpressions.push_back(std::move(expr));
  return link;
}

void TDVEAO::FreeExpression(TDVEExpression* expr) {
  if (expr == nullptr) return;
  auto it = std::find_if(FOwnedExpressions.begin(), FOwnedExpressions.end(),
                         [expr](const std::unique_ptr<TDVEExpression>& e) { return e.get() == expr; });
  if (it == FOwnedExpressions.end()) return;
  std::unique_ptr<TDVEExpression> gone = std::move(*it);
  FOwnedExpressions.erase(it);
  try {
    gone.reset();
  } catch (...) {
    // The column lets its expression go whatever happens inside it.
  }
}

int32_t TDVEAO::AddFieldLink(const TDVEFieldLink& link) {
  FFieldLinks.push_back(link);
  return FieldCount() - 1;
}

TDVEFieldLink TDVEAO::LinkToChildColumn(TDVEAO& child, int32_t fieldNo) {
  const TDVEFieldLink& from = child.FieldLink(fieldNo);
  TDVEFieldLink link;
  link.FieldName = from.FieldName;
  link.TableName = from.TableName;
  link.TableAlias = from.TableAlias;
  link.FieldType = from.FieldType;
  link.FieldSize = from.FieldSize;
  link.BLOBCompressionAlgorithm = from.BLOBCompressionAlgorithm;
  link.BLOBCompressionMode = from.BLOBCompressionMode;
  link.BLOBBlockSize = from.BLOBBlockSize;
  // The flags say what the column is; its value is read from the child.
  link.IsExpression = from.IsExpression;
  link.IsAggregate = from.IsAggregate;
  link.AO = &child;
  link.FieldNo = fieldNo;
  return link;
}

// ---- Rows ----

void TDVEAO::First() {
  if (FIsMaterialized) {
    FResultDataset->First();
  } else {
    FirstSourceRecord();
  }
}

void TDVEAO::Next() {
  if (FIsMaterialized) {
    FResultDataset->NextUnheard();
  } else {
    NextSourceRecord();
  }
}

bool TDVEAO::Eof() {
  return FIsMaterialized ? FResultDataset->Eof() : IsSourceEof();
}

int64_t TDVEAO::RecordCount() {
  if (!FIsMaterialized) return GetSourceRecordCount();
  TDVECursor* cursor = FResultDataset->Handle();
  return cursor != nullptr ? cursor->GetRecordCount() : 0;
}

int64_t TDVEAO::GetSourceRecordCount() {
  if (!FIsMaterialized || !FResultDataset || FResultDataset->Handle() == nullptr) return 0;
  return FResultDataset->Handle()->GetRecordCount();
}

bool TDVEAO::IsRecordAccepted() {
  if (!FFilterExpr || FFilterExpr->IsEmpty()) return true;
  const bool accepted = FFilterExpr->GetResult();
  return FNotFilterExpression ? !accepted : accepted;
}

bool TDVEAO::IsNewByRecordHash() {
  FRecordComparison->CalculateRecordHash();
  return FRecordComparison->AppendRecordHash();
}

// ---- Execution ----

void TDVEAO::Execute(bool isRootAO) {
  FIsRootAO = isRootAO;
  {
    platform::TOnFailure onFailure([&] {
      if (!FParametrized) FreeResultOrderLists();
    });
    if (FParametrized && FMaterializationDataSaved) {
      RestoreMaterializationData();
      // Parameters given new values since the binding meet their columns'
      // types as in a tree bound anew.
      if (FKeptBetweenRuns) {
        if (FFilterExpr) FFilterExpr->AdjustConstTypes();
        for (const std::unique_ptr<TDVEExpression>& expr : FOwnedExpressions) expr->AdjustConstTypes();
      }
    } else {
      if (FFilterExpr) FFilterExpr->AssignAO(this);
      if (isRootAO) BeforeRootExecute();
    }
    if (!FParametrized && !FParamNodes && !FBuiltForOneRun) {
      int32_t position = 0;
      TDVEAO* owner = nullptr;
      while (TDVEExpression* expr = GetNextExpression(position, false, owner)) {
        if (!FParamNodes) FParamNodes = std::make_unique<std::vector<TDVEExprNode*>>();
        expr->ExtractAllParameterNodes(*FParamNodes);
      }
      if (FParamNodes && !FParamNodes->empty()) FParametrized = true;
    }
    BeforeChildrenExecute();
    for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()}) {
      if (child == nullptr) continue;
      child->FRestartMaterialization = FRestartMaterialization;
      if (FBuiltForOneRun) child->FBuiltForOneRun = true;
      child->Execute(false);
      if (child->FParametrized) FParametrized = true;
      if (isRootAO && child->FParamNodes && !FMaterializationDataSaved) {
        if (!FParamNodes) FParamNodes = std::make_unique<std::vector<TDVEExprNode*>>();
        FParamNodes->insert(FParamNodes->end(), child->FParamNodes->begin(), child->FParamNodes->end());
        child->FParamNodes.reset();
      }
    }
    // Rows read in place by their one reader are never written: the
    // operator runs again only with a tree that runs again, which is
    // materialised.
    const bool inPlace = FRowsInPlaceOffered && !FParametrized && !FRestartMaterialization &&
                         !FMaterializationDataSaved && CanHandOnRows();
    if (FMaterializationDeferred && !FParametrized) return;
    FMaterializationDeferred = false;
    if (!inPlace) Materialize();
  }
  if (!FParametrized) FreeResultOrderLists();
}

void TDVEAO::MaterializeDeferred() {
  if (!FMaterializationDeferred) return;
  FMaterializationDeferred = false;
  {
    platform::TOnFailure onFailure([&] { FreeResultOrderLists(); });
    Materialize();
  }
  FreeResultOrderLists();
}

// ---- Materialisation ----

void TDVEAO::Materialize() {
  if (FIsMaterialized) return;
  platform::TScopeExit back([&] { FinishMaterialization(); });
  PrepareMaterialization();
  CreateResultTable();
  FillResultTable();
  if (FParametrized && !FMaterializationDataSaved) SaveMaterializationData();
  CompleteMaterialization();
}

void TDVEAO::PrepareMaterialization() {
  if (FDistinctApplied) {
    ChooseDistinctAlgorithm();
  } else {
    FFieldValue = std::make_unique<TDVEVariant>();
  }
  if (FResultFieldCount == 0) {
    FResultFieldsOrder.SetSize(0);
    for (int32_t i = 0; i < FieldCount(); ++i)
      if (!FFieldLinks[static_cast<size_t>(i)].IsHidden) FResultFieldsOrder.Append(i);
    // A result whose columns nobody reads (COUNT(*) over a join) still needs
    // one column to hold its rows.
    if (FResultFieldsOrder.ItemCount == 0 && FieldCount() > 0) FResultFieldsOrder.Append(0);
  }
  FDistinctFieldValues.clear();
  if (FDistinctAlgorithm != adaNone)
    for (int32_t p = 0; p < FResultFieldsOrder.ItemCount; ++p)
      FDistinctFieldValues.push_back(std::make_unique<TDVEVariant>());
  if (IsRecordComparisonNeeded())
    FRecordComparison = std::make_unique<TDVERecordComparison>(FieldCount(), RecordCount());
  FTopApplied = IsTopRequested();
  if (FTopApplied) FTopInside = !IsResultOrderRequested();
  FApplyTopWillCopyToResultTable =
      !FResultTableName.empty() && ((FTopApplied && !FTopInside) || IsResultOrderRequested());
}

void TDVEAO::CreateResultTable() {
  auto* table = dynamic_cast<TDVETable*>(FResultDataset.get());
  DVE_ASSERT(table != nullptr);
  if (table->Active()) {
    // The filter on the old cursor is not the table's to free.
    TakeBackSQLFilter(DetachSQLFilter(*table));
    table->Close();
  }
  table->ClearDefinitions();
  table->DVEConstraintDefs().Clear();
  std::unordered_set<std::u16string> names;
  for (int32_t p = 0; p < FResultFieldsOrder.ItemCount; ++p) AddResultFieldDef(p, names);
  if (FResultTableName.empty() || FApplyTopWillCopyToResultTable) {
    table->SetInMemory(false);
    table->SetTemporary(true);
    table->SetTableName(u"");
  } else {
    table->SetTemporary(false);
    table->SetInMemory(FResultInMemory);
    // A named in-memory database keeps its own tables.
    if (!FResultDatabaseName.empty()) table->SetDatabaseName(FResultDatabaseName);
    table->SetTableName(FResultTableName);
  }
  FOrderByRank = false;
  FResultIndexDeferred = false;
  FResultKeyOrdered = false;
  if (IsResultOrderRequested()) {
    if (ResultOrderFitsIndex()) {
      // A private table read by the one operator that allowed it, or the
      // query's own ordered result: the index may not be needed at all, and
      // is built once the rows are in where it is (OrderResultRows).
      const bool ownOrder = FIsRootAO && !FSubQuery;
      // A DISTINCT keeps its rows apart by their hashes, never through the
      // index, so that the index may come after the rows.
      const bool distinctByHash = FDistinctAlgorithm == adaNone || FDistinctAlgorithm == adaByRecordHash;
      FResultIndexDeferred =
          (((FKeyOrderAllowed || ownOrder) && FActivateIndexAfterMaterialize) || FIndexAfterRowsAllowed) &&
          FResultTableName.empty() && distinctByHash && !IsTopRequested();
      if (!FResultIndexDeferred) AddResultIndexDef();
    } else if (FActivateIndexAfterMaterialize) {
      // Ranked once the rows are written (RankResultRows).
      FOrderByRank = true;
    }
    // An order only asked for key searches (a join's) is left out when its
    // key is too long: the rows are searched by reading them.
  }
  table->SetIndexName(u"");
  table->SetCaseInsensitive(FCaseInsensitive);
  table->CreateTable();
  table->Open();
}

void TDVEAO::AddResultFieldDef(int32_t position, std::unordered_set<std::u16string>& names) {
  auto& table = static_cast<TDVETable&>(*FResultDataset);
  const int32_t column = FResultFieldsOrder.Items[position];
  TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
  TDVEAdvFieldDef* def = table.AdvFieldDefs().AddFieldDef();
  const std::u16string base = link.DisplayName.empty() ? link.FieldName : link.DisplayName;
  std::u16string candidate = base;
  int32_t k = 0;
  // Names compare by their upper case, as the definitions' look-up does; an
  // empty name is the new definition's own.
  auto taken = [&](const std::u16string& name) {
    return name.empty() || names.count(platform::UpperCaseWide(name)) > 0;
  };
  while (taken(candidate)) {
    const std::u16string& prefix = link.TableAlias.empty() ? link.TableName : link.TableAlias;
    candidate = prefix + u"_" + base;
    if (k > 0) candidate += u"_" + platform::AnsiToWide(std::to_string(k));
    ++k;
  }
  if (k > 0) {
    link.DisplayName = candidate;
    if (IsResultOrderRequested())
      for (int32_t e = 0; e < FResultIndexFieldNumbers->ItemCount; ++e)
        if (FResultIndexFieldNumbers->Items[e] == column) FResultIndexFieldsList->SetStrings(e, candidate);
  }
  def->Name = candidate;
  names.insert(platform::UpperCaseWide(candidate));
  def->DataType = ResultColumnType(link.FieldType);
  def->Size = link.FieldSize;
  def->BlobCompressionAlgorithm = static_cast<TCompressionAlgorithm>(link.BLOBCompressionAlgorithm);
  def->BlobCompressionMode = link.BLOBCompressionMode;
  if (link.BLOBBlockSize > 0) def->BlobBlockSize = link.BLOBBlockSize;
}

namespace {

// A temporary name that found does not know yet.
template <typename Found>
std::u16string NewTemporaryName(std::string_view prefix, Found found) {
  std::u16string name;
  do {
    std::string drawn;
    DVEMakeTemporaryObjectName(prefix, drawn);
    name = platform::AnsiToWide(drawn);
  } while (found(name));
  return name;
}

std::u16string NewResultIndexName(TDVETable& table) {
  return NewTemporaryName("TEMPORARY_TABLE_INDEX_",
                          [&](const std::u16string& name) { return table.IndexDefs().FindIndexDef(name) != nullptr; });
}

}  // namespace

void TDVEAO::AddResultIndexDef() {
  auto& table = static_cast<TDVETable&>(*FResultDataset);
  platform::TIndexDef* def = table.IndexDefs().Add(NewResultIndexName(table), ResultIndexFields(), 0);
  def->SetDescFields(ResultIndexDescFields());
  def->SetCaseInsFields(ResultIndexCaseInsFields());
}

bool TDVEAO::ResultOrderFitsIndex() const {
  int64_t keySize = 0;
  for (int32_t e = 0; e < FResultIndexFieldNumbers->ItemCount; ++e) {
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FResultIndexFieldNumbers->Items[e])];
    const TDVEBaseFieldType type = AdvancedFieldTypeToBaseFieldType(ResultColumnType(link.FieldType));
    keySize += DVEKeyPartSize(DVEGetDataSize(type, link.FieldSize));
  }
  return DVEKeyFitsIndexPage(keySize, DVETemporaryPageSize);
}

void TDVEAO::RankResultRows() {
  TDVEDataSet& result = *FResultDataset;
  struct TKey {
    int32_t Position;
    bool Descending;
    bool CaseInsensitive;
  };
  std::vector<TKey> keys;
  for (int32_t e = 0; e < FResultIndexFieldNumbers->ItemCount; ++e)
    keys.push_back({FResultFieldsOrder.IndexOf(FResultIndexFieldNumbers->Items[e]),
                    FResultIndexAscDescFieldsList->GetStrings(e) == u"DESC",
                    FResultIndexCaseInsFieldsList->GetStrings(e) == u"NO_CASE"});
  // Each row's place and the values it is ordered by stay in memory for the
  // sort.
  std::vector<platform::TBookmark> rows;
  std::deque<TDVEVariant> values;
  for (result.First(); !result.Eof(); result.Next()) {
    rows.push_back(result.GetBookmark());
    for (const TKey& key : keys) result.GetFieldValue(values.emplace_back(), key.Position, false, true);
  }
  const size_t width = keys.size();
  // As an index orders: NULL first, a descending column reversed whole.
  auto before = [&](size_t a, size_t b) {
    for (size_t k = 0; k < width; ++k) {
      const TDVEVariant& x = values[a * width + k];
      const TDVEVariant& y = values[b * width + k];
      int order = 0;
      if (x.IsNull() || y.IsNull()) {
        order = x.IsNull() == y.IsNull() ? 0 : (x.IsNull() ? -1 : 1);
      } else {
        const TDVECompareResult c = x.Compare(y, {.CaseInsensitive = keys[k].CaseInsensitive});
        order = c == cmprLower ? -1 : (c == cmprGreater ? 1 : 0);
      }
      if (order != 0) return keys[k].Descending ? order > 0 : order < 0;
    }
    return false;
  };
  std::vector<size_t> sorted(rows.size());
  std::iota(sorted.begin(), sorted.end(), size_t{0});
  std::stable_sort(sorted.begin(), sorted.end(), before);
  values.clear();
  // The rows go to a new table in that order, each numbered in a last
  // column that its index orders by.
  std::unique_ptr<TDVETable> target = CreateCopyTable(true);
  const int32_t fields = result.Handle()->VisibleFieldDefs->GetCount();
  TDVEVariant rank;
  for (size_t i = 0; i < sorted.size(); ++i) {
    result.GotoBookmark(rows[sorted[i]]);
    rank.SetAsInt64(static_cast<int64_t>(i));
    CopyCurrentRow(*target, fields, &rank);
  }
  target->First();
  FResultDataset = std::move(target);
}

void TDVEAO::FillResultTable() {
  // A TOP in the order the source gives writes every row it reads until
  // it has its rows: it reads the rows before its start, its own and the
  // one after them, no more.
  const bool everyRowWritten = FDistinctAlgorithm == adaNone && (!FFilterExpr || FFilterExpr->IsEmpty());
  const bool bounded = FTopInside && FTopRowCount >= 0 && everyRowWritten;
  if (bounded) {
    const int64_t skipped = std::max<int64_t>(FFirstRowNo - 1, 0);
    const int64_t most = INT64_MAX - 1;
    BoundSourceRead(FTopRowCount > most - skipped ? most : FTopRowCount + skipped + 1);
  }
  {
    platform::TOnFailure onFailure([&] {
      if (bounded) DVECleanUpAfterError([&] { BoundSourceRead(-1); });
    });
    LimitSourceReads(true);
    platform::TScopeExit unlimited([&] { LimitSourceReads(false); });
    // Nothing reads the result table while it fills: its rows go straight
    // to its cursor where its dataset allows.
    FDirectRows = FResultDataset->BeginDirectRows();
    platform::TOnFailure endDirect([&] {
      if (!FDirectRows) return;
      FDirectRows = false;
      DVECleanUpAfterError([&] { FResultDataset->EndDirectRows(); });
    });
    First();
    int64_t passed = 0;
    int64_t written = 0;
    while (!Eof()) {
      if (FTopInside && FTopRowCount >= 0 && written >= FTopRowCount) break;
      if (IsRecordAccepted() && WriteResultRow(passed)) ++written;
      Next();
    }
    if (FDirectRows) {
      FDirectRows = false;
      FResultDataset->EndDirectRows();
    }
  }
  DVECountWork(DVEWorkCounts().ResultColumnsCopied, std::exchange(FColumnsCopied, 0));
  if (bounded) BoundSourceRead(-1);
}

bool TDVEAO::WriteResultRow(int64_t& passed) {
  TDVEDataSet& result = *FResultDataset;
  const int32_t positions = FResultFieldsOrder.ItemCount;
  // Rows before the start row are not written; only rows that would be
  // written count towards it.
  auto beforeStartRow = [&] {
    if (!FTopInside || FFirstRowNo < 0) return false;
    ++passed;
    return passed < FFirstRowNo;
  };
  auto post = [&](auto&& fill) {
    if (FDirectRows) {
      result.StartDirectRow();
      fill();
      result.PostDirectRow();
      return;
    }
    result.Insert();
    platform::TOnFailure onFailure([&] { result.Cancel(); });
    fill();
    result.Post();
  };
  auto setField = [&](TDVEVariant& value, int32_t position) {
    if (FDirectRows) {
      result.SetDirectFieldValue(value, position);
    } else {
      result.SetFieldValue(value, position, false);
    }
  };
  if (FDistinctAlgorithm == adaByRecordHash) {
    // A select list decides which columns make a row distinct; without one,
    // every result column does.
    const int32_t keyed = FResultFieldCount > 0 ? FResultFieldCount : positions;
    for (int32_t p = 0; p < positions; ++p) {
      const int32_t column = FResultFieldsOrder.Items[p];
      TDVEVariant& v = *FDistinctFieldValues[static_cast<size_t>(p)];
      GetFieldValue(v, column, false, true);
      if (p < keyed)
        FRecordComparison->AddFieldValue(
            v, column,
            AdvancedFieldTypeToBaseFieldType(ResultColumnType(FFieldLinks[static_cast<size_t>(column)].FieldType)));
    }
    bool written = false;
    if (IsNewByRecordHash() && !beforeStartRow()) {
      post([&] {
        for (int32_t p = 0; p < positions; ++p) setField(*FDistinctFieldValues[static_cast<size_t>(p)], p);
      });
      written = true;
    }
    for (auto& v : FDistinctFieldValues) v->Clear(bftUnknown);
    return written;
  }
  if (FDistinctAlgorithm != adaNone) return false;
  if (beforeStartRow()) return false;
  const bool bytes = FDirectRows && ColumnsReadThroughLinks() && DVEResultColumnBytes.load(std::memory_order_relaxed);
  post([&] {
    for (int32_t p = 0; p < positions; ++p) {
      const int32_t column = FResultFieldsOrder.Items[p];
      if (bytes && CopyLinkedColumn(column, p)) continue;
      GetFieldValue(*FFieldValue, column, false, true);
      setField(*FFieldValue, p);
      FFieldValue->Clear(bftUnknown);
    }
  });
  return true;
}

bool TDVEAO::CopyLinkedColumn(int32_t column, int32_t position) {
  // GetFieldValue's walk down the links, each step's NULLs included.
  const TDVEAO* ao = this;
  const TDVEFieldLink* link = nullptr;
  bool null = false;
  for (;;) {
    if (column < 0 || column >= static_cast<int32_t>(ao->FFieldLinks.size())) return false;
    link = &ao->FFieldLinks[static_cast<size_t>(column)];
    if (link->IsExpression || link->IsAggregate) return false;
    if (ao->FAllFieldsNull) {
      null = true;
      break;
    }
    if (link->Dataset != nullptr) break;
    const TDVEAO* child = link->AO;
    if (child == nullptr || child == ao) return false;
    if ((ao->FLeftAONull && child == ao->FLeftAO.get()) || (ao->FRightAONull && child == ao->FRightAO.get())) {
      null = true;
      break;
    }
    if (!child->ColumnsReadThroughLinks()) return false;
    ao = child;
    column = link->FieldNo;
  }
  TDVEDataSet& result = *FResultDataset;
  TDVECursor* to = result.Handle();
  uint8_t* row = result.DirectRowRecord();
  if (to == nullptr || row == nullptr) return false;
  TDVECursor* from = nullptr;
  if (!null) {
    from = link->Dataset->Handle();
    uint8_t* record = link->Dataset->ActiveRecordBuffer();
    if (from == nullptr || record == nullptr) return false;
    // As the dataset's read and the direct row's write set them.
    from->CurrentRecordBuffer = record;
  }
  to->CurrentRecordBuffer = row;
  if (!to->CopyFieldValue(from, null ? -1 : link->FieldNo, position, row)) return false;
  ++FColumnsCopied;
  return true;
}

void TDVEAO::OrderResultRows() {
  auto& table = static_cast<TDVETable&>(*FResultDataset);
  auto* cursor = dynamic_cast<TDVELocalCursor*>(table.Handle());
  auto* data = cursor ? dynamic_cast<TDVETemporaryTableData*>(cursor->TableData()) : nullptr;
  // A join searches the index itself.
  if (data != nullptr && !FIndexAfterRowsAllowed) {
    TDVEIndexDef def;
    MakeEngineIndexDef(def, NewResultIndexName(table), ResultIndexFields(), table.AdvFieldDefs(), table.FieldDefs(),
                       ResultIndexCaseInsFields(), ResultIndexDescFields(), {});
    // A grouping reads only the keys of rows whose keys are equal; the rows
    // of the query's own order are read whole.
    if (data->OrderRowsByKeys(def, DVETemporaryOrderMemoryLimit.load(), !FKeyOrderAllowed)) {
      FResultKeyOrdered = true;
      table.First();
      return;
    }
  }
  // The index the table would have had from the start: its keys go in in
  // the rows' order, as they would have row by row, so that keys that
  // compare equal end in the same order; as one change of the tree rather
  // than one a row.
  table.AddIndex(NewResultIndexName(table), ResultIndexFields(), {}, ResultIndexDescFields(),
                 ResultIndexCaseInsFields());
}

void TDVEAO::CompleteMaterialization() {
  if (FResultIndexDeferred) OrderResultRows();
  if (IsResultOrderRequested() && FActivateIndexAfterMaterialize && !FResultKeyOrdered) {
    if (FOrderByRank) RankResultRows();
    if (auto* table = dynamic_cast<TDVETable*>(FResultDataset.get())) {
      const int32_t count = table->IndexDefs().Count();
      if (count != 1) throw EDVEException(11385, u"Invalid index count = %d", {count});
      table->SetIndexName(table->IndexDefs()[0]->Name());
    }
  }
  // Only the select list shows, and never the rank.
  const int32_t shown = FResultFieldCount > 0 ? FResultFieldCount : FResultFieldsOrder.ItemCount;
  if (shown < FResultFieldsOrder.ItemCount || FOrderByRank) {
    TDVEWideStringList names;
    for (int32_t p = 0; p < shown; ++p) {
      const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FResultFieldsOrder.Items[p])];
      names.Add(link.DisplayName.empty() ? link.FieldName : link.DisplayName);
    }
    FResultDataset->ApplyProjection(names, names);
  }
  if (FApplyTopWillCopyToResultTable && !FTopApplied) {
    // Everything, in the result order, into the INTO table.
    CopyResultRows(1, -1);
  } else if (FTopApplied && !FTopInside) {
    CopyResultRows(FFirstRowNo, FTopRowCount);
  }
  FIsMaterialized = true;
  ReleaseSources(!FIsRootAO || FSubQuery, false);
}

std::unique_ptr<TDVETable> TDVEAO::CreateCopyTable(bool ranked) {
  TDVEDataSet& current = *FResultDataset;
  auto target = std::make_unique<TDVETable>(nullptr);
  if (FApplyTopWillCopyToResultTable && !ranked) {
    target->SetInMemory(FResultInMemory);
    if (!FResultDatabaseName.empty()) target->SetDatabaseName(FResultDatabaseName);
    target->SetTableName(FResultTableName);
  } else {
    target->SetTemporary(true);
  }
  TDVECursor& cursor = *current.Handle();
  const TDVEConstraintDefs noConstraints;
  ConvertFieldDefsToAdvFieldDefs(*cursor.VisibleFieldDefs, *cursor.FieldDefs,
                                 cursor.ConstraintDefs ? *cursor.ConstraintDefs : noConstraints,
                                 target->AdvFieldDefs());
  if (ranked) {
    TDVEAdvFieldDef* rank = target->AdvFieldDefs().AddFieldDef();
    rank->Name = NewTemporaryName(
        "RANK_", [&](const std::u16string& name) { return target->AdvFieldDefs().Find(name) != nullptr; });
    rank->DataType = aftLargeint;
    target->IndexDefs().Add(NewResultIndexName(*target), rank->Name, 0);
  }
  target->SetCaseInsensitive(FCaseInsensitive);
  target->CreateTable();
  target->Open();
  return target;
}

void TDVEAO::CopyCurrentRow(TDVEDataSet& target, int32_t fields, TDVEVariant* rank) {
  TDVEDataSet& current = *FResultDataset;
  TDVEVariant value;
  target.Insert();
  platform::TOnFailure onFailure([&] { target.Cancel(); });
  for (int32_t f = 0; f < fields; ++f) {
    current.GetFieldValue(value, f, false, false);
    target.SetFieldValue(value, f, false);
    value.Clear(bftUnknown);
  }
  if (rank) target.SetFieldValue(*rank, fields, false);
  target.Post();
}

void TDVEAO::CopyResultRows(int64_t firstRowNo, int64_t topRowCount) {
  TDVEDataSet& current = *FResultDataset;
  std::unique_ptr<TDVETable> target = CreateCopyTable(false);
  const int32_t fields = current.Handle()->VisibleFieldDefs->GetCount();
  int64_t position = 0;
  int64_t copied = 0;
  for (current.First(); !current.Eof(); current.Next()) {
    if (topRowCount >= 0 && copied >= topRowCount) break;
    ++position;
    if (firstRowNo >= 0 && position < firstRowNo) continue;
    CopyCurrentRow(*target, fields, nullptr);
    ++copied;
  }
  target->First();
  FResultDataset = std::move(target);
}

void TDVEAO::TakeBackSQLFilter(std::unique_ptr<TDVEBaseExpression> filter) {
  filter.reset();
}

void TDVEAO::FinishMaterialization() {
  FFieldValue.reset();
  FDistinctFieldValues.clear();
  FRecordComparison.reset();
}

// ---- Releasing the sources ----

void TDVEAO::ReleaseSources(bool relink, bool destroying) {
  if (!(destroying && FParametrized)) {
    for (int32_t i = 0; i < FieldCount(); ++i) {
      TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(i)];
      if (FParametrized) {
        link.Expr = nullptr;  // the saved links keep it
      } else if (link.IsExpression && link.Expr != nullptr) {
        FreeExpression(link.Expr);
        link.Expr = nullptr;
      }
      // A hidden column can be in the result too (the one column kept for a
      // result nobody reads, as COUNT(*) over a join): it reads the result
      // table as the shown ones do.
      const bool inResult = !link.IsHidden || FResultFieldsOrder.IndexOf(i) >= 0;
      if (relink && !inResult && !FParametrized) {
        // Its source goes below: the link must not reach the freed child.
        link.AO = nullptr;
        link.Dataset = nullptr;
      } else if (relink && inResult) {
        link.AO = nullptr;
        link.IsExpression = false;
        link.IsAggregate = false;
        link.Expr = nullptr;
        link.Dataset = FResultDataset.get();
        if (FResultFieldsOrder.ItemCount > 0) {
          link.FieldNo = FResultFieldsOrder.IndexOf(i);
        } else {
          int32_t visibleBefore = 0;
          for (int32_t j = 0; j < i; ++j)
            if (!FFieldLinks[static_cast<size_t>(j)].IsHidden) ++visibleBefore;
          link.FieldNo = visibleBefore;
        }
      }
    }
  }
  if (!FParametrized || destroying) {
    ReleaseChildLinks();
    FLeftAO.reset();
    FRightAO.reset();
  } else if (FKeptBetweenRuns) {
    // The children stay for the next run; their tables go now, as a tree
    // built for one run lets them go.
    for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()})
      if (child) child->CloseTables();
  }
  if (destroying) {
    FSavedFieldLinks.clear();
    FParamNodes.reset();
    FExternalFieldNodes.reset();
    FFilterExpr.reset();
    FFieldLinks.clear();
    FResultDataset.reset();
    FSavedSourceDatasetFilter.reset();
    FResultFieldsOrder.SetSize(0);
    FreeResultOrderLists();
    FSQLOptimizer.reset();
    FOwnedExpressions.clear();
  }
}

// ---- Re-execution ----

void TDVEAO::SaveMaterializationData() {
  // Only a parametrized tree runs again from what it saved.
  DVE_ASSERT(FParametrized);
  FMaterializationDataSaved = true;
  FSavedFieldLinks = FFieldLinks;
}

void TDVEAO::RestoreMaterializationData() {
  DVE_ASSERT(FParametrized && FMaterializationDataSaved);
  FIsMaterialized = false;
  if (!FIsAOTable && FResultDataset && FResultDataset->Active()) {
    TakeBackSQLFilter(DetachSQLFilter(*FResultDataset));
    FResultDataset->Close();
  }
  FFieldLinks = FSavedFieldLinks;
}

void TDVEAO::SetKeptBetweenRuns() {
  FKeptBetweenRuns = true;
  for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()})
    if (child) child->SetKeptBetweenRuns();
}

void TDVEAO::CloseTables() {
  for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()})
    if (child) child->CloseTables();
  if (FIsAOTable || !FResultDataset || !FResultDataset->Active()) return;
  TakeBackSQLFilter(DetachSQLFilter(*FResultDataset));
  FResultDataset->Close();
}

bool TDVEAO::ReopenTables() {
  for (TDVEAO* child : {FLeftAO.get(), FRightAO.get()})
    if (child && !child->ReopenTables()) return false;
  return true;
}

void TDVEAO::SetRestartMaterialization(bool value) {
  FRestartMaterialization = value;
  if (FLeftAO) FLeftAO->SetRestartMaterialization(value);
  if (FRightAO) FRightAO->SetRestartMaterialization(value);
}

// ---- Locks, tables, the root's cursor ----

void TDVEAO::LockTable(bool writeMode) {
  if (FLeftAO) FLeftAO->LockTable(writeMode);
  if (FRightAO) FRightAO->LockTable(writeMode);
}

void TDVEAO::UnlockTable() {
  if (FLeftAO) FLeftAO->UnlockTable();
  if (FRightAO) FRightAO->UnlockTable();
}

void TDVEAO::GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames) {
  if (FLeftAO) FLeftAO->GetTableNames(session, tableNames);
  if (FRightAO) FRightAO->GetTableNames(session, tableNames);
}

std::unique_ptr<TDVECursor> TDVEAO::ResetRootAOCursorInResultDataset() {
  if (!FIsRootAO || !FResultDataset) return nullptr;
  return FResultDataset->ResetHandle();
}

}  // namespace dve
