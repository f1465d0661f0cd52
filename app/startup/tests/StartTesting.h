// What the opening's tests share: a scratch data home with the data and
// documents folders, the settings in memory, dm9000, the upgrade form and
// the encryption overlay, a fixture message window whose messages are
// recorded, and databases made with the engine from statements.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/OpenDatabases.h"
#include "app/startup/hv9940.h"
#include "app/startup/hv9941.h"
#include "app/system/tests/SystemTesting.h"
#include "platform/os/Settings.h"

namespace dovra::testing {

// A message the window showed: its code label, its text, its caption and
// its OK tile's caption.
struct TShownMessage {
  std::u16string Code, Text, Caption, Ok;
};

struct StartFixture : ServicesFixture {
  StartFixture();
  ~StartFixture() override;

  // Answers the next message with OK and records it.
  void ExpectMessage();
  // The data folder's file, as a path.
  std::string Data(const std::string& name) const { return Utf8(window->vgs_datadir) + name; }
  // The built master put in as DvMaster.adb.
  void PutMaster();
  // DataOf of the built master, read on a copy (tests running side by
  // side would find the build's file locked).
  std::u16string MasterData();
  // The opening, as the start runs it.
  bool Open() { return proc_Global_Open_Dovra_DB(*window, *upgrade); }
  // Closes what the opening left open, as a stop of the program would.
  void Stop();

  ScratchFolder root;
  platform::MemoryRegistry registry;
  platform::ScopedRegistry useRegistry{registry};
  std::unique_ptr<Tdm9000> dm = std::make_unique<Tdm9000>(nullptr);
  std::unique_ptr<Tfm9941> overlay = std::make_unique<Tfm9941>(nullptr);
  std::unique_ptr<Tfm9940> upgrade = std::make_unique<Tfm9940>(nullptr, overlay.get());
  vcl::TForm* box = nullptr;
  std::vector<TShownMessage> shown;
  int pending = 0;  // answers queued and not yet used
};

// A database file made with the engine from the statements, one commit;
// encrypted under the default key when asked.
void MakeDatabase(const std::string& file, const std::vector<std::u16string>& statements, bool encrypted = false);
// The rows of a query on a closed file (default key when encrypted), each
// row its fields joined by "|".
std::vector<std::u16string> Rows(const std::string& file, const std::u16string& sql, bool encrypted = false);
// The same through the open system data (dm9000's database).
std::vector<std::u16string> SystemRows(const std::u16string& sql);
std::string ReadBytes(const std::string& file);
// A master of the program's versions and a user database of an older
// build ("FR", confirmations off), each with a table of every kind: t_e
// (E, user ids 5, 9, 7), t_new (E, only in the master), hv_syst_socialsite
// (Z, master 3 rows, user 2), t_z0 (Z, user empty), t_x2 (X, master 2
// rows, user 1), t_x0 (X, user empty), t_s (S), and an index list.
void MakePair(const std::string& master, const std::string& user, bool encrypted = false);
// The two files hold the same bytes (compared without printing them).
bool SameBytes(const std::string& a, const std::string& b);
// The row count of every table but the one the opening writes itself
// (hv_syst_directory), of a file under the default key.
std::u16string DataOf(const std::string& file);

}  // namespace dovra::testing
