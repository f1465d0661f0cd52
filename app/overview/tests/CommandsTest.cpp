// The overview's commands over a dvfixture database: the page title a
// dialog runs under and what comes back after it, the map's query and text
// from the owner's address, the notices' commands clearing their sources
// (the web infos of the current language only), and the cloud's badges set
// the first time only.
#include "app/overview/Commands.h"
#include "app/overview/Detours.h"
#include "app/overview/tests/OverviewTesting.h"
#include "app/system/hv9000.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

namespace vcl = platform::vcl;
using namespace overview;

// Title and count start with known values, so a test can tell whether a command put them back. The
// two label references are bound before the constructor's body runs, when the base class has
// already made the window.
class Commands : public OverviewFixture {
 protected:
  Commands() {
    title.SetCaption(u"Dovra - Overview");
    count.SetCaption(u"12");
  }
  // Counts the rows where the field is TRUE, so both FALSE and an empty field read as not set.
  bool Flag(const char16_t* field) {
    return Value(u"SELECT COUNT(*) FROM hv_syst_master WHERE " + std::u16string(field) + u" = TRUE").AsInteger() > 0;
  }
  vcl::TLabel& title = Ensure<vcl::TLabel>(*window, u"lb_imt_apps_page_title");
  vcl::TLabel& count = Ensure<vcl::TLabel>(*window, u"lb_apps_recs_total");
};

TEST_F(Commands, ADialogRunsUnderItsTitleAndTheOldOneComesBack) {
  std::u16string during, countDuring;
  // The title and the count are read inside the callback because both are restored once it
  // returns. While the dialog runs, the count is blank.
  RunUnderTitle(*window, u"Dovra - About", u"im9930_show", [&] {
    during = title.Caption();
    countDuring = count.Caption();
  });
  EXPECT_EQ(during, u"Dovra - About");
  EXPECT_EQ(countDuring, u"");
  EXPECT_EQ(title.Caption(), u"Dovra - Overview");
  EXPECT_EQ(count.Caption(), u"12");

  Ensure<vcl::TMenuItem>(*window, u"mm_help_hvco").SetCaption(u"Version history...");
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_history_message = TRUE");
  // Command finds the handler by its name, and the handler is then called with the window. Showing
  // the history clears its flag and sets the counter to 0.
  Command(*window, u"bts_over_historyClick")(window.get());
  EXPECT_FALSE(Flag(u"hv_syst_master_history_message"));
  EXPECT_EQ(window->Get<vcl::TLabel>(u"lb_stat_total_history").Caption(), u"0");
  EXPECT_EQ(title.Caption(), u"Dovra - Overview");
}

TEST_F(Commands, TheMapTakesTheOwnersAddress) {
  struct Case {
    TAddress address;
    std::u16string query, text;
  };
  // The query leaves out the name and keeps the town whole, and takes the country from behind " -
  // ", so a bare "BE" gives an empty part. The text cuts the town at Cedex in either case, making
  // "GENTCEDEX" into "GENT", and keeps the country as entered. It skips a state of "-" or none,
  // and turns the doubled ampersand into one.
  for (const Case& c :
       {Case{{u"Anna", u"Berg", u"Rue Haute 3", u"75001", u"Paris Cedex 01", u"-", u"FR - France"},
             u"Rue Haute 3//,//-//,//75001//,//Paris Cedex 01//,//-//,//France//,//",
             u"Anna Berg\r\nRue Haute 3, 75001 Paris, FR - France"},
        Case{{u"Bob", u"Smith && Sons", u"1 Main St", u"12345", u"Springfield", u"IL", u"US - United States"},
             u"1 Main St//,//-//,//12345//,//Springfield//,//IL//,//United States//,//",
             u"Bob Smith & Sons\r\n1 Main St, 12345 Springfield, IL US - United States"},
        Case{{u"Cleo", u"", u"Dorp 1", u"9000", u"GENTCEDEX", u"", u"BE"},
             u"Dorp 1//,//-//,//9000//,//GENTCEDEX//,////,////,//",
             u"Cleo \r\nDorp 1, 9000 GENT, BE"}}) {
    EXPECT_EQ(MapQuery(c.address), c.query);
    EXPECT_EQ(MapText(c.address), c.text);
  }
}

TEST_F(Commands, TheWebInfoListMarksOnlyTheCurrentLanguageShown) {
  Exec(u"DELETE FROM hv_syst_webinfo");
  // Two infos in the current language and one in another, so marking them all would show up as a
  // count of 1 for FR.
  for (const char16_t* lang : {u"EN", u"EN", u"FR"})
    Exec(u"INSERT INTO hv_syst_webinfo (hv_syst_webinfo_langcode, hv_syst_webinfo_message) VALUES ('" +
         std::u16string(lang) + u"', 'news')");
  auto& counter = Ensure<vcl::TLabel>(*window, u"lb_stat_total_internet");
  counter.SetCaption(u"2");
  auto& button = Ensure<vcl::TButton>(*window, u"bt_over_stat_internet");
  button.SetVisible(true);
  // The counts below hold only under EN, so the test stops here if another language is current.
  ASSERT_EQ(window->CurrentLanguage(), u"EN");
  bt_newmessClick(*window);
  EXPECT_EQ(counter.Caption(), u"0");
  EXPECT_FALSE(button.Visible());
  EXPECT_EQ(Value(u"SELECT COUNT(*) FROM hv_syst_webinfo WHERE hv_syst_webinfo_shown = TRUE AND "
                  u"hv_syst_webinfo_langcode = 'EN'")
                .AsInteger(),
            2);
  EXPECT_EQ(Value(u"SELECT COUNT(*) FROM hv_syst_webinfo WHERE hv_syst_webinfo_shown = TRUE AND "
                  u"hv_syst_webinfo_langcode = 'FR'")
                .AsInteger(),
            0);

  // The marketing notice has its source in a master flag and not in a table of messages; its
  // command clears that flag.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_marketing_message = TRUE");
  bt_over_marketingClick(*window);
  EXPECT_FALSE(Flag(u"hv_syst_master_marketing_message"));
}

TEST_F(Commands, TheCloudSetsItsBadgesTheFirstTimeOnly) {
  // Both flags unset stands for a cloud never opened before.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_new_dovra = FALSE, hv_syst_master_new_cloud = FALSE");
  auto& tile = Ensure<vcl::TButton>(*window, u"bts_over_cloud");
  bts_over_cloudClick(*window);
  EXPECT_TRUE(Flag(u"hv_syst_master_new_dovra"));
  EXPECT_TRUE(Flag(u"hv_syst_master_new_cloud"));
  EXPECT_EQ(tile.Tag(), 72);
  EXPECT_EQ(title.Caption(), u"Dovra - Overview");

  // Only the cloud flag is reset, while new_dovra stays TRUE from the first click. That is enough
  // for the second click to set nothing, so new_dovra is what marks the first time as over.
  Exec(u"UPDATE hv_syst_master SET hv_syst_master_new_cloud = FALSE");
  // Puts the tag back to 0, so a second setting of the badge would be noticed.
  tile.SetTag(0);
  bts_over_cloudClick(*window);
  EXPECT_FALSE(Flag(u"hv_syst_master_new_cloud"));
  EXPECT_EQ(tile.Tag(), 0);
}

}  // namespace
}  // namespace dovra::testing
