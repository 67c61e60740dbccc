// One stand-in terminal to try the console on without hardware (started by
// scripts/try-terminal).
//
// A Linux terminal: sshd on 127.0.0.1 at an unprivileged port, dressed as a
// terminal of one generation with its configuration ready to read, and
// announcing itself as a terminal's SSH server does (the mark of the terminal
// family and its MAC address), so that a scan finds it. Prints the address,
// port and root password, and the host folder that holds the terminal's
// files (its /config, /mnt, /pkg and /tmp).
//
// A Windows terminal (--windows): the stand-in agent on 127.0.0.1 (port 443
// unless --port says otherwise) with its configuration ready to read, and
// the console's certificates for it in a folder of the user who started it
// through sudo. Prints the address and port, the harbix-reg commands that
// give the console those certificates, and the folder of the agent's files.
//
// Each has a MAC address of its own (StandInMac), which it prints: several
// stand-ins running at once are as many terminals to the console.
//
// Either stops (every process of it, its mounts and folder) on Ctrl+C or
// SIGTERM.
//
// usage: try-terminal [--port N] [--generation NAME]
//        try-terminal --windows [--port N]
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "tests/peers/linux_terminal.h"
#include "tests/peers/terminal_generations.h"
#include "tests/peers/windows_agent.h"
#include "tests/support/programs.h"

namespace {

int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "try-terminal: %s\n", why);
  std::fprintf(stderr,
               "usage: try-terminal [--port N (1024-65535, default 2222)] [--generation NAME]\n"
               "       try-terminal --windows [--port N (1-65535, default 443)]\n"
               "generations:");
  for (peers::TerminalGeneration g : peers::AllTerminalGenerations())
    std::fprintf(stderr, " %s", peers::GetGenerationProfile(g).label.c_str());
  std::fprintf(stderr, " (default json6)\n");
  return 2;
}

// Blocks Ctrl+C, SIGTERM and SIGHUP, which WaitForStop then takes: a stop
// asked for while the terminal starts waits until it can be stopped whole.
sigset_t BlockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return stop;
}

void WaitForStop(const sigset_t& stop) {
  int signal = 0;
  sigwait(&stop, &signal);
}

// The kinds of adapter a stand-in's MAC address tells apart.
enum class Adapter : unsigned char { kLinux = 0x4C, kWindows = 0x57, kWindowsSecond = 0x77 };

// A MAC address of the stand-in's own: locally administered (first byte
// 02, never a maker's), then "HX", the kind of adapter and the port the
// stand-in listens on. Two stand-ins running at once never hold the same
// port of 127.0.0.1, so never the same address; a stand-in started again on
// its port is the same terminal to a console that kept it. `separator`:
// ':' as an SSH banner gives it, '-' as the agent does.
std::string StandInMac(Adapter adapter, int port, char separator) {
  const unsigned bytes[6] = {0x02,
                             0x48,
                             0x58,
                             static_cast<unsigned>(adapter),
                             (static_cast<unsigned>(port) >> 8) & 0xFF,
                             static_cast<unsigned>(port) & 0xFF};
  std::string mac;
  for (unsigned byte : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", byte);
    if (!mac.empty()) mac += separator;
    mac += text;
  }
  return mac;
}

int RunLinux(int port, peers::TerminalGeneration generation, const std::string& generationName) {
  const std::string unavailable = peers::LinuxTerminal::Unavailable();
  if (!unavailable.empty()) {
    std::fprintf(stderr, "try-terminal: %s\n", unavailable.c_str());
    return 1;
  }
  const sigset_t stop = BlockStopSignals();
  const std::string mac = StandInMac(Adapter::kLinux, port, ':');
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
  WaitForStop(stop);
  terminal.Stop();
  std::printf("\nStand-in terminal stopped.\n");
  return 0;
}

// ---------------------------------------------------------------------------
// The Windows terminal

// The user the console runs as: the one who started this program through
// sudo (SUDO_UID, SUDO_GID), else this program's own.
struct ConsoleUser {
  bool other = false;  // not this program's user: its files are given to it
  uid_t uid = 0;
  gid_t gid = 0;
};

bool ReadId(const char* name, unsigned* id) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value > 0xFFFFFFFEul) return false;
  *id = static_cast<unsigned>(value);
  return true;
}

