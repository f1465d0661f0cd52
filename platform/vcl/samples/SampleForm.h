// The layer's own sample form "fmsample": one of each standard control,
// declared with property records as the program's forms are, registered
// for formview with two states. It shows the layer's look (fonts, colours,
// frames) and is the form the layer's tests walk and photograph.
#pragma once

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::vcl::samples {

class TfmSample : public TForm {
 public:
  explicit TfmSample(TComponent* owner);

  // The states formview offers: "enabled" (as made) and "disabled" (the
  // body panel and the buttons disabled).
  void EnterState(std::u16string_view state);

  TLabel* lb_title = nullptr;
  TPanel* pn_body = nullptr;
  TLabel* lb_name = nullptr;
  TEdit* ed_name = nullptr;
  TComboBox* cx_kind = nullptr;
  TListBox* lbx_items = nullptr;
  TCheckBox* ck_done = nullptr;
  TRadioButton* rb_day = nullptr;
  TRadioButton* rb_week = nullptr;
  TStringGrid* sg_cells = nullptr;
  TProgressBar* pb_progress = nullptr;
  TShape* sh_frame = nullptr;
  TSpeedButton* sb_bold = nullptr;
  TButton* bt_ok = nullptr;
  TButton* bt_cancel = nullptr;
  TPopupMenu* pm_body = nullptr;
  TMenuItem* mi_copy = nullptr;
  TTimer* tm_tick = nullptr;

  // What the handlers saw, for the tests.
  int okClicks = 0;
  int shows = 0;

 private:
  void FormShow(TObject* sender);
  void bt_okClick(TObject* sender);
};

}  // namespace platform::vcl::samples
