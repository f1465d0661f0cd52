// The advanced string grid: the layer's string grid with buttons and
// pictures in cells, columns sized to their texts, a font of the fixed
// cells and a selection colour of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/pack/PackBase.h"
#include "platform/pack/SmoothPicture.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {

enum TVAlignment : uint8_t { vtaTop, vtaCenter, vtaBottom };

using TButtonClickEvent = std::function<void(TObject* sender, int32_t col, int32_t row)>;

struct TAdvancedStringGridProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<int32_t> ColCount = {};
  std::optional<int32_t> RowCount = {};
  std::optional<int32_t> FixedCols = {};
  std::optional<int32_t> FixedRows = {};
  std::optional<int32_t> DefaultColWidth = {};
  std::optional<int32_t> DefaultRowHeight = {};
  std::optional<bool> DefaultDrawing = {};
  std::optional<TBorderStyle> BorderStyle = {};
  std::optional<bool> Ctl3D = {};
  std::optional<TScrollStyle> ScrollBars = {};
  std::optional<TColor> FixedColor = {};
  TFontProps FixedFont = {};
  std::optional<TColor> SelectionColor = {};
  std::optional<TColor> SelectionTextColor = {};
  DOVRA_WINCONTROL_PROPS
  TDrawCellEvent OnDrawCell = {};
  TSelectCellEvent OnSelectCell = {};
  TButtonClickEvent OnButtonClick = {};
  DOVRA_WINCONTROL_EVENTS
};

// Cells drawn as the string grid's (text from 2, 2 of the cell), fixed ones
// in FixedFont on FixedColor, the current cell in SelectionColor with
// SelectionTextColor; then the cell's picture, centred (scaled down to fit,
// keeping its aspect), then its button; then OnDrawCell. The user cannot
// size columns or rows (the layer's grids never let them).
//
// A cell button is painted by the grid, no widget of its own: pressed with
// the left button and released over it, it runs OnButtonClick(col, row)
// and selects nothing. A cell has one button and one picture at most.
class TAdvancedStringGrid : public TStringGrid {
 public:
  explicit TAdvancedStringGrid(TComponent* owner);
  ~TAdvancedStringGrid() override;

  TFont& FixedFont() { return FFixedFont; }
  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor c);
  TColor SelectionTextColor() const { return FSelectionTextColor; }
  void SetSelectionTextColor(TColor c);

  // A button of w x h pixels placed in the cell by the alignments (a
  // button wider or higher than the cell is cut to it); replaces the cell's
  // button.
  void AddButton(int32_t col, int32_t row, int32_t w, int32_t h, std::u16string caption, TAlignment hAlign,
                 TVAlignment vAlign);
  void RemoveButton(int32_t col, int32_t row);
  bool HasButton(int32_t col, int32_t row) const;
  // The button's rectangle in client coordinates; empty without a button
  // or with its cell out of view.
  TRect ButtonRect(int32_t col, int32_t row) const;
  // The cell's picture (shared with the source, undecoded until drawn).
  void SetCellPicture(int32_t col, int32_t row, const TSmoothPicture& picture);
  void RemoveCellPicture(int32_t col, int32_t row);
  // Where the cell's picture is drawn; empty without one.
  TRect CellPictureRect(int32_t col, int32_t row) const;
  // Every button and picture gone.
  void ClearCellExtras();

  // Each column (the fixed ones too when withFixed) as wide as its widest
  // text in the font it is drawn in, plus padding.
  void AutoSizeColumns(bool withFixed, int32_t padding);

  TButtonClickEvent OnButtonClick;

  using Props = TAdvancedStringGridProps;
  void Apply(const TAdvancedStringGridProps& p);
  const char* ClassName() const override { return "TAdvancedStringGrid"; }

 protected:
  void DrawCell(int32_t col, int32_t row, const TRect& rect, TGridDrawState state) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  struct CellButton {
    int32_t Width = 0;
    int32_t Height = 0;
    std::u16string Caption;
    TAlignment HAlign = taLeftJustify;
    TVAlignment VAlign = vtaCenter;
  };
  using Cell = std::pair<int32_t, int32_t>;  // col, row
  TRect PlaceButton(const CellButton& b, const TRect& cell) const;
  // The cell whose button holds a client point; (-1, -1) for none.
  Cell ButtonAt(int32_t x, int32_t y) const;

  std::map<Cell, CellButton> FButtons;
  std::map<Cell, TSmoothPicture> FPictures;
  Cell FPressed{-1, -1};
  TFont FFixedFont;
  TColor FSelectionColor = clHighlight;
  TColor FSelectionTextColor = clHighlightText;
};

}  // namespace platform::pack
