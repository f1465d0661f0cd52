#include "engine/foundation/DVEConst.h"

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVEDesignMode.h"
#include "engine/foundation/DVEEngine.h"
#include "platform/rtl/Exceptions.h"

namespace dve {

std::array<std::u16string, kDVELastTableOperationCount> DVELastTableOperationNames;
int DVEMaxLastTableOperationNameLength = 0;
bool DVEDesignMode = false;

namespace {

constexpr const char16_t* kLastTableOperationNames[kDVELastTableOperationCount] = {
    u"CREATE TABLE",    u"INSERT",          u"UPDATE",
    u"DELETE",          u"COMMIT",          u"EMPTY TABLE",
    u"ADD INDEX",       u"DELETE INDEX",    u"EMPTY INDEX",
    u"ADD FOREIGN KEY", u"DROP CONSTRAINT", u"RENAME REFERENCED TABLE",
    u"RENAME TABLE",    u"RENAME FIELD",    u"SET AUTO-INC VALUE",
    u"CREATE VIEW"};

void StartConst() {
  DVEDesignMode = false;
  DVEMaxLastTableOperationNameLength = 1;
  for (int i = 0; i < kDVELastTableOperationCount; ++i) {
    DVELastTableOperationNames[i] = kLastTableOperationNames[i];
    const int len = static_cast<int>(DVELastTableOperationNames[i].size());
    if (len > DVEMaxLastTableOperationNameLength) DVEMaxLastTableOperationNameLength = len;
  }
}

void StopConst() {
  for (auto& n : DVELastTableOperationNames) std::u16string().swap(n);
  DVEMaxLastTableOperationNameLength = 0;
}

const TDVEUnitRegistration kConstUnit(uoConst, "DVEConst", &StartConst, &StopConst);

}  // namespace

std::u16string DVEGetReservedWordText(TReservedWord word) {
  if (word >= kDVEReservedWordCount) throw platform::ERangeError();
  return std::u16string(DVEReservedWords[word]);
}

int DVEFindReservedWord(std::u16string_view token) {
  const uint32_t crc = DVECalcWideStringCRC(token, true);
  for (int i = 0; i < kDVEReservedWordCount; ++i)
    if (DVEReservedWordCRCs[i] == crc && DVESameNameText(DVEReservedWords[i], token)) return i;
  return -1;
}

}  // namespace dve
