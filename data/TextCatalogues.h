// The interface texts: one catalogue a language under one folder
// ("<dir>/fr.po" ... "<dir>/ro.po"), held to what the texts table and its
// look-ups need, and turned into the rows of hv_syst_multi.
//
// An entry's msgctxt is its key "form|component|tag": a form of four digits
// or a family key of two digits and "xx" (12xx serves forms 1200 to 1299,
// only for whole-form translation, so only tags 0 and 1); the component's
// name; the tag in decimal. A six-digit tag is a message of its form and
// begins with the form's four digits. msgid is the English text, msgstr the
// language's (in en.po the same). A "\n" in a text becomes CR LF in the
// table. The first row of a key in stored order wins and tagless look-ups
// take the first row of a form and component, so entries keep the file
// order of en.po and a component's tag 0 comes before its other tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/Languages.h"
#include "data/PoFile.h"

namespace dovra::texts {

// Column widths of hv_syst_multi, in UTF-16 code units.
inline constexpr size_t kTextColumnWidth = 1000;
inline constexpr size_t kCodeColumnWidth = 50;

// The glossary beside the catalogues: a header line naming the columns (the
// eleven catalogue stems, then "note"), then one recurring term a line, its
// English first. A text whose English is a term exactly takes the term's
// word in every language.
inline constexpr std::string_view kGlossaryFile = "glossary.tsv";

// The translator comment that marks a text meant to equal the English (a
// name, a code, "Ok"): "# same as the English: <why>".
inline constexpr std::string_view kSameAsEnglishComment = "same as the English";

struct TextKey {
  std::string form;       // "1000" or "12xx"
  std::string component;  // "lb_msg1"
  std::string tag;        // "100058"

  bool IsFamily() const { return form.size() == 4 && form.substr(2) == "xx"; }
  std::string Context() const { return form + "|" + component + "|" + tag; }
  bool operator==(const TextKey&) const = default;
};

// The key of a context, nullopt when it is not form|component|tag.
std::optional<TextKey> ParseTextKey(std::string_view context);

// One row of hv_syst_multi.
struct TextRow {
  std::string lang;  // "CZ"
  std::string form;
  std::string code;
  std::string tag;
  std::u16string text;  // line breaks as CR LF
  int line = 0;         // the entry's line in its catalogue
};

// A catalogue as read from its folder.
struct Catalogue {
  const Language* language = nullptr;  // not owned: an entry of Languages()
  std::string path;                    // as errors name it: "<dir>/fr.po"
  bool read = false;                   // present and of valid syntax
  PoFile po;
};

struct CatalogueCheck {
  // "path:line: message", by catalogue in table order, then by line. Rows
  // are made only when there is none.
  std::vector<std::string> errors;
  // Texts of the ten translations equal to the English on purpose, each
  // carrying its translator comment: "path:line: key: text".
  std::vector<std::string> sameAsEnglish;
  // The catalogues in table order, the missing and unreadable ones included.
  std::vector<Catalogue> catalogues;
  // The table's rows: catalogue after catalogue in table order, each in file
  // order, headers left out.
  std::vector<TextRow> rows;

  bool Ok() const { return errors.empty(); }
};

// A fault of a text source at a line (0: the file as a whole).
struct LineFault {
  int line = 0;
  std::string message;
};

// The glossary: for each English term, its line and its word in every
// language.
struct Glossary {
  struct Term {
    int line = 0;
    std::vector<std::string> words;  // by catalogue, in table order
  };
  std::unordered_map<std::string, Term> terms;
};
// Reads the glossary's text; its faults go to faults with their lines.
Glossary ReadGlossary(std::string_view text, std::vector<LineFault>& faults);

// The faults of a catalogue's header: a Language other than the file's, a
// charset other than UTF-8, no Plural-Forms.
std::vector<LineFault> HeaderFaults(const PoFile& po, const Language& language);

// The markers a finished text never carries ("TODO", "[EN]" ...) that the
// text holds as words of their own.
std::vector<std::string_view> MarkersIn(std::string_view text);
// The entry carries the translator comment of kSameAsEnglishComment.
bool HasSameAsEnglishComment(const PoEntry& entry);

// Reads and checks the eleven catalogues of dir and its glossary. dir is written into the
// messages as given ("data/texts" gives "data/texts/fr.po:120: ...").
CatalogueCheck CheckCatalogues(const std::string& dir);
// The same, naming the files of dir as those of shown (a build's sources
// by their place in the tree).
CatalogueCheck CheckCatalogues(const std::string& dir, const std::string& shown);

// en.po's keys in its order carried into another language's catalogue: an
// entry whose English is unchanged keeps its text and translator comments;
// a changed English keeps the old text, flagged fuzzy, with the old msgid as
// "#|"; a new key arrives flagged fuzzy with the English as its text; keys
// en.po no longer has are dropped. Extracted comments come from en.po. The
// fuzzy flags make the check fail until a translator has been through them.
struct MergeResult {
  PoFile po;
  int added = 0;
  int changed = 0;
  int removed = 0;
};
MergeResult MergeCatalogue(const PoFile& english, const PoFile& translation);

// A text of a catalogue as the table stores it: "\n" becomes CR LF.
std::u16string TableText(std::string_view text);

}  // namespace dovra::texts
