/*
 * Builds the pictures' data module: its constructor creates the table and query components and
 * gives the fixed queries their SQL. One column list feeds the picture list, the single record and
 * the report, so all three return the same aliases and can be read by the same code. Queries made
 * without SQL are filled by their users before each run. When all components exist, the parameters
 * of each query are parsed from its text, and only then does the module become reachable through
 * the global dm9010.
 */
#include "app/modules/pictures/hv9010.h"

#include "app/system/DesignedSets.h"
#include "engine/foundation/DVEWideStringList.h"

namespace dovra {

// Set at the end of the constructor and cleared by the destructor, so users must expect nullptr
// outside the module's life.
Tdm9010* dm9010 = nullptr;

namespace {

// The fields of hv_imag_hist under the aliases every reader of the picture list uses.
constexpr const char16_t* kColumns[][2] = {
    {u"id", u"histid"},
    {u"filename_small", u"filesmall"},
    {u"filename_full", u"filefull"},
    {u"filename_dir", u"filedir"},
    {u"file_date", u"myfiledate"},
    {u"file_year", u"myyear"},
    {u"file_yearmonth", u"myyearmonth"},
    {u"file_make", u"filemake"},
    {u"file_model", u"filemodel"},
    {u"file_pixelx", u"filepixelx"},
    {u"file_pixely", u"filepixely"},
    {u"showyn", u"showyn"},
    {u"foundbigyn", u"foundbigyn"},
    {u"foundsmallyn", u"foundsmallyn"},
    {u"peopl_id", u"peoplid"},
    {u"place_id", u"placeid"},
    {u"event_id", u"eventid"},
    {u"peopl_desc", u"peopledesc"},
    {u"place_desc", u"placesdesc"},
    {u"event_desc", u"eventsdesc"},
    {u"peopl_keyw1", u"keyword1"},
    {u"place_keyw2", u"keyword2"},
    {u"event_keyw3", u"keyword3"},
};

// Turns each pair into one select line: the first is "hih.hv_imag_hist_id histid,". The last line
// gets no comma because "from" follows it, so a new column can be added anywhere in the table
// without touching this code.
std::vector<std::u16string> ColumnLines() {
  std::vector<std::u16string> lines;
  const size_t count = std::size(kColumns);
  for (size_t i = 0; i < count; ++i)
    lines.push_back(u"hih.hv_imag_hist_" + std::u16string(kColumns[i][0]) + u" " + kColumns[i][1] +
                    (i + 1 < count ? u"," : u""));
  return lines;
}

// The line break goes between lines only, and it also separates the SQL words where a line has no
// blank at its end.
std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += (text.empty() ? u"" : u"\n") + line;
  return text;
}

// tail is whatever follows the table line, a where or an order by clause, and has to use the alias
// hih.
std::u16string WithColumns(const std::u16string& tail) {
  std::vector<std::u16string> lines{u"SELECT TOP 1000000000 "};
  for (std::u16string& line : ColumnLines()) lines.push_back(std::move(line));
  lines.push_back(u"from hv_imag_hist hih ");
  lines.push_back(tail);
  return Joined(lines);
}

// The input numbers mean different things in the two updates: here input3 to input5 are the
// keywords and the descriptions are input6 to input8, while in kUpdateCategories input3 to input5
// are the descriptions. Date, year and year-month are separate inputs that nothing here ties
// together, so the caller must pass matching values, such as "2004" and "200407" for a day in July
// 2004.
constexpr const char16_t* kUpdate =
    u"UPDATE hv_imag_hist SET hv_imag_hist_peopl_id = :input0, hv_imag_hist_place_id = :input1, "
    u"hv_imag_hist_event_id = :input2, hv_imag_hist_peopl_keyw1 = :input3, hv_imag_hist_place_keyw2 = :input4, "
    u"hv_imag_hist_event_keyw3 = :input5, hv_imag_hist_peopl_desc = :input6, hv_imag_hist_place_desc = :input7, "
    u"hv_imag_hist_event_desc = :input8, hv_imag_hist_file_date = :input9, hv_imag_hist_file_year = :input10, "
    u"hv_imag_hist_file_yearmonth = :input11\n"
    u"WHERE hv_imag_hist_id = :ActualRecord";

// The categories of the previous picture, for one picture: without its key it would change them all.
constexpr const char16_t* kUpdateCategories =
    u"UPDATE hv_imag_hist SET hv_imag_hist_peopl_id = :input0, hv_imag_hist_place_id = :input1, "
    u"hv_imag_hist_event_id = :input2, hv_imag_hist_peopl_desc = :input3, hv_imag_hist_place_desc = :input4, "
    u"hv_imag_hist_event_desc = :input5\n"
    u"WHERE hv_imag_hist_id = :ActualRecord";

// The pixel sizes are cast because || joins text; 11 characters hold any 32-bit integer with its
// sign. A picture without camera data exports as "-/-" and "0/0". The id as second sort key gives
// pictures of the same moment a fixed order.
constexpr const char16_t* kExport =
    u"SELECT TOP 1000000000\n"
    u"TOSTRING(hih.hv_imag_hist_file_date, 'yyyymmdd hh24:nn:ss') myfiledate, hih.hv_imag_hist_filename_full "
    u"filefull, hih.hv_imag_hist_file_make || '/' || hih.hv_imag_hist_file_model makemodel, "
    u"CAST(hih.hv_imag_hist_file_pixelx AS VARCHAR(11)) || '/' || CAST(hih.hv_imag_hist_file_pixely AS VARCHAR(11)) "
    u"filepixel, hih.hv_imag_hist_peopl_desc peopledesc, hih.hv_imag_hist_place_desc placesdesc, "
    u"hih.hv_imag_hist_event_desc eventsdesc\n"
    u"from hv_imag_hist hih\n"
    u"order by hih.hv_imag_hist_file_date, hih.hv_imag_hist_id";

}  // namespace

