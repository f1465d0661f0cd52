/*
 * Swaps the translators that Qt asks for its own texts. SetQtLanguage first takes off what the
 * previous call installed, then loads at most one catalogue file and lays the caller's texts over
 * it. The installed translators and the paths of the loaded files are kept together in one
 * function-local static, which owns the translators and which InstalledQtCatalogues reads.
 */
#include "platform/vcl/QtLanguage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <map>
#include <memory>
#include <utility>

#include "platform/vcl/QtBridge.h"

namespace platform::vcl {
namespace {

// Our own texts for Qt, asked before Qt's catalogues.
class OwnTranslator final : public QTranslator {
 public:
  explicit OwnTranslator(std::vector<QtText> texts) {
    // A context and source pair given twice keeps the later text.
    for (QtText& t : texts) FTexts[{std::move(t.context), std::move(t.source)}] = ToQString(t.text);
  }
  QString translate(const char* context, const char* source, const char* /*disambiguation*/, int /*n*/) const override {
    if (context == nullptr || source == nullptr) return {};
    auto it = FTexts.find({context, source});
    // A null QString means no answer here, so Qt goes on to the translator installed before this
    // one.
    return it == FTexts.end() ? QString() : it->second;
  }
  bool isEmpty() const override { return FTexts.empty(); }

 private:
  std::map<std::pair<std::string, std::string>, QString> FTexts;
};

struct Installed {
  std::vector<std::unique_ptr<QTranslator>> translators;  // in installation order
  std::vector<std::string> files;
};

Installed& Current() {
  static Installed installed;
  return installed;
}

void RemoveAll() {
  Installed& current = Current();
  for (auto& translator : current.translators) QCoreApplication::removeTranslator(translator.get());
  current.translators.clear();
  current.files.clear();
}

}  // namespace

bool SetQtLanguage(std::string_view qtName, std::vector<QtText> own) {
  RemoveAll();
  // English needs no catalogue, so this counts as success although nothing is installed.
  if ((qtName.empty() || qtName == "en") && own.empty()) return true;
  Installed& current = Current();
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  const QString name = QString::fromUtf8(qtName.data(), static_cast<qsizetype>(qtName.size()));
  bool found = false;
  if (!name.isEmpty() && name != QStringLiteral("en")) {
    for (const QString& stem : {QStringLiteral("qtbase_"), QStringLiteral("qt_")}) {
      const QString file = folder + u'/' + stem + name + QStringLiteral(".qm");
      if (!QFileInfo::exists(file)) continue;
      auto translator = std::make_unique<QTranslator>();
      // A file that exists but does not load is passed over, and the older stem still gets its
      // turn.
      if (!translator->load(file)) continue;
      QCoreApplication::installTranslator(translator.get());
      current.translators.push_back(std::move(translator));
      current.files.push_back(file.toStdString());
      found = true;
      // One catalogue is enough: with qtbase_de.qm loaded, qt_de.qm is not tried.
      break;
    }
  }
  if (!own.empty()) {
    // Installed last, so asked first.
    auto translator = std::make_unique<OwnTranslator>(std::move(own));
    QCoreApplication::installTranslator(translator.get());
    current.translators.push_back(std::move(translator));
    found = true;
  }
  return found;
}

std::vector<std::string> InstalledQtCatalogues() {
  return Current().files;
}

}  // namespace platform::vcl
