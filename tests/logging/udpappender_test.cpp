/*
 * Sends log events through the UDP appenders to a loopback listener and compares the datagrams
 * byte for byte, which pins text conversion, the length limit, splitting and the handling of
 * several hosts. Parameters come first, then Start, then DoAppend; before Start nothing is sent.
 * The colour variant puts an escape sequence before and after each text and can send a clear
 * sequence of its own when it starts. The last test takes the long way round, with an appender
 * made by class name in a factory and fed through a logger with a layout and a level.
 */
#include "logging/udpappender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logging/layout.h"
#include "logging/logfactory.h"
#include "logging/loglevel.h"
#include "loopback.h"

namespace HARBIX_TEST_FILE {

namespace {

CLoggingEvent Event(int level, const std::string& message) {
  CLoggingEvent e;
  e.level = level;
  e.message = message;
  e.category = "net.trevalo.test";
  return e;
}

// The appender comes back configured but not yet started. Callers call Start themselves, which
// lets them set more parameters first, and NotStartedSendsNothing depends on it.
template <class T>
std::unique_ptr<T> Started(LoopbackUdpPeer& listener, const char* hosts = "127.0.0.1") {
  auto a = std::make_unique<T>("udp", LOG_LEVEL_ALL);
  EXPECT_TRUE(a->SetParam("hosts", hosts));
  EXPECT_TRUE(a->SetParam("port", listener.PortText().c_str()));
  return a;
}

TEST(UdpAppender, DatagramsAreExactPiecesOfTheConvertedText) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleAppender>(l);
  std::string error;
  ASSERT_TRUE(a->Start(error)) << error;
  // 2,998 characters and the "\n" of the layout-less form: 3,000 bytes once
  // the line end is "\r\n".
  std::string message(1500, 'a');
  // Two different letters let the comparison notice pieces that are swapped or repeated, not just
  // a wrong length.
  message += std::string(1498, 'b');
  CLoggingEvent e = Event(LOG_LEVEL_INFO, message);
  ASSERT_TRUE(a->DoAppend(&e));
  std::string expected = message + "\r\n";
  // value_or turns a datagram that did not come into a readable text instead of an access to an
  // empty optional. The sizes add up as 1024 + 1024 + 952 = 3000, so no terminator or header is
  // sent along.
  std::string first = l.Receive().value_or("<nothing>");
  std::string second = l.Receive().value_or("<nothing>");
  std::string third = l.Receive().value_or("<nothing>");
  EXPECT_EQ(first.size(), 1024u);
  EXPECT_EQ(second.size(), 1024u);
  EXPECT_EQ(third.size(), 952u);
  EXPECT_EQ(first + second + third, expected);

  // "\n" becomes "\r\n", and a "\r\n" already there "\r\r\n".
  CLoggingEvent lines = Event(LOG_LEVEL_INFO, "one\ntwo\r\nthree");
  ASSERT_TRUE(a->DoAppend(&lines));
  EXPECT_EQ(l.Receive().value_or("<nothing>"), "one\r\ntwo\r\r\nthree\r\n");
  EXPECT_TRUE(a->Stop(error));
  EXPECT_FALSE(a->IsSocketOpen());
  EXPECT_TRUE(l.Empty());
}

TEST(UdpAppender, LongTextIsCutAt16383Bytes) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleAppender>(l);
  std::string error;
  ASSERT_TRUE(a->Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_INFO, std::string(20000, 'z'));
  ASSERT_TRUE(a->DoAppend(&e));
  size_t total = 0;
  // Fifteen full pieces make 15 * 1024 = 15360 bytes, and the 1023 left over bring the total to
  // 16383. Only sizes are checked here, not the content.
  for (int i = 0; i < 15; ++i) total += l.Receive().value_or("<nothing>").size();
  std::string last = l.Receive().value_or("<nothing>");
  EXPECT_EQ(last.size(), 1023u);
  EXPECT_EQ(total + last.size(), 16383u);
  EXPECT_TRUE(l.Empty());
}

TEST(UdpAppender, EveryHostGetsTheWholeTextAndAFailedHostDoesNotStopTheOthers) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleAppender>(l, "127.0.0.1,,127.0.0.1");
  ASSERT_EQ(a->GetHostCount(), 3u);
  EXPECT_EQ(a->GetHost(1).GetCount(), 0u);  // the empty piece: a failed lookup
  std::string error;
  ASSERT_TRUE(a->Start(error));
  CLoggingEvent e = Event(LOG_LEVEL_INFO, std::string(1500, 'q'));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(a->DoAppend(&e));
  std::string out = testing::internal::GetCapturedStdout();
  // The failed host leaves one line on standard output, and DoAppend still returns true.
  EXPECT_EQ(out, "CUDPConsoleAppender::UDPSend sendto error (10039)\n");
  std::string text = std::string(1500, 'q') + "\r\n";
  // The text is 1502 bytes, sent as 1024 + 478. Joining two datagrams at a time works only because
  // a host gets both of its pieces before the next host's turn.
  for (int host = 0; host < 2; ++host) {
    std::string got = l.Receive().value_or("<nothing>");
    got += l.Receive().value_or("<nothing>");
    EXPECT_EQ(got, text) << host;
  }
  EXPECT_TRUE(l.Empty());
}

