// The picture store fm0901: every slot by name and size with its twins,
// the look-ups of module icons and badges, the order of the theme's
// recolouring through the frame, the money pictures handed out, and a
// contact sheet of every slot.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <map>

#include "app/shell/ThemeRoutines.h"
#include "app/shell/hv0901.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/pack/MetroTile.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {
namespace {

// A picture the store must have, with the exact size in pixels its drawing must come out at.
struct Slot {
  std::u16string name;
  int32_t width, height;
};

// The designed the program's code names, by family.
std::vector<Slot> DesignedSlots() {
  std::vector<Slot> designed;
  // Adds a square slot and, if asked, its twin under the same name with _disabled added, at the
  // same size.
  const auto square = [&](const std::u16string& name, int32_t size, bool twin = false) {
    designed.push_back({name, size, size});
    if (twin) designed.push_back({name + u"_disabled", size, size});
  };
  for (const char16_t* k : {u"book", u"disc", u"film", u"medc", u"peop", u"todo", u"comp", u"post", u"wine", u"plan",
                            u"docs", u"pass", u"imag", u"wami", u"bank", u"cloud", u"dovra"})
    square(std::u16string(u"im16_") + k, 16);
  // Three colours in eleven languages make 33 badges, each 200 pixels square.
  for (const char16_t* colour : {u"green", u"red", u"gray"})
    for (const char16_t* lang : {u"en", u"fr", u"nl", u"de", u"hu", u"pl", u"cz", u"it", u"es", u"pt", u"ro"})
      square(std::u16string(u"im_new_") + colour + u"_" + lang, 200);
  // Eight slots for each of the four kinds: six sizes, and the _org pictures at 16 and 128. The
  // _org pictures are the sources from which the theme draws the plain slots of the same size.
  for (const char16_t* c : {u"plan", u"peop", u"docs", u"todo"}) {
    for (int32_t s : {16, 24, 32, 48, 64, 128})
      square(u"im_plan_" + std::u16string(c) + u"_" + platform::IntToStr(s), s);
    square(u"im_plan_" + std::u16string(c) + u"_16_org", 16);
    square(u"im_plan_" + std::u16string(c) + u"_128_org", 128);
  }
  for (int32_t s : {16, 24, 32, 48, 64, 128}) square(u"im_plan_tile_transpose_" + platform::IntToStr(s), s);
  // The white picture is the source and the colour picture its target when the theme recolours, so
  // the two must have the same size.
  for (const char16_t* k : {u"comp", u"wine", u"post", u"book", u"disc", u"film", u"imag"}) {
    square(u"im_" + std::u16string(k) + u"_empty_white_64", 64);
    square(u"im_" + std::u16string(k) + u"_empty_color_64", 64);
  }
  square(u"im_free_empty_color_64", 64);
  square(u"im_status_hourglass", 50);
  square(u"im_status_info", 50);
  // The only family with twins: 13 names give 26 slots.
  for (const char16_t* n :
       {u"im_google", u"im_sun", u"im_plan", u"im_pencil", u"im_eye", u"im_information", u"im_monitor", u"im_slide",
        u"im_cabinet_open", u"im_epub_one", u"im_film_one", u"im_music_one", u"im_trans"})
    square(n, 32, true);
  for (const char16_t* n : {u"im_book_lend_info32", u"im_book_lend_possible32", u"im_book_play_discfilm32",
                            u"im_book_play_ebook32", u"im_todo_rec_open", u"im_todo_rec_archive", u"im_birthday32refl"})
    square(n, 32);
  for (const char16_t* n : {u"im_switch_on16", u"im_switch_off16", u"im_media_play", u"im_media_stop",
                            u"im_imag_show_ok", u"im_imag_show_stop"})
    square(n, 16);
  for (const char16_t* n :
       {u"im_metro_find", u"im_metro_find_delete", u"im_find", u"im_find_stop", u"im_metro_show_image",
        u"im_metro_show_list", u"im_metro_show_list_image", u"im_metro_todo_toggleyes", u"im_metro_todo_toggleno",
        u"im_metro_swap_left", u"im_metro_bank_maint_banks"})
    square(n, 32);
  square(u"im_metro_bank_maint_banks_64", 64);
  for (const char16_t* n :
       {u"im_whoami48", u"im_sett48", u"im_lang48", u"im_sun48", u"im_google48", u"im_hist48", u"im_newsoft48",
        u"im_newversion48", u"im_copyright48", u"im_free48", u"im_social48", u"im_over_movePC48", u"im_labels_48",
        u"im_gift_48", u"im_bank_account48", u"im_bank_trans48", u"im_bank_bank48"})
    square(n, 48);
  for (const char16_t* n : {u"im_metro_dovra_64", u"im_metro_gift_64", u"im_dovra_mess", u"im_dovra_mess_no"})
    square(n, 64);
  square(u"im_money_new32", 32);
  square(u"im_money_new48", 48);
  square(u"im_money_new64", 64);
  square(u"im_bank_bank32", 32);
  square(u"im_bank_bank64", 64);
  for (int32_t s : {48, 64, 128, 512}) square(u"im_report_" + platform::IntToStr(s), s);
  square(u"imt_docs_show_docs", 64);
  square(u"imt_docs_show_pass", 64);
  square(u"im_metro_names", 48);
  // The one slot that is not square, so it cannot go through the helper.
  designed.push_back({u"im_w10_color", 112, 87});
  return designed;
}

class PictureStoreTest : public ServicesFixture {
 protected:
  // Turns a missing component into a readable name, so a failed look-up shows up as a text
  // difference and not as a crash on a null pointer.
  std::u16string Named(platform::TComponent* c) { return c ? c->Name() : u"(none)"; }
  // GoogleTest builds a new fixture for each test, so pictures recoloured or replaced by one test
  // do not reach the next.
  Tfm0901 store{nullptr};
};

TEST_F(PictureStoreTest, EverySlotIsThereAtItsSize) {
  for (const Slot& s : DesignedSlots()) {
    SCOPED_TRACE(Utf8(s.name));
    pack::TPictureView* view = store.Slot(s.name);
    // Asserted because the lines below read through the pointer; the trace above names the slot
    // that is missing.
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->Visible());
    EXPECT_EQ(view->Picture().Width(), s.width);
    EXPECT_EQ(view->Picture().Height(), s.height);
  }
  // A twin is the greyed drawing of its picture.
  EXPECT_NE(store.Slot(u"im_pencil")->Picture().Image(), store.Slot(u"im_pencil_disabled")->Picture().Image());
  for (vcl::TLabel* l : {store.lb_aligntext, store.lb_textcheck}) EXPECT_FALSE(l->Visible());
  EXPECT_FALSE(store.Visible());
}

