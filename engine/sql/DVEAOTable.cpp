// The table operator: opening the source, its locks, reading it before
// materialisation, and the choice between handing the source on and filling
// a result table. The TABLES list is in DVEAOTableList.cpp.
#include "engine/sql/DVEAOTable.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/sql/DVEExprNodeSubQuery.h"
#include "engine/sql/DVEExprNodes.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVEStoredFunction.h"
#include "platform/db/Params.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dve {

struct TDVEAOTable::TShownNames {
  TDVEWideStringList FieldNames, DisplayNames;
};

namespace {

constexpr char16_t kCannotOpen[] =
    u"Cannot open table or sub-query. \r\nTableName = %s\r\nDatabaseName = %s\r\nSessionName = %s\r\nInMemory = "
    u"%s\r\nSubQuery SQL: \r\n%s\r\nError: \r\n%s";

}  // namespace

TDVEAOTable::TDVEAOTable(TDVEBaseSession* session, TDVESQLParams* params, const TDVEAOTableSource& from)
    : TDVEAO(session, params, nullptr, nullptr, from.TableName, from.TableAlias, from.SubQuerySQL),
      LSourceDataset(FResultDataset.get()),
      FIsSubQuerySource(!from.SubQuerySQL.empty()),
      FInMemory(from.InMemory || (session && session->InMemory)),
      FSessionName(from.SessionName),
      FDatabaseName(from.DatabaseName) {
  const std::string& databaseName = from.DatabaseName;
  const std::string& sessionName = from.SessionName;
  const std::u16string& tableName = from.TableName;
  const std::u16string& subQuerySQL = from.SubQuerySQL;
  const bool inMemory = from.InMemory;
  FRequestLive = from.RequestLive;
  FIsAOTable = true;
  TDVEDataSet& source = *LSourceDataset;
  if (auto* table = dynamic_cast<TDVETable*>(&source)) {
    table->SetInMemory(inMemory);
    if (!databaseName.empty()) table->SetDatabaseName(databaseName);
    table->SetSessionName(sessionName);
    table->SetTableName(tableName);
    FSystemTable = from.SystemTable || table->IsSystemTable();
    if (FSystemTable) {
      BuildSystemTable();
    } else if (inMemory && !table->Exists()) {
      throw EDVEException(11505, u"Table '%s' does not exist", {tableName});
    }
  } else {
    auto& query = static_cast<TDVEQuery&>(source);
    query.SetInMemory(inMemory);
    if (!databaseName.empty()) query.SetDatabaseName(databaseName);
    query.SetSessionName(sessionName);
    query.SetRequestLive(true);
    if (from.QueryParams) query.SetParams(*from.QueryParams);
  }
  // A derived table's query is parsed and built inside: one level deeper.
  TDVEQueryNestingGuard nesting;
  if (FIsSubQuerySource) nesting.AddUnchecked(1);
  try {
    source.Open();
  } catch (const EDVEException& e) {
    // Too deep a nesting is reported once, not wrapped at every level; so
    // is a table or derived table further in that cannot open (wrapping
    // copied the whole message at each of up to 512 levels).
    if (e.NativeError == kDVEExpressionTooDeepError || (FIsSubQuerySource && e.NativeError == 10303)) throw;
    throw EDVEException(10303, kCannotOpen,
                        {tableName, platform::AnsiToWide(databaseName), platform::AnsiToWide(sessionName),
                         inMemory ? u"True" : u"False", subQuerySQL, platform::ExceptionMessage(e)});
  } catch (const std::exception& e) {
    throw EDVEException(10303, kCannotOpen,
                        {tableName, platform::AnsiToWide(databaseName), platform::AnsiToWide(sessionName),
                         inMemory ? u"True" : u"False", subQuerySQL, platform::ExceptionMessage(e)});
  }
  // A sub-query handed on its table keeps its WHERE and its column names
  // under this operator's filter and projection.
  if (FIsSubQuerySource && source.Handle()) source.Handle()->KeepQueryResultShape();
  AddColumnLinks();
  if (CanReopenSource()) KeepSourceShape();
}

TDVEAOTable::~TDVEAOTable() {
  try {
    ReleaseTableLock();
  } catch (const std::exception&) {
    // A destructor must not throw; the lock goes with the table's last cursor.
  }
}

