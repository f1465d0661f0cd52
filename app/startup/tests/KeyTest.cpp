// The databases' key: "Get" puts it only on an encrypted file, "Set"
// encrypts a plain file in place under the overlay's bars and leaves the
// file whole when it fails; the key setting and the overlay's labels.
#include "app/startup/DatabaseSettings.h"
#include "app/startup/tests/StartTesting.h"
#include "app/startup/tests/StartupTesting.h"
#include "engine/foundation/DVEExcept.h"
#include "platform/rtl/Convert.h"
#include "platform/rtl/DateTime.h"
#include "platform/tests/support/FaultInjectionFileSystem.h"
#include "platform/vcl/testing/Testing.h"

namespace dovra::testing {
namespace {

// Checks the upgrade form's key handling on scratch databases: a plain file built from ThreeTables
// and the prepared master. A test points the data module's database component at a file, calls
// Security_GetSetV5 with "Get" or "Set", and then looks at the component's crypto parameters, the
// exported content or the raw bytes. The file name and the key are changed only while the database
// is closed, which is why Export and the tests close it after each use. The last two tests cover
// the registry setting and the overlay's labels.
std::vector<std::u16string> ThreeTables() {
  std::vector<std::u16string> s;
  for (const char16_t* t : {u"ta", u"tb", u"tc"}) {
    s.push_back(u"CREATE TABLE " + std::u16string(t) + u" (id AUTOINC(INTEGER), name WIDESTRING(40))");
    // One CREATE and 100 INSERTs for each of three tables make 303 statements, so the encryption
    // has several tables and many records to report progress on.
    for (int i = 0; i < 100; ++i)
      s.push_back(u"INSERT INTO " + std::u16string(t) + u" (name) VALUES ('row " + platform::IntToStr(i) + u"')");
  }
  return s;
}

struct KeyTest : StartFixture {
  dve::TDVEDatabase& Db() { return *dm->DovraDataBase; }
  // Dumps structure, indexes and rows as one SQL text, so two states of a file compare equal
  // whenever their content does, encrypted or not. The component must already carry the parameters
  // that fit the file.
  std::u16string Export() {
    Db().Open();
    const std::u16string sql = Db().ExportDatabaseToSQL({.ExportStructure = true,
                                                         .ExportIndexes = true,
                                                         .ExportData = true,
                                                         .ExportBLOBFields = true,
                                                         .ExportForeignKeys = true,
                                                         .ExportStoredFunctions = true,
                                                         .ExportViews = true});
    Db().Close();
    return sql;
  }
  std::string PlainFile() {
    const std::string file = Data("Plain.adb");
    MakeDatabase(file, ThreeTables());
    Db().SetDatabaseFileName(Wide(file));
    return file;
  }
};

TEST_F(KeyTest, GetPutsTheParametersOnlyOnAnEncryptedFile) {
  const std::string plain = PlainFile();
  // The result is -1 in each call of these tests, even for the unknown "Other" below, so what
  // happened can only be told from the parameters or the file.
  EXPECT_EQ(upgrade->Security_GetSetV5(Db(), u"Get"), -1);
  EXPECT_EQ(Db().CryptoParams().CryptoAlgorithm(), dve::craNone);
  Db().Open();
  Db().Close();

  PutMaster();
  Db().SetDatabaseFileName(Wide(Data("DvMaster.adb")));
  EXPECT_EQ(upgrade->Security_GetSetV5(Db(), u"Get"), -1);
  EXPECT_EQ(Db().CryptoParams().CryptoAlgorithm(), dve::craDES_Triple_24);
  EXPECT_EQ(Db().CryptoParams().CryptoMode(), dve::acmCTS);
  // 47 bytes fit the 94 hex digits of the key setting, two digits to a byte.
  EXPECT_EQ(Db().CryptoParams().KeySize(), 47);
  Db().Open();
  Db().Close();
  EXPECT_EQ(upgrade->Security_GetSetV5(Db(), u"Other"), -1);
}

TEST_F(KeyTest, SetEncryptsAPlainFileOnceAndKeepsItsData) {
  const std::string file = PlainFile();
  const std::u16string before = Export();
  bool overlayShown = false;
  const dve::TDVEDatabaseProgress designed = Db().OnProgress;
  int maxBar = 0;
  Db().OnProgress = [&](platform::TComponent* c, double p, dve::TDVEDatabaseOperation op, bool& abort) {
    // Visibility is read before the designed handler runs and the bar after it, so that maxBar
    // sees a position the handler has just set.
    overlayShown = overlayShown || overlay->Visible();
    designed(c, p, op, abort);
    maxBar = std::max(maxBar, overlay->dba_progress->Position());
  };
  upgrade->vgs_encrypt_caption = u"Encrypting Database";
  EXPECT_EQ(upgrade->Security_GetSetV5(Db(), u"Set"), -1);
  EXPECT_TRUE(overlayShown);
  EXPECT_EQ(maxBar, 100);
  EXPECT_FALSE(overlay->Visible());
  EXPECT_EQ(overlay->pn_security2->Caption(), u"Encrypting Database");
  // As it shows during the encryption.
  overlay->dba_progress->SetPosition(60);
  overlay->table_progress->SetPosition(30);
  forms.Splash().Show();
  overlay->FormActivate(nullptr);  // the colours it takes over the splash
  platform::vcl::Testing::Grab(*overlay, u"set", "KeyTest.SetEncryptsAPlainFileOnceAndKeepsItsData");
  overlay->Hide();

  // Encrypted: opens only with the key.
  const dve::TDVECryptoParamsEditor none;
  // Takes off any key still on the component; otherwise the validity check below would not show
  // that the file refuses to open without one.
  Db().CryptoParams().Assign(&none);
  EXPECT_TRUE(Db().IsDatabaseEncrypted());
  EXPECT_FALSE(Db().IsCryptoParamsValid());
  upgrade->Security_GetSetV5(Db(), u"Get");
  EXPECT_EQ(Export(), before);

  const std::string bytes = ReadBytes(file);
  // A second "Set" must leave an encrypted file alone. Bytes are compared here, because encrypting
  // it again could keep the export equal and go unnoticed.
  EXPECT_EQ(upgrade->Security_GetSetV5(Db(), u"Set"), -1);
  EXPECT_TRUE(ReadBytes(file) == bytes);
}

TEST_F(KeyTest, ASetThatCannotWriteLeavesTheFileWhole) {
  const std::string file = PlainFile();
  const std::string bytes = ReadBytes(file);
  platform::testing::TFaultInjectionFileSystem faults;
  platform::TActiveFileSystemScope use(faults);
  faults.FailWrite(2, true);  // the first 4 KiB page is written, then nothing
  EXPECT_THROW(upgrade->Security_GetSetV5(Db(), u"Set"), platform::Exception);
  EXPECT_FALSE(overlay->Visible());
  EXPECT_TRUE(ReadBytes(file) == bytes);
  // The folder is searched as well: a failed run may leave no file beside the database whose name
  // starts with "DVE".
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(file).parent_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("DVE")) << e.path();
}

TEST_F(KeyTest, TheKeySettingIsNinetyFourHexDigits) {
  EXPECT_FALSE(TDatabaseKeySetting::Read().Own());
  // "zz" is neither hexadecimal nor 94 characters long, so reading must throw instead of falling
  // back on the default.
  registry.WriteValue(platform::HKEY_CURRENT_USER, kDatabaseSettingsKey, kDatabaseKeyValue, std::u16string(u"zz"));
  try {
    TDatabaseKeySetting::Read();
    ADD_FAILURE();
  } catch (const EDatabaseKeySetting& e) {
    EXPECT_EQ(e.Message(), u"the database key setting is not valid");
  }
  registry.WriteValue(platform::HKEY_CURRENT_USER, kDatabaseSettingsKey, kDatabaseKeyValue, std::u16string(94, u'A'));
  EXPECT_TRUE(TDatabaseKeySetting::Read().Own());
  EXPECT_EQ(ContainerPasswordSetting(), u"tmw_qorlen_tmw");
}

TEST_F(KeyTest, TheOverlayNamesItsBarsTablesAndRecords) {
  Tfm9941& o = *overlay;
  EXPECT_EQ(o.ClientWidth(), 323);
  EXPECT_EQ(o.ClientHeight(), 50);
  EXPECT_EQ(o.dba_progress->Width(), 218);
  EXPECT_EQ(o.table_progress->Height(), 12);
  forms.Splash().Show();
  o.FormActivate(nullptr);
  EXPECT_EQ(o.lb01->Caption(), u"Tables :");
  EXPECT_EQ(o.lb02->Caption(), u"Records :");

  // The upgrade form's label texts as the last run wrote them; a file too
  // new to be read leaves them, and the older one goes.
  seams.clock.SetNow(platform::EncodeDate(2016, 3, 5) + platform::EncodeTime(10, 0, 30, 0));
  const fs::path background = fs::path(Data("background"));
  fs::create_directories(background);
  // The last argument is each file's age in seconds at 10:00:30: 09:59:00 gives 90, 10:00:00 gives
  // 30, 10:00:28 gives 2. The middle file is the one read, and its "ED." and "EE." lines become
  // the two labels.
  WriteStartFile(background, "dvbg - strt - 20160305095900.txt", {u"ED. Tafeln", u"EE. Sätze"}, 90);
  WriteStartFile(background, "dvbg - strt - 20160305100000.txt", {u"F. DE", u"ED. Tabellen", u"EE. Datensätze"}, 30);
  WriteStartFile(background, "dvbg - strt - 20160305100028.txt", {u"ED. Neu", u"EE. Neu"}, 2);
  o.FormActivate(nullptr);
  EXPECT_EQ(o.lb01->Caption(), u"Tabellen :");
  EXPECT_EQ(o.lb02->Caption(), u"Datensätze :");
  EXPECT_FALSE(fs::exists(background / "dvbg - strt - 20160305095900.txt"));
  EXPECT_TRUE(fs::exists(background / "dvbg - strt - 20160305100028.txt"));
}

}  // namespace
}  // namespace dovra::testing
