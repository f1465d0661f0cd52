// libFuzzer's entry into the EXIF reader (clang only: -fsanitize=fuzzer); the seeded mutations of
// ExifReader.SeededMutations run with every build.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/modules/pictures/hv_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dovra::pictures::TExif exif;
  try {
    exif.ReadFromBytes(data, size);
  } catch (const dovra::pictures::EExifRead&) {
  }
  // Each entry visited lies inside the input.
  if (exif.EntriesVisited() > 2 * (size / 12 + 1)) std::abort();
  return 0;
}
