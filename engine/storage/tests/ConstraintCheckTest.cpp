// The constraint manager: the check of a new record against the table's
// constraints in list order, the linking of names to object ids, the names
// of unnamed constraints and the constraints of primary and unique indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVERecordBuffer.h"
#include "engine/storage/DVEStorageManagers.h"
#include "platform/rtl/Encoding.h"

namespace dve {
namespace {

using testing::FakeCursor;
using testing::FakeSession;

// The fake session carries this id, and the helpers pass it to the record, index and constraint
// calls, so that the cursor and the direct calls act for one session.
constexpr int32_t kSession = 1;

// AddCreated makes the definition inside `defs` and returns it. The default size of 0 serves the
// integer and cardinal fields here; string fields pass their length.
TDVEFieldDef* AddField(TDVEFieldDefs& defs, const std::u16string& name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = defs.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// Makes a one-column index whose column is known by name alone. The caller picks `primary` and
// `unique` separately, and the primary key indexes here set both.
TDVEIndexDef* AddIndex(TDVEIndexDefs& defs, const std::u16string& name, const std::u16string& field, bool primary,
                       bool unique) {
  TDVEIndexDef* d = defs.AddCreated();
  d->SetName(name);
  d->Primary = primary;
  d->Unique = unique;
  d->SetColumnCount(1);
  d->GetIndexColumn(0).SetFieldName(field);
  return d;
}

// A memory table in a database of its own, rows put in through the record
// and index managers.
struct MemoryTable {
  // The cursor must have its session, memory flag and table name before CreateTableData is called
  // with it. The cast to the memory table class relies on `db` being a memory database.
  MemoryTable() {
    session.SessionID = kSession;
    cursor.Session = &session;
    cursor.InMemory = true;
    cursor.TableName = u"T";
    table = static_cast<TDVEMemoryTableData*>(db.CreateTableData(cursor));
  }
  // `indexes` and `constraints` may be null. The indexes are built in a second step once the table
  // exists, and the commit comes last. An exception from any step passes through to the caller,
  // which the tests of failing links count on.
  void Create(TDVEFieldDefs& fields, TDVEIndexDefs* indexes, TDVEConstraintDefs* constraints) {
    table->CreateTable(cursor, &fields, indexes, constraints);
    if (indexes && indexes->GetCount() > 0) table->IndexManager()->CreateAllIndexes(kSession);
    Commit();
  }
  // Hands the cache the table's current state number as it stands, without raising it.
  void Commit() { table->Cache()->ApplyChanges(table->TableState().TableState, dbstNone, 0); }
  const TDVEFieldDefs& Fields() const { return table->FieldManager()->FieldDefs(); }
  TDVEConstraintDefs& Constraints() const { return table->ConstraintManager()->ConstraintDefs(); }
  // Every field NULL.
  std::vector<uint8_t> Row() const {
    std::vector<uint8_t> r(static_cast<size_t>(table->GetRecordBufferSize()), 0);
    // The NULL bitmap heads the record and a set bit means NULL, so filling it with 0xFF makes
    // every field NULL at once. The data bytes behind it stay zero.
    std::memset(r.data(), 0xFF, static_cast<size_t>(Fields().NullBitmapSize()));
    return r;
  }
  // Passes the address of `value` as raw bytes, so T must have the field's stored form: int32_t
  // for an integer field, uint32_t for a cardinal one. A plain literal of another width would
  // compile and hand over the wrong bytes.
  template <class T>
  void Set(std::vector<uint8_t>& row, int32_t fieldNo, const T& value) const {
    SetRecordBufferFieldData(fieldNo, Fields(), &value, row.data());
  }
  // Text needs its own method because the pointer itself is the data: Set would pass the address
  // of the pointer instead of the characters.
  void SetText(std::vector<uint8_t>& row, int32_t fieldNo, const char* value) const {
    SetRecordBufferFieldData(fieldNo, Fields(), value, row.data());
  }
  // Stores a row without calling CheckConstraints, so a test can put in a record the constraints
  // would refuse. The record is added before the index entries, which are made from the cursor.
  // CurrentRecordBuffer points into this method's own copy of the row and is cleared before that
  // copy goes. A failed ASSERT_TRUE leaves this method but not the calling test.
  void Insert(std::vector<uint8_t> row) {
    ASSERT_TRUE(table->RecordManager()->AddRecord(row.data(), cursor.CurrentRecordID, kSession));
    cursor.CurrentRecordBuffer = row.data();
    table->IndexManager()->InsertRecord(cursor);
    cursor.CurrentRecordBuffer = nullptr;
    Commit();
  }
  // Checks the row as a new record: there is no old record, the insert flag is true, and the last
  // argument leaves foreign key checks on.
  void Check(std::vector<uint8_t>& row) {
    table->CheckConstraints(cursor, kSession, row.data(), nullptr, true, {}, false);
  }

  TDVEMemoryDatabaseData db{"CONSTRAINTS"};
  FakeSession session;
  FakeCursor cursor;
  TDVEMemoryTableData* table = nullptr;
};

// Id integer (primary key, at most 100), Code string[10] (unique), Qty
// cardinal (at least 1), Note string[20] (not null, a check without bounds).
enum { fId, fCode, fQty, fNote };

// The constraints are added in the order primary key, unique, not null, quantity check, id check,
// note check. The tests of the first violation depend on that order, so a constraint put in
// between can change which error a row with two violations raises.
struct KeyedTable : MemoryTable {
  KeyedTable() {
    TDVEFieldDefs fields;
    AddField(fields, u"Id", aftInteger);
    AddField(fields, u"Code", aftString, 10);
    AddField(fields, u"Qty", aftCardinal);
    AddField(fields, u"Note", aftString, 20);
    TDVEIndexDefs indexes;
    AddIndex(indexes, u"ById", u"Id", true, true);
    AddIndex(indexes, u"ByCode", u"Code", false, true);
    TDVEConstraintDefs constraints;
    TDVEConstraintDefPrimary* pk = constraints.AddPK();
    pk->SetName(u"PK_T");
    pk->IndexName = u"ById";
    // The object id is left at 0 and the column is given by name; creating the table links the
    // name to the field's id.
    pk->Columns = {{.ColumnName = u"Id", .ColumnObjectID = 0}};
    TDVEConstraintDefUnique* unique = constraints.AddUnique();
    unique->SetName(u"U_Code");
    unique->IndexName = u"ByCode";
    unique->Columns = {{.ColumnName = u"Code", .ColumnObjectID = 0}};
    // This constraint and the three checks get no name of their own, so the expected messages use
    // the generated ones, such as '$C_NotNull$Note'.
    constraints.AddNotNull()->SetNames(u"Note");
    TDVEConstraintDefCheck* qty = constraints.AddCheck();
    qty->SetNames(u"Qty");
    // The bound is set as a signed integer while the field is unsigned. The comparison has to keep
    // large quantities positive: 0xFFFFFFFF read as a signed 32-bit number would be -1, fall below
    // 1 and be refused.
    qty->MinValue->SetAsInteger(1);
    TDVEConstraintDefCheck* id = constraints.AddCheck();
    id->SetNames(u"Id");
    id->MaxValue->SetAsInteger(100);
    constraints.AddCheck()->SetNames(u"Note");
    Create(fields, &indexes, &constraints);
  }
  // Gives a row that meets every constraint as long as the id is at most 100 and neither id nor
  // code is stored yet. Tests start from it and spoil single fields, so an error can be traced to
  // the change made.
  std::vector<uint8_t> Valid(int32_t id, const char* code) const {
    std::vector<uint8_t> r = Row();
    Set(r, fId, id);
    SetText(r, fCode, code);
    Set(r, fQty, uint32_t{5});
    SetText(r, fNote, "n");
    return r;
  }
};

// Asks twice: once through the whole constraint check, and once directly at the index of the
// primary key, which is the first index defined.
TEST(ConstraintCheck, AnEmptyTableNeverHasADuplicate) {
  KeyedTable t;
  std::vector<uint8_t> row = t.Valid(1, "A");
  EXPECT_NO_THROW(t.Check(row));
  EXPECT_FALSE(t.table->IsUniqueConstraintFailed(kSession, t.table->IndexManager()->IndexDefs().GetDef(0)->ObjectID,
                                                 row.data(), nullptr, true, {}));
}

TEST(ConstraintCheck, TheFirstViolationInListOrderIsRaised) {
  KeyedTable t;
  t.Insert(t.Valid(1, "A"));
  // The inner lambda copies the field number because it outlives the call that made it: it is kept
  // in the case table and run later.
  const auto nullAt = [&](int32_t fieldNo) {
    return [fieldNo](std::vector<uint8_t>& r) { DVESetFieldNull(r.data(), fieldNo, true); };
  };
  // A record with a NULL key stored past the checks: a NULL key is refused
  // for being NULL, not as its duplicate.
  std::vector<uint8_t> nullKey = t.Valid(0, "Z");
  nullAt(fId)(nullKey);
  t.Insert(nullKey);
  // Code "C" is not stored, so the NULL key is all this row shares with the stored one.
  std::vector<uint8_t> again = t.Valid(0, "C");
  nullAt(fId)(again);
  // The look-up by itself counts two NULL keys as duplicates. That gives the NULL key cases below
  // their meaning: they can raise 30330 instead of 30319 only if the NULL test runs before the
  // look-up.
  ASSERT_TRUE(t.table->IsUniqueConstraintFailed(kSession, t.table->IndexManager()->IndexDefs().GetDef(0)->ObjectID,
                                                again.data(), nullptr, true, {}))
      << "the key index holds a NULL key already";
  // An empty `change` leaves the valid row as it is, and an empty `message` means that the error
  // code alone is compared.
  const struct Case {
    const char* what;
    int32_t id;
    const char* code;
    std::function<void(std::vector<uint8_t>&)> change;
    int32_t error;  // 0: accepted
    std::string message;
  } cases[] = {
      {"a new key", 2, "B", {}, 0, ""},
      // The NULL key column is reported before the duplicate code is looked for.
      {"a NULL key with a duplicate code", 0, "A", nullAt(fId), 30330,
       "Constraint 'PK_T' violated. Value in field 'Id' cannot be null - Native error: 30330"},
      {"a NULL key like the stored one", 0, "C", nullAt(fId), 30330,
       "Constraint 'PK_T' violated. Value in field 'Id' cannot be null - Native error: 30330"},
      {"a duplicate key",
       1,
       "B",
       {},
       30319,
       "Primary Key constraint 'PK_T' violated. Duplicate found. - Native error: 30319"},
      {"a duplicate code",
       2,
       "A",
       {},
       30320,
       "Constraint unique 'U_Code' violated. Duplicate found. - Native error: 30320"},
      {"a NULL note", 2, "B", nullAt(fNote), 30026,
       "Constraint '$C_NotNull$Note' violated. Value in field 'Note' cannot be null - Native error: 30026"},
      {"a NULL note and a quantity below its bound", 2, "B",
       [&](std::vector<uint8_t>& r) {
         // Both the not-null constraint and the quantity check are violated. The not-null
         // constraint stands earlier in the list, so 30026 is expected and not 30029.
         DVESetFieldNull(r.data(), fNote, true);
         t.Set(r, fQty, uint32_t{0});
       },
       30026, ""},
      {"a quantity below its bound", 2, "B", [&](std::vector<uint8_t>& r) { t.Set(r, fQty, uint32_t{0}); }, 30029,
       "Constraint '$C_Check$Qty' violated. Value in field 'Qty' cannot be lower then '1' - Native error: 30029"},
      {"a quantity equal to its bound", 2, "B", [&](std::vector<uint8_t>& r) { t.Set(r, fQty, uint32_t{1}); }, 0, ""},
      {"a quantity of 2^31", 2, "B", [&](std::vector<uint8_t>& r) { t.Set(r, fQty, uint32_t{0x80000000u}); }, 0, ""},
      {"the largest quantity", 2, "B", [&](std::vector<uint8_t>& r) { t.Set(r, fQty, uint32_t{0xFFFFFFFFu}); }, 0, ""},
      {"a NULL quantity", 2, "B", nullAt(fQty), 0, ""},
      // The note's check has neither bound.
      {"a blank note", 2, "B", [&](std::vector<uint8_t>& r) { t.SetText(r, fNote, " "); }, 0, ""},
      {"the longest note", 2, "B", [&](std::vector<uint8_t>& r) { t.SetText(r, fNote, "~~~~~~~~~~~~~~~~~~~~"); }, 0,
       ""},
      {"an id equal to its upper bound", 100, "B", {}, 0, ""},
      {"an id above its upper bound",
       101,
       "B",
       {},
       30030,
       "Constraint '$C_Check$Id' violated. Value in field 'Id' cannot be greater then '100' - Native error: 30030"},
      {"a negative id", -5, "B", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> row = t.Valid(c.id, c.code);
    // Calling an empty std::function throws, so cases without a change must skip the call.
    if (c.change) c.change(row);
    if (c.error == 0) {
      EXPECT_NO_THROW(t.Check(row));
    } else if (c.message.empty()) {
      EXPECT_DVE_ERROR(t.Check(row), c.error);
    } else {
      EXPECT_DVE_ERROR(t.Check(row), c.error, c.message);
    }
  }
}

// Both updates start from the stored row (1, "A"). Keeping its values finds its own index entries,
// which must not count as duplicates. Moving to id 2 meets the other row's key and raises 30319,
// while the code "A" is still its own.
TEST(ConstraintCheck, AnUpdateKeepingItsOwnKeyIsNoDuplicate) {
  KeyedTable t;
  t.Insert(t.Valid(1, "A"));
  t.Insert(t.Valid(2, "B"));
  std::vector<uint8_t> old = t.Valid(1, "A");
  std::vector<uint8_t> same = t.Valid(1, "A");
  std::vector<uint8_t> taken = t.Valid(2, "A");
  EXPECT_NO_THROW(t.table->CheckConstraints(t.cursor, kSession, same.data(), old.data(), false, {}, false));
  EXPECT_DVE_ERROR(t.table->CheckConstraints(t.cursor, kSession, taken.data(), old.data(), false, {}, false), 30319);
}

TEST(ConstraintCheck, ATextBoundWithoutCommonTypeNamesBothTypes) {
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, u"N", aftInteger);
  TDVEConstraintDefs constraints;
  TDVEConstraintDefCheck* check = constraints.AddCheck();
  check->SetName(u"C");
  check->SetNames(u"N");
  const char clob[] = "abc";
  // The bound is a clob of four bytes, as sizeof counts the closing zero. It is set against an
  // integer field so that the two sides have no type in common to compare in.
  check->MinValue->SetData(clob, sizeof clob, bftClob, true, false);
  t.Create(fields, nullptr, &constraints);
  std::vector<uint8_t> row = t.Row();
  t.Set(row, 0, int32_t{7});
  // The bound's type is named first and the field's type second. The names come from
  // BaseFieldTypeToSqlName, so the test does not pin their spelling.
  const std::string message = "Cannot compare Incompatible DataTypes: '" + BaseFieldTypeToSqlName(bftClob) + "' and '" +
                              BaseFieldTypeToSqlName(bftSignedInt32) + "' - Native error: 30044";
  EXPECT_DVE_ERROR(t.Check(row), 30044, message);
  // A NULL value satisfies the check before any comparison.
  DVESetFieldNull(row.data(), 0, true);
  EXPECT_NO_THROW(t.Check(row));
}

TEST(ConstraintCheck, TextBoundsCompareCaseSensitively) {
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, u"S", aftString, 10);
  TDVEConstraintDefs constraints;
  TDVEConstraintDefCheck* check = constraints.AddCheck();
  check->SetNames(u"S");
  check->MinValue->SetAsString("b");
  check->MaxValue->SetAsString("d");
  t.Create(fields, nullptr, &constraints);
  // Both bounds belong to the accepted range. "dz" is refused because it begins with the upper
  // bound "d" but is longer, and so sorts after it.
  for (const auto& [text, accepted] : std::vector<std::pair<const char*, bool>>{
           {"b", true}, {"c", true}, {"d", true}, {"a", false}, {"e", false}, {"dz", false}}) {
    SCOPED_TRACE(text);
    std::vector<uint8_t> row = t.Row();
    t.SetText(row, 0, text);
    if (accepted) {
      EXPECT_NO_THROW(t.Check(row));
    } else {
      // Any exception will do, since the rows fail at different ends: "a" falls below the lower
      // bound, "e" and "dz" lie above the upper one.
      EXPECT_ANY_THROW(t.Check(row));
    }
  }
}

TEST(ConstraintNames, UnnamedConstraintsAreNamedAfterTheirColumn) {
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, u"c", aftInteger);
  TDVEConstraintDefs constraints;
  constraints.AddNotNull()->SetNames(u"c");
  // A second not-null constraint on the same column would get the same generated name, so it must
  // receive a suffix. The check below has another prefix and keeps its plain name.
  constraints.AddNotNull()->SetNames(u"c");
  constraints.AddCheck()->SetNames(u"c");
  t.Create(fields, nullptr, &constraints);
  ASSERT_EQ(t.Constraints().GetCount(), 3);
  EXPECT_EQ(t.Constraints().GetDef(0)->Name(), u"$C_NotNull$c");
  const std::u16string second = t.Constraints().GetDef(1)->Name();
  // Makes sure that a suffix exists; without it the loop over the characters after the twelfth
  // would pass with nothing to look at. "$C_NotNull$c" is 12 characters long.
  ASSERT_GT(second.size(), std::u16string(u"$C_NotNull$c").size());
  EXPECT_EQ(second.substr(0, 12), u"$C_NotNull$c");
  for (char16_t ch : second.substr(12)) EXPECT_TRUE(ch >= u'0' && ch <= u'9');
  EXPECT_EQ(t.Constraints().GetDef(2)->Name(), u"$C_Check$c");
}

TEST(ConstraintLinks, NamesThatCannotBeLinkedRaiseTheirCodes) {
  const struct {
    const char* what;
    std::function<void(TDVEConstraintDefs&)> add;
    int32_t error;
  } cases[] = {
      {"a primary key on a missing index",
       [](TDVEConstraintDefs& c) {
         TDVEConstraintDefPrimary* pk = c.AddPK();
         pk->SetName(u"P");
         pk->IndexName = u"Nowhere";
       },
       30325},
      {"a unique constraint on a missing index",
       [](TDVEConstraintDefs& c) {
         TDVEConstraintDefUnique* u = c.AddUnique();
         u->SetName(u"U");
         u->IndexName = u"Nowhere";
       },
       30326},
      {"a primary key on a missing field",
       [](TDVEConstraintDefs& c) {
         TDVEConstraintDefPrimary* pk = c.AddPK();
         pk->SetName(u"P");
         // This index exists, so the index name can be linked and the missing column "Z" is what
         // raises the error.
         pk->IndexName = u"ByA";
         pk->Columns = {{.ColumnName = u"Z", .ColumnObjectID = 0}};
       },
       30331},
      {"a foreign key on a missing field",
       [](TDVEConstraintDefs& c) {
         TDVEConstraintDefForeignKey* fk = c.AddFK();
         fk->SetName(u"F");
         fk->Columns = {{.ColumnName = u"Z", .ColumnObjectID = 0}};
       },
       11419},
      {"a not-null constraint on a missing field", [](TDVEConstraintDefs& c) { c.AddNotNull()->SetNames(u"Z"); },
       30027},
  };
  // Each case gets a fresh table and database, because the creation is expected to fail partway.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryTable t;
    TDVEFieldDefs fields;
    AddField(fields, u"A", aftInteger);
    TDVEIndexDefs indexes;
    AddIndex(indexes, u"ByA", u"A", true, true);
    TDVEConstraintDefs constraints;
    c.add(constraints);
    EXPECT_DVE_ERROR(t.Create(fields, &indexes, &constraints), c.error);
  }
}

