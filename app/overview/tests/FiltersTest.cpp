// The module lists' filter combos over a dvfixture database (the choice
// kept across a rebuild, a layout change back to the no-filter item, one
// item per distinct value, the to-do owners of open items, the medication
// months) and the find bars' toggle, the module lists' and the overview's.
#include "app/overview/Filters.h"
#include "app/overview/tests/OverviewTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
using overview::load_filters_in_screen;
using platform::EncodeDate;

// Keeps what a rebuild of the filter combo leaves behind, so that a test can check it in two ways.
// Items gives what the combo now lists, and handled tells whether the rebuild asked the module's
// list to filter again. An empty handled after a load means that the filter in force was left
// alone. The find bar tests use just the window from here and build their own controls.
class Filters : public OverviewFixture {
 protected:
  Filters() {
    // The load takes the words of item 0 from this label, so the caption has to be there before
    // the first load.
    Ensure<vcl::TLabel>(*window, u"lb_filter_empty").SetCaption(u"(all)");
    combo = vcl::Make<vcl::TComboBox>(u"cx_test_filter", window.get());
    // The lambdas outlive the loop but keep just the pointer in view; that holds because it points
    // to string literals, which last as long as the program.
    for (const char16_t* view : {u"book", u"todo", u"medc"})
      overview::FilterHandler(*window, view) = [this, view](platform::TObject*) {
        // The text is read during the call, so "book (all)" also proves that the combo already
        // stood on its item when the handler ran.
        handled.push_back(Utf8(view) + " " + Utf8(combo->Text()));
      };
  }
  // Item 0, the no-filter item, is included and the combo's order is kept, so a comparison with
  // Items checks the sorting as well.
  std::vector<std::u16string> Items() {
    std::vector<std::u16string> items;
    for (int32_t i = 0; i < combo->Items().Count(); ++i) items.push_back(combo->Items().Get(i));
    return items;
  }
  // Takes the highest id as that of the row just inserted, which holds while ids ascend and
  // nothing else adds owners in between.
  int32_t Owner(const std::u16string& desc) {
    Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc, hv_syst_owner_anniyn) VALUES ('" + desc + u"', TRUE)");
    return Value(u"SELECT MAX(hv_syst_owner_id) FROM hv_syst_owner").AsInteger();
  }
  vcl::TComboBox* combo = nullptr;
  // One entry for each handler call, in order of the calls. Tests clear it before a step to see
  // the calls of that step alone.
  std::vector<std::string> handled;
};

TEST_F(Filters, AChoiceStillListedStaysAcrossARebuild) {
  // Books already in the fixture would bring authors of their own into the expected list.
  Exec(u"DELETE FROM hv_book_hist");
  // Herbert goes in before Asimov, so his id is the lower one. The expected order Asimov, Herbert
  // can then come from sorting by name but not by id.
  Exec(u"INSERT INTO hv_book_author (hv_book_author_desc) VALUES ('Herbert')");
  const int32_t herbert = Value(u"SELECT MAX(hv_book_author_id) FROM hv_book_author").AsInteger();
  Exec(u"INSERT INTO hv_book_author (hv_book_author_desc) VALUES ('Asimov')");
  const int32_t asimov = Value(u"SELECT MAX(hv_book_author_id) FROM hv_book_author").AsInteger();
  // Herbert gets two books, yet must be listed once.
  for (int32_t author : {herbert, asimov, herbert})
    Exec(
        u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc, hv_book_hist_author_id) VALUES ('t', "
        u"'book', " +
        platform::IntToStr(author) + u")");
  Exec(
      u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc, hv_book_hist_author_id) VALUES ('m', "
      u"'disc', " +
      platform::IntToStr(asimov) + u")");
  // With layout 1 the combo lists authors for this view. The last argument, true, marks a layout
  // change, so the handler runs even though the combo ends on item 0.
  load_filters_in_screen(*window, *combo, u"book", 1, true);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"(all)", u"Asimov", u"Herbert"}));
  EXPECT_EQ(handled, std::vector<std::string>{"book (all)"});
  // Item 2 is Herbert, after "(all)" at 0 and Asimov at 1.
  combo->SetItemIndex(2);
  handled.clear();
  // A new author comes before the chosen one: the choice follows its text.
  Exec(u"INSERT INTO hv_book_author (hv_book_author_desc) VALUES ('Banks')");
  Exec(
      u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_disc, hv_book_hist_author_id) VALUES ('t', "
      u"'book', " +
      platform::IntToStr(Value(u"SELECT MAX(hv_book_author_id) FROM hv_book_author").AsInteger()) + u")");
  // Banks sorts between the two others, so Herbert moves from item 2 to item 3. Keeping the index
  // would have switched the filter to Banks. As the text chosen is the same, the handler must not
  // run.
  load_filters_in_screen(*window, *combo, u"book", 1, false);
  EXPECT_EQ(combo->Text(), u"Herbert");
  EXPECT_EQ(combo->ItemIndex(), 3);
  EXPECT_TRUE(handled.empty());
  // Gone: back to no filter, which the list applies.
  Exec(u"DELETE FROM hv_book_hist WHERE hv_book_hist_author_id = " + platform::IntToStr(herbert));
  // Asimov and Banks are left. The chosen text is no longer found, so the combo falls back to item
  // 0, and because that changes the filter the handler runs once.
  load_filters_in_screen(*window, *combo, u"book", 1, false);
  EXPECT_EQ(combo->ItemIndex(), 0);
  EXPECT_EQ(handled, std::vector<std::string>{"book (all)"});
  // A layout change starts again from item 0 and applies at once.
  combo->SetItemIndex(1);
  handled.clear();
  // Layout 0 has no values to offer for books, so the choice of item 1 cannot survive and the
  // no-filter item is the whole list.
  load_filters_in_screen(*window, *combo, u"book", 0, true);
  EXPECT_EQ(Items(), std::vector<std::u16string>{u"(all)"});
  EXPECT_EQ(handled, std::vector<std::string>{"book (all)"});
}

