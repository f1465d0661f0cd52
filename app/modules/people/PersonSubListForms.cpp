/*
 * Shows a person's children, social accounts or extra addresses as a fixed number of slots, either
 * for editing or read-only. The form number fixes the kind at construction, and for addresses a
 * mode set by the opener before showing chooses e-mail or web. TSubListFrame holds the common
 * layout, titles, help and web opening; TSubListEditor and TSubListView add their controls and on
 * showing set the texts, then load the slots. The editor tracks changes, asks before saving,
 * clearing or dropping them, and writes the whole set of slots at once. The view keeps what it
 * read, so that its tiles work on the raw text and not on the captions.
 */
#include "app/modules/people/PersonSubListForms.h"

#include "app/modules/people/PeopleAddresses.h"
#include "app/modules/people/PeopleRecord.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

const vcl::TFontProps kField{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// The constructor takes the 75 and the 10 off again for the inner panels, so both places must
// change together.
int32_t FrameHeight() {
  return 75 + 10 + 8 + 4 + kSubListSlots * kBookRow + 8;
}

// The texts' key of the list's info line.
const char16_t* KeyName(TSubListKind kind) {
  // One key serves e-mail and web alike; KeyText tells the two apart by the tag.
  switch (kind) {
    case TSubListKind::Children:
      return u"pn_peop_child";
    case TSubListKind::Social:
      return u"pn_peop_social";
    case TSubListKind::Addresses:
      break;
  }
  return u"pn_peop_wema";
}

std::u16string ShownDate(TMainWindowServices& w, platform::TDateTime date) {
  // Zero stands for no date and shows as an empty text, so it must not reach the date formatter.
  return date == 0 ? std::u16string() : w.proc_global_datecaption(date);
}

}  // namespace

TSubListKind SubListKindOf(int32_t number) {
  // The tens digit decides: 1265 / 10 = 126, and 126 % 10 = 6, so children; 1279 gives 7, social
  // accounts. Any other digit, such as the 8 of 1285, falls to addresses.
  const int32_t family = number / 10 % 10;
  return family == 6 ? TSubListKind::Children : family == 7 ? TSubListKind::Social : TSubListKind::Addresses;
}

TSubListFrame::TSubListFrame(platform::TComponent* owner, std::u16string_view name, int32_t number)
    : TMetroForm(owner, name), FNumber(number), FKind(SubListKindOf(number)) {
  // FKind is already set by the initialiser list, so it can choose the width here and the labels
  // below.
  const int32_t width = FKind == TSubListKind::Addresses ? kSubListNarrow : kSubListWide;
  Apply(
      {.ClientWidth = width, .ClientHeight = FrameHeight(), .KeyPreview = true, .Caption = u"Dovra", .Visible = false});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  FDialog = MakeBookDialog(this, FrameHeight());
  // The frame's widths follow the form's: the tiles at its right edge.
  const int32_t tiles = 150, fields = width - tiles - 15, bodyH = FrameHeight() - 75 - 10;
  // With a width of 600 the field panel gets 435 and runs from 5 to 440, and the tiles run from
  // 445 to 595. That keeps 5 pixels at each side and between the two.
  FDialog.Frame.asp_001->SetBounds(5, 5, fields, bodyH);
  FDialog.Panel3->SetBounds(width - tiles - 5, 5, tiles, bodyH);
  FDialog.pn_image->SetVisible(false);
  AdvSmoothPanel3 = FDialog.Header.AdvSmoothPanel3;
  lb_hvco_progname = FDialog.Header.lb_hvco_progname;
  lb_hvco_info = FDialog.Header.lb_hvco_info;
  imt_show = FDialog.imt_show;
  Panel3 = FDialog.Panel3;
  pn_004 = FDialog.Frame.pn_004;
  // This hidden panel carries the text key in its name, and KeyText passes both name and panel on
  // to the look-up.
  pn_peop_key =
      vcl::Make<vcl::TPanel>(KeyName(FKind), this, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});
  const auto label = [this](const char16_t* n, int32_t c, int32_t span, const char16_t* caption) {
    return MakeBookLabel(n, pn_004, c, 0, span, caption);
  };
  // Only the labels of this form's kind are made; code that touches the others has to test the
  // kind first.
  switch (FKind) {
    case TSubListKind::Children:
      lb_chname = label(u"lb_chname", 0, 1, u"Name");
      lb_chbdate = label(u"lb_chbdate", 1, 2, u"Date of birth");
      break;
    case TSubListKind::Social:
      lb_netw = label(u"lb_netw", 0, 1, u"Network");
      lb_webs = label(u"lb_webs", 1, 1, u"Web site");
      lb_user = label(u"lb_user", 2, 1, u"User name");
      break;
    case TSubListKind::Addresses:
      lb_wemaname = label(u"lb_wemaname", 0, 2, u"");
      // The heading depends on the mode, which is known only when the form is shown, so ShowFrame
      // fills it.
      lb_wemaname->SetTextRole(vcl::trByCode);
      break;
  }
  // The width is read after SetBounds above, because the tiles must fit the panel's new size.
  const int32_t tw = Panel3->Width();
  bt_question = MakeBookTile(u"bt_question", Panel3, {0, bodyH - 68, tw, bodyH - 36}, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  // Close gets no click handler here. The editor answers with a modal result and the view simply
  // closes, so each sets its own.
  bt_close = MakeBookTile(u"bt_close", Panel3, {0, bodyH - 32, tw, bodyH}, u"Close", vcl::trTranslated);
  bt_close->SetCancel(true);
}

