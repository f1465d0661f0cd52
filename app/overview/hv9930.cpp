/*
 * Lists the stored alerts in a window and empties their table when the user lets that window
 * close. The constructor builds the controls and hands the main window a link, through which
 * bt_over_alarm_messageClick later finds the form and shows it modally. FormShow runs on each
 * showing: it resets the per-showing state, fills the captions from the main window, counts the
 * alerts and ends in Load_Grid, which attaches the query to the data source. The grid, its cell
 * painting and the navigation tiles work through that one data source, so the tiles only move the
 * dataset's cursor. Closing goes through FormCloseQuery, which asks first and then deletes.
 */
#include "app/overview/hv9930.h"

#include <algorithm>

#include "app/overview/Overview.h"
#include "app/overview/OverviewTexts.h"
#include "app/shell/DialogParts.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra {

namespace {

// The registration is a side effect of initialising this constant during static initialisation, so
// no other code here has to call it. The maker is what builds a Tfm9930 for the name fm9930.
const bool registered = vcl::RegisterForm({.Name = u"fm9930", .Make = vcl::MakeForm<Tfm9930>});

constexpr int32_t kWidth = 647;
constexpr int32_t kHeight = 299;
constexpr int32_t kHeader = 75;
constexpr int32_t kActions = 150;
constexpr int32_t kBorder = 5;
constexpr int32_t kRowHeight = 24;
constexpr int32_t kTitleHeight = 20;
// Windows virtual-key codes, in the form the key-down event delivers them.
constexpr uint16_t kF1 = 0x70;
constexpr uint16_t kF5 = 0x74;

// TColor holds blue, green and red from the high byte to the low one, so #B22222 has to be written
// 0x2222B2. The greys read the same in both orders.
constexpr vcl::TColor kGrey = 0x727272;      // #727272
constexpr vcl::TColor kLight = 0x868686;     // #868686
constexpr vcl::TColor kSelected = 0x2222B2;  // #B22222
constexpr vcl::TColor kNavWhite = vcl::clWhite;

const pack::TTileColors kTileNormal{.Color = 0x646464, .BorderColor = vcl::clWhite, .TextColor = vcl::clWhite};
const pack::TTileColors kTileHover{.Color = kSelected, .BorderColor = vcl::clWhite, .TextColor = vcl::clWhite};
const pack::TTileColors kTileDisabled{.Color = kGrey, .BorderColor = kLight, .TextColor = kLight};

// Takes its rectangle as edges, not as a size, and converts it: {36, 1, 70, 33} becomes left 36,
// top 1, width 34, height 32. The pressed look reuses the hover colours, and every tile carries
// the same dialog tag.
pack::TMetroTile* Tile(const char16_t* name, vcl::TWinControl* parent, const platform::TRect& r,
                       const char16_t* picture, const char16_t* caption) {
  return vcl::Make<pack::TMetroTile>(name, parent,
                                     {.Bounds = {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top},
                                      .Normal = kTileNormal,
                                      .Hover = kTileHover,
                                      .Down = kTileHover,
                                      .Disabled = kTileDisabled,
                                      .Picture = picture,
                                      .Caption = caption,
                                      .Font = {.Name = u"Tahoma", .Height = -11},
                                      .Tag = kDialogTileTag});
}

// The label is invisible and starts with an empty caption; it serves as a named holder for a text,
// not as something to look at.
vcl::TLabel* Carrier(const char16_t* name, vcl::TWinControl* parent) {
  auto* label = vcl::Make<vcl::TLabel>(name, parent, {.Caption = u"", .Visible = false});
  return label;
}

// A question of the window: "[M9930nn] " and its text of lb_msg1, form
// 9930; true for Yes (and with confirmations off).
bool Ask(TMainWindowServices& w, Tfm9930& form, int32_t tag) {
  // The tag both selects the text and appears in the prefix: 993003 asks for that text and shows
  // it after "[M993003] ".
  const std::u16string text = w.proc_search_one_multi_text(u"lb_msg1", 9930, tag, &form, w.lb_msg1);
  // A result other than mrYes counts as a refusal, so callers need to handle only true and false.
  return w.Hvco_Click(u"[M" + platform::IntToStr(tag) + u"] " + text, vcl::mtConfirmation, vcl::mbYes | vcl::mbNo,
                      vcl::mrYes) == vcl::mrYes;
}

}  // namespace