TEST(ConstraintLinks, ForeignKeysAreLinkedNamedAndChecked) {
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  t.Create(fields, nullptr, nullptr);
  // The key is added to a table that already exists, so the linking and naming have to be called
  // by hand.
  TDVEConstraintDefForeignKey* fk = t.Constraints().AddFK();
  // The lower case "a" must find the field "A": names are linked without regard to case.
  fk->Columns = {{.ColumnName = u"a", .ColumnObjectID = 0}};
  t.table->ConstraintManager()->LinkObjectIds();
  t.table->ConstraintManager()->FillConstraintAutoNames();
  EXPECT_EQ(fk->Columns[0].ColumnObjectID, t.Fields().GetDef(0)->ObjectID);
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the generated name open.
  EXPECT_EQ(platform::WideToAnsi(fk->Name()).rfind("FOREIGN_KEY_", 0), 0u);
  std::vector<uint8_t> row = t.Row();
  t.Set(row, 0, int32_t{7});
  // Skipped when asked; a NULL key needs no look-up; otherwise the
  // referenced table is opened through a cursor of the session, which the
  // fake session's cursor refuses.
  EXPECT_NO_THROW(t.table->CheckConstraints(t.cursor, kSession, row.data(), nullptr, true, {}, true));
  EXPECT_DVE_ERROR(t.table->CheckConstraints(t.cursor, kSession, row.data(), nullptr, true, {}, false), 11423);
  DVESetFieldNull(row.data(), 0, true);
  EXPECT_NO_THROW(t.table->CheckConstraints(t.cursor, kSession, row.data(), nullptr, true, {}, false));
}

