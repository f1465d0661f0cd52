/*
 * Connects the person forms with the card reader and writer. On import the user's answer and file
 * choice come first, then the bytes are read, parsed and, if accepted, put into the form; the form
 * is untouched until the whole card has passed. On export a record becomes a plain card person,
 * which is written in two encodings, and the last file written is opened. LinkPeopleCards installs
 * both as handlers that look up the window and form when they are called.
 */
#include "app/modules/people/PeopleCardLinks.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/modules/books/BookDialog.h"
#include "app/modules/people/PeopleFormLinks.h"
#include "app/modules/people/PeopleRecord.h"
#include "app/modules/people/PersonEntryForm.h"
#include "app/modules/people/hv1290.h"
#include "app/shell/ModuleList.h"
#include "app/system/ComponentOps.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// The file's bytes up to one past the reader's limit, enough for its
// refusal; nothing when it cannot be read.
std::optional<std::string> ReadLimited(const std::u16string& file) {
  // The size is asked for first, so a missing file ends here and a huge one is never loaded whole.
  const std::filesystem::path path(platform::Utf16ToUtf8(file));
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The one byte beyond the limit makes PeopleReadCard see an oversized file and refuse it,
  // instead of parsing a cut card as if it were complete.
  std::string bytes(static_cast<size_t>(std::min<uintmax_t>(size, kPeopleCardFileMax + 1)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Keeps what was really read, should the file have become shorter since its size was taken.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The list's entry equal to text ignoring case, else the text.
std::u16string ListEntry(vcl::TComboBox* list, const std::u16string& text) {
  // The reader gives types in capitals, such as "CELL"; a list that spells it "Cell" gets its own
  // spelling back.
  const std::u16string upper = platform::UpperCaseWide(text);
  for (int32_t k = 0; k < list->Items().Count(); ++k)
    if (platform::UpperCaseWide(list->Items().Strings(k)) == upper) return list->Items().Strings(k);
  return text;
}

}  // namespace

// Returns the one stored function by reference, so an assignment replaces the opener for the whole
// process, and setting it empty turns the opening off.
std::function<bool(const std::u16string& path)>& OpenPeopleCardFile() {
  static std::function<bool(const std::u16string&)> open = [](const std::u16string& path) {
    return platform::ShellOpen(path);
  };
  return open;
}

// Works in two stages: reset the form, then write what the card holds. A property the card lacks
// therefore shows the reset value, not an earlier person's.
void ApplyPeopleCard(TPersonEntryForm& form, const TPeopleCardFields& f) {
  const bool modify = form.FormNumber() == 1220;
  if (!modify) {
    form.LoadMasterData();
  } else {
    // Lists just what a card can carry; the modify form's other contents, its information text
    // among them, stay as they are.
    for (vcl::TEdit* e : {form.ed_last, form.ed_first1, form.ed_address1, form.ed_address2, form.ed_zipcode,
                          form.ed_city, form.ed_tel1, form.ed_tel2, form.ed_email, form.ed_website})
      e->SetText(u"");
    form.dt1->Show(platform::EncodeDate(1900, 1, 1));
    for (vcl::TComboBox* c : {form.cx_coun, form.cx_catg, form.cx_teltype1, form.cx_teltype2}) c->SetText(u"");
  }
  if (f.Last) form.ed_last->SetText(*f.Last);
  if (f.First) form.ed_first1->SetText(*f.First);
  if (f.Born) form.dt1->Show(platform::EncodeDate(f.Born->Year, f.Born->Month, f.Born->Day));
  if (f.Category) form.cx_catg->SetText(*f.Category);
  if (f.Email) form.ed_email->SetText(*f.Email);
  if (f.Website) form.ed_website->SetText(*f.Website);
  // A missing phone leaves the number and type as the reset left them.
  const auto phone = [](const std::optional<TPeopleCardPhone>& p, vcl::TEdit* number, vcl::TComboBox* type) {
    if (!p) return;
    number->SetText(p->Number);
    type->SetText(ListEntry(type, p->Type));
  };
  phone(f.Phone1, form.ed_tel1, form.cx_teltype1);
  phone(f.Phone2, form.ed_tel2, form.cx_teltype2);
  std::u16string region;
  if (const auto& a = f.Address) {
    form.ed_address1->SetText(a->Address1);
    form.ed_address2->SetText(a->Address2);
    form.ed_city->SetText(a->City);
    form.ed_zipcode->SetText(a->Zip);
    // The owner's country stays when the card names none.
    if (!a->Country.empty() || modify) form.cx_coun->SetText(a->Country);
    region = a->Region;
  }
  // An empty region skips the search, and an unknown one gives -1; both select the first entry.
  // This also happens when the card has no address at all.
  const int32_t state = region.empty() ? -1 : form.cx_state->Items().IndexOf(region);
  form.cx_state->SetItemIndex(state < 0 ? 0 : state);
  if (!modify) form.ed_info->SetText(f.Organisation.value_or(u"") + u" " + f.Title.value_or(u""));
  // Comes last, so that it sees the form with all its fields filled.
  form.FieldChange(form.ed_last);
}

void LoadPeopleCard(TMainWindowServices& w, TPersonEntryForm& form) {
  const int32_t number = form.FormNumber();
  // The message codes are built from this base: for form 1220 the question is 122010, not a card
  // 122011 and a wrong version 122012.
  const int32_t base = number == 1220 ? 122000 : 121000;
  if (w.Hvco_Click(DialogMessage(w, number, base + 10), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return;
  auto* dialog = dynamic_cast<vcl::TOpenDialog*>(form.FindComponent(u"OpenDialog1"));
  if (!dialog) dialog = vcl::Make<vcl::TOpenDialog>(u"OpenDialog1", &form);
  dialog->InitialDir = w.vgs_dir_import;
  // Clears an earlier choice, since the test after Execute takes an empty name as nothing chosen.
  dialog->FileName.clear();
  dialog->Filter = DialogBorrowedText(w, u"lb_filtertext", 1210, 0);
  if (!dialog->Execute() || dialog->FileName.empty()) return;

  TBusyState busy(w);
  const std::filesystem::path chosen(platform::Utf16ToUtf8(dialog->FileName));
  // The folder is remembered before the file is read, so it is kept even when the card is then
  // refused.
  w.vgs_dir_import = platform::Utf8ToUtf16(chosen.parent_path().string()) + u"/";
  const std::optional<std::string> bytes = ReadLimited(dialog->FileName);
  // A file that cannot be read is thrown as an error, while a readable file that is no acceptable
  // card gets a message and a normal return.
  if (!bytes) throw std::runtime_error("the card file " + chosen.string() + " cannot be read");
  const TPeopleCardRead read = PeopleReadCard(*bytes);
  if (read.Refusal != TPeopleCardRefusal::None) {
    const int32_t code = base + (read.Refusal == TPeopleCardRefusal::NotVersion ? 12 : 11);
    w.Hvco_Click(DialogMessage(w, number, code) + u".", vcl::mtError, vcl::mbOK, 99999);
    return;
  }
  ApplyPeopleCard(form, read.Fields);
  ops::FocusIfShowing(form.ed_first1);
}

// Copies the texts as stored; trimming and the "-" for none are dealt with in PeopleCardLines.
TPeopleCardPerson PeopleCardPersonOf(const TPersonRecord& r) {
  return {.Reference = r.Reference,
          .Last = r.Last,
          .First = r.First,
          .Category = r.Category,
          .Address1 = r.Address1,
          .Address2 = r.Address2,
          .Zip = r.Zip,
          .City = r.City,
          .State = r.State,
          .Country = r.Country,
          .Phone1 = r.Phone1,
          .Phone2 = r.Phone2,
          .Phone1Type = r.Phone1Type,
          .Phone2Type = r.Phone2Type,
          .Email = r.Email,
          .Website = r.Website,
          .Born = r.Born,
          .Registered = r.Registered};
}

std::vector<std::string> ExportPeopleCard(TMainWindowServices& w, const TPersonRecord& record) {
  if (w.Hvco_Click(DialogMessage(w, 1290, 129010), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return {};
  // The folder as it is set: lower-casing it would miss a folder whose
  // name has capitals.
  std::u16string folder = w.vgs_dir_export;
  // An empty setting stays empty and gives a relative path; adding the slash would point at the
  // root folder.
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const TPeopleCardPerson person = PeopleCardPersonOf(record);
  std::vector<std::string> paths;
  // The ANSI file must stay last, because the opener below takes the last path.
  for (const TPeopleCardFile file : {TPeopleCardFile::Unicode, TPeopleCardFile::Ansi}) {
    const std::string path = platform::Utf16ToUtf8(folder + PeopleCardFileName(w.vgs_progname, record.Reference, file));
    w.proc_status(1, u"R");
    // The guard resets the status when the turn of the loop ends, also when the write throws.
    platform::TScopeExit ready([&] { w.proc_status(0, u"G"); });
    // The mode 0600 lets only the file's owner read and write the personal data. If the second
    // file fails, the first stays on disk although the caller gets an exception and no paths.
    if (!platform::WriteFileAtomically(path, PeopleCardBytes(PeopleCardLines(person, file), file), 0600))
      throw std::runtime_error("the card file " + path + " cannot be written");
    paths.push_back(path);
  }
  // The opener's result is not looked at: the files exist and their paths are returned either way.
  if (OpenPeopleCardFile()) OpenPeopleCardFile()(platform::Utf8ToUtf16(paths.back()));
  return paths;
}

void LinkPeopleCards() {
  // The window and form are looked up at the time of the call, so linking may happen before either
  // exists; a missing one makes the call do nothing.
  PeopleFormLinks().proc_loadvcf = [](platform::TObject*, int32_t number) {
    TMainWindowServices* w = MainWindowServices();
    if (!w) return;
    auto* form = dynamic_cast<TPersonEntryForm*>(w->FindForm(number == 1220 ? u"fm1220" : u"fm1210"));
    if (form) LoadPeopleCard(*w, *form);
  };
  PeopleFormLinks().bt_exportxClick = [](platform::TObject*) {
    TMainWindowServices* w = MainWindowServices();
    if (!w) return;
    auto* view = dynamic_cast<Tfm1290*>(w->FindForm(u"fm1290"));
    // The view may be open without a record, and then nothing is exported.
    if (view && view->Record()) ExportPeopleCard(*w, *view->Record());
  };
}

}  // namespace dovra
