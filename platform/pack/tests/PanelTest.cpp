// Smooth panels, labels, progress bars, picture views and the tabbed page
// control as painted; and the classes' identities as the text walk sees
// them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/FormTexts.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/pack/GlowControls.h"
#include "platform/pack/MetroForm.h"
#include "platform/pack/MetroTile.h"
#include "platform/pack/PageSlider.h"
#include "platform/pack/PictureView.h"
#include "platform/pack/ProgressBars.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/pack/TabbedPages.h"
#include "platform/pack/tests/PackTesting.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/StdCtrls.h"

namespace platform::pack {
namespace {

using test::GrabImage;
using test::Near;
using test::Rgb;

// Builds forms of pack controls in memory, paints them into an image and compares single pixels or
// searched areas with the expected colours; geometry, hit tests and class identities are asked of
// the objects directly. The painting tests share one order: the seams stand before the form, Make
// hangs each control on its parent from a braced list of properties, AfterConstruction ends the
// set-up, and GrabImage then paints. Colours given to controls hold red in the low byte, so
// 0x2222B2 is read back as QColor(0xB2, 0x22, 0x22). The last tests leave painting aside and
// follow a translation from catalogue entries to captions, hints and width errors.
TEST(SmoothPanel, GradientBorderAndRoundedCornersOverTheParent) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 260, 160);
  form.SetColor(clTeal);
  auto* panel =
      Make<TSmoothPanel>(u"pn_smooth", &form,
                         {.Bounds = {20, 20, 200, 100},
                          .Fill = {.Color = 0x727272, .ColorTo = 0x2222B2, .BorderColor = clWhite, .BorderWidth = 1}});
  form.AfterConstruction();
  QImage image = GrabImage(form, u"smooth-panel");
  // Takes panel coordinates and adds the panel's offset of 20 on the form. It holds the image by
  // reference, so after the second grab the same lambda reads the new picture.
  auto at = [&](int x, int y) { return image.pixelColor(20 + x, 20 + y); };
  EXPECT_TRUE(Near(at(0, 0), QColor(255, 255, 255), 0));
  // Row 1 is the first below the 1 px border and shows the start colour; row 98 is the last above
  // the bottom border at 99 and shows the end colour. The default tolerance leaves room for the
  // gradient's first and last steps.
  EXPECT_TRUE(Near(at(100, 1), QColor(0x72, 0x72, 0x72))) << at(100, 1).name().toStdString();
  EXPECT_TRUE(Near(at(100, 98), QColor(0xB2, 0x22, 0x22))) << at(100, 98).name().toStdString();

  panel->Fill().SetRounding(10);
  image = GrabImage(form, u"smooth-panel-rounded");
  // With a rounding of 10 the corner pixel lies outside the arc, so the form's teal must show
  // there, while the middle of the top edge is still border.
  EXPECT_TRUE(Near(at(0, 0), Rgb(clTeal), 0)) << at(0, 0).name().toStdString();
  EXPECT_TRUE(Near(at(100, 0), QColor(255, 255, 255), 0));
}

// 7.101: the main window's ground is a panel with a picture of the store,
// centred in the fill.
TEST(SmoothPanel, AFillPictureIsDrawnCentred) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 260, 160);
  auto* panel = Make<TSmoothPanel>(
      u"pn_ground", &form,
      {.Bounds = {0, 0, 120, 100}, .Fill = {.Color = clBlack, .BorderWidth = 0, .Picture = u"im_sun48"}});
  form.AfterConstruction();
  const QImage image = GrabImage(form, u"smooth-picture");
  EXPECT_FALSE(panel->Fill().Picture().Empty());
  // The 48 px picture in a 120 x 100 panel starts at (120 - 48) / 2 = 36 and (100 - 48) / 2 = 26.
  EXPECT_TRUE(test::AnyPixelNear(image, Bounds(36, 26, 48, 48), QColor(255, 255, 255), 0));
  // The strips left of 36 and right of 84 must stay free of the picture. Here a wide tolerance
  // makes the check stricter, since a pixel that merely comes near white already fails it.
  EXPECT_FALSE(test::AnyPixelNear(image, Rect(0, 0, 36, 100), QColor(255, 255, 255), 100));
  EXPECT_FALSE(test::AnyPixelNear(image, Rect(84, 0, 120, 100), QColor(255, 255, 255), 100));
}

