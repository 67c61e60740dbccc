/*
 * Parses one HTTP message held as text in the buffer of m_requestInfo, the record which the
 * methods here share. SetText or a receive fills the buffer, then ParseRequest cuts the text into
 * lines: the first goes to ParseStartLine, the others through SplitHttpNameValue to ParseHeader.
 * The line ends must be chosen before ParseRequest runs, since they decide where lines and headers
 * end. RawEntity points into the buffer, so whatever replaces the buffer must also drop that
 * pointer. The free functions decode URLs, dates and verbs and keep no state.
 */
#include "net/sockhttpserver.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/environment.h"
#include "logging/logfactory.h"

namespace {

constexpr const char kLoggerName[] = "net.trevalo.common.SockHTTPServer";
constexpr DWORD kBodyDumpMax = 128;

CLogger* Log() {
  // Looked up on the first call and then kept; the constructor makes that call, so the lookup is
  // done before any parsing.
  static CLogger* const s_log = g_LogFactory.GetLogger(kLoggerName);
  return s_log;
}

bool Debugs() { return Log()->IsEnabledFor(LOG_LEVEL_DEBUG); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading white space skipped, digits read until the first other character,
// 0 when there is none; a number too large for 32 bits stays at the largest
// value rather than wrapping to a small one that looks valid.
DWORD ReadDecimal(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (IsBlank(s[i]) || s[i] == '\r' || s[i] == '\n' || s[i] == '\v' || s[i] == '\f')) ++i;
  // Wider than the result, so one more digit on a value that still fits in 32 bits cannot overflow
  // before the check: "4294967296" gives 4294967295, "12ab" gives 12, and "-5" gives 0 because the
  // sign is no digit.
  unsigned long long value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + static_cast<unsigned>(s[i] - '0');
    if (value > std::numeric_limits<DWORD>::max()) return std::numeric_limits<DWORD>::max();
  }
  return static_cast<DWORD>(value);
}

// A run of separators counts as one, so no word is empty. The words are views into `s` and must
// not outlive its storage.
std::vector<std::string_view> SplitWords(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && separators.find(s[i]) != std::string_view::npos) ++i;
    size_t start = i;
    while (i < s.size() && separators.find(s[i]) == std::string_view::npos) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// Writes at most three bytes, so `code` must not exceed 0xFFFF; HttpUrlDecode masks its values to
// that range. For example 0xE9 becomes C3 A9.
void AppendUtf8(std::string& out, unsigned code) {
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // a lone surrogate has no character
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Counts from Sunday as 0, as SYSTEMTIME does, while MonthNumber counts from 1. Both return -1 for
// an unknown name, which makes ParseHttpDate fail.
int WeekdayNumber(std::string_view name) {
  static const char* const kShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kLong[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  for (int i = 0; i < 7; ++i) {
    if (cstr::EqualsNoCase(name, kShort[i]) || cstr::EqualsNoCase(name, kLong[i])) return i;
  }
  return -1;
}

int MonthNumber(std::string_view name) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (cstr::EqualsNoCase(name, kMonths[i])) return i + 1;
  }
  return -1;
}

// Dates keep the numbers as written, cut to the 16-bit fields.
WORD DateNumber(std::string_view s) { return static_cast<WORD>(ReadDecimal(s)); }

}  // namespace

const char* GetSockHTTPServerLoggerName() { return kLoggerName; }

int HttpVerbCode(std::string_view verb) {
  // The index is the returned code, so the order must match the HTTP_VERB_* values in the header.
  static const char* const kVerbs[] = {"GET", "POST", "HEAD", "PUT", "LINK", "DELETE", "UNLINK"};
  for (int i = 0; i < 7; ++i) {
    if (cstr::EqualsNoCase(verb, kVerbs[i])) return i;
  }
  return HTTP_VERB_UNKNOWN;
}

bool SplitHttpNameValue(std::string_view text, char separator, bool unquote, std::string* name, std::string* value) {
  if (text.empty()) return false;
  // Only the first separator splits: "Host: a:80" gives the value "a:80".
  size_t at = text.find(separator);
  if (at == std::string_view::npos) return false;
  std::string_view v = text.substr(at + 1);
  size_t start = 0;
  while (start < v.size() && (IsBlank(v[start]) || v[start] == '\r' || v[start] == '\n')) ++start;
  v.remove_prefix(start);
  if (unquote) {
    // Each quote is tested on its own. For a value of a single quote the first test empties the
    // view, and the second emptiness check then keeps back() from being called on nothing.
    if (!v.empty() && v.front() == '"') v.remove_prefix(1);
    if (!v.empty() && v.back() == '"') v.remove_suffix(1);
  }
  *name = std::string(text.substr(0, at));
  *value = std::string(v);
  return true;
}

