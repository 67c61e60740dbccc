// The small services of the terminal objects: error-detail files, the folder
// of a terminal path, day counts and date texts, configuration listings and
// the end of the fleet's objects with their log lines.
#include "console/model/terminalhelpers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "commonlib/datetimeex.h"
#include "console/model/configobjects.h"
#include "logging/appender.h"
#include "logging/logfactory.h"
#include "model_test_util.h"

namespace HARBIX_TEST_FILE {

namespace {

// Binary mode writes CR and LF exactly as given. The stream is a temporary, so the file is closed
// before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Each line comes back ended by a single LF, also a last line that had no end in the file. One CR
// directly before the LF is dropped with it; a CR anywhere else is part of the text, so "a\r\r\n"
// gives "a\r\n".
TEST(TerminalHelpers, ErrorDetailFileTexts) {
  model_test::TempEnvironment env;
  const std::string path = env.Root() + "/error.log";
  // 4500 characters make pieces of 1999, 1999 and 502, each returned as a line of its own.
  const std::string longLine(4500, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"empty file", "", ""},
      {"one line without an end", "refused", "refused\n"},
      {"CR LF lines", "a\r\nb\r\n", "a\nb\n"},
      {"empty line kept", "a\n\nb\n", "a\n\nb\n"},
      {"a CR inside a line kept", "a\rb\r\nc\n", "a\rb\nc\n"},
      {"CR CR LF keeps the first CR", "a\r\r\n", "a\r\n"},
      {"a CR at the end without LF kept", "a\r", "a\r\n"},
      {"a line of CR only", "\r\nb\n", "\nb\n"},
      {"long line in pieces of 1999", longLine + "\n",
       std::string(1999, 'x') + "\n" + std::string(1999, 'x') + "\n" + std::string(502, 'x') + "\n"},
  };
  for (const Case& c : cases) {
    // Opening the file for writing empties it, so every case can use the same path.
    WriteFile(path, c.bytes);
    EXPECT_EQ(ReadErrorDetailFile(path), c.text) << c.what;
  }
  // A missing file gives this fixed text, unlike an empty file, which gives an empty text.
  EXPECT_EQ(ReadErrorDetailFile(env.Root() + "/missing.log"), "[No error detail]");
}

// The path is cut at its last slash and the slash goes too, so "/ca.pem" leaves nothing. A path
// without a slash comes back whole, and a slash at the end only loses itself.
TEST(TerminalHelpers, RemoteDirectoryOfAPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"/config/cert/ca.pem", "/config/cert"},
      {"ca.pem", "ca.pem"},
      {"/ca.pem", ""},
      {"/config/cert/", "/config/cert"},
      {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(GetRemoteDirectory(path), folder) << path;
}

// The count is of whole days since 1970/01/01, with the time of day dropped: 23:59:59 on the first
// day is still 0. For 2000/03/01 it is 30 years of 365 days, 7 leap days and the 60 days of
// January and February: 10950 + 7 + 60 = 11017.
TEST(TerminalHelpers, DayCountsBothWays) {
  const struct {
    CDateTimeEx date;
    const char* days;
  } counts[] = {
      {CDateTimeEx(1970, 1, 2, 0, 0, 0, 0), "1"},
      {CDateTimeEx(1970, 1, 1, 23, 59, 59, 0), "0"},
      {CDateTimeEx(2000, 3, 1, 12, 0, 0, 0), "11017"},
      {CDateTimeEx(2024, 12, 31, 0, 0, 0, 0), "20088"},
  };
  for (const auto& c : counts) EXPECT_EQ(FormatDateDays(c.date), c.days) << c.date.GetText();

  // The setter: the count's midnight, or FALSE with the date unchanged.
  const struct {
    // "0" is refused by the setter, although the formatter gives "0" for the first day. Text after
    // the digits, a minus sign, an empty text and a count as large as 99999999 are refused as
    // well.
    const char* text;
    BOOL set;
    const char* result;
  } setters[] = {
      {"1", TRUE, "1970/01/02 00:00:00"},         {"11017", TRUE, "2000/03/01 00:00:00"},
      {"0", FALSE, "2011/05/06 07:08:09"},        {"", FALSE, "2011/05/06 07:08:09"},
      {"12a", FALSE, "2011/05/06 07:08:09"},      {"-3", FALSE, "2011/05/06 07:08:09"},
      {"99999999", FALSE, "2011/05/06 07:08:09"},
  };
  for (const auto& c : setters) {
    // The start value has a time other than midnight, so a refused text that still cleared the
    // time would show.
    CDateTimeEx date(2011, 5, 6, 7, 8, 9, 0);
    EXPECT_EQ(SetDateFromDays(date, c.text), c.set) << c.text;
    EXPECT_EQ(date.GetText(), c.result) << c.text;
  }
  // A date that holds no chosen value yet takes the count, and formatting gives the same count
  // back.
  CDateTimeEx date;
  ASSERT_TRUE(SetDateFromDays(date, "20088"));
  EXPECT_EQ(FormatDateDays(date), "20088");
}

TEST(TerminalHelpers, DateTextsInTheUsersLocale) {
  const std::string text = "2024/03/05 14:07:09";
  EXPECT_EQ(FormatDateText(text), CDateTimeEx(text).Format(52, "+"));
  // The short date and the time, one blank between.
  const std::string shown = FormatDateText(text);
  const DateLocalePatterns& patterns = GetDateLocalePatterns(GetUserDateLocale());
  // The expected text is built from the patterns of the user's own locale, so the test does not
  // depend on the machine's language.
  EXPECT_EQ(shown, CDateTimeEx(text).FormatPattern(std::string(patterns.shortDate) + " " + patterns.time)) << shown;
  // Whatever the locale's order, the year must appear with all four digits.
  EXPECT_NE(shown.find("2024"), std::string::npos) << shown;
  EXPECT_EQ(FormatDateText(""), "");
}

// The variables of a namespace are listed before its nested namespaces: ip was added after wifi
// and still comes first. Each line starts with the path, joined by backslashes, and ends with CR
// LF. A variable at the root has an empty path, so its line begins with the blank.
TEST(TerminalHelpers, ConfigurationTreeListing) {
  CConfigTreeItem tree;
  tree.AddChild(CConfigTreeItem(CConfigTreeItem::Variable, "root", "r"));
  tree.SetVariable("network", "name", "T1");
  tree.SetVariable("network/wifi", "ssid", "shop");
  tree.SetVariable("network", "ip", "10.0.0.5");
  tree.SetVariable("icewm", "menu", "");
  EXPECT_EQ(ConfigTreeToText(tree, ""),
            " [root:r]\r\n"
            "network\r\n"
            "network [name:T1]\r\n"
            "network [ip:10.0.0.5]\r\n"
            "network\\wifi\r\n"
            "network\\wifi [ssid:shop]\r\n"
            "icewm\r\n"
            "icewm [menu:]\r\n");
  EXPECT_EQ(ConfigTreeToText(CConfigTreeItem(), ""), "");

  // The listing of a configuration object is the listing of its tree, without the object's id or
  // name.
  CConfigurationTemplate templ(3, "T");
  templ.GetConfigTree().SetVariable("network", "name", "T1");
  EXPECT_EQ(GetConfigAsText(templ), "network\r\nnetwork [name:T1]\r\n");
}

// Every line a logger writes, kept.
class CRecordingAppender : public CAppenderSkeleton {
 public:
  CRecordingAppender() : CAppenderSkeleton("TerminalHelpersRecorder", LOG_LEVEL_ALL, 0) {}
  void Write(const std::string& text, CLoggingEvent* event) override {
    // Only text that comes with a logging event is kept.
    if (event == nullptr) return;
    std::lock_guard<std::mutex> hold(m_linesLock);
    m_lines += text;
  }
  // Hands over the kept lines and leaves the store empty, so each check sees only what was logged
  // since the last call.
  std::string Lines() {
    std::lock_guard<std::mutex> hold(m_linesLock);
    return std::exchange(m_lines, std::string());
  }

