// The record copy between engine datasets on real local cursors over tables
// of the in-memory database: autoincrement values kept and counters set,
// refused records and values in the log, progress and its abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/components/DVECopyRecords.h"
#include "engine/components/tests/support/LocalTableDataSet.h"
#include "engine/foundation/DVEWideStringList.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"

namespace dve {
namespace {

using namespace dve::testing;

// A source whose count reads as the test says, as a count that cannot be
// read (0) or a stale one does.
class CountedSource : public LocalTableDataSet {
 public:
  using LocalTableDataSet::LocalTableDataSet;
  // Left empty, the real count is returned; a value replaces it, zero and negative ones included.
  std::optional<int32_t> Count;
  int32_t RecordCount() override { return Count ? *Count : LocalTableDataSet::RecordCount(); }
};

// A source whose move to the first record fails once asked to.
class FailingFirstSource : public LocalTableDataSet {
 public:
  using LocalTableDataSet::LocalTableDataSet;
  // Off at first so that the dataset can be opened and filled normally; the test turns it on just
  // before the copy.
  bool FailFirst = false;

 protected:
  void InternalFirst() override {
    // Thrown before the base class is called, so the cursor does not move.
    if (FailFirst) throw platform::Exception("the first record cannot be read");
    LocalTableDataSet::InternalFirst();
  }
};

// A source whose reading fails at the second record.
class FailingSecondRecordSource : public LocalTableDataSet {
 public:
  using LocalTableDataSet::LocalTableDataSet;
  // Turned on after the rows are added, so reads made while filling the source do not count.
  bool Armed = false;

 protected:
  platform::TGetResult GetRecord(platform::TRecordBuffer buffer, platform::TGetMode mode, bool doCheck) override {
    // The base class reads first and the failure is added on top. The cursor has therefore already
    // moved on to the second record when the exception leaves.
    const platform::TGetResult result = LocalTableDataSet::GetRecord(buffer, mode, doCheck);
    // The counter comes last in the condition, so it rises only for successful forward reads while
    // armed. The test for exactly 2 makes one read fail; a third would pass.
    if (Armed && mode == platform::gmNext && result == platform::grOK && ++FRead == 2)
      throw platform::Exception("the record cannot be read");
    return result;
  }

 private:
  int FRead = 0;
};

// Values go in as text and each field converts its own. A nullopt leaves the field as Append set
// it up, which is NULL or, for an autoincrement field, a generated value. An empty text is still
// assigned, so both routes to NULL can be tested.
void AddRow(TDVEDataSet& d, std::initializer_list<std::pair<const char16_t*, std::optional<std::u16string>>> values) {
  d.Append();
  for (const auto& [name, value] : values)
    if (value) d.FieldByName(name)->SetAsString(*value);
  d.Post();
}

// Reads one column from the first record to the last and leaves the dataset at its end. NULL
// becomes the text <null>, so it cannot be mistaken for an empty value.
std::vector<std::u16string> Column(TDVEDataSet& d, const char16_t* name) {
  std::vector<std::u16string> out;
  d.First();
  while (!d.Eof()) {
    platform::TField* f = d.FieldByName(name);
    out.push_back(f->IsNull() ? u"<null>" : f->AsString());
    d.Next();
  }
  return out;
}

using Texts = std::vector<std::u16string>;

TEST(CopyRecordsTest, AnImportKeepsTheAutoincrementValuesAndSetsTheCounterAfterTheHighest) {
  LocalTableDataSet source({{u"ID", aftInteger}, {u"NAME", aftString, 20}});
  // The destination generates its own IDs, while the source has plain integers. The copy has to
  // write into a field that normally fills itself.
  LocalTableDataSet dest({{u"ID", aftAutoInc}, {u"NAME", aftString, 20}});
  source.Open();
  dest.Open();
  AddRow(source, {{u"ID", u"5"}, {u"NAME", u"a"}});
  AddRow(source, {{u"ID", u"9"}, {u"NAME", u"b"}});
  // The highest ID is deliberately not the last one. A counter taken from the last record would go
  // on with 8, not 10.
  AddRow(source, {{u"ID", u"7"}, {u"NAME", u"c"}});

  // Filled beforehand to show that the copy clears the log instead of adding to it.
  std::u16string log = u"stale";
  CopyDataSetRecords(source, dest, false, tbopImport, true, nullptr, log);

  EXPECT_EQ(log, u"");
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"5", u"9", u"7"}));
  EXPECT_EQ(Column(dest, u"NAME"), (Texts{u"a", u"b", u"c"}));
  // The cursor generates again, after the copied values.
  AddRow(dest, {{u"NAME", u"d"}});
  dest.Last();
  // One above the highest copied value, 9.
  EXPECT_EQ(dest.FieldByName(u"ID")->AsString(), u"10");
}