// Make_Asp's three frames: outer, middle at 1, 1, inner at 1, 1, each 2 px
// smaller; the client is the whole rectangle; a caption band at the top.
TEST(SmoothPanel, FramesNestThreeDeepAndTheCaptionBandIsDrawn) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 260, 160);
  auto* outer = Make<TSmoothPanel>(u"pn_out", &form, {.Bounds = {10, 10, 200, 120}, .Fill = {.Color = clWhite}});
  auto* middle = Make<TSmoothPanel>(u"pn_mid", outer, {.Bounds = {1, 1, 198, 118}, .Fill = {.Color = 0x727272}});
  // Start and end of the caption band have the same colour, so the band is flat and can be
  // compared with no tolerance.
  Make<TSmoothPanel>(u"pn_in", middle,
                     {.Bounds = {1, 1, 196, 116},
                      .Fill = {.Color = 0x505050, .BorderWidth = 0},
                      .CaptionFont = {.Size = 10, .Color = clWhite},
                      .CaptionColorStart = 0x2222B2,
                      .CaptionColorEnd = 0x2222B2,
                      .Caption = u"<B>Header</B>"});
  form.AfterConstruction();
  // The border is not taken off the client area, so children count from the panel's outer edge.
  // The inner panel therefore lies at 10 + 1 + 1 = 12 on the form, the offset used in the pixel
  // checks below.
  EXPECT_EQ(outer->ClientRect(), Rect(0, 0, 200, 120));
  const QImage image = GrabImage(form, u"smooth-frames");
  EXPECT_TRUE(Near(image.pixelColor(12 + 150, 12 + 3), QColor(0xB2, 0x22, 0x22), 0));  // the band
  // 100 px down is below the caption band, so the inner panel's own fill shows.
  EXPECT_TRUE(Near(image.pixelColor(12 + 100, 12 + 100), QColor(0x50, 0x50, 0x50), 0));
  EXPECT_TRUE(test::AnyPixelNear(image, Bounds(12, 12, 196, 30), QColor(255, 255, 255), 8));  // the caption
}

TEST(SmoothLabelAndBars, PaintOverWhatLiesBeneath) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 320, 120);
  form.SetColor(clNavy);
  Make<TSmoothLabel>(u"lb_smooth", &form,
                     {.Bounds = {10, 10, 200, 30}, .Caption = u"MMMM", .Font = {.Size = 16, .Color = clYellow}});
  auto* metro = Make<TMetroProgressBar>(
      u"pb_metro", &form, {.Bounds = {10, 50, 300, 10}, .Min = 0, .Max = 200, .Position = 80, .Color = clRed});
  auto* smooth = Make<TSmoothProgressBar>(
      u"pb_smooth", &form,
      {.Bounds = {10, 70, 300, 20}, .Maximum = 4, .Position = 1, .ProgressColor = clLime, .Color = clWhite});
  form.AfterConstruction();
  // A position outside the range is held to it.
  smooth->SetPosition(9);
  // 9 is held to the maximum of 4, and 4 of 4 is a share of 1.0. The position goes back to 1
  // afterwards, because the picture below expects a quarter.
  EXPECT_EQ(smooth->Share(), 1.0);
  smooth->SetPosition(1);
  metro->SetPosition(-5);
  // -5 is held to the minimum of 0; 80 is then set again for the painted check.
  EXPECT_EQ(metro->Share(), 0.0);
  metro->SetPosition(80);
  const QImage image = GrabImage(form, u"label-and-bars");
  EXPECT_TRUE(test::AnyPixelNear(image, Bounds(10, 10, 200, 30), Rgb(clYellow), 8));
  EXPECT_TRUE(Near(image.pixelColor(10 + 150, 12), Rgb(clNavy), 0));  // no fill around the text
  EXPECT_TRUE(Near(image.pixelColor(10 + 100, 55), Rgb(clRed), 0));   // 80 of 200 is 120 px
  // 140 is past the 120 px of the filled part, so the bar's colour must have ended. Together with
  // the check at 100 this brackets the end of the fill.
  EXPECT_FALSE(Near(image.pixelColor(10 + 140, 55), Rgb(clRed), 0));
  EXPECT_TRUE(Near(image.pixelColor(10 + 60, 80), Rgb(clLime), 0));  // 1 of 4 is 75 px
  EXPECT_TRUE(Near(image.pixelColor(10 + 90, 80), Rgb(clWhite), 0));
}