TEST_F(Filters, OwnersOfToDosOnceEachAndOfOpenOnesOnly) {
  Exec(u"DELETE FROM hv_todo_hist");
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_todo_open_only = FALSE");
  // Two owners share a name under different ids. The combo works by text, so both must fall
  // together into one item "Twin".
  const int32_t a = Owner(u"Twin"), b = Owner(u"Twin"), c = Owner(u"Closed only");
  // The third owner has a single to-do and it is closed, which makes the open-only setting decide
  // whether the name is listed.
  for (const auto& [owner, open] : std::vector<std::pair<int32_t, bool>>{{a, true}, {b, true}, {c, false}})
    Exec(u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_owner_id, hv_todo_hist_outstand) VALUES ('x', " +
         platform::IntToStr(owner) + u", " + (open ? u"TRUE" : u"FALSE") + u")");
  load_filters_in_screen(*window, *combo, u"todo", 2, true);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"(all)", u"Closed only", u"Twin"}));
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_todo_open_only = TRUE");
  // The setting was changed by SQL alone, so this load passes just when it goes by the stored
  // value and not by one kept from the load before.
  load_filters_in_screen(*window, *combo, u"todo", 2, true);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"(all)", u"Twin"}));
}

TEST_F(Filters, MedicationMonthsNewestFirstWithTheirRawValues) {
  // The load fills this second combo too and finds it by name, so it must exist beforehand.
  auto& backup = Ensure<vcl::TComboBox>(*window, u"cx_medc_data_backup");
  Exec(u"DELETE FROM hv_medc_hist");
  // Two days in April 2016 must give one month. The row of 2017 is the one with active status 1,
  // and its month is expected to be missing from the list.
  for (const auto& [day, active] : std::vector<std::pair<platform::TDateTime, int>>{{EncodeDate(2015, 4, 9), 0},
                                                                                    {EncodeDate(2016, 4, 2), 0},
                                                                                    {EncodeDate(2016, 4, 20), 0},
                                                                                    {EncodeDate(2017, 1, 1), 1}})
    Exec(u"INSERT INTO hv_medc_hist (hv_medc_hist_poso_date_begin, hv_medc_hist_active_status) VALUES (" + SqlDay(day) +
         u", " + platform::IntToStr(active) + u")");
  load_filters_in_screen(*window, *combo, u"medc", 0, true);
  // The months are ordered by date: sorted as text, "Apr. 2015" would come first.
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"(all)", u"Apr. 2016", u"Apr. 2015"}));
  // The raw values have no entry for "(all)", so item n of the filter belongs to item n - 1 here:
  // "Apr. 2016" at 1 goes with "2016-04" at 0. The test stops on a wrong count, since the next
  // lines read both items.
  ASSERT_EQ(backup.Items().Count(), 2);
  EXPECT_EQ(backup.Items().Get(0), u"2016-04");
  EXPECT_EQ(backup.Items().Get(1), u"2015-04");
}

