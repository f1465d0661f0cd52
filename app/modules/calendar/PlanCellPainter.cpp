/*
 * Paints one grid cell of the year, month or week layout, and the header cells, on a canvas the
 * caller passes in. For a cell, a short-lived painter first settles the background from the mouse
 * word and the selection, then lays the caption box, the selection dot and the category icons over
 * it, so the order of drawing matters. The colour filled last is kept, because later steps draw
 * with it. A key read from the state's per-layout arrays ties the cell to today's date and, in the
 * month, to its counts. Icon pictures are served separately from a static cache.
 */
#include "app/modules/calendar/PlanCellPainter.h"

#include <array>
#include <memory>

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanLayout.h"
#include "platform/pack/PictureStore.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// Indexed by category 0 to 3, in the same order as the counts, the icon slots and kStems in
// PlanStoreIcon; a change of order must be made in all of them.
constexpr char16_t kCategoryLetters[] = u"PDTA";

// An empty prefix matches nothing, so an empty date text can't put a box on every cell.
bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// Keeps references to the canvas, the state, the paint data and the layout string, so it must not
// outlive the call that made it.
class TCellPainter {
 public:
  TCellPainter(vcl::TCanvas& canvas, const TPlanState& state, const TPlanPaint& paint, int32_t col, int32_t row,
               const platform::TRect& rect)
      : LCanvas(canvas),
        LState(state),
        LPaint(paint),
        FCol(col),
        FRow(row),
        FRect(rect),
        LLayout(state.vgs_plan_layout) {}

  // Fills the cell and frames it; the colour becomes the cell's.
  void Fill(vcl::TColor color) {
    LCanvas.Brush.Style = vcl::bsSolid;
    LCanvas.Brush.Color = color;
    LCanvas.FillRect(FRect);
    LCanvas.Brush.Color = kPlanFrame;
    LCanvas.FrameRect(FRect);
    FColour = color;
  }

  void Run(bool selected, const std::u16string& text) {
    LCanvas.Font.SetName(LPaint.FontName);
    LCanvas.Font.SetHeight(-11);
    LCanvas.Font.SetStyle(0);
    if (LLayout != u"Y" && LLayout != u"M" && LLayout != u"W") return;
    // In month and week, row 0 is left untouched here; the year layout uses its row 0 as a normal
    // cell.
    if (LLayout != u"Y" && FRow < 1) return;
    const bool isSelection = FCol == LPaint.SelCol && FRow == LPaint.SelRow;
    // Ten characters cover both "MOUSE_DOWN" and "MOUSE_DOWN_DBLCLICK"; the step for the plain
    // press below needs the exact word.
    const bool down = LPaint.Word.compare(0, 10, u"MOUSE_DOWN") == 0;
    bool weekNumber = true;
    Fill(kPlanBase);
    // Each step that holds repaints the whole cell and overwrites weekNumber, so the last match
    // wins. A selected cell with "MOUSE_EMPTY_NOT_SELECTED" turns hover first, then base again
    // with its number kept.
    auto step = [&](bool holds, vcl::TColor color, bool keepsNumber) {
      if (!holds) return;
      Fill(color);
      weekNumber = keepsNumber;
    };
    step(selected && !down, kPlanHover, false);
    step(LPaint.Word == u"MOUSE_DOWN" && isSelection, kPlanHover, true);
    step(LPaint.Word == u"MOUSE_ACTUAL_NOT_SELECTED", kPlanHover, true);
    step(LPaint.Word == u"MOUSE_ACTUAL_SELECTED", kPlanHover, false);
    step(LPaint.Word == u"MOUSE_EMPTY_SELECTED" || (LLayout == u"M" && LPaint.Word == u"MOUSE_DOWN_DBLCLICK"),
         kPlanHover, false);
    step(LPaint.Word == u"MOUSE_EMPTY_NOT_SELECTED", kPlanBase, true);
    // Column 0 of the month carries the week number and has no day, so it ends here, before box,
    // dot and icons. The number shows only if the last matching step kept it.
    if (LLayout == u"M" && FCol == 0) {
      if (weekNumber) Centred(text, FColour);
      return;
    }
    const std::u16string key = Key();
    if (key.empty()) return;  // keys not made for this layout yet
    // One line height serves as the measure for box, dot and icon slots alike, which keeps them
    // aligned with each other.
    const int32_t d = LCanvas.TextHeight(u"Wg");
    if (HasBox(key)) Box(key, text, d);
    if (isSelection && FColour == kPlanHover) Bullet(d);
    Icons(key, d);
  }

 private:
  std::u16string Key() const {
    if (LLayout == u"Y" && FCol < 4 && FRow < 3) return LState.vga_plan_year_cells[FCol][FRow];
    if (LLayout == u"M" && FCol < 8 && FRow < 7) return LState.vga_plan_month_cells[FCol][FRow];
    if (LLayout == u"W" && FCol < 7 && FRow < 2) return LState.vga_plan_week_cells[FCol][FRow];
    return u"";
  }

