// The forms above this folder that the services write, as each links
// itself when it is made (TMainWindowServices::RegisterLink): a record of
// links to the controls the services touch, every one required. A form
// that has not linked itself does not exist yet and counts as not visible;
// a linked form that goes away takes its link with it.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace dovra {

using platform::vcl::TControl;
using platform::vcl::TForm;

// Each record: the form, its controls (not owned: the form owns them), the
// name the form must have, and the list the registration checks.
using TLinkMembers = std::vector<std::pair<const char*, const void*>>;

// fm9910, the message window.
struct TMessageWindowLink {
  static constexpr std::u16string_view FormName = u"fm9910";
  TForm* Form = nullptr;
  TControl* lb_text = nullptr;
  TControl* lb_form_caption = nullptr;
  TControl* lb_form2_caption = nullptr;
  TControl* lb_special = nullptr;
  // The picture shown, and the pictures copied into it.
  TControl* imt_show = nullptr;
  TControl* im_warning = nullptr;
  TControl* im_error = nullptr;
  TControl* im_information = nullptr;
  TControl* im_confirmation = nullptr;
  TControl* im_custom = nullptr;
  TControl* im_anni = nullptr;
  TControl* im_newversion = nullptr;
  TControl* bt_yes = nullptr;
  TControl* bt_no = nullptr;
  TControl* bt_ok = nullptr;
  TControl* bt_cancel = nullptr;
  TControl* bt_gotowebsite = nullptr;
  TLinkMembers Members() const {
    return {{"lb_text", lb_text},
            {"lb_form_caption", lb_form_caption},
            {"lb_form2_caption", lb_form2_caption},
            {"lb_special", lb_special},
            {"imt_show", imt_show},
            {"im_warning", im_warning},
            {"im_error", im_error},
            {"im_information", im_information},
            {"im_confirmation", im_confirmation},
            {"im_custom", im_custom},
            {"im_anni", im_anni},
            {"im_newversion", im_newversion},
            {"bt_yes", bt_yes},
            {"bt_no", bt_no},
            {"bt_ok", bt_ok},
            {"bt_cancel", bt_cancel},
            {"bt_gotowebsite", bt_gotowebsite}};
  }
};

// fm0000, the splash: its bars and the greeting's panels.
struct TSplashLink {
  static constexpr std::u16string_view FormName = u"fm0000";
  TForm* Form = nullptr;
  TControl* pg_0000 = nullptr;
  TControl* pg_new = nullptr;
  TControl* pn_hv_0000 = nullptr;
  TControl* pn_whoami01 = nullptr;
  TControl* lb_hvco_text = nullptr;
  TLinkMembers Members() const {
    return {{"pg_0000", pg_0000},
            {"pg_new", pg_new},
            {"pn_hv_0000", pn_hv_0000},
            {"pn_whoami01", pn_whoami01},
            {"lb_hvco_text", lb_hvco_text}};
  }
};

// fm9920, the language chooser of the first use.
struct TLanguageChooserLink {
  static constexpr std::u16string_view FormName = u"fm9920";
  TForm* Form = nullptr;
  TControl* pg_9920 = nullptr;
  TLinkMembers Members() const { return {{"pg_9920", pg_9920}}; }
};

// fm5000, the overlay: the mirror of the start screen's second bar.
struct TOverlayLink {
  static constexpr std::u16string_view FormName = u"fm5000";
  TForm* Form = nullptr;
  TControl* pb_progress_mainmenuq5000 = nullptr;
  TControl* lb_progressq5000 = nullptr;
  TLinkMembers Members() const {
    return {{"pb_progress_mainmenuq5000", pb_progress_mainmenuq5000}, {"lb_progressq5000", lb_progressq5000}};
  }
};

// fm9940, the upgrade form: its second bar.
struct TUpgradeFormLink {
  static constexpr std::u16string_view FormName = u"fm9940";
  TForm* Form = nullptr;
  TControl* pb9940_02 = nullptr;
  TLinkMembers Members() const { return {{"pb9940_02", pb9940_02}}; }
};

// fm9941, the encryption overlay: its database and table bars.
struct TEncryptionOverlayLink {
  static constexpr std::u16string_view FormName = u"fm9941";
  TForm* Form = nullptr;
  TControl* dba_progress = nullptr;
  TControl* table_progress = nullptr;
  TLinkMembers Members() const { return {{"dba_progress", dba_progress}, {"table_progress", table_progress}}; }
};

// fm1080, the maintenance form: only whether it shows.
struct TMaintenanceFormLink {
  static constexpr std::u16string_view FormName = u"fm1080";
  TForm* Form = nullptr;
  TLinkMembers Members() const { return {}; }
};

// fm9930 (alerts) and fm9935 (web messages): a list window's grid and its
// four navigation buttons.
struct TListWindowButtons {
  TControl* bt_nav_leftmax = nullptr;
  TControl* bt_nav_leftone = nullptr;
  TControl* bt_nav_rightone = nullptr;
  TControl* bt_nav_rightmax = nullptr;
};
struct TAlertWindowLink : TListWindowButtons {
  static constexpr std::u16string_view FormName = u"fm9930";
  TForm* Form = nullptr;
  TControl* sg_alerts = nullptr;
  TControl* Grid() const { return sg_alerts; }
  TLinkMembers Members() const {
    return {{"sg_alerts", sg_alerts},
            {"bt_nav_leftmax", bt_nav_leftmax},
            {"bt_nav_leftone", bt_nav_leftone},
            {"bt_nav_rightone", bt_nav_rightone},
            {"bt_nav_rightmax", bt_nav_rightmax}};
  }
};
struct TWebInfoWindowLink : TListWindowButtons {
  static constexpr std::u16string_view FormName = u"fm9935";
  TForm* Form = nullptr;
  TControl* sg_webinfo = nullptr;
  TControl* Grid() const { return sg_webinfo; }
  TLinkMembers Members() const {
    return {{"sg_webinfo", sg_webinfo},
            {"bt_nav_leftmax", bt_nav_leftmax},
            {"bt_nav_leftone", bt_nav_leftone},
            {"bt_nav_rightone", bt_nav_rightone},
            {"bt_nav_rightmax", bt_nav_rightmax}};
  }
};

// fm0901, the apps menu: the status bullet that follows the main window's.
struct TAppsMenuLink {
  static constexpr std::u16string_view FormName = u"fm0901";
  TForm* Form = nullptr;
  TControl* im_dovra_bull_0901 = nullptr;
  TLinkMembers Members() const { return {{"im_dovra_bull_0901", im_dovra_bull_0901}}; }
};

// fm1090, the settings form: its maintenance tile, which the main
// window's maintenance command clicks.
struct TSettingsFormLink {
  static constexpr std::u16string_view FormName = u"fm1090";
  TForm* Form = nullptr;
  TControl* bts_database = nullptr;
  TLinkMembers Members() const { return {{"bts_database", bts_database}}; }
};

// fm9945, the owner's profile: only the form (it leaves its internet
// choice in the main window's vgb_whoami_internet).
struct TProfileFormLink {
  static constexpr std::u16string_view FormName = u"fm9945";
  TForm* Form = nullptr;
  TLinkMembers Members() const { return {}; }
};

}  // namespace dovra
