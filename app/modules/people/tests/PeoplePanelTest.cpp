// The people panel on the fixture's persons in the real main window: its
// layouts and counts, the grid's pixels, filter, find and letters, the
// photo view and the detail line, the commands with stand-in forms and the
// detours; its screens are saved.
#include <gmock/gmock.h>

#include <QColor>
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/people/PeoplePhotos.h"
#include "app/modules/people/hv1000peop.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "app/overview/Detours.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/LookUpRows.h"
#include "app/system/hv9000.h"
#include "data/TextKeys.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

// These tests drive the people panel inside a real main window and read back its captions,
// queries, pixels and opened forms. The fixture writes its persons first, then builds and shows
// the frame, installs the panel and opens it by its tile, so a test starts on a contacts list that
// has already run. Helpers then act as the user would: they set a control and call its handler, or
// move the list's cursor. Modal forms are answered by scripts registered beforehand, and what
// these and the export hook see is collected in vectors on the fixture. Two plain tests check the
// panel's free functions without a window.
struct PeoplePanel : PeopleFixture {
  // withCalendar: the calendar's panel is installed first, as the start
  // does.
  explicit PeoplePanel(bool withCalendar = false) {
    AddFixtureRows();
    dve::TDVETable& catg = *dm->tbhv_peop_catg;
    const TLookUpColumns columns{.Desc = u"hv_peop_catg_desc", .Id = u"hv_peop_catg_id"};
    // The categories come first because Zoë's row below already needs the id in Best.
    Friends = LookUpOrMake(catg, columns, u"Friends");
    // The quotes inside this name are there for the filter test, where the condition has to double
    // them.
    Best = LookUpOrMake(catg, columns, u"My \"best\"");
    Emile = AddPerson({.Reference = u"D-00000001", .Last = u"Dubois", .First = u"Émile"});
    Zoe =
        AddPerson({.Reference = u"Q-00000001", .Last = u"Quist", .First = u"Zoë", .OwnerId = Ben, .CategoryId = Best});
    // Tom's address and city are what the detail line test reads back as "1 Rue Bleue | Paris".
    ExecuteSql(
        u"UPDATE hv_peop_hist SET hv_peop_hist_address1 = '1 Rue Bleue', hv_peop_hist_city = 'Paris', "
        u"hv_peop_hist_zipcode = '75001' WHERE hv_peop_hist_id = " +
        platform::IntToStr(Tom));
    // With Ann in Friends and Zoë in My "best", the category layout has three different keys over
    // four rows.
    ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_owner_id = " + platform::IntToStr(Ben) +
               u", hv_peop_hist_catg_id = " + platform::IntToStr(Friends) + u" WHERE hv_peop_hist_id = " +
               platform::IntToStr(Ann));
    // Both updates went through SQL and not through this table, so it is reread before the panel
    // uses it.
    dm->tbhv_peop_hist->Refresh();
    frame = std::make_unique<Tfm1000>(nullptr);
    // The linked forms are built on the frame, so they have to go before it; the destructor keeps
    // that order.
    frameForms = std::make_unique<TLinkedForms>(*frame);
    system->tbhv_syst_master->Open();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    // Recording starts before the first texts are loaded, so TearDown also sees the keys missed
    // while the window is being built.
    frame->RecordTextMisses(true);
    frame->proc_load_multi_language(u"EN");
    // The tags 101 to 112 fill the twelve slots 0 to 11; tag 103, for example, lands in slot 2.
    for (int32_t tag = 101; tag <= 112; ++tag)
      frame->vga_months[static_cast<size_t>(tag - 101)] =
          frame->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, frame.get(), frame->lb_dovra_date);
    // The frame takes its today from the fixture, so results do not change with the day the tests
    // run.
    frame->vgd_today = FixtureNow();
    frame->FormatSettings.ThousandSeparator = u',';
    std::filesystem::create_directories(folder.File("images"));
    frame->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
    // The export is replaced by a recorder that keeps the kind and drops the other two arguments.
    // Tests compare the number of entries to tell whether a list run asked for a reminder file.
    frame->background_export_details = [this](const std::u16string& kind, const std::u16string&,
                                              const std::u16string&) { reminders.push_back(Utf8(kind)); };
    frame->Show();
    frame->FormResize(frame.get());
    frame->Prepare_APS_Global(frame.get());
    // Without the calendar, plan stays null; a test that uses it has to derive from the fixture
    // that passes true.
    if (withCalendar) plan = &InstallPlanPanel(*frame, *calendar);
    panel = &InstallPeoplePanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    frame->proc_search_all_multi_text(1000, 1, frame.get());
    frame->proc_block_menu();
    // The panel is opened through its tile, as a user opens it, and not by calling the panel
    // directly.
    frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_peop"));
    // The page change runs on the test clock, which moves only when advanced here. The loop stops
    // as soon as the change is over and gives up after 200 rounds of 20, that is 4,000 on that
    // clock, so a change that never ends cannot hang the test.
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  ~PeoplePanel() override {
    frame->Hide();
    stand_ins.clear();
    frameForms.reset();
    frame.reset();
  }
  // GoogleTest calls TearDown before the destructor, so the frame is still there to be asked for
  // its misses. Each error found by comparing the misses with the shipped catalogues fails the
  // test that caused it.
  void TearDown() override {
    ServicesFixture::TearDown();
    std::vector<std::string> missed;
    for (const std::u16string& key : frame->TextMisses()) missed.push_back(Utf8(key));
    // The catalogues are read from disk only when something was missed.
    if (missed.empty()) return;
    const texts::CatalogueCheck shipped = texts::CheckCatalogues(DOVRA_TEST_SOURCE_DIR "/texts");
    for (const std::string& error : texts::CheckTextMisses(shipped, missed)) ADD_FAILURE() << error;
  }
  dve::TDVEQuery& List() { return *dm->quhv_peop_data_recs; }
  // Reading the names moves the list's cursor and leaves it on the first row, so a test has to
  // select its person after calling this, not before.
  std::vector<std::u16string> Names(dve::TDVEQuery& list, const char16_t* field = u"Peopname") {
    std::vector<std::u16string> out;
    for (list.First(); !list.Eof(); list.Next()) out.push_back(list.FieldByName(field)->AsString());
    list.First();
    return out;
  }
  std::vector<std::u16string> Names() { return Names(List()); }
  std::u16string Current() { return List().FieldByName(u"Peopname")->AsString(); }
  std::u16string Caption(std::u16string_view name) { return ops::Caption(frame->FindComponent(name)); }
  // Menu items are asked first because they are handled apart from controls. A component that is
  // neither a menu item nor a control reads as disabled.
  bool Enabled(std::u16string_view name) {
    platform::TComponent* c = frame->FindComponent(name);
    if (auto* item = dynamic_cast<vcl::TMenuItem*>(c)) return item->Enabled();
    auto* control = ops::Control(c);
    return control && control->Enabled();
  }
  // The change handler is called by hand after the index is set. Position 0 is the last name
  // layout and 2 the category layout.
  void Layout(int32_t position) {
    panel->cx_peop_data_layout->SetItemIndex(position);
    panel->cx_peop_data_layoutChange(nullptr);
  }
  // The entry is looked up by its text, so tests do not depend on its position. If it is missing,
  // the assertion leaves only this helper: the handler is not run, the failure is recorded and the
  // calling test carries on.
  void Filter(const std::u16string& entry) {
    auto& items = panel->cx_peop_data_filter->Items();
    bool found = false;
    for (int32_t i = 0; i < items.Count(); ++i)
      if (items.Get(i) == entry) {
        panel->cx_peop_data_filter->SetItemIndex(i);
        found = true;
      }
    ASSERT_TRUE(found) << Utf8(entry);
    panel->cx_peop_data_filterChange(nullptr);
  }
  // A failed assertion returns from this helper only, so the test goes on with the cursor wherever
  // it was.
  void Select(int32_t id) { ASSERT_TRUE(List().Locate(u"ID", platform::Variant(id), {})); }
  // Waiting messages are handled first, so the picture shows the state after the last command and
  // not the one before it.
  QImage GridImage() {
    vcl::ProcessMessages();
    return panel->gr_peop_data->Widget()->grab().toImage();
  }
  std::string Grab(const char* state) {
    return vcl::Testing::Grab(*frame, platform::Utf8ToUtf16(state), "PeoplePanelTest");
  }
  vcl::TForm& StandIn(const char16_t* name) {
    stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
    return *stand_ins.back();
  }
  // Runs the command with a script for the form it opens, noting the
  // form's name, its width, the action and the person it works on.
  void Run(const char16_t* form, const std::function<void()>& command) {
    const std::string name = Utf8(form);
    // The script has to be registered before the command runs, because the command does not come
    // back until its modal form is closed.
    seams.driver.OnModal(form, [this, name](vcl::TForm& f) {
      const std::optional<int32_t> id = frame->ListRecordId(u"quhv_peop_data_recs");
      // An entry reads like "fm1220 620 peopnew 7": form, client width, action, person id. An
      // empty action leaves two blanks in a row, and a list without a current record gives 0. For
      // fm1210 the id is left out.
      opened.push_back(name + " " + std::to_string(f.ClientWidth()) + " " + Utf8(frame->vgs_action) +
                       (name == "fm1210" ? std::string() : " " + std::to_string(id ? *id : 0)));
      // Setting a result closes the form; without it the modal call would not return to the
      // command.
      f.SetModalResult(vcl::mrOk);
    });
    command();
  }

  std::unique_ptr<Tfm1000> frame;
  std::unique_ptr<TLinkedForms> frameForms;
  TPeoplePanel* panel = nullptr;
  TPlanPanel* plan = nullptr;
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
  std::vector<std::string> reminders, opened;
  int32_t Friends = 0, Best = 0, Emile = 0, Zoe = 0;
};

