// The default entry of a new record's list (fm5000's autofill) over a copy
// of the master: the more-than-ten rule counted in the current mode only,
// the most used value's exact entry, the two imports' default, and the
// doctor's exit handler.
#include "app/shell/hv5000.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

// Checks which list entry autofill picks for a new record by writing history rows through SQL and
// comparing the returned index with a list of known order. SetUp opens the database, adds three
// owners, keeps their ids and builds the overlay form that autofill runs on. A test then makes a
// combo box on a named form, adds rows, sets the mode on the main window where the list depends on
// one, and calls autofill with a form number and a list number. A result of -1 means that no entry
// was chosen.
class AutofillTest : public ServicesFixture {
 protected:
  void SetUp() override {
    dm = OpenMaster(folder);
    for (const char16_t* owner : {u"Anna", u"Ben", u"Carl"})
      ExecuteSql(u"insert into hv_syst_owner (hv_syst_owner_desc) values ('" + std::u16string(owner) + u"')");
    // The engine assigns the ids, so they are read back by name. A row arrives as id, bar,
    // description: "7|Anna" is stored as owners["Anna"] = "7".
    for (const auto& row : SelectRows(u"select hv_syst_owner_id, hv_syst_owner_desc from hv_syst_owner")) {
      const size_t bar = row.find(u'|');
      owners[row.substr(bar + 1)] = row.substr(0, bar);
    }
    overlay = Created(std::make_unique<Tfm5000>(nullptr, *window));
  }
  // A form is being read until its construction ends, and a query it owns
  // defers its opening until then, as the application's CreateForm does.
  static std::unique_ptr<Tfm5000> Created(std::unique_ptr<Tfm5000> form) {
    form->AfterConstruction();
    return form;
  }
  // Adds n rows on top of those already there, so ten and then one make eleven. The owner must be
  // one that SetUp added, since at() throws for an unknown name.
  void Books(int n, const char16_t* mode, const char16_t* owner) {
    for (int i = 0; i < n; ++i)
      ExecuteSql(u"insert into hv_book_hist (hv_book_hist_disc, hv_book_hist_owner_id) values ('" +
                 std::u16string(mode) + u"', " + owners.at(owner) + u")");
  }
  // A later form's list, filled as its form fills it.
  vcl::TComboBox& List(const char16_t* formName, const char16_t* name,
                       std::initializer_list<std::u16string> items = {u"Carl", u"Anna", u"Ben"}) {
    // The default items stand in another order than the owners were inserted, Carl 0, Anna 1, Ben
    // 2, so an index can't be right merely by following the table.
    vcl::TForm& f = forms.Plain(formName);
    auto* c = vcl::Make<vcl::TComboBox>(name, &f, {.Style = vcl::csDropDownList});
    for (const std::u16string& item : items) c->Items().Add(item);
    return *c;
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> dm;
  std::unique_ptr<Tfm5000> overlay;
  std::map<std::u16string, std::u16string> owners;
};

TEST_F(AutofillTest, OnlyMoreThanTenRecordsOfTheCurrentModeRankTheirOwner) {
  vcl::TComboBox& list = List(u"fm1110", u"cx_owner");
  window->vgs_bookmode = u"book";
  // Carl's fifty discs outnumber Ben's books throughout, so a count that ignored the mode would
  // pass ten at once and choose Carl.
  Books(50, u"disc", u"Carl");
  Books(10, u"book", u"Ben");
  EXPECT_EQ(overlay->autofill(1110, 1), -1) << "ten books";
  Books(1, u"book", u"Ben");
  EXPECT_EQ(overlay->autofill(1110, 1), 2) << "Ben, not the discs' Carl";
  // The choice is also set in the list itself, not just returned.
  EXPECT_EQ(list.ItemIndex(), 2);
  window->vgs_bookmode = u"disc";
  EXPECT_EQ(overlay->autofill(1110, 1), 0);
}

TEST_F(AutofillTest, TwoOwnersUsedEquallyOftenGiveTheFirstRowTheEngineReturns) {
  List(u"fm1110", u"cx_owner");
  // Six and six make twelve, so the rule of more than ten looks at all records of the mode and not
  // at those of one owner.
  Books(6, u"book", u"Anna");
  Books(6, u"book", u"Ben");
  // Nothing in the ordering settles a tie, so the expected winner is asked of the engine with a
  // query of the same ranking instead of being fixed here.
  const std::vector<std::u16string> ranked = SelectRows(
      u"select top 1 ron.hv_syst_owner_desc as mytext, count(rhi.hv_book_hist_owner_id) as mycount "
      u"from hv_book_hist rhi, hv_syst_owner ron where (rhi.hv_book_hist_disc = 'book') and "
      u"(rhi.hv_book_hist_owner_id = ron.hv_syst_owner_id) group by ron.hv_syst_owner_desc "
      u"order by mycount desc");
  ASSERT_EQ(ranked.size(), 1u);
  // A row such as "Anna|6" begins with "Anna|" and expects index 1; otherwise Ben won, at index 2.
  EXPECT_EQ(overlay->autofill(1110, 1), ranked[0].substr(0, 5) == u"Anna|" ? 1 : 2);
}

TEST_F(AutofillTest, AValueNoEntryEqualsExactlyGivesTheDefault) {
  // The entries differ from the stored owner only in case, which is enough for no match.
  List(u"fm1110", u"cx_owner", {u"anna", u"ben"});
  List(u"fm1116", u"cbx_owner", {u"anna"});
  Books(11, u"book", u"Anna");
  EXPECT_EQ(overlay->autofill(1110, 1), -1);
  EXPECT_EQ(overlay->autofill(1116, 1), 0) << "the e-book import's default";
}

TEST_F(AutofillTest, TheImportsDefaultToTheFirstEntryAndUnlistedPairsRunNothing) {
  List(u"fm1116", u"cbx_owner");
  Books(10, u"book", u"Anna");
  EXPECT_EQ(overlay->autofill(1116, 1), 0);
  // No list was made for this form, and the default still comes back as 0.
  EXPECT_EQ(overlay->autofill(1216, 1), 0);
  // A new overlay is needed because the shared one has already been used for a listed pair, and
  // its query could exist from that.
  const std::unique_ptr<Tfm5000> fresh = Created(std::make_unique<Tfm5000>(nullptr, *window));
  EXPECT_EQ(fresh->autofill(1110, 2), -1);
  EXPECT_EQ(fresh->autofill(9999, 1), -1);
  EXPECT_EQ(fresh->DVEQuery1, nullptr) << "no statement ran";
}

TEST_F(AutofillTest, BankAccountsWithoutAnOwnerDoNotCount) {
  List(u"fm1561", u"cx_owner");
  // Only the first ten of the thirty accounts get an owner. Were the other twenty counted, the
  // total would pass ten and Anna would be chosen at index 1.
  for (int i = 0; i < 30; ++i)
    ExecuteSql(i < 10 ? u"insert into hv_bank_acct (hv_bank_acct_owner_id) values (" + owners.at(u"Anna") + u")"
                      : std::u16string(u"insert into hv_bank_acct (hv_bank_acct_desc) values ('x')"));
  EXPECT_EQ(overlay->autofill(1561, 1), -1);
}

TEST_F(AutofillTest, DocumentsRankOnlyTheirOwnModesCategories) {
  List(u"fm1310", u"cx_catg", {u"Taxes", u"Logins"});
  ExecuteSql(u"insert into hv_docs_catg (hv_docs_catg_desc, hv_docs_catg_docspass_info) values ('Taxes', 'D')");
  ExecuteSql(u"insert into hv_docs_catg (hv_docs_catg_desc, hv_docs_catg_docspass_info) values ('Logins', 'Q')");
  const std::u16string taxes =
      SelectRows(u"select hv_docs_catg_id from hv_docs_catg where hv_docs_catg_desc = 'Taxes'")[0];
  const std::u16string logins =
      SelectRows(u"select hv_docs_catg_id from hv_docs_catg where hv_docs_catg_desc = 'Logins'")[0];
  // Both modes pass ten, with twenty 'D' and eleven 'Q' records. Taxes has more overall, so Logins
  // can win in mode Q only if the mode filters the records.
  for (int i = 0; i < 20; ++i)
    ExecuteSql(u"insert into hv_docs_hist (hv_docs_hist_docspass_info, hv_docs_hist_catg_id) values ('D', " + taxes +
               u")");
  for (int i = 0; i < 11; ++i)
    ExecuteSql(u"insert into hv_docs_hist (hv_docs_hist_docspass_info, hv_docs_hist_catg_id) values ('Q', " + logins +
               u")");
  window->vgs_docsmode = u"Q";
  EXPECT_EQ(overlay->autofill(1310, 2), 1) << "the 'D' records never rank";
  window->vgs_docsmode = u"D";
  EXPECT_EQ(overlay->autofill(1310, 2), 0);
}

TEST_F(AutofillTest, ADoctorFoundRunsTheDoctorListsExitOnce) {
  vcl::TComboBox& doctors = List(u"fm1710", u"cx_doctor", {u"Dr. Berg", u"Dr. Amsel"});
  int exits = 0;
  doctors.OnExit = [&](platform::TObject*) { ++exits; };
  // Seven rows for Dr. Amsel and four for Dr. Berg make eleven, just over the limit. Dr. Amsel
  // leads and stands second in the list, hence index 1.
  for (int i = 0; i < 11; ++i)
    ExecuteSql(std::u16string(u"insert into hv_medc_recept (hv_medc_recept_doctor_desc) values ('") +
               (i < 7 ? u"Dr. Amsel" : u"Dr. Berg") + u"')");
  EXPECT_EQ(overlay->autofill(1710, 2), 1);
  EXPECT_EQ(exits, 1);
}

}  // namespace
}  // namespace dovra::testing
