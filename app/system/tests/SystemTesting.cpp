#include "app/system/tests/SystemTesting.h"

#include <QKeyEvent>

#include "app/system/ControlKinds.h"
#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "data/Languages.h"
#include "data/Product.h"
#include "data/TextKeys.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra::testing {

namespace {

template <class T>
bool IsA(const platform::TComponent& c) {
  return dynamic_cast<const T*>(&c) != nullptr;
}
// The cast is unchecked, so the component must be one that IsA<TTestBar> accepts.
TTestBar& AsBar(platform::TComponent& c) {
  return static_cast<TTestBar&>(c);
}
const TTestBar& AsBar(const platform::TComponent& c) {
  return static_cast<const TTestBar&>(c);
}

// The test pictures, told apart by their widths.
std::vector<std::u16string>& PictureNames() {
  // One list serves the whole process. Names are appended and never removed or reordered, so the
  // width a name was given stays valid from one test to the next.
  static std::vector<std::u16string> names;
  return names;
}

// Makes an image whose bitmap width encodes its name: position in PictureNames plus one. The first
// name gets a bitmap 1 wide, the second 2, and a name asked for again, on whichever form, gets the
// same width as before.
vcl::TImage* Picture(std::u16string_view name, platform::TComponent* where) {
  auto* image = vcl::Make<vcl::TImage>(name, where);
  std::vector<std::u16string>& names = PictureNames();
  auto known = std::find(names.begin(), names.end(), name);
  // Insertion can move the vector's storage and invalidate the old iterator, so the search result
  // is replaced by the one insert returns.
  if (known == names.end()) known = names.insert(names.end(), std::u16string(name));
  // The added one keeps the first name apart from an image without a bitmap, whose width is 0.
  image->Picture().Bitmap().SetSize(static_cast<int32_t>(known - names.begin()) + 1, 1);
  return image;
}

}  // namespace

// The eight columns go after any that the caller's props already hold, and the caller's own props
// stay unchanged because a copy is extended.
vcl::TDBGrid* MakeGrid(std::u16string_view name, platform::TComponent* where, const vcl::TDBGridProps& props) {
  vcl::TDBGridProps p = props;
  for (int i = 0; i < 8; ++i)
    p.Columns.push_back({.FieldName = u"c" + platform::IntToStr(i), .Width = 64, .Title = {.Caption = u"old"}});
  return vcl::Make<vcl::TDBGrid>(name, where, p);
}

// Entry i belongs to the column at index i, so the result lines up with that of ColumnWidths while
// the grid's columns stay as they are.
std::vector<std::u16string> ColumnTitles(const vcl::TDBGrid& grid) {
  std::vector<std::u16string> titles;
  for (int32_t i = 0; i < grid.Columns().Count(); ++i) titles.push_back(grid.Columns()[i]->Title().Caption());
  return titles;
}

std::vector<int32_t> ColumnWidths(const vcl::TDBGrid& grid) {
  std::vector<int32_t> widths;
  for (int32_t i = 0; i < grid.Columns().Count(); ++i) widths.push_back(grid.Columns()[i]->Width());
  return widths;
}

// Reverses Picture's encoding: width 3 reads names[2], the third name registered. Width 0, or one
// beyond the list, gives an empty name. Nothing but the width is looked at, so a bitmap from
// elsewhere with a width inside the list reads as a test picture.
std::u16string PictureName(vcl::TImage& image) {
  const int32_t width = image.Picture().Width();
  const std::vector<std::u16string>& names = PictureNames();
  return width >= 1 && width <= static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(width - 1)] : u"";
}

