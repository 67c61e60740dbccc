// A private two-machine network for the discovery and ping tests: two
// network namespaces made by the test ("harbix-test-<pid>-<n>a" and "...b"),
// joined by a veth pair created directly inside them (vethA 192.0.2.1/24 in
// the first, vethB 192.0.2.2/24 in the second, TEST-NET-1), so nothing ever
// touches the host's own interfaces. Code runs "on" a machine in a thread
// that entered its namespace (RunIn), or as a process started there with
// `ip netns exec` (Spawn). The destructor stops the processes and deletes
// both namespaces, which removes the pair, also when a test failed.
//
// Needs root (or CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2; Available()
// says why not otherwise, for GTEST_SKIP.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char kIpTool[] = "/usr/sbin/ip";
constexpr const char kAddressA[] = "192.0.2.1";
constexpr const char kAddressB[] = "192.0.2.2";

// Runs a program with an argument vector; its exit code, or -1.
[[maybe_unused]] int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TestNetwork {
 public:
  TestNetwork() {
    static std::atomic<int> s_counter{0};
    const std::string base = "harbix-test-" + std::to_string(getpid()) + "-" + std::to_string(s_counter++);
    m_nsA = base + "a";
    m_nsB = base + "b";
    if (geteuid() != 0) {
      m_why = "needs root to create network namespaces";
      return;
    }
    if (access(kIpTool, X_OK) != 0) {
      m_why = "needs iproute2 (/usr/sbin/ip)";
      return;
    }
    if (Ip({"netns", "add", m_nsA}) != 0) {
      m_why = "cannot create a network namespace here";
      return;
    }
    m_madeA = true;
    if (Ip({"netns", "add", m_nsB}) != 0) {
      m_why = "cannot create a second network namespace";
      return;
    }
    m_madeB = true;
    const bool ok =
        Ip({"link", "add", "vethA", "netns", m_nsA, "type", "veth", "peer", "name", "vethB", "netns", m_nsB}) == 0 &&
        Ip({"-n", m_nsA, "addr", "add", std::string(kAddressA) + "/24", "dev", "vethA"}) == 0 &&
        Ip({"-n", m_nsB, "addr", "add", std::string(kAddressB) + "/24", "dev", "vethB"}) == 0 &&
        Ip({"-n", m_nsA, "link", "set", "lo", "up"}) == 0 && Ip({"-n", m_nsB, "link", "set", "lo", "up"}) == 0 &&
        Ip({"-n", m_nsA, "link", "set", "vethA", "up"}) == 0 && Ip({"-n", m_nsB, "link", "set", "vethB", "up"}) == 0 &&
        // The limited broadcast leaves by the pair: the namespace has no other way out.
        Ip({"-n", m_nsA, "route", "add", "255.255.255.255/32", "dev", "vethA"}) == 0;
    if (!ok) m_why = "cannot set up the veth pair between the test's namespaces";
  }

  ~TestNetwork() {
    StopChildren();
    if (m_madeA) Ip({"netns", "del", m_nsA});
    if (m_madeB) Ip({"netns", "del", m_nsB});
  }

  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // Stops the programs Spawn started.
  void StopChildren() {
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
      kill(*it, SIGTERM);
      int status = 0;
      waitpid(*it, &status, 0);
    }
    m_children.clear();
  }

  bool Available() const { return m_why.empty(); }
  const std::string& WhyNot() const { return m_why; }
  const std::string& NamespaceA() const { return m_nsA; }
  const std::string& NamespaceB() const { return m_nsB; }

  // `ip -n <namespace> ...`, or a program run there with `ip netns exec`.
  int Ip(const std::vector<std::string>& args) {
    std::vector<std::string> all = {kIpTool};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
  }
  int Exec(const std::string& ns, const std::vector<std::string>& args) {
    std::vector<std::string> all = {kIpTool, "netns", "exec", ns};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
  }

  // Starts a program in the namespace and waits for the first line it
  // prints (its "ready"). The destructor stops it. FALSE when it did not
  // start or ended before saying anything.
  bool Spawn(const std::string& ns, const std::vector<std::string>& args, std::string* firstLine) {
    std::vector<std::string> all = {kIpTool, "netns", "exec", ns};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
      close(pipeFds[0]);
      return false;
    }
    m_children.push_back(pid);
    std::string line;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(pipeFds[0]);
    if (firstLine) *firstLine = line;
    return !line.empty();
  }

  // Runs `body` on a thread that entered the namespace: sockets it creates
  // belong to that namespace. FALSE when the namespace could not be entered.
  bool RunIn(const std::string& ns, const std::function<void()>& body) {
    bool entered = false;
    std::thread worker([&] {
      int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      entered = setns(fd, CLONE_NEWNET) == 0;
      close(fd);
      if (entered) body();
    });
    worker.join();
    return entered;
  }

 private:
  std::string m_nsA, m_nsB, m_why;
  bool m_madeA = false, m_madeB = false;
  std::vector<pid_t> m_children;
};

}  // namespace
