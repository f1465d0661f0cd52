/*
 * Checks the catalogue of each language and the glossary, and makes table rows of them when no
 * fault is found. CheckCatalogues reads and parses the files; a FileCheck for each catalogue runs
 * Header and Entries, and the Keyed list from Entries then feeds AgainstEnglish, AgainstGlossary
 * and SameAsEnglish. Faults gather by file and are sorted by line before they become messages.
 * Keyed points into the parsed catalogues, so these must stay in place while the checks run.
 * MergeCatalogue stands apart and rebuilds a translation in the order of the English file.
 */
#include "data/TextCatalogues.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "data/TextLines.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {
namespace {

// Markers a finished text never carries.
constexpr std::string_view kMarkers[] = {"TODO", "FIXME", "xxx", "[EN]", "???"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsNameChar(char c) {
  return IsNameStart(c) || IsDigit(c);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Blanks as the code that joins texts sees them.
size_t LeadingBlank(std::string_view text) {
  // The two no-break blanks take more than one byte in UTF-8, so the result is the byte length of
  // the one blank found, not a count of blanks. The callers here only ask whether it is above 0.
  for (std::string_view blank : {" ", "\t", "\n", "\u00A0", "\u202F"}) {
    if (text.substr(0, blank.size()) == blank) return blank.size();
  }
  return 0;
}
size_t TrailingBlank(std::string_view text) {
  for (std::string_view blank : {" ", "\t", "\n", "\u00A0", "\u202F"}) {
    if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank) return blank.size();
  }
  return 0;
}

size_t CountOf(std::string_view text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

using Error = LineFault;

// Empty fields are kept, so that a field's index stays its column: "a\t\tb" gives "a", "" and "b",
// and an empty line gives one empty field. The views point into line and last no longer than its
// bytes.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The entries of one catalogue with a valid key, by key, in file order.
struct Keyed {
  // The entries are not owned: they belong to the catalogue's PoFile.
  std::vector<std::pair<TextKey, const PoEntry*>> entries;
  std::unordered_map<std::string, size_t> byContext;  // context → index
};

// The checks of one catalogue. It holds references to the catalogue and to the caller's fault
// list, so both must outlive it and keep their place in memory. Entries must run before the checks
// that take a Keyed.
class FileCheck {
 public:
  FileCheck(const Catalogue& catalogue, std::vector<Error>& errors) : catalogue_(catalogue), errors_(errors) {}

  void Header() {
    for (LineFault& fault : HeaderFaults(catalogue_.po, *catalogue_.language)) errors_.push_back(std::move(fault));
  }

  // Every entry on its own; returns the entries with a valid key.
  Keyed Entries() {
    Keyed keyed;
    std::unordered_map<std::string, int> firstLine;
    bool first = true;
    for (const PoEntry& entry : catalogue_.po.entries) {
      // Only the first entry can pass as the header. One like it further down goes through the
      // checks of a text.
      if (first && entry.IsHeader()) {
        first = false;
        continue;
      }
      first = false;
      if (!entry.context) {
        Add(entry.line, "an entry without msgctxt; every text needs its key form|component|tag");
        continue;
      }
      auto key = ParseTextKey(*entry.context);
      if (!key) {
        Add(entry.line, "context " + Quoted(*entry.context) +
                            " is not form|component|tag (a form of four digits or two digits and \"xx\", "
                            "the component's name, the tag in decimal)");
        continue;
      }
      std::string context = key->Context();
      // The first entry of a key wins. A later one is reported and left out of keyed, so the
      // comparisons with the English see each key once.
      auto [it, fresh] = firstLine.emplace(context, entry.line);
      if (!fresh) {
        Add(entry.line, "duplicate key " + context + " (first at line " + std::to_string(it->second) + ")");
        continue;
      }
      // An entry goes into keyed whatever faults are found in its text. Were an empty or fuzzy one
      // left out, AgainstEnglish would report its key as missing too.
      Entry(*key, entry);
      // The index is taken before the entry is appended; in the other order it would point one too
      // far.
      keyed.byContext.emplace(context, keyed.entries.size());
      keyed.entries.emplace_back(*key, &entry);
    }
    TagZeroFirst(keyed);
    return keyed;
  }

  // The entries against en.po's.
  void AgainstEnglish(const Keyed& own, const Keyed& english, const Catalogue& source) {
    // en.po is compared with itself as well. Its keys and order then agree by nature, and this
    // flag keeps its texts from being reported as the same as the English.
    bool isSource = catalogue_.language == source.language;
    std::string sourceName = std::string(source.language->file) + ".po";
    // Keys en.po lacks.
    for (const auto& [key, entry] : own.entries) {
      if (!english.byContext.count(key.Context())) {
        Add(entry->line, "key " + key.Context() + " is not in " + sourceName);
      }
    }
    // Keys missing here, named at the place they belong.
    for (size_t i = 0; i < english.entries.size(); ++i) {
      const auto& [key, entry] = english.entries[i];
      if (own.byContext.count(key.Context())) continue;
      // A missing key has no line of its own, so it is reported at the next English key that this
      // file does hold. If the English has A, B, C, D and this file A and D, both B and C are
      // reported at D's line; without such a follower the last line serves.
      int line = LastLine();
      for (size_t j = i + 1; j < english.entries.size(); ++j) {
        auto next = own.byContext.find(english.entries[j].first.Context());
        if (next != own.byContext.end()) {
          line = own.entries[next->second].second->line;
          break;
        }
      }
      Add(line, "missing key " + key.Context() + " (" + sourceName + " line " + std::to_string(entry->line) + ")");
    }
    // The order of the keys both hold.
    std::vector<const std::pair<TextKey, const PoEntry*>*> common;
    for (const auto& pair : english.entries) {
      if (own.byContext.count(pair.first.Context())) common.push_back(&pair);
    }
    // common holds the shared keys in the English order, and at is the one expected next. With A,
    // B, C expected and A, C, B here, A passes and C is reported because B belongs in its place.
    // The walk stops there, since one moved key would put those behind it out of step too.
    size_t at = 0;
    for (const auto& [key, entry] : own.entries) {
      if (!english.byContext.count(key.Context())) continue;
      if (at < common.size() && common[at]->first == key) {
        ++at;
        continue;
      }
      // at is still inside common: both sides hold the same shared keys once each, so while an own
      // key is left over, an expected one is too.
      Add(entry->line, "key " + key.Context() + " out of order: " + sourceName + " has " + common[at]->first.Context() +
                           " here; keep the order of " + sourceName);
      break;
    }
    // Each text against its English.
    for (const auto& [key, entry] : own.entries) {
      auto found = english.byContext.find(key.Context());
      if (found == english.byContext.end()) continue;
      const PoEntry& en = *english.entries[found->second].second;
      // A text made for another English cannot be measured against this one, so its bars and
      // blanks are not compared.
      if (entry->id != en.id) {
        Add(entry->line, "msgid of " + key.Context() + " differs from " + sourceName + "'s (line " +
                             std::to_string(en.line) + "); msgid is always the English text");
        continue;
      }
      // An empty text has its fault from Entry already, and the source has no translation to
      // compare.
      if (isSource || entry->str.empty()) continue;
      Structure(key, *entry, en.id);
    }
  }

  // A text whose English is a glossary term uses the term's word.
  void AgainstGlossary(const Keyed& own, const Glossary& glossary, size_t language) {
    for (const auto& [key, entry] : own.entries) {
      auto term = glossary.terms.find(entry->id);
      // The whole msgid must be the term, in the same case; a term inside a longer text is not
      // looked for. Empty and fuzzy texts already carry a fault.
      if (term == glossary.terms.end() || entry->str.empty() || entry->HasFlag("fuzzy")) continue;
      // words follows the order of Languages(), so language must be this catalogue's index there.
      // ReadGlossary keeps only terms with a word for each language, which keeps the index in
      // range.
      const std::string& word = term->second.words[language];
      if (entry->str != word) {
        Add(entry->line, key.Context() + ": " + Quoted(entry->str) + " for " + Quoted(entry->id) + "; the glossary (" +
                             std::string(kGlossaryFile) + " line " + std::to_string(term->second.line) + ") has " +
                             Quoted(word));
      }
    }
  }

  // These are notes for the caller rather than faults: texts equal to their English whose
  // translator comment accounts for it. Structure reports the ones without that comment.
  std::vector<std::string> SameAsEnglish(const Keyed& own) const {
    std::vector<std::string> same;
    for (const auto& [key, entry] : own.entries) {
      if (!entry->str.empty() && entry->str == entry->id && HasSameAsEnglishComment(*entry)) {
        same.push_back(catalogue_.path + ":" + std::to_string(entry->line) + ": " + key.Context() + ": " + entry->str);
      }
    }
    return same;
  }

 private:
  void Add(int line, std::string message) { errors_.push_back({line, std::move(message)}); }

  int LastLine() const {
    int last = 1;
    for (const PoEntry& entry : catalogue_.po.entries) last = std::max(last, entry.strLine);
    return last;
  }

  void Entry(const TextKey& key, const PoEntry& entry) {
    std::string context = key.Context();
    int line = entry.line;
    bool isSource = catalogue_.language == &SourceLanguage();
    // Bytes equal characters here, because ParseTextKey lets only ASCII letters, digits and
    // underscores into a component's name.
    if (key.component.size() > kCodeColumnWidth) {
      Add(line, context + ": the component's name is longer than the column's " + std::to_string(kCodeColumnWidth) +
                    " characters");
    }
    if (key.IsFamily() && key.tag != "0" && key.tag != "1") {
      Add(line, context +
                    ": a family key serves only the captions (tag 0) and hints (tag 1) of whole forms; "
                    "store tag " +
                    key.tag + " under the exact form");
    }
    // A six-digit tag begins with its form: "100083" fits form 1000 and is a fault under 1001.
    // Tags of other lengths say nothing about the form.
    if (key.tag.size() == 6 && !key.IsFamily() && key.tag.substr(0, 4) != key.form) {
      Add(line,
          context + ": message tag " + key.tag + " belongs to form " + key.tag.substr(0, 4) + ", not " + key.form);
    }
    if (entry.HasFlag("fuzzy")) Add(line, context + ": fuzzy; check the translation and remove the flag");
    if (entry.str.empty()) {
      Add(line, context + ": empty translation");
      // The remaining checks look at the text itself and have nothing to work on.
      return;
    }
    if (isSource && entry.str != entry.id) Add(line, context + ": msgstr differs from msgid; in en.po they are one");
    if (entry.str.find('&') != std::string::npos) {
      Add(line, context + ": \"&\" in the text; texts carry no accelerator marks (every \"&\" is removed at load)");
    }
    // The length is measured as the table stores it, in UTF-16 units with a CR added to each LF:
    // "a\nb" counts as 4. A letter outside the Basic Multilingual Plane counts as 2.
    size_t length = TableText(entry.str).size();
    if (length > kTextColumnWidth) {
      Add(line, context + ": " + std::to_string(length) + " characters in the table; the column holds " +
                    std::to_string(kTextColumnWidth));
    }
    for (std::string_view marker : MarkersIn(entry.str)) {
      Add(line, context + ": marker " + Quoted(marker) + " in the text");
    }
    // Each refused letter gives one fault for an entry, however often it occurs in the text.
    for (const RefusedLetter& refused : catalogue_.language->refused) {
      if (entry.str.find(refused.letter) != std::string::npos) {
        Add(line, context + ": " + Quoted(refused.letter) + " in the text; " + std::string(catalogue_.language->name) +
                      " writes " + Quoted(refused.replacement) + ", " + std::string(refused.rule));
      }
    }
    if (key.tag == "99" && CountOf(entry.str, ';') != 1) {
      Add(line, context + ": a tag-99 text holds the texts for true and false separated by exactly one \";\"");
    }
  }

  // A text keeps the shape the code joins: its "|" parts and its blanks.
  void Structure(const TextKey& key, const PoEntry& entry, const std::string& english) {
    // AgainstEnglish calls this only for a text that is not empty and whose msgid equals the
    // English, so english is what the text translates.
    std::string context = key.Context();
    int line = entry.line;
    size_t bars = CountOf(entry.str, '|');
    size_t englishBars = CountOf(english, '|');
    if (bars != englishBars) {
      Add(line, context + ": " + std::to_string(englishBars) + " \"|\" in the English, " + std::to_string(bars) +
                    " here (a hint's short and long parts)");
    }
    // Only the presence of a blank at the edge is compared, not its kind or number: a no-break
    // blank answers for an ordinary one.
    if ((LeadingBlank(entry.str) > 0) != (LeadingBlank(english) > 0)) {
      Add(line, context + (LeadingBlank(english) ? ": lost the English's leading blank"
                                                 : ": a leading blank that the English lacks"));
    }
    if ((TrailingBlank(entry.str) > 0) != (TrailingBlank(english) > 0)) {
      Add(line, context + (TrailingBlank(english) ? ": lost the English's trailing blank"
                                                  : ": a trailing blank that the English lacks"));
    }
    if (entry.str == english && !entry.HasFlag("fuzzy") && !HasSameAsEnglishComment(entry)) {
      Add(line, context + ": the same as the English; translate it, or say why with a translator comment \"# " +
                    std::string(kSameAsEnglishComment) + ": ...\"");
    }
  }

  // The first row of a form and component is its caption.
  void TagZeroFirst(const Keyed& keyed) {
    std::map<std::pair<std::string, std::string>, int> firstOther;
    for (const auto& [key, entry] : keyed.entries) {
      auto group = std::make_pair(key.form, key.component);
      if (key.tag != "0") {
        firstOther.emplace(group, entry->line);
        continue;
      }
      auto other = firstOther.find(group);
      if (other != firstOther.end()) {
        Add(entry->line, key.Context() + ": tag 0 must come before the component's other tags (line " +
                             std::to_string(other->second) + ")");
      }
    }
  }

  const Catalogue& catalogue_;
  std::vector<Error>& errors_;
};

std::string ExpectedFiles() {
  std::string list;
  for (const Language& language : Languages()) list += (list.empty() ? "" : " ") + std::string(language.file);
  return list;
}

// A marker stands as a word of its own: "TODO" marks a text, Spanish "todos"
// does not. Any byte of a multi-byte UTF-8 letter counts as a letter.
bool ContainsMarker(std::string_view text, std::string_view marker) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  };
  // After a hit inside a word the search goes on one byte further, so a later hit that stands
  // alone is still found.
  for (auto it = text.begin();; ++it) {
    it =
        std::search(it, text.end(), marker.begin(), marker.end(), [&](char a, char b) { return lower(a) == lower(b); });
    if (it == text.end()) return false;
    auto end = it + static_cast<std::ptrdiff_t>(marker.size());
    bool wordBefore = letter(marker.front()) && it != text.begin() && letter(*(it - 1));
    bool wordAfter = letter(marker.back()) && end != text.end() && letter(*end);
    if (!wordBefore && !wordAfter) return true;
  }
}

}  // namespace

