// The column titles of the main window's data grids, by the list layout
// the user chose and the module's current kind.
#include <algorithm>
#include <iterator>
#include <vector>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/db/Fields.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// The quantity of the collection's items ("comp", "wine", "post", "free").
double CollectionTotal(const std::u16string& collection) {
  // Without dm9000 there is no database name to ask with, and the total is 0.
  if (!dm9000) return 0;
  dve::TDVEQuery query(nullptr);
  query.SetDatabaseName(dm9000->DovraDataBase->DatabaseName());
  query.SetSQLText(
      u"select sum(hv_comp_hist_number) as mytotal from hv_comp_hist where hv_comp_hist_compwinepost = :collection");
  query.ParamByName(u"collection")->SetAsWideString(collection);
  query.Open();
  platform::TField* total = query.FieldByName(u"mytotal");
  // A sum over no rows is null in SQL, so an empty collection gives 0.
  return total->IsNull() ? 0 : total->AsFloat();
}

// The Boolean field shows the two texts of "true;false".
void SetBooleanTexts(TComponent& grid, int32_t field, const std::u16string& texts) {
  platform::TDataSource* source = GridDataSource(grid);
  platform::TDataSet* data = source ? source->DataSet() : nullptr;
  // Leaves the grid alone when it has no data set yet or too few fields; a field of another type
  // is passed over by the cast below.
  if (!data || field >= data->FieldCount()) return;
  if (auto* flag = dynamic_cast<platform::TBooleanField*>(data->Fields(field))) flag->SetDisplayValues(texts);
}

}  // namespace

