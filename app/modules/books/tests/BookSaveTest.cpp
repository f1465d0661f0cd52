// The book records' writes on a copy of the master: reference numbers,
// look-up rows found by exact text or made per mode, the new record's and
// the modification's rows, labels and covers, the lending, the delete, and
// a failing save that leaves nothing behind.
#include "app/modules/books/BookEntrySave.h"
#include "app/modules/books/BookFormRules.h"
#include "app/modules/books/tests/BookRecordsTesting.h"
#include "app/shell/hv1040.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Files.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// Saves, lends and deletes records in the fixture's database and then reads the outcome back, by
// SQL or through ReadBookRecord. BookSaveNew hands out a reference from a counter table and
// returns it; the same reference names the record's label and its cover picture, which is why
// literals such as L-00000001 recur. Look-up texts like author or borrower live in tables of their
// own that a save searches and extends. Covers are kept in the window's container, so the tests
// ask the container for them and check the disk separately.
struct BookSave : BookRecordsFixture {
  // The column name is pasted into the SQL, so pass a plain column of hv_book_hist. The value
  // comes back as text, a flag as True or False.
  std::u16string Field(int32_t id, const std::u16string& field) {
    return One(u"select " + field + u" from hv_book_hist where hv_book_hist_id = " + platform::IntToStr(id));
  }
  bool InContainer(const std::u16string& path) { return window->cfs_file_exist(path); }
  std::u16string Cover(const std::u16string& mode, const std::u16string& reference) {
    return RecordPicturePath(window->vgs_dir_images, mode, reference);
  }
};

