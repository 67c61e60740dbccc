// The file appenders on real files in a per-test folder, driven by a clock
// the test sets.
#include "logging/fileappender.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "logging/logclock.h"
#include "logging/logfactory.h"
#include "logging/loghelpers.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace fs = std::filesystem;

namespace {

class SettableClock : public ILogClock {
 public:
  SettableClock() { SetLogClock(this); }
  ~SettableClock() override { SetLogClock(nullptr); }
  void Set(int y, int mo, int d, int h, int mi, int s) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_time = SYSTEMTIME{};
    m_time.wYear = static_cast<WORD>(y);
    m_time.wMonth = static_cast<WORD>(mo);
    m_time.wDay = static_cast<WORD>(d);
    m_time.wHour = static_cast<WORD>(h);
    m_time.wMinute = static_cast<WORD>(mi);
    m_time.wSecond = static_cast<WORD>(s);
  }
  SYSTEMTIME LocalTime() override {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_time;
  }
  DWORD TickCount() override { return 0; }

 private:
  std::mutex m_lock;
  SYSTEMTIME m_time;
};

// Header and footer lines, and the message.
class FramedLayout : public CLayoutSkeleton {
 public:
  BOOL GetHeader(std::string& out, const char* cls, const char* name) override {
    out = std::string("HEADER ") + cls + ":" + name + "\n";
    return TRUE;
  }
  BOOL GetFooter(std::string& out, const char*, const char*) override {
    out = "FOOTER\n";
    return TRUE;
  }
  BOOL Format(CLoggingEvent* event, std::string& out) override {
    out = event->message + "\n";
    return TRUE;
  }
};

// A pattern layout that counts the events it formats.
class CountingPatternLayout : public CPatternLayout {
 public:
  explicit CountingPatternLayout(const char* pattern) : CPatternLayout(pattern) {}
  BOOL Format(CLoggingEvent* event, std::string& out) override {
    ++formatted;
    return CPatternLayout::Format(event, out);
  }
  std::atomic<int> formatted{0};
};

// Exposes the appender's lock.
class LockableDailyAppender : public CDailyFileAppender {
 public:
  using CDailyFileAppender::CDailyFileAppender;
  std::recursive_mutex& Lock() { return m_lock; }
};

class LoggingFileAppenders : public ScratchFolderTest {
 protected:
  LoggingFileAppenders() : ScratchFolderTest("hx-logging") {}
  void SetUp() override {
    ScratchFolderTest::SetUp();
    dir = root_;
    clock.Set(2024, 3, 12, 23, 59, 58);
  }

  std::string Path(const std::string& name) const { return (fs::path(dir) / name).string(); }

  static void Append(CAppenderSkeleton& appender, const char* message) {
    CLoggingEvent e;
    e.message = message;
    e.level = 600;
    appender.DoAppend(&e);
  }

  std::string dir;
  SettableClock clock;
  FramedLayout framed;
};

