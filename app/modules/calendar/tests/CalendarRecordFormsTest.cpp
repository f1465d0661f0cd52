// The delete form fm1650, the view form fm1690 and the series dates window
// fm1681 on the appointments fixture: what each shows of a single
// appointment and of a date of a series, the deletes of one date and of a
// whole series (other categories untouched, no box with confirmations
// off), the view's commands with and without vgb_view_only, its calendar
// files, and the series window's lines, count and keys. Each form's
// screens are saved.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/modules/calendar/hv1650.h"
#include "app/modules/calendar/hv1681.h"
#include "app/modules/calendar/hv1690.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Drives the three modal windows of an appointment against the fixture's database and compares
// both what they show and which rows remain. A test selects a row, queues the answers to the
// message boxes, registers with OnModal what to do inside each form, and only then calls
// ShowModal, since the handlers run while that call is waiting. A handler must end with something
// that closes its form. The boxes that came up, the help requests and the table counts are read
// once the call has returned. The forms share the fixture's main window and data module, so flags
// set on the window hold for later forms of the same test.
constexpr const char* kTest = "CalendarRecordFormsTest";

struct RecordForms : PlanFormsFixture {
  RecordForms() {
    series = std::make_unique<Tfm1681>(nullptr);
    del = std::make_unique<Tfm1650>(nullptr);
    view = std::make_unique<Tfm1690>(nullptr);
    // Help requests are kept instead of opening anything, the form's number first and then the
    // caption, as in "fm1681 Dovra".
    window->proc_help = [this](const std::u16string& caption, const std::u16string& numb) {
      helps.push_back(numb + u" " + caption);
    };
  }
  // The forms go in the reverse order of their creation, while helps and the base fixture's window
  // and data module still exist.
  ~RecordForms() override {
    view.reset();
    del.reset();
    series.reset();
  }
  // A date's state in its series: the tests use 0 for an unchanged date, 1 for a moved one and 2
  // for a deleted one. A missing row gives -1, so it cannot be mistaken for an unchanged date.
  int32_t Status(int32_t dateId) {
    const std::vector<std::u16string> rows = SelectRows(
        u"SELECT hv_plan_dates_status FROM hv_plan_dates WHERE hv_plan_dates_id = " + platform::IntToStr(dateId));
    return rows.empty() ? -1 : std::stoi(Utf8(rows[0]));
  }
  // Goes through the appointment's own row to find its date, and takes the first result unchecked.
  // The row must therefore exist: ask before deleting the appointment, not after.
  int32_t DateOf(int32_t histId) {
    return std::stoi(Utf8(SelectRows(u"SELECT hv_plan_hist_dates_id FROM hv_plan_hist WHERE hv_plan_hist_id = " +
                                     platform::IntToStr(histId))[0]));
  }
  std::vector<std::u16string> Lines() {
    std::vector<std::u16string> lines;
    for (int32_t i = 0; i < series->me_dates_show->Lines().Count(); ++i)
      lines.push_back(series->me_dates_show->Lines().Strings(i));
    return lines;
  }
  std::unique_ptr<Tfm1681> series;
  std::unique_ptr<Tfm1650> del;
  std::unique_ptr<Tfm1690> view;
  // One entry for each help request, in the order they came.
  std::vector<std::u16string> helps;
};

