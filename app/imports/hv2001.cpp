/*
 * Runs the music and film scan behind a dialog: the controls supply places, file types and owner,
 * RunScan does the work, and its rows go to the import form before the report is shown. The scan's
 * stop test handles waiting messages, so this form's handlers can run in the middle of a scan.
 * They share vgb_stop, which is false from the confirmed start until the run is stopped or handed
 * over. While false it blocks a second run and the closing of the form; the Stop button ends a run
 * by setting it.
 */
#include "app/imports/hv2001.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/imports/ScanRun.h"
#include "app/imports/ScanSync.h"
#include "app/modules/books/BookDialog.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/ModuleList.h"
#include "app/shell/ReportHost.h"
#include "app/shell/hv5000.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/os/Clock.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

// The form made last. The destructor clears it only if it still points at the form being
// destroyed, so the end of an older form leaves a newer one's pointer alone.
Tfm2001* fm2001 = nullptr;

namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::TObject;

// The initialiser is there for its effect: it registers the form's maker under its name when the
// program starts.
const bool registered = vcl::RegisterForm({.Name = u"fm2001", .Make = vcl::MakeForm<Tfm2001>});

constexpr int32_t kWidth = 615;
constexpr int32_t kHeight = 340;
constexpr uint16_t kKeyF1 = 0x70;
// The background of the drive box or the folder panel, whichever is not the place to search.
constexpr vcl::TColor kInactive = 0xE0E0E0;
const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x404040};
const vcl::TFontProps kCaption{.Name = u"Tahoma", .Height = -11, .Color = 0x646464};

// The book import form's scan rows: the grid's cells as the rows hold them.
void FillGrid(vcl::TStringGrid& grid, const TScanRows& rows) {
  // Row 0 and column 0 stay blank, so the grid counts from 1 like TScanRows::Cell: 3 rows need a
  // grid of 4 by 23. Without rows one blank row is left, and the texts of an earlier run are gone.
  grid.SetColCount(kScanCells + 1);
  grid.SetRowCount(static_cast<int32_t>(rows.Count()) + 1);
  for (int32_t c = 0; c <= kScanCells; ++c) grid.SetCells(c, 0, u"");
  for (size_t r = 1; r <= rows.Count(); ++r) {
    grid.SetCells(0, static_cast<int32_t>(r), u"");
    for (int32_t c = 1; c <= kScanCells; ++c) grid.SetCells(c, static_cast<int32_t>(r), rows.Cell(r, c));
  }
}

}  // namespace