TEST(UdpAppender, HostsSplitAtCommaSemicolonAndBlank) {
  const struct {
    const char* hosts;
    size_t count;
  } cases[] = {{"127.0.0.1;127.0.0.1 ::1", 3}, {"127.0.0.1,,::1", 3}, {"127.0.0.1", 1}, {"", 1}};
  for (const auto& c : cases) {
    CUDPConsoleAppender a("u", LOG_LEVEL_ALL);
    a.SetParam("Hosts", c.hosts);
    EXPECT_EQ(a.GetHostCount(), c.count) << c.hosts;
    EXPECT_EQ(a.GetParam("hosts"), c.hosts);
    // The list can be set as "host" too, as the next test does, but it is read back only as
    // "hosts".
    EXPECT_EQ(a.GetParam("host"), "");
  }
}

TEST(UdpAppender, Parameters) {
  CUDPConsoleAppender a("u", LOG_LEVEL_ALL);
  EXPECT_EQ(a.GetPortNumber(), 4884);
  EXPECT_EQ(a.GetHostCount(), 1u);  // "localhost", resolved at construction
  // The parameter texts show what SetParam was given, so the defaults checked above, port 4884 and
  // one host, do not appear in them.
  EXPECT_EQ(a.GetAppenderParams(), "Hosts:, Port:");
  // The port is taken from the leading digits while the text is kept as given: "5000xyz" sends to
  // 5000 but reads back whole.
  EXPECT_TRUE(a.SetParam("PORT", "5000xyz"));
  EXPECT_EQ(a.GetPortNumber(), 5000);
  EXPECT_EQ(a.GetParam("port"), "5000xyz");
  EXPECT_TRUE(a.SetParam("host", "127.0.0.1"));
  EXPECT_EQ(a.GetAppenderParams(), "Hosts:127.0.0.1, Port:5000xyz");
  EXPECT_TRUE(a.SetParam("BlockSizeForTempo", "100"));
  EXPECT_TRUE(a.SetParam("WaitTimeForTempo", "-5"));
  EXPECT_EQ(a.GetParam("BlockSizeForTempo"), "");
  EXPECT_TRUE(a.SetParam("Threshold", "warn"));
  EXPECT_EQ(a.GetThreshold(), LOG_LEVEL_WARN);
  // ClearScreen belongs to the colour variant: it is refused here and accepted below, where "1"
  // reads back as "true".
  EXPECT_FALSE(a.SetParam("ClearScreen", "true"));
  EXPECT_STREQ(a.GetClassName(), "UDPConsoleAppender");
  EXPECT_EQ(a.GetKind(), 3);

  CUDPConsoleColorAppender c("c", LOG_LEVEL_ALL);
  EXPECT_TRUE(c.SetParam("clearscreen", "1"));
  EXPECT_EQ(c.GetParam("ClearScreen"), "true");
  EXPECT_EQ(c.GetAppenderParams(), "Hosts:, Port:, ClearScreen:true, ");
  EXPECT_STREQ(c.GetClassName(), "UDPConsoleColorAppender");
  EXPECT_EQ(c.GetKind(), 3);
}

TEST(UdpAppender, InactiveAppenderOpensWithoutSocket) {
  CUDPConsoleAppender a("u", LOG_LEVEL_ALL);
  a.SetParam("Active", "false");
  std::string error;
  // Start succeeds although no socket is opened, so a closed socket alone does not mean a failed
  // start. Stop likewise succeeds with nothing to close.
  EXPECT_TRUE(a.Start(error));
  EXPECT_FALSE(a.IsSocketOpen());
  EXPECT_TRUE(a.Stop(error));
  EXPECT_FALSE(a.IsSocketOpen());
}

TEST(UdpAppender, NotStartedSendsNothing) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleAppender>(l);
  CLoggingEvent e = Event(LOG_LEVEL_INFO, "x");
  EXPECT_FALSE(a->DoAppend(&e));
  EXPECT_TRUE(l.Empty());
}

