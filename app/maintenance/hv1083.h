// The emptying of chosen modules fm1083: a box a module; the one command
// asks once, then backs up, deletes every record of the ticked modules in
// one transaction with their alerts, ratings, list layout, pictures and
// reminder files, cleans the look-up values and compacts the database. The
// collections' chooser runs the command itself with the fourth
// collection's box ticked.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/maintenance/MaintenanceFiles.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1083 : public pack::TMetroForm {
 public:
  static constexpr size_t kModules = 15;
  // Hidden, 680 wide.
  explicit Tfm1083(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1083"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;  // the module being emptied
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel106 = nullptr;  // behind the boxes
  vcl::TPanel* Panel203 = nullptr;  // behind the tiles
  // The boxes in the order of the modules' table (CxBook ... cxfree).
  std::array<vcl::TCheckBox*, kModules> Boxes{};
  vcl::TCheckBox* CxBook = nullptr;
  vcl::TCheckBox* cxfree = nullptr;
  pack::TMetroTile* bt_empty = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  vcl::TButton* bt_emptyx = nullptr;
  vcl::TButton* bt_closex = nullptr;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void CxBookClick(platform::TObject* sender);
  void bt_emptyqClick(platform::TObject* sender);
  // The command over the boxes ticked when it is called.
  void bt_emptyxClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);

  // What the last command came to (done with none ticked).
  const TFileOutcome& LastOutcome() const { return FLast; }

 private:
  TFileOutcome FLast;
  bool FFreeActive = false;  // the fourth collection is on
};

}  // namespace dovra
