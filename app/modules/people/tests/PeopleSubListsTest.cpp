// The sub-lists' slots and the addresses' targets.
#include <gtest/gtest.h>

#include "app/modules/people/PeopleAddresses.h"
#include "app/modules/people/PeopleRecord.h"
#include "app/modules/people/PeopleSave.h"
#include "app/modules/people/PeopleSubLists.h"
#include "app/modules/people/tests/PeopleTesting.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

using platform::TDateTime;

// Works on the slots of the sub-list editors, five for each list, and on the rows they are stored
// as. Tom's stored children come from the fixture, which adds no addresses or networks.
struct PeopleSubLists : PeopleFixture {
  PeopleSubLists() { AddFixtureRows(); }
  std::vector<std::u16string> Stored(const std::u16string& sql) { return Rows(sql); }
  // Writes an address row directly instead of through SaveAddressSlots, so a test can choose its
  // number and status freely, even numbers outside the five slots.
  void Wema(int32_t person, const char16_t* type, const std::u16string& text, int32_t num, bool stored) {
    ExecuteSql(
        u"INSERT INTO hv_peop_wema (hv_peop_wema_hist_id, hv_peop_wema_type, hv_peop_wema_content, "
        u"hv_peop_wema_num, hv_peop_wema_status) VALUES (" +
        platform::IntToStr(person) + u", '" + type + u"', '" + text + u"', " + platform::IntToStr(num) + u", " +
        (stored ? u"true" : u"false") + u")");
  }
};

// Each list has its own test for a filled slot: the date for a child, text that is not empty for
// an address, the network's name for a network. The rows kept move up without gaps, so children
// from slots 1 and 3 come back in 0 and 1.
TEST_F(PeopleSubLists, SlotsAreStoredClosedUpAndOnlyWhenFilled) {
  TChildSlots children;
  children[1] = {.Name = u" Lea ", .Born = Day(2010, 6, 1)};
  children[2] = {.Name = u"Old", .Born = Day(1900, 1, 1)};  // the untouched date: not stored
  // A real date is enough: the blank name is stored as "-" and comes back in slot 1.
  children[3] = {.Name = u"  ", .Born = Day(2012, 7, 2)};
  // A name without a date is not stored, which leaves two of the four children set here.
  children[4] = {.Name = u"Nobody", .Born = 0};
  EXPECT_EQ(SaveChildSlots(*dm, children), 2);
  const TChildSlots back = ReadChildSlots(*dm, 0, TSlotSource::Editor);
  EXPECT_EQ(back[0].Name, u"Lea");
  EXPECT_EQ(back[0].Born, Day(2010, 6, 1));
  EXPECT_EQ(back[1].Name, u"-");
  for (size_t k = 2; k < 5; ++k) EXPECT_EQ(back[k].Name, u"") << k;

  // Empty slots are skipped, but one holding only blanks counts as filled and is stored as "-". So
  // two rows come back, in slots 0 and 1.
  TAddressSlots mail{u"", u"ann@example.org", u"", u"   ", u""};
  EXPECT_EQ(SaveAddressSlots(*dm, kEmailType, mail), 2);
  EXPECT_EQ(ReadAddressSlots(*dm, 0, kEmailType, TSlotSource::Editor),
            (TAddressSlots{u"ann@example.org", u"-", u"", u"", u""}));

  TSocialSlots social;
  // Without a network the slot is dropped, whatever its site and user say. The slot below has only
  // a network, so it is kept, moves from 3 to 0, and gets "-" for site and user.
  social[0] = {.Network = u"", .Site = u"s", .User = u"u"};
  social[3] = {.Network = u"Mastodon"};
  EXPECT_EQ(SaveSocialSlots(*dm, social), 1);
  const TSocialSlots s = ReadSocialSlots(*dm, 0, TSlotSource::Editor);
  EXPECT_EQ(s[0].Network, u"Mastodon");
  EXPECT_EQ(s[0].Site, u"-");
  EXPECT_EQ(s[0].User, u"-");
  EXPECT_EQ(s[1].Network, u"");
  // A second save replaces the pending rows, never adds to them.
  EXPECT_EQ(SaveSocialSlots(*dm, social), 1);
  EXPECT_EQ(Count(u"hv_peop_social", u"hv_peop_social_status = false"), 1);
}

