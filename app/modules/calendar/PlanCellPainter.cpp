#include "app/modules/calendar/PlanCellPainter.h"

#include "app/modules/calendar/PlanDates.h"
#include "app/modules/calendar/PlanLayout.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

constexpr char16_t kCategoryLetters[] = u"PDTA";

bool StartsWith(const std::u16string& s, const std::u16string& prefix) {
  return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

class TCellPainter {
 public:
  TCellPainter(vcl::TCanvas& canvas, const TPlanState& state, const TPlanPaint& paint, int32_t col, int32_t row,
               const platform::TRect& rect)
      : c_(canvas), s_(state), p_(paint), col_(col), row_(row), r_(rect), layout_(state.vgs_plan_layout) {}

  // Fills the cell and frames it; the colour becomes the cell's.
  void Fill(vcl::TColor color) {
    c_.Brush.Style = vcl::bsSolid;
    c_.Brush.Color = color;
    c_.FillRect(r_);
    c_.Brush.Color = kPlanFrame;
    c_.FrameRect(r_);
    colour_ = color;
  }

  void Run(bool selected, const std::u16string& text) {
    c_.Font.SetName(p_.FontName);
    c_.Font.SetHeight(-11);
    c_.Font.SetStyle(0);
    if (layout_ != u"Y" && layout_ != u"M" && layout_ != u"W") return;
    if (layout_ != u"Y" && row_ < 1) return;
    const bool isSelection = col_ == p_.SelCol && row_ == p_.SelRow;
    const bool down = p_.Word.compare(0, 10, u"MOUSE_DOWN") == 0;
    bool weekNumber = true;
    Fill(kPlanBase);
    auto step = [&](bool holds, vcl::TColor color, bool keepsNumber) {
      if (!holds) return;
      Fill(color);
      weekNumber = keepsNumber;
    };
    step(selected && !down, kPlanHover, false);
    step(p_.Word == u"MOUSE_DOWN" && isSelection, kPlanHover, true);
    step(p_.Word == u"MOUSE_ACTUAL_NOT_SELECTED", kPlanHover, true);
    step(p_.Word == u"MOUSE_ACTUAL_SELECTED", kPlanHover, false);
    step(p_.Word == u"MOUSE_EMPTY_SELECTED" || (layout_ == u"M" && p_.Word == u"MOUSE_DOWN_DBLCLICK"), kPlanHover,
         false);
    step(p_.Word == u"MOUSE_EMPTY_NOT_SELECTED", kPlanBase, true);
    if (layout_ == u"M" && col_ == 0) {
      if (weekNumber) Centred(text, colour_);
      return;
    }
    const std::u16string key = Key();
    if (key.empty()) return;  // keys not made for this layout yet
    const int32_t d = c_.TextHeight(u"Wg");
    if (HasBox(key)) Box(key, text, d);
    if (isSelection && colour_ == kPlanHover) Bullet(d);
    Icons(key, d);
  }

 private:
  std::u16string Key() const {
    if (layout_ == u"Y" && col_ < 4 && row_ < 3) return s_.vga_plan_year_cells[col_][row_];
    if (layout_ == u"M" && col_ < 8 && row_ < 7) return s_.vga_plan_month_cells[col_][row_];
    if (layout_ == u"W" && col_ < 7 && row_ < 2) return s_.vga_plan_week_cells[col_][row_];
    return u"";
  }

  bool HasBox(const std::u16string& key) const {
    if (layout_ == u"Y") return StartsWith(key, PlanYearText(s_.vgd_plan_shown));
    if (layout_ == u"M")
      return StartsWith(key, PlanYearMonthText(s_.vgd_plan_shown)) ||
             StartsWith(key, PlanYearMonthText(s_.vgd_plan_prev_month)) ||
             StartsWith(key, PlanYearMonthText(s_.vgd_plan_next_month));
    return row_ == 1;
  }

  void Centred(const std::u16string& text, vcl::TColor back) {
    c_.Brush.Color = back;
    c_.Font.SetColor(kPlanText);
    const int32_t tw = c_.TextWidth(text);
    const int32_t th = c_.TextHeight(text);
    c_.TextOut(r_.Left + (r_.Width() - tw) / 2, r_.Top + (r_.Height() - th) / 2, text);
  }

  void Box(const std::u16string& key, const std::u16string& text, int32_t d) {
    const TPlanBox box = PlanCaptionBox(layout_, r_, d, p_.TallWindow);
    const bool today = key == (layout_ == u"Y" ? PlanYearMonthText(p_.Today) : PlanDayText(p_.Today));
    c_.Brush.Color = kPlanFrame;
    c_.FillRect(box.Box);
    c_.Brush.Color = today ? kPlanText : (layout_ == u"M" ? colour_ : kPlanFrame);
    c_.FrameRect(box.Box);
    c_.Brush.Color = kPlanFrame;
    c_.Font.SetColor(kPlanText);
    c_.TextOut(r_.Left + (r_.Width() - c_.TextWidth(text)) / 2, box.CaptionTop, text);
  }

  // The filled circle of the selection (the design's "l" of a symbol font).
  void Bullet(int32_t d) {
    if (layout_ == u"M" && col_ == 0) return;
    const int32_t x = r_.Left + 10;
    const int32_t y = r_.Top + (d + 3) / 2 - (layout_ == u"M" ? 2 : 1);
    c_.Brush.Color = kPlanText;
    c_.Pen.Color = kPlanText;
    c_.Pen.Style = vcl::psSolid;
    c_.Ellipse({x, y + 2, x + 8, y + 10});
  }

  std::array<int32_t, 4> Counts(const std::u16string& key) const {
    std::array<int32_t, 4> n{};
    auto take = [&](const auto& record) {
      for (int i = 0; i < 4; ++i) n[i] += record[i];
    };
    if (layout_ == u"Y") {
      for (const auto& r : s_.vga_plan_year)
        if (r[4] >= 1 && r[5] == col_ && r[6] == row_) take(r);
    } else if (layout_ == u"M") {
      for (const auto& r : s_.vga_plan_month) {
        // A slot of a day its month does not have draws nothing.
        if (r[7] < 1 || r[7] > 12 || r[4] > platform::DaysInAMonth(r[8], r[7])) continue;
        if (PlanDayText(platform::EncodeDate(r[8], r[7], r[4])) == key) take(r);
      }
    } else if (col_ < 7) {
      take(s_.vga_plan_week[col_]);
    }
    return n;
  }

  void Icons(const std::u16string& key, int32_t d) {
    const std::array<int32_t, 4> n = Counts(key);
    const TPlanSlots slots = PlanIconSlots(layout_, r_, d, p_.TallWindow, p_.GridClientHeight);
    for (int i = 0; i < 4; ++i) {
      if (n[i] <= 0) continue;
      const platform::TRect& slot = slots.Slots[i];
      c_.Brush.Color = colour_;
      c_.FillRect(slot);
      c_.FrameRect(slot);
      const int32_t x = slot.Left + (slot.Width() - slots.Size) / 2;
      const int32_t y = slot.Top + (slot.Height() - slots.Size) / 2;
      const vcl::TGraphic* icon = p_.Icon ? p_.Icon(i, slots.Size) : nullptr;
      if (icon && !icon->Empty()) {
        c_.StretchDraw({x, y, x + slots.Size, y + slots.Size}, *icon);
      } else {
        Mark(i, {x, y, x + slots.Size, y + slots.Size});
      }
    }
  }

  // Our own mark of a category: its letter in a white frame.
  void Mark(int category, const platform::TRect& r) {
    c_.Brush.Color = kPlanText;
    c_.FrameRect(r);
    c_.FrameRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
    const std::u16string letter(1, kCategoryLetters[category]);
    c_.Font.SetHeight(-std::max(8, r.Height() * 2 / 3));
    c_.Font.SetStyle(vcl::fsBold);
    c_.Font.SetColor(kPlanText);
    c_.Brush.Style = vcl::bsClear;
    c_.TextOut(r.Left + (r.Width() - c_.TextWidth(letter)) / 2, r.Top + (r.Height() - c_.TextHeight(letter)) / 2,
               letter);
    c_.Brush.Style = vcl::bsSolid;
    c_.Font.SetHeight(-11);
    c_.Font.SetStyle(0);
  }

  vcl::TCanvas& c_;
  const TPlanState& s_;
  const TPlanPaint& p_;
  int32_t col_, row_;
  platform::TRect r_;
  const std::u16string& layout_;
  vcl::TColor colour_ = kPlanBase;
};

}  // namespace

void PlanPaintCell(vcl::TCanvas& canvas, const TPlanState& state, const TPlanPaint& paint, int32_t col, int32_t row,
                   const platform::TRect& rect, bool selected, const std::u16string& text) {
  TCellPainter(canvas, state, paint, col, row, rect).Run(selected, text);
}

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
