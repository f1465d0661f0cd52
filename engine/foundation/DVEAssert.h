// Checks of the engine's own invariants: states no input can reach, so that
// a failure is a fault of the engine itself and stops the program at once.
// On where DOVRA_ASSERTS is set (the sanitizer and debug builds), off in
// release builds, which do not even evaluate the condition. Outside data
// (files, streams, arguments) is never checked this way: it gets an
// EDVEException.
#pragma once

namespace dve {
[[noreturn]] void DVEAssertFailed(const char* condition, const char* file, int line) noexcept;
}  // namespace dve

#if defined(DOVRA_ASSERTS) && DOVRA_ASSERTS
#define DVE_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::dve::DVEAssertFailed(#condition, __FILE__, __LINE__))
#else
// Unevaluated, but the names in it still count as used.
#define DVE_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif
