// The texts of the interface: loading one language from hv_syst_multi with
// its progress and the owner's greeting, single look-ups and the
// translation of whole forms.
#include <cmath>

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// Language codes are two letters; anything else (a damaged or hostile
// settings row) selects no rows rather than reaching the filter.
bool IsLanguageCode(const std::u16string& code) {
  // The code is placed between quotes in a filter expression, so only plain ASCII letters pass; a
  // quote or an accented letter fails.
  const auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
  return code.size() == 2 && letter(code[0]) && letter(code[1]);
}

// The number in characters 3 to 6 of a form's name ("fm1216"), if any.
std::optional<int32_t> FormNumberOf(const std::u16string& name) {
  // Two characters are skipped and at most four read: "fm1216" and "fm1216x" both give 1216. A
  // name shorter than three characters has nothing left to read as a number.
  if (name.size() < 3) return std::nullopt;
  int32_t number = 0;
  if (!platform::TryStrToInt(std::u16string_view(name).substr(2, 4), number)) return std::nullopt;
  return number;
}

// A text the code writes, or one fixed as designed, has no row to miss.
bool IsTranslated(const TComponent& c) {
  // Only controls and menu items carry a text role; any other component counts as translated, so
  // its missing row can be recorded.
  if (const auto* control = dynamic_cast<const vcl::TControl*>(&c)) return control->TextRole() == vcl::trTranslated;
  if (const auto* item = dynamic_cast<const vcl::TMenuItem*>(&c)) return item->TextRole() == vcl::trTranslated;
  return true;
}

// Bars copied to the overlay: minimum, maximum, left and colour.
void CopyBarLook(vcl::TControl& from, vcl::TControl& to) {
  SetBarMinimum(to, 0);
  SetBarMaximum(to, BarMaximum(from));
  to.SetLeft(from.Left());
  to.SetColor(from.Color());
}

}  // namespace