platform::TRect TSubListFrame::SlotBounds(int32_t column, int32_t slot, int32_t span, int32_t less) const {
  platform::TRect r = BookFieldBounds(column, slot, span);
  r.Right -= less;
  return r;
}

std::u16string TSubListFrame::KeyText(int32_t tag) {
  TMainWindowServices* w = W();
  // Web addresses have their texts ten tags higher: 10 becomes 20 and 11 becomes 21. Children and
  // accounts ignore the mode.
  const int32_t shift = FKind == TSubListKind::Addresses && vgi_wema_mode == 1 ? 10 : 0;
  return w ? w->proc_search_one_multi_text(pn_peop_key->Name(), FNumber, tag + shift, this, pn_peop_key)
           : std::u16string();
}

void TSubListFrame::ShowFrame(const std::u16string& command) {
  TMainWindowServices* w = W();
  if (!w) return;
  // The general texts go in first, so that the heading and title set below are not overwritten by
  // them.
  w->proc_search_all_multi_text(FNumber, 0, this);
  StyleBookDialog(*w, *this, FDialog);
  const int32_t unit = FNumber % 10;
  // Whose caption the title starts with: the person form that opens the
  // editor, the modify form's tile for the views' children and accounts,
  // and the opener's address label for the views' addresses.
  const bool editor = unit == 1 || unit == 2;
  // Worked through: an editor ending in 1 borrows from 1210 and one ending in 2 from 1220. Lists
  // 1265 and 1269 both borrow from 1220, while the address lists 1285 and 1289 borrow from 1250
  // and 1290.
  const int32_t opener = editor                             ? (unit == 1 ? 1210 : 1220)
                         : FKind != TSubListKind::Addresses ? 1220
                         : unit == 5                        ? 1250
                                                            : 1290;
  std::u16string first;
  if (FKind == TSubListKind::Children) first = DialogBorrowedText(*w, u"bt_child", opener, 0);
  if (FKind == TSubListKind::Social) first = DialogBorrowedText(*w, u"bt_social", opener, 0);
  if (FKind == TSubListKind::Addresses) {
    first = DialogBorrowedText(*w, vgi_wema_mode == 1 ? u"lb_website" : u"lb_email", opener, 0);
    const int32_t tag = vgi_wema_mode == 1 ? 20 : 10;
    lb_wemaname->SetCaption(w->proc_search_one_multi_text(u"lb_wemaname", FNumber, tag, this, lb_wemaname));
  }
  lb_hvco_progname->SetCaption(first + u" - " + DialogMainCaption(*w, command));
}

