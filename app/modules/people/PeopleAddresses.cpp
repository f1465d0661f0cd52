/*
 * Turns a person's stored address and web site into targets to open. The mail path cleans the
 * address and then encodes it and the subject alike; the web path checks the prefix and leaves the
 * verdict to OpenableWebAddress.
 */
#include "app/modules/people/PeopleAddresses.h"

#include "app/system/WebPages.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

std::u16string MailPercentEncoded(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15: "é" is C3
  // A9 and becomes "%C3%A9".
  for (const unsigned char b : platform::Utf16ToUtf8(std::u16string(text))) {
    const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '@' ||
                       b == '.' || b == '-' || b == '_' || b == '+';
    if (plain) {
      out += static_cast<char16_t>(b);
    } else {
      out += u'%';
      out += static_cast<char16_t>(kHex[b >> 4]);
      out += static_cast<char16_t>(kHex[b & 15]);
    }
  }
  return out;
}

std::u16string PersonMailTarget(std::u16string_view address, std::u16string_view subject) {
  std::u16string a;
  for (const char16_t c : address)
    if (c != u'&') a += c;
  a = platform::Trim(a);
  a = platform::ReplaceAll(a, u"  ", u"");
  return u"mailto:" + MailPercentEncoded(a) + u"?subject=" + MailPercentEncoded(subject) + u"&Body=";
}

std::optional<std::u16string> PersonWebTarget(std::u16string_view site) {
  const std::u16string s = platform::Trim(site);
  if (!s.starts_with(u"www.") && !s.starts_with(u"http")) return std::nullopt;
  return OpenableWebAddress(s);
}

}  // namespace dovra