// Two field names whose case-insensitive checksums agree (found once by
// search and pinned here) are two fields to the constraints.
TEST(ConstraintLinks, TwoFieldNamesWithOneChecksumAreTwoFields) {
  const std::u16string a = u"FD97G4DP5P";
  const std::u16string b = u"FJXGDM5ME8";
  // Guards the premise: if the checksum function changed and the two names no longer agreed, the
  // test would prove nothing.
  ASSERT_EQ(DVECalcWideStringCRC(a, true), DVECalcWideStringCRC(b, true));
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, a, aftInteger);
  AddField(fields, b, aftInteger);
  TDVEIndexDefs indexes;
  AddIndex(indexes, u"ByB", b, false, true);
  TDVEConstraintDefs constraints;
  // The constraint on the second field comes first. A link made by checksum alone that took the
  // first match would tie both constraints to field `a`, and the id comparisons below would show
  // it.
  constraints.AddNotNull()->SetNames(b);
  constraints.AddNotNull()->SetNames(a);
  t.Create(fields, &indexes, &constraints);
  ASSERT_EQ(t.Fields().GetCount(), 2);
  EXPECT_EQ(t.Fields().GetDefByName(b), t.Fields().GetDef(1));
  auto& onB = static_cast<TDVEConstraintDefNotNull&>(*t.Constraints().GetDef(0));
  auto& onA = static_cast<TDVEConstraintDefNotNull&>(*t.Constraints().GetDef(1));
  EXPECT_EQ(onB.ColumnObjectID, t.Fields().GetDef(1)->ObjectID);
  EXPECT_EQ(onA.ColumnObjectID, t.Fields().GetDef(0)->ObjectID);
  EXPECT_EQ(onA.Name(), u"$C_NotNull$" + a);
  EXPECT_EQ(onB.Name(), u"$C_NotNull$" + b);
  std::vector<uint8_t> row = t.Row();
  // Only field `a` gets a value. The check must therefore fail on `b`, with its name in the
  // message; if both constraints pointed at `a`, the row would pass.
  t.Set(row, 0, int32_t{1});
  EXPECT_DVE_ERROR(t.Check(row), 30026,
                   "Constraint '$C_NotNull$FJXGDM5ME8' violated. Value in field 'FJXGDM5ME8' cannot be null - Native "
                   "error: 30026");
}

