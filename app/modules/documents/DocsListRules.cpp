/*
 * Turns the mode, the layout position and the selected record into the columns, filter text and
 * commands of the documents panel. A mode other than the password one counts as documents. The
 * column rules build on one another, so the find filter and the key column follow the same mode
 * test as the grid. RowCommands differs from these lookups: it opens closed tables and moves their
 * current row. DroppedFile asks the file system.
 */
#include "app/modules/documents/DocsListRules.h"

#include <filesystem>
#include <system_error>

#include "app/modules/documents/DocsSave.h"
#include "app/shell/ModuleList.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra::docs {

namespace {

bool Passwords(const std::u16string& mode) {
  return mode == kPasswordMode;
}

// Cuts everything up to and including the space at both ends, so tabs and line breaks go too; text
// made only of these leaves b equal to e and comes back empty.
std::u16string Trimmed(const std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return s.substr(b, e - b);
}

// A lone dash counts as no value, also with blanks around it: " - " trims to "-" and gives false.
bool Named(const std::u16string& s) {
  const std::u16string t = Trimmed(s);
  return !t.empty() && t != u"-";
}

}  // namespace

int32_t LayoutBase(const std::u16string& mode) {
  return Passwords(mode) ? 200 : 100;
}

int32_t LayoutNameTag(int32_t number, const std::u16string& mode) {
  return Passwords(mode) && number == 102 ? 202 : number;
}

std::u16string InstitutionColumn(const std::u16string& mode) {
  return Passwords(mode) ? u"PassWebsite" : u"instname";
}

std::vector<std::u16string> GridColumns(int32_t position, const std::u16string& mode) {
  const std::u16string inst = InstitutionColumn(mode);
  switch (position) {
    case 0:
      return {u"ID", u"docdesc", u"doctype", inst, u"catgdesc", u"ownerdesc", u"reference"};
    case 1:
      return {u"ID", u"doctype", u"docdesc", inst, u"catgdesc", u"ownerdesc", u"reference"};
    case 2:
      return {u"ID", inst, u"docdesc", u"doctype", u"catgdesc", u"ownerdesc", u"reference"};
    case 3:
      return {u"ID", u"catgdesc", u"docdesc", u"doctype", inst, u"ownerdesc", u"reference"};
    case 4:
      return {u"ID", u"ownerdesc", u"doctype", u"docdesc", inst, u"catgdesc", u"reference"};
    default:
      return {};
  }
}

std::u16string KeyColumn(int32_t position, const std::u16string& mode) {
  // Answered before the grid's columns are asked, because the password spelling here differs from
  // the grid's in its capital S.
  if (position == 2) return Passwords(mode) ? u"PassWebSite" : u"instname";
  const std::vector<std::u16string> columns = GridColumns(position, mode);
  // Column 0 is the ID, so the key is the next one: position 4 gives ownerdesc. An unknown
  // position has no columns and must not be indexed.
  return columns.empty() ? std::u16string() : columns[1];
}

std::vector<std::u16string> FindColumns(const std::u16string& mode) {
  return {u"doctype", Passwords(mode) ? u"PassWebSite" : u"instname", u"docdesc", u"reference", u"ownerdesc",
          u"catgdesc"};
}

std::u16string ListFilter(const std::u16string& findText, const std::u16string& listCondition,
                          const std::u16string& mode) {
  return ListFilterText(FindWordTest(CleanFindText(findText), FindColumns(mode)), listCondition);
}

TCountNouns CountNouns(const std::u16string& mode) {
  if (Passwords(mode)) return {.Plural = u"lb_view_pass_LM", .Singular = u"lb_view_pass_LS", .LowerCase = false};
  return {.Plural = u"mm_docs", .Singular = u"lb_scoredoc1", .LowerCase = true};
}

TRowCommands RowCommands(Tdm9300& dm, int32_t id, const std::function<bool(const std::u16string&)>& fileExists) {
  TRowCommands on;
  dve::TDVETable& hist = *dm.tbhv_docs_hist;
  if (!hist.Active()) hist.Open();
  if (!hist.Locate(u"hv_docs_hist_id", platform::Variant(id), 0)) return on;
  on.CalendarFile = hist.FieldByName(u"hv_docs_hist_alertyesno")->AsBoolean();
  const std::u16string file = Trimmed(hist.FieldByName(u"hv_docs_hist_docfile")->AsWideString());
  // The order matters: a blank name or an empty fileExists ends the test before the call.
  on.File = !file.empty() && fileExists && fileExists(file);
  dve::TDVETable& inst = *dm.tbhv_docs_inst;
  if (!inst.Active()) inst.Open();
  const platform::Variant instId(hist.FieldByName(u"hv_docs_hist_inst_id")->AsInteger());
  // A record without its institution keeps the calendar and file answers found above; only the map
  // stays off.
  if (!inst.Locate(u"hv_docs_inst_id", instId, 0)) return on;
  const std::u16string city = inst.FieldByName(u"hv_docs_inst_city")->AsWideString();
  std::u16string country;
  if (dm9000 && dm9000->tbhv_syst_coun) {
    dve::TDVETable& countries = *dm9000->tbhv_syst_coun;
    if (!countries.Active()) countries.Open();
    const platform::Variant counId(inst.FieldByName(u"hv_docs_inst_coun_id")->AsInteger());
    if (countries.Locate(u"hv_syst_coun_id", counId, 0))
      country = countries.FieldByName(u"hv_syst_coun_desc")->AsWideString();
  }
  // The country stays empty when its table or row is not there, which turns the map off.
  on.Map = Named(city) && Named(country);
  return on;
}

std::optional<std::u16string> DroppedFile(const std::vector<std::u16string>& paths, bool windowActive) {
  if (!windowActive || paths.empty()) return std::nullopt;
  std::error_code error;
  const std::filesystem::path first(platform::Utf16ToUtf8(paths.front()));
  // With the error code passed in, a path that cannot be queried gives false instead of throwing.
  if (!std::filesystem::is_regular_file(first, error)) return std::nullopt;
  return paths.front();
}

}  // namespace dovra::docs