// Builds the controls parent first, because each Make call takes the finished parent. No data is
// read here: captions that depend on the language or the count, and the dataset itself, arrive
// with FormShow.
Tfm9930::Tfm9930(platform::TComponent* owner) : TMetroForm(owner, u"fm9930") {
  using vcl::Make;
  // KeyPreview lets the form see a key before the focused control does; F1 and F5 would otherwise
  // go to the grid alone. Both close and show handlers are bound here, so the form behaves the
  // same however it is shown.
  Apply({.ClientWidth = kWidth,
         .ClientHeight = kHeight,
         .KeyPreview = true,
         .Caption = u"Dovra",
         .Visible = false,
         .OnShow = [this](platform::TObject* s) { FormShow(s); },
         .OnCloseQuery = [this](platform::TObject* s, bool& canClose) { FormCloseQuery(s, canClose); }});
  OnKeyDown = [this](platform::TObject* s, uint16_t& key, vcl::TShiftState shift) {
    AdvMetroFormKeyDown(s, key, shift);
  };

  AdvSmoothPanel1 = Make<pack::TSmoothPanel>(u"AdvSmoothPanel1", this,
                                             {.Bounds = {0, 0, kWidth, kHeader},
                                              .Align = vcl::alTop,
                                              .Fill = {.Color = kGrey, .ColorTo = kGrey, .BorderWidth = 0},
                                              .Caption = u""});
  imt_show = Make<vcl::TImage>(u"imt_show", AdvSmoothPanel1, {.Bounds = {15, 5, 64, 64}, .Stretch = true});
  // The picture is optional: if the store has none under this name, the image control stays empty
  // and the window still opens.
  if (const pack::TPictureStore& store = pack::TPictureStore::Instance(); store.Contains(u"im9930_show"))
    store.Picture(u"im9930_show").AssignTo(imt_show->Picture());
  lb_hvco_progname = Make<vcl::TLabel>(u"lb_hvco_progname", AdvSmoothPanel1,
                                       {.Bounds = {85, 8, kWidth - 95, 24},
                                        .AutoSize = false,
                                        .Transparent = true,
                                        .Caption = u"",
                                        .TextRole = vcl::trFixed,
                                        .Font = {.Name = u"Tahoma", .Height = -19, .Color = vcl::clWhite}});
  lb_hvco_info = Make<vcl::TLabel>(u"lb_hvco_info", AdvSmoothPanel1,
                                   {.Bounds = {86, 35, kWidth - 96, 16},
                                    .AutoSize = false,
                                    .Transparent = true,
                                    .Caption = u"",
                                    .TextRole = vcl::trByCode,
                                    .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});
  lb_hvco_info2 = Make<vcl::TLabel>(u"lb_hvco_info2", AdvSmoothPanel1,
                                    {.Bounds = {86, 52, kWidth - 96, 16},
                                     .AutoSize = false,
                                     .Transparent = true,
                                     .Caption = u"",
                                     .TextRole = vcl::trByCode,
                                     .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite}});

  pn_body = Make<vcl::TPanel>(u"pn_body", this,
                              {.Bounds = {0, kHeader, kWidth, kHeight - kHeader},
                               .Align = vcl::alClient,
                               .BevelOuter = vcl::bvNone,
                               .Caption = u"",
                               .Color = kGrey});
  // What remains beside the actions and inside the borders: 647 - 150 - 10 = 487 wide and 299 - 75
  // - 10 = 214 high. The nested panels shrink from these: 485 x 212, 483 x 210, then 479 x 206 for
  // pn_004. That last one sits 2 pixels in, so it does not cover the 1-pixel white border of
  // asp_003.
  const int32_t gridWidth = kWidth - kActions - 2 * kBorder;
  const int32_t gridHeight = kHeight - kHeader - 2 * kBorder;
  asp_001 = Make<pack::TSmoothPanel>(u"asp_001", pn_body,
                                     {.Bounds = {kBorder, kBorder, gridWidth, gridHeight},
                                      .Fill = {.Color = kGrey, .BorderColor = kGrey, .BorderWidth = 1},
                                      .Caption = u""});
  asp_002 = Make<pack::TSmoothPanel>(
      u"asp_002", asp_001,
      {.Bounds = {1, 1, gridWidth - 2, gridHeight - 2}, .Fill = {.Color = kGrey, .BorderWidth = 0}, .Caption = u""});
  asp_003 = Make<pack::TSmoothPanel>(u"asp_003", asp_002,
                                     {.Bounds = {1, 1, gridWidth - 4, gridHeight - 4},
                                      .Fill = {.Color = kGrey, .BorderColor = vcl::clWhite, .BorderWidth = 1},
                                      .Caption = u""});
  pn_004 = Make<vcl::TPanel>(
      u"pn_004", asp_003,
      {.Bounds = {2, 2, gridWidth - 8, gridHeight - 8}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  // Created before the grid and the navigator because both are given its pointer. It has no
  // dataset until Load_Grid sets one, so code that reads it must accept null.
  ds_quhv_syst_alert = new platform::TDataSource(this);
  ds_quhv_syst_alert->SetName(u"ds_quhv_syst_alert");
  // With DefaultDrawing off, the cells get their look from sg_alertsDrawColumnCell. The message
  // column takes what the others leave: 479 - 120 - 100 - 20 = 239 pixels, with 20 kept free.
  // Load_Grid addresses the columns by position, so the three visible ones must stay first and in
  // this order.
  sg_alerts = Make<vcl::TDBGrid>(
      u"sg_alerts", pn_004,
      {.Bounds = {0, 0, gridWidth - 8, gridHeight - 8},
       .Align = vcl::alClient,
       .DataSource = ds_quhv_syst_alert,
       .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect | vcl::dgAlwaysShowSelection,
       .ReadOnly = true,
       .DefaultDrawing = false,
       .DefaultRowHeight = kRowHeight,
       .TitleRowHeight = kTitleHeight,
       .BorderStyle = vcl::bsNone,
       .ScrollBars = vcl::ssVertical,
       .FixedColor = vcl::clWhite,
       .TitleFont = {.Color = kGrey},
       // The titles in English until the texts of the language come.
       .Columns = {{.FieldName = u"hv_syst_alert_datetime_text", .Width = 120, .Title = {.Caption = u"Date"}},
                   {.FieldName = u"hv_syst_alert_view_text", .Width = 100, .Title = {.Caption = u"Module"}},
                   {.FieldName = u"hv_syst_alert_message",
                    .Width = gridWidth - 8 - 120 - 100 - 20,
                    .Title = {.Caption = u"Message"}},
                   {.FieldName = u"hv_syst_alert_added_datetime", .Visible = false}},
       .Color = kGrey,
       .Font = {.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite},
       .OnDrawColumnCell = [this](platform::TObject* s, const platform::TRect& r, int32_t c, vcl::TColumn* col,
                                  vcl::TGridDrawState st) { sg_alertsDrawColumnCell(s, r, c, col, st); },
       .OnMouseMove =
           [this](platform::TObject*, vcl::TShiftState, int32_t x, int32_t y) {
             // Row numbers here include the title row, hence the comparison with TitleOffset.
             // FHoverRow keeps this numbering because the cell painting compares it with
             // DrawingRow.
             const int32_t row = sg_alerts->MouseCoord(x, y).Y;
             const bool over = row >= sg_alerts->TitleOffset() && x < sg_alerts->ClientWidth();
             const int32_t hover = over ? row : -1;
             sg_alerts->SetCursor(hover >= 0 ? vcl::crHandPoint : vcl::crDefault);
             // The grid is redrawn only when the pointer reaches another row; without this test
             // each small mouse movement would repaint it all.
             if (hover != FHoverRow) {
               FHoverRow = hover;
               sg_alerts->Invalidate();
             }
           },
       .OnMouseLeave =
           [this](platform::TObject*) {
             // Without this the last row under the pointer would stay highlighted after the
             // pointer has left the grid.
             FHoverRow = -1;
             sg_alerts->Invalidate();
           }});

  pn_actions_parent = Make<vcl::TPanel>(u"pn_actions_parent", pn_body,
                                        {.Bounds = {kWidth - kActions, 0, kActions, kHeight - kHeader},
                                         .Align = vcl::alRight,
                                         .BevelOuter = vcl::bvNone,
                                         .Caption = u"",
                                         .Color = kGrey});
  pn_nav = Make<vcl::TPanel>(
      u"pn_nav", pn_actions_parent,
      {.Bounds = {0, kBorder, kActions - kBorder, 34}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kNavWhite});
  // Integer division: (150 - 5 - 2) / 4 = 35. The tiles start at 1, 36, 71 and 106 and are 34
  // wide, so one pixel of the white panel shows between them as a dividing line.
  const int32_t step = (kActions - kBorder - 2) / 4;
  bt_nav_leftmax = Tile(u"bt_nav_leftmax", pn_nav, {1, 1, step, 33}, u"im9930_first", u"");
  bt_nav_leftone = Tile(u"bt_nav_leftone", pn_nav, {1 + step, 1, 2 * step, 33}, u"im9930_prior", u"");
  bt_nav_rightone = Tile(u"bt_nav_rightone", pn_nav, {1 + 2 * step, 1, 3 * step, 33}, u"im9930_next", u"");
  bt_nav_rightmax = Tile(u"bt_nav_rightmax", pn_nav, {1 + 3 * step, 1, 4 * step, 33}, u"im9930_last", u"");
  bt_nav_leftmax->OnClick = [this](platform::TObject*) { Navigate(vcl::nbFirst); };
  bt_nav_leftone->OnClick = [this](platform::TObject*) { Navigate(vcl::nbPrior); };
  bt_nav_rightone->OnClick = [this](platform::TObject*) { Navigate(vcl::nbNext); };
  bt_nav_rightmax->OnClick = [this](platform::TObject*) { Navigate(vcl::nbLast); };
  const int32_t tileWidth = kActions - kBorder;
  bts_preview = Tile(u"bts_preview", pn_actions_parent, {0, 48, tileWidth, 48 + 40}, u"im9930_preview", u"View");
  bts_preview->SetTextRole(vcl::trByCode);  // the report tile's caption
  bts_preview->OnClick = [this](platform::TObject* s) { lb_alert_previewClick(s); };
  // The lower tiles are placed upwards from here: 299 - 75 - 5 = 219 puts Close at 179 to 219 and
  // the help tile at 143 to 175, 4 pixels apart.
  const int32_t bottom = kHeight - kHeader - kBorder;
  bt_question = Tile(u"bt_question", pn_actions_parent, {0, bottom - 76, tileWidth, bottom - 44}, u"im9930_help", u"");
  bt_question->OnClick = [this](platform::TObject* s) { bt_questionClick(s); };
  bt_close = Tile(u"bt_close", pn_actions_parent, {0, bottom - 40, tileWidth, bottom}, u"im9930_close", u"Close");
  bt_close->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };

  bt_closex = Make<vcl::TButton>(u"bt_closex", this, {.Caption = u"&Close", .Visible = false});
  bt_closex->SetCancel(true);
  bt_closex->OnClick = [this](platform::TObject* s) { bt_closexClick(s); };
  bts_previewx = Make<vcl::TButton>(u"bts_previewx", this, {.Caption = u"View", .Visible = false});
  bts_previewx->OnClick = [this](platform::TObject* s) { lb_alert_previewClick(s); };
  nv_9930_view = Make<pack::TGlowNavigator>(u"nv_9930_view", this,
                                            {.DataSource = ds_quhv_syst_alert,
                                             .HotColor = kSelected,
                                             .HotMirrorColor = kSelected,
                                             .DownColor = kSelected,
                                             .DownMirrorColor = kSelected,
                                             .Visible = false});
  lb_alert_run = Carrier(u"lb_alert_run", this);
  lb_alert_preview = Carrier(u"lb_alert_preview", this);
  lb_regdate = Carrier(u"lb_regdate", this);
  lb_view = Carrier(u"lb_view", this);
  lb_alertdate = Carrier(u"lb_alertdate", this);
  lb_alertmessage = Carrier(u"lb_alertmessage", this);
  // The heading of the actions, read by the lists that show one.
  pn_actions = Make<vcl::TPanel>(u"pn_actions", this, {.Caption = u"", .Visible = false});

  // bt_over_alarm_messageClick looks up this link to find the form; with none registered it
  // returns before showing anything. The link carries the pointers made above, so it has to be
  // filled after the controls exist.
  if (TMainWindowServices* w = MainWindowServices()) {
    TAlertWindowLink link;
    link.Form = this;
    link.sg_alerts = sg_alerts;
    link.bt_nav_leftmax = bt_nav_leftmax;
    link.bt_nav_leftone = bt_nav_leftone;
    link.bt_nav_rightone = bt_nav_rightone;
    link.bt_nav_rightmax = bt_nav_rightmax;
    w->RegisterLink(link);
  }
}

