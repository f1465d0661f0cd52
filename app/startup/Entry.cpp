/*
 * Brings the program up: it makes the main window, the splash and then the forms of a creation
 * table, moves the splash's bars as it goes, and hands over to the message loop. The main window
 * comes first because the startup routines, the overview and the start sequence are installed on
 * it before the other forms exist. The module panels are wired after the table has run, since they
 * take the data modules it made. The start itself waits for a timer armed just before the loop,
 * and its exit status is read from the main window once the loop has ended.
 */
#include "app/startup/Entry.h"

#include "app/imports/hv2001.h"
#include "app/maintenance/hv1080.h"
#include "app/maintenance/hv1083.h"
#include "app/maintenance/hv1091.h"
#include "app/maintenance/hv6000.h"
#include "app/modules/bank/hv9500.h"
#include "app/modules/books/BookWiring.h"
#include "app/modules/books/hv1000book.h"
#include "app/modules/books/hv1000books_play.h"
#include "app/modules/books/hv1110.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/hv1150.h"
#include "app/modules/books/hv1180.h"
#include "app/modules/books/hv1190.h"
#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv1000plan.h"
#include "app/modules/calendar/hv1610.h"
#include "app/modules/calendar/hv1620.h"
#include "app/modules/calendar/hv1650.h"
#include "app/modules/calendar/hv1680.h"
#include "app/modules/calendar/hv1681.h"
#include "app/modules/calendar/hv1690.h"
#include "app/modules/calendar/hv1695.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/collections/hv1000comp.h"
#include "app/modules/collections/hv1810.h"
#include "app/modules/collections/hv1820.h"
#include "app/modules/collections/hv1825.h"
#include "app/modules/collections/hv1850.h"
#include "app/modules/collections/hv1890.h"
#include "app/modules/collections/hv1895.h"
#include "app/modules/collections/hv9800.h"
#include "app/modules/documents/hv1000docs.h"
#include "app/modules/documents/hv1310.h"
#include "app/modules/documents/hv1320.h"
#include "app/modules/documents/hv1350.h"
#include "app/modules/documents/hv1390.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/PeopleWiring.h"
#include "app/modules/people/hv1000peop.h"
#include "app/modules/people/hv1210.h"
#include "app/modules/people/hv1220.h"
#include "app/modules/people/hv1250.h"
#include "app/modules/people/hv1261.h"
#include "app/modules/people/hv1262.h"
#include "app/modules/people/hv1265.h"
#include "app/modules/people/hv1269.h"
#include "app/modules/people/hv1271.h"
#include "app/modules/people/hv1272.h"
#include "app/modules/people/hv1275.h"
#include "app/modules/people/hv1279.h"
#include "app/modules/people/hv1281.h"
#include "app/modules/people/hv1282.h"
#include "app/modules/people/hv1285.h"
#include "app/modules/people/hv1289.h"
#include "app/modules/people/hv1290.h"
#include "app/modules/people/hv9200.h"
#include "app/modules/pictures/hv9010.h"
#include "app/modules/todo/TodoWiring.h"
#include "app/modules/todo/hv1000todo.h"
#include "app/modules/todo/hv1410.h"
#include "app/modules/todo/hv1420.h"
#include "app/modules/todo/hv1450.h"
#include "app/modules/todo/hv1490.h"
#include "app/overview/Overview.h"
#include "app/overview/hv9930.h"
#include "app/shell/hv0001.h"
#include "app/shell/hv0901.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1005.h"
#include "app/shell/hv1040.h"
#include "app/shell/hv1060.h"
#include "app/shell/hv1085.h"
#include "app/shell/hv1090.h"
#include "app/shell/hv1092.h"
#include "app/shell/hv9900.h"
#include "app/shell/hv9910.h"
#include "app/shell/hv9920.h"
#include "app/shell/hv9950.h"
#include "app/shell/hv9960.h"
#include "app/startup/MainWindowRoutines.h"
#include "app/startup/Splash.h"
#include "app/startup/StartSequence.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9941.h"
#include "app/startup/hv9945.h"
#include "app/startup/hv9998.h"
#include "app/system/ControlKinds.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra {

namespace vcl = platform::vcl;

