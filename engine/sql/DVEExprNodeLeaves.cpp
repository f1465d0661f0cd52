// The leaves of an expression tree: field, constant and system nodes.
#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/sql/DVEAOTable.h"
#include "engine/sql/DVEExprNodes.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// The first definition with the name: the checksum finds, the text confirms.
int32_t FindFieldDef(const TDVEFieldDefs* defs, uint32_t nameCRC, std::u16string_view name) {
  // A missing list counts as a name not found, so callers can pass a cursor's optional lists
  // without testing them first.
  if (!defs) return -1;
  for (int32_t i = 0; i < defs->GetCount(); ++i) {
    const TDVEFieldDef* def = defs->GetDef(i);
    if (def->NameCRC() == nameCRC && DVESameNameText(def->Name(), name)) return i;
  }
  return -1;
}

// Puts the cursor's own record buffer back however the read ends.
class TCurrentBufferSwap {
 public:
  // The initializers save the old buffer before the body replaces it. The cursor is held by
  // reference and must outlive this object.
  TCurrentBufferSwap(TDVECursor& cursor, uint8_t* buffer) : FCursor(cursor), FSaved(cursor.CurrentRecordBuffer) {
    cursor.CurrentRecordBuffer = buffer;
  }
  ~TCurrentBufferSwap() { FCursor.CurrentRecordBuffer = FSaved; }
  // Copying is forbidden because a second object would restore the saved buffer again, possibly
  // after the cursor had moved on.
  TCurrentBufferSwap(const TCurrentBufferSwap&) = delete;
  TCurrentBufferSwap& operator=(const TCurrentBufferSwap&) = delete;

 private:
  TDVECursor& FCursor;
  uint8_t* FSaved;
};

}  // namespace

// ---- Field ----------------------------------------------------------------

TDVEExprNodeField::TDVEExprNodeField(TDVEExpression* parentExpr, TDVECursor* cursor, const std::u16string& fieldName,
                                     const std::u16string& tableName)
    : TDVEExprNode(parentExpr, true, false) {
  // The names must be set before a cursor is assigned, since the cursor's fields are searched by
  // them. Without a cursor the node stays unbound until AssignCursor or AssignAO is called.
  SetNames(fieldName, tableName);
  if (cursor) AssignCursor(cursor);
}

TDVEExprNodeField::~TDVEExprNodeField() {
  DVEWipeWideString(FFieldName, false);
  DVEWipeWideString(FTableName, false);
}

// Each name and its checksum must change together. The searches compare the checksum first, so a
// name changed alone would no longer be found.
void TDVEExprNodeField::SetNames(const std::u16string& fieldName, const std::u16string& tableName) {
  FFieldName = fieldName;
  FFieldNameCRC = DVECalcWideStringCRC(fieldName, true);
  FTableName = tableName;
  FTableNameCRC = DVECalcWideStringCRC(tableName, true);
}

bool TDVEExprNodeField::NamesField(uint32_t nameCRC, std::u16string_view name) const {
  return FFieldNameCRC == nameCRC && DVESameNameText(FFieldName, name);
}

// Binds the node to a cursor: the name is resolved to a field number once, and the position, type
// and sizes are stored so that reading a row needs no search.
void TDVEExprNodeField::AssignCursor(TDVECursor* cursor) {
  // A node marked this way keeps its present binding, and the call returns quietly even for a null
  // cursor.
  if (FDoNotReassign) return;
  if (!cursor) throw EDVEException(30202, u"Value is Null");
  // The cursor is dropped first and set again only after the field was found, so a failed search
  // does not leave the node tied to the old cursor.
  LCursor = nullptr;
  int32_t fieldNo = -1;
  if (cursor->ViewFieldDefs) {
    // A view's names are its own, whatever the table below calls its fields.
    const int32_t shown = FindFieldDef(cursor->ViewFieldDefs.get(), FFieldNameCRC, FFieldName);
    // The view's definition refers to a field of the underlying cursor by number, and from here on
    // only that number is used.
    if (shown >= 0) fieldNo = cursor->ViewFieldDefs->GetDef(shown)->FieldNoReference;
  } else {
    // The visible definitions are searched only if the cursor's own list lacks the name, and their
    // entry is translated to a number in that list.
    fieldNo = FindFieldDef(cursor->FieldDefs.get(), FFieldNameCRC, FFieldName);
    if (fieldNo < 0) {
      const int32_t visible = FindFieldDef(cursor->VisibleFieldDefs.get(), FFieldNameCRC, FFieldName);
      if (visible >= 0) fieldNo = cursor->VisibleFieldDefs->GetDef(visible)->FieldNoReference;
    }
  }
  // Covers a name that was not found, which left -1, as well as a reference that lies outside the
  // field list. It must come before GetDef uses the number as an index.
  if (fieldNo < 0 || !cursor->FieldDefs || fieldNo >= cursor->FieldDefs->GetCount())
    throw EDVEException(30115, u"Field '%s' not found", {FFieldName});
  const TDVEFieldDef* def = cursor->FieldDefs->GetDef(fieldNo);
  FFieldNo = fieldNo;
  FFieldOffsetInBuffer = def->MemoryOffset;
  FFieldType = def->AdvancedFieldType;
  FBaseFieldType = def->BaseFieldType;
  FIsBlob = IsBLOBBaseFieldType(FBaseFieldType);
  // Two sizes are kept: FFieldSize is the size in the record buffer and is used to read the value,
  // while FColumnSize is the size from the field's definition.
  FFieldSize = def->MemoryDataSize;
  FColumnSize = def->FieldSize;
  LCursor = cursor;
  // Must be cleared before the next call, because AssignCursorBuffer ignores the buffer while an
  // operator is assigned.
  LAO = nullptr;
  AssignCursorBuffer(cursor->CurrentRecordBuffer);
}

