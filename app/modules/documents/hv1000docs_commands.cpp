/*
 * Runs the panel's commands on the list's current record and on files dropped on the window.
 * Commands that open a record form pass PrepareCommand first, which brings the list page to the
 * front, and then ShowRecordForm, which runs the form's settings and shows it modally. Commands on
 * the document itself take SelectedId, read the record afresh through DocsLoad and hand a mail,
 * web or file target to OpenTarget. Those are for documents and return at once in password mode.
 * New, copy and a drop share fm1310, told apart by vgs_action, which is set before the form opens.
 */
#include "app/modules/documents/DocsCalendarFile.h"
#include "app/modules/documents/DocsSave.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/modules/documents/hv1310.h"
#include "app/modules/documents/hv1320.h"
#include "app/modules/documents/hv1350.h"
#include "app/modules/documents/hv1390.h"
#include "app/modules/people/PeopleAddresses.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// Drops ampersands, trims, then erases one blank of the first double blank until none is left;
// each pass shortens the text, so the loop ends. " a & b " loses the sign, is trimmed to "a  b"
// and comes back as "a b".
std::u16string Cleaned(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s)
    if (c != u'&') out += c;
  out = platform::Trim(out);
  for (size_t at; (at = out.find(u"  ")) != std::u16string::npos;) out.erase(at, 1);
  return out;
}

}  // namespace

// ---- The frame of every command ----

bool TDocsPanel::PrepareCommand() {
  if (FWindow.vgb_page_changing) return false;
  if (!pn_docs->Visible()) lb_view_docsClick(nullptr);
  // pc_docsChange is called by hand after the index is set, so that it finds the list page already
  // active.
  if (pc_docs->ActivePageIndex() != 0) {
    pc_docs->SetActivePageIndex(0);
    pc_docsChange(nullptr);
  }
  return true;
}

// A form that is missing or already showing is left alone and gives -1, so a command cannot show
// the same form modally twice. The settings run after the caption is set and before the form is
// placed and shown. The window and the list's focus are restored in either case.
int32_t TDocsPanel::ShowRecordForm(std::u16string_view name, const std::function<void(vcl::TForm&)>& settings) {
  vcl::TForm* form = FWindow.FindForm(name);
  int32_t result = -1;
  if (form && !form->Visible()) {
    form->SetCaption(FWindow.vgs_progname);
    if (settings) settings(*form);
    FWindow.SetDovraMetroFormPos(form);
    result = form->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
  return result;
}

// ---- New, copy, modify, delete, view ----

void TDocsPanel::lb_docs_data_recnewClick(TObject*) {
  if (!PrepareCommand()) return;
  FWindow.vgs_action = u"docsnew";
  ShowRecordForm(u"fm1310", [](vcl::TForm& f) {
    if (auto* form = dynamic_cast<Tfm1310*>(&f)) form->docspass_settings(nullptr);
  });
}

// Differs from the new command in vgs_action alone: the form and its settings call are the same,
// so the action must be set before ShowRecordForm.
void TDocsPanel::bts_docs_copyClick(TObject*) {
  if (!PrepareCommand()) return;
  FWindow.vgs_action = u"docscopy";
  ShowRecordForm(u"fm1310", [](vcl::TForm& f) {
    if (auto* form = dynamic_cast<Tfm1310*>(&f)) form->docspass_settings(nullptr);
  });
}

void TDocsPanel::lb_docs_data_recmodClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1320", [](vcl::TForm& f) {
    if (auto* form = dynamic_cast<Tfm1320*>(&f)) form->docspass_settings(nullptr);
  });
}

void TDocsPanel::lb_docs_data_recdelClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1350", [](vcl::TForm& f) {
    if (auto* form = dynamic_cast<Tfm1350*>(&f)) form->docspass_settings(nullptr);
  });
}

