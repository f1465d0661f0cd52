// The TABLES list: selecting from a table of that name that does not exist
// gives one row per table of the database, built into a temporary table;
// ORDER BY sorts it through an index of its own.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/foundation/DVETypesText.h"
#include "engine/sql/DVEAOTable.h"
#include "platform/rtl/Encoding.h"

namespace dve {

namespace {

// Builds the list in two independent steps. BuildSystemTable reads the table information from the
// database, closes that database again if it had to open it, and refills the operator's own source
// dataset as a temporary table with eight columns. SetOrderBy later turns the sort columns into
// field names and selects an index over them on that same dataset, so it needs the table to be
// built already. Both cast the source dataset to TDVETable without a check, so it must be one.
constexpr char16_t kOrderByIndexName[] = u"OrderByIndex";
// The width of the last-operation column: the longest operation name.
constexpr int32_t kLastOperationWidth = 25;

// The digits argument is a minimum width, not a limit: Hex(0x1F, 4) gives "001F", while a larger
// value keeps its extra digits. A 32-bit value needs at most 8 digits, so with the widths used
// here the buffer is large enough.
std::u16string Hex(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return platform::AnsiToWide(text);
}

// The database of the dataset for one question; handed back when it was
// opened for it.
class TDatabaseForQuestion {
 public:
  // FOpened is settled before the body runs, while the dataset's own Database() still tells
  // whether one was there. Testing it after OpenDatabase could no longer tell the two cases apart.
  explicit TDatabaseForQuestion(TDVEDataSet& dataset)
      : FDataSet(dataset), FOpened(dataset.Database() == nullptr), FDatabase(dataset.Database()) {
    if (FOpened) FDatabase = dataset.OpenDatabase();
  }
  ~TDatabaseForQuestion() {
    // A database the dataset already had stays open, because its user did not ask for it to be
    // closed.
    if (FOpened && FDatabase) FDataSet.CloseDatabase(FDatabase);
  }
  // A copy would close the same database a second time.
  TDatabaseForQuestion(const TDatabaseForQuestion&) = delete;
  TDatabaseForQuestion& operator=(const TDatabaseForQuestion&) = delete;
  TDVEDatabase* Database() const { return FDatabase; }

