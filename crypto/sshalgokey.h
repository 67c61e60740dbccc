// CSSHAlgoKey: one SSH public-key algorithm object. It selects RSA or DSA by
// an algorithm number, forwards each key operation to the key it holds, and
// reads OpenSSH certificates (versions 00 and 01, RSA and DSA keys): their
// fields, their validity (in UTC), their principals, their signature (checked
// against the signing authority's key) and the authority itself, matched
// against a list of trusted authority keys.
#pragma once

#include <string>
#include <vector>

#include "commonlib/base/bindata.h"
#include "commonlib/datetimeex.h"
#include "crypto/bignum.h"
#include "crypto/dsskey.h"
#include "crypto/rsakey.h"
#include "platform/wintypes.h"

enum : int {
  SSH_ALGO_NONE = 0,
  SSH_ALGO_RSA = 1,
  SSH_ALGO_DSS = 2,
  SSH_ALGO_RSA_CERT_V00 = 3,
  SSH_ALGO_DSS_CERT_V00 = 4,
  SSH_ALGO_RSA_CERT_V01 = 5,
  SSH_ALGO_DSS_CERT_V01 = 6,
  SSH_ALGO_ED25519 = 7,  // kept as blobs only (PuTTY key files)
};

// Error values of AllocateKeyFromBlob, VerifyHostKey and ParseCertificate.
enum : int {
  SSH_KEY_OK = 0,
  SSH_KEY_ALGORITHM_UNUSABLE = -1,
  SSH_KEY_BAD_SIGNATURE = -2,
  SSH_KEY_BLOB_UNREADABLE = -4,
};

class CSSHAlgoKey {
 public:
  CSSHAlgoKey();
  CSSHAlgoKey(const CSSHAlgoKey&) = default;
  CSSHAlgoKey& operator=(const CSSHAlgoKey&) = default;

  // ---- the algorithm table ----
  static int AlgorithmCount();
  // The id of the row whose name equals `name` (case ignored), else 0.
  static int AlgorithmIdFromName(const std::string& name);
  static BOOL IsCertV00(int id) { return id == SSH_ALGO_RSA_CERT_V00 || id == SSH_ALGO_DSS_CERT_V00; }
  std::string GetAlgorithmName() const;
  std::string GetCertAlgorithmName() const;
  std::string GetShortName() const;
  void SetAlgorithm(int id) { m_algorithm = id; }
  int GetAlgorithm() const { return m_algorithm; }
  BOOL ToBaseAlgorithm();
  BOOL IsCertificate() const;
  // The first table row named in the comma-separated list (table order wins).
  BOOL ChooseAlgorithm(const std::string& list, std::string& chosen);
  void SetAllowNone(int allow) { m_allowNone = allow; }

  // ---- key operations, by the current algorithm ----
  // Keeps the public blob of a key that has no key class here (ed25519).
  void SetOtherPublicBlob(const BYTE* blob, int length) { m_otherPublic.Set(blob, length); }
  BOOL CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength);
  BOOL Generate(int bits, CBignum::Progress progress, void* progressData);
  int PublicBlob(CSecureBinData& buffer) const;
  int PrivateBlob(CSecureBinData& buffer) const;
  std::string GetComment() const;
  void SetComment(const std::string& comment);
  std::string Fingerprint(int withComment) const;
  std::string FormatKey() const;
  int KeyBits() const;
  int Sign(const BYTE* data, int length, CSecureBinData& signature) const;
  BOOL VerifySignature(const BYTE* signature, int signatureLength, const BYTE* data, int length) const;

  // Reads a plain public key blob ("ssh-rsa" or "ssh-dss"); certificates
  // and unknown names fail with SSH_KEY_ALGORITHM_UNUSABLE.
  BOOL AllocateKeyFromBlob(const BYTE* blob, int length, int& error);
  // "<name> <base64> [comment]", or the "0x..." text form.
  BOOL LoadPublicKeyText(const std::string& text);
  std::string GetPublicKeyLine(int withComment) const;

  // Reads the host key blob (a certificate too) and checks `signature` over
  // `data`. TRUE when the key was read; `error` then tells whether the
  // signature held (0) or not (-2).
  BOOL VerifyHostKey(const BYTE* keyBlob, int keyLength, const BYTE* signature, int signatureLength, const BYTE* data,
                     int dataLength, const std::string& hostName, CSSHAlgoKey& authority, int& error);
  // The certificate fields of the certificate blob from `offset` (just after
  // the key) on. The certificate's signature is checked with the signing
  // key over the blob up to that signature. 1, or 0 on a malformed
  // certificate or one whose signature does not hold (error -2).
  int ParseCertificate(const BYTE* blob, int blobLength, int offset, int v00, const std::string& hostName,
                       CSSHAlgoKey& authority, int& error);
  int CheckCertificate(const std::string& hostName, const std::vector<CSSHAlgoKey>& trusted,
                       const CSSHAlgoKey& authority, std::string& message);

  // ---- certificate fields ----
  int GetCertType() const { return m_certType; }
  const std::string& GetAuthorityName() const { return m_authorityName; }
  void SetAuthorityName(const std::string& name) { m_authorityName = name; }
  const std::string& GetKeyId() const { return m_keyId; }
  const std::vector<std::string>& GetPrincipals() const { return m_principals; }
  const CDateTimeEx& GetValidAfter() const { return m_validAfter; }
  const CDateTimeEx& GetValidBefore() const { return m_validBefore; }
  int AreDatesValid() const { return m_datesValid; }
  int IsHostFound() const { return m_hostFound; }
  ULONGLONG GetSerial() const { return m_serial; }

  CRSAKey& Rsa() { return m_rsa; }
  CDSSKey& Dss() { return m_dss; }
  const CRSAKey& Rsa() const { return m_rsa; }
  const CDSSKey& Dss() const { return m_dss; }

  // The UTC calendar time of a certificate's seconds count; a value that
  // cannot be shown (beyond the year 9999) gives `fallback`.
  static CDateTimeEx CertTime(ULONGLONG seconds, const CDateTimeEx& fallback);

 private:
  // The key at the head of a certificate blob; 1, or 0 when it does not fit.
  int ParseCertificateKey(const BYTE* blob, int length, int& consumed);
  bool IsRsaFamily() const;
  bool IsDssFamily() const;

  int m_certAlgorithm = 0;
  int m_certType = 0;
  std::string m_authorityName;
  std::string m_secondText;
  std::string m_keyId;
  std::vector<std::string> m_principals;
  CDateTimeEx m_validAfter;
  CDateTimeEx m_validBefore;
  int m_datesValid = 0;
  int m_hostFound = 0;
  ULONGLONG m_serial = 0;
  CRSAKey m_rsa;
  CDSSKey m_dss;
  CSecureBinData m_otherPublic;  // the public blob of a key kept as blobs only
  std::string m_otherComment;
  int m_allowNone = 0;
  int m_algorithm = 0;
};