void TDocsPanel::lb_docs_data_recviewClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1390", [this](vcl::TForm& f) {
    // In each pair the viewer's label comes first and the panel's label, the source of its caption
    // and hint, second.
    const std::pair<const char16_t*, const char16_t*> labels[] = {
        {u"lb_docs_recnew", u"lb_docs_data_recnew"}, {u"lb_docs_recmod", u"lb_docs_data_recmod"},
        {u"lb_docs_recdel", u"lb_docs_data_recdel"}, {u"lb_docs_report", u"lb_docs_data_report"},
        {u"lb_docs_mail", u"lb_docs_data_mail"},     {u"lb_docs_webs", u"lb_docs_data_webs"}};
    for (const auto& [to, from] : labels) {
      ops::SetCaption(f.FindComponent(to), Caption(from));
      ops::SetHint(f.FindComponent(to), ops::Hint(Named(from)));
    }
    const std::u16string noun = Caption(u"lb_view_pass_LM");
    // The two arrays run in step: "first" belongs to bt_nav_leftmax, "last" to bt_nav_rightmax.
    // Reordering one without the other puts the wrong hints on the buttons.
    const char16_t* steps[] = {u"first", u"prev", u"next", u"last"};
    const char16_t* buttons[] = {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
    for (size_t i = 0; i < 4; ++i)
      ops::SetHint(f.FindComponent(buttons[i]),
                   Passwords() ? ops::Hint(Named(u"mm_bank_maint_" + std::u16string(steps[i]))) + u": " + noun
                               : ops::Hint(Named(u"mm_docs_deta_" + std::u16string(steps[i]))));
    if (auto* form = dynamic_cast<Tfm1390*>(&f)) form->docspass_settings(nullptr);
  });
}

// ---- Export, report ----

void TDocsPanel::lb_docs_data_exportClick(TObject*) {
  // The views' export writer comes with its own issue: until then the
  // export does nothing (its tiles stay off).
  if (!FWindow.HasSlot(u"proc_export_views") || !PrepareCommand()) return;
  // The slot is tested ahead of PrepareCommand, so without a writer the panel is neither opened
  // nor turned to its list page.
  FWindow.RunSlot(u"proc_export_views");
}

