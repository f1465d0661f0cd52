// INSERT: parse and execution; the value-to-field assignment that INSERT and
// UPDATE share.
#include "engine/sql/DVESQLInsert.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/components/DVECopyRecords.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEFieldText.h"
#include "engine/components/DVELocalCursor.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEAssert.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEBestEffort.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDataSize.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/sql/DVEExpression.h"
#include "engine/sql/DVESQLSelect.h"
#include "engine/sql/DVESQLTypeNames.h"
#include "engine/storage/DVEStorageManagers.h"
#include "engine/storage/DVETableData.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"

namespace dve {

namespace {

void WriteBlob(const TDVEVariant& value, platform::TField& field) {
  std::unique_ptr<platform::TStream> stream = field.DataSet()->CreateBlobStream(&field, platform::bmWrite);
  // Text goes in the column's own character width: a wide memo keeps two
  // bytes per character, the other text columns their single-byte form.
  if (value.IsStringDataType() && field.DataType() != platform::ftBlob && field.DataType() != platform::ftGraphic) {
    if (field.DataType() == platform::ftWideMemo) {
      const std::u16string text = value.AsWideString();
      stream->Write(text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t)));
    } else {
      const std::string text = value.AsString();
      stream->Write(text.data(), static_cast<int32_t>(text.size()));
    }
    return;
  }
  int32_t size = value.DataSize();
  // A string's buffer may carry its terminating zero, which is not data.
  if (value.IsWideStringDataType() && !value.IsBlob()) {
    const auto* p = reinterpret_cast<const char16_t*>(value.PData());
    const int32_t count = size / 2;
    size = static_cast<int32_t>(std::find(p, p + count, u'\0') - p) * 2;
  } else if (value.IsStringDataType() && !value.IsBlob()) {
    size = static_cast<int32_t>(std::find(value.PData(), value.PData() + size, 0) - value.PData());
  }
  if (size > 0) stream->Write(value.PData(), size);
}

