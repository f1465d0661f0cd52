/*
 * Builds a test database by copying a master database to a work file and filling it with generated
 * records for each module of the program. MakeFixture runs it all inside one transaction and gives
 * the work file its final name only after the commit, so a failure while the records are written
 * leaves an existing result alone. FixtureWriter sends its rows through Add, whose returned ids
 * link later rows to earlier ones. The shared look-ups have to be written first, and the
 * appointments after every module that also puts rows in the calendar. All chance values come from
 * one generator, so an added or moved draw changes the data that follow it.
 */
#include "tools/dvfixture/Fixture.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "container/ContainerFileSystem.h"
#include "data/DatabaseKey.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVEQuery.h"
#include "engine/components/DVESessionList.h"
#include "engine/components/DVETable.h"
#include "platform/db/Fields.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/DatabaseFiles.h"
#include "tools/dvfixture/FixtureCover.h"
#include "tools/dvfixture/FixtureRandom.h"
#include "tools/dvfixture/WordLists.h"

namespace dvfixture {
namespace {

namespace fs = std::filesystem;

// Tables and queries find the open database by this name together with the session's name, so it
// must equal the one MakeFixture gives the database.
constexpr char kAlias[] = "DBFixture";
// The settings' reminder leads the records are written with, as the
// master's defaults give them.
constexpr int kPeopSignalDays = 5;
// Leads are whole days subtracted from a date: a to-do alert on the 20th is signalled from the
// 15th.
constexpr int kTodoSignalDays = 5;

// Without this wrapper a date and a plain number would both be a double in the variant, and Add
// could not choose between SetAsDateTime and SetAsFloat.
struct Date {
  // Days, with the time of day as the fraction: 0.5 is noon and 1.0 / 1440 is one minute.
  double Value;
};
using Value = std::variant<std::monostate, std::u16string, int32_t, double, bool, Date>;
using Row = std::vector<std::pair<std::u16string, Value>>;

std::u16string Wide(const std::string& s) {
  return platform::Utf8ToUtf16(s);
}
std::u16string Number(int64_t n) {
  return Wide(std::to_string(n));
}
// Pads with zeros on the left and never shortens: Digits(7, 5) is "00007", but Digits(123456, 5)
// stays "123456".
std::u16string Digits(int64_t n, size_t width) {
  std::u16string d = Number(n);
  return d.size() < width ? std::u16string(width - d.size(), u'0') + d : d;
}

// Look-up rows of one table: their ids and descriptions.
struct Lookup {
  // Ids and Texts run in parallel: the text of Ids[i] is Texts[i]. TextOf relies on this, so
  // whoever adds to one must add to the other.
  std::vector<int32_t> Ids;
  std::vector<std::u16string> Texts;
  int32_t Dash = 0;  // the "-" row, 0 when the table keeps none
};

// Holds the state that the modules share: the open tables, the reference counters and the common
// look-ups. An object is meant for one Run, since the counters and cover names are not reset.
class FixtureWriter {
 public:
  // "Today" is taken from the settings and not from the clock, so dates and due alerts relate to
  // the day that was asked for.
  FixtureWriter(const FixtureSettings& settings, dve::TDVEDatabase& db)
      : S(settings), FDb(db), R(settings.Seed), FToday(settings.Today) {}

  // The covers' file names in the container, in the records' order.
  std::vector<std::string> CoverNames;

  // The order is part of the result. It fixes the order of the random draws, and several modules
  // need rows or counters that others have left.
  void Run() {
    // Has to come first: the modules below pick owners, countries, languages and currencies from
    // the lists it fills.
    Shared();
    Books();
    Collections();
    Pictures();
    People();
    Documents();
    ToDo();
    // Comes after people, documents and to-do because all three take references from the
    // calendar's counters, and this method writes those counters to the database at its end. A
    // calendar reference taken later would not be counted.
    Appointments();
    Bank();
    Medication();
    Exec(u"UPDATE hv_syst_master SET hv_syst_master_global_new = TRUE, hv_syst_master_lang_code = 'EN'");
    // The tables stay open during the whole run and are closed here, before MakeFixture commits.
    for (auto& [name, table] : FTables) table->Close();
  }

 private:
  // ---- Writing rows ----
  dve::TDVETable& Table(const std::u16string& name) {
    // The map's entry is empty on the first request for a name, and the table is then opened.
    // Later rows reuse it, so a table is opened once and not for every record. The returned
    // reference stays good because the map owns the object.
    std::unique_ptr<dve::TDVETable>& t = FTables[name];
    if (!t) {
      t = std::make_unique<dve::TDVETable>(nullptr);
      t->SetSessionName(FDb.SessionName());
      t->SetDatabaseName(kAlias);
      t->SetTableName(name);
      t->Open();
    }
    return *t;
  }
  // Inserts a row (columns named by their suffix after the table's name);
  // returns its <table>_id, 0 for a table without one.
  int32_t Add(const std::u16string& table, const Row& row) {
    // A column's full name is put together from the table and the suffix: "desc" in hv_todo_hist
    // is hv_todo_hist_desc. Columns that the row does not name are not touched after Append.
    dve::TDVETable& t = Table(table);
    t.Append();
    for (const auto& [suffix, value] : row) {
      platform::TField* f = t.FieldByName(table + u"_" + suffix);
      // The type held by the variant chooses the setter, so the C++ type given in a row matters: 0
      // is written as an integer and 0.0 as a float. An empty variant matches no branch and sets
      // nothing.
      if (const auto* text = std::get_if<std::u16string>(&value)) {
        f->SetAsWideString(*text);
      } else if (const auto* i = std::get_if<int32_t>(&value)) {
        f->SetAsInteger(*i);
      } else if (const auto* d = std::get_if<double>(&value)) {
        f->SetAsFloat(*d);
      } else if (const auto* b = std::get_if<bool>(&value)) {
        f->SetAsBoolean(*b);
      } else if (const auto* date = std::get_if<Date>(&value)) {
        f->SetAsDateTime(date->Value);
      }
    }
    // The row is posted before its id is read, so that the id is the one of the stored row, which
    // callers then use as a link.
    t.Post();
    // FindField is used here since some tables have no id column; its null result becomes 0.
    platform::TField* id = t.FindField(table + u"_id");
    return id ? id->AsInteger() : 0;
  }
  void Exec(const std::u16string& sql) {
    dve::TDVEQuery q(nullptr);
    q.SetSessionName(FDb.SessionName());
    q.SetDatabaseName(kAlias);
    q.SetSQLText(sql);
    q.ExecSQL();
  }

