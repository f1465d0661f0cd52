/*
 * Replaces one stored value by a new text wherever its rename case says: the user picks module,
 * kind and value, types the text and saves. Each list's change handler resets what depends on it;
 * module and kind together form the key by which RenameCase yields the statements.
 * cx_datatypeChange reads the present values into FValues, against which bt_savexClick checks the
 * new text before it runs the updates in one transaction. An enabled save tile stands for unsaved
 * input in FormCloseQuery. FResetDue, set by FormShow and after a rename, makes
 * AdvMetroFormActivate start the choice over.
 */
#include "app/shell/hv1085.h"

#include <algorithm>

#include "app/shell/DialogParts.h"
#include "app/shell/DialogWidths.h"
#include "app/shell/hv1090.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1085", .Make = vcl::MakeForm<Tfm1085>});

constexpr int32_t kHeader = 75;
constexpr int32_t kHeight = 295;
constexpr int32_t kRow = 34;
constexpr vcl::TColor k3DLight = vcl::SystemColor(22);
// Entry 0 of each list. An index of 0 or below therefore means nothing chosen, which CaseKey,
// cx_viewtypeChange and bt_savexClick test for.
constexpr const char16_t* kPlaceholder = u"...";
// The main window's names of the module list's entries 2 to 15 (8: the
// pictures' big button).
constexpr const char16_t* kModuleLabels[] = {u"lb_view_book",    u"lb_view_disc",     u"lb_view_film", u"lb_view_comp",
                                             u"lb_view_wine",    u"lb_view_post",     u"asp_10018b",   u"lb_view_peop",
                                             u"lb_view_docs",    u"lb_view_todo",     u"lb_view_plan", u"lb_view_bank",
                                             u"lb_view_pass_HM", u"lb_medc_main_desc"};

// Puts a list back to its unchosen state. Enabling or disabling it is left to the caller.
void OnlyPlaceholder(vcl::TComboBox& list) {
  list.Items().Clear();
  list.Items().Add(kPlaceholder);
  list.SetItemIndex(0);
}

void Enable(std::initializer_list<vcl::TControl*> controls, bool on) {
  for (vcl::TControl* c : controls) c->SetEnabled(on);
}

// Sets the statement's parameters that its text names.
void SetParameters(dve::TDVEQuery& q, const std::u16string& sql,
                   std::initializer_list<std::pair<const char16_t*, std::u16string>> values) {
  // Statements differ in which parameters they use, so a value whose name does not occur is passed
  // over instead of being looked up by ParamByName. The test is a plain search for ":name", so no
  // parameter name may be the beginning of another one.
  for (const auto& [name, value] : values)
    if (sql.find(u":" + std::u16string(name)) != std::u16string::npos) q.ParamByName(name)->SetAsWideString(value);
}

// A caption of the main window, or its text row while the window has no
// such component (its module is not built).
std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name) {
  if (const platform::TComponent* c = w.FindComponent(name)) return ops::Caption(c);
  return w.TextByKey(name, 1000, 0);
}

}  // namespace

