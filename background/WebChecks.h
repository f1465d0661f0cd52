// The web checks: the site's new-version file and its web-message file,
// fetched without any cache, bounded in size and time, read in memory.
#pragma once

#include <cstdint>
#include <string>

#include "background/BackgroundState.h"

namespace platform::net {
class HttpClient;
}

namespace dovra::background {

inline constexpr uint64_t kMaxWebFileBytes = uint64_t{64} << 10;
inline constexpr uint32_t kWebDeadlineMs = 30000;
inline constexpr size_t kMaxWebMessageChars = 250;

struct WebAccess {
  platform::net::HttpClient& client;  // not owned
  uint32_t deadlineMs = kWebDeadlineMs;
};

// The body of any answer (an error page's too), UTF-8 when valid, else
// Windows-1252; false when nothing answered or the address is empty.
bool DownloadURL_NOCache(WebAccess& web, const std::u16string& address, std::u16string& body);
// 0 nothing fetched, 1 fetched and nothing new, 2 a version to announce.
int Check_Newversion(TBackgroundState& state, WebAccess& web);
// 0 nothing fetched, 1 fetched and nothing new, 2 a message to announce.
int Check_WebInfo_Message(TBackgroundState& state, WebAccess& web);

}  // namespace dovra::background
