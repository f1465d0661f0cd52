// The period export form fm1695 on the appointments fixture with a
// document alert, a to-do alert and an anniversary: its defaults, the
// period's rows by kind and time written into the export folder, the end
// not after the start and no kind ticked refused with their messages, an
// empty period writing nothing, and its date editors' corrections.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/modules/calendar/hv1695.h"
#include "app/modules/calendar/tests/CalendarFormsTesting.h"
#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {
namespace {

namespace Testing = platform::vcl::Testing;
// Drives the export form through its modal loop: a script given to the modal driver fills the
// controls and clicks a button while ShowModal runs, and the tests then read the export folder and
// the message boxes collected by the base fixture. The script and the answers to the boxes must be
// in place before ShowModal, because both are used inside it. The passes of one test share a
// scratch folder, so a second export needs it emptied first.
constexpr const char* kTest = "CalendarExportFormTest";

struct ExportForm : PlanFormsFixture {
  ExportForm() {
    // The three rows lie on 6, 7 and 8 January, inside the form's default period, so in a default
    // export the ticked kinds alone decide which of them appear.
    AddRow({.Catg = u"D", .At = At2016(1, 6), .Desc = u"Passport", .Link1 = 7});
    AddRow({.Catg = u"T", .At = At2016(1, 7, 8), .Desc = u"Tax return", .Link1 = 9});
    AddRow({.Catg = u"P", .At = At2016(1, 8), .Origin = At2016(1, 8), .Info = u"Ben", .OwnerId = Anna, .Link1 = 2});
    window->vgs_dir_export = platform::Utf8ToUtf16(out.Path().string()) + u"/";
    form = std::make_unique<Tfm1695>(nullptr);
  }
  ~ExportForm() override { form.reset(); }
  // Shows the form, runs the script on it and OK.
  void Run(const std::function<void(Tfm1695&)>& script) {
    seams.driver.OnModal(u"fm1695", [&](vcl::TForm&) {
      script(*form);
      Testing::Click(*form, u"bt_ok");
      // A refused OK leaves ModalResult at 0 with the form still open; cancelling here lets
      // ShowModal return.
      if (form->Visible() && form->ModalResult() == 0) form->SetModalResult(vcl::mrCancel);
    });
    form->ShowModal();
  }
  // An hour is its own list index; minutes are divided by 15, so 30 selects item 2 and 45 item 3.
  // Minutes between two quarters fall to the lower one.
  void Period(Tfm1695& f, platform::TDateTime from, int fh, int fm, platform::TDateTime to, int th, int tm) {
    f.dt1->Show(from);
    f.dt2->Show(to);
    f.cx_from_hour->SetItemIndex(fh);
    f.cx_from_minu->SetItemIndex(fm / 15);
    f.cx_to_hour->SetItemIndex(th);
    f.cx_to_minu->SetItemIndex(tm / 15);
  }
  // The stamp is the fixture's 5 January 2016, 10:00:00. A file that does not exist reads as an
  // empty string, so a check that a text is absent needs one beside it that finds a text.
  std::string File(const std::string& suffix) {
    std::ifstream in(out.Path() / ("Dovra - plan_20160105-100000" + suffix), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t Files() { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(out.Path()), {})); }
  ScratchFolder out;
  std::unique_ptr<Tfm1695> form;
};

TEST_F(ExportForm, ItOpensOnTodayToTheEndOfNextMonthAndWritesThePeriodsRows) {
  Answer(u"bt_ok");
  Run([&](Tfm1695& f) {
    EXPECT_EQ(f.dt1->Date(), At2016(1, 5));
    EXPECT_EQ(f.dt2->Date(), At2016(2, 29));
    EXPECT_EQ(f.cx_from_minu->Items().Count(), 4);
    EXPECT_EQ(f.cx_from_minu->Items().Strings(3), u"45");
    EXPECT_FALSE(f.cx_peop->Checked());
    EXPECT_TRUE(f.cx_docs->Checked() && f.cx_todo->Checked() && f.cx_plan->Checked());
    EXPECT_EQ(f.cx_plan->Caption(), Main(u"lb_view_plan"));
    // Each kind says which it is, also where the window makes no menu item
    // for it (its text of the window then).
    EXPECT_EQ(f.cx_peop->Caption(), u"Anniversaries");
    for (vcl::TCheckBox* c : {f.cx_peop, f.cx_docs, f.cx_todo, f.cx_plan}) EXPECT_FALSE(c->Caption().empty());
    EXPECT_EQ(f.lb_hvco_progname->Caption(), u"Calendar - Export");
    Testing::Grab(f, u"period", kTest);
  });
  EXPECT_EQ(Files(), 4u);
  const std::string ansi = File("_ansi_vcal.vcs");
  EXPECT_THAT(ansi, ::testing::HasSubstr("Dentist"));
  EXPECT_THAT(ansi, ::testing::HasSubstr("Passport"));
  EXPECT_THAT(ansi, ::testing::HasSubstr("Tax return"));
  EXPECT_THAT(ansi, ::testing::Not(::testing::HasSubstr("Ben")));
  // The to-do is a task due on its day, with no start, in both formats.
  const std::string ics = File("_ansi_ical.ics");
  const size_t todo = ics.find("BEGIN:VTODO\r\n"), todoEnd = ics.find("END:VTODO\r\n");
  // These stop the test when there is no task, as substr would throw on npos.
  ASSERT_NE(todo, std::string::npos);
  ASSERT_NE(todoEnd, std::string::npos);
  // The task is cut out so that a DTSTART of another entry cannot upset the check below.
  const std::string task = ics.substr(todo, todoEnd - todo);
  EXPECT_THAT(task, ::testing::HasSubstr("Tax return"));
  EXPECT_THAT(task, ::testing::HasSubstr("\r\nDUE:20160107T"));
  EXPECT_THAT(task, ::testing::HasSubstr("\r\nTRIGGER:-PT15M\r\n"));
  EXPECT_THAT(task, ::testing::Not(::testing::HasSubstr("DTSTART")));
  // The to-do's moment at 08:00 lasts a minute: its end is after its start.
  EXPECT_THAT(ansi, ::testing::HasSubstr("\r\nDTSTART:20160107T080000\r\nPRIORITY:1\r\nDTEND:20160107T080100\r\n"));
  EXPECT_EQ(File("_unicode_vcal.vcs").substr(0, 2), "\xFF\xFE");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M169503] "));
  EXPECT_THAT(Utf8(boxes[0]), ::testing::EndsWith(Utf8(window->vgs_dir_export) + "."));
}

