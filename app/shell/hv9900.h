// The about box fm9900: the product's title and build, the version line of
// the database's minimum version and build with the year, the libraries
// the program is built on, the system it runs on and the languages it is
// translated into, with tiles to check for a new version, to ask for help
// and to close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The libraries the build links, as the credits name them.
inline constexpr const char16_t* kAboutLibraries =
    u"Qt 6, ICU, zlib, bzip2, libcurl, OpenSSL, libzip, Expat, Argon2, nlohmann/json, XCB";

// The version line: lb_version's text, " Dovra ", the minimum version,
// " (Build ", the build, ").", a blank, lb_about1's text, the year and ".".
std::u16string AboutVersionLine(const std::u16string& versionText, const std::u16string& minimum,
                                const std::u16string& build, const std::u16string& rightsText, int32_t year);

class Tfm9900 : public pack::TMetroForm {
 public:
  // Hidden; the width of the dialog table.
  explicit Tfm9900(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9900"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;
  vcl::TLabel* lb_runon = nullptr;  // hidden: the text before the system
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TPanel* pn_tormalin = nullptr;
  vcl::TPanel* pn_version = nullptr;
  vcl::TShape* Shape1 = nullptr;
  vcl::TPanel* pn_powered = nullptr;
  vcl::TPanel* pn_powered2 = nullptr;
  vcl::TPanel* pn_os_version = nullptr;
  vcl::TPanel* Panel5 = nullptr;
  pack::TPictureView* im_trans1 = nullptr;
  pack::TPictureView* im_trans2 = nullptr;
  vcl::TPanel* pn_trans1 = nullptr;
  vcl::TPanel* pn_trans2 = nullptr;
  vcl::TPanel* pn_trans2b = nullptr;
  vcl::TPanel* pn_trans2c = nullptr;
  vcl::TPanel* pn_trans4 = nullptr;
  vcl::TPanel* pn_trans6 = nullptr;
  vcl::TLabel* lb_tormalin = nullptr;
  vcl::TLabel* lb_about1 = nullptr;
  vcl::TLabel* lb_powered = nullptr;
  vcl::TLabel* lb_poweredby = nullptr;
  vcl::TLabel* lb_version = nullptr;
  vcl::TLabel* lb_trans = nullptr;
  vcl::TPanel* Panel18 = nullptr;
  pack::TMetroTile* bt_version = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_versionx = nullptr;
  vcl::TButton* bt_closex = nullptr;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  // The overview's check for a new version.
  void bt_versionxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);

 private:
  void LayBody();
};

}  // namespace dovra