TEST(UdpColorAppender, ClearScreenFirstThenColouredLines) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleColorAppender>(l);
  // Has to be set before Start, because the clear sequence goes out during Start, ahead of any
  // event.
  a->SetParam("ClearScreen", "true");
  std::string error;
  ASSERT_TRUE(a->Start(error));
  // The literal is written in two parts because \x takes every hex digit that follows; "\x1b4"
  // would be read as a single number.
  EXPECT_EQ(l.Receive().value_or("<nothing>"),
            "\x1b"
            "4");
  // ALERT and NOTICE have no colour of their own; their prefix is the same reset sequence that
  // ends each text.
  const struct {
    int level;
    const char* prefix;
  } cases[] = {
      {LOG_LEVEL_FATAL, "\x1b[01;35m"}, {LOG_LEVEL_ALERT, "\x1b[0m"},     {LOG_LEVEL_ERROR, "\x1b[01;31m"},
      {LOG_LEVEL_WARN, "\x1b[01;33m"},  {LOG_LEVEL_NOTICE, "\x1b[0m"},    {LOG_LEVEL_INFO, "\x1b[01;37m"},
      {LOG_LEVEL_DEBUG, "\x1b[01;36m"}, {LOG_LEVEL_TRACE, "\x1b[01;34m"}, {LOG_LEVEL_FORCE, "\x1b[01;32m"},
  };
  for (const auto& c : cases) {
    CLoggingEvent e = Event(c.level, "line");
    ASSERT_TRUE(a->DoAppend(&e));
    EXPECT_EQ(l.Receive().value_or("<nothing>"), std::string(c.prefix) + "line\r\n\x1b[0m") << c.level;
  }
  // A colour text longer than one datagram is split like any other.
  CLoggingEvent big = Event(LOG_LEVEL_INFO, std::string(1100, 'w'));
  ASSERT_TRUE(a->DoAppend(&big));
  std::string whole = l.Receive().value_or("<nothing>");
  EXPECT_EQ(whole.size(), 1024u);
  whole += l.Receive().value_or("<nothing>");
  EXPECT_EQ(whole, "\x1b[01;37m" + std::string(1100, 'w') + "\r\n\x1b[0m");
  EXPECT_TRUE(l.Empty());
}

TEST(UdpColorAppender, NoClearScreenByDefault) {
  LoopbackUdpPeer l;
  auto a = Started<CUDPConsoleColorAppender>(l);
  std::string error;
  ASSERT_TRUE(a->Start(error));
  EXPECT_TRUE(l.Empty());
}

TEST(UdpColorAppender, CreatedByClassNameAndFedThroughALogger) {
  LoopbackUdpPeer l;
  CLogFactory factory;
  // The class name is matched without regard to case; GetClassName still gives the usual spelling.
  CAppenderSkeleton* a = factory.CreateAppender("udpconsolecolorappender", "viewer", LOG_LEVEL_ALL);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetClassName(), "UDPConsoleColorAppender");
  EXPECT_TRUE(a->SetParam("hosts", "127.0.0.1"));
  EXPECT_TRUE(a->SetParam("port", l.PortText().c_str()));
  CLayoutSkeleton* layout = factory.CreateLayout("PatternLayout");
  ASSERT_NE(layout, nullptr);
  // %-5p pads the level to five places, so WARN is followed by two blanks, and %c{1} keeps the
  // last part of the logger name: "net.trevalo.Harbix.Client" becomes "Client".
  ASSERT_TRUE(layout->SetParam("ConversionPattern", "%-5p %c{1} %m%n"));
  a->SetLayout(layout);
  std::string errors;
  ASSERT_TRUE(factory.StartAppenders(errors)) << errors;
  CLogger* logger = factory.GetLogger("net.trevalo.Harbix.Client");
  logger->SetLevel(LOG_LEVEL_DEBUG);
  logger->AddAppender(a);
  logger->Warn("disk\nfull");
  // Trace lies below the DEBUG level set above, so the datagram after the warning has to be the
  // one for "ok".
  logger->Trace("not sent");
  logger->Info("ok");
  // The layout's "\r\n" line end becomes "\r\r\n", as the viewers have
  // always received it.
  EXPECT_EQ(l.Receive().value_or("<nothing>"), "\x1b[01;33mWARN  Client disk\r\nfull\r\r\n\x1b[0m");
  EXPECT_EQ(l.Receive().value_or("<nothing>"), "\x1b[01;37mINFO  Client ok\r\r\n\x1b[0m");
  EXPECT_TRUE(l.Empty());
  // These six are made after StartAppenders and so are not started by it; StopAppenders still has
  // to succeed.
  for (const char* name : {"ConsoleAppender", "SlowResourceAppender", "UDPConsoleAppender", "EventLogAppender",
                           "EditWindowAppender", "Win32DebugAppender"}) {
    CAppenderSkeleton* made = factory.CreateAppender(name, name, LOG_LEVEL_ALL);
    ASSERT_NE(made, nullptr) << name;
    EXPECT_STREQ(made->GetClassName(), name);
  }
  EXPECT_TRUE(factory.StopAppenders(errors)) << errors;
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