// This is the order of the last name layout. Tests rely on the positions: Dubois is row 1, Tom row
// 2, Quist row 3 and Ann row 4.
const std::vector<std::u16string> kByLast = {u"Dubois, Émile", u"Miller, Tom", u"Quist, Zoë", u"Zed, Ann"};

TEST_F(PeoplePanel, ContactsOpenOnTheirLayoutWithCountsAndTheReminderFile) {
  EXPECT_TRUE(panel->pn_peop->Visible());
  EXPECT_EQ(panel->pc_peop->ActivePageIndex(), 0);
  ASSERT_EQ(panel->cx_peop_data_layout->Items().Count(), 4);
  EXPECT_EQ(panel->cx_peop_data_layout->Text(), u"Last name");
  EXPECT_EQ(panel->cx_peop_anni_layout->Items().Count(), 1);
  // A choice with a single entry is shown switched off.
  EXPECT_FALSE(panel->cx_peop_anni_layout->Enabled());
  EXPECT_EQ(Names(), kByLast);
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), u"4 people");
  EXPECT_EQ(panel->pn_peop_score->Caption(), u"4 people");
  EXPECT_TRUE(panel->gr_peop_data->Visible());
  // The heading joins three parts: the module's name, the page's caption and the current layout's
  // text.
  EXPECT_EQ(panel->pn_peop_head->Caption(),
            Caption(u"lb_view_peop") + u" - " + panel->ts_peop_data->Caption() + u" - Last name");
  EXPECT_EQ(Caption(u"bts_peop_new"), Caption(u"mm_peop_deta_new"));
  EXPECT_FALSE(Caption(u"bts_peop_new").empty());
  // Forms not built yet keep their tiles off.
  for (const char16_t* off : {u"bts_peop_import", u"bts_peop_report", u"bts_peop_export", u"bts_peop_googlemap_all"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  EXPECT_TRUE(Enabled(u"bts_peop_view"));
  ASSERT_FALSE(reminders.empty());
  EXPECT_EQ(reminders.back(), "peop");
  Grab("peop-contacts");

  // Layout 2 binds its key column first; column 0 counts the rows.
  const size_t runs = reminders.size();
  Layout(2);
  EXPECT_EQ(panel->gr_peop_data->Columns()[1]->FieldName(), u"Category");
  // Dubois and Miller share Family, so that key appears twice. The rows now follow the category
  // and no longer the last name.
  EXPECT_EQ(Names(List(), u"Category"),
            (std::vector<std::u16string>{u"Family", u"Family", u"Friends", u"My \"best\""}));
  // One layout change runs the list once, so exactly one more reminder entry is expected.
  EXPECT_EQ(reminders.size(), runs + 1);
  // An anniversaries run writes no reminder file.
  panel->mm_peop_anni_show_pageClick(nullptr);
  EXPECT_EQ(reminders.size(), runs + 1);
  EXPECT_EQ(panel->lb_peop_anni_subcaption->Caption(), u"4 anniversaries");
  EXPECT_EQ(frame->proc_global_datecaption(dm->quhv_peop_anni_recs->FieldByName(u"Anniversary")->AsDateTime()),
            u"March 11, 2015");
}

TEST_F(PeoplePanel, HiddenColumnsComeBackAndTheStatementIsKeptForTheSameLayout) {
  // The stored rows are numbered 100 plus the layout's position, so 102 belongs to layout 2. The
  // value 5 names the first hidden column counting from one: columns 0 to 3 stay visible and 4 to
  // 6 are hidden.
  ExecuteSql(
      u"UPDATE hv_peop_query SET hv_peop_query_non_visio = 5 WHERE hv_peop_query_type = '1' AND "
      u"hv_peop_query_numb = 102");
  dm->tbhv_peop_data_query->Refresh();
  Layout(2);
  for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(panel->gr_peop_data->Columns()[c]->Visible(), c < 4) << c;
  // Going back to a layout without hidden columns has to show all seven again, so visibility is
  // set both ways on a change.
  Layout(0);
  for (int32_t c = 0; c < 7; ++c) EXPECT_TRUE(panel->gr_peop_data->Columns()[c]->Visible()) << c;
  // The same layout again: the statement stays as it is.
  const std::u16string sql = List().SQL().GetText();
  // The stored statement of layout 0 is spoilt on purpose. If the rerun below read it again, the
  // list's SQL would differ from the copy taken above.
  ExecuteSql(
      u"UPDATE hv_peop_query SET hv_peop_query_query = 'Select broken' WHERE hv_peop_query_numb = 100 AND "
      u"hv_peop_query_type = '1'");
  dm->tbhv_peop_data_query->Refresh();
  panel->proc_peop_data_exec_query(nullptr);
  EXPECT_EQ(List().SQL().GetText(), sql);
  EXPECT_EQ(Names(), kByLast);
  // An index without its row runs nothing, keeps the loading text and
  // still takes the index.
  ExecuteSql(u"DELETE FROM hv_peop_query WHERE hv_peop_query_numb = 103 AND hv_peop_query_type = '1'");
  dm->tbhv_peop_data_query->Refresh();
  // Only the index is set here, without the change handler, so the call below is the one run that
  // meets the deleted row.
  panel->cx_peop_data_layout->SetItemIndex(3);
  panel->proc_peop_data_exec_query(nullptr);
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), Caption(u"lb_loaddata"));
  EXPECT_EQ(panel->vgi_peop_last_layout, 3);
}