  // ---- Chance ----
  const LanguageWords& Language() { return R.Pick(AllLanguageWords()); }
  // The language is drawn anew for every word, so a title or sentence may mix languages. FullName
  // draws it once, so that first and last name belong together.
  std::u16string Word() { return R.Pick(Language().Words); }
  // The word must not be empty, because substr(1) throws on an empty string. Only the first UTF-16
  // unit is changed.
  static std::u16string Capital(const std::u16string& w) {
    return platform::UpperCaseWide(w.substr(0, 1)) + w.substr(1);
  }
  // The drawn number counts the words after the first: a draw of 2 gives a title of three words.
  std::u16string Title() {
    std::u16string t = Capital(Word());
    for (int64_t n = R.Between(1, 3); n > 0; --n) t += u" " + Word();
    return t;
  }
  std::u16string Sentence() { return Title() + u", " + Word() + u" " + Word() + u"."; }
  std::u16string FullName() {
    const LanguageWords& l = Language();
    return R.Pick(l.FirstNames) + u" " + R.Pick(l.LastNames);
  }
  // Below(26) gives 0 to 25, hence A to Z.
  std::u16string Letter() { return std::u16string(1, static_cast<char16_t>(u'A' + R.Below(26))); }
  // A day within ten years of today, at midnight.
  double AnyDay() { return FToday + static_cast<double>(R.Between(-3650, 3650)); }
  // Whole days are subtracted, so the result keeps the time of day of FToday, and a draw of 0
  // gives today itself.
  double PastDay() { return FToday - static_cast<double>(R.Between(0, 3650)); }
  double FutureDay() { return FToday + static_cast<double>(R.Between(0, 3650)); }
  // A past moment to the minute: when the record was registered.
  double Registered() { return PastDay() + static_cast<double>(R.Between(8 * 60, 22 * 60)) / 1440.0; }
  // An amount in whole cents.
  double Amount(int64_t maxCents) { return static_cast<double>(R.Between(1, maxCents)) / 100.0; }
  // May give the "-" row; use PickNotDash where a real entry is needed.
  int32_t Pick(const Lookup& l) { return R.Pick(l.Ids); }
  // Draws again until the result is not the "-" row. For a list without that row Dash is 0 and the
  // first draw is normally taken.
  int32_t PickNotDash(const Lookup& l) {
    // A list with a single row gives that row even if it is "-", as the loop below would otherwise
    // never end.
    if (l.Ids.size() == 1) return l.Ids[0];
    for (;;) {
      const int32_t id = R.Pick(l.Ids);
      if (id != l.Dash) return id;
    }
  }
  // The id must be in the list. For an unknown one, find returns the end and the index lies one
  // past the last text.
  std::u16string TextOf(const Lookup& l, int32_t id) {
    return l.Texts[static_cast<size_t>(std::find(l.Ids.begin(), l.Ids.end(), id) - l.Ids.begin())];
  }

  // A look-up list: "-" first when the module keeps one, then count rows.
  Lookup Looked(const std::u16string& table, bool dash, int count, const std::function<std::u16string()>& text,
                const Row& extra = {}) {
    // Each row gets the columns of extra and its own text. The values in extra are worked out once
    // by the caller, so a random value there is the same for every row of the list.
    Lookup l;
    const auto add = [&](const std::u16string& t) {
      Row row = extra;
      row.emplace_back(u"desc", t);
      l.Ids.push_back(Add(table, row));
      l.Texts.push_back(t);
    };
    // Written before the others, so the "-" row is the table's first from this call and its id can
    // be kept as Dash.
    if (dash) {
      add(u"-");
      l.Dash = l.Ids.back();
    }
    // Starting with "-" in the list keeps a generated text from repeating the "-" row, even when
    // the list itself has none.
    std::vector<std::u16string> seen{u"-"};
    // Only a new text lowers the count; a repeated one is drawn again. The text function must be
    // able to give at least count different texts, or the loop does not end.
    while (count > 0) {
      const std::u16string t = text();
      if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
      seen.push_back(t);
      add(t);
      --count;
    }
    return l;
  }

  // ---- References ----
  // "A-00000001": a letter, "-" and the counter's number for the letter
  // and mode, which then counts on.
  std::u16string Reference(const std::u16string& counters, const std::u16string& letter, const std::u16string& mode) {
    // Each counters table has its own series for every pair of letter and mode: after A-00000001
    // for a book, the first film with the letter A is A-00000001 as well.
    int32_t& next = FCounters[counters][{letter, mode}];
    // A new map entry holds 0, which stands for a series not yet begun, and numbering starts at 1.
    if (next == 0) next = 1;
    return letter + u"-" + Digits(next++, 8);
  }
  // The counters' rows: the number the next reference takes.
  void WriteCounters(const std::u16string& table, const std::u16string& modeColumn) {
    // Call this once for a table, after its last reference. If A-00000003 was the last one given,
    // the row for A holds 4.
    for (const auto& [key, next] : FCounters[table]) {
      Row row{{u"char", key.first}, {u"numb", next}, {u"clean", false}};
      // Tables without a mode column have one row a letter. Their references are taken with an
      // empty mode, so that two series cannot share a letter there.
      if (!modeColumn.empty()) row.emplace_back(modeColumn, key.second);
      Add(table, row);
    }
  }

  // ---- Shared look-ups ----
  void Shared() {
    // Owners have no "-" row, so any pick among them is a real name.
    FOwners = Looked(u"hv_syst_owner", false, 5, [&] { return FullName(); }, {{u"anniyn", false}});
    FCountries = Looked(u"hv_syst_coun", true, 11, [&] { return R.Pick(kCountries()); }, {{u"clean", false}});
    FLanguages = Looked(u"hv_syst_lang", false, 11, [&] { return R.Pick(kLanguages()); }, {{u"clean", false}});
    // Written without Looked because each currency has its own rate next to its code.
    for (const auto& [code, rate] : std::vector<std::pair<std::u16string, double>>{
             {u"EUR", 1.0}, {u"USD", 1.08}, {u"GBP", 0.86}, {u"CHF", 0.95}}) {
      FCurrencies.Ids.push_back(Add(u"hv_syst_curr", {{u"desc", code}, {u"rate", rate}, {u"clean", false}}));
      FCurrencies.Texts.push_back(code);
    }
  }
  // Twelve names serve a list of eleven rows, so one of them is left out.
  static const std::vector<std::u16string>& kCountries() {
    static const std::vector<std::u16string> c = {u"France", u"United Kingdom", u"Deutschland", u"Nederland",
                                                  u"Italia", u"Magyarország",   u"Polska",      u"Česko",
                                                  u"España", u"Portugal",       u"România",     u"België"};
    return c;
  }
  // Exactly as many names as the rows asked for, so all of them reach the table. Asking Looked for
  // a twelfth would keep it drawing for ever.
  static const std::vector<std::u16string>& kLanguages() {
    static const std::vector<std::u16string> l = {u"Français", u"English",   u"Deutsch", u"Nederlands",
                                                  u"Italiano", u"Magyar",    u"Polski",  u"Čeština",
                                                  u"Español",  u"Português", u"Română"};
    return l;
  }