// Loads the rows of one language into a new table of texts, shows the progress on whichever window
// is in front, and swaps the table in at the end. A code that IsLanguageCode refuses reads no
// rows, yet the swap still happens, so look-ups then find nothing.
void TMainWindowServices::proc_load_multi_language(const std::u16string& vps_multi) {
  Repaint();
  // Decided once, before messages are handled, so that the clean-up at the end matches the set-up
  // here even if a window opens or closes during the load.
  const bool onMainWindow = !vgb_starting && !LinkedVisible<TLanguageChooserLink>();
  const TOverlayLink* overlay = LinkedVisible<TOverlayLink>() ? Linked<TOverlayLink>() : nullptr;
  if (onMainWindow) {
    // The progress bar stands in for the menu panel during the load; the last block puts the panel
    // back.
    ops::SetVisible(Named(u"pn_menu_1000"), false);
    ops::SetVisible(Named(u"pb_progress"), true);
    TComponent* bar = Named(u"pb_progress");
    if (Visible() && ops::Visible(Named(u"apn_global")) && GlobalSliderPage() == -1 && bar) {
      // The start page's bars take the main bar's maximum, because ShowLoadProgress copies the
      // main bar's position to them unscaled.
      const double maximum = std::trunc(BarMaximum(*bar));
      for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"}) {
        vcl::TControl* start = ops::Control(Named(name));
        if (!start) continue;
        SetBarMinimum(*start, 0);
        SetBarMaximum(*start, maximum);
        start->SetLeft(153);
        start->SetColor(vgc_text);
      }
      vcl::TControl* startq = ops::Control(Named(u"pb_progress_mainmenuq"));
      // The overlay has its own copy of the second bar, which takes that bar's range, left edge
      // and colour before it can be shown.
      if (overlay && startq) CopyBarLook(*startq, *overlay->pb_progress_mainmenuq5000);
      if (bts_disc_play_closeClick) bts_disc_play_closeClick(this);
      for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"}) {
        // The position goes to 0 before the bar is made visible, so that it doesn't appear with
        // the value of an earlier load.
        if (TComponent* start = Named(name)) SetBarPosition(*start, 0);
        ops::SetVisible(Named(name), true);
      }
      if (overlay && startq) {
        SetBarPosition(*overlay->pb_progress_mainmenuq5000, BarPosition(*startq));
        overlay->pb_progress_mainmenuq5000->SetVisible(startq->Visible());
      }
    }
  }

  if (!dm9000) throw platform::EComponentError(u"The system data module dm9000 is not made");
  dve::TDVETable& table = *dm9000->tbhv_syst_multi;
  // Rows are gathered in a separate object. If reading throws, it is released on the way out and
  // FTexts still holds the previous language.
  auto fresh = std::make_unique<TMultiTexts>();
  // The old filter is switched off before its expression changes. With a refused code the table
  // stays unfiltered and is not read.
  table.SetFiltered(false);
  if (IsLanguageCode(vps_multi)) {
    table.SetFilter(u"hv_syst_multi_lang = \"" + vps_multi + u"\"");
    table.SetFiltered(true);
    if (!table.Active()) table.Open();
    // Counted with the filter on, so the percentage is measured against this language's rows and
    // not the whole table.
    const int64_t n = table.RecordCount();
    platform::TField* lang = table.FieldByName(u"hv_syst_multi_lang");
    platform::TField* code = table.FieldByName(u"hv_syst_multi_code");
    platform::TField* text = table.FieldByName(u"hv_syst_multi_text");
    platform::TField* form = table.FieldByName(u"hv_syst_multi_form");
    platform::TField* tag = table.FieldByName(u"hv_syst_multi_tag");
    int64_t k = 0;
    // Starts at -1, a value no percentage has, so that the first row is reported even when it
    // comes to 0.
    int32_t shown = -1;
    for (table.First(); !table.Eof(); table.Next()) {
      // Handling messages for each row keeps the windows alive during a long load, but it also
      // lets event handlers run in the middle of the loop. The hourglass is set again after it, as
      // a handler may have changed the cursor.
      ops::ProcessMessages();
      vcl::Screen().SetCursor(vcl::crHourGlass);
      // The filter compares without case; the texts are the exact code's.
      if (lang->AsString() == vps_multi) {
        // A row with a null code or text is still handed to Add, marked as not usable, rather than
        // dropped here.
        const bool usable = !code->IsNull() && !text->IsNull();
        // Ampersands, which mark shortcut keys in captions, are taken out of the text: "&File" is
        // stored as "File".
        fresh->Add({.Code = code->AsString(),
                    .Text = platform::ReplaceAll(text->AsString(), u"&", u""),
                    .Form = form->AsString(),
                    .Tag = tag->AsString()},
                   usable);
      }
      ++k;
      // Trunc(k / (n / 100)) in whole numbers, so that the last row gives
      // 100 exactly. A row the count did not see keeps 100.
      const int32_t p = static_cast<int32_t>(std::min<int64_t>(k * 100 / std::max<int64_t>(n, 1), 100));
      // The bars are touched only when the whole percentage changes: 1000 rows cause 101 updates,
      // from 0 to 100, instead of 1000.
      if (p != shown) ShowLoadProgress(p);
      shown = p;
    }
  }
  // Look-ups made while the rows were read (timers, clicks) had the old
  // table; from here they have the new one whole.
  FTexts = std::move(fresh);

  // Must follow the swap above, because the greeting looks up its text in FTexts and would
  // otherwise appear in the previous language.
  if (const TSplashLink* splash = Linked<TSplashLink>(); splash && splash->Form->Visible()) ShowGreeting();

  if (onMainWindow) {
    for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
      ops::SetVisible(Named(name), false);
    // The overlay is looked up again instead of using the pointer from the start, since messages
    // handled during the load may have changed its visibility. It copies the state of the bar just
    // hidden.
    if (LinkedVisible<TOverlayLink>())
      Linked<TOverlayLink>()->pb_progress_mainmenuq5000->SetVisible(ops::Visible(Named(u"pb_progress_mainmenuq")));
    // The menu panel returns only if vgb_menu_button says so, not merely because it was hidden
    // above.
    ops::SetVisible(Named(u"pn_menu_1000"), vgb_menu_button);
    ops::SetVisible(Named(u"pb_progress"), false);
  }
}

