// The serving half of CSockHTTPServer: one request received on an accepted
// socket, bounded in size and time, parsed and answered.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <ctime>

#include "commonlib/base/cstringex.h"
#include "logging/logfactory.h"
#include "net/httpresponse.h"
#include "net/sockhttpserver.h"
#include "platform/wintime.h"

namespace {

CLogger* ConnectionLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger(GetSockHTTPServerLoggerName());
  return s_log;
}

bool ConnectionDebugs() { return ConnectionLog()->IsEnabledFor(LOG_LEVEL_DEBUG); }

// How long a refused connection is still read (and its bytes dropped) after
// the answer, so that the peer sees the answer rather than a reset.
constexpr int kDrainMilliseconds = 500;
constexpr size_t kDrainMaxBytes = 1 << 20;

// A Content-Length value: decimal digits, or a list of equal ones ("5, 5").
// False for anything else (a sign, a blank inside, another character,
// differing values); a value past 32 bits reads as 0xFFFFFFFF (too large).
bool ReadContentLength(std::string_view value, DWORD* length) {
  bool any = false;
  DWORD first = 0;
  size_t i = 0;
  for (;;) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const size_t start = i;
    unsigned long long n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
      n = n * 10 + static_cast<unsigned>(value[i] - '0');
      if (n > 0xFFFFFFFFull) n = 0xFFFFFFFFull;
    }
    if (i == start) return false;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const DWORD number = static_cast<DWORD>(n);
    if (any && number != first) return false;
    first = number;
    any = true;
    if (i == value.size()) break;
    if (value[i] != ',') return false;
    ++i;
  }
  *length = first;
  return true;
}

// The last transfer coding of a Transfer-Encoding value, lower-cased.
std::string LastTransferCoding(std::string_view value) {
  const size_t comma = value.rfind(',');
  std::string_view last = comma == std::string_view::npos ? value : value.substr(comma + 1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
  const size_t end = last.find_first_of(" \t;");
  if (end != std::string_view::npos) last = last.substr(0, end);
  std::string out(last);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Why the line ends of a request's header lines are unsound, null when they
// are (RFC 9112 section 2.2): where lines end in CR LF, a line feed alone;
// and a CR without the line feed after it, in the request line, a field's
// name or its value. A peer on the way may read either as a line end. A CR
// that ends the text received so far may yet get its line feed.
const char* LineEndFault(std::string_view text, std::string_view lineEnd) {
  if (lineEnd == "\r\n") {
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
      if (at == 0 || text[at - 1] != '\r') return "a line ends without CR";
    }
  }
  for (size_t at = text.find('\r'); at != std::string_view::npos && at + 1 < text.size();
       at = text.find('\r', at + 1)) {
    if (text[at + 1] != '\n') return "a CR stands without a line feed";
  }
  return nullptr;
}

// Why a header field line cannot be read as one field (RFC 9112 section 5):
// its name is a token written right before the colon. A blank at the line's
// start (before the first field, or folding a field over lines), inside the
// name or before the colon, an empty name or a line without a colon could
// each be read as another field by a peer on the way. Null when sound.
const char* FieldLineFault(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "a header line without a colon";
  if (colon == 0) return "a header field without a name";
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  for (const char c : line.substr(0, colon)) {
    if (c == ' ' || c == '\t') return "a blank in or before a header field's name";
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum && kTokenMarks.find(c) == std::string_view::npos) return "a header field name that is no token";
  }
  return nullptr;
}

}  // namespace

void CSockHTTPServer::BuildResponseHeader(std::string& header, int statusCode, int contentLength, BOOL keepAlive,
                                          const std::string& serverName, const char* contentType) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  AddStatusLine(header, statusCode);
  AddDateHeader(header, now);
  AddServerHeader(header, serverName.c_str());
  if (keepAlive) AddKeepAliveHeader(header);
  AddContentLengthHeader(header, contentLength);
  AddContentTypeHeader(header, contentType);
}