  // ---- Books, music and films ----
  void Books() {
    // Books, discs and films share the same tables and are told apart by the disc column. The
    // look-ups are made anew for each mode, so a film never points to a book's author.
    for (const std::u16string mode : {u"book", u"disc", u"film"}) {
      const Row m{{u"disc", mode}, {u"clean", false}};
      // The country is drawn while the extra columns are built, once a mode, so all authors of
      // that mode share it.
      const Lookup authors = Looked(u"hv_book_author", true, 20, [&] { return FullName(); },
                                    {{u"disc", mode}, {u"clean", false}, {u"coun_id", Pick(FCountries)}});
      const Lookup publishers = Looked(
          u"hv_book_publisher", true, 10, [&] { return Title(); }, m);
      const Lookup forms = Looked(
          u"hv_book_bookform", true, 5, [&] { return Capital(Word()); }, m);
      const Lookup contents = Looked(
          u"hv_book_content", true, 8, [&] { return Capital(Word()); }, m);
      const Lookup issns = Looked(
          u"hv_book_issn", true, 4,
          [&] { return Number(R.Between(1000, 9999)) + u"-" + Number(R.Between(1000, 9999)); }, m);
      const Lookup series = Looked(
          u"hv_book_series", true, 6, [&] { return Title(); }, m);
      const Lookup places = Looked(
          u"hv_book_whereis", true, 6, [&] { return Capital(Word()); }, m);
      const Lookup lend = Looked(
          u"hv_book_lend", true, 8, [&] { return FullName(); }, m);
      // Every mode gets the full number of records: with Records at 100 the table receives 300
      // rows.
      for (int32_t i = 0; i < S.Records; ++i) {
        const bool lent = R.OneIn(10);
        // A lent record needs a real borrower, any other points to the "-" row.
        const int32_t borrower = lent ? PickNotDash(lend) : lend.Dash;
        // Drawn even when the record is not lent, though only a lent one uses it.
        const double from = PastDay();
        // The entries of a braced list are evaluated from left to right, so moving a line with a
        // draw in it changes the values of the lines after it.
        Row row{{u"author_id", Pick(authors)},
                {u"bookform_id", Pick(forms)},
                {u"content_id", Pick(contents)},
                {u"disc", mode},
                {u"electronic", R.OneIn(8)},
                {u"image_yn", !S.Covers.empty() && i % 10 == 5},
                {u"info", Sentence()},
                {u"inputtype", std::u16string(u"manual")},
                {u"issn_id", Pick(issns)},
                {u"language_id", Pick(FLanguages)},
                {u"lend", lent ? 0 : 1},
                {u"lend_id", borrower},
                {u"owner_id", Pick(FOwners)},
                {u"pages", Number(R.Between(40, 900))},
                {u"publish_year", Number(R.Between(1950, 2025))},
                {u"publisher_id", Pick(publishers)},
                {u"readyesno", static_cast<int32_t>(R.Below(2))},
                {u"reference", Reference(u"hv_book_reference", Letter(), mode)},
                {u"register_datetime", Date{Registered()}},
                {u"serie_number", Number(R.Between(1, 20))},
                {u"series_id", Pick(series)},
                {u"title", Title()},
                {u"whereis_id", Pick(places)}};
        // "978" and ten digits make thirteen characters. Digits keeps leading zeros, so the length
        // does not depend on the number drawn.
        if (mode == u"book")
          row.emplace_back(u"isbn", u"978" + Digits(static_cast<int64_t>(R.Below(10000000000ULL)), 10));
        // The loan's dates and the borrower's name exist only on lent records. The name is the
        // text of the same row that lend_id points to.
        if (lent) {
          row.emplace_back(u"lend_fromdate", Date{from});
          row.emplace_back(u"lend_todate", Date{from + static_cast<double>(R.Between(7, 60))});
          row.emplace_back(u"lend_towhom", TextOf(lend, borrower));
        }
        // The test for a cover, i % 10 == 5 with covers asked for, appears twice: above for
        // image_yn and below for the file name. They must change together, or a record would
        // announce a cover that the container does not have. The reference A-00000012 of a book
        // gives book_a-00000012.jpg.
        Add(u"hv_book_hist", row);
        // One record in ten has a cover (by its place, so the random
        // sequence stays as it was), under the name the program looks for.
        if (!S.Covers.empty() && i % 10 == 5)
          for (const auto& [name, value] : row)
            if (name == u"reference")
              CoverNames.push_back(platform::WideToAnsi(
                  platform::LowerCaseWide(mode + u"_" + std::get<std::u16string>(value) + u".jpg")));
        // One record in five has its shelf label, one in ten still to
        // print; drawn from the row, so the random sequence stays as it was.
        if (i % 5 == 0) {
          // Reads a value back from the row just written. The variant must hold text in that
          // column, or std::get throws; a column that is absent gives an empty string.
          const auto text = [&row](const char16_t* field) {
            for (const auto& [name, value] : row)
              if (name == field) return std::get<std::u16string>(value);
            return std::u16string();
          };
          // The same search for an integer column. The id found is turned into its text by TextOf,
          // so the label repeats what the record points to.
          const auto id = [&row](const char16_t* field) {
            for (const auto& [name, value] : row)
              if (name == field) return std::get<int32_t>(value);
            return 0;
          };
          // Called on the spot, so registered is the date itself and equals the record's own.
          const auto registered = [&row] {
            for (const auto& [name, value] : row)
              if (name == u"register_datetime") return std::get<Date>(value);
            return Date{};
          }();
          // The label stores texts and no ids. Among the records 0, 5, 10 and 15, which have
          // labels, 0 and 10 are still to print.
          Add(u"hv_book_label", {{u"author", TextOf(authors, id(u"author_id"))},
                                 {u"bookform", TextOf(forms, id(u"bookform_id"))},
                                 {u"content", TextOf(contents, id(u"content_id"))},
                                 {u"disc", mode},
                                 {u"owner", TextOf(FOwners, id(u"owner_id"))},
                                 {u"reference", text(u"reference")},
                                 {u"registered", registered},
                                 {u"status", std::u16string(u"New")},
                                 {u"title", text(u"title")},
                                 {u"to_print", i % 10 == 0}});
        }
      }
    }
    // Stands outside the loop because it writes the counters of all three modes at once; inside,
    // the rows of earlier modes would be written again.
    WriteCounters(u"hv_book_reference", u"disc");
  }

  // ---- Collections ----
  void Collections() {
    // The four collections share their tables in the way the books do, with compwinepost as the
    // column that tells them apart.
    for (const std::u16string mode : {u"comp", u"wine", u"post", u"free"}) {
      const Row m{{u"compwinepost", mode}, {u"clean", false}};
      const Lookup types = Looked(
          u"hv_comp_type", true, 6, [&] { return Capital(Word()); }, m);
      const Lookup classes = Looked(
          u"hv_comp_class", true, 5, [&] { return Capital(Word()); }, m);
      const Lookup suppliers = Looked(
          u"hv_comp_extern", true, 6, [&] { return Title(); }, m);
      const Lookup locations = Looked(
          u"hv_comp_location", true, 5, [&] { return Capital(Word()); }, m);
      const Lookup categories = Looked(
          u"hv_comp_catg", true, 5, [&] { return Capital(Word()); }, m);
      // Again a full set of records for each mode, so this table gets four times Records rows.
      for (int32_t i = 0; i < S.Records; ++i) {
        Add(u"hv_comp_hist", {{u"catg_id", Pick(categories)},
                              {u"class_id", Pick(classes)},
                              {u"color", Word()},
                              {u"compwinepost", mode},
                              {u"desc", Title()},
                              {u"image_yn", false},
                              {u"info", Sentence()},
                              {u"inputtype", std::u16string(u"manual")},
                              {u"location_id", Pick(locations)},
                              {u"number", static_cast<int32_t>(R.Between(1, 12))},
                              {u"owner_id", Pick(FOwners)},
                              {u"reference", Reference(u"hv_comp_reference", Letter(), mode)},
                              {u"register_datetime", Date{Registered()}},
                              {u"size", Number(R.Between(1, 100)) + u" cm"},
                              {u"supplier_id", Pick(suppliers)},
                              {u"type_id", Pick(types)},
                              {u"value1", Number(R.Between(1, 500))},
                              {u"year", Number(R.Between(1900, 2025))}});
      }
    }
    // After the last mode, for the same reason as with the books.
    WriteCounters(u"hv_comp_reference", u"compwinepost");
    // The fourth collection is in use.
    Add(u"hv_free_sett", {{u"active", true},
                          {u"lang", std::u16string(u"EN")},
                          {u"number", 1},
                          {u"text_CP", std::u16string(u"Minerals")},
                          {u"text_CS", std::u16string(u"Mineral")},
                          {u"text_LP", std::u16string(u"minerals")},
                          {u"text_LS", std::u16string(u"mineral")}});
  }