// The number of a step is the bar's value once its classes are made, so the numbers rise from 4 to
// 100, and the classes within a step are made from left to right. Moving an entry changes which
// forms already exist when its constructor runs. The data modules the panels need may sit at any
// step, because RunEntry installs the panels after the last one.
std::vector<TCreationStep> CreationTable() {
  // The forms of the steps come with their issues; a step without a class
  // built yet still moves the bars.
  return {
      {4, {Creates<Tfm0001>(u"Tfm0001"), Creates<Tfm1695>(u"Tfm1695")}},
      {5, {}},
      {6, {Creates<Tfm1180>(u"Tfm1180")}},
      {8, {Creates<Tfm9945>(u"Tfm9945")}},
      {9, {}},
      {10, {}},
      {12, {}},
      {14, {Creates<Tfm9941>(u"Tfm9941")}},
      {16, {Creates<Tfm9940>(u"Tfm9940"), Creates<Tfm9950>(u"Tfm9950")}},
      {18, {Creates<Tfm0901>(u"Tfm0901")}},
      {20, {Creates<Tfm9920>(u"Tfm9920")}},
      {22, {Creates<Tfm9998>(u"Tfm9998")}},
      {24, {}},
      {26, {}},
      {28, {Creates<Tfm9930>(u"Tfm9930")}},
      {30, {Creates<Tdm9500>(u"Tdm9500")}},
      {32, {}},
      {34, {Creates<Tfm1150>(u"Tfm1150")}},
      {36, {Creates<Tfm9960>(u"Tfm9960")}},
      {38, {Creates<Tfm1450>(u"Tfm1450")}},
      {40, {}},
      {42, {}},
      {44, {}},
      {46, {Creates<Tdm9300>(u"Tdm9300")}},
      {47, {Creates<Tfm1310>(u"Tfm1310")}},
      {48, {}},
      {49, {Creates<Tfm1320>(u"Tfm1320")}},
      {50, {}},
      {51, {Creates<Tfm1350>(u"Tfm1350"), Creates<Tdm9800>(u"Tdm9800")}},
      {52, {}},
      {54, {Creates<Tfm1390>(u"Tfm1390"), Creates<Tfm1895>(u"Tfm1895")}},
      {55, {Creates<Tfm1680>(u"Tfm1680"), Creates<Tfm1080>(u"Tfm1080")}},
      {56, {Creates<Tfm1040>(u"Tfm1040")}},
      {58, {Creates<Tfm9910>(u"Tfm9910"), Creates<Tfm1681>(u"Tfm1681")}},
      {59, {}},
      {60, {Creates<Tdm9000>(u"Tdm9000")}},
      {61, {Creates<Tfm1110>(u"Tfm1110")}},
      {62, {Creates<Tdm9700>(u"Tdm9700")}},
      {64, {Creates<Tdm9100>(u"Tdm9100")}},
      {66, {Creates<Tfm1190>(u"Tfm1190")}},
      {68, {Creates<Tfm1120>(u"Tfm1120")}},
      {70, {}},
      {72, {Creates<Tfm1690>(u"Tfm1690")}},
      {74, {Creates<Tdm9200>(u"Tdm9200")}},
      {75, {Creates<Tfm9900>(u"Tfm9900")}},
      {76, {Creates<Tfm1083>(u"Tfm1083")}},
      {77,
       {Creates<Tfm1210>(u"Tfm1210"), Creates<Tfm1220>(u"Tfm1220"), Creates<Tfm1250>(u"Tfm1250"),
        Creates<Tfm1290>(u"Tfm1290"), Creates<Tfm1261>(u"Tfm1261"), Creates<Tfm1262>(u"Tfm1262"),
        Creates<Tfm1265>(u"Tfm1265"), Creates<Tfm1269>(u"Tfm1269"), Creates<Tfm1271>(u"Tfm1271"),
        Creates<Tfm1272>(u"Tfm1272"), Creates<Tfm1275>(u"Tfm1275"), Creates<Tfm1279>(u"Tfm1279"),
        Creates<Tfm1281>(u"Tfm1281"), Creates<Tfm1282>(u"Tfm1282"), Creates<Tfm1285>(u"Tfm1285"),
        Creates<Tfm1289>(u"Tfm1289"), Creates<Tfm1085>(u"Tfm1085")}},
      {78, {}},
      {79, {Creates<Tfm1060>(u"Tfm1060")}},
      {80, {Creates<Tfm1005>(u"Tfm1005")}},
      {81, {Creates<Tfm1091>(u"Tfm1091")}},
      {82, {Creates<Tdm9600>(u"Tdm9600"), Creates<Tfm1810>(u"Tfm1810")}},
      {83, {Creates<Tfm1610>(u"Tfm1610"), Creates<Tfm1890>(u"Tfm1890")}},
      {84, {Creates<Tfm1620>(u"Tfm1620"), Creates<Tfm1820>(u"Tfm1820")}},
      {85, {Creates<Tfm1825>(u"Tfm1825")}},
      {86, {}},
      {87, {}},
      {88, {}},
      {89, {}},
      {90, {}},
      {91, {}},
      {92, {Creates<Tfm2001>(u"Tfm2001")}},
      {93, {Creates<Tfm1410>(u"Tfm1410"), Creates<Tdm9010>(u"Tdm9010")}},
      {94, {Creates<Tdm9400>(u"Tdm9400")}},
      {95, {Creates<Tfm1420>(u"Tfm1420"), Creates<Tfm1092>(u"Tfm1092")}},
      {96, {}},
      {97, {Creates<Tfm1490>(u"Tfm1490")}},
      {98, {Creates<Tfm1090>(u"Tfm1090")}},
      {99, {Creates<Tfm1650>(u"Tfm1650")}},
      {100, {Creates<Tfm1850>(u"Tfm1850"), Creates<Tfm6000>(u"Tfm6000")}},
  };
}

