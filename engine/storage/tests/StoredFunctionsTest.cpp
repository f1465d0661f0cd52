/*
 * Tests the two stored function managers: the one that keeps its list in memory and the one that
 * keeps it in the database file. Scripts go through a fake parser that yields only a name, so the
 * tests see just what the managers do with names, texts, checksums and the State counter. Most
 * tests change a list by create, alter, rename or drop, then read it back from the same manager
 * or, through a stream or the page manager, from a second one. The fixture installs the parser and
 * checks after each test that every parsed object was freed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVEWideStringList.h"
#include "engine/foundation/tests/support/ExpectDVEError.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "engine/storage/DVEDiskStoredFunctions.h"
#include "engine/storage/DVEInternalDBFile.h"
#include "engine/storage/tests/support/DiskStore.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/os/Clock.h"
#include "platform/rtl/ByteOrder.h"

using platform::GetF64, platform::GetI32, platform::GetU16, platform::GetU32, platform::PutI32, platform::PutU32;

namespace dve {
namespace {

using testing::CreateDiskStore;
using testing::OpenDiskStore;
using testing::TempFolder;
using namespace diskformat;

// A parsed function that only knows its name; counts how many exist.
class FakeFunction final : public TDVEStoredFunctionObject {
 public:
  explicit FakeFunction(std::u16string name) : FName(std::move(name)) { ++live; }
  ~FakeFunction() override { --live; }
  std::u16string FunctionName() const override { return FName; }
  // One count for the objects of all managers in a test, so a test with two managers sees their
  // sum.
  static inline int live = 0;

 private:
  std::u16string FName;
};

// "CREATE FUNCTION <name> ..." names its function; anything else fails.
std::unique_ptr<TDVEStoredFunctionObject> FakeParse(TDVEBaseSession*, std::u16string_view script) {
  const std::u16string_view prefix = u"CREATE FUNCTION ";
  // substr stops at the end of the script, so one shorter than the prefix compares unequal and
  // also throws. The code 1 comes back as 00001 inside the manager's 12012 message.
  if (script.substr(0, prefix.size()) != prefix) throw EDVEException(1, u"bad script");
  std::u16string_view rest = script.substr(prefix.size());
  // "F BEGIN END;" gives "F". Without a space find returns npos and the whole rest becomes the
  // name.
  return std::make_unique<FakeFunction>(std::u16string(rest.substr(0, rest.find(u' '))));
}

// A test's managers are locals of its body and are destroyed before TearDown runs, so a count
// other than 0 there means that an object was leaked or freed twice. This covers failed calls too:
// a create refused for a duplicate name has already parsed its script and must free the result.
class StoredFunctions : public ::testing::Test {
 protected:
  void SetUp() override { DVESetStoredFunctionParser(&FakeParse); }
  void TearDown() override {
    DVESetStoredFunctionParser(nullptr);
    EXPECT_EQ(FakeFunction::live, 0);
  }
};

// Typed, because CreateStoredFunction also takes a parsed function as its first argument and a
// bare nullptr would fit both overloads.
TDVEBaseSession* const kNoSession = nullptr;

std::u16string Script(const std::u16string& name) {
  return u"CREATE FUNCTION " + name + u" BEGIN END;";
}

std::vector<uint8_t> Bytes(TDVEMemoryStream& s) {
  return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.Size());
}

// Pins the byte layout, since existing files depend on it: count and State (8 bytes), 24 bytes for
// each function (two dates, name checksum, text checksum), then an array of names and an array of
// texts.
TEST_F(StoredFunctions, StoredListFormat) {
  TDVEStoredFunctionManager m(nullptr);
  // The manager takes ownership of the object. The text is stored as given and not parsed, so it
  // need not be a valid script.
  m.CreateStoredFunction(new FakeFunction(u"F"), u"ABCDE");
  TDVEMemoryStream s;
  m.Save(static_cast<platform::TStream&>(s));
  const std::vector<uint8_t> b = Bytes(s);
  // 8 + 24 + 14 + 22 = 68.
  ASSERT_EQ(b.size(), 68u);
  EXPECT_EQ(GetI32(b.data()), 1);
  EXPECT_EQ(GetU32(b.data() + 4), 1u);
  EXPECT_EQ(GetF64(b.data() + 8), GetF64(b.data() + 16));
  // The function is named F, yet the checksum equals that of "f": names are matched without regard
  // to case.
  EXPECT_EQ(GetU32(b.data() + 24), DVECalcWideStringCRC(u"f", true));
  EXPECT_EQ(GetU32(b.data() + 28), DVECalcWideStringCRC(u"ABCDE", false));
  // An array's size counts its own 8 bytes of size and count, then a 4-byte length and the
  // characters for each string: 8 + 4 + 2 = 14 for "F". The texts start at 32 + 14 = 46 and take 8
  // + 4 + 10 = 22.
  EXPECT_EQ(GetI32(b.data() + 32), 14);
  EXPECT_EQ(GetI32(b.data() + 36), 1);
  EXPECT_EQ(GetI32(b.data() + 40), 2);
  EXPECT_EQ(GetU16(b.data() + 44), u'F');
  EXPECT_EQ(GetI32(b.data() + 46), 22);
  EXPECT_EQ(GetI32(b.data() + 54), 10);
  EXPECT_EQ(GetU16(b.data() + 58), u'A');

  TDVEStoredFunctionManager empty(nullptr);
  TDVEMemoryStream e;
  empty.Save(e, true);
  EXPECT_EQ(e.Size(), 24);  // 16 bytes of arrays, then 8 of no meaning

  // Read back into another manager.
  TDVEStoredFunctionManager copy(nullptr);
  // Saving left the position at the end, and Load reads from the current position.
  s.SetPosition(0);
  copy.Load(s, false);
  EXPECT_EQ(copy.Header().Count, 1);
  EXPECT_EQ(copy.FindStoredFunction(u"f"), u"ABCDE");
}

TEST_F(StoredFunctions, ATooSmallStreamIsRefusedAndLeavesTheManagerEmpty) {
  TDVEStoredFunctionManager m(nullptr);
  m.CreateStoredFunction(new FakeFunction(u"A"), Script(u"A"));
  TDVEMemoryStream s;
  uint8_t head[8];
  PutI32(head, 3);
  PutU32(head + 4, 0);
  s.WriteBuffer(head, 8);
  // One byte short: three functions need 3 * 24 = 72 bytes of headers and 71 follow the first 8.
  std::vector<uint8_t> some(71, 0);
  s.WriteBuffer(some.data(), 71);
  s.SetPosition(0);
  EXPECT_DVE_ERROR(m.Load(s, false), 12471,
                   "Error - cannot load stored functions from stream (too small size). Stream.Position = 8, "
                   "Stream.Size = 79, headerSize = 72, FHeader.Count = 3 - Native error: 12471");
  EXPECT_EQ(m.FunctionCount(), 0);
  // Names that run past their array are refused too.
  TDVEMemoryStream t;
  // A count of 0 asks for no function headers, so the size check passes and the load gets as far
  // as the names array, which claims 400 bytes where the stream has ended.
  PutI32(head, 0);
  t.WriteBuffer(head, 8);
  uint8_t badArray[8];
  PutI32(badArray, 400);
  PutI32(badArray + 4, 3);
  t.WriteBuffer(badArray, 8);
  t.SetPosition(0);
  EXPECT_DVE_ERROR(m.Load(t, false), 12015);
}

TEST_F(StoredFunctions, CreateDropAlterRename) {
  // Time stands still until Advance is called, so the date comparisons below do not depend on how
  // fast the test runs.
  platform::TestClock clock;
  platform::ScopedClock scoped(clock);
  TDVEStoredFunctionManager m(nullptr);
  m.CreateStoredFunction(kNoSession, Script(u"F"));
  EXPECT_DVE_ERROR(m.CreateStoredFunction(kNoSession, Script(u"f")), 12175,
                   "Error - stored function 'f' already exists - Native error: 12175");
  EXPECT_EQ(m.FindStoredFunction(u"f"), Script(u"F"));
  EXPECT_DVE_ERROR(m.CreateStoredFunction(kNoSession, u"garbage"), 12012,
                   "Error parsing stored function: \r\nbad script - Native error: 00001\r\nSQLScript: \r\ngarbage"
                   " - Native error: 12012");
  const uint32_t state = m.Header().State;
  m.DropStoredFunction(nullptr, u"F");
  m.CreateStoredFunction(kNoSession, Script(u"F"));
  // One step for the drop and one for the create. The failed calls come before State is read and
  // so play no part in the sum.
  EXPECT_EQ(m.Header().State, state + 2);
  EXPECT_DVE_ERROR(m.DropStoredFunction(nullptr, u"G"), 12085,
                   "Error - cannot find function 'G' - Native error: 12085");

  const double created = m.FunctionHeader(0).CreationDate;
  clock.Advance(1000);
  const uint32_t before = m.Header().State;
  m.AlterStoredFunction(nullptr, u"F", u"CREATE FUNCTION F begin end;");
  EXPECT_GT(m.FunctionHeader(0).LastModificationDate, created);
  EXPECT_EQ(m.FunctionHeader(0).CreationDate, created);
  // Raised, so that other connections reload the altered definition.
  EXPECT_EQ(m.Header().State, before + 1);
  // The two texts differ only in letter case, and SQLCRC must come out the same for both.
  const uint32_t crc = m.FunctionHeader(0).SQLCRC;
  m.AlterStoredFunction(nullptr, u"F", u"CREATE FUNCTION F BEGIN END;");
  EXPECT_EQ(m.FunctionHeader(0).SQLCRC, crc);

  m.CreateStoredFunction(kNoSession, Script(u"G"));
  const uint32_t beforeRename = m.Header().State;
  m.AlterStoredFunctionRename(nullptr, u"F", u"H");
  // The stored text follows the new name (a reload and the export give H).
  EXPECT_EQ(m.FindStoredFunction(u"H"), u"CREATE FUNCTION H BEGIN END;");
  EXPECT_EQ(m.FindStoredFunction(u"F"), u"");
  EXPECT_EQ(m.Header().State, beforeRename + 1);
  EXPECT_EQ(m.FunctionHeader(0).SQLCRC, DVECalcWideStringCRC(u"CREATE FUNCTION H BEGIN END;", false));
  // The clash is found without regard to case, as "h" meets the existing H, and the refused rename
  // leaves G's text untouched.
  EXPECT_DVE_ERROR(m.AlterStoredFunctionRename(nullptr, u"G", u"h"), 12236,
                   "Error - stored function 'h' already exists - Native error: 12236");
  EXPECT_EQ(m.FindStoredFunction(u"G"), Script(u"G"));
  m.AlterStoredFunctionRename(nullptr, u"H", u"h");  // its own name in another case
  EXPECT_DVE_ERROR(m.AlterStoredFunctionRename(nullptr, u"X", u"Y"), 12222);

  // State is an unsigned 32-bit counter and wraps from its largest value to 0.
  m.Header().State = 4294967295u;
  m.CreateStoredFunction(kNoSession, Script(u"Z"));
  EXPECT_EQ(m.Header().State, 0u);
}

TEST_F(StoredFunctions, TwoNamesWithOneChecksumAreTwoFunctions) {
  // Names of random letters share a CRC-32 after some 80000 (a birthday
  // search; names that differ in few bits never collide).
  std::unordered_map<uint32_t, std::u16string> seen;
  std::u16string first, second;
  // A fixed seed makes the search find the same pair on every run. The names are all upper case,
  // so the shared checksum never comes from two spellings of one name.
  std::mt19937 random(7);
  while (second.empty()) {
    std::u16string name;
    for (int k = 0; k < 10; ++k) name += static_cast<char16_t>(u'A' + random() % 26);
    auto [it, added] = seen.emplace(DVECalcWideStringCRC(name, true), name);
    if (!added) std::tie(first, second) = std::tie(it->second, name);
  }
  TDVEStoredFunctionManager m(nullptr);
  m.CreateStoredFunction(kNoSession, Script(first));
  m.CreateStoredFunction(kNoSession, Script(second));
  EXPECT_EQ(m.FindStoredFunction(first), Script(first));
  EXPECT_EQ(m.FindStoredFunction(second), Script(second));
  // Dropping by checksum alone could remove the first function, so the name itself has to be
  // compared.
  m.DropStoredFunction(nullptr, second);
  EXPECT_EQ(m.FindStoredFunction(first), Script(first));
  EXPECT_EQ(m.FindStoredFunction(second), u"");
}

TEST_F(StoredFunctions, TheExportEndsEachTextAtItsSemicolon) {
  TDVEStoredFunctionManager m(nullptr);
  m.CreateStoredFunction(kNoSession, Script(u"A") + u"\r\n");
  m.CreateStoredFunction(kNoSession, Script(u"B") + u"\n\r\n");
  m.CreateStoredFunction(kNoSession, Script(u"C"));
  std::u16string sql;
  m.ExportStoredFunctionsToSQL(sql);
  // Line breaks after the semicolon are cut, whatever their mix, and one CR LF is put between
  // texts, with none after the last.
  EXPECT_EQ(sql, Script(u"A") + u"\r\n" + Script(u"B") + u"\r\n" + Script(u"C"));
  // The stored texts themselves stay as given.
  EXPECT_EQ(m.FindStoredFunction(u"A"), Script(u"A") + u"\r\n");
}

TEST_F(StoredFunctions, ListingExportAndReloadKeepUnchangedParsedFunctions) {
  TDVEStoredFunctionManager m(nullptr);
  m.CreateStoredFunction(kNoSession, Script(u"B"));
  m.CreateStoredFunction(kNoSession, Script(u"A"));
  TDVEWideStringList names, texts;
  // With true the names come back as A, B although B was created first; the export further down
  // keeps the order of creation. At least one of the two lists must be given, or the call fails
  // with 12067.
  m.GetStoredFunctions(&names, &texts, true);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_EQ(names.GetStrings(0), u"A");
  EXPECT_EQ(texts.GetStrings(0), Script(u"A"));
  EXPECT_DVE_ERROR(m.GetStoredFunctions(nullptr, nullptr, false), 12067);

  std::u16string sql;
  m.ExportStoredFunctionsToSQL(sql);
  EXPECT_EQ(sql, Script(u"B") + u"\r\n" + Script(u"A"));
  // Text already in the string is kept, and a line break is put between it and the first script.
  std::u16string prefixed = u"X";
  m.ExportStoredFunctionsToSQL(prefixed);
  EXPECT_EQ(prefixed, u"X\r\n" + Script(u"B") + u"\r\n" + Script(u"A"));

  // Both objects belong to m. The reload below frees A's object, so a must not be used after it,
  // while b stays valid.
  TDVEStoredFunctionObject* a = m.GetStoredFunctionByName(u"a", nullptr);
  TDVEStoredFunctionObject* b = m.GetStoredFunctionByName(u"B", nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m.GetStoredFunctionByName(u"C", nullptr), nullptr);
  // Another connection altered A: after a reload B keeps its object, A is parsed anew.
  TDVEStoredFunctionManager other(nullptr);
  TDVEMemoryStream s;
  m.Save(static_cast<platform::TStream&>(s));
  s.SetPosition(0);
  other.Load(s, false);
  other.AlterStoredFunction(nullptr, u"A", u"CREATE FUNCTION A x;");
  TDVEMemoryStream changed;
  other.Save(static_cast<platform::TStream&>(changed));
  changed.SetPosition(0);
  m.Load(changed, false);
  EXPECT_EQ(m.GetStoredFunctionByName(u"B", nullptr), b);
  EXPECT_EQ(m.FindStoredFunction(u"A"), u"CREATE FUNCTION A x;");
  // Alive: B here and the altered A of the other manager; A here comes anew.
  EXPECT_EQ(FakeFunction::live, 2);
  EXPECT_NE(m.GetStoredFunctionByName(u"A", nullptr), nullptr);
  EXPECT_EQ(FakeFunction::live, 3);
}

TEST_F(StoredFunctions, TheDiskListLivesInTheDatabaseFile) {
  TempFolder dir;
  const std::string path = dir.File("sf.adb");
  // Set by the constructor that creates the list; the managers that open it later need this page
  // number.
  int32_t start = -1;
  {
    auto pm = CreateDiskStore(path);
    TDVEDiskStoredFunctionManager m(nullptr, pm.get(), true, start);
    EXPECT_FALSE(m.NotLoaded());
    m.CreateStoredFunction(kNoSession, Script(u"F"));
    TDVESFMHeader h;
    pm->ReadSFMHeader(h);
    EXPECT_EQ(h.Count, 1);
    EXPECT_EQ(m.File().Pages().ItemCount(), 1);

    // Another connection of the same store sees the new function.
    TDVEDiskStoredFunctionManager other(nullptr, pm.get(), false, start);
    // Opening reads nothing yet; the list is loaded on first use.
    EXPECT_TRUE(other.NotLoaded());
    EXPECT_EQ(other.FindStoredFunction(u"F"), Script(u"F"));
    m.CreateStoredFunction(kNoSession, Script(u"G"));
    // other had already loaded the list with F alone, so it must notice the change and load it
    // again.
    EXPECT_EQ(other.FindStoredFunction(u"G"), Script(u"G"));

    // A failing add changes nothing stored and makes the next use reload.
    EXPECT_DVE_ERROR(other.CreateStoredFunction(kNoSession, Script(u"F")), 12175);
    EXPECT_TRUE(other.NotLoaded());
    pm->ReadSFMHeader(h);
    EXPECT_EQ(h.Count, 2);
    other.DropStoredFunction(nullptr, u"F");
    other.DropStoredFunction(nullptr, u"G");
    pm->ReadSFMHeader(h);
    EXPECT_EQ(h.Count, 0);
    // An emptied list keeps its file and first page, so the start page held by other managers
    // stays valid.
    EXPECT_EQ(other.File().StartPageNo(), start);
    EXPECT_EQ(other.File().Pages().ItemCount(), 1);
    // m last knew F and G, which other has dropped. It must reload before adding, or the reopened
    // file would list them again beside K.
    m.CreateStoredFunction(kNoSession, Script(u"K"));
  }
  auto pm = OpenDiskStore(path);
  TDVEDiskStoredFunctionManager m(nullptr, pm.get(), false, start);
  TDVEWideStringList names;
  m.GetStoredFunctions(&names, nullptr, false);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.GetStrings(0), u"K");
}

}  // namespace
}  // namespace dve
