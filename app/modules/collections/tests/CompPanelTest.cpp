// The collections panel on a copy of the master in the real main window:
// the four collections with their layouts, counts, filter, find, letters
// and number total, the grids and the detail line, the record commands
// with stand-in forms, the supplier's web site, map and weather, the list's
// buttons, the search's detour; its screens are saved.
#include <gtest/gtest.h>

// Before Qt, whose "signals" it names.
#include "platform/os/Processes.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <filesystem>

#include "app/modules/collections/hv1000comp.h"
#include "app/overview/Detours.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/hv9000.h"
#include "app/system/tests/SystemTesting.h"
#include "data/TextKeys.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

platform::TDateTime Today() {
  return platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

// The order of construction matters: the data module needs the master database, the items need its
// open tables, and the panel needs both the window and the data module. The constructor ends with
// the computers' collection open.
struct CompPanel : ServicesFixture {
  CompPanel() {
    // The fixture is built anew for each test, while the static runs its initialiser once per
    // process, so the control kind is registered a single time.
    static const bool once = [] {
      RegisterControlKind({.Name = "TSmoothPanel",
                           .Is =
                               [](const platform::TComponent& c) {
                                 return dynamic_cast<const platform::pack::TSmoothPanel*>(&c) != nullptr;
                               },
                           .SetBorderColor =
                               [](platform::TComponent& c, vcl::TColor color) {
                                 static_cast<platform::pack::TSmoothPanel&>(c).Fill().SetBorderColor(color);
                               }});
      return true;
    }();
    (void)once;
    system = OpenMaster(folder);
    seams.clock.SetNow(Today());
    dm = std::make_unique<Tdm9800>(nullptr);
    dm->DoCreate();
    // Opens the tables and passes over the module's other components, for which the cast gives
    // null. It has to come before AddItems, which appends through one of these tables.
    for (int32_t i = 0; i < dm->ComponentCount(); ++i)
      if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
    AddItems();
    // The fourth collection gets its switch and its name before the window is set up; the name
    // comes back later as its main caption.
    settings->vgb_free_active = true;
    settings->vgs_free_text_cp = u"Minerals";
    system->tbhv_syst_master->Open();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    // Recording starts before the language is loaded, so a text key missed during loading counts
    // too. TearDown judges the misses.
    frame->RecordTextMisses(true);
    frame->proc_load_multi_language(u"EN");
    frame->vgd_today = Today();
    std::filesystem::create_directories(folder.File("images"));
    // The window's picture folder lies inside the scratch folder, so the pictures a test writes
    // vanish with it.
    frame->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
    frame->Show();
    frame->FormResize(frame.get());
    frame->Prepare_APS_Global(frame.get());
    // The fixture keeps a plain pointer to the panel and does not free it, so it must not be used
    // once the window is gone.
    panel = &InstallCompPanel(*frame, *dm);
    frame->proc_search_all_multi_text(1000, 0, frame.get());
    frame->proc_search_all_multi_text(1000, 1, frame.get());
    frame->proc_block_menu();
    frame->vgb_validate_clicks = true;
    // The slider arrives at once.
    // The start tile slides the apps page in with the panel on it.
    frame->tile_infoClick(frame->NamedAs<TMetroTile>(u"tile_comp"));
    // The slide needs both the clock moved and the messages handled to get on. 200 rounds of 20 ms
    // allow 4 seconds of test time, and the limit keeps a slide that does not end from hanging the
    // test.
    for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
      seams.clock.Advance(20);
      vcl::ProcessMessages();
    }
    vcl::ProcessMessages();
    // The search's detours arrive at once.
    overview::Slides(*frame).OpenTile = [this](const std::u16string& tile) { panel->Open(tile); };
  }
  // The window goes before the data module whose query its panel shows. The members follow in
  // reverse order of declaration, so the master database is released before the scratch folder,
  // which was declared first and goes last.
  ~CompPanel() override {
    frame->Hide();
    stand_ins.clear();
    frame.reset();
    dm.reset();
  }
  // Runs before the destructor, so the window can still be asked for its misses. Without a miss
  // the catalogues are not read at all; otherwise the check against the shipped ones decides which
  // misses are errors, and ADD_FAILURE reports them one after the other without stopping at the
  // first.
  void TearDown() override {
    ServicesFixture::TearDown();
    std::vector<std::string> missed;
    for (const std::u16string& key : frame->TextMisses()) missed.push_back(Utf8(key));
    if (missed.empty()) return;
    const texts::CatalogueCheck shipped = texts::CheckCatalogues(DOVRA_TEST_SOURCE_DIR "/texts");
    for (const std::string& error : texts::CheckTextMisses(shipped, missed)) ADD_FAILURE() << error;
  }

  void Exec(const std::u16string& sql) { ExecuteSql(sql); }
  // Finds the id of a lookup row, or inserts the row and calls itself to find it. Asking for the
  // category Computer in comp inserts it the first time and gives the same id from then on. Owners
  // have no collection column, so Anna is one row for the four collections. The text goes into the
  // SQL as it stands, so an apostrophe would have to come doubled.
  int32_t Key(const std::u16string& table, const std::u16string& desc, const std::u16string& mode) {
    const std::u16string id = table + u"_id";
    const auto rows =
        SelectRows(u"SELECT " + id + u" FROM " + table + u" WHERE " + table + u"_desc = '" + desc + u"'" +
                   (table == u"hv_syst_owner" ? u"" : u" AND " + table + u"_compwinepost = '" + mode + u"'"));
    if (!rows.empty()) return platform::StrToInt(rows[0]);
    Exec(u"INSERT INTO " + table + u" (" + table + u"_desc" +
         (table == u"hv_syst_owner" ? u"" : u", " + table + u"_compwinepost") + u") VALUES ('" + desc + u"'" +
         (table == u"hv_syst_owner" ? u"" : u", '" + mode + u"'") + u")");
    return Key(table, desc, mode);
  }
  // The dash stands for a field without a value, so a supplier names just what it has.
  struct TSupplierRow {
    std::u16string Name, Street = u"-", Zip = u"-", City = u"-", State = u"-", Country = u"-", Web = u"-";
  };
  int32_t Supplier(const std::u16string& mode, const TSupplierRow& s) {
    Exec(
        u"INSERT INTO hv_comp_extern (hv_comp_extern_desc, hv_comp_extern_address1, hv_comp_extern_zipcode, "
        u"hv_comp_extern_city, hv_comp_extern_state, hv_comp_extern_country, hv_comp_extern_web, "
        u"hv_comp_extern_compwinepost) VALUES ('" +
        s.Name + u"', '" + s.Street + u"', '" + s.Zip + u"', '" + s.City + u"', '" + s.State + u"', '" + s.Country +
        u"', '" + s.Web + u"', '" + mode + u"')");
    // The highest id is the new row's, as long as ids rise and nothing else inserts in between.
    return platform::StrToInt(SelectRows(u"SELECT MAX(hv_comp_extern_id) FROM hv_comp_extern")[0]);
  }
  // Designated initialisers must name the fields in the order they are declared here. A supplier
  // of 0 means the item is given none.
  struct TItem {
    std::u16string Mode, Desc, Category = u"-", Year = u"-", Owner = u"Anna", Reference;
    int32_t Number = 1;
    int32_t Supplier = 0;
    bool Picture = false;
  };
  // Goes through the table rather than by SQL, so that the id can be read from the current record
  // after Post. The lookups that Key inserts meanwhile are in other tables and leave the pending
  // record alone.
  int32_t Item(const TItem& item) {
    dve::TDVETable& t = *dm->tbhv_comp_hist;
    t.Append();
    t.FieldByName(u"hv_comp_hist_compwinepost")->SetAsString(item.Mode);
    t.FieldByName(u"hv_comp_hist_desc")->SetAsString(item.Desc);
    t.FieldByName(u"hv_comp_hist_catg_id")->SetAsInteger(Key(u"hv_comp_catg", item.Category, item.Mode));
    t.FieldByName(u"hv_comp_hist_type_id")->SetAsInteger(Key(u"hv_comp_type", u"-", item.Mode));
    t.FieldByName(u"hv_comp_hist_class_id")->SetAsInteger(Key(u"hv_comp_class", u"-", item.Mode));
    t.FieldByName(u"hv_comp_hist_location_id")->SetAsInteger(Key(u"hv_comp_location", u"-", item.Mode));
    t.FieldByName(u"hv_comp_hist_owner_id")->SetAsInteger(Key(u"hv_syst_owner", item.Owner, item.Mode));
    t.FieldByName(u"hv_comp_hist_supplier_id")->SetAsInteger(item.Supplier);
    t.FieldByName(u"hv_comp_hist_year")->SetAsString(item.Year);
    t.FieldByName(u"hv_comp_hist_number")->SetAsInteger(item.Number);
    t.FieldByName(u"hv_comp_hist_reference")->SetAsString(item.Reference);
    t.FieldByName(u"hv_comp_hist_image_yn")->SetAsBoolean(item.Picture);
    // A date counts in days, so this is 6 December 2015 at 10:00.
    t.FieldByName(u"hv_comp_hist_register_datetime")->SetAsDateTime(Today() - 30);
    t.Post();
    return t.FieldByName(u"hv_comp_hist_id")->AsInteger();
  }
  // Empties the tables first so that the counts are known: three computers, two wines, one stamp
  // and one free item. The computers' numbers add up to 1000 + 200 + 34 = 1234, which the total in
  // the grid's title relies on.
  void AddItems() {
    for (const char16_t* t : {u"hv_comp_hist", u"hv_comp_catg", u"hv_comp_extern", u"hv_syst_owner"})
      Exec(u"DELETE FROM " + std::u16string(t));
    // The rows were deleted by SQL, past the open table, which has to read them anew before Item
    // appends to it.
    dm->tbhv_comp_hist->Refresh();
    // The blanks and the & in the address are there for the web site test, which expects them to
    // be gone from what is opened.
    const int32_t netShop = Supplier(u"comp", {.Name = u"Net Shop",
                                               .Street = u"1 rue Neuve",
                                               .Zip = u"69001",
                                               .City = u"Lyon",
                                               .Country = u"FR - France",
                                               .Web = u" www.netshop.example/a&b  c "});
    // This supplier has a city but neither street nor country, which is too little for the map and
    // weather tiles to come on.
    const int32_t lyon = Supplier(u"comp", {.Name = u"Corner", .City = u"Lyon"});
    const int32_t martin = Supplier(u"wine", {.Name = u"Vins Martin",
                                              .Street = u"12 rue Haute",
                                              .Zip = u"75001",
                                              .City = u"Paris Cedex 01",
                                              .Country = u"FR - France"});
    const int32_t none = Supplier(u"post", {.Name = u"-"});
    Laptop = Item({.Mode = u"comp",
                   .Desc = u"Laptop X1",
                   .Category = u"Computer",
                   .Year = u"2015",
                   .Reference = u"L-00000001",
                   .Number = 1000,
                   .Supplier = netShop,
                   .Picture = true});
    Mouse = Item({.Mode = u"comp", .Desc = u"Mouse", .Reference = u"M-00000001", .Number = 200, .Supplier = lyon});
    Router = Item({.Mode = u"comp",
                   .Desc = u"Router",
                   .Category = u"Network",
                   .Year = u"2014",
                   .Owner = u"Ben",
                   .Reference = u"R-00000001",
                   .Number = 34,
                   .Supplier = lyon});
    Item({.Mode = u"wine", .Desc = u"Bordeaux 2010", .Reference = u"B-00000001", .Number = 6, .Supplier = martin});
    Item({.Mode = u"wine", .Desc = u"Chablis 2012", .Reference = u"C-00000001", .Number = 12, .Supplier = martin});
    Item({.Mode = u"post", .Desc = u"Penny Black", .Reference = u"P-00000001", .Supplier = none});
    Item({.Mode = u"free", .Desc = u"Quartz", .Reference = u"Q-00000001", .Supplier = none});
  }
  // Runs the side entry's handler by its name, such as bts_wineClick for wine, then lets the
  // messages it posted run, so that the list is ready on return.
  void Open(const std::u16string& mode) {
    frame->RunSlot(u"bts_" + mode + u"Click");
    vcl::ProcessMessages();
  }
  dve::TDVEQuery& List() { return *dm->quhv_comp_data_recs; }
  // Walks the list as it is filtered and ordered at the moment and leaves the cursor on the first
  // row, so an earlier Select is lost.
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> out;
    for (List().First(); !List().Eof(); List().Next()) out.push_back(List().FieldByName(u"compdesc")->AsString());
    List().First();
    return out;
  }
  std::u16string Current() { return List().FieldByName(u"compdesc")->AsString(); }
  // The repaint afterwards handles the waiting messages and draws the grid, so the tiles and the
  // painted rows belong to the new row. The ASSERT leaves just this helper; the calling test goes
  // on after a failure.
  void Select(const std::u16string& desc) {
    ASSERT_TRUE(List().Locate(u"compdesc", platform::Variant(desc), {})) << Utf8(desc);
    GridImage();
  }
  // The position counts from 0. The change handler is called here by hand, as it is in Filter, so
  // that the query runs with the new choice.
  void Layout(int32_t position) {
    panel->cx_comp_data_layout->SetItemIndex(position);
    panel->cx_comp_data_layoutChange(nullptr);
  }
  // Looks the entry up by its text, since its place depends on the rows and on the layout. The
  // layout therefore has to be set first: categories can be chosen in layout 1.
  void Filter(const std::u16string& entry) {
    auto& items = panel->cx_comp_data_filter->Items();
    bool found = false;
    for (int32_t i = 0; i < items.Count(); ++i)
      if (items.Get(i) == entry) panel->cx_comp_data_filter->SetItemIndex(i), found = true;
    ASSERT_TRUE(found) << Utf8(entry);
    panel->cx_comp_data_filterChange(nullptr);
  }
  // Grabbing the widget makes it draw itself, which also fills PaintedRows.
  QImage GridImage() {
    vcl::ProcessMessages();
    return panel->gr_comp_data->Widget()->grab().toImage();
  }
  std::u16string Caption(std::u16string_view name) { return ops::Caption(frame->FindComponent(name)); }
  // Gives false as well when there is no such control, so an expectation of off does not prove
  // that the control exists.
  bool Enabled(std::u16string_view name) {
    auto* control = ops::Control(frame->FindComponent(name));
    return control && control->Enabled();
  }
  std::string Grab(const char* state) {
    return vcl::Testing::Grab(*frame, platform::Utf8ToUtf16(state), "CompPanelTest");
  }
  vcl::TForm& StandIn(const char16_t* name) {
    stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
    return *stand_ins.back();
  }
  // Runs the command with a script for the form it is to open, which notes
  // the form's name, width and the action it was given.
  void Run(const char16_t* form, const std::function<void()>& command) {
    const std::string name = Utf8(form);
    // The script runs inside the command, while the form is modal, and closes it by its result. If
    // the command opens no form, nothing is noted and Run itself does not fail, so the caller has
    // to check opened.
    seams.driver.OnModal(form, [this, name](vcl::TForm& f) {
      opened.push_back(name + " " + std::to_string(f.Width()) + " " + Utf8(frame->vgs_action));
      EXPECT_EQ(f.Caption(), frame->vgs_progname);
      f.SetModalResult(vcl::mrOk);
    });
    command();
  }

  // Declared first so that it is destroyed last, after whatever keeps files open in it.
  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9800> dm;
  std::unique_ptr<Tfm1000> frame = std::make_unique<Tfm1000>(nullptr);
  // Takes a reference to the window, so it has to be declared after it.
  TLinkedForms frameForms{*frame};
  std::unique_ptr<Tfm1090> settings = std::make_unique<Tfm1090>(nullptr);
  TCompPanel* panel = nullptr;
  std::vector<std::unique_ptr<vcl::TForm>> stand_ins;
  std::vector<std::string> opened;
  int32_t Laptop = 0, Mouse = 0, Router = 0;
};

