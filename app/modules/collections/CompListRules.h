// The collection list's rules that need no window: which field each grid
// column shows in a layout and where the shared titles go, the count texts,
// the filter list's and the find bar's conditions, the detail line, and the
// supplier services' texts (the web address, the map's key and display
// text, the weather's state). The four collections ("comp", "wine", "post",
// "free") share them; the list scheme of app/shell/ModuleList.h does the
// rest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dovra {

// The grid's seven columns: 0 the row number (ID), 6 the reference.
inline constexpr int32_t kCompColumnCount = 7;
// The number column, whose title carries the total.
inline constexpr int32_t kCompNumberColumn = 4;

// Whether the mode is one of the four collections.
bool IsCompMode(std::u16string_view mode);

// The first layout number of a collection: 100, 200, 300, 400; 100 for
// any other mode.
int32_t CompLayoutBase(std::u16string_view mode);

// The text tag of a layout's name: its number, minus 100 for "free" (the
// fourth collection is named like the stamps).
int32_t CompLayoutNameTag(std::u16string_view mode, int32_t layoutNumber);

// The field each of the seven columns shows in the layout's position (0 to
// 3; any other position is read as 0).
std::array<std::u16string_view, kCompColumnCount> CompColumnFields(int32_t position);

// Where the shared titles go in a position: the columns of the
// description, the category, the owner and the reference.
struct TCompTitleColumns {
  int32_t Description = 1, Category = 2, Owner = 5, Reference = 6;
};
TCompTitleColumns CompTitleColumns(int32_t position);

// The layout's leading field: the alphabet bar's key and the detail line's
// first value (compdesc, catgdesc, yeardesc, ownerdesc).
std::u16string_view CompLeadingField(int32_t position);

// The field the filter list is about in a position: none for 0, then
// catgdesc, yeardesc, ownerdesc.
std::u16string_view CompFilterField(int32_t position);

// The filter list's condition for its chosen entry's text (trimmed): empty
// for position 0 or an empty entry, else the field compared with the
// quoted value, "-" as exactly that one character.
std::u16string CompFilterCondition(int32_t position, std::u16string_view entry);

// The find bar's condition over compdesc, numdesc, yeardesc, reference,
// ownerdesc and catgdesc, in that order; empty for an empty text. The text
// is cleaned of double quotes, percent signs and apostrophes first.
std::u16string CompFindCondition(std::u16string_view findText);

// The list's filter: the find condition, " AND ", the filter condition, as
// far as each holds.
std::u16string CompListFilter(std::u16string_view findText, int32_t position, std::u16string_view entry);

// The count words of a collection, as the texts table gives them: plural
// and singular (mm_comp / lb_scorecom1 ... lower-cased; for "free"
// lb_plan_entry_more / lb_plan_entry_one as they are).
struct TCompCountWords {
  std::u16string Plural, Singular;
};
TCompCountWords CompCountWords(std::u16string_view mode, const std::u16string& plural, const std::u16string& singular);

// The count line: "0 " + plural, "1 " + singular (for "free" the singular
// text alone), else the count with its one separator, a blank and the
// plural.
std::u16string CompCountText(std::u16string_view mode, int64_t count, char16_t separator, const TCompCountWords& words);

// The map-of-all tile's caption: its caption + " (" + the count + ")".
std::u16string CompMapAllCaption(const std::u16string& caption, int64_t count, char16_t separator);

// A number with a separator between every three digits ("1,234,567"), as
// the number column shows it.
std::u16string GroupedNumber(int64_t value, char16_t separator);

// The number column's title with the filtered rows' total: title + " (" +
// the total with a separator between every three digits + ")".
std::u16string CompNumberTitle(const std::u16string& title, int64_t total, char16_t separator);

// The fields the detail line shows after its position mark, by layout
// position: the leading field, then the two others of description,
// category and year, then the number.
std::array<std::u16string_view, 4> CompDetailFields(int32_t position);

// The detail line: caption + ": [row/count] " + the values joined by " | ".
std::u16string CompDetailLine(const std::u16string& caption, int64_t row, int64_t count,
                              const std::array<std::u16string, 4>& values);

// The panel's header: view + " - " + page + " - " + layout.
std::u16string CompPanelHead(const std::u16string& view, const std::u16string& page, const std::u16string& layout);

