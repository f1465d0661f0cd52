// The collection items' writes on a copy of the master: reference numbers
// per letter and collection, the new item's number check, look-up rows by
// exact text per collection, the supplier's shared address, the first and
// later stock movements, the modification, the delete, and failing saves
// that leave nothing behind; and the field set of each collection.
#include "app/modules/collections/CompEntrySave.h"
#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/tests/CompRecordsTesting.h"
#include "app/system/AddressLists.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Files.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::testing {
namespace {

using platform::IntToStr;
using platform::Utf16ToUtf8;

// Adds readers that go straight to the tables, so what a save wrote is checked apart from the code
// that wrote it.
struct CompSave : CompRecordsFixture {
  // The field name is joined into the SQL as is. An item that no longer exists gives "(none)" from
  // One.
  std::u16string Field(int32_t id, const std::u16string& field) {
    return One(u"select " + field + u" from hv_comp_hist where hv_comp_hist_id = " + IntToStr(id));
  }
  // Looks up the item's own collection first, because CompMovements needs it, and keeps the order
  // it returns. In the format, nn stands for minutes, so a line reads like "2016-01-05 10:00 5".
  std::vector<std::u16string> Movements(int32_t id) {
    std::vector<std::u16string> out;
    for (const TCompMovement& m : CompMovements(id, Field(id, u"hv_comp_hist_compwinepost")))
      out.push_back(platform::FormatDateTime(u"yyyy-mm-dd hh:nn", m.At, platform::TFormatSettings{}) + u" " +
                    IntToStr(m.Quantity));
    return out;
  }
  // Every count a failed save could change, and the counters' sum.
  std::vector<std::u16string> State() {
    // The greatest city is included because a supplier's address can be overwritten without
    // changing a row count. The failing saves type "Zzz", which sorts after "Paris Cedex 01" and
    // would show up here.
    return Rows(
        u"select (select count(*) from hv_comp_hist), (select count(*) from hv_comp_catg), (select count(*) from "
        u"hv_comp_type), (select count(*) from hv_comp_location), (select count(*) from hv_comp_class), (select "
        u"count(*) from hv_comp_extern), (select count(*) from hv_syst_owner), (select count(*) from hv_comp_move), "
        u"(select sum(hv_comp_reference_numb) from hv_comp_reference), (select sum(hv_comp_hist_number) from "
        u"hv_comp_hist), (select max(hv_comp_extern_city) from hv_comp_extern) from hv_syst_master");
  }
  // Passed to a save as its step callback: it throws at the chosen step and lets the others pass,
  // so a test can break the save at each point in turn.
  static void FailAt(int32_t failing, int32_t step) {
    if (step == failing) throw platform::Exception(u"failed on purpose");
  }
};

TEST_F(CompSave, ReferencesPerLetterAndCollection) {
  dve::TDVETable& counters = *dm->tbhv_comp_reference;
  Exec(u"delete from hv_comp_reference");
  // The rows were deleted through another query, so the open table must be refreshed before the
  // counters are used.
  counters.Refresh();
  // The order of the cases counts, since each call uses up a number. "apple" and "avocado" take A
  // 1 and 2 in wine, while "apple" in comp starts again at 1. Texts that do not begin with a plain
  // letter, here "1", an accented E and "-", share the counter of Z.
  const struct {
    const char16_t *Desc, *Mode, *Reference;
  } cases[] = {
      {u"apple", u"wine", u"A-00000001"}, {u"avocado", u"wine", u"A-00000002"}, {u"apple", u"comp", u"A-00000001"},
      {u"1", u"wine", u"Z-00000001"},     {u"\u00c9", u"wine", u"Z-00000002"},  {u"-", u"wine", u"Z-00000003"},
      {u"lime", u"free", u"L-00000001"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(comp::proc_CalcReference(counters, c.Desc, c.Mode), c.Reference) << Utf16ToUtf8(c.Desc);
  // The stored value is the next number to give out: after A-00000001 and A-00000002 it is 3.
  EXPECT_EQ(One(u"select hv_comp_reference_numb from hv_comp_reference where hv_comp_reference_char = 'A' and "
                u"hv_comp_reference_compwinepost = 'wine'"),
            u"3");
  Exec(
      u"update hv_comp_reference set hv_comp_reference_numb = 99999999 where hv_comp_reference_char = 'L' and "
      u"hv_comp_reference_compwinepost = 'free'");
  counters.Refresh();
  // The number keeps eight digits. With 99999999 stored, the next reference wraps to L-00000000
  // and the one after continues with 1.
  EXPECT_EQ(comp::proc_CalcReference(counters, u"Lemon", u"free"), u"L-00000000");
  EXPECT_EQ(comp::proc_CalcReference(counters, u"Lemon", u"free"), u"L-00000001");
  // An empty description is saved as "-" and numbered under Z.
  const int32_t id = AddItem({.Mode = u"wine"});
  // The direct calls above took Z 1 to 3 in wine, so the save draws the fourth from the same
  // counter.
  EXPECT_EQ(Field(id, u"hv_comp_hist_reference"), u"Z-00000004");
  EXPECT_EQ(Field(id, u"hv_comp_hist_desc"), u"-");
}

TEST_F(CompSave, TheNewItemsNumberIsAWholeNumberAboveZero) {
  // Shown is the text to put back in the field, Value the accepted number or nothing. Blank input
  // is shown as 0 but still refused, " 5 " is trimmed and accepted, and 99999999999 is refused
  // because it exceeds the 32-bit limit of 2147483647.
  const struct {
    const char16_t* Typed;
    const char16_t* Shown;
    std::optional<int32_t> Value;
  } cases[] = {{u"0", u"0", std::nullopt},
               {u"-3", u"-3", std::nullopt},
               {u"2.5", u"2.5", std::nullopt},
               {u"abc", u"abc", std::nullopt},
               {u"", u"0", std::nullopt},
               {u"   ", u"0", std::nullopt},
               {u" 5 ", u"5", 5},
               {u"1000", u"1000", 1000},
               {u"99999999999", u"99999999999", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Typed));
    const TCompNumber n = CheckCompNumber(c.Typed);
    EXPECT_EQ(n.Shown, c.Shown);
    EXPECT_EQ(n.Value, c.Value);
  }
}

TEST_F(CompSave, ANewItemAsLoadedStoresDashesAndZeros) {
  // Just the mode, the description and the number are given, so the values checked below are the
  // ones the save fills in.
  const int32_t id = AddItem({.Mode = u"wine", .Desc = u"Chablis"}, 5);
  for (const char16_t* f : {u"hv_comp_hist_size", u"hv_comp_hist_size2", u"hv_comp_hist_color", u"hv_comp_hist_info"})
    EXPECT_EQ(Field(id, f), u"-") << Utf16ToUtf8(f);
  for (const char16_t* f : {u"hv_comp_hist_value1", u"hv_comp_hist_value2", u"hv_comp_hist_value3"})
    EXPECT_EQ(Field(id, f), u"0") << Utf16ToUtf8(f);
  EXPECT_EQ(Field(id, u"hv_comp_hist_inputtype"), u"Manual");
  EXPECT_EQ(Field(id, u"hv_comp_hist_compwinepost"), u"wine");
  // With no year entered the item gets 1950, the first year that CompYears offers.
  EXPECT_EQ(Field(id, u"hv_comp_hist_year"), u"1950");
  EXPECT_EQ(Field(id, u"hv_comp_hist_number"), u"5");
  // Every look-up of the item is a "-" row of its collection, so the full
  // record finds it.
  const std::optional<TCompRecord> r = ReadCompRecord(id);
  // Stops the test here if the record is missing, because the following lines dereference the
  // optional.
  ASSERT_TRUE(r);
  for (const std::u16string* v : {&r->Category, &r->Type, &r->Location, &r->Class, &r->Supplier, &r->Owner})
    EXPECT_EQ(*v, u"-");
  EXPECT_EQ(r->Mode, u"wine");
  EXPECT_FALSE(r->ImageYn);
  // Its one first movement: the number at the save's moment.
  EXPECT_EQ(Movements(id), (std::vector<std::u16string>{u"2016-01-05 10:00 5"}));
}

TEST_F(CompSave, LookUpsByExactTextPerCollectionOwnersForAll) {
  // The pattern matches both "Red" and "red", so a second row differing just in case is counted.
  // The fixture's Bordeaux has already made the first "Red".
  const std::u16string reds =
      u"select count(*) from hv_comp_catg where hv_comp_catg_compwinepost = 'wine' and hv_comp_catg_desc like '%ed'";
  EXPECT_EQ(One(reds), u"1");
  // The trailing blank is trimmed before the look-up, so the count stays at 1. The lower-case
  // "red" below is a different text and makes a second row.
  const int32_t trailing = AddItem({.Mode = u"wine", .Desc = u"Merlot", .Category = u"Red "});
  EXPECT_EQ(One(reds), u"1");
  EXPECT_EQ(ReadCompRecord(trailing)->Category, u"Red");
  AddItem({.Mode = u"wine", .Desc = u"Syrah", .Category = u"red"});
  EXPECT_EQ(One(reds), u"2");
  // The same text in another collection is that collection's own row.
  AddItem({.Mode = u"comp", .Desc = u"Red cable", .Category = u"Red"});
  // One "Red" from wine and one from comp. The "red" row is not counted, as the comparison is
  // exact.
  EXPECT_EQ(One(u"select count(*) from hv_comp_catg where hv_comp_catg_desc = 'Red'"), u"2");
  // Owners have no collection: one typed in wine is the same row for comp.
  const int64_t owners = Count(u"hv_syst_owner");
  const int32_t a = AddItem({.Mode = u"wine", .Desc = u"Rose", .Owner = u"Bruno"});
  const int32_t b = AddItem({.Mode = u"comp", .Desc = u"Keyboard", .Owner = u"Bruno"});
  // Two items in different collections add a single owner row, and the next line shows both
  // pointing to it.
  EXPECT_EQ(Count(u"hv_syst_owner"), owners + 1);
  EXPECT_EQ(Field(a, u"hv_comp_hist_owner_id"), Field(b, u"hv_comp_hist_owner_id"));
}

TEST_F(CompSave, TheSupplierKeepsOneAddressForAllItsItems) {
  const std::optional<TCompSupplier> found = FindCompSupplier(u"Vins Martin", u"wine");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->City, u"Paris Cedex 01");
  EXPECT_EQ(found->Country, u"FR - France");
  EXPECT_EQ(found->Web, u"https://vins-martin.example/");
  // Three near misses: the start of the name, another letter case, and the right name in another
  // collection. Each must find nothing, or an item would take over a different supplier's address.
  EXPECT_FALSE(FindCompSupplier(u"Vins", u"wine"));
  EXPECT_FALSE(FindCompSupplier(u"vins martin", u"wine"));
  EXPECT_FALSE(FindCompSupplier(u"Vins Martin", u"comp"));
  // A second item of the supplier with another city moves the first too.
  const int32_t second = AddItem({.Mode = u"wine",
                                  .Desc = u"Chinon",
                                  .Supplier = u"Vins Martin",
                                  .Address1 = u"3 quai Est",
                                  .ZipCode = u"69002",
                                  .City = u"Lyon",
                                  .Country = u"FR - France",
                                  .Web = u" www.vins-martin.example "});
  // The total equals one plus the rows with other names, so exactly one row holds this supplier
  // even after the second item.
  EXPECT_EQ(Count(u"hv_comp_extern"),
            1 + platform::StrToInt64(One(u"select count(*) from hv_comp_extern where hv_comp_extern_desc <> "
                                         u"'Vins Martin'")));
  for (int32_t id : {Bordeaux, second}) {
    const std::optional<TCompRecord> r = ReadCompRecord(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->City, u"Lyon");
    EXPECT_EQ(r->Address1, u"3 quai Est");
    // No second address line was given, and a new item's save stores "-" for it. The modification
    // below behaves differently and stores an empty line as empty.
    EXPECT_EQ(r->Address2, u"-");
    // The web site as typed, blanks and all.
    EXPECT_EQ(r->SupplierWeb, u" www.vins-martin.example ");
  }
  // The modify form's address lines are stored as typed, empty ones too.
  TCompEntry e{.Mode = u"wine", .Desc = u"Bordeaux", .Supplier = u"Vins Martin", .City = u"Lyon", .Saved = CompToday()};
  CompSaveChanges(*window, e, {.Id = Bordeaux, .Reference = Field(Bordeaux, u"hv_comp_hist_reference"), .Number = 6},
                  {});
  // Read through the second item although the first was modified, which proves that both use one
  // address row. The empty web site becomes "-", unlike the empty address line.
  EXPECT_EQ(ReadCompRecord(second)->Address1, u"");
  EXPECT_EQ(ReadCompRecord(second)->SupplierWeb, u"-");
}

TEST_F(CompSave, TheModificationKeepsNumberReferenceAndAnOutOfListYear) {
  // The number is set straight in the table, without a movement, so 7 can be told apart from the 1
  // the item was added with.
  Exec(u"update hv_comp_hist set hv_comp_hist_number = 7 where hv_comp_hist_id = " + IntToStr(Mouse));
  const std::u16string ref = Field(Mouse, u"hv_comp_hist_reference");
  // The values are chosen for their edges: blanks around the description to be trimmed, a year
  // outside 1950 to 2025, a blank value that becomes "0", a file path with a capital ending and an
  // ampersand, and a save date one day later.
  TCompEntry e{.Mode = u"comp",
               .Desc = u" Mouse 2 ",
               .Category = u"Input",
               .Year = u"1890",
               .Value1 = u" ",
               .LinkedFile = u"/home/Anna/Docs/Mouse & Co.PDF",
               .Saved = CompToday() + 1};
  // The form's stored number is the one loaded; movements change it.
  CompSaveChanges(*window, e, {.Id = Mouse, .Reference = ref, .Number = 7}, {});
  const std::optional<TCompRecord> r = ReadCompRecord(Mouse);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Desc, u"Mouse 2");
  EXPECT_EQ(r->Reference, ref);
  EXPECT_EQ(r->Number, 7);
  EXPECT_EQ(r->Year, u"1890");
  EXPECT_EQ(r->Value1, u"0");
  EXPECT_EQ(r->Category, u"Input");
  EXPECT_EQ(r->LinkedFile, u"/home/Anna/Docs/Mouse & Co.PDF");
  // Adding 1 to a TDateTime moves it one day on. The modification's own date replaces the first
  // one.
  EXPECT_EQ(r->Registered, CompToday() + 1);
  // Still the one movement from the item's creation: a modification passes the number through and
  // records no stock change.
  EXPECT_EQ(Movements(Mouse).size(), 1u);
}

