// Definitions made by the conversions create a memory table, and the
// table's own definitions convert back to what they were made from.
#include <gtest/gtest.h>

#include "engine/components/DVEDefConversions.h"
#include "engine/foundation/DVEVariantCore.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVECache.h"
#include "engine/storage/DVEMemEngine.h"
#include "engine/storage/DVEStorageManagers.h"

namespace dve {
namespace {

// The same session id serves the fake session that creates the table and the call that builds its
// indexes.
constexpr int32_t kSession = 1;

TEST(DefinitionsTable, ATableMadeFromTheDefinitionsGivesThemBack) {
  TDVEAdvFieldDefs adv;
  TDVEAdvFieldDef* id = adv.Add(u"Id", aftInteger, 0, true);
  // Only the maximum is set. The way back must give 100 for it and leave the minimum null, not
  // turn it into 0.
  id->MaxValue->SetAsInteger(100);
  adv.Add(u"Kod", aftString, 0, false);
  adv.Add(u"Długość", aftInteger, 0, true);
  adv.Add(u"Note", aftMemo, 0, false);
  const platform::TFieldDefs noFields;
  TDVEIndexDefs indexes;
  MakeEngineIndexDef(*indexes.AddCreated(), u"ById", u"Id", adv, noFields, u"", u"", platform::ixPrimary);
  // The case-insensitive column is written "kod" although the field is "Kod". The lookup ignores
  // case, and the index definition read back at the end has the field's own spelling.
  MakeEngineIndexDef(*indexes.AddCreated(), u"ByKod", u"Kod,Długość", adv, noFields, u"kod", u"Długość",
                     platform::ixUnique);
  TDVEFieldDefs fields;
  TDVEConstraintDefs constraints;
  // The index definitions are made before this call because it takes them along with the fields,
  // and it fills the constraints that CreateTable needs next.
  AdvFieldDefsToEngineDefs(adv, fields, indexes, false, constraints);

  TDVEMemoryDatabaseData db{"DEFINITIONS"};
  testing::FakeSession session;
  session.SessionID = kSession;
  testing::FakeCursor cursor;
  cursor.Session = &session;
  cursor.InMemory = true;
  cursor.TableName = u"T";
  auto* table = static_cast<TDVEMemoryTableData*>(db.CreateTableData(cursor));
  table->CreateTable(cursor, &fields, &indexes, &constraints);
  // The indexes are built only after CreateTable has set up the table, and the cached changes are
  // applied last, when both exist.
  table->IndexManager()->CreateAllIndexes(kSession);
  table->Cache()->ApplyChanges(table->TableState().TableState, dbstNone, 0);

  // The dataset shows every field of the table.
  const TDVEFieldDefs& all = table->FieldManager()->FieldDefs();
  TDVEFieldDefs visible;
  visible.Assign(all);
  // Each visible field refers to the table field at the same position. The conversions get both
  // the visible fields and the full list, so these numbers have to agree with the positions in the
  // full list.
  for (int32_t i = 0; i < visible.Count(); ++i) visible.GetDef(i)->FieldNoReference = i;
  const TDVEConstraintDefs& stored = table->ConstraintManager()->ConstraintDefs();

  TDVEAdvFieldDefs back;
  ConvertFieldDefsToAdvFieldDefs(visible, all, stored, back);
  ASSERT_EQ(back.Count(), 4);
  EXPECT_TRUE(back.Find(u"Id")->Required);
  EXPECT_TRUE(back.Find(u"Id")->MinValue->IsNull());
  EXPECT_EQ(back.Find(u"Id")->MaxValue->AsInteger(), 100);
  // The string field was added with size 0 and comes back with 20, the length it gets when none is
  // given.
  EXPECT_EQ(back.Find(u"Kod")->Size, 20);
  EXPECT_FALSE(back.Find(u"Kod")->Required);
  EXPECT_TRUE(back.Find(u"Długość")->Required);
  EXPECT_EQ(back.Find(u"Note")->DataType, aftMemo);

  platform::TFieldDefs fieldDefs;
  EngineFieldDefsToFieldDefs(visible, stored, fieldDefs);
  ASSERT_EQ(fieldDefs.Count(), 4);
  // The order of the fields survives the round trip, so 0 is Id, 1 is Kod and 2 is Długość.
  EXPECT_TRUE(fieldDefs[0]->Required());
  EXPECT_EQ(fieldDefs[1]->DataType(), platform::ftString);
  EXPECT_FALSE(fieldDefs[1]->Required());
  EXPECT_TRUE(fieldDefs[2]->Required());

  platform::TIndexDefs indexDefs;
  EngineIndexDefsToIndexDefs(table->IndexManager()->IndexDefs(), indexDefs);
  const platform::TIndexDef* byKod = indexDefs.FindIndexDef(u"ByKod");
  ASSERT_NE(byKod, nullptr);
  // The index was made from "Kod,Długość", but the columns come back joined with a semicolon.
  EXPECT_EQ(byKod->Fields(), u"Kod;Długość");
  EXPECT_EQ(byKod->DescFields(), u"Długość");
  EXPECT_EQ(byKod->CaseInsFields(), u"Kod");
  EXPECT_EQ(byKod->Options(), platform::ixUnique);
  ASSERT_NE(indexDefs.FindIndexDef(u"ById"), nullptr);
  EXPECT_EQ(indexDefs.FindIndexDef(u"ById")->Options(), platform::ixPrimary);
}

}  // namespace
}  // namespace dve
