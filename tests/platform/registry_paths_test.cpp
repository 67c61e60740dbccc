// The stores on the paths users have (symbolic links on the way to them),
// and the making of a new store: real harbix-reg and first-start processes,
// as their owner root and as the user 65534.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "testpaths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "otheruser.h"

namespace HARBIX_TEST_FILE {

namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::string>;

struct Result {
  int status = -1;  // the exit status, 128 + the signal for a killed process
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A user that is neither root nor `runner`.
uid_t AnotherUser(uid_t runner) { return runner == 0 ? kOtherUserId : 4242; }

// Gives `path` and everything below it to `uid` (links themselves too).
void GiveTo(const std::string& path, uid_t uid) {
  lchown(path.c_str(), uid, static_cast<gid_t>(-1));
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(path, ec))
    lchown(e.path().c_str(), uid, static_cast<gid_t>(-1));
}

// The regular files below `path`.
std::vector<std::string> FilesBelow(const std::string& path) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(path, ec))
    if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path().string());
  return files;
}

// Each test has its own folder, which the user 65534 may enter; the
// programs run from copies in a folder of the suite that every user can
// enter.
class RegistryPaths : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    toolDir_ = MakeOtherUserFolder("registrypaths-tool");
    if (toolDir_.empty()) return;
    reg_ = CopyProgramTo(HARBIX_REG_PATH, toolDir_);
    start_ = CopyProgramTo(FIRST_START_PATH, toolDir_);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!toolDir_.empty()) fs::remove_all(toolDir_, ec);
  }
  void SetUp() override {
    if (reg_.empty() || start_.empty()) GTEST_SKIP() << "the programs could not be copied into a folder for every user";
    dir_ = MakeOtherUserFolder("registrypaths", &unreachable_);
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The users a case runs as: root, and the user 65534 when it can.
  std::vector<uid_t> Runners() const {
    std::vector<uid_t> users{geteuid()};
    if (geteuid() == 0 && unreachable_.empty()) users.push_back(kOtherUserId);
    return users;
  }

  // Runs `program` with `args` in the environment `env` (HOME, and only the
  // store's variables it names), as the user 65534 when `otherUser`.
  Result Run(const std::string& program, const std::vector<std::string>& args, const Env& env, bool otherUser) {
    const std::string out = dir_ + "/.out", err = dir_ + "/.err";
    const pid_t pid = fork();
    if (pid == 0) {
      const int fdIn = open("/dev/null", O_RDONLY);
      const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(120);
      dup2(fdIn, 0);
      dup2(fdOut, 1);
      dup2(fdErr, 2);
      unsetenv("HARBIX_REGISTRY_DIR");
      unsetenv("XDG_CONFIG_HOME");
      unsetenv("HARBIX_TEST_KILL_AT_SYNC");
      for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
      if (otherUser && !BecomeOtherUser()) _exit(122);
      std::vector<std::string> copy{program};
      copy.insert(copy.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
  }
  Result Reg(const std::vector<std::string>& args, const Env& env, bool otherUser) {
    return Run(reg_, args, env, otherUser);
  }

  std::string dir_;
  std::string unreachable_;  // why the user 65534 cannot enter dir_
  static std::string toolDir_, reg_, start_;
};

std::string RegistryPaths::toolDir_;
std::string RegistryPaths::reg_;
std::string RegistryPaths::start_;

constexpr const char* kDamaged = "ERROR: The registry store is damaged.\n";

std::string Refused(const std::string& path) {
  return "ERROR: Access is denied.\nThe registry store is not used: another user could have placed or changed " + path +
         ".\n";
}

// A symbolic link on the way to the store is followed when neither it nor a
// folder it leads through could have been placed or changed by another user
// (the store is then where it leads); else the store is refused with 5 and
// the link or folder named, and nothing is made. The store file itself is
// never followed through a link. As root and as the user 65534, each the
// owner of the folders; the roots of the case.
TEST_F(RegistryPaths, ALinkOnTheWayIsFollowedUnlessAnotherUserCouldHavePlacedIt) {
  struct Layout {
    std::string base;
    uid_t other;
    void Dir(const std::string& path, mode_t mode = 0755) const {
      fs::create_directories(base + "/" + path);
      chmod((base + "/" + path).c_str(), mode);
    }
    void Link(const std::string& target, const std::string& at) const {
      symlink(target[0] == '/' ? (base + target).c_str() : target.c_str(), (base + "/" + at).c_str());
    }
  };
  struct Case {
    const char* what;
    std::function<void(const Layout&)> make;    // the folders and links, all the runner's
    std::function<void(const Layout&)> others;  // then what another user owns or may write
    Env env;                                    // below the case's folder (HOME is home)
    std::vector<const char*> roots;
    const char* store;    // where the store is made, below the case's folder
    const char* refused;  // else the link or folder named, below it ("": the store file)
  };
  const auto none = [](const Layout&) {};
  const Case cases[] = {
      {"a linked store folder",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/real", "store");
       },
       none,
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKCU", "HKLM"},
       "real",
       nullptr},
      {"a linked parent",
       [](const Layout& l) {
         l.Dir("top");
         l.Link("top", "up");
       },
       none,
       {{"HARBIX_REGISTRY_DIR", "up/store"}},
       {"HKCU", "HKLM"},
       "top/store",
       nullptr},
      {"a linked ~/.config",
       [](const Layout& l) {
         l.Dir("dot/config");
         l.Link("../dot/config", "home/.config");
       },
       none,
       {},
       {"HKCU"},
       "dot/config/harbix/registry",
       nullptr},
      {"a linked XDG_CONFIG_HOME",
       [](const Layout& l) {
         l.Dir("cfg");
         l.Link("/cfg", "xdg");
       },
       none,
       {{"XDG_CONFIG_HOME", "xdg"}},
       {"HKCU"},
       "cfg/harbix/registry",
       nullptr},
      {"a chain of two links",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/hop", "store");
         l.Link("real", "hop");
       },
       none,
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKCU", "HKLM"},
       "real",
       nullptr},
      {"a link owned by another user",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/real", "store");
       },
       [](const Layout& l) { lchown((l.base + "/store").c_str(), l.other, static_cast<gid_t>(-1)); },
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKCU", "HKLM"},
       nullptr,
       "/store"},
      {"a link in a folder another user may write",
       [](const Layout& l) {
         l.Dir("real");
         l.Dir("open");
         l.Link("../real", "open/store");
       },
       [](const Layout& l) { chmod((l.base + "/open").c_str(), 0777); },
       {{"HARBIX_REGISTRY_DIR", "open/store"}},
       {"HKCU", "HKLM"},
       nullptr,
       "/open"},
      {"a link in a folder its group may write",
       [](const Layout& l) {
         l.Dir("real");
         l.Dir("shared");
         l.Link("../real", "shared/store");
       },
       [](const Layout& l) { chmod((l.base + "/shared").c_str(), 0775); },
       {{"HARBIX_REGISTRY_DIR", "shared/store"}},
       {"HKCU"},
       nullptr,
       "/shared"},
      {"a linked ~/.config in a home another user may write",
       [](const Layout& l) {
         l.Dir("dot/config");
         l.Link("../dot/config", "home/.config");
       },
       [](const Layout& l) { chmod((l.base + "/home").c_str(), 0777); },
       {},
       {"HKCU"},
       nullptr,
       "/home"},
      {"a link to another user's folder",
       [](const Layout& l) {
         l.Dir("theirs");
         l.Link("/theirs", "store");
       },
       [](const Layout& l) { lchown((l.base + "/theirs").c_str(), l.other, static_cast<gid_t>(-1)); },
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKCU", "HKLM"},
       nullptr,
       "/theirs"},
      {"a link to a folder another user may write",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/real", "store");
       },
       [](const Layout& l) { chmod((l.base + "/real").c_str(), 0777); },
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKLM"},
       nullptr,
       "/real"},
      {"a chain whose second link is another user's",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/hop", "store");
         l.Link("real", "hop");
       },
       [](const Layout& l) { lchown((l.base + "/hop").c_str(), l.other, static_cast<gid_t>(-1)); },
       {{"HARBIX_REGISTRY_DIR", "store"}},
       {"HKCU", "HKLM"},
       nullptr,
       "/hop"},
      {"the store file a link",
       [](const Layout& l) {
         l.Dir("real");
         l.Link("/elsewhere", "real/HKEY_CURRENT_USER.db");
       },
       none,
       {{"HARBIX_REGISTRY_DIR", "real"}},
       {"HKCU"},
       nullptr,
       ""},
  };
  int n = 0;
  for (const uid_t runner : Runners()) {
    for (const Case& c : cases) {
      for (const char* root : c.roots) {
        SCOPED_TRACE(std::string(c.what) + ", " + root + ", as the user " + std::to_string(runner));
        Layout l{dir_ + "/case" + std::to_string(++n), AnotherUser(runner)};
        l.Dir("home");
        c.make(l);
        GiveTo(l.base, runner);
        c.others(l);
        Env env{{"HOME", l.base + "/home"}};
        for (const auto& [name, value] : c.env) env[name] = l.base + "/" + value;
        const std::string key = std::string(root) + "\\Software\\Linked";
        const Result r = Reg({"add", key, "/v", "n", "/d", "1", "/f"}, env, runner != geteuid());
        if (r.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
        if (c.store) {
          EXPECT_EQ(r.status, 0) << r.err;
          const std::string file = l.base + "/" + c.store + "/HKEY_" +
                                   (std::string(root) == "HKLM" ? "LOCAL_MACHINE" : "CURRENT_USER") + ".db";
          struct stat st;
          EXPECT_TRUE(lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == runner) << file;
          const Result q = Reg({"query", key, "/v", "n"}, env, runner != geteuid());
          EXPECT_EQ(q.status, 0) << q.err;
          EXPECT_NE(q.out.find("n    REG_SZ    1"), std::string::npos) << q.out;
        } else {
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(r.err, *c.refused ? Refused(l.base + c.refused) : "ERROR: Access is denied.\n");
          EXPECT_EQ(FilesBelow(l.base), std::vector<std::string>{});
          const Result q = Reg({"query", key}, env, runner != geteuid());
          EXPECT_EQ(q.status, 1);
          EXPECT_EQ(q.err, r.err);
        }
      }
    }
  }
}