TEST(CopyRecordsTest, ARefusedRecordIsLoggedWithItsNumberAndTheFollowingOnesAreCopied) {
  LocalTableDataSet source({{u"ID", aftInteger}, {u"NAME", aftString, 20}});
  // The fourth value makes NAME required, so the second source record, which has none, is refused
  // when posted.
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"NAME", aftString, 20, true}});
  source.Open();
  dest.Open();
  AddRow(source, {{u"ID", u"1"}, {u"NAME", u"a"}});
  AddRow(source, {{u"ID", u"2"}, {u"NAME", std::nullopt}});
  AddRow(source, {{u"ID", u"3"}, {u"NAME", u"c"}});

  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopImport, true, nullptr, log);

  const std::u16string head = u"Error copying table. Record #2 was not imported due to error: ";
  ASSERT_EQ(log.substr(0, head.size()), head) << platform::Utf16ToUtf8(log);
  // Longer than the fixed start plus the line break, so some error text must stand between them.
  // Its wording is left open.
  EXPECT_GT(log.size(), head.size() + 2);
  EXPECT_EQ(log.substr(log.size() - 2), u"\r\n");
  EXPECT_EQ(log.find(u"\r\n"), log.size() - 2) << "one line only";
  // Record 3 arrives although record 2 was refused. Record numbers in the log count source records
  // from one.
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"1", u"3"}));
}

TEST(CopyRecordsTest, AValueThatCannotBeCopiedIsLoggedAndTheRecordStillPosted) {
  LocalTableDataSet source({{u"ID", aftInteger}, {u"N", aftString, 20}});
  // N is text in the source and an integer here. "12" converts and "twelve" does not, which fails
  // one value and not the whole record.
  LocalTableDataSet dest({{u"ID", aftInteger}, {u"N", aftInteger}});
  source.Open();
  dest.Open();
  AddRow(source, {{u"ID", u"1"}, {u"N", u"12"}});
  AddRow(source, {{u"ID", u"2"}, {u"N", u"twelve"}});

  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopImport, true, nullptr, log);

  const std::u16string head = u"Error copying table. Record #2, field 'N' was copied with Null value due to error: ";
  EXPECT_EQ(log.substr(0, head.size()), head) << platform::Utf16ToUtf8(log);
  // Unlike a refused record, the second one is in the destination, with NULL in place of the value
  // that did not convert.
  EXPECT_EQ(Column(dest, u"N"), (Texts{u"12", u"<null>"}));
}

TEST(CopyRecordsTest, AnEmptySourceLogsNothingReportsTheEndsAndLeavesTheCounterGenerating) {
  LocalTableDataSet source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftAutoInc}, {u"NAME", aftString, 20}});
  source.Open();
  dest.Open();
  std::vector<double> reports;
  dest.OnProgress = [&](platform::TComponent* sender, double p, TDVETableOperation op, bool&) {
    EXPECT_EQ(sender, &dest);
    EXPECT_EQ(op, tbopImport);
    reports.push_back(p);
  };
  std::u16string log;
  CopyDataSetRecords(source, dest, false, tbopImport, true, nullptr, log);
  EXPECT_EQ(log, u"");
  // The opening and closing reports come even without a single record.
  EXPECT_EQ(reports, (std::vector<double>{0, 100}));
  AddRow(dest, {{u"NAME", u"x"}});
  // With no values copied there is no highest one to continue from, so the counter starts at 1 as
  // in a new table.
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"1"}));
}