ConsoleUser TheConsolesUser() {
  ConsoleUser user;
  unsigned uid = 0, gid = 0;
  if (geteuid() == 0 && ReadId("SUDO_UID", &uid) && ReadId("SUDO_GID", &gid) && uid != 0) {
    user.other = true;
    user.uid = uid;
    user.gid = gid;
  }
  return user;
}

// A fresh file `to` (`mode`, not through a symbolic link) holding `text`,
// given to the console's user when it is another.
bool WriteNewFile(const std::string& text, const std::string& to, mode_t mode, const ConsoleUser& owner,
                  std::string* error) {
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  bool ok = fd >= 0 && fchmod(fd, mode) == 0 && (!owner.other || fchown(fd, owner.uid, owner.gid) == 0) &&
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (!ok) *error = "unable to write " + to + ": " + std::strerror(errno);
  if (fd >= 0 && close(fd) != 0 && ok) {
    *error = "unable to write " + to + ": " + std::strerror(errno);
    ok = false;
  }
  return ok;
}

// A fresh file `to` holding `from`'s bytes, as WriteNewFile.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode, const ConsoleUser& owner,
              std::string* error) {
  const std::string text = test_support::ReadTextFile(from);
  if (text.empty()) {
    *error = "unable to read " + from;
    return false;
  }
  return WriteNewFile(text, to, mode, owner, error);
}

// The agent's identity with the MAC addresses of its two adapters in place
// of the fixture's: the agent answers with a fixture of its folder before
// the one beside it.
bool WriteIdentity(const std::string& folder, int port, std::string* error) {
  const std::string from = std::string(HARBIX_PEERS_DIR) + "/windows-agent/fixtures/qelident.json";
  std::string text = test_support::ReadTextFile(from);
  const std::string field = "\"network_macaddressmacs\": \"";
  const size_t start = text.find(field);
  const size_t end = start == std::string::npos ? start : text.find('"', start + field.size());
  if (end == std::string::npos) {
    *error = "no network_macaddressmacs in " + from;
    return false;
  }
  text.replace(start + field.size(), end - start - field.size(),
               StandInMac(Adapter::kWindows, port, '-') + "_" + StandInMac(Adapter::kWindowsSecond, port, '-'));
  const std::string fixtures = folder + "/fixtures";
  if (mkdir(fixtures.c_str(), 0755) != 0) {
    *error = "unable to make " + fixtures + ": " + std::strerror(errno);
    return false;
  }
  return WriteNewFile(text, fixtures + "/qelident.json", 0644, ConsoleUser{}, error);
}

// A word of a command line to paste into a shell: quoted when it holds
// anything but letters, digits and / . _ - + = , @ %.
std::string Word(const std::string& text) {
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("/._-+=,@%", c) == nullptr)
      return test_support::ShellWord(text);
  return text;
}

// The folder of this build: the program is <build>/tests/peers/try-terminal.
std::string BuildFolder() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  return std::filesystem::path(path).parent_path().parent_path().parent_path().string();
}

// Everything the stand-in made: the agent stopped, then its folder removed.
struct WindowsStandIn {
  std::string folder;
  std::unique_ptr<WindowsAgentPeer> agent;
  ~WindowsStandIn() {
    agent.reset();
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "try-terminal: %s\n", why.c_str());
  return 1;
}

