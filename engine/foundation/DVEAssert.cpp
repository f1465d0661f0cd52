#include "engine/foundation/DVEAssert.h"

#include <cstdio>
#include <cstdlib>

namespace dve {

void DVEAssertFailed(const char* condition, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: engine invariant violated: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace dve