namespace {

// The second bar runs at half the first one's value, in whole numbers: step 81 puts it at 40, step
// 5 at 2 and step 100 at 50. It is repainted at once because no message loop runs yet to do it.
void SetBars(Tfm0000& splash, int32_t value) {
  splash.pg_0001->SetPosition(value);
  splash.pg_new->SetPosition(value / 2);
  splash.pg_new->Repaint();
}

// The start timer fires once the loop runs: its handler is the start
// sequence's (without it the window closes).
void StartTimer(TMainWindowServices& w) {
  // A timer the window already owns under this name is used again; otherwise one is made, switched
  // off, so that it cannot fire before its handler is in place.
  auto* timer = dynamic_cast<vcl::TTimer*>(w.FindComponent(u"tm1000_01"));
  if (!timer) timer = vcl::Make<vcl::TTimer>(u"tm1000_01", &w, {.Interval = 1, .Enabled = false});
  // This fallback is for a window on which no start handler was installed, as when the entry runs
  // without the start sequence. It switches the timer off first, so that a one-millisecond
  // interval does not fire again while the window closes.
  if (!w.tm1000_01Timer) {
    timer->OnTimer = [&w, timer](platform::TObject*) {
      timer->SetEnabled(false);
      w.vgb_texts_active = false;
      w.Close();
    };
  }
  timer->SetEnabled(true);
}

}  // namespace

// Runs in a fixed order: main window, its routines, splash, table, panels, timer, loop. An
// exception from any of these, the loop included, is shown, frees the forms and ends with status
// 1. The options let a caller swap the main form, the overlay or the table, watch the steps, or
// stop short of the loop.
int RunEntry(vcl::TApplication& app, TEntryOptions options) {
  try {
    // The kinds are registered ahead of the forms, so they are known before a form that holds such
    // a control is made.
    RegisterPackControlKinds();
    app.SetTitle(u"Dovra");
    // The main window stays hidden until the start sequence shows it.
    TMainWindowServices* main = options.MakeMainForm ? options.MakeMainForm(app) : app.CreateForm<Tfm1000>();
    InstallStartupRoutines(*main);
    overview::InstallOverview(*main);
    if (options.StartSequence) {
      InstallStartSequence(*main);
      // The arguments are stored here, well before the timer is armed, so the sequence finds them
      // when it starts inside the loop.
      StartUp(*main).Arguments = options.Arguments;
      InstallStopSignals();
    }
    Tfm0000* splash = app.CreateForm<Tfm0000>();
    // The overlay is made after the splash but before it is shown; the form returned is not kept
    // here, as the application holds it.
    if (options.MakeOverlay) options.MakeOverlay(app);
    splash->Show();
    SetBars(*splash, 2);
    splash->Repaint();
    // Step 0 is reported with the bars already at 2 and 1, before the table's first class is made.
    if (options.OnStep) options.OnStep(0);
    // The classes are made before the bars move, so a value on the bar stands for finished work.
    // If a class fails, its step is not reported and the catch below takes over.
    for (const TCreationStep& step : options.Table) {
      for (const TCreationClass& made : step.Classes) made.Make(app);
      // Step 81 repaints the whole splash before its bars move, whereas steps 20, 60 and 61 do so
      // after. The other steps repaint just the second bar, through SetBars.
      if (step.Value == 81) splash->Repaint();
      SetBars(*splash, step.Value);
      if (step.Value == 20 || step.Value == 60 || step.Value == 61) splash->Repaint();
      if (options.OnStep) options.OnStep(step.Value);
    }
    // The calendar's panel needs its data module, made by the table above.
    TPlanPanel* plan = dm9600 ? &InstallPlanPanel(*main, *dm9600) : nullptr;
    // The to-do panel, then the to-do forms' detours, the calendar's rows
    // "T" among them.
    if (dm9400) InstallTodoPanel(*main, *dm9400, dm9600);
    // This runs even when there is no to-do data module, unlike the panel above.
    InstallTodo(*main, plan);
    // The books panel with the discs' and films' player and its bar, linked
    // to each other and to the record forms.
    if (auto* frame = dynamic_cast<Tfm1000*>(main); frame && dm9100)
      InstallBooks(*frame, *dm9100);
    else if (dm9100)
      InstallBookPlayer(*main);
    // The documents panel, after the window's own panels.
    if (auto* frame = dynamic_cast<Tfm1000*>(main); frame && dm9300) InstallDocsPanel(*frame, *dm9300);
    // The person view's steps follow the window's list moves.
    if (auto* frame = dynamic_cast<Tfm1000*>(main)) LinkPeopleForms(*frame);
    // The collections panel, in place of its stand-in.
    if (auto* frame = dynamic_cast<Tfm1000*>(main); frame && dm9800) InstallCompPanel(*frame, *dm9800);
    // The people panel after the calendar's, whose anniversary rows it serves.
    if (auto* frame = dynamic_cast<Tfm1000*>(main); frame && dm9200) InstallPeoplePanel(*frame, *dm9200);
    // The default table has already reached 100 and 50 here; this completes the bars for a table
    // that ends lower or is empty.
    splash->pg_0001->SetPosition(100);
    splash->pg_new->SetPosition(50);
    splash->pg_new->Repaint();
    // Arming the timer now is harmless to the order, because its event is delivered once the loop
    // below runs.
    StartTimer(*main);
    // OnLoop is told even when RunLoop is off, so a benchmark can take its end time at the same
    // point.
    if (options.OnLoop) options.OnLoop();
    if (options.RunLoop) app.Run();
  } catch (const std::exception& e) {
    // The exception is shown while the forms still exist, and they are freed afterwards.
    app.ShowException(e);
    app.FreeForms();
    return 1;
  }
  // The status is read before FreeForms because it is reached through the main window, which that
  // call frees. Without the start sequence there is no run to ask, and the status is 0.
  const int status =
      options.StartSequence ? StartUp(*dynamic_cast<TMainWindowServices*>(app.MainForm())).ExitStatus : 0;
  app.FreeForms();
  return status;
}