 private:
  TDVEDataSet& FDataSet;
  bool FOpened;
  TDVEDatabase* FDatabase;  // not owned: the session's
};

}  // namespace

void TDVEAOTable::BuildSystemTable() {
  auto& table = static_cast<TDVETable&>(*LSourceDataset);
  TDVETableInfoArray infos;
  {
    // The inner block ends the question before the table is reconfigured below. Without a database
    // infos stays empty and the result is a list with no rows.
    TDatabaseForQuestion question(table);
    if (question.Database()) infos = question.Database()->GetTablesInfo(true);
  }
  // The widths start at 1 so that an empty list, or tables without comments, still give valid
  // column sizes. Names of 2 and 6 characters give a name width of 6.
  int32_t nameWidth = 1, commentWidth = 1;
  for (const TDVETableInfo& info : infos) {
    nameWidth = std::max(nameWidth, static_cast<int32_t>(info.TableName.size()));
    commentWidth = std::max(commentWidth, static_cast<int32_t>(info.Comment.size()));
  }
  table.SetInMemory(false);
  table.SetTableName(u"");
  table.SetTemporary(true);
  // Old definitions must go before the eight new ones are added, since the rows below are filled
  // by position.
  table.ClearDefinitions();
  TDVEAdvFieldDefs& defs = table.AdvFieldDefs();
  defs.Add(u"Table Name", aftWideChar, nameWidth, false);
  defs.Add(u"Creation Date", aftDateTime, 0, false);
  defs.Add(u"Last Modification Date", aftDateTime, 0, false);
  defs.Add(u"Last Operation", aftWideChar, kLastOperationWidth, false);
  defs.Add(u"Status", aftChar, 4, false);
  defs.Add(u"State", aftChar, 8, false);
  defs.Add(u"MetaData State", aftChar, 2, false);
  defs.Add(u"Comment", aftWideChar, commentWidth, false);
  table.CreateTable();
  table.Open();
  for (const TDVETableInfo& info : infos) {
    const TDVETableState& state = info.TableState;
    std::u16string operation;
    DVEGetLastTableOperationName(state.LastTableOperation, operation);
    table.Append();
    // The positions 0 to 7 follow the order of the defs.Add calls above; moving a column there
    // means renumbering here.
    table.Fields().Fields(0)->SetAsString(info.TableName);
    table.Fields().Fields(1)->SetAsDateTime(info.CreationDate);
    table.Fields().Fields(2)->SetAsDateTime(state.LastModificationDate);
    table.Fields().Fields(3)->SetAsString(operation);
    // The digit counts 4, 8 and 2 match the sizes of the Status, State and MetaData State columns.
    table.Fields().Fields(4)->SetAsString(Hex(state.TableFailureFlags, 4));
    table.Fields().Fields(5)->SetAsString(Hex(state.TableState, 8));
    table.Fields().Fields(6)->SetAsString(Hex(state.TableMetaDataState, 2));
    table.Fields().Fields(7)->SetAsString(info.Comment);
    table.Post();
  }
  // The open table keeps the temporary table alive.
}

void TDVEAOTable::SetOrderBy(std::span<const TDVESortSpecification> orderBySpecs, const std::u16string& orderByIndex) {
  // ORDER BY an index by name: the list has none (11667 when it runs).
  if (!FSystemTable || !orderByIndex.empty()) {
    TDVEAO::SetOrderBy(orderBySpecs, orderByIndex);
    return;
  }
  if (orderBySpecs.empty()) return;
  auto& table = static_cast<TDVETable&>(*LSourceDataset);
  std::u16string fields, descFields;
  // Names are resolved for the whole list before the index is touched, so a bad column raises its
  // error with the table's index unchanged. "Comment DESC, Table Name" gives fields "Comment;Table
  // Name" and descFields "Comment".
  for (const TDVESortSpecification& spec : orderBySpecs) {
    std::u16string name = spec.ColumnName;
    if (spec.ColumnNumber <= 0) {
      TDVEIntegerArray matches(0, 10, 100);
      FieldExists(spec.ColumnName, spec.TableName, false, &matches, false, spec.QualifierMatch);
      if (matches.ItemCount == 0)
        throw EDVEException(30195, u"Column '%s' from ORDER BY clause not found", {spec.ColumnName});
      // When several columns match, the first one is taken.
      name = FFieldLinks[static_cast<size_t>(matches.Items[0])].FieldName;
    } else {
      // Column numbers in ORDER BY count from 1 and the lists from 0: ORDER BY 2 gives k = 1.
      const int32_t k = spec.ColumnNumber - 1;
      const int32_t count = FResultFieldCount > 0 ? FResultFieldCount : FieldCount();
      if (k >= count)
        throw EDVEException(11666, u"Invalid field number in ORDER BY clause. FieldNo = %d, number of fields = %d",
                            {k, count});
      // With a result list, the number counts result columns and has to be mapped to its field
      // link; otherwise it is the link's position itself.
      name = FFieldLinks[static_cast<size_t>(FResultFieldCount > 0 ? FResultFieldsOrder.Items[k] : k)].FieldName;
    }
    if (!fields.empty()) fields += u";";
    fields += name;
    if (spec.Descending) {
      if (!descFields.empty()) descFields += u";";
      descFields += name;
    }
  }
  // Brings the index definitions up to date so that the IndexOf test sees an index that already
  // exists.
  table.IndexDefs().Update();
  if (table.IndexDefs().IndexOf(kOrderByIndexName) < 0)
    table.AddIndex(kOrderByIndexName, fields, platform::ixCaseInsensitive, descFields, fields);
  table.SetIndexName(kOrderByIndexName);
  FreeResultOrderLists();
}

}  // namespace dve
