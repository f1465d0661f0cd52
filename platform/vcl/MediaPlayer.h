// The media player control over Qt Multimedia: it opens one local file,
// plays, pauses, stops and seeks it, shows a video in a display control of
// the form and draws a strip of its own play, pause and stop buttons.
//
// Contract:
// - Times are milliseconds. Open waits, at most kOpenLimitMs of real time
//   (the media's own, not the program's clock), until the file is loaded or
//   found unplayable, and raises EMCIDeviceError when it is not a regular
//   local file, cannot be played, or did not load in time. Play on a player
//   that is not open raises too; Pause and Stop do nothing then.
// - Only a local file is ever opened: the name is a path, never a URL.
// - Stop keeps the position (no rewind); Pause on a paused player resumes
//   it. StartPos, when set since the last Play, is where the next Play
//   starts. Once the media has played to its end the mode is mpStopped and
//   Position equals Length.
// - Notify: SetNotify(true) asks for one notification. It is posted at the
//   player's next change of mode (a Play, Pause or Stop, the end of the
//   media) and runs OnNotify from the event loop, never inside the call
//   that changed the mode; the request is then spent. SetNotify(false) and
//   Close drop a request and a notification not yet delivered.
// - A failure after a successful Open (the file goes bad while it plays)
//   leaves the player not ready (mpNotReady), drops any notification and
//   runs OnFailure from the event loop once, with the reason in
//   FailureText().
// - The button strip: a click on an enabled button runs OnClick(sender,
//   button, doDefault); unless the handler cleared doDefault the player
//   plays, pauses or stops; then OnPostClick runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/CustomControl.h"

class QObject;

namespace platform::vcl {

// "Cannot play the file ...", with the reason.
DOVRA_DECLARE_EXCEPTION(EMCIDeviceError, Exception)

enum TMPModes : uint8_t { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };
enum TMPBtnType : uint8_t { btPlay, btPause, btStop };
// A set of buttons: the bits 1 << TMPBtnType.
using TMPBtnSet = uint8_t;
inline constexpr TMPBtnSet MPButton(TMPBtnType b) {
  return static_cast<TMPBtnSet>(1u << b);
}
inline constexpr TMPBtnSet kMPAllButtons = MPButton(btPlay) | MPButton(btPause) | MPButton(btStop);

using TMPBtnClickEvent = std::function<void(TObject* sender, TMPBtnType button, bool& doDefault)>;
using TMPPostClickEvent = std::function<void(TObject* sender, TMPBtnType button)>;

// The number of sound outputs the system offers (0 on a machine without).
int32_t SoundOutputCount();

struct TMediaPlayerProps {
  DOVRA_PLACEMENT_PROPS
  std::optional<TMPBtnSet> EnabledButtons = {};
  DOVRA_WINCONTROL_PROPS
  TNotifyEvent OnNotify = {};
  TMPPostClickEvent OnPostClick = {};
  TNotifyEvent OnFailure = {};
  TMPBtnClickEvent OnClick = {};
  TNotifyEvent OnDblClick = {};
  TMouseEvent OnMouseDown = {};
  TMouseEvent OnMouseUp = {};
  TMouseMoveEvent OnMouseMove = {};
  TNotifyEvent OnMouseEnter = {};
  TNotifyEvent OnMouseLeave = {};
  TNotifyEvent OnResize = {};
  TContextPopupEvent OnContextPopup = {};
  TNotifyEvent OnEnter = {};
  TNotifyEvent OnExit = {};
  TKeyEvent OnKeyDown = {};
  TKeyEvent OnKeyUp = {};
  TKeyPressEvent OnKeyPress = {};
};

class TMediaPlayer : public TCustomControl {
 public:
  static constexpr uint32_t kOpenLimitMs = 5000;

  explicit TMediaPlayer(TComponent* owner);
  ~TMediaPlayer() override;

  const std::u16string& FileName() const { return FFileName; }
  void SetFileName(std::u16string fileName) { FFileName = std::move(fileName); }

  void Open();
  void Close();
  void Play();
  void Pause();
  void Stop();

  TMPModes Mode() const { return FMode; }
  int64_t Position() const;
  void SetPosition(int64_t ms);
  int64_t StartPos() const { return FStartPos; }
  void SetStartPos(int64_t ms);
  int64_t Length() const;

  // The control the video is shown in (not owned; nullptr: none).
  TWinControl* Display() const { return LDisplay; }
  void SetDisplay(TWinControl* display);
  // Where the video lies in the display: after an Open the video's own size
  // at 0, 0 (empty for sound alone) until set.
  TRect DisplayRect() const;
  void SetDisplayRect(const TRect& r);

  TMPBtnSet EnabledButtons() const { return FEnabledButtons; }
  void SetEnabledButtons(TMPBtnSet buttons);

  bool Notify() const { return FNotify; }
  void SetNotify(bool notify);
  // Why the last failure after Open happened; empty when none did.
  const std::u16string& FailureText() const { return FFailureText; }

  // A button of the strip clicked, as the user's click on it does.
  void ClickButton(TMPBtnType button);

  TNotifyEvent OnNotify;
  // Hides the control's OnClick: the player's names its button.
  TMPBtnClickEvent OnClick;
  TMPPostClickEvent OnPostClick;
  TNotifyEvent OnFailure;

  using Props = TMediaPlayerProps;
  void Apply(const TMediaPlayerProps& p);
  const char* ClassName() const override { return "TMediaPlayer"; }

 protected:
  void Paint(TCanvas& canvas) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;

 private:
  class Engine;
  friend class Engine;
  void ModeChanged(TMPModes mode);
  void ReachedEnd();
  void Failed(std::u16string reason);
  void PostNotification();
  TRect ButtonRect(TMPBtnType button) const;
  void PlaceVideo();

  std::unique_ptr<QObject> FPosts;  // the context of what is posted: its end drops it
  std::unique_ptr<Engine> FEngine;  // the Qt player, made at the first Open
  std::u16string FFileName;
  std::u16string FFailureText;
  TWinControl* LDisplay = nullptr;  // not owned
  TMPModes FMode = mpNotReady;
  TMPBtnSet FEnabledButtons = kMPAllButtons;
  int64_t FStartPos = 0;
  bool FStartPosSet = false;
  bool FAtEnd = false;
  bool FNotify = false;
  bool FDisplayRectSet = false;
  TRect FDisplayRect = Rect(0, 0, 0, 0);
  TRect FVideoRect = Rect(0, 0, 0, 0);
  uint64_t FGeneration = 0;  // bumped to drop what was posted before
};

}  // namespace platform::vcl
