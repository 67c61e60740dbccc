/*
 * Asks machines over UDP who they are and turns each JSON answer into named values. The caller
 * runs Open, then SendRequest or SendRequestTo, then WaitReadable and ReceiveReply for each
 * datagram. ReceiveReply fills a CDiscoverReply through Parse, which measures the nesting before
 * the JSON reader runs. The client's version ties both halves together: it goes out in the
 * request, and a reply must carry the same number. Fail keeps the last error code, which a later
 * success does not clear.
 */
#include "net/discoverclient.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "commonlib/jsonfile.h"
#include "logging/logfactory.h"
#include "platform/winerror.h"

namespace {

// The scan's own log, where the administrator reads what a scan met.
CLogger* ScanLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.ScanTerminals");
  return s_log;
}

// Whether arrays and objects nest deeper than `limit` in a JSON text, read
// as the JSON reader reads it: brackets inside strings (with their escapes)
// and inside comments ("//" to the end of the line, "/*" to "*/") do not
// count. One pass, and it stops at the first level too deep.
bool NestsDeeperThan(const std::string& text, int limit) {
  int depth = 0;
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '"') {
      // Ends on the closing quote, which the outer loop then steps over. A backslash skips the
      // character after it, so the escaped quote in "a\"[" does not end the string and the bracket
      // stays uncounted.
      for (++i; i < size && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      const std::size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return false;  // the rest is comment
      i = end + 1;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      while (i < size && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The depth stays at zero or above, so stray closing brackets cannot offset later opening
      // ones.
      --depth;
    }
  }
  return false;
}

// "serverVersion" members that are texts; anything else leaves the field empty.
std::string TextMember(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string();
}

// Null tells an absent name from a stored 0, false or empty text, which the Get methods alone
// cannot show. The first match wins, and the pointer holds only while the list is unchanged.
template <class T>
const T* FindValue(const std::vector<std::pair<std::string, T>>& list, const std::string& name) {
  for (const auto& entry : list) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

// A port given as decimal text; 0 when it is not one.
unsigned short PortFromText(const std::string& text) {
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it, so an old error would make a good port
  // count as bad. "65535" passes and "65536" gives 0.
  errno = 0;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || errno != 0 || value > 65535) return 0;
  return static_cast<unsigned short>(value);
}

}  // namespace

void CDiscoverReply::Reset() { *this = CDiscoverReply(); }

// Every refusal comes before the first field is written. The value lists are appended to, so the
// object must be new or Reset; otherwise an older value of the same name would be found first.
bool CDiscoverReply::Parse(const std::string& text, int version) {
  if (NestsDeeperThan(text, kDiscoverMaxNesting)) {
    if (LogEnabled(ScanLog(), LOG_LEVEL_WARN))
      ScanLog()->WarnFormat("Discovery reply from '%s' refused: arrays or objects nested deeper than %d levels",
                            RemoteIP.c_str(), kDiscoverMaxNesting);
    return false;
  }
  Json::Value parsed;
  if (!JsonParseString(text, parsed)) parsed = Json::Value();  // refused by the checks below
  // The const reference picks the lookup that gives a null value for an absent member; the
  // non-const one would insert that member.
  const Json::Value& root = parsed;
  if (!root.isObject()) return false;
  // The comparison includes the type: for version 2 the number 2 matches, but the text "2" does
  // not.
  if (!(root["version"] == Json::Value(version))) return false;
  if (!(root["reply"] == Json::Value("whoareyou"))) return false;
  const Json::Value& config = root["serverConfig"];
  if (!config.isObject()) return false;
  const Json::Value& serverVersion = config["serverVersion"];
  if (!serverVersion.isObject()) return false;

  Version = TextMember(serverVersion, "version");
  Major = TextMember(serverVersion, "major");
  Revision = TextMember(serverVersion, "revision");
  BuildDate = TextMember(serverVersion, "buildDate");
  ServerName = TextMember(serverVersion, "serverName");
  for (const std::string& name : config.getMemberNames()) {
    const Json::Value& v = config[name];
    if (v.isString()) {
      StringValues.emplace_back(name, v.asString());
    } else if (v.isBool()) {
      BoolValues.emplace_back(name, v.asBool());
    } else if (v.isIntegral()) {
      // A whole real such as 5.0 counts as integral and is stored as 5. 2147483648 is integral
      // too, but it does not fit an int and asInt would fail on it.
      if (v.isInt()) IntValues.emplace_back(name, v.asInt());
    }
  }
  return true;
}

std::string CDiscoverReply::GetSummary() const {
  return "RemoteIP:" + RemoteIP + "/Server:" + ServerName + "/Version:" + Version + "/BuildDate:" + BuildDate;
}

std::string CDiscoverReply::GetStringValue(const std::string& name) const {
  const std::string* v = FindValue(StringValues, name);
  return v ? *v : std::string();
}

bool CDiscoverReply::HasStringValue(const std::string& name) const { return FindValue(StringValues, name) != nullptr; }

int CDiscoverReply::GetIntValue(const std::string& name) const {
  const int* v = FindValue(IntValues, name);
  return v ? *v : 0;
}

bool CDiscoverReply::HasIntValue(const std::string& name) const { return FindValue(IntValues, name) != nullptr; }

bool CDiscoverReply::GetBoolValue(const std::string& name) const {
  const bool* v = FindValue(BoolValues, name);
  return v ? *v : false;
}

bool CDiscoverReply::HasBoolValue(const std::string& name) const { return FindValue(BoolValues, name) != nullptr; }

CDiscoverClient::CDiscoverClient(const std::string& target, int version) : m_version(version), m_target(target) {}

bool CDiscoverClient::Fail(int code) {
  m_errorCode = code;
  return false;
}

bool CDiscoverClient::Open() {
  if (m_sock.IsOpen()) return Fail(static_cast<int>(ERROR_INVALID_HANDLE));
  // The option takes an int: a one-byte value is refused by Linux.
  if (!m_sock.Create(SOCK_DGRAM, INET_FAMILY_IPV4) || !m_sock.SetBroadcast(TRUE)) {
    // Read before Close, which could replace the result code. Closing the half-prepared socket
    // lets a later Open start again instead of stopping at the already-open check.
    const int code = static_cast<int>(m_sock.GetResultCode());
    m_sock.Close();
    return Fail(code);
  }
  return true;
}

bool CDiscoverClient::BuildRequest(Json::Value& request) {
  if (m_version >= 2 && m_target.empty()) return Fail(static_cast<int>(ERROR_BAD_ARGUMENTS));
  request = Json::Value(Json::objectValue);
  request["version"] = m_version;
  request["request"] = "whoareyou";
  if (m_version >= 2) request["target"] = m_target;
  return true;
}

bool CDiscoverClient::SendRequest(const std::string& port) { return SendRequestTo("255.255.255.255", port); }

bool CDiscoverClient::SendRequestTo(const std::string& address, const std::string& port) {
  if (!m_sock.IsOpen()) return Fail(static_cast<int>(ERROR_INVALID_HANDLE));
  Json::Value request;
  if (!BuildRequest(request)) return false;
  const std::string text = JsonToString(request);
  CInetAddressList target(address.c_str());
  int sent = 0;
  // Whether the datagram left is not checked here: replies tell.
  m_sock.SendTo(text.data(), static_cast<int>(text.size()), &sent, target, PortFromText(port));
  return true;
}

// A closed socket gives FALSE without setting an error code, unlike the send and receive calls.
bool CDiscoverClient::WaitReadable(long seconds, long microseconds) {
  if (!m_sock.IsOpen()) return false;
  return m_sock.WaitReadable(seconds, microseconds) != FALSE;
}

bool CDiscoverClient::ReceiveReply(CDiscoverReply& reply) {
  reply.Reset();
  if (!m_sock.IsOpen()) return Fail(static_cast<int>(ERROR_INVALID_HANDLE));
  std::string buffer(kDiscoverMaxReply + 1, '\0');
  int count = 0;
  CInetAddress sender;
  unsigned short senderPort = 0;
  if (!m_sock.RecvFrom(buffer.data(), kDiscoverMaxReply, &count, &sender, &senderPort)) {
    return Fail(static_cast<int>(m_sock.GetResultCode()));
  }
  // Cuts off the unused zero bytes of the buffer, which would otherwise reach the parser as part
  // of the text.
  buffer.resize(static_cast<size_t>(count));
  // Set before Parse, whose nesting warning prints it.
  reply.RemoteIP = sender.ToText();
  if (!reply.Parse(buffer, m_version)) {
    // Reset clears the address as well, so it is saved here and put back.
    const std::string remote = reply.RemoteIP;
    reply.Reset();
    reply.RemoteIP = remote;
    return false;
  }
  return true;
}
