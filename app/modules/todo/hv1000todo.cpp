#include "app/modules/todo/hv1000todo.h"

#include <algorithm>
#include "app/modules/todo/TodoForms.h"
#include "app/modules/todo/TodoWiring.h"

#include "app/overview/Filters.h"
#include "app/shell/Theme.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/CountText.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Forms.h"

namespace dovra {

using pack::TMetroTile;
using pack::TTileColors;
using vcl::Bind;
using vcl::Make;
using vcl::TLabel;
using vcl::TPanel;

namespace {

constexpr int32_t kHeadHeight = 34;
// Has to hold two tiles side by side: a margin of 6, two widths of 84 and a gap of 4 end at 178,
// inside the 184.
constexpr int32_t kRightWidth = 184;
constexpr int32_t kTileWidth = 84;
constexpr int32_t kTileHeight = 30;
constexpr int32_t kBarHeight = 30;

// The grid's columns of each layout, by field name.
constexpr const char16_t* kColumns[3][7] = {
    {u"ID", u"Description", u"MyType", u"Outstanding", u"Alert_Date", u"Owner", u"Reference"},
    {u"ID", u"MyType", u"Description", u"Outstanding", u"Alert_Date", u"Owner", u"Reference"},
    {u"ID", u"Owner", u"Description", u"MyType", u"Outstanding", u"Alert_Date", u"Reference"}};

// The hidden labels the frame's keys and menus read.
constexpr const char16_t* kCarriers[] = {u"lb_todo_data_recnew",   u"lb_todo_data_recmod", u"lb_todo_data_recview",
                                         u"lb_todo_data_recdel",   u"lb_todo_data_export", u"lb_todo_data_report",
                                         u"lb_todo_data_search",   u"lb_todo_data_vcal",   u"lb_todo_toggle_doneyn",
                                         u"lb_todo_history_delete"};

TTileColors Colors(vcl::TColor fill, vcl::TColor border, vcl::TColor text) {
  return TTileColors{.Color = fill, .BorderColor = border, .TextColor = text};
}

constexpr TListColours kColours{.Odd = 0xFFFFFF,
                                .Even = 0xF4F4F4,
                                .Hover = 0xE6E6E6,
                                .Selected = 0x2222B2,
                                .Text = 0x202020,
                                .Highlighted = 0xFFFFFF};

// The panel's life on the window.
class TTodoPanelHolder : public platform::TComponent {
 public:
  // The window is passed as owner, which ties the panel's lifetime to the window's.
  explicit TTodoPanelHolder(TMainWindowServices& window) : platform::TComponent(&window) {
    SetName(u"dovra_todo_panel");
  }
  ~TTodoPanelHolder() override {
    // This body runs before the Panel member is destroyed, so the frame drops its pointer while
    // the panel still exists. A window that is not a Tfm1000 never had it registered, and the cast
    // then gives null.
    if (Panel)
      if (auto* frame = dynamic_cast<Tfm1000*>(Owner())) frame->UnregisterPanel(Panel.get());
    // The link held a lambda with the panel's pointer. It goes back to the plain list run, so a
    // later save does not call into a destroyed panel.
    TodoLinks().proc_todo_data_exec_query = [] { TodoRerunList(); };
  }
  const char* ClassName() const override { return "TTodoPanelHolder"; }
  std::unique_ptr<TTodoPanel> Panel;
};

}  // namespace

// The window and data module are kept by reference and must outlive the panel. The calendar may be
// null; purge and close or reopen then do nothing.
TTodoPanel::TTodoPanel(TMainWindowServices& w, vcl::TWinControl& parent, Tdm9400& dm, Tdm9600* calendar)
    : LWindow(w), LData(dm), LCalendar(calendar) {
  MakeComponents(parent);
}

// Runs once from the constructor. Everything starts hidden and without data: captions, layouts and
// the list itself come with the first lb_view_todoClick.
void TTodoPanel::MakeComponents(vcl::TWinControl& parent) {
  const vcl::TColor frame = LWindow.vgc_frame;
  const vcl::TColor text = LWindow.vgc_text;
  const vcl::TColor dimmed = LWindow.vgc_dimmed;
  pn_todo = Make<TPanel>(u"pn_todo", &parent,
                         {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Color = frame, .Visible = false});
  pn_todo_head = Make<TPanel>(u"pn_todo_head", pn_todo,
                              {.Bounds = {0, 0, 800, kHeadHeight},
                               .Align = vcl::alTop,
                               .BevelOuter = vcl::bvNone,
                               .BorderWidth = 8,
                               .Alignment = vcl::taRightJustify,
                               .Caption = u"",
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Font = {.Size = 14, .Color = text}});
  lb_todo_subcaption = Make<TLabel>(
      u"lb_todo_subcaption", pn_todo_head,
      {.Bounds = {8, 10, 300, 18}, .Caption = u"", .TextRole = vcl::trByCode, .Font = {.Size = 10, .Color = text}});
  pc_todo = Make<vcl::TPageControl>(u"pc_todo", pn_todo, {.Align = vcl::alClient});
  auto* page = Make<vcl::TTabSheet>(u"ts_todo_data", pc_todo, {.TabVisible = false, .TextRole = vcl::trByCode});
  page->SetPageControl(pc_todo);
  pc_todo->SetActivePageIndex(0);
  // These labels are never shown. They are looked up by name through Named to carry captions and
  // enabled states.
  for (const char16_t* name : kCarriers)
    Make<TLabel>(name, page, {.Caption = u"", .TextRole = vcl::trByCode, .Visible = false});

  auto* right = Make<TPanel>(u"asp_todo_right", page,
                             {.Bounds = {600, 0, kRightWidth, 500},
                              .Align = vcl::alRight,
                              .BevelOuter = vcl::bvNone,
                              .Color = frame,
                              .Font = {.Color = text}});
  pn_todo_score = Make<TPanel>(u"pn_todo_score", right,
                               {.Bounds = {6, 2, kRightWidth - 12, 20},
                                .BevelOuter = vcl::bvNone,
                                .TextRole = vcl::trByCode,
                                .Color = frame,
                                .Font = {.Color = text}});
  cx_todo_data_layout = Make<vcl::TComboBox>(u"cx_todo_data_layout", right,
                                             {.Bounds = {6, 24, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TTodoPanel::cx_todo_data_layoutChange)});
  cx_todo_data_filter = Make<vcl::TComboBox>(u"cx_todo_data_filter", right,
                                             {.Bounds = {6, 50, kRightWidth - 12, 22},
                                              .Style = vcl::csDropDownList,
                                              .Font = {.Color = 0},
                                              .OnChange = Bind(this, &TTodoPanel::cx_todo_data_filterChange)});
  // Each entry joins a tile's name, its click method and the panel field that receives the tile,
  // so a new tile needs one line in the table below and a field in the class.
  struct TTile {
    const char16_t* Name;
    void (TTodoPanel::*Click)(TObject*);
    pack::TMetroTile* TTodoPanel::*Member;
  };
  static constexpr TTile kTiles[] = {
      {u"bts_todo_new", &TTodoPanel::lb_todo_data_recnewClick, &TTodoPanel::bts_todo_new},
      {u"bts_todo_copy", &TTodoPanel::bts_todo_copyClick, &TTodoPanel::bts_todo_copy},
      {u"bts_todo_mod", &TTodoPanel::lb_todo_data_recmodClick, &TTodoPanel::bts_todo_mod},
      {u"bts_todo_del", &TTodoPanel::lb_todo_data_recdelClick, &TTodoPanel::bts_todo_del},
      {u"bts_todo_view", &TTodoPanel::lb_todo_data_recviewClick, &TTodoPanel::bts_todo_view},
      {u"bts_todo_search", &TTodoPanel::lb_todo_data_searchClick, &TTodoPanel::bts_todo_search},
      {u"bts_todo_data_vcal", &TTodoPanel::lb_todo_data_vcalClick, &TTodoPanel::bts_todo_data_vcal},
      {u"bts_todo_openarchive", &TTodoPanel::bts_todo_openarchiveClick, &TTodoPanel::bts_todo_openarchive},
      {u"bts_todo_toggle_doneyn", &TTodoPanel::lb_todo_toggle_doneynClick, &TTodoPanel::bts_todo_toggle_doneyn},
      {u"bts_todo_history_delete", &TTodoPanel::lb_todo_history_deleteClick, &TTodoPanel::bts_todo_history_delete},
  };
  int32_t i = 0;
  // Tiles fill two columns from left to right. The one with i = 3 sits in column 1, row 1: left 6
  // + 88 = 94, top 80 + 34 = 114.
  for (const TTile& t : kTiles) {
    auto* tile = Make<TMetroTile>(
        t.Name, right,
        {.Bounds = {6 + (i % 2) * (kTileWidth + 4), 80 + (i / 2) * (kTileHeight + 4), kTileWidth, kTileHeight},
         .Normal = Colors(frame, text, text),
         .Hover = Colors(kTheme.vgc_hover, text, text),
         .Down = Colors(kTheme.vgc_down, text, text),
         .Disabled = Colors(frame, dimmed, dimmed),
         .TextRole = vcl::trByCode,
         .Tag = 72});
    tile->OnClick = Bind(this, t.Click);
    this->*t.Member = tile;
    ++i;
  }
  // Adding one before halving rounds an odd count up to a full row. Ten tiles make 5 rows, so the
  // navigation bar starts at 80 + 5 * 34 + 8 = 258.
  const int32_t navTop = 80 + ((i + 1) / 2) * (kTileHeight + 4) + 8;
  pn_nav_todo = Make<TPanel>(u"pn_nav_todo", right,
                             {.Bounds = {6, navTop, 2 * kTileWidth + 4, 28},
                              .BevelOuter = vcl::bvNone,
                              .TextRole = vcl::trFixed,
                              .Color = frame});
  const std::pair<const char16_t*, const char16_t*> navs[] = {{u"bt_nav_leftmax_todo", u"|<"},
                                                              {u"bt_nav_leftone_todo", u"<"},
                                                              {u"bt_nav_rightone_todo", u">"},
                                                              {u"bt_nav_rightmax_todo", u">|"}};
  int32_t n = 0;
  for (const auto& [name, caption] : navs) {
    auto* b = Make<vcl::TButton>(name, pn_nav_todo,
                                 {.Bounds = {4 + n * 42, 2, 38, 24}, .Caption = caption, .TextRole = vcl::trFixed});
    // Each button's handler captures its own copy of the number, 0 to 3 from left to right.
    // Capturing n itself would leave the handlers with a dead local.
    const int32_t step = n++;
    b->OnClick = [this, step](TObject*) {
      dve::TDVEQuery& list = *LData.quhv_todo_data_recs;
      // Moving in a closed query is avoided; before the first run the buttons do nothing.
      if (!list.Active()) return;
      if (step == 0) list.First();
      if (step == 1) list.Prior();
      if (step == 2) list.Next();
      if (step == 3) list.Last();
    };
  }

  auto* data = Make<TPanel>(u"pn_todo_data", page, {.Align = vcl::alClient, .BevelOuter = vcl::bvNone, .Color = frame});
  pn_todo_find = Make<TPanel>(u"pn_todo_find", data,
                              {.Bounds = {0, 0, 600, kBarHeight},
                               .Align = vcl::alTop,
                               .BevelOuter = vcl::bvNone,
                               .TextRole = vcl::trByCode,
                               .Color = frame,
                               .Visible = false});
  ed_todo_find = Make<vcl::TEdit>(
      u"ed_todo_find", pn_todo_find,
      {.Bounds = {6, 4, 240, 22}, .Font = {.Color = 0}, .OnChange = Bind(this, &TTodoPanel::ed_todo_findChange)});
  Make<TMetroTile>(u"bt_todo_find_close", pn_todo_find,
                   {.Bounds = {252, 3, 100, 24},
                    .Normal = Colors(frame, text, text),
                    .Hover = Colors(kTheme.vgc_hover, text, text),
                    .Down = Colors(kTheme.vgc_down, text, text),
                    .Caption = u"X",
                    .TextRole = vcl::trFixed,
                    .Tag = 69,
                    .OnClick = Bind(this, &TTodoPanel::bt_todo_find_closeClick)});
  pn_todo_data_bottom = Make<TPanel>(u"pn_todo_data_bottom", data,
                                     {.Bounds = {0, kBarHeight, 600, 24},
                                      .Align = vcl::alTop,
                                      .BevelOuter = vcl::bvNone,
                                      .Alignment = vcl::taLeftJustify,
                                      .TextRole = vcl::trByCode,
                                      .Color = frame,
                                      .Font = {.Size = 10, .Color = text},
                                      .Visible = false});
  ds_todo_data_recs = new platform::TDataSource(&LWindow);
  ds_todo_data_recs->SetName(u"ds_todo_data_recs");
  // The grid and the tiles both follow this query through the data source, so moving to another
  // row also updates what the tiles allow.
  ds_todo_data_recs->SetDataSet(LData.quhv_todo_data_recs);
  ds_todo_data_recs->OnDataChange = [this](TObject*, platform::TField*) { ItemTiles(); };
  std::vector<vcl::TColumnProps> columns;
  // The first layout only supplies the number of columns. SetColumns gives them their fields and
  // widths before each run of the list.
  for (const char16_t* field : kColumns[0]) columns.push_back({.FieldName = field});
  columns[0].Width = 40;
  gr_todo_data = Make<vcl::TDBGrid>(u"gr_todo_data", data,
                                    {.Align = vcl::alClient,
                                     .DataSource = ds_todo_data_recs,
                                     .Options = vcl::dgTitles | vcl::dgColLines | vcl::dgRowSelect,
                                     .ReadOnly = true,
                                     .DefaultDrawing = false,
                                     .DefaultRowHeight = 24,
                                     .TitleRowHeight = 20,
                                     .BorderStyle = vcl::bsNone,
                                     .FixedColor = 0xF1F1F1,
                                     .TitleFont = {.Color = 0x404040},
                                     .Columns = columns,
                                     .TextRole = vcl::trByCode,
                                     .Color = frame,
                                     .Font = {.Name = LWindow.vgs_fontname, .Color = text},
                                     .OnDrawColumnCell = Bind(this, &TTodoPanel::gr_todo_dataDrawColumnCell),
                                     .OnDblClick = Bind(this, &TTodoPanel::lb_todo_data_recviewClick)});
}

// ---- The frame's passes ----

std::u16string TTodoPanel::Open(const std::u16string&) {
  lb_view_todoClick(nullptr);
  return {};
}

void TTodoPanel::Arrived() {
  if (!pn_todo->Visible()) return;
  // The item table is asked, not the list: a list left empty by a filter or the open-only switch
  // must not bring up the form for a new item.
  dve::TDVETable& items = *LData.tbhv_todo_hist;
  if (!items.Active()) items.Open();
  if (items.IsEmpty()) lb_todo_data_recnewClick(nullptr);
}

void TTodoPanel::CloseRecordSets() {
  LData.quhv_todo_data_recs->Close();
  // The kept statement state belongs to the query just closed, so it is dropped together with it.
  FStatement.Forget();
}

void TTodoPanel::MainActivated() {
  gr_todo_data->Repaint();
}

// ---- Showing, layouts, the list ----

void TTodoPanel::lb_view_todoClick(TObject*) {
  const auto text = [&](const char16_t* key) { return LWindow.TextByKey(key, 1000, 0); };
  const std::pair<TMetroTile*, const char16_t*> captions[] = {{bts_todo_new, u"mm_todo_deta_new"},
                                                              {bts_todo_copy, u"bts_comp_copy"},
                                                              {bts_todo_mod, u"mm_todo_deta_mod"},
                                                              {bts_todo_del, u"mm_todo_deta_del"},
                                                              {bts_todo_view, u"mm_todo_deta_view"},
                                                              {bts_todo_search, u"mm_search"},
                                                              {bts_todo_data_vcal, u"mm_view_plan"},
                                                              {bts_todo_history_delete, u"mm_todo_deta_hist_del"},
                                                              {bts_todo_openarchive, u"bts_todo_openarchive"}};
  for (const auto& [tile, key] : captions) tile->SetCaption(text(key));
  for (const auto& [label, key] :
       {std::pair{u"lb_todo_data_recnew", u"mm_todo_deta_new"}, std::pair{u"lb_todo_data_recmod", u"mm_todo_deta_mod"},
        std::pair{u"lb_todo_data_recdel", u"mm_todo_deta_del"},
        std::pair{u"lb_todo_data_recview", u"mm_todo_deta_view"}})
    ops::SetCaption(Named(label), text(key));
  // Done only while the layout box is empty. Later showings therefore keep the layout and
  // open-only choice of the session instead of reading the stored ones again.
  if (cx_todo_data_layout->Items().Count() == 0) proc_todo_Open_Queries(nullptr);
  pn_todo->SetVisible(true);
  pn_todo->BringToFront();
  pc_todo->SetActivePageIndex(0);
  // Comes after the layouts are filled, because the filter entries depend on the chosen layout. An
  // index of -1, nothing selected, counts as layout 0.
  overview::load_filters_in_screen(LWindow, *cx_todo_data_filter, u"todo",
                                   std::max(0, cx_todo_data_layout->ItemIndex()), true);
  proc_todo_data_exec_query(nullptr);
}

void TTodoPanel::proc_todo_Open_Queries(TObject*) {
  dve::TDVETable& layouts = *LData.tbhv_todo_data_query;
  if (!layouts.Active()) layouts.Open();
  cx_todo_data_layout->Items().Clear();
  for (int32_t number : LayoutNumbers(layouts, kTodoLayoutColumns, 200))
    cx_todo_data_layout->Items().Add(LWindow.TextByKey(u"cx_todo_data_layout", 1000, number));
  // Without a settings table or a row in it, the first layout is used and the open-only switch
  // keeps its present value.
  int32_t saved = 0;
  if (dm9000 && dm9000->tbhv_syst_master) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (!master.Active()) master.Open();
    master.First();
    if (!master.IsEmpty() && !master.FieldByName(u"hv_syst_master_last_order_todo")->IsNull())
      saved = master.FieldByName(u"hv_syst_master_last_order_todo")->AsInteger();
    if (!master.IsEmpty()) Choice.OpenOnly = master.FieldByName(u"hv_syst_master_todo_open_only")->AsBoolean();
  }
  // A stored number outside the list falls back to the first layout: with 3 layouts, a saved 3 or
  // -1 gives 0.
  cx_todo_data_layout->SetItemIndex(saved >= 0 && saved < cx_todo_data_layout->Items().Count() ? saved : 0);
}

