// The dialogs the layer itself shows (the exception dialog, plain messages,
// file and folder choosers), behind one host: Qt's dialogs in the program,
// a recording host in tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/rtl/Classes.h"

namespace platform::vcl {

// The message dialog's type and buttons, as the program passes them to its
// message box: the type's number picks caption and icon, the buttons are
// bits (Yes 1, No 2, OK 4, Cancel 8).
enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = uint16_t;
inline constexpr TMsgDlgButtons mbYes = 1;
inline constexpr TMsgDlgButtons mbNo = 2;
inline constexpr TMsgDlgButtons mbOK = 4;
inline constexpr TMsgDlgButtons mbCancel = 8;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

struct OpenFileRequest {
  std::u16string title;
  std::u16string initialDir;
  std::u16string fileName;
  // "Text|*.txt|All|*.*" pairs, as the program writes them.
  std::u16string filter;
};

class IDialogHost {
 public:
  virtual ~IDialogHost() = default;
  // The default exception dialog: the application's title and the message.
  virtual void ShowException(const std::u16string& title, const std::u16string& message) = 0;
  virtual void ShowMessage(const std::u16string& title, const std::u16string& message) = 0;
  // The chosen file, or nullopt when cancelled.
  virtual std::optional<std::u16string> OpenFile(const OpenFileRequest& request) = 0;
  virtual std::optional<std::u16string> BrowseFolder(const std::u16string& caption, const std::u16string& start) = 0;
};

// The host in use: Qt's dialogs unless a test installed another.
IDialogHost& DialogHost();
// Not owned; nullptr restores Qt's.
void SetDialogHost(IDialogHost* host);

// The exception dialog's text for a message: a full stop is added unless
// the message ends in one, or in a character that sorts before it.
std::u16string ExceptionDialogText(const std::u16string& message);

// The file-open dialog component.
class TOpenDialog : public TComponent {
 public:
  using TComponent::TComponent;
  std::u16string InitialDir;
  std::u16string FileName;  // in: proposed; out: chosen
  std::u16string Filter;
  std::u16string Title;
  // True when a file was chosen (FileName then holds it).
  bool Execute();
  const char* ClassName() const override { return "TOpenDialog"; }
};

// The folder browser: true when a folder was chosen into directory.
bool SelectDirectory(const std::u16string& caption, const std::u16string& start, std::u16string& directory);

// The system clipboard's text, plain and rich.
class TClipboard {
 public:
  std::u16string AsText() const;
  void SetAsText(const std::u16string& text);
  // Rich text as HTML, with the plain text beside it for other programs.
  void SetAsRichText(const std::u16string& html, const std::u16string& plain);
  // Plain text marked as a secret, so that clipboard managers keep no copy
  // in their history.
  void SetAsSecretText(const std::u16string& text);
  bool HasText() const;
  void Clear();
};

TClipboard& Clipboard();

}  // namespace platform::vcl