 private:
  std::mutex m_linesLock;
  std::string m_lines;
};

// Destroy takes the object over through its unique_ptr, logs one line with the kind, id and name,
// and frees it. The live counts show the freeing and the recorder shows the line.
TEST(TerminalHelpers, DestroyLogsAndFreesEachKind) {
  // The terminal objects read settings: the store is the test's own.
  model_test::TempEnvironment env;
  // The loggers are given this address and keep it after the test ends, so the recorder has to
  // outlive the test body.
  static CRecordingAppender recorder;
  std::string error;
  ASSERT_TRUE(recorder.Start(error)) << error;
  for (const char* name : {"net.trevalo.Harbix.Client.GroupObject", "net.trevalo.Harbix.Client.TemplateObject",
                           "net.trevalo.Harbix.Client.TerminalObject"}) {
    CLogger* log = g_LogFactory.GetLogger(name);
    // The loggers outlive the test as well. When the test is repeated in one process, this keeps
    // the recorder from being added twice and each line from being recorded twice.
    if (log->GetAppenderCount() == 0 || log->GetAppender(0) != &recorder) log->AddAppender(&recorder);
    log->SetLevel(LOG_LEVEL_DEBUG);
  }
  // Drops whatever was logged before the objects under test exist.
  recorder.Lines();

  // Objects of other tests may still be alive, so the counts are compared with these start values
  // and not with zero.
  const int groups = GetLiveGroupObjectCount();
  const int templates = GetLiveTemplateObjectCount();
  const int terminals = GetLiveTerminalObjectCount();
  CConfigurationGroup::Destroy(std::make_unique<CConfigurationGroup>(12, "Shop", "", 0, 0, "", "", 0));
  EXPECT_NE(recorder.Lines().find("Destroying group object(ID:12):'Shop'"), std::string::npos);
  CConfigurationTemplate::Destroy(std::make_unique<CConfigurationTemplate>(4, "Kiosk"));
  EXPECT_NE(recorder.Lines().find("Destroying template object(ID:4):'Kiosk'"), std::string::npos);
  CConfigurationTerminalLinux::Destroy(std::make_unique<CConfigurationTerminalLinux>(
      7, "L7", "00:11:22:33:44:55", "", "", inet_addr("10.0.0.7"), 0, 0, 0, 0, 0, "", 22, "", 6001, 6, 0));
  EXPECT_NE(recorder.Lines().find("Destroying linux terminal object(ID:7):'L7'"), std::string::npos);
  auto windows = std::make_unique<CConfigurationTerminalWindows>(8, "W8", "00:11:22:33:44:66", "", "",
                                                                 inet_addr("10.0.0.8"), 0, 0, 0, 0, 0, 8443, 0, 6, 0);
  windows->m_agentLogText = "log";
  CConfigurationTerminalWindows::Destroy(std::move(windows));
  EXPECT_NE(recorder.Lines().find("Destroying windows terminal object(ID:8):'W8'"), std::string::npos);
  // Equal counts mean that each object made above was also destroyed.
  EXPECT_EQ(GetLiveGroupObjectCount(), groups);
  EXPECT_EQ(GetLiveTemplateObjectCount(), templates);
  EXPECT_EQ(GetLiveTerminalObjectCount(), terminals);

  // Null objects are ignored: no line.
  CConfigurationGroup::Destroy(nullptr);
  CConfigurationTerminalWindows::Destroy(nullptr);
  EXPECT_EQ(recorder.Lines(), "");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
