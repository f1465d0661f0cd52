// The module lists' views: a list grid's columns fitted to its width and
// its data reloaded on the same record, the switch between list and
// picture grid by the view's mode (kept in the settings row), the page
// panels' sizers, and the four record-navigation buttons of every list.
// Components are found by their names; a module not built yet has none,
// and then only the busy state changes.
#include <algorithm>

#include "app/shell/GridFitting.h"
#include "app/shell/ModulePanel.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "engine/components/DVEQuery.h"
#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

// Grids whose first column is fitted to the digits of the record count, instead of getting an
// equal share of the width.
constexpr std::u16string_view kReservedFirst[] = {u"gr_todo_data", u"gr_docs_data", u"gr_book_data",  u"gr_book_label",
                                                  u"gr_peop_data", u"gr_peop_anni", u"gr_bank_maint", u"gr_medc_data",
                                                  u"sg_recepts",   u"sg_medc",      u"gr_comp_data"};

// Null both for a grid without a source and for a source without a data set, so callers need just
// one test.
platform::TDataSet* DataSetOf(const vcl::TDBGrid& grid) {
  platform::TDataSource* source = grid.DataSource();
  return source ? source->DataSet() : nullptr;
}

// A view family's controls, by name.
struct TViewFamily {
  // Holds names and no pointers, because a module's controls may be built later; they are looked
  // up at each use.
  std::u16string_view Grid, Pictures, DataPanel, TopBar, Switch, Search;
};
// Books, discs and films share one set of controls, as do the four collections, so a view's name
// picks the set and ViewMode its own mode. Null stands for a view that has no pair of list and
// pictures. The sets are static, so the pointer stays valid.
const TViewFamily* FamilyOf(std::u16string_view view) {
  static constexpr TViewFamily kBook{u"gr_book_data",         u"dg_book_image", u"pn_book_deta_loaddata",
                                     u"pn_book_image_bottom", u"bt_book_image", u"bts_book_search"};
  static constexpr TViewFamily kPeop{u"gr_peop_data",         u"dg_peop_image", u"pn_peop_deta_loaddata",
                                     u"pn_peop_image_bottom", u"bt_peop_image", u"bts_peop_search"};
  static constexpr TViewFamily kComp{u"gr_comp_data",         u"dg_comp_image", u"pn_comp_deta_loaddata",
                                     u"pn_comp_image_bottom", u"bt_comp_image", u"bts_comp_search"};
  if (view == u"book" || view == u"disc" || view == u"film") return &kBook;
  if (view == u"peop") return &kPeop;
  if (view == u"comp" || view == u"wine" || view == u"post" || view == u"free") return &kComp;
  return nullptr;
}

void SizePictureGrid(vcl::TDBCtrlGrid& grid, const vcl::TControl& panel) {
  // Cells of about 120 by 120, at least one each way, so a panel that is still tiny does not lead
  // to 0. A client area of 730 by 640 gives (730 - 10) / 120 = 6 columns and 640 / 120 = 5 rows.
  grid.SetRowCount(std::max(1, panel.ClientHeight() / 120));
  grid.SetColCount(std::max(1, (panel.ClientWidth() - 10) / 120));
  grid.SetSelectedColor(0x646464);
}

}  // namespace

void OpenListQuery(dve::TDVEQuery& query) {
  // Closing ends any earlier cursor, so the list starts again from its first record.
  query.Close();
  // A live cursor could be edited through the grid; the list never is, at
  // this opening or any later one (a detail list following its master).
  query.SetReadOnly(true);
  query.SetRequestLive(true);
  query.Open();
}

