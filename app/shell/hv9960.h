// The version history fm9960: the history of the program's versions in the
// interface language (its row of hv_syst_hvco) in a read-only memo, with
// tiles to print it (only with the template RB9960 present, after a
// question), to ask for help and to close.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class Tfm9960 : public pack::TMetroForm {
 public:
  // Hidden; the width of the dialog table, 480 high; the memo shows the
  // system data's history table once a history is loaded.
  explicit Tfm9960(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9960"; }

  pack::TSmoothPanel* AdvSmoothPanel3 = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  platform::TDataSource* ds_hvco = nullptr;
  vcl::TDBMemo* DBMemo1 = nullptr;
  vcl::TPanel* Panel3 = nullptr;
  pack::TMetroTile* bt_printhelp_page = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  vcl::TButton* bt_printhelp_pagex = nullptr;
  vcl::TButton* bt_closex = nullptr;
  pack::TMetroTile* imt_show_hist_128 = nullptr;  // hidden: the printed header's picture

  void FormShow(platform::TObject* sender);
  void FormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void bt_printhelp_pagexClick(platform::TObject* sender);
  // The history table on the first row of the language (exact case), else
  // on its first row.
  void proc_load_hvco(const std::u16string& vps_lang);
  // The report RB9960 of the language's history rows through the report
  // host; vps_repstyle "Preview" shows it.
  void proc_run_help_report(const std::u16string& vps_repnum, const std::u16string& vps_repstyle,
                            const std::u16string& vps_report);

 private:
  // The memo and the tile bar in the body panel, which the frame resizes.
  void LayBody();
};

}  // namespace dovra
