// The renaming of look-up values fm1085 over a copy of the master with rows
// put in: for every case, what the value list offers and which rows the
// rename changes; the owner, the lender, the document kinds and the doctor
// with their holders; a text already listed, a text that looks like SQL,
// a failing update, an empty choice, and the question at the close.
#include "app/shell/RenameCases.h"
#include "app/shell/hv1085.h"
#include "app/shell/hv1090.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
constexpr const char* kTest = "RenameTest";

// Takes whatever follows FROM, a WHERE clause included. COUNT gives one row even for an empty
// table, so at(0) has a row to read.
int32_t Count(const std::u16string& from) {
  return platform::StrToInt(SelectRows(u"SELECT COUNT(*) FROM " + from).at(0));
}

// Each test fills tables by SQL, works the form through its own handlers with Choose and Save, and
// reads the tables back. What the form causes outside the database is caught in two lists: calls
// for the hooks of the main window, shown for the message boxes. Both lists grow during a test, so
// an expected list covers everything since the start or the last clear.
class RenameTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    forms.MessageWindow();
    window->proc_Dovra_SystemLanguage(1000, u"EN");
    window->vgb_validate_clicks = true;
    rename = std::make_unique<Tfm1085>(nullptr);
    vcl::Make<vcl::TPanel>(u"asp_10015b", window.get(),
                           {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
    // The pictures' big button names its module.
    vcl::Make<vcl::TPanel>(u"asp_10018b", window.get(),
                           {.Caption = u"Pictures", .TextRole = vcl::trFixed, .Visible = false});
    // These hooks write a line instead of doing work, which lets a test check that the follow-ups
    // of a rename run, how often and in which order.
    window->Medc_Fill_Usage_Table = [this](platform::TObject*) { calls.push_back(u"Medc_Fill_Usage_Table"); };
    window->background_export_details = [this](const std::u16string& kind, const std::u16string& lang,
                                               const std::u16string& running) {
      calls.push_back(u"export " + kind + u"," + lang + u"," + running);
    };
    window->BAAS_Update_Cloud_All = [this](const std::u16string& what) { calls.push_back(u"cloud " + what); };
  }
  void TearDown() override {
    // The fixture's members live on until after TearDown, so the form is released by hand here,
    // while the services it was made with still stand.
    rename.reset();
    ServicesFixture::TearDown();
  }
  // The next message box: its code kept, answered with the button.
  void Answer(const char16_t* button) {
    // A box is modal and holds up the call that opens it, so its answer has to be registered
    // before the click that leads to it. Two answers in a row serve two boxes in that order.
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      shown.push_back(platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(u"lb_form2_caption")).Caption()));
      Testing::Click(f, button);
    });
  }
  // The choice of a case as the user makes it, on the reset form.
  void Choose(int32_t key, const std::u16string& value) {
    // The key is the module times 100 plus the kind: 307 is module 3 and kind 7. Entry 0 of the
    // lists is "...", so the numbers serve directly as indexes. The change handlers are called by
    // hand after each index, module and kind first, because the values offered depend on both.
    Reset();
    rename->cx_viewtype->SetItemIndex(key / 100);
    rename->cx_viewtypeChange(rename.get());
    rename->cx_datatype->SetItemIndex(key % 100);
    rename->cx_datatypeChange(rename.get());
    const int32_t at = rename->cx_fieldtype->Items().IndexOf(value);
    // Both -1 for a missing value and 0 for "..." fail here. A fatal assertion leaves only this
    // helper, which has to return void for it; the calling test goes on.
    ASSERT_GT(at, 0) << Utf8(value) << " listed for " << key;
    rename->cx_fieldtype->SetItemIndex(at);
    rename->cx_fieldtypeChange(rename.get());
  }
  // The leading "..." is part of the result, so a list with nothing to rename has one entry, not
  // none.
  std::vector<std::u16string> Listed() {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < rename->cx_fieldtype->Items().Count(); ++i)
      out.push_back(rename->cx_fieldtype->Items().Strings(i));
    return out;
  }
  // Brings the form back to its state at an activation without showing it, so that no choice or
  // typed text of an earlier step carries over into the next.
  void Reset() {
    rename->ResetAtActivation();
    rename->AdvMetroFormActivate(rename.get());
  }
  // Types the text and saves, answering Yes and then OK.
  void Save(const std::u16string& text) {
    // Both answers are registered before the click because the handler runs through the question
    // and the closing message before it returns. Tests whose save stops earlier call bt_savexClick
    // themselves and register only the answers they need.
    rename->ed_newdata->SetText(text);
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    rename->bt_savexClick(rename.get());
  }

  // Members are destroyed from the last to the first, so the folder outlasts the data module that
  // works on the copy inside it.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm1085> rename;
  std::vector<std::u16string> calls, shown;
};