// A counter belongs to one letter and one mode. The letter is the author's first, upper-cased; a
// name that does not begin with A to Z is filed under Z, so the accented name, 1984, the dash and
// the empty author share one count from 1 to 4.
TEST_F(BookSave, ReferencesPerLetterAndMode) {
  dve::TDVETable& counters = *dm->tbhv_book_reference;
  Exec(u"delete from hv_book_reference");
  // The delete went around the table object, which has to read its rows again before it is used to
  // count.
  counters.Refresh();
  const struct {
    const char16_t *Author, *Mode, *Reference;
  } cases[] = {
      {u"tolkien", u"book", u"T-00000001"},    {u"Twain", u"book", u"T-00000002"}, {u"Tarr", u"disc", u"T-00000001"},
      {u"\u00c9mile", u"book", u"Z-00000001"}, {u"1984", u"book", u"Z-00000002"},  {u"-", u"book", u"Z-00000003"},
      {u"", u"book", u"Z-00000004"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(proc_CalcReference(counters, c.Author, c.Mode), c.Reference) << platform::Utf16ToUtf8(c.Author);
  // The row stores the next number to hand out: after two T books it holds 3. The disc's T did not
  // move it.
  EXPECT_EQ(One(u"select hv_book_reference_numb from hv_book_reference where hv_book_reference_char = 'T' and "
                u"hv_book_reference_disc = 'book'"),
            u"3");
  Exec(
      u"update hv_book_reference set hv_book_reference_numb = 99999999 where hv_book_reference_char = 'T' and "
      u"hv_book_reference_disc = 'book'");
  counters.Refresh();
  // With 99999999 stored the count starts over at 0 and goes on with 1, so the number keeps its
  // eight digits.
  EXPECT_EQ(proc_CalcReference(counters, u"T", u"book"), u"T-00000000");
  EXPECT_EQ(proc_CalcReference(counters, u"T", u"book"), u"T-00000001");
}

TEST_F(BookSave, AnEmptyRecordLinksEveryLookUpToItsDashRow) {
  // No author means letter Z.
  const std::u16string ref = BookSaveNew(*window, {.Mode = u"book", .Saved = BookToday()}, {});
  EXPECT_EQ(ref, u"Z-00000001");
  // BookSaveNew returns the reference, not the id, so the id is looked up by it.
  const int32_t id = platform::StrToInt(
      One(u"select hv_book_hist_id from hv_book_hist where hv_book_hist_reference = '" + ref + u"'"));
  for (const char16_t* f :
       {u"hv_book_hist_title", u"hv_book_hist_isbn", u"hv_book_hist_serie_number", u"hv_book_hist_pages",
        u"hv_book_hist_publish_year", u"hv_book_hist_info", u"hv_book_hist_discfile", u"hv_book_hist_lend_towhom"})
    EXPECT_EQ(Field(id, f), u"-") << platform::Utf16ToUtf8(f);
  const std::optional<TBookRecord> r = ReadBookRecord(id);
  // Stops the test here if the record is missing, because the lines below dereference the
  // optional.
  ASSERT_TRUE(r);
  for (const std::u16string* v : {&r->Author, &r->Publisher, &r->BookForm, &r->Whereis, &r->Content, &r->Issn,
                                  &r->Series, &r->Owner, &r->MyLanguage, &r->MyCountry, &r->MyLendDesc})
    EXPECT_EQ(*v, u"-");
  // 1 means that the book is not lent; LendingAndReturning shows 0 for a lent one.
  EXPECT_EQ(r->MyLend, 1);
  EXPECT_EQ(r->GoogleRef, u"NoRef");
  EXPECT_EQ(Field(id, u"hv_book_hist_inputtype"), u"Manual");
}

TEST_F(BookSave, AuthorsByExactTextAndTheirCountry) {
  const int64_t authors = Count(u"hv_book_author");
  // The blanks around the name are trimmed before the search, so the existing row is found and
  // none is added.
  AddRecord(u"book", u"Second", u" Lind, Vera ");
  EXPECT_EQ(Count(u"hv_book_author"), authors);
  AddRecord(u"book", u"Third", u"lind, vera");
  // The comparison is case-sensitive, so the lower-case spelling makes a second author.
  EXPECT_EQ(Count(u"hv_book_author"), authors + 1);
  EXPECT_EQ(AuthorCountry(u"Lind, Vera"), u"Norway");
  EXPECT_EQ(AuthorCountry(u"  Lind, Vera"), u"Norway");
  EXPECT_EQ(AuthorCountry(u"Nobody"), u"");
  // Another country saved for her moves every record of hers.
  BookSaveNew(*window, {.Mode = u"book", .Title = u"Fourth", .Country = u"Chile", .Author = u"Lind, Vera"}, {});
  // Blue Harbour itself was not saved here; its country changed along with the author's.
  EXPECT_EQ(ReadBookRecord(BlueHarbour)->MyCountry, u"Chile");
  EXPECT_EQ(AuthorCountry(u"Lind, Vera"), u"Chile");
  // The same name in another mode is its own row.
  AddRecord(u"disc", u"Disc of hers", u"Lind, Vera");
  // One row for the books and one for the discs.
  EXPECT_EQ(One(u"select count(*) from hv_book_author where hv_book_author_desc = 'Lind, Vera'"), u"2");
}

TEST_F(BookSave, EachSaveLeavesOneWaitingLabel) {
  const std::u16string ref = ReadBookRecord(BlueHarbour)->Reference;
  EXPECT_EQ(ref, u"L-00000001");
  // A label that was already printed, to_print false, which the saves below must leave alone.
  Exec(u"insert into hv_book_label (hv_book_label_reference, hv_book_label_disc, hv_book_label_to_print) values ('" +
       ref + u"', 'book', false)");
  TBookEntry e{.Mode = u"book", .Title = u"Blue Harbour", .Author = u"Lind, Vera", .Saved = BookToday()};
  BookSaveChanges(*window, e, {.Id = BlueHarbour, .Reference = ref}, {.Present = true});
  // The second save has to replace the waiting label of the first; otherwise two would be printed
  // for one book.
  BookSaveChanges(*window, e, {.Id = BlueHarbour, .Reference = ref}, {.Present = true});
  const std::u16string where = u" from hv_book_label where hv_book_label_reference = '" + ref + u"'";
  EXPECT_EQ(One(u"select count(*)" + where + u" and hv_book_label_to_print = true"), u"1");
  EXPECT_EQ(One(u"select hv_book_label_status" + where + u" and hv_book_label_to_print = true"), u"Mod");
  // The printed label is still there, so the replacing is limited to labels with to_print true.
  EXPECT_EQ(One(u"select count(*)" + where + u" and hv_book_label_to_print = false"), u"1");
  // The disc of the same reference keeps its own label.
  EXPECT_EQ(One(u"select count(*) from hv_book_label where hv_book_label_disc = 'disc'"), u"1");
}

TEST_F(BookSave, FilesAreKeptAsChosenAndPaperBooksStoreNone) {
  TBookEntry e{.Mode = u"book", .Title = u"Paper", .DiscFile = u"/x/y.epub", .Saved = BookToday()};
  BookSaveNew(*window, e, {});
  // Electronic was not set, so the book counts as paper and its file path is replaced by the dash.
  EXPECT_EQ(Field(IdOf(u"Paper"), u"hv_book_hist_discfile"), u"-");
  TBookEntry d{.Mode = u"disc", .Title = u"Track", .DiscFile = u"/Music/Track & Field.MP3", .Saved = BookToday()};
  BookSaveNew(*window, d, {});
  // A disc keeps its path unchanged, with the capitals and a single &, since the file is later
  // opened by it.
  EXPECT_EQ(Field(IdOf(u"Track"), u"hv_book_hist_discfile"), u"/Music/Track & Field.MP3");
  EXPECT_EQ(ReadBookRecord(RainNotes)->Electronic, true);
}

TEST_F(BookSave, TheCoverGoesIntoTheContainerUnderItsLowerCasedName) {
  const std::u16string path = Cover(u"book", u"L-00000001");
  // The last 20 characters are the slash, the mode with an underscore (5), the reference in lower
  // case (10) and .jpg (4).
  EXPECT_EQ(path.substr(path.size() - 20), u"/book_l-00000001.jpg");
  EXPECT_NE(path.find(window->vgs_dir_images), std::u16string::npos);
  EXPECT_TRUE(InContainer(path));
  EXPECT_EQ(Field(BlueHarbour, u"hv_book_hist_image_yn"), u"True");
  // Saved without change, the cover stays; removed, it goes with the flag.
  TBookEntry e{.Mode = u"book", .Title = u"Blue Harbour", .Author = u"Lind, Vera", .Saved = BookToday()};
  // Present without Rewrite means that a cover exists and was not touched, so no picture data
  // needs to be given.
  BookSaveChanges(*window, e, {.Id = BlueHarbour, .Reference = u"L-00000001"}, {.Present = true});
  EXPECT_TRUE(InContainer(path));
  // Present false removes the picture and clears the flag in the same save, so the two do not
  // drift apart.
  BookSaveChanges(*window, e, {.Id = BlueHarbour, .Reference = u"L-00000001"}, {.Present = false});
  EXPECT_FALSE(InContainer(path));
  EXPECT_EQ(Field(BlueHarbour, u"hv_book_hist_image_yn"), u"False");
  // With Rewrite set the save takes the new picture from the Jpeg function.
  BookSaveChanges(*window, e, {.Id = BlueHarbour, .Reference = u"L-00000001"},
                  {.Present = true, .Rewrite = true, .Jpeg = [] { return BookJpeg(80, 120); }});
  EXPECT_TRUE(InContainer(path));
  // The container path is not a file on disk; a cover found there would have been written outside
  // the container.
  EXPECT_FALSE(platform::FileExists(platform::Utf16ToUtf8(path)));
}

TEST_F(BookSave, ALentBookMadeAnEbookIsReturned) {
  TBookEntry e{.Mode = u"book", .Title = u"Quiet Rivers", .BookForm = u"E-book", .Author = u"Ortiz, Ana"};
  e.Electronic = true;
  e.Saved = BookToday();
  // WasLent with ShowsLent false is what ends the loan: the record was lent when opened, and the
  // form no longer shows a loan for an e-book.
  BookSaveChanges(*window, e, {.Id = QuietRivers, .Reference = u"O-00000001", .WasLent = true, .ShowsLent = false}, {});
  const std::optional<TBookRecord> r = ReadBookRecord(QuietRivers);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->MyLend, 1);
  // Here the borrower becomes the dash, both on the record and as the linked row, unlike an
  // ordinary return, which leaves an empty name and keeps the row.
  EXPECT_EQ(r->MyLendWhom, u"-");
  EXPECT_EQ(r->MyLendDesc, u"-");
  EXPECT_EQ(r->MyLendFrom, EncodeDate(2016, 1, 5));
  EXPECT_EQ(r->MyLendTo, EncodeDate(2016, 1, 5));
}

TEST_F(BookSave, AFailingSaveLeavesNothingBehind) {
  // The row counts reveal look-up rows, labels or records left over, and the sum of the reference
  // numbers reveals a counter that moved on without a record.
  const std::vector<std::u16string> before = Rows(
      u"select (select count(*) from hv_book_hist), (select count(*) from hv_book_publisher), (select count(*) from "
      u"hv_book_whereis), (select count(*) from hv_book_bookform), (select count(*) from hv_book_content), (select "
      u"count(*) from hv_book_label), (select count(*) from hv_syst_owner), (select sum(hv_book_reference_numb) from "
      u"hv_book_reference) from hv_syst_master");
  // A look-up text without a row gets one during the save, so these new names give the rollback
  // something to undo in several tables.
  TBookEntry e{.Mode = u"book",
               .Title = u"Lost",
               .Publisher = u"New P",
               .Whereis = u"New W",
               .BookForm = u"New F",
               .Content = u"New C",
               .Author = u"Lind, Vera",
               .Owner = u"New O"};
  // The callback receives the number of the step the save has reached. Throwing from it breaks the
  // save off at that point, and the exception must also reach the caller.
  for (int32_t failing : {4, 12, 13, 14}) {
    SCOPED_TRACE(failing);
    EXPECT_THROW(BookSaveNew(*window, e, {.Present = true, .Jpeg = [] { return BookJpeg(10, 10); }},
                             [failing](int32_t step) {
                               if (step == failing) throw platform::Exception(u"failed on purpose");
                             }),
                 platform::Exception);
    EXPECT_EQ(Rows(u"select (select count(*) from hv_book_hist), (select count(*) from hv_book_publisher), (select "
                   u"count(*) from hv_book_whereis), (select count(*) from hv_book_bookform), (select count(*) from "
                   u"hv_book_content), (select count(*) from hv_book_label), (select count(*) from hv_syst_owner), "
                   u"(select sum(hv_book_reference_numb) from hv_book_reference) from hv_syst_master"),
              before);
    // L-00000002 is the next free reference for an author with L. The picture lies outside the
    // tables that the counts above cover, so it is checked on its own.
    EXPECT_FALSE(InContainer(Cover(u"book", u"L-00000002")));
  }
  // The tables still work after the rollback.
  EXPECT_EQ(BookSaveNew(*window, e, {}), u"L-00000002");
}

TEST_F(BookSave, LendingAndReturning) {
  const std::u16string lends = u"select count(*) from hv_book_lend where hv_book_lend_disc = 'book'";
  const int64_t known = platform::StrToInt64(One(lends));
  // NewRows tells whether the borrower needs a new row: " Ben " is trimmed and found, ben differs
  // in case and is added, and empty text uses the dash row.
  const struct {
    const char16_t* Typed;
    const char16_t* Stored;
    int64_t NewRows;
  } cases[] = {{u" Ben ", u"Ben", 0}, {u"ben", u"ben", 1}, {u"", u"-", 0}, {u"Cleo", u"Cleo", 1}};
  // Rows stay from one case to the next, so the additions are summed: the count goes known,
  // known+1, known+1, known+2.
  int64_t added = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.Typed));
    BookSaveLend({.Id = BlueHarbour,
                  .Mode = u"book",
                  .Lent = true,
                  .Borrower = c.Typed,
                  .From = BookToday(),
                  .To = EncodeDate(2016, 2, 5)});
    added += c.NewRows;
    EXPECT_EQ(platform::StrToInt64(One(lends)), known + added);
    const std::optional<TBookRecord> r = ReadBookRecord(BlueHarbour);
    EXPECT_EQ(r->MyLend, 0);
    EXPECT_EQ(r->MyLendWhom, c.Stored);
    // The name is held twice, on the record and in the linked look-up row, and both have to agree
    // while the book is lent.
    EXPECT_EQ(r->MyLendDesc, c.Stored);
  }
  // "Ben" in another mode is a row of its own.
  BookSaveLend({.Id = NightTrain,
                .Mode = u"disc",
                .Lent = true,
                .Borrower = u"Ben",
                .From = BookToday(),
                .To = EncodeDate(2016, 2, 5)});
  EXPECT_EQ(One(u"select count(*) from hv_book_lend where hv_book_lend_desc = 'Ben'"), u"2");
  // A return keeps the borrower's row and empties the name.
  BookSaveLend(
      {.Id = QuietRivers, .Mode = u"book", .Lent = false, .Borrower = u"Ben", .From = BookToday(), .To = BookToday()});
  // After the return Whom is empty but Desc still reads Ben, so code that asks whether a book is
  // lent should go by MyLend and not by the linked row.
  const std::optional<TBookRecord> r = ReadBookRecord(QuietRivers);
  EXPECT_EQ(r->MyLend, 1);
  EXPECT_EQ(r->MyLendWhom, u"");
  EXPECT_EQ(r->MyLendDesc, u"Ben");
  EXPECT_EQ(r->MyLendFrom, EncodeDate(2016, 1, 5));
  EXPECT_EQ(r->MyLendTo, EncodeDate(2016, 1, 5));
}

