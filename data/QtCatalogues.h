// Our catalogues of Qt's own texts: <texts>/qt/<file>.po for each language
// whose ownQtTexts is set (Romanian, Portugal's Portuguese), answering for
// the Qt texts the forms show: the context menus of edits and memos, the
// file and folder dialogs, the standard buttons, the scroll bars' menu.
//
// An entry's msgctxt is Qt's context ("QLineEdit"), its msgid Qt's English
// as Qt's code writes it ("&Undo", with its accelerator mark), its msgstr
// the language's. These texts never reach the texts table: Qt reads them
// through a translator of ours (dovra::texts::SetQtLanguage), with the
// accelerator marks Qt needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/Languages.h"
#include "data/TextCatalogues.h"

namespace dovra::texts {

// The folder of these catalogues inside the texts folder.
inline constexpr std::string_view kQtFolder = "qt";

struct QtEntry {
  int line = 0;
  std::string context;  // Qt's context
  std::string source;   // Qt's English
  std::string text;     // UTF-8
};

struct QtCatalogue {
  const Language* language = nullptr;  // not owned: an entry of Languages()
  std::string path;                    // as errors name it
  bool read = false;                   // present and of valid syntax
  std::vector<QtEntry> entries;        // in file order, the header left out
};

struct QtCatalogueCheck {
  // "path:line: message", by catalogue in table order, then by line.
  std::vector<std::string> errors;
  // One for each language with ownQtTexts, in table order.
  std::vector<QtCatalogue> catalogues;

  bool Ok() const { return errors.empty(); }
};

// Reads and checks the Qt catalogues under textsDir ("data/texts" reads
// "data/texts/qt/pt.po" and "data/texts/qt/ro.po"): each on its own, all
// holding the same Qt texts in the same order, and the glossary's words
// (textsDir/glossary.tsv) for a text that is a term once its "&" is gone.
QtCatalogueCheck CheckQtCatalogues(const std::string& textsDir);

// One catalogue from its bytes, checked on its own (without the glossary
// when glossary is nullptr); its faults go to errors as "path:line: ...".
QtCatalogue ReadQtCatalogue(const Language& language, std::string path, std::string_view bytes,
                            const Glossary* glossary, std::vector<std::string>& errors);

// The catalogue of the language (its file stem: "ro") as the build put it
// into the program from texts/qt; empty for a language without one.
std::string_view BuiltInQtCatalogue(std::string_view file);

}  // namespace dovra::texts