// The filter of a column as (column, value of the case, value of another
// row), or nothing.
struct TFilterRows {
  // Same and Other are SQL literals with their quotes, ready to be joined into a statement.
  std::u16string Column, Same, Other;
};
// Handles three kinds of filter. With the mode disc, "kind = :mode" gives 'disc' and 'X'; "kind =
// 'a'" gives 'a' and 'X'; "kind = 1" gives 1 and 9, unquoted for a number column. The case's own
// value must therefore not be 'X' or 9.
std::optional<TFilterRows> FilterRows(const TRenameColumn& c, const std::u16string& mode) {
  if (c.Filter.empty()) return std::nullopt;
  // A filter has to be one comparison with a blank on each side of the equals sign; the 3 skips
  // exactly those three characters.
  const size_t eq = c.Filter.find(u" = ");
  const std::u16string column = c.Filter.substr(0, eq), value = c.Filter.substr(eq + 3);
  if (value == u":mode") return TFilterRows{column, u"'" + mode + u"'", u"'X'"};
  if (value.front() == u'\'') return TFilterRows{column, value, u"'X'"};
  return TFilterRows{column, value, u"9"};
}

// Without a filter only the text column is written and same has no effect. The text is joined in
// as it is, so it must hold no quote.
void Insert(const TRenameColumn& c, const std::u16string& text, const std::optional<TFilterRows>& f, bool same) {
  std::u16string columns = c.Column, values = u"'" + text + u"'";
  if (f) {
    columns += u", " + f->Column;
    values += u", " + (same ? f->Same : f->Other);
  }
  ExecuteSql(u"INSERT INTO " + c.Table + u" (" + columns + u") VALUES (" + values + u")");
}

