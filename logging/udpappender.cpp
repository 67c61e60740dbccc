/*
 * Turns log events into text datagrams for remote consoles. DoAppend has AppendFormatted lay out
 * the event, Write expands the line ends, and UDPSend cuts the result into pieces for each host.
 * Open creates the socket before it sends the layout header by the same Write path, and Close
 * sends the footer before it gives the socket up. The lock must be recursive, because Open, Close
 * and AppendFormatted hold it while UDPSend takes it again.
 */
#include "logging/udpappender.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "logging/loghelpers.h"
#include "platform/winerror.h"

CUDPConsoleAppender::CUDPConsoleAppender(const char* name, int threshold)
    : CAppenderSkeleton(name, threshold, APPENDER_KIND_UDP), m_port(htons(kDefaultPort)) {
  SetHosts("localhost");
}

// Only Close sends the layout footer; destroying an open appender just gives up its socket.
CUDPConsoleAppender::~CUDPConsoleAppender() {
  if (m_socket >= 0) close(m_socket);
}

std::string CUDPConsoleAppender::GetAppenderParams() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return StrFormat("Hosts:%s, Port:%s", m_hostsText.c_str(), m_portText.c_str());
}

BOOL CUDPConsoleAppender::SetParam(const char* name, const char* value) {
  if (CAppenderSkeleton::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (cstr::EqualsNoCase(name, "hosts") || cstr::EqualsNoCase(name, "host")) {
    m_hostsText = value != nullptr ? value : "";
    SetHosts(m_hostsText.c_str());
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "port")) {
    m_portText = value != nullptr ? value : "";
    SetPort(m_portText.c_str());
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "BlockSizeForTempo")) {
    m_blockSizeForTempo = static_cast<unsigned>(LogAtoi(value));
    return TRUE;
  }
  if (cstr::EqualsNoCase(name, "WaitTimeForTempo")) {
    long long ms = LogAtoi(value);
    // A zero wait switches the pause off, since UDPSend pauses only when both the block size and
    // the wait time are non-zero.
    m_waitTimeForTempo = ms < 0 ? 0 : static_cast<unsigned>(ms);  // never a pause of weeks
    return TRUE;
  }
  return FALSE;
}

// Gives the texts as configured, so they are empty while the constructor's host and port are in
// use. An empty answer from the base class counts as a name it does not know.
std::string CUDPConsoleAppender::GetParam(const char* name) {
  std::string answer = CAppenderSkeleton::GetParam(name);
  if (!answer.empty() || name == nullptr) return answer;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (cstr::EqualsNoCase(name, "hosts")) return m_hostsText;
  if (cstr::EqualsNoCase(name, "port")) return m_portText;
  return std::string();
}

void CUDPConsoleAppender::SetHosts(const char* text) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<std::string> pieces;
  SplitText(pieces, text != nullptr ? text : "", ",; ");
  m_hosts.clear();
  for (const std::string& host : pieces) m_hosts.emplace_back(host.c_str());
}

void CUDPConsoleAppender::SetPort(const char* text) {
  std::string first = cstr::Left(text != nullptr ? text : "", 19);
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_port = htons(static_cast<std::uint16_t>(LogAtoi(first.c_str())));
}

std::uint16_t CUDPConsoleAppender::GetPortNumber() const { return ntohs(m_port); }

BOOL CUDPConsoleAppender::Open(std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A second Open keeps the socket and sends no second header; an inactive appender gets no
  // socket, which is not an error.
  if (!IsActive() || m_socket >= 0) return TRUE;
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    SetLastError(WsaErrorFromErrno(errno));
    error = StrFormat("unable to create socket:%s", GetLastSystemErrorText().c_str());
    return FALSE;
  }
  if (!ClearScreen(error)) return FALSE;
  std::string header;
  if (GetLayoutHeader(header)) Write(header, nullptr);
  return TRUE;
}

BOOL CUDPConsoleAppender::ClearScreen(std::string&) { return TRUE; }

BOOL CUDPConsoleAppender::Close(std::string&) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (m_socket < 0) return TRUE;
  std::string footer;
  if (GetLayoutFooter(footer)) Write(footer, nullptr);
  close(m_socket);
  // With -1 stored, a second Close does nothing, the destructor does not close the descriptor
  // again, and Open can create a new socket.
  m_socket = -1;
  return TRUE;
}

BOOL CUDPConsoleAppender::AppendFormatted(CLoggingEvent* event, const std::string& before, const std::string& after) {
  if (!IsStarted()) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::string text;
  if (!FormatEvent(event, text)) return FALSE;
  // TRUE means that the text was laid out and handed on, not that a datagram left, because Write
  // reports no failure.
  Write(before + text + after, event);
  return TRUE;
}

