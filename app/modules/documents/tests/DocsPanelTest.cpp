// The documents panel on the fixture's records in the real main window:
// both modes with their layouts and counts, the filter list, the find bar
// and the letters, the selected record's own commands, the arrival on an
// empty mode, the record commands with the forms they open, the drops and
// the detours; its screens are saved.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/modules/documents/hv1310.h"
#include "app/modules/documents/hv1320.h"
#include "app/modules/documents/hv1350.h"
#include "app/modules/documents/hv1390.h"
#include "app/modules/documents/tests/DocsTesting.h"
#include "app/overview/Detours.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "data/TextKeys.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;

// A fresh main window per test, with the documents panel installed and its four forms ready. The
// tests call the panel's handlers directly and then read what happened from three logs: opened for
// targets handed to OpenTarget, shown for modal forms caught by Expect, and boxes for message
// texts caught by Answer.
struct DocsPanel : DocsFixture {
  DocsPanel() {
    std::filesystem::create_directories(folder.File("Scans"));
    // The passport record's file command opens this very path, and RefreshRowCommands turns the
    // command off once the file is missing, so the file has to exist on disk and not just in the
    // record.
    std::ofstream(folder.File("Scans/Passport.PDF")) << "%PDF-1.4";
    AddFixtureRows();
    system->tbhv_syst_master->Open();
    frame = std::make_unique<Tfm1000>(nullptr);
    frameForms = std::make_unique<TLinkedForms>(*frame);
    frameForms->MessageWindow();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    // Recording is switched on before the first texts are loaded, so that a key missed from here
    // on still reaches the check in TearDown.
    frame->RecordTextMisses(true);
    frame->proc_load_multi_language(u"EN");
    // The window's idea of today is pinned to the fixture's time, so results don't change with the
    // day the tests run.
    frame->vgd_today = FixtureNow();
    frame->vgs_dir_export = platform::Utf8ToUtf16(folder.File(""));
    frame->Show();
    frame->FormResize(frame.get());
    frame->Prepare_APS_Global(frame.get());
    plan = &InstallPlanPanel(*frame, *calendar);
    panel = &InstallDocsPanel(*frame, *dm);
    // Replaces the opening of a file by a log entry. Returning true reports success to the panel,
    // so a test can check the exact path without another program starting.
    panel->OpenTarget = [this](std::u16string_view target) {
      opened.emplace_back(target);
      return true;
    };
    // Nothing hands these forms to the panel, yet its commands show these same instances: the drop
    // test reads the dropped path back through add->DocFile(). They must therefore exist before a
    // record command runs.
    add = std::make_unique<Tfm1310>(nullptr);
    mod = std::make_unique<Tfm1320>(nullptr);
    del = std::make_unique<Tfm1350>(nullptr);
    view = std::make_unique<Tfm1390>(nullptr);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    frame->proc_search_all_multi_text(1000, 1, frame.get());
    frame->proc_block_menu();
  }
  // Takes things down in reverse order of creation, the forms before the window. Doing it by hand
  // hides the window first and keeps opened, shown and boxes alive meanwhile; as the last members
  // declared they would otherwise be destroyed first, while the panel's OpenTarget still refers to
  // them.
  ~DocsPanel() override {
    frame->Hide();
    view.reset();
    del.reset();
    mod.reset();
    add.reset();
    frameForms.reset();
    frame.reset();
  }
  // Also fails for a text key the main window missed.
  void TearDown() override {
    // The base class cleans up first, but the window lives until the destructor, so its list of
    // missed keys can still be read here. The catalogues are checked only if there was a miss, and
    // each error becomes a failure of the test that just ran.
    DocsFixture::TearDown();
    std::vector<std::string> missed;
    for (const std::u16string& key : frame->TextMisses()) missed.push_back(Utf8(key));
    if (missed.empty()) return;
    const texts::CatalogueCheck shipped = texts::CheckCatalogues(DOVRA_TEST_SOURCE_DIR "/texts");
    for (const std::string& error : texts::CheckTextMisses(shipped, missed)) ADD_FAILURE() << error;
  }
  // Switches the panel to the tile's mode without the page animation. Tests that don't care about
  // the slide use this; Slide goes through the tile's click handler.
  void Open(const char16_t* tile) {
    panel->Open(tile);
    vcl::ProcessMessages();
  }
  // The start tile slides the apps page in with the panel on it.
  void Slide(const char16_t* tile) {
    // A second Slide in one test starts with the page still in view from the first. Going back to
    // index -1 puts it away, so the tile click has a page change to make.
    if (frame->aps_global->PageIndex() != -1) {
      frame->aps_global->SetPageIndex(-1);
      vcl::ProcessMessages();
    }
    frame->tile_infoClick(frame->NamedAs<platform::pack::TMetroTile>(tile));
    // The animation runs on the test clock, so time is moved by hand: at most 200 steps of 20, or
    // 4000 in all. The bound keeps a slide that never ends from hanging the test.
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
  }
  dve::TDVEQuery& List() { return *dm->quhv_docs_data_recs; }
  // Walks the rows as currently filtered and sorted. It moves the cursor and leaves it on the
  // first row, so a selection made before the call is lost.
  std::vector<std::u16string> Descriptions() {
    std::vector<std::u16string> out;
    for (List().First(); !List().Eof(); List().Next()) out.push_back(List().FieldByName(u"docdesc")->AsString());
    List().First();
    return out;
  }
  std::u16string Caption(std::u16string_view name) { return ops::Caption(frame->FindComponent(name)); }
  // False also when no such control is found, so a false result alone doesn't prove that the
  // control exists.
  bool Enabled(std::u16string_view name) {
    auto* control = ops::Control(frame->FindComponent(name));
    return control && control->Enabled();
  }
  bool Visible(std::u16string_view name) {
    auto* control = ops::Control(frame->FindComponent(name));
    return control && control->Visible();
  }
  // Positions count from 0 and are the same in both modes; position 1 sorts by doctype. The change
  // handler is called by hand to run the new layout.
  void Layout(int32_t position) {
    panel->cx_docs_data_layout->SetItemIndex(position);
    panel->cx_docs_data_layoutChange(nullptr);
  }
  // Looks the entry up by its text; if two entries are equal, the last one is chosen. A failed
  // assertion leaves only this helper, so the calling test goes on after the failure is recorded.
  void Filter(const std::u16string& entry) {
    auto& items = panel->cx_docs_data_filter->Items();
    bool found = false;
    for (int32_t i = 0; i < items.Count(); ++i)
      if (items.Get(i) == entry) {
        panel->cx_docs_data_filter->SetItemIndex(i);
        found = true;
      }
    ASSERT_TRUE(found) << Utf8(entry);
    panel->cx_docs_data_filterChange(nullptr);
  }
  // Moves the cursor only. Tests that look at the state of the row's buttons call
  // RefreshRowCommands afterwards.
  void Select(int32_t id) { ASSERT_TRUE(List().Locate(u"ID", platform::Variant(id), {})) << id; }
  // The next modal showing of the form: its name, the mode and the action.
  void Expect(const char16_t* form) {
    const std::string name = Utf8(form);
    seams.driver.OnModal(form, [this, name](vcl::TForm& f) {
      // Mode and action are read while the form is up, giving entries such as "fm1310 D docsnew".
      // With no action set yet the entry ends in a blank, as in "fm1390 Q ".
      shown.push_back(name + " " + Utf8(frame->vgs_docsmode) + " " + Utf8(frame->vgs_action));
      EXPECT_EQ(f.Caption(), frame->vgs_progname);
      // Cancelling keeps the records as they were, so several commands can run in a row on the
      // same selection.
      f.SetModalResult(vcl::mrCancel);
    });
  }
  // Answers one message box by clicking the named button. Calls queue up: two before a single
  // command answer its first and second box in that order. A box without lb_text logs an empty
  // string, so the number of boxes stays right.
  void Answer(const char16_t* button) {
    seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
      auto* text = dynamic_cast<vcl::TControl*>(f.FindComponent(u"lb_text"));
      boxes.push_back(text ? text->Caption() : std::u16string());
      Testing::Click(f, button);
    });
  }
  std::string Grab(const char* state) {
    vcl::ProcessMessages();
    return Testing::Grab(*frame, platform::Utf8ToUtf16(state), "DocsPanelTest");
  }

  std::unique_ptr<Tfm1000> frame;
  std::unique_ptr<TLinkedForms> frameForms;
  TPlanPanel* plan = nullptr;
  TDocsPanel* panel = nullptr;
  std::unique_ptr<Tfm1310> add;
  std::unique_ptr<Tfm1320> mod;
  std::unique_ptr<Tfm1350> del;
  std::unique_ptr<Tfm1390> view;
  std::vector<std::u16string> opened;
  std::vector<std::string> shown;
  std::vector<std::u16string> boxes;
};

