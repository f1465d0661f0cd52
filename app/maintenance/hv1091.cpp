/*
 * Builds the maintenance menu as a column of icon-and-tile rows and opens the chosen maintenance
 * form modally over it. On each show the form asks the database whether a cloud account is active,
 * takes the matching height, and only then is placed, coloured and given its captions from the
 * main window's menu and texts. Three rows go through OpenOver with a form name; the fourth
 * deletes the local cloud data itself. CloudActive and that deletion share one query object of
 * dm9000, so each closes it before and after its own statements.
 */
#include "app/maintenance/hv1091.h"

#include <exception>

#include "app/maintenance/MaintenanceFrame.h"
#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1091", .Make = vcl::MakeForm<Tfm1091>});

// Tops of the four icons inside Panel203, 50 apart except the cloud row, which stands 7 further
// down. Each tile sits 12 lower than its icon, which centres a 24 high tile on a 48 high icon: the
// first icon spans 8 to 56 and its tile 20 to 44.
constexpr int32_t kRowTops[] = {8, 58, 108, 165};

// The local cloud data gone in one transaction: the account, the mirror of
// the control object, the settings' flag.
void RemoveLocalCloudData() {
  if (!dm9000) return;
  dve::TDVEDatabase& db = *dm9000->DovraDataBase;
  dve::TDVEQuery& q = *dm9000->quhv_master_data;
  // A transaction that is already open is joined, not nested: then neither the commit nor the
  // rollback here runs, and the outcome stays with whoever opened it.
  const bool own = !db.InTransaction();
  if (own) db.StartTransaction();
  {
    // If one of the statements throws inside an own transaction, the guard undoes those before it,
    // so the account and the settings' flag can't part ways.
    platform::TOnFailure rollback([&] {
      if (own && db.InTransaction()) db.Rollback();
    });
    for (const char16_t* sql : {u"DELETE FROM hv_syst_cloud", u"DELETE FROM hv_syst_cloud_ctrl",
                                u"UPDATE hv_syst_master SET hv_syst_master_cloud_active = FALSE"}) {
      q.Close();
      q.SetSQLText(sql);
      q.ExecSQL();
    }
    q.Close();
  }
  if (own) db.Commit();
  // The rows were changed by SQL behind the table components, so the open ones are read again
  // here, after the commit; a closed table is left closed.
  for (dve::TDVETable* t : {dm9000->tbhv_syst_cloud, dm9000->tbhv_syst_cloud_ctrl, dm9000->tbhv_syst_master})
    if (t && t->Active()) t->Refresh();
}

}  // namespace

