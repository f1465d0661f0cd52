// What the to-do forms share: the links they call outside the module (the
// panel's list rerun, the desktop's open), the item the list is on, the
// advance-signal days of the settings, their messages, and the read-only
// view of one item that the delete form and the view show alike, with its
// memo that grows over the fields and back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/modules/calendar/PlanDialog.h"
#include "app/modules/todo/TodoRecord.h"
#include "app/system/MainWindowServices.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

// The forms' calls outside the module; unset ones are skipped.
struct TTodoLinks {
  // The panel's list run again (after a save, a delete, a close ...).
  std::function<void()> proc_todo_data_exec_query = {};
  // A file or a mail target handed to the desktop.
  std::function<bool(std::u16string_view target)> Open = {};
};
TTodoLinks& TodoLinks();

// The id of the list's current row (0 for none).
int32_t TodoCurrentId();
// Moves the list to the item (by "ID" or "Reference"); false when the list
// does not hold it.
bool TodoLocate(const char16_t* field, const platform::Variant& value);

// hv_syst_master_todo_signal, held to 0 to 10.
int32_t TodoSignalDays();

// The message's code ("[M141001]"), a blank and its text of lb_msg1: the
// form is the code's first four digits, the tag all six.
std::u16string TodoMessage(TMainWindowServices& w, std::u16string_view code);

// A form's text of a key that its component need not carry.
std::u16string TodoText(TMainWindowServices& w, const char16_t* component, int32_t form, int32_t tag);

// The read-only view of an item.
struct TTodoView {
  platform::vcl::TLabel *lb_ref = nullptr, *lb_regdate = nullptr, *lb_desc = nullptr, *lb_type = nullptr,
                        *lb_owner = nullptr, *lb_info = nullptr, *lb_alertyesno = nullptr, *lb_alertdate = nullptr,
                        *lb_openyesno = nullptr, *lb_orgdate = nullptr, *lb_memo = nullptr;
  platform::vcl::TLabel *pn_reference = nullptr, *pn_registered = nullptr, *pn_desc = nullptr, *pn_type = nullptr,
                        *pn_owner = nullptr, *pn_info = nullptr, *pn_alertyesno = nullptr, *pn_alert_date = nullptr,
                        *pn_openyesno = nullptr, *pn_orgdate = nullptr;
  platform::vcl::TRichEdit* re_memo = nullptr;
};
// The field area's height every to-do form has.
inline constexpr int32_t kTodoFieldHeight = 285;
// The memo's places: under the fields, 40 high; over them, 240 high.
inline constexpr int32_t kTodoMemoLabelTop = 210;
inline constexpr int32_t kTodoMemoTop = 225;
inline constexpr int32_t kTodoMemoSmall = 40;
inline constexpr int32_t kTodoMemoLarge = 240;
// The rows' tops and the fields' left.
int32_t TodoRowTop(int32_t row);
inline constexpr int32_t kTodoFieldLeft = 108;

TTodoView MakeTodoView(platform::vcl::TWinControl* area, int32_t width);
void ClearTodoView(TTodoView& v);
// Shows the item in the form's texts (form 1450 or 1490): "&" doubled in
// the texts, the yes and no words of pn_alertyesno and pn_openyesno, the
// initial date only with a calendar row.
void ShowTodoView(TMainWindowServices& w, platform::vcl::TForm& form, int32_t number, TTodoView& v,
                  const TTodoRecord& r);

// "UP" the memo over every other field at the description's place, 240
// high; "DOWN" every field shown and the memo under them, 40 high. The
// tile's picture follows (im_down while up, im_up while down).
void TodoViewMemo(TTodoView& v, const std::u16string& upDown);
// The toggle: "UP" while the memo is small, else "DOWN".
std::u16string TodoMemoToggle(int32_t memoHeight);

// The to-do forms' keys.
inline constexpr uint16_t kTodoKeyEscape = 0x1B;

}  // namespace dovra
