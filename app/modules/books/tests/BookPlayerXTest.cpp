// The film window fm2100 on a real X server (an Xvfb of 1280 x 800, Qt's
// xcb platform, no window manager) over a copy of the built master: the
// film Harbour Lights, a 2 s 320 x 240 video that ffmpeg makes, played
// from the books panel's play command. Where the server puts the window
// and its size as xdotool reads them, the video's pixels as the server has
// them, and what the model holds beside them (title line, times, tiles).
// The screenshot goes to screens/BookPlayerXTest/fm2100-film-x.png.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/modules/books/hv1000books_play.h"
#include "app/modules/books/hv2100.h"
#include "app/modules/books/hv9100.h"
#include "app/shell/hv1000.h"
#include "app/system/ComponentOps.h"
#include "app/system/tests/SystemTesting.h"
#include "engine/components/DVEQuery.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/testing/MediaFiles.h"
#include "platform/vcl/tests/desktop/XTestMain.h"

namespace dovra::testing {
namespace {

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

struct BookPlayerX : ServicesFixture {
  BookPlayerX() {
    system = OpenMaster(folder);
    seams.clock.SetNow(platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0));
    books = std::make_unique<Tdm9100>(nullptr);
    books->DoCreate();
    film = folder.File("harbour.avi");
    ExecuteSql(u"INSERT INTO hv_book_author (hv_book_author_desc, hv_book_author_disc) VALUES ('-', 'film')");
    dve::TDVEQuery q(nullptr);
    q.SetDatabaseName("DBBrevane");
    q.SetSQLText(
        u"INSERT INTO hv_book_hist (hv_book_hist_disc, hv_book_hist_title, hv_book_hist_discfile, hv_book_hist_lend, "
        u"hv_book_hist_author_id) VALUES ('film', 'Harbour Lights', :file, 1, (SELECT MAX(hv_book_author_id) FROM "
        u"hv_book_author))");
    q.ParamByName(u"file")->SetAsWideString(platform::Utf8ToUtf16(film));
    q.ExecSQL();
    list = dynamic_cast<dve::TDVEQuery*>(books->FindComponent(u"quhv_book_data_recs"));
    EXPECT_NE(list, nullptr);
    list->Close();
    list->SetDatabaseName("DBBrevane");
    list->SetSQLText(
        u"SELECT hv_book_hist_id AS ID, hv_book_hist_title AS Title FROM hv_book_hist WHERE hv_book_hist_disc = "
        u"'film'");
    list->Open();

    system->tbhv_syst_master->Open();
    frame->AfterConstruction();
    frame->SetBounds(0, 0, 1280, 800);
    frame->apn_global->SetVisible(true);
    ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
    frame->vgb_texts_active = true;
    frame->proc_load_multi_language(u"EN");
    frame->vgs_bookmode = u"film";
    frame->Show();
    frame->FormResize(frame.get());
    frameForms.MessageWindow();
    frame->vgb_validate_clicks = false;
    frame->vgb_ready = true;
    InstallBookPlayer(*frame);
  }
  ~BookPlayerX() override {
    if (fm2100) fm2100->my_own_close_query();
    frame->Hide();
    frame.reset();
    books.reset();
  }
  // The loop run, the test clock 10 ms a turn, until pred holds or the
  // limit of real time passed (the film plays in real time).
  bool Pump(const std::function<bool()>& pred, int limitMs = 20000) {
    const QDeadlineTimer deadline(limitMs);
    while (!pred()) {
      if (deadline.hasExpired()) return false;
      seams.clock.Advance(10);
      vcl::ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  ScratchFolder folder;
  std::unique_ptr<Tdm9000> system;
  std::unique_ptr<Tdm9100> books;
  dve::TDVEQuery* list = nullptr;
  std::unique_ptr<Tfm1000> frame = std::make_unique<Tfm1000>(nullptr);
  TLinkedForms frameForms{*frame};
  std::string film;
};

TEST_F(BookPlayerX, TheFilmWindowOnTheServerShowsTheVideoAndWhatTheModelHolds) {
  ASSERT_TRUE(vcl::Testing::MakeVideo(film, 320, 240, 2000)) << "ffmpeg is needed";
  ASSERT_NE(fm2100, nullptr);
  Tfm2100& fm = *fm2100;
  bool shown = false;
  seams.driver.OnModal(u"fm2100", [&](vcl::TForm& f) {
    ASSERT_TRUE(Pump([&] { return fm.medplay->Mode() == vcl::mpPlaying && f.Widget() && f.Widget()->isVisible(); }))
        << "the film did not play within 20 s";
    // Half a second in: the picture has reached the server.
    const QDeadlineTimer settle(500);
    Pump([&] { return settle.hasExpired(); });
    shown = true;

    // The window where the model has it, at the model's size.
    const std::string id = std::to_string(f.Widget()->winId());
    const std::string geometry = Output("xdotool getwindowgeometry " + id);
    EXPECT_NE(geometry.find("Position: " + std::to_string(f.Left()) + "," + std::to_string(f.Top())), std::string::npos)
        << geometry;
    EXPECT_NE(geometry.find("Geometry: 320x394"), std::string::npos) << geometry;
    EXPECT_EQ(f.Width(), 320);
    EXPECT_EQ(f.Height(), 394);

    // What the model holds: the title line, the film's length, the tiles
    // of a film that plays.
    EXPECT_EQ(platform::Utf16ToUtf8(fm.lb_hvco_info->Caption()), "Harbour Lights");
    EXPECT_EQ(platform::Utf16ToUtf8(fm.pn_ztime->Caption()), "00:02");
    EXPECT_FALSE(fm.mp_green->Enabled());
    EXPECT_TRUE(fm.mp_yellow->Enabled());
    EXPECT_TRUE(fm.mp_red->Enabled());
    EXPECT_FALSE(fm.bt_maxmin->Visible()) << "below 850 pixels";

    // The server's pixels: the test picture's many colours inside the video
    // area (a black area, or one the player never drew, has one or two).
    const QImage pixels = QGuiApplication::primaryScreen()
                              ->grabWindow(0, f.Left(), f.Top(), f.Width(), f.Height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const std::string dir = "screens/BookPlayerXTest";
    QDir().mkpath(QString::fromStdString(dir));
    pixels.save(QString::fromStdString(dir + "/fm2100-film-x.png"));
    const platform::TPoint video = fm.Panel201->ClientToScreen({0, 0});
    std::set<QRgb> colours;
    for (int y = video.Y - f.Top(); y < video.Y - f.Top() + fm.Panel201->Height() && y < pixels.height(); y += 3)
      for (int x = video.X - f.Left(); x < video.X - f.Left() + fm.Panel201->Width() && x < pixels.width(); x += 3)
        if (x >= 0 && y >= 0) colours.insert(pixels.pixel(x, y) & 0xFFFFFF);
    EXPECT_GE(colours.size(), 8u) << "the video area holds " << colours.size() << " colours";
    fm.bt_closexClick(&fm);
  });
  ASSERT_TRUE(list->Locate(u"Title", platform::Variant(std::u16string(u"Harbour Lights")), {}));
  frame->bts_book_readoneClick(frame.get());
  EXPECT_TRUE(shown);
  EXPECT_FALSE(fm.Visible());
  EXPECT_EQ(fm.medplay->Mode(), vcl::mpNotReady);
}

}  // namespace
}  // namespace dovra::testing

int main(int argc, char** argv) {
  dve::TDVEEngineScope engine;
  return platform::vcl::testing::RunXTests(argc, argv, {.Program = "BookPlayerXTest", .Screen = "1280x800x24"});
}
