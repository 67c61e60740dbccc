/*
 * Drives the imager's start-up from outside: option parsing, log file, private work folder and
 * extraction of the image packed into the program. Parsing and start-up leave their results in
 * process-wide globals (the copy cap, the -n flag, the export folder, three loggers), so the
 * fixture puts these back before and after a test, and table loops do so between cases. Start-up
 * derives its log folder from TEMP or XDG_CACHE_HOME, which therefore must be set before the call.
 * Tests close the log before they read it back, and the embedded tests first pack a small image
 * into a dummy program.
 */
#include "imager/imagerapp.h"
#include "testpaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "imager/embedded.h"
#include "imager/imagerlog.h"
#include "imager_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace imager_test;

// Keeps an environment variable's value and puts it back.
struct SavedVariable {
  // The value is copied because the pointer from getenv may go stale at the next setenv. The flag
  // tells an unset variable from one set to the empty string.
  explicit SavedVariable(const char* variable) : name(variable) {
    const char* value = getenv(name);
    if (value) saved = value;
    set = value != nullptr;
  }
  // A variable that was unset is removed again, since an empty value is not the same as none to
  // code that tests for null.
  ~SavedVariable() {
    if (set)
      setenv(name, saved.c_str(), 1);
    else
      unsetenv(name);
  }
  // The pointer is kept, not the text, so the name must outlive the object; the fixture passes
  // string literals.
  const char* name;
  std::string saved;
  bool set = false;
};

// TearDown runs before the members are destroyed, so the log is closed while the temporary folder
// still exists. Members go in reverse order: the folder first, then the two variables get their
// old values.
class ImagerApp : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override {
    ImagerCloseLogFile();
    Reset();
  }
  // The start-up reads them; each test leaves them as it found them.
  SavedVariable savedTemp{"TEMP"};
  SavedVariable savedCache{"XDG_CACHE_HOME"};
  // Static and free of test state, so that loops can call it between cases. It does not close an
  // open log file; whoever ran the start-up does that first.
  static void Reset() {
    MaxCopySize = kDefaultMaxCopySize;
    g_bNoIsoExtract = false;
    g_strExportDir.clear();
    for (ImagerLogger* l : {&g_LogDisk, &g_LogDrive, &g_LogMain}) {
      l->threshold = IMAGER_LOG_INFO;
      l->output = false;
      l->echo = false;
    }
  }
  TempFolder tmp;
};

// The whole message is compared, so a refused value must come back in it exactly as typed, even
// when it is empty.
std::string kBadSize(const std::string& value) {
  return "Invalid value '" + value + "' for '--maxcopysize': a byte count is expected (decimal digits, 0 for no limit)";
}

// The arguments here exclude the program name. Option names match in either case, and a word after
// an option that needs a value is that value even if it looks like an option: "-m -v" fails on
// "-v" and leaves the threshold at 50.
TEST_F(ImagerApp, CommandLineOptions) {
  // The expected globals are listed for failing rows too. A refused size leaves the default cap,
  // while options before the failing one stay applied: "-v --maxcopysize" fails with the threshold
  // already at 60. 18446744073709551615 is the largest 64-bit value; one more must be refused, as
  // wrapping to 0 would mean no limit.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    ULONGLONG maxCopySize;
    bool noIso;
    std::string exportDir;
    int64_t diskThreshold;
    std::string message;
  } cases[] = {
      {{}, true, kDefaultMaxCopySize, false, "", 50, ""},
      {{"-M", "0"}, true, 0, false, "", 50, ""},
      {{"-m", "18446744073709551615"}, true, 18446744073709551615ULL, false, "", 50, ""},
      // A value that is no byte count is refused, not taken as "no cap".
      {{"--MAXCOPYSIZE", "abc"}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("abc")},
      {{"-m", "-1"}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("-1")},
      {{"-m", "12k"}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("12k")},
      {{"-m", ""}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("")},
      {{"-m", "18446744073709551616"}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("18446744073709551616")},
      {{"-m", "-v"}, false, kDefaultMaxCopySize, false, "", 50, kBadSize("-v")},
      {{"-m", "4096", "stray"}, true, 4096, false, "", 50, ""},
      {{"-e", "/x/y", "-v"}, true, kDefaultMaxCopySize, false, "/x/y", 60, ""},
      {{"--exportdirectory", "-v"}, true, kDefaultMaxCopySize, false, "-v", 50, ""},
      {{"-N", "--Verbose"}, true, kDefaultMaxCopySize, true, "", 60, ""},
      {{"-e"}, false, kDefaultMaxCopySize, false, "", 50, "No any vlaue specified for '--exportdir'"},
      {{"-v", "--maxcopysize"},
       false,
       kDefaultMaxCopySize,
       false,
       "",
       60,
       "No any vlaue specified for '--maxcopysize'"},
  };
  for (const Case& c : cases) {
    // Without this a row would inherit the options of the row before, such as a cap of 0 or a
    // threshold of 60.
    Reset();
    std::string message;
    EXPECT_EQ(ParseImagerCommandLine(c.args, false, &message), c.ok) << c.args.size();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(MaxCopySize, c.maxCopySize);
    EXPECT_EQ(g_bNoIsoExtract, c.noIso);
    EXPECT_EQ(g_strExportDir, c.exportDir);
    EXPECT_EQ(g_LogDisk.threshold.load(), c.diskThreshold);
    EXPECT_EQ(g_LogMain.threshold.load(), c.diskThreshold);
    // Verbose raises the disk and main loggers to 60 but leaves the drive logger at 50, hence a
    // constant here rather than a column in the table.
    EXPECT_EQ(g_LogDrive.threshold.load(), 50);
  }
  Reset();
  std::string message;
  EXPECT_TRUE(ParseImagerCommandLine({"-n"}, true, &message));
  EXPECT_FALSE(g_bNoIsoExtract);  // the lite edition ignores it
}

