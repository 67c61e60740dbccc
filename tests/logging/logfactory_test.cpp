// Loggers, the log factory and the appender base.
#include "logging/logfactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/appender.h"

namespace HARBIX_TEST_FILE {

namespace {

// Records what it is asked to write.
class RecordingAppender : public CAppenderSkeleton {
 public:
  RecordingAppender(const char* name, int threshold) : CAppenderSkeleton(name, threshold, APPENDER_KIND_NULL) {}
  const char* GetClassName() const override { return "RecordingAppender"; }
  void Write(const std::string& text, CLoggingEvent*) override { lines.push_back(text); }
  // A FALSE from here makes Start() fail, and StartAppenders() shows the error text in brackets
  // after the appender's name.
  BOOL Open(std::string& error) override {
    if (failOpen) {
      error = "no way";
      return FALSE;
    }
    return CAppenderSkeleton::Open(error);
  }
  // A FALSE from here leaves the appender started, so Stop() can be tried again once the flag is
  // cleared.
  BOOL Close(std::string& error) override {
    if (failClose) {
      error = "stuck";
      return FALSE;
    }
    return CAppenderSkeleton::Close(error);
  }
  std::vector<std::string> lines;
  bool failOpen = false;
  bool failClose = false;
};

// The loggers get only the raw pointer, so a test must create the result before its logger: locals
// are destroyed in reverse order, and the appender then outlives the logger.
std::unique_ptr<RecordingAppender> Started(const char* name, int threshold) {
  auto a = std::make_unique<RecordingAppender>(name, threshold);
  std::string error;
  a->Start(error);
  return a;
}

TEST(LoggingAppenderBase, DefaultsAndCommonParameters) {
  CAppenderSkeleton placeholder;
  EXPECT_STREQ(placeholder.GetName(), "[NoAppenderName]");
  EXPECT_EQ(placeholder.GetThreshold(), 900);
  EXPECT_TRUE(placeholder.IsActive());
  EXPECT_EQ(placeholder.GetAppenderParams(), "[GetAppenderParams not overloaded]");

  RecordingAppender a("a", 900);
  EXPECT_FALSE(a.SetParam("Threshold", "verbose"));
  EXPECT_EQ(a.GetThreshold(), 900);
  // Levels are taken by name only: "400" is refused although WARN, accepted below in lower case,
  // stands for 400.
  EXPECT_FALSE(a.SetParam("Threshold", "400"));
  EXPECT_TRUE(a.SetParam("threshold", "warn"));
  EXPECT_EQ(a.GetThreshold(), 400);
  // The common parameters can be set by name but not read back: GetParam() gives an empty text
  // even right after a successful SetParam().
  EXPECT_EQ(a.GetParam("Threshold"), "");
  for (const char* yes : {"TRUE", "1", "true"}) {
    // Switched off before each round, so that each spelling has to turn the appender on by itself.
    a.SetActive(FALSE);
    EXPECT_TRUE(a.SetParam("Active", yes));
    EXPECT_TRUE(a.IsActive()) << yes;
  }
  // The result tells whether the parameter is known, not what the value meant. "yes" does not
  // count as true, so the call succeeds and switches the appender off.
  EXPECT_TRUE(a.SetParam("Active", "yes"));
  EXPECT_FALSE(a.IsActive());
  EXPECT_TRUE(a.SetParam("AUTOSTART", "false"));
  EXPECT_FALSE(a.IsAutoStart());
  EXPECT_FALSE(a.SetParam("Colour", "blue"));
}

TEST(LoggingAppenderBase, DispatchOfOneEvent) {
  RecordingAppender a("a", 900);
  CLoggingEvent e;
  e.message = "m";
  e.level = 600;
  EXPECT_FALSE(a.DoAppend(&e));  // never started
  EXPECT_TRUE(a.lines.empty());

  std::string error;
  ASSERT_TRUE(a.Start(error));
  EXPECT_TRUE(a.DoAppend(&e));
  // Without a layout the text written is the message plus a single "\n", not the "\r\n" that %n
  // gives.
  EXPECT_EQ(a.lines, (std::vector<std::string>{"m\n"}));  // no layout

  CPatternLayout layout("%p:%m%n");
  a.SetLayout(&layout);
  // Level 9999 passes by the layout: neither the "%p:" prefix nor the line end of %n is added.
  e.level = 9999;
  a.DoAppend(&e);
  EXPECT_EQ(a.lines.back(), "m");  // bare

  // %x is not a known conversion, so formatting fails and DoAppend() returns FALSE before Write()
  // is reached. The two lines from before remain the only ones.
  CPatternLayout broken("%x");
  a.SetLayout(&broken);
  e.level = 600;
  EXPECT_FALSE(a.DoAppend(&e));
  EXPECT_EQ(a.lines.size(), 2u);

  a.failClose = true;
  EXPECT_FALSE(a.Stop(error));
  EXPECT_EQ(error, "stuck");
  EXPECT_TRUE(a.IsStarted());
  a.failClose = false;
  EXPECT_TRUE(a.Stop(error));
  EXPECT_FALSE(a.IsStarted());
}

TEST(LoggingLogger, LevelsThresholdsAndForcedEvents) {
  auto a = Started("a", 900);
  CLogger logger("x", 600, TRUE);
  logger.AddAppender(a.get());
  // Smaller numbers are more severe, and a logger passes events up to its own level. At 600, Debug
  // (700) is dropped while Info (600) and Error (300) go on; Force (9998) is exempt from the
  // comparison.
  logger.Debug("debug");
  logger.Info("info");
  logger.Error("error");
  logger.Force("force");
  // A null message is logged as an empty one, so the line consists of its "\n" alone.
  logger.Log(600, nullptr);
  EXPECT_EQ(a->lines, (std::vector<std::string>{"info\n", "error\n", "force\n", "\n"}));

  a->lines.clear();
  // The appender's threshold is a second filter after the logger's level. Info (600) passes the
  // logger but not 300, while Error, at exactly 300, still gets through.
  a->SetThreshold(300);
  logger.Info("info");
  logger.Error("error");
  logger.Fatal("fatal");
  logger.Force("force");
  EXPECT_EQ(a->lines, (std::vector<std::string>{"error\n", "fatal\n", "force\n"}));

  a->lines.clear();
  // -2 is OFF, which lies below FATAL (0), so even a fatal event is stopped; forced events pass
  // both the logger and the appender.
  logger.SetLevel(-2);
  a->SetThreshold(-2);
  logger.Fatal("fatal");
  logger.ForceFormat("forced %d", 1);
  EXPECT_EQ(a->lines, (std::vector<std::string>{"forced 1\n"}));

  a->lines.clear();
  // An inactive appender is the one barrier that holds back forced events too.
  a->SetActive(FALSE);
  logger.Force("nothing");
  EXPECT_TRUE(a->lines.empty());
}

TEST(LoggingLogger, PrintfEntryPointsAndEventFields) {
  auto a = Started("a", 900);
  // %a and %b print the name and class of the appender that handles the event, so the appender has
  // to supply these fields before the layout runs.
  CPatternLayout layout("%p|%c|%a|%b|%m");
  a->SetLayout(&layout);
  CLogger logger("net.x.Y", 800, TRUE);
  logger.AddAppender(a.get());
  // Much longer than a usual fixed print buffer, to show that the formatted text is neither cut at
  // 10000 characters nor loses the "-7" behind them.
  std::string big(10000, 'q');
  logger.InfoFormat("%s-%d", big.c_str(), 7);
  logger.TraceFormat("t");
  logger.LogFormat(200, "c%s", "rit");
  ASSERT_EQ(a->lines.size(), 3u);
  EXPECT_EQ(a->lines[0], "INFO|net.x.Y|a|RecordingAppender|" + big + "-7");
  EXPECT_EQ(a->lines[1], "TRACE|net.x.Y|a|RecordingAppender|t");
  EXPECT_EQ(a->lines[2], "CRITICAL|net.x.Y|a|RecordingAppender|crit");
  EXPECT_TRUE(logger.IsEnabledFor(800));
  EXPECT_FALSE(logger.IsEnabledFor(900));
  // 9998 is the force level: it counts as enabled although it is numerically above 800, unlike 900
  // just before.
  EXPECT_TRUE(logger.IsEnabledFor(9998));
  EXPECT_EQ(logger.GetLevelName(), "TRACE");
}

TEST(LoggingLogger, Dumps) {
  auto a = Started("a", 900);
  CLogger logger("d", 700, TRUE);
  logger.AddAppender(a.get());
  // An empty dump still writes its heading, with the size in decimal and in eight hex digits, but
  // no rows.
  logger.Dump(700, "empty", "", 0);
  EXPECT_EQ(a->lines, (std::vector<std::string>{"---------  empty's dump (0/00000000h bytes) --------\n"}));

  a->lines.clear();
  // 17 bytes fill one row of 16 and leave a single byte for the next, which with the heading makes
  // three lines.
  logger.Dump(700, "letters", "ABCDEFGHIJKLMNOP\n", 17);
  ASSERT_EQ(a->lines.size(), 3u);
  EXPECT_EQ(a->lines[0], "---------  letters's dump (17/00000011h bytes) --------\n");
  EXPECT_EQ(a->lines[1], "0000 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  'ABCDEFGH IJKLMNOP'\n");
  // A short row is padded to keep the columns aligned: after "0A " come seven blank cells of three
  // characters, the gap, and eight more. The text column is filled up the same way, and the
  // newline byte shows as a dot.
  EXPECT_EQ(a->lines[2], "0010 0A " + std::string(7 * 3, ' ') + " " + std::string(8 * 3, ' ') + " '." +
                             std::string(7, ' ') + " " + std::string(8, ' ') + "'\n");

  a->lines.clear();
  SetLogDumpDigest(TRUE);
  logger.Dump(700, "abc", "abc", 3);
  // The digest switch is global, not a member of the logger, so it is turned off at once;
  // otherwise the later dumps would gain an extra line and their counts would no longer match.
  SetLogDumpDigest(FALSE);
  ASSERT_EQ(a->lines.size(), 3u);
  // The digest goes between the heading and the rows, so the three lines are heading, digest and
  // one row. The sixteen bytes are the well-known MD5 value of "abc".
  EXPECT_EQ(a->lines[1], " MD5 90:01:50:98:3C:D2:4F:B0  D6:96:3F:7D:28:E1:7F:72\n");

  // The offset shows its low 16 bits.
  a->lines.clear();
  // 65537 bytes give 4096 full rows and one of a single byte, 4098 lines with the heading. The
  // last full row starts at 65520 (FFF0h), the next at 65536 (10000h), which is shown as 0000.
  const std::string many(65536 + 1, '\xFF');
  logger.Dump(700, "long", many.data(), static_cast<unsigned>(many.size()));
  ASSERT_EQ(a->lines.size(), 4098u);
  EXPECT_EQ(a->lines[4096], "FFF0 FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF  '........ ........'\n");
  EXPECT_EQ(a->lines[4097].substr(0, 8), "0000 FF ");

  a->lines.clear();
  const unsigned char bytes[] = {1, 2, 3};
  logger.DumpAsCArray(700, "c", bytes, 3);
  ASSERT_EQ(a->lines.size(), 2u);
  // Unlike Dump(), the array form has no offset and no text column. The five cells missing from
  // the first half and the eight of the second are filled with three blanks each.
  EXPECT_EQ(a->lines[1], "0x01, 0x02, 0x03, " + std::string(5 * 3, ' ') + " " + std::string(8 * 3, ' ') + "\n");

  // Above the logger's level: no line, whatever the appender's threshold;
  // a forced dump always goes out.
  a->lines.clear();
  logger.Dump(800, "stopped", "abc", 3);
  logger.DumpAsCArray(800, "stopped", bytes, 3);
  EXPECT_TRUE(a->lines.empty());
  logger.Dump(LOG_LEVEL_FORCE, "forced", "abc", 3);
  EXPECT_EQ(a->lines.size(), 2u);
}

TEST(LoggingFactory, LoggersCopyTheirNearestListedAncestor) {
  CLogFactory factory;
  auto a = Started("a", 900);
  CLogger* client = factory.CreateLogger("net.trevalo.harbix.client", 700, TRUE);
  client->AddAppender(a.get());

  // The name is new, so the factory looks for its nearest listed ancestor, ignoring case, and
  // finds the client logger. Its level and appender list are copied; the new logger keeps the
  // spelling of this first request.
  CLogger* frame = factory.GetLogger("NET.TREVALO.HARBIX.CLIENT.MainFrame");
  EXPECT_STREQ(frame->GetName(), "NET.TREVALO.HARBIX.CLIENT.MainFrame");
  EXPECT_EQ(frame->GetLevel(), 700);
  EXPECT_EQ(frame->GetAppender(0), a.get());
  EXPECT_EQ(factory.GetLogger("net.trevalo.harbix.client.mainframe"), frame);
  client->SetLevel(300);
  EXPECT_EQ(frame->GetLevel(), 700);  // copied once

  // No ancestor of this name is listed: it shares only "net.trevalo" with the client logger, so it
  // starts at level 600 without appenders.
  CLogger* other = factory.GetLogger("net.trevalo.common.FileText");
  EXPECT_EQ(other->GetLevel(), 600);
  EXPECT_EQ(other->GetAppenderCount(), 0);
  // The prefix is compared without regard to case and reaches loggers that already exist; the root
  // logger is left alone.
  factory.SetLevelByPrefix("NET.trevalo.common", 800, 0);
  EXPECT_EQ(other->GetLevel(), 800);
  EXPECT_EQ(factory.GetRootLogger()->GetLevel(), 600);
  EXPECT_STREQ(factory.GetRootLogger()->GetName(), "Root");

  // FindLogger() only searches, whereas GetLogger() creates what it lacks. A miss returns null and
  // leaves its reason in the factory's error text.
  EXPECT_EQ(factory.FindLogger("nope"), nullptr);
  EXPECT_EQ(factory.GetErrorText(), "Logger 'nope' not found in factory");
  // Removal takes the logger off the list but keeps the object alive, because callers may still
  // hold its pointer, as the Info() call on "other" does below.
  EXPECT_TRUE(factory.RemoveLogger("net.trevalo.common.filetext"));
  EXPECT_EQ(factory.FindLogger("net.trevalo.common.FileText"), nullptr);
  other->Info("the removed logger is still usable");
  // An index out of range gives the root logger instead of null.
  EXPECT_EQ(factory.GetLoggerAt(99), factory.GetRootLogger());
}

TEST(LoggingFactory, AppendersByNameAndClass) {
  CLogFactory factory;
  EXPECT_EQ(factory.CreateAppender("NoSuchAppender", "x", 900), nullptr);
  EXPECT_EQ(factory.GetErrorText(), "Appender class 'NoSuchAppender' not supported");
  EXPECT_EQ(factory.CreateLayout("NoSuchLayout"), nullptr);
  EXPECT_EQ(factory.GetErrorText(), "Layout class 'NoSuchLayout' not supported");

  CAppenderSkeleton* file = factory.CreateAppender("dailyfileappender", "Main", 700);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetClassName(), "DailyFileAppender");
  EXPECT_TRUE(file->IsOwnedByFactory());
  // The existing appender comes back unchanged: the report below still shows threshold DEBUG
  // (700), not the 900 asked for here.
  EXPECT_EQ(factory.CreateAppender("FileAppender", "MAIN", 900), file);  // same name, whatever the class
  EXPECT_EQ(factory.FindAppender("main"), file);
  // GetAppender() answers a miss by name or index with the placeholder appender, so its result can
  // be used without a null check; CreateAppender() does return null on failure.
  EXPECT_STREQ(factory.GetAppender("missing")->GetName(), "[NoAppenderName]");
  EXPECT_STREQ(factory.GetAppender(5)->GetName(), "[NoAppenderName]");