  // Year and month compare the key's leading year or year and month, so the month grid also boxes
  // days of the neighbouring months; the week boxes row 1 whatever its key.
  bool HasBox(const std::u16string& key) const {
    if (LLayout == u"Y") return StartsWith(key, PlanYearText(LState.vgd_plan_shown));
    if (LLayout == u"M")
      return StartsWith(key, PlanYearMonthText(LState.vgd_plan_shown)) ||
             StartsWith(key, PlanYearMonthText(LState.vgd_plan_prev_month)) ||
             StartsWith(key, PlanYearMonthText(LState.vgd_plan_next_month));
    return FRow == 1;
  }

  void Centred(const std::u16string& text, vcl::TColor back) {
    LCanvas.Brush.Color = back;
    LCanvas.Font.SetColor(kPlanText);
    const int32_t tw = LCanvas.TextWidth(text);
    const int32_t th = LCanvas.TextHeight(text);
    LCanvas.TextOut(FRect.Left + (FRect.Width() - tw) / 2, FRect.Top + (FRect.Height() - th) / 2, text);
  }

  void Box(const std::u16string& key, const std::u16string& text, int32_t d) {
    const TPlanBox box = PlanCaptionBox(LLayout, FRect, d, LPaint.TallWindow);
    // A year cell stands for a month, so its key is compared with today's year and month; the
    // other layouts compare the full day.
    const bool today = key == (LLayout == u"Y" ? PlanYearMonthText(LPaint.Today) : PlanDayText(LPaint.Today));
    LCanvas.Brush.Color = kPlanFrame;
    LCanvas.FillRect(box.Box);
    // Except for today, the outline blends in: with the cell's colour in the month, with the box's
    // own fill elsewhere.
    LCanvas.Brush.Color = today ? kPlanText : (LLayout == u"M" ? FColour : kPlanFrame);
    LCanvas.FrameRect(box.Box);
    LCanvas.Brush.Color = kPlanFrame;
    LCanvas.Font.SetColor(kPlanText);
    LCanvas.TextOut(FRect.Left + (FRect.Width() - LCanvas.TextWidth(text)) / 2, box.CaptionTop, text);
  }

  // The filled circle of the selection (the design's "l" of a symbol font).
  void Bullet(int32_t d) {
    if (LLayout == u"M" && FCol == 0) return;
    const int32_t x = FRect.Left + 10;
    // With d = 13 in the month: (13 + 3) / 2 - 2 = 6, so the circle spans Top + 8 to Top + 16; in
    // the other layouts it sits one pixel lower.
    const int32_t y = FRect.Top + (d + 3) / 2 - (LLayout == u"M" ? 2 : 1);
    LCanvas.Brush.Color = kPlanText;
    LCanvas.Pen.Color = kPlanText;
    LCanvas.Pen.Style = vcl::psSolid;
    LCanvas.Ellipse({x, y + 2, x + 8, y + 10});
  }

  // The first four numbers of a record are its counts per category. Year records are matched by
  // grid position, month records by date, the week's by column; several matching records add up.
  std::array<int32_t, 4> Counts(const std::u16string& key) const {
    std::array<int32_t, 4> n{};
    auto take = [&](const auto& record) {
      for (int i = 0; i < 4; ++i) n[i] += record[i];
    };
    if (LLayout == u"Y") {
      for (const auto& r : LState.vga_plan_year)
        if (r[4] >= 1 && r[5] == FCol && r[6] == FRow) take(r);
    } else if (LLayout == u"M") {
      // The key's "yyyymmdd" as a number, against each slot's date as one:
      // no text made per slot and cell.
      int32_t wanted = 0;
      for (char16_t c : key) {
        if (c < u'0' || c > u'9') return n;
        wanted = wanted * 10 + (c - u'0');
      }
      if (key.size() != 8) return n;
      for (const auto& r : LState.vga_plan_month) {
        // A slot of a day its month does not have draws nothing.
        if (r[7] < 1 || r[7] > 12 || r[4] < 1 || r[4] > platform::DaysInAMonth(r[8], r[7])) continue;
        // Year 2024, month 3, day 5 gives 20240000 + 300 + 5 = 20240305, equal to the key
        // "20240305". The year's range keeps the product within 32 bits.
        if (r[8] >= 0 && r[8] <= 9999 && r[8] * 10000 + r[7] * 100 + r[4] == wanted) take(r);
      }
    } else if (FCol < 7) {
      take(LState.vga_plan_week[FCol]);
    }
    return n;
  }

