/*
 * Exercises the Windows-style file calls on real files: wildcard matching, listings, folder, move
 * and copy calls, share modes, open dispositions, appending and file times, then time conversions
 * and message texts. Tests on the fixture build their paths with At() inside a scratch folder and
 * prepare or inspect files with Write() and Read(), so a result is judged by what is on disk and
 * not just by the return value. Failures are told apart through GetLastError(), which has to be
 * read straight after the call under test, before another call can replace it.
 */
#include "platform/winfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/winerror.h"
#include "platform/wintime.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

class WinFileFolder : public ScratchFolderTest {
 protected:
  WinFileFolder() : ScratchFolderTest("winfile") {}
  // Collects the names in the order the search yields them. The error handed back is the one that
  // ended the search: that of First() when nothing was found, with an empty list, or that of the
  // last Next() after a full listing.
  std::vector<std::string> List(const std::string& pattern, DWORD* error = nullptr) const {
    std::vector<std::string> names;
    FileFind find;
    WIN32_FIND_DATA entry;
    if (!find.First(pattern, &entry)) {
      if (error) *error = GetLastError();
      return names;
    }
    // First() has already filled the entry, so it is stored before Next() overwrites it.
    do names.push_back(entry.cFileName);
    while (find.Next(&entry));
    if (error) *error = GetLastError();
    return names;
  }
};

using Names = std::vector<std::string>;