Tfm1091::Tfm1091(platform::TComponent* owner) : TMetroForm(owner, u"fm1091") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1091");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) { FormKeyDown(s, key, shift); };
  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1091_maint", .Stretch = true});
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  // Usable width inside the nested frames. With a form 460 wide, inner is 442, Panel205 runs from
  // 72 to 434 and the close tile ends at 434 too, so their right edges line up.
  const int32_t inner = width - 10 - 8;
  Panel203 = Make<vcl::TPanel>(
      u"Panel203", pn_004, {.Bounds = {8, 0, 56, 220}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel205 = Make<vcl::TPanel>(
      u"Panel205", pn_004,
      {.Bounds = {72, 0, inner - 80, 220}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  struct TRowDesign {
    const char16_t *Tile, *Twin, *Icon, *Picture;
    pack::TMetroTile** TileOut;
    vcl::TButton** TwinOut;
    pack::TMetroTile** IconOut;
    void (Tfm1091::*Click)(platform::TObject*);
  };
  const TRowDesign rows[] = {
      {u"bts_maint_fields", u"bts_maint_fieldsx", u"AdvMetroTile1", u"im1091_fields", &bts_maint_fields,
       &bts_maint_fieldsx, &AdvMetroTile1, &Tfm1091::bts_maint_fieldsxClick},
      {u"bts_maint_global", u"bts_maint_globalx", u"AdvMetroTile2", u"im1091_global", &bts_maint_global,
       &bts_maint_globalx, &AdvMetroTile2, &Tfm1091::bts_maint_globalxClick},
      {u"bts_maint_module", u"bts_maint_modulex", u"AdvMetroTile3", u"im1091_module", &bts_maint_module,
       &bts_maint_modulex, &AdvMetroTile3, &Tfm1091::bts_maint_modulexClick},
      {u"bts_delete_brut_cloud", nullptr, u"AdvMetroTile5", u"im1091_cloud", &bts_delete_brut_cloud, nullptr,
       &AdvMetroTile5, &Tfm1091::bts_delete_brut_cloudClick},
  };
  for (size_t i = 0; i < 4; ++i) {
    const TRowDesign& r = rows[i];
    // The handler is copied into the lambda because rows is a local table that is gone when the
    // constructor returns. The tile and its hidden twin get the same lambda, so either one runs
    // the same method.
    const auto click = [this, h = r.Click](platform::TObject* s) { (this->*h)(s); };
    const bool cloud = i == 3;
    *r.IconOut = MakeDialogTile(r.Icon, Panel203,
                                {.Bounds = {4, kRowTops[i], 48, 48},
                                 .Picture = r.Picture,
                                 .TextMarginH = 100,
                                 .Caption = u"",
                                 .TextRole = vcl::trFixed,
                                 .Visible = !cloud,
                                 .Tag = 1020});
    *r.TileOut = MakeDialogTile(r.Tile, Panel205,
                                {.Bounds = {8, kRowTops[i] + 12, inner - 96, 24},
                                 .Caption = cloud ? u"Remove the cloud account" : u"",
                                 .TextRole = cloud ? vcl::trTranslated : vcl::trByCode,
                                 .Visible = !cloud});
    (*r.TileOut)->OnClick = click;
    if (r.TwinOut) {
      *r.TwinOut = Make<vcl::TButton>(r.Twin, this, {.Caption = u"", .TextRole = vcl::trFixed, .Visible = false});
      (*r.TwinOut)->OnClick = click;
    }
  }
  bt_question = MakeDialogTile(u"bt_question", pn_004,
                               {.Bounds = {8, kCloseTop, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = MakeDialogTile(u"bt_close", pn_004,
                            {.Bounds = {inner - 128, kCloseTop, 120, 24},
                             .ModalResult = vcl::mrCancel,
                             .Cancel = true,
                             .Caption = u"Close",
                             .TextRole = vcl::trFixed});
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trByCode, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
}

// Counting gives one row even when the table is empty, so field 0 can be read without a check for
// the end of the data. Without the data module or its query the answer is false and the menu takes
// its smaller shape.
bool Tfm1091::CloudActive() {
  if (!dm9000 || !dm9000->quhv_master_data) return false;
  dve::TDVEQuery& q = *dm9000->quhv_master_data;
  q.Close();
  q.SetSQLText(u"SELECT COUNT(*) FROM hv_syst_cloud WHERE hv_syst_cloud_active = TRUE");
  q.Open();
  const bool active = q.Fields(0)->AsInteger() > 0;
  q.Close();
  return active;
}

// Resizes the form and its nested frames in step, each frame keeping its fixed inset from the
// body. Without the cloud row the body is 302 - 75 = 227 and pn_004 gets 209, which holds the
// close tile at 165 to 189. With it they are 282 and 264, and the close tile moves to 220 to 244,
// below the 220 high panels.
void Tfm1091::FitToCloud(bool active) {
  const int32_t height = active ? kCloudHeight : kHeight;
  const int32_t body = height - 75;
  SetClientHeight(height);
  if (auto* panel = dynamic_cast<vcl::TControl*>(FindComponent(u"Panel4"))) panel->SetHeight(body);
  asp_001->SetHeight(body - 10);
  asp_002->SetHeight(body - 12);
  asp_003->SetHeight(body - 14);
  pn_004->SetHeight(body - 18);
  for (vcl::TControl* t : {static_cast<vcl::TControl*>(bt_close), static_cast<vcl::TControl*>(bt_question)})
    t->SetTop(active ? kCloudCloseTop : kCloseTop);
  bts_delete_brut_cloud->SetVisible(active);
  AdvMetroTile5->SetVisible(active);
}

void Tfm1091::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // Sized for the cloud tile, then placed again for that size.
  FitToCloud(CloudActive());
  w->SetDovraMetroFormPos(this);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  // The tiles' hints are set below; the form has no hint texts of its own.
  w->proc_search_all_multi_text(1091, 0, this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel205, Panel203}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  // The settings' maintenance tile carries the menu item's caption.
  vcl::TForm* settings = w->FindForm(u"fm1090");
  lb_hvco_progname->SetCaption(settings && settings->FindComponent(u"bts_database")
                                   ? ops::Caption(settings->FindComponent(u"bts_database"))
                                   : MainCaptionOf(*w, u"mm_tool_maint"));
  lb_hvco_info->SetCaption(u"");
  const auto fromMenu = [w](pack::TMetroTile* t, const char16_t* item, bool hint) {
    t->SetCaption(MainCaptionOf(*w, item));
    if (hint) {
      const platform::TComponent* c = w->FindComponent(item);
      t->SetHint(c ? ops::Hint(c) : w->TextByKey(item, 1000, 1));
    }
  };
  fromMenu(bts_maint_fields, u"mm_tool_maint_fields", true);
  fromMenu(bts_maint_global, u"mm_tool_maint_global", true);
  bts_maint_module->SetCaption(ModuleMenuCaption(*w));
  bts_delete_brut_cloud->SetHint(w->TextByKey(u"lb_msg1", 1091, 109171));
  if (const std::u16string close = FormCaptionOf(*w, u"fm1090", 1090, u"bt_close"); !close.empty())
    bt_close->SetCaption(close);
  bt_question->SetCaption(MainCaptionOf(*w, u"asp_10015b") + u" (F1)");
}

void Tfm1091::FormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  MaintenanceHelpKey(MainWindowServices(), key, *bt_question);
}

void Tfm1091::bt_questionClick(platform::TObject* sender) {
  if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(sender);
}

void Tfm1091::bt_closexClick(platform::TObject*) {
  Close();
}

// Returns quietly if the main window or the named form can't be found. Caption and position are
// set before the showing because ShowModal returns only after the form is closed.
void Tfm1091::OpenOver(const char16_t* name) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  vcl::TForm* target = w->FindForm(name);
  if (!target) return;
  target->SetCaption(w->vgs_progname);
  w->SetDovraMetroFormPos(target);
  // The main window's timer work waits while the target is open.
  w->vgb_started = false;
  // The flag goes to true however this method is left, an exception from the target form included;
  // it isn't the earlier value that is restored.
  platform::TScopeExit started([w] { w->vgb_started = true; });
  if (!target->Visible()) target->ShowModal();
}

void Tfm1091::bts_maint_fieldsxClick(platform::TObject*) {
  OpenOver(u"fm1085");
}

void Tfm1091::bts_maint_globalxClick(platform::TObject*) {
  OpenOver(u"fm1080");
}

void Tfm1091::bts_maint_modulexClick(platform::TObject*) {
  OpenOver(u"fm1083");
}

void Tfm1091::bts_delete_brut_cloudClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !ConfirmMaintenance(*w, u"[M109171] ", w->TextByKey(u"lb_msg1", 1091, 109171))) return;
  // An exception in the deletion leaves the handler here, before the back end is told and before
  // the closing message.
  RemoveLocalCloudData();
  // The back end's part: whatever it answers (or nothing, offline), the
  // local data are gone.
  try {
    // Both slots are optional and are tested before the call. If the first throws a standard
    // exception, the second is skipped, but the user deletion after the block still runs.
    if (w->BAAS_Kinvey_Create_Logs) w->BAAS_Kinvey_Create_Logs(u"User", u"Delete + Logout", 1);
    if (w->BAAS_Update_Cloud_All) w->BAAS_Update_Cloud_All(u"all");
  } catch (const std::exception&) {
    // Swallowed: the account is removed on this computer either way.
  }
  RunCloudSlot(MaintenanceCloudSlots().BAAS_Delete_User);
  TellMaintenance(*w, u"[M109172] ", w->TextByKey(u"lb_msg1", 1091, 109172), vcl::mtInformation);
  // Closed rather than resized: the next FormShow asks CloudActive again and fits the form to the
  // answer.
  Close();
}

}  // namespace dovra
