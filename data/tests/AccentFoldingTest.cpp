// Accent folding of whole addresses: what must pass unchanged, and the
// length, which never changes (the letters' table is held in
// ReminderFormatTest).
#include <gtest/gtest.h>

#include "data/AccentFolding.h"
#include "platform/rtl/Encoding.h"

namespace dovra {
namespace {

TEST(AccentFolding, AddressesAndOtherCharactersKeepTheirLength) {
  const std::pair<const char*, const char*> cases[] = {
      {"a😀é", "a😀e"},  // a surrogate pair passes whole
      {"https://dovra.example/q?city=Z%C3%BCrich", "https://dovra.example/q?city=Z%C3%BCrich"},
      {"https://dovra.example/download/dovra_new_version.ini", "https://dovra.example/download/dovra_new_version.ini"},
      {"https://dovra.example/Genève/ÿõ", "https://dovra.example/Geneve/ÿõ"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    const std::u16string folded = CleanInputForAccents(platform::Utf8ToUtf16(in));
    EXPECT_EQ(folded, platform::Utf8ToUtf16(out));
    EXPECT_EQ(folded.size(), platform::Utf8ToUtf16(in).size());
  }
}

}  // namespace
}  // namespace dovra