TEST_F(CompPanel, EachCollectionOpensWithItsCaptionsLayoutsAndCount) {
  EXPECT_TRUE(panel->pn_comp->Visible());
  EXPECT_EQ(frame->vgs_compmode, u"comp");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Laptop X1", u"Mouse", u"Router"}));
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"3 " + platform::LowerCaseWide(Caption(u"mm_comp")));
  // The head joins view name, tab caption and layout name. The computers' layout names start at
  // text 100, the wine's at 200 and the stamps' at 300.
  EXPECT_EQ(panel->pn_comp_head->Caption(), Caption(u"lb_view_comp") + u" - " + panel->ts_comp_data->Caption() +
                                                u" - " + frame->TextByKey(u"cx_comp_data_layout", 1000, 100));
  EXPECT_EQ(Caption(u"bts_comp_new"), frame->TextByKey(u"mm_docs_deta_new", 1000, 0));
  EXPECT_EQ(ops::Hint(frame->FindComponent(u"bts_comp_new")), ops::Hint(frame->FindComponent(u"mm_comp_deta_new")));
  EXPECT_FALSE(ops::Hint(frame->FindComponent(u"bts_comp_new")).empty());
  // Report and export wait for their chooser and writer, the maps and the
  // weather for theirs.
  for (const char16_t* off :
       {u"bts_comp_report", u"bts_comp_export", u"bts_comp_googlemap_all", u"bts_comp_googlemap", u"bts_comp_meteo"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  EXPECT_TRUE(Enabled(u"bts_comp_view"));
  Grab("comp-list");
  frame->SetBounds(0, 0, 1190, 670);
  frame->FormResize(frame.get());
  Grab("comp-list-1190");
  frame->SetBounds(0, 0, 1280, 800);
  frame->FormResize(frame.get());

  // The wine: its side entry, caption, layouts and stored layout.
  ExecuteSql(u"UPDATE hv_syst_master SET hv_syst_master_last_order_wine = 2");
  // The update went past the open table, so it is read again before the wine opens and takes its
  // layout from it.
  system->tbhv_syst_master->Refresh();
  Open(u"wine");
  EXPECT_EQ(frame->vgs_compmode, u"wine");
  EXPECT_EQ(panel->lb_comp_maincaption->Caption(), Caption(u"asp_10007b"));
  ASSERT_EQ(panel->cx_comp_data_layout->Items().Count(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(panel->cx_comp_data_layout->Items().Get(i), frame->TextByKey(u"cx_comp_data_layout", 1000, 200 + i));
  // The 2 stored as the wine's last order comes back as the chosen position.
  EXPECT_EQ(panel->cx_comp_data_layout->ItemIndex(), 2);
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"2 " + platform::LowerCaseWide(Caption(u"mm_wine")));
  panel->bt_comp_imageClick(nullptr);
  EXPECT_TRUE(panel->dg_comp_image->Visible());
  Grab("wine-pictures");
  panel->bt_comp_imageClick(nullptr);

  Open(u"post");
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"1 " + platform::LowerCaseWide(Caption(u"lb_scorepos1")));
  Grab("post-list");

  // The fourth collection: its chosen name, the stamps' layout names, the
  // singular text alone.
  Open(u"free");
  EXPECT_EQ(panel->lb_comp_maincaption->Caption(), u"Minerals");
  ASSERT_EQ(panel->cx_comp_data_layout->Items().Count(), 4);
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_EQ(panel->cx_comp_data_layout->Items().Get(i), frame->TextByKey(u"cx_comp_data_layout", 1000, 300 + i));
  // For one row the free collection shows the bare text without a leading 1, unlike the stamps
  // above with their "1 ".
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), Caption(u"lb_plan_entry_one"));
  EXPECT_TRUE(panel->pn_comp_head->Caption().starts_with(u"Minerals - "));
  Grab("free-list");

  // Choosing the same collection again runs the whole opening and the
  // query: a row added meanwhile shows.
  Item({.Mode = u"free", .Desc = u"Pyrite", .Reference = u"P-00000002"});
  Open(u"free");
  // The free collection's text keeps its capitals, where the other collections' names are put in
  // lower case.
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"2 " + Caption(u"lb_plan_entry_more"));
}

