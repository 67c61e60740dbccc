// The serving half of the small HTTP server against Debian's curl on
// 127.0.0.1 (files, the error page, urlencoded and multipart forms, bounds on
// size and time), and its answer pieces and form parsers on their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commonlib/environment.h"
#include "httpservepeer.h"
#include "net/httpresponse.h"
#include "net/sockhttpserver.h"
#include "netpeers.h"
#include "programs.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

constexpr const char* kCurl = "/usr/bin/curl";

// The fixed seed gives the same bytes on each run, so a failure can be repeated. The bytes can
// have any value, NUL and line ends included, which shows up code that treats a file as text.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

class HttpServeTest : public ScratchFolderTest {
 protected:
  HttpServeTest() : ScratchFolderTest("httpserve") {}

  void SetUp() override {
    // The base class comes first because At and the folders made below depend on its scratch
    // folder. Skipping here, when curl is missing, keeps the test bodies from running at all.
    ScratchFolderTest::SetUp();
    if (!ToolInstalled(kCurl)) GTEST_SKIP() << "curl is not installed (Debian package curl)";
    mkdir(At("www").c_str(), 0700);
    mkdir(At("uploads").c_str(), 0700);
  }

  // The files served and the uploads have separate folders, so a saved upload can't be mistaken
  // for a served file. Tests that need other limits change the returned copy before they start a
  // peer.
  http_serve::ServerOptions Options() {
    http_serve::ServerOptions o;
    o.folder = At("www");
    o.tempFolder = At("uploads");
    return o;
  }

  // Runs curl with the arguments after the common ones; its exit status.
  int Curl(std::vector<std::string> args) {
    // The answer's body and header go to two files, which Body and Head read back. Curl isn't told
    // to fail on HTTP errors, so its exit status is 0 for a 404 or 400 too, and the tests look at
    // the status line for those.
    std::vector<std::string> all = {kCurl, "-sS", "--max-time", "60", "-o", At("body"), "-D", At("head")};
    all.insert(all.end(), args.begin(), args.end());
    return test_support::RunProgram(all);
  }
  std::string Body() { return Read(At("body")); }
  std::string Head() { return Read(At("head")); }
};