Tfm1085::Tfm1085(platform::TComponent* owner) : TMetroForm(owner, u"fm1085") {
  using vcl::Make;
  const int32_t width = SetMetroFormWidth(u"fm1085");
  Apply({.ClientWidth = width,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnActivate = [this](platform::TObject* s) { AdvMetroFormActivate(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
    AdvMetroFormKeyDown(s, key, shift);
  };

  const TDialogHeader header = MakeDialogHeader(this, width);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  Make<pack::TPictureView>(u"imt_show", AdvSmoothPanel3,
                           {.Bounds = {15, 5, 64, 64}, .Picture = u"im1085_rename", .Stretch = true});

  const int32_t bodyW = width - 10, bodyH = kHeight - kHeader - 10;
  const TDialogFrame frame = MakeDialogBody(this, width, kHeight);
  asp_001 = frame.asp_001;
  asp_002 = frame.asp_002;
  asp_003 = frame.asp_003;
  pn_004 = frame.pn_004;
  const int32_t inner = bodyW - 8;
  const vcl::TFontProps white{.Name = u"Tahoma", .Height = -13, .Color = vcl::clWhite};
  const vcl::TFontProps dark{.Name = u"Tahoma", .Height = -13, .Color = 0x646464};
  // Three rows of 34 and 8 pixels of margin make 110, so this panel ends at 118. Panel2 follows at
  // 124 and ends at 166, just above the tiles at 170; a further row needs a larger kHeight.
  Panel1 = Make<vcl::TPanel>(
      u"Panel1", pn_004,
      {.Bounds = {8, 8, inner - 16, 3 * kRow + 8}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = 0x727272});
  Panel2 = Make<vcl::TPanel>(u"Panel2", pn_004,
                             {.Bounds = {8, 3 * kRow + 22, inner - 16, kRow + 8},
                              .BevelOuter = vcl::bvNone,
                              .Caption = u"",
                              .Color = 0x727272});
  // The field takes what the label leaves: it starts at 8 + 150 + 8 = 166 and ends 8 pixels before
  // the panel's right edge.
  const int32_t labelW = 150, fieldLeft = 8 + labelW + 8, fieldW = inner - 16 - fieldLeft - 8;
  const auto label = [&](const char16_t* name, const char16_t* caption, vcl::TPanel* on, int32_t top) {
    return Make<vcl::TLabel>(name, on,
                             {.Bounds = {8, top + 4, labelW, 18},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = caption,
                              .TextRole = vcl::trByCode,
                              .Font = white});
  };
  const auto list = [&](const char16_t* name, int32_t top, int32_t tab) {
    return Make<vcl::TComboBox>(name, Panel1,
                                {.Bounds = {fieldLeft, top, fieldW, 26},
                                 .Style = vcl::csDropDownList,
                                 .DropDownCount = 10,
                                 .Items = {kPlaceholder},
                                 .ItemIndex = 0,
                                 .TextRole = vcl::trFixed,
                                 .Color = vcl::clWhite,
                                 .Font = dark,
                                 .TabOrder = tab});
  };
  lb_viewtype = label(u"lb_viewtype", u"Module", Panel1, 6);
  cx_viewtype = list(u"cx_viewtype", 6, 0);
  lb_datatype = label(u"lb_datatype", u"Kind of value", Panel1, 6 + kRow);
  cx_datatype = list(u"cx_datatype", 6 + kRow, 1);
  lb_fieldtype = label(u"lb_fieldtype", u"Value", Panel1, 6 + 2 * kRow);
  cx_fieldtype = list(u"cx_fieldtype", 6 + 2 * kRow, 2);
  lb_newdata = label(u"lb_newdata", u"New text", Panel2, 6);
  ed_newdata = Make<vcl::TEdit>(u"ed_newdata", Panel2,
                                {.Bounds = {fieldLeft, 6, fieldW, 24},
                                 .Text = u"",
                                 .TextRole = vcl::trFixed,
                                 .Color = k3DLight,
                                 .Font = dark,
                                 .Enabled = false,
                                 .TabOrder = 0,
                                 .OnChange = [this](platform::TObject* s) { ed_newdataChange(s); }});
  // Attached once the three lists and the edit exist, since a change in one list reaches the
  // controls after it.
  cx_viewtype->OnChange = [this](platform::TObject* s) { cx_viewtypeChange(s); };
  cx_datatype->OnChange = [this](platform::TObject* s) { cx_datatypeChange(s); };
  cx_fieldtype->OnChange = [this](platform::TObject* s) { cx_fieldtypeChange(s); };

  const int32_t tilesTop = bodyH - 8 - 32;
  bt_question = MakeDialogTile(u"bt_question", pn_004,
                               {.Bounds = {8, tilesTop, 120, 24}, .Caption = u"Help (F1)", .TextRole = vcl::trFixed});
  bt_question->OnClick = [](platform::TObject* s) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(s);
  };
  bt_save = MakeDialogTile(u"bt_save", pn_004,
                           {.Bounds = {inner - 256, tilesTop, 120, 24},
                            .Default = true,
                            .Caption = u"Save",
                            .TextRole = vcl::trFixed,
                            .Enabled = false});
  bt_save->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_close = MakeDialogTile(
      u"bt_close", pn_004,
      {.Bounds = {inner - 128, tilesTop, 120, 24}, .Cancel = true, .Caption = u"Close", .TextRole = vcl::trFixed});
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
  // A hidden button with the same handler as the save tile, so both ways of saving pass the same
  // checks.
  bt_savex = Make<vcl::TButton>(u"bt_savex", this, {.Caption = u"Save", .TextRole = vcl::trFixed, .Visible = false});
  bt_savex->OnClick = [this](platform::TObject* s) { bt_savexClick(s); };
  bt_closex =
      Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .TextRole = vcl::trByCode, .Visible = false});
  bt_closex->OnClick = [this](platform::TObject*) { Close(); };
}

