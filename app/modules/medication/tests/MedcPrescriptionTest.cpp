// The new-prescription form's tabs without a window: the defaults a shown
// line takes, the tab commands and the buttons they leave on, compaction
// before a save, and the end dates of the periods.
#include <gtest/gtest.h>

#include "app/modules/medication/MedcPrescription.h"
#include "app/system/tests/SystemTesting.h"

namespace dovra::testing {
namespace {

using platform::EncodeDate;

// Fills just what makes a line complete: a medicine, an illness, a format and one moment set to
// "1". Dose, period and end date stay unset, and tests spoil the line by putting Morning back to
// "0".
TMedcLine Complete(const std::u16string& medicine) {
  return {.Medicine = medicine, .Illness = u"Fever", .Format = u"tablets", .Morning = u"1"};
}

TEST(MedcTabs, AFreshFormShowsOneTabWithTheDefaults) {
  TMedcTabs tabs;
  // The leftover text shows that EmptyTabs clears the lines themselves, not just the count and the
  // current tab.
  tabs.Lines[0].Medicine = u"left over";
  EmptyTabs(tabs);
  EXPECT_EQ(tabs.Count, 1);
  EXPECT_EQ(tabs.Current, 0);
  // The defaults come from ShownLine, which replaces empty values only.
  const TMedcLine shown = ShownLine(tabs.Lines[0]);
  EXPECT_EQ(shown.Medicine, u"");
  EXPECT_EQ(shown.Dose, u"2");
  EXPECT_EQ(shown.PeriodCount, u"7");
  EXPECT_EQ(shown.PeriodKind, u"0");
  EXPECT_EQ(shown.Meal, u"1");
  for (const std::u16string* m : {&shown.Early, &shown.Morning, &shown.Noon, &shown.Evening, &shown.Late, &shown.Alarm})
    EXPECT_EQ(*m, u"0");
  // The defaults bring no medicine and no moment, so a form nobody has filled in can't pass for a
  // complete line.
  EXPECT_FALSE(MedcLineComplete(shown));
  // A stored value is shown as it is.
  TMedcLine stored = EmptyLine();
  // A dose of "0" is a value, not an empty text, so it must not turn into the default "2".
  stored.Dose = u"0";
  stored.PeriodKind = u"2";
  EXPECT_EQ(ShownLine(stored).Dose, u"0");
  EXPECT_EQ(ShownLine(stored).PeriodKind, u"2");
  // Up stands for adding a tab and Down for removing one: a single tab can be added to, but not
  // removed or left.
  const TMedcTabButtons b = TabButtons(tabs);
  EXPECT_TRUE(b.Up);
  EXPECT_FALSE(b.Down);
  EXPECT_FALSE(b.Left);
  EXPECT_FALSE(b.Right);
}

TEST(MedcTabs, AddingMovingAndRemovingTabs) {
  TMedcTabs tabs;
  EmptyTabs(tabs);
  // The count starts at 1 because EmptyTabs already leaves one tab, so nine additions reach the
  // limit of ten. Adding doesn't move the current tab.
  for (int i = 1; i < kMedcMaxTabs; ++i) EXPECT_TRUE(AddTab(tabs));
  EXPECT_EQ(tabs.Count, 10);
  EXPECT_EQ(tabs.Current, 0);
  EXPECT_FALSE(TabButtons(tabs).Up);
  EXPECT_FALSE(AddTab(tabs));
  EXPECT_EQ(tabs.Count, 10);

  // Three tabs, on tab 1: removing takes tab 3 and its line; tab 1 keeps
  // its entries and a tab added again is empty.
  EmptyTabs(tabs);
  AddTab(tabs);
  AddTab(tabs);
  tabs.Lines[0] = Complete(u"Aspirin");
  tabs.Lines[2] = Complete(u"Zinc");
  // One step right and one back return to tab index 0, where a further step left is refused.
  EXPECT_TRUE(TabRight(tabs));
  EXPECT_TRUE(TabLeft(tabs));
  EXPECT_FALSE(TabLeft(tabs));
  const TMedcTabButtons b = TabButtons(tabs);
  EXPECT_TRUE(b.Up && b.Down && b.Right);
  EXPECT_FALSE(b.Left);
  // Removal drops the last tab, not the current one, and clears its line. Otherwise the tab added
  // next would bring Zinc back.
  EXPECT_TRUE(RemoveTab(tabs));
  EXPECT_EQ(tabs.Count, 2);
  EXPECT_EQ(tabs.Current, 0);
  EXPECT_EQ(tabs.Lines[0].Medicine, u"Aspirin");
  EXPECT_TRUE(AddTab(tabs));
  EXPECT_EQ(tabs.Lines[2].Medicine, u"");

  // On the last tab the removal moves the current tab to the new last.
  tabs.Current = 2;
  EXPECT_FALSE(TabRight(tabs));
  EXPECT_FALSE(TabButtons(tabs).Right);
  // With three tabs and index 2 current, the removal leaves two tabs, so the index must fall to 1
  // to stay inside the count. The next removal takes it to 0, and the only tab left can't be
  // removed.
  EXPECT_TRUE(RemoveTab(tabs));
  EXPECT_EQ(tabs.Current, 1);
  EXPECT_TRUE(RemoveTab(tabs));
  EXPECT_FALSE(RemoveTab(tabs));
  EXPECT_EQ(tabs.Count, 1);
  EXPECT_EQ(tabs.Current, 0);
}

TEST(MedcTabs, CompactionKeepsTheCompleteTabsInOrder) {
  TMedcTabs tabs;
  EmptyTabs(tabs);
  AddTab(tabs);
  AddTab(tabs);
  AddTab(tabs);
  tabs.Lines[0] = Complete(u"Aspirin");
  tabs.Lines[1] = Complete(u"Zinc");
  // Without a moment Zinc is incomplete, so Iron has to move up from index 2 to index 1.
  tabs.Lines[1].Morning = u"0";
  tabs.Lines[2] = Complete(u"Iron");
  // The count is 4, so index 4 lies outside the tabs. Though complete, this line must be cleared
  // rather than saved.
  tabs.Lines[4] = Complete(u"beyond the count");
  // Index 3 no longer exists once two tabs remain, so compaction has to reset the current tab.
  tabs.Current = 3;
  CompactTabs(tabs);
  EXPECT_EQ(tabs.Count, 2);
  EXPECT_EQ(tabs.Current, 0);
  EXPECT_EQ(tabs.Lines[0].Medicine, u"Aspirin");
  EXPECT_EQ(tabs.Lines[1].Medicine, u"Iron");
  EXPECT_EQ(tabs.Lines[2].Medicine, u"");
  EXPECT_EQ(tabs.Lines[4].Medicine, u"");
  TMedcTabs none;
  EmptyTabs(none);
  // With nothing complete, compaction still leaves one tab.
  CompactTabs(none);
  EXPECT_EQ(none.Count, 1);
}

TEST(MedcPeriods, TheEndDateOfAPeriod) {
  struct Case {
    platform::TDateTime Begin;
    const char16_t* Count;
    const char16_t* Kind;
    platform::TDateTime End;
  };
  // Kind "0" counts days, "1" weeks and "2" months, and an unknown kind counts as days. An empty
  // or unreadable count means 7, "0" becomes 1, and large counts stop at 99: 99 months after
  // 2099-12-31 is 2108-03-31. Months end on the last valid day, and a time of day in the begin is
  // dropped.
  const Case cases[] = {
      {EncodeDate(2016, 1, 1), u"7", u"0", EncodeDate(2016, 1, 8)},
      {EncodeDate(2016, 1, 5), u"", u"0", EncodeDate(2016, 1, 12)},
      {EncodeDate(2016, 1, 5), u"abc", u"0", EncodeDate(2016, 1, 12)},
      {EncodeDate(2016, 1, 5), u"0", u"0", EncodeDate(2016, 1, 6)},
      {EncodeDate(2016, 1, 1), u"2", u"1", EncodeDate(2016, 1, 15)},
      {EncodeDate(2016, 1, 31), u"1", u"2", EncodeDate(2016, 2, 29)},
      {EncodeDate(2015, 1, 31), u"1", u"2", EncodeDate(2015, 2, 28)},
      {EncodeDate(2015, 11, 30), u"3", u"2", EncodeDate(2016, 2, 29)},
      {EncodeDate(2016, 1, 15), u"12", u"2", EncodeDate(2017, 1, 15)},
      {EncodeDate(2099, 12, 31), u"99999", u"2", EncodeDate(2108, 3, 31)},
      {EncodeDate(2016, 3, 1) + 0.75, u"1", u"0", EncodeDate(2016, 3, 2)},
      {EncodeDate(2016, 3, 1), u"1", u"9", EncodeDate(2016, 3, 2)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PeriodEnd(c.Begin, c.Count, c.Kind), c.End) << Utf8(c.Count) << " " << Utf8(c.Kind);
  EXPECT_EQ(DateDigits(EncodeDate(2016, 1, 12)), u"20160112");
  // A year below 1000 is padded to four digits, since the end date is read back as exactly eight
  // digits.
  EXPECT_EQ(DateDigits(EncodeDate(987, 11, 3)), u"09871103");
  EXPECT_EQ(MedcEndDate(DateDigits(EncodeDate(2016, 2, 29))), EncodeDate(2016, 2, 29));
}

TEST(MedcTabs, TheSavesCheckOfTheTabs) {
  TMedcLine noMoment = Complete(u"Zinc");
  noMoment.Morning = u"0";
  struct Case {
    std::vector<TMedcLine> Lines;
    TMedcTabsCheck Check;
  };
  // NothingToSave needs every tab to be incomplete. One complete tab beside an empty or
  // half-filled one gives SomeIncomplete.
  const Case cases[] = {
      {{Complete(u"Aspirin")}, TMedcTabsCheck::Complete},
      {{EmptyLine()}, TMedcTabsCheck::NothingToSave},
      {{noMoment}, TMedcTabsCheck::NothingToSave},
      {{EmptyLine(), noMoment}, TMedcTabsCheck::NothingToSave},
      {{Complete(u"Aspirin"), noMoment}, TMedcTabsCheck::SomeIncomplete},
      {{EmptyLine(), Complete(u"Aspirin"), EmptyLine()}, TMedcTabsCheck::SomeIncomplete},
      {{Complete(u"Aspirin"), Complete(u"Zinc")}, TMedcTabsCheck::Complete},
  };
  for (const Case& c : cases) {
    TMedcTabs tabs;
    EmptyTabs(tabs);
    tabs.Count = static_cast<int32_t>(c.Lines.size());
    for (size_t i = 0; i < c.Lines.size(); ++i) tabs.Lines[i] = c.Lines[i];
    // A complete line beyond the tabs counts for nothing.
    tabs.Lines[9] = Complete(u"Iron");
    EXPECT_EQ(CheckTabs(tabs), c.Check) << c.Lines.size() << " tabs";
  }
}

TEST(MedcPeriods, ThePrescriptionDateNeverLiesAfterTheBegin) {
  TMedcHeadDates d{.Begin = EncodeDate(2016, 1, 5), .Prescribed = EncodeDate(2016, 1, 5)};
  // The result tells whether the prescription date had to be moved. A later begin leaves it alone,
  // an earlier one pulls it back to the begin.
  EXPECT_FALSE(BeginDateChanged(d, EncodeDate(2016, 1, 9)));
  EXPECT_EQ(d.Prescribed, EncodeDate(2016, 1, 5));
  EXPECT_TRUE(BeginDateChanged(d, EncodeDate(2016, 1, 2)));
  EXPECT_EQ(d.Prescribed, EncodeDate(2016, 1, 2));
  EXPECT_FALSE(PrescriptionDateChanged(d, EncodeDate(2015, 12, 20)));
  EXPECT_EQ(d.Prescribed, EncodeDate(2015, 12, 20));
  EXPECT_FALSE(PrescriptionDateChanged(d, EncodeDate(2016, 1, 2)));
  // January 3 lies after the begin of January 2, so the date is held at the begin and the call
  // returns true.
  EXPECT_TRUE(PrescriptionDateChanged(d, EncodeDate(2016, 1, 3)));
  EXPECT_EQ(d.Prescribed, EncodeDate(2016, 1, 2));

  // Every tab's end date follows a new begin date, an added tab never
  // shown counting its empty period as seven days.
  TMedcTabs tabs;
  EmptyTabs(tabs);
  tabs.Lines[0] = ShownLine(tabs.Lines[0]);
  tabs.Lines[0].PeriodCount = u"1";
  tabs.Lines[0].PeriodKind = u"2";
  AddTab(tabs);
  // One month from January 31 ends on February 29, seven days on February 7. The third line lies
  // beyond the two tabs and keeps its empty end date.
  RecomputeEndDates(tabs, EncodeDate(2016, 1, 31));
  EXPECT_EQ(tabs.Lines[0].EndDate, u"20160229");
  EXPECT_EQ(tabs.Lines[1].EndDate, u"20160207");
  EXPECT_EQ(tabs.Lines[2].EndDate, u"");
}

TEST(MedcFillLists, ATypedValueIsOfferedOnTheOtherTabsOnce) {
  // The 13 entries are the three given values and ten empty places, one per tab. The offers skip
  // empty places and repeated values but compare case, so "Aspirin" and "aspirin" both stay.
  TMedcFillList list = MakeFillList({u"Aspirin", u"Zinc", u"aspirin"});
  EXPECT_EQ(list.Entries.size(), 13u);
  EXPECT_EQ(FillItems(list), (std::vector<std::u16string>{u"Aspirin", u"Zinc", u"aspirin"}));
  StoreInFillList(list, 0, u"Paracetamol");
  StoreInFillList(list, 1, u"Paracetamol");
  StoreInFillList(list, 2, u"Zinc");
  StoreInFillList(list, 10, u"out of range");
  StoreInFillList(list, -1, u"out of range");
  EXPECT_EQ(FillItems(list), (std::vector<std::u16string>{u"Aspirin", u"Zinc", u"aspirin", u"Paracetamol"}));
  // A tab emptied takes its value back out of the offers.
  StoreInFillList(list, 0, u"");
  // Both tabs held Paracetamol, so the offer goes only once the second is emptied too. Tab index 2
  // still holds Zinc, hidden as a repeat.
  StoreInFillList(list, 1, u"");
  EXPECT_EQ(FillItems(list), (std::vector<std::u16string>{u"Aspirin", u"Zinc", u"aspirin"}));
}

}  // namespace
}  // namespace dovra::testing