  // ---- Pictures ----
  void Pictures() {
    // The groups are numbered 1 to 3 in the table but 0 to 2 here: groups[0] serves the people,
    // groups[1] the places and groups[2] the events.
    std::vector<Lookup> groups;
    for (int32_t group = 1; group <= 3; ++group)
      groups.push_back(
          Looked(u"hv_imag_type", true, 6, [&] { return Capital(Word()).substr(0, 20); }, {{u"group", group}}));
    std::vector<std::u16string> folders;
    for (int i = 0; i < 8; ++i) {
      // The name ends with a slash, so that a folder and a file name can simply be joined into the
      // full path.
      folders.push_back(u"/home/dovra/Pictures/" + Number(2015 + i) + u" " + Word() + u"/");
      Add(u"hv_imag_directory", {{u"name", folders.back()}, {u"check", 0}, {u"lastdate", Date{PastDay()}}});
    }
    for (int32_t i = 0; i < S.Records; ++i) {
      // A minute from 0 to 1439 is added to the day, which keeps the picture within that day when
      // FToday is a midnight.
      const double taken = PastDay() + static_cast<double>(R.Between(0, 1439)) / 1440.0;
      int year = 0, month = 0, day = 0;
      // The year and month columns are derived from the date taken, so they agree with it: a
      // picture of March 2016 gets "2016" and "201603".
      platform::DecodeDate(taken, year, month, day);
      // Numbered by the record, from IMG_00001.JPG on, so no two records have the same file name.
      const std::u16string file = u"IMG_" + Digits(i + 1, 5) + u".JPG";
      const std::u16string folder = R.Pick(folders);
      // The ids are kept in variables because each is written twice, as the id and as its
      // description.
      const int32_t people = Pick(groups[0]), place = Pick(groups[1]), event = Pick(groups[2]);
      Add(u"hv_imag_hist", {{u"event_desc", TextOf(groups[2], event)},
                            {u"event_id", event},
                            {u"event_keyw3", Word()},
                            {u"file_date", Date{taken}},
                            {u"file_make", std::u16string(u"Dovra Camera")},
                            {u"file_model", u"DC-" + Number(R.Between(1, 9))},
                            {u"file_pixelx", 4000},
                            {u"file_pixely", 3000},
                            {u"file_year", Number(year)},
                            {u"file_yearmonth", Number(year) + Digits(month, 2)},
                            {u"filename_dir", folder},
                            {u"filename_full", folder + file},
                            {u"filename_small", u"imag_" + Number(R.Between(0, 99999998)) + u"x_hvco_x" + file},
                            {u"foundbigyn", true},
                            {u"foundsmallyn", true},
                            {u"peopl_desc", TextOf(groups[0], people)},
                            {u"peopl_id", people},
                            {u"peopl_keyw1", Word()},
                            {u"place_desc", TextOf(groups[1], place)},
                            {u"place_id", place},
                            {u"place_keyw2", Word()},
                            {u"showyn", true}});
    }
  }

  // The next time the month and day of date come, from today on.
  double NextOccurrence(double date) {
    // FToday should be a midnight. With a time of day in it, a date that falls today would count
    // as past and move on to next year.
    int y = 0, m = 0, d = 0, ty = 0, tm = 0, td = 0;
    platform::DecodeDate(date, y, m, d);
    platform::DecodeDate(FToday, ty, tm, td);
    // Tries this year first and then the next. With today at 10 March 2016, a birthday on 11 March
    // gives 2016 and one on 9 March gives 2017.
    for (int year = ty;; ++year) {
      // 29 February becomes the 28th in a year without that day, since EncodeDate needs a day that
      // exists in the month.
      const int day = std::min(d, platform::DaysInAMonth(year, m));
      const double next = platform::EncodeDate(year, m, day);
      if (next >= FToday) return next;
    }
  }

  // ---- People ----
  void People() {
    // Both lists belong to this module only, and their "-" rows stand for no category and no
    // telephone.
    const Lookup categories = Looked(u"hv_peop_catg", true, 6, [&] { return Capital(Word()); }, {{u"clean", false}});
    const Lookup phones = Looked(u"hv_peop_phone", true, 4, [&] { return Capital(Word()); }, {{u"clean", false}});
    for (int32_t i = 0; i < S.Records; ++i) {
      // One language is drawn for each person, so that first name, last name and city fit
      // together.
      const LanguageWords& l = Language();
      const std::u16string first = R.Pick(l.FirstNames), last = R.Pick(l.LastNames);
      // An age between 5 and 90 years of 365 days.
      const double born = FToday - static_cast<double>(R.Between(365 * 5, 365 * 90));
      // Drawn once and used for the person, the anniversary and the calendar row, so that all
      // three have the same owner.
      const int32_t owner = Pick(FOwners);
      // The person is written first because the two rows that follow carry its id.
      const int32_t person =
          Add(u"hv_peop_hist", {{u"address1", Number(R.Between(1, 200)) + u" " + Capital(Word())},
                                {u"birthdate1", Date{born}},
                                {u"catg_id", Pick(categories)},
                                {u"city", R.Pick(l.Cities)},
                                {u"coun_id", PickNotDash(FCountries)},
                                {u"email", u"person" + Number(i + 1) + u"@mail.example"},
                                {u"first1", first},
                                {u"image_yn", false},
                                {u"info", Sentence()},
                                {u"inputtype", std::u16string(u"manual")},
                                {u"last", last},
                                {u"owner_id", owner},
                                {u"phone1_id", PickNotDash(phones)},
                                {u"phone1_num", u"+33 " + Digits(static_cast<int64_t>(R.Below(1000000000)), 9)},
                                {u"phone2_id", phones.Dash},
                                {u"reference", Reference(u"hv_peop_reference", Letter(), u"")},
                                {u"register_datetime", Date{Registered()}},
                                {u"zipcode", Digits(static_cast<int64_t>(R.Below(100000)), 5)}});
      // Each person's own anniversary, and its row in the calendar.
      const std::u16string name = first + u" " + last;
      // The anniversary keeps the original birth date, and its info_date lies five days before
      // that date, in the year of birth.
      const int32_t anniversary = Add(u"hv_peop_anni", {{u"date", Date{born}},
                                                        {u"hist_id", person},
                                                        {u"info_date", Date{born - kPeopSignalDays}},
                                                        {u"info_done", false},
                                                        {u"name", name},
                                                        {u"owner_id", owner},
                                                        {u"type", std::u16string(u"Main")}});
      // The calendar shows the coming birthday and not the birth itself, which is kept in
      // org_datetime.
      const double next = NextOccurrence(born);
      // For a birthday next due on 11 March the alert stands at 6 March. The row links to both the
      // person and the anniversary, and takes its P reference from the calendar's counters, not
      // from those of the people.
      Add(u"hv_plan_hist", {{u"alert_datetime", Date{next - kPeopSignalDays}},
                            {u"alert_done", true},
                            {u"catg", std::u16string(u"P")},
                            {u"datetime", Date{next}},
                            {u"desc", std::u16string()},
                            {u"info", name},
                            {u"link_anni_id", anniversary},
                            {u"link_peop_id", person},
                            {u"multi_yesno", false},
                            {u"org_datetime", Date{born}},
                            {u"owner_id", owner},
                            {u"reference", Reference(u"hv_plan_reference", u"P", u"")},
                            {u"register_datetime", Date{Registered()}}});
    }
    WriteCounters(u"hv_peop_reference", u"");
  }

  // The calendar's row of a document's or to-do item's alert: due on the
  // day, signalled from signal on, linked to the record.
  void CalendarAlert(const std::u16string& catg, const std::u16string& link, int32_t record, double due, double signal,
                     double original, const std::u16string& desc, const std::u16string& info) {
    // The category doubles as the letter of the reference, so the alerts of documents and of to-do
    // items are numbered in separate series. The parameter link is a column suffix, which decides
    // whether the record's id goes to the documents' or the to-do items' link column.
    Add(u"hv_plan_hist", {{u"alert_datetime", Date{signal}},
                          {u"alert_done", true},
                          {u"catg", catg},
                          {u"datetime", Date{due}},
                          {u"desc", desc},
                          {u"info", info},
                          {link, record},
                          {u"multi_yesno", false},
                          {u"org_datetime", Date{original}},
                          {u"reference", Reference(u"hv_plan_reference", catg, u"")},
                          {u"register_datetime", Date{Registered()}}});
  }