TEST_F(RecordForms, TheDeleteFormShowsASingleAppointmentAndDeletesIt) {
  // The blanks and ampersands are there on purpose: " Tom & Jerry " has to appear as "Tom &&
  // Jerry", trimmed and with the ampersand doubled, because a single one in a caption marks the
  // shortcut letter.
  const int32_t tom = AddRow({.Catg = u"A",
                              .At = At2016(1, 5, 14),
                              .End = At2016(1, 5, 15),
                              .Desc = u" Tom & Jerry ",
                              .Info = u"a & b",
                              .TypeId = Health,
                              .OwnerId = Anna});
  Select(tom);
  // Two answers for two boxes, in the order they appear: the question before the delete, then the
  // notice after it.
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) {
    EXPECT_EQ(del->lb_hvco_progname->Caption(), Main(u"mm_view_plan") + u" - " + Main(u"mm_plan_deta_del"));
    EXPECT_EQ(del->View.pn_desc->Caption(), u"Tom && Jerry");
    EXPECT_EQ(del->View.pn_info->Caption(), u"a && b");
    EXPECT_EQ(del->View.pn_fromtime->Caption(), u"14:00");
    EXPECT_EQ(del->View.pn_totime->Caption(), u"15:00");
    EXPECT_EQ(del->View.pn_occs->Caption(), Main(u"lb_plan_entry_one"));
    EXPECT_EQ(del->View.pn_occ_yesno->Caption(), u"No");
    // The two series commands are withheld differently: the button for the dates stays in view but
    // disabled, while the delete of the whole series is not shown at all.
    EXPECT_FALSE(del->bt_plan_multi->Enabled());
    EXPECT_FALSE(del->bt_delete_multi->Visible());
    // A reference is the category letter and a number padded with zeros to eight digits.
    EXPECT_THAT(Utf8(del->lb_hvco_info->Caption()), ::testing::EndsWith(" A-00000001)"));
    Testing::Grab(*del, u"single", kTest);
    // A confirmed delete closes the form by itself, so this handler needs no click on bt_close.
    Testing::Click(*del, u"bt_delete");
  });
  del->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M165001] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M165002] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::HasSubstr(" A-00000001 "));
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_id = " + platform::IntToStr(tom)), 0);
  // The fixture's own appointment must survive; without this check a delete that took every row
  // would pass.
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_id = " + platform::IntToStr(Dentist)), 1);
  EXPECT_FALSE(del->Visible());
  // The query that supplied the shown row must not stay open on a record that no longer exists.
  EXPECT_FALSE(dm->quhv_plan_hist_full->Active());
}

TEST_F(RecordForms, NoDeletesWithoutYesAndNoBoxesWithConfirmationsOff) {
  Select(Dentist);
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) {
    Testing::Click(*del, u"bt_delete");
    // A refused delete leaves the form open, so the handler has to close it for ShowModal to
    // return.
    EXPECT_TRUE(del->Visible());
    Testing::Click(*del, u"bt_close");
  });
  del->ShowModal();
  // Only the question came up; the notice belongs to a delete that was carried out.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Count(u"hv_plan_hist"), 1);
  // Confirmations off: the delete runs at once and tells nothing.
  window->vgb_validate_clicks = false;
  // Drops the question from the first run, so that the check below sees only boxes of the second.
  // No answer is queued for that run either.
  boxes.clear();
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  del->ShowModal();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Count(u"hv_plan_hist"), 0);
}

