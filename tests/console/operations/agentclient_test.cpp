// The client of the Windows agent: the reply reader and request helpers on
// their own, then every request against the stand-in agent (one per suite),
// the file transfers, the peer's identity checks and the time bound.
#include "console/operations/agentclient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/wait.h>
#include <unistd.h>

#include "commonlib/base/errortext.h"
#include "commonlib/base/md5.h"
#include "commonlib/labeltext.h"
#include "commonlib/datetimeex.h"
#include "console/operations/termscanner.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "crypto/storedvalue.h"
#include "otheruser.h"
#include "scopedenvironment.h"
#include "tests/peers/windows_agent.h"

namespace HARBIX_TEST_FILE {

namespace {

// ---------------------------------------------------------------------------
// The settings: a pass phrase of the machine that another user may not read
// (a secret of the machine store, error 5) leaves the pass phrase empty and
// says why; the setting's default never stands in.
TEST(AgentTlsSettings, AMachinePassPhraseTheUserMayNotReadIsNamed) {
  // Giving files away with chown and taking on another user's id both need root, so without it the
  // test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to read the settings as another user (CI runs as root)";
  std::string why;
  const std::string folder = MakeOtherUserFolder("harbix-agentpass", &why);
  ASSERT_FALSE(folder.empty());
  // The guard removes the folder on every normal way out of the test, including the early returns
  // that a failed ASSERT or GTEST_SKIP makes. The error_code form of remove_all reports a failure
  // instead of throwing, and an exception leaving a destructor would end the program.
  struct Cleanup {
    std::string folder;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    }
  } cleanup{folder};
  // The reason is looked at after the guard exists, so a folder that was made but cannot be used
  // is still removed when the test is skipped.
  if (!why.empty()) GTEST_SKIP() << why;
  InstallLabelTable();
  SetInterfaceLanguage(kLanguageEnglish);
  ScopedEnvironmentVariables env;
  env.Set("HARBIX_REGISTRY_DIR", folder);
  // Root reads the value back first as a control: the stored text is encoded, the settings give
  // the plain one, and there is no error. What the child sees later can then come only from the
  // change of user and owner.
  ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword(EncodeCryptedString("machine pass")));
  EXPECT_EQ(AgentTlsSettingsFromSettings().keyPassword, "machine pass");
  EXPECT_EQ(AgentTlsSettingsFromSettings().keyPasswordError, "");
  // The folder becomes the user's, so that their own store (HKCU) is theirs;
  // the machine's secrets file stays root's, private.
  ASSERT_EQ(chown(folder.c_str(), kOtherUserId, kOtherGroupId), 0);
  // Searching backwards from position 0 can match only at the start, so rfind(...) == 0 is a
  // "begins with" test. Files with any other name keep root as their owner.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("HKEY_CURRENT_USER", 0) == 0) {
      ASSERT_EQ(chown(entry.path().c_str(), kOtherUserId, kOtherGroupId), 0) << entry.path();
    }
  }

  // The change of user is made in a child process, so this process stays root for the cleanup and
  // for the tests that follow.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child reports through its exit code, because a test failure recorded in its own copy of
    // memory would never reach the parent. It leaves with _exit, which runs no destructors; a
    // normal return would run the guard and delete the folder while the parent still needs it.
    if (!BecomeOtherUser()) _exit(10);
    const CAgentTlsSettings s = AgentTlsSettingsFromSettings();
    if (!s.keyPassword.empty()) _exit(11);
    // The text has to begin with the full name of the setting and the system's reason for error 5;
    // more text may follow.
    if (s.keyPasswordError.rfind("The setting HKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\\ClientCertPassword "
                                 "cannot be read: " +
                                     std::string(FormatErrorText(ERROR_ACCESS_DENIED)),
                                 0) != 0)
      _exit(12);
    _exit(0);
  }
  int status = 0;
  // The parent waits here before its guard removes the folder the child reads. WIFEXITED comes
  // before WEXITSTATUS because the exit code has a meaning only after a normal exit; a child ended
  // by a signal fails at that check.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setresuid, 11 a pass phrase stood in, 12 not the text naming the reason";
}

// ---------------------------------------------------------------------------
// The reply reader and the request helpers

TEST(AgentReply, HeaderEndAndLength) {
  const std::string lf = "HTTP/1.1 200 OK\nContent-Length: 17\n\n{\"status\":\"S_OK\"}";
  // The header end is the index of the first body byte, past the blank line, so it equals the
  // position of the brace. Cutting the reply there leaves the whole header block for the length
  // reader.
  EXPECT_EQ(FindAgentReplyHeaderEnd(lf), lf.find("{"));
  EXPECT_EQ(AgentReplyContentLength(lf.substr(0, FindAgentReplyHeaderEnd(lf))), 17);
  // The header name matches in lower case, and spaces around the number are skipped. The length
  // reader also takes the whole reply here, not just the header block.
  const std::string crlf = "HTTP/1.1 200 OK\r\ncontent-length:  5 \r\n\r\nhello";
  EXPECT_EQ(FindAgentReplyHeaderEnd(crlf), crlf.size() - 5);
  EXPECT_EQ(AgentReplyContentLength(crlf), 5);
  // One line end after the last header is not the blank line, so npos tells that the header block
  // is not complete yet.
  EXPECT_EQ(FindAgentReplyHeaderEnd("HTTP/1.1 200 OK\nX: y\n"), std::string::npos);
  // Two negative results are kept apart: -1 when no length is given, and -2 when one is given but
  // cannot be used, being negative, followed by other characters, or given twice with different
  // values.
  EXPECT_EQ(AgentReplyContentLength("HTTP/1.1 200 OK\nX: y\n\n"), -1);
  EXPECT_EQ(AgentReplyContentLength("HTTP/1.1 200 OK\nContent-Length: -3\n\n"), -2);
  EXPECT_EQ(AgentReplyContentLength("HTTP/1.1 200 OK\nContent-Length: 1x\n\n"), -2);
  EXPECT_EQ(AgentReplyContentLength("HTTP/1.1 200 OK\nContent-Length: 3\nContent-Length: 4\n\n"), -2);
}

