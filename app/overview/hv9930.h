// The alert list fm9930: the alerts of hv_syst_alert by module and date,
// stepped through with the navigation tiles; closing it acknowledges them,
// which deletes every alert, calendar alerts included, unless the user
// answers No (after a preview it does not ask).
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;
namespace pack = platform::pack;

class TMainWindowServices;

class Tfm9930 : public pack::TMetroForm {
 public:
  // 647 x 299 client pixels, hidden; links itself with the main window when
  // there is one.
  explicit Tfm9930(platform::TComponent* owner);
  const char* ClassName() const override { return "Tfm9930"; }

  // Header
  pack::TSmoothPanel* AdvSmoothPanel1 = nullptr;
  vcl::TImage* imt_show = nullptr;
  vcl::TLabel* lb_hvco_progname = nullptr;
  vcl::TLabel* lb_hvco_info = nullptr;
  vcl::TLabel* lb_hvco_info2 = nullptr;
  // The grid in its frame
  vcl::TPanel* pn_body = nullptr;
  pack::TSmoothPanel* asp_001 = nullptr;
  pack::TSmoothPanel* asp_002 = nullptr;
  pack::TSmoothPanel* asp_003 = nullptr;
  vcl::TPanel* pn_004 = nullptr;
  vcl::TDBGrid* sg_alerts = nullptr;
  platform::TDataSource* ds_quhv_syst_alert = nullptr;
  // The action panel
  vcl::TPanel* pn_actions_parent = nullptr;
  vcl::TPanel* pn_nav = nullptr;
  pack::TMetroTile* bt_nav_leftmax = nullptr;
  pack::TMetroTile* bt_nav_leftone = nullptr;
  pack::TMetroTile* bt_nav_rightone = nullptr;
  pack::TMetroTile* bt_nav_rightmax = nullptr;
  pack::TMetroTile* bts_preview = nullptr;
  pack::TMetroTile* bt_question = nullptr;
  pack::TMetroTile* bt_close = nullptr;
  // Hidden: the keys' buttons, the navigator, the texts' carriers
  vcl::TButton* bt_closex = nullptr;
  vcl::TButton* bts_previewx = nullptr;
  pack::TGlowNavigator* nv_9930_view = nullptr;
  vcl::TLabel* lb_alert_run = nullptr;
  vcl::TLabel* lb_alert_preview = nullptr;
  vcl::TLabel* lb_regdate = nullptr;
  vcl::TLabel* lb_view = nullptr;
  vcl::TLabel* lb_alertdate = nullptr;
  vcl::TPanel* pn_actions = nullptr;
  vcl::TLabel* lb_alertmessage = nullptr;

  void FormShow(platform::TObject* sender);
  void FormCloseQuery(platform::TObject* sender, bool& canClose);
  void AdvMetroFormKeyDown(platform::TObject* sender, uint16_t& key, vcl::TShiftState shift);
  void lb_alert_previewClick(platform::TObject* sender);
  void bt_closexClick(platform::TObject* sender);
  void bt_questionClick(platform::TObject* sender);
  void sg_alertsDrawColumnCell(platform::TObject* sender, const platform::TRect& rect, int32_t dataCol,
                               vcl::TColumn* column, vcl::TGridDrawState state);
  void Load_Grid();

  // The report of the alerts has been shown since the window showed.
  bool Reported() const { return FReported; }

 private:
  void Navigate(vcl::TNavigateBtn button);
  bool FReported = false;
  int32_t FHoverRow = -1;  // the grid row under the pointer, -1 for none
};

// The overview's alert button: the count goes to "0" and the button hides
// before the list shows, modally.
void bt_over_alarm_messageClick(TMainWindowServices& w);

}  // namespace dovra