void TTodoPanel::SetColumns() {
  // There are column sets for three layouts only. A higher number uses the last one, so layout 4
  // shows the columns of layout 2.
  const int32_t layout = std::clamp(Choice.Layout, 0, 2);
  for (int32_t c = 0; c < gr_todo_data->Columns().Count() && c < 7; ++c) {
    const std::u16string field = kColumns[layout][c];
    vcl::TColumn* column = gr_todo_data->Columns()[c];
    column->SetFieldName(field);
    // The width follows the field and not the position, so a column keeps its width when another
    // layout moves it.
    column->SetWidth(field == u"ID"            ? 40
                     : field == u"Description" ? 300
                     : field == u"Outstanding" ? 60
                     : field == u"Alert_Date"  ? 170
                     : field == u"Reference"   ? 100
                                               : 150);
  }
}

void TTodoPanel::proc_todo_data_exec_query(TObject*) {
  // Lasts until the end of the method, so the busy state covers the query, the filter and the
  // count.
  TBusyState busy(LWindow);
  Choice.Layout = std::max(0, cx_todo_data_layout->ItemIndex());
  // The find text counts only while its bar is open; a hidden bar never narrows the list.
  Choice.FindText = pn_todo_find->Visible() ? ed_todo_find->Text() : u"";
  // Reads Choice.Layout, so it must follow the assignment above.
  SetColumns();
  TodoRunList(LData, FStatement, Choice);
  LWindow.proc_grid_language(u"gr_todo_data", Choice.Layout);
  // "Y" allows the count to give up a search that finds nothing.
  todo_count_recs(u"Y");
}

