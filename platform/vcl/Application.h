// The application object: Qt's application under the Fusion style with the
// design fonts, the title the dialogs show, the main loop and the hooks the
// lower layers call (process messages, handle an exception).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Exceptions.h"

class QApplication;

namespace platform::vcl {

class TApplication {
 public:
  // Makes Qt's application object unless one exists already.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }

  // Qt's main loop, until Terminate.
  void Run();
  void Terminate();
  void ProcessMessages();
  void Minimize();
  // Inside a catch block: OnException when set, else the exception dialog.
  void HandleException();
  void ShowException(const Exception& e);

  std::function<void(const Exception&)> OnException;

 private:
  void Dispatch(const std::exception_ptr& error);

  std::unique_ptr<QApplication> ownQt_;  // null when Qt's object was made elsewhere
  std::u16string title_;
};

// The one application object, or nullptr before it is made.
TApplication* Application();

}  // namespace platform::vcl
