// The program's first run in process, as the desktop check and the
// languages check drive it: a fresh home whose database the first start
// makes from the built master, the start as its timer runs it, the test's
// moment with the main window shown, then the exit command; and every
// registered form shown as the program shows a dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/startup/tests/StartupTesting.h"
#include "platform/vcl/testing/Testing.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra {
class Tfm1000;
}

namespace dovra::testing {

class TFirstRun {
 public:
  using Script = platform::vcl::Testing::ModalDriver::Script;
  TFirstRun();

  // One run of the program: the language chooser answered by `chooser`,
  // the owner profile the first start shows by firstProfile, whileRunning
  // once the window shows and its start screen has settled. Each run of a
  // process starts as a new program would.
  void Run(const std::function<void(TMainWindowServices&)>& whileRunning, Script firstProfile);
  // Lets the start screen's slide and busy hint end (at most 20 s of the
  // test clock).
  void Settle(Tfm1000& frame);
  // Switches the language as a user does: the language command, the
  // language's row of the language form, OK, and Yes to its question; then
  // the start screen settles. Fails the test without the command.
  void SwitchLanguage(TMainWindowServices& w, const std::u16string& code);
  // Shows the form as the program shows a dialog (placed by the main
  // window's routines, shown modally) and runs the script inside it, then
  // cancels it; the main window runs the script as it stands. False when
  // the form did not show modally.
  bool ShowAsTheProgramDoes(TMainWindowServices& w, platform::vcl::TForm& form, const Script& script);
  // Every registered form of the program (the program's own instance where
  // it made one, else made over its database) shown with the script inside;
  // the number shown. A form that raises, or does not show, is a fault
  // named with the form and `step`.
  size_t ShowEveryForm(TMainWindowServices& w, const std::string& step, const Script& script,
                       std::vector<std::string>& faults);

  platform::vcl::testing::FormSeams seams;
  ScratchHome home;
  // The first start's language chooser: English kept, OK.
  Script chooser = [](platform::vcl::TForm& f) { platform::vcl::Testing::Click(f, u"bt_ok"); };
};

}  // namespace dovra::testing
