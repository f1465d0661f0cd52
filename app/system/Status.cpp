// The busy and ready state of the interface, the status summary, the date
// captions in words and the replacement day.
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// TColor has red in the lowest byte, so 32768 (0x008000) is a middle green and 255 is full red.
constexpr platform::vcl::TColor kReady = 32768;  // green
constexpr platform::vcl::TColor kBusy = 255;     // red

// The three status bullets and the pictures each takes.
struct TBullet {
  // All four are component names, resolved through Named each time the status changes; a bullet or
  // picture that is not found is skipped.
  const char16_t* Bullet;
  const char16_t* Green;
  const char16_t* Yellow;
  const char16_t* Red;
};
constexpr TBullet kBullets[] = {
    {u"im_bott_bullet", u"im_bullet_green", u"im_bullet_yellow", u"im_bullet_red"},
    {u"img_hvco_status", u"img_hvco_status_green", u"img_hvco_status_yellow", u"img_hvco_status_red"},
    {u"im_dovra_bull", u"im_bull_green", u"im_bull_yellow", u"im_bull_red"},
};

}  // namespace

// Shows the state "G" (ready) or "R" (busy) across the window; any other value changes nothing.
// The caption is set first, then the colours, the bullets and the summary, since the later steps
// read what the earlier ones have set.
void TMainWindowServices::proc_status(int32_t vpi_stat, const std::u16string& vps_color) {
  const bool ready = vps_color == u"G";
  if (!ready && vps_color != u"R") return;
  vcl::TScreen& screen = vcl::Screen();
  if (!ready) {
    screen.SetCursor(vcl::crHourGlass);
  } else if (screen.Cursor() != vcl::crHandPoint) {
    screen.SetCursor(vcl::crDefault);
  }

  vcl::TControl* panel = ops::Control(Named(u"pn_bott_stat"));
  vcl::TControl* label = ops::Control(Named(u"lb_bott_stat"));
  if (label && panel) label->SetWidth(panel->Width());
  // Busy with status 1 uses the text of tag 9; ready with status 1 keeps tag 1, and other numbers
  // are used as they are.
  const int32_t tag = !ready && vpi_stat == 1 ? 9 : vpi_stat;
  const std::u16string text = proc_search_one_multi_text(u"pn_bott_stat", 1000, tag, this, panel);
  if (panel) panel->SetCaption(text);
  if (label) label->SetCaption(text);
  if (vcl::TControl* readiness = ops::Control(Named(u"lb_hvco_readyesno"))) {
    readiness->SetCaption(text);
    readiness->Repaint();
  }
  if (panel) {
    panel->SetColor(ready ? kReady : kBusy);
    panel->Font().SetColor(vcl::clWhite);
    if (auto* shape = NamedAs<vcl::TShape>(u"sh_bott_stat")) {
      // The shape takes the panel's colour for fill and outline, so the two look like one area.
      shape->Brush().Color = panel->Color();
      shape->Pen().Color = panel->Color();
    }
  }

  // Stays false while busy, because red overrides the yellow bullet anyway.
  bool attention = false;
  if (ready) {
    for (const char16_t* indicator : {u"bt_over_stat_internet", u"bt_over_stat_marketing", u"bt_over_stat_history",
                                      u"bt_over_stat_imag", u"bt_over_stat_alert"})
      attention = attention || ops::Visible(Named(indicator));
    // Any caption other than "0" calls for attention, an empty one included; a label that does not
    // exist is passed over.
    for (const char16_t* count : {u"lb_total_dovrafirst", u"lb_stat_total_today"})
      if (TComponent* c = Named(count)) attention = attention || ops::Caption(c) != u"0";
  }
  for (const TBullet& b : kBullets) {
    TComponent* bullet = Named(b.Bullet);
    TComponent* picture = Named(!ready ? b.Red : attention ? b.Yellow : b.Green);
    if (bullet && picture) CopyPicture(*picture, *bullet);
  }
  // bts_over changes its picture only when the state changes.
  if (ready && attention == vgb_status_normal) {
    TComponent* over = Named(u"bts_over");
    TComponent* picture = Named(attention ? u"im_bluedata_att" : u"im_bluedata");
    if (over && picture) CopyPicture(*picture, *over);
    vgb_status_normal = !attention;
  }
  // Comes after the bullet loop, so that the linked menu receives the bullet's new picture and not
  // the previous one.
  if (vgs_status_mode == u"UP") {
    const TAppsMenuLink* apps = Linked<TAppsMenuLink>();
    TComponent* bullet = Named(u"im_dovra_bull");
    if (apps && bullet) CopyPicture(*bullet, *apps->im_dovra_bull_0901);
  }

  for (const TBullet& b : kBullets) ops::Repaint(Named(b.Bullet));
  // Has to follow the caption changes above, as the summary is put together from the captions of
  // the controls.
  ComposeStatusSummary();
  ops::Repaint(Named(u"pn_bott"));
  ops::Repaint(Named(u"sh_bott_stat"));
}

