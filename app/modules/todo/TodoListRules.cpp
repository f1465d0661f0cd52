/*
 * Builds the to-do list's filter, count nouns and mail target as plain strings from its arguments
 * alone, with no window or table touched. The column names and the Outstanding condition end up in
 * filter text, so they must match the fields of the list's query.
 */
#include "app/modules/todo/TodoListRules.h"

#include "app/modules/people/PeopleAddresses.h"
#include "app/shell/ModuleList.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

std::vector<std::u16string> TodoFindColumns() {
  return {u"Description", u"MyType", u"reference", u"owner"};
}

std::u16string TodoKeyColumn(int32_t layout) {
  switch (layout) {
    case 1:
      return u"MyType";
    case 2:
      return u"Owner";
    default:
      return u"Description";
  }
}

std::u16string TodoFilterText(const std::u16string& findText, bool openOnly, const std::u16string& listCondition) {
  // The test can be empty, and the open-only condition then stands alone instead of being joined
  // to nothing by AND.
  const std::u16string words = FindWordTest(findText, TodoFindColumns());
  std::u16string own;
  if (!words.empty())
    own = openOnly ? u"(Outstanding = true AND " + words + u")" : words;
  else if (openOnly)
    own = u"Outstanding = true";
  return ListFilterText(own, listCondition);
}

TTodoToggle TodoToggle(bool openOnly) {
  if (openOnly) return {.Tag = 2, .Picture = u"im_metro_todo_toggleyes", .MenuImage = 46};
  return {};
}

namespace {

// Swaps only the "a" for "à", so "actions a faire" becomes "actions à faire". A replaced spot no
// longer matches, which ends the search. Trimming drops the blank left at an end by an empty
// caption or noun.
std::u16string FixFaire(std::u16string text) {
  // Case is ignored: the nouns are lower-cased before.
  for (size_t at = text.find(u"a faire"); at != std::u16string::npos; at = text.find(u"a faire", at + 1))
    text.replace(at, 1, u"à");
  return platform::Trim(text);
}

}  // namespace

TTodoNouns TodoCountNouns(const std::u16string& moduleCaption, const std::u16string& actions,
                          const std::u16string& task, bool french) {
  const std::u16string module = platform::LowerCaseWide(moduleCaption);
  const std::u16string many = platform::LowerCaseWide(actions);
  const std::u16string one = platform::LowerCaseWide(task);
  if (!french) return {.Singular = module + u" " + one, .Plural = module + u" " + many};
  return {.Singular = FixFaire(one + u" " + module), .Plural = FixFaire(many + u" " + module)};
}

std::u16string TodoMailTarget(const std::u16string& desc, const std::u16string& memo) {
  std::u16string body;
  size_t start = 0;
  // A "\r\n" pair is skipped as one break; taken singly it would add an empty line. The memo
  // "a\r\n\r\nb" gives "a%0d%0a%0d%0ab%0d%0a", its own empty line kept.
  while (start <= memo.size()) {
    size_t end = memo.find_first_of(u"\r\n", start);
    if (end == std::u16string::npos) end = memo.size();
    std::u16string line = memo.substr(start, end - start);
    for (char16_t& c : line)
      if (c == u'"') c = u' ';
    // A memo's last line break ends its last line: no empty line after it.
    const bool last = end >= memo.size();
    if (!(last && line.empty() && start > 0)) body += MailPercentEncoded(platform::Trim(line)) + u"%0d%0a";
    if (last) break;
    start = end + (memo.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
  // An empty memo still makes one pass, with start at 0, and gains a line break there; it is
  // removed here.
  if (memo.empty()) body.clear();
  return PersonMailTarget(u"", desc) + body;
}

}  // namespace dovra