void TTodoPanel::todo_count_recs(const std::u16string& vps_type) {
  dve::TDVEQuery& list = *LData.quhv_todo_data_recs;
  // The filter is applied before counting, so n is the number of rows the user sees.
  TodoRefilter(LData, Choice);
  int64_t n = list.Active() ? list.RecordCount() : 0;
  // After a full run, a search without hits is dropped: the bar is hidden, the text cleared, and
  // the rows filtered and counted again. Callers passing "N", such as typing in the find bar, keep
  // the bar open on an empty result so the text can be corrected.
  if (n == 0 && vps_type == u"Y" && pn_todo_find->Visible()) {
    pn_todo_find->SetVisible(false);
    Choice.FindText.clear();
    TodoRefilter(LData, Choice);
    n = list.Active() ? list.RecordCount() : 0;
  }
  lb_todo_subcaption->SetCaption(TodoCountLine(LWindow, n));
  pn_todo_score->SetCaption(platform::IntToStr(n));
  const TTodoToggle toggle = TodoToggle(Choice.OpenOnly);
  const std::u16string toggleText = LWindow.TextByKey(u"lb_todo_toggle_doneyn", 1000, toggle.Tag);
  ops::SetCaption(Named(u"lb_todo_toggle_doneyn"), toggleText);
  bts_todo_toggle_doneyn->SetCaption(toggleText);
  dve::TDVETable& items = *LData.tbhv_todo_hist;
  if (!items.Active()) items.Open();
  items.Refresh();
  // Depends on all stored items and not on the list. With only done items the open-only list is
  // empty, and the toggle must still work to bring them back.
  bts_todo_toggle_doneyn->SetEnabled(!items.IsEmpty());
  const bool rows = n > 0;
  for (TMetroTile* t :
       {bts_todo_copy, bts_todo_mod, bts_todo_del, bts_todo_view, bts_todo_history_delete, bts_todo_openarchive})
    t->SetEnabled(rows);
  for (const char16_t* label : {u"lb_todo_data_recmod", u"lb_todo_data_recdel", u"lb_todo_data_recview",
                                u"lb_todo_data_search", u"lb_todo_history_delete"})
    ops::SetEnabled(Named(label), rows);
  // Stays enabled while the bar is open even without rows, because the same tile closes the bar.
  bts_todo_search->SetEnabled(rows || pn_todo_find->Visible());
  // Called apart from the loop above because the calendar file depends on the selected item, not
  // on the number of rows.
  ItemTiles();
  pn_todo_data_bottom->SetCaption(rows ? u"" : LWindow.TextByKey(u"lb_plan_entry_null", 1000, 0));
  pn_todo_data_bottom->SetVisible(!rows);
  pn_todo_head->SetCaption(ops::Caption(Named(u"lb_view_todo")) + u" - " + cx_todo_data_layout->Text());
}

