// Files, folders, the registry, the system's name and the product's web
// settings as the services answer them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/system/tests/SystemTesting.h"
#include "data/Product.h"
#include "platform/os/Drives.h"
#include "platform/os/Settings.h"

namespace dovra::testing {
namespace {

// What the fake answers for any path. Changing it lets one file pass as local or as remote without
// a mount.
int64_t gFileSystem = 0xEF53;  // ext4
int64_t FakeFileSystem(const std::string&) {
  return gFileSystem;
}

TEST(Utilities, AFileCountsOnlyAbsoluteRegularAndLocal) {
  TTestMainWindow window;
  ScratchFolder folder;
  const fs::path file = folder.File("five.txt");
  WriteText(file, "12345");
  // Links are followed: this one leads to a regular file and counts, the next leads nowhere and
  // does not.
  fs::create_symlink(file, folder.File("link"));
  fs::create_symlink(folder.File("gone"), folder.File("dangling"));
  // A name that exists but is no regular file; finding the path alone must not be enough.
  ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    bool present;
  };
  const Case cases[] = {
      {"", false},
      {fs::relative(file).string(), false},  // exists from here, but names no drive
      {folder.Path().string(), false},
      {folder.File("dangling"), false},
      {folder.File("fifo"), false},
      {folder.File("missing"), false},
      {file.string(), true},
      {folder.File("link"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(window.my_widefile_exist(Wide(c.path)), c.present) << c.path;
  platform::SetFileSystemTypeHook(FakeFileSystem);
  // The file is the same throughout, so only the type of its file system can change the answer,
  // and it changes back below.
  gFileSystem = 0x6969;  // NFS
  EXPECT_FALSE(window.my_widefile_exist(Wide(file.string())));
  gFileSystem = 0xEF53;
  EXPECT_TRUE(window.my_widefile_exist(Wide(file.string())));
  // The hook outlives this window; left in place it would answer for later tests too.
  platform::SetFileSystemTypeHook(nullptr);
}

TEST(Utilities, FoldersOnTheDrivesAndFileSizes) {
  TTestMainWindow window;
  // Only the path from the root counts. One with a drive letter, a relative one and an empty one
  // do not.
  for (const auto& [dir, on] : {std::pair{u"/home/x", true}, {u"C:\\x", false}, {u"x", false}, {u"", false}})
    EXPECT_EQ(window.CheckDriveDir(dir), on) << Utf8(dir);

  ScratchFolder folder;
  const std::string big = folder.File("big.bin");
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // 5 times 2^30 bytes, more than 32 bits can hold: a size cut to 32 bits would come out as
  // 1,073,741,824.
  ASSERT_EQ(::ftruncate(fd, 5368709120LL), 0);  // sparse: no disk taken
  ::close(fd);
  EXPECT_EQ(window.GetFileSize(Wide(big)), 5368709120LL);
  // A missing file gives -1, which keeps it apart from a size of 0, the answer for a folder.
  EXPECT_EQ(window.GetFileSize(Wide(folder.File("missing"))), -1);
  EXPECT_EQ(window.GetFileSize(Wide(folder.Path().string())), 0);
}

TEST(Utilities, CharactersSystemNameAndRegistry) {
  TTestMainWindow window;
  // Positions count from 1, so 3 is the last of "abc"; outside that range the answer is the null
  // character.
  EXPECT_EQ(window.StrToChr(u"abc", 1), u'a');
  EXPECT_EQ(window.StrToChr(u"abc", 3), u'c');
  for (int32_t outside : {0, 4, -1}) EXPECT_EQ(window.StrToChr(u"abc", outside), u'\0') << outside;

  // Only 6.1 is taken from the release as the version. The result ends in a blank and is also kept
  // in vgs_os.
  EXPECT_EQ(window.Identify_OS("Debian GNU/Linux 12 (bookworm)", "6.1.0-27-amd64"),
            u"Debian GNU/Linux 12 (bookworm) - version 6.1 (Build 0) ");
  EXPECT_EQ(window.vgs_os, u"Debian GNU/Linux 12 (bookworm) - version 6.1 (Build 0) ");
  EXPECT_EQ(window.vgs_os_name, u"Debian GNU/Linux 12 (bookworm)");
  // This form asks the running machine, so only the shape of the text can be checked.
  window.Identify_OS(0);
  EXPECT_TRUE(window.vgs_os.starts_with(window.vgs_os_name + u" - version ")) << Utf8(window.vgs_os);

  platform::MemoryRegistry registry;
  // Registry calls go to the memory registry until the test ends; it is declared first because it
  // must outlast this scope.
  platform::ScopedRegistry use(registry);
  registry.WriteValue(platform::HKEY_CURRENT_USER, u"Software\\Dovra", u"Name", std::u16string(u"Anna"));
  registry.WriteValue(platform::HKEY_CURRENT_USER, u"Software\\Dovra", u"Count", int32_t{12});
  EXPECT_EQ(window.GetRegistryData(platform::HKEY_CURRENT_USER, u"Software\\Dovra", u"Name").Text(), u"Anna");
  // Backslashes around the key are ignored. A value that is not there throws, rather than giving
  // an empty one.
  EXPECT_EQ(window.GetRegistryData(platform::HKEY_CURRENT_USER, u"\\Software\\Dovra\\", u"Count").IntValue(), 12);
  EXPECT_THROW(window.GetRegistryData(platform::HKEY_CURRENT_USER, u"Software\\Dovra", u"None"), platform::EOSError);
  EXPECT_THROW(window.GetRegistryData(platform::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows NT\\CurrentVersion",
                                      u"CurrentVersion"),
               platform::EOSError);
}

TEST(Utilities, TheWebSettingsTakeTheProductsValuesOneFieldAtATime) {
  TTestMainWindow window;
  FixtureDatabase db({"website"}, {{u"email", ProductEmail()}});
  auto dm = OpenSystemData(db.File());
  dve::TDVETable& master = *dm->tbhv_syst_master;
  int posts = 0;
  master.AfterPost = [&](platform::TDataSet*) { ++posts; };
  window.set_hvcocom_website(nullptr);
  // Each field that differs is posted by itself, and one that is right is not posted, so the
  // second call below adds nothing.
  EXPECT_EQ(posts, 2);  // the site and the home page; the address was right
  EXPECT_EQ(master.FieldByName(u"hv_syst_master_website")->AsString(), ProductWebsite());
  EXPECT_EQ(master.FieldByName(u"hv_syst_master_email")->AsString(), ProductEmail());
  EXPECT_EQ(master.FieldByName(u"hv_syst_master_internet_home")->AsString(), ProductWebsite());
  window.set_hvcocom_website(nullptr);
  EXPECT_EQ(posts, 2);

  FixtureDatabase empty({});
  dm.reset();
  dm = OpenSystemData(empty.File());
  // The handler belonged to the old table and has to be set again. From here the table is reached
  // through dm, since master referred to the module just destroyed.
  dm->tbhv_syst_master->AfterPost = [&](platform::TDataSet*) { ++posts; };
  window.set_hvcocom_website(nullptr);
  EXPECT_EQ(posts, 2);
  // With no row to correct, none is added.
  EXPECT_EQ(dm->tbhv_syst_master->RecordCount(), 0);
}

}  // namespace
}  // namespace dovra::testing
