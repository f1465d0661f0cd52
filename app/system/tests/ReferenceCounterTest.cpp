// Reference numbers from the modules' counter tables, with and without a
// mode column: the letter rule, the first number of a letter, the wrap
// after 99999999, and modes that count apart.
#include "app/system/ReferenceCounter.h"

#include "app/system/tests/RecordTables.h"
#include "platform/db/DBError.h"

namespace dovra::testing {
namespace {

// Without a Mode column there is one counter row for each letter.
constexpr TCounterColumns kPeople{.Letter = u"hv_peop_reference_char", .Number = u"hv_peop_reference_numb"};
// With a Mode column a row belongs to a letter and a mode together, so one letter can have several
// rows.
constexpr TCounterColumns kDocuments{.Letter = u"hv_docs_reference_char",
                                     .Number = u"hv_docs_reference_numb",
                                     .Mode = u"hv_docs_reference_docspass_info"};

// Only A to Z count as letters, after upper-casing. The text is not trimmed, so " a" gives Z. The
// characters @ and [ are the direct neighbours of A and Z in ASCII and catch a range that is off
// by one, and accented or Greek letters fall to Z as well.
TEST(ReferenceCounter, TheLetterIsTheFirstCharacterUpperCasedOrZ) {
  const struct {
    const char16_t* Text;
    char16_t Letter;
  } cases[] = {
      {u"a", u'A'},      {u"tax", u'T'},    {u"Zebra", u'Z'},  {u"M", u'M'},      {u"", u'Z'},
      {u" a", u'Z'},     {u"-", u'Z'},      {u"1984", u'Z'},   {u"@", u'Z'},      {u"[", u'Z'},
      {u"\u00e9", u'Z'}, {u"\u00c9", u'Z'}, {u"\u00df", u'Z'}, {u"\u03b1", u'Z'},
  };
  for (const auto& c : cases) EXPECT_EQ(ReferenceLetter(c.Text), c.Letter) << Utf8(c.Text);
}

// Numbers are padded with zeros to eight digits, which is why 99999999 is the largest value the
// form can hold.
TEST(ReferenceCounter, TheTextHasEightDigits) {
  EXPECT_EQ(ReferenceText(u'A', 1), u"A-00000001");
  EXPECT_EQ(ReferenceText(u'Z', 0), u"Z-00000000");
  EXPECT_EQ(ReferenceText(u'P', 99999998), u"P-99999998");
  EXPECT_EQ(ReferenceText(u'B', 12345678), u"B-12345678");
}

using ReferenceCounterTable = RecordTablesFixture;

// The counter row of the letter (and mode): its number, -1 without one.
int32_t Counter(dve::TDVETable& t, const TCounterColumns& c, char16_t letter, const std::u16string& mode = {}) {
  // The scan moves the table's cursor and leaves it on the row it found. The mode is compared only
  // when the columns name one.
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(c.Letter)->AsString() == std::u16string(1, letter) &&
        (!c.Mode || t.FieldByName(c.Mode)->AsString() == mode))
      return t.FieldByName(c.Number)->AsInteger();
  return -1;
}

// Writes a stored number directly, so a test can start near the wrap without counting up to it.
// The row must already exist.
void SetCounter(dve::TDVETable& t, const TCounterColumns& c, char16_t letter, int32_t n,
                const std::u16string& mode = {}) {
  for (t.First(); !t.Eof(); t.Next())
    if (t.FieldByName(c.Letter)->AsString() == std::u16string(1, letter) &&
        (!c.Mode || t.FieldByName(c.Mode)->AsString() == mode)) {
      t.Edit();
      t.FieldByName(c.Number)->SetAsInteger(n);
      t.Post();
      return;
    }
  // FAIL returns from this helper only; the calling test goes on, with the failure recorded.
  FAIL() << "no counter row";
}

TEST_F(ReferenceCounterTable, ALetterStartsAtOneAndCountsOnItsOwn) {
  dve::TDVETable& t = Empty(u"hv_peop_reference");
  EXPECT_EQ(NextReference(t, kPeople, u"miller"), u"M-00000001");
  // The row holds the next number to give, not the last one given: after M-00000001 it stands at
  // 2.
  EXPECT_EQ(Counter(t, kPeople, u'M'), 2);
  EXPECT_EQ(t.FieldByName(kPeople.Letter)->AsString(), u"M");  // left on the letter's row
  EXPECT_EQ(NextReference(t, kPeople, u"Meyer"), u"M-00000002");
  EXPECT_EQ(NextReference(t, kPeople, u"Adams"), u"A-00000001");
  EXPECT_EQ(NextReference(t, kPeople, u""), u"Z-00000001");
  // The O with an umlaut is outside A to Z, so this name shares the Z row with the empty name and
  // gets its second number.
  EXPECT_EQ(NextReference(t, kPeople, u"\u00d6zt\u00fcrk"), u"Z-00000002");
  // One row each for M, A and Z; further names under a known letter add none.
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(ReferenceCounterTable, TheLastNumberIsNeverHandedOut) {
  dve::TDVETable& t = Empty(u"hv_peop_reference");
  // Makes the T row that SetCounter needs to find.
  NextReference(t, kPeople, u"T");
  const struct {
    int32_t Stored;
    const char16_t* Given;
    int32_t After;
  } cases[] = {
      {99999998, u"T-99999998", 99999999},
      {99999999, u"T-00000000", 1},
      {0, u"T-00000000", 1},
      {1, u"T-00000001", 2},
  };
  // A stored 99999999 is never given out: it counts as 0, so the caller gets T-00000000 and the
  // row moves on to 1. A stored 0 behaves the same, while 99999998 is still given and leaves
  // 99999999 behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    SetCounter(t, kPeople, u'T', c.Stored);
    EXPECT_EQ(NextReference(t, kPeople, u"t"), c.Given);
    EXPECT_EQ(Counter(t, kPeople, u'T'), c.After);
  }
  // The wrap in sequence: 99999998, then 0, then 1.
  SetCounter(t, kPeople, u'T', 99999998);
  EXPECT_EQ(NextReference(t, kPeople, u"T"), u"T-99999998");
  EXPECT_EQ(NextReference(t, kPeople, u"T"), u"T-00000000");
  EXPECT_EQ(NextReference(t, kPeople, u"T"), u"T-00000001");
}

TEST_F(ReferenceCounterTable, ModesCountApartUnderOneLetter) {
  dve::TDVETable& t = Empty(u"hv_docs_reference");
  EXPECT_EQ(NextReference(t, kDocuments, u"Bank", u"D"), u"B-00000001");
  EXPECT_EQ(NextReference(t, kDocuments, u"Bank", u"D"), u"B-00000002");
  // The same letter under a new mode starts again at 1, in a row of its own.
  EXPECT_EQ(NextReference(t, kDocuments, u"bank", u"Q"), u"B-00000001");
  EXPECT_EQ(Counter(t, kDocuments, u'B', u"D"), 3);
  EXPECT_EQ(Counter(t, kDocuments, u'B', u"Q"), 2);
  EXPECT_EQ(t.RecordCount(), 2);
  // The new row carries its mode.
  ASSERT_TRUE(t.Locate(u"hv_docs_reference_docspass_info", platform::Variant(std::u16string(u"Q")), {}));
  EXPECT_EQ(t.FieldByName(kDocuments.Letter)->AsString(), u"B");
  // The wrap of one mode leaves the other alone.
  SetCounter(t, kDocuments, u'B', 99999999, u"Q");
  EXPECT_EQ(NextReference(t, kDocuments, u"B", u"Q"), u"B-00000000");
  // D had given 1 and 2 and stood at 3, so the wrap of Q has not touched it.
  EXPECT_EQ(NextReference(t, kDocuments, u"B", u"D"), u"B-00000003");
}

TEST_F(ReferenceCounterTable, AFailingPostReachesTheCaller) {
  dve::TDVETable& t = Empty(u"hv_peop_reference");
  // A refused post stands for a counter that could not be saved. The error has to come through,
  // because a number returned without its row being stored would be given out again.
  t.BeforePost = [](platform::TDataSet*) { throw platform::EDatabaseError(u"refused"); };
  EXPECT_THROW(NextReference(t, kPeople, u"A"), platform::EDatabaseError);
}

}  // namespace
}  // namespace dovra::testing
