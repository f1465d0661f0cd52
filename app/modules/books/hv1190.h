// The view form fm1190: one book, disc or film read-only, the steps
// through the panel's list, the record commands (each leaves this form
// for the other), playing the disc or film or reading the e-book, and a
// book's preview page.
#pragma once

#include "app/modules/books/BookRecordView.h"

namespace dovra {

class Tfm1190 : public TBookRecordForm {
 public:
  explicit Tfm1190(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1190"; }

  pack::TMetroTile *bts_book_new = nullptr, *bts_book_copy = nullptr, *bts_book_mod = nullptr, *bts_book_del = nullptr,
                   *bts_book_lend = nullptr, *bts_book_report = nullptr, *bt_google_show = nullptr, *bt_view = nullptr;
  pack::TMetroTile *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
                   *bt_nav_rightmax = nullptr;
  // The lend tile's picture: "im_lend_info" while lent, else "im_lend".
  std::u16string LendPicture;

  void FormShow(platform::TObject* sender);
  void LoadDetailsData();
  // The four steps enabled by where the panel's list stands; from the
  // label page only the main window's label buttons.
  void NavigateButtons();
  void Navigate(int32_t step);  // -2 first, -1 previous, 1 next, 2 last
  void lb_book_recnewClick(platform::TObject* sender);
  void bts_book_copyxClick(platform::TObject* sender);
  void lb_book_recmodClick(platform::TObject* sender);
  void lb_book_recdelClick(platform::TObject* sender);
  void lb_book_reclendClick(platform::TObject* sender);
  void lb_book_reportClick(platform::TObject* sender);
  void bt_viewxClick(platform::TObject* sender);
  void bt_google_showxClick(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void AdvMetroFormActivate(platform::TObject* sender);

 private:
  // Hides this form, shows the other modally, then closes this one.
  void Leave(const char16_t* formName, const std::u16string& action, bool withCover);
};

}  // namespace dovra