void TMainWindowServices::ShowLoadProgress(int32_t percent) {
  if (vgb_starting) {
    if (const TSplashLink* splash = Linked<TSplashLink>()) {
      // The load fills 10 to 80 of this bar: 0 percent gives 10, 50 gives 35 + 10 = 45 and 100
      // gives 80.
      SetBarPosition(*splash->pg_0000, std::trunc(percent * 0.7) + 10);
      // Derived from the first bar's position, not from the percentage: 45 gives 45 / 3 + 50 = 65,
      // and the whole load moves it from 53 to 76.
      SetBarPosition(*splash->pg_new, static_cast<int32_t>(std::trunc(BarPosition(*splash->pg_0000))) / 3 + 50);
    }
  }
  if (const TLanguageChooserLink* chooser = Linked<TLanguageChooserLink>(); chooser && chooser->Form->Visible())
    SetBarPosition(*chooser->pg_9920, percent);
  // At the start, or while the language chooser is visible, the main window's bars stay untouched,
  // matching the onMainWindow test of the load.
  if (vgb_starting || LinkedVisible<TLanguageChooserLink>()) return;

  TComponent* bar = Named(u"pb_progress");
  if (!bar) return;
  SetBarPosition(*bar, percent);
  // One step away and back, so that a bar that skips equal values repaints.
  const double step = BarPosition(*bar) >= BarMaximum(*bar) ? -1 : 1;
  SetBarPosition(*bar, percent + step);
  SetBarPosition(*bar, percent);
  const double position = std::trunc(BarPosition(*bar));
  for (const char16_t* name : {u"pb_progress_mainmenu", u"pb_progress_mainmenuq"})
    if (TComponent* start = Named(name)) SetBarPosition(*start, position);
  if (const TOverlayLink* overlay = Linked<TOverlayLink>(); overlay && overlay->Form->Visible())
    if (TComponent* startq = Named(u"pb_progress_mainmenuq"))
      SetBarPosition(*overlay->pb_progress_mainmenuq5000, BarPosition(*startq));
}

void TMainWindowServices::ShowGreeting() {
  // The splash link is used without a test, so a caller must make sure it exists, as
  // proc_load_multi_language does.
  const TSplashLink& splash = *Linked<TSplashLink>();
  lb_whoami->SetCaption(proc_search_one_multi_text(u"lb_whoami", 1000, 10, this, lb_whoami));
  std::u16string greeting = lb_whoami->Caption();
  if (dm9000) {
    dve::TDVETable& whoami = *dm9000->tbhv_syst_whoami;
    if (!whoami.Active()) whoami.Open();
    whoami.First();
    const std::u16string first = platform::Trim(whoami.FieldByName(u"hv_syst_whoami_firstname")->AsString());
    // The name is added only when there is a row, its filled flag is set and the trimmed first
    // name is not empty; otherwise the greeting stands alone.
    if (!whoami.IsEmpty() && whoami.FieldByName(u"hv_syst_whoami_filled")->AsBoolean() && !first.empty())
      greeting += u", " + first;
  }
  splash.pn_whoami01->SetCaption(greeting);
  splash.pn_hv_0000->Repaint();
  splash.pn_whoami01->Repaint();

  // Cut to the label's width less 20 pixels, in its font, marked " ...".
  vcl::TControl& label = *splash.lb_hvco_text;
  vcl::TCanvas canvas;
  // Widths depend on the font, so the canvas takes the label's font before anything is measured.
  canvas.Font.Assign(label.Font());
  const int32_t room = label.Width() - 20;
  // For a label 300 wide, a greeting up to 280 stays whole. A longer one loses characters from its
  // end until it fits, and the mark is added after the measuring.
  if (canvas.TextWidth(greeting) > room) {
    while (!greeting.empty() && canvas.TextWidth(greeting) > room) {
      greeting.pop_back();
      // Never half a character.
      if (!greeting.empty() && greeting.back() >= 0xD800 && greeting.back() <= 0xDBFF) greeting.pop_back();
    }
    greeting += u" ...";
  }
  label.SetCaption(greeting);
  label.Repaint();
}

