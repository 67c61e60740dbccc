/*
 * Installs an empty process-wide SIGPIPE handler; SA_RESTART lets restartable system calls it
 * interrupts continue.
 */
#include "platform/brokenpipe.h"

#include <signal.h>

#include <cstring>

namespace {

void NoAction(int) {}

}  // namespace

void IgnoreBrokenPipeSignal() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = NoAction;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
}