void RegisterTestKinds() {
  RegisterControlKind({.Name = "TTestBar",
                       .Is = IsA<TTestBar>,
                       .Position = [](const platform::TComponent& c) { return AsBar(c).Position; },
                       .SetPosition =
                           [](platform::TComponent& c, double v) {
                             // With Maximum at 100, a call with 150 leaves Position at 150 and
                             // appends 150 to Given, so a test can check the whole run of values
                             // and not just the last. Assigning Position directly leaves no entry
                             // in Given.
                             AsBar(c).Position = v;
                             AsBar(c).Given.push_back(v);
                           },
                       .Maximum = [](const platform::TComponent& c) { return AsBar(c).Maximum; },
                       .SetMaximum = [](platform::TComponent& c, double v) { AsBar(c).Maximum = v; },
                       .SetMinimum = [](platform::TComponent& c, double v) { AsBar(c).Minimum = v; }});
  RegisterControlKind({.Name = "TTestTile",
                       .Is = IsA<TTestTile>,
                       .CopyPicture = [](const platform::TComponent& from, platform::TComponent& to) {
                         // The target alone is cast, so the source may be any component. Its name
                         // is kept and no bitmap is copied.
                         auto& tile = static_cast<TTestTile&>(to);
                         ++tile.Pictures;
                         tile.PictureFrom = from.Name();
                         return true;
                       }});
  // The kind carries the name that TTestSmoothPanel's ClassName returns, which differs from the
  // C++ class name.
  RegisterControlKind({.Name = "TAdvSmoothPanel",
                       .Is = IsA<TTestSmoothPanel>,
                       .SetBorderColor = [](platform::TComponent& c, vcl::TColor color) {
                         static_cast<TTestSmoothPanel&>(c).Border = color;
                       }});
}

// ---- The test main window ----