TEST_F(CompSave, ThePictureGoesIntoTheContainerAndIsRewrittenOnlyWhenChanged) {
  const std::u16string ref = Field(Laptop, u"hv_comp_hist_reference");
  EXPECT_EQ(ref, u"L-00000001");
  const std::u16string path = PicturePath(u"comp", ref);
  // The last 20 characters are the folder separator and the file name, made of the mode, an
  // underscore, the reference in lower case and ".jpg".
  EXPECT_EQ(path.substr(path.size() - 20), u"/comp_l-00000001.jpg");
  EXPECT_TRUE(window->cfs_file_exist(path));
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_image_yn"), u"True");
  TCompEntry e{.Mode = u"comp", .Desc = u"Laptop X1", .Category = u"Computers", .Saved = CompToday()};
  // Passed through without a picture to write: the stored one stays.
  CompSaveChanges(*window, e, {.Id = Laptop, .Reference = ref, .Number = 1000}, {.Present = true});
  EXPECT_TRUE(window->cfs_file_exist(path));
  // Rewrite is what makes the save ask for new bytes; with Present alone, as in the call before,
  // the stored picture is kept.
  CompSaveChanges(*window, e, {.Id = Laptop, .Reference = ref, .Number = 1000},
                  {.Present = true, .Rewrite = true, .Jpeg = [] { return CompJpeg(90, 60); }});
  EXPECT_TRUE(window->cfs_file_exist(path));
  // The picture exists as an entry of the container, with no separate file left at the same path.
  EXPECT_FALSE(platform::FileExists(Utf16ToUtf8(path)));
  // Present set to false removes the stored picture and clears the flag in the same save.
  CompSaveChanges(*window, e, {.Id = Laptop, .Reference = ref, .Number = 1000}, {.Present = false});
  EXPECT_FALSE(window->cfs_file_exist(path));
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_image_yn"), u"False");
}