Tfm2001::Tfm2001(platform::TComponent* owner) : TMetroForm(owner, u"fm2001") {
  using vcl::Make;
  fm2001 = this;
  Apply({.ClientWidth = kWidth,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  OnActivate = [this](TObject* s) { AdvMetroFormActivate(s); };

  Header = MakeDialogHeader(this, kWidth);
  // Both header captions depend on the mode, so FormShow writes them at each showing.
  Header.lb_hvco_progname->SetTextRole(vcl::trByCode);
  Header.lb_hvco_info->SetTextRole(vcl::trByCode);
  imt_show =
      Make<vcl::TImage>(u"imt_show", Header.AdvSmoothPanel3,
                        {.Bounds = {14, 10, 56, 56}, .Stretch = true, .Proportional = true, .Transparent = true});
  // These two stay hidden and hold one picture per mode; FormShow copies the one in use into
  // imt_show.
  im_disc_sync = Make<vcl::TImage>(u"im_disc_sync", this, {.Bounds = {0, 0, 56, 56}, .Visible = false});
  im_film_sync = Make<vcl::TImage>(u"im_film_sync", this, {.Bounds = {0, 0, 56, 56}, .Visible = false});
  Body = MakeDialogBody(this, kWidth, kHeight);
  vcl::TPanel* body = Body.pn_004;
  body->SetColor(vcl::clWhite);

  // The helpers from here on hold the look that controls of a kind share, so the lines further
  // down give little more than name, place and caption.
  const auto label = [&](const char16_t* name, int32_t left, int32_t top, int32_t width, const char16_t* caption,
                         vcl::TTextRole role) {
    return Make<vcl::TLabel>(name, body,
                             {.Bounds = {left, top, width, 14},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = caption,
                              .TextRole = role,
                              .Font = kCaption});
  };
  const auto value = [&](const char16_t* name, vcl::TWinControl* parent, platform::TRect r) {
    return Make<vcl::TPanel>(name, parent,
                             {.Bounds = {r.Left, r.Top, r.Width(), r.Height()},
                              .BevelOuter = vcl::bvNone,
                              .Alignment = vcl::taLeftJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = 0xF4F4F4,
                              .Font = kField});
  };
  const auto tile = [&](const char16_t* name, vcl::TWinControl* parent, platform::TRect r, const char16_t* caption,
                        vcl::TTextRole role) {
    return MakeDialogTile(
        name, parent,
        {.Bounds = {r.Left, r.Top, r.Width(), r.Height()}, .Caption = caption, .ShowHint = true, .TextRole = role});
  };
  // A hidden button whose name ends in x is the twin of a tile and shares its click handler. The
  // handlers test the tile's state, so both have to be enabled and disabled together, as
  // SetRunning and rg_selectClick do.
  const auto hidden = [&](const char16_t* name, const char16_t* caption) {
    return Make<vcl::TButton>(name, this, {.Caption = caption, .TextRole = vcl::trFixed, .Visible = false});
  };

  // Where to search.
  rg_select = Make<vcl::TRadioGroup>(u"rg_select", body,
                                     {.Bounds = {12, 8, 460, 44},
                                      .Columns = 2,
                                      .Caption = u"",
                                      .TextRole = vcl::trByCode,
                                      .Color = vcl::clWhite,
                                      .Font = kField});
  rg_select->OnClick = [this](TObject* s) { rg_selectClick(s); };
  cbx_drive = Make<vcl::TComboBox>(u"cbx_drive", body,
                                   {.Bounds = {12, 62, 220, 21}, .Style = vcl::csDropDownList, .Font = kField});
  pn_diry_sync = Make<vcl::TPanel>(u"pn_diry_sync", body,
                                   {.Bounds = {244, 62, 200, 21},
                                    .BevelOuter = vcl::bvNone,
                                    .Alignment = vcl::taLeftJustify,
                                    .Caption = u"-",
                                    .TextRole = vcl::trByCode,
                                    .Color = kInactive,
                                    .Font = kField});
  pn_01 = Make<vcl::TPanel>(u"pn_01", pn_diry_sync,
                            {.Bounds = {0, 20, 200, 1}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0xC8C8C8});
  bt_diry_sync = tile(u"bt_diry_sync", body, platform::Rect(448, 62, 472, 83), u"...", vcl::trFixed);
  bt_diry_syncx = hidden(u"bt_diry_syncx", u"...");
  // What to search, and for whom.
  lb_filetype = label(u"lb_filetype", 12, 94, 220, u"", vcl::trByCode);
  cbx_types = Make<vcl::TComboBox>(u"cbx_types", body,
                                   {.Bounds = {12, 110, 220, 21}, .Style = vcl::csDropDownList, .Font = kField});
  lb_user = label(u"lb_user", 244, 94, 228, u"", vcl::trByCode);
  // Unlike the drive and type lists, this box also takes typed text, so the run reads its text and
  // not its index.
  cbx_owner = Make<vcl::TComboBox>(u"cbx_owner", body,
                                   {.Bounds = {244, 110, 228, 21}, .Style = vcl::csDropDown, .Font = kField});
  // The run.
  lb_act_type = label(u"lb_act_type", 12, 146, 220, u"", vcl::trByCode);
  pn_drive = value(u"pn_drive", body, platform::Rect(12, 162, 112, 183));
  pn_filetype = value(u"pn_filetype", body, platform::Rect(128, 162, 232, 183));
  lb_act_num = label(u"lb_act_num", 244, 146, 228, u"Files found", vcl::trTranslated);
  pn_treated_number = value(u"pn_treated_number", body, platform::Rect(244, 162, 472, 183));
  lb_progress = label(u"lb_progress", 12, 196, 460, u"Progress", vcl::trTranslated);
  // The maximum matches RunScan's last phase, as the phase number itself is the position: 100,
  // 200, 300, 400. A further phase would need a higher maximum.
  pg_step = Make<pack::TMetroProgressBar>(u"pg_step", body, {.Bounds = {12, 214, 460, 8}, .Min = 0, .Max = 400});
  // No maximum is given here, because it changes within a run: the search counts steps and the
  // reading counts files.
  pg_progress = Make<pack::TMetroProgressBar>(u"pg_progress", body, {.Bounds = {12, 228, 460, 8}});
  // The tiles.
  bt_sync = tile(u"bt_sync", body, platform::Rect(484, 8, 587, 40), u"Search", vcl::trTranslated);
  bt_cancelload = tile(u"bt_cancelload", body, platform::Rect(484, 46, 587, 78), u"", vcl::trByCode);
  bt_close = tile(u"bt_close", body, platform::Rect(484, 84, 587, 116), u"", vcl::trByCode);
  // Esc acts as a click on this tile; bt_closexClick ignores it while a run is going.
  bt_close->SetCancel(true);
  bt_question = tile(u"bt_question", Header.AdvSmoothPanel3, platform::Rect(kWidth - 80, 8, kWidth - 10, 32),
                     u"Help (F1)", vcl::trFixed);
  bt_syncx = hidden(u"bt_syncx", u"&Search");
  bt_cancelx = hidden(u"bt_cancelx", u"&Stop");
  bt_closex = hidden(u"bt_closex", u"&Close");
  bt_sync->OnClick = [this](TObject* s) { bt_syncxClick(s); };
  bt_syncx->OnClick = [this](TObject* s) { bt_syncxClick(s); };
  bt_cancelload->OnClick = [this](TObject* s) { bt_cancelxClick(s); };
  bt_cancelx->OnClick = [this](TObject* s) { bt_cancelxClick(s); };
  bt_close->OnClick = [this](TObject* s) { bt_closexClick(s); };
  bt_closex->OnClick = [this](TObject* s) { bt_closexClick(s); };
  bt_diry_sync->OnClick = [this](TObject* s) { bt_diry_syncxClick(s); };
  bt_diry_syncx->OnClick = [this](TObject* s) { bt_diry_syncxClick(s); };
  bt_question->OnClick = [this](TObject* s) { bt_questionClick(s); };
  bt_cancelload->OnMouseEnter = [this](TObject*) {
    if (TMainWindowServices* w = W()) w->show_metro_hint(u"info", DialogBorrowedText(*w, u"lb_cancelload", 1097, 0));
  };
  bt_cancelload->OnMouseLeave = [this](TObject*) {
    if (TMainWindowServices* w = W()) w->show_metro_hint(u"", u"");
  };

  // What the run keeps out of sight.
  lbx_files = Make<vcl::TListBox>(u"lbx_files", this, {.Visible = false});
  // Takes the paths of the new files after a run; Reset empties it again.
  lbx_files2 = Make<vcl::TListBox>(u"lbx_files2", this, {.Visible = false});
  gr_filedetails = Make<vcl::TStringGrid>(u"gr_filedetails", this, {});
  gr_filedetails->SetVisible(false);
  // Never shown: it only measures the files whose tags leave the length to a player.
  medplay2001 = Make<vcl::TMediaPlayer>(u"medplay2001", this, {.Bounds = {0, 0, 100, 24}});
  medplay2001->SetVisible(false);
  const auto word = [&](const char16_t* name, const char16_t* caption) {
    return Make<vcl::TLabel>(name, this, {.Caption = caption, .TextRole = vcl::trTranslated, .Visible = false});
  };
  // Hidden labels serve as a word list. The run takes the first two as row types and the next two
  // as length words; the others name the search places. FormShow copies some of them, so their
  // texts must be loaded before that.
  lb_info = word(u"lb_info", u"Information");
  lb_error = word(u"lb_error", u"File missing");
  lb_minute = word(u"lb_minute", u"min");
  lb_second = word(u"lb_second", u"s");
  lb_select = word(u"lb_select", u"Where to search");
  lb_drives = word(u"lb_drives", u"The disk drives");
  lb_diry = word(u"lb_diry", u"One folder");
  // The header's information of the two modes (tags 10 and 20).
  pn_book_sync =
      Make<vcl::TLabel>(u"pn_book_sync", this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  // These fields hold the tags of the file read last. The run's Read step fills them and ClearAll
  // empties them, so a field added here belongs in both places.
  const auto field = [&](const char16_t* name) {
    return Make<vcl::TEdit>(name, this, {.Text = u"", .Visible = false});
  };
  TagExistsValue = field(u"TagExistsValue");
  TagVersionValue = field(u"TagVersionValue");
  TitleEdit = field(u"TitleEdit");
  ArtistEdit = field(u"ArtistEdit");
  AlbumEdit = field(u"AlbumEdit");
  TrackEdit = field(u"TrackEdit");
  YearEdit = field(u"YearEdit");
  GenreEdit = field(u"GenreEdit");
  CommentEdit = field(u"CommentEdit");
  ComposerEdit = field(u"ComposerEdit");
  DurationText = field(u"DurationText");
}

Tfm2001::~Tfm2001() {
  if (fm2001 == this) fm2001 = nullptr;
}

TMainWindowServices* Tfm2001::W() {
  return MainWindowServices();
}

// A missing main window or a mode other than "film" counts as "disc", so callers need to test for
// "film" alone.
std::u16string Tfm2001::Mode() {
  TMainWindowServices* w = W();
  return w && w->vgs_bookmode == u"film" ? u"film" : u"disc";
}

void Tfm2001::FormShow(TObject*) {
  // Set ahead of the early return: FormCloseQuery asks this flag, and a form shown without its
  // main window must still close.
  vgb_stop = true;
  TMainWindowServices* w = W();
  if (!w) return;
  // This form and those it borrows from, each with its own texts (the
  // borrowed ones are read by key, so a form not made yet lends them too).
  for (int32_t number : {1110, 1090, 2001, 9910, 1115}) {
    vcl::TForm* f = number == 2001 ? this : w->FindForm(u"fm" + platform::IntToStr(number));
    if (f) w->proc_search_all_multi_text(number, 0, f);
  }
  // The texts are loaded by now; the captions set from here on are built from them and would
  // otherwise keep the wording of the constructor.
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*Header.AdvSmoothPanel3, {Header.lb_hvco_progname, Header.lb_hvco_info});
  w->Make_Asp(Body.asp_001, Body.asp_002, Body.asp_003, Body.pn_004, 2);
  Body.pn_004->SetColor(vcl::clWhite);
  for (pack::TMetroProgressBar* bar : {pg_step, pg_progress}) bar->SetColor(w->vgc_metro);

  const bool film = Mode() == u"film";
  Header.lb_hvco_progname->SetCaption(DialogMainCaption(*w, film ? u"mm_view_film" : u"mm_view_disc") + u" - " +
                                      DialogMainCaption(*w, u"bts_book_sync"));
  Header.lb_hvco_info->SetCaption(w->TextByKey(u"pn_book_sync", 2001, film ? 20 : 10));
  // The mode's picture; the picture store's while the form holds none.
  vcl::TImage& picture = *(film ? im_film_sync : im_disc_sync);
  const std::u16string stored = film ? u"im_film_empty_white_64" : u"im_disc_empty_white_64";
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  if (!picture.Picture().Graphic() && store.Contains(stored)) store.Picture(stored).AssignTo(picture.Picture());
  imt_show->Picture().Assign(picture.Picture().Graphic());

  const std::u16string bookForm = DialogBorrowedText(*w, u"lb_bookform", 1110, 0);
  lb_filetype->SetCaption(bookForm);
  lb_act_type->SetCaption(bookForm);
  lb_user->SetCaption(DialogBorrowedText(*w, u"lb_owner", 1110, 0));
  bt_close->SetCaption(DialogBorrowedText(*w, u"bt_close", 1110, 0));
  bt_cancelload->SetCaption(DialogBorrowedText(*w, u"bt_cancel", 9910, 0));
  bt_diry_sync->SetHint(DialogBorrowedText(*w, u"lb_openfolder", 1090, 0));
  bt_sync->SetHint(DialogMainHint(*w, u"bts_book_sync"));
  bt_cancelload->SetHint(DialogBorrowedText(*w, u"lb_cancelload", 1097, 0));

  // The rows of an earlier showing are dropped, and the grid is rebuilt from the empty list so
  // that both agree.
  Rows.Clear();
  FillGrid(*gr_filedetails, Rows);
  pn_treated_number->SetCaption(u"0");
  vgs_minute = u" " + lb_minute->Caption() + u" ";
  vgs_second = u" " + lb_second->Caption() + u" ";
  // The counterpart of vgb_stop above: the flag says that no run is going, and this makes the
  // controls show it.
  SetRunning(false);
  rg_select->SetCaption(u" " + lb_select->Caption() + u" ");
  rg_select->Items().Clear();
  rg_select->Items().Add(lb_drives->Caption());
  rg_select->Items().Add(lb_diry->Caption());

  Add_Types();
  Add_Drives();
  Add_Owner();
  // The box can still be hidden and disabled here, when an earlier showing ended in folder mode:
  // drive mode comes back only with the activation below.
  if (cbx_drive->Visible() && cbx_drive->Enabled()) SetActiveControl(cbx_drive);
  // A form shown the first time activates after its show.
  FFreshShow = true;
  // This call uses up the flag, so an activation that follows the show changes nothing more.
  AdvMetroFormActivate(this);
}

void Tfm2001::AdvMetroFormActivate(TObject*) {
  // Only the activation of a new showing starts in drive mode: the form is
  // activated again whenever a question or the folder browser closes, and
  // the folder chosen or the run under way must stay.
  if (!FFreshShow) return;
  FFreshShow = false;
  rg_select->SetItemIndex(0);
  // Called directly, so that the controls follow even when the index was 0 already.
  rg_selectClick(rg_select);
}

// Switches the controls between idle and running: Stop works only in a run, the others listed only
// outside one. It does not touch vgb_stop, which tells the handlers whether a run is going, so a
// caller has to keep the two in step.
void Tfm2001::SetRunning(bool running) {
  bt_cancelload->SetEnabled(running);
  bt_cancelx->SetEnabled(running);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{bt_close, bt_closex, bt_question, bt_sync, bt_syncx})
    c->SetEnabled(!running);
  for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{rg_select, cbx_types, cbx_owner})
    c->SetEnabled(!running);
}