TEST_F(PictureStoreTest, ABadgeCarriesItsWordInWhiteOnItsColour) {
  // Brought to one known format first, so that pixels can be read and whole images compared
  // whatever format the store draws in.
  const QImage badge = store.Slot(u"im_new_green_de")->Picture().Image().convertToFormat(QImage::Format_ARGB32);
  const QImage other = store.Slot(u"im_new_green_fr")->Picture().Image().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(badge.pixel(100, 30) & 0xFFFFFF, 0x3C8D3Cu);  // the seal above the word
  int white = 0;
  // Counts the pure white pixels across the middle line of the 200 pixel badge. Smoothed edges of
  // the letters are not pure white and do not count, which is why a low bound is enough.
  for (int x = 20; x < 180; ++x) white += (badge.pixel(x, 100) & 0xFFFFFF) == 0xFFFFFF;
  EXPECT_GT(white, 10);     // the word across the middle
  EXPECT_NE(badge, other);  // "Neu" and "Nouveau"
  EXPECT_EQ(
      store.Slot(u"im_new_red_de")->Picture().Image().convertToFormat(QImage::Format_ARGB32).pixel(100, 30) & 0xFFFFFF,
      0xB22222u);
}

TEST_F(PictureStoreTest, TheModuleIconOfACode) {
  // Two codes differ from their slot's name: bana shares the icon of bank, and sclo leads to
  // cloud. The match is case-sensitive, so Book falls back to the dovra icon, as do an unknown and
  // an empty code.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"book", u"im16_book"}, {u"wami", u"im16_wami"},  {u"bank", u"im16_bank"},
      {u"bana", u"im16_bank"}, {u"Book", u"im16_dovra"}, {u"xyz", u"im16_dovra"},
      {u"", u"im16_dovra"},    {u"sclo", u"im16_cloud"}, {u"free", u"im16_dovra"},  // until the kind chooser exists
  };
  for (const auto& [code, slot] : cases) EXPECT_EQ(Named(store.FindMyImage16(code)), slot) << Utf8(code);
  // With the chooser: its picture of the chosen kind.
  vcl::TForm chooser(nullptr, u"fm3001");
  // The form is not handed to the store, which has to find it by itself. From then on, free gives
  // the chooser's own component and no longer the fallback.
  vcl::Make<pack::TPictureView>(u"im_free_chosen_16", &chooser);
  EXPECT_EQ(store.FindMyImage16(u"free"), chooser.FindComponent(u"im_free_chosen_16"));
}