TEST_F(CompPanel, ColumnsAndTitlesFollowTheLayoutPosition) {
  // The expected titles are texts of other grids, the to-do list's and the people's, which this
  // grid shares.
  const std::u16string description = frame->TextByKey(u"gr_todo_data", 1000, 1000);
  const std::u16string category = frame->TextByKey(u"gr_peop_data", 1000, 1003);
  const std::u16string owner = frame->TextByKey(u"gr_todo_data", 1000, 1004);
  const std::u16string reference = frame->TextByKey(u"gr_todo_data", 1000, 1005);
  // At gives the column where each title must stand. For position 3 it is {2, 3, 1, 6}: the owner
  // moves to the front, description and category follow in 2 and 3, and the reference stays in 6.
  // The ID in column 0 does not move either.
  const struct {
    int32_t Position;
    std::array<int32_t, 4> At;  // description, category, owner, reference
    const char16_t* First;
  } cases[] = {{0, {1, 2, 5, 6}, u"compdesc"},
               {1, {2, 1, 5, 6}, u"catgdesc"},
               {2, {2, 3, 5, 6}, u"yeardesc"},
               {3, {2, 3, 1, 6}, u"ownerdesc"}};
  for (const auto& c : cases) {
    Layout(c.Position);
    SCOPED_TRACE(c.Position);
    auto& columns = panel->gr_comp_data->Columns();
    EXPECT_EQ(columns[1]->FieldName(), c.First);
    EXPECT_EQ(columns[c.At[0]]->Title().Caption(), description);
    EXPECT_EQ(columns[c.At[1]]->Title().Caption(), category);
    EXPECT_EQ(columns[c.At[2]]->Title().Caption(), owner);
    EXPECT_EQ(columns[c.At[3]]->Title().Caption(), reference);
    EXPECT_EQ(columns[0]->FieldName(), u"ID");
    EXPECT_EQ(columns[6]->FieldName(), u"reference");
  }
  // A layout that hides from column 6 hides the owner and the reference.
  Layout(0);
  // The stored 6 counts from 1 while Columns() counts from 0: the sixth column is Columns()[5], so
  // indexes 5 and 6 go and 4 stays. Row 100 belongs to the computers' first layout.
  ExecuteSql(u"UPDATE hv_comp_query SET hv_comp_query_non_visio = 6 WHERE hv_comp_query_numb = 100");
  dm->tbhv_comp_data_query->Refresh();
  // The table alone does not change the grid; the query has to run again to apply the layout row.
  panel->proc_comp_data_exec_query(nullptr);
  EXPECT_TRUE(panel->gr_comp_data->Columns()[4]->Visible());
  EXPECT_FALSE(panel->gr_comp_data->Columns()[5]->Visible());
  EXPECT_FALSE(panel->gr_comp_data->Columns()[6]->Visible());
}

