/*
 * Runs modal waits and popup menus through one replaceable host, with a Qt one as the default.
 * Callers go through ModalHost(); a popup copies the item tree into a temporary QMenu and hands
 * back the chosen item, which the caller clicks once that menu is gone.
 */
#include "platform/vcl/ModalHost.h"

#include <QAction>
#include <QEventLoop>
#include <QMenu>

#include "platform/vcl/Application.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/Timers.h"

namespace platform::vcl {
namespace {

// Qt actions are made only while a menu is shown; the chosen item is
// returned, not clicked from inside Qt's menu loop.
void Fill(QMenu& menu, const TMenuItem& parent, TMenuItem*& chosen) {
  for (int32_t i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (!item->Visible()) continue;
    if (item->Caption() == u"-") {
      menu.addSeparator();
      continue;
    }
    if (item->Count() > 0) {
      QMenu* sub = menu.addMenu(ToQString(item->Caption()));
      // Every level writes to the same chosen slot, so a pick at any depth reaches Popup.
      Fill(*sub, *item, chosen);
      continue;
    }
    QAction* a = menu.addAction(ToQString(item->Caption()));
    a->setEnabled(item->Enabled());
    // Qt ignores a check mark on an action that is not checkable, so an item that is checked
    // without AutoCheck needs this too.
    a->setCheckable(item->Checked() || item->AutoCheck());
    a->setChecked(item->Checked());
    QObject::connect(a, &QAction::triggered, &menu, [item, &chosen] { chosen = item; });
  }
}

class QtModalHost final : public IModalHost {
 public:
  void RunModal(TForm&, const std::function<bool()>& settled) override {
    QEventLoop loop;
    // Tested before the first wait, so a form already settled returns at once. Each wait sleeps
    // until an event comes, then the timers are polled.
    while (!settled()) {
      loop.processEvents(QEventLoop::WaitForMoreEvents);
      TimerService().Poll();
    }
  }
  TMenuItem* Popup(TPopupMenu& menu, TPoint at) override {
    // The program is being stopped: nobody would choose.
    if (const TApplication* app = Application(); app != nullptr && app->ModalFormsCancelled()) return nullptr;
    TMenuItem* chosen = nullptr;
    QMenu shown;
    Fill(shown, menu.Items(), chosen);
    // Blocks until the menu closes; chosen stays null when it is dismissed.
    shown.exec(QPoint(at.X, at.Y));
    return chosen;
  }
};

IModalHost* gHost = nullptr;

}  // namespace

IModalHost& ModalHost() {
  static QtModalHost qt;
  return gHost != nullptr ? *gHost : qt;
}

// The host is not owned and must live until it is replaced; nullptr brings back the Qt host.
void SetModalHost(IModalHost* host) {
  gHost = host;
}

}  // namespace platform::vcl
