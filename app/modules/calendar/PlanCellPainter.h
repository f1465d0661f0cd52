// The calendar grid's cells: one cell of the year, month or week painted
// whole on a canvas (fill and frame by the pointer state word, the caption
// box with today's outline, the selection's bullet and an icon for each
// category with entries), and a cell of the weekday header.
#pragma once

#include <functional>
#include <string>

#include "app/modules/calendar/PlanState.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

// The theme's fixed colours of the calendar (BGR).
inline constexpr platform::vcl::TColor kPlanBase = 0x868686;
inline constexpr platform::vcl::TColor kPlanFrame = 0x727272;
inline constexpr platform::vcl::TColor kPlanHover = 0x2222B2;  // #B22222
inline constexpr platform::vcl::TColor kPlanText = 0xFFFFFF;

// What a cell's painting reads besides the state.
struct TPlanPaint {
  std::u16string Word;  // the pointer state word
  platform::TDateTime Today = 0;
  bool TallWindow = true;  // the main window is taller than 669 pixels
  int32_t GridClientHeight = 0;
  int32_t SelCol = 0;  // the grid's selection
  int32_t SelRow = 0;
  std::u16string FontName = u"Tahoma";
  // The white icon of a category (0 P, 1 D, 2 T, 3 A) at a size; none
  // draws our own white mark of the category.
  std::function<const platform::vcl::TGraphic*(int category, int32_t size)> Icon;
};

// The category's white icon of the picture store at one of the painter's
// sizes (16, 24, 32, 48, 64, 128), made once; nullptr for another size or
// category. The panel paints with it.
const platform::vcl::TGraphic* PlanStoreIcon(int category, int32_t size);

// Paints the cell of the state's layout; "D" paints nothing. selected is
// the grid's draw state; text the cell's caption. Keys or counts not made
// for the layout yet leave the cell plain.
void PlanPaintCell(platform::vcl::TCanvas& canvas, const TPlanState& state, const TPlanPaint& paint, int32_t col,
                   int32_t row, const platform::TRect& rect, bool selected, const std::u16string& text);

// A weekday header cell: #727272 with the caption in white, centred, 2
// pixels below the top.
void PlanPaintHeaderCell(platform::vcl::TCanvas& canvas, const platform::TRect& rect, const std::u16string& text,
                         const std::u16string& fontName);

}  // namespace dovra
