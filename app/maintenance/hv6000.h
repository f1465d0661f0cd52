// The move to another computer fm6000: three numbered steps and two large
// tiles. "Backup" writes all of the user's data into one archive in a
// folder the user picks; "Restore", on the new computer, reads such an
// archive back as a restore does (staged and verified first) and ends the
// program, which opens the moved data at its next start.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm6000 : public pack::TMetroForm {
 public:
  // Hidden, 560 wide.
  explicit Tfm6000(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm6000"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel *Panel1 = nullptr, *Panel2 = nullptr, *Panel5 = nullptr;
  vcl::TLabel* lb_head = nullptr;    // hidden: the title
  vcl::TLabel* lb_hint = nullptr;    // hidden: the overview tile's hint
  vcl::TLabel* lb_action = nullptr;  // hidden: "backup", "restore" or empty
  vcl::TLabel *lb_step1 = nullptr, *lb_step2 = nullptr, *lb_step3 = nullptr;
  vcl::TLabel *lb_text01 = nullptr, *lb_text02 = nullptr, *lb_text03 = nullptr;
  pack::TMetroTile* bt_backup = nullptr;
  pack::TMetroTile* bt_restore = nullptr;
  vcl::TLabel* lb_labelhint_backup = nullptr;
  vcl::TLabel* lb_labelhint_restore = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TOpenDialog* OpenDialog1 = nullptr;

  void FormShow(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_backupClick(platform::TObject* sender);
  void bt_restoreClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_closeClick(platform::TObject* sender);

 private:
  void EnableTiles(bool on);
  // The shared end of both commands.
  void Finish();
};

}  // namespace dovra