TTestMainWindow::TTestMainWindow(TComponent* owner) : TMainWindowServices(owner) {
  SetBounds(0, 0, 900, 600);
  // Fixed settings keep expected dates and numbers in the tests independent of the machine's
  // locale.
  FormatSettings = platform::TFormatSettings{};  // English
  using vcl::Make;
  // The status line.
  auto* bottom = Make<vcl::TPanel>(u"pn_bott", this);
  // The code writes the status line's values, the language's code and name,
  // and the lock tool button; the texts table has no rows for them.
  for (const char16_t* name : {u"pn_bott_stat", u"pn_bott_allinfo", u"pn_bott_lang", u"pn_build"})
    Make<vcl::TPanel>(name, bottom, {.TextRole = vcl::trByCode});
  for (const char16_t* name : {u"pn_bott_hvco_click", u"pn_menu_1000", u"apn_global", u"pn_view_full", u"pn_over_head"})
    Make<vcl::TPanel>(name, bottom);
  // Get throws if no component of that name and class exists, so captions can be set only after
  // the loops above have made the panels.
  Get<vcl::TPanel>(u"pn_build").SetCaption(u"16.160430");
  Get<vcl::TPanel>(u"pn_bott_hvco_click").SetCaption(u"Confirmations off");
  for (const char16_t* name : {u"lb_bott_stat", u"lbs_system_date", u"lb_hvco_readyesno", u"lb_hvco_lang",
                               u"lb_hvco_fulltoday", u"lb_total_dovrafirst", u"lb_stat_total_today"})
    Make<vcl::TLabel>(name, bottom, {.TextRole = vcl::trByCode});
  for (const char16_t* name : {u"lb_progress", u"lb_progressq", u"lb_scoreann1", u"lb_loaddata"})
    Make<vcl::TLabel>(name, bottom);
  Get<vcl::TLabel>(u"lbs_system_date").SetCaption(u"March 5, 2016");
  Get<vcl::TLabel>(u"lb_total_dovrafirst").SetCaption(u"0");
  Get<vcl::TLabel>(u"lb_stat_total_today").SetCaption(u"0");
  Make<vcl::TShape>(u"sh_bott_stat", bottom);
  // The bars, the overview grid with its buttons and sources.
  for (const char16_t* name : {u"pb_progress", u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
    Make<TTestBar>(name, bottom);
  for (const char16_t* name :
       {u"gr_over_data_123", u"gr_book_data", u"gr_book_label", u"gr_comp_data", u"gr_docs_data", u"gr_todo_data",
        u"gr_peop_anni", u"gr_bank_acts", u"gr_bank_1acc", u"gr_bank_maint", u"gr_peop_data", u"gr_medc_data"})
    MakeGrid(name, bottom);
  for (const char16_t* name : {u"bt_nav_leftmax_over", u"bt_nav_leftone_over", u"bt_nav_rightone_over",
                               u"bt_nav_rightmax_over", u"bt_over_stat_alert"})
    Make<vcl::TButton>(name, bottom);
  // Starts hidden, so a test that finds it visible knows the code under test showed it.
  Get<vcl::TButton>(u"bt_over_stat_alert").SetVisible(false);
  Make<TTestSmoothPanel>(u"pn_nav_over", bottom);
  for (const char16_t* name : {u"ds_mess", u"ds_totals", u"ds_globsearch"}) {
    // The source is not made through Make, so its name is set separately; without it FindComponent
    // could not find the source by name.
    auto* source = new platform::TDataSource(this);
    source->SetName(name);
  }
  // Pictures: the bullets and the pictures they take, the overview tile.
  for (const char16_t* name :
       {u"im_bott_bullet", u"img_hvco_status", u"im_dovra_bull", u"im_bullet_green", u"im_bullet_yellow",
        u"im_bullet_red", u"img_hvco_status_green", u"img_hvco_status_yellow", u"img_hvco_status_red", u"im_bull_green",
        u"im_bull_yellow", u"im_bull_red", u"im_bluedata", u"im_bluedata_att"})
    Picture(name, bottom);
  Make<TTestTile>(u"bts_over", bottom);
  Make<TTestTile>(u"bts_over_version", bottom)->SetCaption(u"Version");
  // The menu: the language items, the lock item, the view toggle.
  Menu = Make<vcl::TMainMenu>(u"mm_main", this);
  // The items follow the language table, so a language added there gets its item without a change
  // here. A code of "en" gives mm_tool_lang_en.
  for (const texts::Language& l : texts::Languages())
    Make<vcl::TMenuItem>(u"mm_tool_lang_" + platform::Utf8ToUtf16(l.code), Menu);
  Make<vcl::TMenuItem>(u"mm_file_password", Menu);
  Make<vcl::TMenuItem>(u"mm_view_toggle", Menu);
  auto* tools = Make<vcl::TToolBar>(u"tb_main", this);
  Make<vcl::TToolButton>(u"tb_password", tools, {.TextRole = vcl::trByCode});
  auto* timer = vcl::Make<vcl::TTimer>(u"tm_infomess", this);
  // Starts enabled, so code that stops the timer has an effect a test can observe.
  timer->SetEnabled(true);
}

// A null sender, or one that is not a component, is still recorded: the entry then ends after the
// space, with no name.
void TTestMainWindow::ShowEmptyFormAndClose(platform::TObject* sender) {
  auto* c = dynamic_cast<platform::TComponent*>(sender);
  FrameCalls.push_back(u"ShowEmptyFormAndClose " + (c ? c->Name() : std::u16string()));
}

bool TTestMainWindow::Set_MetroForm(vcl::TForm* f) {
  FrameCalls.push_back(u"Set_MetroForm " + f->Name());
  return true;
}

void TTestMainWindow::Make_Asp(vcl::TControl* a1, vcl::TControl*, vcl::TControl*, vcl::TControl*, int32_t width) {
  FrameCalls.push_back(u"Make_Asp " + a1->Owner()->Name() + u"." + a1->Name() + u" " + platform::IntToStr(width));
}

void TTestMainWindow::InvertColor(platform::TComponent* image, int32_t size, vcl::TColor color,
                                  const std::u16string& code) {
  char hex[16];
  // The colour is padded to at least six digits, so 0xFF is recorded as 0000FF. A negative colour
  // becomes eight digits, FFFFFFFF for -1, which still fits the buffer.
  std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(color));
  FrameCalls.push_back(u"InvertColor " + image->Name() + u" " + platform::IntToStr(size) + u" " +
                       platform::Utf8ToUtf16(hex) + u" " + code);
  // The call is recorded first, so the hook already finds its own entry in FrameCalls. Calling an
  // empty std::function would throw, hence the test.
  if (OnInvertColor) OnInvertColor(image, size, color, code);
}

// ---- Forms that link themselves ----

vcl::TForm& TLinkedForms::NewForm(std::u16string_view name) {
  // The forms have no owner; Forms holds them until TLinkedForms is destroyed. Because the vector
  // stores pointers, a reference returned earlier stays valid when more forms are added. In
  // ServicesFixture the forms are declared after the window and so are destroyed before it.
  Forms.push_back(std::make_unique<vcl::TForm>(nullptr, name));
  Forms.back()->SetBounds(0, 0, 480, 240);
  return *Forms.back();
}

vcl::TForm& TLinkedForms::Plain(std::u16string_view name) {
  return NewForm(name);
}

vcl::TForm& TLinkedForms::MessageWindow() {
  vcl::TForm& f = NewForm(u"fm9910");
  // The text label ends at 60 + 110 = 170, and the buttons run from 190 to 218.
  f.SetBounds(0, 0, 480, 280);  // the buttons whole below the text
  using vcl::Make;
  TMessageWindowLink link{.Form = &f};
  link.lb_form_caption = Make<vcl::TLabel>(u"lb_form_caption", &f, {.Bounds = {10, 8, 300, 20}, .AutoSize = false});
  link.lb_form2_caption = Make<vcl::TLabel>(u"lb_form2_caption", &f, {.Bounds = {10, 32, 120, 20}, .AutoSize = false});
  link.lb_text = Make<vcl::TLabel>(u"lb_text", &f, {.Bounds = {80, 60, 380, 110}, .AutoSize = false, .WordWrap = true});
  link.lb_special = Make<vcl::TLabel>(u"lb_special", &f, {.Visible = false});
  // Set by the box itself, as the real one's.
  for (vcl::TControl* c : {link.lb_form_caption, link.lb_form2_caption, link.lb_text, link.lb_special})
    c->SetTextRole(vcl::trByCode);
  // Made without a test bitmap, unlike the images below, so PictureName gives an empty name until
  // the code under test assigns a picture.
  link.imt_show = Make<vcl::TImage>(u"imt_show", &f, {.Bounds = {10, 60, 48, 48}});
  link.im_warning = Picture(u"im_warning", &f);
  link.im_error = Picture(u"im_error", &f);
  link.im_information = Picture(u"im_information", &f);
  link.im_confirmation = Picture(u"im_confirmation", &f);
  link.im_custom = Picture(u"im_custom", &f);
  link.im_anni = Picture(u"im_anni", &f);
  link.im_newversion = Picture(u"im_newversion", &f);
  for (vcl::TControl* image : {link.im_warning, link.im_error, link.im_information, link.im_confirmation,
                               link.im_custom, link.im_anni, link.im_newversion})
    image->SetVisible(false);
  // Each call of button places its button at left and then moves left on by 96, the width of 90
  // plus a gap of 6: Yes at 80, No at 176, OK at 272. The order of the calls is therefore the
  // order on the form.
  int left = 80;
  const auto button = [&](const char16_t* name, const char16_t* caption, int32_t result) {
    auto* b = Make<vcl::TButton>(name, &f, {.Bounds = {left, 190, 90, 28}, .Caption = caption});
    b->SetModalResult(result);
    left += 96;
    return b;
  };
  link.bt_yes = button(u"bt_yes", u"Yes", vcl::mrYes);
  link.bt_no = button(u"bt_no", u"No", vcl::mrNo);
  link.bt_ok = button(u"bt_ok", u"OK", vcl::mrOk);
  link.bt_cancel = button(u"bt_cancel", u"Cancel", vcl::mrCancel);
  // With mrNone, a click on this button does not by itself end the modal dialog, as the other four
  // do.
  link.bt_gotowebsite = button(u"bt_gotowebsite", u"Web site", vcl::mrNone);
  // Written by code, as on the real box: the message, its captions and the
  // site's address.
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{
           link.lb_text, link.lb_form_caption, link.lb_form2_caption, link.lb_special, link.bt_gotowebsite})
    c->SetTextRole(vcl::trByCode);
  // Key preview sends keys to the form before the focused control; without it, Escape pressed on a
  // button would not reach the handler below.
  f.SetKeyPreview(true);
  // The handler refers to the form that holds it, so the reference lives as long as the handler
  // does.
  f.OnKeyDown = [&f](platform::TObject*, uint16_t& key, vcl::TShiftState) {
    if (key == 27) f.SetModalResult(vcl::mrCancel);
  };
  // Registered after the controls are made, so the window is handed pointers that are already set.
  Window.RegisterLink(link);
  return f;
}

