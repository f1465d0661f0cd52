// Small operations the services apply to a component found by name, which
// may be missing (nullptr: nothing happens, an empty text is read).
#pragma once

#include <string>

#include "app/system/ControlKinds.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

namespace dovra::ops {

inline platform::vcl::TControl* Control(platform::TComponent* c) {
  return dynamic_cast<platform::vcl::TControl*>(c);
}
inline bool Visible(const platform::TComponent* c) {
  auto* control = dynamic_cast<const platform::vcl::TControl*>(c);
  return control && control->Visible();
}
inline void SetVisible(platform::TComponent* c, bool on) {
  if (auto* control = Control(c)) control->SetVisible(on);
}
// A menu item is no control, but commands follow its enabled state.
inline void SetEnabled(platform::TComponent* c, bool on) {
  if (auto* control = Control(c)) control->SetEnabled(on);
  if (auto* item = dynamic_cast<platform::vcl::TMenuItem*>(c)) item->SetEnabled(on);
}
// Puts the focus into the control when it and every parent show and are
// enabled; otherwise nothing.
inline void FocusIfShowing(platform::TComponent* c) {
  auto* control = dynamic_cast<platform::vcl::TWinControl*>(c);
  for (const platform::vcl::TWinControl* up = control; up; up = up->Parent())
    if (!up->Visible() || !up->Enabled()) return;
  if (control) control->SetFocus();
}
inline void Repaint(platform::TComponent* c) {
  if (auto* control = Control(c)) control->Repaint();
}
inline std::u16string Caption(const platform::TComponent* c) {
  return c ? CaptionOf(*c).value_or(u"") : u"";
}
inline std::u16string Hint(const platform::TComponent* c) {
  return c ? HintOf(*c).value_or(u"") : u"";
}
inline void SetCaption(platform::TComponent* c, const std::u16string& text) {
  if (c) SetCaptionOf(*c, text);
}
inline void SetHint(platform::TComponent* c, const std::u16string& text) {
  if (c) SetHintOf(*c, text);
}
// Lets the application handle what is pending (no application: nothing).
void ProcessMessages();

}  // namespace dovra::ops
