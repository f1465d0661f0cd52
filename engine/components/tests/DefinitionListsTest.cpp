/*
 * Checks the field and foreign key definitions, the lists that hold them, and the splitting and
 * joining of column lists. Each test builds its own objects on the stack, needing no database or
 * session, so none depends on another's state or order. Copies are shown to be independent by
 * changing the source after Assign and then reading the target. The lists are also tried at their
 * edges: names that differ only in case, names with equal checksums, indexes just outside the
 * range and names that are not there.
 */
#include <gtest/gtest.h>

#include "engine/components/DVEDefinitionLists.h"
#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEVariant.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"

namespace dve {
namespace {

TEST(AdvFieldDef, StartsWithTheDefaults) {
  const TDVEAdvFieldDef def;
  EXPECT_EQ(def.Name, u"");
  EXPECT_EQ(def.DataType, aftUnknown);
  EXPECT_FALSE(def.Required);
  EXPECT_EQ(def.Size, 0);
  // The three values exist as soon as the definition does, each as a null variant without a type,
  // so a caller asks IsNull instead of testing the pointer.
  for (const TDVEVariant* value : {def.DefaultValue.get(), def.MinValue.get(), def.MaxValue.get()}) {
    EXPECT_TRUE(value->IsNull());
    EXPECT_EQ(value->DataType(), bftUnknown);
  }
  EXPECT_EQ(def.AutoincIncrement, 1);
  EXPECT_EQ(def.AutoincInitialValue, 0);
  EXPECT_EQ(def.AutoincMinValue, 0);
  // This is the largest signed 64-bit integer, so an untouched maximum never stops a counter
  // before the type itself does.
  EXPECT_EQ(def.AutoincMaxValue, 9223372036854775807);
  EXPECT_FALSE(def.AutoincCycled);
  EXPECT_EQ(def.BlobCompressionAlgorithm, caNone);
  EXPECT_EQ(def.BlobCompressionMode, 0);
  EXPECT_EQ(def.BlobBlockSize, 102400);
}

TEST(AdvFieldDef, AssignCopiesEveryPropertyAndTheValuesThemselves) {
  // Every property gets a value other than its default. A property that Assign left out would
  // otherwise still compare equal.
  TDVEAdvFieldDef source;
  source.Name = u"amount";
  source.DataType = aftAutoIncLargeint;
  source.Required = true;
  source.Size = 7;
  source.DefaultValue->SetAsInteger(5);
  source.MinValue->SetAsInteger(1);
  source.MaxValue->SetAsInteger(9);
  source.AutoincIncrement = 3;
  source.AutoincInitialValue = 10;
  source.AutoincMinValue = -4;
  source.AutoincMaxValue = 99;
  source.AutoincCycled = true;
  source.BlobCompressionAlgorithm = caBZIP;
  source.BlobCompressionMode = 6;
  source.BlobBlockSize = 4096;

  TDVEAdvFieldDef copy;
  copy.Assign(source);
  // The values sit behind pointers, so copying the pointers would pass until here. With a shared
  // variant the copy's default would read 50 instead of 5 and its minimum would be null.
  source.DefaultValue->SetAsInteger(50);
  source.MinValue->Clear(bftUnknown);

  EXPECT_EQ(copy.Name, u"amount");
  EXPECT_EQ(copy.DataType, aftAutoIncLargeint);
  EXPECT_TRUE(copy.Required);
  EXPECT_EQ(copy.Size, 7);
  EXPECT_EQ(copy.DefaultValue->AsInteger(), 5);
  EXPECT_EQ(copy.MinValue->AsInteger(), 1);
  EXPECT_EQ(copy.MaxValue->AsInteger(), 9);
  EXPECT_EQ(copy.AutoincIncrement, 3);
  EXPECT_EQ(copy.AutoincInitialValue, 10);
  EXPECT_EQ(copy.AutoincMinValue, -4);
  EXPECT_EQ(copy.AutoincMaxValue, 99);
  EXPECT_TRUE(copy.AutoincCycled);
  EXPECT_EQ(copy.BlobCompressionAlgorithm, caBZIP);
  EXPECT_EQ(copy.BlobCompressionMode, 6);
  EXPECT_EQ(copy.BlobBlockSize, 4096);
}

TEST(AdvFieldDefs, FindIgnoresCase) {
  TDVEAdvFieldDefs defs;
  defs.Add(u"Title", aftString, 40, false);
  defs.Add(u"Größe", aftInteger, 0, true);
  EXPECT_EQ(defs.Find(u"TITLE"), defs.Defs(0));
  EXPECT_EQ(defs.Find(u"title"), defs.Defs(0));
  // The stored name folds to the five characters GRÖßE, so this query of six characters cannot
  // match it, while ö and Ö do meet.
  EXPECT_EQ(defs.IndexOf(u"GRÖSSE"), -1);  // upper-casing is one to one
  EXPECT_EQ(defs.IndexOf(u"GRÖßE"), 1);
  EXPECT_EQ(defs.Find(u"Titl"), nullptr);
  EXPECT_EQ(defs.IndexOf(u""), -1);
}

TEST(AdvFieldDefs, NamesSharingAChecksumStayApart) {
  // The collision is the precondition of the test and is asserted first. If the checksum ever
  // changed, the checks below would pass without proving anything.
  ASSERT_EQ(DVECalcWideStringCRC(u"CTUTKU", true), DVECalcWideStringCRC(u"DEFERRED", true));
  TDVEAdvFieldDefs defs;
  defs.Add(u"ctutku", aftInteger, 0, false);
  // Only ctutku is in the list here. A lookup that trusted the checksum alone would return it for
  // the other name, so the names themselves have to be compared as well.
  EXPECT_EQ(defs.Find(u"deferred"), nullptr);
  defs.Add(u"Deferred", aftInteger, 0, false);
  EXPECT_EQ(defs.IndexOf(u"DEFERRED"), 1);
  EXPECT_EQ(defs.IndexOf(u"CTUTKU"), 0);
}

TEST(AdvFieldDefs, AddsDeletesAndReplaces) {
  TDVEAdvFieldDefs defs;
  // The blank definition takes index 0 and the named one index 1, which the deletion and the
  // replacement below rely on.
  TDVEAdvFieldDef* blank = defs.AddFieldDef();
  EXPECT_EQ(blank->BlobBlockSize, 102400);
  TDVEAdvFieldDef* name = defs.Add(u"name", aftWideString, 30, true);
  EXPECT_EQ(name->DataType, aftWideString);
  EXPECT_EQ(name->Size, 30);
  EXPECT_TRUE(name->Required);
  EXPECT_TRUE(defs.IsVarcharExists());

  EXPECT_DVE_ERROR(defs.DeleteFieldDef(u"missing"), 30349, "Field 'missing' not found - Native error: 30349");
  EXPECT_EQ(defs.Count(), 2);
  defs.DeleteFieldDef(u"NAME");
  EXPECT_EQ(defs.Count(), 1);
  // The deleted field was the only variable text in the list. The blank one that remains is still
  // aftUnknown and does not count.
  EXPECT_FALSE(defs.IsVarcharExists());

  auto replacement = std::make_unique<TDVEAdvFieldDef>();
  replacement->Name = u"memo";
  // The moved pointer hands the new definition to the list, which puts it in the blank one's
  // place. The count stays 1, so index 1 is the first one past the end.
  defs.SetDefs(0, std::move(replacement));
  EXPECT_EQ(defs.Defs(0)->Name, u"memo");
  EXPECT_THROW(defs.Defs(1), platform::EListError);
  EXPECT_THROW(defs.SetDefs(-1, std::make_unique<TDVEAdvFieldDef>()), platform::EListError);
}

TEST(AdvFieldDefs, IsVarcharExistsOnlyForVariableText) {
  TDVEAdvFieldDefs defs;
  defs.Add(u"a", aftChar, 5, false);
  defs.Add(u"b", aftWideChar, 5, false);
  defs.Add(u"c", aftMemo, 0, false);
  // Fixed-length text and memos do not count, however many there are. A single aftString field
  // turns the answer.
  EXPECT_FALSE(defs.IsVarcharExists());
  defs.Add(u"d", aftString, 5, false);
  EXPECT_TRUE(defs.IsVarcharExists());
}

TEST(AdvFieldDefs, AssignReplacesTheContentWithCopies) {
  TDVEAdvFieldDefs source;
  source.Add(u"a", aftInteger, 0, true)->DefaultValue->SetAsInteger(4);
  source.Add(u"b", aftString, 12, false);
  TDVEAdvFieldDefs target;
  target.Add(u"old", aftDate, 0, false);
  target.Assign(source);
  // The target must keep 4 after this change, so the list copies each definition along with its
  // values instead of sharing them.
  source.Defs(0)->DefaultValue->SetAsInteger(8);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.Defs(0)->Name, u"a");
  EXPECT_EQ(target.Defs(0)->DefaultValue->AsInteger(), 4);
  EXPECT_EQ(target.Defs(1)->Size, 12);
  EXPECT_NE(target.Defs(0), source.Defs(0));
}

TEST(ColumnLists, ACommaCountsAsASemicolon) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> names;
  };
  // Blanks around a name are trimmed and empty parts are dropped. For example "a,,b;;" falls into
  // a, nothing, b, nothing, nothing, and leaves only a and b.
  const Case cases[] = {
      {u"a,b;c", {u"a", u"b", u"c"}},
      {u"a , b ; c", {u"a", u"b", u"c"}},
      {u"a,,b;;", {u"a", u"b"}},
      {u"", {}},
      {u" , ; ", {}},
      {u"Größe", {u"Größe"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DVESplitColumnList(c.text), c.names);
  // Joining always writes semicolons, so "a,b;c" split and joined again becomes "a;b;c", not the
  // original text.
  EXPECT_EQ(DVEJoinColumnList({u"a", u"b", u"c"}), u"a;b;c");
  EXPECT_EQ(DVEJoinColumnList({}), u"");
}

TEST(ForeignKeyDef, StartsWithTheDefaultsAndAssignCopiesAllSix) {
  TDVEForeignKeyDef def;
  EXPECT_EQ(def.Name, u"");
  EXPECT_EQ(def.Columns, u"");
  EXPECT_EQ(def.ReferencedTableName, u"");
  EXPECT_EQ(def.MatchType, fkmtDefault);
  EXPECT_EQ(def.DeleteAction, fkaDefault);
  EXPECT_EQ(def.UpdateAction, fkaDefault);

  def.Name = u"fk_owner";
  // The text is kept as it was written, comma included, and the copy below has it unchanged. Only
  // ColumnNames splits it.
  def.Columns = u"owner_id,kind";
  def.ReferencedTableName = u"owners";
  def.MatchType = fkmtPartial;
  def.DeleteAction = fkaCascade;
  def.UpdateAction = fkaSetNull;
  EXPECT_EQ(def.ColumnNames(), (std::vector<std::u16string>{u"owner_id", u"kind"}));

  TDVEForeignKeyDef copy;
  copy.Assign(&def);
  EXPECT_EQ(copy.Name, u"fk_owner");
  EXPECT_EQ(copy.Columns, u"owner_id,kind");
  EXPECT_EQ(copy.ReferencedTableName, u"owners");
  EXPECT_EQ(copy.MatchType, fkmtPartial);
  EXPECT_EQ(copy.DeleteAction, fkaCascade);
  EXPECT_EQ(copy.UpdateAction, fkaSetNull);

  TDVEForeignKeyDefs notADef;
  // Assign accepts any persistent object by its signature and finds out the kind at run time. A
  // list is the wrong kind, and the refusal must come before any property is touched.
  EXPECT_THROW(copy.Assign(&notADef), platform::EConvertError);
  EXPECT_EQ(copy.Name, u"fk_owner");
}

TEST(ForeignKeyDefs, DefsIsNilOutsideTheListAndDeleteThereRaises) {
  TDVEForeignKeyDefs defs;
  defs.Add(u"fk_a", u"a", u"t", fkmtDefault, fkaDefault, fkaDefault);
  defs.Add(u"fk_b", u"b", u"t", fkmtFull, fkaNoAction, fkaSetDefault);
  // Reading outside the list answers null while deleting or replacing there raises, so callers of
  // Defs have to test the result.
  EXPECT_EQ(defs.Defs(-1), nullptr);
  EXPECT_EQ(defs.Defs(2), nullptr);
  EXPECT_DVE_ERROR(defs.Delete(-1), 11397, "Invalid item number - ItemNo = -1, ItemCount = 2 - Native error: 11397");
  EXPECT_DVE_ERROR(defs.Delete(2), 11397, "Invalid item number - ItemNo = 2, ItemCount = 2 - Native error: 11397");
  EXPECT_DVE_ERROR(defs.SetDefs(2, std::make_unique<TDVEForeignKeyDef>()), 11397);
  EXPECT_EQ(defs.Count(), 2);
  // Deleting item 0 moves fk_b down to index 0, so an index remembered from before no longer fits.
  defs.Delete(0);
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.Defs(0)->Name, u"fk_b");
}

