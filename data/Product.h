// The product's numbers and addresses as the build settings give them, and
// where the shipped master database lies. The master's build writes the
// same values into the master's settings row, so that a database and the
// program built with it agree.
#pragma once

#include <filesystem>
#include <string>

namespace dovra {

// The program files, installed side by side in one folder: the main
// program and the background reminder program.
inline constexpr char kMainProgram[] = "dovra";
inline constexpr char kBackgroundProgram[] = "dovra_bg";
// The main program's argument that opens it on its messages view.
inline constexpr char kToMessagesArgument[] = "BACKGROUND_TO_MESSAGES";

// The build number ("16.160430") and the release ("2016") the splash
// shows and the version check compares with the database's.
std::u16string ProductBuild();
std::u16string ProductRelease();
// The product's web site (https, ending "/") and support address.
std::u16string ProductWebsite();
std::u16string ProductEmail();
// The address whose host the internet probe connects to (the site unless
// the build says otherwise).
std::u16string ProductProbeUrl();

// The master database a program file finds: the installed
// share/dovra/DvMaster.adb beside the program's bin folder when it is
// there, else the build tree's data/DvMaster.adb for a program inside the
// build tree, else the installed path (which the caller finds missing).
std::filesystem::path ShippedMasterPath(const std::filesystem::path& programFile);

}  // namespace dovra
