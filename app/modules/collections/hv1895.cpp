/*
 * Shows the stock movements of one collection item in a grid that paints its own cells, under the
 * item's description and year. OpenCompHistory is the usual way in: it fills and opens the shared
 * query quhv_comp_move_hist, sets the titles, shows the form modally and closes the query
 * afterwards. FormShow accepts a query that is already open; if it finds it closed it opens it and
 * sets FOpenedHere, which tells OnClose to close it again. So whoever opened the query closes it.
 * The arrows move the query through the data source, and the data module's scroll handler then
 * updates their states.
 */
#include "app/modules/collections/hv1895.h"

#include "app/modules/collections/CompFieldSet.h"
#include "app/modules/collections/CompForms.h"
#include "app/modules/collections/hv9800.h"
#include "app/system/ComponentOps.h"
#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

const bool registered = vcl::RegisterForm({.Name = u"fm1895", .Make = vcl::MakeForm<Tfm1895>});

constexpr int32_t kWidth = 620;
constexpr int32_t kHeight = 420;
constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
constexpr vcl::TColor kGrey = 0x727272;
constexpr uint16_t kKeyF1 = 0x70;
// A negative height asks for the size of the characters themselves, without the cell's extra
// leading.
const vcl::TFontProps kLabelFont{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};
const vcl::TFontProps kValueFont{.Name = u"Tahoma", .Height = -11, .Color = 0x000000};

// Borrows a caption from another form's component, so both forms show the same wording.
std::u16string CaptionOn(TMainWindowServices& w, const std::u16string& form, std::u16string_view name) {
  return ops::Caption(w.NamedOn(form, name));
}

}  // namespace

std::u16string CompMoveDateText(TMainWindowServices& w, platform::TDateTime at) {
  // Minutes are written nn, because mm stands for the month in this format language.
  return w.proc_global_datecaption(at) + u" @ " + platform::FormatDateTime(u"hh:nn:ss", at, w.FormatSettings);
}

