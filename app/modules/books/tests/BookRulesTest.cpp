// The book forms' window-free rules: the reply decoding, the ISBN check
// and field colours, the three services' readers and the fill, the preview
// address, media files with their playing time, and the loan's dates.
#include <gtest/gtest.h>

#include "app/modules/books/BookFormRules.h"
#include "app/modules/books/BookIsbn.h"
#include "app/modules/books/SpecialHtml.h"
#include "app/system/DateEditor.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

// Runs small tables of inputs through free functions that take text, numbers or dates and return
// text, flags or plain structs. The parts follow a look-up: a typed ISBN is checked and coloured,
// three readers turn service replies into TIsbnResult, FillFromResults merges those by their
// position in the array, and the identifier it passes on decides which preview address is built.
// Media file names, playing time and loan dates are tested on their own. The cases share no state,
// so their order is free. U8 turns UTF-16 into UTF-8 so that a failure message can name the input.
std::string U8(const std::u16string& s) {
  return platform::Utf16ToUtf8(s);
}

// The replacements run one after another over the whole text, so what one makes a later one can
// still change: &amp;#233; first becomes &#233; and then é. Moving a replacement changes results,
// which the last rows pin down. Hexadecimal and zero-padded codes stay as typed, and so do the
// named entities lt, gt and quot.
TEST(SpecialHtml, DecodesOnlyWhatItsRowsName) {
  const struct {
    const char16_t *In, *Out;
  } cases[] = {
      {u"e&#769;t&#769;", u"\u00e9t&#769;"},  // after another letter the mark stays
      {u"E&#769;", u"\u00c9"},
      {u"y&#769;", u"y"},
      {u"o&#771;", u"\u00f5"},
      {u"e&#771;", u"e"},
      {u"y&#776;", u"\u00ff"},
      {u"A&#778;", u"\u00c5"},
      {u"one\r\ntwo", u"onetwo"},
      {u"a\tb", u"a b"},
      {u"&#65;&#66;&#67;", u"ABC"},
      {u"&#x41;&#065;", u"&#x41;&#065;"},
      {u"&AMP; &Amp;", u"& &"},
      {u"&lt;b&gt; &quot;", u"&lt;b&gt; &quot;"},
      {u"&#32;", u" "},
      {u"&#160;", u"\u00a0"},
      {u"&#255;", u"\u00ff"},
      {u"&#8364; &#127; &#31;", u"&#8364; &#127; &#31;"},
      {u"", u""},
      {u"&amp;#233;", u"\u00e9"},
      {u"&#38;#35;", u"&#35;"},  // the row of 35 ran before 38 made it
      {u"&#38;#65;", u"A"},      // 65 runs after 38
  };
  for (const auto& c : cases) EXPECT_EQ(SpecialHTML(c.In), c.Out) << U8(c.In);
}

// For ten characters the digits are weighted 10 down to 1 and the sum must divide by 11:
// 0306406152 gives 27+42+24+24+3+10+2 = 132 = 12 x 11. An X at the end counts 10, in either case.
// For thirteen the weights alternate 1 and 3 and the sum must divide by 10: 9780306406157 gives
// 100. The row abcdefghi0 shows that letters alone do not make a text fail.
TEST(Isbn, CheckDigits) {
  const struct {
    const char16_t* Text;
    bool Valid;
  } cases[] = {
      {u"0306406152", true},
      {u"0306406153", false},
      {u"080442957X", true},
      {u"080442957x", true},
      {u"9780306406157", true},
      {u"9780306406158", false},
      {u"0-306-40615-2", false},
      {u"abcdefghi0", true},
      {u"030640615", false},
      {u"03064061520", false},
      {u"", false},
      {u"5", false},
      {u"978030640615X", false},  // x counts 0 in an ISBN-13
  };
  // The length is passed apart from the text and picks the ISBN kind. Dashes count as characters,
  // so 0-306-40615-2 arrives with length 13 and fails although its ten digits are right.
  for (const auto& c : cases)
    EXPECT_EQ(CheckISBN(static_cast<int32_t>(std::u16string(c.Text).size()), c.Text), c.Valid) << U8(c.Text);
  // A text shorter than the length asked reads its missing characters as 0.
  EXPECT_TRUE(CheckISBN(10, u"000000000"));
  // Twelve zeros would pass a divisibility test with their sum of 0, so the refusal here comes
  // from the length.
  EXPECT_FALSE(CheckISBN(12, u"000000000000"));
}

