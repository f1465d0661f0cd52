/*
 * Leads the user from a question through the open dialog to one event read from the chosen
 * calendar file. The texts come from the people form's card import and are reworded for calendars
 * on the way. Once a file is chosen, the form is emptied and the import folder moved before the
 * file is read, so a refusal undoes neither. An unreadable file and one refused by the reader end
 * in the same error box.
 */
#include "app/modules/calendar/PlanImport.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/system/ComponentOps.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace vcl = platform::vcl;

namespace {

// Folds A to Z only; other characters compare exactly, whatever the system's language.
char16_t AsciiLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Goes once from left to right and never searches the inserted text again, so a replacement may
// contain the searched word. An empty search word leaves the text as it is.
std::u16string ReplaceAnyCase(std::u16string_view s, std::u16string_view what, std::u16string_view with) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    bool hit = i + what.size() <= s.size();
    for (size_t k = 0; hit && k < what.size(); ++k) hit = AsciiLower(s[i + k]) == AsciiLower(what[k]);
    if (hit && !what.empty()) {
      out += with;
      i += what.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

// The card texts live on the people form, a carrier until its module comes.
std::u16string CardMessage(TMainWindowServices& w, int32_t tag) {
  vcl::TForm* people = w.FindForm(u"fm1210");
  return PlanCardTextAsCalendar(w.proc_search_one_multi_text(u"lb_msg1", 1210, tag, people, w.lb_msg1));
}

// The file's bytes; nothing for a file that cannot be read. A file above
// the reader's limit is not read: one byte over it is enough for the
// refusal.
std::optional<std::string> ReadLimited(const std::u16string& file) {
  const std::filesystem::path path(platform::Utf16ToUtf8(file));
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(static_cast<size_t>(std::min<uintmax_t>(size, kPlanCalendarFileMax + 1)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The size was asked before the file was opened, so only the bytes really read are kept.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::u16string PlanCardTextAsCalendar(std::u16string_view text) {
  // "VCard (*.VCF)|*.vcf" becomes "iCalendar (*.ics)|*.ics": both patterns are replaced, whatever
  // their case.
  return platform::Trim(ReplaceAnyCase(ReplaceAnyCase(text, u"VCard", u"iCalendar"), u"*.vcf", u"*.ics"));
}

std::optional<TPlanImported> PlanImportCalendarFile(TMainWindowServices& w, vcl::TOpenDialog& dialog,
                                                    const std::function<void()>& loadEmpty) {
  dialog.InitialDir = w.vgs_dir_import;
  // Cleared so that a name from an earlier run cannot pass for a new choice in the test after
  // Execute.
  dialog.FileName.clear();
  vcl::TForm* people = w.FindForm(u"fm1210");
  // The form's texts are loaded before its lb_filtertext is read for the filter on the next line.
  if (people) w.proc_search_all_multi_text(1210, 0, people);
  dialog.Filter = PlanCardTextAsCalendar(ops::Caption(people ? people->FindComponent(u"lb_filtertext") : nullptr));
  if (w.Hvco_Click(u"[M161010] " + CardMessage(w, 121010), vcl::mtConfirmation, vcl::mbYesNo, vcl::mrYes) != vcl::mrYes)
    return std::nullopt;
  if (!dialog.Execute() || dialog.FileName.empty()) return std::nullopt;

  // The status is switched only when nothing else is busy, so an import inside a longer task
  // leaves that task's status alone. The guard then resets it on each way out, exceptions
  // included, and after the error box has closed.
  const bool bracket = !w.vgb_busy;
  if (bracket) w.proc_status(1, u"R");
  platform::TScopeExit ready([&] {
    if (bracket) w.proc_status(0, u"G");
  });
  if (loadEmpty) loadEmpty();
  const std::filesystem::path chosen(platform::Utf16ToUtf8(dialog.FileName));
  w.vgs_dir_import = platform::Utf8ToUtf16(chosen.parent_path().string()) + u"/";
  const std::optional<std::string> bytes = ReadLimited(dialog.FileName);
  // A file that could not be read counts as not being a calendar, so it needs no message of its
  // own.
  const TPlanImport read = bytes ? PlanReadCalendarFile(*bytes) : TPlanImport{TPlanImportRefusal::NotACalendar, {}};
  if (read.Refusal != TPlanImportRefusal::None) {
    const bool version = read.Refusal == TPlanImportRefusal::NotVersion2;
    w.Hvco_Click((version ? u"[M161012] " : u"[M161011] ") + CardMessage(w, version ? 121012 : 121011) + u".",
                 vcl::mtError, vcl::mbOK, 99999);
    return std::nullopt;
  }
  return read.Entry;
}

std::u16string PlanImportedInfo(TMainWindowServices& w, const TPlanImported& entry, const std::u16string& endWord) {
  // The later end is written as a date only when the event has one; otherwise an empty text is
  // passed.
  return PlanImportedInfoText(entry, endWord, entry.LaterEnd ? w.proc_global_datecaption(*entry.LaterEnd) : u"",
                              w.FormatSettings);
}

}  // namespace dovra
