// The fixed English messages of the opening of the user's data, one table:
// each a code, a text with its places (%0 the product name, %1 and %2 the
// caller's values) and its ending. They are shown as warnings with OK that
// appear even with confirmations off.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace dovra {

struct TStartMessageText {
  std::u16string_view Code;  // "M100091"
  std::u16string_view Text;
  std::u16string_view Ending;
};

inline constexpr std::u16string_view kStopEnding = u"\r\n\r\nThe program will now stop.";
inline constexpr std::u16string_view kStopEndingThis = u"\r\n\r\nThis program will now stop.";

inline constexpr TStartMessageText kStartMessages[] = {
    {u"M100090", u"%0 DataBase \"%1\" can not be found ! Please check or re-install completely via %0 website.",
     kStopEnding},
    {u"M100091", u"The %0 DataBase \"%1\" can not be opened: %2. The file has not been changed.", kStopEnding},
    {u"M100092", u"The %0 DataBase could not be brought to the new version: %1. Your database has not been changed.",
     kStopEnding},
    {u"M100093",
     u"The %0 picture file \"%1\" can not be opened: %2. It has not been changed; %0 goes on without pictures.", u""},
    {u"M100094", u"%0 could not start: %1.", kStopEnding},
    {u"M100095",
     u"The new %0 master DataBase \"%1\" can not be used: %2. Your database has not been changed. Please re-install "
     u"via the %0 website.",
     kStopEnding},
    {u"M100096", u"The data of Brevane could not be copied: %1. Nothing has been changed.", kStopEnding},
    {u"M100097", u"%0 is already running.", kStopEndingThis},
    {u"M100098", u"%0 could not close its data properly: %1. What was saved before is kept.", kStopEnding},
    {u"M100099",
     u"The %0 - DataBase version (%1) does not match the %0 - Program version (%2) ! Please check or re-install via "
     u"the %0 website.",
     kStopEndingThis},
};

// "[<code>] " + the text with its places filled + its ending.
std::u16string StartMessage(std::u16string_view code, const std::vector<std::u16string>& values,
                            std::u16string_view productName = u"Dovra");

// The reason of an error: "engine error <code>: <message>" for the
// engine's, else its message.
std::u16string ErrorReason(const std::exception& e);

// The reasons the messages give.
inline constexpr char16_t kReasonNotADatabase[] = u"it is not a Dovra database file";
inline constexpr char16_t kReasonKeyDoesNotOpen[] = u"the database key does not open it";

}  // namespace dovra