// Runs at every showing, so whatever it sets must be repeatable. Without a main window the
// captions keep their earlier values, but the count and the grid are still attempted.
void Tfm9930::FormShow(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  // The form object outlives a showing, so state left from the previous one is cleared. A
  // FReported still true would let the next closing delete the alerts without a question.
  FReported = false;
  FHoverRow = -1;
  if (w) {
    w->proc_search_all_multi_text(9930, 0, this);
    w->proc_search_all_multi_text(9930, 1, this);
    if (vcl::TForm* chooser = w->FindForm(u"fm8100")) w->proc_search_all_multi_text(8100, 0, chooser);
    w->ShowEmptyFormAndClose(this);
    w->Set_MetroForm(this);
    lb_hvco_progname->SetCaption(w->proc_search_one_multi_text(u"fm9930", 9930, 10, this, this));
  }
  // Set after Set_MetroForm, so the header ends up grey with white text whatever that call leaves
  // behind.
  AdvSmoothPanel1->Fill().SetColor(kGrey);
  AdvSmoothPanel1->Fill().SetColorTo(kGrey);
  for (vcl::TLabel* l : {lb_hvco_progname, lb_hvco_info, lb_hvco_info2}) l->Font().SetColor(vcl::clWhite);
  if (w) w->Make_Asp(asp_001, asp_002, asp_003, pn_004, 5);

  int32_t count = 0;
  // Without the data module the count stays 0 and the header shows the caption for no entries. A
  // table still open from an earlier showing is refreshed, since its contents may have changed
  // since then.
  if (dm9000) {
    dve::TDVETable& alerts = *dm9000->tbhv_syst_alert;
    if (alerts.Active())
      alerts.Refresh();
    else
      alerts.Open();
    count = alerts.RecordCount();
  }
  if (w) {
    const auto caption = [w](const char16_t* name) { return ops::Caption(w->Named(name)); };
    // Zero and one each take a complete phrase from the main window. From two on the text is put
    // together: the formatted count, a space and the caption of lb_plan_entry_more.
    lb_hvco_info->SetCaption(count == 0   ? caption(u"lb_plan_entry_null")
                             : count == 1 ? caption(u"lb_plan_entry_one")
                                          : CountCaption(count, w->FormatSettings.ThousandSeparator) + u" " +
                                                caption(u"lb_plan_entry_more"));
    bts_preview->SetCaption(caption(u"tb_report"));
    // The two arrays are matched by index, so both must keep the order first, previous, next,
    // last. The navigator receives its hints in the same order.
    const char16_t* menus[] = {u"mm_bank_maint_first", u"mm_bank_maint_prev", u"mm_bank_maint_next",
                               u"mm_bank_maint_last"};
    pack::TMetroTile* buttons[] = {bt_nav_leftmax, bt_nav_leftone, bt_nav_rightone, bt_nav_rightmax};
    // Cleared first because this method runs at each showing; otherwise the list would grow by
    // four hints every time.
    nv_9930_view->Hints().Clear();
    for (size_t i = 0; i < 4; ++i) {
      buttons[i]->SetHint(ops::Hint(w->Named(menus[i])));
      nv_9930_view->Hints().Add(buttons[i]->Hint());
    }
  }
  // The report host is not built: without it no template can be previewed.
  bts_preview->SetEnabled(false);
  bts_previewx->SetEnabled(false);
  Load_Grid();
}

