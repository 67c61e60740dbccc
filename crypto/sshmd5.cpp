#include "crypto/sshmd5.h"

void CSSHMD5Context::UpdateMpint(const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToBytes(bytes);
  const BYTE length[4] = {BYTE(n >> 24), BYTE(n >> 16), BYTE(n >> 8), BYTE(n)};
  MD5Update(this, length, 4);
  MD5Update(this, bytes.Data(), DWORD(n));
}
