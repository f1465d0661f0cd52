/*
 * Builds and fills the dialogs that show one document or password entry. A single table of rows
 * drives the record view: the constructor makes the controls of both modes from it, Place
 * positions and shows those of the current mode, and Show writes a record into them. Place and
 * Show do not depend on each other, but a new view has no usable positions until Place has run.
 * The dialog's shell is made at the documents' size and brought to its mode's size by Size.
 */
#include "app/modules/documents/DocsRecordView.h"

#include <algorithm>
#include <set>
#include <vector>

#include "app/system/ComponentOps.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// The header's height, the tile column's width and the documents' form width; the sizes further
// down are worked out from these.
constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
constexpr int32_t kWide = 845;
constexpr vcl::TColor kGrey = 0x727272;
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

struct TPlace {
  // A place written as {} in the table keeps -1, and Place tests only Left to decide whether the
  // row is shown.
  int32_t Left = -1, Top = -1;  // the label's; -1: hidden in the mode
};

// One field: its label, its value control and width (the delete form's
// width where it differs, 0: the same), where the label stands per mode.
struct TFieldRow {
  // Label and Value are the keys of the view's two maps. A Value must be unique, while a Label may
  // occur twice if its rows are never shown in the same mode.
  const char16_t* Label;
  const char16_t* Value;
  int32_t Width;
  int32_t DeleteWidth;
  TPlace Document;
  TPlace Password;
};

// The grid of both modes. The entry's web site and the institution's share
// the label lb_website, each shown in its own mode.
const std::vector<TFieldRow>& Rows() {
  // Built once, on first use. Rows stand 40 apart: a label at 10 has its value from 25 to 46, and
  // the next label follows at 50.
  static const std::vector<TFieldRow> rows = {
      {u"lb_docdesc", u"pn_docdesc", 200, 0, {10, 10}, {10, 10}},
      {u"lb_ref", u"pn_reference", 75, 0, {235, 10}, {235, 10}},
      {u"lb_regdate", u"pn_registered", 120, 0, {315, 10}, {315, 10}},
      {u"lb_doctype", u"pn_doctype", 200, 0, {10, 50}, {10, 50}},
      {u"lb_catg", u"pn_catg", 200, 0, {235, 50}, {235, 50}},
      {u"lb_docdate", u"pn_docdate", 200, 0, {460, 50}, {}},
      {u"lb_owner", u"pn_owner", 200, 0, {10, 90}, {10, 90}},
      {u"lb_docref", u"pn_docref", 115, 0, {235, 90}, {}},
      {u"lb_alertyn", u"pn_alertyesno", 75, 0, {360, 90}, {}},
      {u"lb_alertdate", u"pn_alert_date", 200, 0, {460, 90}, {}},
      {u"lb_website", u"pn_pass_website", 165, 200, {}, {235, 90}},
      {u"lb_docfile", u"pn_docfile", 615, 650, {10, 130}, {}},
      {u"lb_info", u"pn_info", 650, 0, {10, 170}, {10, 170}},
      {u"lb_instname", u"pn_instname", 200, 0, {10, 210}, {}},
      {u"lb_contact", u"pn_contact", 200, 0, {235, 210}, {}},
      {u"lb_tel1", u"pn_tel1", 200, 0, {460, 210}, {}},
      {u"lb_address1", u"pn_address1", 200, 0, {10, 250}, {}},
      {u"lb_address2", u"pn_address2", 200, 0, {235, 250}, {}},
      {u"lb_fax", u"pn_fax", 200, 0, {460, 250}, {}},
      {u"lb_zip", u"pn_zipcode", 75, 0, {10, 290}, {}},
      {u"lb_city", u"pn_city", 115, 0, {95, 290}, {}},
      {u"lb_state", u"pn_state", 55, 0, {235, 290}, {}},
      {u"lb_country", u"pn_coun", 140, 0, {295, 290}, {}},
      {u"lb_email", u"pn_email", 165, 200, {460, 290}, {}},
      {u"lb_website", u"pn_website", 165, 200, {10, 330}, {}},
      {u"lb_loginname", u"pn_loginname", 165, 200, {235, 330}, {10, 130}},
      {u"lb_loginpassword", u"pn_loginpassword", 165, 200, {460, 330}, {235, 130}},
  };
  return rows;
}

