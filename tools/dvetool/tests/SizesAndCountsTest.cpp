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

}  // namespace
}  // namespace dve
