// The calendar-file import's path on the appointments fixture: the
// question and the open dialog (the import folder, the card filter turned
// to calendar files), the chosen file read and its event handed to the
// form, the refusals with their messages also with confirmations off, a
// file beyond the reader's limit left unread, and the information of an
// event that ends on a later day.
#include <gmock/gmock.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "app/modules/calendar/PlanImport.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/modules/people/hv1210.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

using ::testing::StartsWith;

struct Import : PlanFormsFixture {
  Import() {
    people = std::make_unique<Tfm1210>(nullptr);
    window->vgs_dir_import = u"/home/anna/Imports/";
  }
  ~Import() override { people.reset(); }
  // The files' zones are converted to Paris time.
  static void SetUpTestSuite() { TParisTime::Enter(); }
  static void TearDownTestSuite() { TParisTime::Leave(); }
  static std::string Minute(std::optional<platform::TDateTime> at) {
    return at ? Utf8(platform::FormatDateTime(u"yyyy-mm-dd hh:nn", *at, platform::TFormatSettings{})) : "none";
  }
  static std::u16string Sample(const char* name) {
    return platform::Utf8ToUtf16(std::string(DOVRA_ICAL_DIR) + "/" + name);
  }
  std::u16string Written(const char* name, const std::string& bytes) {
    const std::filesystem::path path = folder.Path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return platform::Utf8ToUtf16(path.string());
  }
  // Runs the import with the dialog answering that file (nothing: cancelled).
  std::optional<TPlanImported> Run(std::optional<std::u16string> file) {
    seams.dialogs.openAnswers.push_back(std::move(file));
    vcl::TOpenDialog dialog(nullptr);
    return PlanImportCalendarFile(*window, dialog, [this] { ++emptied; });
  }
  std::unique_ptr<Tfm1210> people;
  int emptied = 0;
};

TEST_F(Import, TheQuestionTheDialogAndTheEventOfTheChosenFile) {
  Answer(u"bt_yes");
  const std::optional<TPlanImported> e = Run(Sample("part-example-later-end.ics"));
  ASSERT_EQ(seams.dialogs.openRequests.size(), 1u);
  EXPECT_EQ(seams.dialogs.openRequests[0].initialDir, u"/home/anna/Imports/");
  EXPECT_EQ(seams.dialogs.openRequests[0].fileName, u"");
  EXPECT_EQ(seams.dialogs.openRequests[0].filter, u"iCalendar files (*.ics)|*.ics");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Utf8(boxes[0]).rfind("[M161010] ", 0), 0u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("iCalendar"));
  EXPECT_THAT(Utf8(boxes[0]), ::testing::Not(::testing::HasSubstr("VCard")));
  EXPECT_EQ(emptied, 1);
  EXPECT_EQ(window->vgs_dir_import, platform::Utf8ToUtf16(std::string(DOVRA_ICAL_DIR)) + u"/");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Desc, u"Team meeting");
  EXPECT_EQ(Minute(e->Start), "2016-01-05 09:30");
  EXPECT_EQ(Minute(e->End), "2016-01-05 23:59");
  EXPECT_EQ(e->Alarm, 1);
  EXPECT_EQ(PlanImportedInfo(*window, *e, u"End"),
            u"End " + window->proc_global_datecaption(At2016(1, 7)) + u" 10:30 - Room 4");
  // An event that ends on its own day keeps its information.
  Answer(u"bt_yes");
  const std::optional<TPlanImported> same = Run(Sample("part-example.ics"));
  ASSERT_TRUE(same);
  EXPECT_EQ(PlanImportedInfo(*window, *same, u"End"), u"Room 4");
  EXPECT_EQ(Minute(same->End), "2016-01-05 10:30");
}

TEST_F(Import, NoAnswerOrNoFileReadsNothing) {
  Answer(u"bt_no");
  EXPECT_FALSE(Run(Sample("part-example.ics")));
  EXPECT_TRUE(seams.dialogs.openRequests.empty());
  seams.dialogs.openAnswers.clear();
  Answer(u"bt_yes");
  EXPECT_FALSE(Run(std::nullopt));
  EXPECT_EQ(seams.dialogs.openRequests.size(), 1u);
  EXPECT_EQ(emptied, 0);
  EXPECT_EQ(window->vgs_dir_import, u"/home/anna/Imports/");
}

TEST_F(Import, RefusedFilesAreNamedAlsoWithConfirmationsOff) {
  const std::string event =
      "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  const struct {
    const char* Name;
    std::u16string File;
    const char* Code;
  } cases[] = {
      {"vCalendar 1.0", Sample("vcalendar-1.vcs"), "[M161012] "},
      {"no calendar at all", Written("notes.ics", "Buy milk\r\n"), "[M161011] "},
      {"17 MiB", Written("huge.ics", event + std::string((size_t{17} << 20), 'x')), "[M161011] "},
      {"a file that is gone", Written("gone.ics", event), "[M161011] "},
  };
  std::filesystem::remove(platform::Utf16ToUtf8(cases[3].File));
  window->vgb_validate_clicks = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    boxes.clear();
    Answer(u"bt_ok");
    emptied = 0;
    EXPECT_FALSE(Run(c.File));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(Utf8(boxes[0]), StartsWith(c.Code));
    EXPECT_THAT(Utf8(boxes[0]), ::testing::EndsWith("."));
    EXPECT_THAT(Utf8(boxes[0]), ::testing::HasSubstr("iCalendar"));
    // The form's entry was emptied before the file was read, as a refusal leaves it.
    EXPECT_EQ(emptied, 1);
  }
  // The event is read, also with blank lines around it, with no question
  // asked.
  for (const std::string& file : {event, "\r\n" + event + "\r\n\r\n"}) {
    boxes.clear();
    const std::optional<TPlanImported> e = Run(Written("yoga.ics", file));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Desc, u"Yoga");
    EXPECT_FALSE(e->Start);
    EXPECT_TRUE(boxes.empty());
  }
}

TEST(ImportTexts, CardTextsSpeakOfCalendarFilesInAnyCase) {
  EXPECT_EQ(PlanCardTextAsCalendar(u" VCard files (*.vcf)|*.vcf "), u"iCalendar files (*.ics)|*.ics");
  EXPECT_EQ(PlanCardTextAsCalendar(u"Fichiers vcard (*.VCF)|*.Vcf"), u"Fichiers iCalendar (*.ics)|*.ics");
  EXPECT_EQ(PlanCardTextAsCalendar(u"VCardVCard"), u"iCalendariCalendar");
  EXPECT_EQ(PlanCardTextAsCalendar(u"V-Card"), u"V-Card");
}

}  // namespace
}  // namespace dovra::testing
