// The lending form fm1180: whether one book, disc or film is lent, to whom
// (the mode's borrowers offered, a new name added on first use), from and
// until which day; a return keeps the borrower's row, empties the name and
// dates both days today.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/modules/books/BookDialog.h"
#include "app/modules/books/BookEntrySave.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/ComCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// Day edit, month list and year edit of one date, corrected as typed.
struct TBookDateControls {
  vcl::TEdit* DayEdit = nullptr;
  vcl::TComboBox* Month = nullptr;
  vcl::TEdit* YearEdit = nullptr;
  vcl::TUpDown* DaySpin = nullptr;
  vcl::TUpDown* YearSpin = nullptr;
  void Show(platform::TDateTime date);
  // The date the controls make, or nullopt when they make none.
  std::optional<platform::TDateTime> Date() const;
  void SetVisible(bool on);
};

class Tfm1180 : public pack::TMetroForm {
 public:
  explicit Tfm1180(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1180"; }

  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TComboBox* cx_lendyesno = nullptr;
  vcl::TComboBox* cx_lendtowhom = nullptr;
  TBookDateControls dt1, dt2;
  vcl::TLabel *lb_lendyesno = nullptr, *lb_lendtowhom = nullptr, *lb_lendfromdate = nullptr, *lb_lendtodate = nullptr,
              *lb_ref = nullptr, *lb_author = nullptr;
  vcl::TLabel *pn_title = nullptr, *pn_reference = nullptr, *pn_registered = nullptr, *pn_author = nullptr,
              *pn_owner = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TImage* im_ebook_top = nullptr;
  pack::TMetroTile *bt_save = nullptr, *bt_clear = nullptr, *bt_close = nullptr, *bt_question = nullptr;

  bool Changed() const { return FChanged; }

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void DefineDates();
  void LoadMasterData();
  void ed_titleChange(platform::TObject* sender);
  void dt_dayeditChange(TBookDateControls& d);
  void bt_savexClick(platform::TObject* sender);
  void proc_SaveEntries();
  void bt_clearxClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);

 private:
  TMainWindowServices* W() { return MainWindowServices(); }
  std::u16string Mode();
  void ShowLendControls(bool on);
  TBookDialog FDialog{};
  std::optional<TBookRecord> FRecord;
  platform::TDateTime FFrom = 0, FTo = 0;
  std::u16string FHeader;
  bool FChanged = false;
  bool FLoading = false;
};

}  // namespace dovra