// Only layouts 2 and 3 have a key column, category and owner, and entry 0 stands for all; every
// other case gives an empty condition. Quotes in a value are doubled. A lone "-" is matched by
// like together with a length of 1, so a longer value that merely contains a dash does not pass.
TEST(PeoplePanelRules, TheFilterConditionIsTheLayoutsKeyColumn) {
  struct Case {
    int32_t layout, entry;
    const char16_t *value, *condition;
  } cases[] = {
      {2, 1, u"Family", u"category = \"Family\""},
      {3, 2, u"Ben", u"owner = \"Ben\""},
      {2, 1, u"-", u"category like \"%-%\" and length(category) = 1"},
      {2, 1, u"My \"best\"", u"category = \"My \"\"best\"\"\""},
      {2, 0, u"(all)", u""},
      {0, 1, u"Miller", u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeopleFilterCondition(c.layout, c.entry, c.value), c.condition) << c.layout << " " << Utf8(c.value);
}

// The stub answers each field name with "!" added, so the expected text shows which fields are
// read and in what order. Layouts 2 and 3 put their key in front and end with the city, while the
// others end with the category. With a count of 0 the "[row/count]" part is dropped.
TEST(PeoplePanelRules, TheDetailLineFollowsTheLayout) {
  const auto field = [](const char16_t* f) { return std::u16string(f) + u"!"; };
  EXPECT_EQ(PeopleDetailLine(0, 2, 4, field), u"[2/4] PeopName! | PeopAdress1! | PeopCity! | Category!");
  EXPECT_EQ(PeopleDetailLine(2, 1, 1234, field), u"[1/1234] Category! | PeopName! | PeopAdress1! | PeopCity!");
  EXPECT_EQ(PeopleDetailLine(3, 1, 1, field), u"[1/1] Owner! | PeopName! | PeopAdress1! | PeopCity!");
  EXPECT_EQ(PeopleDetailLine(1, 0, 0, field), u"PeopName! | PeopAdress1! | PeopCity! | Category!");
  // At least one cell each way, however small the view.
  EXPECT_EQ(PeoplePhotoGridSize(50, 50).Rows, 1);
  EXPECT_EQ(PeoplePhotoGridSize(50, 50).Columns, 1);
  // Part cells are not counted: 1250 holds ten columns, yet 600 holds only four in the photo view
  // test.
  EXPECT_EQ(PeoplePhotoGridSize(1250, 250).Columns, 10);
}

TEST_F(PeoplePanel, AnEmptyListClosesTheFindBarOnceAndShowsNoEntries) {
  // One person is left first, which checks the singular caption and lets the find bar open on a
  // list that is not empty.
  ExecuteSql(u"DELETE FROM hv_peop_hist WHERE hv_peop_hist_id <> " + platform::IntToStr(Tom));
  panel->proc_peop_data_exec_query(nullptr);
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), u"1 person");
  panel->lb_peop_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_peop_data_find->Visible());
  // The find bar is still open when the last row goes, so the next run has to close it.
  ExecuteSql(u"DELETE FROM hv_peop_hist");
  panel->proc_peop_data_exec_query(nullptr);
  EXPECT_FALSE(panel->pn_peop_data_find->Visible());
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), u"0 people");
  EXPECT_TRUE(panel->pn_peop_image_bottom->Visible());
  EXPECT_EQ(panel->pn_peop_image_bottom_text->Caption(), u"No entries");
  for (const char16_t* off : {u"bts_peop_mod", u"bts_peop_view", u"bts_peop_del", u"bt_peop_A", u"bt_peop_image"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  // Adding a person has to stay possible, since it is the way out of an empty list.
  EXPECT_TRUE(Enabled(u"bts_peop_new"));
  Grab("peop-empty");
}

TEST_F(PeoplePanel, TheGridsStripesSelectionAndTheSelectedPersonsTiles) {
  Select(Emile);
  const QImage image = GridImage();
  const int32_t title = panel->gr_peop_data->TitleRowHeight();
  const int32_t h = panel->gr_peop_data->DefaultRowHeight();
  // Rows count from 1. The pixel lies at x 200 and two below the row's top edge: for row 3 that is
  // the title's height plus two row heights plus 2.
  auto at = [&](const QImage& i, int32_t row) { return i.pixelColor(200, title + (row - 1) * h + 2); };
  // Émile is row 1, so the first row has the selection colour and the next two show the
  // alternating greys.
  EXPECT_EQ(at(image, 1), QColor(178, 34, 34));
  EXPECT_EQ(at(image, 2), QColor(114, 114, 114));
  EXPECT_EQ(at(image, 3), QColor(134, 134, 134));
  // The hovered row, never under the scroll bar.
  const int32_t y3 = title + 2 * h + 8;
  panel->gr_peop_dataMouseMove(nullptr, 0, 200, y3);
  // Row 3 now has the selection colour although Émile is still selected: hovering paints a row the
  // same way.
  EXPECT_EQ(at(GridImage(), 3), QColor(178, 34, 34));
  // Leaving the grid ends the hover, so it does not affect the pictures taken later.
  panel->gr_peop_dataMouseLeave(nullptr);
  // Ann's city "-": map and weather off, the weather timer stopped.
  Select(Ann);
  // The picture itself is dropped; the call is made to handle waiting messages and paint the grid
  // before the tiles are read.
  GridImage();
  for (const char16_t* off : {u"bts_peop_googlemap", u"bts_peop_meteo", u"btc_menu_018", u"btc_menu_020"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  auto* timer = dynamic_cast<vcl::TTimer*>(frame->FindComponent(u"tm_meteo"));
  EXPECT_FALSE(timer && timer->Enabled());
  // The grid read only the rows it shows.
  ASSERT_FALSE(panel->PaintedRows.empty());
  for (int32_t recNo : panel->PaintedRows) EXPECT_LE(recNo, 4);
}

TEST_F(PeoplePanel, TheFilterListKeepsItsConditionAcrossARerunAndTheFindJoinsIt) {
  // The filter works on the layout's key column, so a layout that has one must be chosen before
  // any entry.
  Layout(2);
  Filter(u"Family");
  EXPECT_EQ(frame->vgs_list_filter, u"category = \"Family\"");
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Dubois, Émile", u"Miller, Tom"}));
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), u"2 people (filtered)");
  Filter(u"My \"best\"");
  EXPECT_EQ(frame->vgs_list_filter, u"category = \"My \"\"best\"\"\"");
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"Quist, Zoë"});
  Filter(u"Family");
  // A save's rerun; then the typed text keeps the category.
  panel->proc_peop_data_exec_query(nullptr);
  // Emptying the frame's copy shows that the rerun takes the condition from the chosen entry
  // again: the find below still carries the Family part.
  frame->vgs_list_filter.clear();
  panel->proc_peop_data_exec_query(nullptr);
  panel->lb_peop_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_peop_data_find->Visible());
  panel->ed_peop_data_find->SetText(u"mil");
  // AND binds tighter than OR, so without the brackets the category would limit only the last
  // comparison. Both Family rows stay: "mil" is found in Miller, in Émile and in the word Family
  // itself.
  EXPECT_EQ(List().Filter(),
            u"(lower(PeopName) LIKE \"%mil%\" OR lower(PeopAdress1) LIKE \"%mil%\" OR lower(PeopCity) LIKE \"%mil%\" "
            u"OR lower(Reference) LIKE \"%mil%\" OR lower(Owner) LIKE \"%mil%\" OR lower(Category) LIKE \"%mil%\") "
            u"AND category = \"Family\"");
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Dubois, Émile", u"Miller, Tom"}));
  Grab("peop-find");
  // Quotes, percent signs and apostrophes never reach the filter.
  panel->ed_peop_data_find->SetText(u"\"%'");
  // The text is made up only of refused characters, so nothing remains of it and the filter falls
  // back to the category alone.
  EXPECT_EQ(panel->ed_peop_data_find->Text(), u"");
  EXPECT_EQ(List().Filter(), u"category = \"Family\"");
  // The anniversaries' test: name and owner, no brackets.
  panel->mm_peop_anni_show_pageClick(nullptr);
  panel->lb_peop_anni_searchClick(nullptr);
  panel->ed_peop_anni_find->SetText(u"eva");
  EXPECT_EQ(dm->quhv_peop_anni_recs->Filter(), u"lower(Name) LIKE \"%eva%\" OR lower(Owner) LIKE \"%eva%\"");
}