// Lets a scan point the node at another record without resolving the name again. A node bound to
// an operator takes its values from there and keeps no buffer.
void TDVEExprNodeField::AssignCursorBuffer(uint8_t* buffer) {
  if (!LAO) LRecordBuffer = buffer;
}

// Adds this node's field number to the list of fields read from the buffer. False means that the
// field is not resolved yet, so the list cannot be relied on as complete.
bool TDVEExprNodeField::CollectBufferFields(std::vector<int32_t>& fieldNos) const {
  // A column of an operator reads no record buffer.
  if (LAO) return true;
  if (FFieldNo < 0) return false;
  fieldNos.push_back(FFieldNo);
  return true;
}

// Binds the node to a column of an operator in place of a cursor. Passing null only detaches it
// from both.
void TDVEExprNodeField::AssignAO(TDVEAO* ao) {
  if (FDoNotReassign) return;
  LCursor = nullptr;
  // GetDataValue looks at the record buffer before the operator, so an old buffer left here would
  // hide the new binding.
  LRecordBuffer = nullptr;
  LAO = ao;
  if (!ao) return;
  // One column, counted once: the select list's copies of a column that a
  // query names twice stand for the same child column and come after it.
  TDVEIntegerArray matches(0, 10, 100);
  const int32_t count = FindIn(*ao, true, &matches, true);
  if (count != 1 || matches.ItemCount < 1)
    throw EDVEException(30197, u"Field '%s' not found", {FTableName + u"." + FFieldName});
  FFieldNo = matches.Items[0];
  FFieldOffsetInBuffer = 0;
  FFieldType = ao->GetFieldType(FFieldNo);
  FBaseFieldType = AdvancedFieldTypeToBaseFieldType(FFieldType);
  FIsBlob = IsBLOBBaseFieldType(FBaseFieldType);
  FFieldSize = ao->GetFieldSize(FFieldNo);
  FColumnSize = FFieldSize;
  FFieldPrecision = ao->GetFieldPrecision(FFieldNo);
}

// Reads from the record buffer if there is one and otherwise asks the operator for the column.
// Neither being available is an error.
TDVEVariant& TDVEExprNodeField::GetDataValue() {
  if (LRecordBuffer) {
    // A buffer given to a node that no cursor resolved.
    if (FFieldNo < 0) throw EDVEException(30196, u"Dataset and AO not assigned");
    // The record starts with one null bit for each field, lowest bit first. Field 10 is bit 10 % 8
    // = 2 of byte 10 / 8 = 1, and a set bit means null.
    const bool isNull = (LRecordBuffer[FFieldNo / 8] >> (FFieldNo % 8)) & 1;
    if (isNull) {
      // No link stays into a record buffer that may be gone when the value
      // is read again.
      if (Value->IsDataLinked())
        Value->Clear(FBaseFieldType);
      else
        Value->SetNull();
    } else if (!LCursor) {
      throw EDVEException(11300, u"Nil pointer occured");
    } else if (FIsBlob) {
      // GetBLOBValue is given only a field number and works on the cursor's current record, so
      // this node's buffer has to stand in as current during the call.
      TCurrentBufferSwap swap(*LCursor, LRecordBuffer);
      LCursor->GetBLOBValue(*Value, FFieldNo);
    } else {
      // A view into the record buffer: valid until the record moves. A scan
      // reads row after row into the same buffer, so the view is mostly the
      // one the last row set.
      uint8_t* at = LRecordBuffer + FFieldOffsetInBuffer;
      // The view is set again if anything about it differs. A null row leaves the value unlinked
      // or flagged as null, so the next row with data fails this test and gets a fresh view.
      if (!Value->IsDataLinked() || Value->IsNullFlagSet() || Value->PData() != at || Value->DataSize() != FFieldSize ||
          Value->DataType() != FBaseFieldType)
        Value->SetData(at, FFieldSize, FBaseFieldType, false, false);
    }
    return *Value;
  }
  if (!LAO || FFieldNo == -1) throw EDVEException(30196, u"Dataset and AO not assigned");
  LAO->GetFieldValue(*Value, FFieldNo, true, true);
  return *Value;
}

