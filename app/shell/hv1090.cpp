/*
 * Builds and runs the settings dialog, a tab control of drop-down lists and folder panels above a
 * bar of tiles. The constructor creates the controls and then hands the main window a link and two
 * routines, which the destructor takes back. At each showing FormShow fills in texts and colours,
 * loads the settings and only then clears vgb_sett_changed. From there a changed combo or a chosen
 * folder runs through cx_sett_glob_startChange, which sets that flag again. FormCloseQuery asks
 * because of it and, if the form may close, carries out a switch of language.
 */
#include "app/shell/hv1090.h"

#include "app/shell/DialogParts.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// Registration is the side effect of this initialiser: the form becomes known under its name when
// the unit's statics are set up, and the constant itself is not read here.
const bool registered = vcl::RegisterForm({.Name = u"fm1090", .Make = vcl::MakeForm<Tfm1090>});

constexpr int32_t kWidth = 680;
constexpr int32_t kHeader = 75;
constexpr int32_t kPagesHeight = 262;
constexpr int32_t kBar = 34;
// Header, pages and bar stack without a gap: 75 + 262 + 34 = 371. Design places the bar at 75 +
// 262 = 337, so changing one height moves everything below it along.
constexpr int32_t kHeight = kHeader + kPagesHeight + kBar;
constexpr int32_t kRow = 28;
// Two columns have to fit the width of 680: the second combo column ends at 10 + 2 x (170 + 140) +
// 20 = 650.
constexpr int32_t kLabelWidth = 170;
constexpr int32_t kComboWidth = 140;
// The folders as a panel keeps them: a longer path would be cut and name
// another folder.
constexpr size_t kMaxFolder = 250;

// A label and its combo at a row of a column of the page.
struct TPlaced {
  // Needed just by the rows whose caption is set by code; the other callers of place take the
  // combo and drop this.
  vcl::TLabel* label;
  vcl::TComboBox* combo;
};

}  // namespace