// Called on each data change of the list and after each count.
void TTodoPanel::ItemTiles() {
  // The selected item's state: the calendar file only with its alert on.
  dve::TDVEQuery& list = *LData.quhv_todo_data_recs;
  // Stays false for a closed or empty list and for an item no longer found, which disables the
  // calendar file in all these cases.
  bool alert = false;
  if (list.Active() && !list.IsEmpty()) {
    dve::TDVETable& items = *LData.tbhv_todo_hist;
    if (!items.Active()) items.Open();
    // Moves the item table's own position to the selected item. Code using that table must locate
    // its row itself and not rely on where it stood.
    if (items.Locate(u"hv_todo_hist_id", platform::Variant(list.FieldByName(u"ID")->AsInteger()), 0))
      alert = items.FieldByName(u"hv_todo_hist_alertyesno")->AsBoolean();
  }
  bts_todo_data_vcal->SetEnabled(alert);
  ops::SetEnabled(Named(u"lb_todo_data_vcal"), alert);
}

void TTodoPanel::cx_todo_data_layoutChange(TObject*) {
  if (dm9000 && dm9000->tbhv_syst_master) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (!master.Active()) master.Open();
    master.First();
    if (!master.IsEmpty()) {
      // The choice is stored at once, and proc_todo_Open_Queries reads it back when the layouts
      // are next loaded.
      master.Edit();
      master.FieldByName(u"hv_syst_master_last_order_todo")->SetAsInteger(cx_todo_data_layout->ItemIndex());
      master.Post();
    }
  }
  // The old condition was made for the key column of the previous layout, so it is cleared before
  // the filters for the new one are loaded.
  Choice.ListCondition.clear();
  overview::load_filters_in_screen(LWindow, *cx_todo_data_filter, u"todo",
                                   std::max(0, cx_todo_data_layout->ItemIndex()), true);
  proc_todo_data_exec_query(nullptr);
}

