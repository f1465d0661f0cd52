// The check for a newer program: the version file under the product's
// site, read in memory (never saved into the import folder), its
// "VersionInfo" "NewVersion" compared with the database's version as
// decimal numbers, and the message the command shows.
#include "app/startup/MainWindowRoutines.h"
#include "app/system/ComponentOps.h"
#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/IniFiles.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// VersionNumber refuses longer text, and VersionOutcome cuts the database's version to the same
// length before trimming it.
constexpr size_t kMaxVersionLength = 20;

// The last character stays even when it is a zero, so "007" gives "7" and "000" gives "0".
std::u16string_view StripLeadingZeros(std::u16string_view s) {
  while (s.size() > 1 && s.front() == u'0') s.remove_prefix(1);
  return s;
}
// Unlike the whole part, a fraction may become empty: "50" gives "5" and "0" gives "", which makes
// 1.0 equal to 1.
std::u16string_view StripTrailingZeros(std::u16string_view s) {
  while (!s.empty() && s.back() == u'0') s.remove_suffix(1);
  return s;
}

}  // namespace

// Lets through only digits with at most one dot, so signs, spaces and commas are refused. ".5" and
// "5." pass, a lone "." does not. The text comes back unchanged; CompareVersions does the
// normalising.
std::optional<std::u16string> VersionNumber(const std::u16string& text) {
  if (text.empty() || text.size() > kMaxVersionLength) return std::nullopt;
  size_t dots = 0, digits = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      ++dots;
    } else if (c >= u'0' && c <= u'9') {
      ++digits;
    } else {
      return std::nullopt;
    }
  }
  if (dots > 1 || digits == 0) return std::nullopt;
  return text;
}

int CompareVersions(const std::u16string& a, const std::u16string& b) {
  const auto split = [](std::u16string_view v) {
    const size_t dot = v.find(u'.');
    std::u16string_view whole = dot == std::u16string_view::npos ? v : v.substr(0, dot);
    std::u16string_view fraction = dot == std::u16string_view::npos ? std::u16string_view() : v.substr(dot + 1);
    return std::pair{StripLeadingZeros(whole.empty() ? u"0" : whole), StripTrailingZeros(fraction)};
  };
  const auto [wa, fa] = split(a);
  const auto [wb, fb] = split(b);
  // Without leading zeros the longer whole part is the larger number; at equal length, text order
  // is number order.
  if (wa.size() != wb.size()) return wa.size() < wb.size() ? -1 : 1;
  if (const int c = wa.compare(wb); c != 0) return c < 0 ? -1 : 1;
  // Fractions compare from the left without a length test: "25" is below "3", and "2" is below
  // "25".
  if (const int c = fa.compare(fb); c != 0) return c < 0 ? -1 : 1;
  return 0;
}

// Returns 2 for a newer version, 1 for none newer and 0 when either version is not a usable
// number.
int32_t VersionOutcome(const std::u16string& iniText, const std::u16string& databaseVersion,
                       std::u16string& newVersion) {
  const platform::TIniFile ini = platform::TIniFile::FromText(iniText);
  // A missing entry reads as "None" too, and so ends as 1, not 0.
  newVersion = ini.ReadString(u"VersionInfo", u"NewVersion", u"None");
  if (newVersion == u"None") return 1;
  const std::optional<std::u16string> offered = VersionNumber(newVersion);
  const std::optional<std::u16string> ours = VersionNumber(platform::Trim(databaseVersion.substr(0, 20)));
  if (!offered || !ours) return 0;
  return CompareVersions(*offered, *ours) > 0 ? 2 : 1;
}

// The result stays 0 unless the download succeeds.
int32_t NewVersionCheck(TMainWindowServices& w, uint32_t deadlineMs) {
  auto* messages = w.NamedAs<vcl::TTimer>(u"tm_infomess");
  if (messages) messages->SetEnabled(false);
  // A caller that is already busy keeps its own status; the flag is read once so that both status
  // calls run or neither does.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  auto* scratch = w.NamedAs<vcl::TListBox>(u"lbx_newversion");
  if (scratch) scratch->Items().Clear();
  w.show_metro_hint(u"busy", ops::Caption(w.Named(u"lb_newversion")));

  int32_t result = 0;
  if (w.vgb_site_ok && dm9000) {
    dve::TDVETable& master = *dm9000->tbhv_syst_master;
    if (!master.Active()) master.Open();
    master.First();
    const std::u16string address =
        master.FieldByName(u"hv_syst_master_website")->AsWideString() + u"download/dovra_new_version.ini";
    const std::u16string ours = master.FieldByName(u"hv_syst_master_version")->AsWideString();
    std::u16string text;
    if (w.DownloadURL_NOCache_UniCode(address, text, u"Dovra", u"Dovra Web",
                                      {.MaxBytes = kVersionMaxBytes, .TotalTimeoutMs = deadlineMs})) {
      result = VersionOutcome(text, ours, w.vgs_newversion);
    }
  }

  if (scratch) scratch->Items().Clear();
  w.show_metro_hint(u"", u"");
  if (bracket) w.proc_status(0, u"G");
  if (messages) messages->SetEnabled(true);
  return result;
}

void NewVersionCommand(TMainWindowServices& w) {
  const int32_t result = NewVersionCheck(w);
  const auto text = [&w](const char16_t* carrier, int32_t number) {
    return w.proc_search_one_multi_text(carrier, 1000, number, &w, w.Named(carrier));
  };
  std::u16string message;
  vcl::TMsgDlgType type = vcl::mtInformation;
  if (result == 2) {
    type = vcl::mtCustom;
    message =
        u"[M100030] " + text(u"lb_msg1", 100030) + u" (" + w.vgs_newversion + u").\r\n\r\n" + text(u"lb_msg2", 100030);
  } else if (result == 1) {
    // The text's own full stops go, because the build in brackets and a new full stop follow it.
    message = u"[M100031] " + platform::Trim(platform::ReplaceAll(text(u"lb_msg1", 100031), u".", u"")) + u" (" +
              w.vgs_build + u").";
  } else {
    // Reached on 0: site not available, failed download or unusable number.
    message = u"[M100032] " + text(u"lb_msg1", 100032);
  }
  w.Hvco_Click(message, type, vcl::mbOK, 99999);
}

}  // namespace dovra