void TDVEAOTable::AddColumnLinks() {
  TDVEDataSet& source = *LSourceDataset;
  TDVEAdvFieldDefs& defs = source.AdvFieldDefs();
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TDVEAdvFieldDef& def = *defs.Defs(i);
    TDVEFieldLink link;
    link.FieldName = def.Name;
    link.OriginalFieldName = def.Name;
    link.TableName = FTableName;
    link.TableAlias = FTableAlias;
    link.FieldType = def.DataType;
    link.FieldSize = def.Size;
    link.BLOBCompressionAlgorithm = static_cast<uint8_t>(def.BlobCompressionAlgorithm);
    link.BLOBCompressionMode = def.BlobCompressionMode;
    link.BLOBBlockSize = def.BlobBlockSize;
    link.Dataset = &source;
    link.IsHidden = true;
    link.FieldNo = i;
    AddFieldLink(link);
  }
}

TDVEExpression* TDVEAOTable::SourceSQLFilter() const {
  TDVECursor* cursor = LSourceDataset ? LSourceDataset->Handle() : nullptr;
  return cursor ? static_cast<TDVEExpression*>(cursor->SQLFilterExpression.get()) : nullptr;
}

bool TDVEAOTable::CollectLiveReadFields(std::vector<bool>& fields) const {
  if (!FLive || !FIsMaterialized || FIsSubQuerySource || FSystemTable || !LSourceDataset ||
      FResultDataset.get() != LSourceDataset || !FTableLocked || FTableLockedInWriteMode || FExternalFieldNodes ||
      FExternalFieldNodesLinkedToSubQueryAO)
    return false;
  TDVECursor* cursor = LSourceDataset->Handle();
  if (!cursor || cursor->ReadFields || cursor->FilterExpression || cursor->FilterRecord ||
      !cursor->OwnFilterExpressions.empty())
    return false;
  // Every column a reader names was made visible as it was bound; the
  // first is also read for a result whose columns nobody reads.
  std::vector<int32_t> columns;
  for (int32_t i = 0; i < FieldCount(); ++i)
    if (!FFieldLinks[static_cast<size_t>(i)].IsHidden || i == 0) columns.push_back(i);
  return SourceFieldsOf(columns, {}, fields);
}

// ---- Locks and tables -------------------------------------------------------

void TDVEAOTable::LockTable(bool writeMode) {
  if (FTableLocked) return;
  // Through the source, which is the table even after a result table was
  // made for an earlier run.
  TDVEDataSet* dataset = LSourceDataset ? LSourceDataset : FResultDataset.get();
  TDVECursor* cursor = dataset ? dataset->Handle() : nullptr;
  if (!cursor || cursor->IsTemporaryTable()) return;
  dataset->LockTable(writeMode);
  FTableLocked = true;
  FTableLockedInWriteMode = writeMode;
  LLockedDataset = dataset;
}

void TDVEAOTable::UnlockTable() {
  ReleaseTableLock();
}

void TDVEAOTable::ReleaseTableLock() {
  if (!FTableLocked) return;
  DVE_ASSERT(LLockedDataset != nullptr);
  if (LLockedDataset->Handle() && !LLockedDataset->Handle()->IsTemporaryTable())
    LLockedDataset->UnlockTable(FTableLockedInWriteMode);
  FTableLocked = false;
  LLockedDataset = nullptr;
}

void TDVEAOTable::GetTableNames(TDVEBaseSession* session, TDVEWideStringList& tableNames) {
  // A sub-query in FROM names no table of its own.
  if (!session || FTableName.empty()) return;
  if (session->InMemory == FInMemory && session->SessionName == FSessionName && session->DatabaseName == FDatabaseName)
    tableNames.Add(FTableName, true);
}

std::unique_ptr<TDVECursor> TDVEAOTable::ResetRootAOCursorInResultDataset() {
  if (!FIsRootAO) return nullptr;
  TDVEDataSet* dataset = FIsMaterialized ? FResultDataset.get() : LSourceDataset;
  return dataset ? dataset->ResetHandle() : nullptr;
}

void TDVEAOTable::SetRestartMaterialization(bool value) {
  TDVEAO::SetRestartMaterialization(value);
  if (value && LSourceDataset && LSourceDataset->Handle()) LSourceDataset->Handle()->DisableRecordBitmap();
}

// ---- Between runs of a kept tree ---------------------------------------------