// Zero means that there is no current contacts row, or nobody to ask for it. The new-person editor
// passes the same zero to the slot readers.
int32_t TSubListFrame::CurrentPerson() {
  TMainWindowServices* w = W();
  const std::optional<int32_t> id = w && w->ListRecordId ? w->ListRecordId(u"quhv_peop_data_recs") : std::nullopt;
  return id.value_or(0);
}

void TSubListFrame::NoAddress() {
  if (TMainWindowServices* w = W())
    w->Hvco_Click(u"[M100020] " + w->TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK, 1);
}

// A true result only says that the site was handed on. Callers need inBrowser as well, since only
// the program's own browser calls for closing the form; with the system's one it stays open. An
// unusable address is reported here, so callers need no message of their own.
bool TSubListFrame::OpenWeb(const std::u16string& site, bool& inBrowser) {
  TMainWindowServices* w = W();
  inBrowser = false;
  const std::optional<std::u16string> target = PersonWebTarget(site);
  if (!w || !target) {
    NoAddress();
    return false;
  }
  // The built-in browser needs both the setting and a connected handler; otherwise the system
  // opens the address.
  if (w->vgb_internet && w->lb_view_inetClick) {
    inBrowser = true;
    w->lb_view_inetClick(*target, u"New");
  } else {
    platform::ShellOpen(*target);
  }
  return true;
}

std::u16string TSubListFrame::Trimmed(const std::u16string& text) {
  return platform::Trim(text);
}