  // ---- Documents and passwords ----
  void Documents() {
    // Both kinds use the same tables, marked by docspass_info; only Q has the login columns and
    // only D has alerts.
    for (const std::u16string mode : {u"D", u"Q"}) {
      const Row m{{u"docspass_info", mode}, {u"clean", false}};
      const Lookup categories = Looked(
          u"hv_docs_catg", true, 6, [&] { return Capital(Word()); }, m);
      const Lookup types = Looked(
          u"hv_docs_type", true, 5, [&] { return Capital(Word()); }, m);
      Lookup institutions;
      // This row has a fixed text, so it is written by hand and placed before the generated
      // institutions.
      if (mode == u"Q") {
        // The password entries' own institution.
        institutions.Ids.push_back(
            Add(u"hv_docs_inst",
                {{u"desc", std::u16string(u"QpassQQpassQQpassQ")}, {u"docspass_info", mode}, {u"clean", false}}));
        institutions.Texts.push_back(u"QpassQQpassQQpassQ");
      }
      // The country is drawn once for the call, so the eight institutions of a mode share it.
      const Lookup named = Looked(u"hv_docs_inst", false, 8, [&] { return Title(); },
                                  {{u"docspass_info", mode}, {u"clean", false}, {u"coun_id", PickNotDash(FCountries)}});
      // Ids and texts are appended in the same order, so that the two lists still match index by
      // index and TextOf finds the fixed row as well as the generated ones.
      institutions.Ids.insert(institutions.Ids.end(), named.Ids.begin(), named.Ids.end());
      institutions.Texts.insert(institutions.Texts.end(), named.Texts.begin(), named.Texts.end());
      for (int32_t i = 0; i < S.Records; ++i) {
        const int32_t inst = Pick(institutions);
        const std::u16string desc = Title(), info = Sentence();
        const double docDate = PastDay();
        // Some alerts are due today.
        const bool alert = mode == u"D" && R.OneIn(4);
        // Drawn for every record, also for those without an alert, which do not use it.
        const double alertDate = R.OneIn(5) ? FToday : FutureDay();
        Row row{{u"alertyesno", alert},
                {u"catg_id", Pick(categories)},
                {u"docdate", Date{docDate}},
                {u"docdesc", desc},
                {u"docref", Letter() + Number(R.Between(1000, 99999))},
                {u"docspass_info", mode},
                {u"doctype", Capital(Word())},
                {u"info", info},
                {u"inst_id", inst},
                {u"inst_name", TextOf(institutions, inst)},
                {u"owner_id", Pick(FOwners)},
                {u"reference", Reference(u"hv_docs_reference", Letter(), mode)},
                {u"register_datetime", Date{Registered()}},
                {u"type_id", Pick(types)},
                {u"coun_id", mode == u"Q" ? FCountries.Dash : PickNotDash(FCountries)}};
        // Without an alert the column is left out and not filled with a date that means nothing.
        if (alert) row.emplace_back(u"alert_date", Date{alertDate});
        // The code always has six digits: 42 is written as 000042. The user name contains the
        // record's number, so it is unique in the table.
        if (mode == u"Q") {
          row.emplace_back(u"login_name", u"user" + Number(i + 1));
          row.emplace_back(u"login_code", Digits(static_cast<int64_t>(R.Below(1000000)), 6));
          row.emplace_back(u"login_auto", R.OneIn(3));
          row.emplace_back(u"pass_website", u"https://site" + Number(R.Between(1, 500)) + u".example/");
        }
        // The document's id is needed for the link in the calendar, so its row is written first.
        const int32_t doc = Add(u"hv_docs_hist", row);
        // Documents have no lead: due day and signal are the same, while the document's own date
        // is passed as the original one.
        if (alert) CalendarAlert(u"D", u"link_docs_id", doc, alertDate, alertDate, docDate, desc, info);
      }
    }
    // Writes the series of both modes, so it waits until the loop has ended.
    WriteCounters(u"hv_docs_reference", u"docspass_info");
  }

  // ---- To-do ----
  void ToDo() {
    const Lookup types = Looked(u"hv_todo_type", true, 6, [&] { return Capital(Word()); }, {{u"clean", false}});
    for (int32_t i = 0; i < S.Records; ++i) {
      const std::u16string desc = Title(), info = Sentence();
      const bool alert = R.OneIn(3);
      // Unlike a document's alert, this one may lie in the past.
      const double alertDate = R.OneIn(5) ? FToday : AnyDay();
      Row row{{u"alertyesno", alert},
              {u"desc", desc},
              {u"info", info},
              {u"memo", Sentence() + u" " + Sentence()},
              {u"outstand", !R.OneIn(4)},
              {u"owner_id", Pick(FOwners)},
              {u"reference", Reference(u"hv_todo_reference", Letter(), u"")},
              {u"register_datetime", Date{Registered()}},
              {u"type_id", Pick(types)}};
      // Both columns exist only with an alert. The same lead is used for the calendar row below,
      // so the two tables name the same first day.
      if (alert) {
        row.emplace_back(u"alert_date", Date{alertDate});
        row.emplace_back(u"alert_info_date", Date{alertDate - kTodoSignalDays});
      }
      // As with the documents, the record comes before the calendar row that links to it.
      const int32_t todo = Add(u"hv_todo_hist", row);
      if (alert)
        CalendarAlert(u"T", u"link_todo_id", todo, alertDate, alertDate - kTodoSignalDays, alertDate, desc, info);
    }
    WriteCounters(u"hv_todo_reference", u"");
  }