TEST_F(DocsPanel, EachTileListsItsModeWithTheSameStoredLayout) {
  Slide(u"tile_docs");
  EXPECT_EQ(frame->vgs_docsmode, u"D");
  EXPECT_TRUE(panel->pn_docs->Visible());
  EXPECT_EQ(Descriptions(), (std::vector<std::u16string>{u"Insurance", u"Passport"}));
  EXPECT_EQ(Utf8(panel->lb_docs_subcaption->Caption()), "2 documents");
  // FindField gives null for a column the running query lacks, so the fields tell which mode's
  // layout ran: instname belongs to documents, PassWebsite to passwords.
  EXPECT_NE(List().FindField(u"instname"), nullptr);
  for (const char16_t* tile : docs::kDocumentOnlyTiles) EXPECT_TRUE(Visible(tile)) << Utf8(tile);
  Grab("docs-list");

  // The passwords tile after the documents tile: the same index, row 200.
  Slide(u"tile_pass");
  EXPECT_EQ(frame->vgs_docsmode, u"Q");
  EXPECT_EQ(Descriptions(), (std::vector<std::u16string>{u"Bank login"}));
  EXPECT_NE(List().FindField(u"PassWebsite"), nullptr);
  EXPECT_EQ(List().FindField(u"instname"), nullptr);
  EXPECT_EQ(Utf8(panel->lb_docs_subcaption->Caption()), "1 password");
  ASSERT_EQ(panel->cx_docs_data_layout->Items().Count(), 5);
  // Position 2 is the entry whose name depends on the mode: tag 102 for documents becomes 202 for
  // passwords, because its column changes from the institution to the web site.
  EXPECT_EQ(panel->cx_docs_data_layout->Items().Get(2), frame->TextByKey(u"cx_docs_data_layout", 1000, 202));
  EXPECT_NE(panel->cx_docs_data_layout->Items().Get(2), frame->TextByKey(u"cx_docs_data_layout", 1000, 102));
  for (const char16_t* tile : docs::kDocumentOnlyTiles) EXPECT_FALSE(Visible(tile)) << Utf8(tile);
  // No login code on the list or its count line.
  EXPECT_THAT(Utf8(panel->lb_docs_subcaption->Caption()), ::testing::Not(::testing::HasSubstr("s3cret")));
  Grab("docs-pass-list");

  // Any other way in keeps the mode.
  panel->lb_view_docsClick(nullptr);
  EXPECT_EQ(frame->vgs_docsmode, u"Q");
  EXPECT_NE(List().FindField(u"PassWebsite"), nullptr);
}