  CLayoutSkeleton* layout = factory.CreateLayout("patternLAYOUT");
  ASSERT_NE(layout, nullptr);
  EXPECT_STREQ(layout->GetClassName(), "PatternLayout");
  file->SetLayout(layout);

  // Makes the class known by name, so CreateAppender() can build it through the given function.
  // The lookup ignores case, as the next call shows.
  RegisterLogAppenderClass("RecordingAppender",
                           [](const char* name, int threshold) -> std::unique_ptr<CAppenderSkeleton> {
                             return std::make_unique<RecordingAppender>(name, threshold);
                           });
  CAppenderSkeleton* rec = factory.CreateAppender("recordingappender", "Rec", 900);
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(rec->GetClassName(), "RecordingAppender");

  CLogger* logger = factory.GetLogger("a.b");
  logger->AddAppender(file);
  // This report leaves the root logger out, hence Loggers(1), while the loggers report below
  // starts with it. Both appenders are listed here, although only Main is attached to a logger.
  EXPECT_EQ(factory.GetFactoryReport(),
            "Loggers(1):\r\n-----------\r\nLogger: a.b, threshold:INFO, additivity:yes\r\n      appender-ref: Main\r\n"
            "Appenders(2):\r\n-------------\r\n"
            "Appender name: Main, class:DailyFileAppender, threshold:DEBUG, layout:PatternLayout\r\n"
            "Appender name: Rec, class:RecordingAppender, threshold:NOTSET, layout:[NoLayout]\r\n");
  EXPECT_EQ(factory.GetLoggersReport(),
            "Logger:Root, threshold:INFO, additivity:yes\r\n"
            "Logger:a.b, threshold:INFO, additivity:yes\r\n"
            "   Appender(1):Main, class:DailyFileAppender, layout:PatternLayout, params:DatePattern:'.'yyyy-MM-dd\r\n");