// The pattern must cover the whole name, and case is ignored. "*.*" also takes names without a
// dot, "*." takes just those, and in "x.*" the dot may be absent at the end of the name: "x"
// matches, "xy" does not.
TEST(WinFileMatch, WindowsWildcardRules) {
  struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "plain", true},
      {"*.*", ".hidden", true},
      {"*", "a.b", true},
      {"*.txt", "a.txt", true},
      {"*.txt", "a.TXT", true},
      {"*.txt", "a.txt.bak", false},
      {"*.log", "x.log.1", false},
      {"app*.log", "app-1.log", true},
      {"app*.log", "ap.log", false},
      {"?.c", "a.c", true},
      {"?.c", "ab.c", false},
      {"x.*", "x", true},
      {"x.*", "x.y", true},
      {"x.*", "xy", false},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"A*B", "axxb", true},
      {"a*b*c", "abxbc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST_F(WinFileFolder, ListingWithDotEntriesAndAttributes) {
  Write("b.txt", "12");
  Write("a.log", "1");
  Write("noext", "");
  ASSERT_TRUE(CreateDirectory(At("sub")));
  // Comparing vectors checks the order too: the dot entries come first, then the names sorted,
  // although b.txt was written before a.log.
  EXPECT_EQ(List(At("*.*")), (Names{".", "..", "a.log", "b.txt", "noext", "sub"}));
  EXPECT_EQ(List(At("*.txt")), (Names{"b.txt"}));
  // Folders are matched like files, and "." and ".." count as names without an extension.
  EXPECT_EQ(List(At("*.")), (Names{".", "..", "noext", "sub"}));
  DWORD error = 0;
  // Six is the two dot entries, three files and one folder.
  EXPECT_EQ(List(At("*.*"), &error).size(), 6u);
  EXPECT_EQ(error, ERROR_NO_MORE_FILES);

  FileFind find;
  WIN32_FIND_DATA entry;
  ASSERT_TRUE(find.First(At("*.*"), &entry));
  EXPECT_EQ(entry.cFileName, ".");
  EXPECT_TRUE(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // The flags prove that the loop met both entries; without them its checks could pass by never
  // running.
  bool sawFile = false, sawSub = false;
  while (find.Next(&entry)) {
    if (entry.cFileName == "b.txt") {
      sawFile = true;
      EXPECT_FALSE(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      EXPECT_EQ(entry.nFileSizeLow, 2u);
    }
    if (entry.cFileName == "sub") sawSub = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  }
  EXPECT_TRUE(sawFile);
  EXPECT_TRUE(sawSub);
}

TEST_F(WinFileFolder, ListingErrorsAndSingleEntry) {
  Write("f", "x");
  DWORD error = 0;
  // A missing last component gives ERROR_FILE_NOT_FOUND, with or without wildcards; a missing
  // folder on the way to it gives ERROR_PATH_NOT_FOUND. So "missing" alone is the first case and
  // "missing/f" the second.
  EXPECT_TRUE(List(At("*.none"), &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(List(At("missing/*.*"), &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(List(At("missing"), &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(List(At("missing/f"), &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  // Without wildcards the entry itself, even a folder.
  EXPECT_EQ(List(At("f")), (Names{"f"}));
  // The entry carries just the last component of the path, so the expected name is cut after the
  // final slash.
  EXPECT_EQ(List(root_), (Names{root_.substr(root_.rfind('/') + 1)}));
  // A root has no "." and "..".
  Names rootNames = List("/*");
  ASSERT_FALSE(rootNames.empty());
  // The other names depend on the machine. Looking at the first is enough, because "." would sort
  // to the front.
  EXPECT_NE(rootNames[0], ".");
}

TEST_F(WinFileFolder, FolderCalls) {
  EXPECT_TRUE(CreateDirectory(At("d")));
  struct stat st;
  ASSERT_EQ(::stat(At("d").c_str(), &st), 0);
  // A new folder is open to its owner alone, with no rights for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(CreateDirectory(At("d")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Parents are not created on the way: with "x" missing, "x/y" fails.
  EXPECT_FALSE(CreateDirectory(At("x/y")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  Write("d/f", "1");
  // The file inside is needed here: the same folder is removed without complaint further down,
  // once it is empty.
  EXPECT_FALSE(RemoveDirectory(At("d")));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectory(At("d/f")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  // A folder is refused with an error of its own, distinct from the one for a missing file, and
  // stays in place for the steps below.
  EXPECT_FALSE(DeleteFile(At("d")));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFile(At("d/f")));
  EXPECT_FALSE(DeleteFile(At("d/f")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(RemoveDirectory(At("d")));
  EXPECT_EQ(GetFileAttributes(At("d")), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinFileFolder, MoveNeverReplacesWithoutBeingAsked) {
  Write("a", "first");
  Write("b", "second");
  // A plain POSIX rename would silently replace "b", so both contents are read back to show that
  // the refusal came before any change.
  EXPECT_FALSE(MoveFile(At("a"), At("b")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Read(At("a")), "first");
  EXPECT_EQ(Read(At("b")), "second");
  ASSERT_TRUE(CreateDirectory(At("d")));
  // A folder as target counts as an existing name; the file is not moved into it.
  EXPECT_FALSE(MoveFile(At("a"), At("d")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(MoveFile(At("a"), At("c")));
  EXPECT_EQ(Read(At("c")), "first");
  // "a" became "c" two lines up, so now the source is missing; the next case has a source but no
  // target folder, and gets the path error.
  EXPECT_FALSE(MoveFile(At("a"), At("e")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFile(At("c"), At("missing/e")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(MoveFileEx(At("c"), At("b"), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read(At("b")), "first");
}

TEST_F(WinFileFolder, CopyFileRules) {
  Write("src", "content");
  ASSERT_EQ(::chmod(At("src").c_str(), 0640), 0);
  Write("dst", "old");
  // TRUE means fail if the target exists, and the old content must survive the refusal.
  EXPECT_FALSE(CopyFile(At("src"), At("dst"), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(Read(At("dst")), "old");
  EXPECT_TRUE(CopyFile(At("src"), At("dst"), FALSE));
  EXPECT_EQ(Read(At("dst")), "content");
  struct stat a, b;
  ASSERT_EQ(::stat(At("src").c_str(), &a), 0);
  ASSERT_EQ(::stat(At("dst").c_str(), &b), 0);
  // The copy takes over the source's permission bits even though "dst" existed before; the
  // modification time follows too, compared in whole seconds.
  EXPECT_EQ(b.st_mode & 0777, 0640u);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  EXPECT_FALSE(CopyFile(At("missing"), At("new"), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A failed copy must not leave an empty target behind.
  EXPECT_EQ(GetFileAttributes(At("new")), INVALID_FILE_ATTRIBUTES);
}

// Sharing is judged both ways: the first open's share mode must permit the second's access, and
// the second's share mode must permit the access the first already has. A writer sharing reads
// thus admits a reader that shares writes, but not one that shares reads alone.
TEST_F(WinFileFolder, ShareModesBetweenOpens) {
  Write("f", "data");
  struct Case {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool allowed;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},  // second refuses the writer
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ | GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      // Appending is writing: the share modes judge it as such.
      {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
       true},
      {FILE_APPEND_DATA, FILE_SHARE_READ, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, false},
  };
  for (const auto& c : cases) {
    // Both objects live for one round, so every case starts with the file free again.
    WinFile first, second;
    ASSERT_TRUE(first.Open(At("f"), c.firstAccess, c.firstShare, OPEN_EXISTING));
    BOOL ok = second.Open(At("f"), c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(ok, c.allowed) << c.firstAccess << "/" << c.firstShare << " " << c.secondAccess << "/" << c.secondShare;
    if (!ok) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
  }
  // Closing the first open frees the file.
  {
    WinFile holder;
    ASSERT_TRUE(holder.Open(At("f"), GENERIC_READ, 0, OPEN_EXISTING));
  }
  WinFile again;
  // With share mode 0 this open would clash with any holder still left, so its success shows that
  // the end of the block released the file.
  EXPECT_TRUE(again.Open(At("f"), GENERIC_WRITE, 0, OPEN_EXISTING));
}

// Either open alone is allowed, but each refuses other writers, so two successes would mean that
// checking and claiming the file are not one step. Many rounds give the threads a chance to meet
// in that gap.
TEST_F(WinFileFolder, ConflictingOpensFromTwoThreadsNeverBothSucceed) {
  Write("f", "data");
  for (int round = 0; round < 200; ++round) {
    WinFile a, b;
    BOOL okA = FALSE, okB = FALSE;
    std::thread t([&] { okA = a.Open(At("f"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING); });
    okB = b.Open(At("f"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    // Joining comes before okA is read, since the other thread writes it.
    t.join();
    ASSERT_FALSE(okA && okB) << round;
  }
}

// CREATE_ALWAYS empties the file, so the share check has to come before the truncation; otherwise
// a refused open would already have destroyed the content.
TEST_F(WinFileFolder, RefusedCreateAlwaysKeepsTheContent) {
  Write("f", "keep me");
  WinFile holder;
  ASSERT_TRUE(holder.Open(At("f"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  WinFile writer;
  EXPECT_FALSE(writer.Open(At("f"), GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(Read(At("f")), "keep me");
}

TEST_F(WinFileFolder, ShareModesBetweenProcesses) {
  Write("f", "data");
  WinFile holder;
  ASSERT_TRUE(holder.Open(At("f"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    holder.Close();  // the child's copy of the descriptor; the parent still holds the file
    WinFile writer, reader;
    // The child reports through its exit code, as gtest failures recorded there would not reach
    // the parent. Bit 1 is a writer let in, bit 2 a wrong error, bit 4 a reader refused; 0 means
    // all went as expected.
    int result = 0;
    if (writer.Open(At("f"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) result |= 1;
    // Has to run before the reader's open, which may change the last error.
    if (GetLastError() != ERROR_SHARING_VIOLATION) result |= 2;
    if (!reader.Open(At("f"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)) result |= 4;
    ::_exit(result);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(WinFileFolder, OpenDispositions) {
  WinFile f;
  EXPECT_FALSE(f.Open(At("f"), GENERIC_READ, 0, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(f.Open(At("x/f"), GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(f.Open(At("f"), GENERIC_WRITE, 0, CREATE_NEW));
  // A successful open resets the last error left by the failures above, because callers use it
  // after a success to learn whether the file existed.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(f.Write("hello", 5));
  f.Close();
  EXPECT_FALSE(f.Open(At("f"), GENERIC_WRITE, 0, CREATE_NEW));
  // CREATE_NEW fails with ERROR_FILE_EXISTS, while OPEN_ALWAYS and CREATE_ALWAYS succeed on an
  // existing file and report ERROR_ALREADY_EXISTS as a note.
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  ASSERT_TRUE(f.Open(At("f"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ULONGLONG size = 0;
  EXPECT_TRUE(f.GetSize(&size));
  EXPECT_EQ(size, 5u);
  ASSERT_TRUE(f.Seek(0, FILE_END));
  EXPECT_TRUE(f.Write("!", 1));
  // The position stands after the sixth byte here; without going back the read would find nothing.
  ASSERT_TRUE(f.Seek(0, FILE_BEGIN));
  char buffer[16];
  DWORD got = 0;
  ASSERT_TRUE(f.Read(buffer, sizeof buffer, &got));
  EXPECT_EQ(std::string(buffer, got), "hello!");
  f.Close();
  ASSERT_TRUE(f.Open(At("f"), GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(f.GetSize(&size));
  // CREATE_ALWAYS dropped the six bytes of "hello!" though it opened the same file.
  EXPECT_EQ(size, 0u);
  f.Close();
  ASSERT_TRUE(CreateDirectory(At("d")));
  EXPECT_FALSE(f.Open(At("d"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Two opens appending to one file: each write lands at the file's end,
// wherever the other open's writes or a seek left the position.
TEST_F(WinFileFolder, AppendingOpensNeverWriteOverEachOther) {
  Write("f", "start\n");
  WinFile a, b;
  ASSERT_TRUE(a.Open(At("f"), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
  ASSERT_TRUE(b.Open(At("f"), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS));
  EXPECT_TRUE(a.Write("a1\n", 3));
  EXPECT_TRUE(b.Write("b1\n", 3));
  // The file is 12 bytes long at this point. Without append semantics "a2" would land at 0, over
  // "start"; it must land at 12.
  ASSERT_TRUE(a.Seek(0, FILE_BEGIN));
  EXPECT_TRUE(a.Write("a2\n", 3));
  EXPECT_TRUE(b.Write("b2\n", 3));
  EXPECT_EQ(Read(At("f")), "start\na1\nb1\na2\nb2\n");
}

TEST_F(WinFileFolder, FileTimes) {
  Write("f", "x");
  WinFile f;
  ASSERT_TRUE(f.Open(At("f"), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING));
  SYSTEMTIME st;
  // A leap day two seconds before midnight, with a fraction, makes a slip in the calendar or in
  // rounding visible. The day of the week is left unset: it is worked out on the way back.
  st.wYear = 2020;
  st.wMonth = 2;
  st.wDay = 29;
  st.wHour = 23;
  st.wMinute = 59;
  st.wSecond = 58;
  st.wMilliseconds = 250;
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &written));
  // Null leaves out the creation and access times; just the write time is set.
  ASSERT_TRUE(f.SetTimes(nullptr, nullptr, &written));
  FILETIME back;
  ASSERT_TRUE(f.GetTimes(nullptr, nullptr, &back));
  EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(written));
  SYSTEMTIME round;
  ASSERT_TRUE(FileTimeToSystemTime(&back, &round));
  EXPECT_EQ(round.wYear, 2020);
  EXPECT_EQ(round.wMonth, 2);
  EXPECT_EQ(round.wDay, 29);
  EXPECT_EQ(round.wDayOfWeek, 6);  // a Saturday
  EXPECT_EQ(round.wSecond, 58);
  EXPECT_EQ(round.wMilliseconds, 250);
  struct stat sb;
  ASSERT_EQ(::stat(At("f").c_str(), &sb), 0);
  // Seconds from 1970 to 2020-02-29 23:59:58 UTC, read with stat() so that the stored time is
  // checked apart from GetTimes().
  EXPECT_EQ(sb.st_mtim.tv_sec, 1583020798);
}

TEST(WinTime, Conversions) {
  SYSTEMTIME epoch;
  epoch.wYear = 1601;
  epoch.wMonth = 1;
  epoch.wDay = 1;
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&epoch, &ft));
  // A FILETIME counts steps of 100 ns from the start of 1601, so that date gives 0. It also needs
  // the time fields not set here to start at zero.
  EXPECT_EQ(FileTimeToUInt64(ft), 0u);
  SYSTEMTIME unixEpoch;
  unixEpoch.wYear = 1970;
  unixEpoch.wMonth = 1;
  unixEpoch.wDay = 1;
  ASSERT_TRUE(SystemTimeToFileTime(&unixEpoch, &ft));
  // 1601 to 1970 is 134774 days, or 11644473600 seconds, times 10000000 steps a second.
  EXPECT_EQ(FileTimeToUInt64(ft), 116444736000000000ULL);
  SYSTEMTIME bad = unixEpoch;
  bad.wDay = 32;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  bad = unixEpoch;
  // 2023 is no leap year, so 29 February is refused, while the same day of 2020 is accepted in the
  // test above.
  bad.wYear = 2023;
  bad.wMonth = 2;
  bad.wDay = 29;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));

  // Local and UTC agree with the C library.
  FILETIME now, local;
  GetSystemTimeAsFileTime(&now);
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &local));
  FILETIME back;
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(FileTimeToUInt64(back), FileTimeToUInt64(now));
  // Derived from the same instant as the FILETIME, so the clock moving on cannot make the two
  // sides differ.
  time_t t = TimespecFromFileTime(now).tv_sec;
  struct tm tmLocal;
  localtime_r(&t, &tmLocal);
  SYSTEMTIME sLocal;
  ASSERT_TRUE(FileTimeToSystemTime(&local, &sLocal));
  EXPECT_EQ(sLocal.wHour, tmLocal.tm_hour);
  EXPECT_EQ(sLocal.wDayOfWeek, tmLocal.tm_wday);
}

TEST(WinMessages, TextsOfTheNumbersInUse) {
  EXPECT_STREQ(GetSystemMessageText(0), "The operation completed successfully.");
  EXPECT_STREQ(GetSystemMessageText(259), "No more data is available.");
  EXPECT_STREQ(GetSystemMessageText(11001), "No such host is known.");
  // This number belongs to WinInet's range, which the system table does not answer for; unknown
  // numbers give null, not a placeholder text.
  EXPECT_EQ(GetSystemMessageText(12007), nullptr);
  EXPECT_EQ(GetSystemMessageText(0xFFFFFFFF), nullptr);
  const DWORD inUse[] = {ERROR_FILE_NOT_FOUND,
                         ERROR_PATH_NOT_FOUND,
                         ERROR_ACCESS_DENIED,
                         ERROR_INVALID_HANDLE,
                         ERROR_NOT_ENOUGH_MEMORY,
                         ERROR_NO_MORE_FILES,
                         ERROR_SHARING_VIOLATION,
                         ERROR_FILE_EXISTS,
                         ERROR_INVALID_PARAMETER,
                         ERROR_DISK_FULL,
                         ERROR_DIR_NOT_EMPTY,
                         ERROR_ALREADY_EXISTS,
                         ERROR_MORE_DATA,
                         ERROR_NO_MORE_ITEMS,
                         ERROR_DIRECTORY,
                         ERROR_NOT_SAME_DEVICE,
                         ERROR_KEY_HAS_CHILDREN,
                         ERROR_CANCELLED,
                         ERROR_TIMEOUT};
  for (DWORD code : inUse) EXPECT_NE(GetSystemMessageText(code), nullptr) << code;
  for (DWORD code = WSAEINTR; code <= WSANO_DATA; ++code) {
    // The Winsock range has gaps: 10005, for one, is no known code. Numbers in the gaps are passed
    // over, with no claim about their text.
    bool known = code == WSAEINTR || code == WSAEBADF || code == WSAEACCES || code == WSAEFAULT || code == WSAEINVAL ||
                 code == WSAEMFILE || (code >= WSAEWOULDBLOCK && code <= WSAEPROCLIM) ||
                 (code >= WSASYSNOTREADY && code <= WSANOTINITIALISED) || code == WSAEDISCON ||
                 code == WSATYPE_NOT_FOUND || code >= WSAHOST_NOT_FOUND;
    if (known) {
      EXPECT_NE(GetSystemMessageText(code), nullptr) << code;
    }
  }
}

TEST(WinMessages, WinInetTextsOnlyWhileRegistered) {
  // Registration is state of the whole process, so the test first clears what may be left from
  // before, and undoes its own at the end.
  UnregisterWinInetMessages();
  EXPECT_EQ(GetWinInetMessageText(12002), nullptr);
  RegisterWinInetMessages();
  EXPECT_TRUE(WinInetMessagesRegistered());
  EXPECT_STREQ(GetWinInetMessageText(12002), "The operation timed out");
  EXPECT_STREQ(GetWinInetMessageText(12175), "Content decoding has failed");
  // Being registered does not give every number a text: one without an entry, or a plain system
  // code such as 2, still yields null.
  EXPECT_EQ(GetWinInetMessageText(12035), nullptr);
  EXPECT_EQ(GetWinInetMessageText(2), nullptr);
  UnregisterWinInetMessages();
  EXPECT_FALSE(WinInetMessagesRegistered());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