TEST_F(CompPanel, CountsSayHowManyAndTurnTheCommandsOnAndOff) {
  const std::u16string plural = platform::LowerCaseWide(Caption(u"mm_comp"));
  const std::u16string map = Caption(u"bts_comp_googlemap");
  EXPECT_EQ(Caption(u"bts_comp_googlemap_all"), map + u" (3)");
  // Empty: every record command, letter and the rating off, new on.
  ExecuteSql(u"DELETE FROM hv_comp_hist WHERE hv_comp_hist_compwinepost = 'comp'");
  // The rows were deleted behind the panel's back; opening the collection again runs the query and
  // brings the counts and the buttons up to date.
  Open(u"comp");
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"0 " + plural);
  EXPECT_EQ(Caption(u"bts_comp_googlemap_all"), map + u" (0)");
  for (const char16_t* off : {u"bts_comp_view", u"bts_comp_mod", u"bts_comp_copy", u"bts_comp_del", u"bts_comp_webs",
                              u"bts_comp_move", u"bts_comp_hist", u"bts_comp_like", u"bt_comp_A", u"bt_comp_Z",
                              u"bt_comp_image", u"tb_recview", u"bts_comp_search"})
    EXPECT_FALSE(Enabled(off)) << Utf8(off);
  EXPECT_TRUE(Enabled(u"bts_comp_new"));
  EXPECT_TRUE(Enabled(u"tb_recnew"));
  // The grid gives way to the bottom line, which carries the text for an empty list.
  EXPECT_FALSE(panel->gr_comp_data->Visible());
  EXPECT_TRUE(panel->pn_comp_image_bottom->Visible());
  EXPECT_EQ(panel->pn_comp_image_bottom_text->Caption(), Caption(u"lb_plan_entry_null"));
  // The list's buttons: all off, the border dimmed, both combos off.
  for (const char16_t* b :
       {u"bt_nav_leftmax_comp", u"bt_nav_leftone_comp", u"bt_nav_rightone_comp", u"bt_nav_rightmax_comp"})
    EXPECT_FALSE(Enabled(b)) << Utf8(b);
  EXPECT_EQ(panel->pn_nav_comp->Fill().BorderColor(), frame->vgc_dimmed);
  EXPECT_FALSE(panel->cx_comp_data_layout->Enabled());
  EXPECT_FALSE(panel->cx_comp_data_filter->Enabled());
  EXPECT_FALSE(panel->dg_comp_image->VerticalBarShown());
  Grab("comp-empty");

  Item({.Mode = u"comp", .Desc = u"Only", .Reference = u"O-00000001"});
  Open(u"comp");
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"1 " + platform::LowerCaseWide(Caption(u"lb_scorecom1")));
  // One row at its end: first and previous on, next and last off.
  List().Last();
  // The buttons follow the cursor's last move and not the number of rows: after Last() the way
  // back is open even though the single row is also the first.
  EXPECT_TRUE(Enabled(u"bt_nav_leftmax_comp"));
  EXPECT_FALSE(Enabled(u"bt_nav_rightmax_comp"));
  // Adds 2499 rows, which with the one called Only makes 2500, enough to show the thousands
  // separator and far more than fit on the screen.
  for (int i = 1; i < 2500; ++i)
    Item({.Mode = u"comp", .Desc = u"Item " + platform::IntToStr(i), .Reference = u"I-00000001"});
  Open(u"comp");
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), u"2,500 " + plural);
  EXPECT_EQ(panel->pn_comp_score->Caption(), u"2,500 " + plural);
  EXPECT_EQ(Caption(u"bts_comp_googlemap_all"), map + u" (2,500)");
  // The grid reads the rows on screen only.
  panel->PaintedRows.clear();
  GridImage();
  ASSERT_FALSE(panel->PaintedRows.empty());
  // The list stands at its top, so the rows on screen have record numbers from 1 to the visible
  // count. A grid that read the whole list would note numbers up to 2500 and fail here.
  for (int32_t recNo : panel->PaintedRows) EXPECT_LE(recNo, panel->gr_comp_data->VisibleRowCount());
  // The first row: first and previous off, next and last on.
  List().First();
  EXPECT_FALSE(Enabled(u"bt_nav_leftmax_comp"));
  EXPECT_FALSE(Enabled(u"bt_nav_leftone_comp"));
  EXPECT_TRUE(Enabled(u"bt_nav_rightmax_comp"));
  EXPECT_EQ(panel->pn_nav_comp->Fill().BorderColor(), frame->vgc_text);
  EXPECT_TRUE(panel->cx_comp_data_layout->Enabled());
  EXPECT_TRUE(panel->dg_comp_image->VerticalBarShown());
  // With the window hidden the scroll changes no control.
  frame->Hide();
  // The next button was on from First() above. Had the panel followed this move to the last row,
  // it would be off.
  List().Last();
  EXPECT_TRUE(Enabled(u"bt_nav_rightmax_comp"));
  frame->Show();
}

