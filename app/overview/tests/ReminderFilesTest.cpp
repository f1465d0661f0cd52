// The reminder files: a to-do file equal to its golden file byte for byte,
// each kind's rows and frame as dovra_bg reads them, the start data's keys
// and web-info date, texts that would break a row, and the private, whole
// writes: a write stopped at any step, a full disk, a data folder that is a
// plain file, two writes in one second.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/overview/ReminderFiles.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/ComponentOps.h"
#include "app/system/hv9000.h"
#include "data/ReminderFormat.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace fs = std::filesystem;
using overview::background_export_details;
using platform::EncodeDate;

// Reads in binary mode so that line ends and UTF-8 bytes arrive unchanged. A file that cannot be
// opened gives an empty string and no error, so a caller that compares two files must first make
// sure that one of them has bytes.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fixture with the clock set to one known moment, which makes every file name predictable. Write
// runs the export and then reads the file back by the clock's current stamp, so the clock must not
// be moved between the two. Tests that need a second file of the same kind advance the clock
// first.
class ReminderFiles : public OverviewFixture {
 protected:
  ReminderFiles() {
    // The time is a fraction of a day: 14:30:05.25 is 52205.25 seconds, divided by 86400. The
    // stamp has whole seconds, so this moment gives 20160430143005, and the quarter second keeps
    // the value clear of the edge where rounding could yield 04.
    seams.clock.SetNow(EncodeDate(2016, 4, 30) + (14 * 3600 + 30 * 60 + 5.25) / 86400.0);
    // The start file depends on this table being open: StartData closes it near its end and then
    // finds that no further file is written.
    dm9000->tbhv_syst_whoami->Open();
  }
  fs::path Folder() const { return home.Background(); }
  // The files of the folder, by name.
  std::vector<std::string> Files() const {
    // Collects bare names without their folder, so expectations can be written as plain file
    // names.
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code given, a folder that is missing or unreadable yields an empty list where
    // the other overload would throw.
    for (const auto& e : fs::directory_iterator(Folder(), ec)) names.push_back(e.path().filename().string());
    // A directory iterator has no defined order; sorting makes the list comparable with a literal
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The lines of the kind's file of the clock's stamp.
  std::vector<std::u16string> Lines(const std::u16string& kind) {
    const std::string bytes =
        ReadBytes(Folder() / ("dvbg - " + Utf8(kind) + " - " + Utf8(reminder::Stamp(platform::Now())) + ".txt"));
    std::vector<std::u16string> lines;
    std::string reason;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A missing file arrives here as empty bytes.
    EXPECT_TRUE(reminder::DecodeFile(bytes, lines, reason)) << reason;
    return lines;
  }
  // Exports one kind and returns its decoded lines. In the start data the language ends up under
  // key F and the last argument under key X, which is how the tests see that both were passed
  // through.
  std::vector<std::u16string> Write(const std::u16string& kind, const std::u16string& lang = u"",
                                    const std::u16string& inhvco = u"yes") {
    background_export_details(*window, kind, lang, inhvco);
    return Lines(kind);
  }
  // Builds the to-do lines in memory with the same arguments as a real export, without touching
  // the folder. The write tests use them as the expected content.
  std::vector<std::u16string> ReminderLinesNow() {
    return overview::ReminderLines(*window, reminder::Kind::Todo, reminder::Stamp(platform::Now()), u"", u"yes");
  }
  // The value of a start line's key.
  static std::u16string Key(const std::vector<std::u16string>& lines, std::u16string_view key) {
    // A line matches when the key is followed directly by a dot, so key "A" does not take the line
    // "AE. 2000": its second character is E. The value begins two characters after the key, past
    // the dot and the space; for "AE. 2000" that is position 4.
    for (const std::u16string& l : lines)
      if (l.size() >= key.size() + 2 && l.compare(0, key.size(), key) == 0 && l[key.size()] == u'.')
        return l.substr(key.size() + 2);
    // A missing key gives this marker, which a key with an empty value cannot produce.
    return u"<none>";
  }
};

// The table is reduced to one row with fixed texts and dates, and the clock is fixed too, so the
// whole file is determined and can be compared byte for byte.
TEST_F(ReminderFiles, TheToDoFileIsTheGoldenFile) {
  Exec(u"DELETE FROM hv_todo_hist");
  // The id is given as 12 and not left to the database because it is written into the row as a
  // field; a generated id would make the bytes depend on earlier inserts.
  Exec(
      u"INSERT INTO hv_todo_hist (hv_todo_hist_id, hv_todo_hist_reference, hv_todo_hist_desc, "
      u"hv_todo_hist_outstand, hv_todo_hist_alertyesno, hv_todo_hist_alert_date, hv_todo_hist_alert_info_date) "
      u"VALUES (12, 'D-00000012', 'Dentist', TRUE, TRUE, " +
      SqlDate(EncodeDate(2016, 5, 2)) + u", " + SqlDate(EncodeDate(2016, 4, 27)) + u")");
  background_export_details(*window, u"todo", u"", u"yes");
  // The list is compared as a whole, so a temporary file left beside the finished one would fail
  // here.
  EXPECT_EQ(Files(), std::vector<std::string>{"dvbg - todo - 20160430143005.txt"});
  const std::string golden = ReadBytes(DOVRA_OVERVIEW_GOLDEN "/todo-20160430143005.txt");
  // ReadBytes gives an empty string for a missing file. Without this stop, a missing golden file
  // and a missing export would compare as equal.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(ReadBytes(Folder() / "dvbg - todo - 20160430143005.txt"), golden);
}

// Checks the frame around no rows at all, then one medication row. Medication has a frame one line
// longer than the other kinds, so its rows start at index 7 and not 6.
TEST_F(ReminderFiles, EmptyKindsAndMedication) {
  // The fixture brings its own rows, so each kind's table is emptied before the frames are
  // counted.
  for (const char16_t* table :
       {u"hv_todo_hist", u"hv_docs_hist", u"hv_peop_anni", u"hv_book_hist", u"hv_plan_hist", u"hv_medc_hist"})
    Exec(u"DELETE FROM " + std::u16string(table));
  for (const char16_t* kind : {u"todo", u"docs", u"peop", u"book", u"plan"}) {
    SCOPED_TRACE(Utf8(kind));
    const std::vector<std::u16string> lines = Write(kind);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], u"C. " + std::u16string(kind));
    EXPECT_EQ(lines[4], u"E. 0");
    EXPECT_EQ(lines[6], u"Y. " + std::u16string(30, u'-'));
  }
  // The medication file has nine lines when empty: the extra one at index 5 carries the medication
  // word and moves the dashes that follow it.
  std::vector<std::u16string> medc = Write(u"medc");
  ASSERT_EQ(medc.size(), 9u);
  EXPECT_EQ(medc[5], u"F. medication");
  EXPECT_EQ(medc[6], u"G. " + std::u16string(29, u'-'));

  // Times are stored as whole numbers of hours and minutes, so 730 means 07:30 and must come out
  // padded as 0730. The morning time is set although the row below does not use it, to show that a
  // time without its flag is not written.
  Exec(
      u"UPDATE hv_syst_master SET hv_syst_master_medc_early_time = 730, hv_syst_master_medc_noon_time = 1300, "
      u"hv_syst_master_medc_morning_time = 900");
  // Status 0 puts a medicine into the file. The second row, with status 1, must stay out of it.
  Exec(
      u"INSERT INTO hv_medc_hist (hv_medc_hist_reference, hv_medc_hist_active_status, hv_medc_hist_poso_date_end, "
      u"hv_medc_hist_poso_when_early, hv_medc_hist_poso_when_noon) VALUES ('M-00000001', 0, " +
      SqlDay(EncodeDate(2016, 6, 30)) + u", TRUE, TRUE)");
  Exec(u"INSERT INTO hv_medc_hist (hv_medc_hist_reference, hv_medc_hist_active_status) VALUES ('M-00000002', 1)");
  // One second further, so that the second medication export has a file name of its own.
  seams.clock.Advance(1000);
  medc = Write(u"medc");
  // Nine frame lines and one row: of the two medicines just one qualifies.
  ASSERT_EQ(medc.size(), 10u);
  EXPECT_EQ(medc[4], u"E. 1");
  reminder::Fields f;
  // The row stands at index 7 because of the additional medication line in the frame.
  ASSERT_TRUE(reminder::DecodeRow(medc[7], f));
  EXPECT_EQ(f[0], u"M-00000001");
  // The end date is cut to its eight date digits; the time part of the stamp is dropped for this
  // kind.
  EXPECT_EQ(f[2], u"20160630");
  // Fields 3 to 7 are early, morning, noon, evening and late. Early and noon are flagged and give
  // 0730 and 1300; morning stays 0000 although the master row has 900 for it, since its flag is
  // not set.
  EXPECT_EQ(std::vector<std::u16string>(f.begin() + 3, f.begin() + 8),
            (std::vector<std::u16string>{u"0730", u"0000", u"1300", u"0000", u"0000"}));
  EXPECT_EQ(f[8], u"June 30, 2016");
}