TEST_F(HttpServeTest, CurlGetsAFile) {
  const std::string data = RandomBytes(300000, 1);
  Write("www/data.bin", data);
  Write("www/page.html", "<p>x</p>");
  http_serve::HttpServePeer peer(Options());
  // A port of 0 would mean that there is nothing to connect to, and the requests below would fail
  // for a less clear reason.
  ASSERT_NE(peer.Port(), 0);

  ASSERT_EQ(Curl({peer.Url("/files/data.bin")}), 0);
  EXPECT_EQ(Body(), data);
  // rfind from position 0 is a test of the beginning. The answer is HTTP/1.0 whatever version curl
  // asked with.
  EXPECT_EQ(Head().rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << Head();
  EXPECT_NE(Head().find("Content-Type: application/octet-stream\r\n"), std::string::npos);
  EXPECT_NE(Head().find("Content-Length: 300000\r\n"), std::string::npos);

  ASSERT_EQ(Curl({peer.Url("/files/page.html")}), 0);
  EXPECT_EQ(Body(), "<p>x</p>");
  EXPECT_NE(Head().find("Content-Type: text/html\r\n"), std::string::npos);
}

TEST_F(HttpServeTest, AMissingFileGetsTheErrorPage) {
  http_serve::HttpServePeer peer(Options());
  ASSERT_EQ(Curl({peer.Url("/files/none.txt")}), 0);
  EXPECT_EQ(Head().rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << Head();
  // The page "<HTML>Error 404</HTML>" is 22 bytes: 6 for the opening tag, 9 for the text and 7 for
  // the closing tag.
  EXPECT_NE(Head().find("Content-Length: 22\r\n"), std::string::npos);
  EXPECT_NE(Head().find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(Head().find("Date: "), std::string::npos);
  EXPECT_EQ(Body(), "<HTML>Error 404</HTML>");
}

TEST_F(HttpServeTest, CurlPostsAnUrlEncodedForm) {
  http_serve::HttpServePeer peer(Options());
  // The form has an empty piece between the two ampersands, which is skipped, both spellings of a
  // blank, %20 and +, which are decoded, and a "c" without an equals sign, which becomes a field
  // with an empty value.
  ASSERT_EQ(Curl({"--data", "a=1&&b=x%20y+z&c", peer.Url("/form")}), 0);
  EXPECT_EQ(Body(), "field a=1\nfield b=x y z\nfield c=\n");
}

TEST_F(HttpServeTest, CurlUploadsALargeFileThatIsSavedExactly) {
  const std::string data = RandomBytes(5 * 1024 * 1024, 2);
  Write("big.bin", data);
  http_serve::ServerOptions options = Options();
  // The upload is 5242880 bytes and the multipart framing comes on top, so the buffer is raised to
  // 8388608 bytes to take the whole body.
  options.bufferSize = 8 * 1024 * 1024;
  http_serve::HttpServePeer peer(options);

  ASSERT_EQ(Curl({"-F", "note=hello", "-F", "up=@" + At("big.bin"), peer.Url("/form")}), 0);
  EXPECT_EQ(Head().rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << Head() << Body();
  http_serve::FormRecord form = peer.LastForm();
  ASSERT_EQ(form.fields.size(), 1u);
  EXPECT_EQ(form.fields[0].Name, "note");
  EXPECT_EQ(form.fields[0].Value, "hello");
  ASSERT_EQ(form.files.size(), 1u);
  const CUploadedFile& file = form.files[0];
  EXPECT_EQ(file.Name, "up");
  EXPECT_EQ(file.FileName, "big.bin");
  EXPECT_EQ(file.Length, data.size());
  // The temporary name is made by the server, from its upload folder and the prefix "hsv". The
  // client's own "big.bin" is kept only as a record in FileName.
  EXPECT_EQ(file.TempFileName.rfind(At("uploads/hsv"), 0), 0u) << file.TempFileName;
  EXPECT_EQ(Read(file.TempFileName), data);
  struct stat st {};
  // lstat doesn't follow a symbolic link, so the check for a regular file below would fail if the
  // name were a link to one.
  ASSERT_EQ(lstat(file.TempFileName.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HttpServeTest, AnOversizedHeaderIsRefusedAndTheConnectionClosed) {
  http_serve::ServerOptions options = Options();
  options.maxHeaderSize = 4096;
  http_serve::HttpServePeer peer(options);
  // The 8000 letters alone go past the limit of 4096 set above, so the header can't be taken whole
  // and the request gets a 400.
  ASSERT_EQ(Curl({"-H", "X-Long: " + std::string(8000, 'a'), peer.Url("/files/x")}), 0);
  EXPECT_EQ(Head().rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << Head();
  // The peer counts on its own side, so the test waits until it has finished the connection before
  // it reads the number of refusals.
  ASSERT_TRUE(peer.WaitServed(1));
  EXPECT_EQ(peer.Refused(), 1);
}

// A raw client: sends `request`, then reads until the server closes (a
// bound of 30 s stands for a server that never would).
std::string Exchange(unsigned short port, const std::string& request, bool* closed) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(port);
  *closed = false;
  // A connection that fails gives an empty reply with *closed still false, so the caller's checks
  // fail instead of taking it for a server that closed.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return {};
  }
  test_support::SendAll(fd, request);
  std::string reply;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 30 s hold for each wait, not for the whole exchange. A wait that runs out or fails
    // leaves *closed false, which is how a test notices a server that keeps the connection.
    if (poll(&p, 1, 30000) <= 0) break;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset. Both count as closed,
    // since a server that closes with request bytes still unread can cause a reset.
    if (n <= 0) {
      *closed = true;
      break;
    }
    reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

TEST_F(HttpServeTest, ABodyThatStopsHalfWayEndsAtTheServersTimeOut) {
  http_serve::ServerOptions options = Options();
  options.ioTimeoutMs = 300;
  http_serve::HttpServePeer peer(options);
  bool closed = false;
  // The header promises 100 bytes and only 10 follow, while the client keeps its end open. The
  // server can't see an end of the data, so only its limit of 300 ms ends the wait, and it answers
  // with a 408.
  const std::string reply = Exchange(
      peer.Port(), "POST /form HTTP/1.0\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n\r\n0123456789", &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reply.rfind("HTTP/1.0 408\r\n", 0), 0u) << reply;
  ASSERT_TRUE(peer.WaitServed(1));
  EXPECT_EQ(peer.Refused(), 1);
}

TEST_F(HttpServeTest, ATooLargeBodyIsRefusedBeforeItIsRead) {
  http_serve::HttpServePeer peer(Options());
  bool closed = false;
  // Three of the 999999999 promised bytes are sent and the connection stays open. The 413
  // therefore has to come from the length in the header; a server that read the body first would
  // wait for the rest.
  const std::string reply =
      Exchange(peer.Port(), "POST /form HTTP/1.0\r\nContent-Length: 999999999\r\n\r\nabc", &closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(reply.rfind("HTTP/1.0 413\r\n", 0), 0u) << reply;
}

TEST_F(HttpServeTest, BodiesWithoutAReadableLengthAreRefusedWithAStatusLine) {
  http_serve::HttpServePeer peer(Options());
  struct Case {
    const char* name;
    // A std::string with a given length, because two of the requests hold a NUL byte at which a
    // plain C string would end.
    std::string request;
    // The chunked and gzip cases lack a Host line too, yet are expected to get 411 and 501. Those
    // answers thus have to win over the 400 that an HTTP/1.1 request without Host gets.
    const char* status;
  } cases[] = {
      {"chunked body", "POST /form HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na=1\r\n0\r\n\r\n",
       "HTTP/1.0 411"},
      {"other transfer coding", "POST /form HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\nxyz", "HTTP/1.0 501"},
      {"length and transfer coding",
       "POST /form HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\na=1", "HTTP/1.0 400"},
      {"two lengths that disagree", "POST /form HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\na=1",
       "HTTP/1.0 400"},
      {"a list of lengths that disagree", "POST /form HTTP/1.1\r\nContent-Length: 3, 4\r\n\r\na=1", "HTTP/1.0 400"},
      {"negative length", "POST /form HTTP/1.1\r\nContent-Length: -5\r\n\r\na=1", "HTTP/1.0 400"},
      {"length with a sign", "POST /form HTTP/1.1\r\nContent-Length: +3\r\n\r\na=1", "HTTP/1.0 400"},
      {"length that is no number", "POST /form HTTP/1.1\r\nContent-Length: 3x\r\n\r\na=1", "HTTP/1.0 400"},
      {"NUL in the request line", std::string("GET /a\0b HTTP/1.1\r\n\r\n", 22), "HTTP/1.0 400"},
      {"NUL with no version", std::string("GET /\0\r\n\r\n", 10), "HTTP/1.0 400"},
      // Header lines that could be read two ways, refused at once.
      {"a blank before the colon", "POST /form HTTP/1.0\r\nContent-Length : 3\r\n\r\na=1", "HTTP/1.0 400"},
      {"a tab before the colon", "GET /a HTTP/1.0\r\nAccept\t: */*\r\n\r\n", "HTTP/1.0 400"},
      {"HTTP/1.1 without Host", "GET /a HTTP/1.1\r\nAccept: */*\r\n\r\n", "HTTP/1.0 400"},
      {"two Host lines", "GET /a HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.0 400"},
      {"two Host lines in HTTP/1.0", "GET /a HTTP/1.0\r\nHost: a\r\nhost: a\r\n\r\n", "HTTP/1.0 400"},
      {"a blank inside the name", "POST /form HTTP/1.0\r\nCont ent-Length: 3\r\n\r\na=1", "HTTP/1.0 400"},
      {"an empty name", "POST /form HTTP/1.0\r\n: 3\r\n\r\na=1", "HTTP/1.0 400"},
      {"a blank before the first field", "POST /form HTTP/1.0\r\n Content-Length: 3\r\n\r\na=1", "HTTP/1.0 400"},
      {"a tab before the first field", "GET /a HTTP/1.1\r\n\tHost: h\r\n\r\n", "HTTP/1.0 400"},
      {"a field folded over two lines", "GET /a HTTP/1.1\r\nHost: h\r\nAccept: a,\r\n b\r\n\r\n", "HTTP/1.0 400"},
      {"a line without a colon", "GET /a HTTP/1.1\r\nHost: h\r\nContent-Length 3\r\n\r\n", "HTTP/1.0 400"},
      {"a name that is no token", "GET /a HTTP/1.1\r\nHost: h\r\nX(y): 1\r\n\r\n", "HTTP/1.0 400"},
      {"line feeds alone", "GET /a HTTP/1.0\nHost: h\n\n", "HTTP/1.0 400"},
      {"one line feed alone", "GET /a HTTP/1.1\r\nHost: h\nAccept: */*\r\n\r\n", "HTTP/1.0 400"},
      // A CR alone (RFC 9112 section 2.2), wherever it stands.
      {"a CR alone in a field value", "GET /a HTTP/1.1\r\nHost: h\r\nX-A: a\rb\r\n\r\n", "HTTP/1.0 400"},
      {"a CR alone ending a field value", "GET /a HTTP/1.1\r\nHost: h\r\nX-A: a\r\r\n\r\n", "HTTP/1.0 400"},
      {"a CR alone before the blank line", "GET /a HTTP/1.1\r\nHost: h\r\n\r\r\n\r\n", "HTTP/1.0 400"},
      {"a CR alone in a field name", "GET /a HTTP/1.1\r\nHost: h\r\nX\rA: 1\r\n\r\n", "HTTP/1.0 400"},
      {"a CR alone in the request line", "GET /a\rb HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.0 400"},
      {"a CR alone ending the request line", "GET /a HTTP/1.0\r\r\n\r\n", "HTTP/1.0 400"},
  };
  // One peer serves all the cases over a new connection each, so a refused request must not keep
  // it from answering the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    const std::string reply = Exchange(peer.Port(), c.request, &closed);
    EXPECT_TRUE(closed);
    // The first 12 characters are the version and the three digits, as in "HTTP/1.0 400". The
    // reason after them isn't compared, since some status lines have none.
    EXPECT_EQ(reply.substr(0, 12), c.status) << reply;
  }
  // Equal lengths, written twice or as a list, frame the body as one; an
  // HTTP/1.1 request with its Host is read as well.
  for (const char* lengths :
       {"Content-Length: 3\r\nContent-Length: 3", "Content-Length: 3, 3", "Content-Length: 3\r\nHost: 127.0.0.1"}) {
    SCOPED_TRACE(lengths);
    bool closed = false;
    // Only the entry that brings a Host line is sent as HTTP/1.1; the others would be refused in
    // that version for lacking it.
    const std::string version = std::strstr(lengths, "Host") ? "HTTP/1.1" : "HTTP/1.0";
    const std::string reply = Exchange(
        peer.Port(),
        "POST /form " + version + "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + lengths + "\r\n\r\na=1",
        &closed);
    EXPECT_EQ(reply.rfind("HTTP/1.0 200", 0), 0u) << reply;
  }
}

TEST_F(HttpServeTest, AnUnhandledRequestGetsThe404Page) {
  // The Server header is expected to carry this value, so it is set to a known one before the peer
  // starts.
  Env().SetEnv("COMPUTERNAME", "testhost");
  http_serve::HttpServePeer peer(Options());
  bool closed = false;
  std::string reply = Exchange(peer.Port(), "GET /elsewhere HTTP/1.0\r\n\r\n", &closed);
  // The 4 takes in the blank line that ends the header, so the rest of the reply is exactly the
  // body.
  const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 4);
  EXPECT_EQ(head.rfind("HTTP/1.0 404 Not Found\r\nDate: ", 0), 0u) << reply;
  // The header is checked in two parts, up to "Date: " and from the end of that line on, because
  // the date itself changes with each run.
  EXPECT_NE(head.find("\r\nServer: testhost\r\nContent-Length: 22\r\nContent-Type: text/html\r\n\r\n"),
            std::string::npos)
      << reply;
  EXPECT_EQ(reply.substr(head.size()), "<HTML>Error 404</HTML>");
  // Without the version word: the body alone.
  reply = Exchange(peer.Port(), "GET /elsewhere\r\n\r\n", &closed);
  EXPECT_EQ(reply, "<HTML>Error 404</HTML>");
}

TEST(HttpServe, TheStopFlagEndsTheWaitAndThePartialRequestIsAnswered) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  // Four of the ten promised bytes are sent and the other end stays open, so the server goes on
  // waiting for the body until the flag is set.
  test_support::SendAll(pair[1], "POST /x HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd");
  CSockHTTPServer server;
  ASSERT_TRUE(server.Attach(pair[0], FALSE, "Pair"));
  std::atomic<bool> stop{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  EXPECT_TRUE(server.HandleConnection(&stop));
  // The thread works on stop by reference, so it has to be finished before that variable goes
  // away; a std::thread destroyed unjoined would also end the program.
  stopper.join();
  const CHTTPRequestInfo& r = server.GetRequestInfo();
  EXPECT_EQ(r.ContentLength, 10u);
  // ContentLength keeps the 10 that was announced, while RawEntityLength counts the 4 that came.
  // Code that reads the entity has to go by the second.
  EXPECT_EQ(r.RawEntityLength, 4u);
  EXPECT_EQ(std::string(r.RawEntity, r.RawEntityLength), "abcd");
  // Being stopped isn't a refusal: the request goes on to the normal handling and gets the 404 of
  // an unknown path, whereas a body that runs into the time limit counts as refused.
  EXPECT_FALSE(server.IsRefused());
  std::string reply;
  test_support::ReadExact(pair[1], &reply, 12);
  EXPECT_EQ(reply, "HTTP/1.0 404");
  close(pair[1]);
}

TEST(HttpResponse, StatusLinesTypesAndDates) {
  std::string h;
  // Each helper appends to the same text, so one comparison covers them all. 404 has a reason
  // phrase and 418 gets the number alone, the empty NTLM data leaves just the scheme's name, and a
  // null text adds nothing.
  AddStatusLine(h, 404);
  AddStatusLine(h, 418);
  AddAllowHeader(h, TRUE);
  AddNtlmAuthenticateHeader(h, "");
  AddBasicAuthenticateHeader(h, "zone");
  AppendHeaderText(h, nullptr);
  EXPECT_EQ(h,
            "HTTP/1.0 404 Not Found\r\nHTTP/1.0 418\r\nAllow: GET, POST, HEAD, DELETE\r\nWWW-Authenticate: "
            "NTLM\r\nWWW-Authenticate: Basic realm=zone\r\n");
  // Extensions come without a leading dot and in either case, and "TAR.GZ" counts as one. No
  // extension at all gives text/plain, while "docx" gives the general application/octet-stream.
  struct {
    const char* extension;
    const char* type;
  } types[] = {{"tgz", "application/x-zip"}, {"docx", "application/octet-stream"},
               {"", "text/plain"},           {"TAR.GZ", "application/x-zip"},
               {"Html", "text/html"},        {"mp3", "audio/x-mpeg"}};
  for (const auto& t : types) EXPECT_EQ(GetMimeType(t.extension), t.type) << t.extension;
  SYSTEMTIME t{};
  // The weekday is taken from the structure, where 0 is Sunday, so it has to be set along with the
  // date.
  t.wYear = 1994, t.wMonth = 11, t.wDay = 6, t.wDayOfWeek = 0, t.wHour = 8, t.wMinute = 49, t.wSecond = 37;
  EXPECT_EQ(FormatHttpDate(t), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The argument is a bias in minutes as Windows counts it, what is added to local time to get
  // UTC, so the sign turns round: -330 is 5 hours and 30 minutes ahead, "+0530".
  EXPECT_EQ(FormatZoneOffset(-330), "+0530");
  EXPECT_EQ(FormatZoneOffset(60), "-0100");
  EXPECT_EQ(FormatZoneOffset(0), "+0000");
  CHTTPResponseHeader header;
  header.Text = "HTTP/1.0 200 OK\r\n";
  // Text holds the header lines only; GetText adds the empty line that ends the header.
  EXPECT_EQ(header.GetText(), "HTTP/1.0 200 OK\r\n\r\n");
}

TEST(HttpForms, UrlEncodingAndQueries) {
  // A blank becomes %20 and not a plus sign, and the slash is escaped as well, so the result suits
  // a single piece of a path or query.
  EXPECT_EQ(UrlEncode("a b/c"), "a%20b%2Fc");
  // The byte 0x80 has to be taken as unsigned: as a negative char it would give a wrong index or
  // digits instead of %80.
  EXPECT_EQ(UrlEncode("!$'()*+,-._~\"\x80"), "!$'()*+,-._%7E%22%80");
  EXPECT_EQ(HexDigitChar(11), 'B');
  // A query that begins with an ampersand gives no fields at all, although "a=1" follows.
  // Elsewhere an empty piece is just skipped, and only the first equals sign splits, so "c=d=e" is
  // c with the value "d=e".
  struct {
    const char* request;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"GET /x?&a=1 HTTP/1.0\r\n\r\n", {}},
      {"GET /x?a=1&&b&c=d=e HTTP/1.0\r\n\r\n", {{"a", "1"}, {"b", ""}, {"c", "d=e"}}},
      {"GET /x HTTP/1.0\r\n\r\n", {}},
  };
  for (const auto& c : cases) {
    CSockHTTPServer server;
    // ParseRequest has to run before ParseQueryString, which works on the request already taken
    // apart.
    server.SetText(c.request);
    server.ParseRequest();
    CHTTPFormFields fields;
    server.ParseQueryString(fields);
    ASSERT_EQ(fields.size(), c.pairs.size()) << c.request;
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].Name, c.pairs[i].first);
      EXPECT_EQ(fields[i].Value, c.pairs[i].second);
    }
  }
}

class HttpFormsTest : public ScratchFolderTest {
 protected:
  HttpFormsTest() : ScratchFolderTest("httpforms") {}

  // Parses `body` as a POST of that content type, as if received.
  int Upload(CSockHTTPServer& server, const std::string& contentType, const std::string& body, CHTTPFormFields* fields,
             CUploadedFiles* files, std::string* message) {
    const std::string request = "POST /f HTTP/1.0\r\nContent-Type: " + contentType +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    server.SetText(request);
    // No receive has run here, so the length that one would have counted is set by hand, before
    // the request is parsed.
    server.GetRequestInfo().ReceivedLength = static_cast<DWORD>(request.size());
    server.ParseRequest();
    int status = 0;
    server.HandleUpload(*fields, *files, status, *message);
    return status;
  }
};

TEST_F(HttpFormsTest, MultipartPartsAndTheirFailures) {
  CSockHTTPServer server;
  Env().SetEnv("TEMP", Env().Root());
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"f1\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"up\"; filename=\"../../a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--XyZ--\r\n";
  CHTTPFormFields fields;
  CUploadedFiles files;
  std::string message;
  EXPECT_EQ(Upload(server, "multipart/form-data; boundary=XyZ", body, &fields, &files, &message), 200) << message;
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].Name, "f1");
  EXPECT_EQ(fields[0].Value, "hello");
  ASSERT_EQ(files.size(), 1u);
  // The name climbs out of the folder on purpose, and the next checks show the saved file still
  // under the temporary folder with the server's own prefix.
  EXPECT_EQ(files[0].FileName, "../../a.txt");  // kept as sent, never used as a path
  EXPECT_EQ(files[0].ContentType, "text/plain");
  EXPECT_EQ(files[0].TempFileName.rfind(Env().Root() + "/hsv", 0), 0u) << files[0].TempFileName;
  // The line break before a boundary belongs to the boundary, so the file ends with "line2" and
  // not with a CR and LF.
  EXPECT_EQ(Read(files[0].TempFileName), "line1\r\nline2");

  // The same server object takes these requests after the good one, so nothing of an earlier body
  // may show in a later result. Errors in the multipart text give 400 and a content type without a
  // parser 500; the parts are counted from 1 in the messages.
  struct {
    const char* contentType;
    std::string body;
    int status;
    const char* message;
  } failures[] = {
      {"multipart/form-data", body, 400, "Bad request : no 'boundary' value found in 'ContentType' header"},
      {"text/xml", "<a/>", 500, "Content type 'text/xml' not supported"},
      {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n", 400,
       "'name' parameter is missing for form field 1"},
      {"multipart/form-data; boundary=B", "--B\r\nContent-Disposition: form-data; name=a\r\nx\r\n--B--\r\n", 400,
       "Inconsistent request. terminator not found"},
  };
  for (const auto& f : failures) {
    CHTTPFormFields flds;
    CUploadedFiles fls;
    std::string msg;
    EXPECT_EQ(Upload(server, f.contentType, f.body, &flds, &fls, &msg), f.status) << f.contentType;
    EXPECT_EQ(msg, f.message);
  }
  // The body is the one that was saved before, so the 500 comes from the cleared folder alone. The
  // server doesn't fall back on another place for its uploads.
  server.TempFolder.clear();
  CHTTPFormFields flds;
  CUploadedFiles fls;
  EXPECT_EQ(Upload(server, "multipart/form-data; boundary=XyZ", body, &flds, &fls, &message), 500);
  EXPECT_EQ(message, "temporary directory not defined");
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
