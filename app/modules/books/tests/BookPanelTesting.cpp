/*
 * Builds a running main frame with a book panel over a throwaway database, so tests can work on
 * known data at a fixed time. The constructor opens the data, creates the data module, opens its
 * tables, adds sample rows when no database path was given, and then installs the frame and panel.
 * Tests reach the rows through the record ids kept in members, and query the frame through small
 * helpers. TearDown reports missing interface texts while the frame still exists, and the
 * destructor takes the windows down before the data module.
 */
#include "app/modules/books/tests/BookPanelTesting.h"

#include <filesystem>
#include <fstream>

#include "app/system/ControlKinds.h"
#include "data/TextKeys.h"
#include "platform/pack/SmoothPanel.h"
#include "platform/rtl/DateTime.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {

// A TDateTime counts days, with the time as a fraction, so adding date and time gives 5 January
// 2016, 10:00. Whole numbers subtracted from it move by days: BookToday() - 30 is 6 December 2015,
// 10:00.
platform::TDateTime BookToday() {
  return platform::EncodeDate(2016, 1, 5) + platform::EncodeTime(10, 0, 0, 0);
}

BookPanelFixture::BookPanelFixture(const std::string& database) {
  // The list buttons' panels take their border colour as the program's do.
  static const bool once = [] {
    // The static initialiser registers the kind once per process, however many fixtures are
    // constructed.
    RegisterControlKind({.Name = "TSmoothPanel",
                         .Is =
                             [](const platform::TComponent& c) {
                               return dynamic_cast<const platform::pack::TSmoothPanel*>(&c) != nullptr;
                             },
                         .SetBorderColor =
                             [](platform::TComponent& c, vcl::TColor color) {
                               // The cast is unchecked, so this is valid only for a component that
                               // the Is test above accepts.
                               static_cast<platform::pack::TSmoothPanel&>(c).Fill().SetBorderColor(color);
                             }});
    return true;
  }();
  (void)once;
  if (database.empty()) {
    system = OpenMaster(folder);
  } else {
    // Tests work on a copy in the fixture's own folder, leaving the given database unchanged.
    // copy_file throws if the source is missing or the target already exists.
    std::filesystem::copy_file(database, folder.File("Dovra.adb"));
    system = OpenSystemData(folder.File("Dovra.adb"), true);
    window->vgb_texts_active = true;
  }
  seams.clock.SetNow(BookToday());
  dm = std::make_unique<Tdm9100>(nullptr);
  dm->DoCreate();
  // AddRecord and AddLabel append straight to the data module's tables, so these have to be open
  // before the sample rows are added.
  for (int32_t i = 0; i < dm->ComponentCount(); ++i)
    if (auto* t = dynamic_cast<dve::TDVETable*>(dm->Components(i))) t->Open();
  if (database.empty()) AddFixtureRows();
  Install();
}

void BookPanelFixture::AddFixtureRows() {
  // The lookup tables are emptied along with the records, because Key inserts the lookup rows
  // again as they are needed.
  for (const char16_t* t : {u"hv_book_hist", u"hv_book_author", u"hv_book_bookform", u"hv_book_content",
                            u"hv_book_series", u"hv_syst_owner", u"hv_book_label"})
    Exec(u"DELETE FROM " + std::u16string(t));
  {
    // Each temporary stream closes at the end of its statement, so the files are complete on disk
    // before a record refers to them.
    std::ofstream(folder.File("rain.epub")) << "epub";
    std::ofstream(folder.File("night.wav")) << "RIFF";
    std::ofstream(folder.File("roads.mp3")) << "ID3";
  }
  BlueHarbour = AddRecord(u"Blue Harbour", u"Lind, Vera", u"Paperback", u"Novel", u"Anna", u"book", u"L-00000001",
                          false, false, {}, true);
  QuietRivers =
      AddRecord(u"Quiet Rivers", u"Quist, Olaf", u"Hardcover", u"Travel", u"Ben", u"book", u"Q-00000001", true);
  RainNotes = AddRecord(u"Rain Notes", u"Rowe, Ada", u"E-book", u"Poems", u"Anna", u"book", u"R-00000001", false, true,
                        platform::Utf8ToUtf16(folder.File("rain.epub")));
  ZebraDays = AddRecord(u"Zebra Days", u"-", u"Paperback", u"Novel", u"Anna", u"book", u"Z-00000001");
  // References repeat across modes: this disc and the book Blue Harbour both carry L-00000001, so
  // a reference identifies a record only together with its mode.
  NightTrain = AddRecord(u"Night Train", u"Lind, Vera", u"CD", u"Jazz", u"Anna", u"disc", u"L-00000001", false, false,
                         platform::Utf8ToUtf16(folder.File("night.wav")));
  OldRoads = AddRecord(u"Old Roads", u"Quist, Olaf", u"CD", u"Folk", u"Ben", u"disc", u"Q-00000001", true, false,
                       platform::Utf8ToUtf16(folder.File("roads.mp3")));
  AddLabel(u"book", u"Blue Harbour", u"L-00000001", true);
  AddLabel(u"book", u"Quiet Rivers", u"Q-00000001", true);
  // This label has no matching record, and it is the one row that is already printed.
  AddLabel(u"book", u"Old Print", u"O-00000001", false);
  AddLabel(u"disc", u"Night Train", u"L-00000001", true);
}