int RunWindows(int port) {
  const sigset_t stop = BlockStopSignals();
  const ConsoleUser user = TheConsolesUser();
  WindowsStandIn standIn;
  // The folder may be passed through by every user (0711): the console's
  // user reaches its certificates there, in a folder of its own.
  standIn.folder = peers::MakeTempFolder("harbix-try-windows");
  if (standIn.folder.empty()) return Fail(std::string("no temporary folder: ") + std::strerror(errno));
  const std::string files = standIn.folder + "/files", console = standIn.folder + "/console";
  const std::string configuration = files + "/configuration.txt";
  std::string error;
  // The configuration a terminal holds, ready for the first load.
  if (chmod(standIn.folder.c_str(), 0711) != 0 || mkdir(files.c_str(), 0755) != 0 ||
      !CopyFile(std::string(HARBIX_PEERS_DIR) + "/windows-agent/configuration.json", configuration, 0644, ConsoleUser{},
                &error) ||
      !WriteIdentity(standIn.folder, port, &error))
    return Fail(error.empty() ? "unable to prepare " + standIn.folder : error);
  standIn.agent = std::make_unique<WindowsAgentPeer>(standIn.folder, port);
  if (!standIn.agent->Started()) return Fail(standIn.agent->Problem());
  if (mkdir(console.c_str(), 0700) != 0 || (user.other && chown(console.c_str(), user.uid, user.gid) != 0))
    return Fail("unable to make " + console + ": " + std::strerror(errno));
  const std::string rootCertificate = console + "/ca.pem", clientCertificate = console + "/client.pem";
  if (!CopyFile(standIn.agent->CaFile(), rootCertificate, 0644, user, &error) ||
      !CopyFile(standIn.agent->ClientFile(), clientCertificate, 0600, user, &error))
    return Fail(error);
  const std::string passPhrase = standIn.agent->ClientPassword();

  // The console's store: the one named here, else that of `make run`; the
  // hint under the commands names the one they are for.
  const char* named = std::getenv("HARBIX_REGISTRY_DIR");
  const bool storeNamed = named != nullptr && *named != '\0';
  const std::string store = storeNamed ? named : BuildFolder() + "/run-store/registry";
  const std::string hint =
      storeNamed ? "(HARBIX_REGISTRY_DIR names the store " + store +
                       ", the one try-terminal was started with, not that of `make run`: start the console with the "
                       "same HARBIX_REGISTRY_DIR; without it they go to your own store, its HKLM needing sudo.)\n"
                 : std::string(
                       "(HARBIX_REGISTRY_DIR names the store of `make run`; without it they go to your own "
                       "store, its HKLM needing sudo.)\n");
  const std::string reg = "HARBIX_REGISTRY_DIR=" + Word(store) + " " + Word(BuildFolder() + "/platform/harbix-reg");
  // The certificate paths are read from either root (the user's first), the
  // key's pass phrase from the machine's only.
  const auto add = [&](const char* root, const char* name, const std::string& value) {
    return "  " + reg + " add " + Word(std::string(root) + "\\Software\\Trevalo\\Harbix") + " /v " + name + " /d " +
           Word(value) + " /f\n";
  };
  std::printf(
      "Stand-in Windows terminal (its agent, MAC address %s) is running.\n"
      "  address:       127.0.0.1\n"
      "  port:          %d\n"
      "  files:         %s (the agent's certificates, files/ and requests.jsonl, the requests it received)\n"
      "  configuration: %s\n"
      "  certificates:  %s (the console's: ca.pem and client.pem, its key's pass phrase %s)\n"
      "Give them to the console before it starts (a running console: restart it), as its user, not with sudo:\n"
      "%s%s%s"
      "%s"
      "Press Ctrl+C to stop it.\n",
      StandInMac(Adapter::kWindows, port, ':').c_str(), standIn.agent->Port(), standIn.folder.c_str(),
      configuration.c_str(), console.c_str(), passPhrase.c_str(), add("HKCU", "RootCertPath", rootCertificate).c_str(),
      add("HKCU", "ClientCertPath", clientCertificate).c_str(), add("HKLM", "ClientCertPassword", passPhrase).c_str(),
      hint.c_str());
  std::fflush(stdout);
  WaitForStop(stop);
  standIn.agent.reset();
  std::printf("\nStand-in Windows terminal stopped.\n");
  return 0;
}

// A port number from `low` to 65535; 0 when the text is not one.
int ParsePort(const std::string& text, long low) {
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return text.empty() || *end != '\0' || number < low || number > 65535 ? 0 : static_cast<int>(number);
}

}  // namespace

int main(int argc, char** argv) {
  bool windows = false;
  std::string portText, generationName;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (arg == "--windows") {
      windows = true;
      continue;
    }
    if (i + 1 >= argc) return Usage(("a value is missing after " + arg).c_str());
    const std::string value = argv[++i];
    if (arg == "--port") {
      portText = value;
    } else if (arg == "--generation") {
      generationName = value;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }
  if (windows) {
    if (!generationName.empty()) return Usage("--generation is for a Linux terminal, not with --windows");
    const int port = portText.empty() ? 443 : ParsePort(portText, 1);
    if (port == 0) return Usage(("not a port: " + portText).c_str());
    return RunWindows(port);
  }
  const int port = portText.empty() ? 2222 : ParsePort(portText, 1024);
  if (port == 0) return Usage(("not an unprivileged port: " + portText).c_str());
  if (generationName.empty()) generationName = "json6";
  for (peers::TerminalGeneration g : peers::AllTerminalGenerations()) {
    if (peers::GetGenerationProfile(g).label == generationName) return RunLinux(port, g, generationName);
  }
  return Usage(("unknown generation " + generationName).c_str());
}
