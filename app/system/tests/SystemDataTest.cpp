// dm9000: every component opens on the program's databases (a dvfixture
// database of 200 records and copies of the master) and agrees with the
// components list; its progress handlers move the bars of whichever
// screen shows; its after-scroll handlers keep the navigation buttons in
// step.
#include <set>

#include "app/system/tests/SystemTesting.h"
#include "data/ComponentList.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"

namespace dovra::testing {
namespace {

// The user database made by dvfixture (R = 200), once for the suite.
class SystemDataFiles : public DvfixtureSuite<::testing::Test> {};

// Brings a text to one form for comparing: line ends become a single newline and those at the end
// are dropped. A query's string list and the components list may differ in just these.
std::string Lines(const std::u16string& text) {
  std::string out = Utf8(text);
  // Each pass removes one carriage return, so the search from the start comes to an end.
  for (size_t at; (at = out.find("\r\n")) != std::string::npos;) out.replace(at, 2, "\n");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST_F(SystemDataFiles, EveryComponentOpensOnItsDatabaseAndCloses) {
  ScratchFolder copies;
  auto dm = OpenSystemData(FFolder->File("Dovra.adb"), true);
  for (dve::TDVEDatabase* db : {dm->DovraMasterDataBase, dm->DovraEmptyDB}) {
    // Each of the two gets a copy of the master named after itself, so statements that write can't
    // touch the built file or each other's data.
    db->SetDatabaseFileName(Wide(CopyOfMaster(copies, db->DatabaseName() + ".adb")));
    // The encryption settings have to be in place before Open, which reads the file with them.
    PutDatabaseCryptoParams(db->CryptoParams());
    db->Open();
  }

  // The components that work on another database than DBBrevane. Any data set not named here is
  // expected on DBBrevane, so a new exception has to be added to this map.
  const std::map<std::string, std::string> elsewhere = {{"tbhv_master_multi", "DBHvMaster"},
                                                        {"tbhv_master_tables", "DBHvMaster"},
                                                        {"tbhv_batch_totable", "DBHvMaster"},
                                                        {"tbhv_syst_all_empty", "DBBrevaneEmpty"}};
  int opened = 0, ran = 0;
  for (int32_t i = 0; i < dm->ComponentCount(); ++i) {
    platform::TComponent* c = dm->Components(i);
    const std::string name = Utf8(c->Name());
    SCOPED_TRACE(name);
    if (auto* set = dynamic_cast<dve::TDVEDataSet*>(c)) {
      const auto other = elsewhere.find(name);
      EXPECT_EQ(set->DatabaseName(), other == elsewhere.end() ? "DBBrevane" : other->second);
    }
    // A table without a name has nothing to open and is passed over, as is a query without a text
    // below.
    if (auto* t = dynamic_cast<dve::TDVETable*>(c); t && !t->TableName().empty()) {
      EXPECT_NO_THROW(t->Open());
      EXPECT_TRUE(t->Active());
      t->Close();
      ++opened;
    } else if (auto* q = dynamic_cast<dve::TDVEQuery*>(c); q && q->SQL().Count() > 0) {
      // Queries have different parameters, so each value is set only where FindParam finds its
      // name.
      for (const auto& [param, value] : {std::pair{u"ActualRecord", u"N"}, {u"param1", u"EN"}})
        if (platform::TParam* p = q->Params().FindParam(param)) p->SetAsWideString(value);
      if (platform::TParam* p = q->Params().FindParam(u"mydate")) p->SetAsDateTime(platform::EncodeDate(2016, 3, 1));
      // Only a SELECT gives a result set that can be opened; other statements are executed. The
      // test is for capitals, so a query starting with "select" would be executed instead.
      if (Lines(q->SQL().GetText()).starts_with("SELECT")) {
        EXPECT_NO_THROW(q->Open());
        EXPECT_TRUE(q->Active());
        q->Close();
        ++opened;
      } else {
        EXPECT_NO_THROW(q->ExecSQL());
        ++ran;
      }
    }
  }
  // Exact counts, because a component that lost its table name or text would be skipped above
  // without a failure. Adding or removing one means changing these numbers.
  EXPECT_EQ(opened, 44);
  EXPECT_EQ(ran, 7);
}

TEST(SystemData, TheComponentsAgreeWithTheComponentsList) {
  Tdm9000 dm(nullptr);
  std::set<std::string> listed;
  for (const TComponentEntry& e :
       ReadComponentList(std::string(DOVRA_TEST_SOURCE_DIR) + "/schema/components.tsv", "components.tsv")) {
    // The list also has entries for other modules, which are not looked up on this one.
    if (e.Module != "Tdm9000") continue;
    SCOPED_TRACE(e.Component);
    listed.insert(e.Component);
    auto* set = dynamic_cast<dve::TDVEDataSet*>(dm.FindComponent(Wide(e.Component)));
    // Stops the test here, since the checks below use the pointer. It is null both for a missing
    // component and for one that is not a data set.
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->DatabaseName(), e.Database);
    if (auto* t = dynamic_cast<dve::TDVETable*>(set)) {
      EXPECT_EQ(Utf8(t->TableName()), e.Table);
      EXPECT_EQ(Utf8(t->Filter()), e.Filter);
      // The filter text and the switch have to agree: a listed filter that is not switched on
      // would let every record through.
      EXPECT_EQ(t->Filtered(), !e.Filter.empty());
      EXPECT_EQ(Utf8(t->IndexName()), e.Index);
    } else if (e.Use != "run") {  // a statement the start runs is the caller's own text
      EXPECT_EQ(Lines(static_cast<dve::TDVEQuery*>(set)->SQL().GetText()), e.Sql);
    }
  }
  // And every component with a table or a text of its own is listed.
  for (int32_t i = 0; i < dm.ComponentCount(); ++i) {
    platform::TComponent* c = dm.Components(i);
    auto* t = dynamic_cast<dve::TDVETable*>(c);
    auto* q = dynamic_cast<dve::TDVEQuery*>(c);
    // The loop before finds entries without a component; this one finds components without an
    // entry, so the two sides can't drift apart.
    if ((t && !t->TableName().empty()) || (q && q->SQL().Count() > 0)) {
      EXPECT_TRUE(listed.contains(Utf8(c->Name()))) << Utf8(c->Name());
    }
  }
}

TEST(SystemData, OneModuleAtATimeWithTheDatabasesAsDesigned) {
  Tdm9000 dm(nullptr);
  EXPECT_EQ(dm.DovraDataBase->Options().PageSize(), 4096u);
  EXPECT_EQ(dm.DovraMasterDataBase->Options().PageSize(), 3072u);
  EXPECT_EQ(dm.DovraEmptyDB->Options().PageSize(), 3072u);
  // The module is only constructed here, so these are the values set by its constructor, before
  // any file name is given.
  EXPECT_FALSE(dm.DovraDataBase->KeepConnection());
  for (dve::TDVEDatabase* db : {dm.DovraDataBase, dm.DovraMasterDataBase, dm.DovraEmptyDB}) {
    SCOPED_TRACE(db->DatabaseName());
    EXPECT_EQ(db->Options().MaxSessionCount(), 1u);
    EXPECT_EQ(db->Options().ExtentPageCount(), 8);
    EXPECT_EQ(db->LockParams().Delay(), 500);
    EXPECT_EQ(db->LockParams().RetryCount(), 10);
    EXPECT_FALSE(db->Connected());
  }
  EXPECT_EQ(dm9000, &dm);
  // The constructor publishes the module through the global dm9000. A second one is refused, and
  // the failed attempt must leave the pointer on the first.
  EXPECT_THROW(Tdm9000 second(nullptr), platform::EComponentError);
  EXPECT_EQ(dm9000, &dm);
}

// ---- Progress ----

class ProgressTest : public ServicesFixture {
 protected:
  void SetUp() override {
    // No database is opened: most tests here call the handlers directly and need only the
    // components and the forms.
    dm = std::make_unique<Tdm9000>(nullptr);
    overlay = &forms.Overlay();
    crypt = &forms.EncryptionOverlay();
    upgrade = &forms.Upgrade();
    // The fraction makes rounding visible: the other bars are expected to end up with a whole 100.
    window->Bar(u"pb_progress").Maximum = 100.4;
  }
  // The cast is to a reference, so a component of another type raises std::bad_cast instead of
  // giving a null pointer.
  TTestBar& On(vcl::TForm* f, std::u16string_view name) { return dynamic_cast<TTestBar&>(*f->FindComponent(name)); }
  void Database(double percent) {
    bool abort = false;
    // Calls the handler the way the engine would during a long operation. The abort flag goes in
    // by reference, and setting it would ask for the operation to stop, so it has to come back
    // false.
    dm->DovraMasterDataBase->OnProgress(dm->DovraMasterDataBase, percent, dve::dbopCompact, abort);
    EXPECT_FALSE(abort);
  }
  void Table(double percent) {
    bool abort = false;
    // The same for a table operation, reported through the database's own event.
    dm->DovraDataBase->OnTableProgress(dm->DovraDataBase, percent, dve::tbopCopy, abort);
  }
  std::u16string Label(std::u16string_view name) { return window->Get<vcl::TLabel>(name).Caption(); }
  std::unique_ptr<Tdm9000> dm;
  vcl::TForm *overlay = nullptr, *crypt = nullptr, *upgrade = nullptr;
};

TEST_F(ProgressTest, ADatabaseEventMovesEveryShownBar) {
  window->Show();
  overlay->Show();
  crypt->Show();
  // A percentage of 42.4 is rounded to 42 for each bar.
  Database(42.4);
  EXPECT_EQ(window->Bar(u"pb_progress").Position, 42);
  for (TTestBar* bar : {&window->Bar(u"pb_progress_mainmenu"), &window->Bar(u"pb_progress_mainmenuq"),
                        &On(overlay, u"pb_progress_mainmenuq5000")}) {
    SCOPED_TRACE(Utf8(bar->Name()));
    EXPECT_EQ(bar->Position, 42);
    EXPECT_EQ(bar->Maximum, 100);
  }
  EXPECT_EQ(On(crypt, u"dba_progress").Position, 42);
  Database(150);
  EXPECT_EQ(window->Bar(u"pb_progress").Position, 150);  // the main window's bar takes it as it is
  // The encryption overlay's bar is capped at 100, unlike the main window's bar, which shows 150
  // for the same event.
  EXPECT_EQ(On(crypt, u"dba_progress").Position, 100);
}

TEST_F(ProgressTest, WhileTheMainWindowIsHiddenOnlyTheOverlayMoves) {
  crypt->Show();
  Database(42.4);
  // Given records the positions a bar was handed. Empty means the hidden window's bar was not
  // touched at all, which a position of 0 could not tell.
  EXPECT_TRUE(window->Bar(u"pb_progress").Given.empty());
  EXPECT_EQ(On(crypt, u"dba_progress").Position, 42);
  Table(60.6);
  // Rounded up from 60.6. Table events move a bar of their own on this overlay, beside the one for
  // the database.
  EXPECT_EQ(On(crypt, u"table_progress").Position, 61);
  EXPECT_EQ(Label(u"lb_progress"), u"");
  EXPECT_EQ(Label(u"lb_progressq"), u"");
  // The maintenance form shows them too.
  forms.Maintenance().Show();
  // The main window is still hidden, so it is the maintenance form being shown that lets its bar
  // move now.
  Database(10);
  EXPECT_EQ(window->Bar(u"pb_progress").Position, 10);
}

TEST_F(ProgressTest, ATableEventWritesThePercentBesideTheShownBars) {
  window->Show();
  overlay->Show();
  // Of the three bars with a percentage beside them only pb_progress stays visible, so the other
  // two labels must remain empty.
  window->Bar(u"pb_progress_mainmenuq").SetVisible(false);
  On(overlay, u"pb_progress_mainmenuq5000").SetVisible(false);
  Table(7.6);
  // 7.6 is rounded to 8. The spaces after the bracket are part of the caption.
  EXPECT_EQ(Label(u"lb_progress"), u"(8 %)     ");
  EXPECT_EQ(Label(u"lb_progressq"), u"");
  EXPECT_EQ(dynamic_cast<vcl::TLabel&>(*overlay->FindComponent(u"lb_progressq5000")).Caption(), u"");
  On(overlay, u"pb_progress_mainmenuq5000").SetVisible(true);
  // The label shows the percentage without a cap, so 150 appears as it came.
  Table(150);
  EXPECT_EQ(dynamic_cast<vcl::TLabel&>(*overlay->FindComponent(u"lb_progressq5000")).Caption(), u"(150 %)     ");
}

TEST_F(ProgressTest, TheUpgradesSecondBarFollowsImportsOnly) {
  bool abort = false;
  // Three operations other than an import go through the same event of the same table, and the bar
  // must not be given a position by any of them.
  for (dve::TDVETableOperation op : {dve::tbopCopy, dve::tbopBatchAppend, dve::tbopExport})
    dm->tbhv_batch_totable->OnProgress(dm->tbhv_batch_totable, 50, op, abort);
  EXPECT_TRUE(On(upgrade, u"pb9940_02").Given.empty());
  // 130 also shows the cap: the bar stops at 100.
  dm->tbhv_batch_totable->OnProgress(dm->tbhv_batch_totable, 130, dve::tbopImport, abort);
  EXPECT_EQ(On(upgrade, u"pb9940_02").Position, 100);
}

TEST_F(ProgressTest, ARealCompactReportsThroughTheHandler) {
  FixtureDatabase db({"five messages"});
  window->Show();
  // The module's otherwise unused database is pointed at the fixture's file, and the engine itself
  // now raises the events that the tests above call by hand.
  dm->DovraEmptyDB->SetDatabaseFileName(Wide(db.File()));
  dm->DovraEmptyDB->CompactDatabase();
  const std::vector<double>& given = window->Bar(u"pb_progress").Given;
  // Has to stop the test when nothing was reported, because back() on an empty vector is
  // undefined.
  ASSERT_FALSE(given.empty());
  EXPECT_EQ(given.back(), 100);
}

// ---- After scroll ----

class AfterScrollTest : public ServicesFixture {
 protected:
  void Open(const std::vector<std::string>& parts) {
    db = std::make_unique<FixtureDatabase>(parts);
    dm = OpenSystemData(db->File());
    window->Show();
    // The handlers look at which data set the grid shows, so the sources are wired as in the
    // program: messages on ds_mess, totals on ds_totals.
    window->Get<platform::TDataSource>(u"ds_mess").SetDataSet(dm->quhv_syst_mess);
    window->Get<platform::TDataSource>(u"ds_totals").SetDataSet(dm->quhv_syst_totals);
    grid().SetDataSource(&window->Get<platform::TDataSource>(u"ds_mess"));
    // Replaces the window's hook with a recorder, so a test can count the nudges and see which
    // control they were for. A null control is recorded as an empty name.
    window->Move_Grid_Width_And_Back = [this](vcl::TControl* g) { nudged.push_back(g ? g->Name() : u""); };
  }
  vcl::TDBGrid& grid() { return window->Get<vcl::TDBGrid>(u"gr_over_data_123"); }
  // first, previous, next, last
  std::string Buttons() {
    // One digit for each button, 1 for enabled: "0011" is the first record with only the way
    // forward open, "1100" the last record with only the way back.
    std::string s;
    for (const char16_t* b :
         {u"bt_nav_leftmax_over", u"bt_nav_leftone_over", u"bt_nav_rightone_over", u"bt_nav_rightmax_over"})
      s += window->Get<vcl::TButton>(b).Enabled() ? '1' : '0';
    return s;
  }
  // Sets all four at once. None of the handlers' own results is "1111", so starting from it shows
  // whether a handler wrote anything.
  void SetButtons(bool on) {
    for (const char16_t* b :
         {u"bt_nav_leftmax_over", u"bt_nav_leftone_over", u"bt_nav_rightone_over", u"bt_nav_rightmax_over"})
      window->Get<vcl::TButton>(b).SetEnabled(on);
  }
  vcl::TColor Border() { return window->Get<TTestSmoothPanel>(u"pn_nav_over").Border; }
  std::unique_ptr<FixtureDatabase> db;
  std::unique_ptr<Tdm9000> dm;
  std::vector<std::u16string> nudged;
};

TEST_F(AfterScrollTest, NoMessagesDisableEveryButton) {
  Open({});
  dm->quhv_syst_mess->Open();
  // Called by hand, so the result does not depend on whether opening an empty set scrolls.
  dm->quhv_syst_messAfterScroll(dm->quhv_syst_mess);
  EXPECT_EQ(Buttons(), "0000");
  EXPECT_EQ(Border(), window->vgc_dimmed);
}

TEST_F(AfterScrollTest, OneMessageAtItsFirstRecordIsNudgedOnce) {
  Open({"one message"});
  dm->quhv_syst_mess->Open();  // scrolls to its first record
  // The only record is the first and the last at once. Being at the first decides, so the forward
  // buttons stay enabled.
  EXPECT_EQ(Buttons(), "0011");
  EXPECT_EQ(Border(), window->vgc_text);
  // Exactly one entry: opening the query nudges the grid a single time.
  EXPECT_EQ(nudged, std::vector<std::u16string>{u"gr_over_data_123"});
}

TEST_F(AfterScrollTest, FiveMessagesAreNeverNudgedAndTheReportCopyCounts) {
  Open({"five messages"});
  dm->quhv_syst_mess->Open();
  EXPECT_EQ(Buttons(), "0011");
  dm->quhv_syst_mess->Last();
  EXPECT_EQ(Buttons(), "1100");
  dm->quhv_syst_mess->First();
  EXPECT_EQ(Buttons(), "0011");
  EXPECT_TRUE(nudged.empty());

  dm->quhv_repo_mess->Open();
  // Scrolling the report copy moves the same buttons, although the grid shows the main query.
  dm->quhv_repo_mess->Last();
  EXPECT_EQ(Buttons(), "1100");

  // The main query's controls disabled: even the report copy changes nothing.
  SetButtons(true);
  dm->quhv_syst_mess->DisableControls();
  // Without the disabled controls this move to the first record would turn the buttons to "0011".
  dm->quhv_repo_mess->First();
  EXPECT_EQ(Buttons(), "1111");
  dm->quhv_syst_mess->EnableControls();
  // The grid on another source: nothing.
  grid().SetDataSource(&window->Get<platform::TDataSource>(u"ds_totals"));
  dm->quhv_repo_mess->Last();
  EXPECT_EQ(Buttons(), "1111");
  // Hidden: nothing.
  grid().SetDataSource(&window->Get<platform::TDataSource>(u"ds_mess"));
  grid().SetVisible(false);
  dm->quhv_repo_mess->First();
  EXPECT_EQ(Buttons(), "1111");
}

TEST_F(AfterScrollTest, TheAlertWindowsButtonsOnlyWhileItShows) {
  Open({"five messages"});
  vcl::TForm& alerts = forms.AlertWindow();
  const auto buttons = [&] {
    std::string s;
    for (const char16_t* b : {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"})
      s += dynamic_cast<vcl::TButton&>(*alerts.FindComponent(b)).Enabled() ? '1' : '0';
    return s;
  };
  // The report query stands in for the alert query: the handler works from the data set it is
  // passed.
  dm->quhv_repo_mess->Open();
  dm->quhv_repo_mess->Last();
  dm->quhv_syst_alertAfterScroll(dm->quhv_repo_mess);
  // The data set is on its last record, but the alert window is hidden, so its buttons keep their
  // initial state.
  EXPECT_EQ(buttons(), "1111");
  alerts.Show();
  dm->quhv_syst_alertAfterScroll(dm->quhv_repo_mess);
  EXPECT_EQ(buttons(), "1100");
  dm->quhv_repo_mess->First();
  // Called again by hand after the move, as it is this handler and not the report query's own that
  // sets the alert window's buttons.
  dm->quhv_syst_alertAfterScroll(dm->quhv_repo_mess);
  EXPECT_EQ(buttons(), "0011");
  EXPECT_TRUE(nudged.empty());
}

}  // namespace
}  // namespace dovra::testing
