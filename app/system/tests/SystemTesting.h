// What the services' tests share: stand-ins for the controls of libraries
// not linked here (a bar that keeps what it is given, a data grid, a tile,
// a panel with a border colour), a small main window derived from the base
// with the designed components the services write, the forms that link
// themselves (fm9910, the splash, the overlays ...), the fixture database
// made from fixture.sql, and dm9000 opened on a database file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/tests/MasterTesting.h"
#include "platform/db/DataSet.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/tests/VclTesting.h"

namespace dovra::testing {

namespace vcl = platform::vcl;

// ---- Stand-ins, registered as control kinds by the test main ----

// A smooth bar: keeps fractions and every value it is given, unclamped.
class TTestBar : public vcl::TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TTestBar"; }
  double Minimum = 0;
  double Maximum = 100;
  double Position = 0;
  std::vector<double> Given;  // positions in the order set
};

// A data grid as the design has one: eight columns (of fields c0 to c7)
// titled "old", 64 pixels wide; and what its columns read.
vcl::TDBGrid* MakeGrid(std::u16string_view name, platform::TComponent* where, const vcl::TDBGridProps& props = {});
std::vector<std::u16string> ColumnTitles(const vcl::TDBGrid& grid);
std::vector<int32_t> ColumnWidths(const vcl::TDBGrid& grid);

// A tile that counts the pictures it is given and keeps the last one's
// source.
class TTestTile : public vcl::TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TTestTile"; }
  int Pictures = 0;
  std::u16string PictureFrom;
};

// A smooth panel: a border colour of its own; in neither text list.
class TTestSmoothPanel : public vcl::TPanel {
 public:
  using TPanel::TPanel;
  const char* ClassName() const override { return "TAdvSmoothPanel"; }
  vcl::TColor Border = -1;
};

void RegisterTestKinds();

// The name of the picture a TImage shows (the test pictures carry it as a
// one-pixel bitmap of a colour each): "" for none.
std::u16string PictureName(vcl::TImage& image);

// ---- The test main window ----

class TTestMainWindow : public TMainWindowServices {
 public:
  explicit TTestMainWindow(TComponent* owner = nullptr);
  const char* ClassName() const override { return "TTestMainWindow"; }

  // The slider's page (-1 the start page).
  std::optional<int32_t> Page = -1;
  std::optional<int32_t> GlobalSliderPage() override { return Page; }
  bool SetDovraMetroFormPos(vcl::TForm* f) override {
    ++Placed;
    FrameCalls.push_back(u"SetDovraMetroFormPos " + f->Name());
    return true;
  }
  int Placed = 0;
  // The frame's routines the dialogs call, in order: the routine's name and
  // the form's (Make_Asp: the outer panel's and the width; InvertColor: the
  // picture's, its size and colour in hexadecimal, and the code).
  std::vector<std::u16string> FrameCalls;
  void ShowEmptyFormAndClose(platform::TObject* sender) override;
  bool Set_MetroForm(vcl::TForm* f) override;
  void Make_Asp(vcl::TControl* a1, vcl::TControl* a2, vcl::TControl* a3, vcl::TControl* p4, int32_t width) override;
  void InvertColor(platform::TComponent* image, int32_t size, vcl::TColor color, const std::u16string& code) override;
  // Run after InvertColor's record, for a test that draws as the frame does.
  std::function<void(platform::TComponent* image, int32_t size, vcl::TColor color, const std::u16string& code)>
      OnInvertColor;

  // Components of the design by name.
  template <class T>
  T& Get(std::u16string_view name) {
    T* c = dynamic_cast<T*>(FindComponent(name));
    if (!c) throw std::runtime_error("no component " + platform::Utf16ToUtf8(name));
    return *c;
  }
  TTestBar& Bar(std::u16string_view name) { return Get<TTestBar>(name); }
  vcl::TMainMenu* Menu = nullptr;
};

// ---- Forms that link themselves ----

// A form of that name on the main window's screen, with a control of its
// own class per name, registered with the main window through the link.
struct TLinkedForms {
  explicit TLinkedForms(TMainWindowServices& window) : Window(window) {}
  TMainWindowServices& Window;
  std::vector<std::unique_ptr<vcl::TForm>> Forms;

