// The to-do panel's rules that need no window: the list's filter built from
// the find text, the open-only toggle and the filter list's condition; the
// toggle's text tag and pictures; the count nouns; the layouts' key
// columns; and the mail target of an item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dovra {

// The find bar's columns, in the order the word test joins them.
std::vector<std::u16string> TodoFindColumns();

// The key column of a layout (0 Description, 1 MyType, 2 Owner; others
// Description).
std::u16string TodoKeyColumn(int32_t layout);

// The list's filter: with a find text its word test (inside
// "(Outstanding = true AND ...)" while open-only holds), with none
// "Outstanding = true" while open-only holds; the filter list's condition
// after " AND " when there is one. Empty: the list is not filtered.
std::u16string TodoFilterText(const std::u16string& findText, bool openOnly, const std::u16string& listCondition);

// The toggle as open-only shows it: its text's tag (of
// lb_todo_toggle_doneyn), its tile's picture and its menu image.
struct TTodoToggle {
  int32_t Tag = 3;
  const char16_t* Picture = u"im_metro_todo_toggleno";
  int32_t MenuImage = 47;
};
TTodoToggle TodoToggle(bool openOnly);

// The count line's nouns from the module's caption, the word for actions
// and the word for one task: "to-do actions" and "to-do task"; in French
// the other way round ("actions à faire", "action à faire"), every "a
// faire" written "à faire".
struct TTodoNouns {
  std::u16string Singular, Plural;
};
TTodoNouns TodoCountNouns(const std::u16string& moduleCaption, const std::u16string& actions,
                          const std::u16string& task, bool french);

// A new mail about an item: the description as its subject and each line
// of the memo (double quotes as blanks, trimmed) followed by a line break,
// each percent-encoded, so that no "&" or "#" of the texts cuts the body
// or adds a header; no address.
std::u16string TodoMailTarget(const std::u16string& desc, const std::u16string& memo);

}  // namespace dovra
