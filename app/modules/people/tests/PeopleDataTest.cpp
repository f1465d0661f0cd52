// dm9200: every component agrees with the components list and opens on the
// master; one person's full row; the after-scroll handlers set the main
// window's navigation by name; a staging or birthday calendar post
// recounts the import's selected rows whether or not its form is made.
#include <set>

#include "app/modules/people/tests/PeopleTesting.h"
#include "data/ComponentList.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/vcl/Menus.h"

namespace dovra::testing {
namespace {

// Makes SQL text comparable: line breaks become plain LF and those at the end go, so a string
// list's closing break makes no difference to text that has none.
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The list covers other modules too; only the rows of this data module are kept, since the test
// looks their components up in it by name.
std::vector<TComponentEntry> Listed() {
  std::vector<TComponentEntry> out;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv"))
    if (e.Module == "Tdm9200") out.push_back(e);
  return out;
}

// Checked both ways: each listed component must exist with the listed properties, and each table
// or query with content must be listed. A dataset added, renamed or changed on one side only fails
// here.
TEST(PeopleDataModule, TheComponentsAgreeWithTheComponentsList) {
  Tdm9200 dm(nullptr);
  std::set<std::string> listed;
  for (const TComponentEntry& e : Listed()) {
    SCOPED_TRACE(e.Component);
    listed.insert(e.Component);
    // The cast gives null both for a name that is not found and for a component that is not a
    // dataset, so one check covers both.
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
      EXPECT_EQ(Utf8(t->Filter()), e.Filter);
      EXPECT_EQ(Utf8(t->IndexName()), e.Index);
    } else {
      // What is not a table is taken to be a query without a check, so a listed component must be
      // one of these two kinds.
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
  for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
    platform::TComponent* c = dm.Components(i);
    auto* t = dynamic_cast<dve::TDVETable*>(c);
    auto* q = dynamic_cast<dve::TDVEQuery*>(c);
    // Tables without a name and queries without SQL have nothing to compare, so they need no row
    // in the list.
    if ((t && !t->TableName().empty()) || (q && q->SQL().Count() > 0)) {
      EXPECT_TRUE(listed.contains(Utf8(c->Name()))) << Utf8(c->Name());
    }
  }
}

struct PeopleData : PeopleFixture {};

TEST_F(PeopleData, EveryQueryOpensOrPreparesOnTheMaster) {
  AddFixtureRows();
  int32_t selects = 0;
  for (int32_t i = 0; i < dm->ComponentCount(); ++i) {
    auto* q = dynamic_cast<dve::TDVEQuery*>(dm->Components(i));
    if (!q || q->SQL().Count() == 0) continue;
    SCOPED_TRACE(Utf8(q->Name()));
    // Every parameter gets Tom's number, whatever it means, so that none is unset when the query
    // is opened or prepared.
    for (int32_t p = 0; p < q->Params().Count(); ++p) q->Params().Items(p)->SetAsInteger(Tom);
    // Only queries that begin with SELECT are opened. The others are just prepared, which checks
    // their SQL against the master without changing its rows.
    if (Lines(q->SQL().GetText()).starts_with("SELECT")) {
      EXPECT_NO_THROW(q->Open());
      EXPECT_TRUE(q->Active());
      q->Close();
      ++selects;
    } else {
      EXPECT_NO_THROW(q->Prepare());
      q->UnPrepare();
    }
  }
  // Fixes the number of SELECT queries, so the loop cannot pass by finding none. It has to change
  // when the module gains or loses one.
  EXPECT_EQ(selects, 7);
}

TEST_F(PeopleData, OnePersonsFullRow) {
  AddFixtureRows();
  dve::TDVEQuery& q = *dm->quhv_peop_hist_full;
  q.ParamByName(u"ActualRecord")->SetAsInteger(Tom);
  q.Open();
  // The parameter must narrow the result to the one person, and the field count of 23 makes a
  // column added or dropped in the query show up here.
  ASSERT_EQ(q.RecordCount(), 1);
  ASSERT_EQ(q.FieldCount(), 23);
  const std::pair<const char16_t*, std::u16string> texts[] = {
      {u"LastName", u"Miller"},  {u"FirstName", u"Tom"},  {u"PartnerName", u"Eva"}, {u"Reference", u"M-00000001"},
      {u"Owner", u"Anna"},       {u"Country", u"France"}, {u"Category", u"Family"}, {u"Phone1_desc", u"Home"},
      {u"Phone2_desc", u"Work"}, {u"City", u"-"},         {u"MyInfo", u"-"},
  };
  for (const auto& [field, value] : texts) EXPECT_EQ(q.FieldByName(field)->AsWideString(), value) << Utf8(field);
  EXPECT_EQ(q.FieldByName(u"ID")->AsInteger(), Tom);
  EXPECT_EQ(q.FieldByName(u"BirthDate1")->AsDateTime(), Day(1980, 3, 11));
  EXPECT_EQ(q.FieldByName(u"BirthDate2")->AsDateTime(), Day(1970, 5, 5));
  q.Close();
  // The anniversaries' list: Tom's four and their phone types.
  dve::TDVEQuery& anni = *dm->quhv_peop_anni;
  anni.Open();
  EXPECT_EQ(anni.RecordCount(), 4);
  EXPECT_EQ(anni.FieldByName(u"hv_peop_anni_name")->AsWideString(), u"Tom Miller");  // 11 March first
  EXPECT_EQ(anni.FieldByName(u"phdesc1")->AsWideString(), u"Home");
  anni.Close();
}

struct PeopleListScroll : PeopleFixture {
  // The controls are made by hand under the names the handler looks for. One button is left out,
  // so the handler is also run where a name finds nothing.
  PeopleListScroll() {
    for (const char16_t* name :
         {u"mm_peop_deta_first", u"mm_peop_deta_prev", u"mm_peop_deta_next", u"mm_peop_deta_last"}) {
      auto* item = new vcl::TMenuItem(window.get());
      item->SetName(name);
    }
    for (const char16_t* name : {u"bt_nav_leftmax_peop", u"bt_nav_leftone_peop", u"bt_nav_rightone_peop",
                                 u"cx_peop_data_filter", u"cx_peop_data_layout"})
      vcl::Make<vcl::TButton>(name, window.get());  // bt_nav_rightmax_peop is not made
    frame = vcl::Make<TTestSmoothPanel>(u"pn_nav_peop", window.get());
    window->SetVisible(true);
  }
  // The states of first, previous, next, last (the menu items) and the
  // three buttons made.
  std::string States() {
    // A "1" is enabled, a "0" disabled: first, previous, next and last of the menu, a blank, then
    // the buttons leftmax, leftone and rightone, and last the filter and layout controls.
    std::string out;
    for (const char16_t* name :
         {u"mm_peop_deta_first", u"mm_peop_deta_prev", u"mm_peop_deta_next", u"mm_peop_deta_last"})
      out += window->Get<vcl::TMenuItem>(name).Enabled() ? '1' : '0';
    out += ' ';
    for (const char16_t* name : {u"bt_nav_leftmax_peop", u"bt_nav_leftone_peop", u"bt_nav_rightone_peop",
                                 u"cx_peop_data_filter", u"cx_peop_data_layout"})
      out += window->Get<vcl::TButton>(name).Enabled() ? '1' : '0';
    return out;
  }
  TTestSmoothPanel* frame = nullptr;
};

TEST_F(PeopleListScroll, TheNavigationFollowsTheContactsList) {
  AddFixtureRows();
  dve::TDVEQuery& q = *dm->quhv_peop_data_recs;
  struct Case {
    const char16_t* Where;
    std::string Opened;
  };
  // With no row everything is off, filter and layout too. On the first of several rows only the
  // forward moves are on. A single row is both first and last; it ends as last, so the backward
  // moves stay on: "1100 11011".
  const Case cases[] = {
      {u"1 = 0", "0000 00000"},
      {u"hv_peop_hist_last = 'Zed'", "1100 11011"},  // one row: the last-record rule runs second
      {u"1 = 1", "0011 00111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.Where));
    q.Close();
    q.SetSQLText(u"SELECT hv_peop_hist_id AS ID, hv_peop_hist_reference AS Reference FROM hv_peop_hist WHERE " +
                 std::u16string(c.Where) + u" ORDER BY hv_peop_hist_id");
    q.Open();
    // Calling the handler directly makes the state depend on the row alone and not on whether
    // opening a query fires the event, above all for the empty result.
    dm->quhv_peop_data_recsAfterScroll(&q);
    EXPECT_EQ(States(), c.Opened);
    // First and next both off happens only for the empty list, and only then is the frame dimmed.
    EXPECT_EQ(frame->Border, c.Opened[0] == '0' && c.Opened[2] == '0' ? window->vgc_dimmed : window->vgc_text);
  }
  q.Last();
  // The handler is not called by hand here. The state changes from "0011 00111" only because
  // moving to the last row runs it, which shows that it is tied to the query.
  EXPECT_EQ(States(), "1100 11011");
  q.Close();
}

TEST_F(PeopleData, ABirthdayCalendarPostRecountsTheImportWithoutItsForm) {
  for (const char16_t* row : {u"'A', true", u"'B', false", u"'C', true"})
    ExecuteSql(u"INSERT INTO hv_peop_import (hv_peop_import_last, hv_peop_import_yesno) VALUES (" +
               std::u16string(row) + u")");
  ASSERT_EQ(window->FindForm(u"fm1215"), nullptr);
  dve::TDVETable& t = *dm->tbhv_peop_calendar;
  // The calendar may or may not have rows, so the test adds one or edits the first. Either way the
  // Post below is a real one and runs the handler after it.
  t.First();
  if (t.IsEmpty()) {
    t.Append();
    t.FieldByName(u"hv_peop_calendar_month")->SetAsInteger(1);
    t.FieldByName(u"hv_peop_calendar_day")->SetAsInteger(1);
  } else {
    t.Edit();
  }
  t.FieldByName(u"hv_peop_calendar_name")->SetAsString(u"Tom");
  t.Post();
  // A and C are selected and B is not. The count comes from the import table although the post was
  // made in the calendar.
  EXPECT_EQ(dm->vgi_import_count, 2);
  // While the import fills its staging table nothing is counted.
  dm->vgb_import_filling = true;
  // Now A, B and C are all selected, but the flag is set, so the post of D leaves the old count of
  // two.
  ExecuteSql(u"UPDATE hv_peop_import SET hv_peop_import_yesno = true");
  dve::TDVETable& import = *dm->tbhv_peop_import;
  import.Refresh();
  import.Append();
  import.FieldByName(u"hv_peop_import_last")->SetAsString(u"D");
  import.Post();
  EXPECT_EQ(dm->vgi_import_count, 2);
  dm->vgb_import_filling = false;
  import.Edit();
  import.Post();
  // With the flag off, a post without any change is enough to count again: A, B and C make three,
  // and D was added without being selected.
  EXPECT_EQ(dm->vgi_import_count, 3);
}

}  // namespace
}  // namespace dovra::testing
