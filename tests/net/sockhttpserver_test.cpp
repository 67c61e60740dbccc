/*
 * Feeds literal HTTP texts to CSockHTTPServer without opening a connection and checks the
 * CHTTPRequestInfo record that results. SetText puts a text into the record's Buffer, ParseRequest
 * splits it into first line, headers and body, and GetRequestInfo gives access to the record,
 * which belongs to the server object. Line-end mode, buffer size and ReceivedLength influence the
 * parse, so the tests set them before ParseRequest. HttpUrlDecode and SplitHttpNameValue are also
 * called on their own. The last test runs malformed and mutated texts through the same path with
 * tracing turned up on a shared logger.
 */
#include "net/sockhttpserver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "logging/logfactory.h"

namespace HARBIX_TEST_FILE {

namespace {

// Parses one text the way the agent client does (line-feed line ends when asked).
const CHTTPRequestInfo& Parse(CSockHTTPServer& server, const std::string& text, bool lf = false) {
  // The mode is only ever switched on here. Passing false leaves the server as it is and does not
  // bring CRLF back.
  if (lf) server.SetLFLineEnds();
  server.SetText(text);
  // EXPECT rather than ASSERT, because ASSERT macros need a function that returns void.
  EXPECT_TRUE(server.ParseRequest());
  // The reference points into the server, so the server must outlive it, and a second Parse on the
  // same server changes what an earlier reference shows.
  return server.GetRequestInfo();
}

// The length is passed explicitly, so a wrong BodyLength shows up in the comparison instead of
// being hidden by a terminating NUL.
std::string Body(const CHTTPRequestInfo& r) { return std::string(r.Buffer.get() + r.BodyOffset, r.BodyLength); }

}  // namespace

TEST(HttpMessage, RequestLineIsDecoded) {
  CSockHTTPServer server;
  const CHTTPRequestInfo& r = Parse(server, "GET /a%20b+c?x=%41 HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(r.Request, "GET /a%20b+c?x=%41 HTTP/1.1");
  EXPECT_EQ(r.Verb, "GET");
  EXPECT_EQ(r.VerbCode, HTTP_VERB_GET);
  // Both %20 and '+' become a space, even in the path. The URL stops before the '?', and the part
  // after it goes to Extra without the '?', while the Raw fields keep the text undecoded.
  EXPECT_EQ(r.URL, "/a b c");
  EXPECT_EQ(r.Extra, "x=A");
  EXPECT_EQ(r.RawURL, "/a%20b+c?x=%41");
  EXPECT_EQ(r.RawExtra, "x=%41");
  // The major number sits in the high 16 bits and the minor in the low 16, so 1.1 is 65536 + 1.
  EXPECT_EQ(r.HttpVersion, 65537u);
  EXPECT_EQ(r.Host, "h");
}

TEST(HttpMessage, VersionAndVerbForms) {
  struct Case {
    const char* line;
    // Verbs are matched without regard to case, as the "delete" and "Post" rows show.
    int verbCode;
    // Packed as major << 16 | minor. A line without a version word counts as 0.9 and gives 9. Each
    // part is capped at 0xFFFF, so 99999999999.1 gives 0xFFFF in the high half instead of wrapped
    // digits.
    DWORD version;
  } cases[] = {
      {"GET /index.htm", HTTP_VERB_GET, 9},
      {"delete /x HTTP/1.0", HTTP_VERB_DELETE, 65536},
      {"Post /x HTTP/2.3", HTTP_VERB_POST, (2u << 16) | 3},
      {"UNLINK /x HTTP/1", HTTP_VERB_UNLINK, 0},    // no minor part: the version is kept
      {"PATCH /x http/1.1", HTTP_VERB_UNKNOWN, 0},  // "HTTP/" is matched with case
      {"HEAD / HTTP/99999999999.1", HTTP_VERB_HEAD, (0xFFFFu << 16) | 1},
  };
  for (const Case& c : cases) {
    // A new server for each row, because a record keeps old values when a text does not set them.
    // The rows that expect version 0 depend on starting from a fresh record.
    CSockHTTPServer server;
    const CHTTPRequestInfo& r = Parse(server, std::string(c.line) + "\r\n\r\n");
    EXPECT_EQ(r.VerbCode, c.verbCode) << c.line;
    EXPECT_EQ(r.HttpVersion, c.version) << c.line;
  }
  CSockHTTPServer server;
  // Only the code ignores case; Verb keeps the spelling that was sent.
  EXPECT_EQ(Parse(server, "delete /x HTTP/1.0\r\n\r\n").Verb, "delete");
}

// A reply goes through the same word splitting as a request, so the protocol lands in Verb and the
// status code in URL. A caller that reads agent replies has to take the status from URL.
TEST(HttpMessage, AgentReplyWithLineFeeds) {
  CSockHTTPServer server;
  const std::string body = "{\"ok\":true }";
  ASSERT_EQ(body.size(), 12u);
  const CHTTPRequestInfo& r = Parse(server, "HTTP/1.1 200 OK\nContent-Type: application/json\n\n" + body, /*lf=*/true);
  EXPECT_EQ(r.Verb, "HTTP/1.1");
  EXPECT_EQ(r.VerbCode, HTTP_VERB_UNKNOWN);
  EXPECT_EQ(r.URL, "200");
  EXPECT_EQ(r.HttpVersion, 0u);  // the third word is "OK"
  EXPECT_EQ(r.ContentType, "application/json");
  EXPECT_EQ(r.BodyOffset, 48u);
  // The text has no Content-Length header, so the length comes from the end of the text.
  EXPECT_EQ(r.BodyLength, 12u);
  EXPECT_EQ(Body(r), body);
  // A copied text has no received bytes, so no raw entity length.
  EXPECT_EQ(r.RawEntityLength, 0u);
}

// The first blank line ends the headers for good. Later blank lines and "name: value" lines belong
// to the body and must not reach the header table.
TEST(HttpMessage, BodyIsNotSplitAtLineEndsInsideIt) {
  CSockHTTPServer server;
  const CHTTPRequestInfo& r =
      Parse(server, "HTTP/1.1 200 OK\nContent-Length: 9\n\nline: one\n\nX-Not: header", /*lf=*/true);
  // The body is 24 bytes long although the header announces 9: Content-Length is recorded but does
  // not cut the body.
  EXPECT_EQ(Body(r), "line: one\n\nX-Not: header");
  EXPECT_EQ(r.Headers.count("LINE"), 0u);
  EXPECT_EQ(r.Headers.count("X-NOT"), 0u);
  EXPECT_EQ(r.ContentLength, 9u);
}

TEST(HttpMessage, HeadersTableAndKnownValues) {
  CSockHTTPServer server;
  const CHTTPRequestInfo& r = Parse(server,
                                    "GET / HTTP/1.0\r\n"
                                    "content-length:  42\r\n"
                                    "Content-Type: \"text/plain\"\r\n"
                                    "User-Agent: ua\r\n"
                                    "Accept: */*\r\n"
                                    "Connection: keep-alive\r\n"
                                    "X-Dup: one\r\n"
                                    "X-Dup: two\r\n"
                                    "no colon here\r\n"
                                    "X-Empty:\r\n"
                                    "\r\n");
  EXPECT_EQ(r.ContentLength, 42u);
  // Header names are stored in upper case, so lookups must use upper case too. The two spaces
  // before the value are dropped.
  EXPECT_EQ(r.Headers.at("CONTENT-LENGTH"), "42");
  // The quotes around a header value are removed before it is stored.
  EXPECT_EQ(r.ContentType, "text/plain");
  EXPECT_EQ(r.UserAgent, "ua");
  EXPECT_EQ(r.Accept, "*/*");
  EXPECT_EQ(r.KeepAlive, 1);
  // A repeated header overwrites the earlier value; the values are not joined.
  EXPECT_EQ(r.Headers.at("X-DUP"), "two");
  EXPECT_EQ(r.Headers.at("X-EMPTY"), "");
  // Ten lines follow the request line if the blank one is counted, yet seven entries result: X-Dup
  // counts once, and the line without a colon adds nothing.
  EXPECT_EQ(r.Headers.size(), 7u);
}

// Digits are read up to the first other character, and no digits at all give 0. Values above 32
// bits stay at the maximum: 4294967297 would wrap to 1, which a reader would take for a tiny body.
TEST(HttpMessage, ContentLengthReadsLeadingDigitsAndNeverWraps) {
  struct Case {
    const char* value;
    DWORD expected;
  } cases[] = {{"17abc", 17}, {"abc", 0}, {"", 0}, {"4294967295", 4294967295u}, {"4294967297", 4294967295u}};
  for (const Case& c : cases) {
    CSockHTTPServer server;
    EXPECT_EQ(Parse(server, std::string("GET / HTTP/1.0\r\nContent-Length: ") + c.value + "\r\n\r\n").ContentLength,
              c.expected)
        << c.value;
  }
}

TEST(HttpMessage, UrlDecoding) {
  struct Case {
    const char* raw;
    const char* decoded;
  } cases[] = {
      {"/x%4", "/x%4"},
      {"/%zz", "/%zz"},
      {"a%00b", "a"},
      {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%C3", "\xEF\xBF\xBD"},        // cut sequence at the end
      {"%E2%82", "\xEF\xBF\xBD"},     // cut sequence at the end
      {"%ED%A0%80", "\xEF\xBF\xBD"},  // a surrogate has no character
      {"%C0%80tail", ""},             // a decoded NUL ends the text
      {"%", "%"},
  };
  // Incomplete or non-hex escapes are kept as typed. Bytes that form no valid UTF-8 character
  // become U+FFFD, one for the whole cut sequence: %E2%82 gives a single replacement and not two.
  for (const Case& c : cases) EXPECT_EQ(HttpUrlDecode(c.raw), c.decoded) << c.raw;
}

// Covers the three date layouts of HTTP: the comma form with a four-digit year, the asctime form,
// and the long weekday form with a two-digit year, where 94 means 1994 and 07 means 2007.
TEST(HttpMessage, IfModifiedSinceForms) {
  struct Case {
    const char* value;
    bool parses;
    // The defaults let rows that must not parse leave out the date fields. Months count from 1 and
    // weekdays from Sunday as 0.
    WORD year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true, 1994, 11, 6, 0, 8, 49, 37},
      {"Sun Nov  6 08:49:37 1994", true, 1994, 11, 6, 0, 8, 49, 37},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true, 1994, 11, 6, 0, 8, 49, 37},
      {"Friday, 01-Jan-07 00:00:01 GMT", true, 2007, 1, 1, 5, 0, 0, 1},
      {"Sun, 06 Foo 1994 08:49:37 GMT", false},
      {"Xyz, 06 Nov 1994 08:49:37 GMT", false},
      {"Sun, 06 Nov 1994", false},
      {"Sun,", false},
  };
  for (const Case& c : cases) {
    CSockHTTPServer server;
    const CHTTPRequestInfo& r =
        Parse(server, std::string("GET / HTTP/1.0\r\nIf-Modified-Since: ") + c.value + "\r\n\r\n");
    EXPECT_EQ(r.HasIfModifiedSince, c.parses ? 1 : 0) << c.value;
    // After a failed parse only the flag is checked, so the test promises nothing about the date
    // fields.
    if (!c.parses) continue;
    EXPECT_EQ(r.IfModifiedSince.wYear, c.year) << c.value;
    EXPECT_EQ(r.IfModifiedSince.wMonth, c.month) << c.value;
    EXPECT_EQ(r.IfModifiedSince.wDay, c.day) << c.value;
    // The weekday is taken from the text and not computed: 1 January 2007 was a Monday, yet the
    // row that says Friday expects 5.
    EXPECT_EQ(r.IfModifiedSince.wDayOfWeek, c.weekday) << c.value;
    EXPECT_EQ(r.IfModifiedSince.wHour, c.hour) << c.value;
    EXPECT_EQ(r.IfModifiedSince.wMinute, c.minute) << c.value;
    EXPECT_EQ(r.IfModifiedSince.wSecond, c.second) << c.value;
  }
}

// Parsing does not clear the record first. The second text has only a verb on its first line, so
// URL and Host stay from the first text and the header table holds the entries of both. Code that
// needs a clean record must not reuse the server this way.
TEST(HttpMessage, SecondParseKeepsWhatTheNewTextDoesNotSet) {
  CSockHTTPServer server;
  Parse(server, "GET /first HTTP/1.0\r\nX-A: 1\r\nHost: one\r\n\r\n");
  const CHTTPRequestInfo& r = Parse(server, "POST\r\nX-B: 2\r\n\r\n");
  EXPECT_EQ(r.VerbCode, HTTP_VERB_POST);
  EXPECT_EQ(r.URL, "/first");
  EXPECT_EQ(r.Host, "one");
  EXPECT_EQ(r.Headers.at("X-A"), "1");
  EXPECT_EQ(r.Headers.at("X-B"), "2");
}

TEST(HttpMessage, CrlfTextWithLineFeedEndsKeepsCarriageReturns) {
  CSockHTTPServer server;
  const CHTTPRequestInfo& r = Parse(server, "HTTP/1.1 200 OK\r\nContent-Type: a/b\r\n\r\nbody", /*lf=*/true);
  // In line-feed mode only the '\n' is taken off a line, so the '\r' before it stays at the end of
  // the value.
  EXPECT_EQ(r.ContentType, "a/b\r");
  EXPECT_EQ(r.BodyLength, 0u);  // no "\n\n": an empty body at the end of the text
  EXPECT_EQ(r.BodyOffset, static_cast<DWORD>(std::string("HTTP/1.1 200 OK\r\nContent-Type: a/b\r\n\r\nbody").size()));
}

TEST(HttpMessage, ReceivedBytesGiveTheRawEntity) {
  CSockHTTPServer server;
  const std::string text = "HTTP/1.1 200 OK\r\n\r\nab";
  server.SetText(text);
  // Stands for the count a network receive would leave. With 21 bytes in total and 19 up to the
  // end of the blank line, 2 are left as the raw entity.
  server.GetRequestInfo().ReceivedLength = static_cast<DWORD>(text.size());
  server.ParseRequest();
  const CHTTPRequestInfo& r = server.GetRequestInfo();
  // ASSERT, because building a string from a null pointer below would be undefined.
  ASSERT_NE(r.RawEntity, nullptr);
  EXPECT_EQ(std::string(r.RawEntity, r.RawEntityLength), "ab");
}

TEST(HttpMessage, TextLargerThanTheBufferGrowsIt) {
  CSockHTTPServer server;
  // Far smaller than the text, so SetText can only succeed by enlarging the buffer and carrying
  // the whole text over.
  server.SetBufferSize(16);
  const std::string body(100000, 'x');
  const CHTTPRequestInfo& r = Parse(server, "HTTP/1.1 200 OK\r\n\r\n" + body);
  EXPECT_GE(r.BufferSize, body.size());
  EXPECT_EQ(Body(r), body);
}

TEST(HttpMessage, UnterminatedBufferIsReadOnlyToItsEnd) {
  CSockHTTPServer server;
  // Exactly as long as the bytes copied in below, which bypass SetText. The buffer must have this
  // size before the memcpy.
  server.SetBufferSize(8);
  CHTTPRequestInfo& r = server.GetRequestInfo();
  std::memcpy(r.Buffer.get(), "GET /abc", 8);  // no NUL anywhere
  server.ParseRequest();
  EXPECT_EQ(r.Request, "GET /abc");
  // The end of the buffer takes the place of the terminator, so the empty body starts at 8.
  EXPECT_EQ(r.BodyOffset, 8u);
  EXPECT_EQ(r.BodyLength, 0u);
}

TEST(HttpMessage, SplitNameValue) {
  std::string name = "keep", value = "keep";
  EXPECT_FALSE(SplitHttpNameValue("", ':', true, &name, &value));
  EXPECT_FALSE(SplitHttpNameValue("no separator", ':', true, &name, &value));
  // A failed split leaves both outputs untouched, so callers can preset defaults.
  EXPECT_EQ(name, "keep");
  ASSERT_TRUE(SplitHttpNameValue(" Name :  \"v:1\"", ':', true, &name, &value));
  // Only the value is trimmed; the name keeps its spaces. The split is at the first separator,
  // which is why the colon inside "v:1" survives.
  EXPECT_EQ(name, " Name ");
  EXPECT_EQ(value, "v:1");
  // A lone quote is an opening one without a partner. It must give an empty value and not a length
  // below zero.
  ASSERT_TRUE(SplitHttpNameValue("a=\"", '=', true, &name, &value));
  EXPECT_EQ(value, "");
  // With false as the third argument the quotes stay part of the value.
  ASSERT_TRUE(SplitHttpNameValue("a=\"x\"", '=', false, &name, &value));
  EXPECT_EQ(value, "\"x\"");
}

// Malformed and hostile texts, then random mutations of good ones, all
// parsed with every log line formatted (the sanitizers of the test build
// catch any read past the text). The parse must finish and its body must lie
// inside the text.
TEST(HttpMessage, MalformedInputCorpus) {
  CLogger* log = g_LogFactory.GetLogger(GetSockHTTPServerLoggerName());
  // The logger comes from the global factory and is shared with other tests, so its level is saved
  // here and put back at the end.
  const int savedLevel = log->GetLevel();
  log->SetLevel(LOG_LEVEL_TRACE);

  std::vector<std::string> corpus = {
      "",
      "\r\n",
      "\r\n\r\n",
      "\n\n\n\n",
      " ",
      "GET",
      "GET ",
      "GET /%",
      "GET /%%%%%%%%",
      "GET /%E2",
      "GET /%FF%FF%FF%FF",
      "GET /\xE2",
      "GET /\xC3",
      "GET /a HTTP/",
      "GET /a HTTP/.",
      "GET /a HTTP/1.",
      "GET /a HTTP/.1",
      "GET /a HTTP/1.1.1.1",
      "GET /a HTTP/1.1 extra words here",
      ":\r\n:\r\n\r\n",
      "GET / HTTP/1.1\r\n:\r\n\r\n",
      "GET / HTTP/1.1\r\nIf-Modified-Since: ,,,,,,,,,,\r\n\r\n",
      "GET / HTTP/1.1\r\nIf-Modified-Since: Sun, 99999999999 Nov 99999999999 99999:99999:99999\r\n\r\n",
      "GET / HTTP/1.1\r\nIf-Modified-Since: abc d\r\n\r\n",
      "GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
      "GET / HTTP/1.1\r\nContent-Length: 999999999999999999999999999\r\n\r\n",
      "GET / HTTP/1.1\r\nX: \"\r\n\r\n",
      "GET / HTTP/1.1\r\nX: \"\"\r\n\r\n",
      "GET / HTTP/1.1\r\n\r",
      "GET / HTTP/1.1\r\n\r\n\r",
      "GET / HTTP/1.1\r\n\r\n%s%n%s%n",
      "%s %n %s\r\n%s: %n\r\n\r\n",
      std::string("GET /a\0b HTTP/1.1\r\n\r\n", 22),
      std::string(70000, 'A'),
      "GET /" + std::string(70000, '%') + " HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\n" + std::string(5000, ':') + "\r\n\r\n",
  };
  // Marks where the handwritten texts end; entries from this index on are mutations and get a
  // second parse below.
  const size_t fixed = corpus.size();
  // A constant seed gives the same mutations on every run, so a failing index can be reproduced.
  std::mt19937 random(12345);
  const std::string seeds[] = {
      "GET /a%20b+c?x=%41 HTTP/1.1\r\nHost: h\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nbody",
      "HTTP/1.1 200 OK\nContent-Type: application/json\nContent-Length: 12\n\n{\"ok\":true }",
  };
  for (int i = 0; i < 400; ++i) {
    std::string s = seeds[i % 2];
    int edits = 1 + static_cast<int>(random() % 8);
    // Erasing can empty the string, and the modulo by its size would then divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = random() % s.size();
      switch (random() % 3) {
        case 0: s[at] = static_cast<char>(random() % 256); break;
        case 1: s.erase(at, 1 + random() % 4); break;
        // The literal has eight characters, so index 8 picks its terminating NUL and a NUL can be
        // inserted too.
        default: s.insert(at, 1, "%:\r\n \"\xE2\xC3"[random() % 9]); break;
      }
    }
    corpus.push_back(s);
  }