// Empty text and a lone dash are neutral: white field, no buttons. Other text is red until it is a
// valid ISBN, then green. A valid ISBN is enough for Preview, while LookUp also needs the Service
// flag, as the last two rows show. The returned Text is the trimmed one, so " - " is treated as
// "-".
TEST(Isbn, FieldColours) {
  const struct {
    const char16_t* Typed;
    bool Service;
    platform::vcl::TColor Background, Font;
    bool Preview, LookUp;
    const char16_t* Text;
  } cases[] = {
      {u"", true, kIsbnWhite, kIsbnBlack, false, false, u""},
      {u"-", true, kIsbnWhite, kIsbnBlack, false, false, u"-"},
      {u" - ", true, kIsbnWhite, kIsbnBlack, false, false, u"-"},
      {u"5", true, kIsbnRed, kIsbnWhite, false, false, u"5"},
      {u"03064061521", true, kIsbnRed, kIsbnWhite, false, false, u"03064061521"},
      {u"0306406153", true, kIsbnRed, kIsbnWhite, false, false, u"0306406153"},
      {u" 0306406152 ", true, kIsbnGreen, kIsbnWhite, true, true, u"0306406152"},
      {u"9780306406157", false, kIsbnGreen, kIsbnWhite, true, false, u"9780306406157"},
  };
  for (const auto& c : cases) {
    // The trace names the typed text in a failure of the five checks below, which would otherwise
    // not tell the rows apart.
    SCOPED_TRACE(U8(c.Typed));
    const TIsbnField f = IsbnFieldState(c.Typed, c.Service);
    EXPECT_EQ(f.Text, c.Text);
    EXPECT_EQ(f.Background, c.Background);
    EXPECT_EQ(f.Font, c.Font);
    EXPECT_EQ(f.Preview, c.Preview);
    EXPECT_EQ(f.LookUp, c.LookUp);
  }
}

// The feed holds values that must not be picked up: a title of the feed itself before the first
// entry, a sixth creator, a second description, an identifier with an ISBN: prefix and a second
// entry with its own title.
constexpr char16_t kFeed[] =
    u"<?xml version='1.0'?><feed><title>Search</title>\n<entry><id>x</id><title type='text'>Rain &amp; "
    u"Notes</title><gbs:embeddability value='x'/><gbs:viewability value='y'/>"
    u"<dc:creator>A One</dc:creator><dc:creator>B Two</dc:creator><dc:creator>C Three</dc:creator>"
    u"<dc:creator>D Four</dc:creator><dc:creator>E Five</dc:creator><dc:creator>F Six</dc:creator>"
    u"<dc:description>About rain</dc:description><dc:description>second</dc:description>"
    u"<dc:format>Paperback</dc:format><dc:format>352 PAGES</dc:format>"
    u"<dc:identifier>Ab12Cd</dc:identifier><dc:identifier>ISBN:0306406152</dc:identifier>"
    u"<dc:publisher>North</dc:publisher><dc:publisher>South</dc:publisher></entry><entry><title "
    u"type='text'>Other</title></entry></feed>";

TEST(IsbnReplies, TheBookSearchFeed) {
  const TIsbnResult r = ReadGoogleReply(kFeed);
  EXPECT_EQ(r.Title, u"Rain & Notes");
  // At most five creators are joined, so F Six is dropped.
  EXPECT_EQ(r.Author, u"A One, B Two, C Three, D Four, E Five");
  EXPECT_EQ(r.Info, u"About rain");
  EXPECT_EQ(r.BookForm, u"Paperback");
  // Both dc:format values are read: the one that speaks of pages gives its number to Pages,
  // whatever the case of the word, and the other becomes the book form.
  EXPECT_EQ(r.Pages, u"352");
  EXPECT_EQ(r.Identifier, u"Ab12Cd");
  // Publishers are joined like creators, while of the two descriptions the first is kept.
  EXPECT_EQ(r.Publisher, u"North, South");
  // Pages alone give no book form.
  const TIsbnResult pages = ReadGoogleReply(u"<feed><entry><dc:format>352 pages</dc:format></entry></feed>");
  EXPECT_EQ(pages.Pages, u"352");
  EXPECT_EQ(pages.BookForm, u"");
}