// ParseAgentReply is stricter than FindAgentReplyHeaderEnd: a header block with CR LF line ends,
// whose end the finder does locate, is refused here as a reply without a body.
TEST(AgentReply, BodyMustBeOneJsonObject) {
  struct Case {
    std::string reply;
    bool ok;
  } cases[] = {
      {"HTTP/1.1 200 OK\n\n{\"status\":\"S_OK\",\"n\":1}", true},
      {"HTTP/1.1 200 OK\r\n\r\n{\"status\":\"S_OK\"}", false},  // CR LF header lines: no body
      {"HTTP/1.1 200 OK\n\n", false},
      {"HTTP/1.1 200 OK\n\n[1,2]", false},
      {"HTTP/1.1 200 OK\n\n{\"status\":", false},
      {"HTTP/1.1 200 OK\n\n{} trailing", false},
      {"no header end at all", false},
      // Nesting deeper than the reader's limit: refused, never an exception.
      {"HTTP/1.1 200 OK\n\n" + std::string(200, '['), false},
      {"HTTP/1.1 200 OK\n\n{\"a\":" + std::string(150, '[') + std::string(150, ']') + "}", false},
  };
  for (const Case& c : cases) {
    Json::Value object;
    std::string error;
    // The message shows the first 40 characters, which keeps the cases with hundreds of brackets
    // readable.
    EXPECT_EQ(ParseAgentReply(c.reply, object, error), c.ok) << c.reply.substr(0, 40);
    if (!c.ok) {
      // Every refusal has to give a reason, since callers pass this text on as the error.
      EXPECT_FALSE(error.empty());
    }
  }
}

// The one-line members (names, versions, the status) lose the line ends
// that close them; the text members (file contents, logs) are kept whole.
TEST(AgentReply, OneLineMembersLoseTheirLineEnds) {
  // The doubled backslashes put JSON escapes into the body, so the real CR and LF characters first
  // appear when the JSON reader decodes the strings.
  const std::string body =
      "{\"pv_osname\":\"Windows 10 IoT\\r\\n\",\"pv_zazod\":\"10.0.19045\\r\",\"version\":\"2.1\\n\","
      "\"name\":\"WINTERM01\",\"inner\":\"a\\r\\nb\\r\\n\",\"blank\":\"\\r\\n\",\"n\":12}";
  Json::Value object;
  std::string error;
  ASSERT_TRUE(ParseAgentReply("HTTP/1.1 200 OK\n\n" + body, object, error)) << error;
  // The line column is what AgentReplyLine gives, the text column what AgentReplyText gives. Just
  // the line ends that close a value are dropped: "a\r\nb\r\n" becomes "a\r\nb" with its inner
  // break kept, and a value made of line ends alone becomes empty. A number and a missing member
  // both read as empty text.
  const struct {
    const char* name;
    const char* line;
    const char* text;
  } cases[] = {
      {"pv_osname", "Windows 10 IoT", "Windows 10 IoT\r\n"},
      {"pv_zazod", "10.0.19045", "10.0.19045\r"},
      {"version", "2.1", "2.1\n"},
      {"name", "WINTERM01", "WINTERM01"},
      {"inner", "a\r\nb", "a\r\nb\r\n"},
      {"blank", "", "\r\n"},
      {"n", "", ""},
      {"missing", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgentReplyLine(object, c.name), c.line) << c.name;
    EXPECT_EQ(AgentReplyText(object, c.name), c.text) << c.name;
  }
}

// Each reader gives the empty or zero value for a member of another type, so a reply with an odd
// member cannot raise an exception from the JSON library.
TEST(AgentReply, MembersOfAnotherTypeReadAsEmpty) {
  Json::Value object;
  std::string error;
  ASSERT_TRUE(
      ParseAgentReply("H\n\n{\"t\":\"x\",\"n\":\"12\",\"d\":-7.9,\"big\":1e30,\"u\":4385061000,\"b\":true,\"arr\":[1]}",
                      object, error));
  EXPECT_EQ(AgentReplyText(object, "t"), "x");
  EXPECT_EQ(AgentReplyText(object, "d"), "");
  EXPECT_EQ(AgentReplyText(object, "missing"), "");
  // A number written as text is not converted: "12" reads as 0.
  EXPECT_EQ(AgentReplyNumber(object, "n"), 0);
  // The fraction is cut toward zero, so -7.9 gives -7. The unsigned reader has no place for a
  // negative value and gives 0.
  EXPECT_EQ(AgentReplyInteger(object, "d"), -7);
  EXPECT_EQ(AgentReplyUnsigned(object, "d"), 0u);
  // 1e30 is far above the largest 64-bit value, about 1.8e19, so the result stops at that limit.
  // The next value, 4385061000, is above 4294967295 and would be cut if it passed through 32 bits.
  EXPECT_EQ(AgentReplyUnsigned(object, "big"), UINT64_MAX);
  EXPECT_EQ(AgentReplyUnsigned(object, "u"), 4385061000u);
  EXPECT_EQ(AgentReplyNumber(object, "b"), 0);
  EXPECT_EQ(AgentReplyNumber(object, "arr"), 0);
}

// Fields are joined as name=value with '&' between them and are not escaped. A value that holds
// '&', '=', a line end or a zero byte would therefore be read as another field or another line,
// while spaces, backslashes and '%' go out as they are.
TEST(AgentRequest, ValuesThatWouldChangeTheRequestAreRefused) {
  struct Case {
    std::string value;
    bool ok;
  } cases[] = {{"dir C:\\", true}, {"", true},      {"%TEMP%", true}, {"a&b", false},
               {"x=1", false},     {"a\nb", false}, {"a\rb", false},  {std::string("a\0b", 3), false}};
  // The zero-byte case is built with an explicit length of 3, because a string made from the plain
  // literal would end at the zero and test just "a".
  for (const Case& c : cases) {
    std::string body = "compressed=false", error;
    EXPECT_EQ(AppendAgentField(body, "command", c.value, error), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(body, "compressed=false&command=" + c.value);
    } else {
      // A refused value leaves the body as it was, so no half-written field such as "&command="
      // stays in it.
      EXPECT_EQ(body, "compressed=false");
      EXPECT_NE(error.find("'command'"), std::string::npos);
    }
  }
}

// The local name is what follows the last separator, and both '\' and '/' count as one. Where
// nothing usable remains, as with a path ending in a separator, a bare drive or "..", the result
// is empty, so callers must treat an empty name as a refusal.
TEST(AgentRequest, LocalNamesAreBareNames) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"C:\\Windows\\Web\\wall.jpg", "wall.jpg"},
               {"%RUZIDUROVIDEZIVIZID_INSTALL_DIR%\\update_log.txt", "update_log.txt"},
               {"/images/back.png", "back.png"},
               {"plain.txt", "plain.txt"},
               {"C:\\dir\\..", ""},
               {"C:\\dir\\", ""},
               {"C:", ""},
               {"..", ""},
               {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(AgentBareFileName(c.path), c.name) << c.path;
}

TEST(AgentRequest, UptimeTextIsSixtyFourBits) {
  // The input is in milliseconds: 90061000 is 90061 seconds, which is 86400 + 3600 + 60 + 1, one
  // of each unit. In the second value, 4385061 seconds less 50 days (4320000) leave 65061, which
  // is 18 hours, 4 minutes and 21 seconds; a 32-bit count would have wrapped at 4294967296.
  EXPECT_EQ(FormatAgentUptime(90061000, "d "), "1d 01:01:01");
  // Past 49.7 days the time is not folded.
  EXPECT_EQ(FormatAgentUptime(4385061000ull, "d "), "50d 18:04:21");
}

