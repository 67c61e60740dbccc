// Levels, date patterns, helpers and layouts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "commonlib/base/paths.h"
#include "logging/fileappender.h"
#include "logging/layout.h"
#include "logging/logclock.h"
#include "logging/logdate.h"
#include "logging/loghelpers.h"
#include "logging/loglevel.h"

namespace HARBIX_TEST_FILE {

namespace {

SYSTEMTIME At(int y, int mo, int d, int h, int mi, int s, int ms) {
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(mo);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  t.wMilliseconds = static_cast<WORD>(ms);
  return t;
}

// Holds the time still for one scope by installing itself as the global log clock. The destructor
// passes null so that no pointer to the dead object is left. Two at once would not nest: the end
// of the inner one would also uninstall the outer.
class FixedClock : public ILogClock {
 public:
  explicit FixedClock(SYSTEMTIME t) : m_time(t) { SetLogClock(this); }
  ~FixedClock() override { SetLogClock(nullptr); }
  SYSTEMTIME LocalTime() override { return m_time; }
  DWORD TickCount() override { return 1000; }

 private:
  SYSTEMTIME m_time;
};

// The fixed fields are what the layout tests print: 42 appears through %r, "MyFile" through %a and
// "FileAppender" through %b.
CLoggingEvent Event(int level, const char* category, const char* message, const char* thread = "5678") {
  CLoggingEvent e;
  e.level = level;
  e.category = category;
  e.message = message;
  e.threadName = thread;
  e.elapsedMs = 42;
  e.appenderName = "MyFile";
  e.appenderClassName = "FileAppender";
  return e;
}

TEST(LoggingLevels, NamesBothWays) {
  struct Case {
    int level;
    const char* name;
  } cases[] = {{-3, "UNDEFINED"}, {-2, "OFF"},     {0, "FATAL"},    {100, "ALERT"}, {200, "CRITICAL"},
               {300, "ERROR"},    {400, "WARN"},   {500, "NOTICE"}, {600, "INFO"},  {700, "DEBUG"},
               {800, "TRACE"},    {900, "NOTSET"}, {1000, "ALL"},   {9998, ""},     {650, "Unconditional"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(LogLevelToName(c.level), c.name) << c.level;
    // Three rows have no way back. -3 is also the answer for an unknown name, 9998 has an empty
    // name and is reached through "force", and 650 lies between two levels, where "Unconditional"
    // is only a filler text that does not parse.
    if (c.level > -3 && c.level != 9998 && c.level != 650) {
      EXPECT_EQ(LogLevelFromName(c.name), c.level) << c.name;
    }
  }
  // The short form is accepted beside the full name, and case does not matter.
  EXPECT_EQ(LogLevelFromName("cRiTiC"), 200);
  EXPECT_EQ(LogLevelFromName("CRITICAL"), 200);
  EXPECT_EQ(LogLevelFromName("force"), 9998);
  // Digits are not read as a level, even when they match one; like the empty text they give -3.
  EXPECT_EQ(LogLevelFromName("600"), -3);
  EXPECT_EQ(LogLevelFromName(""), -3);
  EXPECT_EQ(LogLevelFromName("Unconditional"), -3);
}

TEST(LoggingDates, Patterns) {
  const SYSTEMTIME t = At(2024, 3, 12, 14, 5, 9, 42);
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {nullptr, "2024-03-12 14:05:09,042"},
      {"", "2024-03-12 14:05:09,042"},
      {"iso8601", "2024-03-12 14:05:09,042"},
      {"yy_mm_DD_hh_MM_SS", "24-03-12 14:05:09"},
      {"Absolute", "14:05:09,042"},
      {"'.'yyyy-MM-dd", ".2024-03-12"},
      {"yyyyMMdd", "20240312"},
      {"dd MMM yyyy", "12 Mar. 2024"},
      {"MMMM", "March"},
      {"hh:mm a", "02:05 PM"},
      {"yyyy--MM", "2024-03"},
      {"y", "24"},
      {"yyy", "2024"},
      {"'It''s' HH", "It's 14"},
      {"''HH", "14"},
      {"HH'h unterminated", "14h unterminated"},
      {"EEE", "E"},
      {"SSS", "042"},
  };
  // A run of one letter is one field, so "y" gives 24 and "yyy" 2024. Other characters also shrink
  // to one per run: "--" gives "-", "EEE" gives "E". Quoted text is copied with '' as an
  // apostrophe, an empty pair gives nothing, and a missing end quote runs to the end. The named
  // patterns, such as yy_mm_DD_hh_MM_SS, are matched whole, before any letter is read.
  for (const Case& c : cases) EXPECT_EQ(FormatLogDateAt(c.pattern, t), c.expected) << (c.pattern ? c.pattern : "null");
  // A month name shorter than its run of M is filled with zeros on the left: "May" in four places
  // gets one zero, the seven-letter name for month 8 in nine places gets two. "March" is already
  // longer than four and stays whole.
  EXPECT_EQ(FormatLogDateAt("MMMM", At(2024, 5, 1, 0, 0, 0, 0)), "0May");
  EXPECT_EQ(FormatLogDateAt("MMMMMMMMM", At(2024, 8, 1, 0, 0, 0, 0)), "00Aughust");
  // On the 12-hour clock hour 0 is written as 12 AM, just as 14 became 02 PM above.
  EXPECT_EQ(FormatLogDateAt("hh a", At(2024, 8, 1, 0, 0, 0, 0)), "12 AM");
  EXPECT_STREQ(GetMonthName(13, TRUE), "[UnknownMonth]");

  // FormatLogDate() takes its time from the installed clock, so the result is the same as with t
  // given directly.
  FixedClock clock(t);
  EXPECT_EQ(FormatLogDate(nullptr), "2024-03-12 14:05:09,042");
}

TEST(LoggingHelpers, SplitAndComposePaths) {
  struct Case {
    const char* path;
    const char* drive;
    const char* folder;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\logs\\a.txt", "C:", "/logs/", "a", "txt"},
      {"a", "", "", "a", ""},
      {"\\\\srv\\share\\x.y.z", "//srv", "/share/", "x.y", "z"},
      {"C:\\a.b\\file", "C:", "/a.b/", "file", ""},
      {"/tmp/logs/Harbix.log", "", "/tmp/logs/", "Harbix", "log"},
      {"C:x.log", "C:", "", "x", "log"},
  };
  // Backslashes come out as slashes. The server of a network path counts as the drive ("//srv"),
  // the folder keeps its closing slash, and the extension starts after the last dot of the file
  // name, so the dot in "/a.b/" does not count.
  for (const Case& c : cases) {
    CLogPathParts parts;
    EXPECT_TRUE(SplitPath(c.path, parts));
    EXPECT_EQ(parts.drive, c.drive) << c.path;
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
  }
  CLogPathParts parts;
  SplitPath("/etc/old.txt", parts);
  // Cuts at the first dot, whereas SplitPath() cuts at the last: "x.y.z" becomes "x" and "y.z"
  // here but "x.y" and "z" there. The composed path is the same either way.
  SetNameAndExtension(parts, "x.y.z");
  EXPECT_EQ(parts.name, "x");
  EXPECT_EQ(parts.extension, "y.z");
  EXPECT_EQ(ComposePath(parts), "/etc/x.y.z");
}

TEST(LoggingHelpers, TextsAndSplitting) {
  std::vector<std::string> pieces;
  // The result is the number of pieces. Two separators in a row enclose an empty piece, and an
  // empty text still gives one piece, so the count does not drop to 0 there.
  EXPECT_EQ(SplitText(pieces, "a..b", "."), 3);
  EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b"}));
  pieces.clear();
  EXPECT_EQ(SplitText(pieces, "", ",;"), 1);
  EXPECT_EQ(pieces, (std::vector<std::string>{""}));
  EXPECT_TRUE(TextToBool("TRUE"));
  EXPECT_TRUE(TextToBool("1"));
  EXPECT_FALSE(TextToBool("yes"));
  EXPECT_FALSE(TextToBool("2"));
  // The two directions differ: any of these non-zero numbers would print as "true", but of the
  // texts tried only "TRUE" and "1" read as true, and "2" does not.
  EXPECT_EQ(BoolToText(5), "true");
  EXPECT_STREQ(GetLineEnd(), "\r\n");
  // Leading blanks are skipped and reading stops at the first character that is no digit, so ".3"
  // below gives 0.
  EXPECT_EQ(LogAtoi("  -15x"), -15);
  EXPECT_EQ(GetSystemErrorText(2), "The system cannot find the file specified. [2]");
  // The code is printed as an unsigned number: FFFFFFF0h is 4294967280, not -16.
  EXPECT_EQ(GetSystemErrorText(0xFFFFFFF0u), "[Unknown error code:4294967280]");
  EXPECT_NE(GetProgramFileName(), "[NoModuleName]");
  // The program folder has no closing slash, so callers add one before the file name.
  EXPECT_EQ(GetProgramFolder() + "/" + GetProgramFileName(), GetModulePath());
  EXPECT_EQ(LogAtoi(".3"), 0);
}

TEST(LoggingHelpers, ExpandLogFileName) {
  setenv("HX_LOGTEST_DIR", "/t/logs", 1);
  // Needed because braces are skipped and do not end a name: "${HX_LOGTEST_DIR}x.log" is read as
  // HX_LOGTEST_DIRx followed by ".log", which gives "/other.log".
  setenv("HX_LOGTEST_DIRx", "/other", 1);
  setenv("HX_LOGTEST_USER", "jdoe", 1);
  // Unset explicitly in case the environment has it; an undefined variable expands to nothing.
  unsetenv("HX_LOGTEST_UNDEFINED");
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"%HX_LOGTEST_DIR%\\\\HarbixLogDir\\\\Harbix.log", "/t/logs//HarbixLogDir//Harbix.log"},
      {"%HX_LOGTEST_UNDEFINED%\\a.log", "/a.log"},
      {"${HX_LOGTEST_DIR}x.log", "/other.log"},
      {"$HX_LOGTEST_DIR/a.log", "/t/logs/a.log"},
      {"100%% $HX_LOGTEST_USER.log", "100% jdoe.log"},
      {"$EXEPATH/logs/a.log", GetProgramFolder() + "/logs/a.log"},
      {"a$-b", "a-b"},
      {"x%HX_LOGTEST_{USER}", "xjdoe"},
  };
  // A name after $ ends at a character such as "/", "." or "-"; with no name at all the $ just
  // disappears. "%%" gives one percent sign, and EXEPATH is answered with the program folder.
  // Backslashes turn into slashes one for one, so doubled ones stay doubled.
  for (const Case& c : cases) EXPECT_EQ(ExpandLogFileName(c.text), c.expected) << c.text;
}