TEST(CopyRecordsTest, AnAbortAtTheFirstReportCopiesNothing) {
  LocalTableDataSet source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftInteger}});
  source.Open();
  dest.Open();
  AddRow(source, {{u"ID", u"1"}});
  int calls = 0;
  // For an export the source raises the event, so the handler goes there, whereas the import tests
  // put it on the destination.
  source.OnProgress = [&](platform::TComponent*, double, TDVETableOperation, bool& abort) {
    ++calls;
    abort = true;
  };
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopExport, true, nullptr, log);
  // Here the text stands alone. An abort after copying has begun puts a line break before it, as
  // the next test expects.
  EXPECT_EQ(log, u"Operation aborted");
  // After the abort there is no closing report either.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dest.RecordCount(), 0);
}

TEST(CopyRecordsTest, AnAbortDuringTheCopyStopsItAndIsLogged) {
  LocalTableDataSet source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftInteger}});
  source.Open();
  dest.Open();
  for (const char16_t* id : {u"1", u"2", u"3", u"4"}) AddRow(source, {{u"ID", id}});
  // Lets the opening 0 pass and aborts at the first report above it.
  source.OnProgress = [&](platform::TComponent*, double p, TDVETableOperation, bool& abort) { abort = p > 0; };
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopExport, true, nullptr, log);
  EXPECT_EQ(log, u"\r\nOperation aborted");
  // With four records the first report above 0 is 50, for the second record, and it comes before
  // that record is copied. Only the first one is in the destination.
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"1"}));
}

// The progress a copy of three records reports, whatever the source says its
// count is: never a division by an unknown count, never above the whole.
TEST(CopyRecordsTest, ProgressFollowsTheCountTheSourceGivesWithinZeroAndHundred) {
  struct Case {
    std::optional<int32_t> count;
    std::vector<double> reports;
  };
  // The real count gives 2/3 and 3/3 for the second and third record. A count of zero or below
  // leaves only the two ends. With a count of 1 the second record would be 200 percent; it is held
  // at 100, and the third adds no report of its own.
  const Case cases[] = {
      {std::nullopt, {0, 200.0 / 3, 100, 100}},
      {0, {0, 100}},
      {-1, {0, 100}},
      {1, {0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count ? std::to_string(*c.count) : "real count");
    CountedSource source({{u"ID", aftInteger}});
    LocalTableDataSet dest({{u"ID", aftInteger}});
    source.Open();
    dest.Open();
    for (const char16_t* id : {u"1", u"2", u"3"}) AddRow(source, {{u"ID", id}});
    // Set after the rows are in, so filling the source works with the true count.
    source.Count = c.count;
    std::vector<double> reports;
    source.OnProgress = [&](platform::TComponent*, double p, TDVETableOperation, bool&) { reports.push_back(p); };
    std::u16string log;
    CopyDataSetRecords(source, dest, true, tbopRestructure, true, nullptr, log);
    EXPECT_EQ(log, u"");
    EXPECT_EQ(Column(dest, u"ID"), (Texts{u"1", u"2", u"3"}));
    // Stops this test on a different length, so the loop below cannot read past the end of either
    // list.
    ASSERT_EQ(reports.size(), c.reports.size());
    // Compared with a tolerance because 200/3 has no exact binary form.
    for (size_t i = 0; i < reports.size(); ++i) EXPECT_DOUBLE_EQ(reports[i], c.reports[i]) << i;
  }
}

TEST(CopyRecordsTest, ASourceThatCannotGoToItsFirstRecordCopiesNothingAndSaysSo) {
  FailingFirstSource source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftInteger}});
  source.Open();
  dest.Open();
  AddRow(source, {{u"ID", u"1"}});
  // Only now, since opening and filling the source also have to work.
  source.FailFirst = true;
  std::vector<double> reports;
  source.OnProgress = [&](platform::TComponent*, double p, TDVETableOperation, bool&) { reports.push_back(p); };
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopExport, true, nullptr, log);
  EXPECT_EQ(log, u"Cannot retrieve first record");
  // The closing 100 is reported even though nothing was copied; the log, not the progress, tells
  // of the failure.
  EXPECT_EQ(reports, (std::vector<double>{0, 100}));
  EXPECT_EQ(dest.RecordCount(), 0);
}