TEST_F(CompSave, AFailingPictureRewriteKeepsTheOldPicture) {
  const std::u16string ref = Field(Laptop, u"hv_comp_hist_reference");
  const std::u16string path = PicturePath(u"comp", ref);
  vcl::TImage before(nullptr);
  // Reading the picture first shows that it was readable, so the same read after the failed save
  // means something.
  ASSERT_TRUE(window->cfs_file_read(path, before));
  // The description differs from the stored one, so a row written before the picture failed would
  // be noticed.
  TCompEntry e{.Mode = u"comp", .Desc = u"Laptop X2", .Category = u"Computers", .Saved = CompToday()};
  // Bytes that are no JPEG: the shrinking refuses them.
  EXPECT_ANY_THROW(
      CompSaveChanges(*window, e, {.Id = Laptop, .Reference = ref, .Number = 1000},
                      {.Present = true, .Rewrite = true, .Jpeg = [] { return std::string("not a picture"); }}));
  // The picture error must undo the row as well: the old description, the flag and the old picture
  // all stay together.
  EXPECT_EQ(ReadCompRecord(Laptop)->Desc, u"Laptop X1");
  EXPECT_EQ(Field(Laptop, u"hv_comp_hist_image_yn"), u"True");
  vcl::TImage after(nullptr);
  EXPECT_TRUE(window->cfs_file_read(path, after));
}

