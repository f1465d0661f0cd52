// The main window's services and the system data module over a database
// file, opened with the program's key, for the benchmarks of the forms.
#pragma once

#include <string>

#include "app/system/MainWindowServices.h"
#include "app/system/hv9000.h"
#include "data/DatabaseKey.h"
#include "platform/rtl/Encoding.h"

namespace dovra::bench {

struct TOpenSystem {
  explicit TOpenSystem(const std::string& file) : window(nullptr), system(nullptr) {
    system.DovraDataBase->SetDatabaseFileName(platform::Utf8ToUtf16(file));
    PutDatabaseCryptoParams(system.DovraDataBase->CryptoParams());
    system.DovraDataBase->Open();
  }
  TMainWindowServices window;
  Tdm9000 system;
};

}  // namespace dovra::bench