// The replies include an empty one, values whose closing tag never comes, an error page and an
// attribute without a value. A reader has to end normally on them and must not hand over the
// half-read text, since a non-empty value could end up in the user's form.
TEST(IsbnReplies, BrokenRepliesAddNothing) {
  const char16_t* replies[] = {
      u"",
      u"<feed><entry><title type='text'>Cut off",
      u"<feed><entry><dc:creator>Nobody",
      u"<html><body>502 Bad Gateway</body></html>",
      u"<title type=></title>",
  };
  for (const char16_t* reply : replies) {
    SCOPED_TRACE(U8(reply));
    const TIsbnResult r = ReadGoogleReply(reply);
    EXPECT_EQ(r.Author, u"");
    EXPECT_EQ(r.Title, u"");
    // These two readers are compared with a default result as a whole, so a stray value in any
    // compared field fails the test.
    EXPECT_EQ(ReadIsbnDbReply(reply), TIsbnResult{});
    EXPECT_EQ(ReadXIsbnReply(reply, u"0306406152", LanguageCodeRows()), TIsbnResult{});
  }
}

TEST(IsbnReplies, TheIsbnDatabaseLineByLine) {
  const TIsbnResult r = ReadIsbnDbReply(
      u"<ISBNdb><BookList>\r\n<BookData>\r\n<Title>First</Title>\n<Title>Quiet Rivers</Title>\n"
      u"<AuthorsText>Lind, Vera</AuthorsText>\n<PublisherText publisher_id=\"north\">North &amp; Co "
      u"</PublisherText>\n<Summary>A summary</Summary>\n</BookData></BookList></ISBNdb>");
  // A later Title line replaces an earlier one here, so First is lost.
  EXPECT_EQ(r.Title, u"Quiet Rivers");
  EXPECT_EQ(r.Author, u"Lind, Vera");
  // The opening tag carries an attribute, the entity is decoded and the blank before the closing
  // tag is trimmed.
  EXPECT_EQ(r.Publisher, u"North & Co");
  EXPECT_EQ(r.Info, u"A summary");
}

TEST(IsbnReplies, TheIsbnWebServiceAttributes) {
  const TIsbnResult r = ReadXIsbnReply(
      u"<?xml version=\"1.0\"?>\n<rsp stat=\"ok\">\n  <isbn form=\"BC\" year=\"2004\" lang=\"fre\" ed=\"2nd ed.\" "
      u"title=\"Quiet Rivers\" author=\"Vera Lind\" publisher=\"North\" city=\"Oslo\">0306406152</isbn>\n</rsp>",
      u"0306406152", LanguageCodeRows());
  EXPECT_EQ(r.Publisher, u"North");
  EXPECT_EQ(r.Author, u"Vera Lind");
  EXPECT_EQ(r.Title, u"Quiet Rivers");
  // The edition attribute ed has no field of its own and goes into Info.
  EXPECT_EQ(r.Info, u"2nd ed.");
  // The reply's lower-case fre finds the row FRE-French, and the part after the dash is the
  // result.
  EXPECT_EQ(r.Language, u"French");
  EXPECT_EQ(r.Year, u"2004");
  const TIsbnResult unknown =
      ReadXIsbnReply(u"<isbn lang=\"qqq\">0306406152</isbn>", u"0306406152", LanguageCodeRows());
  // A code without a row is passed on as it came, so the user still sees something.
  EXPECT_EQ(unknown.Language, u"qqq");
}

TEST(IsbnReplies, TheLanguageListIsSortedCodes) {
  const std::vector<std::u16string>& rows = LanguageCodeRows();
  ASSERT_EQ(rows.size(), 514u);
  EXPECT_EQ(rows.front(), u"AAR-Afar");
  for (size_t i = 0; i < rows.size(); ++i) {
    // Five characters are the least a row can have: three for the code, the dash and one of the
    // name. The assertion also keeps the index 3 below inside the text.
    ASSERT_GE(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][3], u'-') << U8(rows[i]);
    if (i > 0) {
      // Strictly less means that a duplicate row fails too, not just a wrong order.
      EXPECT_LT(rows[i - 1], rows[i]);
    }
  }
  for (const char16_t* kept : {u"ACE-Achinese", u"FRE-French", u"GAE-Scottish Gaelic", u"SCC-Serbian", u"SCR-Croatian",
                               u"AJM-Aljamia", u"ZUN-Zuni"})
    EXPECT_NE(std::find(rows.begin(), rows.end(), kept), rows.end()) << U8(kept);
}