// A store file of 0 bytes is never a new store (one is made whole before it
// takes its name): it is damaged for every reader and writer, and stays as
// it is. Each root (and the machine's secrets file), its owner root or the
// user 65534, and the user 65534 reading root's machine store.
TEST_F(RegistryPaths, AStoreOf0BytesIsDamagedForEveryone) {
  struct Case {
    const char* file;  // cut to 0 bytes
    const char* key;   // read and written
    const char* name;
  };
  const Case cases[] = {
      {"HKEY_CURRENT_USER.db", "HKCU\\Software\\First", "v"},
      {"HKEY_LOCAL_MACHINE.db", "HKLM\\Software\\First", "v"},
      {"HKEY_LOCAL_MACHINE.secrets.db", "HKLM\\Software\\Trevalo\\Harbix", "ExpertModePassword"},
  };
  int n = 0;
  for (const uid_t runner : Runners()) {
    const bool other = runner != geteuid();
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + ", owned by the user " + std::to_string(runner));
      const std::string store = dir_ + "/case" + std::to_string(++n);
      ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
      GiveTo(store, runner);
      const Env env{{"HOME", store}, {"HARBIX_REGISTRY_DIR", store}};
      Result r = Run(start_, {"v", "HKCU", "HKLM"}, env, other);
      if (r.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
      ASSERT_EQ(r.status, 0) << r.out;
      ASSERT_EQ(Reg({"add", c.key, "/v", c.name, "/d", "kept", "/f"}, env, other).status, 0);
      const std::string file = store + "/" + c.file;
      ASSERT_EQ(truncate(file.c_str(), 0), 0);

      r = Reg({"query", c.key, "/v", c.name}, env, other);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, kDamaged);
      r = Reg({"add", c.key, "/v", c.name, "/d", "new", "/f"}, env, other);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, kDamaged);
      if (std::string(c.name) == "v") {
        r = Run(start_, {"w", c.key[2] == 'L' ? "HKLM" : "HKCU"}, env, other);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, std::string(c.key, 4) + " 1015\n");
      }
      if (runner == 0 && std::string(c.key).rfind("HKLM", 0) == 0 && std::string(c.name) == "v" &&
          unreachable_.empty()) {
        // Another user who reads the machine store.
        r = Reg({"query", c.key, "/v", c.name}, env, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kDamaged);
      }
      EXPECT_EQ(fs::file_size(file), 0u);
    }
  }
}

