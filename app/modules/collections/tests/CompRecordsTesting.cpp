/*
 * Builds a fresh database, picture container and main window for each test and fills them with
 * items through the same save the program uses, so references, look-ups and first movements are
 * real. The order matters: the master is opened and the texts, clock and container are set before
 * the data module is made and the first item is saved. A second layer adds hidden controls and
 * callbacks for the record forms; message boxes and list reruns are collected in vectors that the
 * tests read afterwards. Teardown clears the shared callbacks before the objects they point to go
 * away.
 */
#include "app/modules/collections/tests/CompRecordsTesting.h"

#include <QBuffer>
#include <QImage>
#include <filesystem>

#include "app/modules/collections/CompFormLinks.h"
#include "engine/components/DVEQuery.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/rtl/Convert.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

platform::TDateTime CompToday() {
  return platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

// Encodes a plain one-colour image in memory, so the tests need no picture file on disk.
std::string CompJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(30, 120, 200));
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

CompRecordsFixture::CompRecordsFixture() {
  system = OpenMaster(folder);
  window->vgb_validate_clicks = true;
  window->proc_load_multi_language(u"EN");
  // The clock and the window's own today are set to the same moment, so dates taken from either
  // agree with the Saved value AddItem fills in.
  seams.clock.SetNow(CompToday());
  window->vgd_today = CompToday();
  std::filesystem::create_directories(folder.File("images"));
  window->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
  OpenNewContainer(*window, folder.File("images/Dovra_img.cfs"));
  Exec(u"update hv_syst_whoami set hv_syst_whoami_country = 'BE - Belgium', hv_syst_whoami_state = '-'");
  dm = std::make_unique<Tdm9800>(nullptr);
  dm->DoCreate();
  // Opens each table component and skips the rest. Tests can then work on a table directly, as the
  // reference test does with tbhv_comp_reference.
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  // The first item under L in this collection, so its reference is L-00000001. Several tests spell
  // that out, so adding another L item before it would break them.
  Laptop = AddItem({.Mode = u"comp", .Desc = u"Laptop X1", .Category = u"Computers", .Owner = u"Anna", .Saved = {}},
                   1000, true);
  Mouse = AddItem({.Mode = u"comp", .Desc = u"Mouse", .Owner = u"Anna"});
  Bordeaux = AddItem({.Mode = u"wine",
                      .Desc = u"Bordeaux",
                      .Category = u"Red",
                      .Supplier = u"Vins Martin",
                      .Address1 = u"12 rue Haute",
                      .ZipCode = u"75001",
                      .City = u"Paris Cedex 01",
                      .State = u"-",
                      .Country = u"FR - France",
                      .Web = u"https://vins-martin.example/"},
                     6);
  Stamp = AddItem({.Mode = u"post",
                   .Desc = u"Penny Black",
                   .Size = u"19 mm",
                   .Size2 = u"23 mm",
                   .Value1 = u"1d",
                   .Value2 = u"3000",
                   .Value3 = u"mint"});
}

// The data module goes before the system module whose database its tables are open on. The scratch
// folder is an earlier member than both and is removed last.
CompRecordsFixture::~CompRecordsFixture() {
  dm.reset();
  system.reset();
}

// Runs through a query of its own, so a table that is already open keeps its old rows until the
// test calls Refresh on it.
void CompRecordsFixture::Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

std::vector<std::u16string> CompRecordsFixture::Rows(const std::u16string& sql) {
  return SelectRows(sql);
}

// Returns the first row and ignores others. "(none)" tells a missing row apart from a row whose
// value is empty.
std::u16string CompRecordsFixture::One(const std::u16string& sql) {
  const std::vector<std::u16string> rows = Rows(sql);
  return rows.empty() ? u"(none)" : rows.front();
}

int32_t CompRecordsFixture::AddItem(const TCompEntry& entry, int32_t number, bool picture) {
  TCompEntry e = entry;
  // Zero means the caller gave no date. The entry is copied first because the argument is const.
  if (e.Saved == 0) e.Saved = CompToday();
  TRecordPicture p;
  // The picture is handed over as a function, so its bytes are made when the save asks for them.
  if (picture) p = {.Present = true, .Jpeg = [] { return CompJpeg(60, 90); }};
  return CompSaveNew(*window, e, number, p).Id;
}