// Each layout differs only in its last line. Layouts 3 to 6 sort by their group first and by date
// within it, so the pictures of one group follow each other without a break.
std::vector<std::u16string> PictureListLines(int32_t layout) {
  std::vector<std::u16string> lines{u"SELECT TOP 1000000000 "};
  for (std::u16string& line : ColumnLines()) lines.push_back(std::move(line));
  lines.push_back(u"from hv_imag_hist hih ");
  switch (layout) {
    case 3:
      lines.push_back(u"order by hih.hv_imag_hist_filename_dir, hih.hv_imag_hist_file_date");
      break;
    case 4:
      // Sorted by the category's id, not its description, so the groups do not come in
      // alphabetical order; the next two layouts do the same.
      lines.push_back(u"order by hih.hv_imag_hist_peopl_id, hih.hv_imag_hist_file_date");
      break;
    case 5:
      lines.push_back(u"order by hih.hv_imag_hist_place_id, hih.hv_imag_hist_file_date");
      break;
    case 6:
      lines.push_back(u"order by hih.hv_imag_hist_event_id, hih.hv_imag_hist_file_date");
      break;
    default:
      lines.push_back(u"order by hih.hv_imag_hist_file_date");
      break;
  }
  return lines;
}

// The components get this module as their owner, which is how the loop at the end finds the
// queries through Components. A new query has to be created above that loop, or its parameters are
// not parsed from its SQL.
Tdm9010::Tdm9010(platform::TComponent* owner) : platform::TDataModule(owner) {
  SetName(u"dm9010");
  tbhv_imag_hist = DesignTable(this, u"tbhv_imag_hist", u"hv_imag_hist");
  tbhv_imag_main = DesignTable(this, u"tbhv_imag_main", u"hv_imag_main");
  tbhv_imag_group = DesignTable(this, u"tbhv_imag_group", u"hv_imag_group");
  tbhv_imag_type = DesignTable(this, u"tbhv_imag_type", u"hv_imag_type");
  tbhv_imag_directory = DesignTable(this, u"tbhv_imag_directory", u"hv_imag_directory");
  tbhv_imag_album_year = DesignTable(this, u"tbhv_imag_album_year", u"hv_imag_album_year");
  tbhv_imag_album_yearmonth = DesignTable(this, u"tbhv_imag_album_yearmonth", u"hv_imag_album_yearmonth");
  tbhv_imag_album_directory = DesignTable(this, u"tbhv_imag_album_directory", u"hv_imag_album_directory");
  tbhv_imag_album_peopl = DesignTable(this, u"tbhv_imag_album_peopl", u"hv_imag_album_peopl");
  tbhv_imag_album_place = DesignTable(this, u"tbhv_imag_album_place", u"hv_imag_album_place");
  tbhv_imag_album_event = DesignTable(this, u"tbhv_imag_album_event", u"hv_imag_album_event");
  tbhv_free_type = DesignTable(this, u"tbhv_free_type", u"hv_free_type");
  tbhv_free_lang = DesignTable(this, u"tbhv_free_lang", u"hv_free_lang");
  tbhv_free_sett = DesignTable(this, u"tbhv_free_sett", u"hv_free_sett");
  // Starts with layout 0, the order by date alone.
  quhv_imag_data_recs = DesignQuery(this, u"quhv_imag_data_recs", Joined(PictureListLines(0)), true);
  quhv_imag_group = DesignQuery(this, u"quhv_imag_group", u"SELECT TOP 1000000000 * from hv_imag_group");
  // A general query without SQL of its own. The copy-name search and the clean-ups of the small
  // copies close it and set their own text, so no caller may keep a result open in it across those
  // calls.
  quhv_imag_exec = DesignQuery(this, u"quhv_imag_exec");
  quhv_imag_count = DesignQuery(this, u"quhv_imag_count");
  // Reads a single picture under the same aliases as the list; ActualRecord has to be set to its
  // id before opening.
  quhv_imag_hist_full =
      DesignQuery(this, u"quhv_imag_hist_full", WithColumns(u"where hih.hv_imag_hist_id = :ActualRecord"), true);
  quhv_imag_hist_update = DesignQuery(this, u"quhv_imag_hist_update", kUpdate);
  quhv_imag_hist_update_catg_copy = DesignQuery(this, u"quhv_imag_hist_update_catg_copy", kUpdateCategories);
  quhv_imag_hist_report = DesignQuery(this, u"quhv_imag_hist_report",
                                      WithColumns(u"order by hih.hv_imag_hist_file_date, hih.hv_imag_hist_id"), true);
  quhv_imag_hist_export = DesignQuery(this, u"quhv_imag_hist_export", kExport, true);
  quhv_imag_type_clean = DesignQuery(this, u"quhv_imag_type_clean");
  quhv_imag_diry = DesignQuery(this, u"quhv_imag_diry");
  quhv_imag_album = DesignQuery(this, u"quhv_imag_album");
  // The design's parameters, as the module's stored form holds them.
  for (int32_t i = 0; i < ComponentCount(); ++i)
    if (auto* q = dynamic_cast<dve::TDVEQuery*>(Components(i))) q->Params().ParseSQL(q->SQL().GetText(), true);
  // Comes last, so the global never points to a module whose components are still missing. A
  // second module would take the place of the first here.
  dm9010 = this;
}

Tdm9010::~Tdm9010() {
  // The comparison matters when a newer module has taken over: destroying the older one must not
  // clear the pointer to the newer.
  if (dm9010 == this) dm9010 = nullptr;
}

}  // namespace dovra