TEST_F(LoggingFileAppenders, OpenFailuresAndHeaderOnCreation) {
  CFileAppender empty("Empty", 900);
  std::string error;
  EXPECT_FALSE(empty.Start(error));
  EXPECT_EQ(error, "unable to open file, no filename specified (Appender:Empty)");

  CFileAppender a("A", 900);
  a.SetLayout(&framed);
  ASSERT_TRUE(a.SetParam("File", (Path("x") + "\\y\\z\\a.log").c_str()));
  EXPECT_EQ(a.GetParam("File"), Path("x/y/z/a.log"));
  ASSERT_TRUE(a.Start(error)) << error;
  EXPECT_TRUE(fs::is_directory(Path("x/y/z")));
  EXPECT_EQ(fs::status(Path("x/y")).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(a.Open(error));
  EXPECT_EQ(error, "unable to open file, a file already opened (Appender:A)");
  Append(a, "one");
  EXPECT_EQ(a.GetParam("FileNameCurrent"), Path("x/y/z/a.log"));

  // A second writer shares the file; in create mode it does not empty it
  // while another writer has it open.
  CFileAppender b("B", 900);
  b.SetParam("File", Path("x/y/z/a.log").c_str());
  b.SetParam("Append", "false");
  ASSERT_TRUE(b.Start(error)) << error;
  Append(b, "b");
  EXPECT_TRUE(b.Stop(error));

  EXPECT_TRUE(a.Stop(error));
  EXPECT_FALSE(a.Stop(error));  // no file open

  // A file where a folder should be.
  { std::ofstream(Path("plainfile")) << "x"; }
  CFileAppender e("E", 900);
  e.SetParam("File", Path("plainfile/a.log").c_str());
  EXPECT_FALSE(e.Start(error));
  EXPECT_EQ(error, "unable to open file '" + Path("plainfile/a.log") + "':" + GetSystemErrorText(3));
  EXPECT_EQ(Read(Path("x/y/z/a.log")), "HEADER FileAppender:A\none\nb\nFOOTER\n");

  CFileAppender c("C", 900);
  c.SetLayout(&framed);
  c.SetParam("File", Path("x/y/z/a.log").c_str());
  c.SetParam("HeaderOnlyOnCreation", "true");
  ASSERT_TRUE(c.Start(error));
  Append(c, "two");
  c.Stop(error);
  EXPECT_EQ(Read(Path("x/y/z/a.log")), "HEADER FileAppender:A\none\nb\nFOOTER\ntwo\nFOOTER\n");

  CFileAppender d("D", 900);
  d.SetParam("File", Path("x/y/z/a.log").c_str());
  d.SetParam("Append", "false");
  ASSERT_TRUE(d.Start(error));
  Append(d, "fresh");
  d.Stop(error);
  EXPECT_EQ(Read(Path("x/y/z/a.log")), "fresh\n");
  EXPECT_EQ(d.GetAppenderParams(), "File:" + Path("x/y/z/a.log") + ", Append:false, HeaderOnlyOnCreation:false");
}

// A file that takes nothing (the full medium /dev/full): every text is
// counted as lost with the disk's reason, never as written, and the first
// loss of each opening is told once to the write-failure handler. A file
// that takes its texts loses none, and a file that fails again after an
// opening is told again.
TEST_F(LoggingFileAppenders, TextsAFullFileDoesNotTakeAreLostAndTold) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  std::vector<std::string> told;
  SetLogWriteFailureHandler(
      [&told](const std::string& file, const std::string& reason) { told.push_back(file + ": " + reason); });
  const std::string full = "/dev/full: " + GetSystemErrorText(112);
  CFileAppender a("A", 900);
  a.SetLayout(&framed);
  a.SetParam("File", "/dev/full");
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  EXPECT_EQ(a.GetLostWrites(), 1u);  // the header
  Append(a, "one");
  Append(a, "two");
  EXPECT_EQ(a.GetLostWrites(), 3u);
  EXPECT_EQ(a.GetLastWriteError(), GetSystemErrorText(112));
  EXPECT_EQ(told, std::vector<std::string>{full});

  ASSERT_TRUE(a.UseFile(Path("good.log").c_str(), error)) << error;  // the footer goes to /dev/full
  Append(a, "three");
  EXPECT_EQ(a.GetLostWrites(), 4u);
  EXPECT_EQ(Read(Path("good.log")), "HEADER FileAppender:A\nthree\n");

  ASSERT_TRUE(a.UseFile("/dev/full", error)) << error;
  Append(a, "four");
  EXPECT_EQ(a.GetLostWrites(), 6u);
  EXPECT_EQ(told, (std::vector<std::string>{full, full}));
  a.Stop(error);
  EXPECT_EQ(a.GetLostWrites(), 7u);
  EXPECT_EQ(Read(Path("good.log")), "HEADER FileAppender:A\nthree\nFOOTER\n");
  SetLogWriteFailureHandler(nullptr);
}