// Leaves the form hidden and without loaded values, since loading belongs to FormShow. It also
// works without a main window; the links are then skipped.
Tfm1090::Tfm1090(platform::TComponent* owner) : TMetroForm(owner, u"fm1090") {
  Apply({.ClientWidth = kWidth,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { FormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  // Relies on KeyPreview above: the form sees a key before the focused control does, so the
  // function keys work from inside a combo too.
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  // Has to run before the link below, which passes on the bts_database tile that is created in
  // here.
  Design();
  // The main window's routines of this unit are ours while we live, and its
  // settings command and maintenance tile open this form.
  if (TMainWindowServices* w = MainWindowServices()) {
    w->RegisterLink(TSettingsFormLink{.Form = this, .bts_database = bts_database});
    // Both routines capture the bare form pointer, so they must not outlive the form; the
    // destructor empties them.
    w->proc_wavefile = [this](platform::TObject* s) { proc_wavefile(s); };
    w->Medc_Check_And_Update_End = [this](platform::TObject* s) { Medc_Check_And_Update_End(s); };
  }
}

// Empties the two routines set by the constructor, as a later call would otherwise reach a
// destroyed form. It does not check whose routines they are, so it counts on one instance living
// at a time.
Tfm1090::~Tfm1090() {
  if (TMainWindowServices* w = MainWindowServices()) {
    w->proc_wavefile = nullptr;
    w->Medc_Check_And_Update_End = nullptr;
  }
}

// The order of building matters: pages come before their contents, and tiles before the hidden
// buttons that capture their pointers. The helper lambdas put each combo into FCombos as it is
// made, so that list follows the order of creation.
void Tfm1090::Design() {
  using vcl::Make;
  const TDialogHeader header = MakeDialogHeader(this, kWidth);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Panel106 = Make<vcl::TPanel>(
      u"Panel106", this,
      {.Bounds = {0, kHeader, kWidth, kPagesHeight}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  // Inset by 5 at the left, top and right (5 + 670 = 675 of 680), while 5 + 257 = 262 reaches the
  // panel's lower edge.
  const TDialogFrame frame = MakeDialogFrame(Panel106, 5, 5, kWidth - 10, kPagesHeight - 5, 0x727272);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  pc_sett = Make<pack::TTabbedPageControl>(u"pc_sett", pn_004,
                                           {.Align = vcl::alClient,
                                            .TabHeight = 26,
                                            .ActiveColor = 0x2222B2,
                                            .HoverColor = 0xC0C0C0,
                                            .ActiveFont = {.Color = vcl::clWhite},
                                            .OnChange = [this](platform::TObject* s) { pc_settxChange(s); }});
  const auto sheet = [&](const char16_t* name, const char16_t* caption) {
    auto* s = Make<pack::TTabbedSheet>(name, this, {.Caption = caption});
    s->SetPageControl(pc_sett);
    return s;
  };
  // The order of these calls fixes the page indexes, 0 for General to 3 for the medication page.
  // FormShow and pc_settxChange use the bare numbers, so a page added or moved here must be
  // followed there.
  ts_sett_glob = sheet(u"ts_sett_glob", u"General");
  ts_sett_view = sheet(u"ts_sett_view", u"Lists and reminders");
  ts_sett_diry = sheet(u"ts_sett_diry", u"Folders");
  ts_sett_medc = sheet(u"ts_sett_medc", u"");
  ts_sett_medc->SetTextRole(vcl::trByCode);  // the main window's medication caption

  // One handler serves all the combos, in spite of its name: it marks the settings as changed and
  // re-checks the rules between the lists whichever combo was touched.
  const auto change = [this](platform::TObject* s) { cx_sett_glob_startChange(s); };
  const auto place = [&](vcl::TWinControl* page, int32_t column, int32_t row, const char16_t* comboName,
                         const char16_t* labelName, const char16_t* caption, int32_t comboWidth = kComboWidth) {
    // Column 1, row 3 gives left = 10 + 1 x (170 + 140 + 20) = 340 and top = 10 + 3 x 28 = 94; the
    // combo then starts at 340 + 170 = 510.
    const int32_t left = 10 + column * (kLabelWidth + kComboWidth + 20), top = 10 + row * kRow;
    auto* label = Make<vcl::TLabel>(labelName, page,
                                    {.Bounds = {left, top + 3, kLabelWidth, 17},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = caption,
                                     .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
    auto* combo = Make<vcl::TComboBox>(comboName, page,
                                       {.Bounds = {left + kLabelWidth, top, comboWidth, 22},
                                        .Style = vcl::csDropDownList,
                                        .Font = {.Name = u"Tahoma", .Height = -11}});
    combo->OnChange = change;
    // The hour lists come through here as well, while hidden combos and minute lists add
    // themselves, so FCombos ends up with every combo of the dialog.
    FCombos.push_back(combo);
    return TPlaced{label, combo};
  };
  // General: the start, the automatic tasks, the program's ways.
  cx_sett_glob_start = place(ts_sett_glob, 0, 0, u"cx_sett_glob_start", u"lb_sett_glob_start", u"Start on").combo;
  cx_sett_glob_mt_backup =
      place(ts_sett_glob, 0, 1, u"cx_sett_glob_mt_backup", u"lb_sett_glob_mt_backup", u"Automatic backup").combo;
  cx_sett_glob_dt_backup =
      place(ts_sett_glob, 0, 2, u"cx_sett_glob_dt_backup", u"lb_sett_glob_dt_backup", u"Backup every (days)").combo;
  cx_sett_glob_mt_compact =
      place(ts_sett_glob, 0, 3, u"cx_sett_glob_mt_compact", u"lb_sett_glob_mt_compact", u"Automatic compaction").combo;
  cx_sett_glob_dt_compact =
      place(ts_sett_glob, 0, 4, u"cx_sett_glob_dt_compact", u"lb_sett_glob_dt_compact", u"Compact every (days)").combo;
  cx_sett_glob_mt_clean =
      place(ts_sett_glob, 0, 5, u"cx_sett_glob_mt_clean", u"lb_sett_glob_mt_clean", u"Automatic clean-up").combo;
  cx_sett_glob_dt_clean =
      place(ts_sett_glob, 0, 6, u"cx_sett_glob_dt_clean", u"lb_sett_glob_dt_clean", u"Clean up every (days)").combo;
  cx_sett_glob_autorun =
      place(ts_sett_glob, 1, 0, u"cx_sett_glob_autorun", u"lb_sett_glob_autorun", u"Start at log-on").combo;
  cx_sett_glob_background =
      place(ts_sett_glob, 1, 1, u"cx_sett_glob_background", u"lb_sett_glob_background", u"Reminders when closed").combo;
  cx_sett_block_finance =
      place(ts_sett_glob, 1, 2, u"cx_sett_block_finance", u"lb_sett_block_finance", u"Hide the bank module").combo;
  cx_sett_glob_hvco_click =
      place(ts_sett_glob, 1, 3, u"cx_sett_glob_hvco_click", u"lb_sett_glob_hvco_click", u"Confirmations").combo;
  cx_sett_allow_meteo = place(ts_sett_glob, 1, 4, u"cx_sett_allow_meteo", u"lb_sett_allow_meteo", u"Weather").combo;
  cx_sett_allow_hint = place(ts_sett_glob, 1, 5, u"cx_sett_allow_hint", u"lb_sett_allow_hint", u"Hints").combo;
  cx_sett_glob_autofill =
      place(ts_sett_glob, 1, 6, u"cx_sett_glob_autofill", u"lb_sett_glob_autofill", u"Most used values first").combo;
  // Hidden: kept and stored, not shown.
  const auto hidden = [&](const char16_t* name) {
    // An invisible combo still gets the change handler and its place in FCombos, so it is treated
    // like the visible ones. The language list among them is read by FormCloseQuery.
    auto* combo = Make<vcl::TComboBox>(name, ts_sett_glob, {.Style = vcl::csDropDownList, .Visible = false});
    combo->OnChange = change;
    FCombos.push_back(combo);
    return combo;
  };
  cx_sett_glob_alpha_right = hidden(u"cx_sett_glob_alpha_right");
  cx_sett_glob_iconsize = hidden(u"cx_sett_glob_iconsize");
  cx_sett_glob_view = hidden(u"cx_sett_glob_view");
  cx_sett_glob_show_toolbar = hidden(u"cx_sett_glob_show_toolbar");
  cx_sett_glob_language = hidden(u"cx_sett_glob_language");

  // Lists and reminders
  cx_sett_todo_signal =
      place(ts_sett_view, 0, 0, u"cx_sett_todo_signal", u"lb_sett_todo_signal", u"To-do warning (days)").combo;
  cx_sett_todo_openyn =
      place(ts_sett_view, 0, 1, u"cx_sett_todo_openyn", u"lb_sett_todo_openyn", u"Open to-dos only").combo;
  cx_sett_peop_signal =
      place(ts_sett_view, 0, 2, u"cx_sett_peop_signal", u"lb_sett_peop_signal", u"Anniversary warning (days)").combo;
  cx_sett_plan_signal =
      place(ts_sett_view, 0, 3, u"cx_sett_plan_signal", u"lb_sett_plan_signal", u"Calendar alarms (days)").combo;
  cx_sett_book_labelyn =
      place(ts_sett_view, 1, 0, u"cx_sett_book_labelyn", u"lb_sett_book_labelyn", u"Only labels to print").combo;
  cx_sett_book_readyn =
      place(ts_sett_view, 1, 1, u"cx_sett_book_readyn", u"lb_sett_book_readyn", u"New books read").combo;
  const auto copied = [&](int32_t row, const char16_t* combo, const char16_t* label) {
    // The caption stays empty here because FormShow copies it from the matching book label, so
    // that the book, disc and film rows read the same.
    TPlaced p = place(ts_sett_view, 1, row, combo, label, u"");
    p.label->SetTextRole(vcl::trByCode);  // copied at show
    return p.combo;
  };
  cx_sett_disc_labelyn = copied(2, u"cx_sett_disc_labelyn", u"lb_sett_disc_labelyn");
  cx_sett_disc_readyn = copied(3, u"cx_sett_disc_readyn", u"lb_sett_disc_readyn");
  cx_sett_film_labelyn = copied(4, u"cx_sett_film_labelyn", u"lb_sett_film_labelyn");
  cx_sett_film_readyn = copied(5, u"cx_sett_film_readyn", u"lb_sett_film_readyn");

  // Folders
  const auto folder = [&](int32_t row, const char16_t* label, const char16_t* caption, const char16_t* panel,
                          const char16_t* tile, vcl::TLabel*& l, vcl::TPanel*& p, pack::TMetroTile** t) {
    // Folder rows are 34 apart instead of kRow, as the panels are 24 high: row 5 starts at 10 + 5
    // x 34 = 180 and ends at 204.
    const int32_t top = 10 + row * 34;
    l = Make<vcl::TLabel>(label, ts_sett_diry,
                          {.Bounds = {10, top + 4, 165, 17},
                           .AutoSize = false,
                           .Transparent = true,
                           .Caption = caption,
                           .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
    // With a tile the panel ends at 180 + 385 = 565, just before the tile at 570. Without one it
    // is 465 wide and ends at 645, level with the right edge of the tiles (570 + 75).
    p = Make<vcl::TPanel>(panel, ts_sett_diry,
                          {.Bounds = {180, top, t ? 385 : 465, 24},
                           .Caption = u"",
                           .TextRole = vcl::trByCode,
                           .Color = vcl::clWhite,
                           .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x646464}});
    // A null t means a folder that is shown but cannot be picked; the tile name passed along is
    // then not used.
    if (t)
      *t = MakeDialogTile(tile, ts_sett_diry,
                          {.Bounds = {570, top, 75, 24}, .Caption = u"...", .TextRole = vcl::trFixed});
  };
  folder(0, u"lb_diry_backup", u"Backup folder", u"pn_diry_backup", u"bt_diry_backup", lb_diry_backup, pn_diry_backup,
         &bt_diry_backup);
  folder(1, u"lb_diry_import", u"Import folder", u"pn_diry_import", u"bt_diry_import", lb_diry_import, pn_diry_import,
         &bt_diry_import);
  folder(2, u"lb_diry_export", u"Export folder", u"pn_diry_export", u"bt_diry_export", lb_diry_export, pn_diry_export,
         &bt_diry_export);
  folder(3, u"lb_diry_report", u"Reports folder", u"pn_diry_report", u"bt_diry_report", lb_diry_report, pn_diry_report,
         &bt_diry_report);
  // Targets for the reference parameter only. The labels themselves stay on the page, and nothing
  // later needs these pointers.
  vcl::TLabel* exeLabel = nullptr;
  vcl::TLabel* dataLabel = nullptr;
  folder(4, u"lb_diry_exe", u"Program folder", u"pn_diry_exe", u"", exeLabel, pn_diry_exe, nullptr);
  folder(5, u"lb_diry_data", u"Data folder", u"pn_diry_data", u"", dataLabel, pn_diry_data, nullptr);
  // The handlers can be set only now, because the folder calls above fill these tile pointers
  // through their last parameter.
  bt_diry_backup->OnClick = [this](platform::TObject* s) { bt_diry_backupxClick(s); };
  bt_diry_import->OnClick = [this](platform::TObject* s) { bt_diry_importxClick(s); };
  bt_diry_export->OnClick = [this](platform::TObject* s) { bt_diry_exportxClick(s); };
  bt_diry_report->OnClick = [this](platform::TObject* s) { bt_diry_reportxClick(s); };

  // Intake times: "04" to "06", "07" to "11", "12" to "15", "16" to "19", "20" to "23"
  static constexpr std::array<const char16_t*, 5> kTimes = {u"early", u"morning", u"noon", u"evening", u"late"};
  // First and last hour offered for each time, both included. The ranges follow each other without
  // overlap, so an earlier time of day cannot be set later than the next one; the hours 0 to 3 are
  // not offered.
  static constexpr std::array<std::pair<int32_t, int32_t>, 5> kHours = {
      {{4, 6}, {7, 11}, {12, 15}, {16, 19}, {20, 23}}};
  for (size_t i = 0; i < kTimes.size(); ++i) {
    const std::u16string t = kTimes[i];
    // The joined names are temporaries that live until the end of this statement, so their
    // pointers hold for the duration of the call and no longer.
    TPlaced p =
        place(ts_sett_medc, 0, static_cast<int32_t>(i), (u"cx_" + t + u"_hour").c_str(), (u"lb_" + t).c_str(), u"", 60);
    p.label->SetTextRole(vcl::trByCode);  // the medication form's, at show
    cx_hour[i] = p.combo;
    // Hours below 10 get a leading zero: for i = 1 the list becomes "07", "08", "09", "10", "11".
    for (int32_t h = kHours[i].first; h <= kHours[i].second; ++h)
      cx_hour[i]->Items().Add((h < 10 ? u"0" : u"") + platform::IntToStr(h));
    // Built by hand because it shares the label of its hour list. That list is 60 wide and ends at
    // 240, and this one starts at 10 + 170 + 70 = 250 in the same row.
    cx_minu[i] = Make<vcl::TComboBox>(u"cx_" + t + u"_minu", ts_sett_medc,
                                      {.Bounds = {10 + kLabelWidth + 70, 10 + static_cast<int32_t>(i) * kRow, 60, 22},
                                       .Style = vcl::csDropDownList,
                                       .Items = {u"00", u"15", u"30", u"45"},
                                       .Font = {.Name = u"Tahoma", .Height = -11}});
    cx_minu[i]->OnChange = change;
    FCombos.push_back(cx_minu[i]);
  }

  // The tiles' bar
  Panel89 = Make<vcl::TPanel>(u"Panel89", this,
                              {.Bounds = {0, kHeader + kPagesHeight, kWidth, kBar},
                               .BevelOuter = vcl::bvNone,
                               .Caption = u"",
                               .Color = 0x727272});
  const auto tile = [&](const char16_t* name, int32_t left, const char16_t* caption, bool visible = true) {
    return MakeDialogTile(name, Panel89, {.Bounds = {left, 5, 120, 24}, .Caption = caption, .Visible = visible});
  };
  bt_question = tile(u"bt_question", 5, u"Help");
  bt_question->SetTextRole(vcl::trFixed);
  bts_database = tile(u"bts_database", 130, u"");
  bts_database->SetTextRole(vcl::trFixed);
  // The three hidden tiles take the same place as bts_database, so no more than one of the four
  // can be visible at a time.
  bts_language = tile(u"bts_language", 130, u"", false);
  bts_whoami = tile(u"bts_whoami", 130, u"", false);
  bt_resetnew = tile(u"bt_resetnew", 130, u"", false);
  for (pack::TMetroTile* t : {bts_language, bts_whoami, bt_resetnew}) t->SetTextRole(vcl::trFixed);
  // The right-hand tiles are measured from the right edge: 305, 430 and 555, each 120 wide with 5
  // between them, the last ending at 675.
  bt_clear = tile(u"bt_clear", kWidth - 375, u"Reload");
  bt_save = tile(u"bt_save", kWidth - 250, u"Save");
  bt_save->SetDefault(true);
  bt_close = tile(u"bt_close", kWidth - 125, u"Close");
  // The tile gets no OnClick: its modal result does the closing, and Cancel ties it to Esc as
  // Default ties Save to Enter.
  bt_close->SetModalResult(vcl::mrCancel);
  bt_close->SetCancel(true);
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_clear->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bts_database->OnClick = [this](platform::TObject* s) { bts_databasexClick(s); };
  bts_language->OnClick = [this](platform::TObject* s) { bts_languagexClick(s); };
  bt_resetnew->OnClick = [this](platform::TObject* s) { bt_resetnewClick(s); };
  // The Alt keys of the tiles.
  const auto alt = [&](const char16_t* name, const char16_t* caption, pack::TMetroTile* forTile) {
    auto* b = Make<vcl::TButton>(name, Panel89, {.Bounds = {0, 0, 120, 24}, .Caption = caption, .Visible = false});
    // Clicks the tile instead of calling its handler, which matters for bt_close, whose work lies
    // in its modal result. The tile pointer is captured by value, as the handler outlives this
    // lambda's parameters.
    b->OnClick = [forTile](platform::TObject*) { forTile->Click(); };
  };
  alt(u"bt_savex", u"&Save", bt_save);
  alt(u"bt_clearx", u"&Reload", bt_clear);
  alt(u"bt_closex", u"&Close", bt_close);

  // Hidden carriers of texts other forms read
  const auto carrier = [&](const char16_t* name, const char16_t* caption) {
    // FormShow reads some of these as well: lb_openfolder becomes the hint of the folder tiles and
    // lb_sett_glob_language the caption of bts_language.
    return Make<vcl::TLabel>(name, this, {.Caption = caption, .Visible = false});
  };
  lb_screen = carrier(u"lb_screen", u"page");
  lb_openfolder = carrier(u"lb_openfolder", u"Choose a folder");
  lb_sett_glob_language = carrier(u"lb_sett_glob_language", u"Language");
  lb_panelcolor = carrier(u"lb_panelcolor", u"");
  // Its caption steers the opening page: FormShow starts on the medication page when it begins
  // with "MEDC".
  lb_syst_medc = carrier(u"lb_syst_medc", u"");
  lb_syst_medc->SetTextRole(vcl::trByCode);
  pn_sett_head = Make<vcl::TPanel>(u"pn_sett_head", this, {.Caption = u"Settings", .Visible = false});
  // Read by the calendar's summary.
  Make<vcl::TPanel>(u"pn_sett_actions", this, {.Caption = u"Actions", .Visible = false});
  pn_sett_recmod = Make<vcl::TPanel>(u"pn_sett_recmod", this, {.Caption = u"", .Visible = false});
  pn_sett_recmod->SetTextRole(vcl::trByCode);
  // Built switched off; FormShow starts it only when vgb_sett_autoclose is set, and it then fires
  // after 100 ms.
  tm_today = Make<vcl::TTimer>(u"tm_today", this, {.Interval = 100, .Enabled = false});
  tm_today->OnTimer = [this](platform::TObject* s) { tm_todayTimer(s); };
}

// Gives an empty string when there is no main window, when texts are not active or when no entry
// fits; callers cannot tell these apart. Messages therefore put their number in front, so that
// "[M109003] " still shows when the text is not found.
std::u16string Tfm1090::Text(std::u16string_view component, int32_t form, int32_t tag) const {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !w->vgb_texts_active) return {};
  const std::u16string* text = w->Texts().FindExact(component, form, tag);
  return text ? *text : std::u16string();
}

// The steps build on each other: texts are fetched first, captions copied from them next, then the
// page is chosen and the settings loaded, and last the changed state is cleared. Without a main
// window the form keeps its design captions and colours.
void Tfm1090::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (w) {
    w->proc_search_all_multi_text(1090, 0, this);
    w->proc_search_all_multi_text(1090, 1, this);
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    pc_sett->SetHoverColor(0xC0C0C0);
    // Replaces the active colour given in Design with the main window's current accent, at each
    // showing.
    pc_sett->SetActiveColor(w->vgc_accent);
    ChangeColors();
    w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 10);
  }
  lb_hvco_progname->SetCaption(pn_sett_head->Caption());
  vgs_recmod_base = Text(u"pn_sett_recmod", 1090, 10);
  lb_hvco_info->SetCaption(vgs_recmod_base);
  if (w) {
    ts_sett_medc->SetCaption(ops::Caption(w->Named(u"lb_medc_main_desc")));
    // Read after the text calls above, so that the disc and film rows get the caption the book row
    // has now.
    const std::u16string labels = ops::Caption(FindComponent(u"lb_sett_book_labelyn"));
    ops::SetCaption(FindComponent(u"lb_sett_disc_labelyn"), labels);
    ops::SetCaption(FindComponent(u"lb_sett_film_labelyn"), labels);
    const std::u16string read = ops::Caption(FindComponent(u"lb_sett_book_readyn"));
    ops::SetCaption(FindComponent(u"lb_sett_disc_readyn"), read);
    ops::SetCaption(FindComponent(u"lb_sett_film_readyn"), read);
    bts_database->SetCaption(ops::Caption(w->Named(u"mm_tool_maint")));
    bts_database->SetHint(ops::Hint(w->Named(u"mm_tool_maint")));
    bts_language->SetCaption(lb_sett_glob_language->Caption());
    for (pack::TMetroTile* t : {bt_diry_backup, bt_diry_import, bt_diry_export, bt_diry_report})
      t->SetHint(lb_openfolder->Caption());
    static constexpr std::array<const char16_t*, 5> kBoxes = {u"cb_early", u"cb_morning", u"cb_noon", u"cb_evening",
                                                              u"cb_late"};
    static constexpr std::array<const char16_t*, 5> kLabels = {u"lb_early", u"lb_morning", u"lb_noon", u"lb_evening",
                                                               u"lb_late"};
    // Each label borrows the text of the medication form's check box: i = 1 gives the text of
    // cb_morning plus " :". If there is no such text, " :" alone remains.
    for (size_t i = 0; i < kBoxes.size(); ++i)
      ops::SetCaption(FindComponent(kLabels[i]), Text(kBoxes[i], 1710, 1000) + u" :");
  }
  pc_sett->SetActivePageIndex(lb_syst_medc->Caption().starts_with(u"MEDC") ? 3 : 0);
  SetCaption(w ? w->vgs_progname : u"Dovra");
  proc_global_Load_Settings(this);
  // Called directly so that the focus goes to the first field of the chosen page once the values
  // are in place.
  pc_settxChange(this);
  if (vgb_sett_autoclose) tm_today->SetEnabled(true);
  // Must stay behind the loading: a change handler that ran meanwhile would have set the flag, and
  // closing would ask about changes the user never made.
  vgb_sett_changed = false;
  // Puts the header back to its plain text, without the addition that cx_sett_glob_startChange
  // appends.
  vgs_recmod_base = Text(u"pn_sett_recmod", 1090, 10);
  lb_hvco_info->SetCaption(vgs_recmod_base);
  if (w) {
    w->vgb_hint_hold = false;
    w->show_metro_hint(u"", u"");
  }
}

// Runs at show and at each activation, so colours altered while another window was in front are
// picked up on return. Without a main window the design colours stay.
void Tfm1090::ChangeColors() {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  AdvSmoothPanel3->Fill().SetColor(w->vgc_metro);
  AdvSmoothPanel3->Fill().SetColorTo(w->vgc_metro_to);
  lb_hvco_progname->Font().SetColor(w->vgc_text);
  lb_hvco_info->Font().SetColor(w->vgc_text);
  Panel89->SetColor(w->vgc_frame);
  Panel106->SetColor(w->vgc_frame);
}

// Coming back to the form also moves the focus to the page's starting control, not to the one last
// used.
void Tfm1090::FormActivate(platform::TObject*) {
  ChangeColors();
  pc_settxChange(this);
}

void Tfm1090::pc_settxChange(platform::TObject*) {
  // Focusing a control of a hidden window is an error in the VCL, and page changes can arrive
  // before the form is on screen.
  if (!Visible()) return;
  switch (pc_sett->ActivePageIndex()) {
    case 0:
      cx_sett_glob_start->SetFocus();
      break;
    case 1:
      cx_sett_book_labelyn->SetFocus();
      break;
    case 2:
      bt_diry_backup->SetFocus();
      break;
    case 3:
      cx_hour[0]->SetFocus();
      break;
    default:
      break;
  }
}

// The number of days can be edited only while the automatic task beside it is set to yes; the
// chosen number itself is left as it is.
void Tfm1090::EnableFrequencies() {
  cx_sett_glob_dt_backup->SetEnabled(IsYes(*cx_sett_glob_mt_backup));
  cx_sett_glob_dt_compact->SetEnabled(IsYes(*cx_sett_glob_mt_compact));
  cx_sett_glob_dt_clean->SetEnabled(IsYes(*cx_sett_glob_mt_clean));
}

void Tfm1090::cx_sett_glob_startChange(platform::TObject*) {
  vgb_sett_changed = true;
  // Built from vgs_recmod_base each time, so repeated changes do not pile up the added text.
  lb_hvco_info->SetCaption(vgs_recmod_base + u" " + Text(u"pn_peop_recmod", 1220, 11));
  const int32_t start = cx_sett_glob_start->ItemIndex();
  // Falls back to the first entry when the start choice is empty or not allowed: 12 while
  // cx_sett_block_finance says yes, 15 while vgb_free_active is off. As any combo leads here,
  // blocking the module also resets a start of 12 chosen earlier.
  if ((start == 12 && IsYes(*cx_sett_block_finance)) || start == -1 || (start == 15 && !vgb_free_active))
    cx_sett_glob_start->SetItemIndex(0);
  EnableFrequencies();
  if (IsYes(*cx_sett_glob_mt_compact)) SetYes(*cx_sett_glob_mt_backup, true);
}

// The panel's caption is the stored value: it serves as the starting folder and changes only when
// a choice is accepted. Cancelling leaves it alone, and so does a path of more than 250
// characters, which brings a message; exactly 250 still passes.
void Tfm1090::ChooseFolder(vcl::TPanel* panel, vcl::TLabel* label) {
  std::u16string chosen;
  if (!vcl::SelectDirectory(label->Caption(), panel->Caption(), chosen)) return;
  if (chosen.size() > kMaxFolder) {
    if (TMainWindowServices* w = MainWindowServices())
      w->Hvco_Click(u"[M109005] " + Text(u"lb_msg1", 1090, 109005), vcl::mtInformation, vcl::mbOK, 99999);
    return;
  }
  // Linux paths are kept as they are chosen: their case names the folder.
  panel->SetCaption(chosen);
  // A panel has no change event of its own, so the common handler is called by hand to mark the
  // settings as changed.
  cx_sett_glob_startChange(panel);
}

// Decides first whether the form may close and then, if so, switches the language. The choice is
// the first two characters of the selected entry; with nothing selected, FLangChosen keeps its
// earlier value.
void Tfm1090::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = MainWindowServices();
  canClose = true;
  // The language form leaves its choice in the language list.
  if (const int32_t lang = cx_sett_glob_language->ItemIndex(); lang >= 0)
    FLangChosen = cx_sett_glob_language->Items().Strings(lang).substr(0, 2);
  // With no changes, or with no main window to ask through, the form closes without a question.
  if (vgb_sett_changed && w) {
    // Any answer but yes keeps the form open, and the return below then leaves the language switch
    // undone as well.
    canClose = w->Hvco_Click(u"[M109003] " + Text(u"lb_msg1", 1090, 109003), vcl::mtConfirmation, vcl::mbYesNo,
                             99999) == vcl::mrYes;
  }
  if (!canClose || !w || FLangChosen == FLangAtLoad) return;
  Hide();
  // The cast gives null both for a component that is not found and for one of another type, so the
  // picture step is simply left out in either case.
  if (auto* apps = dynamic_cast<vcl::TImage*>(w->Named(u"im_tile_showtile_apps"))) {
    if (platform::TComponent* tile = w->Named(u"tile_info")) CopyPicture(*tile, *apps);
    apps->Repaint();
  }
  if (const TOverlayLink* overlay = w->Linked<TOverlayLink>(); overlay && overlay->Form->Visible())
    overlay->Form->Close();
  w->Repaint();
  w->proc_Dovra_SystemLanguage(1090, FLangChosen);
  SaveLanguageSwitch();
  // Set once the switch is done, so another close query with the same choice finds both equal and
  // does not repeat it.
  FLangAtLoad = FLangChosen;
}

void Tfm1090::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  // While the help tile is disabled, F1 is left untouched and goes on to the focused control.
  if (key == 112 && bt_question->Enabled()) {  // F1
    if (TMainWindowServices* w = MainWindowServices(); w && w->proc_help) w->proc_help(Caption(), u"-1");
    // Zero marks the key as used, so the focused control does not act on it too; this holds even
    // when no help routine is set.
    key = 0;
  } else if (key == 118) {  // F7
    // Design creates the tile for this command hidden, so the key reaches it without a visible
    // tile.
    bt_resetnewClick(this);
    key = 0;
  }
}

}  // namespace dovra