// PictureRect follows from the bounds, the picture's size and the three switches, so this test
// needs no painting.
TEST(PictureView, WhereThePictureGoes) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  auto* view = Make<TPictureView>(u"im_view", &form, {.Bounds = {0, 0, 100, 80}, .Picture = u"im_sun48"});
  // A 48 x 48 picture in a 100 x 80 view. Centring alone gives (100 - 48) / 2 = 26 and (80 - 48) /
  // 2 = 16. Stretching in proportion scales by the smaller of 100 / 48 and 80 / 48, which gives 80
  // x 80 with 10 px left free on each side.
  const struct {
    bool stretch, proportional, center;
    TRect expected;
  } cases[] = {
      {false, false, false, Bounds(0, 0, 48, 48)}, {false, false, true, Bounds(26, 16, 48, 48)},
      {true, false, false, Bounds(0, 0, 100, 80)}, {true, true, true, Bounds(10, 0, 80, 80)},
      {false, true, true, Bounds(26, 16, 48, 48)},  // fits: kept as it is
  };
  for (const auto& c : cases) {
    view->SetStretch(c.stretch);
    view->SetProportional(c.proportional);
    view->SetCenter(c.center);
    EXPECT_EQ(view->PictureRect(), c.expected) << c.stretch << c.proportional << c.center;
  }
  view->SetBounds(0, 0, 24, 40);  // too small: proportional scales it down
  // Proportional and centre are still on from the last row of the table. The width of 24 halves
  // the picture to 24 x 24, and (40 - 24) / 2 = 8 is its top. Reordering the table would change
  // what this check starts from.
  view->SetStretch(false);
  EXPECT_EQ(view->PictureRect(), Bounds(0, 8, 24, 24));
}

TEST(TabbedPageControl, TabsInTheModelsColoursAndAHiddenRow) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  form.SetBounds(0, 0, 400, 200);
  std::vector<std::string> events;
  // Both handlers write into one list, so the order of the two events can be checked as well as
  // their number. A "?" would show that the gate was handed over already refusing.
  auto* pages = Make<TTabbedPageControl>(
      u"pc_tabs", &form,
      {.Bounds = {0, 0, 400, 200},
       .TabHeight = 26,
       .TabWidth = 80,
       .ActiveColor = clRed,
       .DefaultColor = clGray,
       .HoverColor = clLime,
       .BackgroundColor = clNavy,
       .OnChanging = [&](TObject*, bool& allow) { events.push_back(allow ? "changing" : "?"); },
       .OnChange = [&](TObject*) { events.push_back("change"); }});
  TTabbedSheet* sheets[3];
  for (int i = 0; i < 3; ++i) {
    sheets[i] = Make<TTabbedSheet>(u"ts_" + std::u16string(1, char16_t(u'a' + i)), pages,
                                   {.Caption = u"Sheet " + std::u16string(1, char16_t(u'A' + i))});
  }
  // The middle sheet keeps its index but loses its tab, so tab positions and page indexes differ
  // from here on.
  sheets[1]->SetTabVisible(false);
  form.AfterConstruction();
  // The tab is 25 px high in a row of 26; the sheet below starts at 26, after the whole row.
  EXPECT_EQ(pages->TabRect(0), Rect(0, 0, 80, 25));
  EXPECT_EQ(pages->TabRect(1), TRect{});
  // The third sheet's tab moves up into the gap and starts at 80, not at 160.
  EXPECT_EQ(pages->TabRect(2), Rect(80, 0, 160, 25));
  // The answer is a page index, not a position in the row: x = 100 falls in the second visible
  // tab, which belongs to page 2. Past the last tab, at 200, the answer is -1.
  EXPECT_EQ(pages->PageAtTab(100, 10), 2);
  EXPECT_EQ(pages->PageAtTab(200, 10), -1);
  EXPECT_EQ(sheets[0]->BoundsRect(), Rect(0, 26, 400, 200));

  form.Show();
  ProcessMessages();
  test::ClickInWindow(form, 100, 10);
  EXPECT_EQ(pages->ActivePageIndex(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"changing", "change"}));
  // The click left the pointer over the active tab, so a move to (20, 10) is needed to put it over
  // the first one. sendEvent delivers it before returning, and the grab below already sees the
  // hover colour.
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 10), pages->Widget()->mapToGlobal(QPointF(20, 10)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(pages->Widget(), &move);
  const QImage image = GrabImage(form, u"tabbed-pages");
  EXPECT_TRUE(Near(image.pixelColor(150, 3), Rgb(clRed), 0));   // the active tab
  EXPECT_TRUE(Near(image.pixelColor(3, 3), Rgb(clLime), 0));    // under the pointer
  EXPECT_TRUE(Near(image.pixelColor(300, 3), Rgb(clNavy), 0));  // the row's ground

  // A tab height of 1 hides the row; the sheets take the whole control.
  pages->SetTabHeight(1);
  EXPECT_FALSE(pages->TabsShown());
  EXPECT_EQ(sheets[2]->BoundsRect(), Rect(0, 0, 400, 200));
  // A hidden row has no tabs to hit, even at the control's topmost pixel.
  EXPECT_EQ(pages->PageAtTab(100, 0), -1);
}

