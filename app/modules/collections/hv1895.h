// The movement history fm1895 of a collection item: its stock movements,
// newest first, in a grid of their date and signed quantity. The panel's
// history command, the modify form's and the view form's history tiles open
// it through OpenCompHistory, which names the opener whose labels title it.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/DialogParts.h"
#include "app/system/MainWindowServices.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// A movement's date cell: the long date in words, " @ " and "hh:nn:ss".
std::u16string CompMoveDateText(TMainWindowServices& w, platform::TDateTime at);

class Tfm1895 : public pack::TMetroForm {
 public:
  explicit Tfm1895(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1895"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TImage* im_like = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TLabel *lb_desc = nullptr, *lb_year = nullptr;
  vcl::TPanel *pn_desc = nullptr, *pn_year = nullptr;
  platform::TDataSource* ds_quhv_comp_move_hist = nullptr;
  vcl::TDBGrid* gr_move_hist = nullptr;
  pack::TMetroTile *bt_nav_leftmax = nullptr, *bt_nav_leftone = nullptr, *bt_nav_rightone = nullptr,
                   *bt_nav_rightmax = nullptr, *bt_question = nullptr, *bt_close = nullptr;

  // The form whose labels title the grid: fm1820 (the panel's command and
  // the modify form) or fm1890 (the view form).
  std::u16string Opener = u"fm1820";
  std::u16string Face;

  void FormShow(platform::TObject* sender);
  void gr_move_histDrawColumnCell(platform::TObject* sender, const platform::TRect& rect, int32_t dataCol,
                                  vcl::TColumn* column, vcl::TGridDrawState state);

 private:
  TDialogFrame FFrame{};
  bool FOpenedHere = false;  // the show opened the history query
};

// Opens the history of the panel list's current item (in vgs_compmode),
// titled by the opener's labels; the history query is open only while the
// form shows.
void OpenCompHistory(TMainWindowServices& w, const std::u16string& opener);

}  // namespace dovra
