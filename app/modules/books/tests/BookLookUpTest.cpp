// The on-line look-up against a small server of ours on 127.0.0.1 that
// answers in the three services' shapes: each service asked in order with
// its own address, a lying reply that adds nothing while the others still
// fill, and a slow first service that stops the look-ups for the run.
#include "app/modules/books/BookLookUp.h"

#include <gmock/gmock.h>

#include <mutex>

#include "app/modules/books/hv1110.h"
#include "app/modules/books/hv1120.h"
#include "app/modules/books/tests/BookRecordsTesting.h"
#include "platform/net/tests/LoopbackServer.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

using platform::net::testing::Answer;
using platform::net::testing::LoopbackServer;
using platform::net::testing::Reply;
using platform::net::testing::SeenRequest;

// The last digit is a valid check digit: 3*9 + 6*7 + 4*6 + 6*4 + 1*3 + 5*2 + 2 = 132, which is
// 12*11. The number comes back in the request paths and in two of the three replies.
constexpr char kIsbn[] = "0306406152";

// The feed sets several traps for a reader: a title of its own stands before the entry's, there
// are six creators where five are expected, the second format holds the page count, and the second
// identifier is the ISBN rather than the reference.
const std::string kFeed =
    "<?xml version='1.0' encoding='UTF-8'?><feed><title>Search</title>\n<entry><id>x</id><title "
    "type='text'>Quiet Rivers</title><gbs:embeddability value='x'/><gbs:viewability value='y'/>"
    "<dc:creator>A One</dc:creator><dc:creator>B Two</dc:creator><dc:creator>C Three</dc:creator>"
    "<dc:creator>D Four</dc:creator><dc:creator>E Five</dc:creator><dc:creator>F Six</dc:creator>"
    "<dc:format>Paperback</dc:format><dc:format>352 pages</dc:format>"
    "<dc:identifier>Ab12Cd</dc:identifier><dc:identifier>ISBN:0306406152</dc:identifier>"
    "<dc:publisher>North</dc:publisher></entry></feed>";
// The title differs from the feed's on purpose, so a test can tell which service filled the field.
// The summary has no rival in the other two replies.
const std::string kIsbnDb =
    "<ISBNdb>\n<BookData>\n<Title>Other title</Title>\n<Summary>Rivers in winter</Summary>\n</BookData>\n</ISBNdb>";
// Here the values sit in attributes. The publisher competes with the feed's, while the year and
// the language code have no rival and must reach the merged result.
const std::string kXIsbn =
    "<?xml version=\"1.0\"?>\n<rsp stat=\"ok\">\n<isbn year=\"2004\" lang=\"fre\" ed=\"2nd\" publisher=\"South\" "
    "city=\"Oslo\">0306406152</isbn>\n</rsp>";

// The fixture is a parameter so that the plain look-up tests and the form tests share one server.
// Names of a dependent base are not found by themselves in a template, hence the using lines.
template <class Base>
struct LookUpServer : Base {
  using Base::Exec;
  using Base::window;
  // The server has to run before its address can be written into hv_book_lookup. Each service gets
  // a path letter of its own, which is how Serve tells them apart afterwards.
  LookUpServer() {
    window->InternetProbe = [] { return true; };
    server = std::make_unique<LoopbackServer>([this](const SeenRequest& r) { return Serve(r); });
    const std::u16string base = platform::Utf8ToUtf16(server->Url("/"));
    Exec(u"update hv_book_lookup set hv_book_lookup_command = '" + base + u"g/' where hv_book_lookup_type = 'google'");
    Exec(u"update hv_book_lookup set hv_book_lookup_command = '" + base + u"d/' where hv_book_lookup_type = 'isbndb'");
    Exec(u"update hv_book_lookup set hv_book_lookup_command = '" + base + u"x/' where hv_book_lookup_type = 'xisbn'");
  }
  Reply Serve(const SeenRequest& r) {
    std::lock_guard<std::mutex> lock(FLock);
    // The service letter follows the leading slash: "/g/0306406152" gives 'g'. A target that is
    // too short gives '?', which ends up with the third service's body.
    const char service = r.target.size() > 1 ? r.target[1] : '?';
    // The order matters: allReplies beats googleReply, and googleReply beats the standard bodies.
    if (allReplies) return Reply{{Answer(200, "OK", *allReplies)}};
    if (service == 'g' && googleReply) return *googleReply;
    const std::string& body = service == 'g' ? kFeed : service == 'd' ? kIsbnDb : kXIsbn;
    return Reply{{Answer(200, "OK", body, {"Content-Type: text/xml; charset=utf-8"})}};
  }
  std::vector<std::string> Targets() {
    std::vector<std::string> targets;
    for (const SeenRequest& r : server->Requests()) targets.push_back(r.target);
    return targets;
  }

