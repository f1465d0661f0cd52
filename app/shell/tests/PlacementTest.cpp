// Dialogs placed over the main window and dressed in the theme: the places
// by size, monitor and visibility, the help tile and the hints, the two
// looks of a metro form, the tile styles by Tag, the frames and the fonts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/shell/DialogParts.h"
#include "app/shell/FormStyling.h"
#include "app/shell/hv1000.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/pack/AdvancedGrid.h"
#include "platform/pack/MetroForm.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra {
namespace {

namespace vcl = platform::vcl;
namespace pack = platform::pack;
using platform::TRect;
using vcl::Make;

// Work area and bounds are the same rectangle, so no taskbar is taken off: a dialog placed by the
// work area of the 1920 x 1080 monitor is reckoned from its full size.
vcl::TMonitor Monitor(int32_t left, int32_t top, int32_t width, int32_t height, bool primary) {
  const TRect r = platform::Bounds(left, top, width, height);
  return {.BoundsRect = r, .WorkareaRect = r, .Primary = primary};
}

// The main window at (365, 205), 1190 x 670, with the carriers of the
// hints the placement hands out.
struct MainWindow {
  // The carriers below are made on this window under fixed names. The placement takes its hint
  // texts from them, so renaming one here leaves the matching tile's hint different from what the
  // tests expect.
  TMainWindowServices main{nullptr};
  MainWindow() {
    main.SetBounds(365, 205, 1190, 670);
    Make<vcl::TLabel>(u"lb_hintsave", &main, {.Caption = u"Save the record", .Visible = false});
    Make<vcl::TLabel>(u"lb_hintclear", &main, {.Caption = u"Clear the fields", .Visible = false});
    Make<vcl::TLabel>(u"lb_dovra_close_hint", &main, {.Caption = u"Close the window", .Visible = false});
    Make<vcl::TLabel>(u"asp_10015b", &main, {.Caption = u"Help", .Visible = false});
    // The help hint comes from the menu item rather than from a label. The item hangs under the
    // menu, and its whole Hint, both halves around the bar, ends up on the help tile.
    auto* menu = Make<vcl::TMainMenu>(u"mm_main", &main);
    Make<vcl::TMenuItem>(u"mm_help", menu, {.Hint = u"Help|Opens the help centre"});
  }
};

// The expected places follow one rule: centred across, and a third of the spare height down, in
// whole numbers. For fm9910 the width becomes 475, so left is 365 + (1190 - 475) / 2 = 722 and top
// is 205 + (670 - 200) / 3 = 361. A dialog taller than the main window has negative spare height:
// (670 - 900) / 3 cuts to -76, and 205 - 76 = 129.
TEST(Placement, DialogsByNameSizeAndMonitor) {
  struct Case {
    const char* what;
    std::u16string name;
    int32_t width, height;
    // When false the window is built but not shown, and the monitor's work area takes its place in
    // the sums: top is (1080 - 200) / 3 = 293 and left is again 722, since the main window happens
    // to be centred across the monitor.
    bool mainShown;
    // With the main window's top at 20 the sum for the tall dialog gives 20 - 76 = -56, which is
    // raised to 50. On the monitor above the primary, -875 + 156 = -719 stands, so the limit must
    // not be applied there as a plain screen coordinate.
    int32_t mainLeft, mainTop;
    std::vector<vcl::TMonitor> monitors;
    TRect expected;
  };
  const vcl::TMonitor one = Monitor(0, 0, 1920, 1080, true);
  const std::vector<Case> cases = {
      {"width from the table", u"fm9910", 520, 200, true, 365, 205, {one}, platform::Bounds(722, 361, 475, 200)},
      {"a name not listed keeps its width",
       u"fm1234",
       600,
       300,
       true,
       365,
       205,
       {one},
       platform::Bounds(660, 328, 600, 300)},
      {"the weather window's own size",
       u"fm0003",
       400,
       100,
       true,
       365,
       205,
       {one},
       platform::Bounds(646, 332, 627, 287)},
      {"taller than the main window", u"fm1234", 600, 900, true, 365, 205, {one}, platform::Bounds(660, 129, 600, 900)},
      {"no higher than 50", u"fm1234", 600, 900, true, 365, 20, {one}, platform::Bounds(660, 50, 600, 900)},
      {"main hidden: the work area", u"fm9910", 520, 200, false, 365, 205, {one}, platform::Bounds(722, 293, 475, 200)},
      {"a monitor above the primary keeps its dialog",
       u"fm9910",
       520,
       200,
       true,
       365,
       -875,
       {Monitor(0, -1080, 1920, 1080, false), one},
       platform::Bounds(722, -719, 475, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared first in the round, so the monitors are in place before the main window and the
    // dialog are made and go away after both.
    vcl::Testing::FakeMonitors monitors(c.monitors);
    MainWindow w;
    // Overrides the place set by the MainWindow constructor; the size stays 1190 x 670 in every
    // case, so the sums differ only by position.
    w.main.SetBounds(c.mainLeft, c.mainTop, 1190, 670);
    if (c.mainShown) w.main.Show();
    // The name matters here: it is what the width is looked up by. The 520 set below for fm9910 is
    // replaced by 475, while fm1234 keeps its 600.
    pack::TMetroForm dialog(nullptr, c.name);
    dialog.SetBounds(0, 0, c.width, c.height);
    EXPECT_TRUE(SetDovraMetroFormPos(w.main, dialog));
    EXPECT_EQ(dialog.BoundsRect(), c.expected);
  }
}

TEST(Placement, HelpTileHintsAndThePreviousForm) {
  vcl::Testing::FakeMonitors monitors({Monitor(0, 0, 1920, 1080, true)});
  MainWindow w;
  pack::TMetroForm dialog(nullptr, u"fm1260");
  dialog.SetBounds(0, 0, 620, 400);
  // Starts as 10 x 10 at the corner, so the check of its bounds proves that the placement sets
  // both the size and the position.
  auto* question = Make<pack::TMetroButton>(u"bt_question", &dialog, {.Bounds = {0, 0, 10, 10}});
  auto* nav = Make<pack::TMetroButton>(u"bt_nav_leftone", &dialog, {});
  auto* save = Make<pack::TMetroTile>(u"bt_save", &dialog, {});
  auto* clear = Make<pack::TMetroTile>(u"bt_clear", &dialog, {});
  auto* close = Make<pack::TMetroTile>(u"bt_close", &dialog, {});
  auto* cancel = Make<pack::TMetroTile>(u"bt_cancel", &dialog, {});

  // Nothing active: "NOR-fm0000"; a metro form active: "MET-" and its name.
  SetDovraMetroFormPos(w.main, dialog);
  // No form has been shown yet, so there is no active one to name and the fixed fallback is
  // stored.
  EXPECT_EQ(w.main.vgs_prevform, u"NOR-fm0000");
  // The help button is set from the right edge of the dialog: 620 - 31 = 589 leaves 6 pixels to
  // the right of its 25. The dialog's final width must therefore be known before the button is
  // moved.
  EXPECT_EQ(question->BoundsRect(), platform::Bounds(620 - 31, 2, 25, 25));
  EXPECT_EQ(question->Hint(), u"Help|Opens the help centre");
  EXPECT_EQ(question->Cursor(), vcl::crHandPoint);
  EXPECT_TRUE(question->ShowHint());
  EXPECT_EQ(question->PictureColorHot(), w.main.vgc_hover);
  EXPECT_EQ(nav->Cursor(), vcl::crHandPoint);
  EXPECT_TRUE(nav->ShowHint());
  EXPECT_EQ(save->Hint(), u"Save the record");
  EXPECT_EQ(clear->Hint(), u"Clear the fields");
  // Searching from the last component, bt_cancel comes first.
  EXPECT_EQ(cancel->Hint(), u"Close the window");
  // Only the first match gets the hint. bt_close was made before bt_cancel, so the backward search
  // never reaches it.
  EXPECT_EQ(close->Hint(), u"");

  pack::TMetroForm other(nullptr, u"fm1250");
  // Showing this form makes it the active one, which is what the stored previous form is read from
  // in the next placement.
  other.Show();
  pack::TMetroForm second(nullptr, u"fm1261");
  // The same name as the button above but another class: a tile receives a caption as well as the
  // hint, and its bounds are not checked here.
  auto* helpTile = Make<pack::TMetroTile>(u"bt_question", &second, {});
  SetDovraMetroFormPos(w.main, second);
  EXPECT_EQ(w.main.vgs_prevform, u"MET-fm1250");
  // The test sets no size on this form, so the 620 comes from the placement.
  EXPECT_EQ(second.Width(), 620);
  EXPECT_EQ(helpTile->Caption(), u"Help (F1)");
  EXPECT_EQ(helpTile->Hint(), u"Help|Opens the help centre");

  // A plain dialog is placed only: width and hints stay.
  w.main.Show();
  // Named like an entry of the width table on purpose: a metro form of this name would shrink to
  // 475, but the plain placement leaves it at 520, which moves left to 365 + 335 = 700.
  vcl::TForm plain(nullptr, u"fm9910");
  plain.Apply({.BorderStyle = vcl::bsNone});
  plain.SetBounds(0, 0, 520, 200);
  auto* plainSave = Make<pack::TMetroTile>(u"bt_save", &plain, {.Hint = u"designed"});
  EXPECT_TRUE(SetDovraNormalFormPos(w.main, plain));
  EXPECT_EQ(plain.BoundsRect(), platform::Bounds(365 + (1190 - 520) / 2, 205 + (670 - 200) / 3, 520, 200));
  EXPECT_EQ(plainSave->Hint(), u"designed");
  // The main window was shown last and is a plain form, so the prefix is NOR- and the name is its
  // own.
  EXPECT_EQ(w.main.vgs_prevform, u"NOR-fm1000");
}

TEST(MetroForm, TheTwoLooksByTitle) {
  MainWindow w;
  pack::TMetroForm dovra(nullptr, u"fm9001");
  dovra.SetCaption(u"Dovra");
  // The order of creation is part of the test. The styling walks the components in that order and
  // ends at the line panel, so the image made after it stays untouched.
  auto* line = Make<vcl::TPanel>(u"pn_metro_line", &dovra, {.Caption = u"x"});
  auto* late = Make<vcl::TImage>(u"imt_show", &dovra, {});
  Set_MetroForm(w.main, dovra);
  // TColor holds blue, green and red from the high byte down, so 0x2222B2 is a dark red and
  // 0x0000FF below is pure red.
  EXPECT_EQ(dovra.CaptionActiveColor(), 0x2222B2u);
  EXPECT_EQ(dovra.CaptionColor(), w.main.vgc_frame);
  EXPECT_EQ(dovra.Color(), vcl::clWhite);
  EXPECT_EQ(dovra.TitleColor(), vcl::clWhite);
  EXPECT_EQ(line->BorderWidth(), 0);
  EXPECT_EQ(line->Caption(), u"");
  EXPECT_EQ(line->BevelOuter(), vcl::bvNone);
  EXPECT_EQ(line->Color(), 0x727272u);
  EXPECT_FALSE(late->Transparent()) << "the walk stops at pn_metro_line";
  EXPECT_EQ(dovra.BorderIcons(), pack::biSystemMenu | pack::biHelp);
  EXPECT_EQ(dovra.SystemIconColorHot(), 0x0000FFu);
  EXPECT_EQ(dovra.SystemIconColorPressed(), 0x0000B9u);
  EXPECT_EQ(dovra.SystemIconColorDisabled(), 0x808080u);
  EXPECT_EQ(dovra.CaptionFont().Name(), u"Tahoma");

  pack::TMetroForm rename(nullptr, u"fm9002");
  rename.SetCaption(u"Rename");
  rename.SetTag(1);
  // Made before the line panel this time, so the walk reaches it and sets it transparent.
  auto* image = Make<vcl::TImage>(u"imt_show", &rename, {});
  auto* line2 = Make<vcl::TPanel>(u"pn_metro_line", &rename, {});
  Set_MetroForm(w.main, rename);
  EXPECT_EQ(rename.CaptionActiveColor(), 0x727272u);
  EXPECT_EQ(rename.CaptionColor(), 0x727272u);
  EXPECT_EQ(rename.Color(), 0x727272u);
  EXPECT_EQ(line2->BorderWidth(), 1);
  // A border width of 1 takes one pixel off each side: a panel 100 wide would have a client area
  // from 1 to 99.
  EXPECT_EQ(line2->ClientRect(), platform::Rect(1, 1, line2->Width() - 1, line2->Height() - 1));
  EXPECT_TRUE(image->Transparent());
  // This form carries Tag 1 and ends without icons, the untagged form above gets the system menu
  // and help, and Tag 5 below leaves the icons alone.
  EXPECT_EQ(rename.BorderIcons(), 0);

  // Another Tag keeps its icons.
  pack::TMetroForm kept(nullptr, u"fm9003");
  kept.SetTag(5);
  // Set to a value neither of the other two looks produces, so finding it afterwards means that
  // the styling did not write the icons at all.
  kept.SetBorderIcons(pack::biMinimize);
  Set_MetroForm(w.main, kept);
  EXPECT_EQ(kept.BorderIcons(), pack::biMinimize);
}

// The looks of the style table, written as its rows are: normal, hover,
// pressed and disabled, each colour / border / text; '.' keeps the design.
TEST(TileStyles, EveryTagItsFourLooks) {
  MainWindow w;
  // Each theme colour gets a value of its own. With equal colours a style that took the wrong
  // field would still pass.
  w.main.vgc_caption = 0x010101;  // told apart from vgc_metro and vgc_frame
  w.main.vgc_frame = 0x020202;
  w.main.vgc_light = 0x030303;
  w.main.vgc_dimmed = 0x040404;
  w.main.vgc_hover = 0x050505;
  w.main.vgc_down = 0x060606;
  w.main.vgc_accent = 0x070707;
  // Letters map to the values set above or to fixed colours. Two pairs share a value, W with T and
  // A with a, so a row cannot tell those apart. A changed theme value above must be changed here
  // as well.
  const std::map<char, vcl::TColor> colours = {{'W', 0xFFFFFF}, {'S', 0xC0C0C0}, {'R', 0x0000FF}, {'G', 0x008000},
                                               {'M', 0x727272}, {'F', 0x020202}, {'T', 0xFFFFFF}, {'H', 0x050505},
                                               {'D', 0x060606}, {'L', 0x030303}, {'X', 0x040404}, {'C', 0x010101},
                                               {'A', 0x070707}, {'a', 0x070707}};
  struct Row {
    int64_t tag;
    // Four groups of three letters with a blank between them. In tag 722, "FTT RTT DTT FXX", the
    // second group is the hover look: red fill, white border, white text.
    const char* looks;
  };
  // Tag 75 is listed with a red normal fill because this window has no system data; the style
  // depends on more than the Tag there.
  const std::vector<Row> rows = {
      {0, "MMF MMF MMF MML"},      {100099, "FFW HWW DWW WWL"}, {100501, "FFW HWW DWW WWL"},
      {100502, "FWW HWW DWW WWL"}, {100503, "FFW HWW DWW WWL"}, {1020, "WWF WWF WWF WWL"},
      {2, "CSW HSW DSW WLL"},      {62, "WSF HSW DSW LSW"},     {72, "FTT HTT DTT FXX"},
      {172, "FTT HTT DTT FXX"},    {722, "FTT RTT DTT FXX"},    {728, "FTT HTT DTT FXX"},
      {73, "FTT HTT DTT FXX"},     {729, "FFT HHT DDT FFX"},    {75, "RTT HTT DTT FXX"},
      {-99, "FFT FFT FFT FFT"},    {3, "MMC MMH MMD MML"},      {4, "CSM HSM DSM WLL"},
      {88, "MMT MMH MMD MML"},     {9900, "FFT FFT FFT FFF"},   {1001, "AAT AAR AAD AAA"},
      {1000, "..T ..T ..T WLL"},   {9, "CSM HSM DSM WLL"},      {19, "CSM HSM DSM WLL"},
      {29, "CSM HSM DSM WLL"},     {6000, "FTT HTT DTT FXX"},   {59, "aTT HTT DTT aXX"},
      {69, "FTT HTT DTT FXX"},     {699, "FTT RTT DTT FXX"},    {1770, "GTT HTT DTT FXX"},
      {691, "FTT HTT DTT FXX"},    {79, "TFF HFT DFT TLL"},     {799, "TFF RFT DFT TLL"},
  };
  // Catches a row lost in editing. A new style needs its row above and this number raised.
  EXPECT_EQ(rows.size(), 33u);
  vcl::TForm form(nullptr, u"fm9004");
  // Three different values that do not occur in the colour map, so a part the style leaves alone
  // cannot be mistaken for one it sets, nor one part for another.
  const pack::TTileColors design{0x123456, 0x654321, 0x111111};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    auto* tile = Make<pack::TMetroTile>(u"", &form, {.Tag = row.tag});
    // All four states get the design first. Tag 1000 relies on it: its first three groups are
    // "..T", so fill and border must still be the design's after the styling, while the text turns
    // white.
    for (int s = 0; s < 4; ++s) tile->SetLook(static_cast<pack::TTileState>(s), design);
    Set_MetroTile(w.main, *tile);
    for (int s = 0; s < 4; ++s) {
      const pack::TTileColors look = tile->Look(static_cast<pack::TTileState>(s));
      // Three letters and a blank make four characters, so state 2 starts at offset 8. A row with
      // a missing blank or letter shifts every later state.
      const char* l = row.looks + 4 * s;
      // The lookup uses at(), which throws on a letter that is not in the map, so a typing error
      // in a row fails the test instead of comparing with a default colour.
      EXPECT_EQ(look.Color, l[0] == '.' ? design.Color : colours.at(l[0])) << "state " << s;
      EXPECT_EQ(look.BorderColor, l[1] == '.' ? design.BorderColor : colours.at(l[1])) << "state " << s;
      EXPECT_EQ(look.TextColor, l[2] == '.' ? design.TextColor : colours.at(l[2])) << "state " << s;
    }
  }
  // A Tag without a style keeps its design.
  auto* plain = Make<pack::TMetroTile>(u"", &form, {.Tag = 12345});
  plain->SetLook(pack::tsHover, design);
  Set_MetroTile(w.main, *plain);
  EXPECT_EQ(plain->Look(pack::tsHover), design);
}

// The dialogs' tiles as an activated dialog restyles them: each state's
// caption differs from its fill, and the fill and border of a tile that
// can be pressed from the dialog's grey (a tile of no style was grey on
// grey with a grey caption).
TEST(TileStyles, ADialogsTilesStayVisibleOnceTheDialogIsRestyled) {
  MainWindow w;
  pack::TMetroForm form(nullptr, u"fm9006");
  // The form takes the same grey the tile styles draw on, the case in which a tile could vanish.
  form.SetColor(w.main.vgc_metro);
  // Made without a Tag, so MakeDialogTile supplies its default one; the last tile brings its own
  // and keeps it.
  auto* save = MakeDialogTile(u"bt_save", &form, {.Caption = u"Save"});
  auto* off = MakeDialogTile(u"bt_imagedel", &form, {.Caption = u"Remove photo", .Enabled = false});
  auto* own = MakeDialogTile(u"bt_day0", &form, {.Caption = u"Today", .Tag = 1770});
  // As the frame's activation hook styles each tile of the form.
  for (pack::TMetroTile* tile : {save, off, own}) Set_MetroTile(w.main, *tile);
  EXPECT_EQ(save->Tag(), kDialogTileTag);
  for (int s = pack::tsNormal; s <= pack::tsDisabled; ++s) {
    SCOPED_TRACE(s);
    const pack::TTileColors look = save->Look(static_cast<pack::TTileState>(s));
    EXPECT_NE(look.TextColor, look.Color);
    if (s != pack::tsDisabled) {
      // Either the fill or the border is enough to set the tile off from the form. The disabled
      // look is exempt, but its caption must still be readable.
      EXPECT_TRUE(look.Color != form.Color() || look.BorderColor != form.Color());
    }
  }
  EXPECT_EQ(off->State(), pack::tsDisabled);
  EXPECT_NE(off->Look(pack::tsDisabled).TextColor, off->Look(pack::tsDisabled).Color);
  EXPECT_EQ(own->Tag(), 1770);  // a tile's own style stays
  EXPECT_EQ(own->Look(pack::tsNormal).Color, 0x008000u);
}

TEST(TileStyles, NamedTilesMarginsAndLayouts) {
  MainWindow w;
  vcl::TForm form(nullptr, u"fm9005");
  // The height is a parameter because some styles choose their margins by it; 40 is the ordinary
  // case and 21 the small one.
  const auto tile = [&](std::u16string_view name, int64_t tag, int32_t height = 40) {
    return Make<pack::TMetroTile>(name, &form, {.Bounds = {0, 0, 100, height}, .Tag = tag});
  };
  auto* min = tile(u"bts_metro_top_min", 1001);
  auto* close = tile(u"bts_metro_top_close", 1001);
  min->SetCaption(u"_");
  Set_MetroTile(w.main, *min);
  Set_MetroTile(w.main, *close);
  // Both tiles share Tag 1001, whose row in the style table has a red hover text. The minimise
  // tile departs from it by its name and turns silver.
  EXPECT_EQ(min->Look(pack::tsHover).TextColor, 0xC0C0C0u);
  EXPECT_EQ(close->Look(pack::tsHover).TextColor, 0x0000FFu);
  // The styling clears the caption given above; the text was set first so that an empty caption
  // means something.
  EXPECT_EQ(min->Caption(), u"");

  // The cloud tile is red without the system data (no active account).
  auto* cloud = tile(u"bt_cloud", 75);
  Set_MetroTile(w.main, *cloud);
  EXPECT_EQ(cloud->Look(pack::tsNormal).Color, 0x0000FFu);
  EXPECT_EQ(cloud->TextMarginH(), pack::kHiddenTextMargin);

  auto* t172 = tile(u"bt_172", 172);
  Set_MetroTile(w.main, *t172);
  EXPECT_EQ(t172->PictureMarginV(), 9);
  // The picture margin depends on the font name at the moment of styling. The change alone does
  // nothing to a tile already styled: it has to go through Set_MetroTile again, and then 9 becomes
  // 5.
  w.main.vgs_fontname = u"Segoe UI";
  Set_MetroTile(w.main, *t172);
  EXPECT_EQ(t172->PictureMarginV(), 5);

  auto* ebook = tile(u"im_ebook_top", 0);
  auto* zero = tile(u"bt_zero", 0);
  auto* question = tile(u"bt_question", 3);
  Set_MetroTile(w.main, *ebook);
  Set_MetroTile(w.main, *zero);
  Set_MetroTile(w.main, *question);
  // This tile and bt_zero share Tag 0, so names can refine a style: the margins of one are not
  // implied by the other's.
  EXPECT_EQ(ebook->PictureMarginH(), 4);
  EXPECT_EQ(zero->PictureMarginV(), 0);
  EXPECT_EQ(question->PictureMarginH(), 3);

  // Tag 69: no picture, picture above; with a picture, left of the text,
  // and a 21-pixel tile gets the small margins.
  auto* bare = tile(u"bt_bare", 69);
  Set_MetroTile(w.main, *bare);
  EXPECT_EQ(bare->PicturePosition(), pack::ppTop);
  EXPECT_TRUE(bare->PictureAutoSize());
  EXPECT_EQ(bare->TextMarginH(), 2);
  EXPECT_FALSE(bare->TabStop());
  EXPECT_FALSE(bare->ShowFocus());
  EXPECT_TRUE(bare->ShowHint());
  auto* small = tile(u"bt_small", 69, 21);
  // The picture has to be assigned before the styling, which looks at whether there is one to
  // choose the layout. Assigned afterwards, the tile would keep the layout of bt_bare.
  pack::AssignStorePicture(small->Picture(), u"im_pencil");
  Set_MetroTile(w.main, *small);
  EXPECT_EQ(small->PicturePosition(), pack::ppLeft);
  EXPECT_EQ(small->TextMarginV(), 1);
  EXPECT_EQ(small->PictureMarginV(), 3);
  EXPECT_EQ(small->PictureMarginH(), 5);
  EXPECT_FALSE(small->PictureAutoSize());
  // The same height and picture as the tile above, but Tag 19 gets a vertical picture margin of 2
  // instead of 3 and keeps the picture's automatic size.
  auto* small19 = tile(u"bt_small19", 19, 21);
  pack::AssignStorePicture(small19->Picture(), u"im_pencil");
  Set_MetroTile(w.main, *small19);
  EXPECT_EQ(small19->PictureMarginV(), 2);
  EXPECT_TRUE(small19->PictureAutoSize());
  auto* t29 = tile(u"bt_29", 29);
  Set_MetroTile(w.main, *t29);
  EXPECT_EQ(t29->TextMarginH(), 0);
  EXPECT_EQ(t29->TextMarginV(), 4);

  auto* t9900 = tile(u"bt_9900", 9900);
  // Cursor and caption are filled in first, since the checks below are that the style takes both
  // away again.
  t9900->SetCursor(vcl::crHandPoint);
  t9900->SetCaption(u"x");
  Set_MetroTile(w.main, *t9900);
  EXPECT_EQ(t9900->Cursor(), vcl::crDefault);
  EXPECT_EQ(t9900->Caption(), u"");
}

TEST(Activation, ADialogsComponentsRestyledThroughTheFramesRoutines) {
  Tfm1000 main(nullptr);
  // C++ does not run this step by itself when the constructor ends, so the test calls it before
  // using the window.
  main.AfterConstruction();
  pack::TMetroForm dialog(nullptr, u"fm1261");
  dialog.SetCaption(u"Rename");
  // The ampersand would be drawn as an underline with ShowAccelChar on; the restyling turns that
  // off, so such captions are shown as written.
  auto* label = Make<vcl::TLabel>(u"lb_name", &dialog, {.Caption = u"&Name"});
  auto* grid = Make<vcl::TDBGrid>(u"gr_data", &dialog, {});
  // Tag 99 asks for the frame colour. The untagged panel below has a colour of its own and must
  // come through unchanged.
  auto* frame = Make<vcl::TPanel>(u"pn_frame", &dialog, {.Tag = 99});
  auto* plain = Make<vcl::TPanel>(u"pn_plain", &dialog, {.Color = 0x123456});
  auto* bordered = Make<pack::TSmoothPanel>(u"asp_bordered", &dialog, {.Tag = 9945});
  auto* windows = Make<pack::TSmoothPanel>(u"asp_w10", &dialog, {.Tag = 892015});
  auto* tile = Make<pack::TMetroTile>(u"bt_save", &dialog, {.Tag = 69});
  // The last argument marks the form as a dialog. With true the Tag 9945 panel gets its border in
  // the text colour; with false, below, it does not.
  RestyleComponents(main, dialog, true);
  EXPECT_EQ(dialog.Color(), 0x727272u) << "the dialog's look";
  EXPECT_TRUE(label->Transparent());
  EXPECT_FALSE(label->ShowAccelChar());
  EXPECT_EQ(grid->Options() & vcl::dgColumnResize, 0);
  EXPECT_EQ(frame->Color(), main.vgc_frame);
  EXPECT_EQ(plain->Color(), 0x123456u);
  EXPECT_EQ(bordered->Fill().BorderColor(), main.vgc_text);
  EXPECT_FALSE(windows->Fill().Picture().Empty());
  EXPECT_EQ(tile->Look(pack::tsHover).Color, main.vgc_hover);

  // The main window's own pass keeps Tag 9945's border.
  vcl::TForm mainLike(nullptr, u"fm9009");
  auto* kept = Make<pack::TSmoothPanel>(u"asp_kept", &mainLike, {.Tag = 9945});
  // Read before the pass, so the comparison holds whatever border colour a new panel starts with.
  const vcl::TColor before = kept->Fill().BorderColor();
  RestyleComponents(main, mainLike, false);
  EXPECT_EQ(kept->Fill().BorderColor(), before);
}

TEST(Frames, MakeAspNestsOnePixelFrames) {
  MainWindow w;
  vcl::TForm form(nullptr, u"fm9006");
  auto* outer = Make<pack::TSmoothPanel>(u"asp_001", &form, {.Bounds = {0, 0, 100, 50}, .Caption = u"x"});
  // The inner panels get no bounds here, so the places checked below are worked out from the outer
  // panel's 100 x 50.
  auto* middle = Make<pack::TSmoothPanel>(u"asp_002", outer, {});
  auto* inner = Make<pack::TSmoothPanel>(u"asp_003", middle, {});
  auto* plain = Make<vcl::TPanel>(u"pn_004", inner, {});
  Make_Asp(w.main, *outer, *middle, *inner, *plain, 2);
  // Bounds are relative to the parent, so both nested panels start at (1, 1) and lose 2 pixels
  // each way: 98 x 48, then 96 x 46. The plain panel starts at (2, 2) and loses 4: 92 x 42.
  EXPECT_EQ(middle->BoundsRect(), platform::Bounds(1, 1, 98, 48));
  EXPECT_EQ(inner->BoundsRect(), platform::Bounds(1, 1, 96, 46));
  EXPECT_EQ(plain->BoundsRect(), platform::Bounds(2, 2, 92, 42));
  EXPECT_EQ(inner->Fill().BorderColor(), vcl::clWhite);
  EXPECT_EQ(inner->Fill().BorderWidth(), 1);
  // The middle panel has no border of its own; its one-pixel edge is what shows around the inner
  // panel.
  EXPECT_EQ(middle->Fill().BorderWidth(), 0);
  EXPECT_EQ(outer->Fill().BorderWidth(), 1);
  EXPECT_EQ(outer->Caption(), u"");
  EXPECT_EQ(outer->Fill().Color(), w.main.vgc_metro);
  w.main.vgc_frame = 0x444444;
  // Tag 69 switches fill and border of this panel to the frame colour, which was given a new value
  // above so that it differs from vgc_metro.
  outer->SetTag(69);
  Make_Asp(w.main, *outer, *middle, *inner, *plain, 2);
  EXPECT_EQ(outer->Fill().Color(), 0x444444u);
  EXPECT_EQ(outer->Fill().BorderColor(), 0x444444u);
  EXPECT_EQ(middle->Fill().Color(), w.main.vgc_metro) << "the middle panel goes by its own Tag";
}

TEST(Fonts, ProcSetFontsRestylesTheForm) {
  MainWindow w;
  auto* status = Make<vcl::TPanel>(u"pn_bott_stat", &w.main, {});
  std::vector<std::u16string> captions;
  vcl::TForm form(nullptr, u"fm9007");
  // AutoSize is off, so a new font does not resize the label by itself. The styling raises the
  // height from 13 to 15, while the 20 of the next label is left.
  auto* cream = Make<vcl::TLabel>(
      u"lb_cream", &form, {.Bounds = {0, 0, 50, 13}, .AutoSize = false, .Font = {.Name = u"Arial", .Color = 0xF0FBFF}});
  auto* blue =
      Make<vcl::TLabel>(u"lb_blue", &form, {.Bounds = {0, 0, 50, 20}, .AutoSize = false, .Font = {.Color = 0x804000}});
  auto* shape = Make<vcl::TShape>(u"sh_line", &form, {});
  // The same design colour as the blue label's font: the recolouring covers pens as well, and both
  // come out as 0x646464.
  shape->Pen().Color = 0x804000;
  auto* grid = Make<vcl::TDBGrid>(u"gr_data", &form, {});
  auto* advanced = Make<pack::TAdvancedStringGrid>(u"sg_data", &form, {});
  Proc_SetFonts(w.main, u"1000", &form);
  EXPECT_EQ(w.main.vgs_fontname, u"Tahoma");  // the test screen has no "Segoe UI"
  EXPECT_EQ(cream->Font().Name(), u"Tahoma");
  EXPECT_EQ(cream->Font().Color(), vcl::clWhite);
  EXPECT_EQ(cream->Height(), 15);
  EXPECT_EQ(blue->Font().Color(), 0x646464u);
  EXPECT_EQ(blue->Height(), 20);
  EXPECT_EQ(shape->Pen().Color, 0x646464u);
  EXPECT_EQ(grid->TitleFont().Color(), w.main.vgc_frame);
  EXPECT_EQ(grid->Font().Color(), 0x646464u);
  // A slightly darker grey than the 0x646464 of the other grid's rows; the two values are separate
  // and should not be merged.
  EXPECT_EQ(advanced->FixedFont().Color(), 0x606060u);
  EXPECT_EQ(advanced->FixedFont().Name(), u"Tahoma");
  // The busy state was switched on and off around it: the status panel
  // shows the ready colour again.
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::crDefault);
  // A panel starts with clBtnFace, so this tells that the status panel was painted at all, not
  // which colour it got.
  EXPECT_NE(status->Color(), vcl::clBtnFace);
}

}  // namespace
}  // namespace dovra