TEST_F(DocsPanel, TheLayoutIsStoredPerModeAndEachRunShowsItsColumns) {
  Open(u"tile_docs");
  Layout(1);
  EXPECT_EQ(system->tbhv_syst_master->FieldByName(u"hv_syst_master_last_order_docs")->AsInteger(), 1);
  // Column 0 holds the ID, so index 1 is the first data column, the one the layout puts in front.
  EXPECT_EQ(panel->gr_docs_data->Columns()[1]->FieldName(), u"doctype");
  for (int32_t c = 0; c < docs::kGridColumns; ++c) EXPECT_TRUE(panel->gr_docs_data->Columns()[c]->Visible()) << c;
  Open(u"tile_pass");
  EXPECT_EQ(panel->cx_docs_data_layout->ItemIndex(),
            system->tbhv_syst_master->FieldByName(u"hv_syst_master_last_order_pass")->AsInteger());
  Layout(2);
  EXPECT_EQ(panel->gr_docs_data->Columns()[1]->FieldName(), u"PassWebsite");
  Open(u"tile_docs");
  // Position 2 was chosen for passwords in between. Finding 1 again shows that the two modes don't
  // overwrite each other's stored position.
  EXPECT_EQ(panel->cx_docs_data_layout->ItemIndex(), 1);
}

