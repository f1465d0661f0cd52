// The main window's running services that the start-up library gives the
// base's slots: the clock, the day check, the date header, the new-version
// check and its command, the help commands and the tables' routines. The
// frame binds its timers and menu items to those slots. Files:
// MainClock.cpp, VersionCheck.cpp, HelpCommands.cpp, Tables.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dovra {

class TMainWindowServices;

// Fills the slots with the routines below, each on w (which must outlive
// its slots, as it owns them).
void InstallStartupRoutines(TMainWindowServices& w);

// ---- Clock, day check and header (MainClock.cpp) ----
// A new minute on the clock labels (and the overlay's while it shows),
// the intake check while reminders are on; a new date caption with the
// start screen showing runs the day-change work once.
void ClockTick(TMainWindowServices& w);
// While the start is done: a new date (whole dates compared) moves
// vgd_today and refreshes the header and the totals.
void DayCheckTick(TMainWindowServices& w);
void ShowDateInTop(TMainWindowServices& w);

// ---- New version (VersionCheck.cpp) ----
// The body's cap and the request's deadline of the check.
inline constexpr uint64_t kVersionMaxBytes = 64 * 1024;
inline constexpr uint32_t kVersionDeadlineMs = 30000;
// A version as the check compares it: at most 20 characters of digits
// with at most one "."; none otherwise.
std::optional<std::u16string> VersionNumber(const std::u16string& text);
// -1, 0 or 1 as a is less than, equal to or greater than b, compared as
// decimal numbers (both from VersionNumber).
int CompareVersions(const std::u16string& a, const std::u16string& b);
// The INI text's new version against the database's: 0 no usable answer,
// 1 up to date (also without the section or with "None"), 2 newer. The
// value read goes to newVersion.
int32_t VersionOutcome(const std::u16string& iniText, const std::u16string& databaseVersion,
                       std::u16string& newVersion);
// 0, 1 or 2 as above; 0 too when the site is off or the download fails.
int32_t NewVersionCheck(TMainWindowServices& w, uint32_t deadlineMs = kVersionDeadlineMs);
// The check, then its message with OK (shown even with confirmations off).
void NewVersionCommand(TMainWindowServices& w);

// ---- Help (HelpCommands.cpp) ----
void ShowHistoryMessage(TMainWindowServices& w);
void ShowAbout(TMainWindowServices& w);
void ShowWhatsNew(TMainWindowServices& w);

}  // namespace dovra
