// libFuzzer's entry into one reader (clang only: -fsanitize=fuzzer), built
// once per reader with DOVRA_FUZZ_READER naming it; the seeded mutations of
// HostileInput run with every build. The readers read files, so each input
// is written to one file of the process first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/mediatags/AACfile.h"
#include "app/mediatags/APETag.h"
#include "app/mediatags/ID3v1.h"
#include "app/mediatags/ID3v2.h"
#include "app/mediatags/MPEGaudio.h"
#include "app/mediatags/MediaFile.h"
#include "app/mediatags/WAVfile.h"
#include "app/mediatags/WMAfile.h"

namespace {

const std::string& InputPath() {
  static const std::string path = "/tmp/dovra-fuzz-" + std::to_string(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dovra::mediatags;
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ResetReadSteps();
  (void)DOVRA_FUZZ_READER().ReadFromFile(InputPath());
  // The reader's work grows with the file, never faster.
  if (ReadSteps() > 8 * uint64_t{size} + 1000) std::abort();
  return 0;
}