TEST_F(DocsPanel, CountsFilterFindAndLetters) {
  Slide(u"tile_docs");
  Layout(1);
  Filter(u"Passport");
  EXPECT_EQ(frame->vgs_list_filter, u"doctype = \"Passport\"");
  EXPECT_EQ(Descriptions(), (std::vector<std::u16string>{u"Passport"}));
  // rfind with position 0 tests for a prefix: the count comes first, and with a filter on, text
  // with a bracket follows it.
  EXPECT_EQ(Utf8(panel->lb_docs_subcaption->Caption()).rfind("1 document", 0), 0u);
  EXPECT_THAT(Utf8(panel->lb_docs_subcaption->Caption()), ::testing::HasSubstr("("));
  // Entry 0 of the filter list stands for no filter and empties the condition.
  Filter(panel->cx_docs_data_filter->Items().Get(0));
  EXPECT_EQ(frame->vgs_list_filter, u"");
  EXPECT_EQ(Descriptions().size(), 2u);

  Open(u"tile_pass");
  panel->lb_docs_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_docs_find->Visible());
  // Quotes and percent signs are dropped as the text is set, since they would end the quoted
  // literal or act as wildcards in the LIKE conditions below. What remains is "bank".
  panel->ed_docs_find->SetText(u"b'a%n\"k");
  EXPECT_EQ(panel->ed_docs_find->Text(), u"bank");
  EXPECT_EQ(List().Filter(),
            u"(lower(doctype) LIKE \"%bank%\" OR lower(PassWebSite) LIKE \"%bank%\" OR lower(docdesc) LIKE "
            u"\"%bank%\" OR lower(reference) LIKE \"%bank%\" OR lower(ownerdesc) LIKE \"%bank%\" OR "
            u"lower(catgdesc) LIKE \"%bank%\")");
  EXPECT_EQ(List().RecordCount(), 1);
  Grab("docs-find");
  panel->ed_docs_find->SetText(u"nothing like it");
  EXPECT_EQ(Utf8(panel->lb_docs_subcaption->Caption()).rfind("0 passwords", 0), 0u);
  // With no row left to jump to, the letter buttons are off.
  EXPECT_FALSE(Enabled(u"bt_docs_B"));
  panel->bt_docs_find_closeClick(nullptr);
  EXPECT_FALSE(panel->pn_docs_find->Visible());
  // Closing the find bar also lifts its condition, so the one password entry is back.
  EXPECT_EQ(List().RecordCount(), 1);

  // Letters: the key column begins with it, else a later one, else last.
  Open(u"tile_docs");
  Layout(0);
  List().First();
  // The letter buttons share this handler, which tells the letter from the sender; hence the
  // button is passed instead of null.
  panel->bt_docs_AClick(frame->FindComponent(u"bt_docs_P"));
  EXPECT_EQ(List().FieldByName(u"docdesc")->AsString(), u"Passport");
  List().First();
  panel->bt_docs_AClick(frame->FindComponent(u"bt_docs_Q"));
  EXPECT_EQ(List().RecNo(), List().RecordCount());
}