void BookPanelFixture::Install() {
  system->tbhv_syst_master->Open();
  frame->AfterConstruction();
  frame->SetBounds(0, 0, 1280, 800);
  frame->apn_global->SetVisible(true);
  ops::SetCaption(frame->Named(u"pn_bott_lang"), u"EN");
  frame->vgb_texts_active = true;
  // Recording starts before the language is loaded, so that keys missed from that point on can
  // reach the check in TearDown.
  frame->RecordTextMisses(true);
  frame->proc_load_multi_language(u"EN");
  frame->vgd_today = BookToday();
  std::filesystem::create_directories(folder.File("images"));
  frame->vgs_dir_images = platform::Utf8ToUtf16(folder.File("images"));
  frame->Show();
  frame->FormResize(frame.get());
  frame->Prepare_APS_Global(frame.get());
  panel = &InstallBookPanel(*frame, *dm);
  frame->proc_search_all_multi_text(1000, 0, frame.get());
  frame->proc_search_all_multi_text(1000, 1, frame.get());
  frame->proc_block_menu();
}

// The explicit order replaces the implicit one of member destruction. The panel was installed on
// the frame with a reference to the data module, so the frame goes first and the module last.
BookPanelFixture::~BookPanelFixture() {
  frame->Hide();
  stand_ins.clear();
  frame.reset();
  dm.reset();
}

// The test framework calls this before the destructor, so the frame can still be asked for its
// misses. The catalogues are read only if something was missed, and ADD_FAILURE does not stop the
// loop, so every error is reported.
void BookPanelFixture::TearDown() {
  ServicesFixture::TearDown();
  std::vector<std::string> missed;
  for (const std::u16string& key : frame->TextMisses()) missed.push_back(Utf8(key));
  if (missed.empty()) return;
  const texts::CatalogueCheck shipped = texts::CheckCatalogues(DOVRA_TEST_SOURCE_DIR "/texts");
  for (const std::string& error : texts::CheckTextMisses(shipped, missed)) ADD_FAILURE() << error;
}

void BookPanelFixture::Exec(const std::u16string& sql) {
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(sql);
  q.ExecSQL();
}

// Returns the id of a lookup row, inserting it on first use and caching it by table and
// description. The mode is not part of the cache key and matters only on insertion: "Lind, Vera"
// is created for a book, and the later disc Night Train gets the same id.
int32_t BookPanelFixture::Key(const std::u16string& table, const std::u16string& desc, const std::u16string& mode) {
  auto& ids = FKeys[table];
  if (const auto it = ids.find(desc); it != ids.end()) return it->second;
  dve::TDVETable t(nullptr);
  t.SetDatabaseName("DBBrevane");
  t.SetTableName(table);
  t.Open();
  t.Append();
  t.FieldByName(table + u"_desc")->SetAsString(desc);
  if (table != u"hv_syst_owner") t.FieldByName(table + u"_disc")->SetAsString(mode);
  t.Post();
  // The id is read after Post, once the row has been stored.
  const int32_t id = t.FieldByName(table + u"_id")->AsInteger();
  ids[desc] = id;
  return id;
}

