/*
 * Turns the PO help catalogues, one a language, into rows for the help tables, and makes no row as
 * long as any catalogue has a fault. ReadHelpCatalogues parses each file, CheckEntries judges its
 * entries singly and passes on those with a valid key, then CheckComplete tests the English set
 * and CheckAgainstEnglish holds the translations against it. Faults gather per catalogue and
 * become sorted messages. The row building relies on these checks having passed, so it tests
 * nothing again. ReleaseNotesText stands apart and takes the notes from one catalogue's bytes
 * without the checks.
 */
#include "data/HelpCatalogues.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <variant>

#include "data/PoFile.h"
#include "data/TextCatalogues.h"
#include "data/TextLines.h"
#include "platform/rtl/Encoding.h"

namespace dovra::texts {
namespace {

// The message for an unknown topic in CheckEntries spells these numbers out by hand, so a change
// here needs the same change there.
constexpr std::array<int, 16> kTopics = {0, 1, 2, 3, 4, 5, 6, 7, 17, 30, 69, 77, 80, 81, 82, 83};

constexpr std::string_view kHistory = "history";
constexpr std::string_view kNotes = "notes";
constexpr std::string_view kContract = "contract";

enum class Kind { TopicHeader, TopicText, Key, History, Notes, Contract };

// The number stays 0 for the history, the notes and the agreement, whose keys carry none.
struct HelpKey {
  Kind kind = Kind::History;
  int number = 0;  // the topic's or the key row's
};

// Six digits at most keep std::stoi from throwing on a number too large for an int. A leading zero
// is refused, so "key|07" cannot stand beside "key|7" as a second spelling of the same row; "0"
// itself passes.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         (text == "0" || text[0] != '0');
}

// Judges only the form of a key: "topic|17|text" gives TopicText and 17, "topic|17|text|x" gives
// nullopt because everything after the second bar must match. Whether 17 is a topic at all is left
// to CheckEntries.
std::optional<HelpKey> ParseHelpKey(std::string_view context) {
  if (context == kHistory) return HelpKey{Kind::History};
  if (context == kNotes) return HelpKey{Kind::Notes};
  if (context == kContract) return HelpKey{Kind::Contract};
  if (context.starts_with("key|")) {
    const std::string_view n = context.substr(4);
    if (!AllDigits(n)) return std::nullopt;
    return HelpKey{Kind::Key, std::stoi(std::string(n))};
  }
  if (context.starts_with("topic|")) {
    const std::string_view rest = context.substr(6);
    const size_t bar = rest.find('|');
    if (bar == std::string_view::npos || !AllDigits(rest.substr(0, bar))) return std::nullopt;
    const std::string_view part = rest.substr(bar + 1);
    const int number = std::stoi(std::string(rest.substr(0, bar)));
    if (part == "header") return HelpKey{Kind::TopicHeader, number};
    if (part == "text") return HelpKey{Kind::TopicText, number};
  }
  return std::nullopt;
}

bool IsTopic(int number) {
  return std::find(kTopics.begin(), kTopics.end(), number) != kTopics.end();
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Strips blanks and tabs only; a line break at either end stays.
std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// A key row's four parts, trimmed; empty when it has another number of parts.
std::vector<std::string> KeyParts(std::string_view text) {
  // An empty part counts as a part: "F8|| |Help" gives "F8", "", "" and "Help". An empty vector
  // can therefore stand for a wrong count, since a good row has four elements even when some are
  // blank.
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    parts.push_back(Trimmed(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (parts.size() != 4) parts.clear();
  return parts;
}

std::string ExpectedFiles() {
  std::string list;
  for (const Language& language : Languages()) list += (list.empty() ? "" : " ") + std::string(language.file);
  return list;
}

// The pointer leads into the entries of a PoFile, which must stay in place and unchanged for as
// long as the Keyed is used.
struct Keyed {
  const PoEntry* entry;
  HelpKey key;
};

// One catalogue's entries, each on its own; returns those with a valid key.
std::vector<Keyed> CheckEntries(const PoFile& po, const Language& language, std::vector<LineFault>& faults) {
  std::vector<Keyed> keyed;
  std::map<std::string, int> firstLine;
  // Compared by address, so the caller must pass the element of the language table itself; a copy
  // of the English one would be checked as a translation.
  const bool isSource = &language == &SourceLanguage();
  for (const PoEntry& entry : po.entries) {
    if (entry.IsHeader()) continue;
    const auto add = [&](const std::string& message) { faults.push_back({entry.line, message}); };
    if (!entry.context) {
      add("an entry without msgctxt; every help text needs its key (topic|N|header, topic|N|text, key|N, history, "
          "notes or contract)");
      continue;
    }
    const std::string& context = *entry.context;
    const std::optional<HelpKey> key = ParseHelpKey(context);
    if (!key) {
      add("context " + Quoted(context) + " is none of topic|N|header, topic|N|text, key|N, history, notes, contract");
      continue;
    }
    if ((key->kind == Kind::TopicHeader || key->kind == Kind::TopicText) && !IsTopic(key->number)) {
      add(context + ": " + std::to_string(key->number) +
          " is no help topic; the topics are 0 1 2 3 4 5 6 7 17 30 69 77 80 81 82 83");
      continue;
    }
    // The map keeps the line of the first entry with a context. A repeat is reported and left out
    // of the result, so later steps see each context once.
    const auto [first, fresh] = firstLine.emplace(context, entry.line);
    if (!fresh) {
      add("duplicate key " + context + " (first at line " + std::to_string(first->second) + ")");
      continue;
    }
    if (key->kind == Kind::Contract && !isSource) {
      add(context + ": the cloud agreement is in en.po alone; its table has no language");
      continue;
    }
    // Added before the text is checked: an entry with a bad or empty text still counts as present,
    // and is not reported a second time as a missing key.
    keyed.push_back({&entry, *key});
    if (entry.HasFlag("fuzzy")) add(context + ": fuzzy; check the translation and remove the flag");
    if (entry.HasFlag(kNoPrintFlag) && key->kind != Kind::TopicText) {
      add(context + ": only a topic's text takes the flag " + Quoted(kNoPrintFlag));
    }
    // An empty text ends the checks for this entry, as otherwise a key row would also be faulted
    // for its number of parts.
    if (entry.str.empty()) {
      add(context + ": empty translation");
      continue;
    }
    if (isSource && entry.str != entry.id) add(context + ": msgstr differs from msgid; in en.po they are one");
    for (std::string_view marker : MarkersIn(entry.str)) add(context + ": marker " + Quoted(marker) + " in the text");
    for (const RefusedLetter& refused : language.refused) {
      if (entry.str.find(refused.letter) != std::string::npos) {
        add(context + ": " + Quoted(refused.letter) + " in the text; " + std::string(language.name) + " writes " +
            Quoted(refused.replacement) + ", " + std::string(refused.rule));
      }
    }
    // The test for an empty vector must come first, since the later branches index the parts.
    // "|||Shortcuts" passes under key|0 and fails under key|5, where one of the first three parts
    // must be filled.
    if (key->kind == Kind::Key) {
      const std::vector<std::string> parts = KeyParts(entry.str);
      if (parts.empty()) {
        add(context +
            ": a key row is \"function key|other key|Ctrl key|what it does\", four parts between three "
            "\"|\"");
      } else if (key->number == 0 && (!parts[0].empty() || !parts[1].empty() || !parts[2].empty())) {
        add(context + ": the heading (key|0) holds its title in the last part alone");
      } else if (parts[3].empty()) {
        add(context + ": the row says nothing in its last part");
      } else if (key->number != 0 && parts[0].empty() && parts[1].empty() && parts[2].empty()) {
        add(context + ": a row without a key; only the heading (key|0) has none");
      }
    } else if (entry.str.find('|') != std::string::npos && key->kind == Kind::TopicHeader) {
      add(context + ": \"|\" in a title");
    }
    // Equal text is allowed in a translation once a translator comment gives the reason; in en.po
    // equality is the rule.
    if (!isSource && entry.str == entry.id && !HasSameAsEnglishComment(entry)) {
      add(context + ": the same as the English; translate it, or say why with a translator comment \"# " +
          std::string(kSameAsEnglishComment) + ": ...\"");
    }
  }
  return keyed;
}

// What en.po must hold: every topic's title and text, the heading of the
// shortcut list and a row, the history, the notes and the agreement.
void CheckComplete(const std::vector<Keyed>& english, std::vector<LineFault>& faults) {
  // Title and text are recorded separately, so a topic with only one of them is reported for the
  // other alone.
  std::set<std::pair<int, int>> topics;  // (number, kind)
  bool heading = false, row = false, history = false, notes = false, contract = false;
  for (const Keyed& k : english) {
    switch (k.key.kind) {
      case Kind::TopicHeader:
      case Kind::TopicText:
        topics.emplace(k.key.number, static_cast<int>(k.key.kind));
        break;
      // The conditional yields one of the two flags itself, so the assignment sets heading for
      // key|0 and row for any other number.
      case Kind::Key:
        (k.key.number == 0 ? heading : row) = true;
        break;
      case Kind::History:
        history = true;
        break;
      case Kind::Notes:
        notes = true;
        break;
      case Kind::Contract:
        contract = true;
        break;
    }
  }
  for (int number : kTopics) {
    for (Kind kind : {Kind::TopicHeader, Kind::TopicText}) {
      if (!topics.count({number, static_cast<int>(kind)})) {
        faults.push_back({0, "topic " + std::to_string(number) + " has no " +
                                 (kind == Kind::TopicHeader ? "title (topic|" : "text (topic|") +
                                 std::to_string(number) + (kind == Kind::TopicHeader ? "|header)" : "|text)")});
      }
    }
  }
  if (!heading) faults.push_back({0, "the shortcut list has no heading (key|0)"});
  if (!row) faults.push_back({0, "the shortcut list has no row (key|N)"});
  if (!history) faults.push_back({0, "no version history (history)"});
  if (!notes) faults.push_back({0, "no release notes (notes)"});
  if (!contract) faults.push_back({0, "no cloud agreement (contract)"});
}

// A translation holds en.po's entries but the agreement, in its order, each
// with en.po's msgid.
void CheckAgainstEnglish(const std::vector<Keyed>& own, const std::vector<Keyed>& english, int lastLine,
                         std::vector<LineFault>& faults) {
  // Pointers into english, in en.po's order; both the search for missing keys and the order check
  // walk this list.
  std::vector<const Keyed*> wanted;
  for (const Keyed& k : english)
    if (k.key.kind != Kind::Contract) wanted.push_back(&k);
  std::map<std::string, const Keyed*> englishByContext;
  for (const Keyed* k : wanted) englishByContext.emplace(*k->entry->context, k);
  std::map<std::string, const Keyed*> ownByContext;
  for (const Keyed& k : own) ownByContext.emplace(*k.entry->context, &k);
  for (const Keyed& k : own) {
    const auto en = englishByContext.find(*k.entry->context);
    if (en == englishByContext.end()) {
      if (k.key.kind != Kind::Contract)
        faults.push_back({k.entry->line, "key " + *k.entry->context + " is not in en.po"});
      continue;
    }
    if (k.entry->id != en->second->entry->id) {
      faults.push_back({k.entry->line, "msgid of " + *k.entry->context + " differs from en.po's (line " +
                                           std::to_string(en->second->entry->line) + "); msgid is always the English"});
    }
  }
  for (size_t i = 0; i < wanted.size(); ++i) {
    const std::string& context = *wanted[i]->entry->context;
    if (ownByContext.count(context)) continue;
    int line = lastLine;
    for (size_t j = i + 1; j < wanted.size(); ++j) {
      const auto next = ownByContext.find(*wanted[j]->entry->context);
      if (next != ownByContext.end()) {
        line = next->second->entry->line;
        break;
      }
    }
    faults.push_back({line, "missing key " + context + " (en.po line " + std::to_string(wanted[i]->entry->line) + ")"});
  }
  // Both lists are walked together, passing over English keys this catalogue lacks and own keys
  // en.po lacks, so neither counts as disorder. With A, B, C in en.po and A, C, B here, A matches,
  // then C meets B and is reported.
  size_t at = 0;
  for (const Keyed& k : own) {
    if (!englishByContext.count(*k.entry->context)) continue;
    while (at < wanted.size() && !ownByContext.count(*wanted[at]->entry->context)) ++at;
    if (at < wanted.size() && *wanted[at]->entry->context == *k.entry->context) {
      ++at;
      continue;
    }
    faults.push_back({k.entry->line, "key " + *k.entry->context + " out of order: en.po has " +
                                         (at < wanted.size() ? *wanted[at]->entry->context : std::string("nothing")) +
                                         " here; keep the order of en.po"});
    // Only the first break in the order is reported, because one moved entry can put many after it
    // out of step.
    break;
  }
}

// Starts at 1, so a catalogue without entries still gives a line that is printed in the message.
int LastLine(const PoFile& po) {
  int last = 1;
  for (const PoEntry& entry : po.entries) last = std::max(last, entry.strLine);
  return last;
}

}  // namespace

// The span points at a constant array of static storage, so it may be kept for the whole run.
std::span<const int> HelpTopics() {
  return kTopics;
}

// A code the language table does not know is used as the file name just as it was given.
std::string HelpContent::PathOf(std::string_view lang) const {
  const Language* language = LanguageByCode(lang);
  return shown + "/" + std::string(language ? language->file : lang) + ".po";
}

HelpContent ReadHelpCatalogues(const std::string& dir, const std::string& shown) {
  HelpContent content;
  content.shown = shown;
  // Faults, files and keyed entries share one index, the language's place in the table.
  std::vector<std::vector<LineFault>> faults(kLanguageCount);
  std::vector<std::optional<PoFile>> files(kLanguageCount);
  std::vector<std::vector<Keyed>> keyed(kLanguageCount);
  // Subtracting the pointers gives the index of English, which holds because SourceLanguage()
  // refers to an element of that same table.
  const size_t source = static_cast<size_t>(&SourceLanguage() - Languages().data());
  for (size_t i = 0; i < kLanguageCount; ++i) {
    const Language& language = Languages()[i];
    const auto bytes = ReadWholeFile(dir + "/" + std::string(language.file) + ".po");
    if (!bytes) {
      faults[i].push_back({0, "missing; every language needs its help catalogue: " + ExpectedFiles()});
      continue;
    }
    auto parsed = ParsePo(*bytes);
    if (const auto* error = std::get_if<PoSyntaxError>(&parsed)) {
      faults[i].push_back({error->line, error->message});
      continue;
    }
    // The file is moved to its final place before CheckEntries runs, since the keyed entries point
    // into it. A file that is absent or fails to parse leaves its slot empty, and the comparison
    // below skips it.
    files[i] = std::move(std::get<PoFile>(parsed));
    for (LineFault& fault : HeaderFaults(*files[i], language)) faults[i].push_back(std::move(fault));
    keyed[i] = CheckEntries(*files[i], language, faults[i]);
  }
  // Without a readable en.po the comparison is skipped; against an empty English list every key of
  // every translation would be reported as unknown.
  if (files[source]) {
    CheckComplete(keyed[source], faults[source]);
    for (size_t i = 0; i < kLanguageCount; ++i) {
      if (i != source && files[i]) CheckAgainstEnglish(keyed[i], keyed[source], LastLine(*files[i]), faults[i]);
    }
  }
  for (size_t i = 0; i < kLanguageCount; ++i) {
    // The stable sort keeps faults of the same line in the order the checks found them.
    std::stable_sort(faults[i].begin(), faults[i].end(),
                     [](const LineFault& a, const LineFault& b) { return a.line < b.line; });
    const std::string path = shown + "/" + std::string(Languages()[i].file) + ".po";
    for (const LineFault& fault : faults[i]) {
      content.errors.push_back(path + (fault.line > 0 ? ":" + std::to_string(fault.line) : "") + ": " + fault.message);
    }
  }
  // From here on each key row is known to have four parts and each topic both title and text,
  // which the code below depends on.
  if (!content.Ok()) return content;

  for (size_t i = 0; i < kLanguageCount; ++i) {
    const std::string lang(Languages()[i].code);
    // Made anew for each language, so the same topic number gets its own row in each.
    std::map<int, size_t> topicAt;  // number → index in content.topics
    for (const Keyed& k : keyed[i]) {
      const PoEntry& entry = *k.entry;
      switch (k.key.kind) {
        case Kind::TopicHeader:
        case Kind::TopicText: {
          // The size is read before the row is appended and so is the new row's index. An index
          // stays good when the vector grows, where a pointer might not. Title and text find the
          // same row in whichever order they come.
          auto [it, fresh] = topicAt.emplace(k.key.number, content.topics.size());
          if (fresh) {
            HelpTopicRow& row = content.topics.emplace_back();
            row.lang = lang;
            row.number = k.key.number;
            row.printNumber = std::to_string(k.key.number);
          }
          HelpTopicRow& row = content.topics[it->second];
          if (k.key.kind == Kind::TopicHeader) {
            row.header = platform::Utf8ToUtf16(entry.str);
            row.headerLine = entry.line;
          } else {
            row.text = TableText(entry.str);
            row.textLine = entry.line;
            // Overwrites the number set when the row was made; as that is set only once, a title
            // coming after the text does not undo it.
            if (entry.HasFlag(kNoPrintFlag)) row.printNumber = std::string(kNotPrinted);
          }
          break;
        }
        case Kind::Key: {
          const std::vector<std::string> parts = KeyParts(entry.str);
          HelpKeyRow& row = content.keys.emplace_back();
          row.lang = lang;
          row.id = k.key.number;
          // An empty function key stays empty and does not become a lone blank.
          row.functionKey = parts[0].empty() ? u"" : u" " + platform::Utf8ToUtf16(parts[0]);
          row.otherKey = platform::Utf8ToUtf16(parts[1]);
          row.controlKey = platform::Utf8ToUtf16(parts[2]);
          row.description = platform::Utf8ToUtf16(parts[3]);
          row.line = entry.line;
          break;
        }
        case Kind::History:
          content.histories.push_back({lang, TableText(entry.str), entry.line});
          break;
        case Kind::Notes:
          content.notes.push_back({lang, TableText(entry.str), entry.line});
          break;
        case Kind::Contract:
          // Assigned, not appended: CheckEntries drops this key from every catalogue but en.po,
          // and a repeat there too, so it is set once.
          content.contract = {lang, TableText(entry.str), entry.line};
          break;
      }
    }
  }
  return content;
}

// Takes the first entry with the notes key, even if the catalogue has other faults. A syntax error
// and a missing entry both give an empty text, so the caller cannot tell them apart.
std::u16string ReleaseNotesText(std::string_view catalogueBytes) {
  auto parsed = ParsePo(catalogueBytes);
  const PoFile* po = std::get_if<PoFile>(&parsed);
  if (!po) return {};
  for (const PoEntry& entry : po->entries) {
    if (entry.context && *entry.context == kNotes) return TableText(entry.str);
  }
  return {};
}

}  // namespace dovra::texts
