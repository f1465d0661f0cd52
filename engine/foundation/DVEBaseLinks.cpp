#include "engine/foundation/DVEBaseLinks.h"

#include <atomic>

#include "engine/foundation/DVEBaseCursor.h"
#include "engine/foundation/DVENotAvailable.h"

namespace dve {

namespace {
std::atomic<const TDVERecordBufferFieldAccess*> gRecordBufferFieldAccess{nullptr};
std::atomic<TDVELocalCursorFactory> gLocalCursorFactory{nullptr};
}  // namespace

void DVESetRecordBufferFieldAccess(const TDVERecordBufferFieldAccess* access) {
  gRecordBufferFieldAccess.store(access, std::memory_order_release);
}

const TDVERecordBufferFieldAccess& DVERecordBufferFieldAccess() {
  const TDVERecordBufferFieldAccess* access = gRecordBufferFieldAccess.load(std::memory_order_acquire);
  if (!access) DVERaiseNotAvailableYet(u"GetRecordBufferFieldData");
  return *access;
}

void DVESetLocalCursorFactory(TDVELocalCursorFactory factory) {
  gLocalCursorFactory.store(factory, std::memory_order_release);
}

std::unique_ptr<TDVECursor> DVENewLocalCursor() {
  TDVELocalCursorFactory factory = gLocalCursorFactory.load(std::memory_order_acquire);
  if (!factory) DVERaiseNotAvailableYet(u"TDVELocalCursor.Create");
  return factory();
}

}  // namespace dve