// True only if the node is bound to this very operator, the operator is a table with an open
// source dataset, and that dataset's cursor knows the name in its own or its visible fields.
bool TDVEExprNodeField::IsAssignedToSourceDataset(TDVEAO* ao) {
  auto* table = dynamic_cast<TDVEAOTable*>(ao);
  if (!table || LAO != ao || !table->SourceDataset()) return false;
  const TDVECursor* cursor = table->SourceDataset()->Handle();
  return cursor && (FindFieldDef(cursor->FieldDefs.get(), FFieldNameCRC, FFieldName) >= 0 ||
                    FindFieldDef(cursor->VisibleFieldDefs.get(), FFieldNameCRC, FFieldName) >= 0);
}

// Tries the name without binding the node or unhiding a column. Exactly one match is needed, so
// both an unknown name and an ambiguous one with two matches give false.
bool TDVEExprNodeField::CanBeAssigned(TDVEAO* ao) {
  if (!ao) return false;
  TDVEIntegerArray matches(0, 10, 100);
  return FindIn(*ao, false, &matches, false) == 1 && matches.ItemCount >= 1;
}

// The binding and the trial search both go through here, so they apply the same names and the same
// qualifier rule.
int32_t TDVEExprNodeField::FindIn(TDVEAO& ao, bool unhide, TDVEIntegerArray* fieldNumbers,
                                  bool unhideChildrenOnly) const {
  return ao.FieldExists(FFieldName, FTableName, unhide, fieldNumbers, unhideChildrenOnly, FQualifierMatch);
}

void TDVEExprNodeField::ReplacePseudonyms(std::span<const TDVESelectListItem> selectList) {
  // The first item of the alias names the column; its name is a column's,
  // not another item's alias (SELECT v AS w, k AS v ... WHERE w: the column v).
  for (const TDVESelectListItem& item : selectList) {
    // Only an unqualified name can be an alias, so t.w is left alone even if an item is called w.
    // Letter case does not matter, and items that are expressions are passed over.
    if (!item.IsExpression && FTableName.empty() &&
        platform::UpperCaseWide(FFieldName) == platform::UpperCaseWide(item.Pseudonym)) {
      SetNames(item.FieldName, item.TableName);
      return;
    }
  }
}

// A field that the given operator can supply belongs to the query itself and is not reported. Any
// other is handed to the parent through Pending.
bool TDVEExprNodeField::ExtractAllExternalFieldNodes(TDVEExternalFieldNodes& nodes, TDVEAO* ao) {
  if (CanBeAssigned(ao)) return false;
  // The parent puts a constant in this node's place.
  nodes.Pending = this;
  return true;
}

// A field node fails this check without looking at any table, so call it only where no column name
// is allowed. The message shows the qualifier if there is one.
void TDVEExprNodeField::CheckInvalidFieldNames() {
  throw EDVEException(11764, u"Field '%s' not found",
                      {FTableName.empty() ? FFieldName : FTableName + u"." + FFieldName});
}

// Describes the field as a plain column of the select list. ValueExpr is cleared because the names
// alone identify it.
void TDVEExprNodeField::FillItem(TDVESelectListItem& item) const {
  item.TableName = FTableName;
  item.FieldName = FFieldName;
  item.QualifierMatch = FQualifierMatch;
  item.ValueExpr = nullptr;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeField::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeField>(parentExpr, nullptr, u"", u"");
}

// The cursor, operator and buffer are shared with the source and not owned, so the copy reads the
// same record until it is bound again. They must outlive both nodes.
void TDVEExprNodeField::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto& s = static_cast<const TDVEExprNodeField&>(*source);
  LCursor = s.LCursor;
  LAO = s.LAO;
  LRecordBuffer = s.LRecordBuffer;
  FTableName = s.FTableName;
  FTableNameCRC = s.FTableNameCRC;
  FFieldName = s.FFieldName;
  FFieldNameCRC = s.FFieldNameCRC;
  FFieldNo = s.FFieldNo;
  FFieldOffsetInBuffer = s.FFieldOffsetInBuffer;
  FFieldType = s.FFieldType;
  FBaseFieldType = s.FBaseFieldType;
  FFieldSize = s.FFieldSize;
  FColumnSize = s.FColumnSize;
  FFieldPrecision = s.FFieldPrecision;
  FIsBlob = s.FIsBlob;
  FQualifierMatch = s.FQualifierMatch;
}

