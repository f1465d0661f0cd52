// The program's main, the binding of the start sequence on the main window
// and the stop signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include "app/startup/Entry.h"
#include "app/startup/StartSequence.h"
#include "app/startup/hv9945.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "engine/foundation/DVEEngine.h"
#include "engine/storage/DVECache.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

int gStopPipe[2] = {-1, -1};

void OnStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (gStopPipe[1] >= 0) (void)!::write(gStopPipe[1], &byte, 1);
  errno = saved;
}

// The stop signals write to the pipe from the run's first moment on; the
// loop reads it once it runs.
void CatchStopSignals() {
  if (gStopPipe[0] >= 0) return;
  if (::pipe2(gStopPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

void DrainStopPipe() {
  char buffer[64];
  while (gStopPipe[0] >= 0 && ::read(gStopPipe[0], buffer, sizeof buffer) > 0) {
  }
}

// A stop: the exit command on the application's main window, unless it is
// closing or closed already. The command's own display steps failing do not
// keep the window open.
void CloseOnStop() {
  vcl::TApplication* app = vcl::Application();
  auto* w = app ? dynamic_cast<TMainWindowServices*>(app->MainForm()) : nullptr;
  if (!w) return;
  TStartUpState& state = StartUp(*w);
  if (state.ShuttingDown || state.Closed) return;
  try {
    mm_file_exitClick(*w);
  } catch (const std::exception&) {
    vcl::HandleCurrentException();
  }
  if (state.ShuttingDown || state.Closed || state.Starting) return;
  w->vgb_closing = true;
  w->Close();
}

// A timer of the window, made when the design has none; its handler reads
// the slot when it fires (slots are filled after the window is made).
void EnsureTimer(TMainWindowServices& w, const char16_t* name, uint32_t interval, bool enabled,
                 std::function<void()> handler) {
  auto* t = dynamic_cast<vcl::TTimer*>(w.FindComponent(name));
  if (!t) t = vcl::Make<vcl::TTimer>(name, &w, {.Interval = interval, .Enabled = enabled});
  t->OnTimer = [handler = std::move(handler)](platform::TObject*) { handler(); };
}

}  // namespace

void InstallStartSequence(TMainWindowServices& w) {
  TMainWindowServices* p = &w;
  StartUp(w);
  InstallMaintenanceJobs(w);
  // FormCreate's work: the dark grey of the theme, the status mode, the
  // window's font.
  w.vgc_dark = 0x646464;
  w.vgs_status_mode = u"UP";
  w.Proc_SetFonts(u"1000", &w);
  // A file dropped on the window goes to the documents panel's handler when
  // it exists on disk; the window takes drops only while that handler is
  // there (looked at again when the window shows).
  w.OnDropFile = [p](platform::TObject*, const std::u16string& file) { DropFileOnWindow(*p, file); };
  w.SetAcceptFiles(static_cast<bool>(w.proc_docs_drop_file));
  if (auto* dropped = dynamic_cast<vcl::TListBox*>(w.FindComponent(u"lbx_dragdrop"))) dropped->Items().Clear();
  // The pictures' album list can be wider than its box (250 for folders):
  // it opens under the box ending at the box's right edge.
  if (auto* albums = dynamic_cast<vcl::TComboBox*>(w.FindComponent(u"cx_imag_data_filter")))
    albums->SetRightAlignedList(true);
  EnsureTimer(w, u"tm1000_01", 1, false, [p] { tm1000_01Timer(*p); });
  EnsureTimer(w, u"tm_daycheck", 1000, true, [p] {
    if (p->tm_daycheckTimer) p->tm_daycheckTimer(p);
  });
  EnsureTimer(w, u"tm_infomess", 60000, false, [p] {
    if (p->tm_infomessTimer) p->tm_infomessTimer(p);
  });
  EnsureTimer(w, u"tm_marketing", 30000, false, [p] {
    if (auto* t = dynamic_cast<vcl::TTimer*>(p->FindComponent(u"tm_marketing"))) t->SetEnabled(false);
  });
  EnsureTimer(w, u"tm_plan", 60000, false, [p] {
    if (p->tm_planTimer) p->tm_planTimer(p);
  });
  EnsureTimer(w, u"tm_disc_play", 100, false, [p] {
    if (p->tm_disc_playTimer) p->tm_disc_playTimer(p);
  });
  EnsureTimer(w, u"tm_realtime", 777, false, [p] {
    if (p->tm_realtimeTimer) p->tm_realtimeTimer(p);
  });
  w.tm1000_01Timer = [p](platform::TObject*) { tm1000_01Timer(*p); };
  w.mm_file_exitClick = [p](platform::TObject*) { mm_file_exitClick(*p); };
  w.mm_file_passwordClick = [p](platform::TObject*) { mm_file_passwordClick(*p); };
  if (!w.TopNames) w.TopNames = [p](platform::TObject*) { TopNames(*p); };
  w.OnCloseQuery = [p](platform::TObject*, bool& canClose) { FormCloseQuery(*p, canClose); };
  w.OnShow = [p, before = w.OnShow](platform::TObject* s) {
    if (before) before(s);
    FormShow(*p);
  };
  w.OnActivate = [p, before = w.OnActivate](platform::TObject* s) {
    if (before) before(s);
    FormActivate(*p);
  };
}

void InstallStopSignals() {
  CatchStopSignals();
  // One notifier per application; it outlives the forms of a run and acts
  // on whichever main window the application has when a signal comes.
  static QPointer<QSocketNotifier> notifier;
  if (gStopPipe[0] < 0 || !notifier.isNull()) return;
  notifier = new QSocketNotifier(gStopPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    DrainStopPipe();
    // Nobody is there to answer a form: those up now end as cancelled, and
    // those asked for later (the identity form on the way to the apps page,
    // a message of the shutdown) at once. The close waits for every handler
    // under way to end: a shutdown run inside one of them finds the window
    // it closed shown again when that handler goes on.
    if (vcl::TApplication* app = vcl::Application()) app->SetModalFormsCancelled(true);
    vcl::AfterHandlers(CloseOnStop);
  });
}

int DovraMain(int argc, char** argv) {
  // Only the exact arguments after the program's name are kept, before the
  // toolkit takes its own out.
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(platform::Utf8ToUtf16(argv[i]));
  // A stop signal from here on ends the run orderly; one left from an
  // earlier run in this process does not.
  CatchStopSignals();
  DrainStopPipe();
  dve::TDVEEngineScope engine;
  // A household file's pages read once stay decrypted while memory allows.
  dve::DVEFitCacheMemoryLimitToMachine();
  vcl::TApplication app(argc, argv);
  TEntryOptions options;
  options.Arguments = std::move(arguments);
  return RunEntry(app, std::move(options));
}

}  // namespace dovra
