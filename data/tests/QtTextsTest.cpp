// Qt's own texts in the interface language: Qt's catalogues from Debian's
// qt6-translations-l10n, ours for Romanian and Portugal's Portuguese, the
// edit menus and the file dialog as the user opens them. The menus and the
// dialog are photographed in DE, PT and RO (screens/data_qt_texts/).
#include "data/QtTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTranslator>

#include "data/QtCatalogues.h"
#include "platform/tests/TempFolder.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/QtBridge.h"
#include "platform/vcl/StdCtrls.h"

namespace dovra::texts {
namespace {

using namespace platform::vcl;
using ::testing::Contains;
using ::testing::EndsWith;
using ::testing::IsEmpty;

const char kTest[] = "data_qt_texts";

QString Ask(const char* context, const char* source) {
  return QCoreApplication::translate(context, source);
}

// Qt's catalogue of a language as Debian ships it, read on its own.
QString QtsOwn(const char* file, const char* context, const char* source) {
  QTranslator translator;
  const QString path = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' + QString::fromUtf8(file);
  if (!translator.load(path)) return QStringLiteral("(no %1)").arg(path);
  return translator.translate(context, source);
}

// Our text for a Qt text in a language, from the built-in catalogue.
QString Ours(std::string_view code, std::string_view context, std::string_view source) {
  for (const QtText& text : BuiltInQtTexts(*LanguageByCode(code))) {
    if (text.context == context && text.source == source) return ToQString(text.text);
  }
  return QStringLiteral("(none)");
}

// Back to English after each test, as the program starts.
class QtTextsTest : public ::testing::Test {
 protected:
  void TearDown() override { SetQtLanguage("EN"); }
};

TEST_F(QtTextsTest, EveryTextOfOursIsOneThatQtAsks) {
  // Qt's German catalogue holds every text Qt 6 asks in these contexts; a
  // text of ours that it lacks is misspelt and never asked.
  for (const Language& language : Languages()) {
    if (!language.ownQtTexts) continue;
    std::vector<QtText> texts = BuiltInQtTexts(language);
    EXPECT_GT(texts.size(), 100u) << language.code;
    for (const QtText& text : texts) {
      EXPECT_FALSE(QtsOwn("qtbase_de.qm", text.context.c_str(), text.source.c_str()).isEmpty())
          << language.code << ": " << text.context << " \"" << text.source << "\"";
    }
  }
}

TEST_F(QtTextsTest, EachLanguageGetsQtsTextsAndEnglishRemovesThem) {
  struct Case {
    const char* code;
    QString undo;               // QLineEdit's "&Undo"
    const char* catalogueEnds;  // the last Qt catalogue installed, or ""
  };
  const Case cases[] = {
      {"FR", QtsOwn("qtbase_fr.qm", "QLineEdit", "&Undo"), "qtbase_fr.qm"},
      {"DE", QtsOwn("qtbase_de.qm", "QLineEdit", "&Undo"), "qtbase_de.qm"},
      {"NL", QtsOwn("qtbase_nl.qm", "QLineEdit", "&Undo"), "qtbase_nl.qm"},
      {"IT", QtsOwn("qtbase_it.qm", "QLineEdit", "&Undo"), "qtbase_it.qm"},
      {"HU", QtsOwn("qtbase_hu.qm", "QLineEdit", "&Undo"), "qtbase_hu.qm"},
      {"PL", QtsOwn("qtbase_pl.qm", "QLineEdit", "&Undo"), "qtbase_pl.qm"},
      {"CZ", QtsOwn("qtbase_cs.qm", "QLineEdit", "&Undo"), "qtbase_cs.qm"},
      {"ES", QtsOwn("qtbase_es.qm", "QLineEdit", "&Undo"), "qtbase_es.qm"},
      // Portugal's: ours over the older qt_pt_PT.qm (never Brazil's qtbase_pt_BR).
      {"PT", QStringLiteral("&Anular"), "qt_pt_PT.qm"},
      // Qt has no Romanian: ours alone.
      {"RO", QStringLiteral("&Anulează"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_TRUE(SetQtLanguage(c.code));
    EXPECT_NE(c.undo, QStringLiteral("&Undo"));
    EXPECT_EQ(Ask("QLineEdit", "&Undo"), c.undo);
    std::vector<std::string> files = InstalledQtCatalogues();
    if (*c.catalogueEnds == '\0') {
      EXPECT_THAT(files, IsEmpty());
    } else {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_THAT(files[0], EndsWith(std::string("/") + c.catalogueEnds));
    }
  }
  // The language before is gone: after Romanian, French asks Qt's French
  // only; English asks no catalogue at all.
  SetQtLanguage("RO");
  SetQtLanguage("FR");
  EXPECT_EQ(Ask("QLineEdit", "&Undo"), QtsOwn("qtbase_fr.qm", "QLineEdit", "&Undo"));
  EXPECT_TRUE(SetQtLanguage("EN"));
  EXPECT_EQ(Ask("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
  EXPECT_EQ(Ask("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
  EXPECT_THAT(InstalledQtCatalogues(), IsEmpty());
  // A code of no language leaves Qt's English, and says so.
  EXPECT_FALSE(SetQtLanguage("XX"));
  EXPECT_EQ(Ask("QLineEdit", "&Undo"), QStringLiteral("&Undo"));
}

TEST_F(QtTextsTest, PortugalsTextsAreOursFirstThenTheOlderCatalogue) {
  ASSERT_TRUE(SetQtLanguage("PT"));
  // Ours, in Portugal's spelling since 1990, where qt_pt_PT.qm has
  // "Seleccionar Tudo" and Qt 6's contexts it never knew.
  EXPECT_EQ(Ask("QLineEdit", "Select All"), QStringLiteral("Selecionar tudo"));
  EXPECT_EQ(Ask("QWidgetTextControl", "&Paste"), QStringLiteral("Co&lar"));
  EXPECT_EQ(Ask("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
  // The older catalogue answers what ours leaves out.
  EXPECT_EQ(Ask("QMessageBox", "Show Details..."), QtsOwn("qt_pt_PT.qm", "QMessageBox", "Show Details..."));
  EXPECT_NE(Ask("QMessageBox", "Show Details..."), QStringLiteral("Show Details..."));
}

// The form the menus are opened on: an edit and a rich edit.
class TfmQtTexts : public TForm {
 public:
  TfmQtTexts() : TForm(nullptr, u"fmQtTexts") {
    Apply({.ClientWidth = 300, .ClientHeight = 160, .Caption = u"Dovra"});
    ed_name = Make<TEdit>(u"ed_name", this, {.Bounds = {8, 8, 200, 21}});
    re_note = Make<TRichEdit>(u"re_note", this, {.Bounds = {8, 40, 280, 110}});
  }
  TEdit* ed_name;
  TRichEdit* re_note;
};

// The context menu that a right click on target opens: its items' texts
// (without their shortcuts), saved as screens/<test>/<name>.png.
std::vector<QString> ContextMenu(QWidget* target, const QString& name) {
  const QPoint at(10, 10);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (menu == nullptr) return {QStringLiteral("(no menu)")};
  QApplication::processEvents();
  QDir().mkpath(QStringLiteral("screens/") + kTest);
  menu->grab().save(QStringLiteral("screens/") + kTest + u'/' + name + QStringLiteral(".png"), "PNG");
  std::vector<QString> items;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) items.push_back(action->text().section(u'\t', 0, 0));
  }
  menu->close();
  QApplication::processEvents();
  return items;
}

TEST_F(QtTextsTest, TheEditMenusShowTheLanguage) {
  struct Case {
    const char* code;
    QString undo;
    QString selectAll;
  };
  const Case cases[] = {
      {"DE", QtsOwn("qtbase_de.qm", "QLineEdit", "&Undo"), QtsOwn("qtbase_de.qm", "QLineEdit", "Select All")},
      {"RO", Ours("RO", "QLineEdit", "&Undo"), Ours("RO", "QLineEdit", "Select All")},
      {"PT", Ours("PT", "QLineEdit", "&Undo"), Ours("PT", "QLineEdit", "Select All")},
      {"EN", QStringLiteral("&Undo"), QStringLiteral("Select All")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetQtLanguage(c.code);
    TfmQtTexts form;
    form.Show();
    QApplication::processEvents();
    auto* edit = qobject_cast<QLineEdit*>(form.ed_name->HandleNeeded());
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("Dovra"));
    std::vector<QString> items = ContextMenu(edit, QStringLiteral("edit-menu-") + QString::fromLatin1(c.code));
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items.front(), c.undo);
    EXPECT_EQ(items.back(), c.selectAll);

    QWidget* rich = form.re_note->HandleNeeded();
    auto* area = qobject_cast<QAbstractScrollArea*>(rich);
    ASSERT_NE(area, nullptr);
    std::vector<QString> richItems =
        ContextMenu(area->viewport(), QStringLiteral("rich-edit-menu-") + QString::fromLatin1(c.code));
    ASSERT_FALSE(richItems.empty());
    const char* context = "QWidgetTextControl";
    EXPECT_EQ(richItems.front(), std::string_view(c.code) == "DE"   ? QtsOwn("qtbase_de.qm", context, "&Undo")
                                 : std::string_view(c.code) == "EN" ? QStringLiteral("&Undo")
                                                                    : Ours(c.code, context, "&Undo"));
  }
}

// Waits until the dialog's folder has been read (Qt reads it in a thread),
// for a minute at most: long enough for a slow, busy machine.
void Settle(QFileDialog& dialog) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 60000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list != nullptr && list->model() != nullptr && list->model()->rowCount(list->rootIndex()) > 0) return;
  }
  ADD_FAILURE() << "the file dialog's folder was not read within 60 s";
}

TEST_F(QtTextsTest, TheFileDialogSpeaksTheLanguage) {
  platform::testing::TempFolder folder;
  platform::testing::WriteTextFile(folder / "agenda.ics", "BEGIN:VCALENDAR\n");
  std::filesystem::create_directories(folder / "Dovra");
  struct Case {
    const char* code;
    QString lookIn;
    QString open;
    QString cancel;
  };
  const Case cases[] = {
      {"DE", QtsOwn("qtbase_de.qm", "QFileDialog", "Look in:"), QtsOwn("qtbase_de.qm", "QFileDialog", "&Open"),
       QtsOwn("qtbase_de.qm", "QPlatformTheme", "Cancel")},
      {"RO", Ours("RO", "QFileDialog", "Look in:"), Ours("RO", "QFileDialog", "&Open"),
       Ours("RO", "QPlatformTheme", "Cancel")},
      {"PT", Ours("PT", "QFileDialog", "Look in:"), Ours("PT", "QFileDialog", "&Open"),
       Ours("PT", "QPlatformTheme", "Cancel")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    SetQtLanguage(c.code);
    QFileDialog dialog(nullptr, QStringLiteral("Dovra"), QString::fromStdString(folder.Path()),
                       Ask("QFileDialog", "All Files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.resize(560, 340);
    dialog.show();
    Settle(dialog);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), c.lookIn);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), c.open);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&'), QString(c.cancel).remove(u'&'));
    QDir().mkpath(QStringLiteral("screens/") + kTest);
    dialog.grab().save(QStringLiteral("screens/") + kTest + QStringLiteral("/file-dialog-") +
                           QString::fromLatin1(c.code) + QStringLiteral(".png"),
                       "PNG");
    dialog.close();
  }
}

}  // namespace
}  // namespace dovra::texts