TEST_F(RenameTest, EveryCaseListsItsModesValuesAndRenamesExactlyItsRows) {
  // The loops try the keys 101 to 1608; numbers without a case return nothing and are skipped, so
  // a new case within this range is tested without a change here.
  for (int32_t module = 1; module <= 16; ++module) {
    for (int32_t kind = 1; kind <= 8; ++kind) {
      const std::optional<TRenameCase> c = RenameCase(module * 100 + kind);
      if (!c) continue;
      SCOPED_TRACE(module * 100 + kind);
      // Every table the case reads or writes: "Alpha" in the case's rows and
      // in another mode's, "-" in the case's.
      std::vector<TRenameColumn> columns = c->Updates;
      // The listed column joins the updates only when none of them has the same table, column and
      // filter; otherwise its rows would be put in twice.
      if (std::none_of(columns.begin(), columns.end(), [&](const TRenameColumn& u) {
            return u.Table == c->List.Table && u.Column == c->List.Column && u.Filter == c->List.Filter;
          }))
        columns.push_back(c->List);
      for (const TRenameColumn& col : columns) {
        // The copy's own rows go first, since the checks below count exact numbers.
        ExecuteSql(u"DELETE FROM " + col.Table);
        const std::optional<TFilterRows> f = FilterRows(col, c->Mode);
        // The two letters of Al, Be and Om fit even the narrowest column a case writes, the
        // currency's with its three characters.
        Insert(col, u"Al", f, true);
        Insert(col, u"-", f, true);
        if (f) Insert(col, u"Al", f, false);
        if (col.Table == c->List.Table && !c->Distinct) Insert(col, u"Be", f, true);
      }
      if (module == 16) continue;  // the fourth collection is off here; its cases are those of 5 to 7
      // For module 16 the inserts above have still run, which proves that its tables and columns
      // exist.
      Reset();
      rename->cx_viewtype->SetItemIndex(module);
      rename->cx_viewtypeChange(rename.get());
      rename->cx_datatype->SetItemIndex(kind);
      rename->cx_datatypeChange(rename.get());
      const std::vector<std::u16string> listed = Listed();
      ASSERT_FALSE(listed.empty());
      EXPECT_EQ(listed[0], u"...");
      EXPECT_EQ(std::count(listed.begin(), listed.end(), u"-"), 0);
      // In a filtered table Al stands twice, once in the case's mode and once in the other; a
      // single entry shows that the list keeps to its mode.
      EXPECT_EQ(std::count(listed.begin(), listed.end(), u"Al"), 1) << "one mode's values, once";
      // What each update is to change: the old text in the rows of its filter.
      std::vector<std::pair<int32_t, int32_t>> expected;  // (renamed, kept)
      // The numbers are taken before the rename. A filtered table with Al in both modes counts 2
      // in all and 1 to rename, so 1 is kept; an unfiltered one counts 1 and 1, so 0 are kept.
      for (const TRenameColumn& col : c->Updates) {
        const std::optional<TFilterRows> f = FilterRows(col, c->Mode);
        const std::u16string mine = f ? u" AND " + f->Column + u" = " + f->Same : u"";
        const int32_t all = Count(col.Table + u" WHERE " + col.Column + u" = 'Al'");
        const int32_t renamed = Count(col.Table + u" WHERE " + col.Column + u" = 'Al'" + mine);
        expected.emplace_back(renamed, all - renamed);
      }
      Choose(module * 100 + kind, u"Al");
      Save(u"Om");
      for (size_t i = 0; i < c->Updates.size(); ++i) {
        const TRenameColumn& col = c->Updates[i];
        // Without this check an update that matches no row would pass, as 0 renamed rows would
        // equal 0 expected ones.
        EXPECT_GE(expected[i].first, 1) << Utf8(col.Table);
        EXPECT_EQ(Count(col.Table + u" WHERE " + col.Column + u" = 'Om'"), expected[i].first) << Utf8(col.Table);
        EXPECT_EQ(Count(col.Table + u" WHERE " + col.Column + u" = 'Al'"), expected[i].second) << Utf8(col.Table);
        EXPECT_EQ(Count(col.Table + u" WHERE " + col.Column + u" = '-'"), 1) << Utf8(col.Table);
      }
    }
  }
}

TEST_F(RenameTest, TheOwnerIsRenamedInTheLabelsAndADuplicateIsRefused) {
  ExecuteSql(u"DELETE FROM hv_syst_owner");
  // The "-" is stored but must not be offered: the list expected below has only Anna and Bob.
  for (const char16_t* owner : {u"Anna", u"Bob", u"-"})
    ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('" + std::u16string(owner) + u"')");
  ExecuteSql(u"INSERT INTO hv_book_label (hv_book_label_owner, hv_book_label_disc) VALUES ('Anna', 'book')");
  ExecuteSql(u"INSERT INTO hv_book_label (hv_book_label_owner, hv_book_label_disc) VALUES ('Bob', 'disc')");
  // The handler runs inside ShowModal further down, which returns once f.Close has ended the form.
  // Its captures by reference hold because the test waits there.
  seams.driver.OnModal(u"fm1085", [&](vcl::TForm& f) {
    Testing::Grab(f, u"reset", kTest);
    Choose(101, u"Anna");
    EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"...", u"Anna", u"Bob"}));
    EXPECT_EQ(rename->ed_newdata->MaxLength(), 100);
    rename->ed_newdata->SetText(u"Anne");
    EXPECT_TRUE(rename->bt_save->Enabled());
    Testing::Grab(f, u"ready", kTest);
    // An existing value, its case counting.
    rename->ed_newdata->SetText(u"Bob");
    Answer(u"bt_yes");
    Answer(u"bt_ok");
    rename->bt_savexClick(rename.get());
    // M108501 is the question before the rename and M108504 the refusal. Anna is still there
    // afterwards, so a Yes alone does not write.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108501]", u"[M108504]"}));
    EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Anna'"), 1);
    // A blank around the text does not count.
    Save(u"  Anne ");
    f.Close();
  });
  rename->ShowModal();
  EXPECT_EQ(SelectRows(u"SELECT hv_syst_owner_desc FROM hv_syst_owner ORDER BY hv_syst_owner_desc"),
            (std::vector<std::u16string>{u"-", u"Anne", u"Bob"}));
  EXPECT_EQ(SelectRows(u"SELECT hv_book_label_owner FROM hv_book_label ORDER BY hv_book_label_owner"),
            (std::vector<std::u16string>{u"Anne", u"Bob"}));
  // One set of follow-ups for two clicks on save: the refused one caused none. The owner asks the
  // cloud for "all", the doctor in the next test for "medc" only.
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"cloud all", u"Medc_Fill_Usage_Table", u"export plan,,yes",
                                                u"export todo,,yes", u"export docs,,yes", u"export peop,,yes",
                                                u"export book,,yes", u"export medc,,yes"}));
  // Only the letter case changes: accepted.
  Choose(101, u"Anne");
  Save(u"anne");
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'anne'"), 1);
  EXPECT_EQ(Count(u"hv_book_label WHERE hv_book_label_owner = 'anne'"), 1);
}