TEST_F(RecordForms, OneDateOfASeriesGoesAndIsMarkedDeleted) {
  std::vector<int32_t> rows;
  // AddSeries returns the id of the series and fills rows with the appointments' ids in the order
  // of the dates, so rows[1] is 19 January.
  const int32_t multi = AddSeries({At2016(1, 12, 9), At2016(1, 19, 9), At2016(1, 26, 9)}, 1, u"Yoga", &rows);
  Select(rows[1]);
  // Read now, because DateOf looks the date up through the appointment row that the delete
  // removes.
  const int32_t second = DateOf(rows[1]);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) {
    EXPECT_EQ(del->View.pn_occs->Caption(), u"3 " + Main(u"lb_plan_entry_more"));
    EXPECT_EQ(del->View.pn_occ_yesno->Caption(), u"Yes");
    EXPECT_TRUE(del->bt_plan_multi->Enabled());
    EXPECT_TRUE(del->bt_delete_multi->Visible());
    Testing::Grab(*del, u"series", kTest);
    Testing::Click(*del, u"bt_delete");
  });
  del->ShowModal();
  // The appointment row is really removed, 3 becoming 2, while its date row stays and only changes
  // its status to 2. The neighbouring date keeps 0 and all three date rows are still there.
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_multi_id = " + platform::IntToStr(multi)), 2);
  EXPECT_EQ(Status(second), 2);
  EXPECT_EQ(Status(DateOf(rows[0])), 0);
  EXPECT_EQ(Count(u"hv_plan_dates"), 3);
  // The series window lists it as deleted, still counted.
  Select(rows[0]);
  // This handler nests: the first click opens fm1681 modally and returns only when that window has
  // closed, after which bt_close ends fm1650. Both handlers must be registered before ShowModal.
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) {
    Testing::Click(*del, u"bt_plan_multi");
    Testing::Click(*del, u"bt_close");
  });
  seams.driver.OnModal(u"fm1681", [&](vcl::TForm&) {
    // The count comes out as 3, not 2, because a deleted date keeps its place in the series.
    EXPECT_EQ(Lines().at(0), u"3 " + Main(u"lb_plan_entry_more"));
    // The second date is at index 3, after the count, the ruler and the first date. The deleted
    // mark follows it in brackets, with the word taken from the form's own label.
    EXPECT_EQ(Lines().at(3), window->proc_global_daycaption(At2016(1, 19)) + u", " +
                                 window->proc_global_datecaption(At2016(1, 19)) + u" (" +
                                 series->lb_deleted->Caption() + u")");
    series->Close();
  });
  del->ShowModal();
}

TEST_F(RecordForms, TheWholeSeriesGoesWithItsDatesAndRuleOtherCategoriesStay) {
  std::vector<int32_t> rows;
  const int32_t multi = AddSeries({At2016(1, 12, 9), At2016(1, 19, 9)}, 1, u"Yoga", &rows);
  // A document alert that happens to carry the same series id.
  const int32_t doc = AddRow({.Catg = u"D", .At = At2016(1, 6), .Desc = u"Passport", .Link1 = 7});
  // The series id is written straight into the document's row, so that it differs from the
  // appointments of the series by its category alone.
  Exec(u"update hv_plan_hist set hv_plan_hist_multi_id = " + platform::IntToStr(multi) + u" where hv_plan_hist_id = " +
       platform::IntToStr(doc));
  Select(rows[0]);
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete_multi"); });
  del->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  // The series delete has its own pair of boxes, M165011 and M165012, where the delete of one date
  // uses M165001 and M165002.
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M165011] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M165012] "));
  // The category has to be part of this condition: the document still carries the series id, and
  // without the filter the count would be 1.
  EXPECT_EQ(
      Count(u"hv_plan_hist WHERE hv_plan_hist_catg = 'A' AND hv_plan_hist_multi_id = " + platform::IntToStr(multi)), 0);
  // Here the date rows really go, unlike the delete of a single date, which only marks its row.
  // Whole tables can be counted because this test adds no other series.
  EXPECT_EQ(Count(u"hv_plan_dates"), 0);
  EXPECT_EQ(Count(u"hv_plan_multi"), 0);
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_id = " + platform::IntToStr(doc)), 1);
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_id = " + platform::IntToStr(Dentist)), 1);
}

TEST_F(RecordForms, ASeriesDeleteThatFailsOnItsWayLeavesEveryRow) {
  std::vector<int32_t> rows;
  const int32_t multi = AddSeries({At2016(1, 12, 9), At2016(1, 19, 9)}, 1, u"Yoga", &rows);
  // Its last statement cannot run: the rule's table is gone.
  dm->tbhv_plan_multi->Close();
  Exec(u"DROP TABLE hv_plan_multi");
  // Called directly instead of through the form, so that the exception reaches the test.
  EXPECT_ANY_THROW(PlanDeleteSeries(*dm, multi));
  // The failure must also end the transaction. Together with the two counts below, this shows that
  // the delete is all or nothing: rows removed before the failing statement are back.
  EXPECT_FALSE(dm9000->DovraDataBase->InTransaction());
  EXPECT_EQ(Count(u"hv_plan_hist WHERE hv_plan_hist_multi_id = " + platform::IntToStr(multi)), 2);
  EXPECT_EQ(Count(u"hv_plan_dates"), 2);
}