std::string HttpUrlDecode(std::string_view raw) {
  // Percent forms are undone before the bytes are read as UTF-8, so a character spelled as
  // "%C3%A9" is whole by the time its lead byte is examined.
  const std::string bytes = HttpUrlDecodeBytes(raw);
  std::string out;
  out.reserve(bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    unsigned lead = b[i];
    unsigned code;
    if (lead < 0x80) {
      code = lead;
      i += 1;
    } else if (lead < 0xE0) {
      if (i + 1 >= n) {
        // The lead byte is the last one, so its partner is missing and one U+FFFD stands for it.
        code = 0xFFFD;
        i += 1;
      } else {
        // Five bits of the lead and six of the next byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        code = ((lead & 0x1F) << 6) | (b[i + 1] & 0x3F);
        i += 2;
      }
    } else {
      if (i + 2 >= n) {
        code = 0xFFFD;
        // Fewer than three bytes remain, so the rest is consumed as one cut sequence: a final E2
        // 82 yields a single U+FFFD, not two.
        i = n;
      } else {
        code = (((lead & 0x0F) << 12) | ((b[i + 1] & 0x3F) << 6) | (b[i + 2] & 0x3F)) & 0xFFFF;
        i += 3;
      }
    }
    if (code == 0) break;  // a decoded NUL ends the text, as the percent form does
    AppendUtf8(out, code);
  }
  return out;
}

bool ParseHttpDate(std::string_view text, SYSTEMTIME* time) {
  // The fourth character is read below to choose the form, so short texts must be turned away
  // first.
  if (text.size() <= 5) return false;
  std::vector<std::string_view> w;
  int weekday, day, month, year, hour, minute, second;
  // The fourth character tells the forms apart: ',' in "Sun, 06 Nov 1994 08:49:37 GMT", a blank in
  // "Sun Nov  6 08:49:37 1994", and a letter of the long weekday in "Sunday, 06-Nov-94 08:49:37
  // GMT".
  if (text[3] == ',') {
    w = SplitWords(text, ", :");
    weekday = 0, day = 1, month = 2, year = 3, hour = 4, minute = 5, second = 6;
  } else if (text[3] == ' ') {
    w = SplitWords(text, ", :");
    // Here the month comes before the day and the year comes last. The double blank before a
    // one-digit day adds no empty word, so these positions hold.
    weekday = 0, month = 1, day = 2, hour = 3, minute = 4, second = 5, year = 6;
  } else {
    w = SplitWords(text, ", :-");
    weekday = 0, day = 1, month = 2, year = 3, hour = 4, minute = 5, second = 6;
  }
  // Seven words are needed by the indexes above; further ones, such as "GMT", are ignored.
  if (w.size() < 7) return false;
  int dayOfWeek = WeekdayNumber(w[weekday]);
  int monthNumber = MonthNumber(w[month]);
  if (dayOfWeek < 0 || monthNumber < 0) return false;
  // Filled locally and copied out at the end, so a failed parse leaves the caller's value alone.
  SYSTEMTIME t;
  t.wDayOfWeek = static_cast<WORD>(dayOfWeek);
  t.wMonth = static_cast<WORD>(monthNumber);
  t.wDay = DateNumber(w[day]);
  t.wYear = DateNumber(w[year]);
  if (text[3] != ',' && text[3] != ' ') {
    // Only the dashed form has two-digit years: 94 becomes 1994 and 06 becomes 2006, while a year
    // of 100 or more stays as written.
    if (t.wYear < 50)
      t.wYear = static_cast<WORD>(t.wYear + 2000);
    else if (t.wYear < 100)
      t.wYear = static_cast<WORD>(t.wYear + 1900);
  }
  t.wHour = DateNumber(w[hour]);
  t.wMinute = DateNumber(w[minute]);
  t.wSecond = DateNumber(w[second]);
  t.wMilliseconds = 0;
  *time = t;
  return true;
}

CSockHTTPServer::CSockHTTPServer() : CSock("") {
  (void)Log();
  SetBufferSize(kHttpDefaultBufferSize);
}

CSockHTTPServer::~CSockHTTPServer() = default;

std::string CSockHTTPServer::GetServerName() { return GetEnvVar("COMPUTERNAME"); }

void CSockHTTPServer::SetLFLineEnds() {
  // The terminator must be exactly two line ends, because ParseRequest looks for it at the
  // position where a line ends. Change both strings together.
  m_terminator = "\n\n";
  m_lineEnd = "\n";
}

