// The stores on the paths users have (symbolic links on the way to them),
// and the making of a new store: real harbix-reg and first-start processes,
// as their owner root and as the user 65534.
#include <fcntl.h>
#include <grp.h>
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

// A group of several users, root and 65534 not among them: Debian's
// "nogroup", the own group of the users nobody, sync, _apt and sshd.
constexpr gid_t kSharedGroupId = 65534;

// A group that no user but `runner` is in (root's own group for root, and
// for 65534 a group without members: Debian's "staff").
gid_t OwnGroupOf(uid_t runner) { return runner == 0 ? 0 : 50; }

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
  // A fresh folder `store` of `runner`'s, where `*env` puts every root, and
  // the first start that makes the stores there with the value "v".
  Result FirstStart(const std::string& store, uid_t runner, Env* env) {
    if (mkdir(store.c_str(), 0755) != 0) return Result{};
    GiveTo(store, runner);
    *env = Env{{"HOME", store}, {"HARBIX_REGISTRY_DIR", store}};
    return Run(start_, {"v", "HKCU", "HKLM"}, *env, runner != geteuid());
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
      {"a link in a folder a group of other users may write",
       [](const Layout& l) {
         l.Dir("real");
         l.Dir("shared");
         l.Link("../real", "shared/store");
       },
       [](const Layout& l) {
         lchown((l.base + "/shared").c_str(), static_cast<uid_t>(-1), kSharedGroupId);
         chmod((l.base + "/shared").c_str(), 0775);
       },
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
       "/real/HKEY_CURRENT_USER.db"},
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

// What lies on a path: each file and folder below `base`, with its kind,
// owner, group, mode, size, time of change and, for a file, its bytes.
std::map<std::string, std::string> Snapshot(const std::string& base) {
  std::map<std::string, std::string> shot;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(base, ec)) {
    struct stat st;
    if (lstat(e.path().c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) +
                       " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) what += " " + ReadAll(e.path().string());
    shot[e.path().string()] = what;
  }
  return shot;
}

// One rule for every store, reached through a link or not: every folder
// from the root to the store's (root's folders with the sticky bit aside)
// and the store file with its -wal and -shm belong to the user or root,
// and no other user may write them, else the store is refused with 5
// naming the folder or file, and nothing is made or changed. A group that
// no user but the owner is in counts as the owner's (one group per user,
// umask 002). As root and as the user 65534, each root, the real program.
TEST_F(RegistryPaths, OneRuleForWhoMayPlaceAStoreLinkedOrNot) {
  struct group* shared = getgrgid(kSharedGroupId);
  struct group* own = getgrgid(OwnGroupOf(kOtherUserId));
  if (shared == nullptr || own == nullptr || own->gr_mem[0] != nullptr)
    GTEST_SKIP() << "the groups 65534 and 50 are not Debian's";
  struct Layout {
    std::string base;
    uid_t runner, other;
    std::string db;  // the store file's name
    std::string At(const std::string& path) const { return base + "/" + path; }
    void Dir(const std::string& path, mode_t mode = 0755) const {
      fs::create_directories(At(path));
      chmod(At(path).c_str(), mode);
    }
    void Own(const std::string& path, uid_t uid, gid_t gid, mode_t mode) const {
      lchown(At(path).c_str(), uid, gid);
      if (!fs::is_symlink(At(path))) chmod(At(path).c_str(), mode);
    }
  };
  const auto keep = static_cast<gid_t>(-1);
  struct Case {
    const char* what;
    std::function<void(const Layout&)> make;    // the runner's folders and links
    bool store;                                 // a store written by the runner first
    std::function<void(const Layout&)> others;  // then what is not the runner's alone
    const char* dir;                            // HARBIX_REGISTRY_DIR, below the case's folder
    const char* refused;                        // the path named ({db}: the store file), null: used
  };
  const auto dir = [](const char* path) { return [path](const Layout& l) { l.Dir(path); }; };
  const Case cases[] = {
      // Point: folders of a store reached through no link.
      {"a plain store folder others may write", dir("store"), false,
       [&](const Layout& l) { l.Own("store", keep, keep, 0777); }, "store", "store"},
      {"a plain store folder another user owns", dir("store"), false,
       [&](const Layout& l) { l.Own("store", l.other, keep, 0755); }, "store", "store"},
      {"a plain parent another user owns, the store folder missing", dir("up"), false,
       [&](const Layout& l) { l.Own("up", l.other, keep, 0755); }, "up/store", "up"},
      {"a plain parent others may write", dir("up/store"), false,
       [&](const Layout& l) { l.Own("up", keep, keep, 0757); }, "up/store", "up"},
      {"a plain parent a group of other users may write", dir("up/store"), false,
       [&](const Layout& l) { l.Own("up", keep, kSharedGroupId, 0775); }, "up/store", "up"},
      {"a plain store folder of the user's own group, 0775", dir("store"), false,
       [&](const Layout& l) { l.Own("store", keep, OwnGroupOf(l.runner), 0775); }, "store", nullptr},
      {"a linked store folder of the user's own group, 0775",
       [](const Layout& l) {
         l.Dir("real");
         symlink("real", l.At("store").c_str());
       },
       false, [&](const Layout& l) { l.Own("real", keep, OwnGroupOf(l.runner), 0775); }, "store", nullptr},
      {"a linked store folder of a group of other users, 0775",
       [](const Layout& l) {
         l.Dir("real");
         symlink("real", l.At("store").c_str());
       },
       false, [&](const Layout& l) { l.Own("real", keep, kSharedGroupId, 0775); }, "store", "real"},
      // The store file and its journal files.
      {"a store file another user left in a sticky folder of root's", dir("sticky"), false,
       [&](const Layout& l) {
         l.Own("sticky", 0, keep, 01777);
         std::ofstream(l.At("sticky/" + l.db)) << "";
         l.Own("sticky/" + l.db, l.other, keep, 0666);
       },
       "sticky", "sticky/{db}"},
      {"a store file others may write", dir("store"), true,
       [&](const Layout& l) { l.Own("store/" + l.db, keep, keep, 0666); }, "store", "store/{db}"},
      {"a store file another user owns", dir("store"), true,
       [&](const Layout& l) { l.Own("store/" + l.db, l.other, keep, 0644); }, "store", "store/{db}"},
      {"a store file a group of other users may write", dir("store"), true,
       [&](const Layout& l) { l.Own("store/" + l.db, keep, kSharedGroupId, 0660); }, "store", "store/{db}"},
      {"a store file and its journal files of the user's own group, 0660", dir("store"), true,
       [&](const Layout& l) {
         for (const char* end : {"", "-wal", "-shm"}) l.Own("store/" + l.db + end, keep, OwnGroupOf(l.runner), 0660);
       },
       "store", nullptr},
      {"a -wal another user owns", dir("store"), true,
       [&](const Layout& l) { l.Own("store/" + l.db + "-wal", l.other, keep, 0644); }, "store", "store/{db}-wal"},
      {"a -shm others may write", dir("store"), true,
       [&](const Layout& l) { l.Own("store/" + l.db + "-shm", keep, keep, 0666); }, "store", "store/{db}-shm"},
      {"a -wal planted as a link", dir("store"), true,
       [&](const Layout& l) {
         fs::remove(l.At("store/" + l.db + "-wal"));
         symlink("elsewhere", l.At("store/" + l.db + "-wal").c_str());
       },
       "store", "store/{db}-wal"},
      {"a -shm planted as a link", dir("store"), true,
       [&](const Layout& l) {
         fs::remove(l.At("store/" + l.db + "-shm"));
         symlink(l.At("store/" + l.db).c_str(), l.At("store/" + l.db + "-shm").c_str());
       },
       "store", "store/{db}-shm"},
      {"a -wal that is a second name of another file", dir("store"), true,
       [&](const Layout& l) {
         fs::remove(l.At("store/" + l.db + "-wal"));
         std::ofstream(l.At("store/notes")) << "kept as it is";
         l.Own("store/notes", keep, keep, 0600);
         link(l.At("store/notes").c_str(), l.At("store/" + l.db + "-wal").c_str());
       },
       "store", "store/{db}-wal"},
      {"a -wal another user left before the first start", dir("sticky"), false,
       [&](const Layout& l) {
         l.Own("sticky", 0, keep, 01777);
         std::ofstream(l.At("sticky/" + l.db + "-wal")) << "";
         l.Own("sticky/" + l.db + "-wal", l.other, keep, 0644);
       },
       "sticky", "sticky/{db}-wal"},
  };
  int n = 0;
  for (const uid_t runner : Runners()) {
    for (const Case& c : cases) {
      for (const char* root : {"HKCU", "HKLM"}) {
        SCOPED_TRACE(std::string(c.what) + ", " + root + ", as the user " + std::to_string(runner));
        const std::string db = std::string(root) == "HKLM" ? "HKEY_LOCAL_MACHINE.db" : "HKEY_CURRENT_USER.db";
        Layout l{dir_ + "/rule" + std::to_string(++n), runner, AnotherUser(runner), db};
        l.Dir("home");
        c.make(l);
        GiveTo(l.base, runner);
        const Env env{{"HOME", l.At("home")}, {"HARBIX_REGISTRY_DIR", l.At(c.dir)}};
        const bool other = runner != geteuid();
        const std::string key = std::string(root) + "\\Software\\Placed";
        if (c.store) {
          const Result made = Reg({"add", key, "/v", "first", "/d", "1", "/f"}, env, other);
          if (made.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
          ASSERT_EQ(made.status, 0) << made.err;
        }
        c.others(l);
        const auto before = Snapshot(l.base);
        const Result r = Reg({"add", key, "/v", "n", "/d", "1", "/f"}, env, other);
        if (r.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
        const Result q = Reg({"query", key, "/v", "n"}, env, other);
        if (c.refused == nullptr) {
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_EQ(q.status, 0) << q.err;
          EXPECT_NE(q.out.find("n    REG_SZ    1"), std::string::npos) << q.out;
          continue;
        }
        std::string path = c.refused;
        if (path.find("{db}") != std::string::npos) path.replace(path.find("{db}"), 4, db);
        EXPECT_EQ(r.status, 1);
        // A user's own store folder must be theirs: root's is refused to
        // another user before anything in it is looked at.
        const bool notTheirs = std::string(c.dir) == "sticky" && runner != 0 && std::string(root) == "HKCU";
        EXPECT_EQ(r.err, notTheirs ? "ERROR: Access is denied.\n" : Refused(l.At(path)));
        EXPECT_EQ(q.status, 1);
        EXPECT_EQ(q.err, r.err);
        EXPECT_EQ(Snapshot(l.base), before);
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
      Env env;
      Result r = FirstStart(store, runner, &env);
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

// A first start killed between the link of the new store to its name and
// the removal of the name it was made under leaves that name, a second link
// of the live store: the next opening by a user who may write the folder
// removes it, whatever its link count, and the store stays whole. Each store
// file of a root, its owner root or the user 65534.
TEST_F(RegistryPaths, AMakingNameLeftBesideALiveStoreIsRemoved) {
  const char* const files[] = {"HKEY_CURRENT_USER.db", "HKEY_LOCAL_MACHINE.db", "HKEY_LOCAL_MACHINE.secrets.db"};
  int n = 0;
  for (const uid_t runner : Runners()) {
    const bool other = runner != geteuid();
    const std::string store = dir_ + "/left" + std::to_string(++n);
    Env env;
    Result r = FirstStart(store, runner, &env);
    if (r.status == 122) GTEST_SKIP() << "cannot switch to the user 65534 here";
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* file : files) {
      SCOPED_TRACE(std::string(file) + ", owned by the user " + std::to_string(runner));
      const std::string live = store + "/" + file;
      const std::string left = live + ".new-Ab12Cd";
      const std::string alone = live + ".new-Zy98Xw";  // killed before its link
      ASSERT_EQ(link(live.c_str(), left.c_str()), 0);
      std::ofstream(alone) << "made";
      lchown(alone.c_str(), runner, static_cast<gid_t>(-1));
      const std::string root = file[5] == 'C' ? "HKCU" : "HKLM";
      r = Reg({"query", root + "\\Software\\First"}, env, other);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(r.out.find("    v    REG_SZ    1\n"), std::string::npos) << r.out;
      struct stat st;
      EXPECT_NE(lstat(left.c_str(), &st), 0) << left;
      EXPECT_NE(lstat(alone.c_str(), &st), 0) << alone;
      ASSERT_EQ(lstat(live.c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 1u);
    }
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
