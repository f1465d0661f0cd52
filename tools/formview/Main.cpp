// formview: any registered form of the program, made over a database and
// shown on the desktop or photographed.
//
//   formview --list
//   formview NAME [--state S] [--db FILE] [--lang XX] [--out FILE.png] [--scale F]
//   formview NAME --components
//
// --list prints every registered form or data module, one a line, with its
// states after a tab. NAME makes the form over the database FILE (an empty
// in-memory engine database without --db) in the state S, then shows it
// until it is closed, or with --out writes its screenshot (the window's
// client at scale F) and ends; a form the program never shows, which only
// carries texts and pictures, is laid out as a sheet of what it carries.
// --lang XX puts the shipped texts of the
// language (a texts-table code: FR EN DE NL IT HU PL CZ ES PT RO, from the
// catalogues of the source tree) on the form as its own translation would,
// and Qt's own texts in it. --components prints what the component
// walker lists, one component a line: name, class, owner, parent, visible,
// text role, caption and hint, separated by tabs. An encrypted FILE opens
// with the program's key (the key setting, else the built-in one). formview
// never waits on a dialog: an exception a form raises prints its text on
// standard error and ends formview with 1; a screenshot or the listing
// cancels a modal form at once. Exit status: 0 done, 1 a failure (unknown
// form or state, a database that does not open, a form that raised), 2
// wrong arguments.
#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/startup/DatabaseSettings.h"
#include "data/FormTexts.h"
#include "data/Languages.h"
#include "data/QtTexts.h"
#include "data/TextCatalogues.h"
#include "data/TextTable.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/pack/PictureView.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/EventLoop.h"
#include "platform/vcl/FormRegistry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/testing/Testing.h"

namespace {

using namespace platform;
using namespace platform::vcl;

constexpr const char* kUsage =
    "usage: formview --list\n"
    "       formview NAME [--state S] [--db FILE] [--lang XX] [--out FILE.png] [--scale F]\n"
    "       formview NAME --components\n";

struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Arguments {
  bool list = false;
  bool components = false;
  std::string name;
  std::map<std::string, std::string> options;  // state, db, lang, out, scale
};

Arguments Parse(int argc, char** argv) {
  Arguments a;
  const std::vector<std::string> valued = {"state", "db", "lang", "out", "scale"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf("%s", kUsage);
      std::exit(0);
    } else if (arg == "--list") {
      a.list = true;
    } else if (arg == "--components") {
      a.components = true;
    } else if (arg.starts_with("--")) {
      const std::string key = arg.substr(2);
      if (std::find(valued.begin(), valued.end(), key) == valued.end()) throw Usage("unknown option " + arg);
      if (i + 1 >= argc) throw Usage(arg + " needs a value");
      if (!a.options.emplace(key, argv[++i]).second) throw Usage(arg + " given twice");
    } else if (a.name.empty()) {
      a.name = arg;
    } else {
      throw Usage("one form at a time");
    }
  }
  if (a.list != a.name.empty()) throw Usage(a.list ? "--list takes no form" : "no form named");
  if (a.list && !a.options.empty()) throw Usage("--list takes no options");
  if (a.components && (a.options.size() > 1 || (a.options.size() == 1 && !a.options.contains("db")))) {
    throw Usage("--components takes no option but --db");
  }
  if (const auto lang = a.options.find("lang");
      lang != a.options.end() && dovra::texts::LanguageByCode(lang->second) == nullptr) {
    std::string codes;
    for (const dovra::texts::Language& l : dovra::texts::Languages()) codes += " " + std::string(l.code);
    throw Usage("--lang takes a language's code:" + codes);
  }
  return a;
}

// The shipped texts of the language on the made form, and Qt's texts in it.
void PutLanguage(TComponent& form, const std::string& lang) {
  const dovra::texts::CatalogueCheck shipped = dovra::texts::CheckCatalogues(DOVRA_TEXTS_DIR);
  for (const std::string& error : shipped.errors) std::fprintf(stderr, "formview: %s\n", error.c_str());
  dovra::texts::ApplyFormTexts(form, dovra::texts::TextTable(shipped), lang);
  dovra::texts::SetQtLanguage(lang);
}

double ScaleOf(const std::string& text) {
  char* end = nullptr;
  const double scale = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(scale >= 0.5 && scale <= 4.0)) {
    throw Usage("--scale takes a factor from 0.5 to 4");
  }
  return scale;
}