// A first start killed at each sync while it makes the stores (HKCU, then
// HKLM with its secrets file): the next start starts, its value and the
// killed start's, when it had committed it, are read; no file of the
// making is left; another user reading the machine store meanwhile finds
// it missing or whole, never damaged.
TEST_F(RegistryPaths, AFirstStartKilledAtAnySyncLeavesAStoreThatStarts) {
  for (const uid_t runner : Runners()) {
    const bool other = runner != geteuid();
    bool ended = false;
    for (int kill = 1; kill < 200 && !ended; ++kill) {
      SCOPED_TRACE("killed at sync " + std::to_string(kill) + ", as the user " + std::to_string(runner));
      const std::string store = dir_ + "/kill" + std::to_string(runner) + "-" + std::to_string(kill);
      ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
      GiveTo(store, runner);
      Env env{{"HOME", store}, {"HARBIX_REGISTRY_DIR", store}, {"HARBIX_TEST_KILL_AT_SYNC", std::to_string(kill)}};
      Result r = Run(start_, {"killed", "HKCU", "HKLM"}, env, other);
      if (r.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
      ended = r.status == 0;
      if (!ended) {
        ASSERT_EQ(r.status, 128 + SIGKILL) << r.out;
      }
      env.erase("HARBIX_TEST_KILL_AT_SYNC");
      if (!other && geteuid() == 0 && unreachable_.empty()) {
        r = Reg({"query", "HKLM\\Software\\First", "/v", "next"}, env, true);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\n");
      }
      r = Run(start_, {"next", "HKCU", "HKLM"}, env, other);
      EXPECT_EQ(r.status, 0) << r.out;
      for (const char* root : {"HKCU", "HKLM"}) {
        r = Reg({"query", std::string(root) + "\\Software\\First"}, env, other);
        EXPECT_EQ(r.status, 0) << root << ": " << r.err;
        EXPECT_NE(r.out.find("    next    REG_SZ    1\n"), std::string::npos) << r.out;
        if (ended) {
          EXPECT_NE(r.out.find("    killed    REG_SZ    1\n"), std::string::npos) << r.out;
        }
      }
      for (const auto& e : fs::directory_iterator(store))
        EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(ended) << "the first start never ended within 200 syncs";
  }
}

// Several first starts at once, each a process: every one succeeds, into one
// store per root that holds all their values.
TEST_F(RegistryPaths, FirstStartsAtOnceMakeOneStore) {
  constexpr int kStarts = 8;
  for (const uid_t runner : Runners()) {
    SCOPED_TRACE("as the user " + std::to_string(runner));
    const bool other = runner != geteuid();
    const std::string store = dir_ + "/together" + std::to_string(runner);
    ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
    GiveTo(store, runner);
    std::vector<pid_t> pids;
    for (int i = 0; i < kStarts; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        setenv("HOME", store.c_str(), 1);
        setenv("HARBIX_REGISTRY_DIR", store.c_str(), 1);
        unsetenv("HARBIX_TEST_KILL_AT_SYNC");
        if (other && !BecomeOtherUser()) _exit(122);
        const std::string name = "start" + std::to_string(i);
        execl(start_.c_str(), start_.c_str(), name.c_str(), "HKCU", "HKLM", static_cast<char*>(nullptr));
        _exit(127);
      }
      pids.push_back(pid);
    }
    for (const pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const Env env{{"HOME", store}, {"HARBIX_REGISTRY_DIR", store}};
    for (const char* root : {"HKCU", "HKLM"}) {
      const Result r = Reg({"query", std::string(root) + "\\Software\\First"}, env, other);
      EXPECT_EQ(r.status, 0) << r.err;
      for (int i = 0; i < kStarts; ++i)
        EXPECT_NE(r.out.find("    start" + std::to_string(i) + "    REG_SZ    1\n"), std::string::npos) << r.out;
    }
    for (const auto& e : fs::directory_iterator(store))
      EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
