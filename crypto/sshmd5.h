// The MD5 context of the SSH key fingerprints: MD5 with big integers fed as
// SSH-2 mpints.
#pragma once

#include "commonlib/base/md5.h"
#include "crypto/bignum.h"

class CSSHMD5Context : public CMD5Context {
 public:
  ~CSSHMD5Context() override {}
  // The length L = (B + 8) / 8 as 4 bytes big-endian, then the number's L
  // bytes from the most significant down.
  void UpdateMpint(const CBignum& number);
};
