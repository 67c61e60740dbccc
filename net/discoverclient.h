// UDP discovery of the terminals' agents: CDiscoverClient broadcasts a
// "whoareyou" request as JSON and reads the JSON replies into CDiscoverReply.
//
// Nothing authenticates a reply: any machine of the network segment can send
// one, with any address, name or port in it. A reply is a hint that lists a
// machine, never a credential: nothing in it is trusted beyond showing it in
// the scanner's list, and no password or key is sent to a machine because it
// answered. Credentials reach a terminal only over an SSH session whose host
// key passed the console's known-hosts check (a key that differs from the
// pinned one fails the connection before any password is offered).
#pragma once

#include <json/value.h>

#include <string>
#include <utility>
#include <vector>

#include "net/sock.h"

inline constexpr const char kDiscoverDefaultPort[] = "4558";
inline constexpr int kDiscoverMaxReply = 16383;
// How deep arrays and objects may nest in a reply. The reply itself needs
// three levels (the reply, "serverConfig", "serverVersion"); anything far
// deeper is refused before the JSON reader sees it, which would otherwise
// spend milliseconds of recursion on a single datagram.
inline constexpr int kDiscoverMaxNesting = 8;

class CDiscoverReply {
 public:
  void Reset();

  // Reads one reply text. FALSE when it is refused: nested deeper than
  // kDiscoverMaxNesting (logged as a warning with the remote IP), not JSON,
  // another version, not a "whoareyou" reply, or no "serverConfig" object
  // holding a "serverVersion" object. The remote IP is not touched here.
  bool Parse(const std::string& text, int version);

  // "RemoteIP:<ip>/Server:<name>/Version:<version>/BuildDate:<date>"
  std::string GetSummary() const;
  std::string GetStringValue(const std::string& name) const;
  bool HasStringValue(const std::string& name) const;
  int GetIntValue(const std::string& name) const;
  bool HasIntValue(const std::string& name) const;
  bool GetBoolValue(const std::string& name) const;
  bool HasBoolValue(const std::string& name) const;

  std::string RemoteIP;
  std::string Version;
  std::string ServerName;
  std::string BuildDate;
  std::string Major;
  std::string Revision;
  // Members of "serverConfig", in name order; integral numbers that do not
  // fit in 32 bits are left out.
  std::vector<std::pair<std::string, std::string>> StringValues;
  std::vector<std::pair<std::string, int>> IntValues;
  std::vector<std::pair<std::string, bool>> BoolValues;
};

class CDiscoverClient {
 public:
  // The scanner uses the target "qelagent" with version 2.
  CDiscoverClient(const std::string& target, int version);
  CDiscoverClient(const CDiscoverClient&) = delete;
  CDiscoverClient& operator=(const CDiscoverClient&) = delete;
  ~CDiscoverClient() = default;

  // An IPv4 datagram socket allowed to broadcast. FALSE with error 6 when
  // already open (the open socket stays), or the system's error.
  bool Open();
  // Broadcasts the request to 255.255.255.255 on the port (decimal text).
  bool SendRequest(const std::string& port);
  // The same request to one IPv4 address (dotted text).
  bool SendRequestTo(const std::string& address, const std::string& port);
  // {"request":"whoareyou","version":n[,"target":t]}; FALSE with error 160
  // when the version is 2 or more and the target is empty.
  bool BuildRequest(Json::Value& request);
  // TRUE when a datagram is waiting within the time given.
  bool WaitReadable(long seconds, long microseconds);
  // Reads one datagram (at most 16,383 bytes) and parses it. The sender's
  // address is set also when the reply is then refused; a refused reply
  // leaves the error code as it was.
  bool ReceiveReply(CDiscoverReply& reply);

  int GetErrorCode() const { return m_errorCode; }
  int GetVersion() const { return m_version; }
  const std::string& GetTarget() const { return m_target; }
  // The socket, for the caller's own waits and for tests.
  CSock& GetSock() { return m_sock; }

 private:
  bool Fail(int code);

  int m_errorCode = 0;
  CSock m_sock{"DiscoverClient"};
  int m_version;
  std::string m_target;
};