// Gives 0 when no item matches, which is how the delete tests recognise a removed item. The
// description is joined into the SQL as is, so it must not contain a quote.
int32_t CompRecordsFixture::IdOf(const std::u16string& desc) {
  const std::vector<std::u16string> rows =
      Rows(u"select hv_comp_hist_id from hv_comp_hist where hv_comp_hist_desc = '" + desc + u"'");
  return rows.empty() ? 0 : platform::StrToInt(rows.front());
}

int64_t CompRecordsFixture::Count(const std::u16string& table) {
  return platform::StrToInt64(One(u"select count(*) from " + table));
}

}  // namespace dovra::testing

namespace dovra::testing {

CompFormsFixture::CompFormsFixture() {
  forms.MessageWindow();
  // A control the window already has is kept; a hidden label is made just for a name that
  // FindComponent does not find. The layout box and the grid below follow the same rule.
  for (const char16_t* name : {u"lb_view_comp", u"lb_view_wine", u"lb_view_post", u"mm_comp", u"mm_wine", u"mm_post",
                               u"mm_comp_deta_move", u"bts_comp_move"})
    if (!window->FindComponent(name)) vcl::Make<vcl::TLabel>(name, window.get(), {.Visible = false});
  auto* layout = dynamic_cast<vcl::TComboBox*>(window->FindComponent(u"cx_comp_data_layout"));
  if (!layout) layout = vcl::Make<vcl::TComboBox>(u"cx_comp_data_layout", window.get(), {.Visible = false});
  layout->Items().Clear();
  for (const char16_t* item : {u"0", u"1", u"2", u"3"}) layout->Items().Add(item);
  layout->SetItemIndex(0);
  auto* grid = dynamic_cast<vcl::TDBGrid*>(window->FindComponent(u"gr_comp_data"));
  if (!grid) grid = MakeGrid(u"gr_comp_data", window.get());
  while (grid->Columns().Count() < 7) grid->Columns().Add();
  // Seven titles for column indexes 0 to 6. The loop above adds columns up to that count first,
  // since the titles are set by index.
  const char16_t* titles[] = {u"ID", u"Description", u"Category", u"Year", u"Number", u"Owner", u"Reference"};
  for (int32_t i = 0; i < 7; ++i) grid->Columns()[i]->Title().SetCaption(titles[i]);
  window->proc_search_all_multi_text(1000, 0, window.get());
  // Tags 101 to 112 fill indexes 0 to 11, so tag 101 goes to the first month and 112 to the last.
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
  // Answers for the one query name and gives nothing for others. Until Select is called there is
  // no current item either.
  window->ListRecordId = [this](const std::u16string& query) -> std::optional<int32_t> {
    if (query != u"quhv_comp_data_recs") return std::nullopt;
    return selected;
  };
  // Both links write to the same vector, so a test sees reruns and placings in the order they
  // happened, a placing as "columns=values".
  CompFormLinks().proc_comp_data_exec_query = [this](platform::TObject*) { reruns.push_back(u"rerun"); };
  CompFormLinks().LocateCompRecord = [this](const std::u16string& columns, const std::u16string& values) {
    reruns.push_back(columns + u"=" + values);
  };
  window->SetBounds(0, 0, 1190, 670);
}

// The links are shared beyond this object and their callbacks hold its address, so they must be
// emptied here or a later test would call into a destroyed fixture.
CompFormsFixture::~CompFormsFixture() {
  CompFormLinks() = {};
  window->ListRecordId = nullptr;
}

// Each call serves one box, and several calls serve boxes in turn. The button name is kept as a
// pointer, so it must outlive the modal, as a string literal does.
void CompFormsFixture::Answer(const char16_t* button) {
  seams.driver.OnModal(u"fm9910", [this, button](vcl::TForm& f) {
    const auto caption = [&f](const char16_t* name) {
      auto* c = dynamic_cast<vcl::TControl*>(f.FindComponent(name));
      return c ? c->Caption() : std::u16string();
    };
    // The text is recorded before the click, because the click ends the box.
    boxes.push_back(caption(u"lb_form2_caption") + caption(u"lb_text"));
    vcl::Testing::Click(f, button);
  });
}

}  // namespace dovra::testing