vcl::TForm& TLinkedForms::Splash() {
  vcl::TForm& f = NewForm(u"fm0000");
  TSplashLink link{.Form = &f};
  link.pg_0000 = vcl::Make<TTestBar>(u"pg_0000", &f);
  link.pg_new = vcl::Make<TTestBar>(u"pg_new", &f);
  link.pn_hv_0000 = vcl::Make<vcl::TPanel>(u"pn_hv_0000", &f);
  link.pn_whoami01 = vcl::Make<vcl::TPanel>(u"pn_whoami01", &f);
  // With automatic sizing off, the label keeps its 300 by 20 bounds whatever text it is given.
  link.lb_hvco_text = vcl::Make<vcl::TLabel>(u"lb_hvco_text", &f, {.Bounds = {0, 0, 300, 20}, .AutoSize = false});
  Window.RegisterLink(link);
  return f;
}

vcl::TForm& TLinkedForms::Chooser() {
  vcl::TForm& f = NewForm(u"fm9920");
  Window.RegisterLink(TLanguageChooserLink{.Form = &f, .pg_9920 = vcl::Make<TTestBar>(u"pg_9920", &f)});
  return f;
}

vcl::TForm& TLinkedForms::Overlay() {
  vcl::TForm& f = NewForm(u"fm5000");
  Window.RegisterLink(TOverlayLink{.Form = &f,
                                   .pb_progress_mainmenuq5000 = vcl::Make<TTestBar>(u"pb_progress_mainmenuq5000", &f),
                                   .lb_progressq5000 = vcl::Make<vcl::TLabel>(u"lb_progressq5000", &f)});
  return f;
}

