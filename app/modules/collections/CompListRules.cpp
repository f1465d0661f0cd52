/*
 * Works out what the collection list shows, from plain values and without a window or database. A
 * layout position selects the column fields, and the titles, the filter field and the detail line
 * have to agree with that choice. A mode selects a row of the collection table, from which the
 * menu captions and hints are built. The remaining functions compose counts, filter conditions,
 * supplier addresses and command states. Nothing is kept between calls but the constant tables.
 */
#include "app/modules/collections/CompListRules.h"

#include "app/shell/ModuleList.h"
#include "app/system/CountText.h"
#include "app/system/WebPages.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

int32_t Position(int32_t position) {
  // Brings a position outside 0 to 3, such as the -1 of a combo box without a choice, to the
  // default layout.
  return position >= 0 && position <= 3 ? position : 0;
}

std::u16string ReplaceAll(std::u16string text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  out.reserve(text.size());
  size_t at = 0;
  // Copies into a new string and never searches the replacement, so "&&&&" with "&&" read as "&"
  // becomes "&&", not "&".
  for (size_t hit = text.find(from); hit != std::u16string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out += to;
    at = hit + from.size();
  }
  out.append(text, at);
  return out;
}

std::u16string Trimmed(std::u16string_view text) {
  return platform::Trim(text);
}

}  // namespace

bool IsCompMode(std::u16string_view mode) {
  return mode == u"comp" || mode == u"wine" || mode == u"post" || mode == u"free";
}

int32_t CompLayoutBase(std::u16string_view mode) {
  if (mode == u"wine") return 200;
  if (mode == u"post") return 300;
  if (mode == u"free") return 400;
  return 100;
}

int32_t CompLayoutNameTag(std::u16string_view mode, int32_t layoutNumber) {
  // Layout 402 of "free" takes the name tagged 302, a number in the range of "post".
  return mode == u"free" ? layoutNumber - 100 : layoutNumber;
}

std::array<std::u16string_view, kCompColumnCount> CompColumnFields(int32_t position) {
  // Columns 0, 4 and 6 hold the same field in every layout; kCompNumberColumn relies on numdesc
  // staying at 4. Only columns 1, 2, 3 and 5 change places.
  switch (Position(position)) {
    case 1:
      return {u"ID", u"catgdesc", u"compdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference"};
    case 2:
      return {u"ID", u"yeardesc", u"compdesc", u"catgdesc", u"numdesc", u"ownerdesc", u"reference"};
    case 3:
      return {u"ID", u"ownerdesc", u"compdesc", u"catgdesc", u"numdesc", u"yeardesc", u"reference"};
    default:
      return {u"ID", u"compdesc", u"catgdesc", u"yeardesc", u"numdesc", u"ownerdesc", u"reference"};
  }
}

TCompTitleColumns CompTitleColumns(int32_t position) {
  // These numbers repeat the order in CompColumnFields and must change with it. In position 3, for
  // example, ownerdesc stands in column 1 and catgdesc in column 3.
  switch (Position(position)) {
    case 1:
      return {.Description = 2, .Category = 1, .Owner = 5, .Reference = 6};
    case 2:
      return {.Description = 2, .Category = 3, .Owner = 5, .Reference = 6};
    case 3:
      return {.Description = 2, .Category = 3, .Owner = 1, .Reference = 6};
    default:
      return {.Description = 1, .Category = 2, .Owner = 5, .Reference = 6};
  }
}

std::u16string_view CompLeadingField(int32_t position) {
  // Column 0 is the ID, so the leading field is the one in column 1.
  return CompColumnFields(position)[1];
}

std::u16string_view CompFilterField(int32_t position) {
  const int32_t p = Position(position);
  return p == 0 ? std::u16string_view{} : CompLeadingField(p);
}

std::u16string CompFilterCondition(int32_t position, std::u16string_view entry) {
  const std::u16string_view field = CompFilterField(position);
  const std::u16string value = Trimmed(entry);
  // An empty condition means no restriction, so position 0 or a blank entry leaves the list
  // unfiltered by this part.
  if (field.empty() || value.empty()) return {};
  return ListFilterCondition(std::u16string(field), value);
}

std::u16string CompFindCondition(std::u16string_view findText) {
  return FindWordTest(CleanFindText(findText),
                      {u"compdesc", u"numdesc", u"yeardesc", u"reference", u"ownerdesc", u"catgdesc"});
}

std::u16string CompListFilter(std::u16string_view findText, int32_t position, std::u16string_view entry) {
  return ListFilterText(CompFindCondition(findText), CompFilterCondition(position, entry));
}

TCompCountWords CompCountWords(std::u16string_view mode, const std::u16string& plural, const std::u16string& singular) {
  if (mode == u"free") return {.Plural = plural, .Singular = singular};
  return {.Plural = platform::LowerCaseWide(plural), .Singular = platform::LowerCaseWide(singular)};
}