TEST(CopyRecordsTest, ASourceRecordThatCannotBeReadEndsTheCopyWithItsNumber) {
  FailingSecondRecordSource source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftInteger}});
  source.Open();
  dest.Open();
  for (const char16_t* id : {u"1", u"2", u"3"}) AddRow(source, {{u"ID", id}});
  source.Armed = true;
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopExport, true, nullptr, log);
  // The log gives both the number of the record that failed, 2, and how many were copied before
  // it, 1. The copy ends here, so record 3 is not tried.
  EXPECT_EQ(log, u"\r\nCannot retieve record #2, operation aborted. 1 records were successfully copied\r\n")
      << platform::Utf16ToUtf8(log);
  // The record copied before the failure stays in the destination.
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"1"}));
}

TEST(CopyRecordsTest, ByPositionTheFieldNamesNameTheDestinationFields) {
  LocalTableDataSet source({{u"P", aftInteger}, {u"Q", aftString, 20}, {u"R", aftInteger}});
  LocalTableDataSet dest({{u"A", aftString, 20}, {u"B", aftInteger}});
  source.Open();
  dest.Open();
  // Names pair with source fields in order: P goes to B and Q to A. R has no name left and is not
  // copied.
  AddRow(source, {{u"P", u"1"}, {u"Q", u"one"}, {u"R", u"7"}});
  TDVEWideStringList names;
  // The order is the reverse of the destination's own, so a copy that ignored the list would put
  // the number into the text field A.
  names.Add(u"B");
  names.Add(u"A");
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopCopy, false, &names, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Column(dest, u"A"), (Texts{u"one"}));
  EXPECT_EQ(Column(dest, u"B"), (Texts{u"1"}));

  // Without names a source field goes to the destination field at its
  // position; one beyond the destination's fields is left out.
  LocalTableDataSet plain({{u"X", aftInteger}, {u"Y", aftString, 20}});
  plain.Open();
  // No list is given now, so X takes P and Y takes Q. R, the third field, has no counterpart among
  // two.
  CopyDataSetRecords(source, plain, true, tbopCopy, false, nullptr, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Column(plain, u"X"), (Texts{u"1"}));
  EXPECT_EQ(Column(plain, u"Y"), (Texts{u"one"}));
}

TEST(CopyRecordsTest, MemoAndLargeIntegerValuesTravelWithTheirRecords) {
  // Qualified, because the helper function Column in this file hides the type of the same name.
  const std::vector<dve::testing::Column> columns{{u"ID", aftLargeint}, {u"NOTE", aftMemo}};
  LocalTableDataSet source(columns);
  LocalTableDataSet dest(columns);
  source.Open();
  dest.Open();
  // This is 2 to the power 53 plus 1, the first whole number a double cannot hold. Passing through
  // a floating-point value would turn it into 9007199254740992.
  AddRow(source, {{u"ID", u"9007199254740993"}, {u"NOTE", u"first note"}});
  AddRow(source, {{u"ID", u"2"}, {u"NOTE", std::nullopt}});
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopCopy, true, nullptr, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Column(dest, u"ID"), (Texts{u"9007199254740993", u"2"}));
  EXPECT_EQ(Column(dest, u"NOTE"), (Texts{u"first note", u"<null>"}));
}

// Text travels as its text form would carry it: a NULL (an empty text is
// one) stays NULL, a longer text is cut to the destination's width, bytes
// above 0x7F keep their characters, a fixed-width text keeps what it reads
// as, and a wide column converts as its own field does.
TEST(CopyRecordsTest, TextValuesKeepTheirCharactersEmptinessAndTheDestinationsWidth) {
  LocalTableDataSet source({{u"T", aftString, 12}, {u"F", aftChar, 6}, {u"W", aftWideString, 12}});
  LocalTableDataSet dest({{u"T", aftString, 5}, {u"F", aftString, 12}, {u"W", aftString, 4}});
  source.Open();
  dest.Open();
  // Eight characters, four of them from bytes above 0x7F. Cut to the destination's five, what
  // remains is the accented word and the space after it.
  const std::u16string accented = platform::AnsiToWide("caf\xe9 \x80\x9f\xff");
  // The empty T is read back as NULL, and "wide text" is cut to its first four characters.
  AddRow(source, {{u"T", u""}, {u"F", u"ab"}, {u"W", u"wide text"}});
  AddRow(source, {{u"T", std::nullopt}, {u"F", std::nullopt}, {u"W", std::nullopt}});
  AddRow(source, {{u"T", accented}, {u"F", u"abcdef"}, {u"W", u"\u00e9t\u00e9"}});
  // T fills its source column to the full twelve characters, and only five fit. The empty W ends
  // as NULL, like the empty T in the first row.
  AddRow(source, {{u"T", u"abcdefghijkl"}, {u"F", u"x"}, {u"W", u""}});
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopCopy, true, nullptr, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(Column(dest, u"T"), (Texts{u"<null>", u"<null>", accented.substr(0, 5), u"abcde"}));
  // Compared with what the source reads, not with literals, so the test makes no assumption about
  // how a fixed-width field shows its padding.
  EXPECT_EQ(Column(dest, u"F"), Column(source, u"F"));
  EXPECT_EQ(Column(dest, u"W"), (Texts{u"wide", u"<null>", u"\u00e9t\u00e9", u"<null>"}));
}

