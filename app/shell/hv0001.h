// The what's-new window fm0001: the release notes of this release in the
// interface language (the window's caption "." asks for them), with tiles
// to print them (only with the template RB0001 present, after a question),
// to open the what's-new page of the site, to ask for help and to close.
// It also holds the start's built-in texts of the eleven languages and
// reads its title's "new" word from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

// The window's look-up in the built-in texts: the last line that begins
// with the key (language and kind, "hunew"), its text after the key and
// "==", at most 20 characters, trimmed; empty without one.
std::u16string LastBuiltInText(const platform::TStrings& lines, std::u16string_view key);

class Tfm0001 : public pack::TMetroForm {
 public:
  // The memos' order; each memo is "me_" + code + "_text" (Romanian's
  // "me_ro_Text").
  static constexpr std::array<const char16_t*, 11> kMemoLanguages = {u"en", u"fr", u"nl", u"de", u"hu", u"pl",
                                                                     u"cz", u"it", u"es", u"pt", u"ro"};

  // Hidden; the width of the dialog table; the memos hold the release
  // notes built into the program, re_0001_texts the built-in texts.
  explicit Tfm0001(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm0001"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  pack::TPictureView* imt_show = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;
  vcl::TLabel* lb_new = nullptr;
  pack::TPictureView* img_open = nullptr;    // hidden: the header's picture
  pack::TMetroTile* imt_show_128 = nullptr;  // hidden: the printed header's picture
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  std::array<vcl::TMemo*, 11> Memos{};  // by kMemoLanguages
  vcl::TRichEdit* re_0001_texts = nullptr;
  vcl::TPanel* Panel204 = nullptr;
  pack::TMetroTile* bt_printhelp_page = nullptr;
  pack::TMetroTile* bts_web = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_yes = nullptr;
  pack::TMetroTile* bt_no = nullptr;
  vcl::TButton* bt_printhelp_pagex = nullptr;
  vcl::TButton* bts_webx = nullptr;

  // The memo of a lower-case code, nullptr for none.
  vcl::TMemo* Memo(std::u16string_view code) const;

  void FormShow(platform::TObject* sender);
  void FormActivate(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  // With the caption ".": the notes of the interface language.
  void ShowText(platform::TObject* sender);
  void bts_webxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_printhelp_pagexClick(platform::TObject* sender);
  void proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                            const std::u16string& vps_report);

 private:
  // The memos and the tile bar in the body panel, which the frame resizes.
  void LayBody();
};

}  // namespace dovra