std::u16string CompCountText(std::u16string_view mode, int64_t count, char16_t separator,
                             const TCompCountWords& words) {
  // For "free" the singular text stands without a "1 " before it; a count of 0 or 2 takes the
  // common path.
  if (count == 1 && mode == u"free") return words.Singular;
  return ListCountText(count, separator, words.Singular, words.Plural);
}

std::u16string CompMapAllCaption(const std::u16string& caption, int64_t count, char16_t separator) {
  return caption + u" (" + CountCaption(count, separator) + u")";
}

std::u16string GroupedNumber(int64_t value, char16_t separator) {
  // Every group of three, as the number format writes a total; unlike a
  // count's single separator.
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also covers the smallest int64_t, whose positive value does
  // not fit the signed type.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::u16string digits;
  int32_t n = 0;
  // Builds the text from the last digit forward. 1234567 gives "567", then a separator before the
  // 4 and another before the 1. The separator is added only when a further digit follows, so 123
  // gets none, and the loop runs once for 0 to give "0".
  do {
    if (n > 0 && n % 3 == 0) digits.insert(digits.begin(), separator);
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
    ++n;
  } while (magnitude > 0);
  if (negative) digits.insert(digits.begin(), u'-');
  return digits;
}

std::u16string CompNumberTitle(const std::u16string& title, int64_t total, char16_t separator) {
  return title + u" (" + GroupedNumber(total, separator) + u")";
}

std::array<std::u16string_view, 4> CompDetailFields(int32_t position) {
  // The order follows CompColumnFields, with the leading field first; position 3 leaves out the
  // year because the owner takes a place.
  switch (Position(position)) {
    case 1:
      return {u"catgdesc", u"compdesc", u"yeardesc", u"numdesc"};
    case 2:
      return {u"yeardesc", u"compdesc", u"catgdesc", u"numdesc"};
    case 3:
      return {u"ownerdesc", u"compdesc", u"catgdesc", u"numdesc"};
    default:
      return {u"compdesc", u"catgdesc", u"yeardesc", u"numdesc"};
  }
}

std::u16string CompDetailLine(const std::u16string& caption, int64_t row, int64_t count,
                              const std::array<std::u16string, 4>& values) {
  std::u16string line = caption + u": [" + platform::IntToStr(row) + u"/" + platform::IntToStr(count) + u"] ";
  for (size_t i = 0; i < values.size(); ++i) {
    // An empty value still gets its separator, so each value keeps its place in the line.
    if (i > 0) line += u" | ";
    line += values[i];
  }
  return line;
}

std::u16string CompPanelHead(const std::u16string& view, const std::u16string& page, const std::u16string& layout) {
  return view + u" - " + page + u" - " + layout;
}

bool CompSupplierKnown(std::u16string_view city, std::u16string_view country) {
  const auto known = [](std::u16string_view v) {
    const std::u16string t = Trimmed(v);
    return !t.empty() && t != u"-";
  };
  return known(city) && known(country);
}

std::u16string CleanSupplierWeb(std::u16string_view web) {
  // The order matters: "a & b" first loses its "&", which leaves two blanks, and that pair is then
  // removed to give "ab". Three blanks in a row leave one.
  return ReplaceAll(Trimmed(ReplaceAll(std::u16string(web), u"&", u"")), u"  ", u"");
}

std::optional<std::u16string> SupplierWebAddress(std::u16string_view web) {
  const std::u16string u = CleanSupplierWeb(web);
  if (u.find(u"www.") == std::u16string::npos && u.find(u"http") == std::u16string::npos) return std::nullopt;
  return OpenableWebAddress(u);
}

std::u16string ShownState(std::u16string_view state) {
  std::u16string s = Trimmed(state);
  if (s == u"-") s.clear();
  return s;
}

std::u16string CompMapAddress(const TSupplierAddress& a) {
  const std::u16string_view sep = u"//,//";
  // Six parts are written even when some are empty, so each keeps its position in the key. A state
  // "-" stays here, unlike in CompMapText.
  std::u16string key;
  for (const std::u16string& part :
       {Trimmed(a.Street), std::u16string(u"-"), Trimmed(a.Zip), Trimmed(a.City), Trimmed(a.State), Trimmed(a.Country)})
    key += part + std::u16string(sep);
  return Trimmed(ReplaceAll(key, u"&&", u"&"));
}

std::u16string CompMapText(const TSupplierAddress& a) {
  std::u16string state = ShownState(a.State);
  if (!state.empty()) state += u' ';
  std::u16string city = Trimmed(a.City);
  // The position found in the lower-cased copy is used to cut the original, so the case is kept:
  // "LYON CEDEX 03" is cut at 5 and trimmed to "LYON".
  if (const size_t cedex = platform::LowerCaseWide(city).find(u"cedex"); cedex != std::u16string::npos)
    city = Trimmed(std::u16string_view(city).substr(0, cedex));
  const std::u16string text =
      a.Name + u"\r\n" + Trimmed(a.Street) + u", " + Trimmed(a.Zip) + u" " + city + u", " + state + Trimmed(a.Country);
  return Trimmed(ReplaceAll(text, u"&&", u"&"));
}

