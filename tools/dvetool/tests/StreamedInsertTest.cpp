// INSERT ... SELECT reading its source table while it writes the target: a
// source row that cannot be read part-way fails the statement with the
// error the query's own read gives, and leaves no row in the target, as
// when the query's rows were all read before the first was written (the
// statement inside a transaction still reads them so).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskTableFormat.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Encoding.h"
#include "tools/dvetool/tests/SqlScripts.h"

namespace {

using namespace dvetool::scripts;
namespace df = dve::diskformat;

class StreamedInsert : public ::testing::Test {
 protected:
  StreamedInsert() : file(platform::AnsiToWide(folder.File("streamed.adb"))) { ForgetMemoryTables(); }

  std::string Sql(const std::string& sql) { return c->Run(platform::Utf8ToUtf16(sql)); }
  void Open(bool create) { c = std::make_unique<Connection>("main", file, create); }
  void Close() { c.reset(); }

  // Changes the signature of the last row page of the file: the page's
  // header check fails when a read reaches it.
  void DamageLastRowPage() {
    const std::string path = platform::WideToAnsi(file);
    std::vector<uint8_t> bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), static_cast<size_t>(df::kDBHeaderSize));
    const uint16_t pageSize = platform::GetU16(bytes.data() + df::kPageSizeOffset);
    const uint32_t reserved = platform::GetU32(bytes.data() + df::kReservedSizeOffset);
    int64_t last = -1;
    for (int32_t page = 0;; ++page) {
      const int64_t at = df::PageFileOffset(page, pageSize, reserved);
      if (at + pageSize > static_cast<int64_t>(bytes.size())) break;
      if (platform::GetU16(bytes.data() + at + df::kPageTypeOffset) == dve::disktable::kPageTypeRows) last = at;
    }
    ASSERT_GE(last, 0) << "no row page";
    bytes[static_cast<size_t>(last + df::kPageSignatureOffset)] ^= 0x5A;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  dve::testing::TempFolder folder;
  std::u16string file;
  std::unique_ptr<Connection> c;
};

TEST_F(StreamedInsert, AnUnreadableSourceRowLeavesNoRowAndTheQuerysError) {
  Open(true);
  std::string fill =
      "CREATE TABLE s (a INTEGER, b VARCHAR(40)); CREATE TABLE t (a INTEGER, b VARCHAR(40)); "
      "START TRANSACTION;";
  for (int i = 1; i <= 3000; ++i)
    fill += "INSERT INTO s VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + "');";
  Sql(fill + "COMMIT;");
  Close();
  DamageLastRowPage();
  Open(false);

  const std::string read = Sql("SELECT a, b FROM s;");
  const size_t at = read.find("ERROR: ");
  ASSERT_NE(at, std::string::npos) << "the damage went unseen";
  const std::string error = read.substr(at);
  const std::string none = "n\n0\n(1 rows)\n";

  // Read while written, and read in full first inside a transaction.
  EXPECT_EQ(Sql("INSERT INTO t SELECT a, b FROM s;"), error);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t;"), none);
  EXPECT_EQ(Sql("START TRANSACTION; INSERT INTO t SELECT a, b FROM s;"), "(0 rows affected)\n" + error);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t; ROLLBACK;"), none + "(0 rows affected)\n");
  // Nothing of the statement is left holding the target.
  EXPECT_EQ(Sql("INSERT INTO t VALUES (1, 'one');"), "(1 rows affected)\n");
  Close();
  Open(false);
  EXPECT_EQ(Sql("SELECT COUNT(*) AS n FROM t;"), "n\n1\n(1 rows)\n");
}

}  // namespace