void Tfm1085::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  w->proc_search_all_multi_text(1085, 0, this);
  // Comes before the book form's save caption is read further down, so the text search has already
  // gone over that form.
  if (vcl::TForm* books = w->FindForm(u"fm1110")) w->proc_search_all_multi_text(1110, 0, books);
  if (vcl::TForm* box = w->FindForm(u"fm9910")) w->proc_search_all_multi_text(9910, 0, box);
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  for (vcl::TPanel* p : {Panel1, Panel2}) p->SetColor(w->vgc_frame);
  w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 2);
  lb_hvco_progname->SetCaption(MainCaption(*w, u"mm_tool_maint_fields"));
  lb_hvco_info->SetCaption(u"");
  // The save tile of the book form (the settings' while the book form has
  // none), the close tile of the settings.
  vcl::TForm* settings = w->FindForm(u"fm1090");
  vcl::TForm* books = w->FindForm(u"fm1110");
  platform::TComponent* bookSave = books ? books->FindComponent(u"bt_save") : nullptr;
  const std::u16string save = ops::Caption(bookSave   ? bookSave
                                           : settings ? settings->FindComponent(u"bt_save")
                                                      : nullptr);
  // An empty caption leaves the tile the text it has; the close tile below is treated alike.
  if (!save.empty()) bt_save->SetCaption(save);
  if (const std::u16string close = ops::Caption(settings ? settings->FindComponent(u"bt_close") : nullptr);
      !close.empty())
    bt_close->SetCaption(close);
  bt_question->SetCaption(ops::Caption(w->Named(u"asp_10015b")) + u" (F1)");
  ed_newdata->SetEnabled(false);
  ed_newdata->SetColor(k3DLight);
  // The lists are not filled here: this only asks the next activation to do it.
  FResetDue = true;
}

void Tfm1085::AdvMetroFormActivate(platform::TObject*) {
  // Once a showing and after a rename: coming back from a message box
  // keeps the choice under way.
  if (!FResetDue) return;
  // Cleared before the work, so an activation arriving during the fill does not start it again.
  FResetDue = false;
  Proc_Fill_Viewtype();
  cx_viewtype->SetDropDownCount(cx_viewtype->Items().Count());
  cx_viewtype->SetItemIndex(0);
  for (vcl::TComboBox* c : {cx_datatype, cx_fieldtype}) OnlyPlaceholder(*c);
  Enable({cx_datatype, lb_datatype, cx_fieldtype, lb_fieldtype}, false);
  EmptyNewText(false);
  ed_newdata->SetColor(k3DLight);
  // Has to stay after EmptyNewText: emptying a filled edit can fire ed_newdataChange, which
  // enables the tile, and FormCloseQuery would then ask about input that is gone.
  bt_save->SetEnabled(false);
  FValues.clear();
}

void Tfm1085::Proc_Fill_Viewtype() {
  TMainWindowServices* w = MainWindowServices();
  cx_viewtype->Items().Clear();
  cx_viewtype->Items().Add(kPlaceholder);
  if (!w) return;
  // The position in this list is the module number used by CaseKey and bt_savexClick: 1 is the
  // program name, 2 to 15 are kModuleLabels in order, and 16 is the settings form's free module
  // while it is active. Inserting or reordering entries would tie modules to other rename cases.
  cx_viewtype->Items().Add(w->vgs_progname);
  for (const char16_t* name : kModuleLabels) cx_viewtype->Items().Add(MainCaption(*w, name));
  auto* settings = dynamic_cast<Tfm1090*>(w->FindForm(u"fm1090"));
  if (settings && settings->vgb_free_active) cx_viewtype->Items().Add(settings->vgs_free_text_cp);
}