bool TDVEAOTable::CanReopenSource() const {
  if (FIsSubQuerySource || FSystemTable || FSubQuery || !dynamic_cast<TDVETable*>(LSourceDataset)) return false;
  TDVECursor* cursor = LSourceDataset->Handle();
  return cursor != nullptr && !cursor->ViewFieldDefs && !cursor->IsTemporaryTable();
}

TDVEAOTable::TFieldShape TDVEAOTable::ShapeOf(const TDVEAdvFieldDef& def) {
  return {def.Name,
          def.DataType,
          def.Size,
          def.Required,
          static_cast<uint8_t>(def.BlobCompressionAlgorithm),
          def.BlobCompressionMode,
          def.BlobBlockSize};
}

TDVEAOTable::TIndexShape TDVEAOTable::ShapeOf(const platform::TIndexDef& def) {
  return {def.Name(), def.Fields(), def.DescFields(), def.CaseInsFields(), def.Expression(), def.Options()};
}

void TDVEAOTable::KeepSourceShape() {
  auto& table = static_cast<TDVETable&>(*LSourceDataset);
  const TDVEAdvFieldDefs& fields = table.AdvFieldDefs();
  for (int32_t i = 0; i < fields.Count(); ++i) FFieldShapes.push_back(ShapeOf(*fields.Defs(i)));
  const platform::TIndexDefs& indexes = table.IndexDefs();
  for (int32_t i = 0; i < indexes.Count(); ++i) FIndexShapes.push_back(ShapeOf(*indexes[i]));
  FShapeKept = true;
}

// As ShapeOf(def) == shape, without copying the definition's texts.
bool TDVEAOTable::HasShape(const TDVEAdvFieldDef& def, const TFieldShape& shape) {
  return def.Name == shape.Name && def.DataType == shape.DataType && def.Size == shape.Size &&
         def.Required == shape.Required &&
         static_cast<uint8_t>(def.BlobCompressionAlgorithm) == shape.BlobCompressionAlgorithm &&
         def.BlobCompressionMode == shape.BlobCompressionMode && def.BlobBlockSize == shape.BlobBlockSize;
}

bool TDVEAOTable::HasShape(const platform::TIndexDef& def, const TIndexShape& shape) {
  return def.Name() == shape.Name && def.Fields() == shape.Fields && def.DescFields() == shape.DescFields &&
         def.CaseInsFields() == shape.CaseInsFields && def.Expression() == shape.Expression &&
         def.Options() == shape.Options;
}

bool TDVEAOTable::SourceShapeIsKept() const {
  auto& table = static_cast<TDVETable&>(*LSourceDataset);
  const TDVEAdvFieldDefs& fields = table.AdvFieldDefs();
  const platform::TIndexDefs& indexes = table.IndexDefs();
  if (!FShapeKept || fields.Count() != static_cast<int32_t>(FFieldShapes.size()) ||
      indexes.Count() != static_cast<int32_t>(FIndexShapes.size()))
    return false;
  for (int32_t i = 0; i < fields.Count(); ++i)
    if (!HasShape(*fields.Defs(i), FFieldShapes[static_cast<size_t>(i)])) return false;
  for (int32_t i = 0; i < indexes.Count(); ++i)
    if (!HasShape(*indexes[i], FIndexShapes[static_cast<size_t>(i)])) return false;
  return true;
}

void TDVEAOTable::CloseSource() {
  if (!LSourceDataset || !LSourceDataset->Active()) return;
  // The filter belongs to the cursor, which goes with the close.
  if (LSourceDataset->Handle()) FFilterWhileClosed = LSourceDataset->SetSQLFilter(nullptr);
  LSourceDataset->Close();
}

void TDVEAOTable::CloseTables() {
  ReleaseTableLock();
  if (FResultDataset && FResultDataset.get() != LSourceDataset && FResultDataset->Active()) {
    if (FResultDataset->Handle()) TakeBackSQLFilter(FResultDataset->SetSQLFilter(nullptr));
    FResultDataset->Close();
  }
  CloseSource();
}

bool TDVEAOTable::ReopenTables() {
  if (!LSourceDataset || !FShapeKept) return false;
  if (!LSourceDataset->Active()) {
    try {
      LSourceDataset->Open();
    } catch (const std::exception&) {
      // Built anew, the statement meets the same failure and reports it as
      // a fresh statement does.
      return false;
    }
  }
  if (!CanReopenSource() || !SourceShapeIsKept()) return false;
  if (FFilterWhileClosed) (void)LSourceDataset->SetSQLFilter(std::move(FFilterWhileClosed));
  return true;
}