TEST_F(ImagerApp, LogLineFormatAndLevels) {
  EXPECT_STREQ(ImagerLogLevelName(10), "CRITIC");
  EXPECT_STREQ(ImagerLogLevelName(40), "NOTICE");
  EXPECT_STREQ(ImagerLogLevelName(70), "TRACE");
  // Names belong to exact levels and are not rounded to a neighbour, so 55 gives the placeholder.
  EXPECT_STREQ(ImagerLogLevelName(55), "**LevelNotDefined**");

  std::string path = tmp / "x.log";
  ASSERT_TRUE(ImagerOpenLogFile(path, nullptr));
  // Reset turned output off, and this test opens the file without the start-up, so it switches the
  // logger on itself.
  g_LogDisk.output = true;
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "Source device size: %llu bytes", 42ULL);
  ImagerLog(&g_LogDisk, IMAGER_LOG_DEBUG, "not written at 50");
  // 9000 characters plus the line's prefix exceed what one log line may hold, which forces the cut
  // checked below.
  ImagerLog(&g_LogDisk, IMAGER_LOG_ERROR, "%s", std::string(9000, 'x').c_str());
  ImagerCloseLogFile();
  ImagerLog(&g_LogDisk, IMAGER_LOG_INFO, "after close: nowhere");
  std::string log = ReadFile(path);
  // The logger name is padded to eight characters and the level to six, so the columns line up;
  // the line ends with CR LF.
  std::regex first(
      R"(^\d{4}/\d\d/\d\d-\d\d:\d\d:\d\d -- DISK     \[[0-9a-f]{8}\]\[INFO  \] Source device size: 42 bytes\r\n)");
  EXPECT_TRUE(std::regex_search(log, first)) << log.substr(0, 120);
  EXPECT_EQ(log.find("not written"), std::string::npos);
  // Skips the first line and its two end characters. The debug line was filtered and the last one
  // came after the close, so what remains is the long line alone.
  size_t second = log.find("\r\n") + 2;
  std::string longLine = log.substr(second);
  EXPECT_EQ(longLine.size(), 8191u);  // cut, and still ends its line
  EXPECT_EQ(longLine.substr(longLine.size() - 2), "\r\n");
  EXPECT_NE(longLine.find("][ERROR ] xxx"), std::string::npos);
  EXPECT_EQ(log.find("nowhere"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The start-up takes the program's whole argument vector, as main gets it:
// the options right after the program name count.
TEST_F(ImagerApp, OptionsRightAfterTheProgramNameTakeEffect) {
  setenv("TEMP", tmp.path.c_str(), 1);
  const std::string dir = tmp / "export here";
  // Each row puts an option at index 1. Dropping one argument too many would turn "-m 1000" into a
  // stray "1000", which the parser accepts, so the return value would not show it; the cap of 1000
  // does.
  struct Case {
    std::vector<std::string> argv;
    bool ok;
    std::string exportDir;
    int64_t threshold;
    ULONGLONG maxCopySize;
    std::string message;
  } cases[] = {
      {{"PivodaImager", "-e", dir}, true, dir, 50, kDefaultMaxCopySize, ""},
      {{"PivodaImager", "-v", "-e", dir}, true, dir, 60, kDefaultMaxCopySize, ""},
      {{"PivodaImager", "-m", "1000"}, true, "", 50, 1000, ""},
      {{"PivodaImager", "-M", "0", "-v"}, true, "", 60, 0, ""},
      {{"PivodaImagerLite", "-v"}, true, "", 60, kDefaultMaxCopySize, ""},
      {{"PivodaImagerLite", "-m", "abc"}, false, "", 50, kDefaultMaxCopySize, kBadSize("abc")},
      {{"PivodaImager", "-m", "-1", "-v"}, false, "", 50, kDefaultMaxCopySize, kBadSize("-1")},
      {{"PivodaImager", "-e"}, false, "", 50, kDefaultMaxCopySize, "No any vlaue specified for '--exportdir'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[1]);
    Reset();
    std::string message;
    EXPECT_EQ(ImagerStartup(c.argv[0].c_str(), c.argv, &message), c.ok);
    ImagerCloseLogFile();
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(g_strExportDir, c.exportDir);
    EXPECT_EQ(g_LogMain.threshold.load(), c.threshold);
    EXPECT_EQ(g_LogDisk.threshold.load(), c.threshold);
    EXPECT_EQ(MaxCopySize, c.maxCopySize);
    const std::string log = ReadFile(tmp / ("Pivoda/" + c.argv[0] + ".log"));
    // Runs under one program name append to the same log, so the text is searched as a whole. The
    // refused rows have different messages, so a match comes from that row's own run.
    if (!c.ok) {
      EXPECT_NE(log.find("[ERROR ] " + c.message + "\r\n"), std::string::npos) << log;
    }
  }
}

// The work folder, and with it the log, is made by the first run.
TEST_F(ImagerApp, TheFirstRunMakesTheLogFolderAndWritesItsLog) {
  // This folder does not exist yet: the start-up has to make it as well as the work folder inside
  // it.
  setenv("TEMP", (tmp / "temp").c_str(), 1);
  std::string message;
  ASSERT_TRUE(ImagerStartup("PivodaImager", {"PivodaImager", "-v", "-m", "1000"}, &message));
  ImagerCloseLogFile();
  const std::string log = tmp / "temp/Pivoda/PivodaImager.log";
  struct stat st {};
  ASSERT_EQ(stat((tmp / "temp/Pivoda").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("-- MAIN     ["), std::string::npos);
  EXPECT_NE(text.find("[INFO  ] CommandLineArguments: PivodaImager -v -m 1000\r\n"), std::string::npos);
  EXPECT_NE(text.find("[INFO  ] " + std::string(83, '-') + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("[INFO  ]   PivodaImager - Version:0.1.0011 - Build:"), std::string::npos);
  // A debug line passes because -v raised the threshold to 60; at the default 50 it would be
  // filtered.
  EXPECT_NE(text.find("[DEBUG ] Started in trace mode\r\n"), std::string::npos);
  EXPECT_NE(text.find("Max copy size limited to: 1000\r\n"), std::string::npos);
  EXPECT_EQ(g_LogMain.FilePath(), log);
  // Reset had turned echo off for both, so the start-up switched it on for the disk logger and
  // left the main one quiet.
  EXPECT_TRUE(g_LogDisk.echo.load());
  EXPECT_FALSE(g_LogMain.echo.load());

  // The next run appends.
  Reset();
  ASSERT_TRUE(ImagerStartup("PivodaImager", {"PivodaImager"}, &message));
  ImagerCloseLogFile();
  text = ReadFile(log);
  EXPECT_NE(text.find("CommandLineArguments: PivodaImager\r\n"), std::string::npos);
  // The second run gave no -m, so this line can come from the first run alone and shows that its
  // text was kept.
  EXPECT_NE(text.find("Max copy size limited to: 1000\r\n"), std::string::npos);

  Reset();
  ASSERT_FALSE(ImagerStartup("PivodaImagerLite", {"PivodaImagerLite", "-e"}, &message));
  EXPECT_EQ(message, "No any vlaue specified for '--exportdir'");
  unsetenv("TEMP");
}

// Without TEMP the log goes to the private per-user temporary folder,
// made with its parents.
TEST_F(ImagerApp, WithoutTempTheLogGoesToThePrivateCacheFolder) {
  unsetenv("TEMP");
  setenv("XDG_CACHE_HOME", (tmp / "cache").c_str(), 1);
  std::string message;
  ASSERT_TRUE(ImagerStartup("PivodaImagerLite", {"PivodaImagerLite"}, &message));
  ImagerCloseLogFile();
  const std::string log = tmp / "cache/harbix/temp/Pivoda/PivodaImagerLite.log";
  EXPECT_NE(ReadFile(log).find("CommandLineArguments: PivodaImagerLite\r\n"), std::string::npos);
  // Each level made below the cache folder must be private, not just the last one. The cache
  // folder itself is not checked.
  for (const char* folder : {"cache/harbix", "cache/harbix/temp", "cache/harbix/temp/Pivoda"}) {
    struct stat st {};
    ASSERT_EQ(stat((tmp / folder).c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

// A link in place of the work folder is not followed: the program runs
// without a log, and nothing is written where the link points.
TEST_F(ImagerApp, ALinkInPlaceOfTheLogFolderIsRefused) {
  setenv("TEMP", (tmp / "temp").c_str(), 1);
  ASSERT_EQ(mkdir((tmp / "temp").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tmp / "elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink((tmp / "elsewhere").c_str(), (tmp / "temp/Pivoda").c_str()), 0);
  std::string message;
  EXPECT_TRUE(ImagerStartup("PivodaImager", {"PivodaImager", "-v"}, &message));
  ImagerCloseLogFile();
  unsetenv("TEMP");
  // The start-up still returns true without its log; that the logger has no output is how the
  // refusal shows.
  EXPECT_FALSE(g_LogMain.output.load());
  EXPECT_FALSE(std::filesystem::exists(tmp / "elsewhere/PivodaImager.log"));
  EXPECT_EQ(g_LogDisk.threshold.load(), 60);  // the options still count
}

TEST_F(ImagerApp, SharedOrForeignWorkFolderIsRefused) {
  std::string folder = tmp / "shared";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // mkdir applies the umask to its mode, so chmod is needed to get a folder that is really open to
  // everyone.
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // An open folder that belongs to the user is tightened to 0700 and accepted. The second argument
  // asks for missing folders to be made: with false "missing" fails below, with true "a/b/c" is
  // made with its parents.
  EXPECT_TRUE(EnsurePrivateFolder(folder, false, nullptr));
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(symlink(folder.c_str(), (tmp / "link").c_str()), 0);
  std::string error;
  // The link's target is private by now, so the refusal is due to the link itself.
  EXPECT_FALSE(EnsurePrivateFolder(tmp / "link", true, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos);
  EXPECT_FALSE(EnsurePrivateFolder(tmp / "missing", false, nullptr));
  EXPECT_TRUE(EnsurePrivateFolder(tmp / "a/b/c", true, nullptr));
}

// Packs an image and its ini text into a dummy program with the project's own script, so the tests
// read the same layout that the script writes. The script changes the program file in place.
class ImagerEmbedded : public ImagerApp {
 protected:
  void SetUp() override {
    ImagerApp::SetUp();
    image = ImageData(300000);
    WriteFile(tmp / "pivoda.img", image);
    WriteFile(tmp / "pivoda.ini", "[ISOImage]\nTITLE=Pivoda\nVERSION=6.1\nBUILDDATE=2021/02/01\n");
    WriteFile(tmp / "program", "program bytes");
    // The / operator binds tighter than +, so each path is joined before the quotes are put around
    // it. The quotes keep the shell from splitting the paths.
    ASSERT_EQ(RunShell(std::string(HARBIX_SOURCE_DIR) + "/scripts/pack-imager '" + tmp / "pivoda.img" + "' '" +
                       tmp / "pivoda.ini" + "' '" + tmp / "program" + "'"),
              0);
    setenv("TEMP", (tmp / "temp").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TEMP");
    ImagerApp::TearDown();
  }
  std::string image;
};

TEST_F(ImagerEmbedded, ImageIsWrittenOutCheckedAndDescribed) {
  EmbeddedImageInfo info;
  std::string error;
  ASSERT_TRUE(PrepareEmbeddedImage(tmp / "program", &info, &error)) << error;
  EXPECT_EQ(info.imagePath, tmp / "temp/Pivoda/pivoda.iso");
  EXPECT_EQ(ReadFile(info.imagePath), image);
  EXPECT_EQ(info.title, "Pivoda");
  EXPECT_EQ(info.version, "6.1");
  EXPECT_EQ(info.buildDate, "2021/02/01");
  // Extraction leaves no manifest beside the image in the work folder.
  EXPECT_FALSE(std::filesystem::exists(tmp / "temp/Pivoda/pivoda.mf"));
  struct stat st {};
  ASSERT_EQ(stat((tmp / "temp/Pivoda").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(info.imagePath.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Packing twice is refused.
  EXPECT_NE(RunShell(std::string(HARBIX_SOURCE_DIR) + "/scripts/pack-imager '" + tmp / "pivoda.img" + "' '" +
                     tmp / "pivoda.ini" + "' '" + tmp / "program" + "' 2>/dev/null"),
            0);
}

TEST_F(ImagerEmbedded, ALinkInPlaceOfTheImageIsReplacedNotFollowed) {
  ASSERT_TRUE(EnsurePrivateFolder(tmp / "temp/Pivoda", true, nullptr));
  WriteFile(tmp / "victim", "keep me");
  ASSERT_EQ(symlink((tmp / "victim").c_str(), (tmp / "temp/Pivoda/pivoda.iso").c_str()), 0);
  std::string error;
  ASSERT_TRUE(ExtractResourceFile(tmp / "program", "ISO image", tmp / "temp/Pivoda/pivoda.iso", kResourceImage, &error))
      << error;
  // Reading the image's path would succeed through a followed link as well, so the untouched
  // victim is what proves that the link was replaced.
  EXPECT_EQ(ReadFile(tmp / "victim"), "keep me");
  EXPECT_EQ(ReadFile(tmp / "temp/Pivoda/pivoda.iso"), image);
}

TEST_F(ImagerEmbedded, DamagedOrForeignImagesAreRefused) {
  // A program whose appended image no longer matches its recorded digest.
  std::string program = ReadFile(tmp / "program");
  // "program bytes" takes 13 bytes, so offset 20 lies in the appended data. Flipping one bit keeps
  // the size, leaving the digest to notice.
  program[20] ^= 1;
  WriteFile(tmp / "damaged", program);
  std::string error;
  EXPECT_FALSE(ExtractResourceFile(tmp / "damaged", "ISO image", tmp / "out.iso", kResourceImage, &error));
  // rfind from position 0 tests for a prefix; the rest of the message is not compared.
  EXPECT_EQ(error.rfind("MD5 sums differs '", 0), 0u) << error;
  EXPECT_FALSE(std::filesystem::exists(tmp / "out.iso"));

  EXPECT_FALSE(ExtractResourceFile(tmp / "pivoda.img", "ISO image", tmp / "out.iso", kResourceImage, &error));
  EXPECT_EQ(error, "Unable to load resource for 'ISO image' (The program carries no embedded files)");

  // -n: an image left in place is used only when it is the carried one.
  g_bNoIsoExtract = true;
  ASSERT_TRUE(EnsurePrivateFolder(tmp / "temp/Pivoda", true, nullptr));
  WriteFile(tmp / "temp/Pivoda/pivoda.iso", "someone else's image");
  EmbeddedImageInfo info;
  EXPECT_FALSE(PrepareEmbeddedImage(tmp / "program", &info, &error));
  // On refusal the path stays empty, so the caller gets no name of an image that failed the check.
  EXPECT_TRUE(info.imagePath.empty());
  WriteFile(tmp / "temp/Pivoda/pivoda.iso", image);
  EXPECT_TRUE(PrepareEmbeddedImage(tmp / "program", &info, &error)) << error;
  EXPECT_EQ(info.title, "Pivoda");
}

// Section and key match in either case, blanks around key and value are trimmed, and the same key
// in an earlier section is passed over: " title = Pivoda X " gives "Pivoda X". An empty value and
// a missing key both read as "".
TEST(ImagerIni, ReadsTheSectionsKeys) {
  std::string text = "[Other]\r\nTITLE=no\r\n[isoimage]\r\n ; comment\r\n title = Pivoda X \r\nVERSION=\r\n";
  EXPECT_EQ(ReadIniText(text, "ISOImage", "TITLE"), "Pivoda X");
  EXPECT_EQ(ReadIniText(text, "ISOImage", "VERSION"), "");
  EXPECT_EQ(ReadIniText(text, "ISOImage", "BUILDDATE"), "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
