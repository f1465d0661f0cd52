// Seams for tests of forms, installed before the forms are made: dialogs
// that record what they show and answer from a script, the modal driver,
// fake monitors and screenshots.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

namespace platform::vcl::Testing {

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
  std::vector<std::u16string> messages;
  std::vector<OpenFileRequest> openRequests;
  std::deque<std::optional<std::u16string>> openAnswers;
  std::deque<std::optional<std::u16string>> folderAnswers;
};

}  // namespace platform::vcl::Testing
