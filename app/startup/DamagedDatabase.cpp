#include "app/startup/DamagedDatabase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/startup/DatabaseSettings.h"
#include "app/startup/Splash.h"
#include "app/startup/StartFiles.h"
#include "app/system/MainWindowServices.h"
#include "data/StartTexts.h"
#include "engine/components/DVEDatabase.h"
#include "engine/components/DVESessionList.h"
#include "engine/foundation/DVEBaseFieldDefs.h"
#include "engine/foundation/DVECrypto.h"
#include "engine/foundation/DVECryptoParams.h"
#include "engine/foundation/DVEExcept.h"
#include "engine/storage/DVEDiskFormat.h"
#include "engine/storage/DVEDiskPageManager.h"
#include "platform/os/Clock.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Encoding.h"
#include "platform/vcl/Dialogs.h"

namespace dovra {

namespace {

// The key settings the start tries on the user database, in its order.
std::vector<TDatabaseKeySetting> KeysTried() {
  std::vector<TDatabaseKeySetting> keys;
  try {
    keys.push_back(TDatabaseKeySetting::Read());
  } catch (const EDatabaseKeySetting&) {
    // A bad setting: the default alone.
  }
  keys.push_back(TDatabaseKeySetting::Default());
  return keys;
}

// The first key setting that passes the header's check, for the repair.
bool PutWorkingKey(const std::string& path, dve::TDVECryptoParamsEditor& params) {
  std::ifstream in(path, std::ios::binary);
  uint8_t bytes[dve::diskformat::kDBHeaderSize] = {};
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  const dve::TDVEDBHeader header = dve::TDVEDBHeader::Decode(bytes);
  if (!header.HasSignature()) return false;
  const dve::TDVECryptoHeader stored = dve::TDVECryptoHeader::FromBytes(header.CryptoHeader.data());
  if (stored.CryptoAlgorithm == 0) return true;
  for (const TDatabaseKeySetting& key : KeysTried()) {
    dve::TDVECryptoParamsEditor editor;
    key.PutOn(editor);
    dve::TDVECryptoInfo info = editor.GetCryptoParams();
    info.CryptoAlgorithm = stored.CryptoAlgorithm;
    info.CryptoMode = stored.CryptoMode;
    if (dve::DVECheckCryptoHeader(stored, info)) {
      key.PutOn(params);
      return true;
    }
  }
  return false;
}

std::u16string Filled(std::u16string text, const std::u16string& value) {
  const size_t at = text.find(u"%1");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

std::u16string StartLanguage() {
  const std::u16string lang = fm0000 ? fm0000->ReadStrtFile_ForLanguage() : std::u16string();
  return lang.empty() ? u"EN" : lang;
}

// The moment as "yyyy-mm-dd hh.nn.ss", in no language.
std::u16string Stamp() {
  int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  const platform::TDateTime now = platform::Now();
  platform::DecodeDate(now, y, m, d);
  platform::DecodeTime(now, h, n, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d.%02d.%02d", y, m, d, h, n, s);
  return platform::Utf8ToUtf16(text);
}

}  // namespace

bool IsDamageError(const std::exception& e) {
  const auto* engine = dynamic_cast<const dve::EDVEException*>(&e);
  if (!engine) return false;
  const int32_t code = engine->NativeError;
  return code == 10537 || code == dve::kDVEPageCountDisagrees || code == dve::kDVEFreeSpaceMapDamaged ||
         code == dve::kDVEPageOfAnotherObject || code == dve::kDVEFieldDefDamaged ||
         // A query's open wraps the storage's finding in its own 10303.
         engine->Message().find(u"Cannot retreive record") != std::u16string::npos;
}

bool KeyOpensDatabaseHeader(const std::string& path) {
  dve::TDVECryptoParamsEditor params;
  return PutWorkingKey(path, params);
}

TRepairOutcome RepairCopyOfDatabase(const std::u16string& path, const std::u16string& folder) {
  TRepairOutcome outcome;
  const std::u16string copy = folder + u"/Dovra - repaired " + Stamp() + u".adb";
  if (!CopyFileWhole(platform::Utf16ToUtf8(path), platform::Utf16ToUtf8(copy))) return outcome;
  outcome.Copy = copy;
  try {
    dve::TDVEDatabase db(nullptr);
    db.SetSession(dve::DVEDefaultSession());
    db.SetDatabaseName("DBRepairCopy");
    db.SetDatabaseFileName(copy);
    (void)PutWorkingKey(platform::Utf16ToUtf8(copy), db.CryptoParams());
    // The component learns the file's settings from an open, read-only
    // where damage refuses writing (as dvetool repair does); the repair
    // then rebuilds the copy table by table.
    try {
      db.Open();
    } catch (const dve::EDVEException& e) {
      if (e.NativeError != dve::kDVEPageCountDisagrees && e.NativeError != dve::kDVEFreeSpaceMapDamaged) throw;
      db.SetReadOnly(true);
      db.Open();
      db.SetReadOnly(false);
    }
    db.Close();
    db.SetExclusive(true);
    std::string log;
    outcome.Repaired = db.RepairDatabase(log, false);
    outcome.Lost = db.LastRepairLosses() > 0;
    std::fprintf(stderr, "%s\n", log.c_str());
    // The engine keeps what it repaired beside the result; here that is our
    // own copy of a file left untouched in its place, so one copy goes.
    std::error_code ignored;  // a second copy left behind costs only room
    std::filesystem::remove(platform::Utf16ToUtf8(copy) + "-before-repair", ignored);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "The repair of %s failed: %s\n", platform::Utf16ToUtf8(copy).c_str(), e.what());
    outcome.Repaired = false;
  }
  if (!outcome.Repaired) {
    DeleteDatabaseFile(platform::Utf16ToUtf8(copy));
    outcome.Copy.clear();
  }
  return outcome;
}

void TellDamagedDatabase(TMainWindowServices& w, const std::u16string& path, const std::u16string& engineMessage) {
  const std::string lang = platform::Utf16ToUtf8(StartLanguage());
  // The engine's own message for the log, and behind the program's.
  std::fprintf(stderr, "Damaged database %s: %s\n", platform::Utf16ToUtf8(path).c_str(),
               platform::Utf16ToUtf8(engineMessage).c_str());
  const std::u16string question =
      u"[M100083] " + Filled(texts::BuiltInStartMessage(lang, "100083"), path) + u"\r\n\r\n" + engineMessage;
  if (w.Hvco_Click(question, platform::vcl::mtWarning, platform::vcl::mbYesNo, 99998) != platform::vcl::mrYes) return;
  const std::u16string folder = w.vgs_dir_backup.empty() ? w.vgs_datadir : w.vgs_dir_backup;
  const TRepairOutcome outcome = RepairCopyOfDatabase(path, folder);
  std::u16string told = outcome.Repaired
                            ? u"[M100084] " + Filled(texts::BuiltInStartMessage(lang, "100084"), outcome.Copy)
                            : u"[M100088] " + texts::BuiltInStartMessage(lang, "100088");
  if (outcome.Repaired && outcome.Lost) told += u"\r\n\r\n" + texts::BuiltInStartMessage(lang, "100089");
  w.Hvco_Click(told, outcome.Repaired ? platform::vcl::mtInformation : platform::vcl::mtWarning, platform::vcl::mbOK,
               99998);
}

}  // namespace dovra
