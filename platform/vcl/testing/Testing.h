// Seams for tests of forms, installed before the forms are made: dialogs
// that record what they show and answer from a script, the modal driver,
// fake monitors and screenshots. A library of its own (dovra_vcl_testing):
// the layer knows its seams' interfaces, never this header.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ModalHost.h"

class QWidget;

namespace platform::vcl::Testing {

// The modal host while it exists: a form's queued script runs inside its
// loop after OnShow and OnActivate. A modal form without a script, or left
// open by its script, gets mrCancel and is reported as a failure, so that
// no test waits for a person. Drivers nest: the previous host comes back.
class ModalDriver final : public IModalHost {
 public:
  ModalDriver();
  ~ModalDriver() override;
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;

  using Script = std::function<void(TForm&)>;
  // Queues a script for the next modal showing of the form of that name.
  void OnModal(std::u16string formName, Script script);
  // Queues the item to choose at the next pop-up of the menu of that name
  // (an empty name closes the menu without a choice). A pop-up menu with
  // nothing queued chooses none and is reported as a failure.
  void OnPopup(std::u16string menuName, std::u16string itemName);

  // The host's side: ShowModal's loop, and the menu's choice in place of a
  // menu loop.
  void RunModal(TForm& form, const std::function<bool()>& settled) override;
  TMenuItem* Popup(TPopupMenu& menu, TPoint at) override;

  std::vector<std::u16string> failures;
  // Told of every failure as well (a test fixture fails the test).
  std::function<void(const std::u16string&)> OnFailure;

 private:
  void Fail(std::u16string message);
  std::vector<std::pair<std::u16string, Script>> FScripts;
  std::vector<std::pair<std::u16string, std::u16string>> FPopups;  // menu, item
  IModalHost* LPrevious = nullptr;                                 // not owned; restored at the end
};

// Clicks the form's component of that name as the user would (nothing for
// a hidden or disabled one).
void Click(TForm& form, std::u16string_view name);

// User input as the window system delivers it: through the application's
// dispatch, so that the controls take it as the user's. A widget's own
// functions called from a test (setCurrentRow, setChecked) are changes made
// in code, which fire only what the control's rule says for those.
// A left click (press and release; both presses of a double click) at a
// point of target.
void UserClick(QWidget* target, int x, int y, bool doubleClick = false);
// One key pressed and released at target; text is what it types.
void UserKey(QWidget* target, int qtKey, std::u16string_view text = {}, int qtModifiers = 0);
// Types text one character at a time.
void UserType(QWidget* target, std::u16string_view text);

// Fake monitors for a scope.
class FakeMonitors final : public IMonitorSource {
 public:
  explicit FakeMonitors(std::vector<TMonitor> monitors) : FMonitors(std::move(monitors)) { SetMonitorSource(this); }
  ~FakeMonitors() override { SetMonitorSource(nullptr); }
  std::vector<TMonitor> Monitors() override { return FMonitors; }

 private:
  std::vector<TMonitor> FMonitors;
};

// Screenshots. Grab shows and paints the form and saves its pixels (the
// client, at the screen's scale) as screens/<test>/<form>-<state>.png
// under the working folder, which for a CTest test is its build folder;
// returns the file's path. A test program that saves screenshots carries
// the CTest label "screens" (dovra_add_vcl_test(NAME LABELS screens ...)),
// so that `ctest -L screens` makes every screen after a build.
std::string Grab(TForm& form, std::u16string_view state, const std::string& testName);
// The same into a file of the caller's; false when it cannot be written.
bool GrabTo(TForm& form, const std::string& file);

// Records every dialog; file and folder choosers answer from their queues
// (an empty queue answers "cancelled").
class RecordingDialogs final : public IDialogHost {
 public:
  RecordingDialogs() { SetDialogHost(this); }
  ~RecordingDialogs() override { SetDialogHost(nullptr); }
  RecordingDialogs(const RecordingDialogs&) = delete;
  RecordingDialogs& operator=(const RecordingDialogs&) = delete;

  void ShowException(const std::u16string& title, const std::u16string& message) override;
  void ShowMessage(const std::u16string& title, const std::u16string& message) override;
  std::optional<std::u16string> OpenFile(const OpenFileRequest& request) override;
  std::optional<std::u16string> BrowseFolder(const std::u16string& caption, const std::u16string& start) override;

  std::vector<std::u16string> exceptions;  // the messages, as shown
  std::vector<std::u16string> titles;      // each dialog's caption (the application's title)
  std::vector<std::u16string> messages;
  std::vector<OpenFileRequest> openRequests;
  std::deque<std::optional<std::u16string>> openAnswers;
  // Each folder browser's caption and start folder.
  std::vector<std::pair<std::u16string, std::u16string>> folderRequests;
  std::deque<std::optional<std::u16string>> folderAnswers;
};

}  // namespace platform::vcl::Testing