// ---- Constant -------------------------------------------------------------

TDVEExprNodeConst::TDVEExprNodeConst(TDVEExpression* parentExpr, bool caseInsensitive, bool partialKey)
    : TDVEExprNode(parentExpr, caseInsensitive, partialKey) {}

// The stored size of a string includes its terminator, which is two bytes for wide text and one
// otherwise. The text abc held in 4 bytes gives 3.
int32_t TDVEExprNodeConst::GetDataSize() {
  if (Value->IsNull() || !Value->IsStringDataType()) return 0;
  return Value->DataSize() - (Value->IsWideStringDataType() ? 2 : 1);
}

// The list receives plain pointers to nodes that the tree still owns, so it must not be used after
// the tree is destroyed.
void TDVEExprNodeConst::ExtractAllParameterNodes(std::vector<TDVEExprNode*>& nodeList) {
  if (FIsParameter) nodeList.push_back(this);
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeConst::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::make_unique<TDVEExprNodeConst>(parentExpr, true, false);
}

// ---- System ---------------------------------------------------------------

TDVEExprNodeSystem::TDVEExprNodeSystem(TDVEExpression* parentExpr, TDVEDataOperator op, const std::u16string& tableName,
                                       const std::u16string& columnName, bool inMemory, const std::string& sessionName,
                                       const std::string& databaseName)
    : TDVEExprNode(parentExpr, op, true, false),
      FSessionName(sessionName),
      FDatabaseName(databaseName),
      FTableName(tableName),
      FColumnName(columnName),
      FInMemory(inMemory),
      FTable(std::make_unique<TDVETable>(nullptr)) {
  // Opening here means that a wrong table or column name fails when the node is built and not at
  // the first row.
  OpenTable();
}

// Builds a node without opening its table, for CreateEmptyCopy, where no names are known yet.
// Assign supplies them and opens the table.
TDVEExprNodeSystem::TDVEExprNodeSystem(TDVEExpression* parentExpr, TUnopened)
    : TDVEExprNode(parentExpr, true, false), FTable(std::make_unique<TDVETable>(nullptr)) {}

TDVEExprNodeSystem::~TDVEExprNodeSystem() {
  try {
    FTable->Close();
  } catch (const std::exception&) {
    // A destructor must not throw; the table component frees its cursor anyway.
  }
}

// Sets up the table from the stored names, opens it and checks the column. The settings must be
// made before Open, and the table must be closed when this is called again.
void TDVEExprNodeSystem::OpenTable() {
  FTable->SetSessionName(FSessionName);
  FTable->SetTableName(FTableName);
  FTable->SetInMemory(FInMemory);
  // Without a database name the table keeps the setting it was created with.
  if (!FDatabaseName.empty()) FTable->SetDatabaseName(FDatabaseName);
  FTable->SetReadOnly(true);
  FTable->Open();
  // The column is looked up after opening, as the definitions come from the table itself. Its type
  // becomes the declared type of this node.
  const TDVEAdvFieldDef* def = FTable->AdvFieldDefs().Find(FColumnName);
  if (!def) throw EDVEException(30337, u"Field '%s' not found", {FColumnName});
  FFieldType = def->DataType;
}

// The table is asked on each evaluation and nothing is remembered here between calls.
TDVEVariant& TDVEExprNodeSystem::GetDataValue() {
  if (Operator != doLASTAUTOINC) throw EDVEException(30338, u"Unknown operator: '%s'", {GetOperatorName(Operator)});
  Value->SetNull();
  Value->SetAsInt64(FTable->LastAutoincValue(FColumnName));
  return *Value;
}

std::unique_ptr<TDVEExprNode> TDVEExprNodeSystem::CreateEmptyCopy(TDVEExpression* parentExpr) const {
  return std::unique_ptr<TDVEExprNode>(new TDVEExprNodeSystem(parentExpr, TUnopened{}));
}

// The copy gets a table component of its own instead of sharing the source's, so either node can
// be destroyed first.
void TDVEExprNodeSystem::Assign(const TDVEExprNode* source) {
  TDVEExprNode::Assign(source);
  const auto& s = static_cast<const TDVEExprNodeSystem&>(*source);
  FSessionName = s.FSessionName;
  FDatabaseName = s.FDatabaseName;
  FTableName = s.FTableName;
  FColumnName = s.FColumnName;
  FInMemory = s.FInMemory;
  FFieldType = s.FFieldType;
  // The names are copied before this point because OpenTable reads them, and the table is closed
  // first so that the new settings apply to a closed component. An error in opening is passed on
  // to the caller.
  FTable->Close();
  OpenTable();
}

}  // namespace dve