TEST(AgentRequest, IncompressibleDataCompressesAndComesBack) {
  // Random bytes do not shrink, so the packed form comes out slightly larger than the input and
  // the output buffer needs room for that. The fixed seed gives the same bytes on every run.
  std::vector<unsigned char> data(300000);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<unsigned char>(random());
  std::vector<unsigned char> packed, plain;
  std::string error;
  ASSERT_TRUE(CompressAgentBuffer(error, data.data(), data.size(), packed, 9)) << error;
  ASSERT_TRUE(UncompressAgentBuffer(error, packed.data(), packed.size(), plain, data.size())) << error;
  EXPECT_EQ(plain, data);
  // A stream longer than announced does not fit.
  EXPECT_FALSE(UncompressAgentBuffer(error, packed.data(), packed.size(), plain, data.size() - 1));
  // -5 is zlib's Z_BUF_ERROR. The output room is the announced size, here 299999 bytes for a
  // stream of 300000, so it runs out before the stream ends.
  EXPECT_NE(error.find("Error during zlib decompression (-5)"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// Against the stand-in agent

class AgentClientPeer : public ::testing::Test {
 protected:
  // One agent serves the whole suite, so anything a test changes in it is still there for the next
  // one; SetUp and TearDown put it back.
  static void SetUpTestSuite() { StartSuiteAgent("harbix-agent", s_peer, s_folder); }
  static void TearDownTestSuite() { StopSuiteAgent(s_peer, s_folder); }
  void SetUp() override {
    // s_peer is null when the suite's folder could not be made, so the pointer is tested before
    // the agent is asked for its problem.
    if (!s_peer || !s_peer->Started())
      GTEST_SKIP() << "stand-in agent: " << (s_peer ? s_peer->Problem() : std::string("no folder"));
    // The requests recorded by earlier tests are dropped here, which lets a test compare the
    // record by count and index from zero.
    s_peer->ClearBehaviours();
    s_peer->ClearRequests();
    // The TLS settings and the multi-transaction switch belong to the process, not to a client
    // object. Tests replace them freely, and each one starts again from these values.
    SetAgentTlsSettings(Settings());
    SetAgentMultiTransactions(1);
    // The folder carries the test's name, so tests that count or compare the files in it do not
    // see those of another test.
    local_ = *s_folder + "/local-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(local_);
  }
  void TearDown() override {
    // googletest calls TearDown even when SetUp has skipped the test, and s_peer can be null then.
    if (s_peer) {
      s_peer->ClearBehaviours();
      s_peer->ClearFixture("download");
    }
    SetAgentMultiTransactions(1);
  }
  static CAgentTlsSettings Settings() {
    CAgentTlsSettings s;
    s.rootCertFile = s_peer->CaFile();
    s.clientCertFile = s_peer->ClientFile();
    s.keyPassword = s_peer->ClientPassword();
    return s;
  }
  // The recorded requests, parsed.
  static std::vector<Json::Value> Requests() {
    // The agent records one JSON object per line. A line that does not parse is left out, so the
    // counts the tests check are counts of readable records.
    std::vector<Json::Value> out;
    std::istringstream lines(s_peer->Requests());
    std::string line;
    Json::CharReaderBuilder builder;
    while (std::getline(lines, line)) {
      Json::Value v;
      std::string errors;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      if (reader->parse(line.data(), line.data() + line.size(), &v, &errors)) out.push_back(v);
    }
    return out;
  }
  static void WriteBytes(const std::string& path, const std::string& bytes) {
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written and closed before the caller goes on to read or upload it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The same size and seed give the same bytes on every run, so a failing transfer can be repeated
  // exactly.
  static std::string RandomBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
  }

  static inline WindowsAgentPeer* s_peer = nullptr;
  static inline std::string* s_folder = nullptr;
  std::string local_;
};

TEST_F(AgentClientPeer, EveryGetRequestIsSentAndItsReplyRead) {
  CSockWinAgent agent;
  // Open makes the connection and checks the peer; the requests below then follow on the same
  // client.
  ASSERT_TRUE(agent.Open(s_peer->Address())) << agent.GetLastErrorText();
  std::string version, build, install;
  ASSERT_TRUE(agent.GetVersion(version, build, install)) << agent.GetLastErrorText();
  EXPECT_EQ(version, "3.2.1");
  EXPECT_EQ(build, "2024-05-06");
  EXPECT_EQ(install, "C:\\Program Files\\QelAgent");
  CDateTimeEx date;
  ASSERT_TRUE(agent.GetDateTime(date));
  EXPECT_EQ(date.GetSecondsSince1970(), 1700000000u);
  double average = 0, current = 0;
  ASSERT_TRUE(agent.GetSystemCPU(average, current));  // status "s_ok" in lower case
  EXPECT_DOUBLE_EQ(average, 12.5);
  EXPECT_DOUBLE_EQ(current, 40.25);
  std::vector<CAgentDisk> disks(1);
  ASSERT_TRUE(agent.GetSystemDisks(disks));
  ASSERT_EQ(disks.size(), 3u);  // appended after the one already there
  EXPECT_EQ(disks[1].device, "C:");
  EXPECT_EQ(disks[1].freeSpace, 1024000000u);
  EXPECT_EQ(disks[2].totalSpace, 10240000u);
  std::uint64_t total = 0, available = 0;
  ASSERT_TRUE(agent.GetSystemMemory(total, available));
  EXPECT_EQ(total, 2048000000u);
  EXPECT_EQ(available, 1024000000u);
  std::uint64_t uptime = 0;
  std::string uptimeText;
  ASSERT_TRUE(agent.GetSystemUptimeText(uptimeText, "d ", uptime));
  EXPECT_EQ(uptime, 4385061000u);
  EXPECT_EQ(uptimeText, "50d 18:04:21");
  CAgentIdentity id;
  ASSERT_TRUE(agent.GetSystemQelIdent(id));
  EXPECT_EQ(id.kernel, "10.0.19045-lrpwin.10-x86_64");
  EXPECT_EQ(id.systemName, "Windows 10 IoT");
  EXPECT_EQ(id.mac[0], "00:11:22:33:44:55");
  EXPECT_EQ(id.mac[1], "66:77:88:99:AA:BB");
  EXPECT_EQ(id.mac[2], "");
  // The addresses are held in network byte order, the form inet_addr gives. The agent reports two
  // adapters here, and unused places stay an empty text or 0.
  EXPECT_EQ(id.ip[0], inet_addr("127.0.0.1"));
  EXPECT_EQ(id.ip[1], inet_addr("10.1.2.3"));
  EXPECT_EQ(id.ip[2], 0u);
  EXPECT_EQ(id.netmask[1], inet_addr("255.255.0.0"));
  EXPECT_EQ(id.revision, "8e0a");
  EXPECT_TRUE(agent.Close());

  const auto requests = Requests();
  // This check stops the test when the count is wrong, because the loop below indexes all seven
  // records. They stand in the order of the calls above.
  ASSERT_EQ(requests.size(), 7u);
  const char* paths[] = {"/version",       "/datetime",      "/system/cpu",     "/system/disks",
                         "/system/memory", "/system/uptime", "/system/qelident"};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(requests[i]["verb"].asString(), "GET");
    EXPECT_EQ(requests[i]["path"].asString(), paths[i]);
    EXPECT_EQ(requests[i]["length"].asInt(), 0);
  }
  // The header block, byte for byte.
  EXPECT_EQ(requests[0]["head"].asString(),
            "GET /version HTTP/1.1\nHost: 127.0.0.1\nConnection: keep-alive\nContent-Length: 0\n"
            "Content-Type: text/plain\nAccept: text/html,application/xhtml+xml;q=0.9,image/webp,*/*;q=0.8\n"
            "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36(KHTML, like Gecko) "
            "Chrome/31.0.1650.57 Safari/537.36\n\n\r\n");
}

TEST_F(AgentClientPeer, EveryPostRequestIsFramedAsTheAgentReadsIt) {
  // The same calls run with the multi-transaction switch on and off, and the agent must receive
  // the same requests in both passes.
  for (int multi : {1, 0}) {
    SCOPED_TRACE(multi);
    s_peer->ClearRequests();
    SetAgentMultiTransactions(multi);
    CSockWinAgent agent;
    ASSERT_TRUE(agent.Open(s_peer->Address())) << agent.GetLastErrorText();
    CDateTimeEx date;
    date.SetSecondsSince1970(1700000123);
    // The one date goes out twice, as newdate and as date, both in seconds since 1970.
    ASSERT_TRUE(agent.PostDateTimeUpdate(date));
    std::string output;
    // An empty start directory is sent as %TEMP%, which the reply text shows as well.
    ASSERT_TRUE(agent.PostSystemExec("ipconfig /all", "", output));
    EXPECT_EQ(output, "ran ipconfig /all in %TEMP%");
    // A delay of 10 gives "after=10", and 0 is a real delay that gives "after=0". The largest
    // 32-bit value, used for the shutdown below, leaves the field out, so that request has an
    // empty body.
    ASSERT_TRUE(agent.PostSystemReboot(10));
    ASSERT_TRUE(agent.PostSystemReboot(0));
    ASSERT_TRUE(agent.PostSystemShutdown(0xFFFFFFFFu));
    std::string logFile;
    ASSERT_TRUE(agent.PostUpdate("%TEMP%\\QelAgentWin.exe", logFile));
    EXPECT_EQ(logFile, "");
    std::string logName, logData;
    ASSERT_TRUE(agent.PostFileLog(logName, logData, 75));
    EXPECT_EQ(logName, "C:\\QelAgent\\agent.log");
    EXPECT_EQ(logData, "line 1\r\nline 2\r\n");
    agent.Close();

    const auto r = Requests();
    ASSERT_EQ(r.size(), 7u);
    struct Expect {
      const char* path;
      const char* body;
    } expected[] = {{"/datetime/update", "newdate=1700000123&date=1700000123"},
                    {"/system/exec", "command=ipconfig /all&startdirectory=%TEMP%"},
                    {"/system/reboot", "after=10"},
                    {"/system/reboot", "after=0"},
                    {"/system/shutdown", ""},
                    {"/update", "filepath=%TEMP%\\QelAgentWin.exe"},
                    {"/file/log", "compressed=false&maxlines=75"}};
    for (size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(r[i]["verb"].asString(), "POST");
      EXPECT_EQ(r[i]["path"].asString(), expected[i].path);
      EXPECT_EQ(r[i]["body"].asString(), expected[i].body);
      // The announced length is the byte count of the body text alone.
      EXPECT_EQ(r[i]["length"].asUInt(), std::strlen(expected[i].body));
      EXPECT_TRUE(r[i]["tail_ok"].asBool());
    }
  }
}

TEST_F(AgentClientPeer, RepliesInEveryShapeAreRead) {
  // Each shape is tried with the switch on and off, since the end of a reply decides whether its
  // connection can carry another request.
  for (const char* shape : {"records", "slow", "exact", "nolength"}) {
    SCOPED_TRACE(shape);
    s_peer->ClearBehaviours();
    s_peer->SetBehaviour(shape);
    for (int multi : {1, 0}) {
      SetAgentMultiTransactions(multi);
      CSockWinAgent agent;
      ASSERT_TRUE(agent.Open(s_peer->Address())) << agent.GetLastErrorText();
      std::string version, build, install;
      ASSERT_TRUE(agent.GetVersion(version, build, install)) << agent.GetLastErrorText();
      EXPECT_EQ(version, "3.2.1");
      // A second request on the same client (a new connection after a
      // reply that ended with the connection).
      ASSERT_TRUE(agent.GetVersion(version, build, install)) << agent.GetLastErrorText();
      agent.Close();
    }
  }
}

TEST_F(AgentClientPeer, AKeptConnectionTheAgentClosedIsMadeAgain) {
  // The agent ends the connection after each reply (it restarts during an
  // update): the next request, a read or a post with a body written in
  // several pieces, goes out on a new connection, and this process lives.
  s_peer->SetBehaviour("closeafter");
  SetAgentMultiTransactions(1);
  CSockWinAgent agent;
  ASSERT_TRUE(agent.Open(s_peer->Address())) << agent.GetLastErrorText();
  // The first request uses the connection that Open made; each of the five after it meets a
  // connection the agent has already ended and has to make a new one. No call may fail for that
  // reason.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::string version, build, install;
    ASSERT_TRUE(agent.GetVersion(version, build, install)) << agent.GetLastErrorText();
    EXPECT_EQ(version, "3.2.1");
    std::string output;
    // Writing to a socket the other side has closed can raise SIGPIPE, whose default action ends
    // the process. A request sent in pieces is the likely place to meet it.
    ASSERT_TRUE(agent.PostSystemExec("ipconfig /all", "C:\\", output)) << agent.GetLastErrorText();
    EXPECT_EQ(output, "ran ipconfig /all in C:\\");
  }
  agent.Close();
  const auto requests = Requests();
  // Three rounds of two requests give six records. A request repeated after the agent had already
  // handled it would show up here as a seventh, and for a command that would mean running it
  // twice.
  ASSERT_EQ(requests.size(), 6u);  // each request once
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(requests[i]["path"].asString(), i % 2 == 0 ? "/version" : "/system/exec") << i;
}

TEST_F(AgentClientPeer, RefusalTextsReachTheErrorText) {
  // The refusal holds the status and the reason with '|' between them: "ERR|denied" becomes 'ERR'
  // (denied). With both parts empty the call still fails and the text keeps its form.
  struct Case {
    const char* refusal;
    const char* text;
  } cases[] = {{"ERR|denied", "Query returned 'ERR' (denied)"}, {"|", "Query returned '' ()"}};
  for (const Case& c : cases) {
    s_peer->SetBehaviour("refuse", c.refusal);
    CSockWinAgent agent;
    ASSERT_TRUE(agent.Open(s_peer->Address()));
    // The output starts with a known text, so a failed call that cleared or filled it would be
    // noticed.
    std::string output = "untouched";
    EXPECT_FALSE(agent.PostSystemExec("dir", "", output));
    EXPECT_EQ(agent.GetLastErrorText(), c.text);
    EXPECT_EQ(output, "untouched");
  }
}

TEST_F(AgentClientPeer, ValuesThatWouldChangeTheRequestSendNothing) {
  CSockWinAgent agent;
  ASSERT_TRUE(agent.Open(s_peer->Address()));
  std::string output;
  // Three request kinds each get a different forbidden character: '&' in a command, '=' in an
  // update path and a line end in a download path.
  EXPECT_FALSE(agent.PostSystemExec("del x & format c:", "", output));
  EXPECT_NE(agent.GetLastErrorText().find("'command'"), std::string::npos);
  EXPECT_FALSE(agent.PostUpdate("a=b", output));
  std::uint64_t size = 0, transfer = 0;
  std::uint32_t elapsed = 0;
  EXPECT_FALSE(agent.PostFileDownload(FALSE, TRUE, "C:\\x\ny", local_ + "/x", size, transfer, elapsed));
  agent.Close();
  // The connection was opened, yet the record is empty: a value is checked before the first byte
  // of its request is written, and opening alone records no request.
  EXPECT_TRUE(Requests().empty());
}

// Upload then download, each size, each form; the agent's copy and the
// local copy are byte-exact.
TEST_F(AgentClientPeer, TransfersRoundTripByteExact) {
  // The sizes are an empty file, a short text, the largest payload of one TLS record, the upload
  // limit itself and 5 MiB, which is over that limit and can therefore only be downloaded.
  const size_t sizes[] = {0, 11, 16384, kAgentMaxUploadSize, 5u * 1024 * 1024};
  unsigned seed = 1;
  for (size_t size : sizes) {
    for (BOOL compressed : {TRUE, FALSE}) {
      SCOPED_TRACE(std::to_string(size) + (compressed ? " compressed" : " plain"));
      // The seed moves on with each random file, so the compressed and the plain pass of one size
      // carry different bytes. Both use the same remote name, and a copy left over from the first
      // pass would not match in the second.
      const std::string bytes = size == 11 ? std::string("hello world") : RandomBytes(size, seed++);
      const std::string remote = "C:\\data\\file-" + std::to_string(size) + ".bin";
      CSockWinAgent agent;
      ASSERT_TRUE(agent.Open(s_peer->Address()));
      std::uint64_t fileSize = 0, transfer = 0;
      std::uint32_t elapsed = 0;
      const std::string source = local_ + "/source.bin";
      WriteBytes(source, bytes);
      // The limit is inclusive: a file of exactly kAgentMaxUploadSize bytes is accepted.
      if (size <= kAgentMaxUploadSize) {
        ASSERT_TRUE(agent.PostFileUpload(FALSE, compressed, source, remote, fileSize, transfer, elapsed))
            << agent.GetLastErrorText();
        EXPECT_EQ(fileSize, size);
        EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath(remote)), bytes);
      } else {
        // Over the agent's upload limit: refused before anything is sent.
        s_peer->ClearRequests();
        EXPECT_FALSE(agent.PostFileUpload(FALSE, compressed, source, remote, fileSize, transfer, elapsed));
        EXPECT_NE(agent.GetLastErrorText().find("Unable to upload file larger than 2048000 bytes"), std::string::npos);
        EXPECT_TRUE(Requests().empty());
        // The refused file is put straight into the agent's storage, so its download can still be
        // tested.
        WriteBytes(s_peer->StoredFilePath(remote), bytes);
      }
      const std::string target = local_ + "/target.bin";
      ASSERT_TRUE(agent.PostFileDownload(FALSE, compressed, remote, target, fileSize, transfer, elapsed))
          << agent.GetLastErrorText();
      EXPECT_EQ(fileSize, size);
      // The contents are compared inside EXPECT_TRUE, so a mismatch does not print megabytes of
      // binary data.
      EXPECT_TRUE(WindowsAgentPeer::ReadText(target) == bytes);
      agent.Close();
    }
  }
  // The upload's fields, in order, with the digest of the plain bytes.
  const auto r = Requests();
  // The last pass cleared the record before its refused upload, so what remains is the plain
  // download of 5 * 1024 * 1024 = 5242880 bytes.
  ASSERT_FALSE(r.empty());
  const Json::Value& last = r.back();
  EXPECT_EQ(last["path"].asString(), "/file/download/any");
  EXPECT_EQ(last["body"].asString(), "compressed=false&path=C:\\data\\file-5242880.bin");
}