TEST_F(CompSave, AFailingNewSaveLeavesNothingBehind) {
  const std::vector<std::u16string> before = State();
  // Each look-up text is new, so each would leave an extra row behind if its step were not undone.
  // The supplier exists already and would be changed through its city instead.
  TCompEntry e{.Mode = u"wine",
               .Desc = u"Lost",
               .Category = u"New C",
               .Type = u"New T",
               .Location = u"New L",
               .Class = u"New K",
               .Owner = u"New O",
               .Supplier = u"Vins Martin",
               .City = u"Zzz",
               .Saved = CompToday()};
  // 1-6 look-ups and supplier, 7 the counter, 8 the item, 9 the web site,
  // 10 the picture, 11 the movement.
  for (int32_t failing = 1; failing <= 11; ++failing) {
    // Adds the step number to a failure message, since all rounds run through the same lines.
    SCOPED_TRACE(failing);
    EXPECT_THROW(CompSaveNew(*window, e, 3, {.Present = true, .Jpeg = [] { return CompJpeg(10, 10); }},
                             [failing](int32_t step) { FailAt(failing, step); }),
                 platform::Exception);
    // The same snapshot serves all eleven rounds, so anything one round leaves behind makes the
    // following ones fail too.
    EXPECT_EQ(State(), before);
    // The item would be the first under L in wine, so this is the path its picture would take. The
    // counter is rolled back each time, which is why the successful save at the end still gets
    // L-00000001.
    EXPECT_FALSE(window->cfs_file_exist(PicturePath(u"wine", u"L-00000001")));
    EXPECT_FALSE(platform::FileExists(Utf16ToUtf8(PicturePath(u"wine", u"L-00000001"))));
  }
  // The tables still work after the rollbacks.
  EXPECT_EQ(CompSaveNew(*window, e, 3, {}).Reference, u"L-00000001");
}