// ---- Reading before materialisation -----------------------------------------

// Only a table operator binds outer columns to its cursor's record buffer.
void TDVEAO::SetCursorBufferInExternalFieldNodesLinkedToSubQueryAO() {
  auto* table = dynamic_cast<TDVEAOTable*>(this);
  if (!table || !FExternalFieldNodesLinkedToSubQueryAO || !table->SourceDataset()) return;
  TDVECursor* cursor = table->SourceDataset()->Handle();
  if (!cursor) return;
  for (TDVEExprNodeField* node : *FExternalFieldNodesLinkedToSubQueryAO)
    node->AssignCursorBuffer(cursor->CurrentRecordBuffer);
}

TDVEDataSet& TDVEAOTable::ReadDataset() const {
  return LSourceDataset ? *LSourceDataset : *FResultDataset;
}

void TDVEAOTable::FirstSourceRecord() {
  ReadDataset().First();
  SetCursorBufferInExternalFieldNodesLinkedToSubQueryAO();
}

void TDVEAOTable::BoundSourceRead(int64_t rows) {
  TDVECursor* cursor = ReadDataset().Handle();
  if (!cursor) return;
  const bool ended = rows < 0 && cursor->VisibleRowsWanted >= 0;
  cursor->VisibleRowsWanted = rows;
  if (ended) cursor->DisableRecordBitmap();
}

void TDVEAOTable::NextSourceRecord() {
  ReadDataset().NextUnheard();
  SetCursorBufferInExternalFieldNodesLinkedToSubQueryAO();
}

void TDVEAOTable::LimitSourceReads(bool limited) {
  if (!limited) {
    if (LLimitedCursor) LLimitedCursor->ReadFields = nullptr;
    LLimitedCursor = nullptr;
    return;
  }
  // Only a copy: a live source is read by the operators above it.
  if (!FResultDataset || FResultDataset.get() == LSourceDataset || !CollectCopyReadFields(FCopyReadFields)) return;
  LLimitedCursor = LSourceDataset->Handle();
  LLimitedCursor->ReadFields = &FCopyReadFields;
}

bool TDVEAOTable::CollectNodeReads(const TDVEExprNode* node, std::vector<int32_t>& columns,
                                   std::vector<int32_t>& tableFieldNos) const {
  if (!node) return true;
  if (dynamic_cast<const TDVEExprNodeSubQuery*>(node) || dynamic_cast<const TDVEExprNodeStoredFunction*>(node))
    return false;
  if (const auto* field = dynamic_cast<const TDVEExprNodeField*>(node)) {
    if (field->AO() == this) {
      if (field->FieldNo() < 0 || field->FieldNo() >= FieldCount()) return false;
      const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(field->FieldNo())];
      // One level: a column computed from a computed column is left whole.
      if (link.IsExpression || link.Expr || link.AO) return false;
      columns.push_back(field->FieldNo());
      return true;
    }
    // Bound to the source cursor's record buffer itself.
    if (field->AO() || field->Cursor() != LSourceDataset->Handle() || field->FieldNo() < 0) return false;
    tableFieldNos.push_back(field->FieldNo());
    return true;
  }
  for (int32_t i = 0; i < node->ChildrenCount(); ++i)
    if (!CollectNodeReads(node->Child(i), columns, tableFieldNos)) return false;
  return true;
}

bool TDVEAOTable::CollectCopyReadFields(std::vector<bool>& fields) const {
  if (FIsSubQuerySource || FSystemTable || !LSourceDataset || !dynamic_cast<TDVETable*>(LSourceDataset)) return false;
  // A sub-query reads outer columns straight from the source's record.
  if (FExternalFieldNodesLinkedToSubQueryAO && !FExternalFieldNodesLinkedToSubQueryAO->empty()) return false;
  std::vector<int32_t> columns;
  std::vector<int32_t> tableFieldNos;
  for (int32_t p = 0; p < FResultFieldsOrder.ItemCount; ++p) {
    const int32_t column = FResultFieldsOrder.Items[p];
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
    if (link.IsExpression || link.Expr) {
      if (!link.Expr || !CollectNodeReads(link.Expr->RootExprNode(), columns, tableFieldNos)) return false;
    } else {
      columns.push_back(column);
    }
  }
  if (FFilterExpr && !CollectNodeReads(FFilterExpr->RootExprNode(), columns, tableFieldNos)) return false;
  return SourceFieldsOf(columns, std::move(tableFieldNos), fields);
}