vcl::TForm& TLinkedForms::Upgrade() {
  vcl::TForm& f = NewForm(u"fm9940");
  Window.RegisterLink(TUpgradeFormLink{.Form = &f, .pb9940_02 = vcl::Make<TTestBar>(u"pb9940_02", &f)});
  return f;
}

vcl::TForm& TLinkedForms::EncryptionOverlay() {
  vcl::TForm& f = NewForm(u"fm9941");
  Window.RegisterLink(TEncryptionOverlayLink{.Form = &f,
                                             .dba_progress = vcl::Make<TTestBar>(u"dba_progress", &f),
                                             .table_progress = vcl::Make<TTestBar>(u"table_progress", &f)});
  return f;
}

vcl::TForm& TLinkedForms::Maintenance() {
  vcl::TForm& f = NewForm(u"fm1080");
  // The link names just the form; its other fields, if it has them, keep their defaults.
  Window.RegisterLink(TMaintenanceFormLink{.Form = &f});
  return f;
}

vcl::TForm& TLinkedForms::AlertWindow() {
  vcl::TForm& f = NewForm(u"fm9930");
  TAlertWindowLink link;
  link.Form = &f;
  // The columns start out titled "old" and 64 wide, so a test can tell those the code rewrote from
  // those it left alone.
  link.sg_alerts = MakeGrid(u"sg_alerts", &f);
  link.bt_nav_leftmax = vcl::Make<vcl::TButton>(u"bt_nav_leftmax", &f);
  link.bt_nav_leftone = vcl::Make<vcl::TButton>(u"bt_nav_leftone", &f);
  link.bt_nav_rightone = vcl::Make<vcl::TButton>(u"bt_nav_rightone", &f);
  link.bt_nav_rightmax = vcl::Make<vcl::TButton>(u"bt_nav_rightmax", &f);
  Window.RegisterLink(link);
  return f;
}

vcl::TForm& TLinkedForms::AppsMenu() {
  vcl::TForm& f = NewForm(u"fm0901");
  Window.RegisterLink(
      TAppsMenuLink{.Form = &f, .im_dovra_bull_0901 = vcl::Make<vcl::TImage>(u"im_dovra_bull_0901", &f)});
  return f;
}

// ---- Databases ----