// Shares the usable width among the visible columns, gives the rounding rest to one column, then
// reloads the data. A null grid or one without columns is left alone. The second argument has no
// effect.
void Tfm1000::ChangeColumnWidths(vcl::TDBGrid* DBGrid, bool /*aChangeAll*/) {
  if (!DBGrid) return;
  vcl::TDBGrid& grid = *DBGrid;
  const int32_t n = grid.Columns().Count();
  if (n == 0) return;
  const bool reserved =
      std::find(std::begin(kReservedFirst), std::end(kReservedFirst), grid.Name()) != std::end(kReservedFirst);
  // The scroll bar's room is taken off whether or not it shows, so the columns still fit once it
  // appears. A width of 600 with a bar of 17 leaves 575, the indicator makes it 564, and a 3D
  // border 560.
  int32_t W = grid.Width() - vcl::SystemScrollBarWidth() - 8;
  if (grid.Options() & vcl::dgIndicator) W -= 11;
  if (grid.BorderStyle() == vcl::bsSingle) W -= grid.Ctl3D() ? 4 : 2;
  int32_t v = 0;
  for (int32_t i = 0; i < n; ++i) v += grid.Columns()[i]->Visible() ? 1 : 0;
  platform::TDataSet* data = DataSetOf(grid);
  if (reserved) {
    int32_t F = 1;
    // Wide enough for the highest record number in the grid's own font: digits 21 wide give 21 +
    // 10 + 15 = 46. Without data the column gets 1 + 15 = 16.
    if (data && data->Active() && !data->IsEmpty()) {
      vcl::TCanvas canvas;
      canvas.Font.Assign(grid.Font());
      F = canvas.TextWidth(platform::IntToStr(data->RecordCount())) + 10;
    }
    F += 15;
    grid.Columns()[0]->SetWidth(F);
    // The first column is counted among the visible ones, so the others divide what is left by v -
    // 1; the test avoids a division by zero when it stands alone. With 560, a first column of 46
    // and 6 visible columns, each other one gets 514 / 5 = 102.
    if (v - 1 > 0)
      for (int32_t i = 1; i < n; ++i)
        if (grid.Columns()[i]->Visible()) grid.Columns()[i]->SetWidth((W - F) / (v - 1));
  } else if (v > 0) {
    for (int32_t i = 0; i < n; ++i)
      if (grid.Columns()[i]->Visible()) grid.Columns()[i]->SetWidth(W / v);
  }
  int32_t S = 0;
  for (int32_t i = 0; i < n; ++i)
    if (grid.Columns()[i]->Visible()) S += grid.Columns()[i]->Width();
  // The lines between the columns take a pixel each and have to be counted before the rest is
  // worked out.
  if (grid.Options() & vcl::dgColLines) S += reserved ? v - 1 : v;
  const int32_t last = grid.Name() == u"sg_medc" && n > 6 ? 6 : n - 1;
  grid.Columns()[last]->SetWidth(grid.Columns()[last]->Width() + W - S);
  if (grid.DefaultRowHeight() != vgi_row_height) grid.SetDefaultRowHeight(vgi_row_height);
  if (grid.TitleRowHeight() != 20) grid.SetTitleRowHeight(20);
  // The reload keeps the record; the scroll handlers leave the screen alone.
  if (data && data->Active()) {
    vgb_grid_loading = true;
    // Scope guards run in reverse order: the controls are enabled first, while the loading flag is
    // still set, so handlers woken by that still see it. Both are undone if the reload throws as
    // well.
    const platform::TScopeExit loaded([this] { vgb_grid_loading = false; });
    // Taken before the reload, because the moves below end on the first record.
    platform::TBookmark mark = data->GetBookmark();
    data->DisableControls();
    const platform::TScopeExit enable([data] { data->EnableControls(); });
    data->Refresh();
    data->First();
    data->Last();
    data->First();
    data->Refresh();
    bool back = false;
    // Checked only after the reload, as the record may have been deleted since the mark was taken.
    // Any failure ends on the first record.
    if (!mark.empty() && data->BookmarkValid(mark)) {
      try {
        data->GotoBookmark(mark);
        back = true;
      } catch (const platform::Exception&) {
        // the record went meanwhile: the first one
      }
    }
    if (!back) data->First();
    data->FreeBookmark(mark);
  }
  if (data && data->Active() && !data->IsEmpty()) grid.Repaint();
  dovra::Move_Grid_Width_And_Back(*this, grid);
}