TEST_F(DocsPanel, TheSelectedRecordDecidesItsCalendarFileAndFile) {
  Open(u"tile_docs");
  Select(Insurance.Id);
  panel->RefreshRowCommands();
  EXPECT_FALSE(Enabled(u"bts_docs_data_vcal"));
  EXPECT_FALSE(Enabled(u"bts_docs_file"));
  EXPECT_FALSE(Enabled(u"bts_docs_googlemap"));
  EXPECT_FALSE(Enabled(u"bts_docs_meteo"));
  Select(Passport.Id);
  panel->RefreshRowCommands();
  EXPECT_TRUE(Enabled(u"bts_docs_data_vcal"));
  EXPECT_TRUE(Enabled(u"bts_docs_file"));
  panel->bts_docs_fileClick(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], platform::Utf8ToUtf16(folder.File("Scans/Passport.PDF")));
  // The calendar file writes the four files and opens the ANSI vCalendar.
  panel->lb_docs_data_vcalClick(nullptr);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_THAT(Utf8(opened[1]), ::testing::EndsWith("_ansi_vcal.vcs"));
  // A file gone turns the tile off.
  std::filesystem::remove(folder.File("Scans/Passport.PDF"));
  panel->RefreshRowCommands();
  EXPECT_FALSE(Enabled(u"bts_docs_file"));
  // The direct call gets past the disabled button, so the handler itself has to notice that the
  // file is gone. The log stays at two entries.
  panel->bts_docs_fileClick(nullptr);
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(DocsPanel, TheRecordCommandsOpenTheirFormsInTheMode) {
  Open(u"tile_docs");
  Select(Passport.Id);
  Expect(u"fm1310");
  panel->lb_docs_data_recnewClick(nullptr);
  Expect(u"fm1310");
  panel->bts_docs_copyClick(nullptr);
  Expect(u"fm1320");
  panel->lb_docs_data_recmodClick(nullptr);
  Expect(u"fm1350");
  panel->lb_docs_data_recdelClick(nullptr);
  Expect(u"fm1390");
  panel->lb_docs_data_recviewClick(nullptr);
  Open(u"tile_pass");
  Expect(u"fm1390");
  panel->lb_docs_data_recviewClick(nullptr);
  // Only new and copy set the action here. Modify, delete and view leave it alone, which is why
  // "docscopy" stays in the later entries, even after the switch to passwords.
  EXPECT_EQ(shown, (std::vector<std::string>{"fm1310 D docsnew", "fm1310 D docscopy", "fm1320 D docscopy",
                                             "fm1350 D docscopy", "fm1390 D docscopy", "fm1390 Q docscopy"}));
  // Nothing while the page changes.
  frame->vgb_page_changing = true;
  panel->lb_docs_data_recnewClick(nullptr);
  frame->vgb_page_changing = false;
  EXPECT_EQ(shown.size(), 6u);
}