void CSockHTTPServer::SetCRLFLineEnds() {
  m_terminator = "\r\n\r\n";
  m_lineEnd = "\r\n";
}

void CSockHTTPServer::SetBufferSize(DWORD size) {
  CHTTPRequestInfo& r = m_requestInfo;
  // These describe the old buffer, which is freed below; a kept RawEntity would dangle.
  r.RawEntity = nullptr;
  r.RawEntityLength = 0;
  r.ReceivedLength = 0;
  const DWORD allocated = std::max<DWORD>(size, 1);  // room for the empty text
  r.Buffer = std::make_unique<char[]>(allocated);
  r.Buffer[0] = '\0';
  // Set after the allocation, so if that throws, the old buffer and its size still agree.
  r.BufferSize = allocated;
}

void CSockHTTPServer::SetText(std::string_view text) {
  CHTTPRequestInfo& r = m_requestInfo;
  // Leaves room for the NUL within a 32-bit size: at most 4294967294 bytes of text are kept.
  if (text.size() >= std::numeric_limits<DWORD>::max()) text = text.substr(0, std::numeric_limits<DWORD>::max() - 1);
  // The buffer only grows here; a shorter text reuses it. `text` must not point into this buffer,
  // which may be freed before the copy.
  if (text.size() + 1 > r.BufferSize) SetBufferSize(static_cast<DWORD>(text.size() + 1));
  std::memcpy(r.Buffer.get(), text.data(), text.size());
  r.Buffer[text.size()] = '\0';
  r.ReceivedLength = 0;
  r.RawEntity = nullptr;
  r.RawEntityLength = 0;
}

void CSockHTTPServer::ParseStartLine(const std::string& line) {
  CHTTPRequestInfo& r = m_requestInfo;
  std::vector<std::string_view> words = SplitWords(line, " \t");
  if (words.empty()) return;
  r.Verb = std::string(words[0]);
  // In a reply's status line the first word is the protocol version, so the code becomes
  // HTTP_VERB_UNKNOWN.
  r.VerbCode = HttpVerbCode(words[0]);
  if (words.size() < 2) return;
  r.RawURL = std::string(words[1]);
  r.URL = HttpUrlDecode(words[1]);
  // The cut is made on the decoded text, so an encoded question mark counts too: "/a%3Fb?c=1"
  // gives URL "/a" and Extra "b?c=1", while RawExtra below is "c=1".
  size_t q = r.URL.find('?');
  if (q != std::string::npos) {
    // Must be copied before the resize drops it.
    r.Extra = r.URL.substr(q + 1);
    r.URL.resize(q);
  }
  q = r.RawURL.find('?');
  if (q != std::string::npos) r.RawExtra = r.RawURL.substr(q + 1);
  if (words.size() < 3) {
    r.HttpVersion = 9;  // a request without version (HTTP/0.9)
    return;
  }
  std::string_view version = words[2];
  // Leaves HttpVersion unchanged for other words, such as the "OK" of "HTTP/1.1 200 OK".
  if (version.substr(0, 5) != "HTTP/") return;
  version.remove_prefix(5);
  size_t dot = version.find('.');
  std::string_view major = version.substr(0, dot);
  std::string_view minor = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
  minor = minor.substr(0, minor.find('.'));
  // "1.1" gives (1 << 16) | 1 = 65537. Without a minor number, as in "HTTP/2", the field keeps its
  // value.
  if (!minor.empty()) r.HttpVersion = ((ReadDecimal(major) & 0xFFFF) << 16) | (ReadDecimal(minor) & 0xFFFF);
}

void CSockHTTPServer::ParseHeader(const std::string& name, const std::string& value) {
  CHTTPRequestInfo& r = m_requestInfo;
  if (Debugs()) Log()->DebugFormat("    Parsing request line [%s]:[%s]...", name.c_str(), value.c_str());
  // Every header goes into the table, including those that also have a field of their own below.
  r.Headers[cstr::MakeUpper(name)] = value;
  if (cstr::EqualsNoCase(name, "If-Modified-Since")) {
    // An unreadable date leaves the flag and the time as they were.
    if (ParseHttpDate(value, &r.IfModifiedSince)) r.HasIfModifiedSince = 1;
  } else if (cstr::EqualsNoCase(name, "Authorization")) {
    // Kept in the table only.
  } else if (cstr::EqualsNoCase(name, "Content-Type")) {
    r.ContentType = value;
  } else if (cstr::EqualsNoCase(name, "Accept")) {
    r.Accept = value;
  } else if (cstr::EqualsNoCase(name, "Host")) {
    r.Host = value;
  } else if (cstr::EqualsNoCase(name, "User-Agent")) {
    r.UserAgent = value;
  } else if (cstr::EqualsNoCase(name, "Content-Length")) {
    r.ContentLength = ReadDecimal(value);
  } else if (cstr::EqualsNoCase(name, "Connection")) {
    // Only a value equal to Keep-Alive as a whole sets the flag, and no other value clears it.
    if (cstr::EqualsNoCase(value, "Keep-Alive")) r.KeepAlive = 1;
  }
}

