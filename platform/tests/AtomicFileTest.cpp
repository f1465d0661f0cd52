#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>

#include "platform/os/AtomicFile.h"
#include "platform/tests/TempFolder.h"

namespace platform {
namespace {

using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class FolderHandle {
 public:
  explicit FolderHandle(const std::string& path) : FFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderHandle() {
    if (FFd >= 0) ::close(FFd);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  int Get() const { return FFd; }

 private:
  int FFd;
};

TEST(AtomicFile, OnlyACommittedWriterReplacesTheFileAndNoneLeavesATemporaryFile) {
  TempFolder dir;
  WriteTextFile(dir / "target", "old");
  FolderHandle folder(dir.Path());
  ASSERT_GE(folder.Get(), 0);
  {
    AtomicFileWriter dropped(folder.Get(), "target", 0600);
    ASSERT_TRUE(dropped.IsOpen());
    ASSERT_TRUE(dropped.Write("new", 3));
  }
  EXPECT_EQ(ReadTextFile(dir / "target"), "old");
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target"});

  // Two writers at once get their own temporary files; the last commit wins.
  AtomicFileWriter first(folder.Get(), "target", 0600), second(folder.Get(), "target", 0600);
  ASSERT_TRUE(first.IsOpen() && second.IsOpen());
  ASSERT_TRUE(first.Write("first", 5));
  ASSERT_TRUE(second.Write("second", 6));
  ASSERT_TRUE(second.Commit());
  EXPECT_EQ(ReadTextFile(dir / "target"), "second");
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ(ReadTextFile(dir / "target"), "first");
  EXPECT_FALSE(first.Commit());  // once only
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"target"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(AtomicFile, AWholeFileOrNothing) {
  TempFolder dir;
  EXPECT_TRUE(WriteFileAtomically(dir / "a", std::string(10000, 'a'), 0600));
  EXPECT_EQ(ReadTextFile(dir / "a"), std::string(10000, 'a'));
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/a", "x", 0600));
  // A folder in the target's place is not replaced.
  std::filesystem::create_directories(dir / "folder/inside");
  EXPECT_FALSE(WriteFileAtomically(dir / "folder", "x", 0600));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder/inside"));
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a", "folder"}));
}

}  // namespace
}  // namespace platform
