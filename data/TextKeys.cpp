/*
 * Holds the fixed tables of form numbers, computed keys and special cases, and checks that the
 * catalogues have a text for what the program asks by key. Message codes take two steps:
 * ScanMessageCodes collects them from the C++ sources, and CheckMessageUses turns them into keys
 * and looks those up in every language. Computed keys come from a table here, while missed keys
 * are handed in by the caller. Each check builds its own TextTable and returns its errors as
 * strings, an empty list meaning that no text was found missing.
 */
#include "data/TextKeys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/TextLines.h"
#include "data/TextTable.h"

namespace dovra::texts {
namespace {

// Both tag bounds are inclusive, so 101 to 112 asks for twelve texts. A component whose tags have
// gaps takes one row per run: a single row 100 to 303 for cx_comp_data_layout would demand texts
// for tags such as 104.
constexpr ComputedKeys kComputed[] = {
    {"lb_dovra_date", "1000", 101, 112, "month names"},
    {"lb_dovra_day", "1000", 101, 107, "weekday names"},
    {"cx_plan_data_layout", "1000", 100, 103, "calendar layout names"},
    {"cx_comp_data_layout", "1000", 100, 103, "computer layout names"},
    {"cx_comp_data_layout", "1000", 200, 203, "wine layout names"},
    {"cx_comp_data_layout", "1000", 300, 303, "stamp layout names"},
    {"cx_todo_data_layout", "1000", 100, 102, "to-do layout names"},
};

// Step by step as the program entry makes them, after the first three.
constexpr std::string_view kForms[] = {
    "1000", "0000", "5000", "0001", "1695", "1963", "1966", "1180", "0003", "9935", "9945", "9955", "9956", "8300",
    "8900", "9957", "8700", "1072", "9941", "9940", "9950", "0901", "1580", "9920", "8200", "9998", "3999", "1116",
    "8400", "1215", "3001", "1115", "9930", "9500", "1220", "1510", "1590", "8500", "1150", "9960", "1250", "1450",
    "1968", "1790", "1750", "1569", "1579", "1520", "1571", "8100", "9300", "1310", "1561", "9020", "1320", "2100",
    "8777", "1770", "1350", "9800", "1799", "1720", "1390", "1895", "1080", "1680", "1040", "7000", "9910", "1681",
    "1792", "1795", "9000", "1815", "1110", "1271", "1710", "9700", "9100", "1272", "1190", "1962", "1120", "1572",
    "1575", "1562", "8000", "1690", "9200", "1565", "9900", "8600", "1282", "1083", "1210", "1085", "1093", "8201",
    "1060", "1550", "1964", "1005", "1289", "1091", "9600", "1810", "1610", "1890", "1620", "1820", "1825", "1285",
    "1290", "8800", "1261", "1275", "1262", "1279", "1265", "1969", "1281", "1269", "1098", "2001", "1097", "1410",
    "9010", "9400", "1216", "1420", "1092", "1001", "1002", "1490", "1090", "1960", "1650", "1020", "1850", "6000",
};

constexpr std::string_view kUntranslated[] = {"1092"};

constexpr std::string_view kPartlyDeclared[] = {"1000"};

// Written with the M but without brackets, as MessageUse::code is, since CheckMessageUses compares
// the two as whole strings.
constexpr std::string_view kFixedEnglish[] = {"M100090", "M100099"};

// Takes ASCII digits only, whatever the locale, and is defined for negative char values, which
// std::isdigit is not.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The match is exact and case-sensitive; a source with another extension is not scanned until it
// is added here.
bool IsSource(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp" || ext == ".inc";
}

}  // namespace

// The span views an array of static lifetime, so callers may keep it.
std::span<const std::string_view> ProgramForms() {
  return kForms;
}

bool IsProgramForm(std::string_view number) {
  return std::find(std::begin(kForms), std::end(kForms), number) != std::end(kForms);
}

std::span<const std::string_view> UntranslatedForms() {
  return kUntranslated;
}

std::span<const std::string_view> PartlyDeclaredForms() {
  return kPartlyDeclared;
}

std::span<const ComputedKeys> ComputedTextKeys() {
  return kComputed;
}

std::span<const std::string_view> FixedEnglishMessages() {
  return kFixedEnglish;
}

// The length is tested first, so code[0] is not read from an empty view. A seven-digit code still
// takes its form from the first four digits: "M1216031" gives 1216|lb_msg1|1216031.
std::optional<TextKey> MessageKey(std::string_view code) {
  if (code.size() < 7 || code.size() > 8 || code[0] != 'M') return std::nullopt;
  std::string_view digits = code.substr(1);
  if (!std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
  return TextKey{std::string(digits.substr(0, 4)), "lb_msg1", std::string(digits)};
}

namespace {

// The key of a `TextByKey(u"component", form, tag)` call on the line, if one
// stands there with a literal form and tag.
std::optional<TextKey> BorrowedText(std::string_view line) {
  // Only the first such call on the line is looked at.
  const std::string_view call = "TextByKey(u\"";
  const size_t at = line.find(call);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + call.size();
  const size_t quote = line.find('"', i);
  if (quote == std::string_view::npos) return std::nullopt;
  const std::string component(line.substr(i, quote - i));
  // Skips commas and spaces, reads a run of digits and leaves pos just after it, so the second
  // call carries on where the first stopped. The digits stay text, which keeps the leading zeros
  // of a form such as 0001.
  const auto number = [&](size_t& pos) -> std::optional<std::string> {
    while (pos < line.size() && (line[pos] == ',' || line[pos] == ' ')) ++pos;
    const size_t begin = pos;
    while (pos < line.size() && IsDigit(line[pos])) ++pos;
    if (pos == begin) return std::nullopt;
    return std::string(line.substr(begin, pos - begin));
  };
  i = quote + 1;
  const std::optional<std::string> form = number(i);
  if (!form) return std::nullopt;
  const std::optional<std::string> tag = number(i);
  // The closing bracket must follow the tag at once. A tag such as 118000 + n yields no key, and
  // CheckMessageUses then falls back on the code's own.
  if (!tag || i >= line.size() || line[i] != ')') return std::nullopt;
  return TextKey{*form, component, *tag};
}

}  // namespace

std::vector<MessageUse> ScanMessageCodes(const std::string& root, std::span<const std::string_view> folders) {
  namespace fs = std::filesystem;
  std::vector<MessageUse> uses;
  for (std::string_view folder : folders) {
    const fs::path top = fs::path(root) / folder;
    std::error_code ec;
    if (!fs::is_directory(top, ec)) continue;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      // Stops the descent into this folder, which has to be asked for before the iterator
      // advances.
      if (it->is_directory() && it->path().filename() == "tests") {
        it.disable_recursion_pending();
      } else if (it->is_regular_file() && IsSource(it->path())) {
        files.push_back(it->path());
      }
    }
    // Directory iteration has no set order; sorting keeps the result the same from run to run. It
    // works within one folder, so uses follow the order of folders first.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      const std::string text = std::move(bytes).str();
      const std::string name = fs::path(file).lexically_relative(root).generic_string();
      ForEachLine(text, [&](int number, std::string_view line) {
        for (size_t at = line.find("[M"); at != std::string_view::npos; at = line.find("[M", at + 1)) {
          // In "[M121603]" at position 0 the digits run from 2 to 7 and end stops at 8, so digits
          // is 6 and the code kept is the seven characters from position 1.
          size_t end = at + 2;
          while (end < line.size() && IsDigit(line[end])) ++end;
          const size_t digits = end - at - 2;
          if ((digits == 6 || digits == 7) && end < line.size() && line[end] == ']') {
            // Repeated codes are kept, one use each, and all codes on a line share the same
            // borrowed key.
            uses.push_back({std::string(line.substr(at + 1, digits + 1)), name, number, BorrowedText(line)});
          }
        }
        return true;
      });
    }
  }
  return uses;
}

