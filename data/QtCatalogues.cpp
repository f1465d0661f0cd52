/*
 * Checks the catalogues that stand in for Qt's own texts and gathers the problems as lines of text
 * with the path and, where known, the line number. ReadQtCatalogue takes one catalogue: it parses
 * it, tests the header, then holds each translation against its English text. CheckQtCatalogues
 * runs that for each language marked ownQtTexts and afterwards compares the catalogues with one
 * another, which needs all of them loaded first. A fault in one catalogue does not stop the others
 * from being checked.
 */
#include "data/QtCatalogues.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "data/PoFile.h"
#include "data/TextLines.h"

namespace dovra::texts {
namespace {

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// The colon is let through behind the first character for nested names such as "A::B".
bool IsContextName(std::string_view context) {
  auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto next = [&](char c) { return start(c) || (c >= '0' && c <= '9') || c == ':'; };
  return !context.empty() && start(context[0]) && std::all_of(context.begin(), context.end(), next);
}

// Qt's accelerator marks: a single "&" ("&&" writes an ampersand).
size_t Mnemonics(std::string_view text) {
  // In "Save && &Quit" the doubled mark is stepped over as a pair and only the one before Q
  // counts, giving 1.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    ++count;
  }
  return count;
}

// "&Open" becomes "Open" and "A && B" becomes "A & B", so a text can be compared with a glossary
// term that carries no marks.
std::string WithoutMnemonics(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') {
      out += '&';
      ++i;
    } else if (text[i] != '&') {
      out += text[i];
    }
  }
  return out;
}