void TTodoPanel::cx_todo_data_filterChange(TObject*) {
  const int32_t index = cx_todo_data_filter->ItemIndex();
  Choice.ListCondition =
      index > 0 ? ListFilterCondition(TodoKeyColumn(Choice.Layout), cx_todo_data_filter->Text()) : u"";
  // A filter change works on the rows already fetched. While the list is closed only the condition
  // is kept, and the next run applies it.
  if (LData.quhv_todo_data_recs->Active()) todo_count_recs(u"N");
}

// ---- The find bar ----

void TTodoPanel::lb_todo_data_searchClick(TObject*) {
  // The same command opens and closes the bar.
  if (pn_todo_find->Visible()) {
    bt_todo_find_closeClick(nullptr);
    return;
  }
  pn_todo_find->SetVisible(true);
  // Focus is set only when the whole panel is visible, since a control in a hidden panel cannot
  // take it.
  if (pn_todo->Visible()) ed_todo_find->SetFocus();
}

void TTodoPanel::ed_todo_findChange(TObject*) {
  const std::u16string typed = ed_todo_find->Text();
  const std::u16string clean = CleanFindText(typed);
  // Setting the cleaned text raises this event again, and that second call does the filtering.
  // Returning here avoids filtering twice.
  if (clean != typed) {
    ed_todo_find->SetText(clean);
    return;
  }
  // Remembered before the filter changes, because refiltering can move the list to another row. An
  // id of 0 means there was no current item, and then nothing is looked for.
  const int32_t at = TodoCurrentId();
  Choice.FindText = clean;
  {
    // The inner block ends the busy state before the item is located again.
    TBusyState busy(LWindow);
    todo_count_recs(u"N");
  }
  if (at) TodoLocate(u"ID", platform::Variant(at));
}