void TSubListFrame::bt_questionClick(platform::TObject*) {
  if (TMainWindowServices* w = W(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
}

void TSubListFrame::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = W();
  if (key == kBookKeyF1 && bt_question->Enabled() && w && w->proc_help)
    w->proc_help(lb_hvco_info->Caption(), u"fm" + platform::IntToStr(FNumber));
}

// ---- The editors ----

TSubListEditor::TSubListEditor(platform::TComponent* owner, std::u16string_view name, int32_t number, bool modify)
    : TSubListFrame(owner, name, number), FModify(modify) {
  using vcl::Make;
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
  // This handler is copied into each edit. It also fires when code sets a text, which is why
  // loading and clearing raise FLoading first.
  const auto changed = [this](platform::TObject* s) { EditChange(s); };
  int32_t tab = 0;
  const auto edit = [&](std::u16string name, int32_t max, platform::TRect r) {
    auto* e = Make<vcl::TEdit>(name, pn_004,
                               {.Bounds = {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top},
                                .MaxLength = max,
                                .Text = u"",
                                .Font = kField,
                                .TabOrder = tab++,
                                .OnChange = changed});
    return e;
  };
  // Slots count from 0 in the arrays but from 1 in the control names, so ed_child[0] is ed_child1.
  for (int32_t k = 0; k < kSubListSlots; ++k) {
    const std::u16string n = platform::IntToStr(k + 1);
    switch (Kind()) {
      case TSubListKind::Children: {
        ed_child[k] = edit(u"ed_child" + n, 100, SlotBounds(0, k, 1));
        const platform::TRect d = SlotBounds(1, k, 1);
        dt[k] = MakePlanDateEditor(u"dt" + n, pn_004, d.Left, d.Top, tab);
        // The date editor gets three tab positions. The first name has 0, its date 1 to 3, and the
        // second name 4.
        tab += 3;
        // The date editor reports changes through its own callback, so the work of EditChange is
        // repeated here.
        dt[k]->Changed = [this] {
          if (FLoading) return;
          FChanged = true;
          lb_hvco_info->SetCaption(KeyText(11));
        };
        break;
      }
      case TSubListKind::Social: {
        ed_netw[k] = edit(u"ed_netw" + n, 100, SlotBounds(0, k, 1));
        // The 31 pixels taken off the edit hold a gap of 4 and a tile 27 wide.
        const platform::TRect webs = SlotBounds(1, k, 1, 31);
        ed_webs[k] = edit(u"ed_webs" + n, 250, webs);
        bt_webs[k] = MakeBookTile((u"bt_webs" + n).c_str(), pn_004,
                                  {webs.Right + 4, webs.Top - 3, webs.Right + 31, webs.Top + 24}, u"...", vcl::trFixed);
        // The slot number is captured by value, as the loop variable is gone by the time of a
        // click.
        bt_webs[k]->OnClick = [this, k](platform::TObject*) { bt_webs_click(k); };
        ed_user[k] = edit(u"ed_user" + n, 100, SlotBounds(2, k, 1));
        break;
      }
      case TSubListKind::Addresses:
        ed_wema[k] = edit(u"ed_wema" + n, 250, SlotBounds(0, k, 2));
        break;
    }
  }
  const int32_t tw = Panel3->Width();
  bt_save = MakeBookTile(u"bt_save", Panel3, {0, 0, tw, 32}, u"Save", vcl::trTranslated);
  bt_save->SetDefault(true);
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  // The second tile carries its meaning in its caption: bt_clearxClick reloads in the modify form
  // and empties in the new one.
  bt_clear = MakeBookTile(u"bt_clear", Panel3, {0, 36, tw, 68}, modify ? u"Reload" : u"Clear", vcl::trTranslated);
  bt_clear->OnClick = [this](platform::TObject* s) { bt_clearxClick(s); };
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
}

void TSubListEditor::FocusFirst() {
  vcl::TEdit* first = Kind() == TSubListKind::Children ? ed_child[0]
                      : Kind() == TSubListKind::Social ? ed_netw[0]
                                                       : ed_wema[0];
  ops::FocusIfShowing(first);
}

// Tag 10 is the text of an untouched form, and tag 11 replaces it at the first change.
void TSubListEditor::Opening() {
  lb_hvco_info->SetCaption(KeyText(10));
}

void TSubListEditor::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  ShowFrame(FModify ? u"mm_peop_deta_mod" : u"mm_peop_deta_new");
  for (pack::TMetroTile* t : bt_webs)
    if (t) t->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  // Loading comes after ShowFrame and before Opening, so the info line ends on the untouched text.
  LoadMasterData();
  FChanged = false;
  Opening();
}

void TSubListEditor::EmptySlots() {
  TMainWindowServices* w = W();
  for (int32_t k = 0; k < kSubListSlots; ++k) {
    // Only one kind's controls exist in a form, so the others are null and skipped. That lets one
    // loop serve all kinds.
    for (vcl::TEdit* e : {ed_child[k], ed_netw[k], ed_webs[k], ed_user[k], ed_wema[k]})
      if (e) e->SetText(u"");
    if (dt[k]) {
      if (w) dt[k]->FillMonths(*w);
      // An empty date slot shows 1 January 1900. Loading leaves a slot without a birth date at
      // this value.
      dt[k]->Show(platform::EncodeDate(1900, 1, 1));
    }
  }
}

