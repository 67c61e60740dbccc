// CBignum, the non-negative big integer of the key code. CSecureBinData, the
// byte buffer that wipes its bytes before it releases them, comes with it.
#pragma once

#include <memory>

#include "commonlib/base/bindata.h"
#include "platform/wintypes.h"

class CBignum {
 public:
  CBignum();                               // zero, n = 0
  CBignum(const CBignum& other);           // deep copy
  explicit CBignum(int words);             // n = words, all zero
  CBignum(const BYTE* bytes, int length);  // big-endian; length -1: absent
  CBignum& operator=(const CBignum& other);
  virtual ~CBignum();

  bool IsAbsent() const { return !m_words; }
  // n, the number of value words (0 for an absent number).
  int WordCount() const { return m_words ? m_words[0] : 0; }
  // Value word i (0 is the least significant); 0 past the end.
  WORD Word(int i) const { return (m_words && i >= 0 && i < m_words[0]) ? m_words[i + 1] : 0; }

  void Resize(int words);
  void Assign(const CBignum& other);
  int SetFromBytes(const BYTE* data, int length);
  // (B + 8) / 8 bytes big-endian: the SSH-2 mpint body.
  int ToBytes(CSecureBinData& buffer) const;
  // (B + 7) / 8 bytes big-endian.
  int ToSSH1Bytes(CSecureBinData& buffer) const;
  int WriteSSH1Bytes(BYTE* out) const;
  // B as 2 bytes big-endian, then (B + 7) / 8 bytes.
  int WriteSSH1(BYTE* out) const;
  int ReadSSH1(const BYTE* data);
  int ReadSSH2(const BYTE* data);
  // Minimal SSH mpint bytes: a leading zero only when the top bit is set;
  // zero gives no bytes.
  int ToMinimalMpint(CSecureBinData& buffer) const;
  int EncodedLength(int sshTwo) const;
  int BitCount() const;
  int GetBit(int i) const;
  void SetBit(int i, int value);
  BYTE GetByte(int i) const;
  int Compare(const CBignum& other) const;
  void Normalise();
  // Logs the number at level 800 to "net.trevalo.common.Bignum".
  void Dump(const char* title, int asArray) const;

 private:
  void WriteBigEndian(BYTE* out, int count) const;
  std::unique_ptr<WORD[]> m_words;  // word 0: n; words 1..n: value, least significant first
};

extern const CBignum Zero;
extern const CBignum One;
extern const CBignum Absent;