TEST_F(CompPanel, FilterFindAndLettersNarrowAndPlaceTheList) {
  const std::u16string number = frame->TextByKey(u"gr_comp_data", 1000, 1003);
  // The title carries the sum of the numbers, not the count of rows: 1000 + 200 + 34 = 1234.
  EXPECT_EQ(panel->gr_comp_data->Columns()[4]->Title().Caption(), number + u" (1,234)");
  EXPECT_EQ(panel->NumberTotal(), 1234);
  Layout(1);
  Filter(u"-");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Mouse"}));
  // The dash gets its own filter: the length test keeps a category that merely contains a dash,
  // such as A-B, out of the list. Mouse is the one computer whose category is exactly the dash.
  EXPECT_EQ(frame->vgs_list_filter, u"catgdesc like \"%-%\" and length(catgdesc) = 1");
  EXPECT_EQ(panel->gr_comp_data->Columns()[4]->Title().Caption(), number + u" (200)");
  const std::u16string three = u"3 " + platform::LowerCaseWide(Caption(u"mm_comp"));
  EXPECT_EQ(panel->pn_comp_score->Caption(), u"1 " + platform::LowerCaseWide(Caption(u"lb_scorecom1")));
  // The panel's caption says that the list is filtered, while the score line keeps to the plain
  // count.
  EXPECT_NE(panel->lb_comp_subcaption->Caption().find(u"(filtered)"), std::u16string::npos);
  EXPECT_EQ(panel->pn_comp_score->Caption().find(u"(filtered)"), std::u16string::npos);
  Filter(u"Computer");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Laptop X1"}));
  // The find joins the filter; quotes, "%" and apostrophes go at once.
  panel->lb_comp_data_searchClick(nullptr);
  ASSERT_TRUE(panel->pn_comp_find->Visible());
  // The double quote would end the quoted pattern in the filter and % would match anything, so the
  // field drops them, and the apostrophe, as soon as the text is set: b-'0%" becomes b-0.
  panel->ed_comp_find->SetText(u"b-'0%\"");
  EXPECT_EQ(panel->ed_comp_find->Text(), u"b-0");
  // The find looks in six fields, in lower case so that capitals do not matter. The brackets are
  // needed because AND binds tighter than OR; without them the category would restrict the last
  // field alone.
  EXPECT_EQ(List().Filter(),
            u"(lower(compdesc) LIKE \"%b-0%\" OR lower(numdesc) LIKE \"%b-0%\" OR lower(yeardesc) LIKE \"%b-0%\" OR "
            u"lower(reference) LIKE \"%b-0%\" OR lower(ownerdesc) LIKE \"%b-0%\" OR lower(catgdesc) LIKE \"%b-0%\") "
            u"AND catgdesc = \"Computer\"");
  EXPECT_TRUE(Rows().empty());
  // Matches the laptop's reference L-00000001 once that is in lower case.
  panel->ed_comp_find->SetText(u"l-0");
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Laptop X1"}));
  Grab("comp-find");
  // A filter change while the bar is open closes it and empties it first.
  Filter(u"-");
  EXPECT_FALSE(panel->pn_comp_find->Visible());
  EXPECT_TRUE(panel->ed_comp_find->Text().empty());
  // Mouse has the reference M-00000001 and no l-0 in its fields, so it would be missing if the old
  // find were still in force.
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Mouse"}));
  Filter(Caption(u"lb_filter_empty"));
  EXPECT_EQ(panel->lb_comp_subcaption->Caption(), three);

  // Letters.
  Layout(0);
  // One handler serves the letters and takes the letter from the button passed as sender, here
  // bt_comp_R for R.
  const auto letter = [&](char16_t c) {
    panel->bt_comp_AClick(frame->FindComponent(u"bt_comp_" + std::u16string(1, c)));
    return Current();
  };
  EXPECT_EQ(letter(u'R'), u"Router");
  // The cursor is on Router, so this also proves that a letter can lead back up the list.
  EXPECT_EQ(letter(u'M'), u"Mouse");
  EXPECT_EQ(letter(u'S'), u"Router");  // nothing from S to Z: the last row
  List().First();
  Layout(2);  // the year layout: a year never starts with a letter
  // Finds out which row is last in the year order, then goes back to the first, so that the letter
  // really has to move the cursor to pass.
  const std::u16string last = [&] {
    List().Last();
    const std::u16string d = Current();
    List().First();
    return d;
  }();
  EXPECT_EQ(letter(u'A'), last);
  EXPECT_TRUE(Enabled(u"bt_comp_A"));
}