// Disabling also greys the edit; enabling leaves the colour to the caller.
void Tfm1085::EmptyNewText(bool enabled) {
  ed_newdata->SetText(u"");
  ed_newdata->SetEnabled(enabled);
  lb_newdata->SetEnabled(enabled);
  if (!enabled) ed_newdata->SetColor(vcl::clSilver);
}

// Turns a kind's source text into its caption. The source is "lend", which joins two captions, or
// parts split by bars: "main|name" for a caption of the main window, "form|name|tag" for one of
// another form. Without a main window the caption is empty.
std::u16string Tfm1085::KindCaption(const std::u16string& source) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return {};
  // A form's label, from its form when it exists, else from its text row.
  const auto ofForm = [w](const std::u16string& form, const std::u16string& name, int32_t tag) -> std::u16string {
    if (tag == 0)
      if (vcl::TForm* f = w->FindForm(u"fm" + form); f && f->FindComponent(name))
        return ops::Caption(f->FindComponent(name));
    // Reached with a tag other than 0, or when the form or its component does not exist.
    return w->TextByKey(name, platform::StrToInt(form), tag);
  };
  if (source == u"lend") {
    return MainCaption(*w, u"bts_book_lend") + u" - " + ofForm(u"1180", u"lb_lendtowhom", 0);
  }
  const size_t bar = source.find(u'|');
  const std::u16string form = source.substr(0, bar);
  const size_t bar2 = source.find(u'|', bar + 1);
  // For "1790|lb_x|0" the bars stand at 4 and 9, so the name is the 9 - 4 - 1 = 4 characters
  // "lb_x". With "main|lb_x" there is no second bar, and the count grows so large that substr
  // takes the rest of the text.
  const std::u16string name = source.substr(bar + 1, bar2 - bar - 1);
  if (form == u"main") return MainCaption(*w, name);
  // Only this branch reads the third part, so a source that is neither "lend" nor "main" must
  // carry a numeric tag.
  return ofForm(form, name, platform::StrToInt(source.substr(bar2 + 1)));
}

void Tfm1085::cx_viewtypeChange(platform::TObject*) {
  // A new module makes the kind, the value and the typed text meaningless, so all of them go
  // before the new kinds come in.
  for (vcl::TComboBox* c : {cx_datatype, cx_fieldtype}) OnlyPlaceholder(*c);
  Enable({cx_fieldtype, lb_fieldtype}, false);
  EmptyNewText(false);
  FValues.clear();
  const int32_t module = cx_viewtype->ItemIndex();
  if (module <= 0) {
    Enable({cx_datatype, lb_datatype}, false);
    ops::FocusIfShowing(cx_viewtype);
    return;
  }
  // Done before KindCaption reads captions off live forms. The step form + 2 skips the letters, so
  // u"fm1562" gives 1562.
  if (TMainWindowServices* w = MainWindowServices())
    for (const char16_t* form : {u"fm1562", u"fm1962", u"fm1790"})
      if (vcl::TForm* f = w->FindForm(form)) w->proc_search_all_multi_text(platform::StrToInt(form + 2), 0, f);
  // The order of RenameKinds is the kind number: its first entry lands at index 1, behind the
  // placeholder.
  for (const std::u16string& kind : RenameKinds(module)) cx_datatype->Items().Add(KindCaption(kind));
  Enable({cx_datatype, lb_datatype}, true);
  cx_datatype->SetItemIndex(0);
  cx_datatype->SetDropDownCount(cx_datatype->Items().Count());
  ops::FocusIfShowing(cx_datatype);
}

// The key of a rename case, or nothing while either list stands on its placeholder. Module 2 with
// kind 3 gives 203; keys stay distinct as long as a module has fewer than 100 kinds.
std::optional<int32_t> Tfm1085::CaseKey() const {
  const int32_t module = cx_viewtype->ItemIndex(), kind = cx_datatype->ItemIndex();
  if (module <= 0 || kind <= 0) return std::nullopt;
  return module * 100 + kind;
}

