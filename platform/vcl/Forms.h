// Forms and the screen: top-level windows with their show, activate and
// close sequence, modal loops, key preview and short-cuts; the screen's
// active form, cursor, fonts and monitors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace platform::vcl {

using TModalResult = int32_t;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle : uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle : uint8_t { fsNormal, fsStayOnTop };
enum TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };

using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
// Files dropped on the form: the handler gets the first one.
using TDropFileEvent = std::function<void(TObject* sender, const std::u16string& fileName)>;

// The form's own record (see "Declaring forms" in Controls.h), applied by
// its constructor: Apply({.ClientWidth = 475, .ClientHeight = 212,
// .BorderStyle = bsDialog, .OnShow = Bind(this, &Tfm9910::FormShow)}).
struct TFormProps {
  TBoundsProp Bounds = {};
  std::optional<int32_t> ClientWidth = {};
  std::optional<int32_t> ClientHeight = {};
  std::optional<TFormBorderStyle> BorderStyle = {};
  std::optional<TFormStyle> FormStyle = {};
  std::optional<bool> AlphaBlend = {};
  std::optional<uint8_t> AlphaBlendValue = {};
  std::optional<TWindowState> WindowState = {};
  std::optional<bool> KeyPreview = {};
  std::optional<bool> AcceptFiles = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnCreate = {};
  TNotifyEvent OnDestroy = {};
  TNotifyEvent OnShow = {};
  TNotifyEvent OnHide = {};
  TNotifyEvent OnActivate = {};
  TNotifyEvent OnDeactivate = {};
  TCloseQueryEvent OnCloseQuery = {};
  TCloseEvent OnClose = {};
  TDropFileEvent OnDropFile = {};
  TNotifyEvent OnMoveSizeStart = {};
  TNotifyEvent OnMoveSizeEnd = {};
  DOVRA_WINCONTROL_EVENTS
};

// The window frame a form's outer size counts, as the designs measured it
// (96 dpi, 8-pixel borders, a 23-pixel caption); none for bsNone.
struct TFormFrame {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};
TFormFrame FrameOf(TFormBorderStyle style);

// A top-level window. Left, Top, Width and Height are its outer bounds,
// frame included, as in the class library; ClientWidth and ClientHeight
// (and ClientRect) are the area inside the frame, where the children are
// placed and which the Qt widget is (the window manager draws its own
// frame around it). Where a design gives a client size it sets the client
// (SetClientWidth, or the record's ClientWidth); a frameless form's outer
// and client sizes are the same. The frame counted is FrameOf(BorderStyle).
// Windows: bsDialog and bsSingle forms other than the main form are dialog
// windows, transient for the active form (else the main form) when shown;
// bsDialog, bsSingle and bsToolWindow are of fixed size. The first Show
// processes events other than user input until the window is exposed (at
// most 500 ms), so that Repaint then reaches the screen with no loop.
class TForm : public TWinControl {
 public:
  TForm(TComponent* owner, std::u16string_view name);
  ~TForm() override;

  using Props = TFormProps;
  void Apply(const TFormProps& p);
  TRect ClientRect() const override;
  // The window system moved or sized the window to this client rectangle.
  void WindowGeometryChanged(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight);

  // Runs OnCreate; the application calls it once the constructor is done.
  void AfterConstruction();