void Tfm2001::rg_selectClick(TObject*) {
  // Anything but the second entry counts as drive mode, also when none is selected; bt_syncxClick
  // makes the same choice.
  const bool drives = rg_select->ItemIndex() != 1;
  if (drives) {
    cbx_drive->SetEnabled(true);
    cbx_drive->SetVisible(true);
    Add_Drives();
    // Going back to drive mode forgets the folder chosen, so it has to be chosen again.
    pn_diry_sync->SetCaption(u"-");
  } else {
    // The "-" keeps the box from being empty without naming a drive; the run leaves such entries
    // out.
    cbx_drive->Items().Clear();
    cbx_drive->Items().Add(u"-");
    cbx_drive->SetItemIndex(0);
    cbx_drive->SetEnabled(false);
    cbx_drive->SetVisible(false);
  }
  pn_diry_sync->SetEnabled(!drives);
  pn_diry_sync->SetVisible(!drives);
  bt_diry_sync->SetEnabled(!drives);
  bt_diry_sync->SetVisible(!drives);
  bt_diry_syncx->SetEnabled(!drives);
  cbx_drive->SetColor(drives ? vcl::clWhite : kInactive);
  pn_diry_sync->SetColor(drives ? kInactive : vcl::clWhite);
}

void Tfm2001::Add_Drives() {
  // One file-system tree: its root is the only drive, selected.
  cbx_drive->Items().Clear();
  cbx_drive->Items().Add(u"/");
  cbx_drive->SetItemIndex(0);
}

