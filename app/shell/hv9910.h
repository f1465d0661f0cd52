// The message window fm9910: every question, warning, error and note of
// the program. The message service (Hvco_Click, My_MessageDlg) fills its
// carriers and shows it; the window lays out, translates and colours what
// it was given, and answers with the modal result of the tile that closed
// it (2 for Escape and the window's close).
#pragma once

#include <cstdint>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm9910 : public pack::TMetroForm {
 public:
  // 475 x 212, hidden; links itself with the main window when there is one.
  explicit Tfm9910(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9910"; }

  // Header
  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  // Body: the frame around the text, and the action bar
  vcl::TPanel* Panel4 = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TLabel* lb_text = nullptr;
  vcl::TPanel* pn_action = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  pack::TMetroTile* bt_yes = nullptr;
  pack::TMetroTile* bt_no = nullptr;
  pack::TMetroTile* bt_ok = nullptr;
  pack::TMetroTile* bt_cancel = nullptr;
  pack::TMetroTile* bt_gotowebsite = nullptr;
  // Carriers the caller fills
  vcl::TLabel* lb_form_caption = nullptr;
  vcl::TLabel* lb_form2_caption = nullptr;
  vcl::TLabel* lb_special = nullptr;
  // The pictures of the kinds, copied into imt_show
  vcl::TImage* im_warning = nullptr;
  vcl::TImage* im_error = nullptr;
  vcl::TImage* im_information = nullptr;
  vcl::TImage* im_confirmation = nullptr;
  vcl::TImage* im_custom = nullptr;
  vcl::TImage* im_newversion = nullptr;
  vcl::TImage* im_anni = nullptr;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  // The end of a move: back to the centre of the main window, a third down.
  void MoveSizeEnd(platform::TObject* sender);
  void bt_gotowebsiteClick(platform::TObject* sender);

  // The layout key of the visible tiles: OK 1000, Cancel 100, Yes 10, No 11.
  int32_t LayoutKey() const;

 private:
  void PlaceTiles();
  void SetTileHint();
  void CentreText();
};

}  // namespace dovra
