// dvetool info and check over a database whose table list holds views and
// no tables, made by the engine in this process; neither command changes
// the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RunTool.h"
#include "engine/foundation/DVEBaseViewDefs.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/FakeBases.h"
#include "engine/storage/DVEDiskDatabase.h"
#include "engine/storage/tests/support/DiskDatabaseFixture.h"
#include "engine/storage/tests/support/TempFolder.h"

namespace dve {
namespace {

tooltest::Result Dvetool(const std::vector<std::string>& args) {
  return tooltest::Run(DVETOOL_PATH, args);
}

// Both views select from Orders and list it as their child, yet the test never creates that table,
// so info has to print views whose source is absent.
std::unique_ptr<TDVEViewDef> View(const std::u16string& name) {
  TDVEWideStringList children;
  children.Add(u"Orders");
  return std::make_unique<TDVEViewDef>(name, u"SELECT * FROM Orders", children, nullptr, false, u"");
}

TEST(DvetoolViews, InfoListsViewsInListOrderAndNeitherCommandWrites) {
  testing::TempFolder dir;
  const std::string file = dir.File("views.adb");
  testing::DiskSession session(file);
  testing::CreateDiskDatabase(session, file);
  {
    // The block ends db's lifetime before the file's bytes and time are recorded, so nothing the
    // engine does while closing counts as a change made by a command.
    TDVEDiskDatabaseData db(file, u"");
    db.ConnectSession(session);
    db.CreateView(session, u"Sales", View(u"Sales"));
    db.CreateView(session, u"\u00DCberblick", View(u"\u00DCberblick"));
    db.DisconnectSession(session);
  }
  const std::vector<uint8_t> before = testing::ReadWholeFile(file);
  const auto stamp = std::filesystem::last_write_time(file);

  auto r = Dvetool({"info", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("table: "), std::string::npos) << r.out;
  // U+00DC is C3 9C in UTF-8. The literal is split there because a hex escape takes every hex
  // digit that follows, and the "be" of "berblick" would be read into it.
  const std::string views =
      "view: Sales\nview: \xC3\x9C"
      "berblick\n";
  // Without this stop, a shorter output would make the unsigned subtraction below wrap and substr
  // throw.
  ASSERT_GE(r.out.size(), views.size()) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - views.size()), views) << r.out;
  r = Dvetool({"check", file});
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "ok\n");

  EXPECT_EQ(testing::ReadWholeFile(file), before);
  // Equal bytes alone would miss a rewrite with the same content.
  EXPECT_EQ(std::filesystem::last_write_time(file), stamp);
}

}  // namespace
}  // namespace dve
