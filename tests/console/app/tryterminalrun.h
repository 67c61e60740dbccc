// scripts/try-terminal run as the README's try-it roads run it (the
// script, then the program it runs, not the suites' fixture), its standard
// output read through a pipe, for the suites that walk those roads.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testpaths.h"
#include "tests/support/loopback.h"

extern char** environ;

namespace try_terminal_test {

// A bound for the stand-in's start and stop only (it makes a few hundred
// mounts: many seconds on a loaded machine); a wait ends as soon as the
// program has spoken or ended.
inline constexpr auto kPatience = std::chrono::minutes(3);

// scripts/try-terminal running, its standard output read through a pipe.
class TryTerminalRun {
 public:
  ~TryTerminalRun() { Stop(); }

  // Starts `sudo scripts/try-terminal <options>` as the README says (this
  // test already runs as root, or for the Windows terminal, on a port that
  // needs none), on the programs of this build.
  bool Start(const std::vector<std::string>& options, std::string* error) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    const std::string script = std::string(HARBIX_SOURCE_DIR) + "/scripts/try-terminal";
    std::vector<std::string> args = {script};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> env = {std::string("BUILD_DIR=") + HARBIX_BINARY_DIR};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string(*e).rfind("BUILD_DIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    m_output = out[0];
    if (spawned != 0) {
      m_pid = -1;
      *error = "unable to start " + script;
      return false;
    }
    return true;
  }

  // Reads until the output holds `text` (empty: until the program's end)
  // or the program ended; false when the text did not come.
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (text.empty() || m_text.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{m_output, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(m_output, buffer, sizeof buffer);
      if (n <= 0) return !text.empty() && m_text.find(text) != std::string::npos;
      m_text.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }

  // Ctrl+C, as the README says to stop it; its exit status (-1: none).
  int Interrupt() {
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGINT);
    ReadUntil("");  // the rest of its output
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Stop() {
    if (m_pid > 0) Interrupt();
    if (m_output >= 0) close(m_output);
    m_output = -1;
  }

  const std::string& Text() const { return m_text; }

  // The lines it printed that start with `start`, without their indent.
  std::vector<std::string> Lines(const std::string& start) const {
    std::vector<std::string> lines;
    std::istringstream in(m_text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind(start, 0) == 0) lines.push_back(line.substr(line.find_first_not_of(' ')));
    return lines;
  }

  // The "  name: value" lines it printed.
  std::map<std::string, std::string> Values() const {
    std::map<std::string, std::string> values;
    std::istringstream in(m_text);
    for (std::string line; std::getline(in, line);) {
      const size_t colon = line.find(':');
      if (line.rfind("  ", 0) != 0 || colon == std::string::npos) continue;
      size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      values[line.substr(2, colon - 2)] = line.substr(value);
    }
    return values;
  }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_text;
};

// scripts/try-terminal with `options` and --port on a port of 127.0.0.1 that
// was free, once it printed all it prints at start or ended. A port another
// program took between the pick and the start is told, and another one is
// picked. Null, with the error, when it could not be started.
inline std::unique_ptr<TryTerminalRun> StartOnFreePort(const std::vector<std::string>& options, int* port,
                                                       std::string* error) {
  std::unique_ptr<TryTerminalRun> started;
  for (int attempt = 0; attempt < 3; ++attempt) {
    *port = test_support::FreeLoopbackPort();
    if (*port <= 1023) {
      *error = "no unprivileged free port";
      return nullptr;
    }
    started = std::make_unique<TryTerminalRun>();
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--port", std::to_string(*port)});
    if (!started->Start(args, error)) return nullptr;
    if (started->ReadUntil("Press Ctrl+C")) break;
    if (started->Text().find("another program's") == std::string::npos) break;
  }
  return started;
}

// The MAC address the stand-in printed at its start ("... MAC address
// XX:XX:XX:XX:XX:XX) is running."), empty when it printed none.
inline std::string PrintedMac(const TryTerminalRun& run) {
  const std::string mark = "MAC address ";
  const size_t at = run.Text().find(mark);
  if (at == std::string::npos) return std::string();
  const size_t end = run.Text().find(')', at);
  return end == std::string::npos ? std::string() : run.Text().substr(at + mark.size(), end - at - mark.size());
}

// The folder of the console's certificates a Windows stand-in printed
// ("certificates:  <folder> (the console's: ...").
inline std::string PrintedCertificatesFolder(const TryTerminalRun& run) {
  const std::map<std::string, std::string> values = run.Values();
  const auto found = values.find("certificates");
  return found == values.end() ? std::string() : found->second.substr(0, found->second.find(' '));
}

// The pass phrase of the console's key a Windows stand-in printed ("...,
// its key's pass phrase <pass phrase>)").
inline std::string PrintedPassPhrase(const TryTerminalRun& run) {
  const std::map<std::string, std::string> values = run.Values();
  const auto found = values.find("certificates");
  const std::string mark = "pass phrase ";
  if (found == values.end()) return std::string();
  const size_t at = found->second.find(mark);
  const size_t end = found->second.rfind(')');
  return at == std::string::npos || end == std::string::npos || end < at + mark.size()
             ? std::string()
             : found->second.substr(at + mark.size(), end - at - mark.size());
}

}  // namespace try_terminal_test
