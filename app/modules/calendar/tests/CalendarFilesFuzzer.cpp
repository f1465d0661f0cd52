// libFuzzer's entry into the calendar file reader (clang only:
// -fsanitize=fuzzer); the seeded mutations of calendar_files_fuzz_test run
// with every build.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/modules/calendar/PlanCalendarFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)dovra::PlanReadCalendarFile(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
