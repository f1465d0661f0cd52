/*
 * Runs the whole program inside the test process, with scripts answering its modal forms and a
 * test clock in place of real time. Run starts the entry with RunLoop off and does the work in the
 * loop callback: the start timer's handler, the caller's function, then the exit command. Language
 * switching and the showing of forms act on the live main window, so they belong inside that
 * function. They share seams, where a script must be registered before the action that opens its
 * form.
 */
#include "app/startup/tests/FirstRun.h"

#include <memory>

#include "app/overview/Detours.h"
#include "app/shell/hv1000.h"
#include "app/shell/hv1092.h"
#include "app/startup/Entry.h"
#include "app/startup/StartSequence.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/pack/MetroForm.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"

namespace dovra::testing {

namespace vcl = platform::vcl;
using platform::Utf16ToUtf8;

TFirstRun::TFirstRun() {
  seams.clock.SetNow(SaturdayMorning());
}

void TFirstRun::Settle(Tfm1000& frame) {
  // The condition is tested before each round, so a settled frame uses no clock time. Reaching the
  // cap is not reported as a failure.
  for (int i = 0; i < 1000 && (frame.aps_global->Changing() || frame.vgb_hint_hold); ++i) {
    seams.clock.Advance(20);
    vcl::ProcessMessages();
  }
}

void TFirstRun::Run(const std::function<void(TMainWindowServices&)>& whileRunning, Script firstProfile) {
  // A new database's start asks for the language before the window shows.
  seams.driver.OnModal(u"fm9920", chooser);
  TEntryOptions options;
  options.RunLoop = false;
  options.OnLoop = [&] {
    auto& w = *dynamic_cast<TMainWindowServices*>(vcl::Application()->MainForm());
    // Set before the start's handler runs, so the outcome does not depend on the machine's
    // network.
    w.InternetProbe = [] { return false; };
    vcl::Guarded([&] { tm1000_01Timer(w); });
    // A failure leaves the callback alone, without the exit command; the resets after RunEntry are
    // still done.
    ASSERT_TRUE(w.Visible()) << "the main window did not show";
    // The first run's owner profile, shown by the information tile.
    seams.driver.OnModal(u"fm9945", std::move(firstProfile));
    Settle(dynamic_cast<Tfm1000&>(w));
    whileRunning(w);
    mm_file_exitClick(w);
  };
  RunEntry(*vcl::Application(), std::move(options));
  // The exit's shutdown cancels modal forms and ends the loop: the next
  // run of this process starts as a new program would.
  vcl::Application()->SetModalFormsCancelled(false);
  if (vcl::Application()->Terminated()) vcl::Application()->Run();  // returns at once, ending the terminated state
}

void TFirstRun::SwitchLanguage(TMainWindowServices& w, const std::u16string& code) {
  // Both answers are registered first, because the forms open while command runs.
  seams.driver.OnModal(u"fm9910", [](vcl::TForm& f) { platform::vcl::Testing::Click(f, u"bt_yes"); });
  seams.driver.OnModal(u"fm1092", [&](vcl::TForm& f) {
    dynamic_cast<Tfm1092&>(f).Row(code).Radio->SetChecked(true);
    platform::vcl::Testing::Click(f, u"bt_ok");
  });
  const auto& command = overview::Command(w, u"bts_over_languageClick");
  ASSERT_TRUE(static_cast<bool>(command)) << "no language command";
  command(&w);
  Settle(dynamic_cast<Tfm1000&>(w));
}

bool TFirstRun::ShowAsTheProgramDoes(TMainWindowServices& w, vcl::TForm& form, const Script& script) {
  if (&form == &w) {
    script(form);
    return true;
  }
  if (dynamic_cast<platform::pack::TMetroForm*>(&form)) {
    w.SetDovraMetroFormPos(&form);
  } else {
    w.SetDovraNormalFormPos(&form);
  }
  bool shown = false;
  seams.driver.OnModal(form.Name(), [&](vcl::TForm& f) {
    shown = true;
    script(f);
    // Ends the modal state once the script is done; otherwise ShowModal would not return.
    f.SetModalResult(vcl::mrCancel);
  });
  // A form that is already visible is not shown again, so its script does not run and the result
  // is false.
  if (!form.Visible()) form.ShowModal();
  return shown;
}

size_t TFirstRun::ShowEveryForm(TMainWindowServices& w, const std::string& step, const Script& script,
                                std::vector<std::string>& faults) {
  size_t shown = 0;
  for (const vcl::TFormRegistration* r : vcl::RegisteredForms()) {
    if (r->Name == u"fmsample") continue;  // the layer's own sample
    // Counted before the form is made, so errors from its making are included. With 2 before and 3
    // after, only index 2 is charged to this form.
    const size_t exceptions = seams.dialogs.exceptions.size();
    // Owns just an instance made here. It stays empty for the program's own form, which must
    // survive the loop.
    std::unique_ptr<platform::TComponent> made;
    vcl::TForm* form = w.FindForm(r->Name);
    if (form == nullptr) {
      made = vcl::MakeRegistered(r->Name, {.Database = dm9000 ? dm9000->DovraDataBase : nullptr});
      form = dynamic_cast<vcl::TForm*>(made.get());
    }
    if (form == nullptr) continue;  // a data module
    if (!form->Visible() || form == &w) {
      if (!ShowAsTheProgramDoes(w, *form, script))
        faults.push_back(Utf16ToUtf8(form->Name()) + " " + step + ": did not show modally");
      ++shown;
    }
    for (size_t i = exceptions; i < seams.dialogs.exceptions.size(); ++i)
      faults.push_back(Utf16ToUtf8(r->Name) + " " + step + ": raised " + Utf16ToUtf8(seams.dialogs.exceptions[i]));
    if (made) {
      if (auto* f = dynamic_cast<vcl::TForm*>(made.get()); f && f->Visible()) f->Hide();
      made.reset();
      // Handles messages still waiting after the form is gone, before the next one is made.
      vcl::ProcessMessages();
    }
  }
  return shown;
}

}  // namespace dovra::testing