void TSubListEditor::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  TBusyState busy(*w);
  // While FLoading is set, filling the fields does not count as a change. The guard lowers it on
  // every way out, an exception included; a flag left up would hide the user's later edits and the
  // close question with them.
  FLoading = true;
  platform::TScopeExit loaded([this] { FLoading = false; });
  EmptySlots();
  // The new form's editors show the pending rows only; the modify form's
  // the pending rows of an earlier save, else the person's.
  const int32_t person = FModify ? CurrentPerson() : 0;
  switch (Kind()) {
    case TSubListKind::Children: {
      const TChildSlots slots = ReadChildSlots(*dm9200, person, TSlotSource::Editor);
      for (int32_t k = 0; k < kSubListSlots; ++k) {
        ed_child[k]->SetText(slots[k].Name);
        if (slots[k].Born != 0) dt[k]->Show(slots[k].Born);
      }
      break;
    }
    case TSubListKind::Social: {
      const TSocialSlots slots = ReadSocialSlots(*dm9200, person, TSlotSource::Editor);
      for (int32_t k = 0; k < kSubListSlots; ++k) {
        ed_netw[k]->SetText(slots[k].Network);
        ed_webs[k]->SetText(slots[k].Site);
        ed_user[k]->SetText(slots[k].User);
      }
      break;
    }
    case TSubListKind::Addresses: {
      // The letter selects e-mail or web rows, so one mode never shows the other's addresses.
      const TAddressSlots slots = ReadAddressSlots(*dm9200, person, Letter(), TSlotSource::Editor);
      for (int32_t k = 0; k < kSubListSlots; ++k) ed_wema[k]->SetText(slots[k]);
      break;
    }
  }
  FChanged = false;
  FocusFirst();
}

void TSubListEditor::EditChange(platform::TObject*) {
  if (FLoading) return;
  FChanged = true;
  lb_hvco_info->SetCaption(KeyText(11));
}

void TSubListEditor::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  // The message number is the form number times 100 plus 1 for save, 2 for clear and 3 for close,
  // so form 1261 asks with 126101. Yes is the preset answer.
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FormNumber() * 100 + 1), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    // The busy flag is lowered at the end of this block, also after an exception and before the
    // form starts to close.
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    switch (Kind()) {
      case TSubListKind::Children: {
        TChildSlots slots{};
        // All slots are handed over, empty ones too, so a slot the user has emptied reaches the
        // save as empty.
        for (int32_t k = 0; k < kSubListSlots; ++k) slots[k] = {.Name = ed_child[k]->Text(), .Born = dt[k]->Date()};
        SaveChildSlots(*dm9200, slots);
        break;
      }
      case TSubListKind::Social: {
        TSocialSlots slots{};
        for (int32_t k = 0; k < kSubListSlots; ++k)
          slots[k] = {.Network = ed_netw[k]->Text(), .Site = ed_webs[k]->Text(), .User = ed_user[k]->Text()};
        SaveSocialSlots(*dm9200, slots);
        break;
      }
      case TSubListKind::Addresses: {
        TAddressSlots slots{};
        for (int32_t k = 0; k < kSubListSlots; ++k) slots[k] = ed_wema[k]->Text();
        SaveAddressSlots(*dm9200, Letter(), slots);
        break;
      }
    }
  }
  // This must come before the modal result, or FormCloseQuery would still ask about changes just
  // saved. If saving throws, the line is not reached and the changes still count as unsaved.
  FChanged = false;
  SetModalResult(vcl::mrOk);
}

void TSubListEditor::bt_clearxClick(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FormNumber() * 100 + 2), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes)
    return;
  if (FModify) {
    // Reload reads the same sources as the first showing, so pending rows of an earlier save come
    // back before the person's stored ones.
    LoadMasterData();
    Opening();
    return;
  }
  {
    TBusyState busy(*w);
    w->vgb_busy = true;
    platform::TScopeExit idle([&] { w->vgb_busy = false; });
    // Emptying the slots fires the change handlers, so they are silenced here as they are during
    // loading.
    FLoading = true;
    platform::TScopeExit loaded([this] { FLoading = false; });
    EmptySlots();
    if (Kind() == TSubListKind::Children) DeletePendingChildren(*dm9200);
    if (Kind() == TSubListKind::Social) DeletePendingSocial(*dm9200);
    // Only the present mode's pending addresses go; clearing the web list keeps the pending e-mail
    // ones.
    if (Kind() == TSubListKind::Addresses) DeletePendingAddresses(*dm9200, Letter());
  }
  FChanged = false;
  Opening();
  FocusFirst();
}