TEST_F(PictureStoreTest, TheBadgeOfAColourInTheLanguage) {
  struct Case {
    const char16_t *colour, *lang, *slot;
  };
  // Y gives gray, G green and R red. An unknown language falls back to English in the same colour,
  // while an unknown colour falls back to the red English badge and drops the language too: Q with
  // FR gives red_en, not red_fr.
  const Case cases[] = {{u"Y", u"DE", u"im_new_gray_de"},  {u"G", u"XX", u"im_new_green_en"},
                        {u"R", u"CZ", u"im_new_red_cz"},   {u"Q", u"FR", u"im_new_red_en"},
                        {u"G", u"RO", u"im_new_green_ro"}, {u"", u"", u"im_new_red_en"}};
  // The language is read from this panel's caption at each call, so changing the caption is enough
  // to switch the badges.
  auto& lang = window->Get<vcl::TPanel>(u"pn_bott_lang");
  for (const Case& c : cases) {
    lang.SetCaption(c.lang);
    EXPECT_EQ(Named(store.Find_New_Image(c.colour)), c.slot) << Utf8(c.colour) << " " << Utf8(c.lang);
  }
}

TEST_F(PictureStoreTest, TheThemeRecoloursItsIconsInOrder) {
  // The sizes 64, 48, 32 and 24 are recoloured on images of the main window, not on slots of the
  // store, so the window needs them before the call.
  for (const char16_t* kind : {u"plan", u"docs", u"peop", u"todo"})
    for (int32_t size : {64, 48, 32, 24})
      vcl::Make<vcl::TImage>(u"im_plan_img_" + std::u16string(kind) + u"_" + platform::IntToStr(size), window.get(),
                             {.Visible = false});
  // Drops the calls recorded while the window was set up, since the whole list is compared below.
  window->FrameCalls.clear();
  store.LaunchOppositeImages(0x2222B2);
  std::vector<std::u16string> expected;
  // Six calls for each kind: the 128 source, the four window images from large to small, then the
  // 16 source. With the seven empty pictures after them that makes 31 calls.
  for (const std::u16string kind : {u"plan", u"docs", u"peop", u"todo"}) {
    expected.push_back(u"InvertColor im_plan_" + kind + u"_128_org 128 2222B2 " + kind);
    for (int32_t size : {64, 48, 32, 24})
      expected.push_back(u"InvertColor im_plan_img_" + kind + u"_" + platform::IntToStr(size) + u" " +
                         platform::IntToStr(size) + u" 2222B2 " + kind);
    expected.push_back(u"InvertColor im_plan_" + kind + u"_16_org 16 2222B2 " + kind);
  }
  for (const std::u16string kind : {u"comp", u"wine", u"post", u"book", u"disc", u"film", u"imag"})
    expected.push_back(u"InvertColor im_" + kind + u"_empty_white_64 64 2222B2 " + kind);
  // Comparing the whole list catches a missing call, an extra one and a swapped pair alike.
  EXPECT_EQ(window->FrameCalls, expected);
}