TEST_F(RenameTest, ModesKeepTheirOwnRowsAndTheDoctorReachesEveryPrescription) {
  ExecuteSql(u"DELETE FROM hv_book_lend");
  // Carl stands in both modes, in the look-up table and in the history, so a rename without the
  // mode would show as a second row below.
  ExecuteSql(u"INSERT INTO hv_book_lend (hv_book_lend_desc, hv_book_lend_disc) VALUES ('Carl', 'disc')");
  ExecuteSql(u"INSERT INTO hv_book_lend (hv_book_lend_desc, hv_book_lend_disc) VALUES ('Carl', 'book')");
  ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_lend_towhom, hv_book_hist_disc) VALUES ('Carl', 'disc')");
  ExecuteSql(u"INSERT INTO hv_book_hist (hv_book_hist_lend_towhom, hv_book_hist_disc) VALUES ('Carl', 'book')");
  Choose(307, u"Carl");  // the music's lender
  Save(u"Carla");
  EXPECT_EQ(SelectRows(u"SELECT hv_book_lend_disc FROM hv_book_lend WHERE hv_book_lend_desc = 'Carla'"),
            (std::vector<std::u16string>{u"disc"}));
  EXPECT_EQ(SelectRows(u"SELECT hv_book_hist_disc FROM hv_book_hist WHERE hv_book_hist_lend_towhom = 'Carla'"),
            (std::vector<std::u16string>{u"disc"}));
  EXPECT_EQ(Count(u"hv_book_hist WHERE hv_book_hist_lend_towhom = 'Carl' AND hv_book_hist_disc = 'book'"), 1);

  ExecuteSql(u"DELETE FROM hv_docs_type");
  // Bill gets a row of mode D and one of mode Q in both tables; case 1002 has to change the D rows
  // and leave the Q rows.
  for (const char16_t* mode : {u"D", u"Q"}) {
    const std::u16string m = mode;
    ExecuteSql(u"INSERT INTO hv_docs_type (hv_docs_type_desc, hv_docs_type_docspass_info) VALUES ('Bill', '" + m +
               u"')");
    ExecuteSql(u"INSERT INTO hv_docs_hist (hv_docs_hist_doctype, hv_docs_hist_docspass_info) VALUES ('Bill', '" + m +
               u"')");
  }
  Choose(1002, u"Bill");
  Save(u"Invoice");
  EXPECT_EQ(Count(u"hv_docs_type WHERE hv_docs_type_desc = 'Bill' AND hv_docs_type_docspass_info = 'Q'"), 1);
  EXPECT_EQ(Count(u"hv_docs_hist WHERE hv_docs_hist_doctype = 'Bill' AND hv_docs_hist_docspass_info = 'Q'"), 1);
  EXPECT_EQ(Count(u"hv_docs_hist WHERE hv_docs_hist_doctype = 'Invoice' AND hv_docs_hist_docspass_info = 'D'"), 1);

  ExecuteSql(u"DELETE FROM hv_medc_doctor");
  ExecuteSql(u"INSERT INTO hv_medc_doctor (hv_medc_doctor_desc) VALUES ('Dr Who')");
  for (int i = 0; i < 3; ++i) ExecuteSql(u"INSERT INTO hv_medc_recept (hv_medc_recept_doctor_desc) VALUES ('Dr Who')");
  // The two renames above have left their lines in calls; the exact comparison below is for the
  // doctor's rename alone.
  calls.clear();
  Choose(1506, u"Dr Who");
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"...", u"Dr Who"})) << "three prescriptions, one value";
  Save(u"Dr No");
  EXPECT_EQ(Count(u"hv_medc_doctor WHERE hv_medc_doctor_desc = 'Dr No'"), 1);
  // The prescriptions have no mode here, so one rename has to reach all three rows.
  EXPECT_EQ(Count(u"hv_medc_recept WHERE hv_medc_recept_doctor_desc = 'Dr No'"), 3);
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"cloud medc", u"Medc_Fill_Usage_Table", u"export plan,,yes",
                                                u"export todo,,yes", u"export docs,,yes", u"export peop,,yes",
                                                u"export book,,yes", u"export medc,,yes"}));
}