// A disk that fills up in the middle of a text (here the process's file
// size limit, which cuts a write as a full disk does): that text is lost,
// cut in the file, and the next texts once there is room again start on a
// line of their own, never glued to the cut one; in the layout's line end.
TEST_F(LoggingFileAppenders, ATextCutByAFullDiskLeavesTheNextOnItsOwnLine) {
  const struct {
    const char* name;
    const char* pattern;
    const char* lineEnd;
  } cases[] = {{"line feed", "%m\n", "\n"}, {"carriage return and line feed", "%m%n", "\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLogWriteFailureHandler([](const std::string&, const std::string&) {});
    const std::string file = Path(std::string("cut-") + (c.lineEnd[0] == '\n' ? "lf" : "crlf") + ".log");
    CFileAppender a("A", 900);
    CPatternLayout layout(c.pattern);
    a.SetLayout(&layout);
    a.SetParam("File", file.c_str());
    std::string error;
    ASSERT_TRUE(a.Start(error)) << error;
    const std::string end = c.lineEnd;
    Append(a, "first");
    // Room for three more bytes only.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = ("first" + end).size() + 3;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Append(a, "second");
    Append(a, "third");  // nothing of it fits
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(a.GetLostWrites(), 2u);
    Append(a, "fourth");
    Append(a, "fifth");
    a.Stop(error);
    EXPECT_EQ(Read(file), "first" + end + "sec" + end + "fourth" + end + "fifth" + end);
    SetLogWriteFailureHandler(nullptr);
  }
}

TEST_F(LoggingFileAppenders, LongEventIsCutAndKeepsItsLineEnd) {
  CFileAppender a("A", 900);
  CPatternLayout layout("%m%n");
  a.SetLayout(&layout);
  a.SetParam("File", Path("long.log").c_str());
  std::string error;
  ASSERT_TRUE(a.Start(error));
  std::string big(6000, 'x');
  big[4996] = '\xC3';  // a two-byte sequence across the cut
  big[4997] = '\xA9';
  Append(a, big.c_str());
  Append(a, "next");
  a.Stop(error);
  std::string text = Read(Path("long.log"));
  EXPECT_EQ(text, std::string(4996, 'x') + "\r\nnext\r\n");
}

TEST_F(LoggingFileAppenders, DailyFileSwitchesAtMidnight) {
  CDailyFileAppender a("Daily", 900);
  a.SetLayout(&framed);
  a.SetParam("File", Path("Harbix.log").c_str());
  std::string error;
  ASSERT_TRUE(a.Start(error));
  EXPECT_EQ(a.GetCurrentFileName(), Path("Harbix.2024-03-12.log"));
  Append(a, "last of the 12th");
  clock.Set(2024, 3, 13, 0, 0, 1);
  Append(a, "first of the 13th");
  a.Stop(error);
  EXPECT_EQ(Read(Path("Harbix.2024-03-12.log")), "HEADER DailyFileAppender:Daily\nlast of the 12th\nFOOTER\n");
  EXPECT_EQ(Read(Path("Harbix.2024-03-13.log")), "HEADER DailyFileAppender:Daily\nfirst of the 13th\nFOOTER\n");

  CDailyFileAppender noExtension("N", 900);
  noExtension.SetParam("File", Path("plain").c_str());
  noExtension.SetParam("DatePattern", "yyyyMMdd");
  EXPECT_EQ(noExtension.GetCurrentFileName(), Path("plain20240313"));
}

TEST_F(LoggingFileAppenders, DailyFileAppendsWhenItReturnsToADaysFile) {
  CDailyFileAppender a("Daily", 900);
  a.SetParam("File", Path("main.log").c_str());
  std::string error;
  ASSERT_TRUE(a.Start(error));
  Append(a, "main 1");
  a.SetParam("File", Path("other.log").c_str());  // takes effect with the next event
  Append(a, "other 1");
  a.SetParam("File", Path("main.log").c_str());
  Append(a, "main 2");
  a.Stop(error);
  EXPECT_EQ(Read(Path("main.2024-03-12.log")), "main 1\nmain 2\n");
  EXPECT_EQ(Read(Path("other.2024-03-12.log")), "other 1\n");

  // A day's file reopened by a new run (Append=false opens fresh only at
  // start; a reopen never empties).
  CDailyFileAppender b("Again", 900);
  b.SetParam("File", Path("main.log").c_str());
  b.SetParam("DontChangeFileNameInSession", "1");
  ASSERT_TRUE(b.Start(error));
  clock.Set(2024, 3, 13, 9, 0, 0);
  Append(b, "main 3");  // the name chosen at opening stays
  b.Stop(error);
  EXPECT_EQ(Read(Path("main.2024-03-12.log")), "main 1\nmain 2\nmain 3\n");
}

TEST_F(LoggingFileAppenders, SetFileTakesTheAppendersLock) {
  LockableDailyAppender a("Daily", 900);
  a.SetParam("File", Path("one.log").c_str());
  std::atomic<bool> done{false};
  std::thread setter;
  {
    std::lock_guard<std::recursive_mutex> hold(a.Lock());
    setter = std::thread([&] {
      a.SetParam("File", Path("two.log").c_str());
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());  // waits while an event holds the lock
    EXPECT_EQ(a.GetParam("File"), Path("one.log"));
  }
  setter.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(a.GetParam("File"), Path("two.log"));
}

// Every class follows a "File" changed after the start with its next
// event: the line goes to the new file, the old one keeps what it had.
TEST_F(LoggingFileAppenders, EveryClassFollowsAChangedFileAtItsNextEvent) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<CFileAppender>()> make;
    const char* before;  // the files written, as each class names them
    const char* after;
  } cases[] = {
      {"FileAppender", [] { return std::make_unique<CFileAppender>("A", 900); }, "start.log", "batch.log"},
      {"DailyFileAppender", [] { return std::make_unique<CDailyFileAppender>("A", 900); }, "start.2024-03-12.log",
       "batch.2024-03-12.log"},
      {"DailyFileAppender, name kept in the session",
       [] {
         auto a = std::make_unique<CDailyFileAppender>("A", 900);
         a->SetParam("DontChangeFileNameInSession", "true");
         return a;
       },
       "start.2024-03-12.log", "batch.2024-03-12.log"},
      {"DailyRollingFileAppender", [] { return std::make_unique<CDailyRollingFileAppender>("A", 900); }, "start.log",
       "batch.log"},
      {"RollingFileAppender", [] { return std::make_unique<CRollingFileAppender>("A", 900); }, "start.log",
       "batch.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Path("logs"));
    std::unique_ptr<CFileAppender> a = c.make();
    a->SetParam("File", Path("logs/start.log").c_str());
    std::string error;
    ASSERT_TRUE(a->Start(error)) << error;
    Append(*a, "start-up");
    a->SetParam("File", Path("logs/batch.log").c_str());
    Append(*a, "batch");
    EXPECT_EQ(a->GetOpenedFileName(), Path(std::string("logs/") + c.after));
    EXPECT_TRUE(a->Stop(error)) << error;
    EXPECT_EQ(Read(Path(std::string("logs/") + c.before)), "start-up\n");
    EXPECT_EQ(Read(Path(std::string("logs/") + c.after)), "batch\n");
  }
}

// UseFile opens the new file at once; one that cannot be opened leaves the
// appender on the file it had, and says why.
TEST_F(LoggingFileAppenders, UseFileOpensAtOnceOrKeepsTheFileItHad) {
  CDailyFileAppender a("Daily", 900);
  a.SetParam("File", Path("start.log").c_str());
  std::string error;
  a.SetParam("File", Path("start.log").c_str());
  ASSERT_TRUE(a.Start(error)) << error;
  Append(a, "start-up");
  // The day's file is taken by a folder.
  fs::create_directories(Path("taken.2024-03-12.log"));
  EXPECT_FALSE(a.UseFile(Path("taken.log").c_str(), error));
  EXPECT_NE(error.find(Path("taken.2024-03-12.log")), std::string::npos) << error;
  EXPECT_EQ(a.GetParam("File"), Path("start.log"));
  EXPECT_EQ(a.GetOpenedFileName(), Path("start.2024-03-12.log"));
  Append(a, "kept");
  EXPECT_TRUE(a.UseFile(Path("batch.log").c_str(), error)) << error;
  EXPECT_EQ(a.GetOpenedFileName(), Path("batch.2024-03-12.log"));
  EXPECT_TRUE(fs::exists(Path("batch.2024-03-12.log")));
  Append(a, "batch");
  a.Stop(error);
  EXPECT_EQ(Read(Path("start.2024-03-12.log")), "start-up\nkept\n");
  EXPECT_EQ(Read(Path("batch.2024-03-12.log")), "batch\n");
}

// An appender that has not started (its first file could not be opened, or
// it was never started) is started on the file UseFile names, appending, in
// every class: the lines that follow are in that file. One that cannot be
// opened either leaves it as it was: not started, its setting back, FALSE.
TEST_F(LoggingFileAppenders, UseFileStartsAnAppenderThatHasNotStarted) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<CFileAppender>()> make;
    const char* batch;  // the file UseFile("batch.log") opens
  } classes[] = {
      {"file", [] { return std::make_unique<CFileAppender>("File", 900); }, "batch.log"},
      {"daily", [] { return std::make_unique<CDailyFileAppender>("Daily", 900); }, "batch.2024-03-12.log"},
      {"daily rolling", [] { return std::make_unique<CDailyRollingFileAppender>("DailyRolling", 900); }, "batch.log"},
      {"rolling", [] { return std::make_unique<CRollingFileAppender>("Rolling", 900); }, "batch.log"},
  };
  const struct {
    const char* name;
    bool startFirst;  // Start() tried on a file it cannot open
  } starts[] = {{"never started", false}, {"its start-up file refused", true}};
  int n = 0;
  for (const auto& c : classes) {
    for (const auto& start : starts) {
      SCOPED_TRACE(std::string(c.name) + ", " + start.name);
      const std::string folder = Path("case" + std::to_string(++n));
      fs::create_directories(folder);
      // The start-up log's folder is a plain file.
      std::ofstream(folder + "/startlogs") << "not a folder\n";
      std::unique_ptr<CFileAppender> a = c.make();
      a->SetParam("Append", "false");
      a->SetParam("File", (folder + "/startlogs/start.log").c_str());
      std::string error;
      if (start.startFirst) {
        ASSERT_FALSE(a->Start(error));
      }
      ASSERT_FALSE(a->IsStarted());
      // Neither can the new file be opened: nothing changes.
      EXPECT_FALSE(a->UseFile((folder + "/startlogs/batch.log").c_str(), error));
      EXPECT_NE(error.find(folder + "/startlogs"), std::string::npos) << error;
      EXPECT_FALSE(a->IsStarted());
      EXPECT_EQ(a->GetParam("File"), folder + "/startlogs/start.log");
      // A file that holds lines already keeps them (appending).
      const std::string batch = folder + "/logs/" + c.batch;
      fs::create_directories(folder + "/logs");
      std::ofstream(batch) << "before\n";
      error.clear();
      EXPECT_TRUE(a->UseFile((folder + "/logs/batch.log").c_str(), error)) << error;
      EXPECT_EQ(error, "");
      EXPECT_TRUE(a->IsStarted());
      EXPECT_TRUE(a->IsFileOpen());
      EXPECT_EQ(a->GetOpenedFileName(), batch);
      Append(*a, "batch");
      EXPECT_TRUE(a->Stop(error)) << error;
      EXPECT_EQ(Read(batch), "before\nbatch\n");
    }
  }
}

