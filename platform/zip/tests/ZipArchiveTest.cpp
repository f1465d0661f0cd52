#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <filesystem>

#include "platform/tests/TempFolder.h"
#include "platform/zip/ZipArchive.h"

namespace platform::zip {
namespace {

using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;
namespace fs = std::filesystem;

struct Entry {
  std::string name;
  std::string data;
  int32_t method = ZIP_CM_DEFLATE;
  mode_t unixMode = 0;  // 0: as libzip writes it
};

// Writes an archive of the given entries straight through libzip, as a
// hostile or foreign archive would come.
void MakeArchive(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  ::zip* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_source_t* s = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_int64_t i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0) << e.name << ": " << zip_strerror(z);
    ASSERT_EQ(zip_set_file_compression(z, static_cast<zip_uint64_t>(i), e.method, 0), 0) << e.name;
    if (e.unixMode != 0)
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(e.unixMode) << 16);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Every file and folder under root, relative, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Zip, FilesFromTwoFoldersExtractSideBySide) {
  TempFolder dir;
  WriteTextFile(dir / "data/Dovra - 6000.adb", "database bytes");
  WriteTextFile(dir / "images/Dovra_img - 6000.cfs", std::string(300000, 'p'));
  {
    TZipArchive zip;
    zip.SetFileName(dir / "move.dovra");
    zip.OpenArchive(TZipOpenMode::fmCreate);
    zip.SetBaseDir("/");
    EXPECT_EQ(zip.AddFiles(dir / "data/Dovra - 6000.adb"), 1);
    EXPECT_EQ(zip.AddFiles(dir / "images/*.CFS"), 1);
    EXPECT_THROW(zip.AddFiles(dir / "data/missing.adb"), EZipError);
    zip.CloseArchive();
  }
  fs::create_directories(dir / "restore");
  TZipArchive zip;
  zip.SetFileName(dir / "move.dovra");
  zip.OpenArchive(TZipOpenMode::fmOpenRead);
  zip.SetBaseDir(dir / "restore");
  EXPECT_EQ(zip.ExtractFiles("*.*"), 2);
  zip.CloseArchive();
  EXPECT_EQ(Tree(dir / "restore"), (std::vector<std::string>{"Dovra - 6000.adb", "Dovra_img - 6000.cfs"}));
  EXPECT_EQ(ReadTextFile(dir / "restore/Dovra - 6000.adb"), "database bytes");
  EXPECT_EQ(ReadTextFile(dir / "restore/Dovra_img - 6000.cfs"), std::string(300000, 'p'));
}

TEST(Zip, AnEntryIsFoundByItsFileNameAndKeepsItsFolders) {
  TempFolder dir;
  MakeArchive(dir / "book.epub", {{"mimetype", "application/epub+zip", ZIP_CM_STORE},
                                  {"META-INF/container.xml", "<container/>"},
                                  {"OEBPS/content.opf", "<package/>"},
                                  {"OEBPS/text/content.opf.html", "not this"}});
  fs::create_directories(dir / "work");
  TZipArchive zip;
  zip.SetFileName(dir / "book.epub");
  zip.OpenArchive(TZipOpenMode::fmOpenRead);
  zip.SetBaseDir(dir / "work");
  EXPECT_EQ(zip.ExtractFiles("CONTENT.OPF"), 1);
  zip.CloseArchive();
  EXPECT_EQ(Tree(dir / "work"), (std::vector<std::string>{"OEBPS", "OEBPS/content.opf"}));
  EXPECT_EQ(ReadTextFile(dir / "work/OEBPS/content.opf"), "<package/>");
}