void Tfm2001::Add_Types() {
  cbx_types->Items().Clear();
  std::vector<std::string> extensions;
  if (dm9100 && dm9100->quhv_book_synctype) extensions = ScanExtensions(*dm9100->quhv_book_synctype, Mode());
  std::u16string all;
  // Entry 0 joins the types, as in "mp3, ogg", and the single types follow from entry 1.
  // bt_syncxClick relies on this layout. If the mode has no types, entry 0 is blank and a run has
  // nothing to search for.
  for (const std::string& e : extensions) all += (all.empty() ? u"" : u", ") + platform::Utf8ToUtf16(e);
  cbx_types->Items().Add(all);
  for (const std::string& e : extensions) cbx_types->Items().Add(platform::Utf8ToUtf16(e));
  cbx_types->SetItemIndex(0);
}

void Tfm2001::Add_Owner() {
  cbx_owner->Items().Clear();
  if (dm9000 && dm9000->tbhv_syst_owner && dm9000->tbhv_syst_owner->Active()) {
    dve::TDVETable& owners = *dm9000->tbhv_syst_owner;
    // The walk moves the cursor of a table that belongs to the data module and leaves it at the
    // end.
    owners.First();
    while (!owners.Eof()) {
      cbx_owner->Items().Add(owners.FieldByName(u"hv_syst_owner_desc")->AsString());
      owners.Next();
    }
  }
  // No owner at all, or a table that is not open, leaves "-" as the one choice.
  if (cbx_owner->Items().Count() == 0) {
    cbx_owner->Items().Add(u"-");
    cbx_owner->SetItemIndex(0);
    return;
  }
  TMainWindowServices* w = W();
  // With the setting on, fm5000 picks the owner; with it off, or without a main window, the choice
  // below applies.
  const bool autofill = dm9000 && dm9000->tbhv_syst_master && dm9000->tbhv_syst_master->Active() &&
                        dm9000->tbhv_syst_master->FieldByName(u"hv_syst_master_autofill")->AsBoolean();
  if (autofill && w) {
    int32_t index = -1;
    if (auto* fill = dynamic_cast<Tfm5000*>(w->FindForm(u"fm5000"))) index = fill->autofill(2001, 1);
    // No answer falls back to none chosen.
    cbx_owner->SetItemIndex(index >= 0 && index < cbx_owner->Items().Count() ? index : -1);
    return;
  }
  // The first real owner is preselected: "-" followed by "Family" selects entry 1. If "-" is all
  // there is, entry 0 stands.
  int32_t first = 0;
  for (int32_t i = 0; i < cbx_owner->Items().Count(); ++i)
    if (cbx_owner->Items().Strings(i) != u"-") {
      first = i;
      break;
    }
  cbx_owner->SetItemIndex(first);
}