TEST_F(RecordForms, ASeriesCountHasOneThousandsSeparator) {
  struct Case {
    int32_t dates;
    char16_t separator;
    std::u16string shown;
  };
  // 999 is the largest count without a separator. 1234 runs twice to show that the character comes
  // from the window's settings. Each text ends in a blank because the plural word follows it
  // directly.
  const Case cases[] = {{999, u',', u"999 "}, {1234, u',', u"1,234 "}, {1234, u'.', u"1.234 "}};
  std::vector<int32_t> rows;
  const int32_t multi = AddSeries({At2016(1, 12, 9)}, 1, u"Yoga", &rows);
  // Counts the date rows across all cases, so the cases must stand in rising order. AddSeries made
  // 1, the first case adds 998, the second 235 and the third none.
  int32_t have = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dates);
    dve::TDVETable& dates = *dm->tbhv_plan_dates;
    for (; have < c.dates; ++have) {
      dates.Append();
      dates.FieldByName(u"hv_plan_dates_stat_id")->SetAsInteger(0);
      dates.FieldByName(u"hv_plan_dates_multi_id")->SetAsInteger(multi);
      // One date a week after the first: the first row added here, with have at 1, falls on 19
      // January.
      dates.FieldByName(u"hv_plan_dates_date")->SetAsDateTime(At2016(1, 12) + 7 * have);
      dates.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(At2016(1, 12) + 7 * have);
      // These dates have no appointment row of their own, so they are entered as deleted; deleted
      // dates still count.
      dates.FieldByName(u"hv_plan_dates_status")->SetAsInteger(2);
      dates.Post();
    }
    // Has to be set before the form opens, since the caption checked inside the handler is built
    // with it.
    window->FormatSettings.ThousandSeparator = c.separator;
    Select(rows[0]);
    seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
      EXPECT_EQ(view->View.pn_occs->Caption(), c.shown + Main(u"lb_plan_entry_more"));
      view->Close();
    });
    view->ShowModal();
  }
}