TEST(IndexConstraints, PrimaryAndUniqueIndexesBringTheirConstraint) {
  MemoryTable t;
  TDVEFieldDefs fields;
  AddField(fields, u"A", aftInteger);
  AddField(fields, u"B", aftInteger);
  TDVEIndexDefs indexes;
  AddIndex(indexes, u"PK", u"A", true, true);
  AddIndex(indexes, u"UB", u"B", false, true);
  AddIndex(indexes, u"Plain", u"B", false, false);
  t.Create(fields, &indexes, nullptr);
  TDVEBaseConstraintManager& m = *t.table->ConstraintManager();
  // Creating a table with primary and unique indexes adds no constraints by itself; they appear
  // through the calls to AddConstraintFromIndex.
  EXPECT_TRUE(m.Empty());
  const TDVEIndexDefs& defs = t.table->IndexManager()->IndexDefs();
  // An index that is neither primary nor unique yields no constraint, and the result is null.
  EXPECT_EQ(m.AddConstraintFromIndex(*defs.GetDef(2)), nullptr);
  // A primary key also comes back as a TDVEConstraintDefUnique pointer, so ConstraintType is what
  // tells the two apart.
  TDVEConstraintDefUnique* pk = m.AddConstraintFromIndex(*defs.GetDef(0));
  TDVEConstraintDefUnique* unique = m.AddConstraintFromIndex(*defs.GetDef(1));
  ASSERT_NE(pk, nullptr);
  ASSERT_NE(unique, nullptr);
  EXPECT_FALSE(m.Empty());
  EXPECT_EQ(pk->ConstraintType(), ctPK);
  EXPECT_EQ(unique->ConstraintType(), ctUnique);
  EXPECT_EQ(pk->Name(), u"PK");
  EXPECT_EQ(pk->IndexName, u"PK");
  EXPECT_EQ(pk->IndexObjectID, defs.GetDef(0)->ObjectID);
  ASSERT_EQ(unique->Columns.size(), 1u);
  EXPECT_EQ(unique->Columns[0].ColumnName, u"B");
  EXPECT_EQ(unique->Columns[0].ColumnObjectID, t.Fields().GetDef(1)->ObjectID);
  EXPECT_NE(pk->ObjectID, unique->ObjectID);

  t.Insert([&] {
    std::vector<uint8_t> r = t.Row();
    t.Set(r, 0, int32_t{1});
    t.Set(r, 1, int32_t{1});
    return r;
  }());
  // A is new (2 against the stored 1) while B repeats the stored 1, so the primary key passes and
  // the unique constraint raises 30320.
  std::vector<uint8_t> dup = t.Row();
  t.Set(dup, 0, int32_t{2});
  t.Set(dup, 1, int32_t{1});
  EXPECT_DVE_ERROR(t.Check(dup), 30320);
  // Removes the constraint by the id of its index, not by its own id. The same row is then
  // accepted although B still repeats, because the check goes by the constraint list and not by
  // the unique index.
  m.DeleteConstraintForIndexID(defs.GetDef(1)->ObjectID);
  EXPECT_NO_THROW(t.Check(dup));
  m.DeleteConstraintForIndexID(defs.GetDef(0)->ObjectID);
  EXPECT_TRUE(m.Empty());
}

}  // namespace
}  // namespace dve
