/*
 * Fills the picture settings and categories with defaults, counts the pictures of an album,
 * rebuilds the album tables and shortens texts for display. A rebuild reads the distinct months or
 * folders into memory, works out a cover and a count for each, and hands the finished rows to one
 * writer that empties and refills the tables. The helpers share the data module's queries and
 * replace their SQL, so a result must be read out and closed before the next helper runs.
 */
#include "app/modules/pictures/PictureCatalogue.h"

#include <vector>

#include "app/system/Transactions.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"

namespace dovra {

namespace {

dve::TDVETable& Opened(dve::TDVETable& table) {
  if (!table.Active()) table.Open();
  return table;
}

// One value of the first row of a select with at most one text parameter, or fallback.
int32_t FirstInteger(dve::TDVEQuery& q, const std::u16string& sql, const char16_t* param, const std::u16string& value,
                     int32_t fallback = 0) {
  q.Close();
  q.SetSQLText(sql);
  if (param) q.ParamByName(param)->SetAsString(value);
  q.Open();
  const int32_t result = q.Eof() ? fallback : q.Fields().Fields(0)->AsInteger();
  q.Close();
  q.SetSQLText(u"");
  return result;
}

// Reads the whole first column into memory, which frees the query for the calls made while the
// list is worked through.
std::vector<std::u16string> Texts(dve::TDVEQuery& q, const std::u16string& sql) {
  q.Close();
  q.SetSQLText(sql);
  q.Open();
  std::vector<std::u16string> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsString());
  q.Close();
  q.SetSQLText(u"");
  return out;
}

// One row for any of the album tables. Cover is a picture id, 0 where there is none, as in the
// rows for all pictures.
struct TAlbumRow {
  std::u16string Desc;
  int32_t Cover = 0;
  int32_t Count = 0;
  int32_t Layout = 0;
};

// The earliest picture (by date, then by id) whose field holds the value exactly, or 0.
int32_t Cover(Tdm9010& dm, const char16_t* field, const std::u16string& value) {
  // The field name becomes part of the SQL and must come from the code itself; only the value is
  // bound as a parameter.
  return FirstInteger(*dm.quhv_imag_exec,
                      u"SELECT TOP 1 hv_imag_hist_id FROM hv_imag_hist WHERE " + std::u16string(field) +
                          u" = :value ORDER BY hv_imag_hist_file_date, hv_imag_hist_id",
                      u"value", value);
}

// The tables emptied and the rows written, one prepared insert a row, in one transaction.
void WriteAlbums(Tdm9010& dm, const std::vector<const char16_t*>& tables,
                 const std::vector<std::pair<const char16_t*, TAlbumRow>>& rows) {
  dve::TDVEQuery& q = *dm.quhv_imag_exec;
  // Deletes and inserts belong together: a failure between separate steps could leave the albums
  // empty or half filled.
  RunInTransaction(*dm9000->DovraDataBase, [&] {
    for (const char16_t* table : tables) {
      q.Close();
      q.SetSQLText(u"DELETE FROM " + std::u16string(table));
      q.ExecSQL();
    }
    for (const auto& [table, row] : rows) {
      const std::u16string t(table);
      q.Close();
      // The column names are the table's name plus a suffix, so each table passed in must follow
      // that pattern. Only the first image link is filled.
      q.SetSQLText(u"INSERT INTO " + t + u" (" + t + u"_desc, " + t + u"_imagelink1, " + t + u"_imagelink2, " + t +
                   u"_imagelink3, " + t + u"_imagecount, " + t + u"_layout) VALUES (:desc, :cover, 0, 0, :count, " +
                   u":layout)");
      q.ParamByName(u"desc")->SetAsString(row.Desc);
      q.ParamByName(u"cover")->SetAsInteger(row.Cover);
      q.ParamByName(u"count")->SetAsInteger(row.Count);
      q.ParamByName(u"layout")->SetAsInteger(row.Layout);
      q.ExecSQL();
    }
  });
  q.Close();
  q.SetSQLText(u"");
}

// Reads the first four characters as a year: "201503" gives 2015. Use year only after a true
// result, as it may hold part of a number otherwise.
bool FourDigits(const std::u16string& text, int32_t& year) {
  if (text.size() < 4) return false;
  year = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    year = year * 10 + (text[i] - u'0');
  }
  return true;
}

}  // namespace