// The array order is the priority, and it is applied field by field: the empty title of the first
// result lets the second one's through, while Author stays A.
TEST(IsbnFill, FirstNonEmptyValuePerField) {
  std::array<TIsbnResult, 3> results;
  results[0] = {.Title = u"", .Author = u"A", .Pages = u"352", .Identifier = u"Ref1"};
  results[1] = {.Title = u"From the database", .Author = u"B", .Publisher = u"Pub\x01lisher"};
  results[2] = {.Title = u"Third", .Info = u"2nd", .Language = u"French", .Year = u"20041"};
  const TIsbnFill f = FillFromResults(results, u"0306406152");
  EXPECT_EQ(f.Title, u"From the database");
  EXPECT_EQ(f.Author, u"A");
  // The control character inside the publisher's name is removed.
  EXPECT_EQ(f.Publisher, u"Publisher");
  EXPECT_EQ(f.Pages, u"352");
  EXPECT_EQ(f.Info, u"2nd");
  EXPECT_EQ(f.Language, u"French");
  // The year is cut to four characters, 20041 to 2004.
  EXPECT_EQ(f.Year, u"2004");
  // An optional without a value means that the form's field is left alone, which differs from
  // writing an empty text into it.
  EXPECT_FALSE(f.BookForm.has_value());
  EXPECT_EQ(f.GoogleRef, u"Ref1");
  // A title holding the ISBN is not written, nor replaced by a later one.
  results[0].Title = u"Book 0306406152";
  EXPECT_FALSE(FillFromResults(results, u"0306406152").Title.has_value());
  // Nothing found keeps every field.
  const TIsbnFill none = FillFromResults({}, u"0306406152");
  EXPECT_FALSE(none.Title || none.Author || none.Info || none.Publisher || none.Pages || none.Language || none.Year);
  // NoRef stands for a missing identifier, and PreviewAddress answers it with a search address.
  EXPECT_EQ(none.GoogleRef, u"NoRef");
  // FieldValue cuts at the given limit, so 300 characters become 250.
  EXPECT_EQ(FieldValue(std::u16string(300, u'a'), 250).size(), 250u);
}

// With an identifier the address uses id= and adds the ISBN as dq=; with NoRef or an empty one it
// searches by q=. The host may end in a slash or not, the language is lower-cased, and & and
// blanks are percent-encoded so that they cannot start a new parameter.
TEST(IsbnPreview, TheAddressIsEncodedAndOnlyOnTheWeb) {
  EXPECT_EQ(PreviewAddress(u"https://books.example/", u"0306406152", u"NoRef", u"EN"),
            u"https://books.example/books?q=0306406152&hl=en");
  EXPECT_EQ(PreviewAddress(u"https://books.example", u"0306406152", u"x&y z", u"FR"),
            u"https://books.example/books?id=x%26y%20z&dq=isbn:0306406152&hl=fr");
  EXPECT_EQ(PreviewAddress(u"http://127.0.0.1:8080/", u"1&2", u"", u"EN"),
            u"http://127.0.0.1:8080/books?q=1%262&hl=en");
  // An empty result means no address: the host needs http or https and a name after it.
  for (const char16_t* host : {u"", u"file:///etc/", u"javascript:alert(1)", u"https://", u"books.example"})
    EXPECT_EQ(PreviewAddress(host, u"0306406152", u"NoRef", u"EN"), u"") << U8(host);
}

