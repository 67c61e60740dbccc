/*
 * Hashes a big number by feeding its byte count, then its bytes, to MD5.
 */
#include "crypto/sshmd5.h"

#include "commonlib/base/byteorder.h"

void CSSHMD5Context::UpdateMpint(const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToBytes(bytes);
  BYTE length[4];
  StoreBe32(length, DWORD(n));
  MD5Update(this, length, 4);
  MD5Update(this, bytes.Data(), DWORD(n));
}
