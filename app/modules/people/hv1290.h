// The person view fm1290: one person read-only, the steps through the
// contacts list, the record commands (each leaves this form for the
// other), the e-mail and web site, and the person's sub-lists.
#pragma once

#include "app/modules/people/PersonRecordView.h"

namespace dovra {

class Tfm1290 : public TPersonRecordForm {
 public:
  explicit Tfm1290(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1290"; }

  pack::TMetroTile *bts_peop_new = nullptr, *bts_peop_copy = nullptr, *bts_peop_mod = nullptr, *bts_peop_del = nullptr,
                   *bt_export = nullptr, *bts_peop_report = nullptr, *bt_googlemap = nullptr,
                   *bts_peop_view_meteo = nullptr, *bts_peop_mail = nullptr, *bts_peop_webs = nullptr,
                   *bt_peop_mail = nullptr, *bt_peop_webs = nullptr;
  pack::TMetroTile *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
                   *bt_nav_rightmax = nullptr;
  // The command labels the panel copies its captions and hints onto.
  vcl::TLabel *lb_peop_recnew = nullptr, *lb_peop_recmod = nullptr, *lb_peop_recdel = nullptr,
              *lb_peop_report = nullptr, *lb_peop_mail = nullptr, *lb_peop_webs = nullptr;

  void FormShow(platform::TObject* sender);
  void LoadMasterData();
  // The four steps enabled by the list's begin and end flags, here and on
  // the main window; from the anniversaries page only the window's.
  void NavigateButtons();
  void Navigate(int32_t step);  // -2 first, -1 previous, 1 next, 2 last
  void lb_peop_recnewClick(platform::TObject* sender);
  void bts_peop_copyxClick(platform::TObject* sender);
  void lb_peop_recmodClick(platform::TObject* sender);
  void lb_peop_recdelClick(platform::TObject* sender);
  void lb_peop_reportClick(platform::TObject* sender);
  void lb_peop_mailClick(platform::TObject* sender);
  void lb_peop_websClick(platform::TObject* sender);
  void ViewKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

 private:
  // Hides this form, shows the other modally, then closes this one.
  void Leave(const char16_t* formName, const std::u16string& action, bool withPhoto);
};

}  // namespace dovra