TEST_F(AgentClientPeer, UploadFieldsAndDigestOfThePlainBytes) {
  const std::string source = local_ + "/conf.txt";
  WriteBytes(source, "basic.name=\"x\"\n");
  struct stat st {};
  // The file's time is read before the upload, to be compared with the filedate field that is
  // sent.
  ASSERT_EQ(stat(source.c_str(), &st), 0);
  CSockWinAgent agent;
  ASSERT_TRUE(agent.Open(s_peer->Address()));
  std::uint64_t size = 0, transfer = 0;
  std::uint32_t elapsed = 0;
  // With the first argument TRUE and no remote name the request goes to the config path, and its
  // fields include no path at all.
  ASSERT_TRUE(agent.PostFileUpload(TRUE, TRUE, source, "", size, transfer, elapsed));
  agent.Close();
  const auto r = Requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["path"].asString(), "/file/upload/config");
  Json::Value order = r[0]["order"];
  ASSERT_EQ(order.size(), 5u);
  const char* names[] = {"compressed", "filedate", "filesize", "md5sum", "filecontent"};
  for (Json::ArrayIndex i = 0; i < 5; ++i) EXPECT_EQ(order[i].asString(), names[i]);
  EXPECT_EQ(r[0]["fields"]["compressed"].asString(), "true");
  // The date is the source file's modification time in whole seconds; the fraction is not sent.
  EXPECT_EQ(r[0]["fields"]["filedate"].asString(), std::to_string(st.st_mtim.tv_sec));
  // The digest covers the 15 bytes of the file as they are on disk, although this upload is
  // compressed, so the receiver can check it only after uncompressing.
  EXPECT_EQ(r[0]["fields"]["md5sum"].asString(), GetMD5Hex("basic.name=\"x\"\n", 15));
  EXPECT_EQ(WindowsAgentPeer::ReadText(s_peer->StoredFilePath("")), "basic.name=\"x\"\n");
}

