// The application object: Qt's application under the Fusion style with the
// design fonts, the title the dialogs show, the main loop and the hooks the
// lower layers call (process messages, handle an exception); the
// application-wide message event and the hint of the control under the
// mouse.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

class QApplication;

class QIcon;
class QImage;

namespace platform::vcl {

class TForm;
class TControl;

// The messages OnMessage hears, by the numbers the program tests them with.
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
inline constexpr uint32_t CM_MOUSEENTER = 0xB013;

struct TMsg {
  uint32_t message = 0;
  TControl* control = nullptr;  // not owned: the control under the mouse, or nullptr
  TPoint pt{};                  // the pointer on the screen
  int32_t wheelDelta = 0;       // 120 a notch; negative when the wheel turns towards the user
  uint16_t shift = 0;           // TShiftState
};
// Runs before the control hears the message; handled drops it.
using TMessageEvent = std::function<void(TMsg& msg, bool& handled)>;

struct THintInfo {
  TControl* HintControl = nullptr;  // not owned
  TPoint HintPos{};                 // the tooltip's top-left on the screen
  int32_t HintMaxWidth = 0;         // wrap width in pixels; 0 for none
  TPoint CursorPos{};               // the pointer, in the control's coordinates
  int32_t HideTimeout = 0;          // ms; 0 for the application's HintHidePause
};
// Runs before a tooltip shows: the text (the short hint) and its place may
// change; canShow false shows none.
using TShowHintEvent = std::function<void(std::u16string& hintStr, bool& canShow, THintInfo& hintInfo)>;

// The program's icon drawn at size x size pixels: the same drawing as
// platform/vcl/desktop/dovra.svg, which the hicolor theme installs beside
// PNGs made from this (dovra_icons at build time).
QImage ApplicationIconImage(int size);
// That picture at the sizes desktops ask for: the windows' and the tray's icon.
QIcon ApplicationIcon();

class TApplication : public TObject {
 public:
  // Makes Qt's application object, whose dispatch tells the user's input
  // from the program's changes; raises EInvalidOperation when one exists.
  // The application is "dovra" to the desktop (window class, desktop file
  // dovra.desktop, window icon) and pins Fusion's standard light palette:
  // a dark desktop theme does not mix with the Parts' fixed colours, only
  // the program's own colour themes change colours.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::u16string& Title() const { return FTitle; }
  void SetTitle(std::u16string title) { FTitle = std::move(title); }

  // Makes a form or data module owned by the application, as the program's
  // start does for each; the first form made becomes the main form.
  template <class T>
  T* CreateForm() {
    auto made = std::make_unique<T>(nullptr);
    T* raw = made.get();
    Adopt(std::move(made));
    return raw;
  }
  TForm* MainForm() const { return LMainForm; }
  // Frees the application's forms and modules, last made first.
  void FreeForms();

  // Qt's main loop, until Terminate (at once when Terminate came first);
  // Terminated is true from Terminate until Run returns. Terminate ends the
  // loop whatever windows are still shown.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // On while the program is being stopped and nobody is there to answer:
  // every modal form ends as cancelled without its close being asked, those
  // up when it is turned on at their loop's next turn, any asked for later
  // at once and never shown; Qt's own dialogs and pop-up menus up then are
  // closed unanswered and later ones not shown (a dialog's message goes to
  // the error output, a menu chooses nothing).
  void SetModalFormsCancelled(bool on);
  bool ModalFormsCancelled() const { return FModalFormsCancelled; }
  void ProcessMessages();
  void Minimize();
  // Inside a catch block: OnException when set, else the exception dialog.
  void HandleException(TObject* sender);
  void ShowException(const std::exception& e);

  std::function<void(TObject* sender, const std::exception& e)> OnException;

  // The hint of the control under the mouse ("short|long", or its nearest
  // parent's when it has none); OnHint follows every change.
  const std::u16string& Hint() const { return FHint; }
  void SetHint(std::u16string hint);
  // Tooltips show at all only while this is on (and the control's ShowHint).
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool on) { FShowHint = on; }
  // The pointer's rest before a tooltip shows, and how long it stays, in ms.
  int32_t HintPause() const { return FHintPause; }
  void SetHintPause(int32_t ms) { FHintPause = ms; }
  int32_t HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int32_t ms) { FHintHidePause = ms; }

  TMessageEvent OnMessage;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;

  // Used by the layer's event hook: a message for OnMessage (true when
  // handled) and a tooltip about to show (true when the layer showed it or
  // decided none shows).
  bool DispatchMessage(TMsg& msg);
  bool ShowTooltip(TControl& control, TPoint screenPos);

  const char* ClassName() const override { return "TApplication"; }

 private:
  void Adopt(std::unique_ptr<TComponent> made);
  void Dispatch(TObject* sender, const std::exception_ptr& error);

  // The arguments Qt's object keeps for its life: the caller's, and the
  // platform chosen for it.
  int FArgc = 0;
  std::vector<char*> FArgv;
  std::string FPlatformArg;
  std::unique_ptr<QApplication> FOwnQt;
  std::u16string FTitle;
  std::vector<std::unique_ptr<TComponent>> FForms;  // in creation order
  TForm* LMainForm = nullptr;                       // the first of FForms that is a form
  std::u16string FHint;
  bool FTerminated = false;
  bool FRunning = false;  // inside Run's loop
  bool FModalFormsCancelled = false;
  bool FShowHint = true;
  int32_t FHintPause = 500;
  int32_t FHintHidePause = 2500;
};

// The window-system plug-in the program asks Qt for, given the values of
// QT_QPA_PLATFORM and DISPLAY (nullptr when unset): X11 (XWayland under a
// Wayland desktop) whenever an X display exists, since a Wayland client can
// neither place its windows nor learn where they are; empty leaves Qt's
// own choice. A plug-in the user chose is kept.
std::string QtPlatformFor(const char* qpaPlatform, const char* display);

// The one application object, or nullptr before it is made.
TApplication* Application();

}  // namespace platform::vcl
