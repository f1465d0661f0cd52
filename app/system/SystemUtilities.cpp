// Files, folders, the settings registry, the system's name and the
// product's web settings.
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/Product.h"
#include "platform/os/Drives.h"
#include "platform/os/Folders.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

bool TMainWindowServices::my_widefile_exist(const std::u16string& vps_file) {
  return platform::FileOnFixedDrive(platform::Utf16ToUtf8(vps_file));
}

bool TMainWindowServices::CheckDriveDir(const std::u16string& vps_dir) {
  // An empty path has no drive letter, so it is answered before substr takes its first character.
  if (vps_dir.empty()) return false;
  const platform::TStrings& drives = lbx_drives->Items();
  // The first character is compared exactly, case included: for "C:\music" an item must be just
  // "C", and "c:\music" does not match it.
  for (int32_t i = 0; i < drives.Count(); ++i)
    if (drives.Get(i) == vps_dir.substr(0, 1)) return true;
  return false;
}

std::u16string TMainWindowServices::GetSpecialFolderPath(int32_t folder) {
  return platform::GetSpecialFolderPath(folder);
}

int64_t TMainWindowServices::GetFileSize(const std::u16string& fileName) {
  return platform::GetFileSize(platform::Utf16ToUtf8(fileName));
}

char16_t TMainWindowServices::StrToChr(const std::u16string& Str, int32_t MyPos) {
  // Positions count from 1: in "abc" position 3 gives 'c', while 0 and 4 give the null character.
  // The test for less than 1 comes first because a negative number cast to size_t would turn into
  // a huge one.
  if (MyPos < 1 || static_cast<size_t>(MyPos) > Str.size()) return u'\0';
  return Str[static_cast<size_t>(MyPos - 1)];
}

platform::Variant TMainWindowServices::GetRegistryData(platform::TRootKey RootKey, const std::u16string& Key,
                                                       const std::u16string& Value) {
  // The system's texts for a key that does not exist and a value that
  // cannot be read.
  platform::IRegistry& registry = platform::Registry();
  // The key is tested before the value is read, so that a missing key and an unreadable value
  // raise different texts.
  if (!registry.KeyExists(RootKey, Key)) throw platform::EOSError(u"The system cannot find the file specified");
  const std::optional<platform::TRegValue> read = registry.ReadValue(RootKey, Key, Value);
  if (!read) throw platform::EOSError(u"The configuration registry key could not be read");
  if (const auto* text = std::get_if<std::u16string>(&*read)) return platform::Variant(*text);
  // What is not text is taken as a 32-bit number; std::get throws if the value holds neither.
  return platform::Variant(std::get<int32_t>(*read));
}

std::u16string TMainWindowServices::Identify_OS(int32_t) {
  const std::u16string text = platform::OsVersionText();
  // The search runs from the end, so only the last marker splits the text: "X - version 5" leaves
  // "X" in vgs_os_name, while vgs_os keeps the whole.
  const size_t version = text.rfind(u" - version ");
  vgs_os = text;
  vgs_os_name = version == std::u16string::npos ? text : text.substr(0, version);
  return vgs_os;
}

// Unlike the overload above, this one takes the short name straight from prettyName and needs no
// marker in the text.
std::u16string TMainWindowServices::Identify_OS(const std::string& prettyName, const std::string& kernelRelease) {
  vgs_os = platform::OsVersionText(prettyName, kernelRelease);
  vgs_os_name = platform::Utf8ToUtf16(prettyName);
  return vgs_os;
}

void TMainWindowServices::set_hvcocom_website(TObject*) {
  if (!dm9000) return;
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  if (master.IsEmpty()) return;
  const std::pair<const char16_t*, std::u16string> fields[] = {
      {u"hv_syst_master_website", ProductWebsite()},
      {u"hv_syst_master_email", ProductEmail()},
      {u"hv_syst_master_internet_home", ProductWebsite()},
  };
  for (const auto& [name, value] : fields) {
    platform::TField* field = master.FieldByName(name);
    // An equal field is skipped, so a row that is up to date is not written at all. Each differing
    // field gets its own Edit and Post.
    if (field->AsString() == value) continue;
    master.Edit();
    field->SetAsString(value);
    master.Post();
  }
}

}  // namespace dovra
