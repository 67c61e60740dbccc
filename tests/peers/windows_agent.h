// The stand-in agent of a Windows terminal for the test suites: a Python TLS
// server on 127.0.0.1 (tests/peers/windows-agent/agent.py) with certificates
// made at start by a test authority in the given folder. One port per kind
// of peer certificate (good, wronghost, expired, otherca) and a plain TCP
// port; every TLS port requires the client certificate. The destructor ends
// the server by its process id.
// Programs without GoogleTest (scripts/try-terminal's) define
// HARBIX_PEERS_NO_GTEST: the suites' helpers below are then left out.
#pragma once

#ifndef HARBIX_PEERS_NO_GTEST
#include <gtest/gtest.h>
#endif
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/programs.h"

namespace {

class WindowsAgentPeer {
 public:
  // `port` 0: every listener on a port of the system's. Otherwise one agent
  // as a terminal runs it, for a person to try (scripts/try-terminal): its
  // good listener on that port only, in a process group of its own with no
  // signal blocked (a Ctrl+C reaches its starter, which stops it).
  explicit WindowsAgentPeer(const std::string& folder, int port = 0) : m_folder(folder) {
    const std::string script = std::string(HARBIX_PEERS_DIR) + "/windows-agent/";
    if (access("/usr/bin/openssl", X_OK) != 0 ||
        test_support::RunProgram({"/bin/sh", script + "make-certs.sh", folder}) != 0) {
      m_problem = "the test certificates could not be made (openssl)";
      return;
    }
    if (access("/usr/bin/python3", X_OK) != 0) {
      m_problem = "python3 is missing";
      return;
    }
    std::vector<std::string> args = {"/usr/bin/python3", script + "agent.py", folder};
    if (port != 0) args.insert(args.end(), {"--port", std::to_string(port)});
    m_pid = test_support::SpawnProgram(args, port != 0);
    if (m_pid <= 0) {
      m_problem = "python3 could not be started";
      return;
    }
    for (int i = 0; i < 300 && m_ports.empty(); ++i) {
      if (test_support::ProgramEnded(m_pid)) {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_problem = "the stand-in agent ended at start (its standard error says why)";
        return;
      }
      std::ifstream in(folder + "/ports");
      std::string name;
      int number = 0;
      while (in >> name >> number) m_ports[name] = static_cast<std::uint16_t>(number);
      if (m_ports.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (m_ports.empty()) m_problem = "the stand-in agent did not start listening";
  }
  ~WindowsAgentPeer() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
  }
  WindowsAgentPeer(const WindowsAgentPeer&) = delete;
  WindowsAgentPeer& operator=(const WindowsAgentPeer&) = delete;

  bool Started() const { return !m_ports.empty(); }
  const std::string& Problem() const { return m_problem; }
  std::uint16_t Port(const std::string& kind = "good") const {
    auto it = m_ports.find(kind);
    return it == m_ports.end() ? 0 : it->second;
  }
  std::string Address(const std::string& kind = "good") const { return "127.0.0.1:" + std::to_string(Port(kind)); }
  const std::string& Folder() const { return m_folder; }
  std::string CaFile() const { return m_folder + "/ca.pem"; }
  std::string OtherCaFile() const { return m_folder + "/other-ca.pem"; }
  std::string ClientFile() const { return m_folder + "/client.pem"; }
  std::string ClientPassword() const {
    std::ifstream in(m_folder + "/client.pass");
    std::string text;
    std::getline(in, text);
    return text;
  }

  // Every request recorded so far, one JSON object per line.
  std::string Requests() const { return ReadText(m_folder + "/requests.jsonl"); }
  void ClearRequests() const { std::filesystem::remove(m_folder + "/requests.jsonl"); }
  // A behaviour switch (see agent.py); an empty name list clears them all.
  void SetBehaviour(const std::string& name, const std::string& value = "on") const {
    std::ofstream(m_folder + "/behaviour/" + name) << value;
  }
  void ClearBehaviours() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/behaviour", ignored))
      std::filesystem::remove(entry.path(), ignored);
  }
  // A reply fixture of this run (name without ".json").
  void SetFixture(const std::string& name, const std::string& json) const {
    std::ofstream(m_folder + "/fixtures/" + name + ".json") << json;
  }
  void ClearFixture(const std::string& name) const {
    std::filesystem::remove(m_folder + "/fixtures/" + name + ".json");
  }
  // The agent's copy of a file (the configuration for an empty remote path).
  std::string StoredFilePath(const std::string& remote) const {
    if (remote.empty()) return m_folder + "/files/configuration.txt";
    std::string name;
    for (char c : remote)
      name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') ? c : '_';
    return m_folder + "/files/" + name;
  }
  static std::string ReadText(const std::string& path) { return test_support::ReadTextFile(path); }

 private:
  std::string m_folder;
  std::string m_problem;
  pid_t m_pid = -1;
  std::map<std::string, std::uint16_t> m_ports;
};

#ifndef HARBIX_PEERS_NO_GTEST
// A stand-in agent for a whole suite, in a temporary folder of its own
// ("<prefix>-XXXXXX" under the test framework's temporary folder); both stay
// null when the folder cannot be made.
inline void StartSuiteAgent(const char* prefix, WindowsAgentPeer*& peer, std::string*& folder) {
  std::string pattern = ::testing::TempDir() + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return;
  folder = new std::string(pattern);
  peer = new WindowsAgentPeer(pattern);
}

// Stops the suite's agent and removes its folder.
inline void StopSuiteAgent(WindowsAgentPeer*& peer, std::string*& folder) {
  delete peer;
  peer = nullptr;
  if (folder) std::filesystem::remove_all(*folder);
  delete folder;
  folder = nullptr;
}
#endif

}  // namespace
