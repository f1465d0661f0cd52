#include "engine/foundation/DVEConst.h"

#include <algorithm>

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

namespace {

// Every reserved word is ASCII, and upper-casing keeps a text's length: an
// ASCII token is upper-cased in place and found in an open-addressing table
// made at compile time; only a token with other characters (which may
// upper-case to ASCII letters) goes through the checksums.
constexpr size_t kLongestWord = [] {
  size_t n = 0;
  for (std::u16string_view w : DVEReservedWords) n = std::max(n, w.size());
  return n;
}();
constexpr size_t kWordSlots = 1024;
static_assert(kWordSlots >= 2 * kDVEReservedWordCount);

constexpr uint32_t WordHash(std::u16string_view upper) {
  uint32_t h = 2166136261u;
  for (char16_t c : upper) h = (h ^ c) * 16777619u;
  return h;
}

constexpr std::array<int16_t, kWordSlots> kWordSlotTable = [] {
  std::array<int16_t, kWordSlots> slots{};
  for (int16_t& s : slots) s = -1;
  for (int i = 0; i < kDVEReservedWordCount; ++i) {
    size_t at = WordHash(DVEReservedWords[i]) % kWordSlots;
    while (slots[at] >= 0) at = (at + 1) % kWordSlots;
    slots[at] = static_cast<int16_t>(i);
  }
  return slots;
}();

}  // namespace

int DVEFindReservedWord(std::u16string_view token) {
  if (token.size() > kLongestWord) return -1;
  char16_t upper[kLongestWord];
  bool ascii = true;
  for (size_t i = 0; i < token.size() && ascii; ++i) {
    const char16_t c = token[i];
    ascii = c < 0x80;
    upper[i] = c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  }
  if (ascii) {
    const std::u16string_view text(upper, token.size());
    for (size_t at = WordHash(text) % kWordSlots; kWordSlotTable[at] >= 0; at = (at + 1) % kWordSlots)
      if (DVEReservedWords[static_cast<size_t>(kWordSlotTable[at])] == text) return kWordSlotTable[at];
    return -1;
  }
  const uint32_t crc = DVECalcWideStringCRC(token, true);
  for (int i = 0; i < kDVEReservedWordCount; ++i)
    if (DVEReservedWordCRCs[i] == crc && DVESameNameText(DVEReservedWords[i], token)) return i;
  return -1;
}

}  // namespace dve