TEST_F(DocsPanel, ToPasswordAsksAndTellsEvenWithConfirmationsOff) {
  frame->vgb_validate_clicks = false;
  Open(u"tile_docs");
  Select(Passport.Id);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  panel->bts_docs_to_passClick(nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  // The fixture's one password entry plus the converted passport make two, and Insurance is the
  // only document left.
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_docspass_info = 'Q'"), 2);
  EXPECT_EQ(Descriptions(), (std::vector<std::u16string>{u"Insurance"}));
  // Declined: nothing changes.
  Answer(u"bt_no");
  panel->bts_docs_to_passClick(nullptr);
  // Declining brings up the question alone, without the closing message, so the count of boxes
  // goes from 2 to 3.
  EXPECT_EQ(boxes.size(), 3u);
  EXPECT_EQ(Count(u"hv_docs_hist", u"hv_docs_hist_docspass_info = 'D'"), 1);
}

TEST_F(DocsPanel, AnEmptyModeOpensTheNewFormOnArrival) {
  ExecuteSql(u"DELETE FROM hv_docs_hist WHERE hv_docs_hist_docspass_info = 'Q'");
  Open(u"tile_pass");
  EXPECT_EQ(Utf8(panel->lb_docs_subcaption->Caption()), "0 passwords");
  EXPECT_TRUE(panel->pn_docs_data_bottom->Visible());
  EXPECT_FALSE(panel->gr_docs_data->Visible());
  Grab("docs-empty");
  Expect(u"fm1310");
  // Opening the empty mode only swaps the grid for the bottom panel. The new form comes up with
  // this separate call, so Expect must be registered before it.
  panel->Arrived();
  EXPECT_EQ(shown, (std::vector<std::string>{"fm1310 Q docsnew"}));
  // A mode with records opens nothing.
  Open(u"tile_docs");
  panel->Arrived();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(DocsPanel, ADropKeepsTheFirstFileAndOpensTheNewDocumentWithIt) {
  std::ofstream(folder.File("one.pdf")) << "1";
  std::ofstream(folder.File("two.pdf")) << "2";
  const std::u16string one = platform::Utf8ToUtf16(folder.File("one.pdf"));
  const std::u16string two = platform::Utf8ToUtf16(folder.File("two.pdf"));
  const std::u16string dir = platform::Utf8ToUtf16(folder.File("Scans"));
  Open(u"tile_pass");
  // A folder or an inactive window: nothing.
  panel->DropFiles({dir, one}, true);
  EXPECT_EQ(panel->lbx_dragdrop->Items().Count(), 0);
  panel->DropFiles({one}, false);
  EXPECT_EQ(panel->lbx_dragdrop->Items().Count(), 0);
  // Three files keep the first; on the passwords list no form opens.
  panel->DropFiles({one, two, two}, true);
  ASSERT_EQ(panel->lbx_dragdrop->Items().Count(), 1);
  EXPECT_EQ(panel->lbx_dragdrop->Items().Get(0), one);
  EXPECT_TRUE(shown.empty());
  // On the documents list the new document opens with the file as it is.
  Open(u"tile_docs");
  std::u16string file;
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm& f) {
    // The path is read while the form is still up, before the cancel can end its work with the
    // file.
    file = add->DocFile();
    f.SetModalResult(vcl::mrCancel);
  });
  panel->DropFiles({two}, true);
  EXPECT_EQ(file, two);
  // An accepted drop replaces the kept file, so the list box holds one entry and not a history.
  EXPECT_EQ(panel->lbx_dragdrop->Items().Get(0), two);
  // The window's own drop: only while it is the active form.
  vcl::Screen().SetActiveForm(add.get());
  frame->proc_docs_drop_file(one);
  EXPECT_EQ(panel->lbx_dragdrop->Items().Get(0), two);
  vcl::Screen().SetActiveForm(frame.get());
  seams.driver.OnModal(u"fm1310", [&](vcl::TForm& f) {
    file = add->DocFile();
    f.SetModalResult(vcl::mrCancel);
  });
  frame->proc_docs_drop_file(one);
  EXPECT_EQ(file, one);
  EXPECT_EQ(panel->lbx_dragdrop->Items().Get(0), one);
}