bool TDVEAOTable::SourceFieldsOf(const std::vector<int32_t>& columns, std::vector<int32_t> tableFieldNos,
                                 std::vector<bool>& fields) const {
  TDVECursor* cursor = LSourceDataset ? LSourceDataset->Handle() : nullptr;
  if (!cursor || !cursor->FieldDefs || !cursor->VisibleFieldDefs) return false;
  // The source cursor's own filter reads the record it steps to as well.
  if (TDVEExpression* filter = SourceSQLFilter(); filter && !filter->CollectReadFields(tableFieldNos)) return false;
  for (const int32_t column : columns) {
    if (column < 0 || column >= FieldCount()) return false;
    const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
    if (link.Dataset != LSourceDataset || link.AO || link.Expr || link.FieldNo < 0 ||
        link.FieldNo >= cursor->VisibleFieldDefs->GetCount())
      return false;
    const TDVEFieldDef& visible = *cursor->VisibleFieldDefs->GetDef(link.FieldNo);
    if (visible.Name() != link.OriginalFieldName) return false;
    tableFieldNos.push_back(visible.FieldNoReference);
  }
  const int32_t tableFields = cursor->FieldDefs->GetCount();
  fields.assign(static_cast<size_t>(tableFields), false);
  for (const int32_t fieldNo : tableFieldNos) {
    if (fieldNo < 0 || fieldNo >= tableFields) return false;
    fields[static_cast<size_t>(fieldNo)] = true;
  }
  return true;
}

bool TDVEAOTable::IsSourceEof() {
  return ReadDataset().Eof();
}

int64_t TDVEAOTable::GetSourceRecordCount() {
  TDVEDataSet* dataset = FIsMaterialized ? FResultDataset.get() : &ReadDataset();
  if (!dataset) return 0;
  if (TDVECursor* cursor = dataset->Handle()) return cursor->GetRecordCount();
  return dataset->RecordCount();
}

// ---- Materialisation --------------------------------------------------------

bool TDVEAOTable::IsResultTableNeeded() {
  TDVEDataSet& source = *LSourceDataset;
  bool needed = FIsRootAO && !FRequestLive;
  // A required result table also takes the requested order as its own index.
  if (FResultTableRequired) return true;
  if (FTopRowCount >= 0) needed = true;
  if (source.AdvFieldDefs().Count() < FieldCount() || FDistinctApplied || !FResultTableName.empty()) needed = true;
  if (IsResultOrderRequested()) {
    auto* table = dynamic_cast<TDVETable*>(&source);
    if (!table) return true;
    const std::u16string index = SourceIndexOfResultOrder(*table);
    if (index.empty()) return true;
    // The source read through that index gives the order asked for.
    table->SetIndexName(index);
    if (!FParametrized) FreeResultOrderLists();
  }
  return needed;
}

bool TDVEAOTable::SourceIndexGivesResultOrder() const {
  auto* table = dynamic_cast<TDVETable*>(LSourceDataset);
  if (!table || !IsResultOrderRequested()) return false;
  return !SourceIndexOfResultOrder(*table).empty();
}

std::u16string TDVEAOTable::SourceIndexOfResultOrder(TDVETable& table) const {
  // The order lists name each key as the result shows it (an alias, the
  // result table's column); the index is looked for by the table's own
  // names, so that a column ordered through its alias is served as it is
  // ordered by its name. A key that is no column of the table has none.
  TDVEWideStringList names;
  for (int32_t p = 0; p < FResultIndexFieldNumbers->ItemCount; ++p) {
    const TDVEFieldLink* link = SourceColumnLink(FResultIndexFieldNumbers->Items[p]);
    if (!link) return {};
    names.Add(link->OriginalFieldName);
  }
  return table.FindIndex(names, *FResultIndexAscDescFieldsList, *FResultIndexCaseInsFieldsList);
}

const TDVEFieldLink* TDVEAOTable::SourceColumnLink(int32_t column) const {
  if (column < 0 || column >= FieldCount()) return nullptr;
  const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(column)];
  if (link.Dataset != LSourceDataset || link.AO != nullptr || link.Expr != nullptr || link.IsExpression ||
      link.FieldNo < 0)
    return nullptr;
  return &link;
}