TEST_F(AgentClientPeer, DownloadIsCheckedBeforeItReplacesTheFile) {
  const std::string remote = "C:\\data\\checked.txt";
  WriteBytes(s_peer->StoredFilePath(remote), "new content");
  const std::string target = local_ + "/checked.txt";
  struct Case {
    const char* override;
    // The form decides which check catches a wrong size. The content has 11 bytes and the reply
    // claims 3: a plain download compares the two numbers after writing, while a compressed one
    // has room for just 3 bytes and stops inside zlib.
    BOOL compressed;
    const char* text;
  } cases[] = {
      {R"({"md5": "00000000000000000000000000000000"})", TRUE, "MD5Sum computed("},
      {R"({"filesize": 3})", FALSE, "File size written(11) differs from file size expected(3)"},
      {R"({"filesize": 3})", TRUE, "Error during zlib decompression (-5)"},
      {R"({"filecontent": "bm90IHpsaWI="})", TRUE, "Error while uncompressing data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.override);
    // The target gets its old content again before each case, so finding it unchanged afterwards
    // says something about that case alone.
    WriteBytes(target, "previous good copy");
    // The fixture replaces the named members of the agent's reply and leaves the others as they
    // were, so each case is wrong in one place.
    s_peer->SetFixture("download", c.override);
    CSockWinAgent agent;
    ASSERT_TRUE(agent.Open(s_peer->Address()));
    std::uint64_t size = 0, transfer = 0;
    std::uint32_t elapsed = 0;
    EXPECT_FALSE(agent.PostFileDownload(FALSE, c.compressed, remote, target, size, transfer, elapsed));
    EXPECT_NE(agent.GetLastErrorText().find(c.text), std::string::npos) << agent.GetLastErrorText();
    EXPECT_EQ(WindowsAgentPeer::ReadText(target), "previous good copy");
    // No temporary file stays behind.
    size_t files = 0;
    // Each regular file adds 1 to the sum. The target is the one file expected, and a temporary
    // left beside it would make the sum 2.
    for (const auto& e : std::filesystem::directory_iterator(local_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
  }
  s_peer->ClearFixture("download");
  // An upper-case digest matches; the file date becomes its times.
  s_peer->SetFixture(
      "download", R"({"md5": ")" + [] {
        std::string d = GetMD5Hex("new content", 11);
        for (char& ch : d) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return d;
      }() + R"(", "filedate": 1600000000})");
  CSockWinAgent agent;
  ASSERT_TRUE(agent.Open(s_peer->Address()));
  std::uint64_t size = 0, transfer = 0;
  std::uint32_t elapsed = 0;
  ASSERT_TRUE(agent.PostFileDownload(FALSE, FALSE, remote, target, size, transfer, elapsed))
      << agent.GetLastErrorText();
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The modification and the access time are both set from the reply's filedate.
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1600000000);
  EXPECT_EQ(WindowsAgentPeer::ReadText(target), "new content");
}

