// The log-on entries of the program and of the background program, the
// background program's start and end, and the obsolete values' removal.
// Nothing goes through a shell: the background program starts from its
// path alone and ends by the same-user kill of exactly its file.
#include <unistd.h>

#include <climits>

#include "app/shell/hv1090.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Autostart.h"
#include "platform/os/Drives.h"
#include "platform/os/Processes.h"
#include "platform/os/Settings.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The former product's entries and obsolete values: removed at every call
// (a no-op here, since only our marked entries are touched, but the call
// stays where the program's steps have it).
constexpr std::array<std::u16string_view, 2> kFormerAutorun = {u"brevane.exe", u"Brevane"};
constexpr std::u16string_view kFormerBackground = u"Brevane Background";
constexpr std::array<std::u16string_view, 4> kObsoleteValues = {u"Brevane WaveFile", u"Brevane AlertColor",
                                                                u"Brevane PanelColor", u"Dovra WaveFile"};

std::string RunningProgram() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

std::u16string Tfm1090::OwnFolder() const {
  if (!vgs_own_folder.empty()) return vgs_own_folder;
  if (TMainWindowServices* w = MainWindowServices(); w && !w->vgs_exedir.empty()) return w->vgs_exedir;
  const std::string program = RunningProgram();
  return platform::Utf8ToUtf16(program.substr(0, program.rfind('/') + 1));
}

void Tfm1090::proc_ex_autorun(bool vpb_autorun) {
  const std::string dir = vgs_autostart_dir.empty() ? platform::DefaultAutostartDir() : vgs_autostart_dir;
  for (std::u16string_view former : kFormerAutorun) platform::DeleteAutostartValue(dir, former);
  if (!vpb_autorun) {
    platform::DeleteAutostartValue(dir, kAutorunValue);
    return;
  }
  const std::u16string program = vgs_program_file.empty() ? platform::Utf8ToUtf16(RunningProgram()) : vgs_program_file;
  platform::WriteAutostartValue(dir, kAutorunValue, program);
}

bool Tfm1090::proc_background_run(bool vpb_background) {
  const std::string dir = vgs_autostart_dir.empty() ? platform::DefaultAutostartDir() : vgs_autostart_dir;
  platform::DeleteAutostartValue(dir, kFormerBackground);
  const std::u16string folder = OwnFolder();
  const std::u16string path = folder + std::u16string(kBackgroundProgram);
  // Only a program on a local disk is ours to start.
  if (!platform::FileOnFixedDrive(platform::Utf16ToUtf8(path))) return false;
  const std::string name = platform::Utf16ToUtf8(kBackgroundProgram);
  if (!vpb_background) {
    platform::DeleteAutostartValue(dir, kBackgroundValue);
    if (processExists(std::u16string(kBackgroundProgram)))
      platform::Processes().KillByName(platform::Utf16ToUtf8(folder), name, true);
  } else {
    platform::WriteAutostartValue(dir, kBackgroundValue, path);
    if (!processExists(std::u16string(kBackgroundProgram)))
      platform::Processes().SpawnDetached({platform::Utf16ToUtf8(path)});
  }
  return true;
}

bool Tfm1090::processExists(const std::u16string& exeFileName) {
  return platform::processExists(exeFileName);
}

void Tfm1090::proc_wavefile(platform::TObject*) {
  platform::IRegistry& registry = platform::Registry();
  const std::u16string key = u"\\Software\\Tormalin";
  if (!registry.CreateKey(platform::HKEY_CURRENT_USER, key)) return;
  for (std::u16string_view value : kObsoleteValues)
    registry.DeleteValue(platform::HKEY_CURRENT_USER, key, std::u16string(value));
}

}  // namespace dovra
