/*
 * Feeds data of any length through the MD5 core; Init must run again before a digest that was
 * ended can take new data.
 */
#include "imager/md5digest.h"

void md5digest_t::Init() {
  m_text.clear();
  MD5Init(&m_context);
  m_finished = false;
}

void md5digest_t::Update(const void* data, size_t length) {
  const BYTE* p = static_cast<const BYTE*>(data);
  // The core takes 32-bit lengths.
  while (length > 0) {
    DWORD part = length > 0x40000000u ? 0x40000000u : static_cast<DWORD>(length);
    MD5Update(&m_context, p, part);
    p += part;
    length -= part;
  }
}

void md5digest_t::Final(BYTE digest[16]) {
  MD5Final(&m_context, digest);
  m_finished = true;
}

const std::string& md5digest_t::HexDigest() {
  // After a direct call of Final this gives the empty text, since HexDigest is what fills it.
  if (m_finished) return m_text;
  BYTE digest[16];
  Final(digest);
  m_text = DigestToHex(digest);
  return m_text;
}