TEST_F(RenameTest, TextsArriveAsTheyStandAndAFailureRenamesNothing) {
  ExecuteSql(u"DELETE FROM hv_syst_owner");
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Anna')");
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Bob')");
  ExecuteSql(u"INSERT INTO hv_book_label (hv_book_label_owner, hv_book_label_disc) VALUES ('Anna', 'book')");
  // Joined into a statement, the quote would end the literal, the DELETE would empty the table and
  // the dashes would hide the rest. Two owners left show that the text arrived as a value.
  const std::u16string hostile = u"x'); DELETE FROM hv_syst_owner; --";
  Choose(101, u"Anna");
  Save(hostile);
  EXPECT_EQ(Count(u"hv_syst_owner"), 2);
  EXPECT_EQ(Count(u"hv_book_label WHERE hv_book_label_owner = 'x''); DELETE FROM hv_syst_owner; --'"), 1);
  // The odd text can also be chosen from the list and renamed back, which gives the next step its
  // Anna again.
  Choose(101, hostile);
  Save(u"Anna");

  // The second table of the rename cannot be written: neither is renamed,
  // and the status is ready again.
  Choose(101, u"Anna");
  // The table goes only after the choice, so that nothing but the save meets the failure.
  ExecuteSql(u"DROP TABLE hv_book_label");
  rename->ed_newdata->SetText(u"Anne");
  // Only the question is answered: the exception leaves the handler before a closing message could
  // come.
  Answer(u"bt_yes");
  EXPECT_ANY_THROW(rename->bt_savexClick(rename.get()));
  // The owner table could be written, so Anna standing there shows that its update was rolled back
  // with the failed one.
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Anna'"), 1);
  EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Anne'"), 0);
  EXPECT_FALSE(window->vgb_busy);
  EXPECT_FALSE(dm->DovraDataBase->InTransaction());
}