TEST(ForeignKeyDefs, FindsByNameWithoutRegardToCase) {
  TDVEForeignKeyDefs defs;
  TDVEForeignKeyDef* key = defs.Add(u"Fk_Bank", u"bank_id", u"banks", fkmtDefault, fkaCascade, fkaDefault);
  defs.AddForeignKeyDef()->Name = u"fk_other";
  EXPECT_EQ(defs.Find(u"FK_BANK"), key);
  EXPECT_EQ(defs.IndexOf(u"fk_other"), 1);
  // The whole name has to match: "fk" begins both names in the list and still finds neither.
  EXPECT_EQ(defs.Find(u"fk"), nullptr);
  EXPECT_EQ(defs.IndexOf(u"fk"), -1);

  EXPECT_DVE_ERROR(defs.DeleteForeignKeyDef(u"fk_none"), 11396,
                   "Cannot find foreign key 'fk_none' - Native error: 11396");
  defs.DeleteForeignKeyDef(u"fk_bank");
  ASSERT_EQ(defs.Count(), 1);
  EXPECT_EQ(defs.Defs(0)->Name, u"fk_other");
}

TEST(ForeignKeyDefs, AssignCopiesEveryDefinition) {
  TDVEForeignKeyDefs source;
  source.Add(u"fk_a", u"a;b", u"t", fkmtFull, fkaSetNull, fkaCascade);
  TDVEForeignKeyDefs target;
  target.Add(u"stale", u"x", u"y", fkmtDefault, fkaDefault, fkaDefault);
  // The stale key must go, since Assign replaces the content and does not append to it.
  target.Assign(&source);
  source.Defs(0)->Name = u"changed";
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.Defs(0)->Name, u"fk_a");
  EXPECT_EQ(target.Defs(0)->Columns, u"a;b");
  EXPECT_EQ(target.Defs(0)->UpdateAction, fkaCascade);

  TDVEForeignKeyDef notAList;
  EXPECT_THROW(target.Assign(&notAList), platform::EConvertError);
  EXPECT_EQ(target.Count(), 1);
}

}  // namespace
}  // namespace dve