// Platform design §4: the text service switches on these identities.
TEST(TextWalk, PackClassesHaveTheOriginalsIdentities) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm_pack");
  // The components are made without an owner, so this list owns them; the table below holds plain
  // pointers that stay valid as long as the list does.
  std::vector<std::unique_ptr<TComponent>> made;
  auto add = [&](TComponent* c) {
    made.emplace_back(c);
    return c;
  };
  const struct {
    TComponent* component;
    // One flag for each base class asked for below. A smooth panel is no TPanel, a smooth label no
    // TLabel and the pack's buttons no TButton, so code that casts to those classes passes them
    // by; only the sheet, the grid and the form answer to a base class here.
    bool panel, label, grid, sheet, button, formClass;
  } cases[] = {
      {add(new TMetroTile(nullptr)), false, false, false, false, false, false},
      {add(new TSmoothPanel(nullptr)), false, false, false, false, false, false},
      {add(new TPageSliderPage(nullptr)), false, false, false, false, false, false},
      {add(new TSmoothLabel(nullptr)), false, false, false, false, false, false},
      {add(new TTabbedSheet(nullptr)), false, false, false, true, false, false},
      {add(new TAdvancedStringGrid(nullptr)), false, false, true, false, false, false},
      {add(new TGlowButton(nullptr)), false, false, false, false, false, false},
      {add(new TMetroButton(nullptr)), false, false, false, false, false, false},
      {add(new TMetroForm(nullptr, u"fm_metro")), false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component->ClassName());
    EXPECT_EQ(dynamic_cast<TPanel*>(c.component) != nullptr, c.panel);
    EXPECT_EQ(dynamic_cast<TLabel*>(c.component) != nullptr, c.label);
    EXPECT_EQ(dynamic_cast<TStringGrid*>(c.component) != nullptr, c.grid);
    EXPECT_EQ(dynamic_cast<TTabSheet*>(c.component) != nullptr, c.sheet);
    EXPECT_EQ(dynamic_cast<TButton*>(c.component) != nullptr, c.button);
    EXPECT_EQ(dynamic_cast<TForm*>(c.component) != nullptr, c.formClass);
  }
  auto navigator = std::make_unique<TGlowNavigator>(nullptr);
  EXPECT_NE(dynamic_cast<TDBNavigator*>(navigator.get()), nullptr);
}

