/*
 * Builds, resizes and recolours the common frame of the record forms: header, field area, column
 * of tiles and cover panel. MakeBookDialog creates the parts once and returns their pointers in a
 * TBookDialog, which SetBookDialogHeight and StyleBookDialog take later. Fields sit on a grid
 * computed by BookFieldBounds, and MakeBookLabel derives its place from the same grid, so a change
 * there moves both. The other helpers show pictures, compose component names and look up captions
 * by mode.
 */
#include "app/modules/books/BookDialog.h"

#include "app/system/ComponentOps.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

namespace {

constexpr int32_t kHeader = 75;
constexpr int32_t kTiles = 150;
// Holds until StyleBookDialog paints the body and the tile column in the frame colour.
constexpr vcl::TColor kGrey = 0x727272;
const vcl::TFontProps kWhite{.Name = u"Tahoma", .Height = -11, .Color = vcl::clWhite};

}  // namespace

// Columns step by 149, the width plus a gap of 6, so their left edges are 4, 153 and 302.
int32_t BookColumnLeft(int32_t column) {
  return 4 + column * (kBookColumn + 6);
}

TBookDialog MakeBookDialog(pack::TMetroForm* form, int32_t height) {
  TBookDialog d{};
  d.Header = MakeDialogHeader(form, kBookWide);
  d.imt_show = vcl::Make<vcl::TImage>(u"imt_show", d.Header.AdvSmoothPanel3, {.Bounds = {14, 10, 56, 56}});
  d.Panel2 = vcl::Make<vcl::TPanel>(
      u"Panel2", form,
      {.Bounds = {0, kHeader, kBookWide, height - kHeader}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = kGrey});
  // The widths add up to the narrow form: 5 + 455 for the fields, 5 between, 150 for the tiles and
  // 5 at the right make 620. The cover panel starts at 625, so the narrow form cuts it off without
  // touching its visibility.
  const int32_t fieldsW = kBookNarrow - kTiles - 15, bodyH = height - kHeader - 10;
  d.Frame = MakeDialogFrame(d.Panel2, 5, 5, fieldsW, bodyH, kGrey);
  d.Panel3 = vcl::Make<vcl::TPanel>(u"Panel3", d.Panel2,
                                    {.Bounds = {kBookNarrow - kTiles - 5, 5, kTiles, bodyH},
                                     .BevelOuter = vcl::bvNone,
                                     .Caption = u"",
                                     .Color = kGrey});
  d.pn_image = vcl::Make<vcl::TPanel>(
      u"pn_image", d.Panel2,
      {.Bounds = {kBookNarrow + 5, 5, 180, 260}, .BevelOuter = vcl::bvNone, .Caption = u"", .Color = vcl::clWhite});
  d.im_image = vcl::Make<vcl::TImage>(u"im_image", d.pn_image, {.Bounds = {0, 0, 180, 260}});
  return d;
}

void ShowBookPicture(vcl::TImage* image, const std::u16string& name) {
  if (!image) return;
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  if (store.Contains(name))
    store.Picture(name).AssignTo(image->Picture());
  else
    image->Picture().Assign(nullptr);
}

// A name the store lacks clears the tile's picture and leaves its position and margins as they
// were.
void ShowBookTilePicture(pack::TMetroTile* tile, const std::u16string& name) {
  if (!tile) return;
  const pack::TPictureStore& store = pack::TPictureStore::Instance();
  if (!store.Contains(name)) {
    tile->Picture().Assign(nullptr);
    return;
  }
  tile->Picture().Assign(store.Picture(name));
  tile->SetPicturePosition(pack::ppLeft);
  tile->SetPictureMarginH(5);
  tile->SetPictureMarginV(4);
  tile->SetPictureAutoSize(true);
  tile->SetTextMarginH(5);
}

std::u16string BookHeaderPicture(const std::u16string& mode, const char16_t* form) {
  return u"im_" + mode + u"_" + form;
}