bool HasSameAsEnglishComment(const PoEntry& entry) {
  for (const std::string& comment : entry.translatorComments) {
    // Only the start of the comment is compared; whether a reason follows is not checked.
    if (comment.substr(0, kSameAsEnglishComment.size()) == kSameAsEnglishComment) return true;
  }
  return false;
}

// Each marker is listed once at most, in the order of kMarkers. The views point to those
// constants, so they may outlive text.
std::vector<std::string_view> MarkersIn(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::string_view marker : kMarkers) {
    if (ContainsMarker(text, marker)) found.push_back(marker);
  }
  return found;
}

std::optional<TextKey> ParseTextKey(std::string_view context) {
  size_t first = context.find('|');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = context.find('|', first + 1);
  // Exactly two bars are accepted. A third is refused rather than taken into the tag.
  if (second == std::string_view::npos || context.find('|', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  TextKey key{std::string(context.substr(0, first)), std::string(context.substr(first + 1, second - first - 1)),
              std::string(context.substr(second + 1))};
  const std::string& form = key.form;
  // The size is tested before the digits are indexed. "1000" and "10xx" pass, "1xxx" and "10XX" do
  // not.
  bool formOk = form.size() == 4 && IsDigit(form[0]) && IsDigit(form[1]) &&
                ((IsDigit(form[2]) && IsDigit(form[3])) || form.substr(2) == "xx");
  bool nameOk = !key.component.empty() && IsNameStart(key.component[0]) &&
                std::all_of(key.component.begin(), key.component.end(), IsNameChar);
  // The service reads the tag as a 32-bit number, so nine digits at most
  // (the settings' reset message is 2000501). Leading zeros only where a
  // message tag carries a form that has them ("000101" is message 01 of
  // form 0001).
  bool tagOk =
      AllDigits(key.tag) && key.tag.size() <= 9 && (key.tag == "0" || key.tag[0] != '0' || key.tag.size() == 6);
  if (!formOk || !nameOk || !tagOk) return std::nullopt;
  return key;
}

Glossary ReadGlossary(std::string_view text, std::vector<LineFault>& errors) {
  Glossary glossary;
  // Filled from the header line, so the columns may stand in any order, and columns that name no
  // language are ignored.
  std::vector<size_t> column(kLanguageCount, 0);  // field of each language
  bool header = true;
  ForEachLine(text, [&](int number, std::string_view line) {
    if (line.empty()) return true;
    // The converted text is not used; only its success counts. A line that fails is skipped before
    // it can serve as the header or a term.
    if (!platform::Utf8ToUtf16Strict(line)) {
      errors.push_back({number, "invalid UTF-8"});
      return true;
    }
    std::vector<std::string_view> fields = SplitTabs(line);
    if (header) {
      header = false;
      for (size_t l = 0; l < kLanguageCount; ++l) {
        auto it = std::find(fields.begin(), fields.end(), Languages()[l].file);
        if (it == fields.end()) {
          errors.push_back({number, "the header names no column \"" + std::string(Languages()[l].file) + "\""});
          return false;
        }
        column[l] = static_cast<size_t>(it - fields.begin());
      }
      return true;
    }
    Glossary::Term term;
    term.line = number;
    for (size_t l = 0; l < kLanguageCount; ++l) {
      // A line may have fewer fields than the header. One lacking word drops the whole term,
      // because AgainstGlossary indexes words without a check of its own.
      if (column[l] >= fields.size() || fields[column[l]].empty()) {
        errors.push_back({number, "no word for " + std::string(Languages()[l].file)});
        term.words.clear();
        break;
      }
      term.words.emplace_back(fields[column[l]]);
    }
    if (term.words.empty()) return true;
    // The distance between the two addresses is the source language's index, which is also its
    // place in words.
    std::string english = term.words[static_cast<size_t>(&SourceLanguage() - Languages().data())];
    // On a repeated term the first line's words stay in force, and the fault names that line.
    auto [it, fresh] = glossary.terms.emplace(english, term);
    if (!fresh) {
      errors.push_back(
          {number, "the term \"" + english + "\" twice (first at line " + std::to_string(it->second.line) + ")"});
    }
    return true;
  });
  return glossary;
}

std::vector<LineFault> HeaderFaults(const PoFile& po, const Language& language) {
  std::vector<LineFault> faults;
  const PoEntry* header = po.Header();
  if (!header) {
    faults.push_back({1, "no header entry (msgid \"\" without msgctxt) at the top"});
    // Without a header the field checks would only repeat the same fault.
    return faults;
  }
  std::string_view file = language.file;
  auto field = po.HeaderField("Language");
  if (!field || *field != file) {
    faults.push_back({header->line, "header: Language must be \"" + std::string(file) +
                                        "\", the file's language, not " + Quoted(field.value_or(""))});
  }
  auto type = po.HeaderField("Content-Type");
  if (!type || type->find("charset=UTF-8") == std::string::npos) {
    faults.push_back(
        {header->line, "header: the charset must be UTF-8 (Content-Type: text/plain; charset=UTF-8), not " +
                           Quoted(type.value_or(""))});
  }
  if (!po.HeaderField("Plural-Forms")) faults.push_back({header->line, "header: Plural-Forms is missing"});
  return faults;
}

// The input is expected to have LF alone as its line break; each LF gains a CR in front, so "a\nb"
// becomes four units. Both the length check and the rows use this form, so what is measured is
// what is stored.
std::u16string TableText(std::string_view text) {
  std::u16string wide = platform::Utf8ToUtf16(text);
  std::u16string out;
  out.reserve(wide.size());
  for (char16_t c : wide) {
    if (c == u'\n') out += u'\r';
    out += c;
  }
  return out;
}

CatalogueCheck CheckCatalogues(const std::string& dir) {
  return CheckCatalogues(dir, dir);
}

// dir is where the files are read, shown is the folder that messages and catalogue paths name in
// its place.
CatalogueCheck CheckCatalogues(const std::string& dir, const std::string& shown) {
  CatalogueCheck check;
  std::vector<std::vector<Error>> errors(kLanguageCount);
  for (const Language& language : Languages()) {
    // The place is taken before the file is read, so a missing file leaves no gap: index i means
    // the same language in check.catalogues, errors, keyed and Languages().
    Catalogue& catalogue = check.catalogues.emplace_back();
    catalogue.language = &language;
    catalogue.path = shown + "/" + std::string(language.file) + ".po";
    auto bytes = ReadWholeFile(dir + "/" + std::string(language.file) + ".po");
    std::vector<Error>& own = errors[check.catalogues.size() - 1];
    if (!bytes) {
      // Reported without a line: the file itself is what is missing.
      own.push_back({0, "missing; every language needs its catalogue: " + ExpectedFiles()});
      continue;
    }
    auto parsed = ParsePo(*bytes);
    if (auto* error = std::get_if<PoSyntaxError>(&parsed)) {
      own.push_back({error->line, error->message});
      continue;
    }
    catalogue.po = std::move(std::get<PoFile>(parsed));
    // Set only after a successful parse; the passes below skip a catalogue where it is still
    // false.
    catalogue.read = true;
  }

  std::vector<Error> glossaryErrors;
  std::string glossaryPath = shown + "/" + std::string(kGlossaryFile);
  // If the file is missing the terms stay empty and no text is held against them, but the fault
  // recorded below still stops the rows.
  Glossary glossary;
  if (auto text = ReadWholeFile(dir + "/" + std::string(kGlossaryFile))) {
    glossary = ReadGlossary(*text, glossaryErrors);
  } else {
    glossaryErrors.push_back({0, "missing; it gives each recurring term its word in every language"});
  }

  std::vector<Keyed> keyed(kLanguageCount);
  // Built only now that the catalogues and fault lists have their full number: each FileCheck
  // refers to elements of those vectors, and growing one could move them.
  std::vector<FileCheck> files;
  for (size_t i = 0; i < kLanguageCount; ++i) files.emplace_back(check.catalogues[i], errors[i]);
  // This pass must finish for all catalogues before the next begins, since the next needs the
  // English keys, wherever that language stands in the table.
  for (size_t i = 0; i < kLanguageCount; ++i) {
    if (!check.catalogues[i].read) continue;
    files[i].Header();
    keyed[i] = files[i].Entries();
  }
  size_t source = static_cast<size_t>(&SourceLanguage() - Languages().data());
  // Without a readable English catalogue the comparisons and the glossary check are left out.
  if (check.catalogues[source].read) {
    for (size_t i = 0; i < kLanguageCount; ++i) {
      if (!check.catalogues[i].read) continue;
      files[i].AgainstEnglish(keyed[i], keyed[source], check.catalogues[source]);
      files[i].AgainstGlossary(keyed[i], glossary, i);
      if (i != source) {
        auto same = files[i].SameAsEnglish(keyed[i]);
        check.sameAsEnglish.insert(check.sameAsEnglish.end(), same.begin(), same.end());
      }
    }
  }

  for (size_t i = 0; i < kLanguageCount; ++i) {
    std::stable_sort(errors[i].begin(), errors[i].end(),
                     [](const Error& a, const Error& b) { return a.line < b.line; });
    for (const Error& error : errors[i]) {
      std::string where = check.catalogues[i].path;
      if (error.line > 0) where += ":" + std::to_string(error.line);
      check.errors.push_back(where + ": " + error.message);
    }
  }
  for (const Error& error : glossaryErrors) {
    check.errors.push_back(glossaryPath + (error.line > 0 ? ":" + std::to_string(error.line) : "") + ": " +
                           error.message);
  }
  // One fault in any catalogue or in the glossary leaves rows empty for every language.
  if (!check.Ok()) return check;

  for (size_t i = 0; i < kLanguageCount; ++i) {
    for (const auto& [key, entry] : keyed[i].entries) {
      check.rows.push_back({std::string(check.catalogues[i].language->code), key.form, key.component, key.tag,
                            TableText(entry->str), entry->line});
    }
  }
  return check;
}

// The result takes its order, msgids, extracted comments and references from the English, and its
// texts, flags and translator comments from the translation. Entries whose context the English
// lacks are dropped and counted as removed.
MergeResult MergeCatalogue(const PoFile& english, const PoFile& translation) {
  MergeResult result;
  // Points into translation; of entries with the same context the first is used.
  std::unordered_map<std::string, const PoEntry*> existing;
  for (const PoEntry& entry : translation.entries) {
    if (entry.context) existing.emplace(*entry.context, &entry);
  }
  // The translation's own header is preferred, as HeaderFaults wants the file's own language in
  // it.
  if (const PoEntry* header = translation.Header()) {
    result.po.entries.push_back(*header);
  } else if (const PoEntry* header = english.Header()) {
    result.po.entries.push_back(*header);
  }
  size_t kept = 0;
  for (const PoEntry& en : english.entries) {
    // This passes over the English header too, which has no msgctxt and was dealt with above.
    if (!en.context) continue;
    PoEntry entry;
    entry.context = en.context;
    entry.id = en.id;
    entry.extractedComments = en.extractedComments;
    entry.references = en.references;
    auto found = existing.find(*en.context);
    if (found == existing.end()) {
      // The English stands in for the translation. The fuzzy flag makes Entry report it until
      // someone has translated it and removed the flag.
      entry.str = en.id;
      entry.flags = {"fuzzy"};
      ++result.added;
    } else {
      const PoEntry& old = *found->second;
      ++kept;
      entry.translatorComments = old.translatorComments;
      entry.str = old.str;
      entry.flags = old.flags;
      entry.previous = old.previous;
      // The old translation stays as a starting point but turns fuzzy, and its former msgid
      // replaces what previous held: if "Save" became "Save file", previous holds msgid "Save".
      if (old.id != en.id) {
        if (!entry.HasFlag("fuzzy")) entry.flags.push_back("fuzzy");
        entry.previous = {"msgid \"" + EscapePoString(old.id) + "\""};
        ++result.changed;
      }
    }
    result.po.entries.push_back(std::move(entry));
  }
  // existing has each context once, and kept counts the English entries found in it: with 10
  // existing and 8 kept, 2 were removed. The count relies on each English context standing once.
  result.removed = static_cast<int>(existing.size() - kept);
  return result;
}

}  // namespace dovra::texts
