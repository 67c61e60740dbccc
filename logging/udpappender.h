// Appenders that send log lines as UDP datagrams to remote console viewers:
// the plain one and the colour one (ANSI colour codes around each line).
//
// Nothing is sent unless a logging configuration creates such an appender;
// its destination is "localhost" until the configuration names other hosts.
// Datagrams carry the bytes of the text only: line ends become "\r\n", a text
// is cut to 16,383 bytes and sent in pieces of at most 1,024 bytes, in order,
// to every host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commonlib/base/inetaddress.h"
#include "logging/appender.h"

// The addresses that the lookup of one configured host gave.
using CHostIPs = CInetAddressList;

class CUDPConsoleAppender : public CAppenderSkeleton {
 public:
  static constexpr std::uint16_t kDefaultPort = 4884;
  static constexpr size_t kMaxText = 16383;
  static constexpr size_t kDatagram = 1024;

  CUDPConsoleAppender(const char* name, int threshold);
  ~CUDPConsoleAppender() override;

  const char* GetClassName() const override { return "UDPConsoleAppender"; }
  std::string GetAppenderParams() override;
  // "hosts" / "host" (names separated by ",", ";" or " "), "port",
  // "BlockSizeForTempo", "WaitTimeForTempo".
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  BOOL Open(std::string& error) override;
  BOOL Close(std::string& error) override;
  void Write(const std::string& text, CLoggingEvent* event) override;
  BOOL DoAppend(CLoggingEvent* event) override;
  // Run by Open once the socket exists; sends nothing here.
  virtual BOOL ClearScreen(std::string& error);

  // Resolves every host of the text now (an empty list for a failed lookup).
  void SetHosts(const char* text);
  void SetPort(const char* text);
  BOOL UDPSend(const std::string& text);

  bool IsSocketOpen() const { return m_socket >= 0; }
  size_t GetHostCount() const { return m_hosts.size(); }
  const CHostIPs& GetHost(size_t i) const { return m_hosts[i]; }
  std::uint16_t GetPortNumber() const;

 protected:
  // Writes `text` as the event's text (the colour appender wraps it first).
  BOOL AppendFormatted(CLoggingEvent* event, const std::string& before, const std::string& after);

 private:
  unsigned m_blockSizeForTempo = 0;
  unsigned m_bytesSincePause = 0;
  unsigned m_waitTimeForTempo = 0;
  std::vector<CHostIPs> m_hosts;
  std::uint16_t m_port;  // network byte order
  int m_socket = -1;
  std::string m_portText;
  std::string m_hostsText;
};

class CUDPConsoleColorAppender : public CUDPConsoleAppender {
 public:
  CUDPConsoleColorAppender(const char* name, int threshold) : CUDPConsoleAppender(name, threshold) {}
  const char* GetClassName() const override { return "UDPConsoleColorAppender"; }
  std::string GetAppenderParams() override;
  // "ClearScreen" (boolean).
  BOOL SetParam(const char* name, const char* value) override;
  std::string GetParam(const char* name) override;
  // Sends the clear-screen code (escape, "4") when ClearScreen is set.
  BOOL ClearScreen(std::string& error) override;
  // The event's text between the colour prefix of its level and the reset code.
  BOOL DoAppend(CLoggingEvent* event) override;

  // The escape sequence that starts a line of that level.
  static const char* ColorPrefix(int level);
  static const char* ResetCode() { return "\x1b[0m"; }

 private:
  BOOL m_clearScreen = FALSE;
};
