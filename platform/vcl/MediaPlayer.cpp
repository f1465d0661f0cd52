/*
 * Plays a local file through Qt Multimedia behind a control that draws and handles its own
 * buttons. Open hands the path to the Engine, which waits in a nested event loop until the file is
 * ready or has failed; Play, Pause, Stop and the position calls then drive its Qt player. Signals
 * travel back through ReachedEnd and Failed, muted by FLoading while the engine loads or unloads.
 * OnNotify and OnFailure are posted to the event loop, and each post carries the FGeneration of
 * its moment, so that a later bump cancels it.
 */
#include "platform/vcl/MediaPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPolygon>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>
#include <filesystem>
#include <system_error>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {

int32_t SoundOutputCount() {
  return static_cast<int32_t>(QMediaDevices::audioOutputs().size());
}

// The Qt side: the player with its sound output and where its pictures go.
// Made at the first Open, so that a player that never opens a file (most
// forms' hidden ones) costs nothing.
class TMediaPlayer::Engine {
 public:
  // The sink outlives every player, so its connection is made once here, while the player's own
  // are made anew in MakePlayer. Making a player at once keeps FPlayer set for as long as the
  // engine lives, which Player() and Unload rely on.
  explicit Engine(TMediaPlayer& owner) : LOwner(owner) {
    QObject::connect(
        &FSink, &QVideoSink::videoFrameChanged, &FContext, [this](const QVideoFrame& frame) { FrameArrived(frame); },
        Qt::QueuedConnection);
    MakePlayer();
  }
  ~Engine() {
    DropPlayer();
    // The surface belongs to the display's widget while it lives.
    delete FSurface.data();
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Loads the file into a player of its own: what GStreamer still has to
  // say about the file before (a second error of a damaged one comes
  // late) goes with the old player instead of failing this one. An empty
  // text when it can be played, else why not.
  QString Load(const QString& path, QWidget* display) {
    MakePlayer();
    FError.clear();
    // While this is set, statuses and errors are not passed to the owner: a failure to load is
    // returned as text, not reported through OnFailure.
    FLoading = true;
    Output(display);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Waiting ends on an error as well as on a final status; a status such as LoadingMedia keeps
    // the loop running.
    auto settled = [this] {
      const auto s = FPlayer->mediaStatus();
      return !FError.isEmpty() || s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia ||
             s == QMediaPlayer::BufferedMedia;
    };
    auto watch = QObject::connect(FPlayer.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
      if (settled()) loop.quit();
    });
    // The handler from MakePlayer was connected earlier to the same signal and so runs first:
    // FError is already filled when the loop ends.
    auto watchError = QObject::connect(FPlayer.get(), &QMediaPlayer::errorOccurred, &loop, [&] { loop.quit(); });
    // One deadline covers loading and the first picture: when loading takes 1200 ms of the 5000,
    // Preroll has at most 3800 left.
    const QDeadlineTimer deadline(kOpenLimitMs);
    FPlayer->setSource(QUrl::fromLocalFile(path));
    // The source may settle inside setSource. A quit before exec is lost, so entering the loop
    // then would wait out the whole limit.
    if (!settled()) {
      limit.start(static_cast<int>(kOpenLimitMs));
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QString failure;
    // The player's own error text comes first, as it says more than the general ones below.
    if (!FError.isEmpty())
      failure = FError;
    else if (FPlayer->mediaStatus() == QMediaPlayer::InvalidMedia)
      failure = QStringLiteral("the media is not playable");
    else if (!settled())
      failure = QStringLiteral("the media did not load in time");
    else if (FPlayer->hasVideo())
      failure = Preroll(loop, limit, deadline);
    QObject::disconnect(watch);
    QObject::disconnect(watchError);
    FLoading = false;
    // Unload clears FError, so the text to return must already be in its own string.
    if (!failure.isEmpty()) Unload();
    return failure;
  }

  // Stopping and clearing the source change the media status; FLoading keeps those changes from
  // reaching the owner as an end or a failure.
  void Unload() {
    FLoading = true;
    FPlayer->stop();
    FPlayer->setSource(QUrl());
    FLoading = false;
    FError.clear();
  }

  QMediaPlayer& Player() { return *FPlayer; }
  QSize VideoSize() const { return FVideoSize; }
  QWidget* Video() const { return FSurface.data(); }

 private:
  // The video's size is known once its first picture is decoded: pausing
  // decodes it without playing.
  QString Preroll(QEventLoop& loop, QTimer& limit, const QDeadlineTimer& deadline) {
    // The first picture may already have come while the file was loading.
    if (FVideoSize.isValid()) return {};
    // Queued like the engine's own connection and made after it, so FrameArrived has stored the
    // size by the time this looks at it.
    auto watch = QObject::connect(
        &FSink, &QVideoSink::videoFrameChanged, &loop,
        [&] {
          if (FVideoSize.isValid()) loop.quit();
        },
        Qt::QueuedConnection);
    FPlayer->pause();
    // Pausing can fail at once, and the quit made by that error would be lost before exec; hence
    // the look at FError before waiting.
    if (!FVideoSize.isValid() && !deadline.hasExpired() && FError.isEmpty()) {
      // Starting the timer again replaces what was left of the loading wait.
      limit.start(static_cast<int>(deadline.remainingTime()));
      loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QObject::disconnect(watch);
    if (!FError.isEmpty()) return FError;
    if (!FVideoSize.isValid()) return QStringLiteral("the video's first picture did not come in time");
    return {};
  }

  // Pictures are drawn by a surface of ours in the display when it has a
  // widget (Qt's video widget keeps a window of its own that it never
  // frees offscreen); the sink tells the size in any case.
  void Output(QWidget* display) {
    // The size must be invalid again before a load, or Preroll would take the previous file's size
    // for this one's.
    FVideoSize = QSize();
    FFrameShown = QImage();
    if (display == nullptr) {
      delete FSurface.data();
      return;
    }
    // The surface is kept when the display is the same. The pointer is null when there was none
    // yet or when the display's widget took it along.
    if (FSurface.isNull() || FSurface->parentWidget() != display) {
      delete FSurface.data();
      FSurface = new VideoSurface(display, FFrameShown);
      // Mouse events go to the display beneath, as if the surface were not there.
      FSurface->setAttribute(Qt::WA_TransparentForMouseEvents);
      FSurface->show();
    }
  }

  // Frames may come from GStreamer's threads: they are taken over on the
  // main thread.
  void FrameArrived(const QVideoFrame& frame) {
    // An invalid frame changes neither the size nor the picture, so the last good one stays.
    if (frame.isValid()) FVideoSize = frame.size();
    if (!FSurface.isNull() && frame.isValid()) {
      FFrameShown = frame.toImage();
      FSurface->update();
    }
  }

  // Draws whatever image the engine holds. It reads that image by reference, so a new frame needs
  // only an update(), and the surface must be gone before the engine's members are; ~Engine sees
  // to that.
  class VideoSurface final : public QWidget {
   public:
    VideoSurface(QWidget* parent, const QImage& frame) : QWidget(parent), LFrame(frame) {}

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.fillRect(rect(), Qt::black);
      // The picture is stretched to the whole surface without regard to its proportions: the
      // display rectangle alone decides the shape.
      if (!LFrame.isNull()) p.drawImage(rect(), LFrame);
    }

   private:
    const QImage& LFrame;  // not owned: the engine's last frame
  };

  void MakePlayer() {
    DropPlayer();
    FPlayer = std::make_unique<QMediaPlayer>();
    FPlayer->setAudioOutput(&FAudio);
    FPlayer->setVideoOutput(&FSink);
    // Bad media can show up both here and as an error. Whichever comes first makes the owner not
    // ready, and Failed ignores the second.
    QObject::connect(FPlayer.get(), &QMediaPlayer::mediaStatusChanged, &FContext, [this](QMediaPlayer::MediaStatus s) {
      if (s == QMediaPlayer::EndOfMedia && !FLoading) LOwner.ReachedEnd();
      if (s == QMediaPlayer::InvalidMedia && !FLoading) LOwner.Failed(u"the media is not playable");
    });
    QObject::connect(FPlayer.get(), &QMediaPlayer::errorOccurred, &FContext,
                     [this](QMediaPlayer::Error, const QString& text) {
                       // Never left empty, since Load and Preroll take an empty FError to mean
                       // that nothing went wrong.
                       FError = text.isEmpty() ? QStringLiteral("playback failed") : text;
                       if (!FLoading) LOwner.Failed(FromQString(FError));
                     });
  }

  void DropPlayer() {
    if (!FPlayer) return;
    // Disconnected before stop, so that nothing the old player signals while it is taken down
    // reaches the owner or FError.
    QObject::disconnect(FPlayer.get(), nullptr, &FContext, nullptr);
    FPlayer->stop();
    FPlayer->setVideoOutput(static_cast<QObject*>(nullptr));
    FPlayer->setAudioOutput(nullptr);
    FPlayer.reset();
  }

  // The outputs outlive the player, and the connections' context goes
  // first.
  TMediaPlayer& LOwner;  // not owned; owns this engine
  QAudioOutput FAudio;
  QVideoSink FSink;
  std::unique_ptr<QMediaPlayer> FPlayer;  // one a file (see Load)
  QObject FContext;
  QPointer<VideoSurface> FSurface;  // owned while its parent widget lives, which may delete it first
  QImage FFrameShown;
  // Invalid until a picture has come, and so for sound alone.
  QSize FVideoSize;
  QString FError;
  bool FLoading = false;  // Load watches the statuses itself
};

TMediaPlayer::TMediaPlayer(TComponent* owner) : TCustomControl(owner), FPosts(std::make_unique<QObject>()) {
  SetBounds(0, 0, 100, 24);
  SetTabStop(false);
}

TMediaPlayer::~TMediaPlayer() {
  // Deleting the context discards the calls still queued on it; they hold a bare pointer to this
  // player.
  FPosts.reset();
  FEngine.reset();
}

void TMediaPlayer::Apply(const TMediaPlayerProps& p) {
  ApplyPlacement(*this, p);
  if (p.EnabledButtons) SetEnabledButtons(*p.EnabledButtons);
  ApplyControlProps(*this, p);
  SetHandler(OnNotify, p.OnNotify);
  SetHandler(OnClick, p.OnClick);
  SetHandler(OnPostClick, p.OnPostClick);
  SetHandler(OnFailure, p.OnFailure);
}

// Close comes first, so an Open that raises leaves the player at mpNotReady with the earlier file
// gone.
void TMediaPlayer::Open() {
  Close();
  const std::string path = Utf16ToUtf8(FFileName);
  // With an error code the test returns false for a path it cannot examine, instead of throwing a
  // filesystem error past the callers' EMCIDeviceError.
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec))
    throw EMCIDeviceError(u"Cannot open \"" + FFileName + u"\": no such file");
  if (!FEngine) FEngine = std::make_unique<Engine>(*this);
  QWidget* display = LDisplay != nullptr ? LDisplay->Widget() : nullptr;
  const QString failure = FEngine->Load(QString::fromStdString(path), display);
  if (!failure.isEmpty()) throw EMCIDeviceError(u"Cannot open \"" + FFileName + u"\": " + FromQString(failure));
  const QSize video = FEngine->VideoSize();
  FVideoRect = video.isValid() ? Rect(0, 0, video.width(), video.height()) : Rect(0, 0, 0, 0);
  // A display rectangle or start position given before Open is dropped here and below; set them
  // after it.
  FDisplayRectSet = false;
  FFailureText.clear();
  FAtEnd = false;
  FStartPos = 0;
  FStartPosSet = false;
  FMode = mpStopped;
  PlaceVideo();
  Invalidate();
}

