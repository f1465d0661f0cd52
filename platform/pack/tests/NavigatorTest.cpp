// The glow navigator over a three-row engine table: the enabled rule of
// the data navigator it derives from, and its hot and down faces.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/foundation/DVEEngine.h"
#include "platform/dbctrls/tests/support/PeopleDatabase.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"

namespace platform::pack {
namespace {

using dovra::dbctrls_testing::CountingTable;
using dovra::dbctrls_testing::PeopleDatabase;

std::array<bool, 4> EnabledButtons(const TGlowNavigator& n) {
  return {n.Buttons(nbFirst)->Enabled(), n.Buttons(nbPrior)->Enabled(), n.Buttons(nbNext)->Enabled(),
          n.Buttons(nbLast)->Enabled()};
}

struct NavigatorForm {
  NavigatorForm() : form(nullptr, u"fm_pack") {
    db.Exec(u"CREATE TABLE THREE (ID AUTOINC, NAME VARCHAR(10))");
    db.Exec(
        u"INSERT INTO THREE (NAME) VALUES ('one'); INSERT INTO THREE (NAME) VALUES ('two'); "
        u"INSERT INTO THREE (NAME) VALUES ('three')");
    table = db.Table(u"THREE");
    table->Open();
    form.SetBounds(0, 0, 300, 100);
    source = Make<TDataSource>(u"ds_three", &form);
    source->SetDataSet(table.get());
    navigator = Make<TGlowNavigator>(u"dn_three", &form,
                                     {.Bounds = {10, 10, 240, 30},
                                      .DataSource = source,
                                      .MirrorColor = 0xE0E0E0,
                                      .BorderColor = clGray,
                                      .HotColor = clYellow,
                                      .HotMirrorColor = clLime,
                                      .HotBorderColor = clBlack,
                                      .DownColor = clRed,
                                      .DownMirrorColor = clMaroon,
                                      .DownBorderColor = clBlack,
                                      .Color = clWhite});
    form.AfterConstruction();
  }
  ~NavigatorForm() { table->Close(); }
  dve::TDVEEngineScope engine;
  PeopleDatabase db;
  vcl::testing::FormSeams seams;
  std::unique_ptr<CountingTable> table;
  TForm form;
  TDataSource* source = nullptr;
  TGlowNavigator* navigator = nullptr;
};

TEST(GlowNavigator, ButtonsFollowTheRowAndTheFacesTheirState) {
  NavigatorForm f;
  using Enabled = std::array<bool, 4>;
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{false, false, true, true}));
  f.table->Next();
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, true, true}));
  // A Next onto the last row does not know it is the last.
  f.table->Next();
  EXPECT_FALSE(f.table->Eof());
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, true, true}));
  f.table->First();
  f.table->Last();
  EXPECT_EQ(f.table->RecNo(), 3);
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{true, true, false, false}));

  // Hot and pressed faces, on the enabled first button.
  f.form.Show();
  ProcessMessages();
  TNavButton& first = *f.navigator->Buttons(nbFirst);
  const TRect face = first.BoundsRect();
  auto upper = [&](const QImage& image) { return image.pixelColor(10 + face.Left + 3, 10 + 3); };
  auto lower = [&](const QImage& image) { return image.pixelColor(10 + face.Left + 3, 10 + 26); };
  QImage image = test::GrabImage(f.form, u"navigator-normal");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clWhite), 0));
  EXPECT_TRUE(test::Near(lower(image), QColor(0xE0, 0xE0, 0xE0), 0));
  test::Hover(first);
  image = test::GrabImage(f.form, u"navigator-hot");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clYellow), 0));
  EXPECT_TRUE(test::Near(lower(image), test::Rgb(clLime), 0));
  test::Press(first);
  image = test::GrabImage(f.form, u"navigator-down");
  EXPECT_TRUE(test::Near(upper(image), test::Rgb(clRed), 0));
  EXPECT_TRUE(test::Near(lower(image), test::Rgb(clMaroon), 0));
  test::Release(first);
  EXPECT_EQ(f.table->RecNo(), 1);
  EXPECT_EQ(EnabledButtons(*f.navigator), (Enabled{false, false, true, true}));
}

}  // namespace
}  // namespace platform::pack
