// The frame the book record forms are built in alike: the header with its
// title, information line and mode picture, the framed field area, the
// column of tiles, the cover panel beyond 620 pixels, and the fields'
// labels, edits, lists and read-only value panels.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/DialogParts.h"
#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

struct TBookDialog {
  TDialogHeader Header;
  TDialogFrame Frame;             // the field area
  platform::vcl::TPanel* Panel2;  // the body under the header
  platform::vcl::TPanel* Panel3;  // the column of tiles
  platform::vcl::TPanel* pn_image;
  platform::vcl::TImage* im_image;
  platform::vcl::TImage* imt_show;
};

// The widths of a record form without and with its cover, and the field
// area's columns: three of kBookColumn, kBookRow apart.
inline constexpr int32_t kBookNarrow = 620;
inline constexpr int32_t kBookWide = 815;
inline constexpr int32_t kBookColumn = 143;
inline constexpr int32_t kBookRow = 38;
int32_t BookColumnLeft(int32_t column);

// The parts on a form of the height (the widest form's parts: the cover
// panel lies beyond the narrow width).
TBookDialog MakeBookDialog(platform::pack::TMetroForm* form, int32_t height);
// The store's picture of that name in the image, or none where the store
// lacks it; in the tile, left of its caption.
void ShowBookPicture(platform::vcl::TImage* image, const std::u16string& name);
void ShowBookTilePicture(platform::pack::TMetroTile* tile, const std::u16string& name);
// The header's mode picture of a form: "im_" + mode + "_" + form ("new",
// "mod", "view", "del", "lend").
std::u16string BookHeaderPicture(const std::u16string& mode, const char16_t* form);
// The body's height follows the form's.
void SetBookDialogHeight(platform::pack::TMetroForm& form, const TBookDialog& d, int32_t height);

// A tile of the column at that top (32 high), or of a width at a place.
platform::pack::TMetroTile* MakeBookTile(const char16_t* name, platform::vcl::TWinControl* parent,
                                         platform::TRect bounds, const char16_t* caption,
                                         platform::vcl::TTextRole role);
// A field's caption over its control: the label at the row's top, the
// control 15 below it, span columns wide.
platform::vcl::TLabel* MakeBookLabel(const char16_t* name, platform::vcl::TWinControl* parent, int32_t column,
                                     int32_t row, int32_t span, const char16_t* caption);
platform::TRect BookFieldBounds(int32_t column, int32_t row, int32_t span);
// A white read-only value panel of one line.
platform::vcl::TLabel* MakeBookValue(const char16_t* name, platform::vcl::TWinControl* parent, platform::TRect bounds);

// The show's styling: the overlay, the form's look, the header in the
// theme, the body and column in the frame colour, the field frame.
void StyleBookDialog(TMainWindowServices& w, platform::pack::TMetroForm& form, const TBookDialog& d);

// The text of a key of a form (its component need not exist), "" without.
std::u16string BookText(TMainWindowServices& w, std::u16string_view component, int32_t form, int32_t tag);

// The module's name of the mode ("lb_view_book" ...), and a component
// name of the mode: "mm_" + mode + rest ("_deta_new").
std::u16string BookModuleCaption(TMainWindowServices& w, const std::u16string& mode);
std::u16string BookModeName(const std::u16string& mode, const std::u16string& rest);
// The caption of the mode's command ("_deta_new" ...), the book's where
// the mode's item has none.
std::u16string BookCommandCaption(TMainWindowServices& w, const std::u16string& mode, const std::u16string& rest);

inline constexpr uint16_t kBookKeyF1 = 0x70;
inline constexpr uint16_t kBookKeyF2 = 0x71;
inline constexpr uint16_t kBookKeyF5 = 0x74;
inline constexpr uint16_t kBookKeyInsert = 0x2D;
inline constexpr uint16_t kBookKeyDelete = 0x2E;

}  // namespace dovra