// The bump cancels a queued OnFailure as well as a queued OnNotify. FailureText stays readable
// until the next successful Open.
void TMediaPlayer::Close() {
  ++FGeneration;
  FNotify = false;
  if (FEngine && FMode != mpNotReady) FEngine->Unload();
  FMode = mpNotReady;
  FAtEnd = false;
  FVideoRect = Rect(0, 0, 0, 0);
  FDisplayRectSet = false;
  Invalidate();
}

// A start position wins over the rewind and is used once. With a media of 8000 ms played to its
// end, SetStartPos(2000) makes the next Play start at 2000; without it, that Play starts at 0.
// Otherwise play goes on from the current position.
void TMediaPlayer::Play() {
  if (FMode == mpNotReady || !FEngine) throw EMCIDeviceError(u"The player is not open");
  QMediaPlayer& p = FEngine->Player();
  if (FStartPosSet) {
    p.setPosition(FStartPos);
    FStartPosSet = false;
  } else if (FAtEnd) {
    p.setPosition(0);
  }
  FAtEnd = false;
  p.play();
  ModeChanged(mpPlaying);
}

void TMediaPlayer::Pause() {
  if (FMode == mpPlaying) {
    FEngine->Player().pause();
    ModeChanged(mpPaused);
  } else if (FMode == mpPaused) {
    FEngine->Player().play();
    ModeChanged(mpPlaying);
  }
}