// Sets the titles of one grid for the layout vpi_index. Most titles are texts stored under the
// grid's name, in a block of ten tags for each layout; the people and medical grids borrow
// captions from the record forms instead. A grid name outside the list, or one that is no data
// grid here, changes nothing.
void TMainWindowServices::proc_grid_language(const std::u16string& vps_grid, int32_t vpi_index) {
  static const std::u16string kGrids[] = {u"gr_comp_data", u"gr_docs_data", u"gr_todo_data", u"gr_medc_data",
                                          u"gr_peop_data", u"gr_peop_anni", u"gr_book_data", u"gr_book_label",
                                          u"gr_bank_acts", u"gr_bank_1acc", u"gr_bank_maint"};
  if (std::find(std::begin(kGrids), std::end(kGrids), vps_grid) == std::end(kGrids)) return;
  TComponent* grid = Named(vps_grid);
  if (!grid || !IsDataGrid(*grid)) return;
  int32_t layout = vpi_index;
  // Layout 6 of this grid shares the texts of layout 0.
  if (vps_grid == u"gr_book_data" && layout == 6) layout = 0;
  // The first tag of the layout's block: layout 2 gives 1020, and titles(1, 6, b) then reads tags
  // 1020 to 1025 for columns 1 to 6.
  const int32_t b = 1000 + 10 * layout;
  const auto text = [&](int32_t tag) { return proc_search_one_multi_text(vps_grid, 1000, tag, this, grid); };
  const auto title = [&](int32_t column, const std::u16string& t) { SetGridColumnTitle(*grid, column, t); };
  const auto titles = [&](int32_t firstColumn, int32_t lastColumn, int32_t firstTag) {
    for (int32_t c = firstColumn; c <= lastColumn; ++c) title(c, text(firstTag + c - firstColumn));
  };
  const auto on = [&](const char16_t* form, const char16_t* name) { return ops::Caption(NamedOn(form, name)); };
  // Must run before on reads captions from the same form, or the titles would keep the form's
  // earlier language.
  const auto translate = [&](int32_t number) {
    if (vcl::TForm* form = FindForm(u"fm" + TMultiTexts::FormKey(number))) proc_search_all_multi_text(number, 0, form);
  };
  // Column 0 has no title except in these two grids, whose titles start there.
  if (vps_grid != u"gr_bank_acts" && vps_grid != u"gr_bank_1acc") title(0, u"");

  if (vps_grid == u"gr_book_data") {
    // Discs and films have their own blocks at an offset: films in layout 1 read 1010 + 6000, so
    // tags 7010 to 7015.
    const int32_t m = vgs_bookmode == u"disc" ? 5000 : vgs_bookmode == u"film" ? 6000 : 0;
    // Layout 4 uses the texts of layout 0 with the fifth moved to the front: 1004, 1000 to 1003,
    // 1005.
    if (layout == 4) {
      title(1, text(1004 + m));
      titles(2, 5, 1000 + m);
      title(6, text(1005 + m));
    } else {
      titles(1, 6, b + m);
    }
  } else if (vps_grid == u"gr_book_label") {
    titles(1, 6, b);
    SetBooleanTexts(*grid, 0, text(99));
  } else if (vps_grid == u"gr_comp_data") {
    // The total goes in brackets without decimals, so 12 items add " (12)" to the title of column
    // 4.
    const std::u16string total =
        u" (" +
        platform::FloatToText(CollectionTotal(vgs_compmode), platform::TFloatFormat::ffNumber, 18, 0, FormatSettings) +
        u")";
    const int32_t m = vgs_compmode == u"wine" ? 5000 : vgs_compmode == u"post" || vgs_compmode == u"free" ? 6000 : 0;
    // Only the titles that depend on the kind or carry the total are set here. The offset applies
    // to the first of each pair: wine in layout 1 reads tag 6012 for column 3 but 1013 for column
    // 4.
    if (layout == 0 || layout == 1) {
      title(3, text(b + 2 + m));
      title(4, text(b + 3) + total);
    } else if (layout == 2) {
      title(1, text(1020 + m));
      title(4, text(1023) + total);
    } else if (layout == 3) {
      title(5, text(1012 + m));
      title(4, text(1013) + total);
    }
  } else if (vps_grid == u"gr_docs_data") {
    translate(1310);
    const std::u16string website = on(u"fm1310", u"lb_website");
    for (int32_t c = 1; c <= 5; ++c) {
      const int32_t tag = b + c - 1;
      // The address tag of each layout, which falls in column 3, 3, 1, 4 and 4 for layouts 0 to 4.
      // In mode "Q" that column takes the website caption.
      const bool address = tag == 1002 || tag == 1012 || tag == 1020 || tag == 1033 || tag == 1043;
      title(c, vgs_docsmode == u"Q" && address ? website : text(tag));
    }
  } else if (vps_grid == u"gr_todo_data") {
    titles(1, 5, b);
    // The Boolean field is the third in layouts 0 and 1 and the fourth in layout 2, so the index
    // follows the layout.
    if (layout == 0 || layout == 1) SetBooleanTexts(*grid, 2, text(99));
    if (layout == 2) SetBooleanTexts(*grid, 3, text(99));
  } else if (vps_grid == u"gr_peop_anni") {
    titles(1, 2, b);
  } else if (vps_grid == u"gr_bank_acts") {
    titles(0, 4, b);
    for (const auto& [column, width] : {std::pair{1, 40}, {2, 60}, {3, 140}, {4, 140}})
      SetGridColumnWidth(*grid, column, width);
    // The other four columns take 40 + 60 + 140 + 140 = 380, and 5 more are kept free: a client
    // width of 1000 leaves 615 for column 0.
    if (vcl::TControl* control = ops::Control(grid)) SetGridColumnWidth(*grid, 0, control->ClientWidth() - 385);
  } else if (vps_grid == u"gr_bank_1acc") {
    titles(0, 7, 1000);
  } else if (vps_grid == u"gr_bank_maint") {
    titles(1, 5, b);
  } else if (vps_grid == u"gr_peop_data") {
    translate(1210);
    const std::u16string last = on(u"fm1210", u"lb_last"), first = on(u"fm1210", u"lb_first");
    const std::u16string lastFirst = last + u", " + first;
    const std::u16string a = on(u"fm1210", u"lb_address1"), c = on(u"fm1210", u"lb_city");
    const std::u16string g = on(u"fm1210", u"lb_catg"), o = on(u"fm1210", u"lb_owner");
    // Each row is a layout. Rows 0 and 1 differ in the order of the names; rows 2 and 3 bring one
    // title to the front and keep the rest in order.
    const std::vector<std::vector<std::u16string>> layouts = {
        {lastFirst, a, c, g, o}, {first + u" " + last, a, c, g, o}, {g, lastFirst, a, c, o}, {o, lastFirst, a, c, g}};
    // A layout without a row leaves columns 1 to 5 as they were.
    if (layout >= 0 && layout < static_cast<int32_t>(layouts.size()))
      for (int32_t col = 1; col <= 5; ++col)
        title(col, layouts[static_cast<size_t>(layout)][static_cast<size_t>(col - 1)]);
  } else if (vps_grid == u"gr_medc_data") {
    translate(1710);
    translate(1110);
    translate(1790);
    const std::u16string s = on(u"fm1710", u"lb_beginmedc"), m = on(u"fm1710", u"lb_medc");
    const std::u16string i = ops::Caption(Named(u"lb_medc_illness")), e = on(u"fm1710", u"lb_enddate");
    const std::u16string t = on(u"fm1790", u"lb_status"), o = on(u"fm1110", u"lb_owner");
    // Row n brings the n-th title of row 0 to the front and keeps the others in their order, so a
    // new layout needs all six titles.
    const std::vector<std::vector<std::u16string>> layouts = {{s, m, i, e, t, o}, {m, s, i, e, t, o},
                                                              {i, s, m, e, t, o}, {e, s, m, i, t, o},
                                                              {t, s, m, i, e, o}, {o, s, m, i, e, t}};
    if (layout >= 0 && layout < static_cast<int32_t>(layouts.size()))
      for (int32_t col = 1; col <= 6; ++col)
        title(col, layouts[static_cast<size_t>(layout)][static_cast<size_t>(col - 1)]);
  }
}

}  // namespace dovra