// Reopens the query on each call so the grid shows the current alerts. Without the data module it
// returns early and the data source keeps the dataset it had, which at first is none.
void Tfm9930::Load_Grid() {
  if (!dm9000) return;
  dve::TDVEQuery& q = *dm9000->quhv_syst_alert;
  ds_quhv_syst_alert->SetDataSet(&q);
  q.Close();
  q.Open();
  if (TMainWindowServices* w = MainWindowServices())
    for (int32_t i = 0; i < 3; ++i)
      if (const std::u16string title = overview::TextByKey(*w, u"sg_alerts", 9930, 10 + i); !title.empty())
        sg_alerts->Columns()[i]->Title().SetCaption(title);
  sg_alerts->Columns()[0]->SetWidth(120);
  sg_alerts->Columns()[1]->SetWidth(100);
  q.First();
  // Move_Grid_Width_And_Back may be unset, so it is tested before the call. It comes after the two
  // widths are put back to 120 and 100, and therefore starts from the same widths each time.
  if (TMainWindowServices* w = MainWindowServices(); w && w->Move_Grid_Width_And_Back)
    w->Move_Grid_Width_And_Back(sg_alerts);
  sg_alerts->Invalidate();
}

// Paints one cell in layers: background, text, then the selection dot. The colours come from
// ListCellLook, which gets the record number for the alternating rows along with the selected and
// hover flags.
void Tfm9930::sg_alertsDrawColumnCell(platform::TObject*, const platform::TRect& rect, int32_t dataCol,
                                      vcl::TColumn* column, vcl::TGridDrawState state) {
  vcl::TCanvas& canvas = sg_alerts->Canvas();
  platform::TDataSet* data = ds_quhv_syst_alert->DataSet();
  const bool empty = !data || !data->Active() || data->IsEmpty();
  const int32_t recNo = empty ? 0 : data->RecNo();
  const bool selected = !empty && (state & vcl::gdSelected) != 0;
  // A selected row is never treated as hovered, so the two states exclude each other. FHoverRow is
  // -1 when the pointer is on no row, and then no row matches.
  const bool hover = !empty && !selected && sg_alerts->DrawingRow() == FHoverRow;
  const TCellLook look = ListCellLook(recNo, selected, hover,
                                      {.Odd = kLight,
                                       .Even = kGrey,
                                       .Hover = kSelected,
                                       .Selected = kSelected,
                                       .Text = vcl::clWhite,
                                       .Highlighted = vcl::clWhite});
  canvas.Brush.Color = look.Background;
  canvas.Brush.Style = vcl::bsSolid;
  // Filled before the early return below, so a cell without data still gets its background instead
  // of keeping old pixels.
  canvas.FillRect(rect);
  // The canvas is shared by all cells, so the font is taken afresh from the grid before the colour
  // is changed; nothing carries over from the cell drawn before.
  canvas.Font.Assign(sg_alerts->Font());
  canvas.Font.SetColor(look.Text);
  if (empty || !column || !column->Field()) return;
  // A clear brush keeps the text output from painting its own box over the background just filled.
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(rect.Left + 2, rect.Top + 5, column->Field()->DisplayText());
  // Limited to the first column so that a selected row gets one dot and not one per cell. As
  // hovered and selected rows share the same colours, the dot is what tells them apart.
  if (selected && dataCol == 0) PaintSelectionDot(canvas, rect);
}

