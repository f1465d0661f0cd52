// Constants of the engine: the SQL reserved words with their checksums, the
// display names of the last table operation, and shared text constants.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/foundation/DVEChecksums.h"
#include "engine/foundation/DVETypesEnums.h"

namespace dve {

enum TReservedWord : uint16_t {
#define DVE_RESERVED_WORD(id, text) id,
#include "engine/foundation/DVEReservedWords.def"
#undef DVE_RESERVED_WORD
  rwNone
};

inline constexpr int kDVEReservedWordCount = rwNone;
static_assert(kDVEReservedWordCount == 379);

// The word texts (upper case) and their name checksums, in word order.
inline constexpr std::array<std::u16string_view, kDVEReservedWordCount> DVEReservedWords = {
#define DVE_RESERVED_WORD(id, text) text,
#include "engine/foundation/DVEReservedWords.def"
#undef DVE_RESERVED_WORD
};
inline constexpr std::array<uint32_t, kDVEReservedWordCount> DVEReservedWordCRCs = [] {
  std::array<uint32_t, kDVEReservedWordCount> crcs{};
  for (size_t i = 0; i < crcs.size(); ++i) crcs[i] = DVEConstNameCRC(DVEReservedWords[i]);
  return crcs;
}();

// Filled by the unit's start; constant until its stop.
extern std::array<std::u16string, kDVELastTableOperationCount> DVELastTableOperationNames;
extern int DVEMaxLastTableOperationNameLength;

// The word's text; an id past the last word raises ERangeError.
std::u16string DVEGetReservedWordText(TReservedWord word);
// The reserved word a token is, or -1: the checksum of the upper-cased
// token finds the candidate, the text confirms it (two words can share a
// checksum with a name that is no word).
int DVEFindReservedWord(std::u16string_view token);

// Shared text constants.
inline constexpr unsigned char DVEUnicodeBOM[2] = {0xFF, 0xFE};
inline constexpr char DVELF[] = "\n";
inline constexpr char DVECR[] = "\r";
inline constexpr char DVECRLF[] = "\r\n";
inline constexpr char16_t DVEWideCRLF[] = u"\r\n";
inline constexpr char16_t DVEWideLF[] = u"\n";
inline constexpr char16_t DVEWideCR[] = u"\r";
inline constexpr char DVETab[] = "\t";
inline constexpr char16_t DVEWideTab[] = u"\t";
inline constexpr char16_t DVEGUIDText[] = u"GUID";

}  // namespace dve