void Tfm1000::Update_Data_Image(const std::u16string& vps_view, bool vpb_visible) {
  if (!vgb_busy) proc_status(1, u"R");
  // Bound to the scope, so the status also goes back on the early returns below and on an
  // exception.
  const platform::TScopeExit ready([this] {
    if (!vgb_busy) proc_status(0, u"G");
  });
  if (vps_view == u"imag") {
    // The images have no list, only two picture grids, so there is no mode to switch and nothing
    // to store in the settings row.
    auto* panel = ops::Control(Named(u"pn_imag_deta_loaddata"));
    const std::u16string hint = ops::Hint(Named(u"gr_book_data"));
    for (const char16_t* name : {u"dg_imag_image", u"dg_imag_group"}) {
      auto* grid = NamedAs<vcl::TDBCtrlGrid>(name);
      if (!grid || !panel) continue;
      SizePictureGrid(*grid, *panel);
      grid->SetHint(hint);
      grid->Repaint();
      if (grid->Visible()) dovra::ControlGrids_Check(*this, *grid);
    }
    return;
  }
  const TViewFamily* family = FamilyOf(vps_view);
  if (!family) return;
  ops::Repaint(Named(family->Search));
  // Not null at this point: each view that FamilyOf accepts also has a mode in ViewMode. A view
  // added to one has to be added to the other.
  std::u16string* mode = ViewMode(vps_view);
  auto* grid = NamedAs<vcl::TDBGrid>(family->Grid);
  auto* pictures = NamedAs<vcl::TDBCtrlGrid>(family->Pictures);
  vcl::TControl* top = ops::Control(Named(family->TopBar));
  vcl::TControl* panel = ops::Control(Named(family->DataPanel));
  auto* toggle = NamedAs<TMetroTile>(family->Switch);
  const auto text = [this](int32_t tag) {
    const std::u16string* t = Texts().FindExact(u"bt_comp_image", 1000, tag);
    return t ? *t : std::u16string();
  };
  // The value for the settings row: 0 for the list, 1 for the pictures, which any mode other than
  // "D" selects.
  int32_t setting = 0;
  if (*mode == u"D") {
    if (toggle) {
      toggle->SetCaption(text(0));
      pack::AssignStorePicture(toggle->Picture(), u"im_metro_show_image");
    }
    if (pictures) {
      pictures->SetVisible(false);
      pictures->Repaint();
    }
    platform::TDataSet* data = grid ? DataSetOf(*grid) : nullptr;
    // An empty or closed list is hidden and the top bar is shown in its place. The buttons that
    // need a record are only disabled here; this method does not enable them again.
    if (!data || !data->Active() || data->IsEmpty()) {
      if (top) {
        top->SetVisible(true);
        top->Repaint();
      }
      if (grid) grid->SetVisible(false);
      if (vps_view == u"book" || vps_view == u"disc" || vps_view == u"film")
        ops::SetEnabled(Named(u"bts_book_readone"), false);
      if (vps_view == u"disc") {
        ops::SetEnabled(Named(u"bt_book_disc_playit_all"), false);
        ops::SetEnabled(Named(u"bt_book_disc_playit_mix"), false);
      }
    } else {
      if (top) {
        top->SetVisible(false);
        top->Repaint();
      }
      // The grid cannot be null here, since the data set was reached through it. Its columns are
      // fitted on each switch to the list, which also reloads the data on the same record.
      grid->SetVisible(vpb_visible);
      ChangeColumnWidths(grid, false);
    }
  } else {
    setting = 1;
    if (toggle) {
      toggle->SetCaption(text(1));
      pack::AssignStorePicture(toggle->Picture(), u"im_metro_show_list");
    }
    if (pictures && grid) pictures->SetHint(grid->Hint());
    if (top) {
      top->SetVisible(true);
      top->Repaint();
    }
    // The rows and columns are set before the grid is checked and shown, so it appears with the
    // right number of cells.
    if (pictures && panel) SizePictureGrid(*pictures, *panel);
    if (grid) {
      grid->SetVisible(false);
      grid->Repaint();
    }
    if (pictures) {
      dovra::ControlGrids_Check(*this, *pictures);
      pictures->SetVisible(vpb_visible);
      dovra::ControlGrids_Check(*this, *pictures);
    }
  }
  // Unlike PostSetting, this neither opens the table nor moves to its first row: a closed or empty
  // table is skipped. The field's name is built from the view, so "book" writes
  // hv_syst_master_book_data_or_image, and a view without such a field stores nothing.
  if (dm9000 && dm9000->tbhv_syst_master->Active() && !dm9000->tbhv_syst_master->IsEmpty()) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (platform::TField* f = master.FindField(u"hv_syst_master_" + vps_view + u"_data_or_image")) {
      master.Edit();
      f->SetAsInteger(setting);
      master.Post();
    }
  }
}