TEST_F(BookSave, ADeleteTakesTheRowThenItsCoverAndKeepsLabelsAndRating) {
  // A rating is found by the pair of mode and record id; the same id asked for as a disc has no
  // stars.
  Exec(u"insert into hv_syst_like (hv_syst_like_link, hv_syst_like_link_id, hv_syst_like_stars) values ('book', " +
       platform::IntToStr(BlueHarbour) + u", 4)");
  EXPECT_EQ(RecordStars(u"book", BlueHarbour), 4);
  EXPECT_EQ(RecordStars(u"disc", BlueHarbour), 0);
  const std::u16string path = Cover(u"book", u"L-00000001");
  // Drops the four characters of .jpg and adds _org.jpg, the name of the second picture file that
  // the delete must also take.
  const std::string org = platform::Utf16ToUtf8(path.substr(0, path.size() - 4) + u"_org.jpg");
  // Plain files are put on disk under the cover's names, next to the copy in the container, so
  // that the delete is seen to clear both places.
  ASSERT_TRUE(platform::WriteFileAtomically(platform::Utf16ToUtf8(path), "x", 0600));
  ASSERT_TRUE(platform::WriteFileAtomically(org, "x", 0600));
  BookDelete(*window, BlueHarbour, path);
  EXPECT_FALSE(ReadBookRecord(BlueHarbour));
  EXPECT_FALSE(InContainer(path));
  EXPECT_FALSE(platform::FileExists(platform::Utf16ToUtf8(path)));
  EXPECT_FALSE(platform::FileExists(org));
  EXPECT_EQ(One(u"select count(*) from hv_book_label where hv_book_label_reference = 'L-00000001' and "
                u"hv_book_label_disc = 'book'"),
            u"1");
  // The rating outlives its record, so RecordStars can return a value for an id that no longer
  // exists.
  EXPECT_EQ(RecordStars(u"book", BlueHarbour), 4);
  // A record already gone deletes nothing and fails nothing.
  EXPECT_NO_THROW(BookDelete(*window, BlueHarbour, path));
}

}  // namespace
}  // namespace dovra::testing
