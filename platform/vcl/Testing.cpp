/*
 * Dialog calls are answered from scripted queues instead of by a user: a chooser takes its next
 * answer from the front, and shown messages are kept for the test to check.
 */
#include "platform/vcl/Testing.h"

namespace platform::vcl::Testing {
namespace {

// An empty queue and a queued nullopt give the same result, a cancelled chooser.
std::optional<std::u16string> Next(std::deque<std::optional<std::u16string>>& answers) {
  if (answers.empty()) return std::nullopt;
  auto answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

void RecordingDialogs::ShowException(const std::u16string&, const std::u16string& message) {
  exceptions.push_back(message);
}

void RecordingDialogs::ShowMessage(const std::u16string&, const std::u16string& message) {
  messages.push_back(message);
}

std::optional<std::u16string> RecordingDialogs::OpenFile(const OpenFileRequest& request) {
  openRequests.push_back(request);
  return Next(openAnswers);
}

std::optional<std::u16string> RecordingDialogs::BrowseFolder(const std::u16string&, const std::u16string&) {
  return Next(folderAnswers);
}

}  // namespace platform::vcl::Testing
