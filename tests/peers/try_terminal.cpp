// One stand-in terminal to try the console on without hardware (started by
// scripts/try-terminal): sshd on 127.0.0.1 at an unprivileged port, dressed
// as a terminal of one generation with its configuration ready to read, and
// announcing itself as a terminal's SSH server does (the mark of the terminal
// family and its MAC address), so that a scan finds it. Prints the address,
// port and root password, and the host folder that holds the terminal's
// files (its /config, /mnt, /pkg and /tmp), and stops the terminal (every
// process of it, its mounts and folder) on Ctrl+C or SIGTERM.
//
// usage: try-terminal [--port N] [--generation NAME]
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"

namespace {

int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "try-terminal: %s\n", why);
  std::fprintf(stderr,
               "usage: try-terminal [--port N (1024-65535, default 2222)] [--generation NAME]\n"
               "generations:");
  for (peers::TerminalGeneration g : peers::AllTerminalGenerations())
    std::fprintf(stderr, " %s", peers::GetGenerationProfile(g).label.c_str());
  std::fprintf(stderr, " (default json6)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 2222;
  std::string generationName = "json6";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (i + 1 >= argc) return Usage(("a value is missing after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--port") {
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || number < 1024 || number > 65535)
        return Usage(("not an unprivileged port: " + value).c_str());
      port = static_cast<int>(number);
    } else if (arg == "--generation") {
      generationName = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  bool known = false;
  peers::TerminalGeneration generation = peers::TerminalGeneration::kJson6;
  for (peers::TerminalGeneration g : peers::AllTerminalGenerations()) {
    if (peers::GetGenerationProfile(g).label == generationName) {
      generation = g;
      known = true;
    }
  }
  if (!known) return Usage(("unknown generation " + generationName).c_str());

  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) {
    std::fprintf(stderr, "try-terminal: %s\n", unavailable.c_str());
    return 1;
  }
  // Ctrl+C and SIGTERM are taken here, once the terminal runs.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const std::string mac = "00:11:22:33:44:55";
  peers::LinuxTerminalOptions options;
  options.port = port;
  // The identification line a terminal's SSH server sends: the family's
  // mark and the MAC address, which the console's scan looks for.
  options.versionAddendum = "QELTERM HW=" + mac;
  peers::LinuxTerminal terminal(options);
  std::string error;
  if (!peers::ApplyGeneration(terminal, generation, mac, &error) || !terminal.Start(&error)) {
    std::fprintf(stderr, "try-terminal: %s\n", error.c_str());
    return 1;
  }
  std::printf(
      "Stand-in terminal (%s, MAC address %s) is running.\n"
      "  address:       127.0.0.1\n"
      "  port:          %d\n"
      "  root password: %s\n"
      "  files:         %s (the terminal's /config, /mnt, /pkg and /tmp, readable by root)\n"
      "  configuration: %s\n"
      "Press Ctrl+C to stop it.\n",
      generationName.c_str(), mac.c_str(), terminal.Port(), terminal.RootPassword().c_str(), terminal.Folder().c_str(),
      terminal.HostPath("/config/configuration").c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  terminal.Stop();
  std::printf("\nStand-in terminal stopped.\n");
  return 0;
}