// The smallest size among the columns the rename writes, so that one text fits them all: sizes 50,
// 0 and 30 give 30. A size of 0 is passed over, and the result is 0 when no column reports one.
int32_t Tfm1085::NarrowestColumn(const TRenameCase& c) {
  int32_t narrowest = 0;
  // A query of its own, because quhv_master_data is still open on the value list when
  // cx_datatypeChange calls this.
  dve::TDVEQuery probe(nullptr);
  probe.SetDatabaseName("DBBrevane");
  for (const TRenameColumn& column : c.Updates) {
    probe.Close();
    // Only the field's size is wanted, so a single row is enough. Table and column go into the
    // text as they are, since names cannot be passed as parameters.
    probe.SetSQLText(u"SELECT TOP 1 " + column.Column + u" FROM " + column.Table);
    probe.Open();
    const int32_t size = probe.Fields(0)->Size();
    if (size > 0 && (narrowest == 0 || size < narrowest)) narrowest = size;
  }
  probe.Close();
  return narrowest;
}

// Loads the values of the chosen kind into the list and into FValues, and opens the edit only if
// at least one can be picked.
void Tfm1085::cx_datatypeChange(platform::TObject*) {
  cx_fieldtype->Items().Clear();
  Enable({cx_fieldtype, lb_fieldtype}, false);
  ops::FocusIfShowing(cx_datatype);
  FValues.clear();
  const std::optional<int32_t> key = CaseKey();
  const std::optional<TRenameCase> rename = key ? RenameCase(*key) : std::nullopt;
  bool added = false;
  if (rename && dm9000) {
    dve::TDVEQuery& q = *dm9000->quhv_master_data;
    q.Close();
    const std::u16string sql = rename->ListSql();
    q.SetSQLText(sql);
    SetParameters(q, sql, {{u"mode", rename->Mode}});
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
      const std::u16string value = q.FieldByName(u"myfield")->AsWideString();
      // Kept before the "-" test below: "-" is not offered for renaming, yet as a new text it
      // counts as a double when the data holds it.
      FValues.push_back(value);
      if (value == u"-") continue;
      // The placeholder goes in together with the first real value, so it keeps index 0 and added
      // tells whether there is anything to choose.
      if (!added) cx_fieldtype->Items().Add(kPlaceholder);
      cx_fieldtype->Items().Add(value);
      added = true;
    }
    // The text fits every column the rename writes.
    ed_newdata->SetMaxLength(NarrowestColumn(*rename));
  }
  // Also reached with the placeholder chosen, with no rename case for the key, or while dm9000 is
  // null.
  if (!added) {
    OnlyPlaceholder(*cx_fieldtype);
    EmptyNewText(false);
    return;
  }
  Enable({lb_fieldtype, cx_fieldtype, ed_newdata, lb_newdata}, true);
  ed_newdata->SetColor(vcl::clWhite);
  cx_fieldtype->SetItemIndex(0);
  ops::FocusIfShowing(ed_newdata);
}

void Tfm1085::cx_fieldtypeChange(platform::TObject*) {
  // Text typed for the value chosen before must not be applied to the new one.
  ed_newdata->SetText(u"");
  ops::FocusIfShowing(ed_newdata);
}

void Tfm1085::ed_newdataChange(platform::TObject*) {
  // Any change enables saving, even one that leaves the edit empty; bt_savexClick makes the real
  // checks.
  bt_save->SetEnabled(true);
}

// True when the text is not among the values last loaded. The comparison is exact, so another
// letter case counts as a different text, while the old value itself is in the list and saving it
// unchanged is refused.
bool Tfm1085::CheckDoubles(const std::u16string& vps_newtext) const {
  return std::find(FValues.begin(), FValues.end(), vps_newtext) == FValues.end();
}

