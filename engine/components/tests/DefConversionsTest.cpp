/*
 * Checks the conversions that carry table definitions between three forms: the platform's field
 * and index lists, the advanced lists of the components, and the engine's own lists. Each test
 * fills a source list, converts it, and compares the result entry by entry, often over a table of
 * cases. Many targets start with an entry named "stale", so a conversion that appends where it
 * should replace shows up as a wrong count. Constraints are derived from fields and indexes, and
 * are read back into field entries through object ids. Two fixtures hold the lists shared by the
 * constraint tests; refusals are checked by their native error code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/DVEDefConversions.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

using platform::TFieldDefs;
using platform::TIndexDefs;

// ---- Field definitions ----

TEST(FieldDefConversions, PlatformFieldsBecomeEngineAndAdvancedFields) {
  // The type and size given to the platform definition, then the type and size that both the
  // engine list and the advanced list must show.
  struct Case {
    platform::TFieldType type;
    int32_t size;
    TDVEAdvancedFieldType engineType;
    int32_t engineSize;
  };
  // A GUID gives aftChar 38 for size 0 and for size 16 alike, so its width does not come from the
  // definition. The other rows keep the size they were given.
  const Case cases[] = {
      {platform::ftGuid, 0, aftChar, 38},        {platform::ftGuid, 16, aftChar, 38},
      {platform::ftString, 30, aftString, 30},   {platform::ftFixedChar, 4, aftChar, 4},
      {platform::ftInteger, 0, aftInteger, 0},   {platform::ftMemo, 0, aftMemo, 0},
      {platform::ftWideMemo, 0, aftWideMemo, 0},
  };
  for (const Case& c : cases) {
    // The trace prints the numeric type, so the two ftGuid rows look the same in a failure; the
    // expected values tell nothing more about which one ran.
    SCOPED_TRACE(static_cast<int>(c.type));
    TFieldDefs fieldDefs;
    fieldDefs.Add(u"f", c.type, c.size, true);

    TDVEFieldDefs engine;
    // Has to be gone after the conversion; were it kept, the count below would be 2 and entry 0
    // would be the wrong one.
    engine.AddCreated()->SetName(u"stale");
    FieldDefsToEngineFieldDefs(fieldDefs, engine);
    // An ASSERT, since the next lines dereference entry 0 and must not run on an empty list.
    ASSERT_EQ(engine.Count(), 1);
    EXPECT_EQ(engine.GetDef(0)->Name(), u"f");
    EXPECT_EQ(engine.GetDef(0)->AdvancedFieldType, c.engineType);
    EXPECT_EQ(engine.GetDef(0)->FieldSize, c.engineSize);

    TDVEAdvFieldDefs adv;
    adv.Add(u"stale", aftDate, 0, false);
    FieldDefsToAdvFieldDefs(fieldDefs, adv);
    ASSERT_EQ(adv.Count(), 1);
    EXPECT_EQ(adv.Defs(0)->DataType, c.engineType);
    EXPECT_EQ(adv.Defs(0)->Size, c.engineSize);
    // The advanced entry carries the required flag itself. On the engine side it becomes a
    // not-null constraint, which the fixture tests further down cover.
    EXPECT_TRUE(adv.Defs(0)->Required);
  }
}

TEST(FieldDefConversions, APlatformTypeWithoutEngineTypeIsRefused) {
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"v", platform::ftVariant);
  TDVEAdvFieldDefs adv;
  // The type has no counterpart in the advanced types, so the conversion throws native error 30289
  // instead of picking a substitute.
  EXPECT_DVE_ERROR(FieldDefsToAdvFieldDefs(fieldDefs, adv), 30289);
}

TEST(FieldDefConversions, AdvancedFieldsBecomePlatformFields) {
  TDVEAdvFieldDefs adv;
  adv.Add(u"code", aftChar, 8, true);
  adv.Add(u"count", aftInteger, 0, false);
  adv.Add(u"note", aftWideMemo, 0, false);
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"stale", platform::ftDate);
  AdvFieldDefsToFieldDefs(adv, fieldDefs);
  ASSERT_EQ(fieldDefs.Count(), 3);
  EXPECT_EQ(fieldDefs[0]->Name(), u"code");
  // aftChar goes back to ftFixedChar, the reverse of the row in the first test, and keeps its size
  // of 8.
  EXPECT_EQ(fieldDefs[0]->DataType(), platform::ftFixedChar);
  EXPECT_EQ(fieldDefs[0]->Size(), 8);
  EXPECT_TRUE(fieldDefs[0]->Required());
  EXPECT_EQ(fieldDefs[1]->DataType(), platform::ftInteger);
  EXPECT_FALSE(fieldDefs[1]->Required());
  EXPECT_EQ(fieldDefs[2]->DataType(), platform::ftWideMemo);
}

// A text type needs a positive size: 0 and -3 both turn into 20, while 1 and 50 pass unchanged.
// Memo and integer types keep their 0, as the default is for the sized text types.
TEST(FieldDefConversions, TextFieldsWithoutSizeAreCreatedWithTwenty) {
  struct Case {
    TDVEAdvancedFieldType type;
    int32_t size;
    int32_t created;
  };
  const Case cases[] = {
      {aftString, 0, 20}, {aftChar, -3, 20}, {aftWideString, 0, 20}, {aftWideChar, 0, 20}, {aftString, 1, 1},
      {aftChar, 50, 50},  {aftMemo, 0, 0},   {aftWideMemo, 0, 0},    {aftBytes, 4, 4},     {aftInteger, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    TDVEAdvFieldDefs adv;
    adv.Add(u"f", c.type, c.size, false);
    TDVEFieldDefs engine;
    TDVEIndexDefs indexes;
    TDVEConstraintDefs constraints;
    // The index list is empty and no entry is required or ranged, so only the field part of the
    // conversion matters here.
    AdvFieldDefsToEngineDefs(adv, engine, indexes, false, constraints);
    ASSERT_EQ(engine.Count(), 1);
    EXPECT_EQ(engine.GetDef(0)->AdvancedFieldType, c.type);
    EXPECT_EQ(engine.GetDef(0)->FieldSize, c.created);
  }
}

TEST(FieldDefConversions, EngineFieldsTakeTheSettingsOfTheirEntries) {
  TDVEAdvFieldDefs adv;
  TDVEAdvFieldDef* id = adv.Add(u"id", aftAutoIncLargeint, 0, false);
  // The five settings get values that differ from one another, so a setting copied into the wrong
  // member cannot go unnoticed.
  id->AutoincIncrement = 2;
  id->AutoincInitialValue = 100;
  id->AutoincMinValue = 50;
  id->AutoincMaxValue = 1000;
  id->AutoincCycled = true;
  TDVEAdvFieldDef* text = adv.Add(u"text", aftMemo, 0, false);
  // The components and the engine have separate enumerations for the algorithm; caPPM has to
  // arrive as acaPPM, whereas mode and block size are plain numbers.
  text->BlobCompressionAlgorithm = caPPM;
  text->BlobCompressionMode = 4;
  text->BlobBlockSize = 8192;
  adv.Add(u"n", aftInteger, 0, false)->DefaultValue->SetAsInteger(7);

  TDVEFieldDefs engine;
  TDVEIndexDefs indexes;
  TDVEConstraintDefs constraints;
  AdvFieldDefsToEngineDefs(adv, engine, indexes, false, constraints);
  ASSERT_EQ(engine.Count(), 3);
  const TDVEFieldDef& e0 = *engine.GetDef(0);
  EXPECT_EQ(e0.AutoincIncrement, 2);
  EXPECT_EQ(e0.AutoincInitialValue, 100);
  EXPECT_EQ(e0.AutoincMinValue, 50);
  EXPECT_EQ(e0.AutoincMaxValue, 1000);
  EXPECT_TRUE(e0.AutoincCycled);
  const TDVEFieldDef& e1 = *engine.GetDef(1);
  EXPECT_EQ(e1.BLOBCompressionAlgorithm, acaPPM);
  EXPECT_EQ(e1.BLOBCompressionMode, 4);
  EXPECT_EQ(e1.BLOBBlockSize, 8192);
  EXPECT_EQ(engine.GetDef(2)->DefaultValue->AsInteger(), 7);
  // Nothing here is required, has a bound or belongs to a key. The default value 7 on "n" travels
  // with the field and makes no constraint.
  EXPECT_EQ(constraints.Count(), 0);
}

TEST(FieldDefConversions, CompressionAlgorithmsMapBothWays) {
  const std::pair<TCompressionAlgorithm, TDVECompressionAlgorithm> pairs[] = {
      {caNone, acaNone}, {caZLIB, acaZLIB}, {caBZIP, acaBZIP}, {caPPM, acaPPM}};
  for (const auto& [components, engine] : pairs) {
    EXPECT_EQ(CompressionAlgorithmToEngine(components), engine);
    EXPECT_EQ(CompressionAlgorithmFromEngine(engine), components);
  }
  // 9 matches none of the pairs above; both directions answer such a value with "none" and do not
  // throw.
  EXPECT_EQ(CompressionAlgorithmToEngine(static_cast<TCompressionAlgorithm>(9)), acaNone);
  EXPECT_EQ(CompressionAlgorithmFromEngine(static_cast<TDVECompressionAlgorithm>(9)), caNone);
}

// A table of three fields (required, ranged, plain) and one index of each
// kind, converted with and without FieldsOnly.
class ConstraintsFromDefinitions : public ::testing::Test {
 protected:
  // GoogleTest builds a fresh fixture for each test and calls this first, so no list carries over.
  // The fields must be added before the indexes, because MakeEngineIndexDef looks its columns up
  // in adv; noFields is empty and cannot supply them.
  void SetUp() override {
    adv.Add(u"id", aftInteger, 0, true);
    TDVEAdvFieldDef* ranged = adv.Add(u"rating", aftInteger, 0, false);
    // Only the upper bound is set. One bound is enough for a check constraint, and the missing one
    // stays null.
    ranged->MaxValue->SetAsInteger(5);
    adv.Add(u"name", aftString, 30, false);
    TFieldDefs noFields;
    // The two empty texts are the case-insensitive list and then the descending list, in that
    // order; both have the same type, so the compiler will not catch a swap.
    MakeEngineIndexDef(*indexes.AddCreated(), u"pk", u"id", adv, noFields, u"", u"", platform::ixPrimary);
    MakeEngineIndexDef(*indexes.AddCreated(), u"by_name", u"name;id", adv, noFields, u"", u"", platform::ixUnique);
    // With options 0 the index is neither primary nor unique, so it must not lead to a constraint.
    MakeEngineIndexDef(*indexes.AddCreated(), u"by_rating", u"rating", adv, noFields, u"", u"", 0);
  }

  // adv and indexes are the input of the tests; engine and constraints receive the output.
  TDVEAdvFieldDefs adv;
  TDVEIndexDefs indexes;
  TDVEFieldDefs engine;
  TDVEConstraintDefs constraints;
};

TEST_F(ConstraintsFromDefinitions, RequiredRangesAndKeysBecomeConstraints) {
  constraints.AddNotNull()->SetNames(u"stale");
  AdvFieldDefsToEngineDefs(adv, engine, indexes, false, constraints);
  // One not-null for "id", one check for "rating", one primary key and one unique key make 4, in
  // that order. The stale entry is dropped and by_rating adds nothing.
  ASSERT_EQ(constraints.Count(), 4);

  ASSERT_EQ(constraints.GetDef(0)->ConstraintType(), ctNotNull);
  // The downcast is valid only because the ASSERT on ConstraintType has just passed; keep that
  // order when adding checks.
  EXPECT_EQ(static_cast<const TDVEConstraintDefNotNull*>(constraints.GetDef(0))->ColumnName, u"id");

  ASSERT_EQ(constraints.GetDef(1)->ConstraintType(), ctCheck);
  const auto* check = static_cast<const TDVEConstraintDefCheck*>(constraints.GetDef(1));
  EXPECT_EQ(check->ColumnName, u"rating");
  // A null bound means no limit on that side, so it must not turn into 0.
  EXPECT_TRUE(check->MinValue->IsNull());
  EXPECT_EQ(check->MaxValue->AsInteger(), 5);

  ASSERT_EQ(constraints.GetDef(2)->ConstraintType(), ctPK);
  const auto* pk = static_cast<const TDVEConstraintDefUnique*>(constraints.GetDef(2));
  EXPECT_EQ(pk->IndexName, u"pk");
  ASSERT_EQ(pk->Columns.size(), 1u);
  EXPECT_EQ(pk->Columns[0].ColumnName, u"id");

  ASSERT_EQ(constraints.GetDef(3)->ConstraintType(), ctUnique);
  const auto* unique = static_cast<const TDVEConstraintDefUnique*>(constraints.GetDef(3));
  EXPECT_EQ(unique->IndexName, u"by_name");
  ASSERT_EQ(unique->Columns.size(), 2u);
  // Key columns keep the order of the index text "name;id", which puts "id" second although it is
  // the first field of the table.
  EXPECT_EQ(unique->Columns[1].ColumnName, u"id");
}

TEST_F(ConstraintsFromDefinitions, FieldsOnlyGivesNoConstraints) {
  constraints.AddNotNull()->SetNames(u"stale");
  // With FieldsOnly set, the required flag, the range and both keys are ignored. The constraint
  // list is still emptied, so the stale entry does not survive.
  AdvFieldDefsToEngineDefs(adv, engine, indexes, true, constraints);
  EXPECT_EQ(engine.Count(), 3);
  EXPECT_EQ(constraints.Count(), 0);
}

// Visible fields of a projection (b shown as "alias", c hidden) over a
// table of three fields with object ids 10, 11 and 12.
class FieldsFromEngine : public ::testing::Test {
 public:
  // The members are public because the case table further down calls them through a
  // FieldsFromEngine reference, which protected access would not allow from a derived test class.
  void SetUp() override {
    const char16_t* names[] = {u"a", u"b", u"c"};
    for (int32_t i = 0; i < 3; ++i) {
      TDVEFieldDef* def = all.AddCreated();
      def->SetName(names[i]);
      def->SetFieldDefDataType(aftInteger, 0);
      // Object ids start at 10 so that they never equal a position: "b" sits at position 1 but has
      // id 11, and mixing the two up fails.
      def->ObjectID = 10 + i;
    }
    AddVisible(u"a", 0);
    AddVisible(u"alias", 1);
  }
  // Copies the table's field and then renames it, so the new name holds whatever Assign copies.
  // tableFieldNo is a position in "all", not an object id, and must be 0 to 2 here.
  void AddVisible(const char16_t* name, int32_t tableFieldNo) {
    TDVEFieldDef* def = visible.AddCreated();
    def->Assign(*all.GetDef(tableFieldNo));
    def->SetName(name);
    def->FieldNoReference = tableFieldNo;
  }
  // The column is given by object id alone; no name is set, so the conversions have to find the
  // field through the id.
  void AddNotNull(int32_t objectID) { constraints.AddNotNull()->ColumnObjectID = objectID; }
  TDVEConstraintDefCheck* AddCheck(int32_t objectID) {
    TDVEConstraintDefCheck* check = constraints.AddCheck();
    check->ColumnObjectID = objectID;
    check->MinValue->SetAsInteger(1);
    check->MaxValue->SetAsInteger(3);
    return check;
  }

  TDVEFieldDefs all;
  TDVEFieldDefs visible;
  TDVEConstraintDefs constraints;
  TDVEAdvFieldDefs adv;
};

TEST_F(FieldsFromEngine, ConstraintsMarkTheEntriesOfVisibleColumns) {
  // Object id 11 is the table's second field, which the visible entry "alias" refers to. Both
  // constraints must therefore land on entry 1 of the result, even though the names differ.
  AddNotNull(11);
  AddCheck(11);
  AddNotNull(12);  // c is not visible
  AddCheck(12);
  // Keys and foreign keys say nothing about a single field entry, so these four kinds are passed
  // over without an error, unlike the unknown kind tested below.
  constraints.AddPK();
  constraints.AddUnique();
  constraints.AddFK();
  constraints.AddFKAction();
  // Set on the visible definition only; the table's own "a" is untouched, so the values expected
  // below can come only from the visible list.
  visible.GetDef(0)->BLOBCompressionAlgorithm = acaZLIB;
  visible.GetDef(0)->AutoincMaxValue = 77;

  adv.Add(u"stale", aftDate, 0, false);
  ConvertFieldDefsToAdvFieldDefs(visible, all, constraints, adv);
  ASSERT_EQ(adv.Count(), 2);
  EXPECT_EQ(adv.Defs(0)->Name, u"a");
  // The not-null on the hidden "c" is dropped and must not slip onto a visible neighbour.
  EXPECT_FALSE(adv.Defs(0)->Required);
  EXPECT_EQ(adv.Defs(0)->BlobCompressionAlgorithm, caZLIB);
  EXPECT_EQ(adv.Defs(0)->AutoincMaxValue, 77);
  EXPECT_EQ(adv.Defs(1)->Name, u"alias");
  EXPECT_EQ(adv.Defs(1)->DataType, aftInteger);
  EXPECT_TRUE(adv.Defs(1)->Required);
  EXPECT_EQ(adv.Defs(1)->MinValue->AsInteger(), 1);
  EXPECT_EQ(adv.Defs(1)->MaxValue->AsInteger(), 3);

  TFieldDefs fieldDefs;
  // This conversion does not get the table's full list, so it must match constraints to columns
  // from the visible definitions alone. It passes over the hidden id 12 just the same.
  EngineFieldDefsToFieldDefs(visible, constraints, fieldDefs);
  ASSERT_EQ(fieldDefs.Count(), 2);
  EXPECT_EQ(fieldDefs[0]->Name(), u"a");
  EXPECT_EQ(fieldDefs[0]->DataType(), platform::ftInteger);
  EXPECT_FALSE(fieldDefs[0]->Required());
  EXPECT_EQ(fieldDefs[1]->Name(), u"alias");
  EXPECT_TRUE(fieldDefs[1]->Required());
}

// A constraint kind the conversions do not know.
class TUnknownConstraint : public TDVEConstraintDef {
 public:
  // The value one past ctFKAction, cast into the enumeration, gives a kind that the conversion's
  // handling of known kinds does not cover.
  TUnknownConstraint() : TDVEConstraintDef(static_cast<TDVEConstraintType>(ctFKAction + 1)) {}
};

// Ids 7 and 8 belong to no field of the table and are refused, while id 12 in the previous test
// exists but is hidden and is merely skipped. Not-null and check report a missing field with
// different codes, 30032 and 30031.
TEST_F(FieldsFromEngine, MissingColumnsAndUnknownKindsAreRefused) {
  struct Case {
    const char* what;
    // Takes the fixture as a parameter, so the lambdas need no capture and each row can add its
    // own constraint.
    std::function<void(FieldsFromEngine&)> add;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      {"not-null", [](FieldsFromEngine& f) { f.AddNotNull(7); }, 30032, "Field #7 not found - Native error: 30032"},
      {"check", [](FieldsFromEngine& f) { f.AddCheck(8); }, 30031, "Field #8 not found - Native error: 30031"},
      {"unknown", [](FieldsFromEngine& f) { f.constraints.Add(std::make_unique<TUnknownConstraint>()); }, 30039,
       "Not implemented yet - Native error: 30039"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row must stand alone: left in the list, the not-null on field 7 would raise its own
    // error again and hide the one expected next.
    constraints.Clear();
    c.add(*this);
    EXPECT_DVE_ERROR(ConvertFieldDefsToAdvFieldDefs(visible, all, constraints, adv), c.code, c.message);
  }
}

TEST(FieldDefConversions, FieldDefExistsIgnoresCase) {
  TFieldDefs fieldDefs;
  // The Polish letters show that case is folded beyond ASCII: "ł" has to match "Ł" and "ść" has to
  // match "ŚĆ".
  fieldDefs.Add(u"Płatność", platform::ftInteger);
  EXPECT_TRUE(FieldDefExists(fieldDefs, u"PŁATNOŚĆ"));
  // The whole name has to match; a leading part is not enough.
  EXPECT_FALSE(FieldDefExists(fieldDefs, u"Płat"));
  EXPECT_FALSE(FieldDefExists(TFieldDefs(), u"x"));
}

// ---- Index definitions ----

struct IndexCase {
  const char* what;
  std::u16string fields;
  std::u16string descFields;
  std::u16string caseInsFields;
  platform::TIndexOptions options;
  // The three lists run in parallel, with one entry for each expected column.
  std::vector<std::u16string> columns;
  std::vector<bool> descending;
  std::vector<bool> caseInsensitive;
};

TEST(IndexDefConversions, ColumnsAndTheirDirections) {
  using platform::ixCaseInsensitive;
  using platform::ixDescending;
  // An option without a list applies to every column, while a list narrows it to the columns
  // named. For "a;b;c" with the descending list "C", only the third column is descending, as names
  // match without regard to case. A descending list also works when the option is absent. Commas
  // and semicolons both separate names, even mixed in one text.
  const IndexCase cases[] = {
      {"plain", u"a;b", u"", u"", 0, {u"a", u"b"}, {false, false}, {false, false}},
      {"comma then semicolon", u"a,b;c", u"", u"", 0, {u"a", u"b", u"c"}, {false, false, false}, {false, false, false}},
      {"descending option, no list", u"a;b", u"", u"", ixDescending, {u"a", u"b"}, {true, true}, {false, false}},
      {"descending list",
       u"a;b;c",
       u"C",
       u"",
       ixDescending,
       {u"a", u"b", u"c"},
       {false, false, true},
       {false, false, false}},
      {"descending list without option", u"a;b", u"a", u"", 0, {u"a", u"b"}, {true, false}, {false, false}},
      {"case option, no list", u"a;b", u"", u"", ixCaseInsensitive, {u"a", u"b"}, {false, false}, {true, true}},
      {"case list",
       u"a;b;c",
       u"",
       u"b,c",
       ixCaseInsensitive,
       {u"a", u"b", u"c"},
       {false, false, false},
       {false, true, true}},
      {"both lists", u"a;b", u"b", u"a", ixDescending | ixCaseInsensitive, {u"a", u"b"}, {false, true}, {true, false}},
  };
  // The columns are split over two lists: "a" and "b" are known only here, so an index on "a;b;c"
  // resolves only if both lists are searched.
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"a", platform::ftInteger);
  fieldDefs.Add(u"b", platform::ftString, 10);
  TDVEAdvFieldDefs adv;
  adv.Add(u"c", aftString, 10, false);  // known to the advanced list only
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDVEIndexDef def;
    MakeEngineIndexDef(def, u"ix", c.fields, adv, fieldDefs, c.caseInsFields, c.descFields, c.options);
    EXPECT_EQ(def.Name(), u"ix");
    EXPECT_EQ(def.IndexType, itBTree);
    // Guards the loop, which uses the column number to index the expected vectors without a bounds
    // check.
    ASSERT_EQ(def.ColumnCount(), static_cast<int32_t>(c.columns.size()));
    for (int32_t i = 0; i < def.ColumnCount(); ++i) {
      EXPECT_EQ(def.GetIndexColumn(i).FieldName(), c.columns[static_cast<size_t>(i)]);
      EXPECT_EQ(def.GetIndexColumn(i).Descending, c.descending[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(def.GetIndexColumn(i).CaseInsensitive, c.caseInsensitive[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST(IndexDefConversions, PrimaryAndUniqueFromTheOptions) {
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"a", platform::ftInteger);
  const TDVEAdvFieldDefs adv;
  // The two flags are independent: a primary index is not marked unique unless ixUnique is given
  // as well.
  const std::tuple<platform::TIndexOptions, bool, bool> cases[] = {
      {0, false, false},
      {platform::ixPrimary, true, false},
      {platform::ixUnique, false, true},
      {platform::ixPrimary | platform::ixUnique, true, true},
  };
  for (const auto& [options, primary, unique] : cases) {
    TDVEIndexDef def;
    MakeEngineIndexDef(def, u"ix", u"a", adv, fieldDefs, u"", u"", options);
    EXPECT_EQ(def.Primary, primary);
    EXPECT_EQ(def.Unique, unique);
  }
}

TEST(IndexDefConversions, BadNamesAndColumnsAreRefused) {
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"a", platform::ftInteger);
  const TDVEAdvFieldDefs adv;
  struct Case {
    std::u16string name;
    std::u16string fields;
    int32_t code;
    std::string message;
  };
  // An empty name is refused before anything else can matter. The text " ; ," holds separators and
  // blanks only, so it counts as no columns and is quoted whole, whereas "a,missing" resolves "a"
  // and quotes just the name that was not found.
  const Case cases[] = {
      {u"", u"a", 20048, "Invalid index name '' - Native error: 20048"},
      {u"ix", u"", 20049, "Cannot find index field '' - Native error: 20049"},
      {u"ix", u" ; ,", 20049, "Cannot find index field ' ; ,' - Native error: 20049"},
      {u"ix", u"a,missing", 20050, "Cannot find index field 'missing' - Native error: 20050"},
  };
  for (const Case& c : cases) {
    TDVEIndexDef def;
    EXPECT_DVE_ERROR(MakeEngineIndexDef(def, c.name, c.fields, adv, fieldDefs, u"", u"", 0), c.code, c.message);
  }
}

TEST(IndexDefConversions, PlatformIndexesBecomeEngineIndexesInOrder) {
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"a", platform::ftInteger);
  fieldDefs.Add(u"b", platform::ftInteger);
  const TDVEAdvFieldDefs adv;
  TIndexDefs indexDefs;
  indexDefs.Add(u"pk", u"a", platform::ixPrimary);
  // The columns are listed as "b,a", so "b" is column 0. The lists set next split the settings:
  // only "a" is descending and only "b" ignores case, despite the index-wide descending option.
  platform::TIndexDef* second = indexDefs.Add(u"by_b", u"b,a", platform::ixDescending);
  second->SetDescFields(u"a");
  second->SetCaseInsFields(u"b");

  TDVEIndexDefs engine;
  engine.AddCreated()->SetName(u"stale");
  IndexDefsToEngineIndexDefs(indexDefs, engine, fieldDefs, adv);
  ASSERT_EQ(engine.Count(), 2);
  EXPECT_TRUE(engine.GetIndexDef(0)->Primary);
  const TDVEIndexDef& byB = *engine.GetIndexDef(1);
  EXPECT_EQ(byB.Name(), u"by_b");
  ASSERT_EQ(byB.ColumnCount(), 2);
  EXPECT_FALSE(byB.GetIndexColumn(0).Descending);
  EXPECT_TRUE(byB.GetIndexColumn(0).CaseInsensitive);
  EXPECT_TRUE(byB.GetIndexColumn(1).Descending);
  EXPECT_FALSE(byB.GetIndexColumn(1).CaseInsensitive);
}

TEST(IndexDefConversions, ColumnNamesOutsideTheCodePageSurviveTheRoundTrip) {
  TFieldDefs fieldDefs;
  fieldDefs.Add(u"Długość", platform::ftInteger);
  fieldDefs.Add(u"Ωmega", platform::ftInteger);
  const TDVEAdvFieldDefs adv;
  TDVEIndexDefs engine;
  // "Ωmega" is the case-insensitive column and "Długość" the descending one. Passing any of these
  // names through a narrow string could lose letters, and then the lookup or the comparisons would
  // fail.
  MakeEngineIndexDef(*engine.AddCreated(), u"ix", u"Długość;Ωmega", adv, fieldDefs, u"Ωmega", u"Długość",
                     platform::ixUnique);

  TIndexDefs indexDefs;
  indexDefs.Add(u"stale", u"x", 0);
  EngineIndexDefsToIndexDefs(engine, indexDefs);
  ASSERT_EQ(indexDefs.Count(), 1);
  EXPECT_EQ(indexDefs[0]->Name(), u"ix");
  EXPECT_EQ(indexDefs[0]->Fields(), u"Długość;Ωmega");
  EXPECT_EQ(indexDefs[0]->DescFields(), u"Długość");
  EXPECT_EQ(indexDefs[0]->CaseInsFields(), u"Ωmega");
  // Direction and case handling travel in the two field lists, so the options hold the key flag
  // alone.
  EXPECT_EQ(indexDefs[0]->Options(), platform::ixUnique);

  TDVEIndexDefs again;
  // The way back works from the lists without the matching options: each column must regain
  // exactly its own setting and not that of its neighbour.
  IndexDefsToEngineIndexDefs(indexDefs, again, fieldDefs, adv);
  ASSERT_EQ(again.Count(), 1);
  const TDVEIndexDef& def = *again.GetIndexDef(0);
  ASSERT_EQ(def.ColumnCount(), 2);
  EXPECT_EQ(def.GetIndexColumn(0).FieldName(), u"Długość");
  EXPECT_TRUE(def.GetIndexColumn(0).Descending);
  EXPECT_FALSE(def.GetIndexColumn(0).CaseInsensitive);
  EXPECT_EQ(def.GetIndexColumn(1).FieldName(), u"Ωmega");
  EXPECT_FALSE(def.GetIndexColumn(1).Descending);
  EXPECT_TRUE(def.GetIndexColumn(1).CaseInsensitive);
  EXPECT_TRUE(def.Unique);
  EXPECT_FALSE(def.Primary);
}

TEST(IndexDefConversions, PrimaryEngineIndexesKeepOnlyTheirKeyOptions) {
  TDVEIndexDefs engine;
  TDVEIndexDef* def = engine.AddCreated();
  def->SetName(u"pk");
  def->Primary = true;
  // The column has to exist before GetIndexColumn(0) can be used.
  def->SetColumnCount(1);
  def->GetIndexColumn(0).SetFieldName(u"id");
  TIndexDefs indexDefs;
  EngineIndexDefsToIndexDefs(engine, indexDefs);
  ASSERT_EQ(indexDefs.Count(), 1);
  EXPECT_EQ(indexDefs[0]->Options(), platform::ixPrimary);
  // With no column descending or case-insensitive, both lists stay empty instead of naming the key
  // column.
  EXPECT_EQ(indexDefs[0]->DescFields(), u"");
  EXPECT_EQ(indexDefs[0]->CaseInsFields(), u"");
}

// ---- Foreign keys ----

TEST(ForeignKeyConversions, ADefinitionBecomesAConstraint) {
  TDVEForeignKeyDef def;
  def.Name = u"fk_bank";
  // Mixed separators and the blank after the comma are deliberate: three columns must come out,
  // with "branch" free of the blank.
  def.Columns = u"bank_id, branch;kind";
  def.ReferencedTableName = u"banks";
  def.MatchType = fkmtFull;
  def.DeleteAction = fkaSetDefault;
  def.UpdateAction = fkaNoAction;
  TDVEConstraintDefForeignKey constraint;
  ForeignKeyDefToConstraint(def, constraint);
  EXPECT_EQ(constraint.Name(), u"fk_bank");
  EXPECT_EQ(constraint.ReferencedTableName, u"banks");
  // The definition knows the table and its columns by name only, so the ids of the constraint and
  // of its columns are -1.
  EXPECT_EQ(constraint.ObjectID, -1);
  EXPECT_EQ(constraint.MatchType, cfkmtFull);
  EXPECT_EQ(constraint.DeleteAction, cfkaSetDefault);
  EXPECT_EQ(constraint.UpdateAction, cfkaNoAction);
  const std::vector<TDVEConstraintColumn> columns = {{u"bank_id", -1}, {u"branch", -1}, {u"kind", -1}};
  EXPECT_EQ(constraint.Columns, columns);
}

TEST(ForeignKeyConversions, AKeyWithoutColumnsIsRefusedAndAddsNothing) {
  TDVEForeignKeyDefs defs;
  defs.Add(u"fk_ok", u"a", u"t", fkmtDefault, fkaCascade, fkaDefault);
  // Only blanks and a comma, which leaves no column after splitting.
  defs.Add(u"fk_empty", u" , ", u"owners", fkmtDefault, fkaDefault, fkaDefault);
  const std::string message =
      "Error - no columns specified in foreign key definition, key name = fk_empty, reference table name = owners"
      " - Native error: 11418";

  TDVEConstraintDefForeignKey constraint;
  EXPECT_DVE_ERROR(ForeignKeyDefToConstraint(*defs.Defs(1), constraint), 11418, message);

  TDVEConstraintDefs constraints;
  EXPECT_DVE_ERROR(ForeignKeyDefsToConstraints(defs, constraints), 11418, message);
  // Keys are converted one after another, so "fk_ok" is already in the list when the second key
  // throws. A caller that catches the error holds a partly filled list.
  ASSERT_EQ(constraints.Count(), 1);
  EXPECT_EQ(constraints.GetDef(0)->Name(), u"fk_ok");
}

TEST(ForeignKeyConversions, ConstraintsBecomeDefinitionsAndBack) {
  TDVEForeignKeyDefs defs;
  defs.Add(u"fk_a", u"a,b", u"owners", fkmtPartial, fkaCascade, fkaSetNull);
  defs.Add(u"fk_c", u"c", u"kinds", fkmtDefault, fkaNoAction, fkaDefault);
  TDVEConstraintDefs constraints;
  constraints.AddNotNull()->SetNames(u"a");
  ForeignKeyDefsToConstraints(defs, constraints);
  // The existing not-null is kept and the keys are appended: 1 + 2 = 3. This differs from the
  // field conversions, which replace their target.
  EXPECT_EQ(constraints.Count(), 3);
  // Neither this kind nor the not-null is a foreign key, so the way back must skip both.
  constraints.AddFKAction();

  TDVEForeignKeyDefs back;
  back.Add(u"kept", u"k", u"t", fkmtDefault, fkaDefault, fkaDefault);
  // With false the keys are added after what is there, giving 1 + 2 = 3 with "kept" still first.
  // The second call passes true, which empties the list beforehand and gives 2, not 5.
  ConstraintsToForeignKeyDefs(constraints, back, false);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Defs(0)->Name, u"kept");
  ConstraintsToForeignKeyDefs(constraints, back, true);
  ASSERT_EQ(back.Count(), 2);
  const TDVEForeignKeyDef& a = *back.Defs(0);
  EXPECT_EQ(a.Name, u"fk_a");
  // The columns were entered as "a,b"; the way back joins them with a semicolon, so the text may
  // differ from the one first given.
  EXPECT_EQ(a.Columns, u"a;b");
  EXPECT_EQ(a.ReferencedTableName, u"owners");
  EXPECT_EQ(a.MatchType, fkmtPartial);
  EXPECT_EQ(a.DeleteAction, fkaCascade);
  EXPECT_EQ(a.UpdateAction, fkaSetNull);
  EXPECT_EQ(back.Defs(1)->DeleteAction, fkaNoAction);
}

TEST(ForeignKeyConversions, RetargetFollowsOnlyReferencesToTheOldName) {
  TDVEForeignKeyDefs defs;
  defs.Add(u"fk_self", u"parent", u"Tasks", fkmtDefault, fkaDefault, fkaDefault);
  defs.Add(u"fk_other", u"owner", u"owners", fkmtDefault, fkaDefault, fkaDefault);
  // The old name is compared without regard to case, so "TASKS" finds "Tasks"; the new name is
  // stored exactly as passed. The key that refers to "owners" keeps its target.
  RetargetForeignKeys(u"TASKS", u"TEMP_TABLE_tasks_1", defs);
  EXPECT_EQ(defs.Defs(0)->ReferencedTableName, u"TEMP_TABLE_tasks_1");
  EXPECT_EQ(defs.Defs(1)->ReferencedTableName, u"owners");
}

}  // namespace
}  // namespace dve
