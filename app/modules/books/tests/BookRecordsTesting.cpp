#include "app/modules/books/tests/BookRecordsTesting.h"

#include <QBuffer>
#include <QImage>
#include <filesystem>

#include "engine/components/DVEQuery.h"
#include "platform/rtl/Convert.h"

namespace dovra::testing {

platform::TDateTime BookToday() {
  return platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

std::string BookJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 30));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

BookRecordsFixture::BookRecordsFixture() {
  system = OpenMaster(folder);
  window->vgb_validate_clicks = true;
  window->proc_load_multi_language(u"EN");
  seams.clock.SetNow(BookToday());
  window->vgd_today = BookToday();
  std::filesystem::create_directories(folder.File("images"));
  window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
  OpenNewContainer(*window, folder.File("images/Dovra_img.cfs"));
  dm = std::make_unique<Tdm9100>(nullptr);
  dm->DoCreate();
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  Exec(u"insert into hv_syst_coun (hv_syst_coun_desc) values ('Norway')");
  Exec(u"insert into hv_syst_coun (hv_syst_coun_desc) values ('Chile')");
  BlueHarbour = AddRecord(u"book", u"Blue Harbour", u"Lind, Vera", true);
  QuietRivers = AddRecord(u"book", u"Quiet Rivers", u"Ortiz, Ana");
  BookSaveLend({.Id = QuietRivers,
                .Mode = u"book",
                .Lent = true,
                .Borrower = u"Ben",
                .From = BookToday(),
                .To = platform::EncodeDate(2016, 2, 5)});
  {
    TBookEntry e{.Mode = u"book", .Title = u"Rain Notes", .BookForm = u"E-book", .Author = u"Ortiz, Ana"};
    e.Electronic = true;
    e.DiscFile = platform::Utf8ToUtf16(folder.File("Rain Notes.epub"));
    e.Saved = BookToday();
    BookSaveNew(*window, e, {});
    RainNotes = IdOf(u"Rain Notes");
  }
  NightTrain = AddRecord(u"disc", u"Night Train", u"Moss, Ray");
}

BookRecordsFixture::~BookRecordsFixture() {
  dm.reset();
  system.reset();
}

void BookRecordsFixture::Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

std::vector<std::u16string> BookRecordsFixture::Rows(const std::u16string& sql) {
  return SelectRows(sql);
}

std::u16string BookRecordsFixture::One(const std::u16string& sql) {
  const std::vector<std::u16string> rows = Rows(sql);
  return rows.empty() ? u"(none)" : rows.front();
}

int32_t BookRecordsFixture::AddRecord(const std::u16string& mode, const std::u16string& title,
                                      const std::u16string& author, bool cover) {
  TBookEntry e{.Mode = mode, .Title = title, .Author = author, .Saved = BookToday()};
  if (platform::Trim(author) == u"Lind, Vera") e.Country = u"Norway";
  TBookCover c;
  if (cover) c = {.Present = true, .Jpeg = [] { return BookJpeg(60, 90); }};
  BookSaveNew(*window, e, c);
  return IdOf(title);
}

int32_t BookRecordsFixture::IdOf(const std::u16string& title) {
  const std::vector<std::u16string> rows =
      Rows(u"select hv_book_hist_id from hv_book_hist where hv_book_hist_title = '" + title + u"'");
  return rows.empty() ? 0 : platform::StrToInt(rows.front());
}

int64_t BookRecordsFixture::Count(const std::u16string& table) {
  return platform::StrToInt64(One(u"select count(*) from " + table));
}

}  // namespace dovra::testing
