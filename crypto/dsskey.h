// CDSSKey: an SSH "ssh-dss" key (DSA with SHA-1 and a 160-bit q): domain
// parameters p, q, g, public value y and, for a private key, the secret x.
//
// Blob parsers check every length field against the bytes given and refuse
// (0 / FALSE) a blob that announces more than it holds. Secret values are
// never logged; the log shows fingerprints and bit counts only.
#pragma once

#include <string>

#include "commonlib/base/bindata.h"
#include "crypto/bignum.h"
#include "platform/wintypes.h"

class CDSSKey {
 public:
  CDSSKey();
  virtual ~CDSSKey();

  // Reads "ssh-dss", then p, q, g, y (with skipExtra != 0 one further string
  // is skipped first). 1 on success, 0 on another name or a short blob (the
  // key is then unchanged). consumed, when given, receives the bytes used.
  int ParsePublicBlob(int skipExtra, const BYTE* blob, int length, int* consumed);
  // The public blob, then x from the private blob. TRUE when g^x mod p = y.
  BOOL CreateKey(const BYTE* publicBlob, int publicLength, const BYTE* privateBlob, int privateLength);
  // Sets the numbers directly (for key-file readers). SetPrivate checks
  // g^x mod p = y and keeps x only then.
  void SetPublic(const CBignum& p, const CBignum& q, const CBignum& g, const CBignum& y);
  BOOL SetPrivate(const CBignum& x);

  // "ssh-dss", p, q, g, y as mpints of (B + 8) / 8 bytes.
  void PublicBlob(CSecureBinData& buffer) const;
  // x as an mpint.
  void PrivateBlob(CSecureBinData& buffer) const;
  // "0x<p>,0x<q>,0x<g>,0x<y>" in lower-case hex.
  std::string FormatKey() const;
  BOOL FromText(const char* text);
  // "<bits of p> xx:xx:...:xx" (MD5 of the public blob), then " comment"
  // when withComment and the comment is not empty.
  std::string Fingerprint(int withComment) const;

  const std::string& GetComment() const { return m_comment; }
  void SetComment(const char* comment) { m_comment = comment ? comment : ""; }

  // The 55-byte signature blob ("ssh-dss", r and s of 20 bytes each), with a
  // nonce derived from x and the data. 1, or 0 without a private key.
  int Sign(const BYTE* data, int length, CSecureBinData& signature) const;
  // Takes the 55-byte blob or the bare 40 bytes of r and s.
  BOOL VerifySig(const BYTE* signature, int signatureLength, const BYTE* data, int length) const;
  // A new key with p of about bits bits. Returns 1.
  int Generate(int bits, CBignum::Progress progress, void* progressData);

  bool HasPrivate() const { return m_hasPrivate; }
  const CBignum& GetP() const { return m_p; }
  const CBignum& GetQ() const { return m_q; }
  const CBignum& GetG() const { return m_g; }
  const CBignum& GetY() const { return m_y; }
  const CBignum& GetX() const { return m_x; }

 private:
  CBignum m_p, m_q, m_g, m_y, m_x;
  std::string m_comment;
  bool m_hasPrivate = false;
};

// A class of the key code with no fields and no operations.
class CInt64 {
 public:
  CInt64() = default;
  virtual ~CInt64() = default;
};