namespace {

// fixture.sql's statements: those before the first "-- rows:" line and
// those of the parts named.
std::vector<std::u16string> FixtureStatements(const std::vector<std::string>& parts) {
  // Gathers lines into a statement until a line ends in a semicolon, then stores it without that
  // semicolon. Whatever follows the last such line is dropped.
  std::istringstream in(ReadText(DOVRA_SYSTEM_FIXTURE_SQL));
  std::vector<std::u16string> out;
  std::string part, statement;
  // Starts true so that the statements ahead of the first rows heading are taken whichever parts
  // are asked for.
  bool wanted = true;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("-- rows: ")) {
      // The heading's prefix is nine characters long, so "-- rows: owner" leaves "owner". The
      // match with the wanted parts is exact, including case and trailing blanks.
      part = line.substr(9);
      wanted = std::find(parts.begin(), parts.end(), part) != parts.end();
      continue;
    }
    // This test has to follow the one for headings, since a heading also starts with two dashes
    // and would otherwise be skipped as a comment.
    if (line.starts_with("--") || !wanted) continue;
    statement += line + "\n";
    // A semicolon within a line does not end the statement, so texts may contain one; a blank or
    // comment after the final semicolon would join the statement to the next.
    if (!line.empty() && line.back() == ';') {
      statement.erase(statement.find_last_of(';'));
      out.push_back(Wide(statement));
      statement.clear();
    }
  }
  return out;
}

void Run(dve::TDVEQuery& q, const std::u16string& sql, const std::map<std::u16string, std::u16string>& params) {
  // The query is reused for one statement after another, so it is closed before its text changes.
  q.Close();
  q.SetSQLText(sql);
  // A name the statement does not use is passed over, so one map can serve every statement of the
  // fixture.
  for (const auto& [name, value] : params)
    if (platform::TParam* p = q.Params().FindParam(name)) p->SetAsWideString(value);
  q.ExecSQL();
}

}  // namespace

// Creates the file in two passes: first the CREATE statements one by one, then the rest in a
// single transaction. FFile is built from FFolder, so FFolder must stay declared before it in the
// class.
FixtureDatabase::FixtureDatabase(const std::vector<std::string>& parts,
                                 const std::map<std::u16string, std::u16string>& params)
    : FFile(FFolder.File("Fixture.adb")) {
  Databases dbs;
  dve::TDVEDatabase& db = dbs.Database("Fixture", FFile, 4096, nullptr);
  db.CreateDatabase();
  db.Open();
  dve::TDVEQuery& q = dbs.Query("Fixture", u"");
  // One commit: a commit per statement waits for the disk each time.
  std::vector<std::u16string> statements = FixtureStatements(parts);
  // Moves the CREATE statements to the front while keeping the order within both groups: CREATE a,
  // INSERT a, CREATE b, INSERT b becomes CREATE a, CREATE b, INSERT a, INSERT b. The result points
  // at the first statement that is not a CREATE. The search is case-sensitive and covers the whole
  // statement, quoted values included.
  const auto tables = std::stable_partition(statements.begin(), statements.end(), [](const std::u16string& s) {
    return s.find(u"CREATE ") != std::u16string::npos;
  });
  for (auto it = statements.begin(); it != tables; ++it) Run(q, *it, params);
  db.StartTransaction();
  for (auto it = tables; it != statements.end(); ++it) {
    // Adds the statement's text to any gtest failure reported while it runs.
    SCOPED_TRACE(Utf8(*it));
    Run(q, *it, params);
  }
  db.Commit();
}

// Opens the existing file without creating it and runs all statements in one transaction. No
// parameters are passed, so the statements must carry their values in their text.
void FixtureDatabase::Execute(const std::vector<std::u16string>& statements) {
  Databases dbs;
  dve::TDVEDatabase& db = dbs.Database("Fixture", FFile, 4096, nullptr);
  db.Open();
  dve::TDVEQuery& q = dbs.Query("Fixture", u"");
  db.StartTransaction();
  for (const std::u16string& statement : statements) Run(q, statement, {});
  db.Commit();
}

// The query refers to its database by name, so a database known under that name must be available
// when this runs.
void ExecuteSql(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SQL().Add(sql);
  q.ExecSQL();
}