// A target that nothing watches takes each row's values straight from the
// source's record; one with a handler takes them through its field objects.
// Both end with the same values and NULLs, column by column, whatever the
// columns' order, for numbers at their ends and texts around every width.
TEST(CopyRecordsTest, ARowCopiedStraightIntoItsRecordHoldsWhatTheFieldsCopyWrites) {
  const std::vector<testing::Column> from = {{u"I", aftInteger}, {u"L", aftLargeint},  {u"S", aftSmallint},
                                             {u"D", aftDouble},  {u"B", aftBoolean},   {u"T", aftString, 12},
                                             {u"F", aftChar, 6}, {u"O", aftString, 3}, {u"N", aftString, 8}};
  // Other places and widths: cut, wider, one character, exactly as wide.
  const std::vector<testing::Column> into = {{u"N", aftString, 8},  {u"O", aftString, 1}, {u"T", aftString, 5},
                                             {u"F", aftString, 12}, {u"B", aftBoolean},   {u"D", aftDouble},
                                             {u"S", aftSmallint},   {u"L", aftLargeint},  {u"I", aftInteger}};
  // One source feeds both targets, so any difference between them comes from the way the row was
  // copied.
  LocalTableDataSet source(from);
  LocalTableDataSet straight(into);
  LocalTableDataSet watched(into);
  source.Open();
  straight.Open();
  watched.Open();
  int32_t posts = 0;
  // The handler's presence is what sends this target through its field objects. Its count of five
  // posts shows that each source row took that route.
  watched.BeforePost = [&](platform::TDataSet*) { ++posts; };
  // Three characters from bytes above 0x7F, for checking that neither route changes them.
  const std::u16string high = platform::AnsiToWide("\xe9\x80\xff");
  // Numbers at their limits, with texts for each width: T is cut from twelve to five, O from three
  // to one, and N fills its eight exactly.
  AddRow(source, {{u"I", u"1"},
                  {u"L", u"9223372036854775807"},
                  {u"S", u"-32768"},
                  {u"D", u"1e300"},
                  {u"B", u"True"},
                  {u"T", u"abcdefghijkl"},
                  {u"F", u"abcdef"},
                  {u"O", u"xyz"},
                  {u"N", u"12345678"}});
  AddRow(source, {{u"I", std::nullopt},
                  {u"L", std::nullopt},
                  {u"S", std::nullopt},
                  {u"D", std::nullopt},
                  {u"B", std::nullopt},
                  {u"T", std::nullopt},
                  {u"F", std::nullopt},
                  {u"O", std::nullopt},
                  {u"N", std::nullopt}});
  // Negative numbers, zero and false next to empty texts: the numbers must stay values while the
  // texts become NULL.
  AddRow(source, {{u"I", u"-2147483647"},
                  {u"L", u"-1"},
                  {u"S", u"0"},
                  {u"D", u"-0.25"},
                  {u"B", u"False"},
                  {u"T", u""},
                  {u"F", u"a"},
                  {u"O", u""},
                  {u"N", u""}});
  // L, S, D and B are not given, so this row mixes NULLs with values. The five characters of T
  // just fit the destination.
  AddRow(source, {{u"I", u"0"}, {u"T", u"abcde"}, {u"F", high}, {u"O", u"q"}, {u"N", u"1234567"}});
  AddRow(source, {{u"T", u"abcdef"}, {u"F", u"ab cd"}, {u"O", u"pq"}, {u"N", high}});
  std::u16string log;
  CopyDataSetRecords(source, straight, true, tbopCopy, true, nullptr, log);
  EXPECT_EQ(log, u"");
  CopyDataSetRecords(source, watched, true, tbopCopy, true, nullptr, log);
  EXPECT_EQ(log, u"");
  EXPECT_EQ(posts, 5);
  for (const testing::Column& c : into)
    EXPECT_EQ(Column(straight, c.name), Column(watched, c.name)) << "column " << platform::Utf16ToUtf8(c.name);
  // Comparing the two targets would not notice an error both share, so three text columns are also
  // checked against literal values.
  EXPECT_EQ(Column(straight, u"T"), (Texts{u"abcde", u"<null>", u"<null>", u"abcde", u"abcde"}));
  // Cut to a single character: "xyz" gives x and "pq" gives p, while "q" fits as it is.
  EXPECT_EQ(Column(straight, u"O"), (Texts{u"x", u"<null>", u"<null>", u"q", u"p"}));
  EXPECT_EQ(Column(straight, u"N"), (Texts{u"12345678", u"<null>", u"<null>", u"1234567", high}));
}