TEST_F(CompSave, AFailingModificationLeavesNothingBehind) {
  const std::vector<std::u16string> before = State();
  const std::u16string ref = Field(Bordeaux, u"hv_comp_hist_reference");
  // New category and owner texts would add rows, and the city would change the supplier's shared
  // address, so State can see these writes if they are not undone.
  TCompEntry e{.Mode = u"wine",
               .Desc = u"Changed",
               .Category = u"New C",
               .Owner = u"New O",
               .Supplier = u"Vins Martin",
               .City = u"Zzz",
               .Saved = CompToday()};
  for (int32_t failing = 1; failing <= 9; ++failing) {
    SCOPED_TRACE(failing);
    EXPECT_THROW(CompSaveChanges(*window, e, {.Id = Bordeaux, .Reference = ref, .Number = 6}, {},
                                 [failing](int32_t step) { FailAt(failing, step); }),
                 platform::Exception);
    EXPECT_EQ(State(), before);
    // State holds counts, sums and the greatest city but no descriptions, so the item's own text
    // is checked separately.
    EXPECT_EQ(ReadCompRecord(Bordeaux)->Desc, u"Bordeaux");
  }
}

TEST_F(CompSave, MovementsChangeTheNumberTogetherWithTheirRow) {
  const int32_t id = AddItem({.Mode = u"free", .Desc = u"Quartz"}, 2);
  // The save returns the item's reference. The stock may go below zero: 2 less 3 gives -1, and
  // adding 4 then gives 3.
  EXPECT_EQ(CompSaveMovement(id, u"free", -3, CompToday()), Field(id, u"hv_comp_hist_reference"));
  EXPECT_EQ(Field(id, u"hv_comp_hist_number"), u"-1");
  CompSaveMovement(id, u"free", 4, CompToday() + 1);
  EXPECT_EQ(Field(id, u"hv_comp_hist_number"), u"3");
  // Newest first; only the collection's own rows.
  EXPECT_EQ(Movements(id),
            (std::vector<std::u16string>{u"2016-01-06 10:00 4", u"2016-01-05 10:00 -3", u"2016-01-05 10:00 2"}));
  EXPECT_TRUE(CompMovements(id, u"comp").empty());
  const std::vector<std::u16string> before = State();
  // The movement's row and the item's number must change together. State contains both the row
  // count and the sum of the numbers, so a change to just one of them is seen whichever step
  // fails.
  for (int32_t failing : {1, 2}) {
    EXPECT_THROW(CompSaveMovement(id, u"free", 9, CompToday(), [failing](int32_t step) { FailAt(failing, step); }),
                 platform::Exception);
    EXPECT_EQ(State(), before);
  }
}