  // ---- Appointments ----
  void Appointments() {
    // The types are written without Looked, so the list has no "-" row and two types may have the
    // same text.
    Lookup types;
    for (int i = 0; i < 6; ++i) {
      const std::u16string t = Capital(Word());
      types.Ids.push_back(Add(u"hv_plan_type", {{u"desc", t}, {u"clean", false}}));
      types.Texts.push_back(t);
    }
    // The longest lead, 7200 minutes, is five days.
    static const int kLeads[] = {15, 30, 60, 120, 360, 720, 1440, 2880, 7200};  // minutes
    int32_t written = 0;
    // Records counts calendar rows and not appointments: a weekly series of four uses up four of
    // them. With two rows left, a series is cut to two dates, so the total is met exactly.
    while (written < S.Records) {
      // One in ten is a weekly series of up to four dates.
      const int dates = R.OneIn(10) ? static_cast<int>(std::min<int64_t>(4, S.Records - written)) : 1;
      // A day has 96 quarters of an hour. A draw from 28 to 80 gives a start between 07:00 and
      // 20:00: 30 / 96 is 0.3125, which is 07:30.
      const double first = (R.OneIn(20) ? FToday : AnyDay()) + static_cast<double>(R.Between(7 * 4, 20 * 4)) / 96.0;
      // Stays 0 for a single appointment, which gets neither a multi_id nor a dates_id.
      int32_t multi = 0;
      // The series is written before its dates because they carry its id. The casts cut off the
      // time of day, so start and end are whole days: four dates end 21 days after the first.
      if (dates > 1)
        multi = Add(u"hv_plan_multi",
                    {{u"2_DWMY", 2},
                     {u"2_W_occ", 1},
                     {u"2_W_weekday", platform::DayOfWeek(first)},
                     {u"3_AB", 2},
                     {u"3_occ1", dates},
                     {u"3_start_date", Date{static_cast<double>(static_cast<int64_t>(first))}},
                     {u"3_end_date", Date{static_cast<double>(static_cast<int64_t>(first)) + 7.0 * (dates - 1)}},
                     {u"stat_id", 0}});
      // Text, type, owner and lead are drawn once, outside the loop, so the dates of a series
      // differ only in their times and references.
      const std::u16string desc = Title(), info = Sentence();
      const int32_t type = Pick(types), owner = Pick(FOwners);
      // Changed from minutes to days, the unit of the dates: a lead of 360 minutes is 0.25.
      const double lead = static_cast<double>(kLeads[R.Below(std::size(kLeads))]) / 1440.0;
      for (int d = 0; d < dates; ++d) {
        const double start = first + 7.0 * d;
        // An alert that is still to come is never marked as done. Of those before today about one
        // in three stays open, so the data hold overdue alerts too. The end lies one to eight
        // hours after the start and is drawn for each date.
        Row row{{u"alert_datetime", Date{start - lead}},
                {u"alert_done", start - lead < FToday && !R.OneIn(3)},
                {u"catg", std::u16string(u"A")},
                {u"datetime", Date{start}},
                {u"desc", desc},
                {u"end_datetime", Date{start + static_cast<double>(R.Between(1, 8)) / 24.0}},
                {u"info", info},
                {u"multi_yesno", dates > 1},
                {u"org_datetime", Date{start}},
                {u"owner_id", owner},
                {u"reference", Reference(u"hv_plan_reference", u"A", u"")},
                {u"register_datetime", Date{Registered()}},
                {u"type_id", type}};
        // Each date of a series has its own row in hv_plan_dates. It is added while the calendar
        // row is being built, since that row needs its id.
        if (dates > 1) {
          const double day = static_cast<double>(static_cast<int64_t>(start));
          row.emplace_back(u"multi_id", multi);
          row.emplace_back(u"dates_id", Add(u"hv_plan_dates", {{u"date", Date{day}},
                                                               {u"date_latest", Date{day}},
                                                               {u"multi_id", multi},
                                                               {u"stat_id", 0},
                                                               {u"status", 0}}));
        }
        Add(u"hv_plan_hist", row);
        // Counted for each date, which is what ends the outer loop.
        ++written;
      }
    }
    // Writes the calendar's series of all modules, the letters P, D and T as well as A.
    WriteCounters(u"hv_plan_reference", u"");
  }

  // ---- Bank ----
  void Bank() {
    // One account for every 100 movements, and one institution for every five accounts, but at
    // least one of each: 1000 records give ten accounts and two institutions, 50 records give one
    // and one.
    const int32_t accounts = std::max(1, S.Records / 100);
    const int32_t institutions = std::max(1, accounts / 5);
    const Lookup types = Looked(u"hv_bank_type", false, 4, [&] { return Capital(Word()); }, {{u"clean", false}});
    const Lookup categories = Looked(u"hv_bank_catg", true, 10, [&] { return Capital(Word()); }, {{u"clean", false}});
    Lookup parties;
    // Parties are added at three places, so the lambda keeps ids and names in step. It uses the
    // "-" category and therefore needs the categories to be written already.
    const auto party = [&](const std::u16string& name, const std::u16string& type) {
      parties.Ids.push_back(Add(u"hv_bank_party", {{u"name", name},
                                                   {u"type", type},
                                                   {u"clean", false},
                                                   {u"pref_debcred", std::u16string(u"D")},
                                                   {u"pref_movecatg_id", categories.Dash},
                                                   {u"pref_moveamnt", 0.0}}));
      parties.Texts.push_back(name);
    };
    // The first party is the "-" row; its id is recorded by hand, as the list is not made by
    // Looked.
    party(u"-", u"P");
    parties.Dash = parties.Ids.back();
    for (int i = 0; i < 12; ++i) party(Title(), u"P");
    // Every movement below points to this one "-" action. It needs the "-" party and the "-"
    // category, so it follows both.
    const int32_t dashAction = Add(u"hv_bank_action", {{u"acct_id", 0},
                                                       {u"amount", 0.0},
                                                       {u"catg_id", categories.Dash},
                                                       {u"cheque", false},
                                                       {u"desc", std::u16string(u"-")},
                                                       {u"party_id_1", parties.Dash},
                                                       {u"party_id_2", parties.Dash},
                                                       {u"type", std::u16string(u"D")}});
    // Two parallel lists: the name at an index belongs to the id at that index.
    std::vector<int32_t> insts;
    std::vector<std::u16string> instNames;
    for (int32_t i = 0; i < institutions; ++i) {
      const LanguageWords& l = Language();
      // The number at the end keeps the names apart when the same word is drawn twice.
      instNames.push_back(u"Bank " + Capital(R.Pick(l.Words)) + u" " + Number(i + 1));
      insts.push_back(
          Add(u"hv_bank_inst", {{u"address1", Number(R.Between(1, 200)) + u" " + Capital(Word())},
                                {u"city", R.Pick(l.Cities)},
                                {u"contact_name", FullName()},
                                {u"contact_phone", u"+32 " + Digits(static_cast<int64_t>(R.Below(100000000)), 8)},
                                {u"coun_id", PickNotDash(FCountries)},
                                {u"email", u"contact" + Number(i + 1) + u"@bank.example"},
                                {u"info", Sentence()},
                                {u"name", instNames.back()},
                                {u"reference", Reference(u"hv_bank_reference", u"B", u"")},
                                {u"register_datetime", Date{Registered()}},
                                {u"statement_id", 0},
                                {u"website", u"https://bank" + Number(i + 1) + u".example/"},
                                {u"zipcode", Digits(static_cast<int64_t>(R.Below(100000)), 5)}}));
    }
    // Collects the totals of an account while the movements are written, so that the balance rows
    // can be filled without reading the table again.
    struct Account {
      int32_t Id, Inst, Type;
      std::u16string Desc, InstName;
      double Balance = 0, Reconciled = 0;
      int32_t Cheque = 0;
    };
    std::vector<Account> acct;
    for (int32_t i = 0; i < accounts; ++i) {
      // The accounts go round the institutions in turn. There are never fewer accounts than
      // institutions, so each institution has at least one.
      const size_t inst = static_cast<size_t>(i) % insts.size();
      const int32_t type = Pick(types);
      const size_t curr = R.Below(FCurrencies.Ids.size());
      const std::u16string desc = Capital(Word()) + u" " + Number(i + 1);
      const int32_t id =
          Add(u"hv_bank_acct", {{u"active", true},
                                {u"curr_id", FCurrencies.Ids[curr]},
                                {u"curr_rate", 1.0},
                                {u"desc", desc},
                                {u"info", Sentence()},
                                {u"inst_id", insts[inst]},
                                {u"number", u"BE" + Digits(static_cast<int64_t>(R.Below(100000000000000ULL)), 14)},
                                {u"owner_id", Pick(FOwners)},
                                {u"reference", Reference(u"hv_bank_reference", u"A", u"")},
                                {u"register_datetime", Date{Registered()}},
                                {u"type_id", type}});
      // The remaining members keep their defaults, so an account starts with no balance and no
      // cheque.
      acct.push_back({id, insts[inst], type, desc, instNames[inst]});
      party(desc, u"A");  // the account's own party, for transfers
    }
    // Starts only when all accounts exist, so any movement can name any account's party.
    for (int32_t i = 0; i < S.Records; ++i) {
      // Has to be a reference: with a copy, the totals and the last cheque number would be lost
      // after each turn.
      Account& a = acct[R.Below(acct.size())];
      const bool debit = !R.OneIn(3);
      // Amount takes cents, so a debit goes up to 500.00 and a credit up to 2500.00.
      const double amount = Amount(debit ? 50000 : 250000);
      const bool cheque = debit && R.OneIn(10);
      const bool reconciled = R.OneIn(2);
      const std::u16string letter = debit ? u"D" : u"C";
      const double when = PastDay();
      // real_amount has a sign while the debit or credit column has none. A debit of 12.50 is
      // stored as -12.50 in real_amount and as 12.50 under debit, and it lowers the balance by
      // 12.50.
      Row row{{u"acct_id", a.Id},
              {u"action_id", dashAction},
              {u"catg_id", Pick(categories)},
              {u"cheque", cheque},
              {u"debcred", letter},
              {u"info", Sentence()},
              {u"move_date", Date{when}},
              {u"party_id", PickNotDash(parties)},
              {u"real_amount", debit ? -amount : amount},
              {u"reconcile", std::u16string(reconciled ? u"R" : u"")},
              {u"reference", Reference(u"hv_bank_reference", letter, u"")},
              {u"register_datetime", Date{Registered()}}};
      row.emplace_back(debit ? u"debit" : u"credit", amount);
      // Counted up before use, so an account's first cheque is number 1 and a.Cheque is at all
      // times the last number used.
      if (cheque) row.emplace_back(u"cheque_num", ++a.Cheque);
      if (reconciled) row.emplace_back(u"reconcile_datetime", Date{when + 3});
      Add(u"hv_bank_hist", row);
      // The balance takes every movement, the reconciled one only those marked R. Both use the
      // sign of real_amount, so the stored balances equal the sums of the stored rows.
      a.Balance += debit ? -amount : amount;
      if (reconciled) a.Reconciled += debit ? -amount : amount;
    }
    // Runs after the last movement, when the totals are final.
    for (const Account& a : acct) {
      // In whole cents, as the movements are.
      const auto cents = [](double v) {
        // Summing doubles leaves small errors, and the cast cuts towards zero, so half a cent is
        // added away from zero first. For -0.30 this gives -30.5 and then -30; adding +0.5 to a
        // negative sum would give -29.5 and then -29, a cent off.
        return static_cast<double>(static_cast<int64_t>(v * 100.0 + (v < 0 ? -0.5 : 0.5))) / 100.0;
      };
      Add(u"hv_bank_balance", {{u"acct_desc", a.Desc},
                               {u"acct_id", a.Id},
                               {u"active", true},
                               {u"balance", cents(a.Balance)},
                               {u"datetime", Date{FToday}},
                               {u"inst_desc", a.InstName},
                               {u"inst_id", a.Inst},
                               {u"reconciled_datetime", Date{FToday}},
                               {u"reconciledbalance", cents(a.Reconciled)},
                               {u"type_desc", TextOf(types, a.Type)},
                               {u"type_id", a.Type}});
      // Every account gets a row, with 0 when no cheque was written.
      Add(u"hv_bank_cheque", {{u"acct_id", a.Id}, {u"lastnum", a.Cheque}});
    }
    // Institutions, accounts, credits and debits share this table under the letters B, A, C and D.
    WriteCounters(u"hv_bank_reference", u"");
  }