  for (size_t i = 0; i < corpus.size(); ++i) {
    for (bool lf : {false, true}) {
      CSockHTTPServer server;
      if (lf) server.SetLFLineEnds();
      server.SetText(corpus[i]);
      // Half the cases claim more received bytes than the text holds.
      if (i % 2) server.GetRequestInfo().ReceivedLength = static_cast<DWORD>(corpus[i].size() + 1000);
      ASSERT_TRUE(server.ParseRequest()) << i;
      const CHTTPRequestInfo& r = server.GetRequestInfo();
      // Measured in the buffer and not taken from the corpus entry, since entries may contain a
      // NUL that ends the text early.
      const size_t textLength = std::strlen(r.Buffer.get());
      // Widened before adding, so that a huge offset or length cannot wrap around in 32 bits and
      // pass.
      EXPECT_LE(static_cast<size_t>(r.BodyOffset) + r.BodyLength, textLength) << i;
      EXPECT_LE(r.BodyOffset, textLength) << i;
      // The raw entity follows the claimed byte count, which can exceed the text, so its limit is
      // the buffer size and not the text length.
      if (r.RawEntity) {
        EXPECT_LE(static_cast<size_t>(r.RawEntity - r.Buffer.get()) + r.RawEntityLength, r.BufferSize) << i;
      }
      if (i < fixed) continue;
      // A second parse on the same record stays sound.
      server.SetText(corpus[(i * 7) % corpus.size()]);
      ASSERT_TRUE(server.ParseRequest()) << i;
    }
  }
  log->SetLevel(savedLevel);
}

}  // namespace HARBIX_TEST_FILE
