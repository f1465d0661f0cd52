// The documents panel's rules that need no window: the layout numbers of a
// mode and the names of their list entries, the grid's columns by layout,
// the key column of the filter list and the alphabet bar, the find bar's
// columns, the count nouns' keys, the tiles a mode hides, and what the
// selected record offers (its calendar file, file, map and weather). The
// rules every module list shares stay in app/shell/ModuleList.h; these add
// only what the documents panel decides.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/modules/documents/hv9300.h"

namespace dovra::docs {

// 100 for documents (and any unknown mode), 200 for password entries: a
// list layout's number is the base plus its position in the combo.
int32_t LayoutBase(const std::u16string& mode);

// The layout list's entries are the documents' rows (100 to 104); the text
// of an entry is the one of tag = its number, but 202 for 102 in mode "Q"
// (the institution's column is the web site there).
int32_t LayoutNameTag(int32_t number, const std::u16string& mode);

// The institution's column of a mode: instname, or PassWebsite.
std::u16string InstitutionColumn(const std::u16string& mode);

// The grid's seven columns (field names of the layout's statement) for the
// layout position 0 to 4; empty for another position, which leaves the
// columns as they are.
inline constexpr int32_t kGridColumns = 7;
std::vector<std::u16string> GridColumns(int32_t position, const std::u16string& mode);

// The key column the filter list, the alphabet bar and the report work on:
// the grid's column 1 (the web site as the filter writes it in mode "Q").
std::u16string KeyColumn(int32_t position, const std::u16string& mode);

// The six columns the find text is looked for in, in the order of the word
// test: doctype, the institution's column, docdesc, reference, ownerdesc,
// catgdesc.
std::vector<std::u16string> FindColumns(const std::u16string& mode);

// The list's filter text for the find edit's text (cleaned and trimmed
// here) and the filter list's condition.
std::u16string ListFilter(const std::u16string& findText, const std::u16string& listCondition,
                          const std::u16string& mode);

// The count nouns' texts: (component, form 1000, tag 0) of the plural and
// the singular; the documents' are lower-cased by the panel, the password
// entries' are labels' captions.
struct TCountNouns {
  const char16_t* Plural;
  const char16_t* Singular;
  bool LowerCase;
};
TCountNouns CountNouns(const std::u16string& mode);

// The tiles mode "Q" hides and mode "D" shows.
inline constexpr std::array<const char16_t*, 8> kDocumentOnlyTiles = {
    u"bts_docs_mail",      u"bts_docs_webs",          u"bts_docs_data_vcal", u"bts_docs_file",
    u"bts_docs_googlemap", u"bts_docs_googlemap_all", u"bts_docs_meteo",     u"bts_docs_to_pass"};

// What the selected record offers: the calendar file while its alert is
// on, its file while it names one that exists, map and weather while its
// institution has a city and a country (neither empty nor "-").
struct TRowCommands {
  bool CalendarFile = false, File = false, Map = false;
};
// Read from the record of that id; all off when there is none. fileExists
// is asked only for a record that names a file.
TRowCommands RowCommands(Tdm9300& dm, int32_t id, const std::function<bool(const std::u16string&)>& fileExists);

// The file a drop hands to the documents: the first of the dropped paths,
// only while the main window is active, and only an existing regular file
// (a folder or a path that is gone gives none); the path as it is.
std::optional<std::u16string> DroppedFile(const std::vector<std::u16string>& paths, bool windowActive);

}  // namespace dovra::docs
