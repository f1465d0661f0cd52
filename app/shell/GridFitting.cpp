/*
 * Shortens texts to a column's pixel width and writes them back into the data set, nudges grids
 * into laying themselves out again, and records where a picture grid's panels lie in the main
 * window. The text path measures on a canvas of its own, then edits the current row. The panel
 * path stores its result in the main window's vga_panel_rects, whose first cell carries the grid's
 * kind instead of a coordinate.
 */
#include "app/shell/GridFitting.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <array>
#include <utility>

#include "app/shell/PanelRects.h"
#include "app/shell/TextFitting.h"
#include "app/system/ComponentOps.h"
#include "platform/db/Fields.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// The text's first characters (whole ones) up to count UTF-16 units.
std::u16string FirstCharacters(const std::u16string& text, size_t count) {
  // Also keeps count inside the text for setPosition below.
  if (text.size() <= count) return text;
  const QString whole(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  graphemes.setPosition(static_cast<qsizetype>(count));
  // A count that falls inside a character moves back to that character's start: with a letter at
  // index 89 and its combining mark at 90, a count of 90 keeps 89 units. No earlier boundary (-1)
  // gives an empty text.
  const qsizetype at = graphemes.isAtBoundary() ? static_cast<qsizetype>(count) : graphemes.toPreviousBoundary();
  return text.substr(0, at < 0 ? 0 : static_cast<size_t>(at));
}

void WriteField(platform::TDataSet& rows, std::u16string_view name, const std::u16string& text) {
  platform::TField* field = rows.FindField(name);
  if (!field) return;
  // Remembered before Edit, which changes the state. Only an edit begun here is posted; a row
  // already being edited or inserted is left open for the code that began it.
  const bool browsing = rows.State() == platform::dsBrowse;
  if (browsing) rows.Edit();
  field->SetAsString(text);
  if (browsing) rows.Post();
}

}  // namespace

void CheckAndModifyWidth(const std::u16string& vps_type, const std::u16string& vps_text, vcl::TFontStyles vps_style,
                         const vcl::TFont& gridFont, int32_t columnWidth, platform::TDataSet& rows,
                         std::u16string_view field) {
  const bool total = vps_type == u"bank_1acc_total";
  if (!total && vps_type != u"bank_1acc") return;
  vcl::TCanvas canvas;
  canvas.Font.Assign(gridFont);
  // The style is set after Assign, which would otherwise overwrite it with the grid font's own.
  canvas.Font.SetStyle(vps_style);
  // A column of 300 leaves 200 pixels for the total and 280 for a plain row. The " ..." added
  // later is not part of this measurement.
  std::u16string text = DropToFit(canvas, vps_text, columnWidth - (total ? 100 : 20));
  const bool cut = text.size() < vps_text.size();
  if (cut) {
    if (total && text.size() >= 90) text = FirstCharacters(text, 90);
    text += u" ...";
  }
  // A plain row that fits is left alone, which spares the data set an edit and a post.
  if (cut || total) WriteField(rows, field, text);
}

void Move_Grid_Width_And_Back(TMainWindowServices& main, vcl::TControl& grid) {
  // Two real width changes are needed, since setting the same width again would change nothing;
  // the control ends at its old width.
  const auto nudge = [](vcl::TControl& c) {
    c.SetWidth(c.Width() - 1);
    c.SetWidth(c.Width() + 1);
  };
  nudge(grid);
  if (auto* g = dynamic_cast<vcl::TCustomGrid*>(&grid)) {
    const vcl::TScrollStyle bars = g->ScrollBars();
    // The vertical bar is switched on without losing a horizontal one: none or vertical becomes
    // vertical, anything else both.
    g->SetScrollBars(bars == vcl::ssNone || bars == vcl::ssVertical ? vcl::ssVertical : vcl::ssBoth);
  }
  static constexpr std::array<std::pair<std::u16string_view, std::u16string_view>, 3> kPictureGrids{{
      {u"gr_book_data", u"dg_book_image"},
      {u"gr_peop_data", u"dg_peop_image"},
      {u"gr_comp_data", u"dg_comp_image"},
  }};
  for (const auto& [list, pictures] : kPictureGrids) {
    if (grid.Name() != list) continue;
    auto* picture = main.NamedAs<vcl::TDBCtrlGrid>(pictures);
    // The picture grid shows the module's list query.
    platform::TDataSource* source = picture ? picture->DataSource() : nullptr;
    platform::TDataSet* data = source ? source->DataSet() : nullptr;
    // Each link from picture grid to data set may be missing, and RecordCount is asked only of an
    // open data set.
    if (data && data->Active() && data->RecordCount() == 1) nudge(*picture);
  }
}

int32_t PictureGridKind(const TMainWindowServices& main, std::u16string_view grid) {
  if (grid == u"dg_book_image") {
    // Any mode other than disc or film counts as books, whereas an unknown vgs_compmode below
    // gives 0.
    return main.vgs_bookmode == u"disc" ? 2 : main.vgs_bookmode == u"film" ? 3 : 1;
  }
  if (grid == u"dg_comp_image") {
    return main.vgs_compmode == u"wine" ? 5 : main.vgs_compmode == u"post" ? 6 : main.vgs_compmode == u"comp" ? 4 : 0;
  }
  static constexpr std::array<std::pair<std::u16string_view, int32_t>, 4> kFixed{{
      {u"dg_peop_image", 7},
      {u"dg_imag_group", 8},
      {u"dg_imag_image", 9},
      {u"gr_plan_DPage", 10},
  }};
  for (const auto& [name, kind] : kFixed)
    if (grid == name) return kind;
  return 0;
}

void ControlGrids_Check(TMainWindowServices& main, vcl::TDBCtrlGrid& grid) {
  if (main.vgb_page_changing) return;
  grid.Repaint();
  const platform::TPoint at = grid.ClientToScreen({0, 0});
  // The difference of the two screen origins is the grid's offset in the main window: a grid at
  // 500, 300 and a window at 200, 100 give 300, 200.
  const platform::TPoint origin = main.ClientToScreen({0, 0});
  main.vga_panel_rects = PanelRects(grid.ColCount(), grid.RowCount(), grid.PanelWidth(), grid.PanelHeight(),
                                    {at.X - origin.X, at.Y - origin.Y});
  // Must follow the assignment above, which replaces the whole table and would wipe the kind.
  main.vga_panel_rects[0][0] = PictureGridKind(main, grid.Name());
}

}  // namespace dovra
