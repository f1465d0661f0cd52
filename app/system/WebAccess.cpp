// The program's own web requests: the run's one internet probe, the gate
// of each service by its tag, the 5000 ms rule that switches a slow
// service off for the run, and the service messages of hv_syst_webinfo.
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/AccentFolding.h"
#include "data/Product.h"
#include "platform/db/Fields.h"
#include "platform/os/Clock.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

// The limit itself still passes: 5000 ms is accepted, 5001 switches the service off.
constexpr uint32_t kSlowOpenMs = 5000;

// Connects to the host of the address, on its scheme's port.
bool ProbeAddress(const std::u16string& address) {
  const std::string origin = platform::net::UrlOrigin(platform::Utf16ToUtf8(address));
  const size_t hostAt = origin.find("://");
  const size_t portAt = origin.rfind(':');
  if (hostAt == std::string::npos || portAt == std::string::npos || portAt <= hostAt + 3) return false;
  const std::string host = origin.substr(hostAt + 3, portAt - hostAt - 3);
  const int port = std::stoi(origin.substr(portAt + 1));
  return platform::net::TcpProbe(host, static_cast<uint16_t>(port));
}

}  // namespace

// Writes the row (code, current language) of hv_syst_webinfo: the time,
// the connection-error text and the service's caption in quotes.
static void RecordServiceMessage(TMainWindowServices& w, int32_t code, const std::u16string& caption,
                                 platform::TDateTime at) {
  // Without the data module or the table the message is dropped, and the caller carries on.
  if (!dm9000 || !dm9000->tbhv_syst_webinfo) return;
  dve::TDVETable& t = *dm9000->tbhv_syst_webinfo;
  if (!t.Active()) t.Open();
  // A filter left on the table could hide the row from Locate, and a second row for the same code
  // and language would be added.
  t.SetFiltered(false);
  const std::u16string lang = w.CurrentLanguage();
  const std::u16string text = platform::FormatDateTime(u"hh:nn", at, w.FormatSettings) + u" " +
                              ops::Caption(w.Named(u"lb_error_connexion")) + u" \"" + caption + u"\"";
  // There is one row per code and language: a repeated failure overwrites its time and text
  // instead of piling up rows.
  if (t.Locate(u"hv_syst_webinfo_num_mess;hv_syst_webinfo_langcode",
               platform::Variant::VariantArray({platform::Variant(code), platform::Variant(lang)}), 0)) {
    t.Edit();
  } else {
    t.Append();
  }
  t.FieldByName(u"hv_syst_webinfo_datetime")->SetAsDateTime(at);
  t.FieldByName(u"hv_syst_webinfo_datetime_text")->SetAsWideString(w.proc_global_datecaption(at));
  t.FieldByName(u"hv_syst_webinfo_num_mess")->SetAsInteger(code);
  t.FieldByName(u"hv_syst_webinfo_message")->SetAsWideString(text.substr(0, 250));
  t.FieldByName(u"hv_syst_webinfo_langcode")->SetAsWideString(lang.substr(0, 2));
  // Reset on an existing row too, so that a repeated message counts as not yet shown.
  t.FieldByName(u"hv_syst_webinfo_shown")->SetAsBoolean(false);
  t.Post();
}

bool TMainWindowServices::Check_Internet_Connection() {
  const platform::TDateTime now = platform::Now();
  if (!vgb_inet_probed) {
    // Set before the probe runs, so a probe that throws, or a call that arrives during it, doesn't
    // start another. The answer then holds for the rest of the run.
    vgb_inet_probed = true;
    vgb_inet_online = InternetProbe ? InternetProbe() : ProbeAddress(ProductProbeUrl());
  }
  if (!vgb_inet_online) {
    // Offline, all four services go off together. This block runs on every call, so each refused
    // request renews the row's time and calls Show_Web_Info again.
    vgb_web_dovra = vgb_web_google = vgb_web_weather = vgb_web_isbn = false;
    RecordServiceMessage(*this, 99994, u"Dovra Cloud", now);
    if (Show_Web_Info) Show_Web_Info(this);
  }
  return vgb_inet_online;
}

static bool Download(TMainWindowServices& w, const std::u16string& aUrl, std::u16string& s, const std::u16string& t,
                     const std::u16string& u, const TDownloadLimits& limits, bool plain) {
  const std::u16string address = CleanInputForAccents(aUrl);
  // Comes before the gate below because it may switch the service flags off.
  if (!w.Check_Internet_Connection()) return false;
  // The tag must match one of the four names exactly, case included; an unknown tag has no flag
  // and is refused.
  const bool serviceOn = (t == u"Dovra" && w.vgb_web_dovra) || (t == u"Google" && w.vgb_web_google) ||
                         (t == u"WunderGround" && w.vgb_web_weather) || (t == u"ISBN" && w.vgb_web_isbn);
  if (!serviceOn) return false;
  // The client is made at the first request that passes the gate and then kept for later ones.
  if (!w.HttpClient) w.HttpClient = std::make_unique<platform::net::HttpClient>();
  const platform::TDateTime started = platform::Now();
  std::u16string body;
  uint32_t openMs = 0;
  const bool read = platform::net::GetTextNoCache(*w.HttpClient, platform::Utf16ToUtf8(address), plain, body, openMs,
                                                  30000, limits.MaxBytes, limits.TotalTimeoutMs);
  // A failed read leaves the service on: only a slow opening switches it off, so the next request
  // may try again.
  if (!read) return false;
  if (openMs > kSlowOpenMs) {
    int32_t code = 0;
    if (t == u"Dovra") {
      w.vgb_web_dovra = false;
      code = 99995;
    } else if (t == u"ISBN") {
      w.vgb_web_isbn = false;
      code = 99996;
    } else {
      // Only Google and WunderGround get here, as the gate has refused other tags. Either being
      // slow switches both off, and the message code alone tells which one it was.
      w.vgb_web_google = w.vgb_web_weather = false;
      code = t == u"Google" ? 99997 : 99998;
    }
    RecordServiceMessage(w, code, u, started);
    if (w.Show_Web_Info) w.Show_Web_Info(&w);
    // The text did arrive, but it is discarded and the request counts as failed. The caller's s is
    // assigned only on success, so here it keeps its old content.
    return false;
  }
  s = std::move(body);
  return true;
}

bool TMainWindowServices::DownloadURL_NOCache_UniCode(const std::u16string& aUrl, std::u16string& s,
                                                      const std::u16string& t, const std::u16string& u,
                                                      const TDownloadLimits& limits) {
  // The two public downloads differ only in the plain flag passed on to GetTextNoCache; gate, time
  // rule and messages are shared.
  return Download(*this, aUrl, s, t, u, limits, false);
}

bool TMainWindowServices::DownloadURL_NOCache_UniCode_all(const std::u16string& aUrl, std::u16string& s,
                                                          const std::u16string& t, const std::u16string& u,
                                                          const TDownloadLimits& limits) {
  return Download(*this, aUrl, s, t, u, limits, true);
}

}  // namespace dovra
