// The product's web pages and its support mail: the page of a family in the
// interface language, opened in the built-in browser when internet use is
// allowed and that browser exists, else by the desktop; and a new mail to
// the support address through the desktop's mail program. Only an http or
// https address with a host is handed on, and only a plain mail address.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dovra {

class TMainWindowServices;

// The page families of the product's site.
enum class TSitePage { Main, Help, New };

// The site's page of the family in the language (two letters, any case):
// "fr" and "nl" have their own pages, every other language the English one
// ("main/en/en_main_index.htm", "help/fr/fr_help_info.htm",
// "new/nl/nl_new.htm").
std::u16string SitePageAddress(std::u16string_view site, std::u16string_view language, TSitePage page);

// The address as it may be opened: an http or https address whose host is
// a name or a number (with an optional port), without blanks or control
// characters; one that begins with "www." gets "https://". nullopt for
// anything else ("javascript:...", "file:...", an empty site).
std::optional<std::u16string> OpenableWebAddress(std::u16string_view address);

// Every byte of the UTF-8 form but letters, digits and "-._~" as "%XX".
std::u16string PercentEncoded(std::u16string_view text);

// "mailto:" + address + "?subject=" + the subject percent-encoded +
// "&Body=", for a plain address only: one "@" with text on both sides and
// none of "?&%/#,;" nor a blank or a control character. nullopt otherwise.
std::optional<std::u16string> SupportMailTarget(std::u16string_view address, std::u16string_view subject);

// What became of a page.
enum class TPageOpened { Browser, Desktop, Refused };

// An address opened as the product's pages are: in the built-in browser
// as a new page while vgb_internet and its lb_view_inetClick slot are set
// (leaving runs first), else by the desktop. One that OpenableWebAddress
// refuses gives "[M100020] " + lb_inet_no_url_ok's text + "." as
// information and opens nothing.
TPageOpened OpenWebAddress(TMainWindowServices& w, std::u16string_view address,
                           const std::function<void()>& leaving = {});

// The family's page behind hv_syst_master_website in the interface
// language: with vgb_internet and the browser's lb_view_inetClick slot set,
// leaving runs first (a window that gives way to the browser closes) and
// the page opens there as a new page; otherwise the desktop opens it. An
// address that cannot be opened gives "[M100020] " + lb_inet_no_url_ok's
// text + "." as information. The help and what's-new pages show the busy
// state meanwhile.
TPageOpened OpenSitePage(TMainWindowServices& w, TSitePage page, const std::function<void()>& leaving = {});

// A new mail to hv_syst_master_email with the greeting (lb_whoami, tag 10)
// as subject, through the desktop; false when the address is not plain or
// nothing started. Busy meanwhile.
bool OpenSupportMail(TMainWindowServices& w);

}  // namespace dovra