BOOL CSockHTTPServer::SendResponse(const std::string& header, const void* body, size_t bodyLength) {
  if (ConnectionDebugs())
    ConnectionLog()->Dump(LOG_LEVEL_DEBUG, "ResponseHeader", header.data(), static_cast<unsigned>(header.size()));
  if (body && bodyLength > 0 && ConnectionLog()->IsEnabledFor(LOG_LEVEL_TRACE))
    ConnectionLog()->Dump(LOG_LEVEL_TRACE, "Datas", body, static_cast<unsigned>(std::min<size_t>(bodyLength, 4096)));
  std::string whole;
  whole.reserve(header.size() + bodyLength);
  whole += header;
  if (body && bodyLength > 0) whole.append(static_cast<const char*>(body), bodyLength);
  if (whole.size() > 0x7FFFFFFF) return FALSE;
  return Send(whole.data(), static_cast<int>(whole.size()));
}

BOOL CSockHTTPServer::SendResponse(const char* header, const char* body) {
  return SendResponse(std::string(header ? header : ""), body, body ? std::strlen(body) : 0);
}

void CSockHTTPServer::WriteAccessLog(int statusCode, int length) {
  if (!ConnectionDebugs()) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[64];
  std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S", &local);
  const long bias = -local.tm_gmtoff / 60;
  ConnectionLog()->DebugFormat("ClientAddress - - [%s %s] \"%s\" %d %d\n", when, FormatZoneOffset(bias).c_str(),
                               m_requestInfo.Request.c_str(), statusCode, length);
}

int CSockHTTPServer::SendError(int statusCode) {
  ConnectionLog()->InfoFormat("Sending error message status:%u.", static_cast<unsigned>(statusCode));
  const std::string body = FormatErrorBody(statusCode);
  // A request without a version word gets the body alone, unless it was
  // refused: a refused request line may be anything (a NUL cut it short),
  // and the answer says why with its status line.
  if (m_requestInfo.HttpVersion < 10 && !m_refused) {
    SendResponse(std::string(), body.data(), body.size());
  } else {
    CHTTPResponseHeader header;
    BuildResponseHeader(header.Text, statusCode, static_cast<int>(body.size()), KeepAliveResponses ? TRUE : FALSE,
                        GetServerName(), "text/html");
    SendResponse(header.GetText(), body.data(), body.size());
  }
  WriteAccessLog(statusCode, static_cast<int>(body.size()));
  return static_cast<int>(body.size());
}

void CSockHTTPServer::Refuse(int statusCode) {
  m_refused = TRUE;
  ParseRequest();  // the request line tells which form the answer takes
  SendError(statusCode);
  // Read what the peer still sends for a short while, so that closing with
  // unread bytes does not reset the connection before it read the answer.
  Shutdown(SD_SEND);
  char sink[16384];
  size_t drained = 0;
  const auto until = SockClock::now() + std::chrono::milliseconds(kDrainMilliseconds);
  while (IsOpen() && drained < kDrainMaxBytes && SockClock::now() < until) {
    if (!WaitReadable(0, 10000)) continue;
    int got = 0;
    if (!Recv(sink, sizeof sink, &got) || got == 0) break;
    drained += static_cast<size_t>(got);
  }
  Close();
}

