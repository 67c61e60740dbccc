// MD5 digest of the imager's control sums, written as 32 lower-case hex digits.
#pragma once

#include <cstddef>
#include <string>

#include "commonlib/base/md5.h"
#include "platform/wintypes.h"

class md5digest_t {
 public:
  md5digest_t() { Init(); }
  virtual ~md5digest_t() = default;

  // Starts a new digest; the text of the previous one is cleared.
  void Init();
  void Update(const void* data, size_t length);
  // Ends the digest and gives its 16 bytes.
  void Final(BYTE digest[16]);
  // Ends the digest and gives its text (32 lower-case hex digits), which stays
  // readable afterwards. A second call gives the same text.
  const std::string& HexDigest();
  // The text of the last finished digest, empty before HexDigest ran.
  const std::string& Text() const { return m_text; }
  bool IsFinished() const { return m_finished; }

 private:
  std::string m_text;
  CMD5Hash m_context;
  bool m_finished = false;
};
