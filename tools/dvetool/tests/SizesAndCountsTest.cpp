// Sizes and counts that a database file states, damaged by the test and
// checked before anything uses them: the tool refuses or reports the damage
// and leaves the file, and nothing beside it, as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RunTool.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEJournalFormat.h"
#include "engine/storage/tests/support/TempFolder.h"
#include "platform/rtl/ByteOrder.h"

namespace dve {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

tooltest::Result Dvetool(const std::vector<std::string>& args, const std::string& input = "") {
  return tooltest::Run(DVETOOL_PATH, args, input);
}

// The names in the folder of file, the file's own included.
std::vector<std::string> FolderNames(const std::string& file) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class SizesAndCounts : public ::testing::Test {
 protected:
  // Tables A and B (stored last), a row in B.
  void SetUp() override {
    const tooltest::Result made = Dvetool({"sql", file, "--create"},
                                          "CREATE TABLE A (N INTEGER, T VARCHAR(20));\n"
                                          "CREATE TABLE B (N INTEGER, T VARCHAR(20));\n"
                                          "INSERT INTO A VALUES (1, 'one');\n"
                                          "INSERT INTO A VALUES (2, 'two');\n"
                                          "INSERT INTO B VALUES (7, 'seven');\n");
    ASSERT_EQ(made.code, 0) << made.err;
    // The journal the writes left, its commit ended: a reader removes it.
    std::filesystem::remove(file + "-journal");
    sound = ReadWholeFile(file);
  }
  void SetU32(int64_t offset, uint32_t value) {
    Bytes bytes = sound;
    platform::PutU32(bytes.data() + offset, value);
    WriteWholeFile(file, bytes);
  }

  testing::TempFolder dir;
  std::string file = dir.File("sizes.adb");
  Bytes sound;
};

// The header's maximum session count sizes the active-session file and every
// table lock file: out of 1 to 65535 it is damage, reported by check and
// refused by every other command before anything is made.
TEST_F(SizesAndCounts, AMaximumSessionCountOutOfRangeIsReportedAndRefused) {
  for (const uint32_t count : {0u, 65536u, 1000000u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    SetU32(diskformat::kMaxSessionCountOffset, count);
    const Bytes damaged = ReadWholeFile(file);
    const std::vector<std::string> names = FolderNames(file);
    const std::string problem = "Error - invalid MaxSessionCount = " + std::to_string(count) + " in database file '" +
                                file + "'; it must be 1 to 65535 - Native error: 50060";
    const tooltest::Result check = Dvetool({"check", file});
    EXPECT_EQ(check.code, 1);
    EXPECT_EQ(check.out, "problem: " + problem + "\n");
    for (const char* command : {"compact", "repair", "dump", "info"}) {
      const tooltest::Result r = Dvetool({command, file});
      EXPECT_EQ(r.code, 1) << command;
      EXPECT_NE(r.out.find(problem) + r.err.find(problem), 2 * std::string::npos) << command << r.out << r.err;
    }
    EXPECT_EQ(Dvetool({"sql", file}, "SELECT * FROM B;\n").code, 1);
    EXPECT_EQ(ReadWholeFile(file), damaged);
    EXPECT_EQ(FolderNames(file), names) << "nothing left beside the file";
  }
  SetU32(diskformat::kMaxSessionCountOffset, 65535);
  EXPECT_EQ(Dvetool({"check", file}).out, "ok\n");
}

// A journal header alone, its checksum valid, claiming a length of 64 MiB
// beside the sound file (of either version): a length the file cannot have
// had is damage. Nothing grows, nothing is copied, the journal is kept.
TEST_F(SizesAndCounts, AJournalClaimingALengthTheFileCannotHaveIsKeptAndNothingGrows) {
  namespace jf = journalformat;
  const int64_t claim = int64_t{64} << 20;
  for (const uint32_t version : {jf::kVersion1, jf::kVersion}) {
    SCOPED_TRACE(version);
    WriteWholeFile(file, sound);
    const int size = version == jf::kVersion1 ? jf::kHeaderSize1 : jf::kHeaderSize;
    const int crcAt = version == jf::kVersion1 ? jf::kHeaderCRCOffset1 : jf::kHeaderCRCOffset;
    Bytes journal(static_cast<size_t>(size), 0);
    std::copy_n(jf::kSignature, sizeof jf::kSignature, journal.begin());
    platform::PutU32(journal.data() + jf::kVersionOffset, version);
    platform::PutU32(journal.data() + jf::kSaltOffset, 0x5A17);
    platform::PutI64(journal.data() + jf::kLengthOffset, claim);
    platform::PutU32(journal.data() + crcAt, DVECalcBufferCRC32(0, journal.data(), crcAt));
    WriteWholeFile(file + "-journal", journal);

    const tooltest::Result r = Dvetool({"sql", file}, "SELECT * FROM B;\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE((r.out + r.err).find("states a length of 67108864 bytes"), std::string::npos) << r.out << r.err;
    EXPECT_EQ(ReadWholeFile(file), sound);
    EXPECT_FALSE(std::filesystem::exists(file + "-journal"));
    EXPECT_EQ(ReadWholeFile(file + "-journal.kept"), journal);
    std::filesystem::remove(file + "-journal.kept");
  }
}

// The free-space header's page count against the file: one too few would
// have a read-write open cut away the last page, table B's; one the file
// cannot hold would grow it. Either is damage: refused by every open that
// would write, reported by check, and the file neither cut nor grown;
// repair reads past it and saves B's row.
TEST_F(SizesAndCounts, APageCountAtOddsWithTheFileIsRefusedAndNothingIsCutOrGrown) {
  const int64_t countAt = 298;
  const int32_t pages = platform::GetI32(sound.data() + countAt);
  struct Case {
    const char* name;
    int32_t count;
    size_t size;  // the file's length, cut when less than sound's
    const char* says;
  };
  const Case cases[] = {
      {"one page too few", pages - 1, sound.size(), "marks page"},
      {"2^31 - 2 pages", INT32_MAX - 1, sound.size(), "but the file holds"},
      {"the last page cut off", pages, sound.size() - 4096, "but the file holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = sound;
    platform::PutI32(damaged.data() + countAt, c.count);
    damaged.resize(c.size);
    WriteWholeFile(file, damaged);
    const std::vector<std::string> names = FolderNames(file);

    const tooltest::Result select = Dvetool({"sql", file}, "SELECT * FROM A;\n");
    EXPECT_EQ(select.code, 1);
    EXPECT_NE((select.out + select.err).find(c.says), std::string::npos) << select.out << select.err;
    EXPECT_NE((select.out + select.err).find("Native error: 50061"), std::string::npos);
    const tooltest::Result check = Dvetool({"check", file});
    EXPECT_EQ(check.code, 1);
    EXPECT_NE(check.out.find("problem: "), std::string::npos) << check.out << check.err;
    const tooltest::Result compact = Dvetool({"compact", file});
    EXPECT_EQ(compact.code, 1) << compact.out;
    EXPECT_EQ(ReadWholeFile(file), damaged);
    EXPECT_EQ(FolderNames(file), names) << "nothing left beside the file";
  }

  // Repair copies what it can read: B's row is on the page the count left
  // out.
  Bytes damaged = sound;
  platform::PutI32(damaged.data() + countAt, pages - 1);
  WriteWholeFile(file, damaged);
  const tooltest::Result repair = Dvetool({"repair", file});
  EXPECT_EQ(repair.code, 0) << repair.out << repair.err;
  EXPECT_EQ(Dvetool({"check", file}).out, "ok\n");
  EXPECT_EQ(Dvetool({"sql", file}, "SELECT * FROM B;\n").out, "N\tT\n7\tseven\n(1 rows)\n");
}

// With the first free-space map page zeroed, an INSERT of a 6,000-byte BLOB
// would reuse pages that another row's BLOB holds: the write is refused
// and nothing changes; check tells the map's disagreements.
TEST_F(SizesAndCounts, AZeroedFreeSpaceMapRefusesTheWriteThatWouldReuseAPageInUse) {
  const std::string blob(6000, 'x');
  const std::string other = dir.File("blobs.adb");
  const tooltest::Result made = Dvetool({"sql", other, "--create"},
                                        "CREATE TABLE C (N INTEGER, M BLOB);\n"
                                        "INSERT INTO C VALUES (1, '" +
                                            blob +
                                            "');\n"
                                            "INSERT INTO C VALUES (2, '" +
                                            blob +
                                            "');\n"
                                            "DELETE FROM C WHERE N = 1;\n");
  ASSERT_EQ(made.code, 0) << made.err;
  std::filesystem::remove(other + "-journal");
  Bytes damaged = ReadWholeFile(other);
  const size_t map = 333 + diskformat::kPageHeaderSize;
  std::fill(damaged.begin() + map, damaged.begin() + 333 + 4096, 0);
  WriteWholeFile(other, damaged);

  const tooltest::Result insert =
      Dvetool({"sql", other}, "INSERT INTO C VALUES (3, '" + std::string(6000, 'y') + "');\n");
  EXPECT_EQ(insert.code, 1);
  EXPECT_NE(insert.err.find("Native error: 50062"), std::string::npos) << insert.out << insert.err;
  EXPECT_EQ(ReadWholeFile(other), damaged);
  const tooltest::Result check = Dvetool({"check", other});
  EXPECT_EQ(check.code, 1);
  EXPECT_NE(check.out.find("problem: the free-space header counts 2 free pages, the map 17\n"), std::string::npos)
      << check.out;
}

}  // namespace
}  // namespace dve