  vcl::TForm& MessageWindow();      // fm9910: labels, pictures, buttons; Escape cancels
  vcl::TForm& Splash();             // fm0000: two bars, the greeting's panels and label
  vcl::TForm& Chooser();            // fm9920
  vcl::TForm& Overlay();            // fm5000
  vcl::TForm& Upgrade();            // fm9940
  vcl::TForm& EncryptionOverlay();  // fm9941
  vcl::TForm& Maintenance();        // fm1080
  vcl::TForm& AlertWindow();        // fm9930 (its grid of MakeGrid)
  vcl::TForm& AppsMenu();           // fm0901
  // A plain form of that name, not linked ("fm1092", "fm1216" ...).
  vcl::TForm& Plain(std::u16string_view name);

 private:
  vcl::TForm& NewForm(std::u16string_view name);
};

// ---- Databases ----

// A database file made with the engine from fixture.sql: the tables, and
// the rows of the parts named ("texts", "owner" ...), parameters by name.
class FixtureDatabase {
 public:
  explicit FixtureDatabase(const std::vector<std::string>& parts,
                           const std::map<std::u16string, std::u16string>& params = {});
  const std::string& File() const { return FFile; }
  // Runs more statements on the file (while no dm9000 has it open).
  void Execute(const std::vector<std::u16string>& statements);

 private:
  ScratchFolder FFolder;
  std::string FFile;
};

// A statement on the user database's alias, and a query's rows as their
// fields joined by "|".
void ExecuteSql(const std::u16string& sql);
std::vector<std::u16string> SelectRows(const std::u16string& sql);

// The statement that adds a row to the texts table.
std::u16string TextRow(const std::u16string& lang, const std::u16string& code, int32_t tag, const std::u16string& text,
                       const std::u16string& form = u"1000");

// dm9000 with its user database open on the file (the program's key when
// encrypted).
std::unique_ptr<Tdm9000> OpenSystemData(const std::string& file, bool encrypted = false);

// A new picture container at the file, open as the window's (the tests of
// the forms above this floor cannot name the container themselves).
void OpenPictureContainer(TMainWindowServices& window, const std::string& file);

// A copy of the built master in the folder.
std::string CopyOfMaster(const ScratchFolder& folder, const std::string& name);

// A new, empty picture container made as the file and opened as the
// window's (password "pw").
void OpenNewContainer(TMainWindowServices& window, const std::string& file);
void CloseContainer(TMainWindowServices& window);

// The main window and the seams of a form test: the test clock, timers,
// recorded dialogs and the modal driver. A test that has the window record
// the texts it misses (RecordTextMisses) fails at its end on each one the
// shipped catalogues lack in a language.
struct ServicesFixture : ::testing::Test {
  void TearDown() override;
  // dm9000 on a copy of the built master in the folder, with the shipped
  // texts active and the window recording what it misses.
  std::unique_ptr<Tdm9000> OpenMaster(const ScratchFolder& folder);
  vcl::testing::FormSeams seams;
  std::unique_ptr<TTestMainWindow> window = std::make_unique<TTestMainWindow>();
  TLinkedForms forms{*window};
};

// A suite whose tests share one user database made by dvfixture (seed 1,
// 200 records of each kind) in FFolder: a copy of the one the build made
// (DOVRA_TEST_FIXTURE), made before the suite's first test and removed after
// its last.
template <class Base>
struct DvfixtureSuite : Base {
  static void SetUpTestSuite() {
    FFolder = new ScratchFolder;
    std::error_code error;
    std::filesystem::copy_file(DOVRA_TEST_FIXTURE, FFolder->File("Dovra.adb"), error);
    ASSERT_FALSE(error) << "no copy of the build's " << DOVRA_TEST_FIXTURE << ": " << error.message();
  }
  static void TearDownTestSuite() {
    delete FFolder;
    FFolder = nullptr;
  }
  static inline ScratchFolder* FFolder = nullptr;
};

}  // namespace dovra::testing