TEST_F(CompPanel, TheGridDrawsTheNumberAndTheSelectedItemSetsTheSupplierTiles) {
  StandIn(u"fm1098");
  frame->vgb_meteo_ok = true;
  frame->Meteo_Main = [](const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&,
                         const std::u16string&, const std::u16string&, const std::u16string&,
                         const std::u16string&) { return -1; };
  // The timer and some of the tiles may be missing, so they are checked where they are found. The
  // timer has to go on and off with the weather tile.
  auto* timer = dynamic_cast<vcl::TTimer*>(frame->FindComponent(u"tm_meteo"));
  Select(u"Laptop X1");
  for (const char16_t* on : {u"bts_comp_googlemap", u"btc_menu_018", u"bts_comp_meteo", u"btc_menu_020"})
    if (frame->FindComponent(on)) {
      EXPECT_TRUE(Enabled(on)) << Utf8(on);
    }
  if (timer) {
    EXPECT_TRUE(timer->Enabled());
  }
  // The rows read are those on screen.
  ASSERT_FALSE(panel->PaintedRows.empty());
  for (int32_t recNo : panel->PaintedRows) EXPECT_LE(recNo, panel->gr_comp_data->VisibleRowCount());
  // The detail line.
  EXPECT_EQ(panel->pn_comp_image_bottom_text->Caption().substr(panel->pn_comp_image_bottom_text->Caption().find(u':')),
            u": [1/3] Laptop X1 | Computer | 2015 | 1000");
  Select(u"Mouse");
  for (const char16_t* off : {u"bts_comp_googlemap", u"btc_menu_018", u"bts_comp_meteo", u"btc_menu_020"})
    if (frame->FindComponent(off)) {
      EXPECT_FALSE(Enabled(off)) << Utf8(off);
    }
  if (timer) {
    EXPECT_FALSE(timer->Enabled());
  }
  // Weather not allowed: its tile stays off for a known address.
  frame->vgb_meteo_ok = false;
  // Selecting the row again makes the panel judge the tiles anew; changing the flag alone is not
  // relied on.
  Select(u"Laptop X1");
  EXPECT_TRUE(Enabled(u"bts_comp_googlemap"));
  EXPECT_FALSE(Enabled(u"bts_comp_meteo"));
  // No rating row: three and the neutral face.
  EXPECT_EQ(panel->ShownRatingFace, u"im_emoi_neutral");
  EXPECT_NE(panel->bts_comp_like->Caption().find(u"<B>3<P"), std::u16string::npos);
  // The number "1,000" ends 5 pixels left of its cell's right edge.
  const QImage image = GridImage();
  // Row 0 holds the titles, so row 1 is the first item, Laptop X1, and column 4 its number.
  const platform::TRect cell = panel->gr_comp_data->CellRect(4, 1);
  int32_t rightmost = -1;
  // A pixel next to the cell's corner serves as the background; whatever differs from it further
  // in counts as text. The scan leaves out a few pixels at the top and bottom so that the cell's
  // edges are not taken for text.
  const QColor background = image.pixelColor(cell.Left + 1, cell.Top + 1);
  for (int32_t x = cell.Left; x < cell.Right; ++x)
    for (int32_t y = cell.Top + 6; y < cell.Bottom - 2; ++y)
      if (image.pixelColor(x, y) != background) rightmost = std::max(rightmost, x);
  // With the check below this allows the last text pixel to lie from 8 to 5 pixels before the
  // edge, since a digit may not fill its full width. If nothing was drawn, rightmost is still -1
  // and this fails.
  EXPECT_GE(rightmost, cell.Right - 8);
  EXPECT_LT(rightmost, cell.Right - 4);
}