TEST_F(AgentClientPeer, PeersThatAreNotTheTerminalSendNothing) {
  struct Case {
    const char* port;
    bool otherRoot;
    const char* text;
  } cases[] = {
      {"otherca", false, "certificate"}, {"wronghost", false, "certificate"}, {"expired", false, "expired"},
      {"good", true, "certificate"},     {"plain", false, "SSL_connect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    s_peer->ClearRequests();
    CAgentTlsSettings s = Settings();
    if (c.otherRoot) s.rootCertFile = s_peer->OtherCaFile();
    // The shorter bound limits the wait on a peer that never completes the handshake.
    s.ioTimeoutMs = 5000;
    SetAgentTlsSettings(s);
    CSockWinAgent agent;
    EXPECT_FALSE(agent.Open(s_peer->Address(c.port)));
    EXPECT_NE(agent.GetLastErrorText().find(c.text), std::string::npos) << agent.GetLastErrorText();
    EXPECT_NE(agent.GetLastErrorText().find("SSL_connect"), std::string::npos);
    // Nothing of a request reached the peer.
    for (const Json::Value& r : Requests()) EXPECT_FALSE(r.isMember("path")) << r.toStyledString();
    // A client whose Open failed must not send on a later call either: the request fails as well,
    // and the record still shows no path.
    std::string version, build, install;
    EXPECT_FALSE(agent.GetVersion(version, build, install));
    for (const Json::Value& r : Requests()) EXPECT_FALSE(r.isMember("path"));
  }
}

TEST_F(AgentClientPeer, MissingCertificatesAreClearErrors) {
  CAgentTlsSettings s = Settings();
  s.rootCertFile = local_ + "/none.pem";
  SetAgentTlsSettings(s);
  {
    // The inner block ends the first client before the settings are replaced for the second one.
    CSockWinAgent agent;
    EXPECT_FALSE(agent.Open(s_peer->Address()));
    EXPECT_EQ(agent.GetLastErrorText(), "Root certificate '" + s.rootCertFile + "' is missing");
  }
  s = Settings();
  s.keyPassword = "wrong";
  SetAgentTlsSettings(s);
  CSockWinAgent agent;
  EXPECT_FALSE(agent.Open(s_peer->Address()));
  // The file exists here, so the failure comes from OpenSSL when it loads the key. Just the name
  // of the failing call is matched, since the detail beside it is the library's own text.
  EXPECT_NE(agent.GetLastErrorText().find("SSL_CTX_use_PrivateKey_file"), std::string::npos);
}

// A pass phrase setting that could not be read is never replaced: the key
// that asks for it fails naming that setting and its reason, not with the
// key file's decryption error.
TEST_F(AgentClientPeer, AKeyWhosePassPhraseCannotBeReadSaysSo) {
  CAgentTlsSettings s = Settings();
  // The pass phrase is empty and its error is set, which is the state AgentTlsSettingsFromSettings
  // leaves when the stored value may not be read. The key file is encrypted, so loading it asks
  // for the pass phrase and brings out that reason.
  s.keyPassword.clear();
  s.keyPasswordError = "The setting HKEY_LOCAL_MACHINE\\Software\\Trevalo\\Harbix\\ClientCertPassword cannot be read";
  SetAgentTlsSettings(s);
  CSockWinAgent agent;
  EXPECT_FALSE(agent.Open(s_peer->Address()));
  EXPECT_EQ(agent.GetLastErrorText(),
            "The key '" + s.clientCertFile + "' needs its pass phrase: " + s.keyPasswordError);
  SetAgentTlsSettings(Settings());
}

// The start-up builds the context at once: ready with the certificates, the
// reason when one is missing or unreadable; with no client certificate
// configured the start says nothing (the connections fail on use).
TEST_F(AgentClientPeer, TheStartUpContextIsBuiltOrSaysWhyNot) {
  const char* oldRegistry = std::getenv("HARBIX_REGISTRY_DIR");
  // The value is copied before setenv, which may make the pointer from getenv invalid. Afterwards
  // the pointer is only compared with null, to tell a variable that was not set from one that was
  // set to an empty text.
  const std::string keptRegistry = oldRegistry != nullptr ? oldRegistry : "";
  std::filesystem::create_directories(local_ + "/registry");
  // A new, empty registry folder keeps settings stored elsewhere from changing what counts as
  // configured.
  setenv("HARBIX_REGISTRY_DIR", (local_ + "/registry").c_str(), 1);
  EXPECT_TRUE(AgentCertificatesConfigured());
  // An empty text means the context is ready; any other text is the reason it is not.
  EXPECT_EQ(InitAgentTlsContext(), "");
  EXPECT_EQ(StartAgentTls(), "");

  CAgentTlsSettings s = Settings();
  s.clientCertFile = local_ + "/none.pem";
  SetAgentTlsSettings(s);
  // The authority's file alone is not the agents' certificate; a stored
  // client certificate is, and its file is missing.
  EXPECT_FALSE(AgentCertificatesConfigured());
  EXPECT_EQ(StartAgentTls(), "");
  // The file is the same missing one as before. What turns the silence into an error is that its
  // path is now stored, so someone has asked for it.
  ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(s.clientCertFile));
  EXPECT_TRUE(AgentCertificatesConfigured());
  EXPECT_EQ(StartAgentTls(), "Client certificate '" + s.clientCertFile + "' is missing");
  // The stored path is removed again, so the following steps depend on the files named in the
  // settings alone.
  ASSERT_TRUE(CRegistrySettings::DeleteUserClientCertPath());

  s = Settings();
  s.clientCertFile = local_ + "/garbage.pem";
  // The file exists, which is enough to count as configured, but its content cannot be decoded.
  // The start therefore goes on to load it and reports the OpenSSL call that failed.
  WriteBytes(s.clientCertFile, "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
  SetAgentTlsSettings(s);
  EXPECT_NE(StartAgentTls().find("SSL_CTX_use_certificate_chain_file"), std::string::npos);

  // Nothing stored and no file: not configured.
  s.rootCertFile = local_ + "/none-root.pem";
  s.clientCertFile = local_ + "/none.pem";
  SetAgentTlsSettings(s);
  EXPECT_FALSE(AgentCertificatesConfigured());
  EXPECT_EQ(StartAgentTls(), "");
  // InitAgentTlsContext reports the problem whether or not anything is configured; it is
  // StartAgentTls that stays silent in that case.
  EXPECT_NE(InitAgentTlsContext(), "");
  // A stored setting makes it configured, and its file is missing.
  ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(s.clientCertFile));
  EXPECT_TRUE(AgentCertificatesConfigured());
  // Both files are missing now and the root certificate is the one named, so it is checked before
  // the client certificate.
  EXPECT_EQ(StartAgentTls(), "Root certificate '" + s.rootCertFile + "' is missing");

  SetAgentTlsSettings(Settings());
  // A variable that was not set before is removed rather than set to an empty text, so later tests
  // find the environment as it was.
  if (oldRegistry != nullptr)
    setenv("HARBIX_REGISTRY_DIR", keptRegistry.c_str(), 1);
  else
    unsetenv("HARBIX_REGISTRY_DIR");
}