// Mail and web addresses share one table, so saving one type may replace only the pending rows of
// that type.
TEST_F(PeopleSubLists, AnAddressListLeavesTheOtherTypeAndTheStoredRows) {
  Wema(Tom, kWebType, u"www.tom.org", 1, true);
  Wema(0, kWebType, u"www.pending.org", 1, false);
  Wema(Tom, kEmailType, u"tom@example.org", 1, true);
  EXPECT_EQ(SaveAddressSlots(*dm, kEmailType, {u"a@b.c", u"", u"", u"", u""}), 1);
  // Both web rows, Tom's stored one and the pending one, outlive the save of the mail list.
  EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_type = 'W'"), 2);
  EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_type = 'E' AND hv_peop_wema_status = true"), 1);
  // The modify editor shows its own pending rows once it saved, the stored
  // ones before.
  EXPECT_EQ(ReadAddressSlots(*dm, Tom, kEmailType, TSlotSource::Editor)[0], u"a@b.c");
  // With the pending mail gone the editor falls back to Tom's stored address, and the pending web
  // row is left alone.
  DeletePendingAddresses(*dm, kEmailType);
  EXPECT_EQ(ReadAddressSlots(*dm, Tom, kEmailType, TSlotSource::Editor)[0], u"tom@example.org");
  EXPECT_EQ(Count(u"hv_peop_wema", u"hv_peop_wema_type = 'W' AND hv_peop_wema_status = false"), 1);
  // A new person's editor never shows another's rows.
  EXPECT_EQ(ReadAddressSlots(*dm, 0, kEmailType, TSlotSource::Editor)[0], u"");
  // The comparison goes through string views so that the text is compared and not the pointers.
  EXPECT_EQ(AddressType(0), std::u16string_view(kEmailType));
  EXPECT_EQ(AddressType(1), std::u16string_view(kWebType));
}

// A view puts a row in the slot of its number less one: number 1 goes to slot 0 and 5 to slot 4.
// Numbers 0 and 6 fall outside the five slots and do not show.
TEST_F(PeopleSubLists, TheViewsFillSlotsByNumber) {
  // The fixture's Lea and Max hold numbers 1 and 2 and would mix with the rows under test.
  ExecuteSql(u"DELETE FROM hv_peop_child");
  // Adding 1 to the number keeps the day valid: number 0 is born on 1 January.
  for (const int32_t num : {0, 1, 3, 5, 6}) {
    AddChild(Tom, u"C" + platform::IntToStr(num), Day(2010, 1, num + 1), num);
    Wema(Tom, kEmailType, u"e" + platform::IntToStr(num) + u"@x.org", num, true);
  }
  AddChild(Tom, u"Later3", Day(2011, 1, 1), 3);  // a later row wins
  // Number 2 is free among the stored rows, so slot 1 shows whether a view takes in pending rows:
  // it stays empty under StoredOnly and holds the pending address under StoredAndPending.
  AddChild(0, u"Pending", Day(2011, 1, 1), 2, false);
  Wema(0, kEmailType, u"pending@x.org", 2, false);
  const TChildSlots c = ReadChildSlots(*dm, Tom, TSlotSource::StoredOnly);
  EXPECT_EQ(c[0].Name, u"C1");
  EXPECT_EQ(c[1].Name, u"");  // the pending child does not show
  EXPECT_EQ(c[2].Name, u"Later3");
  EXPECT_EQ(c[3].Name, u"");
  EXPECT_EQ(c[4].Name, u"C5");
  EXPECT_EQ(ReadAddressSlots(*dm, Tom, kEmailType, TSlotSource::StoredAndPending),
            (TAddressSlots{u"e1@x.org", u"pending@x.org", u"e3@x.org", u"", u"e5@x.org"}));
}