// For each of four kinds, puts in rows that belong in the file beside near ones that do not, then
// decodes the file and compares field by field.
TEST_F(ReminderFiles, RowsOfEachKindAsTheBackgroundProgramReadsThem) {
  for (const char16_t* table : {u"hv_docs_hist", u"hv_peop_anni", u"hv_book_hist", u"hv_plan_hist"})
    Exec(u"DELETE FROM " + std::u16string(table));
  Exec(
      u"INSERT INTO hv_docs_hist (hv_docs_hist_reference, hv_docs_hist_docdesc, hv_docs_hist_doctype, "
      u"hv_docs_hist_alertyesno, hv_docs_hist_docspass_info, hv_docs_hist_alert_date) VALUES "
      u"('D-1', 'Renewal', 'Passport', TRUE, 'D', " +
      SqlDay(EncodeDate(2016, 5, 3)) + u")");
  // Differs from the row above in its 'Q' mark, which keeps it out of the documents file even
  // though its alert is on.
  Exec(
      u"INSERT INTO hv_docs_hist (hv_docs_hist_reference, hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) "
      u"VALUES ('Q-1', TRUE, 'Q')");
  // The owner's flag is FALSE on purpose: in the file that gives "False", while a person without a
  // matching owner gives an empty text.
  Exec(u"INSERT INTO hv_syst_owner (hv_syst_owner_desc, hv_syst_owner_anniyn) VALUES ('Jo', FALSE)");
  const int32_t jo = Value(u"SELECT MAX(hv_syst_owner_id) FROM hv_syst_owner").AsInteger();
  Exec(
      u"INSERT INTO hv_peop_anni (hv_peop_anni_hist_id, hv_peop_anni_name, hv_peop_anni_date, hv_peop_anni_owner_id) "
      u"VALUES (7, 'Anna', " +
      SqlDate(EncodeDate(2016, 5, 1)) + u", " + platform::IntToStr(jo) + u")");
  // No owner has the id 999999, so the owner's flag and name must come out empty while the
  // person's row is still written. Its missing date gives the zero stamp.
  Exec(
      u"INSERT INTO hv_peop_anni (hv_peop_anni_hist_id, hv_peop_anni_name, hv_peop_anni_owner_id) VALUES (8, 'Bo', "
      u"999999)");
  // In this column 0 means lent out, so this row belongs in the file and the next one, with 1,
  // does not.
  Exec(
      u"INSERT INTO hv_book_hist (hv_book_hist_reference, hv_book_hist_title, hv_book_hist_disc, hv_book_hist_lend, "
      u"hv_book_hist_lend_towhom) VALUES ('F-1', 'Dune', 'film', 0, 'Sam')");
  Exec(u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_lend) VALUES ('Home', 1)");
  // Category A and not yet done is what qualifies. The two rows after it each miss one half of
  // that test: one is done, the other has category P.
  Exec(
      u"INSERT INTO hv_plan_hist (hv_plan_hist_reference, hv_plan_hist_catg, hv_plan_hist_desc, "
      u"hv_plan_hist_alert_done) VALUES ('A-1', 'A', 'Meet', FALSE)");
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('A', TRUE)");
  Exec(u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('P', FALSE)");
  // One kind with the rows expected in its file, in file order.
  struct Case {
    const char16_t* kind;
    std::vector<std::vector<std::u16string>> rows;  // fields 1 to 8 of each row
  };
  // Day 0 of the date type is 30 December 1899; a NULL date is written as that day at midnight.
  const std::u16string zero = u"18991230000000";
  for (const Case& c :
       std::vector<Case>{{u"docs", {{u"D-1", u"Renewal", u"Passport", u"True", zero, u"20160503000000", u""}}},
                         {u"peop",
                          {{u"7", u"Anna", u"False", u"False", u"20160501000000", zero, u"Jo"},
                           {u"8", u"Bo", u"False", u"", zero, zero, u""}}},
                         {u"book", {{u"F-1", u"Dune", u"", u"True", zero, u"Sam", u""}}},
                         {u"plan", {{u"A-1", u"Meet", u"", u"False", zero, zero, u""}}}}) {
    SCOPED_TRACE(Utf8(c.kind));
    const std::vector<std::u16string> lines = Write(c.kind);
    // Eight frame lines plus the rows, which stand between the count and the closing dashes from
    // index 6 on.
    ASSERT_EQ(lines.size(), 8 + c.rows.size());
    EXPECT_EQ(lines[4], u"E. " + platform::IntToStr(static_cast<int64_t>(c.rows.size())));
    for (size_t r = 0; r < c.rows.size(); ++r) {
      reminder::Fields f;
      ASSERT_TRUE(reminder::DecodeRow(lines[6 + r], f));
      // Each row begins with its own number counted from 1, then a dot and a space.
      EXPECT_EQ(lines[6 + r].substr(0, 3), platform::IntToStr(static_cast<int64_t>(r + 1)) + u". ");
      // The first seven fields are compared. The eighth can hold an id that the database gave out,
      // which the test does not know beforehand.
      EXPECT_EQ(std::vector<std::u16string>(f.begin(), f.begin() + 7), c.rows[r]) << "row " << r + 1;
    }
    seams.clock.Advance(1000);
  }
}

// Checks the start data's keys and values, then how the web-info date is chosen, what changes
// between a running and a closing program, and two calls that must write nothing.
TEST_F(ReminderFiles, StartData) {
  window->vgs_exedir = u"/opt/Dovra/";
  Exec(u"DELETE FROM hv_syst_webinfo");
  std::vector<std::u16string> lines = Write(u"strt", u"FR");
  // Three lines come before the keys and one closing line after them. The comparison is a lower
  // bound because the start data may carry further lines after the keys.
  ASSERT_GE(lines.size(), 3u + reminder::kStartKeys.size() + 1);
  EXPECT_EQ(lines[0], u"A. Begin");
  EXPECT_EQ(lines[2], u"C. strt");
  for (size_t i = 0; i < reminder::kStartKeys.size(); ++i)
    EXPECT_EQ(lines[3 + i].substr(0, reminder::kStartKeys[i].size() + 2),
              std::u16string(reminder::kStartKeys[i]) + u". ");
  EXPECT_EQ(lines.back(), u"Z. End");
  EXPECT_EQ(Key(lines, u"D"), u"/opt/Dovra/");
  EXPECT_EQ(Key(lines, u"E"), window->vgs_datadir);
  EXPECT_EQ(Key(lines, u"F"), u"FR");
  EXPECT_EQ(Key(lines, u"G"), u"20160430143005");
  EXPECT_EQ(lines[7], u"H. peop : 5");
  EXPECT_EQ(Key(lines, u"J"), u"over : 0");
  EXPECT_EQ(Key(lines, u"N"), u"2016");
  EXPECT_EQ(Key(lines, u"Q"), u"m1.100058");
  EXPECT_EQ(Key(lines, u"BA"), u"January");
  EXPECT_EQ(Key(lines, u"X"), u"yes");
  // With the web-info table empty, the date is 1 January 2000. A table that has rows but none for
  // the language gives another value, as checked further down.
  EXPECT_EQ(Key(lines, u"AE"), u"20000101000000");

  // Adds one web-info row with a number, a language and a moment, the three things the date is
  // chosen by.
  auto webinfo = [this](int32_t number, const char16_t* lang, platform::TDateTime at) {
    Exec(
        u"INSERT INTO hv_syst_webinfo (hv_syst_webinfo_num_mess, hv_syst_webinfo_langcode, hv_syst_webinfo_datetime) "
        u"VALUES (" +
        platform::IntToStr(number) + u", '" + lang + u"', " + SqlDate(at) + u")");
  };
  webinfo(3, u"DE", EncodeDate(2016, 3, 1));
  seams.clock.Advance(1000);
  // The table now has a row, but in DE while the export asks for FR, so the result is the zero
  // date and not the date of the empty table.
  EXPECT_EQ(Key(Write(u"strt", u"FR"), u"AE"), u"18991230000000");
  // 15:20 on 3 March, as hours and minutes in fractions of a day. The expected stamp has zeros for
  // the time, so the date alone is taken over.
  webinfo(12, u"FR", EncodeDate(2016, 3, 3) + 15.0 / 24 + 20.0 / 1440);
  // This row has the right language and a later date, yet the result stays at 3 March: a row with
  // this number is passed over.
  webinfo(99995, u"FR", EncodeDate(2016, 3, 9));
  seams.clock.Advance(1000);
  const std::vector<std::u16string> running = Write(u"strt", u"FR");
  EXPECT_EQ(Key(running, u"AE"), u"20160303000000");

  seams.clock.Advance(1000);
  // The same export with "no" as the last argument, one second after the previous one.
  const std::vector<std::u16string> closing = Write(u"strt", u"FR", u"no");
  ASSERT_EQ(closing.size(), running.size());
  // Gathers the lines that differ, so an unexpected change anywhere in the start data shows up and
  // not just in the keys checked above.
  std::vector<std::u16string> differ;
  for (size_t i = 0; i < closing.size(); ++i)
    if (closing[i] != running[i]) differ.push_back(closing[i]);
  // The clock was advanced three times by a second, from 05 to 08, which accounts for G. X is the
  // argument itself.
  EXPECT_EQ(differ, (std::vector<std::u16string>{u"G. 20160430143008", u"X. no"}));

  // The count before two calls that must add nothing: a kind the export does not write, and the
  // start data while its table is closed.
  const size_t before = Files().size();
  background_export_details(*window, u"imag", u"FR", u"yes");
  dm9000->tbhv_syst_whoami->Close();
  // Without the advance, a wrongly written start file would replace the one of the same second and
  // the count would not show it.
  seams.clock.Advance(1000);
  background_export_details(*window, u"strt", u"FR", u"yes");
  EXPECT_EQ(Files().size(), before);
}

// The to-do text contains the sequence that looks like a field marker and a line break, both of
// which would split the row if written as they are.
TEST_F(ReminderFiles, ATextWithMarkersOrLineBreaksKeepsItsRow) {
  Exec(u"DELETE FROM hv_todo_hist");
  // The row is added through the table component, which takes the raw carriage return and line
  // feed as a value, with no SQL literal involved.
  dve::TDVETable& t = *dm9400->tbhv_todo_hist;
  t.Open();
  t.Append();
  t.FieldByName(u"hv_todo_hist_desc")->SetAsString(u"Tax /*3*/ due\r\nnow");
  t.FieldByName(u"hv_todo_hist_outstand")->SetAsBoolean(true);
  t.FieldByName(u"hv_todo_hist_alertyesno")->SetAsBoolean(true);
  t.FieldByName(u"hv_todo_hist_alert_date")->SetAsDateTime(EncodeDate(2016, 5, 2));
  t.Post();
  const std::vector<std::u16string> lines = Write(u"todo");
  ASSERT_EQ(lines.size(), 9u);
  reminder::Fields f;
  ASSERT_TRUE(reminder::DecodeRow(lines[6], f));
  // A space goes between the slash and the star, which breaks the marker, and the carriage return
  // and the line feed each become one space, hence the two spaces before "now".
  EXPECT_EQ(f[1], u"Tax / *3*/ due  now");
  EXPECT_EQ(f[2], u"True");
  EXPECT_EQ(f[4], u"20160502000000");
}

// The files as a walk of each module's table writes them: every row in the
// table's order, the kind's test on each, fields read by name.
std::vector<reminder::Fields> WalkedRows(TMainWindowServices& w, reminder::Kind kind) {
  using reminder::Kind;
  // Rows may have been changed by SQL since the table was opened, so an open table is refreshed
  // and a closed one opened. Either way the walk starts at the first row.
  auto open = [](dve::TDVETable* t) -> dve::TDVETable& {
    if (t->Active())
      t->Refresh();
    else
      t->Open();
    t->First();
    return *t;
  };
  auto str = [](dve::TDVETable& t, std::u16string_view f) { return t.FieldByName(f)->AsString(); };
  auto flag = [](dve::TDVETable& t, std::u16string_view f) { return t.FieldByName(f)->AsBoolean(); };
  // A NULL date is taken as 0, so it gives the same stamp and caption as a real date of 30
  // December 1899.
  auto date = [](dve::TDVETable& t, std::u16string_view f) {
    const platform::TField* d = t.FieldByName(f);
    return d->IsNull() ? 0.0 : d->AsDateTime();
  };
  auto stamp = [&](dve::TDVETable& t, std::u16string_view f) { return reminder::Stamp(date(t, f)); };
  auto caption = [&w](std::u16string_view name) { return ops::Caption(w.Named(name)); };
  auto word = [](bool on) { return std::u16string(on ? u"True" : u"False"); };
  // Reads one number from the first master row, with NULL as 0. It refreshes the table at every
  // call, which is slow but always sees the latest update.
  auto master = [&open](std::u16string_view f) {
    dve::TDVETable& m = open(dm9000->tbhv_syst_master);
    return m.FieldByName(f)->IsNull() ? 0 : m.FieldByName(f)->AsInteger();
  };
  std::vector<reminder::Fields> rows;
  switch (kind) {
    case Kind::Todo:
      // Both flags must be on. Since the loop has tested them, the row can carry the literal
      // "True" twice.
      for (dve::TDVETable& t = open(dm9400->tbhv_todo_hist); !t.Eof(); t.Next())
        if (flag(t, u"hv_todo_hist_outstand") && flag(t, u"hv_todo_hist_alertyesno"))
          rows.push_back({str(t, u"hv_todo_hist_reference"), str(t, u"hv_todo_hist_desc"), u"True", u"True",
                          stamp(t, u"hv_todo_hist_alert_date"), stamp(t, u"hv_todo_hist_alert_info_date"), u"",
                          str(t, u"hv_todo_hist_id"), w.proc_global_datecaption(date(t, u"hv_todo_hist_alert_date"))});
      break;
    case Kind::Docs:
      // The mark is compared exactly and with its case, so 'd' does not qualify as 'D'.
      for (dve::TDVETable& t = open(dm9300->tbhv_docs_hist); !t.Eof(); t.Next())
        if (flag(t, u"hv_docs_hist_alertyesno") && str(t, u"hv_docs_hist_docspass_info") == u"D")
          rows.push_back({str(t, u"hv_docs_hist_reference"), str(t, u"hv_docs_hist_docdesc"),
                          str(t, u"hv_docs_hist_doctype"), u"True", stamp(t, u"hv_docs_hist_docdate"),
                          stamp(t, u"hv_docs_hist_alert_date"), u"", str(t, u"hv_docs_hist_id"),
                          w.proc_global_datecaption(date(t, u"hv_docs_hist_alert_date"))});
      break;
    case Kind::Peop:
      // People have no test: each row of the table gives one row of the file.
      for (dve::TDVETable& t = open(dm9200->tbhv_peop_anni); !t.Eof(); t.Next()) {
        // Both stay empty when no owner matches, which keeps "no owner" distinct from an owner
        // whose flag is off.
        std::u16string anniyn, desc;
        dve::TDVETable& owners = open(dm9000->tbhv_syst_owner);
        // A plain search from the first owner for each person; the first match ends it.
        for (owners.First(); !owners.Eof(); owners.Next())
          if (owners.FieldByName(u"hv_syst_owner_id")->AsInteger() ==
              t.FieldByName(u"hv_peop_anni_owner_id")->AsInteger()) {
            anniyn = word(flag(owners, u"hv_syst_owner_anniyn"));
            desc = str(owners, u"hv_syst_owner_desc");
            break;
          }
        rows.push_back({str(t, u"hv_peop_anni_hist_id"), str(t, u"hv_peop_anni_name"),
                        word(flag(t, u"hv_peop_anni_info_done")), anniyn, stamp(t, u"hv_peop_anni_date"),
                        stamp(t, u"hv_peop_anni_info_date"), desc, caption(u"mm_peop_anni"),
                        w.proc_global_datecaption(date(t, u"hv_peop_anni_date"))});
      }
      break;
    case Kind::Book:
      for (dve::TDVETable& t = open(dm9100->tbhv_book_hist); !t.Eof(); t.Next()) {
        const platform::TField* lent = t.FieldByName(u"hv_book_hist_lend");
        // NULL has to be asked about before the number is read, because a NULL read as an integer
        // could pass for the 0 that means lent.
        if (lent->IsNull() || lent->AsInteger() != 0) continue;
        std::u16string mode = str(t, u"hv_book_hist_disc");
        // An exact comparison, so 'DISC' in capitals, an empty text or NULL falls back to the book
        // caption.
        if (mode != u"disc" && mode != u"film") mode = u"book";
        rows.push_back({str(t, u"hv_book_hist_reference"), str(t, u"hv_book_hist_title"), caption(u"mm_book_deta_lend"),
                        u"True", stamp(t, u"hv_book_hist_lend_todate"), str(t, u"hv_book_hist_lend_towhom"),
                        caption(u"mm_view_" + mode), str(t, u"hv_book_hist_id"),
                        w.proc_global_datecaption(date(t, u"hv_book_hist_lend_todate"))});
      }
      break;
    case Kind::Plan:
      // Category A and not done. The literal "False" in the row repeats what the loop has just
      // tested.
      for (dve::TDVETable& t = open(dm9600->tbhv_plan_hist); !t.Eof(); t.Next())
        if (str(t, u"hv_plan_hist_catg") == u"A" && !flag(t, u"hv_plan_hist_alert_done"))
          rows.push_back({str(t, u"hv_plan_hist_reference"), str(t, u"hv_plan_hist_desc"), caption(u"mm_plan"),
                          u"False", stamp(t, u"hv_plan_hist_org_datetime"), stamp(t, u"hv_plan_hist_alert_datetime"),
                          u"", str(t, u"hv_plan_hist_id"),
                          w.proc_global_datecaption(date(t, u"hv_plan_hist_org_datetime"))});
      break;
    case Kind::Medc:
      for (dve::TDVETable& t = open(dm9700->tbhv_medc_hist); !t.Eof(); t.Next()) {
        const platform::TField* status = t.FieldByName(u"hv_medc_hist_active_status");
        // As with lent books, NULL is not the same as 0 and keeps the medicine out.
        if (status->IsNull() || status->AsInteger() != 0) continue;
        // Medication rows have a layout of their own: reference, id and end date, then five times,
        // then the caption in the last field.
        reminder::Fields f = {str(t, u"hv_medc_hist_reference"), str(t, u"hv_medc_hist_id"),
                              stamp(t, u"hv_medc_hist_poso_date_end").substr(0, 8)};
        // The order here fixes fields 3 to 7, so it must match the order in which the file is
        // read.
        const char16_t* moments[5] = {u"early", u"morning", u"noon", u"evening", u"late"};
        for (size_t i = 0; i < 5; ++i) {
          const std::u16string m = moments[i];
          // The clamp to 0 to 2359 leaves at most four digits, so the padding length 4 minus the
          // size cannot wrap around. 405 becomes "0405", and a NULL time becomes "0000".
          const std::u16string digits =
              platform::IntToStr(std::clamp(master(u"hv_syst_master_medc_" + m + u"_time"), 0, 2359));
          f[3 + i] =
              flag(t, u"hv_medc_hist_poso_when_" + m) ? std::u16string(4 - digits.size(), u'0') + digits : u"0000";
        }
        f[8] = w.proc_global_datecaption(date(t, u"hv_medc_hist_poso_date_end"));
        rows.push_back(f);
      }
      break;
    // The start data is no list of table rows, so its walk is empty and the comparing test skips
    // this kind.
    case Kind::Strt:
      break;
  }
  return rows;
}

// Over the fixture's rows with edge rows among them (NULLs, near misses of
// each kind's test, dates at the ends of the range, texts of several
// scripts, deleted rows whose room new rows take), in two languages: each
// file's bytes are those of the walk.
TEST_F(ReminderFiles, EachDetailFileIsTheWalkOfItsTable) {
  // The first and the last day of the date range, where stamps and captions are most likely to go
  // wrong.
  const std::u16string low = SqlDate(EncodeDate(1, 1, 1)), high = SqlDay(EncodeDate(9999, 12, 31));
  // 29 December 1899 is day -1, one before the zero day, so it tests negative dates. The zero date
  // is a stored value and not NULL, though both give the same stamp.
  const std::u16string before1900 = SqlDay(EncodeDate(1899, 12, 29)), zero = SqlDate(0);
  for (const char16_t* table :
       {u"hv_todo_hist", u"hv_docs_hist", u"hv_peop_anni", u"hv_book_hist", u"hv_plan_hist", u"hv_medc_hist"}) {
    const std::u16string t = table;
    // The ids are counted from each table's own lowest one, as the fixture's tables need not start
    // at 1.
    const int32_t first = Value(u"SELECT MIN(" + t + u"_id) FROM " + t).AsInteger();
    // BETWEEN includes both ends, so up to 31 rows from the tenth after the first are removed.
    Exec(u"DELETE FROM " + t + u" WHERE " + t + u"_id BETWEEN " + platform::IntToStr(first + 10) + u" AND " +
         platform::IntToStr(first + 40));
  }
  const std::vector<std::u16string> rows = {
      u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand, hv_todo_hist_alertyesno) VALUES (TRUE, TRUE)",
      u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand, hv_todo_hist_alertyesno) VALUES (TRUE, NULL)",
      u"INSERT INTO hv_todo_hist (hv_todo_hist_outstand, hv_todo_hist_alertyesno) VALUES (FALSE, TRUE)",
      u"INSERT INTO hv_todo_hist (hv_todo_hist_reference, hv_todo_hist_desc, hv_todo_hist_outstand, "
      u"hv_todo_hist_alertyesno, hv_todo_hist_alert_date, hv_todo_hist_alert_info_date) VALUES ('T-ü', 'Łódź "
      u"Ελλάδα 東京', TRUE, TRUE, " +
          low + u", " + high + u")",
      u"INSERT INTO hv_docs_hist (hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) VALUES (TRUE, 'D')",
      u"INSERT INTO hv_docs_hist (hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) VALUES (TRUE, 'd')",
      u"INSERT INTO hv_docs_hist (hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) VALUES (TRUE, 'D ')",
      u"INSERT INTO hv_docs_hist (hv_docs_hist_alertyesno, hv_docs_hist_docspass_info) VALUES (NULL, 'D')",
      u"INSERT INTO hv_docs_hist (hv_docs_hist_docdesc, hv_docs_hist_alertyesno, hv_docs_hist_docspass_info, "
      u"hv_docs_hist_docdate, hv_docs_hist_alert_date) VALUES ('Reisepass für Åsa', TRUE, 'D', " +
          before1900 + u", " + high + u")",
      u"INSERT INTO hv_peop_anni (hv_peop_anni_name) VALUES (NULL)",
      u"INSERT INTO hv_peop_anni (hv_peop_anni_name, hv_peop_anni_owner_id, hv_peop_anni_date, "
      u"hv_peop_anni_info_done) VALUES ('Zoë', -5, " +
          low + u", TRUE)",
      u"INSERT INTO hv_book_hist (hv_book_hist_lend) VALUES (0)",
      u"INSERT INTO hv_book_hist (hv_book_hist_lend) VALUES (NULL)",
      u"INSERT INTO hv_book_hist (hv_book_hist_lend, hv_book_hist_disc) VALUES (0, 'DISC')",
      u"INSERT INTO hv_book_hist (hv_book_hist_title, hv_book_hist_lend, hv_book_hist_disc, hv_book_hist_lend_todate, "
      u"hv_book_hist_lend_towhom) VALUES ('Война и мир', 0, 'film', " +
          high + u", 'Ева')",
      u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('A', NULL)",
      u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('a', FALSE)",
      u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_alert_done) VALUES ('A ', FALSE)",
      u"INSERT INTO hv_plan_hist (hv_plan_hist_catg, hv_plan_hist_desc, hv_plan_hist_org_datetime, "
      u"hv_plan_hist_alert_done) VALUES ('A', 'Réunion', " +
          zero + u", FALSE)",
      u"INSERT INTO hv_medc_hist (hv_medc_hist_active_status) VALUES (0)",
      u"INSERT INTO hv_medc_hist (hv_medc_hist_active_status) VALUES (NULL)",
      u"INSERT INTO hv_medc_hist (hv_medc_hist_active_status, hv_medc_hist_poso_when_early, "
      u"hv_medc_hist_poso_when_late, hv_medc_hist_poso_date_end) VALUES (0, TRUE, TRUE, " +
          high + u")",
      u"UPDATE hv_syst_master SET hv_syst_master_medc_early_time = 405, hv_syst_master_medc_late_time = NULL",
  };
  // All edge rows go in before either language is checked, so both languages run over the same
  // tables.
  for (const std::u16string& sql : rows) Exec(sql);

  struct Language {
    const char16_t* code;
    std::array<const char16_t*, 12> months;
  };
  // Two languages, because the date captions contain month names and the medication frame contains
  // a translated word.
  for (const Language& l : {Language{u"EN",
                                     {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August",
                                      u"September", u"October", u"November", u"December"}},
                            Language{u"DE",
                                     {u"Januar", u"Februar", u"März", u"April", u"Mai", u"Juni", u"Juli", u"August",
                                      u"September", u"Oktober", u"November", u"Dezember"}}}) {
    // The language code and the month names are set together; changing one alone would leave the
    // window with mixed languages.
    ops::SetCaption(window->Named(u"pn_bott_lang"), l.code);
    for (size_t m = 0; m < 12; ++m) window->vga_months[m] = l.months[m];
    for (reminder::Kind kind : reminder::kReadOrder) {
      if (kind == reminder::Kind::Strt) continue;
      SCOPED_TRACE(Utf8(l.code) + " " + Utf8(std::u16string(reminder::KindName(kind))));
      // Taken once and given to both sides, so the stamp cannot be a cause of difference.
      const std::u16string stamp = reminder::Stamp(platform::Now());
      // Medication is the one kind with a word in its frame, made from the label's caption in
      // small letters. The others pass an empty text.
      const std::u16string medWord = kind == reminder::Kind::Medc
                                         ? platform::LowerCaseWide(ops::Caption(window->Named(u"lb_medc_main_desc")))
                                         : u"";
      const std::vector<reminder::Fields> walked = WalkedRows(*window, kind);
      // Guards against a comparison that passes because both sides are empty.
      EXPECT_GT(walked.size(), 1u);
      // Both sides are encoded and compared as bytes, so the frame, the count, the escaping and
      // the row order are covered together. No file is written here.
      EXPECT_EQ(reminder::EncodeFile(overview::ReminderLines(*window, kind, stamp, u"", u"yes")),
                reminder::EncodeFile(reminder::DetailFileLines(kind, stamp, walked, medWord)));
    }
  }
}