int32_t BookPanelFixture::AddRecord(const std::u16string& title, const std::u16string& author,
                                    const std::u16string& form, const std::u16string& content,
                                    const std::u16string& owner, const std::u16string& mode,
                                    const std::u16string& reference, bool lent, bool ebook, const std::u16string& file,
                                    bool cover) {
  dve::TDVETable& t = *dm->tbhv_book_hist;
  t.Append();
  t.FieldByName(u"hv_book_hist_title")->SetAsString(title);
  // Key inserts through a table object of its own, so the row being appended here stays pending
  // until its own Post.
  t.FieldByName(u"hv_book_hist_author_id")->SetAsInteger(Key(u"hv_book_author", author, mode));
  t.FieldByName(u"hv_book_hist_bookform_id")->SetAsInteger(Key(u"hv_book_bookform", form, mode));
  t.FieldByName(u"hv_book_hist_content_id")->SetAsInteger(Key(u"hv_book_content", content, mode));
  t.FieldByName(u"hv_book_hist_series_id")->SetAsInteger(Key(u"hv_book_series", u"-", mode));
  t.FieldByName(u"hv_book_hist_owner_id")->SetAsInteger(Key(u"hv_syst_owner", owner, mode));
  t.FieldByName(u"hv_book_hist_disc")->SetAsString(mode);
  t.FieldByName(u"hv_book_hist_reference")->SetAsString(reference);
  // The stored flag is inverted: 0 means lent and 1 means at home. Quiet Rivers gets 0, with Ben
  // as borrower and a date five days after BookToday.
  t.FieldByName(u"hv_book_hist_lend")->SetAsInteger(lent ? 0 : 1);
  if (lent) {
    t.FieldByName(u"hv_book_hist_lend_towhom")->SetAsString(u"Ben");
    t.FieldByName(u"hv_book_hist_lend_todate")->SetAsDateTime(platform::EncodeDate(2016, 1, 10));
  }
  t.FieldByName(u"hv_book_hist_electronic")->SetAsBoolean(ebook);
  t.FieldByName(u"hv_book_hist_image_yn")->SetAsBoolean(cover);
  t.FieldByName(u"hv_book_hist_discfile")->SetAsString(file);
  t.FieldByName(u"hv_book_hist_register_datetime")->SetAsDateTime(BookToday() - 30);
  t.Post();
  return t.FieldByName(u"hv_book_hist_id")->AsInteger();
}

void BookPanelFixture::AddLabel(const std::u16string& mode, const std::u16string& title,
                                const std::u16string& reference, bool toPrint) {
  dve::TDVETable& t = *dm->tbhv_book_label;
  t.Append();
  t.FieldByName(u"hv_book_label_disc")->SetAsString(mode);
  t.FieldByName(u"hv_book_label_title")->SetAsString(title);
  t.FieldByName(u"hv_book_label_reference")->SetAsString(reference);
  t.FieldByName(u"hv_book_label_to_print")->SetAsBoolean(toPrint);
  t.FieldByName(u"hv_book_label_status")->SetAsString(u"New");
  t.FieldByName(u"hv_book_label_registered")->SetAsDateTime(BookToday() - 30);
  // Only a label not waiting for print gets a printed date, here 26 December 2015; for the others
  // the field is left unset.
  if (!toPrint) t.FieldByName(u"hv_book_label_printed")->SetAsDateTime(BookToday() - 10);
  t.Post();
}

// Menu items are tried first, since in the VCL they are components but not controls. A name that
// yields neither gives false, so false alone does not prove that the item exists and is disabled.
bool BookPanelFixture::Enabled(std::u16string_view name) {
  platform::TComponent* c = frame->FindComponent(name);
  if (auto* item = dynamic_cast<vcl::TMenuItem*>(c)) return item->Enabled();
  auto* control = ops::Control(c);
  return control && control->Enabled();
}

std::string BookPanelFixture::Grab(const char* state) {
  return vcl::Testing::Grab(*frame, platform::Utf8ToUtf16(state), "BookPanelTest");
}

// The form has no owner, so the vector alone keeps it alive until the destructor clears it. The
// returned reference survives later calls, because a growing vector moves the pointers and not the
// forms.
vcl::TForm& BookPanelFixture::StandIn(const char16_t* name) {
  stand_ins.push_back(std::make_unique<vcl::TForm>(nullptr, name));
  return *stand_ins.back();
}

}  // namespace dovra::testing
