// A user database the start cannot open or read, told apart from one its
// key does not open by the crypto check in the file's own header (a key
// that passes it is right, so what still fails is damage), and the
// engine's repair offered on a copy: the damaged file is only ever read.
#pragma once

#include <exception>
#include <string>

namespace dovra {

class TMainWindowServices;

// Whether the error is the storage's finding on data it cannot read (a
// record, an item, a page of another structure, counts at odds).
bool IsDamageError(const std::exception& e);

// Whether the file is plain or the key the start puts on it (the
// household's, else the default) passes the check of its header; false for
// a wrong key and for a header that cannot be read.
bool KeyOpensDatabaseHeader(const std::string& path);

struct TRepairOutcome {
  bool Repaired = false;
  bool Lost = false;    // some tables or rows could not be copied
  std::u16string Copy;  // the repaired copy; empty when none was made
};

// The engine's repair (dvetool repair's routine) on a copy of the file made
// in the folder under a name of its own; the file itself is not written.
TRepairOutcome RepairCopyOfDatabase(const std::u16string& path, const std::u16string& folder);

// Tells that the file is damaged in the language of the start data, the
// engine's own message behind it (and on standard error, the log), offers
// the repair of a copy and tells how it went.
void TellDamagedDatabase(TMainWindowServices& w, const std::u16string& path, const std::u16string& engineMessage);

}  // namespace dovra
