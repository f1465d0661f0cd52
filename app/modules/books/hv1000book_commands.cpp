/*
 * Runs the panel's commands, from a new record to the export, mostly by opening the window's modal
 * forms. Apart from the report, a command goes through PrepareCommand, which brings up the panel
 * and its list page, or refuses while a page change is under way. ShowRecordForm then opens the
 * record forms, while import and sync carry a shorter form of the same steps. vgs_action and
 * vgi_menu_command are set on the shared window before a form opens, because ShowModal does not
 * return until it closes.
 */
#include "app/modules/books/hv1000book.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/vcl/Forms.h"

namespace dovra {

// ---- The frame of every command ----

bool TBookPanel::PrepareCommand() {
  if (FWindow.vgb_page_changing) return false;
  if (!pn_book->Visible()) lb_view_bookClick(nullptr);
  // Index 0 is the list page. The handler is called by hand after the index is set, so the switch
  // is followed up here as it is after a user's change.
  if (pc_book->ActivePageIndex() != 0) {
    pc_book->SetActivePageIndex(0);
    pc_bookChange(nullptr);
  }
  return true;
}

// Returns the form's modal result, or -1 when the form is not found or is already showing; the VCL
// raises an error when a visible form is shown modally.
int32_t TBookPanel::ShowRecordForm(std::u16string_view name, int32_t width) {
  vcl::TForm* form = FWindow.FindForm(name);
  int32_t result = -1;
  if (form && !form->Visible()) {
    form->SetCaption(FWindow.vgs_progname);
    form->SetWidth(width);
    FWindow.SetDovraMetroFormPos(form);
    // An earlier picture is dropped before the form shows, so it cannot appear beside another
    // record.
    if (auto* image = dynamic_cast<vcl::TImage*>(form->FindComponent(u"im_image"))) image->Picture().Assign(nullptr);
    result = form->ShowModal();
  }
  // After fm1190 a hidden main window stays hidden; the other record forms bring it back.
  if (name != u"fm1190" && !FWindow.Visible()) FWindow.Show();
  FocusList();
  return result;
}

// The width is 815 when the record's history row has its image flag set and the cover file exists.
// A closed or empty list, a missing ID or Reference field or an unknown record gives 620 instead
// of an error.
int32_t TBookPanel::RecordFormWidth() {
  dve::TDVEQuery& list = *FData.quhv_book_data_recs;
  if (!list.Active() || list.IsEmpty()) return 620;
  platform::TField* id = list.FindField(u"ID");
  platform::TField* reference = list.FindField(u"Reference");
  if (!id || !reference) return 620;
  dve::TDVETable& hist = *FData.tbhv_book_hist;
  // The table is opened on demand and left open, and Locate moves its current row.
  if (!hist.Active()) hist.Open();
  if (!hist.Locate(u"hv_book_hist_id", platform::Variant(id->AsInteger()), {})) return 620;
  if (!hist.FieldByName(u"hv_book_hist_image_yn")->AsBoolean()) return 620;
  const std::u16string cover = RecordPictureFile(FWindow.vgs_dir_images, FWindow.vgs_bookmode, reference->AsString());
  return FWindow.cfs_file_exist(cover) ? 815 : 620;
}

// ---- New, copy, modify, delete, view, lend ----

void TBookPanel::lb_book_data_recnewClick(TObject*) {
  if (!PrepareCommand()) return;
  // New and copy share fm1110 and differ here just in this word.
  FWindow.vgs_action = u"booknew";
  ShowRecordForm(u"fm1110", 620);
}

void TBookPanel::bts_book_copyClick(TObject*) {
  if (!PrepareCommand()) return;
  FWindow.vgs_action = u"bookcopy";
  ShowRecordForm(u"fm1110", 620);
}

void TBookPanel::lb_book_data_recmodClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1120", RecordFormWidth());
}

void TBookPanel::lb_book_data_recdelClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1150", RecordFormWidth());
}

void TBookPanel::lb_book_data_recviewClick(TObject*) {
  if (!PrepareCommand()) return;
  if (vcl::TForm* view = FWindow.FindForm(u"fm1190")) {
    const std::pair<const char16_t*, const char16_t*> labels[] = {{u"lb_book_recnew", u"lb_book_data_recnew"},
                                                                  {u"lb_book_recmod", u"lb_book_data_recmod"},
                                                                  {u"lb_book_recdel", u"lb_book_data_recdel"},
                                                                  {u"lb_book_report", u"lb_book_data_report"},
                                                                  {u"lb_book_reclend", u"lb_book_data_reclend"}};
    for (const auto& [to, from] : labels) {
      ops::SetCaption(view->FindComponent(to), Caption(from));
      ops::SetHint(view->FindComponent(to), ops::Hint(Named(from)));
    }
    // Gathered as first, prev, next, last; the button names below must keep that order, since
    // hints[0] goes to bt_nav_leftmax and hints[3] to bt_nav_rightmax.
    std::vector<std::u16string> hints;
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"}) hints.push_back(ops::Hint(Named(MenuItem(e))));
    if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(view->FindComponent(u"nv_book_view"))) {
      nav->Hints().Clear();
      for (const std::u16string& h : hints) nav->Hints().Add(h);
    }
    const char16_t* buttons[] = {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
    for (size_t i = 0; i < hints.size(); ++i) ops::SetHint(view->FindComponent(buttons[i]), hints[i]);
  }
  ShowRecordForm(u"fm1190", RecordFormWidth());
}

void TBookPanel::lb_book_data_reclendClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1180", 620);
}

// ---- Import, sync, report, export ----

void TBookPanel::lb_book_data_recimportClick(TObject*) {
  if (!PrepareCommand()) return;
  vcl::TForm* form = FWindow.FindForm(u"fm1115");
  if (form && !form->Visible()) {
    form->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(form);
    auto* from = dynamic_cast<vcl::TImage*>(form->FindComponent(u"im_import"));
    auto* to = dynamic_cast<vcl::TImage*>(form->FindComponent(u"imt_show"));
    if (from && to) to->Picture().Assign(from->Picture().Graphic());
    form->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TBookPanel::bt_book_epub_importClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  // Set after the guard, so a click ignored during a page change leaves the earlier number in
  // place.
  FWindow.vgi_menu_command = 4011102;
  lb_book_data_recimportClick(nullptr);
}

void TBookPanel::lb_book_syncClick(TObject*) {
  if (!PrepareCommand()) return;
  vcl::TForm* form = FWindow.FindForm(u"fm2001");
  if (form && !form->Visible()) {
    form->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(form);
    form->ShowModal();
  }
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TBookPanel::lb_book_data_reportClick(TObject*) {
  // Until the report chooser stands behind it, the report does nothing
  // (its tiles stay off).
  if (FWindow.vgb_page_changing || !FWindow.FindForm(u"fm8100")) return;
  // The page stays as it is, unlike in PrepareCommand; the label page's report tile runs this
  // handler too.
  if (!pn_book->Visible()) lb_view_bookClick(nullptr);
  FWindow.RunSlot(u"proc_book_report");
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

void TBookPanel::lb_book_data_exportClick(TObject*) {
  // The slot is tested first, so that without it the panel is neither shown nor switched.
  if (!FWindow.HasSlot(u"proc_export_views") || !PrepareCommand()) return;
  FWindow.RunSlot(u"proc_export_views");
}

}  // namespace dovra