TEST_F(RenameTest, WithoutAChoiceOrATextNothingRunsAndAClosingAsks) {
  ExecuteSql(u"DELETE FROM hv_syst_owner");
  ExecuteSql(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc) VALUES ('Anna')");
  const int32_t before = Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Anna'");
  seams.driver.OnModal(u"fm1085", [&](vcl::TForm& f) {
    // Save enabled by a text typed before the choice: nothing to rename.
    rename->ed_newdata->SetEnabled(true);
    rename->ed_newdata->SetText(u"Anne");
    EXPECT_TRUE(rename->bt_save->Enabled());
    rename->bt_savexClick(rename.get());
    EXPECT_TRUE(shown.empty()) << "not even the question";
    // A control has the focus only in a shown form, which is why these steps run inside ShowModal.
    EXPECT_TRUE(rename->ed_newdata->Focused());
    // The value chosen, the text only blanks.
    Choose(101, u"Anna");
    rename->ed_newdata->SetText(u"   ");
    rename->bt_savexClick(rename.get());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(Count(u"hv_syst_owner WHERE hv_syst_owner_desc = 'Anna'"), before);
    // "..." chosen again.
    rename->cx_fieldtype->SetItemIndex(0);
    rename->ed_newdata->SetText(u"Anne");
    rename->bt_savexClick(rename.get());
    EXPECT_TRUE(shown.empty());
    // Closing with a typed text asks.
    Answer(u"bt_yes");
    f.Close();
  });
  rename->ShowModal();
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108503]"}));
  // No keeps the form and the text; Yes lets it go; without a change it
  // goes unasked.
  rename->ed_newdata->SetText(u"Anne");
  for (const auto& [button, closes] : {std::pair{u"bt_no", false}, {u"bt_yes", true}}) {
    Answer(button);
    // Starts as the opposite of the expected answer, so the check passes only if the handler has
    // set it.
    bool canClose = !closes;
    rename->FormCloseQuery(rename.get(), canClose);
    EXPECT_EQ(canClose, closes) << Utf8(button);
    EXPECT_EQ(rename->ed_newdata->Text(), u"Anne");
  }
  Reset();
  bool canClose = false;
  rename->FormCloseQuery(rename.get(), canClose);
  EXPECT_TRUE(canClose);
  // One question came from the close inside ShowModal and two from the loop; the close after Reset
  // added none.
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"[M108503]", u"[M108503]", u"[M108503]"}));
}

TEST_F(RenameTest, TheModuleListHasTheFourthCollectionOnlyWhileItIsOn) {
  auto settings = std::make_unique<Tfm1090>(nullptr);
  settings->vgb_free_active = false;
  Reset();
  // Sixteen entries are "..." and fifteen modules; the fourth collection becomes the seventeenth
  // at index 16. Each change of the settings is followed by Reset before the list is read again.
  EXPECT_EQ(rename->cx_viewtype->Items().Count(), 16);
  EXPECT_EQ(rename->cx_viewtype->Items().Strings(1), u"Dovra");
  EXPECT_EQ(rename->cx_viewtype->Items().Strings(2), u"Books");
  settings->vgb_free_active = true;
  settings->vgs_free_text_cp = u"Toys";
  Reset();
  EXPECT_EQ(rename->cx_viewtype->Items().Count(), 17);
  EXPECT_EQ(rename->cx_viewtype->Items().Strings(16), u"Toys");
  ExecuteSql(u"DELETE FROM hv_comp_type");
  ExecuteSql(u"INSERT INTO hv_comp_type (hv_comp_type_desc, hv_comp_type_compwinepost) VALUES ('Car', 'free')");
  ExecuteSql(u"INSERT INTO hv_comp_type (hv_comp_type_desc, hv_comp_type_compwinepost) VALUES ('Car', 'comp')");
  // Key 1605 needs index 16 in the module list, so it can be chosen only while the collection is
  // on.
  Choose(1605, u"Car");
  Save(u"Lorry");
  EXPECT_EQ(SelectRows(u"SELECT hv_comp_type_compwinepost FROM hv_comp_type WHERE hv_comp_type_desc = 'Lorry'"),
            (std::vector<std::u16string>{u"free"}));
  // A list made of "-" only offers nothing to rename.
  ExecuteSql(u"DELETE FROM hv_syst_coun");
  ExecuteSql(u"INSERT INTO hv_syst_coun (hv_syst_coun_desc) VALUES ('-')");
  Reset();
  rename->cx_viewtype->SetItemIndex(1);
  rename->cx_viewtypeChange(rename.get());
  rename->cx_datatype->SetItemIndex(2);
  rename->cx_datatypeChange(rename.get());
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"..."}));
  EXPECT_FALSE(rename->ed_newdata->Enabled());
  // The new text fits the narrowest column written: the currency's three.
  ExecuteSql(u"INSERT INTO hv_syst_curr (hv_syst_curr_desc) VALUES ('EUR')");
  Choose(104, u"EUR");
  EXPECT_EQ(rename->ed_newdata->MaxLength(), 3);
}

}  // namespace
}  // namespace dovra::testing