// Moves the cursor of the dataset, not the grid; the grid follows through the data source. Before
// Load_Grid has attached an open query, a click does nothing.
void Tfm9930::Navigate(vcl::TNavigateBtn button) {
  platform::TDataSet* data = ds_quhv_syst_alert->DataSet();
  if (!data || !data->Active()) return;
  switch (button) {
    case vcl::nbFirst:
      data->First();
      break;
    case vcl::nbPrior:
      data->Prior();
      break;
    case vcl::nbNext:
      data->Next();
      break;
    case vcl::nbLast:
      data->Last();
      break;
  }
}

// Each key follows the enabled state of its tile, so disabling a tile switches off its key as
// well. The key is not set to 0, which leaves it to go on to the focused control.
void Tfm9930::AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState) {
  if (key == kF1 && bt_question->Enabled()) {
    bt_questionClick(sender);
  } else if (key == kF5 && bts_preview->Enabled()) {
    lb_alert_previewClick(sender);
  }
}

void Tfm9930::bt_questionClick(platform::TObject*) {
  // proc_help can be unset, so both the main window and the callable are checked; if either is
  // absent the click has no effect.
  if (TMainWindowServices* w = MainWindowServices(); w && w->proc_help) w->proc_help(u"fm9930", u"-1");
}

void Tfm9930::lb_alert_previewClick(platform::TObject*) {
  TMainWindowServices* w = MainWindowServices();
  if (!w) return;
  if (Ask(*w, *this, 993002)) {
    Repaint();
    // The report host shows "RB9930" once it exists; the window is reported.
    FReported = true;
  }
  // Reached after Yes and No alike, so the list returns to its first alert whatever the answer
  // was. Only a missing main window ends the method earlier.
  if (platform::TDataSet* data = ds_quhv_syst_alert->DataSet(); data && data->Active()) data->First();
}