  // Serve holds this while it reads the two replies below, so a test takes it to set them. The
  // server is declared last and therefore destroyed first, while the lock and the replies its
  // handler uses still exist.
  std::mutex FLock;
  std::optional<Reply> googleReply;
  std::optional<std::string> allReplies;  // every service answers this
  std::unique_ptr<LoopbackServer> server;
};
using BookLookUp = LookUpServer<BookRecordsFixture>;
using BookLookUpForms = LookUpServer<BookFormsFixture>;

TEST_F(BookLookUp, ThreeServicesInOrderAndTheFirstValueOfEachField) {
  std::vector<int32_t> positions;
  // The progress callback is noted once per service, so the positions show that three steps were
  // reported in rising order.
  const std::array<TIsbnResult, 3> results = AskIsbnServices(
      *window, platform::Utf8ToUtf16(kIsbn), [&](int32_t p, const std::u16string&) { positions.push_back(p); });
  EXPECT_EQ(positions, (std::vector<int32_t>{100, 200, 300}));
  EXPECT_EQ(Targets(), (std::vector<std::string>{"/g/0306406152", "/d/0306406152",
                                                 "/x/0306406152?method=getMetadata&format=xml&fl=*"}));
  // The merge takes the earliest service that has a value: North from the first beats South from
  // the third, though the third result still holds South. The sixth creator, F Six, is dropped.
  const TIsbnFill fill = FillFromResults(results, platform::Utf8ToUtf16(kIsbn));
  EXPECT_EQ(fill.Title, u"Quiet Rivers");
  EXPECT_EQ(fill.Author, u"A One, B Two, C Three, D Four, E Five");
  EXPECT_EQ(fill.BookForm, u"Paperback");
  EXPECT_EQ(fill.Pages, u"352");
  EXPECT_EQ(fill.Publisher, u"North");
  EXPECT_EQ(results[2].Publisher, u"South");
  EXPECT_EQ(fill.Info, u"Rivers in winter");
  EXPECT_EQ(fill.Language, u"French");
  EXPECT_EQ(fill.Year, u"2004");
  EXPECT_EQ(fill.GoogleRef, u"Ab12Cd");
}