TEST_F(LoggingFileAppenders, RollingKeepsNumberedBackups) {
  CRollingFileAppender a("Roll", 900);
  a.SetParam("File", Path("svc.log").c_str());
  a.SetParam("MaxFileSize", "10");
  a.SetParam("MaxBackupIndex", "2");
  EXPECT_EQ(a.GetAppenderParams(), "MaxFileSize:10, MaxBackupIndex:2");
  std::string error;
  ASSERT_TRUE(a.Start(error));
  for (const char* block : {"block-one-", "block-two-", "block-three", "block-four-", "tail"}) Append(a, block);
  a.Stop(error);
  EXPECT_EQ(Read(Path("svc.log")), "tail\n");
  EXPECT_EQ(Read(Path("svc.1.log")), "block-four-\n");
  EXPECT_EQ(Read(Path("svc.2.log")), "block-three\n");
  EXPECT_FALSE(fs::exists(Path("svc.3.log")));
}

TEST_F(LoggingFileAppenders, DailyRollingNeverLosesAPeriod) {
  clock.Set(2024, 3, 11, 23, 0, 0);
  // An earlier run already left the 11th's file.
  { std::ofstream(Path("svc.2024-03-11.log"), std::ios::binary) << "earlier run\n"; }
  CDailyRollingFileAppender a("Rolling", 900);
  a.SetParam("File", Path("svc.log").c_str());
  std::string error;
  ASSERT_TRUE(a.Start(error));
  Append(a, "11th");
  clock.Set(2024, 3, 12, 0, 0, 5);
  Append(a, "12th");
  clock.Set(2024, 3, 13, 0, 0, 5);
  Append(a, "13th");
  a.Stop(error);
  EXPECT_EQ(Read(Path("svc.2024-03-11.log")), "earlier run\n11th\n");
  EXPECT_EQ(Read(Path("svc.2024-03-12.log")), "12th\n");
  EXPECT_EQ(Read(Path("svc.log")), "13th\n");
  EXPECT_EQ(a.GetAppenderParams(),
            "File:" + Path("svc.log") + ", Append:true, HeaderOnlyOnCreation:false, DatePattern:'.'yyyy-MM-dd");
}

