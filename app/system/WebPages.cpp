/*
 * Builds and checks web and mail addresses, then hands them to the built-in browser or the
 * desktop. A site page starts from the website in the master table, gets its path for the
 * language, and goes through OpenWebAddress, where OpenableWebAddress decides whether it may be
 * opened. Support mail takes a similar path through SupportMailTarget. The address functions are
 * pure and signal refusal with nullopt; the opening functions work on the main window's state, and
 * the busy status is set only when no outer operation already holds it.
 */
#include "app/system/WebPages.h"

#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "engine/components/DVETable.h"
#include "platform/os/Shell.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && platform::LowerCaseWide(text.substr(0, prefix.size())) == prefix;
}

bool IsControlOrBlank(char16_t c) {
  // Covers the blank and everything below it, such as tabs and line breaks, then DEL and the
  // control range 0x80 to 0x9F.
  return c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

bool IsAsciiLetterOrDigit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A host name or number, with an optional port: "example.org", "10.0.0.1:8080".
bool IsHost(std::u16string_view host) {
  // Splits at the first colon; without one, substr up to npos takes the whole host. A second colon
  // lands in the port and fails the digit test, so "a:80:90" is refused.
  const size_t colon = host.find(u':');
  const std::u16string_view name = host.substr(0, colon);
  if (name.empty() || name.front() == u'.' || name.front() == u'-') return false;
  for (char16_t c : name)
    if (!IsAsciiLetterOrDigit(c) && c != u'.' && c != u'-') return false;
  if (colon == std::u16string_view::npos) return true;
  const std::u16string_view port = host.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char16_t c : port)
    if (c < u'0' || c > u'9') return false;
  return true;
}

std::u16string MasterText(const char16_t* field) {
  // A missing module or table gives an empty text, as an empty table does below. The address
  // checks then refuse it, so callers need no test of their own.
  if (!dm9000 || !dm9000->tbhv_syst_master) return {};
  dve::TDVETable& master = *dm9000->tbhv_syst_master;
  if (!master.Active()) master.Open();
  master.First();
  return master.IsEmpty() ? std::u16string() : platform::Trim(master.FieldByName(field)->AsString());
}

}  // namespace

std::u16string SitePageAddress(std::u16string_view site, std::u16string_view language, TSitePage page) {
  std::u16string lang = platform::LowerCaseWide(language);
  if (lang != u"fr" && lang != u"nl") lang = u"en";
  std::u16string out(site);
  switch (page) {
    case TSitePage::Main:
      return out + u"main/" + lang + u"/" + lang + u"_main_index.htm";
    case TSitePage::Help:
      return out + u"help/" + lang + u"/" + lang + u"_help_info.htm";
    case TSitePage::New:
      return out + u"new/" + lang + u"/" + lang + u"_new.htm";
  }
  return out;
}

std::optional<std::u16string> OpenableWebAddress(std::u16string_view address) {
  std::u16string url(address);
  if (StartsWithNoCase(url, u"www.")) url = u"https://" + url;
  size_t hostStart = 0;
  if (StartsWithNoCase(url, u"http://"))
    hostStart = 7;
  else if (StartsWithNoCase(url, u"https://"))
    hostStart = 8;
  else
    return std::nullopt;
  for (char16_t c : url)
    if (IsControlOrBlank(c)) return std::nullopt;
  const size_t hostEnd = url.find_first_of(u"/?#", hostStart);
  if (!IsHost(std::u16string_view(url).substr(hostStart, hostEnd - hostStart))) return std::nullopt;
  return url;
}

std::u16string PercentEncoded(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  // Works on UTF-8 bytes, not on UTF-16 units: "é" is the bytes C3 A9 and becomes "%C3%A9". The
  // unsigned type keeps c >> 4 between 0 and 15 for bytes above 7F.
  for (unsigned char c : platform::Utf16ToUtf8(text)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char16_t>(c);
    } else {
      out += u'%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::u16string> SupportMailTarget(std::u16string_view address, std::u16string_view subject) {
  const size_t at = address.find(u'@');
  if (at == std::u16string_view::npos || at == 0 || at + 1 == address.size() ||
      address.find(u'@', at + 1) != std::u16string_view::npos)
    return std::nullopt;
  // In a mailto link "?" and "&" begin further fields and a comma another recipient, so an address
  // holding them would change more than the recipient.
  for (char16_t c : address)
    if (IsControlOrBlank(c) || std::u16string_view(u"?&%/#,;").find(c) != std::u16string_view::npos)
      return std::nullopt;
  return u"mailto:" + std::u16string(address) + u"?subject=" + PercentEncoded(subject) + u"&Body=";
}

TPageOpened OpenSitePage(TMainWindowServices& w, TSitePage page, const std::function<void()>& leaving) {
  // Inside an operation that holds the busy state the status stays its own.
  const bool marks = page != TSitePage::Main && !w.vgb_busy;
  if (marks) w.proc_status(1, u"R");
  // Runs on every way out, exceptions included, and uses the same marks value, so the status is
  // reset only if it was set here.
  platform::TScopeExit ready([&] {
    if (marks) w.proc_status(0, u"G");
  });
  return OpenWebAddress(w, SitePageAddress(MasterText(u"hv_syst_master_website"), w.CurrentLanguage(), page), leaving);
}

TPageOpened OpenWebAddress(TMainWindowServices& w, std::u16string_view address, const std::function<void()>& leaving) {
  const std::optional<std::u16string> url = OpenableWebAddress(address);
  if (!url) {
    w.Hvco_Click(u"[M100020] " + w.TextByKey(u"lb_inet_no_url_ok", 1000, 0) + u".", vcl::mtInformation, vcl::mbOK, 1);
    return TPageOpened::Refused;
  }
  if (w.vgb_internet && w.lb_view_inetClick) {
    // Runs before the browser is called. The url is a copy of its own, so it stays valid even if
    // leaving closes the window that held the address.
    if (leaving) leaving();
    w.lb_view_inetClick(*url, u"New");
    return TPageOpened::Browser;
  }
  // The desktop's failures are its own to report.
  (void)platform::ShellOpen(*url);
  return TPageOpened::Desktop;
}

bool OpenSupportMail(TMainWindowServices& w) {
  const bool marks = !w.vgb_busy;
  if (marks) w.proc_status(1, u"R");
  platform::TScopeExit ready([&] {
    if (marks) w.proc_status(0, u"G");
  });
  const std::u16string subject = w.proc_search_one_multi_text(u"lb_whoami", 1000, 10, &w, w.lb_whoami);
  const std::optional<std::u16string> target = SupportMailTarget(MasterText(u"hv_syst_master_email"), subject);
  // Without a valid target the desktop is not called and the result is false; otherwise
  // ShellOpen's answer is passed on.
  return target && platform::ShellOpen(*target);
}

}  // namespace dovra