// Each table gets defaults only while it is empty, so existing settings survive later calls.
// CheckNewPictures reads the settings straight from the first record, where this leaves the table.
void Imag_Initialize(Tdm9010& dm, const std::u16string& picturesFolder, platform::TDateTime now) {
  dve::TDVETable& main = Opened(*dm.tbhv_imag_main);
  if (main.RecordCount() == 0) {
    main.Append();
    main.FieldByName(u"hv_imag_main_auto_update")->SetAsBoolean(true);
    main.FieldByName(u"hv_imag_main_last_update")->SetAsDateTime(now);
    main.FieldByName(u"hv_imag_main_directory")->SetAsString(picturesFolder + u"/");
    main.FieldByName(u"hv_imag_main_interval")->SetAsInteger(4);
    // CheckNewPictures needs this flag as well as auto_update, so a fresh row starts no search
    // until the flag is set.
    main.FieldByName(u"hv_imag_main_init")->SetAsBoolean(false);
    main.FieldByName(u"hv_imag_main_last_order_imag")->SetAsInteger(1);
    main.FieldByName(u"hv_imag_main_refresh_yn")->SetAsBoolean(false);
    main.FieldByName(u"hv_imag_main_totals_new")->SetAsInteger(0);
    main.FieldByName(u"hv_imag_main_cleanup_yn")->SetAsBoolean(false);
    main.FieldByName(u"hv_imag_main_fullwhole_yn")->SetAsBoolean(true);
    main.FieldByName(u"hv_imag_main_show_in_menu")->SetAsBoolean(true);
    main.Post();
  }
  main.First();
  dve::TDVETable& type = Opened(*dm.tbhv_imag_type);
  // Only a wholly empty table is refilled here; a single missing "-" row is put back by DashId
  // when pictures are loaded.
  if (type.RecordCount() == 0) {
    for (int32_t group = 1; group <= 3; ++group) {
      type.Append();
      type.FieldByName(u"hv_imag_type_desc")->SetAsString(u"-");
      type.FieldByName(u"hv_imag_type_group")->SetAsInteger(group);
      type.Post();
    }
  }
  type.First();
}

int32_t Count_Imag_Recs(Tdm9010& dm, const std::u16string& field, const std::u16string& value) {
  struct TCondition {
    const char16_t* Field;
    const char16_t* Column;
    int32_t Group;  // 0: the value itself, else the category group whose id is counted
  };
  static const TCondition conditions[] = {
      {u"yearmonth", u"hv_imag_hist_file_yearmonth", 0}, {u"year", u"hv_imag_hist_file_year", 0},
      {u"dir", u"hv_imag_hist_filename_dir", 0},         {u"peopl", u"hv_imag_hist_peopl_id", 1},
      {u"place", u"hv_imag_hist_place_id", 2},           {u"event", u"hv_imag_hist_event_id", 3},
  };
  dve::TDVEQuery& q = *dm.quhv_imag_count;
  const std::u16string count = u"select count(hv_imag_hist_id) as mycount from hv_imag_hist ";
  for (const TCondition& c : conditions) {
    if (field != c.Field) continue;
    if (c.Group == 0) return FirstInteger(q, count + u"where " + c.Column + u" = :value", u"value", value);
    // The id is looked up within one group, because the same text can stand in several groups, as
    // "-" does in all three.
    const int32_t id = FirstInteger(
        q,
        u"SELECT hv_imag_type_id FROM hv_imag_type WHERE hv_imag_type_desc = :value AND hv_imag_type_group = " +
            platform::IntToStr(c.Group),
        u"value", value);
    return FirstInteger(q, count + u"where " + c.Column + u" = " + platform::IntToStr(id), nullptr, {});
  }
  return FirstInteger(q, count, nullptr, {});
}

// Each group is checked against its own column of the picture records, since an id used as a place
// says nothing about people. With no picture records, all rows of the three groups go.
void Imag_Type_Clean(Tdm9010& dm) {
  dve::TDVEQuery& q = *dm.quhv_imag_type_clean;
  q.Close();
  q.SetSQLText(
      u"DELETE FROM hv_imag_type WHERE "
      u"(hv_imag_type_group = 1 AND hv_imag_type_id NOT IN (SELECT hv_imag_hist_peopl_id FROM hv_imag_hist)) OR "
      u"(hv_imag_type_group = 2 AND hv_imag_type_id NOT IN (SELECT hv_imag_hist_place_id FROM hv_imag_hist)) OR "
      u"(hv_imag_type_group = 3 AND hv_imag_type_id NOT IN (SELECT hv_imag_hist_event_id FROM hv_imag_hist))");
  q.ExecSQL();
  q.SetSQLText(u"");
  if (dm.tbhv_imag_type->Active()) dm.tbhv_imag_type->Refresh();
}

