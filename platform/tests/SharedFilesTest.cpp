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
  // A file of each test's own: ctest runs the tests as processes side by
  // side, and they share the program's folder of shared files.
  const std::string FSharedName =
      std::string("shared-files-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
  SharedFiles() {
    std::filesystem::remove(Dir() / FSharedName);
    std::filesystem::remove(Dir() / (std::string(FSharedName) + ".key"));
  }
  ~SharedFiles() override {
    std::filesystem::remove(Dir() / FSharedName);
    std::filesystem::remove(Dir() / (std::string(FSharedName) + ".key"));
  }
  static std::filesystem::path Dir() { return platform::testing::TestProgram().string() + "-shared"; }
  TempFolder folder;
  platform::testing::ScopedEnv env;
  int makes = 0;
  bool Copy(const std::string& target, const std::string& text = "made") {
    return CopySharedFile(FSharedName, target, [&](const std::string& path) {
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
  WriteTextFile(Dir() / (std::string(FSharedName) + ".key"), "another program");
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
    CopySharedFile(FSharedName, folder / "a", failing);
    ADD_FAILURE() << "the fault was not passed on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the fill failed: no such table");
  }
  EXPECT_FALSE(std::filesystem::exists(Dir() / (std::string(FSharedName) + ".key")));
  for (const auto& entry : std::filesystem::directory_iterator(Dir()))
    EXPECT_EQ(entry.path().filename().string().find(std::string(FSharedName) + ".making"), std::string::npos)
        << entry.path();
  env.Unset("DOVRA_TEST_MAKE_SHARED");
  EXPECT_FALSE(Copy(folder / "b"));
}

}  // namespace
