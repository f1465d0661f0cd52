// The due-item check: counts the flagged rows, checks the medication
// intake times, adds the pending announcements, builds the due list and
// shows or hides the icon with its balloon.
#pragma once

#include <string>

#include "background/BackgroundState.h"

namespace platform::vcl {
class TTrayIcon;
}

namespace dovra::background {

// Slots are due from 15 minutes before to 15 minutes after their time, in
// checks at least 7 minutes apart, at most 8 checks a slot a day.
inline constexpr int kMedCheckMinutes = 7;
inline constexpr int kSlotWindowSeconds = 900;
inline constexpr int kMaxSlotChecks = 7;

void ShowIt(TBackgroundState& state, platform::vcl::TTrayIcon& icon, double now);

// The long date text of the start data's language and month names.
std::u16string DateCaption(const TBackgroundState& state, double date, std::u16string_view language);

}  // namespace dovra::background