// Which settings make the agents' certificates configured, as an
// administrator stores them: a fleet server's authority alone (RootCertPath,
// the stand-in fleet server's) is not the agents' certificate, so the start
// says nothing and a connection names the client certificate it lacks; a
// client certificate that is stored and missing fails the start; a store
// with both settings reaches the agent.
TEST_F(AgentClientPeer, OnlyAClientCertificateMakesTheAgentsConfigured) {
  const std::string fleet = local_ + "/fleet";
  std::filesystem::create_directories(fleet);
  // The script makes a separate authority for the fleet server. Its ca.pem is a real, readable
  // root file, so in the first two cases the client certificate is the one thing lacking.
  ASSERT_EQ(test_support::RunProgram({"/bin/sh", std::string(HARBIX_PEERS_DIR) + "/fleet-server/make-certs.sh", fleet}),
            0);
  const char* oldRegistry = std::getenv("HARBIX_REGISTRY_DIR");
  const std::string keptRegistry = oldRegistry != nullptr ? oldRegistry : "";
  // Nothing creates this file; the path exists only as a stored setting.
  const std::string missing = local_ + "/missing-client.pem";
  struct Case {
    const char* name;
    std::string rootCertPath;    // stored; empty: not stored
    std::string clientCertPath;  // stored; empty: not stored
    bool configured;
    bool clientMissing;  // the start (when configured) and a connection name the client certificate
  } cases[] = {
      {"fleet server's authority only", fleet + "/ca.pem", "", false, true},
      {"client certificate stored and missing", fleet + "/ca.pem", missing, true, true},
      {"both settings stored", s_peer->CaFile(), s_peer->ClientFile(), true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own registry folder, so a path stored for one case cannot make the next
    // one configured.
    const std::string registry = local_ + "/registry-" + std::to_string(++n);
    std::filesystem::create_directories(registry);
    setenv("HARBIX_REGISTRY_DIR", registry.c_str(), 1);
    if (!c.rootCertPath.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(c.rootCertPath));
    }
    if (!c.clientCertPath.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(c.clientCertPath));
    }
    // The pass phrase is stored in each case, so it is never the reason for a failure. It is
    // stored as plain text here and encoded in the first test of this file, and the settings read
    // both.
    ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword(s_peer->ClientPassword()));
    // The default client file beside the program is not there.
    const std::string client = CRegistrySettings::GetClientCertPath();
    // Without a stored path the setting gives the default file. The case relies on that file being
    // absent, so this is checked before anything is concluded from it.
    if (c.clientCertPath.empty()) {
      ASSERT_FALSE(std::filesystem::exists(client)) << client;
    }
    // The settings are read from the registry at this moment, so this has to come after everything
    // the case stores.
    SetAgentTlsSettings(AgentTlsSettingsFromSettings());

    EXPECT_EQ(AgentCertificatesConfigured(), c.configured);
    const std::string clientMissing = "Client certificate '" + client + "' is missing";
    // The first case shows the difference: the client certificate is missing, but nothing asks for
    // it, so the start gives an empty text while Open below fails and names the file. In the
    // second case the start and Open give the same text.
    EXPECT_EQ(StartAgentTls(), c.configured && c.clientMissing ? clientMissing : "");
    CSockWinAgent agent;
    std::string version, build, install;
    if (c.clientMissing) {
      EXPECT_FALSE(agent.Open(s_peer->Address()));
      EXPECT_EQ(agent.GetLastErrorText(), clientMissing);
    } else {
      ASSERT_TRUE(agent.Open(s_peer->Address())) << agent.GetLastErrorText();
      EXPECT_TRUE(agent.GetVersion(version, build, install)) << agent.GetLastErrorText();
    }
  }
  SetAgentTlsSettings(Settings());
  if (oldRegistry != nullptr)
    setenv("HARBIX_REGISTRY_DIR", keptRegistry.c_str(), 1);
  else
    unsetenv("HARBIX_REGISTRY_DIR");
}