// Qt's arguments "%1" to "%99", sorted.
std::vector<std::string> Arguments(std::string_view text) {
  // At most two digits belong to an argument, so "%10" is one and not "%1" followed by 0. Repeats
  // are kept. Sorting lets a translation reorder them: "%2: %1" yields the same list as "%1: %2",
  // while a lost or doubled one shows.
  std::vector<std::string> found;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%' || text[i + 1] < '1' || text[i + 1] > '9') continue;
    size_t end = i + 2;
    if (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    found.emplace_back(text.substr(i, end - i));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// The file patterns Qt reads out of a filter name: "(*)", "(*.txt)".
std::vector<std::string> Patterns(std::string_view text) {
  std::vector<std::string> found;
  // In "Text (plain) (*.txt)" only "(*.txt)" is taken, since the first pair holds no star.
  for (size_t open = text.find('('); open != std::string_view::npos; open = text.find('(', open + 1)) {
    size_t close = text.find(')', open);
    if (close == std::string_view::npos) break;
    std::string_view inside = text.substr(open, close - open + 1);
    if (inside.find('*') != std::string_view::npos) found.emplace_back(inside);
  }
  return found;
}

bool StartsBlank(std::string_view text) {
  return !text.empty() && (text.front() == ' ' || text.front() == '\n');
}
bool EndsBlank(std::string_view text) {
  return !text.empty() && (text.back() == ' ' || text.back() == '\n');
}

// Works by address: language must be an element of the Languages() table, not a copy of one.
size_t LanguageIndex(const Language& language) {
  return static_cast<size_t>(&language - Languages().data());
}

}  // namespace

// Appends its problems to errors and returns the catalogue in any case. read is set here only when
// the bytes parse, which is how the caller knows whether the entries can be compared.
QtCatalogue ReadQtCatalogue(const Language& language, std::string path, std::string_view bytes,
                            const Glossary* glossary, std::vector<std::string>& errors) {
  QtCatalogue catalogue;
  catalogue.language = &language;
  catalogue.path = std::move(path);
  std::vector<LineFault> faults;
  auto add = [&](int line, std::string message) { faults.push_back({line, std::move(message)}); };
  auto parsed = ParsePo(bytes);
  if (auto* error = std::get_if<PoSyntaxError>(&parsed)) {
    add(error->line, error->message);
  } else {
    catalogue.read = true;
    const PoFile& po = std::get<PoFile>(parsed);
    faults = HeaderFaults(po, language);
    std::map<std::pair<std::string, std::string>, int> seen;
    bool first = true;
    for (const PoEntry& entry : po.entries) {
      // exchange runs first and clears the flag whatever the entry is, so a header is passed over
      // only in first place; further down it fails the context test.
      if (std::exchange(first, false) && entry.IsHeader()) continue;
      if (!entry.context || !IsContextName(*entry.context)) {
        add(entry.line, "msgctxt must be Qt's context, the class whose texts these are (\"QLineEdit\")");
        continue;
      }
      const std::string& context = *entry.context;
      std::string where = context + " " + Quoted(entry.id);
      if (entry.id.empty()) {
        add(entry.line, context + ": an empty msgid; msgid is Qt's English text");
        continue;
      }
      auto [it, fresh] = seen.emplace(std::make_pair(context, entry.id), entry.line);
      if (!fresh) {
        add(entry.line, where + " twice (first at line " + std::to_string(it->second) + ")");
        continue;
      }
      // Stored before the translation is looked at: an entry with a bad or empty translation still
      // counts as present when the catalogues are compared. Duplicates do not get this far, so
      // each pair of context and text is stored once.
      catalogue.entries.push_back({entry.line, context, entry.id, entry.str});
      if (entry.HasFlag("fuzzy")) add(entry.line, where + ": fuzzy; check the translation and remove the flag");
      // Goes no further, as an empty text could also fail several of the comparisons below.
      if (entry.str.empty()) {
        add(entry.line, where + ": empty translation");
        continue;
      }
      const std::string& text = entry.str;
      if (text == entry.id && !HasSameAsEnglishComment(entry)) {
        add(entry.line, where + ": the same as the English; translate it, or say why with a translator comment \"# " +
                            std::string(kSameAsEnglishComment) + ": ...\"");
      }
      if (Mnemonics(text) != Mnemonics(entry.id)) {
        add(entry.line, where + ": " + std::to_string(Mnemonics(entry.id)) +
                            " accelerator mark \"&\" in the English, " + std::to_string(Mnemonics(text)) + " here");
      }
      if (Arguments(text) != Arguments(entry.id)) {
        add(entry.line, where + ": the arguments (%1 ...) differ from the English's");
      }
      if (std::count(text.begin(), text.end(), '\n') != std::count(entry.id.begin(), entry.id.end(), '\n')) {
        add(entry.line, where + ": another number of line breaks than the English");
      }
      if (StartsBlank(text) != StartsBlank(entry.id) || EndsBlank(text) != EndsBlank(entry.id)) {
        add(entry.line, where + ": leading or trailing blanks differ from the English's (Qt joins this text)");
      }
      for (const std::string& pattern : Patterns(entry.id)) {
        if (text.find(pattern) == std::string::npos) {
          add(entry.line, where + ": lost the file pattern " + Quoted(pattern) + ", which Qt reads out of the text");
        }
      }
      for (std::string_view marker : MarkersIn(text))
        add(entry.line, where + ": marker " + Quoted(marker) + " in the text");
      for (const RefusedLetter& refused : language.refused) {
        if (text.find(refused.letter) != std::string::npos) {
          add(entry.line, where + ": " + Quoted(refused.letter) + " in the text; " + std::string(language.name) +
                              " writes " + Quoted(refused.replacement) + ", " + std::string(refused.rule));
        }
      }
      if (glossary != nullptr) {
        // Only a whole text can match a term: "&Cancel" finds "Cancel", a sentence with that word
        // in it does not. The words are indexed in the order of Languages().
        auto term = glossary->terms.find(WithoutMnemonics(entry.id));
        if (term != glossary->terms.end()) {
          const std::string& word = term->second.words[LanguageIndex(language)];
          if (WithoutMnemonics(text) != word) {
            add(entry.line, where + ": " + Quoted(text) + "; the glossary (" + std::string(kGlossaryFile) + " line " +
                                std::to_string(term->second.line) + ") has " + Quoted(word));
          }
        }
      }
    }
  }
  // Header faults were gathered ahead of the entries' own; the sort puts all in line order, and
  // being stable it keeps faults of one line as they were found.
  std::stable_sort(faults.begin(), faults.end(),
                   [](const LineFault& a, const LineFault& b) { return a.line < b.line; });
  for (const LineFault& fault : faults) {
    errors.push_back(catalogue.path + (fault.line > 0 ? ":" + std::to_string(fault.line) : "") + ": " + fault.message);
  }
  return catalogue;
}

QtCatalogueCheck CheckQtCatalogues(const std::string& textsDir) {
  QtCatalogueCheck check;
  std::vector<LineFault> glossaryFaults;
  std::optional<Glossary> glossary;
  if (auto text = ReadWholeFile(textsDir + "/" + std::string(kGlossaryFile))) {
    glossary = ReadGlossary(*text, glossaryFaults);
  }
  // The glossary's own faults are the texts' check's to report.
  const Glossary* terms = glossary && glossaryFaults.empty() ? &*glossary : nullptr;
  // With the present language table this is "pt ro", named in full in the message for a missing
  // catalogue.
  std::string expected;
  for (const Language& language : Languages()) {
    if (language.ownQtTexts) expected += (expected.empty() ? "" : " ") + std::string(language.file);
  }
  for (const Language& language : Languages()) {
    if (!language.ownQtTexts) continue;
    std::string path = textsDir + "/" + std::string(kQtFolder) + "/" + std::string(language.file) + ".po";
    auto bytes = ReadWholeFile(path);
    if (!bytes) {
      check.errors.push_back(path + ": missing; Qt's texts need our catalogue for each of: " + expected);
      QtCatalogue& missing = check.catalogues.emplace_back();
      missing.language = &language;
      missing.path = path;
      continue;
    }
    check.catalogues.push_back(ReadQtCatalogue(language, path, *bytes, terms, check.errors));
  }
  // All hold the texts of the first, in its order.
  const QtCatalogue* reference = nullptr;
  // The first catalogue that could be read is the measure for the rest; the pointer stays good
  // because the list no longer grows.
  for (const QtCatalogue& catalogue : check.catalogues) {
    if (!catalogue.read) continue;
    if (reference == nullptr) {
      reference = &catalogue;
      continue;
    }
    std::map<std::pair<std::string, std::string>, int> own;
    for (const QtEntry& entry : catalogue.entries) own.emplace(std::make_pair(entry.context, entry.source), entry.line);
    std::map<std::pair<std::string, std::string>, int> theirs;
    for (const QtEntry& entry : reference->entries) {
      theirs.emplace(std::make_pair(entry.context, entry.source), entry.line);
      if (!own.count({entry.context, entry.source})) {
        check.errors.push_back(catalogue.path + ": missing " + entry.context + " " + Quoted(entry.source) + " (" +
                               reference->path + " line " + std::to_string(entry.line) + ")");
      }
    }
    // at walks the reference beside this catalogue. With A, B, C in the reference and A, C here, B
    // is passed over as missing and C meets C, so a gap alone is no order fault. A text unknown to
    // the reference leaves at where it is.
    bool inOrder = true;
    size_t at = 0;
    for (const QtEntry& entry : catalogue.entries) {
      if (!theirs.count({entry.context, entry.source})) {
        check.errors.push_back(catalogue.path + ":" + std::to_string(entry.line) + ": " + entry.context + " " +
                               Quoted(entry.source) + " is not in " + reference->path);
        continue;
      }
      while (at < reference->entries.size() &&
             !own.count({reference->entries[at].context, reference->entries[at].source})) {
        ++at;
      }
      if (inOrder && at < reference->entries.size() &&
          (reference->entries[at].context != entry.context || reference->entries[at].source != entry.source)) {
        check.errors.push_back(catalogue.path + ":" + std::to_string(entry.line) + ": " + entry.context + " " +
                               Quoted(entry.source) + " out of order; keep the order of " + reference->path);
        // One misplaced text can shift those after it, so only the first is reported.
        inOrder = false;
      }
      ++at;
    }
  }
  return check;
}

}  // namespace dovra::texts
