#include "platform/replacefile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

// The folders flushed through fsync while a test watches (this program's
// fsync stands in front of the system's and passes every call on).
std::atomic<bool> g_watchSyncs{false};
std::mutex g_syncedMutex;
std::vector<std::string> g_syncedFolders;

}  // namespace

extern "C" int fsync(int fd) {
  struct stat st {};
  if (g_watchSyncs.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    g_syncedFolders.emplace_back(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

class ReplaceFile : public ScratchFolderTest {
 protected:
  ReplaceFile() : ScratchFolderTest("replacefile") {}

  mode_t ModeOf(const std::string& path) const {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  // The names in the folder, to see that no temporary file stays behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

}  // namespace

TEST_F(ReplaceFile, PrivateWhateverTheUmask) {
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
    ScopedUmask umask(mask);
    const std::string path = At("secret");
    ASSERT_TRUE(ReplaceFileContent(path, "key", 3)) << mask;
    EXPECT_EQ(Read(path), "key");
    EXPECT_EQ(ModeOf(path), 0600u) << mask;
    ASSERT_EQ(::unlink(path.c_str()), 0);
  }
}

TEST_F(ReplaceFile, ReplacesOldContentAndMode) {
  Write("file", "old content, longer than the new");
  ASSERT_EQ(::chmod(At("file").c_str(), 0644), 0);
  ReplaceFileStep failed = ReplaceFileStep::kCreate;
  ASSERT_TRUE(ReplaceFileContent(At("file"), "new", 3, 0600, &failed));
  EXPECT_EQ(failed, ReplaceFileStep::kNone);
  EXPECT_EQ(Read(At("file")), "new");
  EXPECT_EQ(ModeOf(At("file")), 0600u);
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

TEST_F(ReplaceFile, GivenModeOrTheUmasks) {
  ScopedUmask umask(027);
  ASSERT_TRUE(ReplaceFileContent(At("shared"), "x", 1, 0644));
  EXPECT_EQ(ModeOf(At("shared")), 0644u);
  ASSERT_TRUE(ReplaceFileContent(At("plain"), "x", 1, kReplaceFileUmaskMode));
  EXPECT_EQ(ModeOf(At("plain")), 0640u);
}

TEST_F(ReplaceFile, EmptyContentMakesAnEmptyFile) {
  Write("file", "old");
  ASSERT_TRUE(ReplaceFileContent(At("file"), "", 0));
  EXPECT_EQ(Read(At("file")), "");
}

// A symbolic link at the path is replaced; the file it named is untouched.
TEST_F(ReplaceFile, ReplacesALinkNotItsTarget) {
  Write("target", "target content");
  ASSERT_EQ(::symlink(At("target").c_str(), At("link").c_str()), 0);
  ASSERT_TRUE(ReplaceFileContent(At("link"), "new", 3));
  EXPECT_FALSE(std::filesystem::is_symlink(At("link")));
  EXPECT_EQ(Read(At("link")), "new");
  EXPECT_EQ(Read(At("target")), "target content");
}

// The write stops at a file size limit: the old file keeps its content and
// no temporary file stays behind.
TEST_F(ReplaceFile, FailedWriteKeepsOldContent) {
  Write("file", "old");
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 100;
  const std::string big(4096, 'n');
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  ReplaceFileStep failed = ReplaceFileStep::kNone;
  const bool ok = ReplaceFileContent(At("file"), big.data(), big.size(), 0600, &failed);
  const int err = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(failed, ReplaceFileStep::kWrite);
  EXPECT_EQ(Read(At("file")), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

TEST_F(ReplaceFile, FailuresNameTheirStep) {
  struct Case {
    const char* what;
    std::string path;
    ReplaceFileStep step;
    int err;
  };
  ASSERT_EQ(::mkdir(At("folder").c_str(), 0700), 0);
  const Case cases[] = {
      {"missing folder", At("missing/file"), ReplaceFileStep::kCreate, ENOENT},
      {"empty path", "", ReplaceFileStep::kCreate, ENOENT},
      {"a folder stands at the path", At("folder"), ReplaceFileStep::kRename, EISDIR},
  };
  for (const Case& c : cases) {
    ReplaceFileStep failed = ReplaceFileStep::kNone;
    errno = 0;
    EXPECT_FALSE(ReplaceFileContent(c.path, "x", 1, 0600, &failed)) << c.what;
    EXPECT_EQ(errno, c.err) << c.what;
    EXPECT_EQ(failed, c.step) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(At("folder")));
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// A writer killed between its create and its rename leaves its temporary
// file; the next replace of the same file removes it, and only it: files of
// running writers, of other files and names that only look alike stay.
TEST_F(ReplaceFile, NextReplaceRemovesLeftoversOfGoneWriters) {
  Write("file", "old");
  // A writer killed half way: the file size limit ends it with SIGXFSZ in
  // the middle of its write.
  const pid_t killed = fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    signal(SIGXFSZ, SIG_DFL);
    rlimit limited{100, 100};
    setrlimit(RLIMIT_FSIZE, &limited);
    const std::string big(1 << 20, 'k');
    ReplaceFileContent(At("file"), big.data(), big.size());
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "file");
  EXPECT_EQ(names[1].rfind("file." + std::to_string(killed) + ".", 0), 0u) << names[1];
  EXPECT_EQ(Read(At("file")), "old");

  // A writer that still runs.
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    char c;
    close(hold[1]);
    while (read(hold[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(hold[0]);
  const std::string gone = std::to_string(killed);
  const std::string kept[] = {
      "file." + std::to_string(running) + ".3.tmp",   // its writer runs
      "file." + std::to_string(getpid()) + ".9.tmp",  // this process's own
      "other." + gone + ".1.tmp",                     // another file's
      "file.x." + gone + ".1.tmp",                    // of "file.x"
      "file." + gone + ".tmp",                        // no counter
      "file." + gone + ".1.tmp.bak",                  // no ".tmp" end
      "file.tmp",
  };
  for (const std::string& name : kept) Write(name, "keep");
  // A folder and a link named as a leftover are no file of a writer.
  const std::string folderLeftover = "file." + gone + ".1.tmp";
  const std::string linkLeftover = "file." + gone + ".2.tmp";
  ASSERT_EQ(::mkdir(At(folderLeftover).c_str(), 0700), 0);
  ASSERT_EQ(::symlink("file", At(linkLeftover).c_str()), 0);

  ASSERT_TRUE(ReplaceFileContent(At("file"), "new", 3));
  EXPECT_EQ(Read(At("file")), "new");
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert(expected.end(), {"file", folderLeftover, linkLeftover});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(), expected);

  close(hold[1]);
  ASSERT_EQ(waitpid(running, &status, 0), running);
}

// Once renamed, the folder is flushed: the new name survives a crash.
TEST_F(ReplaceFile, FlushesTheFolderAfterTheRename) {
  {
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    g_syncedFolders.clear();
  }
  g_watchSyncs = true;
  const bool ok = ReplaceFileContent(At("file"), "new", 3);
  g_watchSyncs = false;
  ASSERT_TRUE(ok);
  std::lock_guard<std::mutex> lock(g_syncedMutex);
  EXPECT_EQ(g_syncedFolders, std::vector<std::string>{std::filesystem::canonical(root_).string()});
}

}  // namespace HARBIX_TEST_FILE
