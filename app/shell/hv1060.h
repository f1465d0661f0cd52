// The contact page fm1060: whether a newer version exists, and the
// product's web-site and mail addresses, each opening its page or a new
// mail. It also holds the painters of the two classic menu lists (the main
// window's and the help centre's), which keep the selected entry: an entry
// is a pair of smooth panels with one tag between 10001 and 10999, the
// outer one 25 high (the frame), the inner one 19 high (picture and
// caption).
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

// The menu entries' colours: selected white in a grey frame, else the
// list's ground, fill and frame alike.
inline constexpr vcl::TColor kMenuEntrySelected = 0xFFFFFF;
inline constexpr vcl::TColor kMenuEntryFrame = 0x808080;
inline constexpr vcl::TColor kMenuEntryNormal = 0xEDE5E0;

// Paints the entries of the form's menu list for a click on the tag: the
// panels of that tag selected, every other not. The inner panel's picture
// (its first picture child) and caption (its first label child) move one
// pixel right and down when selected.
void PaintMenuEntries(vcl::TForm& owner, int32_t tag);

class Tfm1060 : public pack::TMetroForm {
 public:
  // Hidden, the dialog table's width; fills the main window's
  // Manage_Menu_1000 while it lives.
  explicit Tfm1060(platform::TComponent* owner);
  ~Tfm1060() override;
  const char* ClassName() const override { return "Tfm1060"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel1 = nullptr;  // around the web tile
  vcl::TPanel* Panel2 = nullptr;  // around the mail tile
  vcl::TLabel* lb_contact1 = nullptr;
  vcl::TLabel* lb_contact2 = nullptr;  // the web site
  vcl::TLabel* lb_contact3 = nullptr;
  vcl::TLabel* lb_contact4 = nullptr;  // the mail address
  pack::TMetroTile* bt_web = nullptr;
  pack::TMetroTile* bt_email = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  // Hidden text stores.
  vcl::TLabel* lb_newok = nullptr;
  vcl::TLabel* lb_newnotok = nullptr;
  vcl::TLabel* lb_marketingtext = nullptr;

  // The version line by the main window's vgi_newversion_state, the
  // addresses of the settings row.
  void FormShow(platform::TObject* sender);
  void lb_contact2Click(platform::TObject* sender);
  void lb_contact4Click(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);

  // The main window's list: "click" remembers tags below 10014 and 10018
  // (settings, help, lock and extra never), then paints.
  void Manage_Menu_1000(int32_t vpi_tag, const std::u16string& vps_action);
  // The help centre's list, remembering nothing.
  void Manage_Menu_9950(int32_t vpi_tag, const std::u16string& vps_action);
};

}  // namespace dovra