  // ---- Medication ----
  void Medication() {
    const Row clean{{u"clean", false}};
    const Lookup drtypes = Looked(
        u"hv_medc_drtype", false, 5, [&] { return Capital(Word()); }, clean);
    const Lookup pharmas = Looked(
        u"hv_medc_pharma", false, 5, [&] { return u"Pharmacy " + Capital(Word()); }, clean);
    Lookup doctors;
    for (int i = 0; i < 8; ++i) {
      const std::u16string name = u"Dr " + FullName();
      // A doctor has a speciality and a pharmacy, so those two lists must be written before.
      doctors.Ids.push_back(
          Add(u"hv_medc_doctor",
              {{u"desc", name}, {u"drtype_id", Pick(drtypes)}, {u"pharma_id", Pick(pharmas)}, {u"clean", false}}));
      doctors.Texts.push_back(name);
    }
    const Lookup formats = Looked(
        u"hv_medc_format", false, 5, [&] { return Capital(Word()); }, clean);
    const Lookup illnesses = Looked(
        u"hv_medc_illness", true, 8, [&] { return Capital(Word()); }, clean);
    const Lookup suppliers = Looked(
        u"hv_medc_supplier", false, 5, [&] { return Title(); }, clean);
    const Lookup officials = Looked(
        u"hv_medc_official", false, 10, [&] { return Capital(Word()) + u"ol"; }, clean);
    Lookup names;
    // Remembers which four rows belong to a medicine's name, so that every line using the name
    // repeats the same ones.
    std::map<int32_t, std::vector<int32_t>> nameParts;  // format, illness, official, supplier
    for (int i = 0; i < 20; ++i) {
      // The strength is a multiple of ten, from 10 to 500 mg.
      const std::u16string name = Capital(Word()) + u"in " + Number(R.Between(1, 50) * 10) + u" mg";
      const std::vector<int32_t> parts = {Pick(formats), Pick(illnesses), Pick(officials), Pick(suppliers)};
      names.Ids.push_back(Add(u"hv_medc_desc", {{u"desc", name},
                                                {u"format_id", parts[0]},
                                                {u"illness_id", parts[1]},
                                                {u"official_id", parts[2]},
                                                {u"supplier_id", parts[3]},
                                                {u"clean", false}}));
      names.Texts.push_back(name);
      nameParts[names.Ids.back()] = parts;
    }
    // The lines over the prescriptions, every prescription with at least one.
    const int32_t prescriptions = std::max(1, S.Records / 5);
    // Records counts the lines, not the prescriptions, and the numbers in this list add up to it.
    std::vector<int32_t> linesOf(static_cast<size_t>(prescriptions), 0);
    for (int32_t i = 0; i < S.Records; ++i)
      ++linesOf[i < prescriptions ? static_cast<size_t>(i) : R.Below(static_cast<uint64_t>(prescriptions))];
    for (int32_t p = 0; p < prescriptions; ++p) {
      const int32_t lines = linesOf[static_cast<size_t>(p)];
      // The states of the lines are drawn before anything is written, because the prescription's
      // row comes first and already states how many lines are open.
      std::vector<int32_t> active(static_cast<size_t>(lines));
      for (int32_t& a : active) a = R.OneIn(3) ? 1 : 0;
      // A line with status 0 counts as open. The prescription itself gets status 1 only when none
      // of its lines is open, so the two tables agree.
      const int32_t open = static_cast<int32_t>(std::count(active.begin(), active.end(), 0));
      const int32_t doctor = Pick(doctors), owner = Pick(FOwners);
      const double written = PastDay();
      const int32_t drtype = Pick(drtypes), pharma = Pick(pharmas);
      // Written before its lines, which carry its id. Texts are stored next to the ids they belong
      // to, each pair taken from the same draw.
      const int32_t recept = Add(u"hv_medc_recept", {{u"active_status", open > 0 ? 0 : 1},
                                                     {u"date_now", Date{written}},
                                                     {u"date_recept", Date{written}},
                                                     {u"doctor_desc", TextOf(doctors, doctor)},
                                                     {u"doctor_id", doctor},
                                                     {u"drtype_desc", TextOf(drtypes, drtype)},
                                                     {u"drtype_id", drtype},
                                                     {u"items_count", lines},
                                                     {u"items_open", open},
                                                     {u"owner_id", owner},
                                                     {u"pharma_desc", TextOf(pharmas, pharma)},
                                                     {u"pharma_id", pharma},
                                                     {u"reference", Reference(u"hv_medc_reference", u"R", u"R")},
                                                     {u"register_datetime", Date{written + 0.5}}});
      for (int32_t n = 0; n < lines; ++n) {
        const int32_t name = Pick(names);
        // The name came from the list that filled nameParts, so the entry exists and operator[]
        // adds nothing.
        const std::vector<int32_t>& parts = nameParts[name];
        // Treatment starts on the day of the prescription or up to three days later, never before
        // it.
        const double begin = written + static_cast<double>(R.Between(0, 3));
        // The lines are numbered from 1 within their prescription and share its owner. The four
        // ids from parts are the ones stored with the medicine's name, so a line cannot contradict
        // hv_medc_desc.
        Add(u"hv_medc_hist", {{u"active_status", active[static_cast<size_t>(n)]},
                              {u"desc", TextOf(names, name)},
                              {u"desc_id", name},
                              {u"format_desc", TextOf(formats, parts[0])},
                              {u"format_id", parts[0]},
                              {u"illness_desc", TextOf(illnesses, parts[1])},
                              {u"illness_id", parts[1]},
                              {u"info", Sentence()},
                              {u"itemnumber_inrecept", n + 1},
                              {u"official_desc", TextOf(officials, parts[2])},
                              {u"official_id", parts[2]},
                              {u"owner_id", owner},
                              {u"poso_alarm_yesno", R.OneIn(4)},
                              {u"poso_before_after", static_cast<int32_t>(R.Below(2))},
                              {u"poso_date_begin", Date{begin}},
                              {u"poso_date_end", Date{begin + static_cast<double>(R.Between(5, 180))}},
                              {u"poso_inperiod_nr", 1},
                              {u"poso_inperiod_type", 0},
                              {u"poso_number", static_cast<int32_t>(R.Between(1, 3))},
                              {u"poso_when_early", R.OneIn(5)},
                              {u"poso_when_evening", R.OneIn(2)},
                              {u"poso_when_late", R.OneIn(5)},
                              {u"poso_when_morning", R.OneIn(2)},
                              {u"poso_when_noon", R.OneIn(3)},
                              {u"recept_id", recept},
                              {u"reference", Reference(u"hv_medc_reference", u"M", u"M")},
                              {u"register_datetime", Date{written + 0.5}},
                              {u"supplier_desc", TextOf(suppliers, parts[3])},
                              {u"supplier_id", parts[3]}});
      }
    }
    // Prescriptions and lines have their own series, with R and M as both letter and mode; here
    // the mode goes to the column type.
    WriteCounters(u"hv_medc_reference", u"type");
  }