// A supplier's address counts as known when its city and its country are,
// trimmed, neither empty nor "-".
bool CompSupplierKnown(std::u16string_view city, std::u16string_view country);

// The supplier's web field as the web command reads it: every "&" removed,
// trimmed, then every pair of blanks removed.
std::u16string CleanSupplierWeb(std::u16string_view web);

// The address the web command opens: the cleaned field when it holds
// "www." or "http" (as written) and is an http or https address with a
// host ("www." gets "https://"); nullopt for anything else, which the
// command answers with "[M100020] ".
std::optional<std::u16string> SupplierWebAddress(std::u16string_view web);

// The supplier's address as the map and weather read it.
struct TSupplierAddress {
  std::u16string Name, Street, Zip, City, State, Country;
};

// The state the weather and the map's text use: empty for "-".
std::u16string ShownState(std::u16string_view state);

// The map's address key: street, "-", zip, city, state and country, each
// trimmed and followed by "//,//", "&&" read as "&", trimmed.
std::u16string CompMapAddress(const TSupplierAddress& a);

// The map's display text: the name, CR LF, "street, zip city, state
// country" with a state "-" left out and the city cut before "cedex" (any
// case); "&&" read as "&", trimmed.
std::u16string CompMapText(const TSupplierAddress& a);

// The width of the view, modify and delete forms: 815 with a stored
// picture, else 620.
int32_t CompItemFormWidth(bool hasPicture);

// A hint of the fourth collection: hint + " " + the addition.
std::u16string FreeHint(const std::u16string& hint, const std::u16string& addition);

// What the count leaves enabled and shown, from the list's row count and
// the panel's state. Commands whose form or service is not there yet stay
// off whatever the count.
struct TCompListState {
  int64_t Count = 0;
  bool FindOpen = false;        // the find bar shows
  bool PictureView = false;     // the collection's view is "I"
  bool WeatherAllowed = false;  // vgb_meteo_ok
  bool ReportReady = false;     // a report chooser stands behind the command
  bool ExportReady = false;     // the view export is set
  bool MapReady = false;        // the one-address map form exists
  bool MapAllReady = false;     // the map of all listed items exists
  bool WeatherReady = false;    // the weather service is set
};
struct TCompCommands {
  bool Record = false;  // view, modify, copy, delete, web site, move, history, the tool buttons
  bool New = true;
  bool Report = false, Export = false;
  bool MapAll = false;
  bool Search = false;      // the find tile
  bool Letters = false;     // the letter tiles and the rating tile follow the view command
  bool ViewSwitch = false;  // the list and pictures switch
  bool BackToList = false;  // an empty picture view goes back to the list
  bool GridShown = false;   // in the list view: the grid, else the no-entries detail line
};
TCompCommands CompCommandStates(const TCompListState& s);

// The supplier tiles of the selected item: the map and the weather, which
// the side menu's slots 18 and 20 and the weather timer follow.
struct TSupplierTiles {
  bool Map = false, Weather = false;
};
TSupplierTiles CompSupplierTiles(bool supplierKnown, const TCompListState& s);

// What differs between the four collections, by their names on the main
// window and in the settings row. "free" has no button or side-menu entry
// of its own, takes the stamps' menu for its captions, and names itself
// with the fourth collection's chosen name (no view label).
struct TCompCollection {
  std::u16string_view Mode, Button, SideEntry;
  int32_t SideTag = 0;
  std::u16string_view HeaderPicture, Menu, ViewLabel, StatusView, Plural, Singular, LastOrder, FindView, Click,
      HistoryDetour;
};
// The collection of the mode; any other mode reads as "comp".
const TCompCollection& CompCollection(std::u16string_view mode);

// Where a panel command's caption and hint are read (component names of
// the main window, tag 0 the caption and 1 the hint): the collection's
// menu item mm_<menu>_<command> ("view", "new", "mod", "del", "export",
// "report", "webs", "search", "import", "move", "hist", "first", "prev",
// "next", "last"). The fourth collection reads its hints from its hidden
// labels, but the web site's; its navigation hints are the bank's with
// the addition (Addition set). The history's caption is the wine's own
// item for "wine", the computers' for the others.
struct TCommandTexts {
  std::u16string Caption, Hint;
  bool Addition = false;  // the hint + " " + lb_free_data_addition's text
};
TCommandTexts CompCommandTexts(std::u16string_view mode, std::u16string_view command);

}  // namespace dovra