TEST_F(DocsPanel, DetoursOpenTheirModesAndTheCalendarRunsTheCommands) {
  const overview::TDetour* alert = overview::FindDetour(*frame, u"docs");
  const overview::TDetour* hit = overview::FindDetour(*frame, u"docs_hist");
  const overview::TDetour* pass = overview::FindDetour(*frame, u"pass_hist");
  ASSERT_TRUE(alert && hit && pass);
  EXPECT_EQ(alert->Tile, u"tile_docs");
  EXPECT_EQ(hit->Tile, u"tile_docs");
  EXPECT_EQ(pass->Tile, u"tile_pass");
  // A password entry's hit while the panel shows documents.
  Open(u"tile_docs");
  Open(pass->Tile.c_str());
  ASSERT_TRUE(pass->List(*frame)->Locate(pass->KeyField, platform::Variant(Bank.Id), {}));
  Expect(u"fm1390");
  pass->Command(*frame, Bank.Id);
  Open(alert->Tile.c_str());
  ASSERT_TRUE(alert->List(*frame)->Locate(alert->KeyField, platform::Variant(Passport.Id), {}));
  Expect(u"fm1320");
  alert->Command(*frame, Passport.Id);
  // A password hit opens the view form, a document alert the modify form. Neither sets an action,
  // so both entries end in a blank.
  EXPECT_EQ(shown, (std::vector<std::string>{"fm1390 Q ", "fm1320 D "}));
  EXPECT_EQ(frame->ListRecordId(u"quhv_docs_data_recs"), std::optional<int32_t>(Passport.Id));
}

TEST_F(DocsPanel, ACalendarDocumentRowRunsThePanelsFourCommands) {
  const auto it = plan->Targets.find(u"D");
  ASSERT_NE(it, plan->Targets.end());
  const TPlanTarget& target = it->second;
  EXPECT_EQ(target.Tile, u"tile_docs");
  ASSERT_TRUE(target.View && target.Modify && target.Delete && target.Copy);
  Open(target.Tile.c_str());
  platform::TDataSet* list = target.List(*frame);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->Locate(target.KeyField, platform::Variant(Passport.Id), {}));
  // Handlers are tied to a form's name, so all four can be registered ahead; the order in shown
  // comes from the calls below.
  for (const char16_t* form : {u"fm1390", u"fm1320", u"fm1350", u"fm1310"}) Expect(form);
  target.View(nullptr);
  target.Modify(nullptr);
  target.Delete(nullptr);
  target.Copy(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"fm1390 D ", "fm1320 D ", "fm1350 D ", "fm1310 D docscopy"}));
  // The four cancelled forms leave the list on the record that was located.
  EXPECT_EQ(List().FieldByName(u"ID")->AsInteger(), Passport.Id);
}

TEST_F(DocsPanel, TheLoginCodeIsNowhereOnTheMainWindow) {
  Slide(u"tile_pass");
  Select(Bank.Id);
  panel->RefreshRowCommands();
  panel->lb_docs_data_searchClick(nullptr);
  panel->ed_docs_find->SetText(u"bank");
  vcl::ProcessMessages();
  // Gathers captions, hints, accessible names and descriptions, and edit contents of the window's
  // components, since a screen reader or a tooltip could reveal the code as well as a visible
  // label.
  std::vector<std::u16string> texts{frame->Caption()};
  for (int32_t i = 0; i < frame->ComponentCount(); ++i) {
    platform::TComponent* c = frame->Components(i);
    texts.push_back(ops::Caption(c));
    texts.push_back(ops::Hint(c));
    if (auto* control = dynamic_cast<vcl::TControl*>(c)) {
      texts.push_back(control->AccessibleName());
      texts.push_back(control->AccessibleDescription());
    }
    if (auto* edit = dynamic_cast<vcl::TEdit*>(c)) texts.push_back(edit->Text());
  }
  for (const std::u16string& t : texts) EXPECT_EQ(t.find(u"s3cret"), std::u16string::npos) << Utf8(t);
  // Nor does the list's query read it.
  for (int32_t f = 0; f < List().FieldCount(); ++f)
    EXPECT_EQ(List().Fields(f)->AsString().find(u"s3cret"), std::u16string::npos)
        << Utf8(List().Fields(f)->FieldName());
}

}  // namespace
}  // namespace dovra::testing