TEST_F(ExportForm, OnlyAnniversariesAndAQuarterHourTakeTheirRowsAlone) {
  struct Case {
    const char* name;
    bool peop, docs, todo, plan;
    int fh, fm, th, tm;
    platform::TDateTime to;
    std::vector<const char*> in, out;
  };
  // The first case loses Dentist and Passport by kind, though both lie in its period; the second
  // ticks every kind, so Passport and Ben stay out by time alone.
  const Case cases[] = {
      {"anniversaries", true, false, false, false, 0, 0, 0, 0, At2016(2, 29), {"Ben"}, {"Dentist", "Passport"}},
      {"09:30 to 09:45", true, true, true, true, 9, 30, 9, 45, At2016(1, 5), {"Dentist"}, {"Passport", "Ben"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both passes write the same file names, so a leftover would pass for the second result if
    // that pass wrote nothing.
    for (const auto& f : std::filesystem::directory_iterator(out.Path())) std::filesystem::remove(f);
    Answer(u"bt_ok");
    Run([&](Tfm1695& f) {
      // The same form is shown in both passes, so each field is set anew and not left as the pass
      // before had it.
      Period(f, At2016(1, 5), c.fh, c.fm, c.to, c.th, c.tm);
      f.cx_peop->SetChecked(c.peop);
      f.cx_docs->SetChecked(c.docs);
      f.cx_todo->SetChecked(c.todo);
      f.cx_plan->SetChecked(c.plan);
    });
    const std::string ics = File("_ansi_ical.ics");
    for (const char* text : c.in) EXPECT_THAT(ics, ::testing::HasSubstr(text));
    for (const char* text : c.out) EXPECT_THAT(ics, ::testing::Not(::testing::HasSubstr(text)));
    if (c.peop && !c.docs) {  // an anniversary's category names the anniversaries
      EXPECT_THAT(ics, ::testing::HasSubstr("\r\nCATEGORIES:" + Utf8(window->vgs_progname) + " - " +
                                            Utf8(Main(u"mm_peop_anni")) + "\r\n"));
    }
  }
}

TEST_F(ExportForm, AnEndNotAfterTheStartOrNoKindIsRefusedAlsoWithConfirmationsOff) {
  window->vgb_validate_clicks = false;
  Answer(u"bt_ok");
  Answer(u"bt_ok");
  // Run does not fit here, since it would click OK once more after the script.
  seams.driver.OnModal(u"fm1695", [&](vcl::TForm&) {
    Period(*form, At2016(1, 5), 0, 0, At2016(1, 5), 0, 0);
    Testing::Click(*form, u"bt_ok");
    // The refusal moved the end to the day after the start, so the second OK gets past the period
    // check and reaches the one on kinds.
    EXPECT_EQ(form->dt2->Date(), At2016(1, 6));
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_EQ(form->ActiveControl(), form->dt2->DayEdit);
    for (vcl::TCheckBox* c : {form->cx_peop, form->cx_docs, form->cx_todo, form->cx_plan}) c->SetChecked(false);
    Testing::Click(*form, u"bt_ok");
    EXPECT_EQ(form->ModalResult(), 0);
    EXPECT_EQ(form->ActiveControl(), form->cx_peop);
    Testing::Click(*form, u"bt_cancel");
  });
  form->ShowModal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_THAT(Utf8(boxes[0]), ::testing::StartsWith("[M169501] "));
  EXPECT_THAT(Utf8(boxes[1]), ::testing::StartsWith("[M169502] "));
  EXPECT_EQ(Files(), 0u);
}

TEST_F(ExportForm, AnEmptyPeriodWritesNothingAndSaysNothing) {
  Run([&](Tfm1695& f) { Period(f, At2016(3, 1), 0, 0, At2016(3, 31), 0, 0); });
  EXPECT_EQ(Files(), 0u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ExportForm, TheDateEditorsCorrectWhatIsTyped) {
  struct Case {
    const char16_t *day, *year;
    int month;
    const char16_t *dayShown, *yearShown;
  };
  // Day 45 in January becomes 31, and so does -5, while 0 and abc become 1; year 2150 becomes 2099
  // and abc 1900. The last rows tie the day to its month and year: 30 February gives 29 in 2024,
  // and 29 February gives 28 in 1900, which is no leap year.
  const Case cases[] = {
      {u"0", u"2016", 1, u"1", u"2016"},   {u"45", u"2016", 1, u"31", u"2016"}, {u"-5", u"2016", 1, u"31", u"2016"},
      {u"abc", u"2016", 1, u"1", u"2016"}, {u"5", u"0", 1, u"5", u"1"},         {u"5", u"2150", 1, u"5", u"2099"},
      {u"5", u"abc", 1, u"5", u"1900"},    {u"31", u"2016", 4, u"30", u"2016"}, {u"30", u"2024", 2, u"29", u"2024"},
      {u"29", u"2023", 2, u"28", u"2023"}, {u"29", u"1900", 2, u"28", u"1900"}};
  seams.driver.OnModal(u"fm1695", [&](vcl::TForm&) {
    for (const Case& c : cases) {
      SCOPED_TRACE(Utf8(c.day) + " " + Utf8(c.year));
      // The day goes in last so that it meets this case's month and year: typed before the year,
      // 29 February 2023 would still be held against the 2024 of the row before.
      form->dt2->Month->SetItemIndex(c.month - 1);
      form->dt2->YearEdit->SetText(c.year);
      form->dt2->DayEdit->SetText(c.day);
      EXPECT_EQ(form->dt2->DayEdit->Text(), c.dayShown);
      EXPECT_EQ(form->dt2->YearEdit->Text(), c.yearShown);
    }
    Testing::Click(*form, u"bt_cancel");
  });
  form->ShowModal();
  EXPECT_EQ(Files(), 0u);
}

}  // namespace
}  // namespace dovra::testing
