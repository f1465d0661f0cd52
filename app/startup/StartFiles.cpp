/*
 * Finds the splash's controls by form and component name through the main window's services, sets
 * their captions and repaints them at once, so callers need no pointer to the splash.
 */
#include "app/startup/StartFiles.h"
#include "app/startup/Splash.h"

#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "platform/vcl/Graphics.h"

namespace dovra {

void SetSplashText(TMainWindowServices& w, const std::u16string& text) {
  auto* label = dynamic_cast<platform::vcl::TControl*>(w.NamedOn(u"fm0000", u"lb_hvco_text"));
  if (!label) return;
  std::u16string shown = text;
  // The text is cut to the label's width only while the label's owner is visible; otherwise it is
  // set in full.
  if (label->Owner() && ops::Visible(label->Owner())) {
    shown = FitWithEllipsis(text, label->Font(), label->Width() - 20);
  }
  ops::SetCaption(label, shown);
  label->Repaint();
}

void SetSplashCaption(TMainWindowServices& w, const std::u16string& whoami) {
  platform::TComponent* panel = w.NamedOn(u"fm0000", u"pn_whoami01");
  ops::SetCaption(panel, whoami);
  ops::Repaint(panel);
}

}  // namespace dovra