TEST(Zip, HostileEntriesAreRefusedAndNothingLandsOutside) {
  TempFolder dir;
  const std::string absolute = dir / "absolute-target";
  std::string lie = "this entry is far longer than the size its headers declare";
  struct Case {
    const char* what;
    Entry entry;
  } cases[] = {
      {"parent step", {"../x", "escape"}},
      {"absolute", {absolute, "escape"}},
      {"parent steps inside", {"a/../../x", "escape"}},
      {"backslashes", {"a\\..\\..\\x", "escape"}},
      {"drive", {"C:/x", "escape"}},
      {"dot step", {"./x", "escape"}},
      {"empty step", {"a//x", "escape"}},
      {"link", {"x", "/etc/passwd", ZIP_CM_STORE, S_IFLNK | 0777}},
      {"device", {"x", "", ZIP_CM_STORE, S_IFCHR | 0666}},
      {"bomb", {"x", std::string(4 << 20, '\0'), ZIP_CM_BZIP2}},
  };
  for (const auto& c : cases) {
    if (c.entry.method == ZIP_CM_BZIP2 && !zip_compression_method_supported(ZIP_CM_BZIP2, 1)) continue;
    fs::remove_all(dir / "base");
    fs::create_directories(dir / "base");
    MakeArchive(dir / "hostile.zip", {c.entry});
    TZipArchive zip;
    zip.SetFileName(dir / "hostile.zip");
    zip.OpenArchive(TZipOpenMode::fmOpenRead);
    zip.SetBaseDir(dir / "base/inner");
    fs::create_directories(dir / "base/inner");
    EXPECT_THROW(zip.ExtractFiles("*"), EZipError) << c.what;
    zip.CloseArchive();
    EXPECT_EQ(Tree(dir / "base"), std::vector<std::string>{"inner"}) << c.what;
    EXPECT_FALSE(fs::exists(absolute)) << c.what;
  }
}

TEST(Zip, AnEntryLongerThanDeclaredOrPastTheTotalStops) {
  TempFolder dir;
  // A stored entry whose headers are patched to claim fewer bytes.
  MakeArchive(dir / "lie.zip", {{"x", std::string(5000, 'l'), ZIP_CM_STORE}});
  std::string bytes = ReadTextFile(dir / "lie.zip");
  for (const std::string& sig : {std::string("PK\x03\x04", 4), std::string("PK\x01\x02", 4)}) {
    size_t at = bytes.find(sig);
    ASSERT_NE(at, std::string::npos);
    size_t field = at + (sig[2] == 3 ? 22 : 24);  // the uncompressed size
    bytes[field] = 100;
    bytes[field + 1] = 0;
  }
  WriteTextFile(dir / "lie.zip", bytes);
  MakeArchive(dir / "big.zip", {{"x", std::string(2000, 'b')}});
  struct Case {
    const char* archive;
    uint64_t limit;
  } cases[] = {{"lie.zip", kDefaultMaxTotalBytes}, {"big.zip", 1000}};
  for (const auto& c : cases) {
    fs::remove_all(dir / "base");
    fs::create_directories(dir / "base");
    TZipArchive zip;
    zip.SetFileName(dir / c.archive);
    zip.SetBaseDir(dir / "base");
    zip.SetMaxTotalBytes(c.limit);
    try {
      zip.OpenArchive(TZipOpenMode::fmOpenRead);
      EXPECT_THROW(zip.ExtractFiles("*"), EZipError) << c.archive;
    } catch (const EZipError&) {
      // Refused on opening: as good.
    }
    EXPECT_TRUE(Tree(dir / "base").empty()) << c.archive;
  }
}