TEST_F(CompPanel, PicturesComeFromTheContainerOrTheCollection) {
  OpenPictureContainer(*frame, folder.File("Dovra_img.cfs"));
  QImage image(600, 800, QImage::Format_RGB32);
  image.fill(QColor(10, 120, 200));
  // The file name is the collection and the item's reference in lower case, so this one belongs to
  // Laptop X1 with L-00000001.
  ASSERT_TRUE(image.save(QString::fromStdString(folder.File("images/comp_l-00000001.jpg")), "JPEG", 60));
  frame->JPG_Into_Smaller_File(frame->vgs_dir_images + u"/comp_l-00000001.jpg");
  // The picture must now be found in the container, which the wider form and the picture view
  // below depend on.
  ASSERT_TRUE(frame->cfs_file_exist(frame->vgs_dir_images + u"/comp_l-00000001.jpg"));
  Select(u"Laptop X1");
  // The record form is 815 wide with a picture and 620 without one.
  EXPECT_EQ(panel->RecordFormWidth(), 815);
  // A picture flag without its file: 620.
  ExecuteSql(u"UPDATE hv_comp_hist SET hv_comp_hist_image_yn = true WHERE hv_comp_hist_desc = 'Mouse'");
  dm->tbhv_comp_hist->Refresh();
  Select(u"Mouse");
  EXPECT_EQ(panel->RecordFormWidth(), 620);
  Select(u"Laptop X1");
  panel->bt_comp_imageClick(nullptr);
  ASSERT_TRUE(panel->dg_comp_image->Visible());
  const QImage shown = panel->dg_comp_image->Widget()->grab().toImage();
  // Three panels are drawn but one picture is decoded: Laptop X1 has a file, Mouse has just the
  // flag, and Router has neither.
  EXPECT_EQ(panel->PictureDecodes(), 1);
  const platform::TRect box = PictureBox(panel->dg_comp_image->PanelWidth(), panel->dg_comp_image->PanelHeight());
  const QColor centre = shown.pixelColor((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2);
  // JPEG loses a little colour and the picture may be compressed twice on its way, hence the
  // tolerance of 20.
  EXPECT_NEAR(centre.blue(), 200, 20);
  EXPECT_NEAR(centre.red(), 10, 20);
  EXPECT_EQ(panel->ShownPicture, u"tile_comp");  // the last panel's: Router's
  // The fourth collection's items show its chosen kind's picture.
  vcl::TForm& kind = StandIn(u"fm3001");
  vcl::Make<vcl::TImage>(u"im_free_chosen_48", &kind, {});
  Open(u"free");
  // D is the list view, so the click that follows has to switch to the pictures.
  frame->vgs_view_free = u"D";
  panel->bt_comp_imageClick(nullptr);
  panel->dg_comp_image->Widget()->grab();
  EXPECT_EQ(panel->ShownPicture, u"im_free_chosen_48");
  Open(u"comp");
  // An emptied picture view goes back to the list.
  ExecuteSql(u"DELETE FROM hv_comp_hist WHERE hv_comp_hist_compwinepost = 'comp'");
  // The collection was left in the picture view; the query now finds no rows and must set the view
  // back to D.
  panel->proc_comp_data_exec_query(nullptr);
  EXPECT_EQ(frame->vgs_view_comp, u"D");
}

TEST_F(CompPanel, CommandsOpenTheirFormsAtTheirWidths) {
  // The order matters: stand_ins is read by index below, with 3 for the view form fm1890, 4 for
  // fm1815 and 5 for fm1825.
  for (const char16_t* name : {u"fm1810", u"fm1820", u"fm1850", u"fm1890", u"fm1815", u"fm1825"}) StandIn(name);
  vcl::TForm& view = *stand_ins[3];
  // The view form gets a navigator and a first button because the hints at the end of the test are
  // written to them.
  auto* navigator = vcl::Make<vcl::TDBNavigator>(u"nv_comp_view", &view, {});
  auto* first = vcl::Make<vcl::TButton>(u"bt_nav_leftmax", &view, {});
  OpenPictureContainer(*frame, folder.File("Dovra_img.cfs"));
  QImage image(60, 80, QImage::Format_RGB32);
  image.fill(QColor(10, 120, 200));
  ASSERT_TRUE(image.save(QString::fromStdString(folder.File("images/comp_l-00000001.jpg")), "JPEG", 60));
  // Gives Laptop X1 a stored picture, so the forms that show the record open at 815.
  frame->JPG_Into_Smaller_File(frame->vgs_dir_images + u"/comp_l-00000001.jpg");
  Select(u"Laptop X1");
  Run(u"fm1890", [&] { panel->lb_comp_data_recviewClick(nullptr); });
  Run(u"fm1820", [&] { panel->lb_comp_data_recmodClick(nullptr); });
  Run(u"fm1850", [&] { panel->lb_comp_data_recdelClick(nullptr); });
  Run(u"fm1810", [&] { panel->lb_comp_data_recnewClick(nullptr); });
  Run(u"fm1810", [&] { panel->bts_comp_copyxClick(nullptr); });
  Select(u"Mouse");
  Run(u"fm1890", [&] { panel->lb_comp_data_recviewClick(nullptr); });
  Run(u"fm1815", [&] { panel->bts_comp_importClick(nullptr); });
  Run(u"fm1825", [&] { panel->bts_comp_moveClick(nullptr); });
  // The third word is the action. It is empty until a new record sets compnew; the copy sets
  // compcopy, and the later commands leave it there. New and copy open at 620 even with a pictured
  // item selected, while fm1815 and fm1825 keep the width they had.
  EXPECT_EQ(opened, (std::vector<std::string>{"fm1890 815 ", "fm1820 815 ", "fm1850 815 ", "fm1810 620 compnew",
                                              "fm1810 620 compcopy", "fm1890 620 compcopy",
                                              "fm1815 " + std::to_string(stand_ins[4]->Width()) + " compcopy",
                                              "fm1825 " + std::to_string(stand_ins[5]->Width()) + " compcopy"}));
  // The tool bar's new button runs the panel's new command.
  Run(u"fm1810", [&] { ops::Control(frame->FindComponent(u"tb_recnew"))->OnClick(nullptr); });
  EXPECT_EQ(opened.back(), "fm1810 620 compnew");
  // The history runs the records' opener.
  int histories = 0;
  // A counter takes the place of the records' opener, so the test sees the call without a history
  // form.
  frame->Slot(u"proc_comp_open_history") = [&](TObject*) { ++histories; };
  panel->bts_comp_histClick(nullptr);
  EXPECT_EQ(histories, 1);
  // Nothing while the page changes.
  opened.clear();
  // Set by hand as during a slide. It has to be taken back before the rest of the test, whose
  // commands would otherwise do nothing.
  frame->vgb_page_changing = true;
  Run(u"fm1810", [&] { panel->lb_comp_data_recnewClick(nullptr); });
  panel->bts_comp_histClick(nullptr);
  frame->vgb_page_changing = false;
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(histories, 1);
  // The fourth collection's view hints: the bank's on the navigator, the
  // computers' on the tiles, each with the addition.
  Open(u"free");
  Run(u"fm1890", [&] { panel->lb_comp_data_recviewClick(nullptr); });
  const std::u16string addition = Caption(u"lb_free_data_addition");
  ASSERT_EQ(navigator->Hints().Count(), 4);
  EXPECT_EQ(navigator->Hints().Get(0), ops::Hint(frame->FindComponent(u"mm_bank_maint_first")) + u" " + addition);
  EXPECT_EQ(first->Hint(), ops::Hint(frame->FindComponent(u"mm_comp_deta_first")) + u" " + addition);
  // With an empty addition the two hint checks above would show next to nothing.
  EXPECT_FALSE(addition.empty());
  // Report and export stay off while nothing stands behind them.
  EXPECT_FALSE(Enabled(u"bts_comp_report"));
  EXPECT_FALSE(Enabled(u"bts_comp_export"));
}

TEST_F(CompPanel, TheWebSiteOpensOnlyAnHttpAddressWithAHost) {
  // The test needs xdg-open on the path and fails without it, although the program itself is not
  // started.
  const std::string opener = platform::FindProgramOnPath("xdg-open");
  ASSERT_FALSE(opener.empty());
  frameForms.MessageWindow();
  std::vector<std::u16string> shown;
  const struct {
    const char16_t* Web;
    const char* Opened;  // nullptr: the message, nothing opened
  } cases[] = {{u" www.netshop.example/a&b  c ", "https://www.netshop.example/abc"},
               {u"netshop.example", nullptr},
               {u"HTTP://NETSHOP.EXAMPLE", nullptr},
               {u"javascript:alert(''http'')", nullptr}};
  Select(u"Laptop X1");
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.Web));
    ExecuteSql(u"UPDATE hv_comp_extern SET hv_comp_extern_web = '" + std::u16string(c.Web) +
               u"' WHERE hv_comp_extern_desc = 'Net Shop'");
    dm->tbhv_comp_extern->Refresh();
    shown.clear();
    // Runs when the message form appears, so shown stays empty for an address that is opened.
    seams.driver.OnModal(u"fm9910", [&](vcl::TForm& f) {
      const auto caption = [&](const char16_t* name) {
        return platform::Trim(dynamic_cast<vcl::TControl&>(*f.FindComponent(name)).Caption());
      };
      shown.push_back(caption(u"lb_form2_caption") + u" " + caption(u"lb_text"));
      vcl::Testing::Click(f, u"bt_ok");
    });
    platform::RecordingProcesses fake;
    {
      // The recording launcher is in force until the end of this block. Its record is read after
      // that, so fake is declared outside.
      platform::ScopedProcesses use(fake);
      panel->lb_comp_data_websClick(nullptr);
    }
    if (c.Opened) {
      // Program and address are two separate arguments, with no shell between them.
      EXPECT_EQ(fake.spawns, (std::vector<std::vector<std::string>>{{opener, c.Opened}}));
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_TRUE(fake.spawns.empty());
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], u"[M100020] " + frame->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".");
    }
  }
  EXPECT_FALSE(frame->vgb_busy);
}