TEST_F(PeoplePanel, LettersTryTheNextLettersThenTheLastRow) {
  // The handler gets the button as its sender and tells the letter from that; the result is the
  // person the list then stands on.
  auto letter = [&](const char16_t* name) {
    panel->bt_peop_AClick(frame->FindComponent(name));
    return Current();
  };
  EXPECT_EQ(letter(u"bt_peop_M"), u"Miller, Tom");
  // No last name begins with R, and the next one that fits a later letter is Zed.
  EXPECT_EQ(letter(u"bt_peop_R"), u"Zed, Ann");
  Layout(2);
  // In this layout the letters go by category. None begins with R or a later letter, so the last
  // row is taken, which is Quist's.
  EXPECT_EQ(letter(u"bt_peop_R"), u"Quist, Zoë");  // the last row: My "best"
}

TEST_F(PeoplePanel, TheDetailLineAndThePhotoView) {
  EXPECT_EQ(PeoplePhotoGridSize(600, 400).Rows, 3);
  EXPECT_EQ(PeoplePhotoGridSize(600, 400).Columns, 4);
  Select(Tom);
  // The handler is called directly, so the line is up to date without waiting for the list's own
  // notification.
  panel->ds_peop_data_recsDataChange(nullptr);
  EXPECT_EQ(panel->pn_peop_image_bottom_text->Caption(),
            u"Information: [2/4] Miller, Tom | 1 Rue Bleue | Paris | Family");
  // Tom's photo, a large one, made small once as the view opens; the
  // others show the module's picture and painting decodes nothing.
  OpenNewContainer(*frame, folder.File("Dovra_img.cfs"));
  {
    // The colours change from pixel to pixel, which JPEG packs badly; this is how the file gets
    // past the 300 KB checked below.
    QImage image(900, 900, QImage::Format_RGB32);
    for (int y = 0; y < 900; ++y)
      for (int x = 0; x < 900; ++x) image.setPixel(x, y, qRgb((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255));
    const std::string file = folder.File("tom.jpg");
    ASSERT_TRUE(image.save(QString::fromStdString(file), "JPEG", 95));
    ASSERT_GT(std::filesystem::file_size(file), 300u * 1024u);
    vcl::TJPEGImage picture;
    ReadChosenPhoto(platform::Utf8ToUtf16(file), picture);
    // The name is the person's reference in lower case, M-00000001, between "peop_" and ".jpg".
    StorePersonPhoto(*frame, picture, u"peop_m-00000001.jpg");
  }
  panel->bt_peop_imageClick(nullptr);
  EXPECT_EQ(frame->vgs_view_peop, u"I");
  ASSERT_TRUE(panel->dg_peop_image->Visible());
  // Of the four persons only Tom has a stored photo, so opening the view decodes one picture.
  EXPECT_EQ(panel->PhotoDecodes(), 1);
  // The names noted while the view opened are dropped, so the checks below speak for the two
  // paints that follow.
  panel->ShownPhotos.clear();
  panel->dg_peop_image->Widget()->grab();
  panel->dg_peop_image->Widget()->grab();
  EXPECT_EQ(panel->PhotoDecodes(), 1);
  EXPECT_THAT(panel->ShownPhotos, ::testing::Contains(u"M-00000001"));
  // A person without a photo is noted under the name of the module's picture.
  EXPECT_THAT(panel->ShownPhotos, ::testing::Contains(u"tile_peop"));
  Grab("peop-photos");
  panel->bt_peop_imageClick(nullptr);
  EXPECT_EQ(frame->vgs_view_peop, u"D");
}

TEST_F(PeoplePanel, CommandsOpenThePersonFormsAndTheAnniversaryViewReturns) {
  for (const char16_t* name : {u"fm1210", u"fm1220", u"fm1250", u"fm1290"}) StandIn(name);
  // While a page change is marked as running, the commands have to return without opening a form.
  // No script is registered for these two calls.
  frame->vgb_page_changing = true;
  panel->lb_peop_data_recnewClick(nullptr);
  panel->lb_peop_data_recmodClick(nullptr);
  frame->vgb_page_changing = false;
  EXPECT_TRUE(opened.empty());
  Run(u"fm1210", [this] { panel->lb_peop_data_recnewClick(nullptr); });
  Select(Ann);
  Run(u"fm1220", [this] { panel->lb_peop_data_recmodClick(nullptr); });
  Run(u"fm1250", [this] { panel->lb_peop_data_recdelClick(nullptr); });
  Run(u"fm1290", [this] { panel->gr_peop_dataDblClick(nullptr); });
  const std::string ann = std::to_string(Ann);
  // The first command sets the action to peopnew, and the three after it leave it as it is, so all
  // four entries carry it.
  EXPECT_EQ(opened, (std::vector<std::string>{"fm1210 620 peopnew", "fm1220 620 peopnew " + ann,
                                              "fm1250 620 peopnew " + ann, "fm1290 620 peopnew " + ann}));
  // From the anniversaries: the view on the person, then back on the
  // person's first anniversary.
  opened.clear();
  panel->mm_peop_anni_show_pageClick(nullptr);
  dve::TDVEQuery& anni = *dm->quhv_peop_anni_recs;
  bool eva = false;
  for (anni.First(); !anni.Eof() && !eva; anni.Next())
    eva = anni.FieldByName(u"Name")->AsString().find(u"Eva") != std::u16string::npos;
  ASSERT_TRUE(eva) << "Eva's anniversary is listed";
  // The loop's Next has already run by the time the hit is noticed, so the cursor is taken one row
  // back.
  anni.Prior();
  Run(u"fm1290", [this] { panel->gr_peop_anniDblClick(nullptr); });
  ASSERT_EQ(opened.size(), 1u);
  // The script reads the id from the contacts list, so this shows that the command moved that list
  // to Tom before opening the view.
  EXPECT_EQ(opened[0], "fm1290 620 peopnew " + std::to_string(Tom));
  EXPECT_EQ(panel->pc_peop->ActivePageIndex(), 1);
  EXPECT_EQ(anni.FieldByName(u"hv_peop_anni_hist_id")->AsInteger(), Tom);
  const int32_t at = anni.RecNo();
  // Walks from the top to the row the command returned to. None of the rows before it may be
  // Tom's, which makes it his first; the cursor ends on the same row again.
  for (anni.First(); anni.RecNo() < at; anni.Next())
    EXPECT_NE(anni.FieldByName(u"hv_peop_anni_hist_id")->AsInteger(), Tom) << "an earlier anniversary of Tom";
  Grab("peop-anniversaries");
  // Back one level: the contacts.
  EXPECT_TRUE(panel->BackOneLevel());
  EXPECT_EQ(panel->pc_peop->ActivePageIndex(), 0);
  // On the contacts there is no level left, and false tells the caller that nothing was done.
  EXPECT_FALSE(panel->BackOneLevel());
}

TEST_F(PeoplePanel, AlertsSearchHitsAndTheCalendarOpenThePerson) {
  StandIn(u"fm1290");
  std::vector<std::u16string> shown;
  for (const char16_t* code : {u"peop", u"peop_hist"}) {
    // The script is registered anew for each code, and it reads the current person while the form
    // is open.
    seams.driver.OnModal(u"fm1290", [&](vcl::TForm& f) {
      shown.push_back(Current());
      f.SetModalResult(vcl::mrOk);
    });
    const overview::TDetour* detour = overview::FindDetour(*frame, code);
    ASSERT_TRUE(detour && detour->List) << Utf8(code);
    EXPECT_EQ(detour->Tile, u"tile_peop");
    // The cursor is put on Dubois first, so finding Tom in the form can only come from the detour.
    List().First();
    ASSERT_TRUE(detour->List(*frame)->Locate(u"ID", platform::Variant(Tom), {}));
    detour->Command(*frame, Tom);
  }
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Miller, Tom", u"Miller, Tom"}));
}

// GoogleTest creates fixtures without arguments, so the calendar is switched on through a type of
// its own.
struct PeoplePanelWithCalendar : PeoplePanel {
  PeoplePanelWithCalendar() : PeoplePanel(true) {}
};

TEST_F(PeoplePanelWithCalendar, TheCalendarsAnniversaryRowsRunThePersonCommands) {
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->Targets.count(u"P"));
  const TPlanTarget& target = plan->Targets.at(u"P");
  EXPECT_EQ(target.Tile, u"tile_peop");
  EXPECT_EQ(target.KeyField, u"id");
  EXPECT_EQ(target.Grid, u"gr_peop_data");
  ASSERT_TRUE(target.List && target.View && target.Modify && target.Delete && target.Copy);
  // The calendar has to get the very query the panel shows, not one like it, because the commands
  // work on its current row.
  EXPECT_EQ(target.List(*frame), &List());
  for (const char16_t* name : {u"fm1210", u"fm1220", u"fm1250", u"fm1290"}) StandIn(name);
  // This stands in for the calendar, which locates the person before it runs a command.
  ASSERT_TRUE(List().Locate(u"ID", platform::Variant(Tom), {}));
  Run(u"fm1290", [&] { target.View(nullptr); });
  Run(u"fm1220", [&] { target.Modify(nullptr); });
  Run(u"fm1250", [&] { target.Delete(nullptr); });
  // The copy runs last because it sets the action to peopcopy, which the entries of later commands
  // would show as well.
  Run(u"fm1210", [&] { target.Copy(nullptr); });
  const std::string tom = std::to_string(Tom);
  // On the person the calendar located; no action before the copy's.
  EXPECT_EQ(opened, (std::vector<std::string>{"fm1290 620  " + tom, "fm1220 620  " + tom, "fm1250 620  " + tom,
                                              "fm1210 620 peopcopy"}));
}

TEST_F(PeoplePanel, TheSmallestWindow) {
  frame->SetBounds(0, 0, 1190, 670);
  // The resize handler is called by hand, so the layout for 1190 by 670 is in place before the
  // picture is saved.
  frame->FormResize(frame.get());
  EXPECT_EQ(panel->lb_peop_data_subcaption->Caption(), u"4 people");
  Grab("peop-contacts-1190");
}

}  // namespace
}  // namespace dovra::testing