TEST_F(LoggingFileAppenders, EightThreadsThroughTheConsolePattern) {
  CLogFactory factory;
  auto* appender = factory.CreateAppender("DailyFileAppender", "Main", 900);
  ASSERT_NE(appender, nullptr);
  appender->SetParam("File", Path("Harbix.log").c_str());
  CountingPatternLayout layout("%d [%-5p] [%-15c{1}-%8t] %m%n");
  appender->SetLayout(&layout);
  CLogger* client = factory.CreateLogger("net.trevalo.Harbix.Client", 600, TRUE);
  client->AddAppender(appender);
  std::string errors;
  ASSERT_TRUE(factory.StartAppenders(errors)) << errors;

  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        std::string name = "net.trevalo.Harbix.Client.Worker" + std::to_string(t % 3) + ".Part" + std::to_string(i % 5);
        CLogger* log = factory.GetLogger(name.c_str());
        log->InfoFormat("thread %d line %d %s", t, i, std::string(static_cast<size_t>(i % 64), '*').c_str());
        log->DebugFormat("hidden %d %d", t, i);
        log->Trace("hidden");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(factory.StopAppenders(errors));
  EXPECT_EQ(layout.formatted.load(), kThreads * kLines);  // nothing under INFO was formatted
  EXPECT_EQ(factory.GetLoggerCount(), 1 + 3 * 5);

  std::string text = Read(Path("Harbix.2024-03-12.log"));
  std::regex line(R"(2024-03-12 23:59:58,000 \[INFO \] \[Part[0-4] {10}-( *\d+)\] thread (\d) line (\d+) (\**)\r)");
  std::set<std::pair<int, int>> seen;
  std::istringstream in(text);
  std::string l;
  int count = 0;
  while (std::getline(in, l)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    EXPECT_EQ(m[1].length(), 8) << l;
    int t = std::stoi(m[2]), i = std::stoi(m[3]);
    EXPECT_EQ(m[4].length(), i % 64) << l;
    EXPECT_TRUE(seen.insert({t, i}).second) << l;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

// A clock whose day lives in memory shared with forked processes: one of
// them turns the day, and every other sees it with its next event.
class SharedDayClock : public ILogClock {
 public:
  SharedDayClock() {
    void* memory = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    m_day = new (memory) std::atomic<int>(12);
    SetLogClock(this);
  }
  ~SharedDayClock() override {
    SetLogClock(nullptr);
    munmap(m_day, sizeof(std::atomic<int>));
  }
  void NextDay() { ++*m_day; }
  SYSTEMTIME LocalTime() override {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 3;
    t.wDay = static_cast<WORD>(m_day->load());
    t.wHour = 12;
    return t;
  }
  DWORD TickCount() override { return 0; }

 private:
  std::atomic<int>* m_day;
};

// Several processes logging into one file at once, as several runs of a
// program do: every writer's lines end up whole, once each and in order in
// the file and the files it rolled over into, whichever appender class
// writes and however often the file rolls over under the others.
class LoggingFileAppendersBetweenProcesses : public LoggingFileAppenders {
 protected:
  static constexpr int kWriters = 6, kLines = 300;

  // The text of writer w's line i: its numbers, then 10 to 2,500 bytes.
  static std::string LineText(int w, int i) {
    return "w" + std::to_string(w) + " " + std::to_string(i) + " " +
           std::string(static_cast<size_t>(10 + (i * 7919 + w * 104729) % 2490), static_cast<char>('a' + w));
  }

  // Forks the writers, lets them start together, and waits for them: true
  // when each ended well. Writer w runs `write(w)`, its status the result.
  static bool RunWriters(const std::function<int(int)>& write) {
    int gate[2];
    if (pipe(gate) != 0) return false;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t child = fork();
      if (child == 0) {
        close(gate[1]);
        char c;
        while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(write(w));
      }
      if (child > 0) children.push_back(child);
    }
    close(gate[0]);
    close(gate[1]);  // opens the gate
    bool ok = children.size() == static_cast<size_t>(kWriters);
    for (const pid_t child : children) {
      int status = 0;
      ok = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
  }

  // Checks the files, oldest first, read as one text: each writer's lines
  // `from` to `to` (excluded), once each and in order.
  void ExpectEveryLineOnceInOrder(const std::vector<std::string>& files, int from = 0, int to = kLines) {
    std::string text;
    for (const std::string& file : files) text += Read(file);
    std::map<int, int> next;  // writer -> its next line number
    for (int w = 0; w < kWriters; ++w) next[w] = from;
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      char mark = 0;
      int w = -1, i = -1;
      words >> mark >> w >> i;
      ASSERT_EQ(mark, 'w') << "line " << count << ": " << line.substr(0, 80);
      ASSERT_EQ(line, LineText(w, i)) << "line " << count << " is torn";
      ASSERT_EQ(i, next[w]) << "writer " << w << ": line " << i << " out of order or twice";
      ++next[w];
      ++count;
    }
    EXPECT_EQ(count, kWriters * (to - from));
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(next[w], to) << "writer " << w;
  }

  // The backups of `name` (".<n>" before the extension), the oldest (the
  // highest number) first, then the file itself.
  std::vector<std::string> RolledChain(const std::string& base, const std::string& extension) const {
    std::vector<std::string> files;
    for (int n = 500; n >= 1; --n)
      if (fs::exists(Path(base + "." + std::to_string(n) + extension)))
        files.push_back(Path(base + "." + std::to_string(n) + extension));
    files.push_back(Path(base + extension));
    return files;
  }

  // Every file of the folder whose name starts with `prefix`.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path().string());
    return found;
  }
};