Tfm1895::Tfm1895(platform::TComponent* owner) : TMetroForm(owner, u"fm1895") {
  using vcl::Make;
  // KeyPreview lets the form see F1 even while the grid has the focus. The form starts hidden, and
  // OpenCompHistory relies on Visible to tell whether it is already in use.
  Apply({.ClientWidth = kWidth, .ClientHeight = kHeight, .KeyPreview = true, .Caption = u"Dovra", .Visible = false});
  OnShow = [this](platform::TObject* s) { FormShow(s); };
  OnClose = [this](platform::TObject*, vcl::TCloseAction&) {
    // Closes the query for a show that opened it itself; one opened by OpenCompHistory is left to
    // that function's scope guard. The flag is cleared in both cases, because the same form object
    // can be shown again.
    if (FOpenedHere && dm9800) dm9800->quhv_comp_move_hist->Close();
    FOpenedHere = false;
  };
  OnKeyDown = [this](platform::TObject*, uint16_t& key, vcl::TShiftState) {
    TMainWindowServices* w = MainWindowServices();
    // F1 works under the same condition as the help tile, and the page is chosen by the collection
    // mode at the moment of the key press.
    if (key == kKeyF1 && bt_question->Enabled() && w && w->proc_help)
      w->proc_help(u"", platform::IntToStr(CompHelpNumber(w->vgs_compmode)));
  };
  const TDialogHeader header = MakeDialogHeader(this, kWidth);
  AdvSmoothPanel3 = header.AdvSmoothPanel3;
  lb_hvco_progname = header.lb_hvco_progname;
  lb_hvco_info = header.lb_hvco_info;
  im_like = Make<vcl::TImage>(u"im_like", AdvSmoothPanel3, {.Bounds = {kWidth - 37, 4, 32, 32}});
  auto* body = Make<vcl::TPanel>(
      u"Panel2", this,
      {.Bounds = {0, kHeader, kWidth, kHeight - kHeader}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  // The body is 345 high and the columns inside it 335; the fields get 620 - 150 - 15 = 455, which
  // leaves margins of 5 at the left, between the columns and at the right.
  const int32_t bodyH = kHeight - kHeader - 10, fieldsW = kWidth - kTiles - 15;
  FFrame = MakeDialogFrame(body, 5, 5, fieldsW, bodyH, kGrey);
  pn_004 = FFrame.pn_004;
  auto* tiles = Make<vcl::TPanel>(
      u"Panel3", body,
      {.Bounds = {kWidth - kTiles - 5, 5, kTiles, bodyH}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  const auto label = [this](const char16_t* n, int32_t left, int32_t width) {
    return Make<vcl::TLabel>(n, pn_004,
                             {.Bounds = {left, 5, width, 14},
                              .AutoSize = false,
                              .Transparent = true,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Font = kLabelFont});
  };
  // Values sit at top 20, directly under their labels, which start at 5 and are 14 high.
  const auto value = [this](const char16_t* n, int32_t left, int32_t width) {
    return Make<vcl::TPanel>(n, pn_004,
                             {.Bounds = {left, 20, width, 21},
                              .BevelOuter = vcl::bvNone,
                              .Alignment = vcl::taLeftJustify,
                              .Caption = u"",
                              .TextRole = vcl::trByCode,
                              .Color = vcl::clWhite,
                              .Font = kValueFont});
  };
  lb_desc = label(u"lb_desc", 10, 200);
  pn_desc = value(u"pn_desc", 10, 320);
  lb_year = label(u"lb_year", 340, 75);
  pn_year = value(u"pn_year", 340, 75);
  // Owned by the form. It has no data set until FormShow connects the query, so drawing and
  // navigation must cope with a null one.
  ds_quhv_comp_move_hist = new platform::TDataSource(this);
  ds_quhv_comp_move_hist->SetName(u"ds_quhv_comp_move_hist");
  const int32_t gridW = fieldsW - 8 - 20;
  // DefaultDrawing is off, so a cell shows just what gr_move_histDrawColumnCell paints. The order
  // of the columns matters: the drawing code knows date and number as 2 and 3, and OpenCompHistory
  // titles the columns by index, so the hidden ones must keep their places.
  gr_move_hist = Make<vcl::TDBGrid>(
      u"gr_move_hist", pn_004,
      {.Bounds = {10, 55, gridW, bodyH - 8 - 65},
       .DataSource = ds_quhv_comp_move_hist,
       .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect | vcl::dgAlwaysShowSelection,
       .ReadOnly = true,
       .DefaultDrawing = false,
       .DefaultRowHeight = 24,
       .TitleRowHeight = 20,
       .BorderStyle = vcl::bsNone,
       .ScrollBars = vcl::ssVertical,
       .FixedColor = vcl::clWhite,
       .TitleFont = {.Color = kGrey},
       .Columns = {{.FieldName = u"compdesc", .Visible = false},
                   {.FieldName = u"yeardesc", .Visible = false},
                   {.FieldName = u"mydate", .Width = 255, .Title = {.Caption = u"Date"}},
                   {.FieldName = u"numdesc",
                    .Width = 100,
                    .Title = {.Caption = u"Number", .Alignment = vcl::taRightJustify}},
                   {.FieldName = u"compwinepost", .Visible = false}},
       .Color = kGrey,
       .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite},
       .OnDrawColumnCell = [this](platform::TObject* s, const platform::TRect& r, int32_t c, vcl::TColumn* col,
                                  vcl::TGridDrawState st) { gr_move_histDrawColumnCell(s, r, c, col, st); }});
  const auto tile = [tiles](const char16_t* name, int32_t left, int32_t top, int32_t width, const char16_t* caption,
                            vcl::TTextRole role) {
    return MakeDialogTile(name, tiles, {.Bounds = {left, top, width, 32}, .Caption = caption, .TextRole = role});
  };
  // (150 - 9) / 4 gives tiles of 35, placed at 0, 38, 76 and 114.
  const int32_t w4 = (kTiles - 9) / 4;
  const char16_t* arrows[] = {u"|<", u"<", u">", u">|"};
  // The data module finds the arrows by these names when the query scrolls, so a renamed tile
  // would no longer follow the position.
  const char16_t* names[] = {u"bt_nav_leftmax", u"bt_nav_leftone", u"bt_nav_rightone", u"bt_nav_rightmax"};
  pack::TMetroTile** navs[] = {&bt_nav_leftmax, &bt_nav_leftone, &bt_nav_rightone, &bt_nav_rightmax};
  for (int32_t i = 0; i < 4; ++i) {
    *navs[i] = tile(names[i], i * (w4 + 3), 0, w4, arrows[i], vcl::trFixed);
    (*navs[i])->OnClick = [this, i](platform::TObject*) {
      // Asked for at the click, since FormShow connects the data set long after this handler is
      // made.
      platform::TDataSet* data = ds_quhv_comp_move_hist->DataSet();
      if (!data || !data->Active()) return;
      if (i == 0) data->First();
      if (i == 1) data->Prior();
      if (i == 2) data->Next();
      if (i == 3) data->Last();
    };
  }
  bt_question = tile(u"bt_question", 0, bodyH - 58, kTiles, u"Help (F1)", vcl::trFixed);
  bt_question->OnClick = [this](platform::TObject*) {
    if (TMainWindowServices* w = MainWindowServices(); w && w->Generic_help_click) w->Generic_help_click(bt_question);
  };
  // The caption stays empty until OpenCompHistory sets it.
  bt_close = tile(u"bt_close", 0, bodyH - 32, kTiles, u"", vcl::trByCode);
  // Makes Escape act as a click on this tile.
  bt_close->SetCancel(true);
  bt_close->OnClick = [this](platform::TObject*) { Close(); };
}

// Expects the main window and the data module; without either the form keeps its earlier contents.
void Tfm1895::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w || !dm9800) return;
  w->ShowEmptyFormAndClose(this);
  w->Set_MetroForm(this);
  ThemeDialogHeader(*AdvSmoothPanel3, {lb_hvco_progname, lb_hvco_info});
  w->Make_Asp(FFrame.asp_001, FFrame.asp_002, FFrame.asp_003, FFrame.pn_004, 2);
  const std::u16string mode = w->vgs_compmode;
  lb_hvco_progname->SetCaption(CaptionOn(*w, u"fm1820", u"bt_history"));
  lb_hvco_info->SetCaption(CompCollectionCaption(*w, mode));
  dve::TDVEQuery& q = *dm9800->quhv_comp_move_hist;
  if (!q.Active()) {
    // Shown without OpenCompHistory: the current item's, closed again with
    // the form.
    q.ParamByName(u"mynumb")->SetAsInteger(CurrentCompItem(*w).value_or(0));
    // Movements are stored with their collection mode, so the item number alone does not select
    // them.
    q.ParamByName(u"myview")->SetAsString(mode);
    q.Open();
    FOpenedHere = true;
  }
  ds_quhv_comp_move_hist->SetDataSet(&q);
  // The query sorts by date descending, so the first row is the newest movement.
  q.First();
  // The item number is read from the movements. An item without any yields 0 and gets the neutral
  // face, whatever its rating.
  const int32_t id = q.IsEmpty() ? 0 : q.FieldByName(u"hv_comp_move_hist_id")->AsInteger();
  Face = id ? CompRatingFace(mode, id) : u"im_emoi_neutral32";
  im_like->SetHint(Face);
  // The query joins one item to its movements, so description and year are the same in each row
  // and the first row is enough.
  pn_desc->SetCaption(q.IsEmpty() ? u"" : CaptionText(q.FieldByName(u"compdesc")->AsString()));
  pn_year->SetCaption(q.IsEmpty() ? u"" : q.FieldByName(u"yeardesc")->AsString());
  lb_desc->SetCaption(CaptionOn(*w, u"fm1820", u"lb_desc"));
  lb_year->SetCaption(CaptionOn(*w, u"fm1820", u"lb_year"));
  // Builds the names of the main window's hints: in wine mode the first arrow reads
  // mm_wine_deta_first. Free mode shares mm_comp with the remaining modes and adds its own words
  // after a space.
  const std::u16string prefix = mode == u"wine" ? u"mm_wine" : mode == u"post" ? u"mm_post" : u"mm_comp";
  const std::u16string addition = mode == u"free" ? u" " + DialogMainCaption(*w, u"lb_free_data_addition") : u"";
  const std::pair<pack::TMetroTile*, const char16_t*> hints[] = {{bt_nav_leftmax, u"_deta_first"},
                                                                 {bt_nav_leftone, u"_deta_prev"},
                                                                 {bt_nav_rightone, u"_deta_next"},
                                                                 {bt_nav_rightmax, u"_deta_last"}};
  for (const auto& [t, rest] : hints) t->SetHint(DialogMainHint(*w, prefix + rest) + addition);
}

// Paints one cell completely: background first, then text by column.
void Tfm1895::gr_move_histDrawColumnCell(platform::TObject*, const platform::TRect& rect, int32_t dataCol,
                                         vcl::TColumn* column, vcl::TGridDrawState state) {
  TMainWindowServices* w = MainWindowServices();
  vcl::TCanvas& canvas = gr_move_hist->Canvas();
  platform::TDataSet* data = ds_quhv_comp_move_hist->DataSet();
  const bool empty = !data || !data->Active() || data->IsEmpty();
  // The record number drives the stripes: 1 is odd and dark, 2 even and grey. An empty list counts
  // as 0 and so is painted grey.
  const int32_t recNo = empty ? 0 : data->RecNo();
  const bool selected = !empty && (state & vcl::gdSelected) != 0;
  // The theme's stripes: dark and grey, the selected row in the accent
  // (or light where the header's text is light already).
  const vcl::TColor odd = w ? w->vgc_dark : kGrey, even = w ? w->vgc_grey : kGrey;
  const vcl::TColor light = w ? w->vgc_light : kGrey, grid3 = w ? w->vgc_accent : kGrey;
  canvas.Brush.Color = selected ? (lb_hvco_progname->Font().Color() == light ? light : grid3) : recNo % 2 ? odd : even;
  canvas.Brush.Style = vcl::bsSolid;
  canvas.FillRect(rect);
  canvas.Font.Assign(gr_move_hist->Font());
  canvas.Font.SetColor(vcl::clWhite);
  // Placed after FillRect, so that empty cells still get their background; with default drawing
  // off nothing else would paint it.
  if (empty || !column || !column->Field() || column->Field()->IsNull()) return;
  // A clear brush keeps TextOut from laying a box of its own colour over the stripe.
  canvas.Brush.Style = vcl::bsClear;
  if (dataCol == 2 && w) {
    // The bullet stands at 5 and the date at 20 on all rows, so the text does not shift when the
    // selection moves.
    if (selected) canvas.TextOut(rect.Left + 5, rect.Top + 6, u"\u2022");
    canvas.TextOut(rect.Left + 20, rect.Top + 5, CompMoveDateText(*w, column->Field()->AsDateTime()));
  } else if (dataCol == 3 && w) {
    const std::u16string text = CompNumberText(*w, column->Field()->AsInteger());
    // Right-aligned by measuring: with the right edge at 355 and a text 30 wide, drawing starts at
    // 320.
    canvas.TextOut(rect.Right - 5 - canvas.TextWidth(text), rect.Top + 5, text);
  } else {
    canvas.TextOut(rect.Left + 2, rect.Top + 5, column->Field()->DisplayText());
  }
}

void OpenCompHistory(TMainWindowServices& w, const std::u16string& opener) {
  auto* history = dynamic_cast<Tfm1895*>(w.FindForm(u"fm1895"));
  // An open history is left alone; this must come before the query is closed, or the visible grid
  // would lose its rows.
  if (!history || history->Visible() || !dm9800) return;
  history->SetCaption(w.vgs_progname);
  dve::TDVEQuery& q = *dm9800->quhv_comp_move_hist;
  // The query may still be active with another item's values; new parameters count from the next
  // Open.
  q.Close();
  // With no current item the number is 0.
  q.ParamByName(u"mynumb")->SetAsInteger(CurrentCompItem(w).value_or(0));
  q.ParamByName(u"myview")->SetAsString(w.vgs_compmode);
  q.Open();
  // Closes the query on each way out from here, an exception included. FormShow finds it active
  // and leaves FOpenedHere false, so it is not closed by the form as well.
  platform::TScopeExit closed([&q] { q.Close(); });
  // The modify form's year label follows the panel's layout.
  if (auto* year = dynamic_cast<vcl::TLabel*>(w.NamedOn(u"fm1820", u"lb_year")))
    year->SetCaption(CompYearCaption(w, year->Caption()));
  history->bt_close->SetCaption(CaptionOn(w, u"fm1820", u"bt_close"));
  history->Opener = opener;
  vcl::TDBGridColumns& columns = history->gr_move_hist->Columns();
  // The titles follow the opener's labels, while the close caption above is taken from fm1820 for
  // both openers.
  columns[0]->Title().SetCaption(CaptionOn(w, opener, u"lb_desc"));
  columns[1]->Title().SetCaption(CaptionOn(w, opener, u"lb_year"));
  columns[2]->Title().SetCaption(w.TextByKey(u"sg_alerts", 9930, 10));
  columns[3]->Title().SetCaption(CaptionOn(w, opener, u"lb_number"));
  w.SetDovraMetroFormPos(history);
  // Returns when the user closes the form; the guard then closes the query.
  history->ShowModal();
}

}  // namespace dovra