std::u16string TMainWindowServices::proc_search_one_multi_text(const std::u16string& vps_comp, int32_t vpi_form,
                                                               int32_t vpi_tag, const vcl::TForm* vpf_form,
                                                               const TComponent* vpf_comp) {
  if (!vgb_texts_active || !vpf_comp || !vpf_form) return {};
  // The caller's form and component must agree with the key: for form 1000 the form's name has to
  // read like "fm1000". A mismatch gives an empty text and is not recorded as a miss.
  if (FormNumberOf(vpf_form->Name()) != vpi_form || vpf_comp->Name() != vps_comp) return {};
  if (const std::u16string* text = FTexts->FindExact(vps_comp, vpi_form, vpi_tag)) return *text;
  RecordMiss(vpi_form, vps_comp, vpi_tag);
  return {};
}

// The same exact look-up for callers that have only the key and no form or component to check it
// against.
std::u16string TMainWindowServices::TextByKey(std::u16string_view vps_comp, int32_t vpi_form, int32_t vpi_tag) {
  if (!vgb_texts_active) return {};
  if (const std::u16string* text = FTexts->FindExact(vps_comp, vpi_form, vpi_tag)) return *text;
  RecordMiss(vpi_form, std::u16string(vps_comp), vpi_tag);
  return {};
}

void TMainWindowServices::proc_search_all_multi_text(int32_t vpi_form, int32_t vpi_tag, vcl::TForm* vpf_form) {
  // Tag 0 stands for captions and 1 for hints; whole forms are translated for these two only,
  // while single look-ups also use others, such as 10.
  if (!vpf_form || (vpi_tag != 0 && vpi_tag != 1)) return;
  // Both keys depend on the form number alone, so they are built once and not for every component.
  const std::u16string formKey = TMultiTexts::FormKey(vpi_form);
  const std::u16string familyKey = TMultiTexts::FamilyKey(vpi_form);
  for (int32_t i = vpf_form->ComponentCount() - 1; i >= 0; --i) {
    TComponent& c = *vpf_form->Components(i);
    // A component without a name cannot match a row, as rows are found by component name.
    if (c.Name().empty() || !InTranslationList(c, vpi_tag)) continue;
    if (const std::u16string* text = FTexts->FindForForm(c.Name(), formKey, familyKey, vpi_tag)) {
      TranslateComponent(c, vpi_tag, *text);
    } else if (FRecordMisses && IsTranslated(c)) {
      // Only a text the design has asks for a row.
      const std::optional<std::u16string> shown = vpi_tag == 0 ? CaptionOf(c) : HintOf(c);
      if (shown && !shown->empty()) RecordMiss(vpi_form, c.Name(), vpi_tag);
    }
  }
}

void TMainWindowServices::RecordMiss(int32_t form, const std::u16string& code, int32_t tag) {
  // Does nothing unless FRecordMisses is set. The entry joins form key, component and tag with
  // bars, so it ends in "|lb_whoami|10" for the greeting.
  if (FRecordMisses) FTextMisses.insert(TMultiTexts::FormKey(form) + u"|" + code + u"|" + platform::IntToStr(tag));
}

}  // namespace dovra
