// The frame the appointment forms are built in alike: the header, the
// framed field area on the left, the column of tiles on the right, the
// read-only field panels, and the show's styling and help key.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/DialogParts.h"
#include "app/system/MainWindowServices.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

struct TPlanDialog {
  TDialogHeader Header;
  TDialogFrame Frame;             // the field area
  platform::vcl::TPanel* Panel2;  // the body under the header
  platform::vcl::TPanel* Panel3;  // the column of tiles
  int32_t FieldWidth = 0;         // pn_004's inner width
  int32_t FieldHeight = 0;
};

// The frame's controls by their names, as members of a form built on it.
struct TPlanDialogControls {
  platform::pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  platform::vcl::TLabel* lb_hvco_progname = nullptr;
  platform::vcl::TLabel* lb_hvco_info = nullptr;
  platform::vcl::TPanel* Panel2 = nullptr;
  platform::vcl::TPanel* Panel3 = nullptr;
  platform::pack::TSmoothPanel* asp_001 = nullptr;
  platform::pack::TSmoothPanel* asp_002 = nullptr;
  platform::pack::TSmoothPanel* asp_003 = nullptr;
  platform::vcl::TPanel* pn_004 = nullptr;

 protected:
  void LinkPlanDialog(const TPlanDialog& d) {
    AdvSmoothPanel3 = d.Header.AdvSmoothPanel3;
    lb_hvco_progname = d.Header.lb_hvco_progname;
    lb_hvco_info = d.Header.lb_hvco_info;
    Panel2 = d.Panel2;
    Panel3 = d.Panel3;
    asp_001 = d.Frame.asp_001;
    asp_002 = d.Frame.asp_002;
    asp_003 = d.Frame.asp_003;
    pn_004 = d.Frame.pn_004;
  }
};

// The dialog's parts on a form of that client size; the tile column is
// tilesWidth wide.
TPlanDialog MakePlanDialog(platform::pack::TMetroForm* form, int32_t width, int32_t height, int32_t tilesWidth = 150);

// A tile of the column, 32 high, at that top.
platform::pack::TMetroTile* MakePlanTile(const char16_t* name, platform::vcl::TPanel* column, int32_t top,
                                         const char16_t* caption, platform::vcl::TTextRole role);

// A label of the field area and a read-only field panel beside it.
platform::vcl::TLabel* MakePlanLabel(const char16_t* name, platform::vcl::TWinControl* parent, int32_t left,
                                     int32_t top, int32_t width);
platform::vcl::TLabel* MakePlanField(const char16_t* name, platform::vcl::TWinControl* parent, int32_t left,
                                     int32_t top, int32_t width);

// The show's styling: the dimming overlay, the form's look, the header in
// the theme, the frame colour of the body and column, and the field
// area's frame of that margin.
void StylePlanDialog(TMainWindowServices& w, platform::pack::TMetroForm& form, const TPlanDialog& d, int32_t margin);

// The five-control date editor of the appointment forms (prefix "dt1" or
// "dt2"): the day's edit with its spin (1 to 31), the month list, the
// year's edit with its spin (1900 to 2099). Each change of day, month or
// year runs Changed first, then the corrections of PlanCorrectDate, which
// write the corrected texts back.
struct TPlanDateEditor {
  platform::vcl::TEdit* DayEdit = nullptr;
  platform::vcl::TUpDown* DaySpin = nullptr;
  platform::vcl::TComboBox* Month = nullptr;
  platform::vcl::TEdit* YearEdit = nullptr;
  platform::vcl::TUpDown* YearSpin = nullptr;
  std::function<void()> Changed;
  // The month names into the list (the main window's), keeping the index.
  void FillMonths(TMainWindowServices& w);
  // Shows the date without running Changed.
  void Show(platform::TDateTime date);
  // The corrected date at 00:00.
  platform::TDateTime Date() const;
  void Correct();
  bool Writing = false;  // the editor writes its own texts back
};
// Made in parent at left, top (152 wide, 21 high); owned by the form.
std::unique_ptr<TPlanDateEditor> MakePlanDateEditor(const std::u16string& prefix, platform::vcl::TWinControl* parent,
                                                    int32_t left, int32_t top, int32_t tabOrder);
inline constexpr int32_t kPlanDateEditorWidth = 196;

// A drop-down list of two-digit numbers (hours "00" to "23", minutes by a
// step), "00" selected.
platform::vcl::TComboBox* MakePlanTimeList(const char16_t* name, platform::vcl::TWinControl* parent, int32_t left,
                                           int32_t top, int32_t count, int32_t step, int32_t tabOrder);
// The hour and minute lists' time of day.
platform::TDateTime PlanListTime(const platform::vcl::TComboBox& hour, const platform::vcl::TComboBox& minute);

// The yes and no words of the series indicator (the book form's list).
std::u16string PlanYesWord(TMainWindowServices& w);
std::u16string PlanNoWord(TMainWindowServices& w);

// The caption of a component of the main window, or where the window
// makes none (a classic menu's item) its text of the window.
std::u16string MainCaption(TMainWindowServices& w, std::u16string_view name);

inline constexpr uint16_t kPlanKeyF1 = 0x70;
inline constexpr uint16_t kPlanKeyF2 = 0x71;
inline constexpr uint16_t kPlanKeyF5 = 0x74;
inline constexpr uint16_t kPlanKeyEscape = 0x1B;
inline constexpr uint16_t kPlanKeyInsert = 0x2D;
inline constexpr uint16_t kPlanKeyDelete = 0x2E;

}  // namespace dovra
