/*
 * Shows the layer's message boxes and file and folder choosers, and gives access to the system
 * clipboard. Callers reach the dialogs through DialogHost, which answers with the installed host
 * or a built-in Qt one; Execute and SelectDirectory turn the host's optional answer into a bool
 * and write their output only on success. While modal forms are being cancelled, Qt's host opens
 * no window: messages go to standard error and choosers answer as if cancelled.
 */
#include "platform/vcl/Dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <cstdio>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

// "Text files|*.txt|All|*.*" becomes Qt's "Text files (*.txt);;All (*.*)".
QString QtFilter(const std::u16string& filter) {
  // The parts are read in pairs of label and masks, so a last label without masks is dropped and
  // an empty filter gives an empty string. "Images|*.png;*.jpg" gives "Images (*.png *.jpg)", as
  // Qt separates masks by spaces.
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << parts[i] + QStringLiteral(" (") + masks + QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// The program is being stopped: nobody would answer a dialog.
bool Unanswered() {
  // Without an application object there is nothing to cancel, and the dialogs are shown.
  const TApplication* app = Application();
  return app != nullptr && app->ModalFormsCancelled();
}

void ToErrorOutput(const std::u16string& title, const std::u16string& message) {
  std::fprintf(stderr, "%s: %s\n", Utf16ToUtf8(title).c_str(), Utf16ToUtf8(message).c_str());
}

class QtDialogHost final : public IDialogHost {
 public:
  void ShowException(const std::u16string& title, const std::u16string& message) override {
    if (Unanswered()) return ToErrorOutput(title, message);
    QMessageBox::critical(QApplication::activeWindow(), ToQString(title), ToQString(message));
  }
  void ShowMessage(const std::u16string& title, const std::u16string& message) override {
    if (Unanswered()) return ToErrorOutput(title, message);
    QMessageBox::information(QApplication::activeWindow(), ToQString(title), ToQString(message));
  }
  std::optional<std::u16string> OpenFile(const OpenFileRequest& r) override {
    if (Unanswered()) return std::nullopt;
    QString start = ToQString(r.initialDir);
    // Folder "/data" and name "a.txt" open the chooser at "/data/a.txt"; without a folder the name
    // stands alone, and without a name the folder does.
    if (!r.fileName.empty()) start = start.isEmpty() ? ToQString(r.fileName) : start + u'/' + ToQString(r.fileName);
    const QString file = QFileDialog::getOpenFileName(QApplication::activeWindow(), ToQString(r.title), start,
                                                      QtFilter(r.filter), nullptr, QFileDialog::DontUseNativeDialog);
    // Qt reports a cancelled chooser as an empty string.
    if (file.isEmpty()) return std::nullopt;
    return FromQString(file);
  }
  std::optional<std::u16string> BrowseFolder(const std::u16string& caption, const std::u16string& start) override {
    if (Unanswered()) return std::nullopt;
    const QString dir = QFileDialog::getExistingDirectory(QApplication::activeWindow(), ToQString(caption),
                                                          ToQString(start), QFileDialog::DontUseNativeDialog);
    if (dir.isEmpty()) return std::nullopt;
    return FromQString(dir);
  }
};

IDialogHost* gHost = nullptr;

}  // namespace

IDialogHost& DialogHost() {
  static QtDialogHost qt;
  // The installed host is looked up at each call, so a change takes effect with the next dialog.
  return gHost != nullptr ? *gHost : qt;
}

void SetDialogHost(IDialogHost* host) {
  // The host must outlive its use here: it has to stay alive until another one, or nullptr, is
  // set.
  gHost = host;
}

bool TOpenDialog::Execute() {
  const std::optional<std::u16string> chosen = DialogHost().OpenFile(
      OpenFileRequest{.title = Title, .initialDir = InitialDir, .fileName = FileName, .filter = Filter});
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}

bool SelectDirectory(const std::u16string& caption, const std::u16string& start, std::u16string& directory) {
  const std::optional<std::u16string> chosen = DialogHost().BrowseFolder(caption, start);
  if (!chosen) return false;
  directory = *chosen;
  return true;
}

std::u16string TClipboard::AsText() const {
  // The clipboard belongs to QGuiApplication, which must exist before any of these methods is
  // called.
  return FromQString(QGuiApplication::clipboard()->text());
}

void TClipboard::SetAsText(const std::u16string& text) {
  QGuiApplication::clipboard()->setText(ToQString(text));
}

void TClipboard::SetAsRichText(const std::u16string& html, const std::u16string& plain) {
  auto* data = new QMimeData();  // the clipboard takes it
  data->setHtml(ToQString(html));
  data->setText(ToQString(plain));
  QGuiApplication::clipboard()->setMimeData(data);
}

void TClipboard::SetAsSecretText(const std::u16string& text) {
  auto* data = new QMimeData();  // the clipboard takes it
  data->setText(ToQString(text));
  // The mark is a second format beside the text: a paste still finds the text, while a clipboard
  // manager that knows the format can leave the entry out.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  QGuiApplication::clipboard()->setMimeData(data);
}

bool TClipboard::HasText() const {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data != nullptr && data->hasText();
}

void TClipboard::Clear() {
  QGuiApplication::clipboard()->clear();
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

// The last character is compared by its code: "Not found" becomes "Not found.", "Failed (5)" stays
// because ')' sorts below '.', and "Retry?" becomes "Retry?." because '?' sorts above it.
std::u16string ExceptionDialogText(const std::u16string& message) {
  // Messages ending in a full stop or a character below it (')', '!') keep their end.
  if (message.empty() || message.back() <= u'.') return message;
  return message + u".";
}

}  // namespace platform::vcl