  void Show();
  void Hide();
  // Asks OnCloseQuery, then OnClose; a modal form ends with mrCancel.
  void Close();
  // Shows the form application-modal and runs its loop until ModalResult is
  // set or the form is closed; returns the result.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult result) { FModalResult = result; }
  bool Modal() const { return FModal; }
  void SetVisible(bool visible) override;
  void SetFocus() override;

  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  // Keeps the client size: the outer size follows the new frame.
  void SetBorderStyle(TFormBorderStyle style);
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle style);
  bool AlphaBlend() const { return FAlphaBlend; }
  void SetAlphaBlend(bool on);
  uint8_t AlphaBlendValue() const { return FAlphaValue; }
  void SetAlphaBlendValue(uint8_t value);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState state);
  bool KeyPreview() const { return FKeyPreview; }
  void SetKeyPreview(bool on) { FKeyPreview = on; }
  bool AcceptFiles() const { return FAcceptFiles; }
  void SetAcceptFiles(bool on);
  TWinControl* ActiveControl() const;
  void SetActiveControl(TWinControl* control);
  // The window manager's close (the system menu's close command) arrived.
  bool CloseCommandReceived() const { return FCloseCommand; }
  void ClearCloseCommand() { FCloseCommand = false; }
  // Lets the window system move or size the window as the mouse drags;
  // OnMoveSizeStart and OnMoveSizeEnd bracket it. The window system does
  // not say when the drag ends, so it ends at the mouse release or once the
  // window has not moved for kMoveSizeQuietMs.
  void StartSystemMove();
  void StartSystemResize(int edges);
  static constexpr uint32_t kMoveSizeQuietMs = 300;
  bool MovingOrSizing() const { return FMoveSizing; }
  // Shows the form over host (not owned) rather than as a window: a child
  // of the host's window above the host's controls, painted at
  // AlphaBlendValue / 255 when AlphaBlend is on, taking no input while
  // disabled and never the active form. Left and Top stay screen
  // coordinates, placed against the host's client origin. nullptr makes it
  // a window again.
  void SetShownOver(TForm* host);
  TForm* ShownOver() const { return LShownOver; }
  // The monitor (its index in the screen's monitors) whose bounds hold the
  // centre of the window's screen as the window system reports it; -1 when
  // the window has none. On Wayland, where a window's position is the
  // compositor's, this is the only way to know where it stands.
  int32_t MonitorIndex() const;
  // The least client size the window system may give a sizeable window.
  void SetMinimumSize(int32_t width, int32_t height);
  TPoint MinimumSize() const { return {FMinWidth, FMinHeight}; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;
  TDropFileEvent OnDropFile;
  TNotifyEvent OnMoveSizeStart;
  TNotifyEvent OnMoveSizeEnd;
  // The window manager's close command arrived, before the close runs.
  TNotifyEvent OnCloseCommand;

  const char* ClassName() const override { return "TForm"; }

  // Used by the layer: the default and cancel buttons (IFormButton), the
  // key path.
  TControl* DefaultButton() const;
  TControl* CancelButton() const;
  // The enabled button whose caption marks key ('A'..'Z', '0'..'9') as its
  // accelerator ("&Save" for Alt+S): a shown one first, else a hidden one,
  // as the forms keep hidden buttons for the Alt keys of their tiles.
  TControl* AcceleratorButton(uint16_t key) const;
  // A key pressed in the form: preview, short-cuts, then Enter and Escape
  // for the default and cancel buttons. True when it is used up.
  bool PreviewKey(uint16_t& key, TShiftState shift, bool shortCuts = true);
  bool PreviewKeyPress(char16_t& key);
  // The window manager asked to close: the close command's path.
  void WindowCloseRequested();
  void Activated();
  // A window-system move or size began; moves restart the quiet time.
  void MoveSizeBegan();
  void WindowMoved();
  // The window system put the window at this client position: a move the
  // manager made on its own (an Alt+drag) begins a move-size like
  // StartSystemMove; the position the model already holds (the program's
  // own SetBounds) begins none.
  void WindowPlacedBySystem(int32_t clientLeft, int32_t clientTop, int32_t clientWidth, int32_t clientHeight);
  void MoveSizeEnded();

 protected:
  QWidget* MakeWidget(QWidget* parent) override;
  bool ConsumesMouse() const override { return true; }
  void ApplyToWidget() override;
  void CaptionChanged() override;
  void PlaceWidget() override;
  void ApplyWindowFlags();
  void ApplyOpacity();
  bool IsDialogWindow() const;  // bsDialog or bsSingle, not the main form
  bool IsFixedSize() const;
  void SetTransientParent();
  // The form shown over as its owner, for the window manager (modal forms).
  void SetModalOwner(TForm* owner);
  // Puts the innermost modal form back above every other window.
  void KeepModalOnTop();
  void WaitUntilExposed();

 private:
  void DoShow();
  void DoHide();
  bool CloseQuery();

  TModalResult FModalResult = mrNone;
  bool FModal = false;
  bool FKeyPreview = false;
  bool FAcceptFiles = false;
  bool FCloseCommand = false;
  bool FCreated = false;
  bool FExposed = false;  // shown once and waited for
  bool FMoveSizing = false;
  int FMoveSizeTimer = 0;  // the quiet-time timer's id while a drag runs
  int32_t FMinWidth = 0;
  int32_t FMinHeight = 0;
  bool FPlacing = false;  // the program placed the widget; its move report is awaited
  TFormBorderStyle FBorderStyle = bsSizeable;
  TFormStyle FFormStyle = fsNormal;
  TWindowState FWindowState = wsNormal;
  bool FAlphaBlend = false;
  uint8_t FAlphaValue = 255;
  TWinControl* LActiveControl = nullptr;  // not owned
  TForm* LShownOver = nullptr;            // not owned; the host forgets its guests when it goes
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// A form's data-only sibling: owns non-visual components.
class TDataModuleBase;

struct TMonitor {
  TRect BoundsRect;
  TRect WorkareaRect;
  bool Primary = false;
};

// Where monitors come from: Qt's screens, or fakes in tests (the offscreen
// platform has one small screen and no work area).
class IMonitorSource {
 public:
  virtual ~IMonitorSource() = default;
  virtual std::vector<TMonitor> Monitors() = 0;
};
// Not owned; nullptr restores Qt's screens.
void SetMonitorSource(IMonitorSource* source);

class TScreen {
 public:
  TForm* ActiveForm() const { return LActiveForm; }
  // Makes form the active one; OnActivate and OnActiveFormChange follow.
  void SetActiveForm(TForm* form);
  TCursor Cursor() const { return FCursor; }
  // Any value but crDefault overrides every control's cursor.
  void SetCursor(TCursor cursor);
  std::vector<std::u16string> Fonts() const;
  int32_t MonitorCount() const;
  TMonitor Monitors(int32_t i) const;
  int32_t FormCount() const { return static_cast<int32_t>(FForms.size()); }
  TForm* Forms(int32_t i) const { return FForms.at(static_cast<size_t>(i)); }
  int32_t Width() const;
  int32_t Height() const;

  TNotifyEvent OnActiveFormChange;

 private:
  friend class TForm;
  std::vector<TForm*> FForms;  // not owned; every form alive, in creation order
  TForm* LActiveForm = nullptr;
  TCursor FCursor = crDefault;
};

TScreen& Screen();

// Whether the window system keeps the windows' positions to itself
// (native Wayland): a position set is ignored and none is read back.
bool WindowPositionsHidden();

class TMouse {
 public:
  TPoint CursorPos() const;
  // The control under the pointer, or nullptr.
  TControl* ControlAtPos() const;
  // Tells the control under the pointer that the mouse moved, so that its
  // hover look is redrawn (the pointer itself cannot be moved everywhere).
  void Nudge() const;
};

TMouse& Mouse();

// A form record's placement and events, for TForm and the forms derived
// from it that have records of their own (the pack's metro form).
template <class P>
void ApplyFormBounds(TForm& f, const P& p) {
  if (p.Bounds.Given()) f.SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width, p.Bounds.Height);
  if (p.ClientWidth) f.SetClientWidth(*p.ClientWidth);
  if (p.ClientHeight) f.SetClientHeight(*p.ClientHeight);
}
template <class P>
void ApplyFormEvents(TForm& f, const P& p) {
  SetHandler(f.OnCreate, p.OnCreate);
  SetHandler(f.OnDestroy, p.OnDestroy);
  SetHandler(f.OnShow, p.OnShow);
  SetHandler(f.OnHide, p.OnHide);
  SetHandler(f.OnActivate, p.OnActivate);
  SetHandler(f.OnDeactivate, p.OnDeactivate);
  SetHandler(f.OnCloseQuery, p.OnCloseQuery);
  SetHandler(f.OnClose, p.OnClose);
  if constexpr (requires { p.OnDropFile; }) SetHandler(f.OnDropFile, p.OnDropFile);
  SetHandler(f.OnMoveSizeStart, p.OnMoveSizeStart);
  SetHandler(f.OnMoveSizeEnd, p.OnMoveSizeEnd);
}

}  // namespace platform::vcl