void TSubListEditor::bt_closexClick(platform::TObject*) {
  // Cancel does not skip the question: with unsaved changes FormCloseQuery still asks.
  SetModalResult(vcl::mrCancel);
}

void TSubListEditor::bt_webs_click(int32_t slot) {
  TMainWindowServices* w = W();
  if (!w) return;
  TBusyState busy(*w);
  // The form is given up only when the program's own browser shows the page. Unsaved changes then
  // still raise the close question, and answering no keeps the editor open.
  bool inBrowser = false;
  // The unsaved text counts.
  if (OpenWeb(ed_webs[slot]->Text(), inBrowser) && inBrowser) SetModalResult(vcl::mrCancel);
}

void TSubListEditor::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = W();
  // Closing is allowed unless there are changes and the user declines to drop them. Without a main
  // window nobody can be asked, so the form closes.
  canClose = true;
  if (!FChanged || !w) return;
  if (w->Hvco_Click(DialogMessage(*w, FormNumber(), FormNumber() * 100 + 3), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) != vcl::mrYes) {
    canClose = false;
    // After a no the focus returns to the first slot rather than staying on the tile.
    FocusFirst();
  }
}

// ---- The views ----

TSubListView::TSubListView(platform::TComponent* owner, std::u16string_view name, int32_t number, bool ofView)
    : TSubListFrame(owner, name, number), FOfView(ofView) {
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  // Nothing can be edited here, so closing needs no question.
  OnCloseQuery = [](platform::TObject*, bool& canClose) { canClose = true; };
  const auto value = [this](std::u16string name, platform::TRect r) { return MakeBookValue(name.c_str(), pn_004, r); };
  for (int32_t k = 0; k < kSubListSlots; ++k) {
    const std::u16string n = platform::IntToStr(k + 1);
    switch (Kind()) {
      case TSubListKind::Children:
        pn_child[k] = value(u"pn_child" + n, SlotBounds(0, k, 1));
        pn_birthdate[k] = value(u"pn_birthdate" + n, SlotBounds(1, k, 2));
        break;
      case TSubListKind::Social: {
        pn_netw[k] = value(u"pn_netw" + n, SlotBounds(0, k, 1));
        const platform::TRect webs = SlotBounds(1, k, 1, 31);
        pn_webs[k] = value(u"pn_webs" + n, webs);
        bt_webs[k] = MakeBookTile((u"bt_webs" + n).c_str(), pn_004,
                                  {webs.Right + 4, webs.Top - 3, webs.Right + 31, webs.Top + 24}, u"...", vcl::trFixed);
        bt_webs[k]->OnClick = [this, k](platform::TObject*) { bt_webs_click(k); };
        pn_user[k] = value(u"pn_user" + n, SlotBounds(2, k, 1));
        break;
      }
      case TSubListKind::Addresses: {
        // Address tiles exist only in the list opened from the person view. Elsewhere the panel
        // takes the whole width and the tile pointers stay null, which the loops in FormShow and
        // LoadMasterData test for.
        const bool tiles = FOfView;
        const platform::TRect r = SlotBounds(0, k, 2, tiles ? 31 : 0);
        pn_wema[k] = value(u"pn_wema" + n, r);
        if (tiles) {
          bt_peop_wema[k] = MakeBookTile((u"bt_peop_wema" + n).c_str(), pn_004,
                                         {r.Right + 4, r.Top - 3, r.Right + 31, r.Top + 24}, u"...", vcl::trFixed);
          bt_peop_wema[k]->OnClick = [this, k](platform::TObject*) { bt_peop_wema_click(k); };
        }
        break;
      }
    }
  }
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
}