TEST_F(CompSave, TheDeleteTakesRowsMovementsAndPictureButLeavesTheRating) {
  const std::u16string ref = Field(Laptop, u"hv_comp_hist_reference");
  const std::u16string path = PicturePath(u"comp", ref);
  // A second movement besides the first one, so the delete has more than one row to take.
  CompSaveMovement(Laptop, u"comp", -1, CompToday());
  Exec(u"insert into hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) values ('comp', " +
       IntToStr(Laptop) + u", 4)");
  // A leftover loose copy goes as well.
  ASSERT_TRUE(platform::WriteFileAtomically(Utf16ToUtf8(path), "x", 0600));
  CompDelete(*window, Laptop, path);
  EXPECT_EQ(One(u"select count(*) from hv_comp_hist where hv_comp_hist_id = " + IntToStr(Laptop)), u"0");
  EXPECT_EQ(One(u"select count(*) from hv_comp_move where hv_comp_move_hist_id = " + IntToStr(Laptop)), u"0");
  EXPECT_FALSE(window->cfs_file_exist(path));
  EXPECT_FALSE(platform::FileExists(Utf16ToUtf8(path)));
  // The rating is tied to the item by its id alone and stays in its table after the item is gone.
  EXPECT_EQ(One(u"select count(*) from hv_syst_like where hv_syst_like_link = 'comp'"), u"1");
  // The others stay.
  EXPECT_TRUE(ReadCompRecord(Mouse));
  EXPECT_EQ(Movements(Mouse).size(), 1u);
}

