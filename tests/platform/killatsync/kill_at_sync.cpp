/*
 * Counts the calls of fsync and fdatasync and kills the process at the chosen one; both
 * definitions go straight to the kernel, since calling the library's name would come back here.
 */
#include "kill_at_sync.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> g_counting{true};
std::atomic<long> g_syncs{0};

void CountSync() {
  static const long killAt = [] {
    const char* n = std::getenv("HARBIX_TEST_KILL_AT_SYNC");
    return n ? std::atol(n) : 0L;
  }();
  // The first count is 1, so the 0 of an unset variable does not match.
  if (g_counting && ++g_syncs == killAt) raise(SIGKILL);
}

}  // namespace

void CountSyncs(bool counting) { g_counting = counting; }

extern "C" int fsync(int fd) {
  CountSync();
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
  CountSync();
  return static_cast<int>(syscall(SYS_fdatasync, fd));
}