// The key's pass phrase is the user's, else the machine's: the machine's
// value is a secret only the owner of the machine store reads, and another
// user keeps a copy of their own.
TEST_F(AgentClientPeer, ThePassPhraseIsTheUsersOverTheMachines) {
  const char* oldRegistry = std::getenv("HARBIX_REGISTRY_DIR");
  const std::string keptRegistry = oldRegistry != nullptr ? oldRegistry : "";
  const std::string right = s_peer->ClientPassword();
  // The third case shows that there is no second try: once the user has a value of their own it is
  // used even when it is wrong, and the machine's right one is not consulted.
  const struct {
    const char* name;
    std::string user;     // stored; empty: not stored
    std::string machine;  // stored; empty: not stored
    bool reaches;
  } cases[] = {
      {"the machine's only", "", right, true},
      {"the user's over a wrong machine's", right, "not-the-pass-phrase", true},
      {"a wrong user's over the machine's", "not-the-pass-phrase", right, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string registry = local_ + "/registry-" + std::to_string(++n);
    std::filesystem::create_directories(registry);
    setenv("HARBIX_REGISTRY_DIR", registry.c_str(), 1);
    // Both paths are stored for the user in every case and are correct, so the pass phrase alone
    // decides the outcome.
    ASSERT_TRUE(CRegistrySettings::SetUserRootCertPath(s_peer->CaFile()));
    ASSERT_TRUE(CRegistrySettings::SetUserClientCertPath(s_peer->ClientFile()));
    if (!c.user.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetUserClientCertPassword(c.user));
    }
    if (!c.machine.empty()) {
      ASSERT_TRUE(CRegistrySettings::SetMachineClientCertPassword(c.machine));
    }
    SetAgentTlsSettings(AgentTlsSettingsFromSettings());
    // Building the context loads the encrypted key, so a wrong pass phrase already shows at the
    // start, before any connection is made.
    EXPECT_EQ(StartAgentTls().empty(), c.reaches) << StartAgentTls();
    CSockWinAgent agent;
    std::string version, build, install;
    // The version is asked for only when Open has succeeded, and both must work for the case to
    // count as reaching the agent.
    EXPECT_EQ(agent.Open(s_peer->Address()) && agent.GetVersion(version, build, install), c.reaches)
        << agent.GetLastErrorText();
  }
  SetAgentTlsSettings(Settings());
  if (oldRegistry != nullptr)
    setenv("HARBIX_REGISTRY_DIR", keptRegistry.c_str(), 1);
  else
    unsetenv("HARBIX_REGISTRY_DIR");
}

TEST_F(AgentClientPeer, AStalledAgentFailsWithinTheBound) {
  CAgentTlsSettings s = Settings();
  // The bound is cut to 1.5 seconds so the test need not wait for the usual one.
  s.ioTimeoutMs = 1500;
  SetAgentTlsSettings(s);
  s_peer->SetBehaviour("stall");
  CSockWinAgent agent;
  // Open has to succeed: the agent completes the handshake and stalls at the request, so it is the
  // wait for a reply that runs into the bound.
  ASSERT_TRUE(agent.Open(s_peer->Address()));
  std::string version, build, install;
  EXPECT_FALSE(agent.GetVersion(version, build, install));
  EXPECT_NE(agent.GetLastErrorText().find("did not answer in time"), std::string::npos) << agent.GetLastErrorText();
}

// The scanner's Windows probe finds the stand-in agent by its identity; a
// peer that speaks no TLS is no agent.
TEST_F(AgentClientPeer, ScannerFindsTheAgentByItsIdentity) {
  CScannedTerminal found;
  std::string error;
  // The probe asks the agent for its identity over the same client the other tests use, so the
  // values below match those of the first request test.
  ASSERT_TRUE(ScanWindowsTerminal("127.0.0.1", s_peer->Port(), found, error)) << error;
  EXPECT_TRUE(found.windows);
  EXPECT_EQ(found.address, "127.0.0.1");
  EXPECT_EQ(found.port, s_peer->Port());
  EXPECT_EQ(found.name, "WINTERM01");
  // The terminal's own address is the first MAC of the identity; the second is kept in the list at
  // index 1.
  EXPECT_EQ(found.macAddress, "00:11:22:33:44:55");
  // The identity the terminal is built from.
  EXPECT_EQ(found.kernel, "10.0.19045-lrpwin.10-x86_64");
  EXPECT_EQ(found.macs[1], "66:77:88:99:AA:BB");
  EXPECT_EQ(found.addresses[0], inet_addr("127.0.0.1"));
  EXPECT_EQ(found.addresses[1], inet_addr("10.1.2.3"));
  EXPECT_EQ(found.netmasks[1], inet_addr("255.255.0.0"));
  // An identity whose kernel text names no model gives no terminal.
  s_peer->SetFixture("qelident", R"({"status": "S_OK", "pv_type": "zazodwin 4.1.0", "network_name": "ODD"})");
  CScannedTerminal odd;
  // The name and the kernel text come from the replaced reply, and both appear in the error, so
  // the refused terminal can be recognised.
  EXPECT_FALSE(ScanWindowsTerminal("127.0.0.1", s_peer->Port(), odd, error));
  EXPECT_EQ(
      error.rfind("Unable to load terminal infos for 'ODD' [zazodwin 4.1.0] (unable to determine terminal type", 0), 0u)
      << error;
  // TearDown clears the download fixture but not this one. If it stayed, later tests in the suite
  // would get the odd identity.
  s_peer->ClearFixture("qelident");
  CScannedTerminal none;
  // The failure happens while connecting, before any identity is read, so the error names the
  // address and the terminal stays empty.
  EXPECT_FALSE(ScanWindowsTerminal("127.0.0.1", s_peer->Port("plain"), none, error));
  EXPECT_EQ(error.rfind("unable to open connection on '127.0.0.1:", 0), 0u) << error;
  EXPECT_TRUE(none.name.empty());
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