TEST_F(LoggingFileAppendersBetweenProcesses, DailyFileKeepsEveryWritersLines) {
  ASSERT_TRUE(RunWriters([&](int w) {
    CDailyFileAppender a("Daily", 900);
    a.SetParam("File", Path("Harbix.log").c_str());
    std::string error;
    if (!a.Start(error)) return 1;
    for (int i = 0; i < kLines; ++i) Append(a, LineText(w, i).c_str());
    return a.Stop(error) ? 0 : 2;
  }));
  ExpectEveryLineOnceInOrder({Path("Harbix.2024-03-12.log")});
}

TEST_F(LoggingFileAppendersBetweenProcesses, RollingBySizeKeepsEveryWritersLines) {
  // Room for every backup: nothing is dropped, so every line can be counted.
  ASSERT_TRUE(RunWriters([&](int w) {
    CRollingFileAppender a("Roll", 900);
    a.SetParam("File", Path("svc.log").c_str());
    a.SetParam("MaxFileSize", "60000");
    a.SetParam("MaxBackupIndex", "500");
    std::string error;
    if (!a.Start(error)) return 1;
    for (int i = 0; i < kLines; ++i) Append(a, LineText(w, i).c_str());
    return a.Stop(error) ? 0 : 2;
  }));
  // Backups, the oldest (the highest number) first, then the file.
  std::vector<std::string> files;
  for (int n = 500; n >= 1; --n)
    if (fs::exists(Path("svc." + std::to_string(n) + ".log")))
      files.push_back(Path("svc." + std::to_string(n) + ".log"));
  EXPECT_GE(files.size(), 10u);  // it rolled over many times
  EXPECT_EQ(files.size(), FilesStartingWith("svc.").size() - 1);
  files.push_back(Path("svc.log"));
  ExpectEveryLineOnceInOrder(files);
}