void Tfm1085::bt_savexClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9000) return;
  // Without a value chosen there is nothing to rename, and an empty text
  // would empty the value in every record.
  const std::optional<int32_t> key = CaseKey();
  const std::optional<TRenameCase> rename = key ? RenameCase(*key) : std::nullopt;
  const std::u16string newText = platform::Trim(ed_newdata->Text());
  if (!rename || cx_fieldtype->ItemIndex() <= 0 || newText.empty()) {
    ops::FocusIfShowing(ed_newdata);
    return;
  }
  const auto message = [w](int32_t number) { return w->TextByKey(u"lb_msg1", 1085, number); };
  if (w->Hvco_Click(u"[M108501] " + message(108501), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  w->proc_status(1, u"R");
  const bool unique = CheckDoubles(newText);
  w->proc_status(0, u"G");
  if (!unique) {
    w->Hvco_Click(u"[M108504] " + message(108504) + u".", vcl::mtError, vcl::mbOK, 99999);
    ops::FocusIfShowing(ed_newdata);
    return;
  }
  // Shows the trimmed text, the same one the statements store.
  ed_newdata->SetText(newText);
  // Index 0 was ruled out above, so this is a real value and not the placeholder. It is copied
  // because the reset at the end clears the list.
  const std::u16string oldText = cx_fieldtype->Items().Strings(cx_fieldtype->ItemIndex());
  w->proc_status(1, u"R");
  {
    // A failed rename leaves the status ready, so that the calendar's alarm
    // runs on.
    platform::TOnFailure ready([w] { w->proc_status(0, u"G"); });
    dve::TDVEDatabase& db = *dm9000->DovraDataBase;
    dve::TDVEQuery& q = *dm9000->quhv_master_data;
    // The query may still be open on the value list from cx_datatypeChange.
    q.Close();
    db.StartTransaction();
    {
      // Covers the updates alone: its block ends before Commit, so an error in the later steps
      // does not roll back a finished transaction. When an update fails, this guard runs first and
      // the status guard after it.
      platform::TOnFailure rollback([&] { db.Rollback(); });
      // If the third statement fails, the first two are undone with it, so no table keeps the new
      // text while another still has the old.
      for (const std::u16string& sql : rename->UpdateSql()) {
        q.Close();
        q.SetSQLText(sql);
        SetParameters(q, sql, {{u"old", oldText}, {u"new", newText}, {u"mode", rename->Mode}});
        q.ExecSQL();
      }
    }
    db.Commit();
    q.Close();
    const int32_t module = cx_viewtype->ItemIndex();
    // Module 1, the program as a whole, updates everything; 15 is the last of kModuleLabels, the
    // medicines. Other modules start no cloud update here.
    if (w->BAAS_Update_Cloud_All && (module == 1 || module == 15))
      w->BAAS_Update_Cloud_All(module == 1 ? u"all" : u"medc");
    // From here on the work follows Commit, so what is read from the tables already holds the new
    // text.
    if (w->Medc_Fill_Usage_Table) w->Medc_Fill_Usage_Table(this);
    if (w->background_export_details)
      for (const char16_t* kind : {u"plan", u"todo", u"docs", u"peop", u"book", u"medc"})
        w->background_export_details(kind, u"", u"yes");
  }
  w->proc_status(0, u"G");
  w->Hvco_Click(u"[M108502] " + message(108502) + u".", vcl::mtInformation, vcl::mbOK, 99999);
  // The message box above returned while this was still false, so the choice stayed on show behind
  // it. Setting it now lets the direct call reset the lists, reload the captions and disable the
  // save tile.
  FResetDue = true;
  AdvMetroFormActivate(this);
  ops::FocusIfShowing(cx_viewtype);
}

void Tfm1085::FormCloseQuery(platform::TObject*, bool& canClose) {
  canClose = true;
  // ed_newdataChange enables the tile and AdvMetroFormActivate disables it, so an untouched or
  // just saved form closes without a question.
  if (!bt_save->Enabled()) return;
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  // On yes canClose stays true and the form closes; nothing is saved on this path.
  if (w->Hvco_Click(u"[M108503] " + w->TextByKey(u"lb_msg1", 1085, 108503), vcl::mtConfirmation, vcl::mbYesNo,
                    vcl::mrYes) == vcl::mrYes)
    return;
  // Any answer but yes keeps the form open, with the typed text still there.
  canClose = false;
  ops::FocusIfShowing(ed_newdata);
}

void Tfm1085::AdvMetroFormKeyDown(platform::TObject*, uint16_t& key, vcl::TShiftState) {
  TMainWindowServices* w = MainWindowServices();
  // F1 is consumed only when help can open; otherwise the key goes on unchanged.
  if (key == 112 && bt_question->Enabled() && w && w->proc_help) {  // F1
    key = 0;
    w->proc_help(u"", u"-1");
  }
}

}  // namespace dovra