// Returns the address of the window's own member, so the caller works on the mode in use and not
// on a copy. Null for a view without one.
std::u16string* Tfm1000::ViewMode(std::u16string_view view) {
  if (view == u"book") return &vgs_view_book;
  if (view == u"disc") return &vgs_view_disc;
  if (view == u"film") return &vgs_view_film;
  if (view == u"peop") return &vgs_view_peop;
  if (view == u"comp") return &vgs_view_comp;
  if (view == u"wine") return &vgs_view_wine;
  if (view == u"post") return &vgs_view_post;
  if (view == u"free") return &vgs_view_free;
  return nullptr;
}

// ---- Sizers and navigation, as slots by their handlers' names ----

void Tfm1000::DesignViewSlots() {
  // Strings and not controls, because the slots are made before the panels have to exist.
  struct TSizer {
    const char16_t *Name, *Panel, *Frame, *Grid;
  };
  static constexpr TSizer kSizers[] = {
      {u"show_pn_over_all", u"pn_over_all", u"asp_over_all", u"gr_over_data_123"},
      {u"show_pn_book_data", u"pn_book_data", u"asp_book_data", u"gr_book_data"},
      {u"show_pn_book_label", u"pn_book_label", u"asp_book_label", u"gr_book_label"},
      {u"show_pn_comp_data", u"pn_comp_data", u"asp_comp_data", u"gr_comp_data"},
      {u"show_pn_peop_data", u"pn_peop_data", u"asp_peop_data", u"gr_peop_data"},
      {u"show_pn_peop_anni", u"pn_peop_anni", u"asp_peop_anni", u"gr_peop_anni"},
      {u"show_pn_docs_data", u"pn_docs_data", u"asp_docs_data", u"gr_docs_data"},
      {u"show_pn_todo_data", u"pn_todo_data", u"asp_todo_data", u"gr_todo_data"},
      {u"show_pn_bank_maint_data", u"pn_bank_maint_data", u"asp_bank_maint_data", u"gr_bank_maint"},
      {u"show_pn_imag_data", u"pn_imag_data", u"asp_imag_data", u""},
      {u"show_pn_plan_data", u"pn_plan_data", u"asp_plan_data", u""},
      {u"show_pn_bott_all_music", u"pn_bott_all_music", u"asp_bott_all_music", u""},
  };
  for (const TSizer& s : kSizers) {
    // The entry is captured by value, since the slot runs long after this loop. The controls are
    // looked up on each call, and a missing panel or frame ends it without a change.
    Slot(s.Name) = [this, s](TObject*) {
      vcl::TControl* panel = ops::Control(Named(s.Panel));
      vcl::TControl* frame = ops::Control(Named(s.Frame));
      if (!panel || !frame) return;
      const std::u16string_view name = s.Name;
      if (name == u"show_pn_plan_data") {
        // In a frame of 800 by 600 the plan panel fills all of it, the music panel gets 775 by 594
        // at 3, 3, and the others 800 by 596 below a gap of 4.
        panel->SetBounds(0, 0, frame->ClientWidth(), frame->ClientHeight());
      } else if (name == u"show_pn_bott_all_music") {
        ops::Repaint(Named(u"pn_bott_all"));
        panel->SetBounds(3, 3, frame->ClientWidth() - 25, frame->ClientHeight() - 6);
      } else {
        panel->SetBounds(0, 4, frame->ClientWidth(), frame->ClientHeight() - 4);
      }
      panel->Repaint();
      // Only a hidden grid is fitted to its panel; a visible one keeps its bounds. An empty name
      // stands for a page without a list grid.
      if (*s.Grid)
        if (vcl::TControl* grid = ops::Control(Named(s.Grid)); grid && !grid->Visible())
          grid->SetBounds(grid->Left(), grid->Top(), panel->Width(), panel->Height());
    };
  }
  // These names get a slot that does nothing, so a call by name finds one and the bank panels keep
  // their bounds.
  for (const char16_t* empty :
       {u"show_pn_bank_acts_data", u"show_pn_bank_1acc_data", u"show_pn_bank_1acc_bottom", u"show_pn_bank_acts_bottom"})
    Slot(empty) = [](TObject*) {};

  // The four buttons of each list: its data set moved, then its view form's
  // buttons recomputed where it has one.
  struct TNavList {
    // An empty Grid stands for the pictures, whose data set is found another way, and an empty
    // ViewForm for a list without buttons to recompute.
    const char16_t *Key, *Grid, *ViewForm;
  };
  static constexpr TNavList kLists[] = {
      {u"book", u"gr_book_data", u"fm1190"},  {u"book_label", u"gr_book_label", u"fm1190"},
      {u"comp", u"gr_comp_data", u"fm1890"},  {u"peop", u"gr_peop_data", u"fm1290"},
      {u"anni", u"gr_peop_anni", u"fm1290"},  {u"docs", u"gr_docs_data", u"fm1390"},
      {u"todo", u"gr_todo_data", u"fm1490"},  {u"medc", u"gr_medc_data", u"fm1799"},
      {u"over", u"gr_over_data_123", u""},    {u"imag", u"", u""},
      {u"bank_acts", u"gr_bank_acts", u""},   {u"bank_1acc", u"gr_bank_1acc", u""},
      {u"bank_maint", u"gr_bank_maint", u""},
  };
  enum TMove { kFirst, kPrior, kNext, kLast };
  static constexpr std::pair<const char16_t*, TMove> kButtons[] = {{u"bt_nav_leftmax_", kFirst},
                                                                   {u"bt_nav_leftone_", kPrior},
                                                                   {u"bt_nav_rightone_", kNext},
                                                                   {u"bt_nav_rightmax_", kLast}};
  for (const TNavList& list : kLists) {
    for (const auto& [prefix, move] : kButtons) {
      // 13 lists with 4 buttons each make 52 slots, named by prefix, key and "Click", such as
      // bt_nav_leftone_peopClick. The move is captured through an initializer, because a
      // structured binding could not be captured directly before C++20.
      Slot(std::u16string(prefix) + list.Key + u"Click") = [this, list, move = move](TObject*) {
        platform::TDataSet* data = nullptr;
        if (*list.Grid) {
          if (auto* grid = NamedAs<vcl::TDBGrid>(list.Grid)) data = DataSetOf(*grid);
        } else {
          // The pictures: the list the page's navigator is bound to, else
          // the albums.
          auto* nav = NamedAs<vcl::TDBNavigator>(u"nv_imag_data");
          platform::TDataSource* source = nav ? nav->DataSource() : nullptr;
          if (source && source->Name() == u"ds_imag_data_recs") {
            data = source->DataSet();
          } else if (auto* albums = NamedAs<vcl::TDBCtrlGrid>(u"dg_imag_group"); albums && albums->DataSource()) {
            data = albums->DataSource()->DataSet();
          }
        }
        // A list that is not built or not open ignores the button, and its view form is not told
        // either.
        if (!data || !data->Active()) return;
        switch (move) {
          case kFirst:
            data->First();
            break;
          case kPrior:
            data->Prior();
            break;
          case kNext:
            data->Next();
            break;
          case kLast:
            data->Last();
            break;
        }
        // Run after the move, so that the view form judges its buttons by the new position.
        if (*list.ViewForm) RunSlot(std::u16string(list.ViewForm) + u".NavigateButtons");
      };
    }
  }
}

}  // namespace dovra