// An archive of count empty stored entries, written byte by byte (libzip
// takes seconds to write twenty thousand), as a hostile archive would
// come: each local header, then the central directory and its end.
void MakeEmptyEntries(const std::string& path, int count) {
  std::string local, central;
  auto put = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (int i = 0; i < count; ++i) {
    const std::string name = "e" + std::to_string(i);
    const auto offset = static_cast<uint32_t>(local.size());
    put(local, 0x04034B50, 4);  // signature, then version 2.0
    put(local, 20, 2);
    local.append(20, '\0');  // flags, stored, time, date, CRC, sizes: all 0
    put(local, static_cast<uint32_t>(name.size()), 2);
    put(local, 0, 2);
    local += name;
    put(central, 0x02014B50, 4);
    put(central, 20, 2);
    put(central, 20, 2);
    central.append(20, '\0');
    put(central, static_cast<uint32_t>(name.size()), 2);
    central.append(12, '\0');  // extra, comment, disk, attributes
    put(central, offset, 4);
    central += name;
  }
  std::string end;
  put(end, 0x06054B50, 4);
  end.append(4, '\0');  // this disk, the directory's disk
  put(end, static_cast<uint32_t>(count), 2);
  put(end, static_cast<uint32_t>(count), 2);
  put(end, static_cast<uint32_t>(central.size()), 4);
  put(end, static_cast<uint32_t>(local.size()), 4);
  end.append(2, '\0');
  WriteTextFile(path, local + central + end);
}

TEST(Zip, AnArchiveOfMoreEntriesThanItsLimitIsRefusedBeforeAnyIsWritten) {
  TempFolder dir;
  MakeEmptyEntries(dir / "many.zip", 20001);
  MakeArchive(dir / "three.zip", {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  struct Case {
    const char* archive;
    uint64_t limit;  // 0: the default
    int extracted;   // -1: refused
  } cases[] = {{"many.zip", 0, -1}, {"three.zip", 2, -1}, {"three.zip", 3, 3}};
  for (const auto& c : cases) {
    fs::remove_all(dir / "base");
    fs::create_directories(dir / "base");
    TZipArchive zip;
    EXPECT_EQ(zip.MaxEntries(), 10000u);
    EXPECT_EQ(zip.MaxTotalBytes(), uint64_t{1} << 30);
    if (c.limit != 0) zip.SetMaxEntries(c.limit);
    zip.SetFileName(dir / c.archive);
    zip.SetBaseDir(dir / "base");
    zip.OpenArchive(TZipOpenMode::fmOpenRead);
    if (c.extracted < 0) {
      try {
        zip.ExtractFiles("*");
        ADD_FAILURE() << c.archive << " was extracted";
      } catch (const EZipError& e) {
        EXPECT_NE(std::string(e.what()).find(" entries, more than its limit of "), std::string::npos) << e.what();
      }
      EXPECT_TRUE(fs::is_empty(dir / "base")) << c.archive;
    } else {
      EXPECT_EQ(zip.ExtractFiles("*"), c.extracted) << c.archive;
    }
  }
}

TEST(Zip, APlantedLinkInTheTargetIsNotFollowed) {
  TempFolder dir;
  MakeArchive(dir / "book.epub", {{"OEBPS/content.opf", "<package/>"}});
  fs::create_directories(dir / "base");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "base/OEBPS");
  TZipArchive zip;
  zip.SetFileName(dir / "book.epub");
  zip.OpenArchive(TZipOpenMode::fmOpenRead);
  zip.SetBaseDir(dir / "base");
  EXPECT_THROW(zip.ExtractFiles("content.opf"), EZipError);
  EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(Zip, EntryNames) {
  for (const char* ok : {"a", "a/b.txt", "OEBPS/content.opf", "dir/", "a..b/c"}) EXPECT_TRUE(IsSafeEntryName(ok)) << ok;
  for (const char* bad : {"", "/a", "..", "a/..", "../a", "a/./b", "a\\b", "c:x", "a//b", "a/\x01"})
    EXPECT_FALSE(IsSafeEntryName(bad)) << bad;
}

TEST(Zip, OpeningAMissingOrDamagedArchiveFails) {
  TempFolder dir;
  WriteTextFile(dir / "not.zip", "PK\x03\x04 this is no archive");
  for (const char* name : {"missing.zip", "not.zip"}) {
    TZipArchive zip;
    zip.SetFileName(dir / name);
    EXPECT_THROW(zip.OpenArchive(TZipOpenMode::fmOpenRead), EZipError) << name;
    EXPECT_FALSE(zip.Active());
  }
}

}  // namespace
}  // namespace platform::zip