TEST_F(RecordForms, TheViewClosesWithOneAndOffersNoChangesForASearchHit) {
  Select(Dentist);
  int32_t newForms = 0;
  forms.Plain(u"fm1610");
  // Each opening of the new form is counted and cancelled at once, so that a command getting
  // through is noticed without adding a row.
  seams.driver.OnModal(u"fm1610", [&](vcl::TForm& f) {
    ++newForms;
    f.SetModalResult(vcl::mrCancel);
  });
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    EXPECT_EQ(view->lb_hvco_progname->Caption(), Main(u"mm_view_plan") + u" - " + Main(u"mm_plan_deta_view"));
    EXPECT_EQ(view->View.pn_desc->Caption(), u"Dentist");
    EXPECT_EQ(view->View.pn_type->Caption(), u"Health");
    EXPECT_EQ(view->View.pn_owner->Caption(), u"Anna");
    EXPECT_EQ(view->View.pn_info->Caption(), u"Room 4");
    EXPECT_EQ(view->View.pn_reference->Caption(), u"A-00000012");
    EXPECT_EQ(view->View.pn_alarm->Caption(), u"09:15");
    EXPECT_EQ(view->View.pn_date->Caption(), window->proc_global_datecaption(At2016(1, 5)));
    for (pack::TMetroTile* t : {view->bts_plan_recnew, view->bts_plan_reccopy, view->bts_plan_recmod,
                                view->bts_plan_recdel, view->bt_export, view->bt_close})
      EXPECT_TRUE(t->Enabled()) << Utf8(t->Name());
    EXPECT_FALSE(view->bt_plan_multi->Enabled());
    Testing::Grab(*view, u"shown", kTest);
    Testing::Click(*view, u"bt_close");
  });
  // A result of 1 stands for a plain close by the button; leaving through a record command gives
  // another value, as the last part of this test shows.
  EXPECT_EQ(view->ShowModal(), 1);
  // A search hit's view: no record command by tile or key.
  window->vgb_view_only = true;
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    for (pack::TMetroTile* t :
         {view->bts_plan_recnew, view->bts_plan_reccopy, view->bts_plan_recmod, view->bts_plan_recdel})
      EXPECT_FALSE(t->Enabled()) << Utf8(t->Name());
    EXPECT_TRUE(view->bt_export->Enabled());
    EXPECT_TRUE(view->bt_close->Enabled());
    Testing::Grab(*view, u"viewonly", kTest);
    // The keys go straight to the form's handler, so they would get past disabled tiles if the
    // handler did not check vgb_view_only itself.
    for (uint16_t key : {kPlanKeyInsert, kPlanKeyF2, kPlanKeyDelete}) view->FormKeyDown(nullptr, key, {});
    Testing::Click(*view, u"bts_plan_recnew");
    EXPECT_TRUE(view->Visible());
    // VCL key handlers take the key by reference, so the constant needs a variable.
    uint16_t f1 = kPlanKeyF1;
    view->FormKeyDown(nullptr, f1, {});
    Testing::Click(*view, u"bt_close");
  });
  EXPECT_EQ(view->ShowModal(), 1);
  // Neither the Insert key nor the click on the disabled tile opened the new form, and the Delete
  // key left the one row in place.
  EXPECT_EQ(newForms, 0);
  EXPECT_EQ(Count(u"hv_plan_hist"), 1);
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_THAT(Utf8(helps[0]), ::testing::StartsWith("fm1690 "));
  // Insert opens the new form in its mode once changes are allowed.
  window->vgb_view_only = false;
  // Nothing here closes the view: the Insert key does it, with a result other than 1.
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    uint16_t insert = kPlanKeyInsert;
    view->FormKeyDown(nullptr, insert, {});
  });
  EXPECT_NE(view->ShowModal(), 1);
  EXPECT_EQ(newForms, 1);
  EXPECT_EQ(window->vgs_action, u"plannew");
}

TEST_F(RecordForms, DeleteFromTheViewEmptiesTheDayPageAndDisablesTheCalendarsTiles) {
  dm->tbhv_plan_Dpage->First();
  Answer(u"bt_yes");
  Answer(u"bt_ok");
  int32_t viewResult = -1;
  // Three levels follow from one click in the panel: it opens the view, the view's delete tile
  // leads to fm1650, and the delete there lets both windows return.
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) { Testing::Click(*view, u"bts_plan_recdel"); });
  seams.driver.OnModal(u"fm1650", [&](vcl::TForm&) { Testing::Click(*del, u"bt_delete"); });
  panel->lb_plan_data_detailviewClick(nullptr);
  // The panel's handler calls ShowModal itself, so the result is read from the form afterwards.
  viewResult = view->ModalResult();
  EXPECT_NE(viewResult, 1);
  EXPECT_EQ(Count(u"hv_plan_hist"), 0);
  for (const char16_t* name :
       {u"bts_plan_data_reccopy", u"bts_plan_data_recmod", u"bts_plan_data_recdel", u"bts_plan_data_recview"})
    EXPECT_FALSE(ops::Control(window->FindComponent(name))->Enabled()) << Utf8(name);
}