TEST(LoggingLayouts, PatternConversions) {
  FixedClock clock(At(2024, 3, 12, 14, 5, 9, 42));
  setenv("USERNAME", "jdoe", 1);
  struct Case {
    const char* pattern;
    int level;
    const char* category;
    const char* expected;
  } cases[] = {
      {"%d [%-5p] [%-15c{1}-%8t] %m%n", 600, "net.trevalo.Harbix.Client",
       "2024-03-12 14:05:09,042 [INFO ] [Client         -    5678] hello\r\n"},
      {"%-5p - %m%n", 400, "a", "WARN  - hello\r\n"},
      {"%-5p|", 500, "a", "NOTICE|"},
      {"%c{2}|%c{1}|%c{0}|%c{}|%c{x}", 600, "net.trevalo.Harbix.Client",
       "Harbix.Client|Client||net.trevalo.Harbix.Client|"},
      {"%c{1}", 600, "nodots", "nodots"},
      {"%d{ABSOLUTE}", 600, "a", "14:05:09,042"},
      {"%R%%%r", 600, "a", "%42"},
      {"[%p]", 9998, "a", "[]"},
      {"%a/%b/%u", 600, "a", "MyFile/FileAppender/jdoe"},
      {"a\\nb\\Nc\\\\d\\xe", 600, "a", "a\r\nb\nc\\de"},
      {"%.3m|", 600, "a", "hello|"},
      {"100% done", 600, "a", "1002024-03-12 14:05:09,042one"},
      {"end\\", 600, "a", "end"},
  };
  // A width pads with blanks, on the right after "-": "Client" in %-15c{1} gets nine. %c{2} keeps
  // the last two parts of the category, {0} and {x} none, {} all. A precision as in %.3m does not
  // cut. In "100% done" the blank after % is passed over, so "% d" is a date and "one" remains.
  // Unknown backslash escapes and a trailing backslash give nothing.
  for (const Case& c : cases) {
    CPatternLayout layout(c.pattern);
    CLoggingEvent e = Event(c.level, c.category, "hello");
    std::string out;
    EXPECT_TRUE(layout.Format(&e, out)) << c.pattern;
    EXPECT_EQ(out, c.expected) << c.pattern;
  }
  // Without "-" the blanks go in front: "12" in eight places gets six of them.
  CPatternLayout t8("%8t");
  CLoggingEvent e12 = Event(600, "a", "m", "12");
  std::string out;
  t8.Format(&e12, out);
  EXPECT_EQ(out, "      12");
}

