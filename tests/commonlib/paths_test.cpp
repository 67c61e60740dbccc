/*
 * Checks the path helpers: pure text functions that build and split paths, and functions that
 * make, empty, remove, copy, stamp and test real files and folders. The text tests are tables of
 * input and expected output. The others work in a scratch folder, where At() gives a full path and
 * Write() and Read() handle content. Failures are checked as closely as successes: message text,
 * last error code, and whether a refused call left the disk as it was.
 */
#include "commonlib/base/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/winerror.h"
#include "platform/winfile.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class PathsFolder : public ScratchFolderTest {
 protected:
  PathsFolder() : ScratchFolderTest("paths") {}
};

// A separator is added unless the folder is empty or already ends in one, be it a slash or a
// backslash. An empty extension adds no dot. With an empty name the extension decides: null gives
// "dir", while an empty string gives "dir/".
TEST(Paths, MakePath) {
  struct {
    const char* folder;
    const char* name;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"C:", "a", "txt", "C:/a.txt"},  {"/", "a", nullptr, "/a"},
      {"C:\\", "a", nullptr, "C:\\a"}, {"/var/log", "a", "txt", "/var/log/a.txt"},
      {"dir/", "a", "", "dir/a"},      {"dir", "", nullptr, "dir"},
      {"dir", "", "", "dir/"},         {"", "a", "txt", "a.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MakePath(c.folder, c.name, c.extension), c.expected) << c.folder << " " << c.name;
}

// The parts are, in order, folder, full name, extension and name without extension. Backslashes in
// the folder come back as slashes, and the root keeps its separator ("/") where other folders lose
// it ("/d"). A leading dot is a special case: ".profile" has the extension "profile", but its bare
// name stays ".profile" instead of becoming empty.
TEST(Paths, GetPathPart) {
  struct {
    const char* path;
    const char* parts[4];
  } cases[] = {
      {"/x.txt", {"/", "x.txt", "txt", "x"}},
      {"C:\\x.txt", {"C:/", "x.txt", "txt", "x"}},
      {"x", {"", "x", "", "x"}},
      {"/home/u/.profile", {"/home/u", ".profile", "profile", ".profile"}},
      {"C:\\dir\\.profile", {"C:/dir", ".profile", "profile", ".profile"}},
      {"/d/archive.tar.gz", {"/d", "archive.tar.gz", "gz", "archive.tar"}},
      {"d\\sub/f", {"d/sub", "f", "", "f"}},
      {"/d/", {"/d", "", "", ""}},
  };
  for (const auto& c : cases)
    for (int part = 0; part < 4; ++part) EXPECT_EQ(GetPathPart(c.path, part), c.parts[part]) << c.path << " " << part;
  // Part numbers outside 0 to 3 give an empty string.
  EXPECT_EQ(GetPathPart("/d/f.txt", 4), "");
  EXPECT_EQ(GetPathPart("/d/f.txt", -1), "");
}

// The suffix goes in front of the last dot, or at the end when there is no extension. The folder
// passes through the same slash conversion as in GetPathPart.
TEST(Paths, InsertFileNameSuffix) {
  EXPECT_EQ(InsertFileNameSuffix("/d/f.txt", "old"), "/d/f.old.txt");
  EXPECT_EQ(InsertFileNameSuffix("C:\\d\\f.txt", "old"), "C:/d/f.old.txt");
  EXPECT_EQ(InsertFileNameSuffix("/d/f", "old"), "/d/f.old");
  EXPECT_EQ(InsertFileNameSuffix("f.log", "1"), "f.1.log");
}

TEST_F(PathsFolder, CreateDirectoryTree) {
  // A folder that exists already counts as success, so callers need not test for it first.
  EXPECT_TRUE(CreateDirectoryTree(root_));
  std::string error;
  EXPECT_TRUE(CreateDirectoryTree(At("a/b/"), &error)) << error;
  EXPECT_TRUE(DirectoryExists(At("a")));
  EXPECT_TRUE(DirectoryExists(At("a/b")));
  EXPECT_TRUE(CreateDirectoryTree(At("c\\d\\e"), &error)) << error;
  EXPECT_TRUE(DirectoryExists(At("c/d/e")));
  struct stat st;
  ASSERT_EQ(::stat(At("c/d").c_str(), &st), 0);
  // Checked on the middle folder "c/d", not the last one: parents made along the way are closed to
  // other users too. The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Workers that make folders with a common parent at the same moment all
// succeed, whichever of them makes the parent.
TEST_F(PathsFolder, CreateDirectoryTreeFromManyThreadsAtOnce) {
  for (int round = 0; round < 20; ++round) {
    // A new base for each round, so the shared parents are missing again and the threads really
    // compete to make them.
    const std::string base = At("r" + std::to_string(round) + "/work/terminals");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&, i] {
        // Each thread has its own index copy and error text. The base path and the counter are
        // shared by reference, which holds because the threads are joined before either goes out
        // of scope.
        std::string error;
        // Between a thread's check and its attempt to make a parent, another thread may have made
        // it. That "already exists" must count as success, or some of the eight would fail here.
        if (!CreateDirectoryTree(base + "/t" + std::to_string(i) + "/config", &error)) ++failures;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0) << round;
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(DirectoryExists(base + "/t" + std::to_string(i) + "/config"));
  }
}

TEST_F(PathsFolder, CreateDirectoryTreeNeverCreatesFirstComponent) {
  // The current folder belongs to the whole process. It is put back before the result is examined,
  // so a failed expectation does not leave later tests in the scratch folder.
  std::string previous = GetCurrentDir();
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  std::string error;
  BOOL created = CreateDirectoryTree("a/b", &error);
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_FALSE(created);
  // The message names the whole requested path, followed by the system text and the code in
  // decimal and hexadecimal.
  EXPECT_EQ(error, "unable to create directory 'a/b' (The system cannot find the path specified. (3/00000003h))");
  EXPECT_FALSE(DirectoryExists(At("a")));
}

TEST_F(PathsFolder, CreateDirectoryTreeBlockedByFile) {
  Write("f", "x");
  std::string error;
  EXPECT_FALSE(CreateDirectoryTree(At("f/g/h"), &error));
  // Here the message names the file that is in the way, not the full path that was asked for.
  EXPECT_EQ(error, "unable to create directory '" + At("f") +
                       "' (Cannot create a file when that file already exists. (183/000000B7h))");
}

TEST_F(PathsFolder, ExistsTests) {
  Write("f.txt", "12345");
  ASSERT_TRUE(CreateDirectoryTree(At("d")));
  EXPECT_TRUE(DirectoryExists(root_));
  EXPECT_TRUE(DirectoryExists(At("d")));
  EXPECT_TRUE(DirectoryExists(At("d/")));
  EXPECT_TRUE(DirectoryExists("/"));
  EXPECT_FALSE(DirectoryExists(At("f.txt")));
  EXPECT_FALSE(DirectoryExists(At("missing")));
  EXPECT_FALSE(DirectoryExists(""));
  EXPECT_FALSE(DirectoryExists("\\\\client"));
  EXPECT_TRUE(FileExists(At("f.txt")));
  EXPECT_FALSE(FileExists(At("d")));
  EXPECT_FALSE(FileExists(At("missing")));
  // Starts at -1 so that a call that never stored a size would show up. On failure the size
  // becomes 0 rather than keeping its old value.
  std::int64_t size = -1;
  EXPECT_TRUE(GetFileSizeByName(At("f.txt"), &size));
  EXPECT_EQ(size, 5);
  EXPECT_FALSE(GetFileSizeByName(At("missing"), &size));
  EXPECT_EQ(size, 0);
}

// Sizes from 2 GiB on come whole (sparse files: no space is used).
TEST_F(PathsFolder, FileSizeBeyondTwoGiB) {
  // The first size is 2147483647, the largest a signed 32-bit number holds, and the second is one
  // more. The third, 5368709127, does not fit in 32 bits at all: cut to them it would read as
  // 1073741831.
  const std::int64_t sizes[] = {(std::int64_t{1} << 31) - 1, std::int64_t{1} << 31, (std::int64_t{5} << 30) + 7};
  for (std::int64_t want : sizes) {
    Write("big", "");
    // Extending an empty file this way sets its length without writing data. The file is emptied
    // first in each turn.
    ASSERT_EQ(truncate(At("big").c_str(), static_cast<off_t>(want)), 0);
    std::int64_t size = -1;
    EXPECT_TRUE(GetFileSizeByName(At("big"), &size));
    EXPECT_EQ(size, want);
  }
}

TEST_F(PathsFolder, DeleteFolderFilesKeepsSubFolders) {
  Write("a.txt", "1");
  Write("b", "2");
  ASSERT_TRUE(CreateDirectoryTree(At("sub")));
  Write("sub/c", "3");
  std::string error;
  // Removes the files directly in the folder; "sub" and what is in it stay.
  EXPECT_TRUE(DeleteFolderFiles(root_, &error)) << error;
  EXPECT_FALSE(FileExists(At("a.txt")));
  EXPECT_FALSE(FileExists(At("b")));
  EXPECT_TRUE(FileExists(At("sub/c")));
  EXPECT_FALSE(DeleteFolderFiles(At("missing"), &error));
  EXPECT_EQ(error, "Unable to list directory '" + At("missing") +
                       "' (The system cannot find the path specified. (3/00000003h))");
}

TEST_F(PathsFolder, RemoveDirectoryTreeRemovesAllButNotThroughLinks) {
  ASSERT_TRUE(CreateDirectoryTree(At("t/x/y")));
  Write("t/f", "1");
  Write("t/x/y/g", "2");
  ASSERT_TRUE(CreateDirectoryTree(At("outside")));
  Write("outside/keep", "3");
  // A link inside the tree that points to a folder outside it. Removal has to delete the link
  // itself; if it went through the link, "outside/keep" would be lost.
  ASSERT_EQ(::symlink(At("outside").c_str(), At("t/x/link").c_str()), 0);
  std::string error;
  EXPECT_TRUE(RemoveDirectoryTree(At("t"), &error)) << error;
  EXPECT_FALSE(DirectoryExists(At("t")));
  EXPECT_TRUE(FileExists(At("outside/keep")));
  // A tree that is already gone is reported as a failure, unlike the creation of a folder that
  // already exists.
  EXPECT_FALSE(RemoveDirectoryTree(At("t"), &error));
  EXPECT_EQ(error,
            "Unable to list directory '" + At("t") + "' (The system cannot find the path specified. (3/00000003h))");
}

TEST_F(PathsFolder, CopyFileByChunks) {
  std::string content;
  for (int i = 0; i < 10000; ++i) content += static_cast<char>('a' + i % 26);
  Write("src", content);
  // The old destination is longer than the source, 20000 bytes against 10000, so the copy has to
  // cut off the tail as well as overwrite the start.
  Write("dst", std::string(20000, 'z'));
  EXPECT_TRUE(CopyFileByChunks(At("dst"), At("src")));
  EXPECT_EQ(Read(At("dst")), content);
  EXPECT_FALSE(CopyFileByChunks(At("dst2"), At("missing")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A missing source must not leave an empty destination behind.
  EXPECT_FALSE(FileExists(At("dst2")));
}

TEST_F(PathsFolder, CopyFileByChunksRefusedWhileDestinationIsHeld) {
  Write("src", "new");
  Write("dst", "old");
  WinFile held;
  // The holder lets others read but not write, so the copy cannot open its destination. The handle
  // stays open to the end of the test.
  ASSERT_TRUE(held.Open(At("dst"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_FALSE(CopyFileByChunks(At("dst"), At("src")));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The refusal has to come before the destination is emptied, or the old content would be lost
  // although the copy failed.
  EXPECT_EQ(Read(At("dst")), "old");
}

TEST_F(PathsFolder, TouchFileAndLastWriteTime) {
  Write("f", "x");
  SYSTEMTIME when;
  when.wYear = 2021;
  when.wMonth = 3;
  when.wDay = 4;
  when.wHour = 5;
  when.wMinute = 6;
  when.wSecond = 7;
  std::string error;
  // The given time is taken as UTC, as the file time below shows.
  ASSERT_TRUE(TouchFile(At("f"), &error, &when)) << error;
  struct stat st;
  ASSERT_EQ(::stat(At("f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1614834367);  // 2021-03-04 05:06:07 UTC
  SYSTEMTIME local;
  // This direction gives local time, so the expected values come from localtime_r and not from the
  // fields set above.
  ASSERT_TRUE(GetFileLastWriteTime(At("f"), &local));
  struct tm expected;
  time_t t = st.st_mtime;
  localtime_r(&t, &expected);
  EXPECT_EQ(local.wYear, expected.tm_year + 1900);
  EXPECT_EQ(local.wHour, expected.tm_hour);
  EXPECT_EQ(local.wMinute, 6);

  // Without a time the file gets the current one, which is later than the fixed date of 2021.
  ASSERT_TRUE(TouchFile(At("f"), &error)) << error;
  ASSERT_EQ(::stat(At("f").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 1614834367);

  EXPECT_FALSE(TouchFile(At("missing"), &error));
  EXPECT_EQ(error, "Open: The system cannot find the file specified. (2/00000002h)");
  EXPECT_FALSE(GetFileLastWriteTime(At("missing"), &local));
  // On failure the structure is cleared, so values from the earlier successful call do not survive
  // in it.
  EXPECT_EQ(local.wYear, 0);
}

TEST(Paths, ModuleAndProgram) {
  std::string path = GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], '/');
  EXPECT_EQ(GetModuleFolder(), GetPathPart(path, PATHPART_FOLDER));
  // The name comes without its folder and is tied to the test program's own name: renaming the
  // program breaks this check.
  EXPECT_EQ(GetExeFileName(), "commonlib_tests");
  EXPECT_TRUE(DirectoryExists(GetModuleFolder()));
  std::string date = GetModuleFileDate(nullptr, FALSE);
  // Ten characters are the date with a slash after the four-digit year; with the time, a separator
  // and eight more make 19.
  ASSERT_EQ(date.size(), 10u) << date;
  EXPECT_EQ(date[4], '/');
  EXPECT_EQ(GetModuleFileDate(nullptr, TRUE).size(), 19u);
  EXPECT_EQ(GetModuleFileDate(nullptr, TRUE).substr(0, 10), date);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(GetCurrentDir(), cwd);
}

TEST_F(PathsFolder, TempDirFromTempOrPrivateCache) {
  Env().SetEnv("TEMP", At("tmpdir"));
  EXPECT_EQ(GetTempDir(), At("tmpdir") + "/");
  // The name keeps the first three letters of the prefix, "log", followed by a number and ".tmp".
  EXPECT_EQ(GetTempFilePath("logfile"), At("tmpdir") + "/log1.tmp");
  Env().UnsetEnv("TEMP");
  Env().SetEnv("XDG_CACHE_HOME", At("cache"));
  // With TEMP unset, the temporary folder is a private one below the cache folder. It is made on
  // demand, as the mode check that follows finds it on disk.
  EXPECT_EQ(GetTempDir(), At("cache") + "/harbix/temp/");
  struct stat st;
  ASSERT_EQ(::lstat(At("cache/harbix/temp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in place of the private folder is refused.
  ASSERT_TRUE(RemoveDirectoryTree(At("cache/harbix/temp")));
  ASSERT_TRUE(CreateDirectoryTree(At("elsewhere")));
  // The real folder had to be removed first, because a link cannot be made where something already
  // exists. The refusal shows as an empty path.
  ASSERT_EQ(::symlink(At("elsewhere").c_str(), At("cache/harbix/temp").c_str()), 0);
  EXPECT_EQ(GetTempDir(), "");
  Env().UnsetEnv("XDG_CACHE_HOME");
}

TEST_F(PathsFolder, PrivateFolderMadeAndNarrowed) {
  // Missing, with missing folders above it: all made, the folder 0700.
  ASSERT_TRUE(EnsurePrivateFolder(At("a/b/private/"), nullptr));
  struct stat st;
  ASSERT_EQ(::lstat(At("a/b/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An existing folder open to others is narrowed.
  ASSERT_EQ(::chmod(At("a/b/private").c_str(), 0755), 0);
  // FALSE only forbids making the folder. The mode of one that exists is still narrowed from 0755
  // to 0700.
  EXPECT_EQ(CheckPrivateFolder(At("a/b/private"), FALSE).fault, PRIVATE_FOLDER_OK);
  ASSERT_EQ(::lstat(At("a/b/private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Without create, a missing folder stays missing.
  PrivateFolderState missing = CheckPrivateFolder(At("absent"), FALSE);
  EXPECT_EQ(missing.fault, PRIVATE_FOLDER_MISSING);
  // This field holds an errno value, not one of the Windows-style codes that GetLastError gives.
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_FALSE(DirectoryExists(At("absent")));
}

// Each row is a path that must be refused, with the fault that CheckPrivateFolder returns and the
// start of the message that EnsurePrivateFolder builds for the same path. "link/" is there because
// a trailing slash makes the system follow a link: the slash has to be dropped before the check,
// or the target would be examined instead.
TEST_F(PathsFolder, PrivateFolderRefusals) {
  ASSERT_TRUE(CreateDirectoryTree(At("target")));
  ASSERT_EQ(::chmod(At("target").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(At("target").c_str(), At("link").c_str()), 0);
  Write("file", "x");
  struct {
    const char* name;
    PrivateFolderFault fault;
    const char* text;
  } cases[] = {
      {"link", PRIVATE_FOLDER_LINK, "The key folder '%s' is a symbolic link: refused"},
      {"link/", PRIVATE_FOLDER_LINK, "The key folder '%s' is a symbolic link: refused"},
      {"file", PRIVATE_FOLDER_NOT_FOLDER, "The key folder '%s' is not a folder: refused"},
      {"file/sub", PRIVATE_FOLDER_CREATE_FAILED, "unable to create directory '%s' ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The messages show the path without its trailing slash, so the expected text is built the
    // same way.
    std::string folder = At(c.name);
    while (folder.back() == '/') folder.pop_back();
    EXPECT_EQ(CheckPrivateFolder(At(c.name), TRUE).fault, c.fault);
    std::string error;
    // Cleared beforehand, so that a nonzero code afterwards must come from the call under test.
    SetLastError(0);
    EXPECT_FALSE(EnsurePrivateFolder(At(c.name), &error, "key folder"));
    EXPECT_NE(GetLastError(), 0u);
    char expected[512];
    std::snprintf(expected, sizeof expected, c.text, folder.c_str());
    // Compares just the beginning, as the row for a failed creation stops at the bracket where the
    // system's reason follows.
    EXPECT_EQ(error.substr(0, std::strlen(expected)), expected);
  }
  // Nothing was changed through the link.
  struct stat st;
  ASSERT_EQ(::lstat(At("target").c_str(), &st), 0);
  // The target was open to others before and still is: neither call narrowed it through the link.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(PathsFolder, PrivateFolderOfAnotherUser) {
  // Root gives a folder away; any other user finds "/" is root's.
  std::string folder = "/";
  unsigned owner = 0;
  // Giving a folder to another user needs root rights, so this branch makes its own case. Without
  // them the root folder serves, whose owner is uid 0.
  if (::geteuid() == 0) {
    folder = At("theirs");
    ASSERT_TRUE(CreateDirectoryTree(folder));
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    owner = 65534;
  }
  PrivateFolderState state = CheckPrivateFolder(folder, FALSE);
  EXPECT_EQ(state.fault, PRIVATE_FOLDER_OTHER_OWNER);
  EXPECT_EQ(state.owner, owner);
  std::string error;
  EXPECT_FALSE(EnsurePrivateFolder(folder, &error));
  EXPECT_EQ(error, "The folder '" + folder + "' belongs to another user (uid " + std::to_string(owner) + "): refused");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // The mode is known only for the folder made above, not for "/". A folder of another user is
  // refused and not narrowed.
  if (owner != 0) {
    EXPECT_EQ(st.st_mode & 0777, 0777u);  // left as it was
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
