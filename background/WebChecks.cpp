/*
 * Fetches two INI files from the site, one naming the newest version and one holding dated
 * messages, and compares them with what the program already knows. Each check takes its address
 * from the start data, has DownloadURL_NOCache read the file into memory and parses the text
 * there. Both answer 0, 1 or 2 and leave what is to be announced in the shared TBackgroundState;
 * raising the flags is left to the caller. A version or date that cannot be read is logged and
 * does not count as news.
 */
#include "background/WebChecks.h"

#include <charconv>

#include "background/Log.h"
#include "data/AccentFolding.h"
#include "platform/net/Http.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/IniFiles.h"

namespace dovra::background {
namespace {

// Everything up to U+0020 counts as blank, so tabs, line ends and other control characters go
// along with the spaces.
std::u16string Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return std::u16string(s);
}

// A version as a decimal number with ".", whatever the locale: digits with
// at most one "." and at most 20 characters.
bool VersionNumber(const std::u16string& text, double& value) {
  if (text.empty() || text.size() > 20) return false;
  std::string ascii;
  int dots = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      ++dots;
    } else if (c < u'0' || c > u'9') {
      // Signs, exponents and inner spaces are refused here, so the cast below only meets ASCII.
      return false;
    }
    ascii += static_cast<char>(c);
  }
  if (dots > 1 || ascii == ".") return false;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  return error == std::errc() && end == ascii.data() + ascii.size();
}

}  // namespace

bool DownloadURL_NOCache(WebAccess& web, const std::u16string& address, std::u16string& body) {
  body.clear();
  const std::u16string clean = CleanInputForAccents(address);
  if (Trim(clean).empty()) return false;
  platform::net::HttpRequest request;
  request.url = platform::net::EncodeUrl(platform::Utf16ToUtf8(Trim(clean)));
  request.userAgent = platform::net::kUserAgent;
  request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
  request.maxBodyBytes = kMaxWebFileBytes;
  request.totalTimeoutMs = web.deadlineMs;
  // Neither single timeout may outlast the deadline: with 30000 ms, a longer read or connect
  // timeout is cut to 30000.
  request.readTimeoutMs = std::min(request.readTimeoutMs, web.deadlineMs);
  request.connectTimeoutMs = std::min(request.connectTimeoutMs, web.deadlineMs);
  platform::net::HttpResponse response;
  const platform::net::HttpResult result = web.client.Execute(request, response);
  // A ProtocolError still passes, with whatever body the response holds; the other failures leave
  // the body empty.
  if (result.outcome != platform::net::HttpOutcome::Ok && result.outcome != platform::net::HttpOutcome::ProtocolError) {
    return false;
  }
  if (auto utf8 = platform::Utf8ToUtf16Strict(response.body)) {
    body = std::move(*utf8);
  } else {
    body = platform::AnsiToWide(response.body);
  }
  return true;
}

int Check_Newversion(TBackgroundState& state, WebAccess& web) {
  std::u16string body;
  if (!DownloadURL_NOCache(web, state.strt.Value(u"AF"), body)) return 0;
  const platform::TIniFile ini = platform::TIniFile::FromText(body);
  // A missing key reads as "None" and ends the check as nothing new, without a log line.
  const std::u16string v = ini.ReadString(u"VersionInfo", u"NewVersion", u"None");
  if (v == u"None") return 1;
  const std::u16string installed = Trim(state.strt.Value(u"AH").substr(0, 20));
  double published = 0;
  double current = 0;
  if (!VersionNumber(v, published)) {
    Log("the new-version file's version \"" + platform::Utf16ToUtf8(v) + "\" is no number");
    return 1;
  }
  if (!VersionNumber(installed, current)) {
    Log("the installed version \"" + platform::Utf16ToUtf8(installed) + "\" is no number");
    return 1;
  }
  // Compared as decimals: 10.1 is newer than 9.9, and 3.10 equals 3.1. Remembering v makes the
  // next check of an unchanged file return 1 instead of announcing it again.
  if (published > current && v != state.vgs_announced_version) {
    state.vgs_announced_version = v;
    return 2;
  }
  return 1;
}

int Check_WebInfo_Message(TBackgroundState& state, WebAccess& web) {
  std::u16string body;
  if (!DownloadURL_NOCache(web, state.strt.Value(u"AC"), body)) return 0;
  const platform::TIniFile ini = platform::TIniFile::FromText(body);
  platform::TStringList entries;
  ini.ReadSectionValues(u"MessageInfo" + state.strt.Value(u"F"), entries);
  int result = 1;
  const std::u16string known = state.strt.Value(u"AE");
  for (const std::u16string& entry : entries.Lines()) {
    // For "1=20160305-Hello" the date is the eight characters after "=" and the text is what
    // follows the first "-", Hello.
    const size_t e = entry.find(u'=');
    const size_t d = entry.find(u'-');
    const std::u16string text = Trim(d == std::u16string::npos ? entry.substr(0, kMaxWebMessageChars)
                                                               : entry.substr(d + 1, kMaxWebMessageChars));
    const std::u16string digits = e == std::u16string::npos ? std::u16string() : entry.substr(e + 1, 8);
    double date = 0;
    if (digits.size() != 8 || !reminder::ParseStamp(digits, date)) {
      Log("a web message's date is not a valid date: \"" + platform::Utf16ToUtf8(entry.substr(0, 40)) + "\"");
      continue;
    }
    // A differing date is enough, even an earlier one. Each such entry overwrites the one before,
    // so the last in the section is announced.
    if (reminder::Stamp(date) != known) {
      state.vgs_webinfo_text = text;
      state.vgd_webinfo_date = date;
      result = 2;
    }
  }
  return result;
}

}  // namespace dovra::background