TEST_F(PictureStoreTest, TheRecolouredTargetsTakeTheirSourcesAlphaInTheColour) {
  // The frame's drawing, for the store's own sources.
  window->OnInvertColor = [this](platform::TComponent* image, int32_t size, vcl::TColor color,
                                 const std::u16string& kind) {
    // Only the store's own picture views are drawn; any other component passed in is left alone.
    if (auto* view = dynamic_cast<pack::TPictureView*>(image)) InvertColor(store, view->Picture(), size, color, kind);
  };
  // Fifteen pairs: two sizes for each of four kinds, and seven empty pictures.
  std::vector<std::pair<std::u16string, std::u16string>> pairs;  // source, target
  for (const std::u16string kind : {u"plan", u"docs", u"peop", u"todo"})
    for (const std::u16string size : {u"128", u"16"})
      pairs.emplace_back(u"im_plan_" + kind + u"_" + size + u"_org", u"im_plan_" + kind + u"_" + size);
  for (const std::u16string kind : {u"comp", u"wine", u"post", u"book", u"disc", u"film", u"imag"})
    pairs.emplace_back(u"im_" + kind + u"_empty_white_64", u"im_" + kind + u"_empty_color_64");
  // The sources are copied before the recolouring runs. Afterwards there would be nothing left to
  // show that they had not been drawn over.
  std::map<std::u16string, QImage> before;
  for (const auto& [source, target] : pairs)
    before[source] = store.Slot(source)->Picture().Image().convertToFormat(QImage::Format_ARGB32);

  store.LaunchOppositeImages(0x2222B2);
  for (const auto& [source, target] : pairs) {
    SCOPED_TRACE(Utf8(target));
    const QImage from = store.Slot(source)->Picture().Image().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(from, before[source]) << "the source stays";
    const QImage to = store.Slot(target)->Picture().Image().convertToFormat(QImage::Format_ARGB32);
    // Asserted because the loops read both images at the same coordinates, which would run outside
    // the smaller one if the sizes differed.
    ASSERT_EQ(to.size(), from.size());
    int drawn = 0, wrong = 0;
    for (int y = 0; y < to.height(); ++y)
      for (int x = 0; x < to.width(); ++x) {
        const QRgb s = from.pixel(x, y), t = to.pixel(x, y);
        // The target keeps the source's shape: its transparency may differ by one step at most,
        // which leaves room for rounding.
        if (std::abs(qAlpha(t) - qAlpha(s)) > 1) ++wrong;
        // Colour is checked on fully opaque pixels only; the soft edges are covered by the alpha
        // test above.
        if (qAlpha(t) < 255) continue;
        ++drawn;
        // The colour 0x2222B2 holds blue, green, red from the high byte down, so red is 0xB2 and
        // the other two are 0x22.
        if (qRed(t) != 0xB2 || qGreen(t) != 0x22 || qBlue(t) != 0x22) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // Without this, a target with no opaque pixel would pass, as its colour would never have been
    // looked at.
    EXPECT_GT(drawn, 0);
  }
}

TEST_F(PictureStoreTest, TheMoneyPicturesGoToTheBanksTiles) {
  auto* tile = vcl::Make<pack::TMetroTile>(u"tile_bank", window.get(), {.Visible = false});
  auto* list = vcl::Make<pack::TMetroTile>(u"bts_bank_1acc_list", window.get(), {.Visible = false});
  // A form of its own, outside the main window, so the hand-out has to reach beyond the window's
  // components.
  vcl::TForm movement(nullptr, u"fm1510");
  auto* header = vcl::Make<vcl::TImage>(u"imt_show", &movement);
  // Called with a null argument, which still fills every target checked below.
  store.Find_And_Display_Currency_Logo(nullptr);
  EXPECT_EQ(tile->Picture().Image(), store.Slot(u"im_money_new64")->Picture().Image());
  EXPECT_EQ(list->Picture().Image(), store.Slot(u"im_money_new32")->Picture().Image());
  EXPECT_EQ(header->Picture().Width(), 64);
  // These two targets are slots of the store itself: it copies one of its pictures over another.
  EXPECT_EQ(store.Slot(u"im_metro_bank_maint_banks")->Picture().Image(),
            store.Slot(u"im_bank_bank32")->Picture().Image());
  EXPECT_EQ(store.Slot(u"im_metro_bank_maint_banks_64")->Picture().Image(),
            store.Slot(u"im_bank_bank64")->Picture().Image());
}

TEST_F(PictureStoreTest, AContactSheetOfEverySlot) {
  const std::vector<pack::TPictureView*>& views = store.Slots();
  // Cells of 72 pixels leave a margin of 4 on each side of a 64 pixel picture.
  constexpr int kCell = 72, kColumns = 16;
  // Rounds up, so a last row that is only partly filled still gets its space: 33 pictures need 3
  // rows.
  const int rows = static_cast<int>((views.size() + kColumns - 1) / kColumns);
  QImage sheet(kColumns * kCell, rows * kCell, QImage::Format_ARGB32);
  sheet.fill(QColor(0x72, 0x72, 0x72));
  QPainter p(&sheet);
  for (size_t i = 0; i < views.size(); ++i) {
    const pack::TSmoothPicture& picture = views[i]->Picture();
    // Filled row by row: picture 17 goes to column 1 of row 1, at (72, 72).
    const int x = static_cast<int>(i % kColumns) * kCell, y = static_cast<int>(i / kColumns) * kCell;
    // Large pictures are shown at 64 pixels.
    const double scale = std::min(1.0, 64.0 / std::max(picture.Width(), picture.Height()));
    const int w = static_cast<int>(picture.Width() * scale), h = static_cast<int>(picture.Height() * scale);
    p.drawImage(x + (kCell - w) / 2, y + (kCell - h) / 2, picture.Rendered(w, h));
  }
  // The painter must let go of the image before it is saved.
  p.end();
  // Saving does not create folders, so the path is made first, relative to the folder the test
  // runs in.
  QDir().mkpath("screens/PictureStoreTest");
  ASSERT_TRUE(sheet.save("screens/PictureStoreTest/fm0901-store.png"));
}

}  // namespace
}  // namespace dovra::testing