TEST_F(Filters, FindBarsToggle) {
  auto& panel = Ensure<vcl::TPanel>(*window, u"pn_todo");
  auto& bar = *vcl::Make<vcl::TPanel>(u"pn_todo_find", &panel, {.Visible = false});
  auto& label = *vcl::Make<vcl::TLabel>(u"lb_todo_find", &bar);
  // The edit starts at 5, 5, so finding it at 80, 1 later proves that opening the bar placed it.
  auto& edit = *vcl::Make<vcl::TEdit>(u"ed_todo_find", &bar, {.Bounds = {5, 5, 50, 20}});
  int closed = 0;
  overview::FindCloseHandler(*window, u"todo_data") = [&closed](platform::TObject*) { ++closed; };
  panel.SetVisible(false);
  // While the module's panel is hidden the call must leave the bar closed.
  overview::proc_search_and_find(*window, u"todo_data", u"", u"Search");
  EXPECT_FALSE(bar.Visible());
  panel.SetVisible(true);
  overview::proc_search_and_find(*window, u"todo_data", u"", u"Search");
  EXPECT_TRUE(bar.Visible());
  EXPECT_EQ(label.Caption(), u"Search :");
  EXPECT_EQ(std::pair(label.Left(), label.Top()), std::pair(0, 4));
  EXPECT_EQ(std::pair(edit.Left(), edit.Top()), std::pair(80, 1));
  EXPECT_EQ(closed, 0);
  // The arguments are the same as for opening: the bar's own visibility decides the direction.
  // Closing runs the close handler once, where opening had left the count at 0.
  overview::proc_search_and_find(*window, u"todo_data", u"", u"Search");
  EXPECT_FALSE(bar.Visible());
  EXPECT_EQ(closed, 1);
}

TEST_F(Filters, TheOverviewsSearchBar) {
  auto& page = Ensure<vcl::TPanel>(*window, u"pn_over");
  auto& bar = *vcl::Make<vcl::TPanel>(u"pn_over_find", &page, {.Visible = false});
  auto& label = *vcl::Make<vcl::TLabel>(u"lb_over_find", &bar);
  auto& edit = *vcl::Make<vcl::TEdit>(u"ed_over_globsearch", &bar, {.Bounds = {5, 5, 50, 20}});
  auto& scope = *vcl::Make<vcl::TComboBox>(u"cx_over_search", &bar);
  // Both buttons start hidden and enabled by default, so the checks below show that opening the
  // bar reveals them and also disables them.
  auto& report = *vcl::Make<vcl::TButton>(u"bts_over_report", &page, {.Visible = false});
  auto& view = *vcl::Make<vcl::TButton>(u"bts_over_view", &page, {.Visible = false});
  auto& title = Ensure<vcl::TLabel>(*window, u"lb_imt_apps_page_title");
  // Opening the bar copies this caption into the page title, so it is set first.
  Ensure<vcl::TLabel>(*window, u"lb_dovrasearch").SetCaption(u"Search in Dovra");
  page.SetVisible(true);
  overview::proc_search_and_find(*window, u"over_data", u"", u"Search");
  EXPECT_TRUE(bar.Visible());
  EXPECT_EQ(title.Caption(), u"Search in Dovra");
  EXPECT_TRUE(report.Visible());
  EXPECT_FALSE(report.Enabled());
  EXPECT_TRUE(view.Visible());
  EXPECT_FALSE(view.Enabled());
  EXPECT_EQ(std::pair(label.Left(), label.Top()), std::pair(0, 4));
  EXPECT_EQ(std::pair(edit.Left(), edit.Top()), std::pair(80, 1));
  // The scope combo belongs to the overview's bar alone and is placed on the same line as the
  // edit, further right at 220.
  EXPECT_EQ(std::pair(scope.Left(), scope.Top()), std::pair(220, 1));
  overview::proc_search_and_find(*window, u"over_data", u"", u"Search");
  EXPECT_FALSE(bar.Visible());
}

}  // namespace
}  // namespace dovra::testing
