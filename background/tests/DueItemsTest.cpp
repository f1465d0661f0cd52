// The due-item check through the frame's tick on the test clock: when the
// icon and its balloon show, their texts, the medication slots, the
// birthday, the date texts and the due list; and the icon's click.
#include <gtest/gtest.h>

#include <filesystem>

#include "background/DueItems.h"
#include "background/Readers.h"
#include "background/hvbg_1000.h"
#include "background/tests/FrameFixture.h"
#include "platform/os/Clock.h"
#include "platform/os/Processes.h"
#include "platform/vcl/Timers.h"
#include "platform/vcl/TrayIcon.h"

namespace dovra::background {
namespace {

using namespace testing;
using reminder::Kind;

// Drives the frame without waiting for its timers: a case writes exchange files, sets the test
// clock and calls the tick's handler itself, then looks at the shared state and at what the
// recording tray host received.
class DueItemsTest : public FrameFixture {
 protected:
  // The recording host goes in before Make, so that the frame's icon meets it from its creation
  // on.
  DueItemsTest() {
    platform::vcl::SetTrayHost(&FTray);
    Make();
  }
  // FTray is destroyed before the base fixture's members, so the frame must go and the host be
  // withdrawn here; otherwise both could still reach a dead FTray.
  ~DueItemsTest() override {
    FFrame.reset();
    platform::vcl::SetTrayHost(nullptr);
  }
  // The start data of the due-item cases, "G." at showref.
  void StartData(double stamp, double showref, const char16_t* running,
                 std::vector<std::pair<std::u16string, std::u16string>> more = {}) {
    // "G" is the display reference from which the 900 s are counted, "X" tells whether the main
    // program runs, and "GA" is the number that appears in the balloon's title.
    std::vector<std::pair<std::u16string, std::u16string>> values = {
        {u"O", u"messages"}, {u"GA", u"4"}, {u"AA", u"Click here"}, {u"X", running}, {u"G", reminder::Stamp(showref)}};
    values.insert(values.end(), more.begin(), more.end());
    FFolder.Start(stamp, values);
  }
  void TickAt(double now) {
    FClock.SetNow(now);
    FFrame->RunTimerTimer(nullptr);
  }
  bool Shows() const { return FTray.Shows(*FFrame->TrayIcon1); }
  TBackgroundState& State() { return FFrame->State(); }

