// Fitting the bank grid's texts, the repaint nudge of the list grids and
// the table of the picture grids' panels in the main window.
#pragma once

#include <string>

#include "app/system/MainWindowServices.h"
#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBCtrlGrid.h"
#include "platform/vcl/Grids.h"

namespace dovra {

// The one-account grid's text fitted to its column and stored in the shown
// row's field: "bank_1acc" (column − 20, the party and category) writes only
// a text it had to cut; "bank_1acc_total" (column − 100, the totals row)
// always writes, a cut text of 90 characters or more cut to its first 90,
// with " ..." after a cut. Whole characters go. Other types do nothing.
void CheckAndModifyWidth(const std::u16string& vps_type, const std::u16string& vps_text,
                         platform::vcl::TFontStyles vps_style, const platform::vcl::TFont& gridFont,
                         int32_t columnWidth, platform::TDataSet& rows, std::u16string_view field);

// A grid one pixel narrower and wider again, with its vertical scroll bar;
// for the three list grids, their module's picture grid too (the nudge only
// while its data hold exactly one record).
void Move_Grid_Width_And_Back(TMainWindowServices& main, platform::vcl::TControl& grid);

// The kind of a picture grid, by its name and the module's mode: 1 book,
// 2 disc, 3 film pictures, 4 to 6 the first three collections, 7 people,
// 8 picture groups, 9 pictures, 10 the calendar's day page; 0 for any
// other grid (the fourth collection among them).
int32_t PictureGridKind(const TMainWindowServices& main, std::u16string_view grid);

// Fills vga_panel_rects from the picture grid's panels in the main
// window's client coordinates, the grid's kind first in row 0; nothing
// while the start screen slides.
void ControlGrids_Check(TMainWindowServices& main, platform::vcl::TDBCtrlGrid& grid);

}  // namespace dovra