// When there is nothing to stop no mode change takes place, so a pending notification request
// stays unspent.
void TMediaPlayer::Stop() {
  if (FMode != mpPlaying && FMode != mpPaused) return;
  // Qt's stop rewinds; a stopped player here keeps its place.
  FEngine->Player().pause();
  ModeChanged(mpStopped);
}

int64_t TMediaPlayer::Position() const {
  if (!FEngine || FMode == mpNotReady) return 0;
  if (FAtEnd) return Length();
  return FEngine->Player().position();
}

// Clearing FAtEnd makes the next Play go on from here instead of rewinding. Only the lower end is
// limited: -50 becomes 0.
void TMediaPlayer::SetPosition(int64_t ms) {
  if (!FEngine || FMode == mpNotReady) return;
  FAtEnd = false;
  FEngine->Player().setPosition(std::max<int64_t>(0, ms));
}

void TMediaPlayer::SetStartPos(int64_t ms) {
  FStartPos = std::max<int64_t>(0, ms);
  FStartPosSet = true;
}

int64_t TMediaPlayer::Length() const {
  if (!FEngine || FMode == mpNotReady) return 0;
  return std::max<int64_t>(0, FEngine->Player().duration());
}

// The new display is used from the next Open, which passes its widget to the engine. Being a bare
// pointer, it must be replaced or set to nullptr before that control is destroyed.
void TMediaPlayer::SetDisplay(TWinControl* display) {
  LDisplay = display;
  FDisplayRectSet = false;
}