TEST_F(RecordForms, TheViewWritesTheAppointmentsCalendarFilesAndOpensTheAnsiOne) {
  ScratchFolder out;
  window->vgs_dir_export = platform::Utf8ToUtf16(out.Path().string()) + u"/";
  std::vector<std::u16string> opened;
  // Replaces the opening of the file, so that no outside program starts and the path can be
  // checked.
  view->OpenFile = [&](std::u16string_view path) {
    opened.emplace_back(path);
    return true;
  };
  Select(Dentist);
  Answer(u"bt_no");
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    Testing::Click(*view, u"bt_export");
    view->Close();
  });
  view->ShowModal();
  // The question comes before any writing: after a no the folder is still empty and nothing was
  // opened.
  EXPECT_TRUE(std::filesystem::is_empty(out.Path()));
  EXPECT_TRUE(opened.empty());
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    Testing::Click(*view, u"bt_export");
    view->Close();
  });
  view->ShowModal();
  // Only one of the exported files is opened, the ANSI vCalendar one.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_THAT(Utf8(opened[0]), ::testing::EndsWith("Dovra - plan_A-00000012_ansi_vcal.vcs"));
  EXPECT_TRUE(std::filesystem::exists(out.Path() / "Dovra - plan_A-00000012_unciode_ical.ics"));
  EXPECT_THAT(Utf8(boxes.back()), ::testing::StartsWith("[M169010] "));
}

// The single export's files as a calendar program reads them; the alarm's
// UTC time is Paris time's.
struct ViewExport : RecordForms {
  // The time zone is set for the whole suite and put back at its end, so that other suites do not
  // run in it. An alarm at 09:15 in a Paris winter is 08:15 in UTC.
  static void SetUpTestSuite() { TParisTime::Enter(); }
  static void TearDownTestSuite() { TParisTime::Leave(); }
  // Binary mode keeps the line ends as written, so a change from CR LF to LF shows up as a
  // difference. A file that cannot be opened reads as an empty string.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The export's own time, in the iCalendar files, is the one thing that
  // differs from run to run.
  static std::string WithoutStamp(std::string file) {
    // The stamp begins 8 characters after the match, the length of "DTSTAMP:", and is 16 long. The
    // minimum keeps the replacement inside a file that ends early. A file without a stamp comes
    // back unchanged.
    for (size_t at = file.find("DTSTAMP:"); at != std::string::npos; at = file.find("DTSTAMP:", at + 1))
      file.replace(at + 8, std::min<size_t>(16, file.size() - at - 8), "yyyymmddThhnnssZ");
    return file;
  }
};

