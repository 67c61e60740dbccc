// CRSACert: reads an RSA certificate in OpenSSH's legacy version-00 format,
// checks its signature against the signing key it names, keeps the key
// identifier and principals and tells whether it is valid now.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// "Cert. type User" (1), "Cert. type Host" (2), else "[Unknown cert. type]".
const char* CertTypeName(DWORD type);

class CRSACert {
 public:
  CRSACert();
  virtual ~CRSACert();

  // The whole certificate blob. FALSE for another format name, a blob that
  // announces more than it holds, or a signature that the signing key does
  // not verify.
  BOOL Parse(const BYTE* blob, int length);
  // The fields after the format name; blob/length are the whole certificate
  // (the signature covers everything before its own field) and offset the
  // position just after the name. 1 on success, 0 on a refusal.
  int ParseBody(const BYTE* blob, int length, int offset);

  const std::string& GetKeyId() const { return m_keyId; }
  const std::vector<std::string>& GetPrincipals() const { return m_principals; }
  // 1 when now lies in the validity period.
  int IsValid() const { return m_valid; }
  DWORD GetType() const { return m_type; }
  // The fingerprint of the signing key, empty before a successful parse.
  const std::string& GetSignKeyFingerprint() const { return m_signKeyFingerprint; }

 private:
  std::string m_keyId;
  std::vector<std::string> m_principals;
  int m_valid = 0;
  DWORD m_type = 0;
  std::string m_signKeyFingerprint;
};