// Does not use PrepareCommand: a hidden panel is opened, but an open one stays on the page it
// shows. The closing steps are those of ShowRecordForm, as the slot brings no form through it.
void TDocsPanel::lb_docs_data_reportClick(TObject*) {
  if (FWindow.vgb_page_changing || !FWindow.HasSlot(u"proc_docs_report")) return;
  if (!pn_docs->Visible()) lb_view_docsClick(nullptr);
  FWindow.RunSlot(u"proc_docs_report");
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

// ---- Mail, web, file ----

void TDocsPanel::lb_docs_data_mailClick(TObject*) {
  if (FWindow.vgb_page_changing || Passwords()) return;
  const std::optional<int32_t> id = SelectedId();
  if (!id) return;
  const std::optional<TDocsRecord> record = DocsLoad(FData, *id, Mode());
  if (!record) return;
  TBusyState busy(FWindow);
  if (OpenTarget) OpenTarget(PersonMailTarget(Cleaned(record->Entry.Email), FWindow.TextByKey(u"lb_whoami", 1000, 10)));
}

void TDocsPanel::lb_docs_data_websClick(TObject*) {
  if (FWindow.vgb_page_changing || Passwords()) return;
  const std::optional<int32_t> id = SelectedId();
  if (!id) return;
  const std::optional<TDocsRecord> record = DocsLoad(FData, *id, Mode());
  if (!record) return;
  const std::optional<std::u16string> target = PersonWebTarget(Cleaned(record->Entry.Website));
  // An address that yields no web target ends in a message, before the busy state begins.
  if (!target) {
    FWindow.Hvco_Click(u"[M100020] " + FWindow.TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation,
                       vcl::mbOK, vcl::mrOk);
    return;
  }
  TBusyState busy(FWindow);
  if (OpenTarget) OpenTarget(*target);
}

void TDocsPanel::bts_docs_fileClick(TObject*) {
  const std::optional<int32_t> id = SelectedId();
  if (!id || Passwords()) return;
  const std::optional<TDocsRecord> record = DocsLoad(FData, *id, Mode());
  if (!record) return;
  // Trimmed only, not put through Cleaned: ampersands and double blanks are legal in file names,
  // and "a & b.txt" would turn into "a b.txt", another file.
  const std::u16string path = platform::Trim(record->Entry.DocFile);
  // Only an existing local file, never a program: ShellOpen refuses those.
  if (path.empty() || !FWindow.my_widefile_exist(path)) return;
  TBusyState busy(FWindow);
  FWindow.vgb_hint_hold = true;
  // Runs on every way out, an exception included: the hold is released first, then the busy hint
  // is emptied. As it is declared after the busy state, it runs before that one ends.
  const platform::TScopeExit done([this] {
    FWindow.vgb_hint_hold = false;
    FWindow.show_metro_hint(u"busy", u"");
  });
  FWindow.show_metro_hint(u"busy", Caption(u"lb_loaddata"));
  if (OpenTarget) OpenTarget(path);
}

// ---- Calendar file, to password ----

void TDocsPanel::lb_docs_data_vcalClick(TObject*) {
  if (FWindow.vgb_page_changing || Passwords()) return;
  const std::optional<int32_t> id = SelectedId();
  if (!id) return;
  const std::optional<TDocsRecord> record = DocsLoad(FData, *id, Mode());
  // A document without an alert has nothing to put in a calendar, so no file is written.
  if (!record || !record->Entry.Alert) return;
  TBusyState busy(FWindow);
  DocsWriteCalendarFiles(FWindow, *record, [this](const std::u16string& path) {
    if (OpenTarget) OpenTarget(path);
  });
}

void TDocsPanel::bts_docs_to_passClick(TObject*) {
  if (FWindow.vgb_page_changing || Passwords()) return;
  const std::optional<int32_t> id = SelectedId();
  // fm1310 is not shown here; its Docs_To_Pass does the work. Form and selection are both checked
  // before the question, so the user is not asked to confirm something that cannot run.
  auto* add = dynamic_cast<Tfm1310*>(FWindow.FindForm(u"fm1310"));
  if (!id || !add) return;
  const auto text = [this](int32_t tag) {
    return u"[M" + platform::IntToStr(tag) + u"] " + FWindow.TextByKey(u"lb_msg1", 1000, tag);
  };
  if (FWindow.Hvco_Click(text(100039), vcl::mtConfirmation, vcl::mbYesNo, 99999) != vcl::mrYes) return;
  // One result picks both the text and the icon of the closing message: 100038 as information on
  // success, 100037 as an error otherwise.
  const bool turned = add->Docs_To_Pass(*id);
  FWindow.Hvco_Click(text(turned ? 100038 : 100037), turned ? vcl::mtInformation : vcl::mtError, vcl::mbOK, 99999);
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TDocsPanel::bts_docs_helpClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  FWindow.mm_help_helpClick(&FWindow);
}

void TDocsPanel::mm_docs_deta_show_pageClick(TObject*) {
  if (!pn_docs->Visible()) lb_view_docsClick(nullptr);
  if (pc_docs->ActivePageIndex() != 0) {
    pc_docs->SetActivePageIndex(0);
    pc_docsChange(nullptr);
  }
}

// ---- Dropped files ----

void TDocsPanel::DropFiles(const std::vector<std::u16string>& paths, bool windowActive) {
  if (const std::optional<std::u16string> file = docs::DroppedFile(paths, windowActive)) ShowDroppedDocument(*file);
}

void TDocsPanel::ShowDroppedDocument(const std::u16string& vps_file) {
  // Cleared first, so the list holds just the latest drop. It is filled even when the checks below
  // keep the form from opening.
  lbx_dragdrop->Items().Clear();
  lbx_dragdrop->Items().Add(vps_file);
  if (!pn_docs->Visible() || Passwords() || FWindow.vgb_page_changing) return;
  auto* add = dynamic_cast<Tfm1310*>(FWindow.FindForm(u"fm1310"));
  if (!add || add->Visible()) return;
  FWindow.vgs_action = u"docsnew";
  // The form fills itself afresh as it shows: the file comes after.
  const platform::TNotifyEvent shown = add->OnShow;
  // The form's own handler runs first and the file is set after it, since the other order would
  // let the form's filling wipe it. Handler and path are captured by value.
  add->OnShow = [add, shown, vps_file](TObject* s) {
    if (shown) shown(s);
    add->SetDocFile(vps_file);
  };
  // Puts the form's own handler back once the modal call below has returned or thrown. Without it
  // a later new document would open with this file, and each drop would wrap the handler once
  // more.
  const platform::TScopeExit restore([add, shown] { add->OnShow = shown; });
  ShowRecordForm(u"fm1310", [](vcl::TForm& f) {
    if (auto* form = dynamic_cast<Tfm1310*>(&f)) form->docspass_settings(nullptr);
  });
}

}  // namespace dovra