void Tfm9930::bt_closexClick(platform::TObject*) {
  // Close raises the close query, so the Close tile and the hidden button reach the question in
  // FormCloseQuery by the same route. Deleting here instead would bypass the answer No.
  Close();
}

void Tfm9930::FormCloseQuery(platform::TObject*, bool& canClose) {
  TMainWindowServices* w = MainWindowServices();
  // The order matters: the question comes up only if no report was shown and there is a main
  // window to ask through. In the other two cases the window closes unasked and the deletion below
  // still runs.
  canClose = FReported || !w || Ask(*w, *this, 993003);
  // On No nothing is deleted and the window stays open. Without the data module it may close, but
  // there is nothing to delete from.
  if (!canClose || !dm9000) return;
  // The status calls are paired, and both are skipped when the main window is already busy, so a
  // surrounding operation keeps its own status. The flag is taken once, so that both calls follow
  // the same decision.
  const bool bracket = w && !w->vgb_busy;
  if (bracket) w->proc_status(1, u"R");
  dve::TDVEQuery& del = *dm9000->quhv_syst_alert_delete;
  // The query object belongs to the data module, so it is closed and given its text each time and
  // does not depend on what it held before.
  del.Close();
  // There is no where clause: the table is emptied regardless of which alerts the grid shows or
  // which row is selected.
  del.SetSQLText(u"delete from hv_syst_alert");
  del.ExecSQL();
  // FormShow leaves this table open, so it is refreshed here to stop it from holding the deleted
  // rows.
  if (dm9000->tbhv_syst_alert->Active()) dm9000->tbhv_syst_alert->Refresh();
  if (bracket) w->proc_status(0, u"G");
}