TEST_F(CompSave, AMissingPictureFlagIsCleared) {
  // The laptop was added with a picture, so its flag starts as True and the False below comes from
  // this call.
  CompClearPictureFlag(Laptop);
  EXPECT_FALSE(ReadCompRecord(Laptop)->ImageYn);
}

// These rules need no database, so they run as plain tests without the fixture.
TEST(CompFieldSetRules, EachCollectionsFieldSet) {
  // Post stands apart with narrower size and info fields and the second fields shown. The free
  // collection shares its fields and title with comp but has its own help number, 83.
  const struct {
    const char16_t* Mode;
    int32_t SizeTag, SizeWidth;
    bool Second;
    int32_t Value1Tag, InfoWidth, Help, Title;
  } cases[] = {
      {u"post", 20, 95, true, 20, 200, 82, 30},
      {u"wine", 10, 200, false, 10, 425, 81, 20},
      {u"comp", 10, 200, false, 10, 425, 80, 10},
      {u"free", 10, 200, false, 10, 425, 83, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Mode));
    const TCompFieldSet f = CompFieldSet(c.Mode);
    EXPECT_EQ(f.SizeTag, c.SizeTag);
    EXPECT_EQ(f.SizeWidth, c.SizeWidth);
    EXPECT_EQ(f.SecondFields, c.Second);
    EXPECT_EQ(f.Value1Tag, c.Value1Tag);
    EXPECT_EQ(f.InfoWidth, c.InfoWidth);
    EXPECT_EQ(CompHelpNumber(c.Mode), c.Help);
    EXPECT_EQ(CompTitleTag(c.Mode, false), c.Title);
    // The second argument picks the tag right after the first, so wine gives 20 and 21.
    EXPECT_EQ(CompTitleTag(c.Mode, true), c.Title + 1);
  }
}

TEST(CompFieldSetRules, YearsLayoutsAndLists) {
  const std::vector<std::u16string> years = CompYears();
  // 1950 to 2025 with both ends counted makes 76 years.
  ASSERT_EQ(years.size(), 76u);
  EXPECT_EQ(years.front(), u"1950");
  EXPECT_EQ(years.back(), u"2025");
  // A year already in the list is not added again. One outside it is put where it sorts, 1890 at
  // the front and 2031 at the end, so an old item's year can still be shown.
  EXPECT_EQ(CompYears(u"2016"), years);
  const std::vector<std::u16string> old = CompYears(u"1890");
  ASSERT_EQ(old.size(), 77u);
  EXPECT_EQ(old.front(), u"1890");
  EXPECT_EQ(CompYears(u"2031").back(), u"2031");
  // The current year is offered for a new item while the list contains it; 2030 and 1949 lie
  // outside and fall back to 1950.
  EXPECT_EQ(CompNewYear(2016), u"2016");
  EXPECT_EQ(CompNewYear(2030), u"1950");
  EXPECT_EQ(CompNewYear(1949), u"1950");
  // Indexed by the argument: 0 and 1 give column 3, 2 gives column 1 and 3 gives column 5. An
  // argument of 4 or below zero gives no column, so callers must handle an empty result.
  const std::optional<int32_t> columns[] = {3, 3, 1, 5, std::nullopt};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(CompYearColumn(i), columns[i]) << i;
  EXPECT_EQ(CompYearColumn(-1), std::nullopt);
  ASSERT_EQ(StateList().size(), 73u);
  EXPECT_EQ(StateList().front(), u"-");
  EXPECT_EQ(StateList().back(), u"YT");
  ASSERT_EQ(CountryList().size(), 244u);
  EXPECT_EQ(CountryList().front(), u"AD - Andorra");
  // A single ampersand in a caption marks a shortcut key, so it is doubled for display and halved
  // again on the way back. Both directions trim the outer blanks, so these are not restored.
  EXPECT_EQ(CaptionText(u" Tom & Jerry "), u"Tom && Jerry");
  EXPECT_EQ(FromCaptionText(u"Tom && Jerry "), u"Tom & Jerry");
}

}  // namespace
}  // namespace dovra::testing