TEST_F(CompPanel, TheMapAndTheWeatherGetTheSuppliersAddress) {
  Open(u"wine");
  vcl::TForm& map = StandIn(u"fm1098");
  std::u16string data, title, caller;
  // The map's fields have to be copied while the form is open, because the command empties them
  // after it closes.
  seams.driver.OnModal(u"fm1098", [&](vcl::TForm& f) {
    data = frame->vgs_map_data;
    title = frame->vgs_map_title;
    caller = frame->vgs_map_caller;
    f.SetModalResult(vcl::mrOk);
  });
  (void)map;
  panel->bts_comp_googlemapClick(nullptr);
  // The parts are joined by //,// and the text ends with it too. Parts without a value travel as a
  // dash, which keeps the others in their places.
  EXPECT_EQ(data, u"12 rue Haute//,//-//,//75001//,//Paris Cedex 01//,//-//,//FR - France//,//");
  // The title is for reading: it leaves out the dashes and shortens Paris Cedex 01 to Paris, while
  // the data keeps the full city.
  EXPECT_EQ(title, u"Vins Martin\r\n12 rue Haute, 75001 Paris, FR - France");
  EXPECT_EQ(caller, u"comp");
  EXPECT_TRUE(frame->vgs_map_data.empty());
  EXPECT_TRUE(frame->vgs_map_title.empty());
  // The weather with a recording service: 0 shows the weather form, -1
  // nothing.
  std::vector<std::vector<std::u16string>> asked;
  int32_t answer = 0;
  // Notes the eight arguments and returns whatever answer holds at that moment, so one function
  // serves both clicks.
  frame->Meteo_Main = [&](const std::u16string& a, const std::u16string& b, const std::u16string& c,
                          const std::u16string& d, const std::u16string& e, const std::u16string& f,
                          const std::u16string& g, const std::u16string& h) {
    asked.push_back({a, b, c, d, e, f, g, h});
    return answer;
  };
  StandIn(u"fm0003");
  int weatherShown = 0;
  seams.driver.OnModal(u"fm0003", [&](vcl::TForm& f) {
    ++weatherShown;
    f.SetModalResult(vcl::mrOk);
  });
  panel->bts_comp_meteoClick(nullptr);
  answer = -1;
  panel->bts_comp_meteoClick(nullptr);
  ASSERT_EQ(asked.size(), 2u);
  // The weather gets an empty text where the map data has a dash, and the full name of the city.
  EXPECT_EQ(asked[0], (std::vector<std::u16string>{u"comp", u"all", u"Vins Martin", u"12 rue Haute", u"75001",
                                                   u"Paris Cedex 01", u"", u"FR - France"}));
  // The service was asked twice, but the second answer of -1 opened no form.
  EXPECT_EQ(weatherShown, 1);
  EXPECT_TRUE(frame->vgb_hint_hold);
}

TEST_F(CompPanel, ASearchHitOpensTheViewReadOnlyOnTheHit) {
  StandIn(u"fm1890");
  Open(u"wine");
  const int32_t chablis = platform::StrToInt(
      SelectRows(u"SELECT hv_comp_hist_id FROM hv_comp_hist WHERE hv_comp_hist_desc = 'Chablis 2012'")[0]);
  // Leaves the wine again, so that the hit has to change the collection by itself.
  Open(u"comp");
  bool viewOnly = false;
  std::u16string shownItem;
  // Both values are read while the form is open: the read-only flag holds just for this showing
  // and is off again afterwards.
  seams.driver.OnModal(u"fm1890", [&](vcl::TForm& f) {
    viewOnly = frame->vgb_view_only;
    shownItem = Current();
    f.SetModalResult(vcl::mrOk);
  });
  // The hit reaches the panel through the OpenTile function that the fixture sets, and starts a
  // slide which the loop below brings to its end.
  ASSERT_TRUE(overview::OpenSource(*frame, u"wine_hist", chablis));
  for (int i = 0; i < 200 && frame->aps_global->Changing(); ++i) {
    seams.clock.Advance(20);
    vcl::ProcessMessages();
  }
  vcl::ProcessMessages();
  EXPECT_EQ(frame->vgs_compmode, u"wine");
  EXPECT_TRUE(viewOnly);
  EXPECT_EQ(shownItem, u"Chablis 2012");
  EXPECT_FALSE(frame->vgb_view_only);
}

}  // namespace
}  // namespace dovra::testing