TEST_F(ViewExport, TheSingleExportsFourFilesAreTheGoldenOnes) {
  ScratchFolder out;
  window->vgs_dir_export = platform::Utf8ToUtf16(out.Path().string()) + u"/";
  view->OpenFile = [](std::u16string_view) { return true; };
  Select(Dentist);
  Answer(u"bt_yes");
  seams.driver.OnModal(u"fm1690", [&](vcl::TForm&) {
    Testing::Click(*view, u"bt_export");
    view->Close();
  });
  view->ShowModal();
  const std::string stem = "Dovra - plan_A-00000012";
  // The same stem and suffix name the exported file and its golden copy, so both must match letter
  // for letter.
  for (const char* suffix : {"_unicode_vcal.vcs", "_unciode_ical.ics", "_ansi_vcal.vcs", "_ansi_ical.ics"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(WithoutStamp(Read(out.Path() / (stem + suffix))),
              WithoutStamp(Read(std::filesystem::path(DOVRA_CALENDAR_GOLDEN) / (stem + suffix))));
  }
  // Four and no more: the loop above would not notice an extra file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.Path()), std::filesystem::directory_iterator()), 4);
}

TEST_F(RecordForms, TheSeriesWindowListsEveryDateWithTheMovedOneMarked) {
  std::vector<int32_t> rows;
  // The series crosses the end of February in a leap year: 27 February 2024 plus 7 days is 5
  // March. Adding 9.0 / 24 of a day makes it nine o'clock.
  const platform::TDateTime feb27 = platform::EncodeDate(2024, 2, 27) + 9.0 / 24;
  const int32_t multi = AddSeries({feb27, feb27 + 7, feb27 + 14}, 1, u"Yoga", &rows);
  // Moves the second date by two days, from Tuesday 5 March to Thursday 7 March. The original date
  // stays in its column, which lets the window show both.
  Exec(
      u"update hv_plan_dates set hv_plan_dates_status = 1, hv_plan_dates_date_latest = hv_plan_dates_date + 2 "
      u"where hv_plan_dates_id = " +
      platform::IntToStr(DateOf(rows[1])));
  Select(rows[0]);
  TPlanFullRow row;
  // ShowPlanSeriesDates is given a title but no series id, so the appointment has to be selected
  // and its full row opened beforehand.
  ASSERT_TRUE(PlanOpenFull(*dm, rows[0], row));
  EXPECT_EQ(row.MultiId, multi);
  seams.driver.OnModal(u"fm1681", [&](vcl::TForm&) {
    const std::vector<std::u16string> lines = Lines();
    // The count, the ruler and three dates.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], u"3 " + Main(u"lb_plan_entry_more"));
    EXPECT_EQ(lines[1], std::u16string(46, u'-'));
    const platform::TDateTime mar5 = platform::EncodeDate(2024, 3, 5), mar7 = platform::EncodeDate(2024, 3, 7);
    EXPECT_EQ(lines[3], window->proc_global_daycaption(mar5) + u", " + window->proc_global_datecaption(mar5) + u" (" +
                            series->lb_modified->Caption() + u": " + window->proc_global_daycaption(mar7) + u", " +
                            window->proc_global_datecaption(mar7) + u")");
    EXPECT_THAT(Utf8(lines[3]), ::testing::HasSubstr("Thursday"));
    EXPECT_EQ(series->lb_hvco_info->Caption(), u"Series");
    Testing::Grab(*series, u"dates", kTest);
    uint16_t f1 = kPlanKeyF1;
    series->FormKeyDown(nullptr, f1, {});
    uint16_t escape = kPlanKeyEscape;
    // Escape in the memo is what closes the window; the handler makes no other attempt to.
    series->me_dates_showKeyDown(nullptr, escape, {});
  });
  ShowPlanSeriesDates(*window, u"Series");
  EXPECT_FALSE(series->Visible());
  ASSERT_EQ(helps.size(), 1u);
  EXPECT_EQ(helps[0], u"fm1681 Dovra");
}

TEST_F(RecordForms, ASeriesOfFifteenHundredDatesCountsWithItsSeparator) {
  const int32_t multi = AddSeries({At2016(1, 12, 9)}, 1, u"Yoga");
  dve::TDVETable& dates = *dm->tbhv_plan_dates;
  // Starts at 1 because AddSeries has already made the first date: 1 + 1499 = 1500.
  for (int32_t i = 1; i < 1500; ++i) {
    dates.Append();
    dates.FieldByName(u"hv_plan_dates_stat_id")->SetAsInteger(0);
    dates.FieldByName(u"hv_plan_dates_multi_id")->SetAsInteger(multi);
    dates.FieldByName(u"hv_plan_dates_date")->SetAsDateTime(At2016(1, 12) + i);
    dates.FieldByName(u"hv_plan_dates_date_latest")->SetAsDateTime(At2016(1, 12) + i);
    dates.FieldByName(u"hv_plan_dates_status")->SetAsInteger(2);
    dates.Post();
  }
  // The lines are built without the window, so the words for deleted and moved dates are passed
  // in.
  const std::vector<std::u16string> lines = PlanSeriesLines(*window, *dm, multi, u"deleted", u"moved");
  // 1500 dates after the two heading lines.
  ASSERT_EQ(lines.size(), 1502u);
  EXPECT_EQ(lines[0], u"1,500 " + Main(u"lb_plan_entry_more"));
}

}  // namespace
}  // namespace dovra::testing