void TTodoPanel::bt_todo_find_closeClick(TObject*) {
  pn_todo_find->SetVisible(false);
  // Emptying the text raises ed_todo_findChange, which clears the find condition, filters again
  // and goes back to the current item.
  ed_todo_find->SetText(u"");
}

// ---- The panel's own commands ----

void TTodoPanel::lb_todo_toggle_doneynClick(TObject*) {
  if (LWindow.vgb_page_changing) return;
  const int32_t at = TodoCurrentId();
  // Shown before the switch is flipped: a first showing loads the stored open-only value and would
  // overwrite a flip made earlier.
  if (!pn_todo->Visible()) lb_view_todoClick(nullptr);
  Choice.OpenOnly = !Choice.OpenOnly;
  // Switching between open and all items only refilters; the query is not run again.
  todo_count_recs(u"N");
  if (at) TodoLocate(u"ID", platform::Variant(at));
}

void TTodoPanel::lb_todo_history_deleteClick(TObject*) {
  // The purge also removes calendar rows, so it needs the calendar's data module.
  if (!LCalendar) return;
  TodoPurgeCommand(LWindow, LData, *LCalendar, [this] { proc_todo_data_exec_query(nullptr); });
}

void TTodoPanel::bts_todo_openarchiveClick(TObject*) {
  if (!LCalendar) return;
  // The id is taken at the time of the click. The callback runs the whole list again, since the
  // item's state has changed in the database.
  TodoCloseOrReopenCommand(LWindow, LData, *LCalendar, TodoCurrentId(), [this] { proc_todo_data_exec_query(nullptr); });
}

