/*
 * Turns clicks on the panel into modal forms, slot runs, and web, weather or map calls. The record
 * commands pass through PrepareCommand, and most of them then open their form with ShowRecordForm,
 * which ends in AfterCommand. The supplier handlers skip that frame, test only the page-changing
 * flag and, where they need an address, read it through Supplier. Item and supplier fields come
 * from shared tables that the lookups reposition, so each read depends on the Locate before it.
 * What a form is to do or show travels in fields of the window, such as vgs_action and
 * vgs_map_data, set before the form opens.
 */
#include "app/modules/collections/hv1000comp.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/WebPages.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/Forms.h"

namespace dovra {

namespace {

// The record forms' own layout for the collection, set by the forms when
// they are made (unset: the form opens as it stands).
void ScreenSettings(Tfm1000& w, vcl::TForm& form) {
  // The slot name is built from the form's name: fm1810 looks up Tfm1810.screen_settings.
  if (const auto& settings = w.Slot(u"T" + form.Name() + u".screen_settings")) settings(&form);
}

// A missing field and a null one both read as empty text, so a caller cannot tell them from a
// stored empty value.
std::u16string FieldText(platform::TDataSet& d, std::u16string_view name) {
  platform::TField* f = d.FindField(name);
  return f && !f->IsNull() ? f->AsString() : std::u16string();
}

}  // namespace

// ---- The frame of every command ----

bool TCompPanel::PrepareCommand() {
  if (FWindow.vgb_page_changing) return false;
  // A hidden panel is opened by running the click slot of the collection in vgs_compmode, the same
  // way a user would choose it.
  if (!pn_comp->Visible()) FWindow.RunSlot(CompCollection(FWindow.vgs_compmode).Click);
  return true;
}

void TCompPanel::AfterCommand() {
  // The window must show before the focus moves, because a control in a hidden window cannot take
  // it.
  if (!FWindow.Visible()) FWindow.Show();
  FocusList();
}

int32_t TCompPanel::ShowRecordForm(std::u16string_view name, int32_t width) {
  vcl::TForm* form = FWindow.FindForm(name);
  int32_t result = -1;
  if (form) {
    form->SetWidth(width);
    // Empties the picture left from an earlier showing, so that the form does not open with
    // another item's image.
    if (auto* image = dynamic_cast<vcl::TImage*>(form->FindComponent(u"im_image"))) image->Picture().Assign(nullptr);
    // The VCL refuses ShowModal on a visible form. One that is already open only gets the width
    // and the emptied picture, and the result stays -1, as it does for a form that does not exist.
    if (!form->Visible()) {
      form->SetCaption(FWindow.vgs_progname);
      ScreenSettings(FWindow, *form);
      FWindow.SetDovraMetroFormPos(form);
      result = form->ShowModal();
    }
  }
  AfterCommand();
  return result;
}

int32_t TCompPanel::RecordFormWidth() {
  const int32_t id = CurrentId();
  if (!id) return CompItemFormWidth(false);
  dve::TDVETable& hist = *FData.tbhv_comp_hist;
  if (!hist.Active()) hist.Open();
  // Locate moves the history table to the item's row; the picture flag is read only when that
  // succeeded, otherwise it would belong to some other row.
  if (!hist.Locate(u"hv_comp_hist_id", platform::Variant(id), {}) ||
      !hist.FieldByName(u"hv_comp_hist_image_yn")->AsBoolean())
    return CompItemFormWidth(false);
  // The flag alone is not enough: the file, named from the collection and the list row's
  // reference, must also exist. A flagged item without its file gets the narrow form.
  const std::u16string file = RecordPictureFile(FWindow.vgs_dir_images, FWindow.vgs_compmode,
                                                FieldText(*FData.quhv_comp_data_recs, u"reference"));
  return CompItemFormWidth(FWindow.cfs_file_exist(file));
}

// ---- New, copy, view, modify, delete ----

void TCompPanel::lb_comp_data_recnewClick(TObject*) {
  if (!PrepareCommand()) return;
  // New and copy open the same form at the same width; only vgs_action tells them apart, so it is
  // set before the form shows.
  FWindow.vgs_action = u"compnew";
  ShowRecordForm(u"fm1810", 620);
}

void TCompPanel::bts_comp_copyxClick(TObject*) {
  if (!PrepareCommand()) return;
  FWindow.vgs_action = u"compcopy";
  ShowRecordForm(u"fm1810", 620);
}

void TCompPanel::lb_comp_data_recviewClick(TObject*) {
  if (!PrepareCommand()) return;
  if (vcl::TForm* view = FWindow.FindForm(u"fm1890")) {
    for (const auto& [tile, label] :
         {std::pair{u"bts_comp_new", u"lb_comp_data_recnew"}, std::pair{u"bts_comp_mod", u"lb_comp_data_recmod"},
          std::pair{u"bts_comp_del", u"lb_comp_data_recdel"}, std::pair{u"bts_comp_report", u"lb_comp_data_report"}})
      ops::SetHint(view->FindComponent(tile), Hint(label));
    // The fourth collection's navigator takes the bank's hints, its tiles
    // the computers', each with the addition.
    const bool free = FWindow.vgs_compmode == u"free";
    const std::u16string addition = Caption(u"lb_free_data_addition");
    const std::u16string menu = free ? u"mm_comp_deta" : std::u16string(CompCollection(FWindow.vgs_compmode).Menu);
    std::vector<std::u16string> navigator, tiles;
    for (const char16_t* e : {u"first", u"prev", u"next", u"last"}) {
      // For "free" the first tile reads mm_comp_deta_first and the navigator's first button
      // mm_bank_maint_first. In the other collections both take the text under the collection's
      // own Menu.
      const std::u16string own = Hint(menu + u"_" + e);
      navigator.push_back(free ? FreeHint(Hint(u"mm_bank_maint_" + std::u16string(e)), addition) : own);
      tiles.push_back(free ? FreeHint(own, addition) : own);
    }
    if (auto* nav = dynamic_cast<vcl::TDBNavigator*>(view->FindComponent(u"nv_comp_view"))) {
      // Clearing keeps a second opening from appending four more hints. The navigator matches
      // hints to buttons by position, so the order first, prev, next, last must hold.
      nav->Hints().Clear();
      for (const std::u16string& h : navigator) nav->Hints().Add(h);
    }
    // Paired with tiles by index, so this order has to stay that of the loop above.
    const char16_t* buttons[] = {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
    for (size_t i = 0; i < tiles.size(); ++i) ops::SetHint(view->FindComponent(buttons[i]), tiles[i]);
  }
  ShowRecordForm(u"fm1890", RecordFormWidth());
}

void TCompPanel::lb_comp_data_recmodClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1820", RecordFormWidth());
}

void TCompPanel::lb_comp_data_recdelClick(TObject*) {
  if (!PrepareCommand()) return;
  if (vcl::TForm* form = FWindow.FindForm(u"fm1850")) {
    struct TCopy {
      const char16_t *Target, *SourceForm;
      int32_t Number;
      const char16_t* Source;
    };
    // The delete form borrows its captions from other forms. Number is the text key's form number,
    // used when the source component is not found; lb_compfile is the one target whose source has
    // another name, lb_docfile.
    static constexpr TCopy kCopies[] = {
        {u"lb_desc", u"fm1410", 1410, u"lb_desc"},       {u"pn_action", u"fm1410", 1410, u"pn_action"},
        {u"lb_owner", u"fm1410", 1410, u"lb_owner"},     {u"lb_info", u"fm1410", 1410, u"lb_info"},
        {u"lb_type", u"fm1410", 1410, u"lb_type"},       {u"lb_ref", u"fm1320", 1320, u"lb_ref"},
        {u"lb_regdate", u"fm1320", 1320, u"lb_regdate"}, {u"lb_compfile", u"fm1310", 1310, u"lb_docfile"},
        {u"lb_catg", u"fm1310", 1310, u"lb_catg"},       {u"bt_delete", u"fm1350", 1350, u"bt_delete"},
        {u"bt_close", u"fm1410", 1410, u"bt_close"}};
    for (const TCopy& c : kCopies) {
      platform::TComponent* target = form->FindComponent(c.Target);
      if (!target) continue;
      platform::TComponent* source = FWindow.NamedOn(c.SourceForm, c.Source);
      ops::SetCaption(target, source ? ops::Caption(source) : FWindow.TextByKey(c.Source, c.Number, 0));
    }
  }
  ShowRecordForm(u"fm1850", RecordFormWidth());
}

// ---- Report, export, import, movement, history ----

void TCompPanel::lb_comp_data_reportClick(TObject*) {
  // Until the report chooser stands behind it, the report does nothing
  // (its tiles stay off).
  vcl::TForm* chooser = FWindow.FindForm(u"fm8800");
  if (!chooser || !PrepareCommand()) return;
  // Runs before the prefill below, so that it cannot undo the filter text put into the chooser.
  FWindow.RunSlot(u"Tfm8800.proc_clean_filter_fields");
  const int32_t position = Position();
  // Indexed by Position(): with a filter chosen, position 2 puts the filter's text into ed_year.
  // Entry 0 is a placeholder that the range test keeps out of use.
  static constexpr const char16_t* kEdits[] = {u"", u"ed_catg", u"ed_year", u"ed_owner"};
  const bool prefilled = cx_comp_data_filter->ItemIndex() > 0 && position >= 1 && position <= 3;
  if (prefilled) ops::SetCaption(chooser->FindComponent(kEdits[position]), cx_comp_data_filter->Text());
  // Written on every run, so a report without a filter also resets the flag of the one before.
  FWindow.vgb_report_prefilled = prefilled;
  if (!chooser->Visible()) {
    chooser->SetCaption(FWindow.vgs_progname);
    FWindow.SetDovraMetroFormPos(chooser);
    chooser->ShowModal();
  }
  AfterCommand();
}

void TCompPanel::lb_comp_data_exportClick(TObject*) {
  if (!FWindow.HasSlot(u"proc_export_views") || !PrepareCommand()) return;
  FWindow.RunSlot(u"proc_export_views");
}

void TCompPanel::bts_comp_importClick(TObject*) {
  if (!PrepareCommand()) return;
  // The form keeps its own width. The 620 is reached only when the form does not exist, and then
  // ShowRecordForm ignores it.
  ShowRecordForm(u"fm1815", FWindow.FindForm(u"fm1815") ? FWindow.FindForm(u"fm1815")->Width() : 620);
}

void TCompPanel::bts_comp_moveClick(TObject*) {
  if (!PrepareCommand()) return;
  ShowRecordForm(u"fm1825", FWindow.FindForm(u"fm1825") ? FWindow.FindForm(u"fm1825")->Width() : 620);
}

void TCompPanel::bts_comp_histClick(TObject*) {
  if (!PrepareCommand()) return;
  FWindow.RunSlot(u"proc_comp_open_history");
  // The history runs through a slot and not ShowRecordForm, so the window and the list focus are
  // restored here.
  AfterCommand();
}

// ---- The supplier ----

std::optional<TSupplierAddress> TCompPanel::Supplier(bool ofCollection) {
  // Goes from the current id to its history row, from there to the supplier id and on to the
  // supplier's row. On success the supplier table stays on that row, which SupplierWeb relies on.
  const int32_t id = CurrentId();
  if (!id) return std::nullopt;
  dve::TDVETable& hist = *FData.tbhv_comp_hist;
  dve::TDVETable& suppliers = *FData.tbhv_comp_extern;
  if (!hist.Active()) hist.Open();
  if (!suppliers.Active()) suppliers.Open();
  if (!hist.Locate(u"hv_comp_hist_id", platform::Variant(id), {})) return std::nullopt;
  platform::TField* supplier = hist.FieldByName(u"hv_comp_hist_supplier_id");
  if (supplier->IsNull() || !suppliers.Locate(u"hv_comp_extern_id", platform::Variant(supplier->AsInteger()), {}))
    return std::nullopt;
  // With ofCollection set, a supplier filed under "wine" is not returned while "comp" is chosen.
  if (ofCollection && FieldText(suppliers, u"hv_comp_extern_compwinepost") != FWindow.vgs_compmode) return std::nullopt;
  return TSupplierAddress{.Name = FieldText(suppliers, u"hv_comp_extern_desc"),
                          .Street = FieldText(suppliers, u"hv_comp_extern_address1"),
                          .Zip = FieldText(suppliers, u"hv_comp_extern_zipcode"),
                          .City = FieldText(suppliers, u"hv_comp_extern_city"),
                          .State = FieldText(suppliers, u"hv_comp_extern_state"),
                          .Country = FieldText(suppliers, u"hv_comp_extern_country")};
}

std::u16string TCompPanel::SupplierWeb() {
  // Called for the table position it leaves behind; the address itself is not used.
  if (!Supplier(false)) return {};
  return FieldText(*FData.tbhv_comp_extern, u"hv_comp_extern_web");
}

void TCompPanel::lb_comp_data_websClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  TBusyState busy(FWindow);
  // Only an http or https address with a host opens; the desktop or the
  // browser never gets anything else.
  const std::optional<std::u16string> address = SupplierWebAddress(SupplierWeb());
  OpenWebAddress(FWindow, address ? *address : std::u16string());
}