std::string Field(const std::u16string& text) {
  std::string out = Utf16ToUtf8(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

int List() {
  for (const TFormRegistration* r : RegisteredForms()) {
    std::string line = Utf16ToUtf8(r->Name);
    for (size_t i = 0; i < r->States.size(); ++i) line += (i == 0 ? "\t" : " ") + Utf16ToUtf8(r->States[i]);
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// What a form raised, and the dialogs formview shows in place of Qt's: none
// waits; each prints its text on standard error.
class PrintedDialogs final : public IDialogHost {
 public:
  PrintedDialogs() { SetDialogHost(this); }
  ~PrintedDialogs() override { SetDialogHost(nullptr); }
  PrintedDialogs(const PrintedDialogs&) = delete;
  PrintedDialogs& operator=(const PrintedDialogs&) = delete;
  void ShowException(const std::u16string&, const std::u16string& message) override {
    std::fprintf(stderr, "formview: the form raised: %s\n", Utf16ToUtf8(message).c_str());
    FRaised = true;
  }
  void ShowMessage(const std::u16string&, const std::u16string& message) override {
    std::fprintf(stderr, "formview: message: %s\n", Utf16ToUtf8(message).c_str());
  }
  std::optional<std::u16string> OpenFile(const OpenFileRequest&) override { return std::nullopt; }
  std::optional<std::u16string> BrowseFolder(const std::u16string&, const std::u16string&) override {
    return std::nullopt;
  }
  bool Raised() const { return FRaised; }

 private:
  bool FRaised = false;
};

// The program's key on an encrypted file: the household's (the key
// setting) when it opens the file, else the built-in one, which masters
// and files made before an own key open with.
void PutProgramKey(dve::TDVEDatabase& db) {
  if (!db.IsDatabaseEncrypted()) return;
  const dovra::TDatabaseKeySetting key = dovra::TDatabaseKeySetting::Read();
  key.PutOn(db.CryptoParams());
  if (!db.IsCryptoParamsValid() && key.Own()) dovra::TDatabaseKeySetting::Default().PutOn(db.CryptoParams());
}

// The database the form is made over, under the name the program's forms
// and queries use; closed when the view ends.
std::unique_ptr<dve::TDVEDatabase> OpenDatabase(const std::string* file) {
  auto db = std::make_unique<dve::TDVEDatabase>(nullptr);
  db->SetSession(dve::DVEDefaultSession());
  db->SetDatabaseName("DBBrevane");
  try {
    if (file == nullptr) {
      db->SetInMemory(true);
    } else {
      const auto wide = Utf8ToUtf16Strict(*file);
      if (!wide) throw Usage("--db FILE is not UTF-8");
      db->SetDatabaseFileName(*wide);
      PutProgramKey(*db);
    }
    db->Open();
  } catch (const Usage&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure("cannot open the database " + (file != nullptr ? *file : std::string("in memory")) + ": " + e.what());
  }
  return db;
}

// A form the program never shows, which only carries texts and pictures
// for other forms (the picture store, a module's form still to come), draws
// as a plain window: its view lays out what it carries instead, each text
// in a cell of its own (its caption, or a list's first item) and then each
// picture in a square on the frame's grey, so that the view shows what
// the form holds. A form
// with a visible control of its own keeps its layout.
void LayOutCarried(TForm& form) {
  std::vector<TControl*> texts, pictures;
  for (int32_t i = 0; i < form.ControlCount(); ++i) {
    TControl* c = form.Controls(i);
    if (c->Visible()) return;
    if (dynamic_cast<pack::TPictureView*>(c) || dynamic_cast<TImage*>(c)) {
      pictures.push_back(c);
    } else if (!c->Caption().empty() || dynamic_cast<TComboBox*>(c)) {
      texts.push_back(c);
    }
  }
  if (texts.empty() && pictures.empty()) return;
  constexpr int32_t kWidth = 960, kMargin = 8, kTextWidth = 184, kTextHeight = 24, kSquare = 48, kGap = 4;
  int32_t x = kMargin, y = kMargin;
  const auto place = [&](TControl* c, int32_t w, int32_t h) {
    if (x + w > kWidth - kMargin) {
      x = kMargin;
      y += h + kGap;
    }
    c->SetBounds(x, y, w, h);
    c->SetVisible(true);
    x += w + kGap;
  };
  for (TControl* c : texts) {
    if (auto* list = dynamic_cast<TComboBox*>(c); list && list->ItemIndex() < 0 && list->Items().Count() > 0)
      list->SetItemIndex(0);
    place(c, kTextWidth - kGap, kTextHeight - kGap);
  }
  if (!texts.empty() && !pictures.empty()) {
    x = kMargin;
    y += kTextHeight + kGap;
  }
  for (TControl* c : pictures) {
    if (auto* view = dynamic_cast<pack::TPictureView*>(c)) {
      view->SetStretch(true);
      view->SetProportional(true);
      view->SetCenter(true);
    } else if (auto* image = dynamic_cast<TImage*>(c)) {
      image->SetStretch(true);
      image->SetProportional(true);
      image->SetCenter(true);
    }
    place(c, kSquare, kSquare);
  }
  // The pictures are mostly white, drawn for the program's coloured faces:
  // on its frame's grey.
  if (!pictures.empty()) form.SetColor(0x727272);
  form.SetClientWidth(kWidth);
  form.SetClientHeight(y + (pictures.empty() ? kTextHeight : kSquare) + kMargin);
}

int View(const Arguments& a, TApplication& app, const PrintedDialogs& dialogs) {
  const TFormRegistration* registration = FindRegisteredForm(Utf8ToUtf16(a.name));
  if (registration == nullptr) throw Failure("no form " + a.name + " is registered (formview --list)");
  const auto option = [&](const char* key) -> const std::string* {
    const auto it = a.options.find(key);
    return it == a.options.end() ? nullptr : &it->second;
  };
  const std::string* state = option("state");
  if (state != nullptr) {
    const std::u16string wanted = Utf8ToUtf16(*state);
    if (std::find(registration->States.begin(), registration->States.end(), wanted) == registration->States.end()) {
      throw Failure("form " + a.name + " has no state " + *state);
    }
  }
  std::unique_ptr<dve::TDVEDatabase> db = OpenDatabase(option("db"));
  TFormContext context{.Database = db.get()};
  if (const std::string* lang = option("lang")) context.Language = Utf8ToUtf16(*lang);
  std::unique_ptr<TComponent> made = MakeRegistered(registration->Name, context);
  if (const std::string* lang = option("lang")) PutLanguage(*made, *lang);
  const auto raised = [&] {
    if (dialogs.Raised()) throw Failure(a.name + " raised an exception (above)");
  };
  raised();

  if (a.components) {
    static constexpr const char* kRoles[] = {"translated", "code", "fixed"};
    for (const TComponentEntry& e : WalkComponents(*made)) {
      std::printf("%s\t%s\t%s\t%s\t%d\t%s\t%s\t%s\n", Field(e.Name).c_str(), e.ClassName.c_str(),
                  Field(e.Owner).c_str(), Field(e.Parent).c_str(), e.Visible ? 1 : 0,
                  e.HasTexts ? kRoles[e.TextRole] : "-", Field(e.Caption).c_str(), Field(e.Hint).c_str());
    }
    return 0;
  }
  auto* form = dynamic_cast<TForm*>(made.get());
  if (form == nullptr)
    throw Failure(a.name + " is a data module: it has no window (formview " + a.name + " --components)");
  if (state != nullptr && registration->EnterState) registration->EnterState(*form, Utf8ToUtf16(*state));
  raised();
  LayOutCarried(*form);

  if (const std::string* out = option("out")) {
    // A modal form the shown one opens is cancelled (and named) at once.
    Testing::ModalDriver modal;
    modal.OnFailure = [](const std::u16string& m) { std::fprintf(stderr, "formview: %s\n", Utf16ToUtf8(m).c_str()); };
    const bool written = Testing::GrabTo(*form, *out);
    raised();
    if (!written) throw Failure("cannot write " + *out);
    form->Hide();
    return 0;
  }
  form->Show();
  while (form->Visible() && !app.Terminated()) {
    raised();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    platform::vcl::ProcessMessages();
  }
  raised();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Arguments a = Parse(argc, argv);
    if (a.list) return List();
    if (const auto it = a.options.find("scale"); it != a.options.end()) {
      setenv("QT_SCALE_FACTOR", std::to_string(ScaleOf(it->second)).c_str(), 1);
    }
    // A screenshot needs no desktop: the offscreen platform unless one is chosen.
    if (a.options.contains("out") || a.components) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    dve::TDVEEngineScope engine;
    TApplication app(argc, argv);
    app.SetTitle(u"Dovra");
    const PrintedDialogs dialogs;
    return View(a, app, dialogs);
  } catch (const Usage& e) {
    std::fprintf(stderr, "formview: %s\n%s", e.what(), kUsage);
    return 2;
  } catch (const Failure& e) {
    std::fprintf(stderr, "formview: %s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "formview: %s\n", Utf16ToUtf8(ExceptionMessage(e)).c_str());
    return 1;
  }
}