void Tfm2001::bt_diry_syncxClick(TObject*) {
  if (!bt_diry_sync->Enabled()) return;
  std::u16string folder;
  // Leaving the folder browser without a choice keeps the folder chosen before.
  if (!vcl::SelectDirectory(lb_diry->Caption(), u"", folder)) return;
  pn_diry_sync->SetCaption(platform::Trim(folder.substr(0, 250)));
}

void Tfm2001::MyStepBy(int32_t vpi_step) {
  pg_progress->SetPosition(pg_progress->Position() + vpi_step);
}

void Tfm2001::ClearDbRepoSync() {
  if (dm9100 && dm9100->tbhv_book_sync) ClearScanSync(*dm9100->tbhv_book_sync);
}

void Tfm2001::ClearAll() {
  // Takes down the hint that the reading of the files put up.
  if (TMainWindowServices* w = W()) w->show_metro_hint(u"", u"");
  for (vcl::TEdit* e : {TagExistsValue, TagVersionValue, TitleEdit, ArtistEdit, AlbumEdit, TrackEdit, YearEdit,
                        GenreEdit, CommentEdit, ComposerEdit, DurationText})
    e->SetText(u"");
}

// Brings the run's displays and controls back to idle. The result rows and vgb_stop are left
// alone, so a caller that ends a run sets the flag itself.
void Tfm2001::Reset() {
  lbx_files->Items().Clear();
  lbx_files2->Items().Clear();
  pn_treated_number->SetCaption(u"");
  pn_drive->SetCaption(u"");
  pn_filetype->SetCaption(u"");
  pg_step->SetPosition(0);
  pg_progress->SetPosition(0);
  SetRunning(false);
}

void Tfm2001::ShowRows() {
  FillGrid(*gr_filedetails, Rows);
}