std::vector<std::u16string> SelectRows(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SQL().Add(sql);
  q.Open();
  std::vector<std::u16string> rows;
  for (q.First(); !q.Eof(); q.Next()) {
    std::u16string row;
    // The separator goes before each field except the first, so fields 1, empty and x give "1||x".
    // A bar inside a value is not escaped.
    for (int32_t i = 0; i < q.FieldCount(); ++i) row += (i ? u"|" : u"") + q.Fields(i)->AsWideString();
    rows.push_back(row);
  }
  return rows;
}

// The values go between single quotes as they are, so the caller must double an apostrophe: it''s
// for it's.
std::u16string TextRow(const std::u16string& lang, const std::u16string& code, int32_t tag, const std::u16string& text,
                       const std::u16string& form) {
  return u"INSERT INTO hv_syst_multi (hv_syst_multi_lang, hv_syst_multi_code, hv_syst_multi_text, hv_syst_multi_form, "
         u"hv_syst_multi_tag) VALUES ('" +
         lang + u"', '" + code + u"', '" + text + u"', '" + form + u"', '" + platform::IntToStr(tag) + u"')";
}

std::unique_ptr<Tdm9000> OpenSystemData(const std::string& file, bool encrypted) {
  auto dm = std::make_unique<Tdm9000>(nullptr);
  dm->DovraDataBase->SetDatabaseFileName(Wide(file));
  // The key has to be in place before Open, which needs it to read an encrypted file.
  if (encrypted) PutDatabaseCryptoParams(dm->DovraDataBase->CryptoParams());
  dm->DovraDataBase->Open();
  return dm;
}

void OpenNewContainer(TMainWindowServices& window, const std::string& file) {
  // This unnamed object is destroyed at the end of the statement, so the newly created container
  // is released before the next statement opens it for reading and writing.
  cfs::TContainerFileSystem(file, platform::fmCreate, "pw", "", "", cfs::cfsNone);
  window.vgo_cfs =
      std::make_unique<cfs::TContainerFileSystem>(file, platform::fmOpenReadWrite, "pw", "", "", cfs::cfsNone);
  // Set after the container has opened, so an exception above leaves the flag as it was.
  window.vgb_cfs_open = true;
}

void CloseContainer(TMainWindowServices& window) {
  window.vgo_cfs.reset();
  window.vgb_cfs_open = false;
}

std::string CopyOfMaster(const ScratchFolder& folder, const std::string& name) {
  const std::string copy = folder.File(name);
  // Overwriting lets a test take a fresh copy under a name already used in the folder; without the
  // option a second copy would throw.
  fs::copy_file(DOVRA_TEST_MASTER, copy, fs::copy_options::overwrite_existing);
  return copy;
}

// Creates and reopens the container in two steps like OpenNewContainer, but leaves vgb_cfs_open as
// it finds it.
void OpenPictureContainer(TMainWindowServices& window, const std::string& file) {
  cfs::TContainerFileSystem(file, 0xFF00, "pw", "", "", cfs::cfsNone);
  window.vgo_cfs = std::make_unique<cfs::TContainerFileSystem>(file, 2, "pw", "", "", cfs::cfsNone);
}

std::unique_ptr<Tdm9000> ServicesFixture::OpenMaster(const ScratchFolder& folder) {
  std::unique_ptr<Tdm9000> dm = OpenSystemData(CopyOfMaster(folder, "Dovra.adb"), true);
  window->vgb_texts_active = true;
  // Recording starts once the database is open, so the misses TearDown checks are those of the
  // test's own work. The caller owns the returned module and keeps it for as long as the database
  // is needed.
  window->RecordTextMisses(true);
  return dm;
}

void ServicesFixture::TearDown() {
  std::vector<std::string> missed;
  for (const std::u16string& key : window->TextMisses()) missed.push_back(Utf8(key));
  // A test without misses ends here and does not load the catalogues.
  if (missed.empty()) return;
  const texts::CatalogueCheck shipped = texts::CheckCatalogues(DOVRA_TEST_SOURCE_DIR "/texts");
  // ADD_FAILURE does not stop the loop, so one run reports every error found.
  for (const std::string& error : texts::CheckTextMisses(shipped, missed)) ADD_FAILURE() << error;
}

}  // namespace dovra::testing