bool Imag_By_Year_And_Month(Tdm9010& dm, const std::u16string& allCaption, const std::u16string& otherCaption) {
  const std::vector<std::u16string> months =
      Texts(*dm.quhv_imag_exec,
            u"SELECT DISTINCT hv_imag_hist_file_yearmonth AS mytext FROM hv_imag_hist "
            u"ORDER BY hv_imag_hist_file_yearmonth");
  std::vector<std::pair<const char16_t*, TAlbumRow>> rows;
  if (!months.empty()) {
    const int32_t all = Count_Imag_Recs(dm, u"all", {});
    rows.push_back({u"hv_imag_album_year", {allCaption, 0, all, 1}});
    rows.push_back({u"hv_imag_album_yearmonth", {allCaption, 0, all, 2}});
    bool other = false;
    int32_t lastYear = 0;
    std::vector<TAlbumRow> monthRows;
    for (const std::u16string& month : months) {
      int32_t year = 0;
      // A value without four leading digits is counted by the first album only.
      if (!FourDigits(month, year)) continue;
      if (year < 1900) {
        other = true;
        continue;
      }
      // Months come sorted, so a larger year is met for the first time here: 201412, 201501 and
      // 201503 give one album for 2014 and one for 2015.
      if (year > lastYear) {
        const std::u16string text = month.substr(0, 4);
        rows.push_back({u"hv_imag_album_year",
                        {text, Cover(dm, u"hv_imag_hist_file_year", text), Count_Imag_Recs(dm, u"year", text), 1}});
        lastYear = year;
      }
      monthRows.push_back(
          {month, Cover(dm, u"hv_imag_hist_file_yearmonth", month), Count_Imag_Recs(dm, u"yearmonth", month), 2});
    }
    // The year table's rows first, then the month table's: each table keeps its own order.
    for (TAlbumRow& row : monthRows) rows.push_back({u"hv_imag_album_yearmonth", std::move(row)});
    if (other) {
      // Cover and count come from the month text 188808 alone; both tables get the same values and
      // differ only in the layout number.
      const TAlbumRow row{otherCaption, Cover(dm, u"hv_imag_hist_file_yearmonth", u"188808"),
                          Count_Imag_Recs(dm, u"yearmonth", u"188808"), 1};
      rows.push_back({u"hv_imag_album_year", row});
      rows.push_back({u"hv_imag_album_yearmonth", {row.Desc, row.Cover, row.Count, 2}});
    }
  }
  // Called even without rows, so that old albums disappear once the catalogue is empty.
  WriteAlbums(dm, {u"hv_imag_album_year", u"hv_imag_album_yearmonth"}, rows);
  return true;
}

bool Imag_By_Directory(Tdm9010& dm, const std::u16string& allCaption) {
  const std::vector<std::u16string> folders =
      Texts(*dm.quhv_imag_exec,
            u"SELECT DISTINCT hv_imag_hist_filename_dir AS mytext FROM hv_imag_hist "
            u"ORDER BY hv_imag_hist_filename_dir");
  std::vector<std::pair<const char16_t*, TAlbumRow>> rows;
  if (!folders.empty()) {
    rows.push_back({u"hv_imag_album_directory", {allCaption, 0, Count_Imag_Recs(dm, u"all", {}), 3}});
    for (const std::u16string& folder : folders)
      rows.push_back(
          {u"hv_imag_album_directory",
           {folder, Cover(dm, u"hv_imag_hist_filename_dir", folder), Count_Imag_Recs(dm, u"dir", folder), 3}});
  }
  WriteAlbums(dm, {u"hv_imag_album_directory"}, rows);
  return true;
}

// The limit also guarantees at least four digits, so the insert position is valid. Smaller counts,
// negative ones included, stay plain.
std::u16string NewPicturesCaption(int64_t count, char16_t separator) {
  std::u16string text = platform::IntToStr(count);
  if (count >= 1000) text.insert(text.size() - 3, 1, separator);
  return text;
}

// With width 20, "/Pictures/Holiday/Summer2014" has the head "/Pictures/" and the tail
// "Summer2014", 10 characters each. Only 6 would be left for the tail after ".../", so its last 7
// follow "..." and give "/Pictures/...mer2014", exactly 20. At width 28 the tail fits whole:
// "/Pictures/.../Summer2014". A head longer than the width is returned alone, uncut.
std::u16string Imag_Show_Short_Text(int32_t type, const std::u16string& text, int32_t width) {
  if (type != 3 || static_cast<int64_t>(text.size()) < width) return text;
  const size_t from = !text.empty() && text[0] == u'/' ? 1 : 0;
  const size_t slash = text.find(u'/', from);
  const std::u16string head = platform::Trim(slash == std::u16string::npos ? text : text.substr(0, slash + 1));
  const size_t last = text.rfind(u'/');
  const std::u16string tail = platform::Trim(last == std::u16string::npos ? text : text.substr(last + 1));
  const int64_t headLength = static_cast<int64_t>(head.size());
  if (headLength > width) return head;
  if (static_cast<int64_t>(tail.size()) > width - headLength - 4) {
    // If the head nearly fills the width, the space left falls below zero; 0 then drops the tail
    // and keeps the dots.
    const int64_t keep = std::max<int64_t>(0, width - headLength - 3);
    return head + u"..." + tail.substr(tail.size() - static_cast<size_t>(std::min<int64_t>(keep, tail.size())));
  }
  return head + u".../" + tail;
}

}  // namespace dovra