// A child process writes the to-do file; the hook may end it at a step.
int gStopAt = 0;
// Ends the process on the spot: _exit runs no destructors and flushes no streams, so the folder is
// left as a killed program would leave it. It is a plain function, so the step to stop at is
// passed in the global, which the child inherits at the fork.
void StopAtStep(int step) {
  if (step == gStopAt) ::_exit(3);
}

// Checks the permissions, the replacing of a file written in the same second, and what a write
// broken off at each of its steps leaves behind.
TEST_F(ReminderFiles, WritesArePrivateAndWhole) {
  background_export_details(*window, u"todo", u"", u"yes");
  struct stat st {};
  ASSERT_EQ(::stat(Folder().c_str(), &st), 0);
  // The mask drops the file type bits; the folder must be open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  const fs::path file = Folder() / "dvbg - todo - 20160430143005.txt";
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Reading and writing for the owner, nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Two writes in one second: one file, the second's.
  Exec(u"DELETE FROM hv_todo_hist");
  // The clock has not moved, so this export has the same name as the first and must replace it.
  background_export_details(*window, u"todo", u"", u"yes");
  EXPECT_EQ(Files(), std::vector<std::string>{"dvbg - todo - 20160430143005.txt"});
  // The table was emptied between the writes, so a count of 0 proves that the content is that of
  // the second.
  EXPECT_EQ(Lines(u"todo")[4], u"E. 0");

  // A write stopped at each step: no file or the whole one, never a file the
  // readers' mask takes half written.
  fs::remove(file);
  Exec(
      u"INSERT INTO hv_todo_hist (hv_todo_hist_desc, hv_todo_hist_outstand, hv_todo_hist_alertyesno) VALUES "
      u"('Again', TRUE, TRUE)");
  // Built in the parent before any fork. The clock stands still, so each child must produce
  // exactly these lines.
  const std::vector<std::u16string> expected = ReminderLinesNow();
  // A step number that the write does not reach lets the child finish normally, and the checks
  // below hold for that case as well.
  for (gStopAt = 1; gStopAt <= 6; ++gStopAt) {
    SCOPED_TRACE(gStopAt);
    // Each round starts without a finished file, so what is found afterwards comes from that
    // round's child.
    fs::remove(file);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to leave through _exit on every path. If it returned, it would go on with the
    // rest of the test run in a second process.
    if (child == 0) {
      // Set in the child alone, so the parent's own exports are not stopped.
      overview::SetReminderWriteHook(StopAtStep);
      background_export_details(*window, u"todo", u"", u"yes");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Either exit code is accepted, 3 for a stop and 0 for a full write; what fails is an end by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status));
    for (const std::string& name : Files()) {
      // Other names may be left over from the broken write. The readers' mask starts with this
      // prefix, so names without it do not matter to them.
      if (name.rfind("dvbg - ", 0) != 0) continue;
      EXPECT_EQ(name, "dvbg - todo - 20160430143005.txt");
      // If a file with the final name exists, it must be complete. No such file at all passes too,
      // as the loop then checks nothing.
      EXPECT_EQ(ReadBytes(Folder() / name), reminder::EncodeFile(expected));
    }
  }
}