BOOL CUDPConsoleAppender::DoAppend(CLoggingEvent* event) {
  return AppendFormatted(event, std::string(), std::string());
}

void CUDPConsoleAppender::Write(const std::string& text, CLoggingEvent*) {
  std::string converted = text;
  // Each line end adds a byte before UDPSend applies its limit: "a\nb\n" grows from 4 bytes to 6.
  cstr::Replace(converted, "\n", "\r\n");
  UDPSend(converted);
}

BOOL CUDPConsoleAppender::UDPSend(const std::string& whole) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // A text of 2,500 bytes goes to each host as 1,024, 1,024 and 452 bytes; one of 16,383 bytes
  // takes 16 datagrams.
  const size_t length = whole.size() < kMaxText ? whole.size() : kMaxText;
  for (const CHostIPs& host : m_hosts) {
    CInetAddress to = host.GetAddress(INET_FAMILY_IPV4, 0);
    // The port goes into a copy of the stored address, so a new port holds from the next text on
    // without another host lookup.
    to.SetPort(m_port);
    for (size_t sent = 0; sent < length;) {
      size_t piece = length - sent < kDatagram ? length - sent : kDatagram;
      ssize_t n = sendto(m_socket, whole.data() + sent, piece, MSG_NOSIGNAL, to.IsEmpty() ? nullptr : &to.addr.any,
                         to.IsEmpty() ? 0 : to.length);
      // A failed send drops the rest of this text for this host only, and the next host is still
      // tried. An empty address ends here too, because the socket has no connected peer to fall
      // back on.
      if (n < 0) {
        std::printf("CUDPConsoleAppender::UDPSend sendto error (%d)\n", static_cast<int>(WsaErrorFromErrno(errno)));
        break;
      }
      sent += piece;
    }
  }
  if (m_blockSizeForTempo != 0 && m_waitTimeForTempo != 0) {
    m_bytesSincePause += static_cast<unsigned>(length);
    // The length counts once, however many hosts there are. With a block size of 4,096 and texts
    // of 1,500 bytes the count goes 1,500, 3,000, 4,500, so the third text brings the pause and
    // the count restarts at 0. The lock is held during the sleep, so texts from other threads wait
    // as well.
    if (m_bytesSincePause >= m_blockSizeForTempo) {
      m_bytesSincePause = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(m_waitTimeForTempo));
    }
  }
  return TRUE;
}

// --- colour variant ---------------------------------------------------------

const char* CUDPConsoleColorAppender::ColorPrefix(int level) {
  // Only exact values match: ALERT, CRITICAL, NOTICE and numbers in between, such as 450, get the
  // reset code and so no colour of their own.
  switch (level) {
    case LOG_LEVEL_FATAL: return "\x1b[01;35m";
    case LOG_LEVEL_ERROR: return "\x1b[01;31m";
    case LOG_LEVEL_WARN: return "\x1b[01;33m";
    case LOG_LEVEL_INFO: return "\x1b[01;37m";
    case LOG_LEVEL_DEBUG: return "\x1b[01;36m";
    case LOG_LEVEL_TRACE: return "\x1b[01;34m";
    case LOG_LEVEL_FORCE: return "\x1b[01;32m";
    default: return ResetCode();
  }
}

std::string CUDPConsoleColorAppender::GetAppenderParams() {
  return StrFormat("%s, ClearScreen:%s, ", CUDPConsoleAppender::GetAppenderParams().c_str(),
                   BoolToText(m_clearScreen).c_str());
}

BOOL CUDPConsoleColorAppender::SetParam(const char* name, const char* value) {
  if (CUDPConsoleAppender::SetParam(name, value)) return TRUE;
  if (name == nullptr) return FALSE;
  if (cstr::EqualsNoCase(name, "ClearScreen")) {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_clearScreen = TextToBool(value);
    return TRUE;
  }
  return FALSE;
}

std::string CUDPConsoleColorAppender::GetParam(const char* name) {
  std::string answer = CUDPConsoleAppender::GetParam(name);
  if (!answer.empty() || name == nullptr) return answer;
  if (cstr::EqualsNoCase(name, "ClearScreen")) return BoolToText(m_clearScreen);
  return std::string();
}

BOOL CUDPConsoleColorAppender::ClearScreen(std::string&) {
  // The literal is in two parts because a \x escape takes every hex digit that follows: written
  // together, the "4" would become part of the escape's number.
  if (m_clearScreen)
    Write(
        "\x1b"
        "4",
        nullptr);
  return TRUE;
}

BOOL CUDPConsoleColorAppender::DoAppend(CLoggingEvent* event) {
  return AppendFormatted(event, event != nullptr ? ColorPrefix(event->level) : ResetCode(), ResetCode());
}