// Resets the display on the main window at once, while the alerts themselves stay stored until the
// list is closed with consent. Answering No there therefore keeps the alerts although the count
// already reads 0.
void bt_over_alarm_messageClick(TMainWindowServices& w) {
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  platform::TComponent* label = w.Named(u"lb_stat_total_alert");
  ops::SetCaption(label, u"0");
  if (auto* control = ops::Control(label)) control->Font().SetStyle(vcl::TFontStyles{0});
  ops::SetVisible(w.Named(u"bt_over_stat_alert"), false);
  w.Update_Tile_Mess(&w);
  // The status is released before the modal list opens, so it is not held for as long as the user
  // reads. The deletion in FormCloseQuery sets its own status.
  if (bracket) w.proc_status(0, u"G");
  const TAlertWindowLink* link = w.Linked<TAlertWindowLink>();
  if (!link) return;
  link->Form->SetCaption(w.vgs_progname);
  w.SetDovraMetroFormPos(link->Form);
  // ShowModal is not allowed on a form that is already visible, so in that case only the caption
  // and position are renewed. Otherwise the call returns once the list has closed.
  if (!link->Form->Visible()) link->Form->ShowModal();
  // Puts the focus back in the search field, but only while its panel is visible.
  if (ops::Visible(w.Named(u"pn_over_find"))) ops::FocusIfShowing(w.Named(u"ed_over_globsearch"));
}

}  // namespace dovra