void TTodoPanel::lb_todo_data_vcalClick(TObject*) {
  // The command can also arrive through the frame's slot, where no disabled tile stops it, so the
  // tile's state is checked here.
  if (!bts_todo_data_vcal->Enabled()) return;
  TodoCalendarFileCommand(LWindow, LData, TodoCurrentId(), TodoLinks().Open);
}

// ---- Record commands ----

void TTodoPanel::RecordCommand(std::u16string_view form, const char16_t* action) {
  // A hidden panel is shown first, which also runs the list that the form and the id lookup depend
  // on.
  if (!pn_todo->Visible()) lb_view_todoClick(nullptr);
  RunRecordCommand(LWindow, LData.quhv_todo_data_recs, u"ID", [&]() -> std::optional<platform::Variant> {
    ShowTodoForm(LWindow, form, action);
    // Read after the modal form has closed, so it is the row current at that moment and not the
    // one the command started from. With no current row the result is empty.
    const int32_t id = TodoCurrentId();
    if (id == 0) return std::nullopt;
    return platform::Variant(id);
  });
}

void TTodoPanel::lb_todo_data_recnewClick(TObject*) {
  // Has no check of a tile: a new item must be possible on an empty list, and Arrived calls this
  // for just that case.
  RecordCommand(u"fm1410", u"todonew");
}

void TTodoPanel::bts_todo_copyClick(TObject*) {
  // As with the other record commands below, the tile's state is the check for a usable row,
  // because menus, keys and a double click do not pass through the tile.
  if (bts_todo_copy->Enabled()) RecordCommand(u"fm1410", u"todocopy");
}

void TTodoPanel::lb_todo_data_recmodClick(TObject*) {
  if (bts_todo_mod->Enabled()) RecordCommand(u"fm1420", nullptr);
}

void TTodoPanel::lb_todo_data_recdelClick(TObject*) {
  if (bts_todo_del->Enabled()) RecordCommand(u"fm1450", nullptr);
}

void TTodoPanel::lb_todo_data_recviewClick(TObject*) {
  if (bts_todo_view->Enabled()) RecordCommand(u"fm1490", nullptr);
}

// ---- Painting ----

