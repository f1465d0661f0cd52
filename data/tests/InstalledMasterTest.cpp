// cmake --install puts the build tree's master under the prefix, and a
// program finds the installed one from the prefix's bin folder, the build
// tree's from the build tree.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MasterTesting.h"

namespace dovra {
namespace {

using namespace dovra::testing;

TEST(InstalledMaster, LiesUnderThePrefixWhereItsProgramsFindIt) {
  ScratchFolder prefix;
  const ToolRun install = RunTool(DOVRA_TEST_CMAKE, {"--install", DOVRA_TEST_BUILD_TREE, "--prefix",
                                                     prefix.Path().string(), "--component", "master"});
  ASSERT_EQ(install.Code, 0) << install.Out << install.Err;
  const fs::path installed = prefix.Path() / "share/dovra/DvMaster.adb";
  ASSERT_TRUE(fs::is_regular_file(installed));
  EXPECT_TRUE(ReadText(installed) == ReadText(DOVRA_TEST_MASTER)) << "the installed master differs from the built one";

  const ToolRun inTree = RunTool(DOVRA_TEST_WHERE, {});
  EXPECT_EQ(inTree.Out, std::string(DOVRA_TEST_MASTER) + "\n");

  fs::create_directories(prefix.Path() / "bin");
  const fs::path program = prefix.Path() / "bin/dovra_master_where";
  fs::copy_file(DOVRA_TEST_WHERE, program);
  const ToolRun fromPrefix = RunTool(program.string(), {});
  EXPECT_EQ(fromPrefix.Out, installed.string() + "\n");
}

}  // namespace
}  // namespace dovra