int32_t CompItemFormWidth(bool hasPicture) {
  return hasPicture ? 815 : 620;
}

std::u16string FreeHint(const std::u16string& hint, const std::u16string& addition) {
  return hint + u" " + addition;
}

TCompCommands CompCommandStates(const TCompListState& s) {
  // Search stays on while the find bar is open, even with no rows; otherwise a search without hits
  // would disable its own tile. For the same reason BackToList requires a closed find bar: an
  // empty result does not leave the picture view, an empty collection does.
  const bool rows = s.Count > 0;
  return {.Record = rows,
          .New = true,
          .Report = rows && s.ReportReady,
          .Export = rows && s.ExportReady,
          .MapAll = rows && s.MapAllReady,
          .Search = rows || s.FindOpen,
          .Letters = rows,
          .ViewSwitch = rows,
          .BackToList = !rows && !s.FindOpen && s.PictureView,
          .GridShown = rows};
}

TSupplierTiles CompSupplierTiles(bool supplierKnown, const TCompListState& s) {
  // Both tiles need a known supplier; the weather also needs its permission flag.
  return {.Map = supplierKnown && s.MapReady, .Weather = supplierKnown && s.WeatherAllowed && s.WeatherReady};
}

const TCompCollection& CompCollection(std::u16string_view mode) {
  // The values are positional and must follow the member order of TCompCollection. The "comp" row
  // has to stay first, as it is the fallback for an unknown mode. The table is static, so the
  // returned reference stays valid.
  static const TCompCollection kCollections[] = {
      {u"comp", u"bts_comp", u"asp_10006b", 10006, u"im_comp_comp_top", u"mm_comp_deta", u"lb_view_comp",
       u"lb_view_comp", u"mm_comp", u"lb_scorecom1", u"hv_syst_master_last_order_comp", u"comp_data", u"bts_compClick",
       u"comp_hist"},
      {u"wine", u"bts_wine", u"asp_10007b", 10007, u"im_comp_wine_top", u"mm_wine_deta", u"lb_view_wine",
       u"lb_view_wine", u"mm_wine", u"lb_scorewin1", u"hv_syst_master_last_order_wine", u"wine_data", u"bts_wineClick",
       u"wine_hist"},
      {u"post", u"bts_post", u"asp_10008b", 10008, u"im_comp_post_top", u"mm_post_deta", u"lb_view_post",
       u"lb_view_post", u"mm_post", u"lb_scorepos1", u"hv_syst_master_last_order_post", u"post_data", u"bts_postClick",
       u"post_hist"},
      {u"free", u"", u"", 0, u"im_free_chosen_64", u"mm_post_deta", u"", u"lb_view_post", u"lb_plan_entry_more",
       u"lb_plan_entry_one", u"hv_syst_master_last_order_free", u"free_data", u"bts_freeClick", u"free_hist"},
  };
  for (const TCompCollection& c : kCollections)
    if (c.Mode == mode) return c;
  return kCollections[0];
}

TCommandTexts CompCommandTexts(std::u16string_view mode, std::u16string_view command) {
  const TCompCollection& c = CompCollection(mode);
  const std::u16string item = std::u16string(c.Menu) + u"_" + std::u16string(command);
  // Caption and hint start as the same menu item: "wine" with "new" gives mm_wine_deta_new. The
  // steps below replace only what differs.
  TCommandTexts texts{.Caption = item, .Hint = item};
  // Tests the mode, not the table row, so "post", "free" and unknown modes share the "comp"
  // history caption.
  if (command == u"hist") texts.Caption = mode == u"wine" ? u"mm_wine_deta_hist" : u"mm_comp_deta_hist";
  if (c.Mode != u"free") return texts;
  static constexpr std::pair<std::u16string_view, std::u16string_view> kFreeHints[] = {
      {u"view", u"lb_free_data_recview"},  {u"new", u"lb_free_data_recnew"},    {u"mod", u"lb_free_data_recmod"},
      {u"del", u"lb_free_data_recdel"},    {u"export", u"lb_free_data_export"}, {u"report", u"lb_free_data_report"},
      {u"search", u"lb_free_data_search"}, {u"move", u"lb_free_data_move"},     {u"hist", u"lb_free_data_history"},
      {u"import", u"lb_free_deta_import"}};
  // A command missing from the table, such as "webs", keeps the menu item as its hint.
  for (const auto& [name, label] : kFreeHints)
    if (name == command) texts.Hint = label;
  // The caption stays with the menu item, so "next" for "free" gives mm_post_deta_next with the
  // hint mm_bank_maint_next. The set flag tells the caller to append the addition, as FreeHint
  // does.
  for (std::u16string_view nav : {u"first", u"prev", u"next", u"last"})
    if (nav == command) texts = {.Caption = item, .Hint = u"mm_bank_maint_" + std::u16string(nav), .Addition = true};
  return texts;
}

}  // namespace dovra