  EXPECT_TRUE(factory.RemoveAppender(rec));
  // The error text still takes the name from this pointer, so an appender made by the factory must
  // stay alive after it has been removed.
  EXPECT_FALSE(factory.RemoveAppender(rec));
  EXPECT_EQ(factory.GetErrorText(), "Appender 'Rec' not found in factory");
}

TEST(LoggingFactory, StartAndStopReportEveryFailure) {
  CLogFactory factory;
  // Declared after the factory and therefore destroyed before it. The test removes them at its end
  // so that the factory's destructor does not meet pointers to dead objects.
  RecordingAppender one("one", 900), two("two", 900), manual("manual", 900);
  one.failOpen = true;
  two.failOpen = true;
  manual.SetAutoStart(FALSE);
  factory.AddAppender(&one, FALSE);
  factory.AddAppender(&two, FALSE);
  factory.AddAppender(&manual, FALSE);
  RecordingAppender sameName("ONE", 900);
  // A name that differs only in case is a duplicate: the new appender is not added, and the caller
  // gets the listed one back.
  EXPECT_EQ(factory.AddAppender(&sameName, FALSE), &one);

  std::string errors;
  // One failure does not end the loop: both appenders are tried and their messages joined by "\n",
  // with none at the end. "manual" is skipped because its auto-start is off.
  EXPECT_FALSE(factory.StartAppenders(errors));
  EXPECT_EQ(errors, "Unable to start appender 'one' (no way)\nUnable to start appender 'two' (no way)");
  EXPECT_FALSE(manual.IsStarted());
  one.failOpen = two.failOpen = false;
  EXPECT_TRUE(factory.StartAppenders(errors));
  // The text is replaced on each call, so the two messages of the failed attempt are gone.
  EXPECT_EQ(errors, "");
  two.failClose = true;
  EXPECT_FALSE(factory.StopAppenders(errors));
  EXPECT_EQ(errors, "Unable to stop appender 'two' (stuck)");
  two.failClose = false;
  // The factory does not delete appenders the program owns.
  factory.RemoveAppender(&one);
  factory.RemoveAppender(&two);
  factory.RemoveAppender(&manual);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
