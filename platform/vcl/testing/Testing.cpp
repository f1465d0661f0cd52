/*
 * Plays the user's part in form tests: it answers modal forms, pop-up menus and dialogs from
 * queues, sends mouse and key events, and saves screenshots. A test queues its scripts and answers
 * first; when the tested code then opens something, the installed host takes the first matching
 * entry and uses it up. What has no entry is cancelled, so the test goes on, and for modal forms
 * and menus it is also reported through Fail. Drivers form a stack through gDriver and LPrevious,
 * so they must be destroyed in the reverse order of their making.
 */
#include "platform/vcl/testing/Testing.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/QtBridge.h"

namespace platform::vcl::Testing {
namespace {

IModalHost* gDriver = nullptr;  // not owned: the innermost driver, or nullptr

// A queued nullopt and an empty queue both mean "cancelled", but only the first uses up an entry:
// with nullopt and then a path queued, the first request is cancelled and the second gets the
// path.
std::optional<std::u16string> Next(std::deque<std::optional<std::u16string>>& answers) {
  if (answers.empty()) return std::nullopt;
  auto answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

void RecordingDialogs::ShowException(const std::u16string& title, const std::u16string& message) {
  titles.push_back(title);
  exceptions.push_back(message);
}

void RecordingDialogs::ShowMessage(const std::u16string& title, const std::u16string& message) {
  titles.push_back(title);
  messages.push_back(message);
}

std::optional<std::u16string> RecordingDialogs::OpenFile(const OpenFileRequest& request) {
  openRequests.push_back(request);
  return Next(openAnswers);
}

std::optional<std::u16string> RecordingDialogs::BrowseFolder(const std::u16string& caption,
                                                             const std::u16string& start) {
  folderRequests.emplace_back(caption, start);
  return Next(folderAnswers);
}

}  // namespace platform::vcl::Testing

namespace platform::vcl::Testing {

// LPrevious is initialised before the body overwrites gDriver. The outermost driver keeps nullptr
// there, and its destructor hands that to SetModalHost.
ModalDriver::ModalDriver() : LPrevious(gDriver) {
  gDriver = this;
  SetModalHost(this);
}

ModalDriver::~ModalDriver() {
  gDriver = LPrevious;
  SetModalHost(LPrevious);
}

void ModalDriver::OnModal(std::u16string formName, Script script) {
  FScripts.emplace_back(std::move(formName), std::move(script));
}

void ModalDriver::Fail(std::u16string message) {
  failures.push_back(message);
  if (OnFailure) OnFailure(message);
}

void ModalDriver::RunModal(TForm& form, const std::function<bool()>& settled) {
  const std::u16string name = form.Name();
  // The first entry of that name wins, so several scripts for one form serve its showings in the
  // order queued.
  auto it = std::find_if(FScripts.begin(), FScripts.end(), [&](const auto& s) { return s.first == name; });
  if (it == FScripts.end()) {
    Fail(u"modal form " + name + u" has no script");
    form.SetModalResult(mrCancel);
    return;
  }
  // Taken out of the queue before it runs: the script may open another modal form or queue more
  // scripts, and either changes FScripts and would invalidate the iterator.
  const Script script = std::move(it->second);
  FScripts.erase(it);
  Guarded([&] { script(form); });
  // Lets events the script left pending take effect before settled is asked.
  ProcessMessages();
  if (settled()) return;
  Fail(u"modal form " + name + u" was left open by its script");
  form.SetModalResult(mrCancel);
}

void ModalDriver::OnPopup(std::u16string menuName, std::u16string itemName) {
  FPopups.emplace_back(std::move(menuName), std::move(itemName));
}

namespace {

// Searches depth first, an item before its submenu and that before the next sibling, so the first
// match in menu order wins. The parent itself is not compared.
TMenuItem* FindItem(const TMenuItem& parent, std::u16string_view name) {
  for (int32_t i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (item->Name() == name) return item;
    if (TMenuItem* found = FindItem(*item, name)) return found;
  }
  return nullptr;
}

}  // namespace

TMenuItem* ModalDriver::Popup(TPopupMenu& menu, TPoint) {
  const std::u16string name = menu.Name();
  auto it = std::find_if(FPopups.begin(), FPopups.end(), [&](const auto& p) { return p.first == name; });
  if (it == FPopups.end()) {
    Fail(u"pop-up menu " + name + u" has no script");
    return nullptr;
  }
  const std::u16string itemName = std::move(it->second);
  FPopups.erase(it);
  // The entry is already used up here: a queued empty name is a wanted dismissal and no failure,
  // unlike a menu with no entry.
  if (itemName.empty()) return nullptr;
  TMenuItem* item = FindItem(menu.Items(), itemName);
  if (item == nullptr || !item->Visible()) Fail(u"pop-up menu " + name + u" shows no item " + itemName);
  return item != nullptr && item->Visible() ? item : nullptr;
}

// An unknown name and a component that is no control, such as a timer, both end as nullptr and do
// nothing, so a test has to check the click's effect.
void Click(TForm& form, std::u16string_view name) {
  auto* c = dynamic_cast<TControl*>(form.FindComponent(name));
  if (c == nullptr || !c->Visible() || !c->Enabled()) return;
  c->Click();
}

void UserClick(QWidget* target, int x, int y, bool doubleClick) {
  const QPointF at(x, y);
  const QPointF global = target->mapToGlobal(at);
  // buttons is the state after the event, hence none on release, while the button that caused it
  // stays the left one. sendEvent returns only after the handlers have run.
  auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  if (!doubleClick) return;
  // Qt delivers the second press of a double click as a MouseButtonDblClick in place of a press.
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
}

void UserKey(QWidget* target, int qtKey, std::u16string_view text, int qtModifiers) {
  const auto modifiers = Qt::KeyboardModifiers(qtModifiers);
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, ToQString(text));
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, ToQString(text));
  QApplication::sendEvent(target, &release);
}

void UserType(QWidget* target, std::u16string_view text) {
  for (const char16_t c : text) {
    // Qt's letter keys have the codes of the capitals, so 'c' becomes Key_A + 2, Key_C; other
    // characters pass as their own code. The case typed is carried by the text, with no Shift
    // modifier.
    const int key = c >= u'a' && c <= u'z' ? Qt::Key_A + (c - u'a') : c;
    UserKey(target, key, std::u16string_view(&c, 1));
  }
}

bool GrabTo(TForm& form, const std::string& file) {
  form.Show();
  QWidget* w = form.HandleNeeded();
  w->ensurePolished();
  // Showing and polishing can leave layout and paint events pending; they run here, before the
  // pixels are taken. The form stays shown afterwards.
  ProcessMessages();
  return w->grab().toImage().save(QString::fromStdString(file), "PNG");
}

// state only names the file, so the caller puts the form into that state first. Form fmsample in
// state "disabled" for test "Sample" gives screens/Sample/fmsample-disabled.png, replacing an
// earlier one.
std::string Grab(TForm& form, std::u16string_view state, const std::string& testName) {
  const QString dir = QStringLiteral("screens/") + QString::fromStdString(testName);
  QDir().mkpath(dir);
  const QString file = dir + u'/' + ToQString(form.Name()) + u'-' + ToQString(state) + QStringLiteral(".png");
  GrabTo(form, file.toStdString());
  return file.toStdString();
}

}  // namespace platform::vcl::Testing
