// The application object: Qt's application under the Fusion style with the
// design fonts, the title the dialogs show, the main loop and the hooks the
// lower layers call (process messages, handle an exception).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Exceptions.h"

class QApplication;

namespace platform::vcl {

class TForm;

class TApplication {
 public:
  // Makes Qt's application object unless one exists already.
  TApplication(int& argc, char** argv);
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  const std::u16string& Title() const { return title_; }
  void SetTitle(std::u16string title) { title_ = std::move(title); }

  // Makes a form or data module owned by the application, as the program's
  // start does for each; the first form made becomes the main form.
  template <class T>
  T* CreateForm() {
    auto made = std::make_unique<T>(nullptr);
    T* raw = made.get();
    Adopt(std::move(made));
    return raw;
  }
  TForm* MainForm() const { return mainForm_; }
  // Frees the application's forms and modules, last made first.
  void FreeForms();

  // Qt's main loop, until Terminate.
  void Run();
  void Terminate();
  void ProcessMessages();
  void Minimize();
  // Inside a catch block: OnException when set, else the exception dialog.
  void HandleException(TObject* sender);
  void ShowException(const std::exception& e);

  std::function<void(TObject* sender, const std::exception& e)> OnException;

 private:
  void Adopt(std::unique_ptr<TComponent> made);
  void Dispatch(TObject* sender, const std::exception_ptr& error);

  std::unique_ptr<QApplication> ownQt_;  // null when Qt's object was made elsewhere
  std::u16string title_;
  std::vector<std::unique_ptr<TComponent>> forms_;  // in creation order
  TForm* mainForm_ = nullptr;                       // the first of forms_ that is a form
};

// The one application object, or nullptr before it is made.
TApplication* Application();

}  // namespace platform::vcl
