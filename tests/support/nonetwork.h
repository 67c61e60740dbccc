// Work that must reach no network: it runs on a thread of its own that has
// entered a new, empty network namespace (not even its loopback is up), so
// a name lookup fails at once and no query leaves the machine. The
// namespace goes with the thread.
#pragma once

#include <sched.h>

#include <functional>
#include <thread>

namespace test_support {

// Runs `work` without a network and waits for it; false (and `work` not
// run) when no network namespace can be made here (it needs root or
// CAP_SYS_ADMIN).
inline bool RunWithoutNetwork(const std::function<void()>& work) {
  bool ran = false;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) return;
    work();
    ran = true;
  }).join();
  return ran;
}

}  // namespace test_support