void TMainWindowServices::ComposeStatusSummary() {
  const auto caption = [this](std::u16string_view name) { return ops::Caption(Named(name)); };
  std::u16string summary = caption(u"lb_bott_stat") + u" | " + caption(u"lbs_system_date") + u" | ";
  // An empty confirmations caption is left out together with its separator, so that no " |  | "
  // appears in the line.
  if (const std::u16string confirmations = caption(u"pn_bott_hvco_click"); !confirmations.empty())
    summary += confirmations + u" | ";
  summary += caption(u"pn_bott_lang") + u" | " + caption(u"pn_build");
  ops::SetCaption(Named(u"pn_bott_allinfo"), summary);
}

std::u16string TMainWindowServices::CurrentLanguage() {
  // The panel's caption wins over FLanguage, which is used only when the panel does not exist.
  if (TComponent* panel = Named(u"pn_bott_lang")) return ops::Caption(panel);
  return FLanguage;
}

// ---- Dates ----

std::u16string TMainWindowServices::proc_global_datecaption(platform::TDateTime vpd_date) {
  return LongDateCaption(CurrentLanguage(), vga_months, vpd_date);
}

std::u16string TMainWindowServices::proc_global_monthyearcaption(platform::TDateTime vpd_date) {
  return MonthYearCaption(vga_months, vpd_date);
}

std::u16string TMainWindowServices::proc_global_monthcaption(platform::TDateTime vpd_date) {
  return MonthCaption(vga_months, vpd_date);
}

std::u16string TMainWindowServices::proc_short_monthyearcaption(platform::TDateTime vpd_date) {
  return ShortMonthYearCaption(vga_months, vpd_date);
}

std::u16string TMainWindowServices::proc_show_registered_date(platform::TDateTime vpd_date) {
  return RegisteredDateCaption(vga_months, vpd_date);
}

std::u16string TMainWindowServices::proc_global_daycaption(platform::TDateTime vpd_date) {
  // Weekday names come from the text table, selected by a tag worked out from the date, while the
  // month captions above use vga_months.
  return proc_search_one_multi_text(u"lb_dovra_day", 1000, WeekdayTag(vpd_date), this, lb_dovra_day);
}

void TMainWindowServices::NewDates_SetMonths(vcl::TComboBox& vpc_combo) {
  // Clearing first keeps a second call from listing the months twice. They are added in array
  // order, so an item's index is the month's index in vga_months.
  vpc_combo.Items().Clear();
  for (const std::u16string& month : vga_months) vpc_combo.Items().Add(month);
}

// The day passed in is ignored; the result depends on the year and month alone.
uint16_t TMainWindowServices::proc_daycheck(uint16_t yr, uint16_t mh, uint16_t) {
  return ReplacementDay(yr, mh);
}

}  // namespace dovra