TRect TMediaPlayer::DisplayRect() const {
  return FDisplayRectSet ? FDisplayRect : FVideoRect;
}

void TMediaPlayer::SetDisplayRect(const TRect& r) {
  FDisplayRect = r;
  FDisplayRectSet = true;
  PlaceVideo();
}

void TMediaPlayer::PlaceVideo() {
  if (!FEngine || FEngine->Video() == nullptr) return;
  const TRect r = DisplayRect();
  FEngine->Video()->setGeometry(r.Left, r.Top, r.Width(), r.Height());
}

void TMediaPlayer::SetEnabledButtons(TMPBtnSet buttons) {
  // Unknown bits are masked off: play is 1, pause 2 and stop 4, so 10 is stored as 2.
  FEnabledButtons = static_cast<TMPBtnSet>(buttons & kMPAllButtons);
  Invalidate();
}

void TMediaPlayer::SetNotify(bool notify) {
  // Only switching off cancels a notification already posted; asking again leaves it on its way.
  if (!notify) ++FGeneration;
  FNotify = notify;
}

// The way to change the mode when a notification is due. Open, Close and Failed set FMode directly
// and so post none.
void TMediaPlayer::ModeChanged(TMPModes mode) {
  FMode = mode;
  PostNotification();
}

void TMediaPlayer::ReachedEnd() {
  if (FMode == mpNotReady) return;
  FAtEnd = true;
  ModeChanged(mpStopped);
}

