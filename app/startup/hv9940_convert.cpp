// What the start shows and does before any database is open, in the
// built-in texts of the last run's language: the warning that no monitor
// is large enough, and the taking over of the former product's data (its
// database becomes the user database, which the upgrade then brings to
// this version; its folders are copied under this program's names).
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/startup/StartData.h"
#include "app/startup/StartFiles.h"
#include "app/startup/StartMessages.h"
#include "app/startup/hv9940.h"
#include "app/system/ComponentOps.h"
#include "app/system/ControlKinds.h"
#include "app/system/MainWindowServices.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Folders.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/Encoding.h"

namespace dovra {

namespace {

namespace fs = std::filesystem;
using platform::LowerCaseWide;
using platform::Utf16ToUtf8;
using platform::Utf8ToUtf16;

// The former product's folder in the data home.
constexpr char16_t kFormerFolder[] = u"Brevane";

// The language of the newest start-data file old enough under the folder's
// "background", of the files whose names begin with prefix.
std::u16string ReadLanguage(const std::u16string& dir, const char16_t* prefix) {
  TStartDataFiles files = StartDataFilesOf(dir);
  files.Prefix = prefix;
  files.DeleteOlder = false;
  return ReadStartData(files, u"F.");
}

// The entry of folder whose name is name ignoring case (names written on
// Windows arrive in any case); empty when there is none.
fs::path FindIgnoringCase(const fs::path& folder, const std::u16string& name) {
  std::error_code ec;
  if (fs::exists(folder / Utf16ToUtf8(name), ec)) return folder / Utf16ToUtf8(name);
  const std::u16string lower = LowerCaseWide(name);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (LowerCaseWide(Utf8ToUtf16(it->path().filename().string())) == lower) return it->path();
  return {};
}

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// The start's own box in the message window: the window is prepared as
// the built-in texts need it (no texts table yet, nothing translated).
// question: the yes and no tiles with their captions, else the OK tile.
vcl::TModalResult ShowStartBox(TMainWindowServices& w, const std::u16string& title, const std::u16string& text,
                               bool question, const std::u16string& yes = {}, const std::u16string& no = {}) {
  const TMessageWindowLink* link = w.Linked<TMessageWindowLink>();
  if (!link) throw platform::EComponentError(u"The message window is not available");
  const TMessageWindowLink& m = *link;
  for (vcl::TControl* b : {m.bt_ok, m.bt_cancel, m.bt_yes, m.bt_no, m.bt_gotowebsite}) b->SetVisible(false);
  if (question) {
    m.bt_yes->SetCaption(yes);
    m.bt_no->SetCaption(no);
    m.bt_yes->SetVisible(true);
    m.bt_no->SetVisible(true);
  } else {
    m.bt_ok->SetCaption(u"Ok");
    m.bt_ok->SetVisible(true);
  }
  m.lb_form_caption->SetCaption(title);
  m.lb_form2_caption->SetCaption(u"");
  m.lb_special->SetCaption(u"99998");  // the window keeps these texts as they are
  ops::SetVisible(w.NamedOn(u"fm9910", u"lb_hvco_info"), false);
  m.lb_text->SetCaption(text);
  CopyPicture(question ? *m.im_information : *m.im_warning, *m.imt_show);
  w.SetDovraMetroFormPos(m.Form);
  return m.Form->ShowModal();
}

// The step's new name of a copied file, or empty when it keeps its name.
std::u16string RenamedForStep(int step, const std::u16string& name) {
  const auto prefixed = [&](std::u16string_view prefix, std::u16string_view now) -> std::u16string {
    if (!name.starts_with(prefix)) return {};
    return std::u16string(now) + platform::Trim(std::u16string_view(name).substr(prefix.size()));
  };
  const std::u16string lower = LowerCaseWide(name);
  switch (step) {
    case 1:
    case 2:
      if (lower == u"brevane_img.cfs") return u"Dovra_img.cfs";
      return prefixed(u"Brevane -", u"Dovra - ");
    case 4:
      return lower == u"hvmasterdone.adb" ? u"DvMasterDone.adb" : u"";
    case 6:
      return prefixed(u"hvbg -", u"dvbg - ");
    default:
      return {};
  }
}

// Whether the step copies the file of that name.
bool CopiedInStep(int step, const std::u16string& name) {
  const std::u16string lower = LowerCaseWide(name);
  switch (step) {
    case 1:
    case 2:
      return lower != u"backup.txt" && lower != u"images.txt";
    case 3:
      return true;
    case 4:
      return lower == u"hvmasterdone.adb";
    case 6:
      return lower != u"background.txt";
    default:
      return false;
  }
}

// The former database's copy is tried this often before the start stops.
constexpr int kDatabaseCopyAttempts = 3;
constexpr uint32_t kStepPauseMs = 200;

}  // namespace

std::u16string Tfm9940::ReadDovraStrtFile(const std::u16string& vps_dir) {
  return ReadLanguage(vps_dir, u"dvbg - strt");
}

std::u16string Tfm9940::ReadHvcoStrtFile(const std::u16string& vps_dir) {
  return ReadLanguage(vps_dir, u"hvbg - strt");
}

void Tfm9940::Screen_Dovra_Size_Not_Ok(const std::u16string& vps_dir) {
  TMainWindowServices& w = *MainWindowServices();
  std::u16string lang = ReadDovraStrtFile(vps_dir);
  if (lang.empty()) lang = u"EN";
  const std::u16string title = SearchTexts(lang, u"info", 6);
  const std::u16string text = SearchTexts(lang, u"size", 6) + u" " + platform::IntToStr(w.vgi_min_width) + u"/" +
                              platform::IntToStr(w.vgi_min_height) + u").\n\r\n\r" + SearchTexts(lang, u"stop", 6) +
                              u".";
  const TMessageWindowLink* box = w.Linked<TMessageWindowLink>();
  if (box && box->Form->Visible()) return;
  vcl::TForm* splash = w.FindForm(u"fm0000");
  if (splash) splash->Hide();
  ShowStartBox(w, title, text, false);
  if (splash) splash->Close();
}

bool Tfm9940::AskIfCopyFromBrevane(const std::u16string& vps_dir) {
  TMainWindowServices& w = *MainWindowServices();
  std::u16string lang = ReadHvcoStrtFile(vps_dir);
  if (lang.empty()) lang = u"EN";
  const TMessageWindowLink* box = w.Linked<TMessageWindowLink>();
  if (box && box->Form->Visible()) return false;
  const vcl::TModalResult answer = ShowStartBox(w, SearchTexts(lang, u"info", 6), SearchTexts(lang, u"text", 6), true,
                                                SearchTexts(lang, u"ja", 4), SearchTexts(lang, u"nee", 5));
  if (answer != vcl::mrYes) return false;
  w.vgb_converted = true;
  SetSplashText(w, SearchTexts(lang, u"copy", 6));
  return true;
}

void Tfm9940::MyFileDirSearch(const std::u16string& PathName, const std::u16string& FileName, bool InDir) {
  // Only the pattern of every name is used ("*.*").
  (void)FileName;
  std::error_code ec;
  for (fs::directory_iterator it(Utf16ToUtf8(PathName), ec), end; !ec && it != end; it.increment(ec)) {
    const std::u16string name = Utf8ToUtf16(it->path().filename().string());
    std::error_code kind;
    if (it->is_directory(kind)) {
      if (InDir) MyFileDirSearch(PathName + name + u"/", FileName, InDir);
    } else {
      lbx_filedir->Items().Add(name);
    }
  }
}

bool Tfm9940::Convert_From_Brevane_To_Dovra2012() {
  TMainWindowServices& w = *MainWindowServices();
  const std::u16string data = w.vgs_datadir;
  const std::u16string former = w.GetSpecialFolderPath(platform::CSIDL_COMMON_APPDATA) + u"/" + kFormerFolder + u"/";
  platform::TComponent* steps = w.NamedOn(u"fm0000", u"pn_9940_newdirs");
  platform::TComponent* stepLabel = w.NamedOn(u"fm0000", u"lb_0000_newdirs");
  const std::function<void(const std::u16string&)> showStep = [&](const std::u16string& text) {
    ops::SetCaption(steps, text);
    ops::SetCaption(stepLabel, text);
    ops::Repaint(steps);
    ops::Repaint(stepLabel);
  };
  // 7. However it ends, the step texts go.
  struct TEmptySteps {
    const std::function<void(const std::u16string&)>& show;
    ~TEmptySteps() { show(u""); }
  } emptied{showStep};

  // 1. Only a former database, a fresh master and no user database yet.
  const fs::path formerDatabase = FindIgnoringCase(Utf16ToUtf8(former), u"brevane.adb");
  const std::u16string userPath = data + u"Dovra.adb";
  if (!IsFile(formerDatabase) || !IsFile(FindIgnoringCase(Utf16ToUtf8(data), u"DvMaster.adb")) ||
      w.my_widefile_exist(userPath) || !AskIfCopyFromBrevane(former))
    return true;

  // 2. Our background program lets its files go. The former programs do
  // not run here as programs of their own.
  platform::Processes().KillByName(platform::OwnFolder(), "dovra_bg", true);
  platform::Clock().Sleep(kStepPauseMs);

  // 3. The database, made whole or not at all.
  std::u16string error;
  bool copied = false;
  for (int attempt = 0; attempt < kDatabaseCopyAttempts && !copied; ++attempt) {
    if (attempt > 0) platform::Clock().Sleep(kStepPauseMs);
    copied = CopyFileWhole(formerDatabase.string(), Utf16ToUtf8(userPath), &error);
  }
  if (!copied) {
    w.Hvco_Click(StartMessage(u"M100096", {error}, w.vgs_progname), platform::vcl::mtWarning, platform::vcl::mbOK,
                 99998);
    return false;
  }

  // 4, 5. The folders, step by step.
  if (vcl::TControl* panel = ops::Control(steps))
    if (vcl::TControl* whoami = ops::Control(w.NamedOn(u"fm0000", u"pn_whoami01"))) panel->SetTop(whoami->Top());
  const char16_t* const folders[] = {u"backup", u"images", u"inout", u"master", u"repfr3", u"background"};
  platform::TFileSystem& files = platform::ActiveFileSystem();
  for (int step = 1; step <= 7; ++step) {
    lbx_filedir->Items().Clear();
    showStep(platform::IntToStr(step) + u"/7");
    ops::ProcessMessages();
    if (step == 7) break;
    const std::u16string folder = folders[step - 1];
    const fs::path source = FindIgnoringCase(Utf16ToUtf8(former), folder);
    const std::u16string target = step == 3 ? w.vgs_mydocsdir : data + LowerCaseWide(folder);
    std::error_code ec;
    fs::create_directories(Utf16ToUtf8(target), ec);
    if (!source.empty()) MyFileDirSearch(Utf8ToUtf16(source.string()) + u"/", u"*.*", true);
    for (int32_t i = 0; i < lbx_filedir->Items().Count(); ++i) {
      const std::u16string name = lbx_filedir->Items().Get(i);
      // Listed from the sub-folders too, copied from the top only: a name
      // found only below is not there and is skipped.
      const fs::path from = source / Utf16ToUtf8(name);
      if (!CopiedInStep(step, name) || !IsFile(from)) continue;
      const std::string to = Utf16ToUtf8(target + u"/" + name);
      if (!CopyFileWhole(from.string(), to)) continue;  // skipped, as a locked file is
      const std::u16string renamed = RenamedForStep(step, name);
      const std::string renamedPath = Utf16ToUtf8(target + u"/" + renamed);
      if (!renamed.empty() && renamed != name && !fs::exists(renamedPath, ec)) files.Rename(to, renamedPath);
    }
    platform::Clock().Sleep(kStepPauseMs);
  }
  return true;
}

}  // namespace dovra