  void Icons(const std::u16string& key, int32_t d) {
    const std::array<int32_t, 4> n = Counts(key);
    const TPlanSlots slots = PlanIconSlots(LLayout, FRect, d, LPaint.TallWindow, LPaint.GridClientHeight);
    for (int i = 0; i < 4; ++i) {
      // Slots belong to categories, so one without entries leaves its place blank and the others
      // don't move up.
      if (n[i] <= 0) continue;
      const platform::TRect& slot = slots.Slots[i];
      // Clears the slot to the cell's colour first, covering whatever the box or dot drew there.
      LCanvas.Brush.Color = FColour;
      LCanvas.FillRect(slot);
      LCanvas.FrameRect(slot);
      const int32_t x = slot.Left + (slot.Width() - slots.Size) / 2;
      const int32_t y = slot.Top + (slot.Height() - slots.Size) / 2;
      // The icon source may be unset, or give null or an empty picture; each case falls back to
      // the drawn letter.
      const vcl::TGraphic* icon = LPaint.Icon ? LPaint.Icon(i, slots.Size) : nullptr;
      if (icon && !icon->Empty()) {
        LCanvas.StretchDraw({x, y, x + slots.Size, y + slots.Size}, *icon);
      } else {
        Mark(i, {x, y, x + slots.Size, y + slots.Size});
      }
    }
  }

  // Our own mark of a category: its letter in a white frame.
  void Mark(int category, const platform::TRect& r) {
    LCanvas.Brush.Color = kPlanText;
    LCanvas.FrameRect(r);
    LCanvas.FrameRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
    const std::u16string letter(1, kCategoryLetters[category]);
    // Two thirds of the mark's height, at least 8: a mark of 24 gives 16, one of 9 gives 8 instead
    // of 6. The minus sign asks for character height without internal leading.
    LCanvas.Font.SetHeight(-std::max(8, r.Height() * 2 / 3));
    LCanvas.Font.SetStyle(vcl::fsBold);
    LCanvas.Font.SetColor(kPlanText);
    LCanvas.Brush.Style = vcl::bsClear;
    LCanvas.TextOut(r.Left + (r.Width() - LCanvas.TextWidth(letter)) / 2,
                    r.Top + (r.Height() - LCanvas.TextHeight(letter)) / 2, letter);
    // Restores the solid brush and plain font, since Icons fills the next slot setting only the
    // brush colour.
    LCanvas.Brush.Style = vcl::bsSolid;
    LCanvas.Font.SetHeight(-11);
    LCanvas.Font.SetStyle(0);
  }

  vcl::TCanvas& LCanvas;
  const TPlanState& LState;
  const TPlanPaint& LPaint;
  int32_t FCol, FRow;
  platform::TRect FRect;
  const std::u16string& LLayout;
  vcl::TColor FColour = kPlanBase;
};

}  // namespace

// Gives null for a category outside 0 to 3 or a size not in the list; sizes are never rounded to a
// near one. The cache owns the picture, so callers must not free it.
const vcl::TGraphic* PlanStoreIcon(int category, int32_t size) {
  static constexpr int32_t kSizes[] = {16, 24, 32, 48, 64, 128};
  static constexpr const char16_t* kStems[] = {u"peop", u"docs", u"todo", u"plan"};
  if (category < 0 || category > 3) return nullptr;
  int sizeIndex = -1;
  for (int i = 0; i < 6; ++i)
    if (kSizes[i] == size) sizeIndex = i;
  if (sizeIndex < 0) return nullptr;
  // Painting is on the main thread only; the pictures live to the end.
  static std::array<std::array<std::unique_ptr<vcl::TPicture>, 6>, 4> made;
  std::unique_ptr<vcl::TPicture>& icon = made[static_cast<size_t>(category)][static_cast<size_t>(sizeIndex)];
  // The entry is made before the store is asked, so a name the store lacks is looked up only once.
  // Category 0 gives "im_plan_peop_16_org" at 16 and "im_plan_peop_24" at 24.
  if (!icon) {
    icon = std::make_unique<vcl::TPicture>();
    // The smallest and largest are the store's originals.
    const std::u16string name = u"im_plan_" + std::u16string(kStems[category]) + u"_" + platform::IntToStr(size) +
                                (size == 16 || size == 128 ? u"_org" : u"");
    const platform::pack::TPictureStore& store = platform::pack::TPictureStore::Instance();
    if (store.Contains(name)) store.Picture(name).AssignTo(*icon);
  }
  return icon->Graphic();
}

void PlanPaintCell(vcl::TCanvas& canvas, const TPlanState& state, const TPlanPaint& paint, int32_t col, int32_t row,
                   const platform::TRect& rect, bool selected, const std::u16string& text) {
  TCellPainter(canvas, state, paint, col, row, rect).Run(selected, text);
}

// Centres the caption across but pins it two pixels below the top, so a taller header keeps its
// text at the upper edge.
void PlanPaintHeaderCell(vcl::TCanvas& canvas, const platform::TRect& rect, const std::u16string& text,
                         const std::u16string& fontName) {
  canvas.Font.SetName(fontName);
  canvas.Font.SetHeight(-11);
  canvas.Font.SetColor(kPlanText);
  canvas.Brush.Style = vcl::bsSolid;
  canvas.Brush.Color = kPlanFrame;
  canvas.FillRect(rect);
  canvas.TextOut(rect.Left + (rect.Width() - canvas.TextWidth(text)) / 2, rect.Top + 2, text);
}

}  // namespace dovra
