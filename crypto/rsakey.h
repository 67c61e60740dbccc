// CRSAKey: an SSH RSA key ("ssh-rsa", and the SSH-1 RSA key): modulus n,
// public exponent e and, for a private key, d, p, q and iqmp = q^-1 mod p.
// Signatures are PKCS#1 v1.5 with SHA-1.
//
// Blob and SSH-1 parsers check every length field against the bytes given
// and refuse (0 / FALSE) data that announces more than it holds. Secret
// values are never logged; the log shows fingerprints and bit counts only.
#pragma once

#include <string>

#include "commonlib/base/bindata.h"
#include "crypto/bignum.h"
#include "platform/wintypes.h"

class CRSAKey {
 public:
  CRSAKey();
  ~CRSAKey();

  // Reads "ssh-rsa", then e and n (with skipExtra != 0 one further string is
  // skipped first). 1 on success, 0 on another name or a short blob (the
  // key is then unchanged). consumed, when given, receives the bytes used.
  int ParsePublicBlob(int skipExtra, const BYTE* blob, int length, int* consumed);
  // The public blob, then d, p, q, iqmp from the private blob; the result of
  // VerifyKey (FALSE too for a refused or short blob).
  BOOL CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength);
  // SSH-1 layout: 4-byte bit count, then exponent and modulus (order 0) or
  // modulus and exponent (order 1) as SSH-1 numbers. Sets bits and bytes.
  // modulusBytes, when given, receives the modulus bytes' position. The
  // bytes consumed, or 0 when the data is too short.
  int ParseSSH1Key(const BYTE* data, int length, const BYTE** modulusBytes, int order);
  // One SSH-1 number into d, p, q or iqmp; the bytes consumed or 0.
  int ReadSSH1PrivateExponent(const BYTE* data, int length);
  int ReadSSH1P(const BYTE* data, int length);
  int ReadSSH1Q(const BYTE* data, int length);
  int ReadSSH1Iqmp(const BYTE* data, int length);
  // Sets the numbers directly (for key-file readers).
  void SetPublic(const CBignum& e, const CBignum& n);
  // Keeps the private numbers and returns VerifyKey.
  BOOL SetPrivate(const CBignum& d, const CBignum& p, const CBignum& q, const CBignum& iqmp);

  // "ssh-rsa", e, n as mpints of (B + 8) / 8 bytes.
  void PublicBlob(CSecureBinData& buffer) const;
  // d, p, q, iqmp as mpints.
  void PrivateBlob(CSecureBinData& buffer) const;
  // "0x<e>,0x<n>" in lower-case hex.
  std::string FormatKey() const;
  BOOL FromText(const char* text);
  // "<bits of n> xx:...:xx", then " comment" when withComment and the
  // comment is not empty. sshOneStyle: MD5 over n's and e's bytes; else MD5
  // of the public blob.
  std::string Fingerprint(int sshOneStyle, int withComment) const;

  const std::string& GetComment() const { return m_comment; }
  void SetComment(const char* comment) { m_comment = comment ? comment : ""; }

  // The signature blob "ssh-rsa" + value. 1, or 0 without a private key.
  int Sign(const BYTE* data, int length, CSecureBinData& signature) const;
  BOOL VerifySig(const BYTE* signature, int signatureLength, const BYTE* data, int length) const;
  // SSH-1 RSA encryption in place: the buffer holds GetBytes() bytes, the
  // data its first length bytes (length <= GetBytes() - 3). FALSE, with
  // the buffer unchanged, when that does not hold.
  BOOL Encrypt(BYTE* buffer, int length) const;
  // output = input^d mod n.
  void PrivateOp(const CBignum& input, CBignum& output) const;
  BOOL VerifyKey() const;
  // A new key of bits bits with e = 31 and p > q.
  BOOL Generate(int bits, CBignum::Progress progress, void* progressData);

  bool HasPrivate() const { return m_hasPrivate; }
  const CBignum& GetModulus() const { return m_n; }
  const CBignum& GetExponent() const { return m_e; }
  const CBignum& GetPrivateExponent() const { return m_d; }
  const CBignum& GetP() const { return m_p; }
  const CBignum& GetQ() const { return m_q; }
  const CBignum& GetIqmp() const { return m_iqmp; }
  BYTE ModulusByte(int i) const { return m_n.GetByte(i); }
  BYTE ExponentByte(int i) const { return m_e.GetByte(i); }
  // The SSH-1 key size and modulus byte length (0 unless read by
  // ParseSSH1Key).
  int GetBits() const { return m_bits; }
  int GetBytes() const { return m_bytes; }

 private:
  int m_bits = 0;
  int m_bytes = 0;
  CBignum m_n, m_e, m_d, m_p, m_q, m_iqmp;
  std::string m_comment;
  bool m_hasPrivate = false;
};
