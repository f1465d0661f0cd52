// The files made once per test run: made only by the run that makes them,
// copied while the program that made them is the one running, and a fault
// of their making ends that run with its cause and keeps no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/tests/TempFolder.h"
#include "platform/tests/support/ScopedEnv.h"
#include "platform/tests/support/SharedFiles.h"

namespace {

using platform::testing::CopySharedFile;
using platform::testing::ReadTextFile;
using platform::testing::TempFolder;
using platform::testing::WriteTextFile;

struct SharedFiles : ::testing::Test {
  SharedFiles() {
    std::filesystem::remove(Dir() / kName);
    std::filesystem::remove(Dir() / (std::string(kName) + ".key"));
  }
  ~SharedFiles() override {
    std::filesystem::remove(Dir() / kName);
    std::filesystem::remove(Dir() / (std::string(kName) + ".key"));
  }
  static std::filesystem::path Dir() { return platform::testing::TestProgram().string() + "-shared"; }
  static constexpr const char* kName = "shared-files-test.txt";
  TempFolder folder;
  platform::testing::ScopedEnv env;
  int makes = 0;
  bool Copy(const std::string& target, const std::string& text = "made") {
    return CopySharedFile(kName, target, [&](const std::string& path) {
      ++makes;
      WriteTextFile(path, text);
    });
  }
};

TEST_F(SharedFiles, OnlyTheMakingRunMakesThemAndEveryOtherCopiesTheCurrentOne) {
  env.Unset("DOVRA_TEST_MAKE_SHARED");
  EXPECT_FALSE(Copy(folder / "a"));  // none made yet: the caller makes its own
  EXPECT_EQ(makes, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));

  env.Set("DOVRA_TEST_MAKE_SHARED", "1");
  ASSERT_TRUE(Copy(folder / "b"));
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(ReadTextFile(folder / "b"), "made");
  ASSERT_TRUE(Copy(folder / "c", "made again"));  // current: not made twice
  EXPECT_EQ(makes, 1);
  EXPECT_EQ(ReadTextFile(folder / "c"), "made");

  env.Unset("DOVRA_TEST_MAKE_SHARED");
  WriteTextFile(folder / "d", "a test's own changes");
  ASSERT_TRUE(Copy(folder / "d"));
  EXPECT_EQ(ReadTextFile(folder / "d"), "made");

  // A file another program made is not current: made anew, or not used.
  WriteTextFile(Dir() / (std::string(kName) + ".key"), "another program");
  EXPECT_FALSE(Copy(folder / "e"));
  env.Set("DOVRA_TEST_MAKE_SHARED", "1");
  ASSERT_TRUE(Copy(folder / "f", "remade"));
  EXPECT_EQ(makes, 2);
  EXPECT_EQ(ReadTextFile(folder / "f"), "remade");
}

TEST_F(SharedFiles, AFailedMakingEndsWithItsCauseAndKeepsNoFile) {
  env.Set("DOVRA_TEST_MAKE_SHARED", "1");
  const auto failing = [](const std::string& path) {
    WriteTextFile(path, "half");
    throw std::runtime_error("the fill failed: no such table");
  };
  try {
    CopySharedFile(kName, folder / "a", failing);
    ADD_FAILURE() << "the fault was not passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the fill failed: no such table");
  }
  EXPECT_FALSE(std::filesystem::exists(Dir() / (std::string(kName) + ".key")));
  for (const auto& entry : std::filesystem::directory_iterator(Dir()))
    EXPECT_EQ(entry.path().filename().string().find(std::string(kName) + ".making"), std::string::npos) << entry.path();
  env.Unset("DOVRA_TEST_MAKE_SHARED");
  EXPECT_FALSE(Copy(folder / "b"));
}

}  // namespace