TEST(LoggingLayouts, MalformedPatternDropsTheEvent) {
  // Four ways to break a pattern: an unknown letter, an open brace, a percent sign at the end, and
  // a width with no letter after it.
  for (const char* pattern : {"before %x after", "%c{1", "tail %", "%-5"}) {
    CPatternLayout layout(pattern);
    CLoggingEvent e = Event(600, "a.b", "m");
    std::string out = "stale";
    // Only the result is checked. The contents of "out" after a failure are left open, so a caller
    // must not write them.
    EXPECT_FALSE(layout.Format(&e, out)) << pattern;
  }
}

TEST(LoggingLayouts, SimpleBasicNullCsvAndParams) {
  CLoggingEvent e = Event(300, "a", "msg");
  std::string out;
  CSimpleLayout simple;
  simple.Format(&e, out);
  EXPECT_EQ(out, "ERROR - msg\r\n");
  CBasicLayout basic;
  basic.Format(&e, out);
  EXPECT_EQ(out, "msg\r\n");
  CNullLayout null;
  // Success with an empty text: the call replaces the previous contents of "out", and the event
  // does not count as failed.
  EXPECT_TRUE(null.Format(&e, out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(null.SetParam("ConversionPattern", "x"));

  CPatternLayout pattern;
  EXPECT_EQ(pattern.GetParam("conversionpattern"), "%-5p - %m%n");
  CCSVLayout csv;
  // With no header set there is nothing to write, which FALSE tells the caller. Once set, the
  // header gets its own line end.
  EXPECT_FALSE(csv.GetHeader(out, "FileAppender", "f"));
  EXPECT_TRUE(csv.SetParam("header", "level;message"));
  EXPECT_TRUE(csv.SetParam("ConversionPattern", "%p;%m%n"));
  EXPECT_TRUE(csv.GetHeader(out, "FileAppender", "f"));
  EXPECT_EQ(out, "level;message\r\n");
  csv.Format(&e, out);
  EXPECT_EQ(out, "ERROR;msg\r\n");
  EXPECT_EQ(csv.GetParam("Header"), "");
}

TEST(LoggingLayouts, HtmlPageEscapesOutsideText) {
  FixedClock clock(At(2024, 3, 12, 14, 5, 9, 42));
  CHTMLLayout html;
  std::string out;
  ASSERT_TRUE(html.GetHeader(out, "FileAppender", "MyFile"));
  // With start position 0, rfind() can match only at the very beginning, so this tests a prefix
  // without searching the page.
  EXPECT_EQ(out.rfind("<html><head><title>HTML layout FileAppender:MyFile log messages report</title>"
                      "<style type=\"text/css\">body,table,td,div {font-family:Verdana, Arial, sans-serif; "
                      "font-size:10pt; background-color:#ece9d8;  }\n",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("Appender FileAppender:MyFile - Log session start time 2024-03-12 14:05:09,042<br><br>"),
            std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 6), "</tr>\n");
  html.SetParam("Title", "Mine");
  html.GetHeader(out, "FileAppender", "MyFile");
  EXPECT_EQ(out.rfind("<html><head><title>Mine</title>", 0), 0u);

  CLoggingEvent e = Event(300, "a<b>", "x < y & \"z\" > w");
  // Category and message can hold any characters, so < > & and quotes are turned into entities.
  // The font tag around the level is the layout's own markup and must stay unescaped.
  ASSERT_TRUE(html.Format(&e, out));
  EXPECT_EQ(out,
            "<tr><td>42</td><td>2024-03-12 14:05:09,042</td><td>a&lt;b&gt;</td><td><font color=\"Red\">ERROR</font>"
            "</td><td>x &lt; y &amp; &quot;z&quot; &gt; w</td>\n");
  // The footer closes the table and the page opened by the header, so the file is complete only
  // after the appender's last event.
  ASSERT_TRUE(html.GetFooter(out, "FileAppender", "MyFile"));
  EXPECT_EQ(out,
            "</table><br>Appender FileAppender:MyFile - Log session end time 2024-03-12 14:05:09,042<hr size=2 "
            "noshade></body></html>\n");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