void TMediaPlayer::Failed(std::u16string reason) {
  if (FMode == mpNotReady) return;
  // Bumped before the number is captured below: older posts are cancelled, while the failure
  // posted here carries the new number.
  ++FGeneration;
  FNotify = false;
  FFailureText = std::move(reason);
  // The player is stopped but not destroyed, because this can run inside one of its own signals.
  FEngine->Player().stop();
  FMode = mpNotReady;
  const uint64_t generation = FGeneration;
  QMetaObject::invokeMethod(
      FPosts.get(),
      [this, generation] {
        if (generation == FGeneration)
          Guarded([this] {
            if (OnFailure) OnFailure(this);
          });
      },
      Qt::QueuedConnection);
}

void TMediaPlayer::PostNotification() {
  if (!FNotify) return;
  // The request is spent on posting, not on delivery: a Play and a Pause in a row give one
  // OnNotify. The handler may ask for the next one.
  FNotify = false;
  const uint64_t generation = FGeneration;
  QMetaObject::invokeMethod(
      FPosts.get(),
      [this, generation] {
        if (generation == FGeneration)
          Guarded([this] {
            if (OnNotify) OnNotify(this);
          });
      },
      Qt::QueuedConnection);
}

// The button's enum value is its place in the strip, and stop takes the rest of the division: a
// client width of 100 gives 0 to 33, 33 to 66 and 66 to 100.
TRect TMediaPlayer::ButtonRect(TMPBtnType button) const {
  const int32_t w = ClientWidth() / 3;
  return Rect(w * button, 0, button == btStop ? ClientWidth() : w * (button + 1), ClientHeight());
}

void TMediaPlayer::Paint(TCanvas& canvas) {
  TCustomControl::Paint(canvas);
  canvas.Paint([this](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    for (TMPBtnType b : {btPlay, btPause, btStop}) {
      const TRect r = ButtonRect(b);
      // One pixel less each way, as the outline drawn by drawRect extends one beyond the
      // rectangle's size.
      const QRect q(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
      p.setPen(QColor(160, 160, 160));
      p.setBrush(QColor(240, 240, 240));
      p.drawRect(q);
      const bool on = Enabled() && (FEnabledButtons & MPButton(b)) != 0;
      const QColor face = on ? (b == btPlay ? QColor(0, 128, 0) : QColor(48, 48, 48)) : QColor(176, 176, 176);
      p.setPen(Qt::NoPen);
      p.setBrush(face);
      // The symbol is half the shorter side, but at least 4: a button of 33 by 24 gives 23 / 2 =
      // 11, and pause bars 11 / 3 = 3 wide.
      const int s = std::max(4, std::min(q.width(), q.height()) / 2);
      const QPoint c = q.center();
      if (b == btPlay) {
        p.drawPolygon(QPolygon({QPoint(c.x() - s / 2, c.y() - s / 2), QPoint(c.x() + s / 2, c.y()),
                                QPoint(c.x() - s / 2, c.y() + s / 2)}));
      } else if (b == btPause) {
        p.drawRect(c.x() - s / 2, c.y() - s / 2, s / 3, s);
        p.drawRect(c.x() + s / 2 - s / 3, c.y() - s / 2, s / 3, s);
      } else {
        p.drawRect(c.x() - s / 2, c.y() - s / 2, s, s);
      }
    }
  });
}

void TMediaPlayer::MouseUp(TMouseButton button, TShiftState, int32_t x, int32_t y) {
  if (button != mbLeft) return;
  for (TMPBtnType b : {btPlay, btPause, btStop}) {
    const TRect r = ButtonRect(b);
    // Right and bottom edges are exclusive, so a point on a shared border belongs to one button
    // only.
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
      ClickButton(b);
      return;
    }
  }
}

// OnPostClick also runs when the handler cleared doDefault. An exception, such as Play's on a
// player that is not open, leaves before it.
void TMediaPlayer::ClickButton(TMPBtnType button) {
  if (!Enabled() || (FEnabledButtons & MPButton(button)) == 0) return;
  bool doDefault = true;
  if (OnClick) OnClick(this, button, doDefault);
  if (doDefault) {
    if (button == btPlay)
      Play();
    else if (button == btPause)
      Pause();
    else
      Stop();
  }
  if (OnPostClick) OnPostClick(this, button);
}

}  // namespace platform::vcl
