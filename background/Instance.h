// One background program per user: a lock on a file of a private folder,
// taken before anything else and held until the process ends.
#pragma once

#include <string>

namespace dovra::background {

// $XDG_RUNTIME_DIR/dovra/dovra_bg.lock when that folder is absolute and ours,
// else <data folder>/Dovra/background/dovra_bg.lock; the folder is made
// 0700. Empty when neither can be made.
std::string InstanceLockPath();

enum class LockResult { Taken, Busy, Failed };
// A non-blocking exclusive lock on path (made 0600, never through a link).
// fd is kept open while Taken; the lock goes with the process.
LockResult TakeInstanceLock(const std::string& path, int& fd);

}  // namespace dovra::background
