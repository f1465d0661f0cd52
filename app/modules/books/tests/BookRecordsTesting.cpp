/*
 * Builds the database state on which the record form tests run, in two layers. The first opens a
 * scratch copy of the master, fixes the date, creates a picture container and saves four records
 * through the program's own save functions, keeping their ids. The second adds what the forms
 * expect of the main window: captions, month names and a current record that Select chooses.
 * Message boxes are answered by handlers queued beforehand, which also keep each box's text. The
 * order of the steps matters, since later ones read the texts, tables and folders that earlier
 * ones prepared.
 */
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

// Paints one flat colour and encodes it in memory, so no picture file is needed beside the tests.
std::string BookJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 30));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  // The length is given because JPEG data contains zero bytes, at which a plain C string would
  // end.
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

BookRecordsFixture::BookRecordsFixture() {
  system = OpenMaster(folder);
  window->vgb_validate_clicks = true;
  window->proc_load_multi_language(u"EN");
  seams.clock.SetNow(BookToday());
  window->vgd_today = BookToday();
  // The folder has to exist before the container file is created in it.
  std::filesystem::create_directories(folder.File("images"));
  window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
  OpenNewContainer(*window, folder.File("images/Dovra_img.cfs"));
  dm = std::make_unique<Tdm9100>(nullptr);
  dm->DoCreate();
  // Opens the tables only. Queries fail the cast and stay closed until a test gives them their
  // SQL.
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  // The countries come before the records, because Blue Harbour is saved with Norway.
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
    // Saved directly, since AddRecord has no way to set the e-book form or the file. The epub is
    // only named here and not created; a test that needs it writes its own.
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
  // Both are released while the scratch folder that holds their files is still there.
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
  // The marker keeps a query without rows apart from one that returned an empty text.
  return rows.empty() ? u"(none)" : rows.front();
}

int32_t BookRecordsFixture::AddRecord(const std::u16string& mode, const std::u16string& title,
                                      const std::u16string& author, bool cover) {
  TBookEntry e{.Mode = mode, .Title = title, .Author = author, .Saved = BookToday()};
  // The country goes with this one author, compared after trimming, so a name typed with spaces
  // around it gets Norway too.
  if (platform::Trim(author) == u"Lind, Vera") e.Country = u"Norway";
  TRecordPicture c;
  // The picture is handed over as a function that makes the JPEG when called. Without a cover the
  // default value goes to the save.
  if (cover) c = {.Present = true, .Jpeg = [] { return BookJpeg(60, 90); }};
  BookSaveNew(*window, e, c);
  // The id is looked up by title, so a title should be used once: with two equal ones the first
  // row found is returned. No row gives 0.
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

namespace dovra::testing {

BookFormsFixture::BookFormsFixture() {
  // The e-book import tile's caption, whose form comes with the imports.
  ExecuteSql(TextRow(u"EN", u"bt_epub", 0, u"E-book:", u"1115"));
  window->proc_load_multi_language(u"EN");
  forms.MessageWindow();
  // Stand in for captions that the forms look up by name. A label is made only where the window
  // has no component of that name.
  for (const char16_t* name :
       {u"lb_view_book", u"lb_view_disc", u"lb_view_film", u"mm_book", u"lb_comp_copy_text", u"bts_book_lend",
        u"lb_hintaddfile", u"lb_hintdelfile", u"lb_hintviewfile", u"bts_all_like", u"mm_docs_deta_webs",
        u"bts_book_new", u"bts_book_mod", u"bts_book_del", u"bts_book_copy", u"bts_book_report", u"tb_report",
        u"bts_comp_copy", u"lb_book_data_search"})
    if (!window->FindComponent(name)) vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
  // The help tiles' word, which the frame's side menu carries.
  vcl::Make<vcl::TLabel>(u"asp_10015b", window.get(),
                         {.Caption = u"Help", .TextRole = vcl::trByCode, .Visible = false});
  // These passes work on the window, so the labels above must already be in it to get their texts.
  window->proc_search_all_multi_text(1000, 0, window.get());
  window->proc_search_all_multi_text(1000, 1, window.get());
  // Tags 101 to 112 fill the months 0 to 11: 101 goes to index 0 and 112 to index 11.
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
  system->tbhv_syst_master->Open();
  // Answers for the book list alone. Until Select is called there is no current record, even for
  // that list.
  window->ListRecordId = [this](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_book_data_recs") return std::nullopt;
    return selected;
  };
  window->SetBounds(0, 0, 1190, 670);
}

BookFormsFixture::~BookFormsFixture() {
  // The function holds this fixture, and the window belongs to the base, which is destroyed later.
  window->ListRecordId = nullptr;
}

// One call serves one box, so a test calls it as often as boxes will appear, in their order. The
// button's name is kept as a pointer and must outlive the call, as a literal does.
void BookFormsFixture::Answer(const char16_t* button) {
  seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
    const auto caption = [&f](const char16_t* name) {
      auto* c = dynamic_cast<vcl::TControl*>(f.FindComponent(name));
      return c ? c->Caption() : std::u16string();
    };
    // Read before the click, which closes the box. Number and text are joined, giving entries such
    // as "[M115001] " followed by the message.
    boxes.push_back(caption(u"lb_form2_caption") + caption(u"lb_text"));
    vcl::Testing::Click(f, button);
  });
}

}  // namespace dovra::testing