  // S and FDb are references, so the settings and the database must outlive the writer.
  const FixtureSettings& S;
  dve::TDVEDatabase& FDb;
  // The single source of chance for all modules, seeded once in the constructor.
  FixtureRandom R;
  double FToday;
  // Owns the tables opened by Table, one for each name.
  std::map<std::u16string, std::unique_ptr<dve::TDVETable>> FTables;
  // Per counters table: the next number per letter and mode.
  std::map<std::u16string, std::map<std::pair<std::u16string, std::u16string>, int32_t>> FCounters;
  // Filled by Shared and only read afterwards.
  Lookup FOwners, FCountries, FLanguages, FCurrencies;
};

}  // namespace

namespace {

// The container beside the covers' final name, each cover written whole.
void WriteCovers(const FixtureSettings& settings, const std::vector<std::string>& names) {
  // Checked before any file is touched, so a missing password leaves an older container as it is.
  if (settings.CoversPassword.empty()) throw std::runtime_error("--covers needs --covers-password");
  const std::string file = settings.Covers + ".new";
  // Clears what an interrupted run may have left; a file that is not there is no error for remove.
  fs::remove(file);
  // This temporary object creates the container and is destroyed at the end of the statement, so
  // the file is closed again before the next line opens it for writing.
  cfs::TContainerFileSystem(file, platform::fmCreate, settings.CoversPassword, "", "", cfs::cfsNone);
  cfs::TContainerFileSystem container(file, platform::fmOpenReadWrite, settings.CoversPassword, "", "", cfs::cfsNone);
  for (const std::string& name : names) {
    // Each stream is closed at the end of its turn, before the next cover is begun.
    cfs::TCFSFileStream cover(&container, name, cfs::kOpenCreate, "", "", "", cfs::cfsNone);
    // All covers have the same picture and differ in name only. A short write counts as a failure;
    // the exception makes MakeFixture remove the container and the work file.
    if (cover.Write(kCoverJpeg, static_cast<int32_t>(sizeof kCoverJpeg)) != static_cast<int32_t>(sizeof kCoverJpeg))
      throw std::runtime_error("cannot write the cover " + name);
  }
}

}  // namespace

// Refuses bad settings before it changes anything, then works on files ending in ".new". The final
// names are touched only at the very end.
void MakeFixture(const FixtureSettings& settings) {
  // The writer relies on this: with no records there would be a prescription without a line.
  if (settings.Records < 1) throw std::runtime_error("--records must be at least 1");
  // Made absolute so that a bare file name also has a parent folder, both for the check and for
  // its message.
  const fs::path out = fs::absolute(settings.Out);
  // The program's first start would take a master beside the database for
  // an upgrade.
  if (fs::exists(out.parent_path() / "DvMaster.adb"))
    throw std::runtime_error("a DvMaster.adb lies in " + out.parent_path().string() +
                             ": the program would upgrade the test database from it");
  if (!fs::is_regular_file(settings.Master)) throw std::runtime_error("cannot read the master " + settings.Master);
  const std::string work = settings.Out + ".new";
  // copy_file throws when its target exists, so the remains of an interrupted run have to go
  // first.
  fs::remove(work);
  // A journal left over from another run must not lie beside the fresh copy.
  fs::remove(work + "-journal");
  try {
    fs::copy_file(settings.Master, work);
    dvetool::UnsyncedCommits unsynced;
    dve::TDVEDatabase db(nullptr);
    db.SetSession(dve::DVEDefaultSession());
    db.SetDatabaseName(kAlias);
    db.SetDatabaseFileName(platform::Utf8ToUtf16(work));
    db.Options().SetMaxSessionCount(1);
    // Has to be set before Open, as do the names and the exclusive mode.
    dovra::PutDatabaseCryptoParams(db.CryptoParams());
    db.SetExclusive(true);
    db.Open();
    // One transaction covers all modules, so the rows are committed together or not at all.
    db.StartTransaction();
    // Declared after the database and therefore destroyed before it, which its open tables need if
    // Run throws.
    FixtureWriter writer(settings, db);
    writer.Run();
    // Follows Run because Books collects the names, and precedes the commit so that a cover that
    // cannot be written stops the whole fixture.
    if (!settings.Covers.empty()) WriteCovers(settings, writer.CoverNames);
    // Commit, flush and close come in this order so that the work file is complete and no longer
    // in use when it takes the final name.
    db.Commit(false);
    db.FlushFileBuffers();
    db.Close();
    dvetool::ReplaceDatabaseFile(work, settings.Out);
    // Until here the covers were in a file of their own, so an earlier container stayed usable
    // during the run.
    if (!settings.Covers.empty()) fs::rename(settings.Covers + ".new", settings.Covers);
  } catch (...) {
    // The objects of the try block are already destroyed here, so the database is no longer held.
    // The error_code forms of remove do not throw, which keeps the first error as the one the
    // caller sees.
    std::error_code ec;
    fs::remove(work, ec);
    fs::remove(work + "-journal", ec);
    if (!settings.Covers.empty()) fs::remove(settings.Covers + ".new", ec);
    // Passes on the original exception unchanged after the clean-up.
    throw;
  }
}

}  // namespace dvfixture
