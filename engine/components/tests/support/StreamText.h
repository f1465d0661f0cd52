// The whole content of a stream, read from its start.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/DVEStreams.h"

namespace dve::testing {

inline std::string ReadAll(TDVEStream& s) {
  std::string out(static_cast<size_t>(s.Size()), '\0');
  s.SetPosition(0);
  if (!out.empty()) s.ReadBuffer(out.data(), static_cast<int32_t>(out.size()));
  return out;
}

}  // namespace dve::testing