bool TDVEAOTable::OrderByUniqueSourceIndex(std::span<const TDVEResultOrderEntry> entries) {
  auto* table = dynamic_cast<TDVETable*>(LSourceDataset);
  if (!table || FIsSubQuerySource || FSystemTable || IsResultOrderRequested() || entries.empty()) return false;
  TDVECursor* cursor = table->Handle();
  if (!cursor || !cursor->GetIndexDefs()) return false;
  TDVEWideStringList names, directions, cases;
  std::vector<TDVEResultOrderEntry> own;
  for (const TDVEResultOrderEntry& entry : entries) {
    const TDVEFieldLink* link = SourceColumnLink(entry.FieldNo);
    if (!link) return false;
    names.Add(link->OriginalFieldName);
    directions.Add(entry.Descending ? u"DESC" : u"ASC");
    cases.Add(entry.CaseInsensitive ? u"NO_CASE" : u"CASE");
    own.push_back({.FieldNo = entry.FieldNo,
                   .FieldName = ResultOrderFieldName(entry.FieldNo),
                   .Descending = entry.Descending,
                   .CaseInsensitive = entry.CaseInsensitive});
  }
  const std::u16string index = table->FindIndex(names, directions, cases);
  if (index.empty()) return false;
  // A primary or unique key holds no key twice (nor two NULL keys, which
  // compare equal): the index's order has no ties for its reader to order
  // in any other way.
  const TDVEIndexDef* def = cursor->GetIndexDefs()->GetIndexDefByName(index);
  if (!def || !(def->Primary || def->Unique) || def->ColumnCount() != static_cast<int32_t>(entries.size()))
    return false;
  SetResultOrder(own, true);
  return true;
}

bool TDVEAOTable::HasUniqueSourceIndexOn(int32_t fieldNo) const {
  auto* table = dynamic_cast<TDVETable*>(LSourceDataset);
  const TDVEFieldLink* link = SourceColumnLink(fieldNo);
  if (!table || !link || FIsSubQuerySource || FSystemTable) return false;
  TDVECursor* cursor = table->Handle();
  TDVEIndexDefs* defs = cursor ? cursor->GetIndexDefs() : nullptr;
  if (!defs) return false;
  for (int32_t i = 0; i < defs->GetCount(); ++i) {
    const TDVEIndexDef* def = defs->GetIndexDef(i);
    if ((def->Primary || def->Unique) && def->ColumnCount() == 1 &&
        DVESameNameText(def->GetIndexColumn(0).FieldName(), link->OriginalFieldName))
      return true;
  }
  return false;
}

void TDVEAOTable::Materialize() {
  if (FIsMaterialized) return;
  // Only a filled copy lets its source go, and it is materialised from then
  // on.
  DVE_ASSERT(LSourceDataset != nullptr);
  TDVEDataSet& source = *LSourceDataset;
  source.SetCaseInsensitive(FCaseInsensitive);
  if (!FResultIndexName.empty()) {
    if (source.IndexDefs().IndexOf(FResultIndexName) < 0) {
      TDVECursor* cursor = source.Handle();
      throw EDVEException(11667, u"Error - index '%s' does not exist in table '%s'",
                          {FResultIndexName, cursor ? cursor->TableName : FTableName});
    }
    if (auto* table = dynamic_cast<TDVETable*>(&source)) table->SetIndexName(FResultIndexName);
  }
  if (!FRestartMaterialization) FMaterializationRequired = IsResultTableNeeded();

  if (FMaterializationRequired) {
    if (!FRestartMaterialization) {
      if (!FSeparateSource) FSeparateSource = std::move(FResultDataset);
      auto result = std::make_unique<TDVETable>(nullptr);
      result->SetCaseInsensitive(FCaseInsensitive);
      FResultDataset = std::move(result);
    }
    {
      platform::TOnFailure onFailure([&] { FinishCopied(false); });
      TDVEAO::Materialize();
    }
    FinishCopied(true);
    return;
  }

  {
    platform::TOnFailure onFailure([&] { FinishLive(false); });
    if (FSubQuery) {
      if (FFilterExpr) {
        (void)source.SetSQLFilter(std::move(FFilterExpr));
        FSourceFilterGiven = true;
      }
      source.First();
    } else {
      // Only the select list is shown; ORDER BY columns behind it were
      // served by the index.
      const int32_t shown = FResultFieldCount > 0 ? FResultFieldCount : FResultFieldsOrder.ItemCount;
      // A restart's links are the first run's (restored from what it
      // saved): so are the names it shows.
      if (!FRestartMaterialization || !FShownNames) FShownNames = std::make_unique<TShownNames>();
      TDVEWideStringList& fieldNames = FShownNames->FieldNames;
      TDVEWideStringList& displayNames = FShownNames->DisplayNames;
      for (int32_t p = fieldNames.Count(); p < shown; ++p) {
        const int32_t fieldNo = FResultFieldsOrder.Items[p];
        const TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(fieldNo)];
        if (link.IsHidden)
          throw EDVEException(11498,
                              u"Cannot access hidden field: table name = %s, field name = %s, display name = %s, "
                              u"FieldNo = %d",
                              {FTableName, link.FieldName, link.DisplayName, fieldNo});
        if (link.DisplayName.empty())
          throw EDVEException(11500,
                              u"Error - empty field display name, table name = %s, field name = %s, field no = %d",
                              {FTableName, link.FieldName, fieldNo});
        fieldNames.Add(link.FieldName);
        displayNames.Add(link.DisplayName);
      }
      if (shown > 0) {
        source.First();
        source.ApplyProjection(fieldNames, displayNames);
      }
      if (FFilterExpr) {
        (void)source.SetSQLFilter(std::move(FFilterExpr));
        FSourceFilterGiven = true;
        source.Handle()->DisableRecordBitmap();
        source.First();
      }
    }
  }
  FinishLive(true);
}