// A value's bytes for a bytes field: a VARBYTES value without its length,
// any other value its data.
std::vector<uint8_t> ValueBytes(const TDVEVariant& value) {
  const uint8_t* data = value.PData();
  int32_t size = std::max(value.DataSize(), 0);
  if (value.DataType() == bftVarBytes) {
    size = DVEVarBytesLength(data, size);
    data += kDVEVarBytesLengthSize;
  }
  if (data == nullptr || size <= 0) return {};
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace

void AssignVariantToField(const TDVEVariant* value, platform::TField& field) {
  if (value == nullptr) throw EDVEException(30359, u"Value is Null");
  if (value->IsNull()) {
    field.Clear();
    return;
  }
  const platform::TFieldType type = field.DataType();
  // Text into a date or time column is read in the engine's date and time
  // forms: the value's own conversions know no date text.
  if (value->IsStringDataType() && (type == platform::ftDate || type == platform::ftTime ||
                                    type == platform::ftDateTime || type == platform::ftTimeStamp)) {
    const std::u16string text = value->AsWideString();
    const platform::TFormatSettings& fs = DVEFormatSettings();
    field.SetAsDateTime(type == platform::ftDate   ? platform::StrToDate(text, fs)
                        : type == platform::ftTime ? platform::StrToTime(text, fs)
                                                   : platform::StrToDateTime(text, fs));
    return;
  }
  switch (type) {
    case platform::ftDate:
      field.SetAsDateTime(value->AsTDate());
      break;
    case platform::ftTime:
      field.SetAsDateTime(value->AsTTime());
      break;
    case platform::ftDateTime:
    case platform::ftTimeStamp:
      field.SetAsDateTime(value->AsTDateTime());
      break;
    case platform::ftBytes: {
      // The field's whole buffer, the value's bytes first.
      const std::vector<uint8_t> bytes = ValueBytes(*value);
      std::vector<uint8_t> buffer(static_cast<size_t>(std::max(field.DataSize(), 0)), 0);
      std::memcpy(buffer.data(), bytes.data(), std::min(bytes.size(), buffer.size()));
      field.SetData(buffer.data(), true);
      break;
    }
    case platform::ftVarBytes:
      // Text as the field reads text, one character a byte; anything else
      // by its bytes (through a variant, bytes above 0x7F would be read as
      // Windows-1252 characters).
      if (auto* bytesField = dynamic_cast<platform::TBytesField*>(&field);
          bytesField && !value->IsStringDataType() && !value->IsWideStringDataType())
        bytesField->SetAsBytes(ValueBytes(*value));
      else
        field.SetAsWideString(value->AsWideString());
      break;
    case platform::ftBlob:
    case platform::ftMemo:
    case platform::ftGraphic:
    case platform::ftFmtMemo:
    case platform::ftWideMemo:
      WriteBlob(*value, field);
      break;
    case platform::ftLargeint:
      field.SetAsLargeInt(value->AsInt64());
      break;
    default:
      // Single-byte text into a text column: the bytes the variant would
      // carry there, without making characters of them and bytes again.
      if ((value->DataType() == bftChar || value->DataType() == bftVarchar) &&
          DVEWriteAnsiText(field, value->AsString()))
        break;
      field.SetAsVariant(value->AsVariant());
      break;
  }
}

TDVESQLInsert::TDVESQLInsert(const TDVESQLDatabaseParams& databaseParams, TDVEStoredFunction* storedFunction)
    : TDVESQLCommand(databaseParams, storedFunction),
      FFieldNames(std::make_unique<TDVEWideStringList>()),
      FFieldValues(std::make_unique<TDVEExpressions>()) {}

TDVESQLInsert::~TDVESQLInsert() = default;

void TDVESQLInsert::Parse() {
  if (AtEndOfCommand()) throw EDVEException(30204, kDVEBlankSQLCommand);
  if (!NextToken()) RaiseUnexpectedEnd(30205);
  if (!IsReservedWord(Token, rwINTO)) RaiseTokenExpected(30206, u"INTO");
  NextToken();
  ParseTableName();
  if (Token.TokenType == tktLeftParenthesis) {
    for (;;) {
      if (!NextToken()) RaiseUnexpectedEnd(30213);
      if (!kDVENameOrReservedTokens.Contains(Token.TokenType)) RaiseAtToken(2156, kDVEFieldNameExpected);
      FFieldNames->Add(Token.Text);
      if (!NextToken()) RaiseUnexpectedEnd(30213);
      if (Token.TokenType == tktRightParenthesis) break;
      if (Token.TokenType != tktComma)
        RaiseAtToken(30212, u"')' or ',' symbol expected, but '%s' found at line %d, column %d");
    }
    if (!NextToken()) RaiseUnexpectedEnd(30213);
  }
  if (AtEndOfCommand()) return;  // a row of defaults
  if (IsReservedWord(Token, rwVALUES)) {
    ParseValues();
    if (FFieldNames->Count() != 0 && FFieldNames->Count() != FFieldValues->Count())
      throw EDVEException(30208, u"INSERT lists %d columns but gives %d values",
                          {FFieldNames->Count(), FFieldValues->Count()});
    return;
  }
  if (IsReservedWord(Token, rwDEFAULT)) {
    if (!NextToken()) RaiseUnexpectedEnd(30210);
    if (!IsReservedWord(Token, rwVALUES)) RaiseTokenExpected(30210, u"VALUES");
    NextToken();
    CheckEndOfCommand(30207);
    return;
  }
  if (IsReservedWord(Token, rwSELECT) || IsReservedWord(Token, rwGET) || Token.TokenType == tktLeftParenthesis) {
    // The query is the rest of the command (its own end check).
    std::unique_ptr<TDVESQLUnion> query =
        TDVESQLCommand::ParseNew<TDVESQLUnion>(*LLex, FDatabaseParams, LStoredFunction);
    // Only a table of the target's own database can be told apart from the
    // target by its name.
    if (const TDVETableReference* from = query->PlainSourceTable();
        from != nullptr && !IntoMemory && !IsInMemory() && !from->InMemory && from->DatabaseName == GetDatabaseName() &&
        from->SessionName == GetSessionName() && !DVESameNameText(from->TableName, TableName))
      FStreamSourceName = from->TableName;
    FInternalSelecter = std::move(query);
    ReadCurrentToken();
    return;
  }
  // Anything else would be dropped without a word.
  RaiseAtToken(30209, kDVEUnexpectedToken);
}

void TDVESQLInsert::ParseValues() {
  if (!NextToken() || Token.TokenType != tktLeftParenthesis)
    RaiseAtToken(30214, u"'(' symbol expected, but '%s' found at line %d, column %d");
  while (Token.TokenType != tktRightParenthesis) {
    if (!NextToken()) RaiseUnexpectedEnd(30203);
    TDVEExpression* expression = FFieldValues->AddCreated(Session(), LParams);
    SetExpressionContext(*expression);
    const TToken first = Token;
    expression->ParseForValueExpression(*LLex);
    if (!ReadCurrentToken()) RaiseUnexpectedEnd(30203);
    if (expression->IsEmpty())
      throw EDVEException(30357, u"Error parsing parameter '%s' at line %d, column %d",
                          {first.Text, first.LineNum, first.ColumnNum});
    AddParamNodes(*expression);
    if (Token.TokenType != tktComma && Token.TokenType != tktRightParenthesis)
      RaiseAtToken(30212, u"')' or ',' symbol expected, but '%s' found at line %d, column %d");
  }
  NextToken();
  // «VALUES (1), (2)» holds one row: the second list is no part of it.
  CheckEndOfCommand(30207);
}

std::unique_ptr<TDVETable> TDVESQLInsert::TakeTargetTable() {
  if (!FKeptTable) {
    std::unique_ptr<TDVETable> table = CreateTargetTable();
    // A row of values goes through the table's fields as they are; its
    // next run takes them over while the table's definitions stand.
    if (!FInternalSelecter) table->SetKeepDefinitions(true);
    return table;
  }
  std::unique_ptr<TDVETable> table = std::move(FKeptTable);
  ApplyTargetTable(*table);
  return table;
}

void TDVESQLInsert::KeepTargetTable(std::unique_ptr<TDVETable> table) {
  try {
    table->Close();
  } catch (const std::exception&) {
    // Closed again, and reported, by the component's end, as a component
    // of one run always was.
    return;
  }
  // The next open reads them again; given to it, they would ask for a table
  // of these columns instead of the one that exists then. Kept ones are
  // compared with that table instead.
  if (table->DefinitionsKept()) {
    FKeptTable = std::move(table);
    return;
  }
  table->FieldDefs().Clear();
  table->FieldDefs().SetUpdated(false);
  table->IndexDefs().Clear();
  table->IndexDefs().SetUpdated(false);
  FKeptTable = std::move(table);
}

void TDVESQLInsert::ExecSQL(bool isRoot, bool /*requestLive*/, bool& /*readOnly*/) {
  RowsAffected = 0;
  std::unique_ptr<TDVETable> table = TakeTargetTable();
  table->Open();
  // A view whose rows are a query's copy takes no rows.
  if (table->ReadOnly())
    throw EDVEException(12431, u"Error in SQL %s statement. Read-only dataset returned, TableName = %s",
                        {u"INSERT", TableName});
  if (FInternalSelecter) {
    InsertFromQuery(*table, isRoot);
    KeepTargetTable(std::move(table));
    return;
  }
  const bool byName = FFieldNames->Count() != 0 && FFieldNames->Count() == FFieldValues->Count();
  // By position each value needs a column of its own.
  if (!byName && FFieldValues->Count() > table->Fields().Count())
    throw EDVEException(30215, u"INSERT gives %d values but table '%s' has %d columns",
                        {FFieldValues->Count(), TableName, table->Fields().Count()});
  table->Insert();
  {
    platform::TOnFailure onFailure([&] { table->Cancel(); });
    for (int32_t i = 0; i < FFieldValues->Count(); ++i) {
      platform::TField* field = byName ? table->FieldByName(FFieldNames->GetStrings(i)) : table->Fields().Fields(i);
      TDVEVariant* value = FFieldValues->Items(i)->GetValue(true);
      if (value == nullptr)
        throw EDVEException(
            30356, u"Parameter Value undefined (FieldName='%s', Type='%s')",
            {field->FieldName(), GetSQLTypeNameOfFieldType(FieldTypeToAdvancedFieldType(field->DataType()))});
      AssignVariantToField(value, *field);
    }
    table->Post();
  }
  RowsAffected = 1;
  KeepTargetTable(std::move(table));
}

namespace {

// The source table of a query whose result is read while the target is
// written: its read lock, taken by the query's run, is held until the copy
// ends, and its reads stay out of the statement's transaction, as the
// query's own read was outside it.
class TStreamedSource {
 public:
  explicit TStreamedSource(TDVESQLCursorCommand& query) : FQuery(&query) {}
  ~TStreamedSource() {
    DVECleanUpInDestructor([&] { End(); });
  }
  TStreamedSource(const TStreamedSource&) = delete;
  TStreamedSource& operator=(const TStreamedSource&) = delete;

  // Whether source is the table itself, read in place; a result the query
  // copied after all gives the lock back at once, as any query does.
  bool Begin(TDVEDataSet& source, const TDVETable& target, TDVEBaseSession& session) {
    auto* cursor = dynamic_cast<TDVELocalCursor*>(source.Handle());
    auto* targetCursor = dynamic_cast<TDVELocalCursor*>(target.Handle());
    auto* data = cursor != nullptr ? dynamic_cast<TDVEAdvancedTableData*>(cursor->TableData()) : nullptr;
    if (data == nullptr || targetCursor == nullptr || cursor->IsView || cursor->IsTemporaryTable()) {
      End();
      return false;
    }
    DVE_ASSERT(data != targetCursor->TableData());
    data->BeginSourceReads(session.SessionID);
    FData = data;
    FSessionID = session.SessionID;
    // The copy reads the source row after row and nothing else reads it in
    // between: a row's pages stay held for the next row, whose read takes
    // them while the source's cache has changed nothing.
    cursor->KeepPagesAcrossReads = true;
    FCursor = cursor;
    return true;
  }

  void End() {
    if (FCursor != nullptr) {
      TDVELocalCursor* cursor = std::exchange(FCursor, nullptr);
      cursor->KeepPagesAcrossReads = false;
      cursor->KeptPages.reset();
    }
    if (FData != nullptr) std::exchange(FData, nullptr)->EndSourceReads(FSessionID);
    if (FQuery != nullptr) std::exchange(FQuery, nullptr)->UnlockRunTables();
  }

 private:
  TDVESQLCursorCommand* FQuery;
  TDVELocalCursor* FCursor = nullptr;
  TDVEAdvancedTableData* FData = nullptr;
  int32_t FSessionID = -1;
};

// The target's most-updated data written once for the rows of the copy
// (see TDVEAdvancedTableData::BeginDeferredMostUpdatedData).
class TDeferredTargetData {
 public:
  TDeferredTargetData(const TDVETable& target, TDVEBaseSession* session) {
    auto* cursor = dynamic_cast<TDVELocalCursor*>(target.Handle());
    auto* data = cursor != nullptr ? dynamic_cast<TDVEAdvancedTableData*>(cursor->TableData()) : nullptr;
    if (data == nullptr || session == nullptr || !data->BeginDeferredMostUpdatedData(session->SessionID)) return;
    FData = data;
    FSession = session;
  }
  ~TDeferredTargetData() {
    DVECleanUpInDestructor([&] { End(); });
  }
  TDeferredTargetData(const TDeferredTargetData&) = delete;
  TDeferredTargetData& operator=(const TDeferredTargetData&) = delete;

  void End() {
    if (FData != nullptr) std::exchange(FData, nullptr)->EndDeferredMostUpdatedData(FSession);
  }

 private:
  TDVEAdvancedTableData* FData = nullptr;
  TDVEBaseSession* FSession = nullptr;
};

}  // namespace

bool TDVESQLInsert::StreamsSource(TDVETable& table) const {
  // A failure part-way must undo every row written, as a query that failed
  // before the first row left none. A foreign key's check reads its parent
  // inside the statement's transaction, where the source's reads are not.
  if (FStreamSourceName.empty() || !TStatementTransaction::Starts(*this)) return false;
  if (dynamic_cast<TDVESQLCursorCommand*>(FInternalSelecter.get()) == nullptr) return false;
  auto* target = dynamic_cast<TDVELocalCursor*>(table.Handle());
  if (target == nullptr || target->IsView || target->IsTemporaryTable() || target->IsMemoryTable()) return false;
  const TDVETableData* data = target->TableData();
  if (data == nullptr || (data->ConstraintManager() != nullptr && data->ConstraintManager()->ForeignKeysExists()))
    return false;
  // A view's query may read anything, the target too.
  TDVEBaseSession* session = Session();
  return session != nullptr && session->FindView(FStreamSourceName) == nullptr;
}

void TDVESQLInsert::InsertFromQuery(TDVETable& table, bool isRoot) {
  FInternalSelecter->FReopen = FReopen;
  bool queryReadOnly = false;
  std::optional<TStreamedSource> streamed;
  if (StreamsSource(table)) {
    auto& query = static_cast<TDVESQLCursorCommand&>(*FInternalSelecter);
    query.FKeepTablesLocked = true;
    {
      platform::TScopeExit back([&] { query.FKeepTablesLocked = false; });
      query.ExecSQL(isRoot, true, queryReadOnly);
    }
    streamed.emplace(query);
  } else {
    FInternalSelecter->ExecSQL(isRoot, false, queryReadOnly);
  }
  TDVEDataSet* source = FInternalSelecter->GetResultDataset();
  if (source == nullptr) throw EDVEException(30211, kDVENilPointer);
  const bool live = streamed && streamed->Begin(*source, table, *Session());
  const int32_t before = table.RecordCount();
  std::u16string log;
  // Outside a transaction every row would be a commit of its own: the
  // copy runs in one transaction of the statement's, committed also when
  // some records were refused (the records copied stay) and rolled back
  // when the copy itself fails.
  TStatementTransaction transaction(*this);
  TDVEWideStringList* names = FFieldNames->Count() != 0 ? FFieldNames.get() : nullptr;
  {
    TDeferredTargetData deferred(table, Session());
    if (live) {
      CopyStreamedRecords(*source, table, names, log);
    } else {
      CopyDataSetRecords(*source, table, false, tbopCopy, false, names, log);
    }
    deferred.End();
  }
  streamed.reset();
  transaction.Commit();
  // A query run from its kept parse lets its tables go with the copy.
  FInternalSelecter->ReleaseRun();
  if (!log.empty())
    throw EDVEException(11350, u"Error - INSERT from SELECT failed, table name = %s, error log: %s", {TableName, log});
  RowsAffected = table.RecordCount() - before;
}

void TDVESQLInsert::UpdateExpressionParams() {
  PassStoredFunctionContext(*FFieldValues, FInternalSelecter.get());
}

std::unique_ptr<TDVESQLCommand> TDVESQLInsert::CreateCopy() const {
  return std::make_unique<TDVESQLInsert>(FDatabaseParams, LStoredFunction);
}

void TDVESQLInsert::Assign(const TDVESQLCommand* source) {
  TDVESQLCommand::Assign(source);
  const auto& s = static_cast<const TDVESQLInsert&>(*source);
  FFieldNames->Assign(s.FFieldNames.get());
  FFieldValues->Assign(s.FFieldValues.get());
  FKeptTable.reset();
  FInternalSelecter.reset();
  FStreamSourceName = s.FStreamSourceName;
  if (s.FInternalSelecter) {
    FInternalSelecter = s.FInternalSelecter->CreateCopy();
    FInternalSelecter->Assign(s.FInternalSelecter.get());
  }
}

}  // namespace dve