  platform::vcl::RecordingTrayHost FTray;
};

TEST_F(DueItemsTest, AFlaggedToDoShowsTheIconAndBalloonFifteenMinutesAfterTheStartData) {
  StartData(At(2016, 3, 5, 9, 50), At(2016, 3, 5, 10), u"no");
  FFolder.Detail(Kind::Todo, At(2016, 3, 5, 9, 50), {Todo(u"dentist", At(2016, 3, 5, 9), At(2016, 3, 5, 9))});
  // Exactly 900 s after the reference of 10:00. The limit must be exceeded, so the to-do is only
  // noted in vgb_new; the tick at 10:15:30, after 930 s, shows it.
  TickAt(At(2016, 3, 5, 10, 15));
  EXPECT_FALSE(Shows());
  EXPECT_TRUE(FTray.balloons.empty());
  EXPECT_TRUE(State().vgb_new);

  TickAt(At(2016, 3, 5, 10, 15, 30));
  EXPECT_TRUE(Shows());
  ASSERT_EQ(FTray.balloons.size(), 1u);
  // The 4 is the "GA" of the start data and not a count of due items: the due list below holds a
  // single row.
  EXPECT_EQ(FTray.balloons[0].title, u"Dovra messages: 4");
  EXPECT_EQ(FTray.balloons[0].text, u"\r\nClick here.\r\n");
  EXPECT_EQ(FTray.balloons[0].timeoutMs, 5000u);
  EXPECT_EQ(FTray.balloons[0].flags, platform::vcl::bfInfo);
  EXPECT_EQ(FFrame->TrayIcon1->Hint(), u"Dovra messages: 4\r\nClick here.");
  // Showing the balloon clears the flag, so later ticks do not repeat it without fresh news.
  EXPECT_FALSE(State().vgb_new);
  ASSERT_EQ(State().dueList.size(), 1u);
  EXPECT_EQ(State().dueList[0][4], u"dentist");
}

TEST_F(DueItemsTest, WhileTheMainProgramRunsNothingShowsUntilItsClosingStartData) {
  StartData(At(2016, 3, 5, 9, 50), At(2016, 3, 5, 10), u"yes");
  FFolder.Detail(Kind::Todo, At(2016, 3, 5, 9, 50), {Todo(u"dentist", At(2016, 3, 5, 9), At(2016, 3, 5, 9))});
  // Made visible by hand, so that the tick has an icon to hide.
  FFrame->TrayIcon1->SetVisible(true);
  TickAt(At(2016, 3, 5, 10, 20));
  EXPECT_FALSE(Shows());
  EXPECT_FALSE(State().vgb_new);
  EXPECT_TRUE(FTray.balloons.empty());

  // Only the start data is written again, with "no" and a reference of 12:00. The to-do from the
  // earlier file must still be announced, at 12:15:01 and not yet at 12:15:00.
  StartData(At(2016, 3, 5, 12), At(2016, 3, 5, 12), u"no");
  TickAt(At(2016, 3, 5, 12, 15));
  EXPECT_FALSE(Shows());
  TickAt(At(2016, 3, 5, 12, 15, 1));
  EXPECT_TRUE(Shows());
  EXPECT_EQ(FTray.balloons.size(), 1u);
}

TEST_F(DueItemsTest, MedicationSlotsAreDueFifteenMinutesEitherSideInChecksSevenMinutesApart) {
  StartData(At(2016, 3, 5, 6), At(2016, 3, 5, 6), u"no");
  const std::array<std::u16string, 5> morning = {u"0000", u"0800", u"0000", u"0000", u"0000"};
  FFolder.Detail(Kind::Medc, At(2016, 3, 5, 6),
                 {Medicine(u"1", At(2016, 3, 9), morning), Medicine(u"2", At(2016, 3, 5), morning),
                  Medicine(u"3", At(2016, 3, 4), morning)});
  // Only the readers run here, so no due check has happened yet. The rows dated 9 and 5 March
  // count and the one dated 4 March does not: the day itself is still included.
  RunReaders(State(), At(2016, 3, 5, 7), {true});
  ASSERT_EQ(State().vgi_medcount, 2);
  struct Check {
    int h, n, s;
    int due;
  };
  // The slot is 08:00, so the window runs from 07:45:00 to 08:15:00 with both ends included; one
  // second outside either end gives 0.
  for (const Check& c : {Check{7, 44, 59, 0}, Check{7, 45, 0, 2}, Check{8, 15, 0, 2}, Check{8, 15, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.h << ":" << c.n << ":" << c.s);
    // Without this reset the seven-minute spacing would suppress the cases that follow within
    // seconds of the one before.
    State().vgd_lastmedcheck = 0;
    State().vgi_slotcount = {0, 0, 0, 0, 0};
    ShowIt(State(), *FFrame->TrayIcon1, At(2016, 3, 5, c.h, c.n, c.s));
    EXPECT_EQ(State().vgi_medcount, c.due);
    EXPECT_EQ(State().vgi_slotcount[1], c.due > 0 ? 1 : 0);
  }
  EXPECT_EQ(FTray.balloons.back().title, u"Dovra messages: 4\r\nDovra medications: 2");

  // At most one check in 7 minutes; each check that finds the slot due counts.
  State().vgd_lastmedcheck = 0;
  State().vgi_slotcount = {0, 0, 0, 0, 0};
  // Minutes above 40 belong to 7 o'clock, the 4 to 8 o'clock. 07:56 comes 6 minutes after the
  // check at 07:50 and is skipped, 07:57 comes exactly 7 after it and counts, 07:59 is skipped,
  // and 08:04 is again 7 after 07:57.
  for (int minute : {50, 56, 57, 59, 4}) {
    ShowIt(State(), *FFrame->TrayIcon1, At(2016, 3, 5, minute > 40 ? 7 : 8, minute));
  }
  EXPECT_EQ(State().vgi_slotcount[1], 3);  // 07:50, 07:57, 08:04
  EXPECT_EQ(State().vgd_lastmedcheck, At(2016, 3, 5, 8, 4));
}

TEST_F(DueItemsTest, ASlotWrittenAsNoIntakeIsNeverDue) {
  StartData(At(2016, 3, 5, 0), At(2016, 3, 4), u"no");
  FFolder.Detail(Kind::Medc, At(2016, 3, 5, 0),
                 {Medicine(u"1", At(2016, 3, 9), {u"0000", u"0000", u"0000", u"0000", u"0000"})});
  // Five past midnight lies within 15 minutes of 00:00, so a "0000" taken as a time of day would
  // be due here.
  RunReaders(State(), At(2016, 3, 5, 0, 5), {true});
  State().vgd_lastmedcheck = 0;
  ShowIt(State(), *FFrame->TrayIcon1, At(2016, 3, 5, 0, 5));
  EXPECT_EQ(State().vgi_medcount, 0);
  EXPECT_EQ(State().vgi_slotcount, (std::array<int, 5>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(FTray.balloons.empty());
}

TEST_F(DueItemsTest, TheBirthdayIsListedFirstAndCountsOnlyBesideAToDo) {
  StartData(At(2016, 3, 5, 6), At(2016, 3, 5, 6), u"no",
            {{u"R", u"19700305000000"}, {u"P", u"Anna"}, {u"Q", u"Happy birthday"}, {u"F", u"EN"}, {u"BC", u"March"}});
  // The reference is three hours old, so the hold-back has passed. What keeps the icon hidden is
  // that the birthday stands alone; vgb_new stays set.
  TickAt(At(2016, 3, 5, 9));
  ASSERT_EQ(State().dueList.size(), 1u);
  // The last field is the sort key. Its year 1916 places the birthday before rows whose keys begin
  // with 2016.
  EXPECT_EQ(State().dueList[0],
            (DueRow{u"1", u"March 5, 2016", u"", u"Dovra", u"Anna, Happy birthday", u"19160305000000"}));
  EXPECT_FALSE(Shows());
  EXPECT_TRUE(State().vgb_new);

  FFolder.Detail(
      Kind::Todo, At(2016, 3, 5, 8),
      {Todo(u"later", At(2016, 3, 5, 10), At(2016, 3, 5, 10)), Todo(u"now", At(2016, 3, 5, 8), At(2016, 3, 5, 8))});
  // At 9:01 the to-do of 8:00 is due and the one of 10:00 is not, which leaves one to-do beside
  // the birthday.
  TickAt(At(2016, 3, 5, 9, 1));
  EXPECT_TRUE(Shows());
  EXPECT_EQ(State().vgi_duecount, 2);  // one flagged to-do and the birthday
  ASSERT_EQ(State().dueList.size(), 2u);
  EXPECT_EQ(State().dueList[0][4], u"Anna, Happy birthday");
  EXPECT_EQ(State().dueList[1][0], u"2");
  EXPECT_EQ(State().dueList[1][4], u"now");
}

TEST_F(DueItemsTest, NothingDueHidesTheIconAndTheCheckRepeats) {
  StartData(At(2016, 3, 5, 6), At(2016, 3, 5, 6), u"no");
  FFrame->TrayIcon1->SetVisible(true);
  TickAt(At(2016, 3, 5, 9));
  EXPECT_FALSE(Shows());
  // The flag survives a check that finds nothing, and it is what lets the next tick check again.
  EXPECT_TRUE(State().vgb_new);
  EXPECT_EQ(State().windowTitle, u"Dovra messages (0)");
}

TEST_F(DueItemsTest, DateTextsFollowTheLanguageAndTheListIsSortedOnItsKey) {
  TBackgroundState& state = State();
  // The month's name is taken from "BC" as it stands; the language decides only the order and the
  // punctuation around it.
  state.strt.values[u"BC"] = u"March";
  EXPECT_EQ(DateCaption(state, At(2016, 3, 5), u"EN"), u"March 5, 2016");
  state.strt.values[u"BC"] = u"M\u00E4rz";
  EXPECT_EQ(DateCaption(state, At(2016, 3, 5), u"DE"), u"5. M\u00E4rz 2016");
  state.strt.values[u"BC"] = u"mars";
  EXPECT_EQ(DateCaption(state, At(2016, 3, 5), u"FR"), u"5 mars 2016");
  state.strt.values[u"BC"] = u"martie";
  EXPECT_EQ(DateCaption(state, At(2016, 3, 5), u"RO"), u"5 martie 2016");

  StartData(At(2016, 3, 5, 6), At(2016, 3, 5, 6), u"no", {{u"L", u"To-do"}, {u"M", u"Document"}});
  // The to-dos are written latest first and the document sits in a file of its own, so the
  // expected order can only come from sorting.
  FFolder.Detail(
      Kind::Todo, At(2016, 3, 5, 8),
      {Todo(u"second", At(2016, 3, 5, 7), At(2016, 3, 5, 7)), Todo(u"first", At(2016, 3, 4, 7), At(2016, 3, 4, 7))});
  FFolder.Detail(Kind::Docs, At(2016, 3, 5, 8),
                 {{u"D", u"passport", u"type", u"True", u"20160101000000", u"20160305060000", u"", u"1", u"c"}});
  TickAt(At(2016, 3, 5, 9));
  ASSERT_EQ(state.dueList.size(), 3u);
  EXPECT_EQ(state.dueList[0][4], u"first");
  EXPECT_EQ(state.dueList[1][4], u"passport");
  // The key joins the stamp, the kind's caption from the start data and the text. The document's
  // stamp is the 06:00 of 5 March, not its January date, which puts it between the to-dos of 4
  // March and 5 March 07:00.
  EXPECT_EQ(state.dueList[1][5], u"20160305060000 Document passport");
  EXPECT_EQ(state.dueList[2][4], u"second");
  // The numbers are given after sorting, so they follow the displayed order.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(state.dueList[i][0], platform::Utf8ToUtf16(std::to_string(i + 1)));
}

TEST_F(DueItemsTest, EachClickHidesTheIconAndStartsTheMainProgramOnItsMessages) {
  // Starts are recorded instead of carried out, so the program written below is never run.
  platform::RecordingProcesses processes;
  platform::ScopedProcesses useProcesses(processes);
  const std::string program = FHome.Path() + "/dovra";
  platform::vcl::TTrayIcon* icon = FFrame->TrayIcon1;
  for (auto* event : {&icon->OnClick, &icon->OnDblClick, &icon->OnBalloonClick}) {
    icon->SetVisible(true);
    (*event)(icon);
    EXPECT_FALSE(Shows());
  }
  EXPECT_TRUE(processes.spawns.empty());  // no main program beside it

  platform::testing::WriteTextFile(program, "#!/bin/sh\n");
  // The click handler asks for execute permission, so writing the file alone would not be enough.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  for (auto* event : {&icon->OnClick, &icon->OnDblClick, &icon->OnBalloonClick}) {
    icon->SetVisible(true);
    // Cleared for each event, so every one of the three must cause exactly one start of its own.
    processes.spawns.clear();
    (*event)(icon);
    EXPECT_FALSE(Shows());
    EXPECT_EQ(processes.spawns, (std::vector<std::vector<std::string>>{{program, "BACKGROUND_TO_MESSAGES"}}));
  }
}

}  // namespace
}  // namespace dovra::background
