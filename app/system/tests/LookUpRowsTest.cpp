// Look-up rows found by their exact text or made: the stored text's
// trimming and "-", case that counts, blanks that do not, and a mode
// column that keeps two lists apart in one table.
#include "app/system/LookUpRows.h"

#include "app/system/tests/RecordTables.h"

namespace dovra::testing {
namespace {

// With a mode column named, a row is found by text and mode together. The owner table's look-ups
// below pass no mode.
constexpr TLookUpColumns kCategories{
    .Desc = u"hv_docs_catg_desc", .Id = u"hv_docs_catg_id", .Mode = u"hv_docs_catg_docspass_info"};

// Tabs and line ends are trimmed like blanks, but blanks inside the text stay: "a  b" keeps both.
// The result is not empty for empty input, so nothing typed and a typed "-" are stored alike.
TEST(LookUpRows, AStoredTextIsTrimmedAndADashWhenEmpty) {
  const struct {
    const char16_t *Typed, *Stored;
  } cases[] = {
      {u"Health", u"Health"}, {u"  Health ", u"Health"}, {u"", u"-"},
      {u"   ", u"-"},         {u"\t\r\n", u"-"},         {u"-", u"-"},
      {u" - ", u"-"},         {u"a  b", u"a  b"},        {u"\u00e9t\u00e9 ", u"\u00e9t\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(StoredText(c.Typed), c.Stored) << Utf8(c.Typed);
}

using LookUpTable = RecordTablesFixture;

TEST_F(LookUpTable, AnExactTextFindsItsRowAndANewOneIsMadeOnce) {
  dve::TDVETable& t = Empty(u"hv_syst_owner");
  const int32_t anna = LookUpOrMake(t, kOwnerColumns, u"Anna");
  EXPECT_EQ(t.RecordCount(), 1);
  // Just the "Anna" row exists when the loop starts. The first two cases find it, the other four
  // each make a row, which gives 1 + 4 = 5.
  const struct {
    const char16_t* Typed;
    bool SameAsAnna;
  } cases[] = {
      {u"Anna", true}, {u"  Anna  ", true}, {u"anna", false}, {u"ANNA", false}, {u"Ann", false}, {u"Anna.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Typed));
    EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, c.Typed) == anna, c.SameAsAnna);
  }
  // "anna", "ANNA", "Ann" and "Anna." made once each, and found again.
  EXPECT_EQ(t.RecordCount(), 5);
  // The count must stay at 5: a text made in the loop is now found, not made again.
  const int32_t lower = LookUpOrMake(t, kOwnerColumns, u"anna");
  EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, u"anna"), lower);
  EXPECT_EQ(t.RecordCount(), 5);
}

// Empty, blank and "-" all lead to one id, and the row count of 1 proves that no second dash row
// was made.
TEST_F(LookUpTable, NothingTypedIsTheDashRow) {
  dve::TDVETable& t = Empty(u"hv_syst_owner");
  const int32_t dash = LookUpOrMake(t, kOwnerColumns, u"");
  ASSERT_TRUE(t.Locate(u"hv_syst_owner_id", platform::Variant(dash), {}));
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"-");
  EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, u"   "), dash);
  EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, u"-"), dash);
  EXPECT_EQ(t.RecordCount(), 1);
}

TEST_F(LookUpTable, AStoredDescriptionWithBlanksIsNotFound) {
  dve::TDVETable& t = Empty(u"hv_syst_owner");
  t.Append();
  // The blanks are written straight to the field, past the trimming a look-up applies.
  t.FieldByName(u"hv_syst_owner_desc")->SetAsString(u" Ben ");
  t.Post();
  // The look-up trims what is typed to "Ben" and compares that with the stored " Ben " as it
  // stands. They differ, so a second row is made, and it holds the trimmed text.
  const int32_t ben = LookUpOrMake(t, kOwnerColumns, u" Ben ");
  ASSERT_TRUE(t.Locate(u"hv_syst_owner_id", platform::Variant(ben), {}));
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), u"Ben");
  EXPECT_EQ(t.RecordCount(), 2);
}

// Text and mode together make the key, so "Bank" and "-" each exist once under "D" and once under
// "Q": four rows. A row that is made must store its mode too, or the next look-up would miss it.
TEST_F(LookUpTable, AModeColumnKeepsTwoListsApart) {
  dve::TDVETable& t = Empty(u"hv_docs_catg");
  const int32_t bankD = LookUpOrMake(t, kCategories, u"Bank", u"D");
  const int32_t bankQ = LookUpOrMake(t, kCategories, u" Bank", u"Q");
  EXPECT_NE(bankD, bankQ);
  EXPECT_EQ(LookUpOrMake(t, kCategories, u"Bank ", u"D"), bankD);
  EXPECT_EQ(LookUpOrMake(t, kCategories, u"Bank", u"Q"), bankQ);
  const int32_t dashD = LookUpOrMake(t, kCategories, u"", u"D");
  const int32_t dashQ = LookUpOrMake(t, kCategories, u"-", u"Q");
  EXPECT_NE(dashD, dashQ);
  EXPECT_EQ(t.RecordCount(), 4);
  ASSERT_TRUE(t.Locate(u"hv_docs_catg_id", platform::Variant(bankQ), {}));
  EXPECT_EQ(t.FieldByName(u"hv_docs_catg_docspass_info")->AsString(), u"Q");
  EXPECT_EQ(t.FieldByName(u"hv_docs_catg_desc")->AsString(), u"Bank");
}

TEST_F(LookUpTable, ATextLongerThanItsColumnFindsTheRowMadeForIt) {
  // The column holds 100 characters: the row made keeps the first 100, and
  // the same text names it again instead of row 1 or a new row each time.
  dve::TDVETable& t = Empty(u"hv_syst_owner");
  const int32_t anna = LookUpOrMake(t, kOwnerColumns, u"Anna");
  // 102 characters, of which the first 100 are all "x": once cut, the text equals the
  // 100-character one looked up below.
  const std::u16string longer = std::u16string(100, u'x') + u"yz";
  const int32_t made = LookUpOrMake(t, kOwnerColumns, longer);
  EXPECT_NE(made, anna);
  EXPECT_NE(made, 1);
  EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, longer), made);
  // The text already at the column's length leads to the same row, so the cut is made before the
  // search and not just when storing.
  EXPECT_EQ(LookUpOrMake(t, kOwnerColumns, std::u16string(100, u'x')), made);
  ASSERT_TRUE(t.Locate(u"hv_syst_owner_id", platform::Variant(made), {}));
  EXPECT_EQ(t.FieldByName(u"hv_syst_owner_desc")->AsString(), std::u16string(100, u'x'));
  // One row for "Anna" and one for the three long look-ups.
  EXPECT_EQ(t.RecordCount(), 2);
}

}  // namespace
}  // namespace dovra::testing