void TCompPanel::bts_comp_meteoClick(TObject*) {
  if (FWindow.vgb_page_changing || !FWindow.Meteo_Main) return;
  const std::optional<TSupplierAddress> a = Supplier(false);
  if (!a) return;
  // A busy state that is already on is not entered a second time.
  if (!FWindow.vgb_busy) FWindow.proc_status(1, u"R");
  FWindow.vgs_meteo_caller = u"all";
  FWindow.vgb_hint_hold = true;
  FWindow.show_metro_hint(u"busy", Caption(u"lb_loaddata"));
  // The weather reports its own failures and ends the busy state.
  if (FWindow.Meteo_Main(u"comp", FWindow.vgs_meteo_caller, a->Name, a->Street, a->Zip, a->City, ShownState(a->State),
                         a->Country) == 0) {
    // Only a result of 0 opens the weather form, and only if it is not already showing.
    if (vcl::TForm* weather = FWindow.FindForm(u"fm0003"); weather && !weather->Visible()) {
      weather->SetCaption(FWindow.vgs_progname);
      FWindow.SetDovraMetroFormPos(weather);
      weather->ShowModal();
    }
  }
}

void TCompPanel::bts_comp_googlemapClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  vcl::TForm* map = FWindow.FindForm(u"fm1098");
  // Unlike the weather, the map needs a supplier filed under the chosen collection.
  const std::optional<TSupplierAddress> a = Supplier(true);
  if (!map || !a) return;
  if (!FWindow.vgb_busy) FWindow.proc_status(1, u"R");
  FWindow.vgs_map_data = CompMapAddress(*a);
  FWindow.vgs_map_title = CompMapText(*a);
  // ShowModal blocks until the map closes, so the fields stay filled while it shows and are
  // cleared on leaving the handler, even by an exception.
  const platform::TScopeExit cleared([this] {
    FWindow.vgs_map_data.clear();
    FWindow.vgs_map_title.clear();
  });
  FWindow.SetDovraMetroFormPos(map);
  map->SetCaption(FWindow.vgs_progname);
  FWindow.vgs_map_caller = u"comp";
  if (!map->Visible()) map->ShowModal();
}

void TCompPanel::bts_comp_googlemap_allClick(TObject*) {
  if (FWindow.vgb_page_changing) return;
  vcl::TForm* map = FWindow.FindForm(u"fm1097");
  if (!map) return;
  if (!FWindow.vgb_busy) FWindow.proc_status(1, u"R");
  // Every collection's rows go as the computers'.
  FWindow.vgs_map_all_mode = u"comp";
  // This handler fills neither field itself; it empties whatever they hold once the form has
  // closed.
  const platform::TScopeExit cleared([this] {
    FWindow.vgs_map_data.clear();
    FWindow.vgs_map_title.clear();
  });
  FWindow.SetDovraMetroFormPos(map);
  map->SetCaption(FWindow.vgs_progname);
  if (!map->Visible()) map->ShowModal();
}

}  // namespace dovra