// As batch runs started together log: each writer's first lines go to the
// start-up log, then "File" names the batch log, which rolls over by size
// under the others. Every line is in the file it was meant for, once.
TEST_F(LoggingFileAppendersBetweenProcesses, RollingBySizeAfterAChangedFileKeepsEveryWritersLines) {
  constexpr int kStartUpLines = 5;
  ASSERT_TRUE(RunWriters([&](int w) {
    CRollingFileAppender a("Roll", 900);
    a.SetParam("File", Path("start.log").c_str());
    a.SetParam("MaxFileSize", "30000");
    a.SetParam("MaxBackupIndex", "500");
    std::string error;
    if (!a.Start(error)) return 1;
    for (int i = 0; i < kLines; ++i) {
      if (i == kStartUpLines) a.SetParam("File", Path("batch.log").c_str());
      Append(a, LineText(w, i).c_str());
    }
    return a.Stop(error) ? 0 : 2;
  }));
  const std::vector<std::string> batch = RolledChain("batch", ".log");
  EXPECT_GE(batch.size(), 10u);  // it rolled over many times
  EXPECT_EQ(batch.size(), FilesStartingWith("batch.").size());
  ExpectEveryLineOnceInOrder(RolledChain("start", ".log"), 0, kStartUpLines);
  ExpectEveryLineOnceInOrder(batch, kStartUpLines, kLines);
}

TEST_F(LoggingFileAppendersBetweenProcesses, DailyRollingKeepsEveryWritersLines) {
  SharedDayClock day;
  ASSERT_TRUE(RunWriters([&](int w) {
    CDailyRollingFileAppender a("Rolling", 900);
    a.SetParam("File", Path("svc.log").c_str());
    std::string error;
    if (!a.Start(error)) return 1;
    for (int i = 0; i < kLines; ++i) {
      // The first writer turns the day half way: the others roll over too.
      if (w == 0 && i == kLines / 2) day.NextDay();
      Append(a, LineText(w, i).c_str());
    }
    return a.Stop(error) ? 0 : 2;
  }));
  // The day that ended, then the file; nothing else.
  EXPECT_EQ(FilesStartingWith("svc.").size(), 2u);
  ExpectEveryLineOnceInOrder({Path("svc.2024-03-12.log"), Path("svc.log")});
  EXPECT_NE(Read(Path("svc.2024-03-12.log")), "");
  EXPECT_NE(Read(Path("svc.log")), "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
