// Seams for tests of forms, installed before the forms are made: dialogs
// that record what they show and answer from a script, the modal driver,
// fake monitors and screenshots.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

namespace platform::vcl::Testing {

// Drives modal forms while it exists: a form's queued script runs inside
// its loop after OnShow and OnActivate. A modal form without a script, or
// left open by its script, gets mrCancel and is reported as a failure, so
// that no test waits for a person.
class ModalDriver {
 public:
  ModalDriver();
  ~ModalDriver();
  ModalDriver(const ModalDriver&) = delete;
  ModalDriver& operator=(const ModalDriver&) = delete;
  static ModalDriver* Active();

  using Script = std::function<void(TForm&)>;
  // Queues a script for the next modal showing of the form of that name.
  void OnModal(std::u16string formName, Script script);
  // Called by ShowModal; settled tells whether the loop may end.
  void Drive(TForm& form, const std::function<bool()>& settled);
  // Queues the item to choose at the next pop-up of the menu of that name
  // (an empty name closes the menu without a choice). A pop-up menu with
  // nothing queued chooses none and is reported as a failure.
  void OnPopup(std::u16string menuName, std::u16string itemName);
  // Called by TPopupMenu::Popup instead of showing the menu: the item to
  // click, or nullptr.
  TMenuItem* DrivePopup(TPopupMenu& menu);

  std::vector<std::u16string> failures;
  // Told of every failure as well (a test fixture fails the test).
  std::function<void(const std::u16string&)> OnFailure;

 private:
  void Fail(std::u16string message);
  std::vector<std::pair<std::u16string, Script>> scripts_;
  std::vector<std::pair<std::u16string, std::u16string>> popups_;  // menu, item
  ModalDriver* previous_ = nullptr;                                // not owned; restored at the end
};

// Clicks the form's component of that name as the user would (nothing for
// a hidden or disabled one).
void Click(TForm& form, std::u16string_view name);

// Fake monitors for a scope.
class FakeMonitors final : public IMonitorSource {
 public:
  explicit FakeMonitors(std::vector<TMonitor> monitors) : monitors_(std::move(monitors)) { SetMonitorSource(this); }
  ~FakeMonitors() override { SetMonitorSource(nullptr); }
  std::vector<TMonitor> Monitors() override { return monitors_; }

 private:
  std::vector<TMonitor> monitors_;
};

// Shows and paints the form and saves its pixels as
// screens/<test>/<form>-<state>.png under the working folder; returns the
// file's path.
std::string Grab(TForm& form, std::u16string_view state, const std::string& testName);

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