void TTodoPanel::gr_todo_dataDrawColumnCell(TObject*, const platform::TRect& rect, int32_t dataCol,
                                            vcl::TColumn* column, vcl::TGridDrawState state) {
  dve::TDVEQuery& list = *LData.quhv_todo_data_recs;
  // Nothing is painted for a closed or empty list, as there is no record to read a number or field
  // from.
  if (!list.Active() || list.IsEmpty()) return;
  vcl::TCanvas& canvas = gr_todo_data->Canvas();
  const bool selected = (state & vcl::gdSelected) != 0;
  const int32_t recNo = list.RecNo();
  // The look depends on the record number and the selection, which gives alternating rows their
  // two backgrounds.
  const TCellLook look = ListCellLook(recNo, selected, false, kColours);
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = look.Background;
  canvas.FillRect(rect);
  canvas.Font.SetName(LWindow.vgs_fontname);
  canvas.Font.SetColor(look.Text);
  // The background is already filled; a clear brush keeps the text from painting its own box over
  // it.
  canvas.Brush.Style = vcl::bsClear;
  // The first column is bound to the ID but shows the row's position: the third row reads 3
  // whatever its id. This return also skips the field handling below.
  if (dataCol == 0) {
    canvas.TextOut(rect.Left + 2, rect.Top + 5, CountCaption(recNo, LWindow.FormatSettings.ThousandSeparator));
    return;
  }
  platform::TField* field = column ? column->Field() : nullptr;
  std::u16string text;
  // A null field, or a column without one, leaves the text empty and the cell shows only its
  // background.
  if (field && !field->IsNull()) {
    // The stored flag is shown as a word: text 10 for an open item, 11 for a done one.
    if (column->FieldName() == u"Outstanding")
      text = LWindow.TextByKey(u"cx_sett_todo_openyn", 1090, field->AsBoolean() ? 10 : 11);
    else if (column->FieldName() == u"Alert_Date")
      text = LWindow.proc_global_datecaption(field->AsDateTime());
    else
      text = field->AsString();
  }
  // TextRect clips to the cell, so a long description does not run into the next column.
  canvas.TextRect(rect, rect.Left + 2, rect.Top + 5, text);
}

// ---- Installing ----

TTodoPanel& InstallTodoPanel(TMainWindowServices& w, Tdm9400& dm, Tdm9600* calendar) {
  // Not deleted here: the window owns the holder, and the holder owns the panel. The returned
  // reference is valid only as long as the holder lives.
  auto* holder = new TTodoPanelHolder(w);
  vcl::TWinControl* parent = dynamic_cast<vcl::TWinControl*>(w.FindComponent(u"pn_apps_overview"));
  // Without the overview container the panel is placed directly on the window.
  holder->Panel = std::make_unique<TTodoPanel>(w, parent ? *parent : w, dm, calendar);
  TTodoPanel* panel = holder->Panel.get();
  // Only the real main frame has named slots. On another kind of window the panel still works
  // through its own tiles and the links set below.
  if (auto* frame = dynamic_cast<Tfm1000*>(&w)) {
    frame->RegisterPanel(u"pn_todo", panel);
    const std::pair<const char16_t*, void (TTodoPanel::*)(TObject*)> handlers[] = {
        {u"lb_view_todoClick", &TTodoPanel::lb_view_todoClick},
        {u"gr_todo_dataDblClick", &TTodoPanel::lb_todo_data_recviewClick},
        {u"lb_todo_data_recnewClick", &TTodoPanel::lb_todo_data_recnewClick},
        {u"bts_todo_copyClick", &TTodoPanel::bts_todo_copyClick},
        {u"lb_todo_data_recmodClick", &TTodoPanel::lb_todo_data_recmodClick},
        {u"lb_todo_data_recdelClick", &TTodoPanel::lb_todo_data_recdelClick},
        {u"lb_todo_data_recviewClick", &TTodoPanel::lb_todo_data_recviewClick},
        {u"lb_todo_data_searchClick", &TTodoPanel::lb_todo_data_searchClick},
        {u"lb_todo_toggle_doneynClick", &TTodoPanel::lb_todo_toggle_doneynClick},
        {u"lb_todo_history_deleteClick", &TTodoPanel::lb_todo_history_deleteClick},
        {u"bts_todo_openarchiveClick", &TTodoPanel::bts_todo_openarchiveClick},
        {u"lb_todo_data_vcalClick", &TTodoPanel::lb_todo_data_vcalClick},
        {u"proc_todo_data_exec_query", &TTodoPanel::proc_todo_data_exec_query},
    };
    for (const auto& [name, handler] : handlers)
      frame->Slot(name) = [panel, handler = handler](TObject* sender) { (panel->*handler)(sender); };
  }
  w.proc_todo_Open_Queries = [panel](TObject* s) { panel->proc_todo_Open_Queries(s); };
  overview::FilterHandler(w, u"todo") = [panel](TObject* s) { panel->cx_todo_data_filterChange(s); };
  // Replaces the plain list run, so a refresh asked for by the forms goes through the panel with
  // its layout and filters. InstallTodo leaves a link already set alone, so the two installs can
  // come in either order.
  TodoLinks().proc_todo_data_exec_query = [panel] { panel->proc_todo_data_exec_query(nullptr); };
  return *panel;
}

}  // namespace dovra
