// One database file with what an SQL export has to carry: a field of every
// kind, BLOBs empty, small and large, autoincrement fields with and without
// their options, defaults and check bounds, NOT NULL, secondary indexes, a
// foreign key, a table comment with a quote, texts with quotes, line breaks
// and characters outside Windows-1252, date-times with milliseconds, NULLs
// and a double that 15 digits do not hold.
//   KINDS    ID autoinc (primary key PK_KINDS), one field per kind; index
//            BY_STR (STR DESC NOCASE, unique), BY_NUMS (INT32; INT64)
//            rows 1 (values), 2 (NULLs), 3 (empty texts and BLOBs but STR)
//   RANGED   CNT autoinc largeint 7/2/5..100 cycled, N integer -5..100
//            NOT NULL, D date default 2024-04-24, T string default "It's",
//            B BLOB; comment "Bob's table"; rows 1 (B = bytes 00 to FF), 2
//   PARENT   ID integer (primary key PK_PARENT), NAME wide string
//   CHILD    ID integer, PARENT_ID integer -> PARENT (FK_CHILD_PARENT,
//            on delete cascade)
//   KIDS     with withSqlObjects: a view of CHILD's rows with a parent, its first
//            column named KID, comment "Bob's view"; and the stored function
//            KID_CODE, written over several lines with a quoted default and
//            a block in an IF (both need the SQL layer linked)
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEDefinitionLists.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "engine/foundation/DVEBaseConstraintDefs.h"
#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVEBaseIndexDefs.h"
#include "engine/foundation/DVEBaseSession.h"
#include "engine/foundation/DVEVariantCore.h"
#include "platform/db/Fields.h"