vcl::TLabel* MakeValue(const char16_t* name, vcl::TWinControl* parent) {
  // The bounds are only a start; Place sets the real ones.
  return vcl::Make<vcl::TLabel>(name, parent,
                                {.Bounds = {0, 0, 100, 21},
                                 .AutoSize = false,
                                 .Transparent = false,
                                 .Caption = u"",
                                 .TextRole = vcl::trByCode,
                                 .Color = vcl::clWhite,
                                 .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x000000}});
}

}  // namespace

std::u16string DocsShownText(const std::u16string& value) {
  std::u16string out;
  for (char16_t c : value) {
    out += c;
    // A caption takes a single "&" as the mark of a shortcut key, so "R&D" is written as "R&&D" to
    // be shown as "R&D".
    if (c == u'&') out += u'&';
  }
  return out;
}

TDocsFormSize DocsFormSize(const std::u16string& mode) {
  // Any mode but the password one gets the documents' size.
  return mode == kPasswordMode ? TDocsFormSize{620, 335} : TDocsFormSize{845, 495};
}

TDocsDialog MakeDocsDialog(pack::TMetroForm* form) {
  TDocsDialog d;
  d.Header = MakeDialogHeader(form, kWide);
  d.imt_show = vcl::Make<vcl::TImage>(u"imt_show", d.Header.AdvSmoothPanel3, {.Bounds = {10, 6, 64, 64}});
  // These sizes fit the documents' form: 495 less the header's 75 is 420, and 5 free above and
  // below leaves 410 for the frame and the tiles.
  d.Panel2 = vcl::Make<vcl::TPanel>(
      u"Panel2", form, {.Bounds = {0, kHeader, kWide, 420}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  d.Frame = MakeDialogFrame(d.Panel2, 5, 5, kWide - kTiles - 15, 410, kGrey);
  d.Panel3 = vcl::Make<vcl::TPanel>(
      u"Panel3", d.Panel2,
      {.Bounds = {kWide - kTiles - 5, 5, kTiles, 410}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  return d;
}

void TDocsDialog::Size(pack::TMetroForm& form, const std::u16string& mode) const {
  const TDocsFormSize s = DocsFormSize(mode);
  form.SetClientWidth(s.Width);
  form.SetClientHeight(s.Height);
  // 5 stays free above and below the body: 495 gives 410 for documents, 335 gives 250 for
  // passwords.
  const int32_t bodyH = s.Height - kHeader - 10;
  Panel2->SetBounds(0, kHeader, s.Width, s.Height - kHeader);
  // Across, the margins, the gap and the tile column use up the width. For passwords the frame is
  // 620 - 150 - 15 = 455 wide and ends at 460, the tiles run from 465 to 615, and 5 remain.
  Frame.asp_001->SetBounds(5, 5, s.Width - kTiles - 15, bodyH);
  Frame.asp_002->SetBounds(0, 0, s.Width - kTiles - 15, bodyH);
  Frame.asp_003->SetBounds(0, 0, s.Width - kTiles - 15, bodyH);
  // Inset by 4 on each side, hence 8 less than the frame in both directions.
  Frame.pn_004->SetBounds(4, 4, s.Width - kTiles - 23, bodyH - 8);
  Panel3->SetBounds(s.Width - kTiles - 5, 5, kTiles, bodyH);
}

pack::TMetroTile* MakeDocsTile(const char16_t* name, vcl::TPanel* column, int32_t top, const char16_t* caption,
                               vcl::TTextRole role) {
  // 5 to the left and 140 wide centres the tile in the column of 150; only the top differs from
  // tile to tile.
  return MakeDialogTile(name, column, {.Bounds = {5, top, 140, 24}, .Caption = caption, .TextRole = role});
}

void StyleDocsDialog(TMainWindowServices& w, pack::TMetroForm& form, const TDocsDialog& d) {
  w.ShowEmptyFormAndClose(&form);
  w.Set_MetroForm(&form);
  ThemeDialogHeader(*d.Header.AdvSmoothPanel3, {d.Header.lb_hvco_progname, d.Header.lb_hvco_info});
  // Replaces the grey the panels were made with by the main window's frame colour.
  d.Panel2->SetColor(w.vgc_frame);
  d.Panel3->SetColor(w.vgc_frame);
  w.Make_Asp(d.Frame.asp_001, d.Frame.asp_002, d.Frame.asp_003, d.Frame.pn_004, 2);
}

TDocsRecordView::TDocsRecordView(vcl::TWinControl* parent, bool deleteForm) : FDelete(deleteForm) {
  for (const TFieldRow& r : Rows()) {
    // lb_website stands in two rows; the second one reuses the label made for the first instead of
    // making another of the same name.
    if (!FLabels.count(std::u16string_view(r.Label)))
      FLabels[r.Label] = vcl::Make<vcl::TLabel>(
          r.Label, parent,
          {.Bounds = {0, 0, 200, 14}, .AutoSize = false, .Transparent = true, .Caption = u"", .Font = kWhite});
    // The view names its login controls as read-only edits.
    const std::u16string_view value(r.Value);
    // Only the control's name changes, pn_loginname to re_loginname; its key in FValues stays the
    // table's name, so look-ups are the same for both forms.
    const std::u16string name =
        !FDelete && value.starts_with(u"pn_login") ? u"re_" + std::u16string(value.substr(3)) : std::u16string(value);
    FValues[r.Value] = MakeValue(name.c_str(), parent);
  }
  pn_alertyesno = FValues.at(u"pn_alertyesno");
  pn_reference = FValues.at(u"pn_reference");
  pn_loginpassword = FValues.at(u"pn_loginpassword");
}

void TDocsRecordView::Place(const std::u16string& mode) {
  const bool password = mode == kPasswordMode;
  // Labels are collected first and shown or hidden after the loop. Hiding them row by row would
  // let the documents' web site row, out of use in password mode, hide the label its password row
  // has just placed.
  std::set<vcl::TLabel*> placed;
  for (const TFieldRow& r : Rows()) {
    const TPlace at = password ? r.Password : r.Document;
    vcl::TLabel* value = FValues.at(r.Value);
    const bool shown = at.Left >= 0;
    int32_t width = FDelete && r.DeleteWidth ? r.DeleteWidth : r.Width;
    // Ends at 10 + 425 = 435, level with the second column, which starts at 235 and is 200 wide;
    // the usual 650 would not fit the narrower form.
    if (password && std::u16string_view(r.Value) == u"pn_info") width = 425;
    // The view's code leaves room for its reveal tile.
    if (!FDelete && std::u16string_view(r.Value) == u"pn_loginpassword") width = 130;
    value->SetVisible(shown);
    if (!shown) continue;
    value->SetBounds(at.Left, at.Top + 15, width, 21);
    vcl::TLabel* label = FLabels.at(r.Label);
    // A label is at least 75 wide so that its text has room over a narrow value such as the
    // state's 55.
    label->SetBounds(at.Left, at.Top, std::max(width, 75), 14);
    placed.insert(label);
  }
  for (auto& [name, label] : FLabels) label->SetVisible(placed.count(label) > 0);
}

void TDocsRecordView::Clear() {
  // Empties the code's mask too, so a cleared view shows no sign of a code.
  for (auto& [name, value] : FValues) value->SetCaption(u"");
}

// Fills the values of both modes, hidden ones included, so a later change of mode needs only
// Place. Free text goes through set, which doubles each "&"; the dates and the alert take their
// captions from the main window's services as they come.
void TDocsRecordView::Show(TMainWindowServices& w, vcl::TForm& form, int32_t formNumber, const TDocsRecord& r) {
  const TDocsEntry& e = r.Entry;
  const auto set = [&](const char16_t* name, const std::u16string& text) {
    FValues.at(name)->SetCaption(DocsShownText(text));
  };
  set(u"pn_docdesc", e.Desc);
  set(u"pn_reference", r.Reference);
  FValues.at(u"pn_registered")->SetCaption(w.proc_show_registered_date(r.Registered));
  set(u"pn_doctype", e.DocType);
  set(u"pn_catg", e.Category);
  FValues.at(u"pn_docdate")->SetCaption(w.proc_global_datecaption(e.DocDate));
  set(u"pn_owner", e.Owner);
  set(u"pn_docref", e.DocRef);
  pn_alertyesno->SetCaption(
      w.proc_search_one_multi_text(u"pn_alertyesno", formNumber, e.Alert ? 10 : 11, &form, pn_alertyesno));
  FValues.at(u"pn_alert_date")->SetCaption(w.proc_global_datecaption(e.AlertDate));
  set(u"pn_pass_website", e.PassWebsite);
  set(u"pn_docfile", e.DocFile);
  set(u"pn_info", e.Info);
  set(u"pn_instname", e.Institution);
  set(u"pn_contact", e.Contact);
  set(u"pn_tel1", e.Phone);
  set(u"pn_address1", e.Address1);
  set(u"pn_address2", e.Address2);
  set(u"pn_fax", e.Fax);
  set(u"pn_zipcode", e.Zip);
  set(u"pn_city", e.City);
  set(u"pn_state", e.State);
  set(u"pn_coun", e.Country);
  set(u"pn_email", e.Email);
  set(u"pn_website", e.Website);
  set(u"pn_loginname", e.LoginName);
  // Never the code itself: a fixed mask, whatever its length.
  pn_loginpassword->SetCaption(kDocsCodeMask);
}

// The caller hands in the code, as the view keeps none. Passing false puts the mask back, and so
// does the next Show, so a revealed code does not carry over to another record.
void TDocsRecordView::ShowCode(const std::u16string& code, bool revealed) {
  pn_loginpassword->SetCaption(revealed ? DocsShownText(code) : std::u16string(kDocsCodeMask));
}

// Takes the table's name, such as pn_loginname, even where the control itself is called
// re_loginname; an unknown name gives null.
vcl::TControl* TDocsRecordView::Value(std::u16string_view name) const {
  const auto it = FValues.find(name);
  return it == FValues.end() ? nullptr : it->second;
}

vcl::TLabel* TDocsRecordView::Label(std::u16string_view name) const {
  const auto it = FLabels.find(name);
  return it == FLabels.end() ? nullptr : it->second;
}

std::u16string DocsMainCaption(TMainWindowServices& w, std::u16string_view name) {
  // The caption of the main window's own control comes first; the text table is asked only when
  // that is empty, and an empty string is the last resort.
  const std::u16string shown = ops::Caption(w.Named(name));
  if (!shown.empty()) return shown;
  // Looked up, not asked for: a name the texts lack is no missing text.
  const std::u16string* text = w.vgb_texts_active ? w.Texts().FindExact(name, 1000, 0) : nullptr;
  return text ? *text : std::u16string();
}

std::optional<int32_t> DocsCurrentId(Tdm9300& dm) {
  dve::TDVEQuery& list = *dm.quhv_docs_data_recs;
  // An inactive or empty list has no current row to read, so both are ruled out before the field
  // is touched.
  if (!list.Active() || list.IsEmpty()) return std::nullopt;
  platform::TField* id = list.FindField(u"ID");
  if (!id) return std::nullopt;
  return id->AsInteger();
}

}  // namespace dovra