// Two failures with opposite results: a write that runs out of room must raise an error, while a
// data folder that is really a file must be passed over quietly.
TEST_F(ReminderFiles, AFullDiskReachesTheCallerAndAPlainFileFolderWritesNothing) {
  background_export_details(*window, u"todo", u"", u"yes");
  const fs::path file = Folder() / "dvbg - todo - 20160430143005.txt";
  const std::string before = ReadBytes(file);
  // The failing export gets another name than the good one, so the old file's content and the
  // absence of a new file can be checked separately.
  seams.clock.Advance(1000);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going over the file size limit sends this signal, whose default action ends the process.
    // Once it is ignored, the write fails with an error instead, as it would on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // A limit of 256 bytes per file stands for the full disk. It is set in the child, so the
    // parent's files and database are not limited.
    const rlimit low{.rlim_cur = 256, .rlim_max = RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &low);
    // The exit code carries the result to the parent: 7 for the expected error and 0 for an export
    // that noticed nothing.
    try {
      background_export_details(*window, u"todo", u"", u"yes");
    } catch (const platform::EInOutError&) {
      ::_exit(7);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // The file of the second before is untouched by the failure.
  EXPECT_EQ(ReadBytes(file), before);
  // No partly written file may carry the new stamp under the readers' prefix.
  for (const std::string& name : Files())
    if (name.rfind("dvbg - ", 0) == 0) {
      EXPECT_EQ(name, "dvbg - todo - 20160430143005.txt");
    }

  const fs::path plain = home.Data() / "plain";
  std::ofstream(plain) << "x";
  // The data folder now names a regular file followed by a slash, so no folder can be made or
  // opened below it.
  window->vgs_datadir = platform::Utf8ToUtf16(plain.string()) + u"/";
  EXPECT_NO_THROW(background_export_details(*window, u"todo", u"", u"yes"));
  // The file in the way must still be there and not have been replaced by a folder.
  EXPECT_TRUE(fs::is_regular_file(plain));
}

}  // namespace
}  // namespace dovra::testing
