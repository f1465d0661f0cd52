// libFuzzer's entry into the card reader (clang only: -fsanitize=fuzzer);
// the seeded mutations of people_cards_fuzz_test run with every build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/modules/people/PeopleCards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t steps = 0;
  (void)dovra::PeopleReadCard(std::string_view(reinterpret_cast<const char*>(data), size), &steps);
  // The reader's work grows with the file, never faster.
  if (steps > 8 * uint64_t{size} + 1000) std::abort();
  return 0;
}
