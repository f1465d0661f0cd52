// Where things are: the user's folders after the XDG rules, the program's
// own file and command line, and the names of the system and the computer.
#pragma once

#include <string>
#include <vector>

namespace platform {

// $HOME, else the password entry's home.
std::string HomeDir();
// $XDG_CONFIG_HOME and $XDG_DATA_HOME when absolute, else ~/.config and
// ~/.local/share.
std::string XdgConfigHome();
std::string XdgDataHome();
// XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs when it names an
// existing folder, else ~/Documents when it exists, else the home folder.
std::string DocumentsDir();

// The shell folder numbers the program asks for.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 46;

// 35: the data home, where the folder "Dovra" is made (mode 0700: the
// reminder files hold personal data); 5 and 46: DocumentsDir(). The empty
// text for other numbers. Nothing is lower-cased.
std::u16string GetSpecialFolderPath(int folder);

// The running program's file (/proc/self/exe) and its folder with a
// trailing "/".
std::string OwnExecutable();
std::string OwnFolder();
// The program's arguments, the program itself first.
std::vector<std::string> CommandLineArguments();

// The system's name and version: os-release's PRETTY_NAME followed by
// " - version %d.%d (Build %d) " from the kernel's release.
std::u16string OsVersionText();
// The text above from its parts (for tests): pretty name and kernel release.
std::u16string OsVersionText(const std::string& prettyName, const std::string& kernelRelease);
// PRETTY_NAME of an os-release text, "Linux" when it has none.
std::string PrettyNameOf(const std::string& osRelease);
std::u16string ComputerName();

}  // namespace platform