// A language's texts on a form of pack controls, as the translation of a
// whole form puts them: tiles, glow buttons and tab sheets take caption and
// hint, a smooth label its caption, the advanced grid its hint, and the
// rest keep what they were given. Every component the walk meets (the
// navigator's buttons too) is of a class the texts check knows.
TEST(TextWalk, ATranslationSetsTheTextsOfTheClassesThatTakeThem) {
  vcl::testing::FormSeams seams;
  TForm form(nullptr, u"fm0990");
  auto* pages = Make<TTabbedPageControl>(u"pc_pack", &form, {.Bounds = {0, 0, 300, 200}});
  auto* slider = Make<TPageSlider>(u"ps_pack", &form, {.Bounds = {300, 0, 300, 200}});
  // The order matters: the fit check at the end picks the tile, the glow button and the smooth
  // label as entries 0, 1 and 3. The tab control and the slider are made earlier because they are
  // parents of a sheet and a page.
  const std::vector<TControl*> controls = {
      Make<TMetroTile>(u"bt_tile", &form),
      Make<TGlowButton>(u"bt_glow", &form),
      Make<TTabbedSheet>(u"ts_sheet", pages),
      Make<TSmoothLabel>(u"lb_smooth", &form),
      Make<TAdvancedStringGrid>(u"sg_grid", &form),
      Make<TSmoothPanel>(u"pn_smooth", &form),
      Make<TMetroButton>(u"bt_nav_find", &form),
      Make<TPageSliderPage>(u"ps_page", slider),
      Make<TGlowNavigator>(u"dn_glow", &form),
      Make<TSmoothProgressBar>(u"pb_smooth", &form),
      Make<TMetroProgressBar>(u"pb_metro", &form),
      Make<TPictureView>(u"im_view", &form),
      Make<TReflectionImage>(u"im_reflect", &form),
      pages,
      slider,
  };
  form.AfterConstruction();

  dovra::texts::CatalogueCheck catalogues;
  dovra::texts::Catalogue de;
  // The catalogue is put together in memory and marked as read, with its entries added by hand.
  de.language = dovra::texts::LanguageByCode("DE");
  de.path = "memory/de.po";
  de.read = true;
  // Every control starts with known old texts and gets an entry for both caption and hint. Where
  // an old text survives, the control's class is the reason, not a lacking translation.
  for (TControl* c : controls) {
    c->SetCaption(u"Old");
    c->SetHint(u"Old hint");
    for (const char* tag : {"0", "1"}) {
      dovra::texts::PoEntry entry;
      // The key is the form's number without its "fm", the component's name and a tag, 0 for the
      // caption and 1 for the hint: "0990|bt_tile|0".
      entry.context = "0990|" + Utf16ToUtf8(c->Name()) + "|" + tag;
      entry.str = std::string("Neu ") + tag;
      de.po.entries.push_back(entry);
    }
  }
  // push_back copies the catalogue, so its entries must be complete by now.
  catalogues.catalogues.push_back(de);
  dovra::texts::ApplyFormTexts(form, dovra::texts::TextTable(catalogues), "DE");

  for (TControl* c : controls) {
    SCOPED_TRACE(c->ClassName());
    const std::string name = c->ClassName();
    // The two sets differ in one class each: the smooth label takes only a caption, the advanced
    // grid only a hint.
    const bool caption =
        name == "TMetroTile" || name == "TGlowButton" || name == "TTabbedSheet" || name == "TSmoothLabel";
    const bool hint =
        name == "TMetroTile" || name == "TGlowButton" || name == "TTabbedSheet" || name == "TAdvancedStringGrid";
    EXPECT_EQ(c->Caption(), caption ? u"Neu 0" : u"Old");
    EXPECT_EQ(c->Hint(), hint ? u"Neu 1" : u"Old hint");
  }
  size_t walked = 0;
  for (const vcl::TComponentEntry& e : vcl::WalkComponents(form)) {
    EXPECT_TRUE(dovra::texts::TextsOfClass(e.ClassName).has_value()) << e.ClassName;
    // The comparison counts as 0 or 1, so this adds up the navigator's buttons met on the way.
    walked += e.ClassName == "TNavButton";
  }
  EXPECT_GT(walked, 0u) << "the navigator's buttons are walked";

  // The fit check measures the glow button's and the smooth label's
  // captions in their widths; a tile's markup is not measured.
  for (TControl* c : {controls[0], controls[1], controls[3]}) c->SetBounds(0, 0, 20, 20);
  const std::vector<std::string> errors = dovra::texts::CheckFormFit(form, dovra::texts::TextTable(catalogues));
  // An assertion that stops the test, because the lines below index both errors.
  ASSERT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
  // The needed width depends on the font, so only the text around that number is compared.
  EXPECT_NE(errors[0].find("de: fm0990 bt_glow \"Neu 0\": needs "), std::string::npos) << errors[0];
  // The glow button has 16 of its 20 px for the caption; the label in the last check has its full
  // 20.
  EXPECT_NE(errors[0].find(" px wide, has 16"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("de: fm0990 lb_smooth \"Neu 0\": needs "), std::string::npos) << errors[1];
  EXPECT_NE(errors[1].find(" px wide, has 20"), std::string::npos) << errors[1];
}

}  // namespace
}  // namespace platform::pack