BOOL CSockHTTPServer::ParseRequest() {
  CHTTPRequestInfo& r = m_requestInfo;
  if (!r.Buffer) SetBufferSize(r.BufferSize ? r.BufferSize : kHttpDefaultBufferSize);
  // Up to the first NUL, never past the buffer even when a caller left it unterminated.
  const std::string_view text(r.Buffer.get(), strnlen(r.Buffer.get(), r.BufferSize));

  const size_t terminatorAt = text.find(m_terminator);
  if (terminatorAt != std::string_view::npos) {
    const size_t entityAt = terminatorAt + m_terminator.size();
    r.RawEntity = r.Buffer.get() + entityAt;
    // Only received bytes count; a text copied in (nothing received) has none,
    // and the count never reaches past the buffer.
    const size_t received = std::min<size_t>(r.ReceivedLength, r.BufferSize);
    // With "GET / HTTP/1.1", its terminator and "abc" received, entityAt is 14 + 4 = 18 and 21
    // bytes came in, so the length is 3.
    r.RawEntityLength = received > entityAt ? static_cast<DWORD>(received - entityAt) : 0;
    if (Debugs()) Log()->DebugFormat("RawEntityLength:%u", r.RawEntityLength);
  }

  // The body starts after the terminator; a text without one has an empty body at its end.
  size_t bodyOffset = text.size();
  size_t pos = 0;
  bool first = true;
  for (;;) {
    // Without a further line end the last line runs to the end of the text; it is still parsed
    // before the loop stops.
    const size_t end = text.find(m_lineEnd, pos);
    const std::string line(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (Debugs()) Log()->DebugFormat(" ParseRequest: CurrentLine:'%s'", line.c_str());
    if (first) {
      r.Request = line;
      ParseStartLine(line);
      first = false;
    } else {
      std::string name, value;
      // Lines without a colon are skipped, and parsing goes on with the next one.
      if (SplitHttpNameValue(line, ':', true, &name, &value)) ParseHeader(name, value);
    }
    if (end == std::string_view::npos) break;
    // A terminator starting at this line's end means that this was the last header. With line-feed
    // ends, "HTTP/1.1 200 OK", "A: 1" and an empty line put the body at offset 22.
    if (text.compare(end, m_terminator.size(), m_terminator) == 0) {
      bodyOffset = end + m_terminator.size();
      break;
    }
    pos = end + m_lineEnd.size();
  }
  r.BodyOffset = static_cast<DWORD>(bodyOffset);
  // Counts up to the first NUL, while RawEntityLength counts received bytes and so can go past
  // one.
  r.BodyLength = static_cast<DWORD>(text.size() - bodyOffset);

  if (Debugs()) {
    Log()->DebugFormat(
        "Request result:\nRequest       : '%s'\nVerb          : '%s'\nURL           : '%s'\nUser-Agent    : '%s'\n"
        "Accept        : '%s'\nHost          : '%s'\nExtra         : '%s'\nContent-Type  : '%s'\n"
        "Content-Length: %u (EntityLength:%u)\nKeepAlive     : %u\n",
        r.Request.c_str(), r.Verb.c_str(), r.URL.c_str(), r.UserAgent.c_str(), r.Accept.c_str(), r.Host.c_str(),
        r.Extra.c_str(), r.ContentType.c_str(), r.ContentLength, r.RawEntityLength, static_cast<unsigned>(r.KeepAlive));
  }
  if (r.RawEntity && Log()->IsEnabledFor(LOG_LEVEL_TRACE)) {
    const char* textEnd = text.data() + text.size();
    // The dump is held to the smallest of three bounds: the dump limit, the received bytes and the
    // text before the first NUL. A copied-in text has no received bytes, so its count is 0.
    size_t count = std::min<size_t>(
        {kBodyDumpMax, r.RawEntityLength, r.RawEntity <= textEnd ? static_cast<size_t>(textEnd - r.RawEntity) : 0});
    Log()->Dump(LOG_LEVEL_TRACE, "Body", r.RawEntity, static_cast<unsigned>(count));
  }
  return TRUE;
}