TEST(CopyRecordsTest, TheSourceStaysOnItsRecord) {
  LocalTableDataSet source({{u"ID", aftInteger}});
  LocalTableDataSet dest({{u"ID", aftInteger}});
  source.Open();
  dest.Open();
  for (const char16_t* id : {u"1", u"2", u"3"}) AddRow(source, {{u"ID", id}});
  // Put on the second record, neither the first nor the last, so a source left at either end after
  // the copy would be noticed.
  source.First();
  source.Next();
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopCopy, true, nullptr, log);
  // The copy reads the source from its first record to its end and then returns it to where it
  // stood.
  EXPECT_EQ(source.FieldByName(u"ID")->AsString(), u"2");
}

// Each autoincrement field has its own counter: one that received no value
// keeps its counter, one with a negative increment gets the lowest value.
TEST(CopyRecordsTest, EveryAutoincrementCounterStaysClearOfItsCopiedValues) {
  // Z counts down by 1 from 100, so its first generated value is 99. X and Y count up from 1.
  LocalTableDataSet dest(
      {{u"X", aftAutoInc}, {u"Y", aftAutoInc}, {u"Z", aftAutoInc, 0, false, -1, 100}, {u"NAME", aftString, 20}});
  dest.Open();
  // Two generated rows first, so that each counter has already moved before the copy: X and Y to
  // 2, Z to 98.
  AddRow(dest, {{u"NAME", u"old1"}});
  AddRow(dest, {{u"NAME", u"old2"}});
  ASSERT_EQ(Column(dest, u"Y"), (Texts{u"1", u"2"}));
  ASSERT_EQ(Column(dest, u"Z"), (Texts{u"99", u"98"}));

  // X and Z come from the source; Y receives nothing.
  LocalTableDataSet source({{u"X", aftInteger}, {u"Z", aftInteger}, {u"NAME", aftString, 20}});
  source.Open();
  AddRow(source, {{u"X", u"10"}, {u"Z", u"50"}, {u"NAME", u"a"}});
  // The extreme values sit in the middle row, 12 for X and 40 for Z, so neither the first nor the
  // last record gives the right counter.
  AddRow(source, {{u"X", u"12"}, {u"Z", u"40"}, {u"NAME", u"b"}});
  AddRow(source, {{u"X", u"11"}, {u"Z", u"45"}, {u"NAME", u"c"}});
  std::u16string log;
  CopyDataSetRecords(source, dest, true, tbopRepair, true, nullptr, log);
  ASSERT_EQ(log, u"");

  AddRow(dest, {{u"NAME", u"new"}});
  dest.Last();
  // X goes on after its highest copied value, 12.
  EXPECT_EQ(dest.FieldByName(u"X")->AsString(), u"13");
  // Y received nothing from the source, so it follows its own last value, 2, as if the copy had
  // not happened.
  EXPECT_EQ(dest.FieldByName(u"Y")->AsString(), u"3");
  // Counting down, the next value has to lie below the lowest copied one, 40. Going by the
  // highest, 50, would give 49 and run into the copied 45 and 40 later.
  EXPECT_EQ(dest.FieldByName(u"Z")->AsString(), u"39");
}

}  // namespace
}  // namespace dve
