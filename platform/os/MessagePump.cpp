#include "platform/os/MessagePump.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<ProcessMessagesHook> gProcessMessagesHook{nullptr};

}  // namespace

void SetProcessMessagesHook(ProcessMessagesHook hook) {
  gProcessMessagesHook.store(hook);
}

void ProcessPendingMessages() {
  if (ProcessMessagesHook hook = gProcessMessagesHook.load()) hook();
}

}  // namespace platform