TEST_F(BookLookUp, ALyingReplyAddsNothingAndTheOthersStillFill) {
  std::string invalid = kFeed;
  // The bytes 0xFF and 0xFE cannot occur in UTF-8, so one bad title spoils a feed that is
  // otherwise well formed.
  invalid.insert(invalid.find("Quiet"), "\xff\xfe");
  // Each reply replaces the first service's only. The large one is 30 * 1,048,576 = 31,457,280
  // bytes, and the cut one ends right before the title's text, leaving its elements open.
  const struct {
    const char* Name;
    Reply Given;
  } cases[] = {
      {"30 MB", Reply{{Answer(200, "OK", std::string(30u << 20, 'a'))}}},
      {"elsewhere", Reply{{Answer(302, "Found", "", {"Location: http://other.test/feed"})}}},
      {"not UTF-8", Reply{{Answer(200, "OK", invalid)}}},
      {"cut off", Reply{{Answer(200, "OK", kFeed.substr(0, kFeed.find("Quiet")))}}},
      {"an error page", Reply{{Answer(500, "Error", "<html>no</html>")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    {
      std::lock_guard<std::mutex> lock(FLock);
      googleReply = c.Given;
    }
    const std::array<TIsbnResult, 3> results = AskIsbnServices(*window, platform::Utf8ToUtf16(kIsbn));
    // The whole first result must equal an empty one, so no field read before the fault may
    // survive. Title and publisher then come from the second and third service.
    EXPECT_EQ(results[0], TIsbnResult{});
    const TIsbnFill fill = FillFromResults(results, platform::Utf8ToUtf16(kIsbn));
    EXPECT_EQ(fill.Title, u"Other title");
    EXPECT_EQ(fill.Publisher, u"South");
    EXPECT_EQ(fill.GoogleRef, u"NoRef");
    // A bad reply leaves the look-ups switched on, unlike the slow one in the next test.
    EXPECT_TRUE(window->vgb_web_isbn);
  }
}

TEST_F(BookLookUp, ASlowFirstServiceStopsTheLookUpsForTheRun) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    // The content is the good feed behind an empty first piece and a pause of 5001 ms, so lateness
    // is the one thing wrong with it.
    googleReply = Reply{.pieces = {"", Answer(200, "OK", kFeed)}, .pauseMs = 5001};
  }
  const std::array<TIsbnResult, 3> results = AskIsbnServices(*window, platform::Utf8ToUtf16(kIsbn));
  EXPECT_FALSE(window->vgb_web_isbn);
  EXPECT_EQ(Targets().size(), 1u);
  for (const TIsbnResult& r : results) EXPECT_EQ(r, TIsbnResult{});
  // Stopping leaves one row in the information table, so the run's log shows it.
  EXPECT_EQ(One(u"select count(*) from hv_syst_webinfo where hv_syst_webinfo_num_mess = 99996"), u"1");
  // Asked again, no service hears of it.
  AskIsbnServices(*window, platform::Utf8ToUtf16(kIsbn));
  EXPECT_EQ(Targets().size(), 1u);
}

TEST_F(BookLookUpForms, TheNewFormIsFilledAndTheModifyFormKeepsItsFieldsWithoutAnswers) {
  window->vgs_action = u"booknew";
  Tfm1110 entry(nullptr);
  // Both answers are queued before the form shows, in the order the questions will come.
  Answer(u"bt_yes");  // the look-up
  Answer(u"bt_yes");  // the close
  seams.driver.OnModal(u"fm1110", [&](vcl::TForm&) {
    entry.ed_title->SetText(u"Old title");
    entry.ed_ISBN->SetText(platform::Utf8ToUtf16(kIsbn));
    ASSERT_TRUE(entry.bt_isbn_lookup->Enabled());
    vcl::Testing::Click(entry, u"bt_isbn_lookup");
    EXPECT_EQ(entry.ed_title->Text(), u"Quiet Rivers");
    EXPECT_EQ(entry.cx_author->Text(), u"A One, B Two, C Three, D Four, E Five");
    EXPECT_EQ(entry.ed_pages->Text(), u"352");
    EXPECT_EQ(entry.cx_bookform->Text(), u"Paperback");
    EXPECT_EQ(entry.cx_lang->Text(), u"French");
    EXPECT_EQ(entry.GoogleRef(), u"Ab12Cd");
    entry.Close();
  });
  entry.ShowModal();
  // Three empty answers: the modify form changes nothing.
  {
    // With nothing in any of the three replies the fields must stay as the record loaded them. The
    // title expected below is therefore the record's own and not the feed's.
    std::lock_guard<std::mutex> lock(FLock);
    allReplies = "";
  }
  Select(QuietRivers);
  Tfm1120 modify(nullptr);
  // Boxes from the first form are dropped, so that boxes[0] is the first message of the modify
  // form.
  boxes.clear();
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1120", [&](vcl::TForm&) {
    modify.ed_ISBN->SetText(platform::Utf8ToUtf16(kIsbn));
    const std::u16string author = modify.cx_author->Text(), info = modify.ed_info->Text();
    vcl::Testing::Click(modify, u"bt_isbn_lookup");
    EXPECT_EQ(modify.ed_title->Text(), u"Quiet Rivers");
    EXPECT_EQ(modify.cx_author->Text(), author);
    EXPECT_EQ(modify.ed_info->Text(), info);
    EXPECT_EQ(modify.GoogleRef(), u"NoRef");
    modify.Close();
  });
  Answer(u"bt_yes");
  modify.ShowModal();
  ASSERT_FALSE(boxes.empty());
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M112021] "));
}

}  // namespace
}  // namespace dovra::testing