std::vector<std::string> CheckComputedKeys(const CatalogueCheck& catalogues) {
  std::vector<std::string> errors;
  const TextTable table(catalogues);
  for (const ComputedKeys& keys : ComputedTextKeys()) {
    for (int tag = keys.first; tag <= keys.last; ++tag) {
      for (const Language& language : Languages()) {
        const TextKey key{std::string(keys.form), std::string(keys.component), std::to_string(tag)};
        if (table.Single(language.code, key.form, key.component, key.tag) == nullptr) {
          errors.push_back("no text " + key.Context() + " (" + std::string(keys.what) + ") in " +
                           std::string(language.file));
        }
      }
    }
  }
  return errors;
}

std::vector<std::string> CheckTextMisses(const CatalogueCheck& catalogues, const std::vector<std::string>& keys) {
  std::vector<std::string> errors;
  const TextTable table(catalogues);
  for (const std::string& asked : keys) {
    const std::optional<TextKey> key = ParseTextKey(asked);
    // A family key such as 12xx parses, but is refused here because a look-up names a single form.
    if (!key || key->IsFamily()) {
      errors.push_back("the program asked \"" + asked + "\", which is no key form|component|tag");
      continue;
    }
    // Tags 0 and 1 may be met by a family row, so 1216|lb_name|0 can find its text under 12xx;
    // other tags need a row of the form itself.
    const bool walked = key->tag == "0" || key->tag == "1";
    for (const Language& language : Languages()) {
      const std::u16string* text = walked ? table.OfForm(language.code, key->form, key->component, key->tag)
                                          : table.Single(language.code, key->form, key->component, key->tag);
      if (text == nullptr)
        errors.push_back("no text " + key->Context() + " (asked by the program) in " + std::string(language.file));
    }
  }
  return errors;
}

std::vector<std::string> CheckMessageUses(const CatalogueCheck& catalogues, const std::vector<MessageUse>& uses) {
  std::vector<std::string> errors;
  const TextTable table(catalogues);
  for (const MessageUse& use : uses) {
    const auto& fixed = FixedEnglishMessages();
    // Skipped before a key is made, since these codes have no rows in the catalogues.
    if (std::find(fixed.begin(), fixed.end(), use.code) != fixed.end()) continue;
    // A borrowed key replaces the code's own, so no row is demanded under the code's own number.
    const std::optional<TextKey> key = use.borrowed ? use.borrowed : MessageKey(use.code);
    if (!key) continue;
    for (const Language& language : Languages()) {
      if (table.Single(language.code, key->form, key->component, key->tag) == nullptr) {
        errors.push_back(use.file + ":" + std::to_string(use.line) + ": [" + use.code + "] has no text " +
                         key->Context() + " in " + std::string(language.file));
      }
    }
  }
  return errors;
}

}  // namespace dovra::texts