BOOL CSockHTTPServer::HandleConnection(const std::atomic<bool>* stop) {
  CHTTPRequestInfo& r = m_requestInfo;
  const unsigned number = ConnectionNumber;
  ConnectionLog()->InfoFormat("[%u] Running a new connection...", number);
  m_refused = FALSE;
  if (!r.Buffer || r.BufferSize < 2) SetBufferSize(kHttpDefaultBufferSize);
  r.ReceivedLength = 0;
  r.Buffer[0] = '\0';
  const DWORD capacity = r.BufferSize - 1;  // room for the closing NUL
  const DWORD headerBound = std::min(MaxHeaderSize, capacity);
  unsigned long long total = ~0ull;  // unknown until the header is complete
  bool headerComplete = false;
  bool ready = false;
  const auto deadline = SockClock::now() + std::chrono::milliseconds(RequestTimeoutMs);

  while (r.ReceivedLength < total) {
    // Wait for bytes in short slices, so that the stop flag is seen.
    const auto idleUntil = std::min(deadline, SockClock::now() + std::chrono::milliseconds(GetIoTimeout()));
    bool stopped = false;
    bool readable = false;
    while (!(stopped = stop && stop->load())) {
      if ((readable = WaitReadable(0, 10000) != FALSE)) break;
      if (!IsOpen() || SockClock::now() >= idleUntil) break;
    }
    if (stopped) break;
    if (!readable) {
      ConnectionLog()->ErrorFormat("[%u] HTTPServer request timed out (%u bytes received)", number, r.ReceivedLength);
      Refuse(408);
      return TRUE;
    }
    int count = 0;
    if (!Recv(r.Buffer.get() + r.ReceivedLength, static_cast<int>(capacity - r.ReceivedLength), &count)) {
      ConnectionLog()->ErrorFormat("[%u] HTTPServer recv error %s", number, GetLastErrorText().c_str());
      SendError(500);
      return TRUE;
    }
    r.ReceivedLength += static_cast<DWORD>(count);
    r.Buffer[r.ReceivedLength] = '\0';
    if (count == 0) {
      if (ConnectionDebugs()) ConnectionLog()->DebugFormat("[%u] HTTPServer connection closed by remote host", number);
      break;
    }
    if (!headerComplete) {
      const std::string_view text(r.Buffer.get(), strnlen(r.Buffer.get(), r.ReceivedLength));
      const size_t at = text.find(m_terminator);
      const bool found = at != std::string_view::npos;
      // Header lines that end in a line feed alone, where CR LF ends them,
      // or hold a CR alone are refused at once rather than waited on until
      // the time-out.
      if (const char* fault = LineEndFault(text.substr(0, found ? at + m_terminator.size() : text.size()), m_lineEnd)) {
        ConnectionLog()->ErrorFormat("[%u] HTTPServer request refused: %s", number, fault);
        Refuse(400);
        return TRUE;
      }
      // Header lines past the bound, or a NUL among them, are refused.
      if ((found && at + m_terminator.size() > headerBound) ||
          (!found && (r.ReceivedLength >= headerBound || text.size() < r.ReceivedLength))) {
        ConnectionLog()->ErrorFormat("[%u] HTTPServer frame size too long (%u bytes)", number, r.ReceivedLength);
        Refuse(400);
        return TRUE;
      }
      if (!found) continue;
      headerComplete = true;
      if (ConnectionDebugs()) ConnectionLog()->Debug("Entity terminator found.");
      const size_t headerLength = at + m_terminator.size();
      bool hasLength = false;
      bool badLength = false;
      DWORD contentLength = 0;
      std::string transferCoding;
      bool hasTransferEncoding = false;
      int hostLines = 0;
      const char* lineFault = nullptr;
      size_t pos = text.find(m_lineEnd);  // the header lines follow the request line
      pos = pos == std::string_view::npos || pos > at ? at : pos + m_lineEnd.size();
      while (pos < at) {
        size_t end = text.find(m_lineEnd, pos);
        if (end == std::string_view::npos || end > at) end = at;
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + m_lineEnd.size();
        std::string name, value;
        if (ConnectionDebugs())
          ConnectionLog()->DebugFormat("Line length:%u '%s'", static_cast<unsigned>(line.size()),
                                       std::string(line).c_str());
        if ((lineFault = FieldLineFault(line)) != nullptr) break;
        (void)SplitHttpNameValue(line, ':', true, &name, &value);
        if (ConnectionDebugs()) ConnectionLog()->DebugFormat("  Param:'%s', Value:'%s'", name.c_str(), value.c_str());
        if (cstr::EqualsNoCase(name, "Host")) ++hostLines;
        if (cstr::EqualsNoCase(name, "Content-Length")) {
          // Every one counts: two that disagree leave the body's end unknown.
          DWORD length = 0;
          if (!ReadContentLength(value, &length) || (hasLength && length != contentLength)) badLength = true;
          contentLength = length;
          hasLength = true;
        } else if (cstr::EqualsNoCase(name, "Transfer-Encoding")) {
          hasTransferEncoding = true;
          transferCoding = LastTransferCoding(value);
        }
      }
      if (lineFault) {
        ConnectionLog()->ErrorFormat("[%u] HTTPServer request refused: %s", number, lineFault);
        Refuse(400);
        return TRUE;
      }
      // The body's framing (RFC 9112 section 6): a length that cannot be
      // read, or both a length and a transfer coding, make the request
      // unreadable; a body without a length is not taken (this server reads
      // no chunked body), another transfer coding is not implemented.
      int framingError = 0;
      if (badLength || (hasLength && hasTransferEncoding)) {
        framingError = 400;
      } else if (hasTransferEncoding) {
        framingError = transferCoding == "chunked" ? 411 : 501;
      }
      if (framingError != 0) {
        ConnectionLog()->ErrorFormat("[%u] HTTPServer request refused: unreadable body framing (status %d)", number,
                                     framingError);
        Refuse(framingError);
        return TRUE;
      }
      // An HTTP/1.1 request names its host, and no request names two
      // (RFC 9112 section 3.2).
      ParseStartLine(std::string(text.substr(0, std::min(text.find(m_lineEnd), at))));
      if (hostLines > 1 || (hostLines == 0 && r.HttpVersion >= 0x10001)) {
        ConnectionLog()->ErrorFormat("[%u] HTTPServer request refused: %s", number,
                                     hostLines > 1 ? "more than one Host header" : "no Host header");
        Refuse(400);
        return TRUE;
      }
      if (hasLength) {
        if (ConnectionDebugs()) ConnectionLog()->DebugFormat("  ContentLength:%u", contentLength);
        if (contentLength > capacity - headerLength) {
          ConnectionLog()->ErrorFormat("[%u] HTTPServer request too large (%u bytes of body announced)", number,
                                       contentLength);
          Refuse(413);
          return TRUE;
        }
      } else if (ConnectionDebugs()) {
        ConnectionLog()->Debug("  No ContentLength specified.");
      }
      total = headerLength + contentLength;
      if (ConnectionDebugs())
        ConnectionLog()->DebugFormat("  TotalToReceive:%u, TotalReceived:%u", static_cast<unsigned>(total),
                                     r.ReceivedLength);
    }
    if (r.ReceivedLength >= capacity && r.ReceivedLength < total) {
      ConnectionLog()->ErrorFormat("[%u] HTTPServer frame size too long (%u bytes)", number, r.ReceivedLength);
      Refuse(413);
      return TRUE;
    }
    if (r.ReceivedLength >= total) ready = true;
  }
  if (ready && ConnectionDebugs()) ConnectionLog()->Debug("Request is ready.");
  if (ConnectionLog()->IsEnabledFor(LOG_LEVEL_TRACE))
    ConnectionLog()->Dump(LOG_LEVEL_TRACE, "Frame", r.Buffer.get(), std::min<unsigned>(r.ReceivedLength, 4096));
  ConnectionLog()->InfoFormat("[%u] HTTPServer %u bytes received (request length:%u).", number, r.ReceivedLength,
                              static_cast<unsigned>(strnlen(r.Buffer.get(), r.ReceivedLength)));
  ParseRequest();
  if (r.VerbCode == HTTP_VERB_GET || r.VerbCode == HTTP_VERB_POST || r.VerbCode == HTTP_VERB_HEAD) {
    if (!ProcessRequest()) SendError(404);
  }
  return TRUE;
}
