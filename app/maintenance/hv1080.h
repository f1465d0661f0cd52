// The database maintenance fm1080: five commands, each under the date of
// its last run: compact, back up, restore, clean look-up values and empty
// the database. Each asks first; the backup, clean-up and compaction hide
// the form for their run and close it after, the restore and the emptying
// end the program when done. A command not done says why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm1080 : public pack::TMetroForm {
 public:
  // Hidden, 592 wide.
  explicit Tfm1080(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm1080"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TPanel* Panel1 = nullptr;    // behind the groups
  vcl::TPanel* Panel202 = nullptr;  // the right column
  // The groups from top to bottom: compact, back up, restore, clean,
  // empty the database.
  vcl::TGroupBox *AdvGroupBox1 = nullptr, *AdvGroupBox2 = nullptr, *AdvGroupBox3 = nullptr, *AdvGroupBox4 = nullptr,
                 *AdvGroupBox5 = nullptr;
  vcl::TLabel *lb_compact_lastdate = nullptr, *lb_backup_lastdate = nullptr, *lb_restore_lastdate = nullptr,
              *lb_clean_lastdate = nullptr, *lb_emptydb_lastdate = nullptr;
  pack::TMetroTile *bt_compact = nullptr, *bt_backup = nullptr, *bt_restore = nullptr, *bt_cleanrefs = nullptr,
                   *bt_emptydb = nullptr;
  vcl::TButton *bt_compactx = nullptr, *bt_backupx = nullptr, *bt_restorex = nullptr, *bt_cleanrefsx = nullptr,
               *bt_emptydbx = nullptr;
  std::array<pack::TMetroTile*, 5> AdvMetroTiles{};  // the icon tiles, no action
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_closex = nullptr;
  vcl::TOpenDialog* OpenDialog1 = nullptr;

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_questionClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_compactxClick(platform::TObject* sender);
  void bt_backupxClick(platform::TObject* sender);
  void bt_restorexClick(platform::TObject* sender);
  void bt_cleanrefsxClick(platform::TObject* sender);
  void bt_emptydbxClick(platform::TObject* sender);

  // The size of the file, or -1 when there is none.
  static int64_t Hvco_FileSize(const std::u16string& fileName);
  // The label's kept prefix, a blank and the long date of the settings
  // field.
  void ShowLastDate(vcl::TLabel* label, const char16_t* field);

 private:
  // The seven tiles a command disables.
  std::vector<vcl::TControl*> Tiles() const;
  std::array<std::u16string, 5> FPrefixes;  // backup, clean, restore, compact, emptydb
};

}  // namespace dovra