// The bounds repeat the formulas of MakeBookDialog and must change with them. A height of 415
// gives a body of 340 and a field area and tile column of 330; the cover panel keeps its own 260.
void SetBookDialogHeight(pack::TMetroForm& form, const TBookDialog& d, int32_t height) {
  form.SetClientHeight(height);
  const int32_t bodyH = height - kHeader - 10;
  d.Panel2->SetBounds(0, kHeader, kBookWide, height - kHeader);
  d.Frame.asp_001->SetBounds(5, 5, kBookNarrow - kTiles - 15, bodyH);
  d.Panel3->SetBounds(kBookNarrow - kTiles - 5, 5, kTiles, bodyH);
}

// bounds holds edges while the tile wants a size: {0, 36, 150, 68} becomes a tile at 0, 36 that is
// 150 wide and 32 high.
pack::TMetroTile* MakeBookTile(const char16_t* name, vcl::TWinControl* parent, platform::TRect bounds,
                               const char16_t* caption, vcl::TTextRole role) {
  return MakeDialogTile(name, parent,
                        {.Bounds = {bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top},
                         .Caption = caption,
                         .TextRole = role});
}

// Column 1, row 2, span 1 gives left 153, top 4 + 76 + 15 = 95, right 296 and bottom 116. A span
// takes in the gaps it crosses: 3 columns are 3 * 143 + 2 * 6 = 441 wide.
platform::TRect BookFieldBounds(int32_t column, int32_t row, int32_t span) {
  const int32_t left = BookColumnLeft(column), top = 4 + row * kBookRow + 15;
  return {left, top, left + span * kBookColumn + (span - 1) * 6, top + 21};
}

vcl::TLabel* MakeBookLabel(const char16_t* name, vcl::TWinControl* parent, int32_t column, int32_t row, int32_t span,
                           const char16_t* caption) {
  const platform::TRect field = BookFieldBounds(column, row, span);
  return vcl::Make<vcl::TLabel>(name, parent,
                                {.Bounds = {field.Left, field.Top - 15, field.Right - field.Left, 14},
                                 .AutoSize = false,
                                 .Transparent = true,
                                 .Caption = caption,
                                 .Font = kWhite});
}

// The width comes from bounds, but the height is fixed at 21, that of a field, whatever
// bounds.Bottom says.
vcl::TLabel* MakeBookValue(const char16_t* name, vcl::TWinControl* parent, platform::TRect bounds) {
  return vcl::Make<vcl::TLabel>(name, parent,
                                {.Bounds = {bounds.Left, bounds.Top, bounds.Right - bounds.Left, 21},
                                 .AutoSize = false,
                                 .Transparent = false,
                                 .Caption = u"",
                                 .TextRole = vcl::trByCode,
                                 .Color = vcl::clWhite,
                                 .Font = {.Name = u"Tahoma", .Height = -11, .Color = 0x000000}});
}

void StyleBookDialog(TMainWindowServices& w, pack::TMetroForm& form, const TBookDialog& d) {
  w.ShowEmptyFormAndClose(&form);
  w.Set_MetroForm(&form);
  ThemeDialogHeader(*d.Header.AdvSmoothPanel3, {d.Header.lb_hvco_progname, d.Header.lb_hvco_info});
  d.Panel2->SetColor(w.vgc_frame);
  d.Panel3->SetColor(w.vgc_frame);
  w.Make_Asp(d.Frame.asp_001, d.Frame.asp_002, d.Frame.asp_003, d.Frame.pn_004, 2);
}

std::u16string BookText(TMainWindowServices& w, std::u16string_view component, int32_t form, int32_t tag) {
  return w.TextByKey(component, form, tag);
}

std::u16string BookModuleCaption(TMainWindowServices& w, const std::u16string& mode) {
  return DialogMainCaption(w, u"lb_view_" + mode);
}

std::u16string BookModeName(const std::u16string& mode, const std::u16string& rest) {
  return u"mm_" + mode + rest;
}

std::u16string BookCommandCaption(TMainWindowServices& w, const std::u16string& mode, const std::u16string& rest) {
  const std::u16string own = DialogMainCaption(w, BookModeName(mode, rest));
  // The music and film items without a caption of their own say what the
  // book's says.
  return own.empty() ? DialogMainCaption(w, BookModeName(u"book", rest)) : own;
}

}  // namespace dovra
