// Pieces shared by the key file readers and the writer (not for other
// modules).
#pragma once

#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "logging/logfactory.h"
#include "platform/wintypes.h"

namespace keyfile_detail {

// First lines of the formats.
inline constexpr const char kSSH1Signature[] = "SSH PRIVATE KEY FILE FORMAT 1.1";
inline constexpr const char kSSHCOMBegin[] = "---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----";
inline constexpr const char kSSHCOMEnd[] = "---- END SSH2 ENCRYPTED PRIVATE KEY ----";
inline constexpr const char kPEMBeginDSA[] = "-----BEGIN DSA PRIVATE KEY-----";
inline constexpr const char kPEMEndDSA[] = "-----END DSA PRIVATE KEY-----";
inline constexpr const char kPEMBeginRSA[] = "-----BEGIN RSA PRIVATE KEY-----";
inline constexpr const char kPEMEndRSA[] = "-----END RSA PRIVATE KEY-----";
inline constexpr const char kPuTTYKeyWord[] = "PuTTY-User-Key-File-";

// The line buffers of the readers hold this many characters.
inline constexpr size_t kLineChars = 199;

CLogger* KeyFileLog();
bool LogEnabled(int level);
void WipeBytes(void* data, size_t length);

// "Ciphers other than '...' are not supported", naming the PEM ciphers read.
std::string PEMCiphersText();

// A Base64 body read line by line: whole groups are decoded as they come, an
// incomplete group waits for the next line. The decoded size is bounded.
class CBase64Body {
 public:
  explicit CBase64Body(int limit) : m_limit(limit) {}
  ~CBase64Body();
  CBase64Body(const CBase64Body&) = delete;
  CBase64Body& operator=(const CBase64Body&) = delete;
  // False when the decoded body would exceed the limit.
  bool Add(const std::string& line);
  void TakeInto(CSecureBinData& out);

 private:
  int m_limit;
  std::string m_pending;
  std::vector<BYTE> m_bytes;
};

}  // namespace keyfile_detail