void TSubListView::FormShow(platform::TObject*) {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  ShowFrame(FOfView ? u"mm_peop_deta_view" : u"mm_peop_deta_del");
  for (pack::TMetroTile* t : bt_webs)
    if (t) t->SetHint(DialogMainHint(*w, u"mm_docs_deta_webs"));
  for (pack::TMetroTile* t : bt_peop_wema)
    if (t) t->SetHint(DialogMainHint(*w, vgi_wema_mode == 1 ? u"bts_peop_webs" : u"bts_peop_mail"));
  // The mode is already in place here, so loading takes the addresses that match the heading and
  // the hints.
  LoadMasterData();
  lb_hvco_info->SetCaption(KeyText(10));
}

void TSubListView::LoadMasterData() {
  TMainWindowServices* w = W();
  if (!w || !dm9200) return;
  TBusyState busy(*w);
  const int32_t person = CurrentPerson();
  switch (Kind()) {
    case TSubListKind::Children: {
      // The person's own children only: a pending child is no anniversary yet.
      const TChildSlots slots = ReadChildSlots(*dm9200, person, TSlotSource::StoredOnly);
      for (int32_t k = 0; k < kSubListSlots; ++k) {
        pn_child[k]->SetCaption(PersonShownText(platform::Trim(slots[k].Name)));
        pn_birthdate[k]->SetCaption(ShownDate(*w, slots[k].Born));
      }
      break;
    }
    case TSubListKind::Social: {
      // The records are kept in a member because the captions are changed for display and could
      // not be opened as addresses.
      FSocial = ReadSocialSlots(*dm9200, person, TSlotSource::StoredAndPending);
      for (int32_t k = 0; k < kSubListSlots; ++k) {
        pn_netw[k]->SetCaption(PersonShownText(platform::Trim(FSocial[k].Network)));
        pn_webs[k]->SetCaption(PersonShownText(platform::Trim(FSocial[k].Site)));
        pn_user[k]->SetCaption(PersonShownText(platform::Trim(FSocial[k].User)));
      }
      break;
    }
    case TSubListKind::Addresses: {
      FAddresses = ReadAddressSlots(*dm9200, person, AddressType(vgi_wema_mode), TSlotSource::StoredAndPending);
      for (int32_t k = 0; k < kSubListSlots; ++k) {
        const std::u16string shown = platform::Trim(FAddresses[k]);
        pn_wema[k]->SetCaption(PersonShownText(shown));
        // A tile is enabled only when its slot holds more than blanks, so an empty slot cannot be
        // clicked.
        if (bt_peop_wema[k]) bt_peop_wema[k]->SetEnabled(!shown.empty());
      }
      break;
    }
  }
}

void TSubListView::bt_closexClick(platform::TObject*) {
  Close();
}

void TSubListView::bt_webs_click(int32_t slot) {
  TMainWindowServices* w = W();
  if (!w) return;
  TBusyState busy(*w);
  bool inBrowser = false;
  // Only this list closes: the person's view stays open above the browser.
  if (OpenWeb(platform::Trim(FSocial[slot].Site), inBrowser) && inBrowser) Close();
}

void TSubListView::bt_peop_wema_click(int32_t slot) {
  TMainWindowServices* w = W();
  if (!w) return;
  TBusyState busy(*w);
  // Mode 0 goes to the mail program and leaves both forms open; the rest of the method is for web
  // addresses.
  if (vgi_wema_mode == 0) {
    platform::ShellOpen(PersonMailTarget(FAddresses[slot], w->TextByKey(u"lb_whoami", 1000, 10)));
    return;
  }
  std::u16string site = platform::Trim(platform::ReplaceAll(FAddresses[slot], u"&", u""));
  site = platform::ReplaceAll(site, u"  ", u"");
  bool inBrowser = false;
  // With no usable address OpenWeb has already told the user, and with the system's browser
  // nothing covers the main window, so in both cases the forms stay.
  if (!OpenWeb(site, inBrowser) || !inBrowser) return;
  // The browser shows on the main window: the list and the view both go.
  Close();
  // The list closes before the view below it, and the view is closed only if it is found and on
  // screen.
  if (vcl::TForm* view = w->FindForm(u"fm1290"); view && view->Visible()) view->Close();
}

}  // namespace dovra