void TDVEAOTable::FinishLive(bool handedOn) {
  FLive = true;
  if (FParametrized && !FMaterializationDataSaved) SaveMaterializationData();
  const int32_t shown = FResultFieldCount > 0 ? FResultFieldCount : FResultFieldsOrder.ItemCount;
  for (int32_t p = 0; p < shown; ++p) {
    TDVEFieldLink& link = FFieldLinks[static_cast<size_t>(FResultFieldsOrder.Items[p])];
    if (!FSubQuery) link.FieldNo = p;
    link.AO = nullptr;
    link.Dataset = FResultDataset.get();
  }
  if (handedOn) FIsMaterialized = true;
}

void TDVEAOTable::FinishCopied(bool filled) {
  FLive = false;
  ReleaseTableLock();
  // A copy that failed keeps its source, so that the tree can run again
  // (or just be destroyed).
  if (filled && FParametrized && FKeptBetweenRuns) {
    // Kept for the next run, the source closes where a tree built for one
    // run lets it go.
    CloseSource();
  } else if (filled && !FParametrized) {
    // The result table holds the rows; the source and its cursor's SQL
    // filter go. Columns the result table does not hold (the root's are not
    // relinked) must not keep a link to the source.
    for (TDVEFieldLink& link : FFieldLinks)
      if (link.Dataset == LSourceDataset) link.Dataset = nullptr;
    FSeparateSource.reset();
    LSourceDataset = nullptr;
    FSourceFilterGiven = false;
    FFilterExpr.reset();
  }
  if (filled) FIsMaterialized = true;
}

void TDVEAOTable::CreateResultTable() {
  TDVEAO::CreateResultTable();
  if (!FFilterExpr || FRestartMaterialization || FSourceFilterGiven) return;
  std::unique_ptr<TDVEExpression> parts = FFilterExpr->ExtractFilterConditionsAssignedToSourceDataset(this);
  if (parts) {
    (void)LSourceDataset->SetSQLFilter(std::move(parts));
    FSourceFilterGiven = true;
    LSourceDataset->Handle()->DisableRecordBitmap();
  }
  if (FFilterExpr->IsEmpty()) FFilterExpr.reset();
}

// ---- Running again ----------------------------------------------------------

void TDVEAOTable::SaveMaterializationData() {
  // The source cursor keeps its SQL filter between runs: nothing to save
  // beyond the base's column links.
  TDVEAO::SaveMaterializationData();
}

void TDVEAOTable::RestoreMaterializationData() {
  TDVEAO::RestoreMaterializationData();
  if (FResultDataset && FResultDataset.get() != LSourceDataset) FResultDataset->Close();
  // The parameters changed: the SQL filter decides anew.
  if (LSourceDataset && LSourceDataset->Handle()) LSourceDataset->Handle()->DisableRecordBitmap();
}

}  // namespace dve