namespace dve::testing {

namespace exportfixture {

inline TDVEFieldDef* Field(TDVEFieldDefs& fields, const char16_t* name, TDVEAdvancedFieldType type, int32_t size = 0) {
  TDVEFieldDef* f = fields.AddCreated();
  f->SetName(name);
  f->SetFieldDefDataType(type, size);
  return f;
}

// What an index is; every column takes Descending and CaseInsensitive.
struct IndexKind {
  bool Primary = false;
  bool Unique = false;
  bool Descending = false;
  bool CaseInsensitive = false;
};

inline void Index(TDVEIndexDefs& indexes, const char16_t* name, std::vector<const char16_t*> columns, IndexKind kind) {
  TDVEIndexDef* ix = indexes.AddCreated();
  ix->SetName(name);
  ix->Primary = kind.Primary;
  ix->Unique = kind.Unique || kind.Primary;
  ix->SetColumnCount(static_cast<int32_t>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    ix->GetIndexColumn(static_cast<int32_t>(i)).SetFieldName(columns[i]);
    ix->GetIndexColumn(static_cast<int32_t>(i)).Descending = kind.Descending;
    ix->GetIndexColumn(static_cast<int32_t>(i)).CaseInsensitive = kind.CaseInsensitive;
  }
}

inline void CreateTable(TDVEDatabase& db, const std::u16string& name, TDVEFieldDefs& fields, TDVEIndexDefs& indexes,
                        TDVEConstraintDefs& constraints) {
  std::unique_ptr<TDVECursor> cursor = db.Handle()->CreateCursor(name, false);
  cursor->CreateTable(&fields, &indexes, &constraints);
}

// 2024-04-24 13:05:09.042 as the platform's date-time number.
inline constexpr double kStamp = 45406.0 + (13 * 3600000.0 + 5 * 60000.0 + 9 * 1000.0 + 42.0) / 86400000.0;

inline std::vector<uint8_t> AllBytes() {
  std::vector<uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// As many bytes as VARBYTES (8) holds, some of them no Windows-1252 text.
inline std::vector<uint8_t> VarBytes() {
  return {0x00, 0x80, 0x9F, 0x27, 0xFF, 0x0A};
}

// Bytes that no compression shortens much, larger than a BLOB block.
inline std::vector<uint8_t> LargeBytes() {
  std::vector<uint8_t> bytes(200000);
  uint32_t x = 2463534242u;
  for (uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

inline void SetBytes(platform::TField* f, const std::vector<uint8_t>& bytes) {
  if (auto* blob = dynamic_cast<platform::TBlobField*>(f))
    blob->SetAsBytes(bytes);
  else
    static_cast<platform::TBytesField*>(f)->SetAsBytes(bytes);
}

// The fixture's stored function as its CREATE statement.
inline constexpr char16_t kFunction[] =
    u"CREATE FUNCTION KID_CODE(P: INTEGER; TAG: VARCHAR(20) = 'Bob''s'): VARCHAR(40);\r\n"
    u"VAR N: INTEGER = 0;\r\n"
    u"BEGIN\r\n"
    u"  IF P > 0 THEN BEGIN\r\n"
    u"    N := P * 2;\r\n"
    u"  END ELSE N := -1;\r\n"
    u"  RESULT := TAG + ':' + CAST(N AS VARCHAR(10));\r\n"
    u"END;\r\n";

inline std::unique_ptr<TDVETable> OpenTable(const std::string& databaseName, const char16_t* name) {
  auto t = std::make_unique<TDVETable>(nullptr);
  t->SetDatabaseName(databaseName);
  t->SetTableName(name);
  t->Open();
  return t;
}

inline void MakeKinds(TDVEDatabase& db, const std::string& databaseName) {
  TDVEFieldDefs fields;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  Field(fields, u"ID", aftAutoInc);
  Field(fields, u"CH", aftChar, 4);
  Field(fields, u"STR", aftString, 40);
  Field(fields, u"WCH", aftWideChar, 3);
  Field(fields, u"WSTR", aftWideString, 40);
  Field(fields, u"INT8", aftShortint);
  Field(fields, u"INT16", aftSmallint);
  Field(fields, u"INT32", aftInteger);
  Field(fields, u"INT64", aftLargeint);
  Field(fields, u"U8", aftByte);
  Field(fields, u"U16", aftWord);
  Field(fields, u"U32", aftCardinal);
  Field(fields, u"SGL", aftSingle);
  Field(fields, u"DBL", aftDouble);
  Field(fields, u"EXT", aftExtended);
  Field(fields, u"BOOL", aftBoolean);
  Field(fields, u"MONEY", aftCurrency);
  Field(fields, u"DAY", aftDate);
  Field(fields, u"CLOCK", aftTime);
  Field(fields, u"STAMP", aftDateTime);
  Field(fields, u"TSTAMP", aftTimeStamp);
  Field(fields, u"BYT", aftBytes, 4);
  Field(fields, u"VBYT", aftVarBytes, 8);
  Field(fields, u"BIN", aftBlob);
  Field(fields, u"PIC", aftGraphic);
  Field(fields, u"MEMO", aftMemo);
  Field(fields, u"FMEMO", aftFormattedMemo);
  Field(fields, u"WMEMO", aftWideMemo);
  Index(indexes, u"PK_KINDS", {u"ID"}, {.Primary = true, .Unique = true});
  Index(indexes, u"BY_STR", {u"STR"}, {.Unique = true, .Descending = true, .CaseInsensitive = true});
  Index(indexes, u"BY_NUMS", {u"INT32", u"INT64"}, {});
  CreateTable(db, u"KINDS", fields, indexes, constraints);

  auto t = OpenTable(databaseName, u"KINDS");
  t->Append();
  auto f = [&](const char16_t* name) { return t->FieldByName(name); };
  f(u"CH")->SetAsString(u"a'b");
  f(u"STR")->SetAsString(u"It's \"quoted\"\r\nsecond line");
  f(u"WCH")->SetAsString(u"\u0416\u4E2D");
  f(u"WSTR")->SetAsString(u"\u0416\u4E2D \U0001F600 'x'\r\nend");
  f(u"INT8")->SetAsInteger(-128);
  f(u"INT16")->SetAsInteger(-32768);
  f(u"INT32")->SetAsInteger(-2147483647 - 1);
  f(u"INT64")->SetAsLargeInt(INT64_MAX);
  f(u"U8")->SetAsInteger(255);
  f(u"U16")->SetAsInteger(65535);
  f(u"U32")->SetAsLargeInt(4294967295LL);
  f(u"SGL")->SetAsFloat(0.1f);
  f(u"DBL")->SetAsFloat(0.1 + 0.2);
  f(u"EXT")->SetAsFloat(-1.0 / 3.0);
  f(u"BOOL")->SetAsBoolean(true);
  f(u"MONEY")->SetAsCurrency(-1234.5678);
  f(u"DAY")->SetAsDateTime(45406.0);
  f(u"CLOCK")->SetAsDateTime(kStamp - 45406.0);
  f(u"STAMP")->SetAsDateTime(kStamp);
  f(u"TSTAMP")->SetAsDateTime(kStamp);
  SetBytes(f(u"BYT"), {0, 0x27, 0x0D, 0xFF});
  SetBytes(f(u"VBYT"), VarBytes());
  SetBytes(f(u"BIN"), LargeBytes());
  SetBytes(f(u"PIC"), AllBytes());
  f(u"MEMO")->SetAsString(u"memo 'one'\r\ntwo\r\n");
  f(u"FMEMO")->SetAsString(u"{\\rtf1 it's}");
  f(u"WMEMO")->SetAsString(u"\u0416 wide \U0001F600");
  t->Post();
  t->Append();  // every field but the key NULL
  t->Post();
  t->Append();
  // An empty text is stored as NULL: the unique index takes one NULL only.
  f(u"STR")->SetAsString(u"third");
  f(u"CH")->SetAsString(u"");
  f(u"WSTR")->SetAsString(u"");
  SetBytes(f(u"BIN"), {});
  f(u"MEMO")->SetAsString(u"");
  t->Post();
  t->Close();
}

inline void MakeRanged(TDVEDatabase& db, const std::string& databaseName) {
  TDVEFieldDefs fields;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  TDVEFieldDef* counter = Field(fields, u"CNT", aftAutoIncLargeint);
  counter->AutoincInitialValue = 7;
  counter->AutoincIncrement = 2;
  counter->AutoincMinValue = 5;
  counter->AutoincMaxValue = 100;
  counter->AutoincCycled = true;
  Field(fields, u"N", aftInteger);
  Field(fields, u"D", aftDate)->DefaultValue->SetAsDVEDate(kDVEDateDelta + 45406);
  // A default in the field's own string kind: the record takes its bytes as they are.
  Field(fields, u"T", aftString, 20)->DefaultValue->SetAsString("It's");
  TDVEFieldDef* b = Field(fields, u"B", aftBlob);
  b->BLOBBlockSize = 1024;
  b->BLOBCompressionAlgorithm = acaZLIB;
  b->BLOBCompressionMode = 6;
  // NOT NULL first: the order in which CREATE TABLE makes a field's constraints.
  TDVEConstraintDefNotNull* notNull = constraints.AddNotNull();
  notNull->SetName(u"N_REQUIRED");
  notNull->SetNames(u"N");
  TDVEConstraintDefCheck* check = constraints.AddCheck();
  check->SetName(u"N_RANGE");
  check->SetNames(u"N");
  check->MinValue->SetAsInteger(-5);
  check->MaxValue->SetAsInteger(100);
  CreateTable(db, u"RANGED", fields, indexes, constraints);
  db.SetTableComment(u"RANGED", u"Bob's table");

  auto t = OpenTable(databaseName, u"RANGED");
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(-5);
  SetBytes(t->FieldByName(u"B"), AllBytes());
  t->Post();
  t->Append();
  t->FieldByName(u"N")->SetAsInteger(100);
  t->FieldByName(u"T")->Clear();
  t->Post();
  t->Close();
}

inline void MakeParentAndChild(const std::string& databaseName) {
  auto table = [&](const char16_t* name) {
    auto t = std::make_unique<TDVETable>(nullptr);
    t->SetDatabaseName(databaseName);
    t->SetTableName(name);
    return t;
  };
  auto parent = table(u"PARENT");
  parent->FieldDefs().Add(u"ID", platform::ftInteger, 0, true);
  parent->FieldDefs().Add(u"NAME", platform::ftWideString, 20);
  parent->IndexDefs().Add(u"PK_PARENT", u"ID", platform::ixPrimary);
  parent->CreateTable();
  auto child = table(u"CHILD");
  child->FieldDefs().Add(u"ID", platform::ftInteger);
  child->FieldDefs().Add(u"PARENT_ID", platform::ftInteger);
  child->CreateTable();
  TDVEForeignKeyDef key;
  key.Name = u"FK_CHILD_PARENT";
  key.Columns = u"PARENT_ID";
  key.ReferencedTableName = u"PARENT";
  key.DeleteAction = fkaCascade;
  child->AddForeignKey(key);

  parent->Open();
  for (int id : {1, 2}) {
    parent->Append();
    parent->FieldByName(u"ID")->SetAsInteger(id);
    parent->FieldByName(u"NAME")->SetAsString(id == 1 ? u"\u00C5sa" : u"\u0416\u4E2D");
    parent->Post();
  }
  parent->Close();
  child->Open();
  for (int id : {10, 11, 12}) {
    child->Append();
    child->FieldByName(u"ID")->SetAsInteger(id);
    if (id != 12) child->FieldByName(u"PARENT_ID")->SetAsInteger(id == 10 ? 1 : 2);
    child->Post();
  }
  child->Close();
}

}  // namespace exportfixture

// Makes the fixture database at `file` through a database component named
// `databaseName` and leaves the file closed.
inline void MakeExportFixture(const std::string& databaseName, const std::u16string& file,
                              bool withSqlObjects = false) {
  auto db = std::make_unique<TDVEDatabase>(nullptr);
  db->SetDatabaseName(databaseName);
  db->SetDatabaseFileName(file);
  db->CreateDatabase();
  db->Open();
  exportfixture::MakeKinds(*db, databaseName);
  exportfixture::MakeRanged(*db, databaseName);
  exportfixture::MakeParentAndChild(databaseName);
  if (withSqlObjects) {
    // As a script makes them: CREATE VIEW keeps its query's tokens joined
    // by blanks, the text that reads back the same.
    TDVEQuery q(nullptr);
    q.SetDatabaseName(databaseName);
    q.SetSQLText(
        u"CREATE VIEW KIDS (KID) AS SELECT ID, PARENT_ID FROM CHILD WHERE PARENT_ID IS NOT NULL COMMENT 'Bob''s view'");
    q.ExecSQL();
    q.SetSQLText(exportfixture::kFunction);
    q.ExecSQL();
  }
  db->Close();
}

}  // namespace dve::testing