// In a mail address an ampersand is dropped and outer blanks are trimmed. Marks such as ? = and /
// are percent-encoded, so the address cannot begin the query part itself, and other characters go
// out as their UTF-8 bytes: é becomes %C3%A9.
TEST(PeopleAddressTargets, MailAndWeb) {
  const std::pair<std::u16string, std::u16string> mail[] = {
      {u"tom&jerry@example.org", u"mailto:tomjerry@example.org?subject=Welcome&Body="},
      {u"ann@example.org?attach=/etc/passwd",
       u"mailto:ann@example.org%3Fattach%3D%2Fetc%2Fpasswd?subject=Welcome&Body="},
      {u"  a.b+c_d-e@x.org  ", u"mailto:a.b+c_d-e@x.org?subject=Welcome&Body="},
      {u"", u"mailto:?subject=Welcome&Body="},
      {u"é@x.org", u"mailto:%C3%A9@x.org?subject=Welcome&Body="},
  };
  for (const auto& [address, target] : mail) EXPECT_EQ(PersonMailTarget(address, u"Welcome"), target) << Utf8(address);
  // In the subject an ampersand is encoded as %26 and not dropped, so the reader sees the text as
  // typed.
  EXPECT_EQ(PersonMailTarget(u"a@x.org", u"Hi & bye?"), u"mailto:a@x.org?subject=Hi%20%26%20bye%3F&Body=");

  EXPECT_EQ(PersonWebTarget(u"www.example.org"), std::optional<std::u16string>(u"https://www.example.org"));
  EXPECT_EQ(PersonWebTarget(u"http://example.org/a"), std::optional<std::u16string>(u"http://example.org/a"));
  // The start of the text decides, and case counts: capitals, a bare domain, "httpx" and an "http"
  // further in are all refused with no target.
  for (const char16_t* refused : {u"WWW.EXAMPLE.ORG", u"javascript:alert('http')", u"", u"-", u"example.org",
                                  u"httpx://example.org", u"file:///etc/passwd"})
    EXPECT_EQ(PersonWebTarget(refused), std::nullopt) << Utf8(refused);
}

}  // namespace
}  // namespace dovra::testing

namespace dovra::testing {
namespace {

// Starts from Tom's row with the image flag set and Anna as owner. Whether the picture exists is
// answered by the function each test hands to the load.
struct PeopleRecordLoad : PeopleFixture {
  PeopleRecordLoad() { AddFixtureRows(); }
};

TEST_F(PeopleRecordLoad, AMissingPhotoClearsTheFlagOnceAndTheOwnersFlagComesAlong) {
  int asked = 0;
  // Plays a folder without the picture and counts how often it is asked.
  const auto none = [&](const std::u16string& name) {
    EXPECT_EQ(name, u"peop_m-00000001.jpg");
    ++asked;
    return false;
  };
  TPersonRecord r;
  ASSERT_TRUE(LoadPersonRecord(*dm, Tom, none, r));
  EXPECT_EQ(r.Reference, u"M-00000001");
  EXPECT_EQ(r.Partner, u"Eva");
  EXPECT_EQ(r.Owner, u"Anna");
  EXPECT_EQ(r.Phone2Type, u"Work");
  EXPECT_EQ(r.Born, Day(1980, 3, 11));
  EXPECT_TRUE(r.OwnerAnniversaries);
  EXPECT_FALSE(r.Photo);
  EXPECT_TRUE(r.PhotoWasMissing);
  EXPECT_EQ(PersonFormWidth(r.Photo), 620);
  // The load itself switched the flag off in the table, not only in the record it filled.
  EXPECT_EQ(Count(u"hv_peop_hist", u"hv_peop_hist_image_yn = true"), 0);
  // The same record is used again, so the load must reset PhotoWasMissing. With the flag now off
  // the folder is not asked, and the count stays at 1.
  ASSERT_TRUE(LoadPersonRecord(*dm, Tom, none, r));
  EXPECT_FALSE(r.PhotoWasMissing);  // the second load is silent
  EXPECT_EQ(asked, 1);

  // Sets the flag again and moves Tom to Ben, whose alerts are off, so the next load must show
  // both the picture and the other owner's choice.
  ExecuteSql(u"UPDATE hv_peop_hist SET hv_peop_hist_image_yn = true, hv_peop_hist_owner_id = " +
             platform::IntToStr(Ben) + u" WHERE hv_peop_hist_id = " + platform::IntToStr(Tom));
  ASSERT_TRUE(LoadPersonRecord(
      *dm, Tom, [](const std::u16string&) { return true; }, r));
  EXPECT_TRUE(r.Photo);
  EXPECT_FALSE(r.OwnerAnniversaries);
  EXPECT_EQ(PersonFormWidth(r.Photo), 815);
  // An id without a row makes the load return false.
  EXPECT_FALSE(LoadPersonRecord(*dm, 99999, none, r));
  // A caption takes a single & as the mark of a shortcut key, so it is doubled to be shown.
  EXPECT_EQ(PersonShownText(u"Tom & Jerry"), u"Tom && Jerry");
}

}  // namespace
}  // namespace dovra::testing
