// Where modal loops and pop-up menus run: Qt's own event loop and menu in
// the program; a test's driver (platform/vcl/testing) takes the host's
// place, as the monitor source and the dialog host do, so that nothing
// waits for a person and the layer knows nothing of its tests.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/rtl/Types.h"

namespace platform::vcl {

class TForm;
class TMenuItem;
class TPopupMenu;

class IModalHost {
 public:
  virtual ~IModalHost() = default;
  // Runs the shown modal form's loop until settled() is true; settled sets
  // the form's result and runs its close sequence. Returns early only once
  // the form has a result (a host that gives up sets mrCancel).
  virtual void RunModal(TForm& form, const std::function<bool()>& settled) = 0;
  // Shows the menu at a screen position and returns the item chosen, or
  // nullptr; the caller clicks it.
  virtual TMenuItem* Popup(TPopupMenu& menu, TPoint at) = 0;
};

// The host in use: Qt's loop and menus unless a test installed another.
IModalHost& ModalHost();
// Not owned; nullptr restores Qt's.
void SetModalHost(IModalHost* host);

}  // namespace platform::vcl
