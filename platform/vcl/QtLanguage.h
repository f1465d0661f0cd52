// Qt's own texts in the interface language: the context menus of edits and
// memos, the file and folder dialogs, the standard buttons. Qt's catalogues
// come from its translations folder (Debian's qt6-translations-l10n); for a
// language they lack or cover only in part, the caller gives texts of its
// own, which answer before Qt's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::vcl {

// One of Qt's texts in a language: Qt's context ("QLineEdit") and English
// source ("&Undo"), as Qt's code writes them, and the language's text.
struct QtText {
  std::string context;  // UTF-8
  std::string source;   // UTF-8
  std::u16string text;
};

// Puts Qt's texts in the language whose catalogues end in qtName ("de",
// "pt_PT"): installs qtbase_<qtName>.qm, else the older qt_<qtName>.qm, from
// Qt's translations folder, and over it own, which is asked first. The
// previous language's catalogues go; an empty qtName or "en" with no own
// texts leaves Qt's English. False when neither a catalogue of Qt's nor own
// texts were found for the language (Qt's English then stays).
bool SetQtLanguage(std::string_view qtName, std::vector<QtText> own = {});

// The Qt catalogue files that the last SetQtLanguage installed, as paths.
std::vector<std::string> InstalledQtCatalogues();

}  // namespace platform::vcl