namespace {

template <class T>
bool IsA(const platform::TComponent& c) {
  // Casting a pointer gives null for another class instead of raising, and a class derived from T
  // counts as T too.
  return dynamic_cast<const T*>(&c) != nullptr;
}

}  // namespace

// The static's initializer runs on the first call and is skipped on later ones, so calling this
// again, as a second RunEntry in one process does, registers nothing twice.
void RegisterPackControlKinds() {
  static const bool once = [] {
    using pack::TMetroProgressBar;
    using pack::TSmoothProgressBar;
    // The accessors cast without a check, so they may be called only on a component that Is has
    // accepted. This bar works in whole numbers: adding 0.5 before the cut rounds values from zero
    // up to the nearest, so 41.6 becomes 42 and 41.4 becomes 41.
    RegisterControlKind(
        {.Name = "TMetroProgressBar",
         .Is = IsA<TMetroProgressBar>,
         .Position = [](const platform::TComponent& c) -> double {
           return static_cast<const TMetroProgressBar&>(c).Position();
         },
         .SetPosition = [](platform::TComponent& c,
                           double v) { static_cast<TMetroProgressBar&>(c).SetPosition(static_cast<int32_t>(v + 0.5)); },
         .Maximum = [](const platform::TComponent& c) -> double {
           return static_cast<const TMetroProgressBar&>(c).Max();
         },
         .SetMaximum = [](platform::TComponent& c,
                          double v) { static_cast<TMetroProgressBar&>(c).SetMax(static_cast<int32_t>(v + 0.5)); },
         .SetMinimum = [](platform::TComponent& c,
                          double v) { static_cast<TMetroProgressBar&>(c).SetMin(static_cast<int32_t>(v + 0.5)); }});
    // This bar is handed the services' double as it comes, with no rounding step, so its accessors
    // are plain pass-throughs.
    RegisterControlKind(
        {.Name = "TSmoothProgressBar",
         .Is = IsA<TSmoothProgressBar>,
         .Position = [](const platform::TComponent& c) { return static_cast<const TSmoothProgressBar&>(c).Position(); },
         .SetPosition = [](platform::TComponent& c, double v) { static_cast<TSmoothProgressBar&>(c).SetPosition(v); },
         .Maximum = [](const platform::TComponent& c) { return static_cast<const TSmoothProgressBar&>(c).Maximum(); },
         .SetMaximum = [](platform::TComponent& c, double v) { static_cast<TSmoothProgressBar&>(c).SetMaximum(v); },
         .SetMinimum = [](platform::TComponent& c, double v) { static_cast<TSmoothProgressBar&>(c).SetMinimum(v); }});
    // A panel has no position or range, so those entries stay unset and the border colour, kept on
    // the panel's fill, is the one property offered.
    RegisterControlKind({.Name = "TSmoothPanel",
                         .Is = IsA<pack::TSmoothPanel>,
                         .SetBorderColor = [](platform::TComponent& c, vcl::TColor color) {
                           static_cast<pack::TSmoothPanel&>(c).Fill().SetBorderColor(color);
                         }});
    return true;
  }();
  (void)once;
}

}  // namespace dovra
