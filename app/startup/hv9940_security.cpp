// The databases' encryption: the parameters put on a component before it
// opens an encrypted file, and a plain file encrypted in place.
#include "app/startup/DatabaseSettings.h"
#include "app/startup/StartFiles.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9941.h"
#include "app/system/MainWindowServices.h"
#include "engine/components/DVEDatabase.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/ScopeGuard.h"

namespace dovra {

namespace {

bool FileThere(dve::TDVEDatabase& db) {
  return platform::FileExists(platform::Utf16ToUtf8(db.DatabaseFileName()));
}

// Puts the key on the component and tells whether it opens the file.
bool KeyOpens(dve::TDVEDatabase& db, const TDatabaseKeySetting& key) {
  key.PutOn(db.CryptoParams());
  return db.IsCryptoParamsValid();
}

}  // namespace

int32_t Tfm9940::Security_GetSetV5(dve::TDVEDatabase& MydbV5, const std::u16string& MyGetSet) {
  if ((MyGetSet != u"Get" && MyGetSet != u"Set") || !FileThere(MydbV5)) return -1;
  const TDatabaseKeySetting key = TDatabaseKeySetting::Read();
  if (MyGetSet == u"Get") {
    if (!MydbV5.IsDatabaseEncrypted()) return -1;
    // A file the household's key does not open is one under the default.
    if (!KeyOpens(MydbV5, key) && key.Own()) TDatabaseKeySetting::Default().PutOn(MydbV5.CryptoParams());
    return -1;
  }

  // "Set": a plain file, or one under the default while the household has
  // its own key, is rewritten under the household's key.
  const bool encrypted = MydbV5.IsDatabaseEncrypted();
  if (encrypted && (!key.Own() || KeyOpens(MydbV5, key))) return -1;
  if (encrypted && !KeyOpens(MydbV5, TDatabaseKeySetting::Default())) return -1;  // neither opens it: left alone
  TMainWindowServices* w = MainWindowServices();
  if (w) {
    SetSplashCaption(*w, vgs_encrypt_caption);
    SetSplashText(*w, vgs_encrypt_caption + u" ...");
  }
  if (FOverlay) {
    FOverlay->pn_security2->SetCaption(vgs_encrypt_caption.empty() ? FOverlay->pn_encrypt->Caption()
                                                                   : vgs_encrypt_caption);
    if (w) FOverlay->SetColor(w->vgc_frame);
    FOverlay->Show();
  }
  const auto restore = [&] {
    if (FOverlay) FOverlay->Hide();
    if (!w) return;
    SetSplashCaption(*w, u"");
    SetSplashText(*w, u"Data processing ...");
  };
  {
    platform::TScopeExit back([&] { restore(); });
    platform::TOnFailure shared([&] { MydbV5.SetExclusive(false); });
    dve::TDVECryptoParamsEditor target;
    key.PutOn(target);
    MydbV5.Close();
    if (!encrypted) {
      const dve::TDVECryptoParamsEditor plain;
      MydbV5.CryptoParams().Assign(&plain);
    }
    MydbV5.SetExclusive(true);
    if (!MydbV5.ChangeDatabaseSettings(&MydbV5.Options(), &target))
      throw platform::EInOutError(u"the database could not be encrypted");
    MydbV5.SetExclusive(false);
    key.PutOn(MydbV5.CryptoParams());
  }
  return -1;
}

}  // namespace dovra
