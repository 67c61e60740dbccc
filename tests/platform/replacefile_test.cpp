#include "platform/replacefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "scratchfolder.h"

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
