/*
 * Sets up and tears down what the start-up tests run in: data modules, a main window with texts,
 * dated files and environment variables. Most of the care goes into order, since windows and
 * modules depend on an open dm9000 and must go before it. Exec reaches the fixture's database by
 * name, so it needs a live dm. ScratchHome changes the environment of the whole process and puts
 * it back when its scope ends.
 */
#include "app/startup/tests/StartupTesting.h"

#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/modules/bank/hv9500.h"
#include "app/modules/books/hv9100.h"
#include "app/modules/calendar/hv9600.h"
#include "app/modules/collections/hv9800.h"
#include "app/modules/documents/hv9300.h"
#include "app/modules/documents/hv9400.h"
#include "app/modules/medication/hv9700.h"
#include "app/modules/people/hv9200.h"
#include "app/modules/pictures/hv9010.h"
#include "app/startup/StartData.h"
#include "engine/foundation/DVEFormatSettings.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra::testing {

// A TDateTime counts days, and 86400000 is the number of milliseconds in one.
platform::TDateTime SaturdayMorning() {
  // Half a millisecond past, so that the test clock's whole milliseconds
  // read 9:05:00.000.
  return platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(9, 5, 0, 0) + 0.5 / 86400000.0;
}

// Members are built in declaration order, so System is open before the modules are made.
TDataModules::TDataModules(const std::string& file) : System(OpenSystemData(file, true)), Modules(MakeModuleData()) {}

// The modules go first, while the dm9000 they were made over still exists.
TDataModules::~TDataModules() {
  Modules.clear();
  System.reset();
}

// folder is declared before dm, so it exists when the copy is made. The texts are loaded before
// the month names are looked up; tag 101 fills index 0 and tag 112 index 11.
MasterFixture::MasterFixture() : dm(OpenSystemData(CopyOfMaster(folder, "Dovra.adb"), true)) {
  window->Get<platform::vcl::TPanel>(u"pn_bott_lang").SetCaption(u"EN");
  window->vgb_texts_active = true;
  window->proc_load_multi_language(u"EN");
  for (int32_t tag = 101; tag <= 112; ++tag)
    window->vga_months[static_cast<size_t>(tag - 101)] =
        window->proc_search_one_multi_text(u"lb_dovra_date", 1000, tag, window.get(), window->lb_dovra_date);
}

// window belongs to the base class and would otherwise outlive dm, so it is released by hand
// first.
MasterFixture::~MasterFixture() {
  window.reset();
  dm.reset();
}

void MasterFixture::Exec(const std::u16string& sql) {
  // '2016-02-01' and '2016-02-01 14:30:00' become the engine's date texts.
  static const std::regex iso("'([0-9]{4})-([0-9]{2})-([0-9]{2})( ([0-9]{2}):([0-9]{2}):([0-9]{2}))?'");
  const std::string text = platform::Utf16ToUtf8(sql);
  std::string out;
  std::sregex_iterator it(text.begin(), text.end(), iso), end;
  std::size_t at = 0;
  for (; it != end; ++it) {
    const std::smatch& m = *it;
    const auto n = [&m](int i) { return std::stoi(m[i].str()); };
    platform::TDateTime v = platform::EncodeDate(n(1), n(2), n(3));
    // Group 4 is the whole optional time with its leading space; groups 5 to 7 are valid only when
    // it matched.
    if (m[4].matched) v += platform::EncodeTime(n(5), n(6), n(7), 0);
    const std::u16string shown = m[4].matched ? platform::DateTimeToStr(v, dve::DVEFormatSettings())
                                              : platform::DateToStr(v, dve::DVEFormatSettings());
    // The match includes both quotes, so they are written again around the new text. at then moves
    // past the match, and the tail after the loop carries the rest, or the whole statement if
    // nothing matched.
    out += text.substr(at, m.position() - at) + "'" + platform::Utf16ToUtf8(shown) + "'";
    at = m.position() + m.length();
  }
  out += text.substr(at);
  dve::TDVEQuery q(nullptr);
  q.SetDatabaseName("DBBrevane");
  q.SetSQLText(platform::Utf8ToUtf16(out));
  q.ExecSQL();
}

void WriteStartFile(const std::filesystem::path& folder, const std::string& name,
                    const std::vector<std::u16string>& lines, double ageSeconds) {
  std::filesystem::create_directories(folder);
  platform::TStringList list;
  for (const std::u16string& line : lines) list.Add(line);
  const std::filesystem::path file = folder / name;
  list.SaveToFile(file.string());
  // Set after saving, because the save itself renews the write time. An age of 43200 seconds is
  // half a day before the test clock. A failed assertion leaves only this function, not the
  // calling test.
  ASSERT_TRUE(SetFileWriteTime(file, platform::Now() - ageSeconds / 86400.0));
}

ScratchHome::ScratchHome() {
  std::filesystem::create_directories(Documents());
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"HOME", FFolder.Path().string()},
                                    {"XDG_DATA_HOME", Data().string()},
                                    {"XDG_CONFIG_HOME", (FFolder.Path() / "config").string()}}) {
    const char* old = std::getenv(name.c_str());
    // The "\x01" marks a variable that was not set, which keeps it apart from one set to an empty
    // text. The old value is copied before setenv can invalidate the pointer.
    FSaved.emplace_back(name, old ? old : std::string("\x01"));
    setenv(name.c_str(), value.c_str(), 1);
  }
}

// The variables are restored before FFolder is destroyed, so they do not point at a removed
// folder.
ScratchHome::~ScratchHome() {
  for (const auto& [name, value] : FSaved) {
    if (value == "\x01") {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

}  // namespace dovra::testing
