/*
 * Drives the console, slow, debugger, event log and edit window appenders through their
 * parameters, Start, DoAppend and Stop, and checks what arrives at the far end. Console output is
 * read back through gtest's stream capture, while event log and edit window texts go to recording
 * sinks that free functions install. An installed sink outlives the test that set it unless it is
 * taken out, so the tests that install one put null back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "logging/consoleappender.h"
#include "logging/editwindowappender.h"
#include "logging/eventlogappender.h"
#include "logging/loglevel.h"

namespace HARBIX_TEST_FILE {

namespace {

CLoggingEvent Event(int level, const std::string& message) {
  CLoggingEvent e;
  e.level = level;
  e.message = message;
  e.category = "net.trevalo.test";
  return e;
}

TEST(ConsoleAppender, WritesToStandardOutput) {
  CConsoleAppender a("console", LOG_LEVEL_ALL);
  EXPECT_STREQ(a.GetClassName(), "ConsoleAppender");
  EXPECT_EQ(a.GetKind(), 1);
  EXPECT_EQ(a.GetAppenderParams(), "");
  std::string error;
  CLoggingEvent e = Event(LOG_LEVEL_INFO, "hello");
  // Capture starts before the refused call, so the single "hello\n" at the end also proves that an
  // appender not yet started prints nothing. The message has no line end of its own; the appender
  // adds it when no layout is set.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(a.DoAppend(&e));  // not started
  ASSERT_TRUE(a.Start(error));
  EXPECT_TRUE(a.DoAppend(&e));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n");
}

TEST(ConsoleAppender, SlowAppenderWritesLikeTheConsole) {
  CSlowResAppender a("slow", LOG_LEVEL_ALL);
  EXPECT_STREQ(a.GetClassName(), "SlowResourceAppender");
  EXPECT_EQ(a.GetTimeOut(), 100);
  EXPECT_EQ(a.GetAppenderParams(), "TimeOut:100");
  EXPECT_TRUE(a.SetParam("timeout", "-40"));  // no negative sleeps
  EXPECT_EQ(a.GetParam("TimeOut"), "0");
  // Replaces the default of 100 so that the append below does not wait that long. The different
  // spellings of the name show that its case is ignored.
  EXPECT_TRUE(a.SetParam("TimeOut", "2"));
  EXPECT_EQ(a.GetParam("TIMEOUT"), "2");
  EXPECT_FALSE(a.SetParam("Other", "1"));
  std::string error;
  ASSERT_TRUE(a.Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_INFO, "slow");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(a.DoAppend(&e));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "slow\n");
}

TEST(ConsoleAppender, DebuggerAppenderWritesToStandardError) {
  CWin32DebugAppender a("debug", LOG_LEVEL_ALL);
  EXPECT_STREQ(a.GetClassName(), "Win32DebugAppender");
  EXPECT_EQ(a.GetKind(), 6);
  std::string error;
  ASSERT_TRUE(a.Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_INFO, "to the debugger");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(a.DoAppend(&e));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the debugger\n");
}

// Records what the event log appender reports.
class RecordingEventSink : public CEventLogSink {
 public:
  struct Entry {
    unsigned short type;
    unsigned short category;
    unsigned long id;
    std::string text;
  };
  // 0 is the refusal that makes the appender's Start fail; 7 is just a non-zero handle that Report
  // and the deregistration checks look for again. A refused source is recorded too.
  unsigned long Register(const std::string& source) override {
    sources.push_back(source);
    return refuse ? 0 : 7;
  }
  BOOL Deregister(unsigned long source) override {
    deregistered.push_back(source);
    return TRUE;
  }
  BOOL Report(unsigned long source, unsigned short type, unsigned short category, unsigned long id,
              const std::string& text) override {
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function returning BOOL.
    EXPECT_EQ(source, 7u);
    entries.push_back({type, category, id, text});
    return TRUE;
  }
  bool refuse = false;
  std::vector<std::string> sources;
  std::vector<unsigned long> deregistered;
  std::vector<Entry> entries;
};

class EventLogAppenderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEventLogSink(sink_); }
  void TearDown() override { SetEventLogSink(nullptr); }
  // Shared with the logging code, so a test can still read the records after the appender is gone.
  // GoogleTest builds a new fixture for each test, so the lists start out without entries.
  std::shared_ptr<RecordingEventSink> sink_ = std::make_shared<RecordingEventSink>();
};

TEST_F(EventLogAppenderTest, EntryTypesFollowTheLevel) {
  {
    // The inner block lets the deregistrations be counted on both sides of the appender's end:
    // none while it lives, one entry of 7 afterwards, without a call to Stop.
    CEventLogAppender a("MySource", LOG_LEVEL_ALL);
    EXPECT_STREQ(a.GetClassName(), "EventLogAppender");
    std::string error;
    ASSERT_TRUE(a.Start(error));
    ASSERT_EQ(sink_->sources, std::vector<std::string>{"MySource"});
    // 301 and 599 pin that the type comes from ranges of levels and not from exact matches: both
    // give a warning, as WARN and NOTICE do, while INFO already gives information.
    const struct {
      int level;
      unsigned short type;
    } cases[] = {{LOG_LEVEL_FATAL, EVENTLOG_ERROR_TYPE},
                 {LOG_LEVEL_ERROR, EVENTLOG_ERROR_TYPE},
                 {301, EVENTLOG_WARNING_TYPE},
                 {LOG_LEVEL_WARN, EVENTLOG_WARNING_TYPE},
                 {LOG_LEVEL_NOTICE, EVENTLOG_WARNING_TYPE},
                 {599, EVENTLOG_WARNING_TYPE},
                 {LOG_LEVEL_INFO, EVENTLOG_INFORMATION_TYPE},
                 {LOG_LEVEL_TRACE, EVENTLOG_INFORMATION_TYPE}};
    for (const auto& c : cases) {
      CLoggingEvent e = Event(c.level, "m");
      ASSERT_TRUE(a.DoAppend(&e));
      // back() on an empty vector is undefined, so a missing entry has to end the test here.
      ASSERT_FALSE(sink_->entries.empty());
      EXPECT_EQ(sink_->entries.back().type, c.type) << c.level;
      EXPECT_EQ(sink_->entries.back().category, 100);
      EXPECT_EQ(sink_->entries.back().id, 0u);
      EXPECT_EQ(sink_->entries.back().text, "m\n");
    }
    EXPECT_EQ(EventLogAppenderTest::sink_->deregistered.size(), 0u);
  }
  // The destructor closes: the source is deregistered.
  EXPECT_EQ(sink_->deregistered, std::vector<unsigned long>{7});
}

TEST_F(EventLogAppenderTest, RefusedSourceFailsTheStart) {
  sink_->refuse = true;
  CEventLogAppender a("Refused", LOG_LEVEL_ALL);
  std::string error;
  EXPECT_FALSE(a.Start(error));
  // rfind with position 0 looks only at the start of the text, so a result of 0 means that the
  // message begins with this prefix, whatever follows it.
  EXPECT_EQ(error.rfind("unable to register event source:", 0), 0u) << error;
  CLoggingEvent e = Event(LOG_LEVEL_ERROR, "x");
  EXPECT_FALSE(a.DoAppend(&e));
  EXPECT_TRUE(sink_->entries.empty());
  EXPECT_TRUE(a.Stop(error));  // nothing registered: nothing to do
  EXPECT_TRUE(sink_->deregistered.empty());
}

TEST(EventLogAppender, SyslogSinkAcceptsEntries) {
  // With null no recorder is in place, so the entry cannot be read back; the test can check only
  // that each call succeeds.
  SetEventLogSink(nullptr);
  CEventLogAppender a("harbix-test", LOG_LEVEL_ALL);
  std::string error;
  ASSERT_TRUE(a.Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_DEBUG, "event log appender test entry");
  EXPECT_TRUE(a.DoAppend(&e));
  EXPECT_TRUE(a.Stop(error)) << error;
}

TEST(EditWindowAppender, NewControlText) {
  // Only the added text gets its "\n" turned into "\r\n"; "l1\nl2" keeps its bare one. What
  // follows the last line end counts as a line, so "l1\r\nl2\r\n" counts as three and loses l1 at
  // a limit of 3 but not at 4. "no line end" has no complete line to drop and simply grows.
  const struct {
    const char* current;
    const char* text;
    int maxLines;
    const char* result;
  } cases[] = {
      {"", "a\n", -1, "a\r\n"},
      {"l1\r\nl2\r\n", "new\n", 3, "l2\r\nnew\r\n"},  // three lines counted: the first goes
      {"l1\r\nl2\r\n", "new\n", 4, "l1\r\nl2\r\nnew\r\n"},
      {"l1\r\nl2\r\nl3\r\nl4\r\n", "n\n", 2, "l2\r\nl3\r\nl4\r\nn\r\n"},  // one line per write
      {"no line end", "x", 1, "no line endx"},
      {"l1\nl2", "x", 0, "l1\nl2x"},  // 0: no limit
      {"l1\nl2", "x", -5, "l1\nl2x"},
  };
  for (const auto& c : cases) EXPECT_EQ(EditWindowAppendText(c.current, c.text, c.maxLines), c.result) << c.current;
}

class RecordingEditSink : public CEditWindowSink {
 public:
  void Post(std::intptr_t window, const std::string& text, int maxLines, BOOL autoScroll) override {
    // The test below appends from four threads, so the list needs its own lock to stay whole.
    std::lock_guard<std::mutex> hold(mutex);
    posts.push_back({window, text, maxLines, autoScroll});
  }
  struct Item {
    std::intptr_t window;
    std::string text;
    int maxLines;
    BOOL autoScroll;
  };
  std::mutex mutex;
  std::vector<Item> posts;
};

TEST(EditWindowAppender, HandsTextsToTheSink) {
  auto sink = std::make_shared<RecordingEditSink>();
  SetEditWindowSink(sink);
  CEditWindowAppender a("edit", LOG_LEVEL_ALL);
  EXPECT_STREQ(a.GetClassName(), "EditWindowAppender");
  EXPECT_EQ(a.GetKind(), 5);
  // 4294967295 is -1 written as an unsigned 32-bit number, and a negative limit cuts nothing in
  // the cases above.
  EXPECT_EQ(a.GetAppenderParams(), "MaxLines:4294967295, AutoScroll:true");
  EXPECT_EQ(a.GetParam("MaxLines"), "4294967295");
  std::string error;
  ASSERT_TRUE(a.Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_INFO, "before any window");
  EXPECT_TRUE(a.DoAppend(&e));
  EXPECT_TRUE(sink->posts.empty());  // no window: nothing

  EXPECT_TRUE(a.SetParam("HWND", "12345"));
  EXPECT_TRUE(a.SetParam("maxlines", "3"));
  EXPECT_TRUE(a.SetParam("AutoScroll", "no"));
  // The window handle can be set but not read back, and the parameter list leaves it out as well.
  EXPECT_EQ(a.GetParam("HWND"), "");
  EXPECT_EQ(a.GetAppenderParams(), "MaxLines:3, AutoScroll:false");
  std::vector<std::thread> workers;
  // The order in which the four posts arrive is open, so the checks below look at their number and
  // at the "worker " prefix, not at a certain worker. i is captured by value because the loop goes
  // on changing it while the threads run.
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&a, i] {
      CLoggingEvent w = Event(LOG_LEVEL_INFO, "worker " + std::to_string(i));
      a.DoAppend(&w);
    });
  // After the joins no thread posts any more, so the list can be read without the mutex.
  for (auto& w : workers) w.join();
  ASSERT_EQ(sink->posts.size(), 4u);
  EXPECT_EQ(sink->posts[0].window, 12345);
  EXPECT_EQ(sink->posts[0].maxLines, 3);
  EXPECT_FALSE(sink->posts[0].autoScroll);
  EXPECT_EQ(sink->posts[0].text.rfind("worker ", 0), 0u);
  SetEditWindowSink(nullptr);
  EXPECT_TRUE(a.DoAppend(&e));  // no sink: dropped
  // The local pointer keeps the recorder alive after the setter has let go of it, so the unchanged
  // count can still be checked.
  EXPECT_EQ(sink->posts.size(), 4u);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