TEST(BookMedia, FileFieldsAndPlayingTime) {
  const struct {
    const char16_t *Path, *Title, *Form;
  } cases[] = {
      {u"/music/Track & Field.MP3", u"Track & Field", u"mp3"},
      {u"/films/holiday.mpeg", u"holiday.", u"peg"},
      {u"a.b", u"", u"b"},
  };
  for (const auto& c : cases) {
    // The form is the last three characters and the title loses the last four, so holiday.mpeg
    // gives peg and "holiday." with its dot. The form is also lower-cased.
    const TMediaFileFields f = MediaFileFields(c.Path);
    EXPECT_EQ(f.Title, c.Title) << U8(c.Path);
    EXPECT_EQ(f.BookForm, c.Form) << U8(c.Path);
  }
  EXPECT_EQ(PlayingTimeText(65, u"min", u"s"), u"1 min 5 s ");
  // Minutes are not carried into hours: 3725 = 62 x 60 + 5. The trailing blank is part of the
  // text.
  EXPECT_EQ(PlayingTimeText(3725, u"min", u"s"), u"62 min 5 s ");
  EXPECT_EQ(PlayingTimeText(0, u"min", u"s"), u"");
  EXPECT_TRUE(MeasuresPlayingTime(u"a.mp3", true));
  EXPECT_FALSE(MeasuresPlayingTime(u"a.mp3", false));
  EXPECT_FALSE(MeasuresPlayingTime(u"a.m4a", true));
  EXPECT_FALSE(MeasuresPlayingTime(u"a.m4p", true));
  // In a VCL caption a single & marks the shortcut letter, so it is doubled for showing;
  // BookTextOfShown halves it again. Both trim.
  EXPECT_EQ(BookShownText(u" Track & Field "), u"Track && Field");
  EXPECT_EQ(BookTextOfShown(u"Track && Field "), u"Track & Field");
  // The text before the bar is shown in the file dialog and the patterns after it do the
  // filtering.
  EXPECT_EQ(BookFileFilter(u"disc", u"", u"Music", {u"flac", u"mp3"}), u"Music (*.flac;*.mp3)|*.flac;*.mp3");
  EXPECT_EQ(BookFileFilter(u"book", u"E-book", u"", {}), u"E-book (*.epub)|*.epub");
  EXPECT_EQ(EbookValue(u"E-book:"), u"E-book");
  EXPECT_EQ(BookFormHeight(u"book", false), 415);
  EXPECT_EQ(BookFormHeight(u"book", true), 455);
  EXPECT_EQ(BookFormHeight(u"film", false), 455);
}

TEST(BookLendDates, DefaultLoanAndCorrections) {
  using platform::EncodeDate;
  // The loan ends on the same day of the next month, or on that month's last day when it is
  // shorter: 31 January gives 29 February in 2016 and 28 February in 2015.
  EXPECT_EQ(DefaultLoanEnd(EncodeDate(2016, 1, 5)), EncodeDate(2016, 2, 5));
  EXPECT_EQ(DefaultLoanEnd(EncodeDate(2016, 1, 31)), EncodeDate(2016, 2, 29));
  EXPECT_EQ(DefaultLoanEnd(EncodeDate(2015, 1, 31)), EncodeDate(2015, 2, 28));
  EXPECT_EQ(DefaultLoanEnd(EncodeDate(2016, 12, 31)), EncodeDate(2017, 1, 31));
  const struct {
    const char16_t* Day;
    int32_t Month;
    const char16_t* Year;
    const char16_t *OutDay, *OutYear;
  } cases[] = {
      {u"45", 1, u"2016", u"31", u"2016"}, {u"0", 1, u"2016", u"1", u"2016"},   {u"x", 1, u"2016", u"1", u"2016"},
      {u"5", 1, u"2150", u"5", u"2099"},   {u"31", 4, u"2016", u"30", u"2016"}, {u"29", 2, u"1900", u"28", u"1900"},
      {u"29", 2, u"2016", u"29", u"2016"}, {u"29", 2, u"2015", u"28", u"2015"},
  };
  // The month is taken as given and the day is fitted to it: 45 becomes 31 in January, and 0 or a
  // non-number becomes 1. The year is capped at 2099. 29 February 1900 becomes the 28th, because a
  // century year is a leap year only if 400 divides it.
  for (const auto& c : cases) {
    const TPlanEditorDate d = PlanCorrectDate(c.Day, c.Month, c.Year);
    EXPECT_EQ(d.Day, c.OutDay) << U8(c.Day) << " " << c.Month << " " << U8(c.Year);
    EXPECT_EQ(d.Year, c.OutYear) << U8(c.Day) << " " << c.Month << " " << U8(c.Year);
  }
}

}  // namespace
}  // namespace dovra