void Tfm2001::bt_syncxClick(TObject*) {
  TMainWindowServices* w = W();
  // The scan handles messages while it works, so a click can arrive here inside a running scan;
  // vgb_stop turns it away.
  if (!w || !dm9100 || !vgb_stop || !bt_sync->Enabled()) return;
  if (w->Hvco_Click(DialogMessage(*w, 2001, 200101), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  w->proc_status(1, u"R");
  // Made right after the status is set, so every way out from here on puts it back, an exception
  // included.
  platform::TScopeExit done([&] {
    ClearAll();
    w->proc_status(0, u"G");
  });
  // This has to come before RunScan, whose first stop test would otherwise end the run at once.
  vgb_stop = false;
  SetRunning(true);
  const std::u16string mode = Mode();

  // The choice as the controls hold it.
  TScanChoice choice{.Mode = mode, .Drives = {}, .Folder = {}, .Extensions = {}, .Owner = cbx_owner->Text()};
  // If no folder was chosen, the caption is still "-", which RunScan lists with a count of 0 and
  // does not search.
  if (rg_select->ItemIndex() == 1) {
    choice.Folder = platform::Utf16ToUtf8(pn_diry_sync->Caption());
  } else {
    for (int32_t i = 0; i < cbx_drive->Items().Count(); ++i)
      if (cbx_drive->Items().Strings(i) != u"-")
        choice.Drives.push_back(platform::Utf16ToUtf8(cbx_drive->Items().Strings(i)));
  }
  // With the entries "mp3, ogg", "mp3" and "ogg", index 2 takes ogg alone, while 0 or no selection
  // takes both. The loop starts at 1 because entry 0 is the joined text and no type.
  const int32_t type = cbx_types->ItemIndex();
  for (int32_t i = 1; i < cbx_types->Items().Count(); ++i)
    if (type <= 0 || type == i) choice.Extensions.push_back(platform::Utf16ToUtf8(cbx_types->Items().Strings(i)));

  // Read once, so the head row and the dates of the new files agree even when a run goes past
  // midnight.
  const platform::TDateTime now = platform::Now();
  const platform::TFormatSettings& fs = w->FormatSettings;
  const TScanTexts texts{.Head = w->proc_global_daycaption(now) + u", " + w->proc_global_datecaption(now) + u" - " +
                                 platform::FormatDateTime(u"hh:nn", now, fs),
                         .Info = lb_info->Caption(),
                         .Error = lb_error->Caption(),
                         .Reference = DialogBorrowedText(*w, u"lb_reference", 1190, 0),
                         .Title = DialogBorrowedText(*w, u"lb_title", 1190, 0),
                         .Minute = lb_minute->Caption(),
                         .Second = lb_second->Caption(),
                         .Today = platform::FormatDateTime(u"dd/mm/yyyy", now, fs)};

  int64_t steps = 0;
  // Each search counts two, and the bar moves by 1 at the first and by 2 after that, so it stands
  // halfway through the search under way. One root with three types has the maximum 6 and shows 1,
  // 3 and 5.
  const int64_t searchSteps = 2 * static_cast<int64_t>(choice.Folder ? 1 : choice.Drives.size()) *
                              static_cast<int64_t>(choice.Extensions.size());
  const auto step = [&](int32_t phase) {
    if (OnRunStep) OnRunStep(phase);
  };
  // The functions refer to locals of this method, which is sound because RunScan calls them only
  // before it returns. They must not be kept for later.
  const TScanSeams seams{
      .Stopped =
          [this] {
            // Messages come first, so a click on Stop that is already waiting counts in this very
            // test.
            vcl::ProcessMessages();
            return vgb_stop;
          },
      .PlayerLength = [this](const std::string& path) -> std::optional<int64_t> {
        try {
          // Closed first, in case the player still holds an earlier file. An exception becomes an
          // empty result, which RunScan answers with PlayerFailed, so one unreadable film does not
          // end the run.
          medplay2001->Close();
          medplay2001->SetFileName(platform::Utf8ToUtf16(path));
          medplay2001->Open();
          const int64_t length = medplay2001->Length();
          medplay2001->Close();
          return length;
        } catch (const std::exception&) {
          medplay2001->Close();
          return std::nullopt;
        }
      },
      .PlayerFailed =
          [w](const std::string&) { w->Hvco_Click(DialogMessage(*w, 2100, 210001), vcl::mtError, vcl::mbOK, 99999); },
      .Phase =
          [&](int32_t phase) {
            pg_step->SetPosition(phase);
            // Each phase starts the lower bar afresh. The maximum is kept at 1 or more, for a
            // search without types would give 0.
            pg_progress->SetPosition(0);
            if (phase == 100) pg_progress->SetMax(static_cast<int32_t>(std::max<int64_t>(searchSteps, 1)));
            step(phase);
          },
      .Searching =
          [&](const std::string& root, const std::string& mask, int64_t found) {
            // A folder shows only its first character, "/" for "/home/music", while a drive is
            // shown whole.
            pn_drive->SetCaption(platform::Utf8ToUtf16(choice.Folder ? root.substr(0, 1) : root));
            pn_filetype->SetCaption(platform::Utf8ToUtf16(mask));
            pn_treated_number->SetCaption(platform::IntToStr(found));
            MyStepBy(steps++ == 0 ? 1 : 2);
            step(100);
          },
      .Reading =
          [&](const std::string& path, int64_t row, int64_t rows) {
            // Here the bar counts files: the third of 12 puts it at 3 of 12.
            pg_progress->SetMax(static_cast<int32_t>(std::max<int64_t>(rows, 1)));
            pg_progress->SetPosition(static_cast<int32_t>(row));
            w->show_metro_hint(u"busy", platform::Utf8ToUtf16(path));
          },
      .Read =
          [this](const mediatags::TMediaTags& tags, const std::u16string& length) {
            TagExistsValue->SetText(tags.Exists ? u"Yes" : u"No");
            TagVersionValue->SetText(tags.Version);
            TitleEdit->SetText(tags.Title);
            ArtistEdit->SetText(tags.Artist);
            AlbumEdit->SetText(tags.Album);
            TrackEdit->SetText(tags.Track);
            YearEdit->SetText(tags.Year);
            GenreEdit->SetText(tags.Genre);
            CommentEdit->SetText(tags.Comment);
            ComposerEdit->SetText(tags.Composer);
            DurationText->SetText(length);
          }};
  // This returns only when the run has ended or was stopped; clicks in the meantime are handled
  // inside the stop test.
  TScanResult run = RunScan(choice, texts, seams, *dm9100->tbhv_book_hist, *dm9100->tbhv_book_sync);
  for (const std::string& f : run.NewFiles) lbx_files2->Items().Add(platform::Utf8ToUtf16(f));
  pn_treated_number->SetCaption(platform::IntToStr(run.Found));
  if (run.Stopped || vgb_stop) {
    // Nothing of a stopped run is imported or reported.
    Rows.Clear();
    ShowRows();
    Reset();
    ClearDbRepoSync();
    vgb_stop = true;
    return;
  }
  // The rows move into the form before the grid is filled from them, and both are ready before the
  // import form opens.
  Rows = std::move(run.Rows);
  ShowRows();
  // The order matters: the report is bound to the sync table, so the table is emptied only after
  // the report has closed.
  HandOver(*w);
  MakeReport();
  ClearDbRepoSync();
}

void Tfm2001::HandOver(TMainWindowServices& w) {
  vcl::TForm* import = w.FindForm(u"fm1115");
  dm9100->vgb_import_from_scan = true;
  // Runs on each way out, also when there is no import form, and is what ends a completed run:
  // without it vgb_stop would stay false and the dialog could neither close nor start again.
  platform::TScopeExit back([&] {
    w.proc_status(1, u"R");
    Reset();
    dm9100->vgb_import_from_scan = false;
    vgb_stop = true;
    if (import && import->Visible()) import->Close();
  });
  // The run's status is lifted while the user works in the import form; the guard above sets it
  // again afterwards.
  w.proc_status(0, u"G");
  if (!import) return;
  import->SetCaption(w.vgs_progname);
  auto* from = dynamic_cast<vcl::TImage*>(import->FindComponent(u"im_sync"));
  auto* to = dynamic_cast<vcl::TImage*>(import->FindComponent(u"imt_show"));
  // The picture is copied only if the import form has both images.
  if (from && to) to->Picture().Assign(from->Picture().Graphic());
  // Set before the form opens, as ShowModal does not return until it has closed.
  dm9100->vgs_book_inputtype = u"Sync";
  w.SetDovraMetroFormPos(import);
  import->ShowModal();
}

void Tfm2001::MakeReport() {
  TMainWindowServices* w = W();
  IReportHost* host = ReportHost();
  // Without a report host the report is left out; the import has been done by then and is not
  // affected.
  if (!w || !host || !dm9100) return;
  TBusyState busy(*w);
  vcl::TForm& form = host->Form();
  const std::u16string mode = Mode();
  const std::u16string menu = mode == u"film" ? u"mm_film" : u"mm_disc";
  form.SetCaption(w->vgs_progname);
  ops::SetCaption(form.FindComponent(u"lb_hvco_progname"),
                  DialogMainCaption(*w, menu) + u" - " + DialogMainCaption(*w, u"mm_reps"));
  ops::SetCaption(form.FindComponent(u"lb_hvco_info"), u"RB2001");
  host->proc_label_text(2001);
  host->BindData(u"frhv_book_sync", dm9100->tbhv_book_sync);
  const std::u16string file = ReportTemplateFile(*w, u"2001");
  if (!host->CheckReportFile(file)) return;
  // The report's head picture: the mode's, gone again after the report.
  const platform::TScopeExit deletePicture([w] { DeleteReportHeadPicture(*w); });
  // The name follows the mode, as in "im_film_empty_white_64". The guard was made before the
  // picture is written, so the picture is deleted even if a later step throws, and not before the
  // preview has closed.
  const std::u16string head = u"im_" + mode + u"_empty_white_64";
  if (pack::TPictureStore::Instance().Contains(head))
    WriteReportHeadPicture(*w, pack::TPictureStore::Instance().Picture(head));
  host->LoadFromFile(file);
  // Cleared after loading and before the new values are set, so that none of an earlier report is
  // left among them.
  host->ClearVariables();
  const auto label = [&](const char16_t* name) { return ops::Caption(form.FindComponent(name)); };
  // The list below borrows a word from this form, so its texts are loaded first if the form
  // exists.
  if (vcl::TForm* alerts = w->FindForm(u"fm9930")) w->proc_search_all_multi_text(9930, 0, alerts);
  const std::vector<std::pair<std::u16string, std::u16string>> vars = {
      {u"par_reppage", label(u"lb_page")},
      {u"par_reptitle", Header.lb_hvco_info->Caption()},
      {u"par_repname", w->vgs_progname + u" - " + DialogBorrowedText(*w, u"lb_alert_run", 9930, 0) + u" RB2001"},
      {u"par_yes1", label(u"lb_yes1")},
      {u"par_yes2", label(u"lb_yes2")},
      {u"par_no1", label(u"lb_no1")},
      {u"par_no2", label(u"lb_no2")},
      {u"par_end_of_report", label(u"lb_end_of_report")},
      {u"par_eor_records", label(u"lb_eor_records")},
      {u"par_now_text", label(u"lb_now")},
      {u"par_hvco", w->vgs_progtitle},
      {u"par_ref", DialogBorrowedText(*w, u"lb_reference", 1190, 0)},
      {u"par_text", lb_info->Caption()},
      {u"par_view", DialogMainCaption(*w, menu)},
      // The folder as it is: lower-cased, a folder with a capital would
      // not be found.
      {u"par_imagedir", w->vgs_dir_images}};
  // The quoting is done here for the whole list, so a text added to it goes in unquoted.
  for (const auto& [name, text] : vars) host->SetVariable(name, QuoteReportVariable(text));
  host->proc_preview_report(u"Preview", u"RB2001", u"Yes");
  // The preview takes 83 percent of the main window, with its width held to 1200: a window of 1600
  // by 1000 gives 1200 by 830, as 1328 would be too wide.
  const auto share = [](int32_t size) { return static_cast<int32_t>(std::lround(size * 0.83)); };
  const int32_t height = share(w->Height());
  const int32_t width = std::min(share(w->Width()), 1200);
  form.SetBounds(form.Left(), form.Top(), width, height);
  // The page count is asked after the preview was prepared, and the caption then reads like
  // "RB2001 (Page 1/3)".
  ops::SetCaption(form.FindComponent(u"lb_hvco_info"),
                  u"RB2001 (" + label(u"lb_page") + u" 1/" + platform::IntToStr(host->PageCount()) + u")");
  ops::SetCaption(form.FindComponent(u"lb_titleplus"), label(u"lb_title"));
  w->SetDovraMetroFormPos(&form);
  form.ShowModal();
}

void Tfm2001::bt_cancelxClick(TObject*) {
  TMainWindowServices* w = W();
  // Outside a run, or once a stop was accepted, there is nothing to ask.
  if (!w || vgb_stop || !bt_cancelload->Enabled()) return;
  const std::u16string text = u"[M200169] " + w->TextByKey(u"lb_msg1", 1000, 100069);
  // The scan waits while this question is open, because the handler runs inside its stop test.
  if (w->Hvco_Click(text, vcl::mtConfirmation, vcl::mbYesNo, 99999) == vcl::mrYes) {
    // Only the flag is set here. RunScan sees it when the stop test returns, and bt_syncxClick
    // then does the cleaning up.
    vgb_stop = true;
    // Disabled at once, so the question cannot come up again while the run winds down; Reset sets
    // the final state.
    bt_cancelload->SetEnabled(false);
    bt_cancelx->SetEnabled(false);
  }
  // Set again after either answer, as the scan goes on or still has to wind down.
  w->proc_status(1, u"R");
}

void Tfm2001::FormCloseQuery(TObject*, bool& canClose) {
  // Refuses every close during a run, whatever asked for it, since the scan still uses this form's
  // controls and the locals of bt_syncxClick.
  canClose = vgb_stop;
}

void Tfm2001::bt_closexClick(TObject*) {
  if (vgb_stop) Close();
}

void Tfm2001::bt_questionClick(TObject*) {
  TMainWindowServices* w = W();
  // The help function may not be set, so it is tested before the call.
  if (w && w->proc_help && bt_question->Enabled()) w->proc_help(Header.lb_hvco_info->Caption(), u"fm1101");
}

void Tfm2001::FormKeyDown(TObject* sender, uint16_t& key, vcl::TShiftState) {
  // The form gets the key before the focused control does, because the constructor turns
  // KeyPreview on. During a run the help tile is disabled, and F1 with it.
  if (key == kKeyF1 && bt_question->Enabled()) bt_questionClick(sender);
}

}  // namespace dovra
