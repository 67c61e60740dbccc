#include "commonlib/base/bindata.h"

#include <algorithm>
#include <cstring>

CBinData& CBinData::operator=(const CBinData& other) {
  if (this != &other) Set(other.Data(), other.Length());
  return *this;
}

void CBinData::Free() {
  m_data.reset();
  m_length = 0;
}

void CBinData::Alloc(int size, BYTE fill) {
  Free();
  if (size <= 0) return;
  m_data = std::make_unique<BYTE[]>(size_t(size));
  std::memset(m_data.get(), fill, size_t(size));
  m_length = size;
}

void CBinData::Set(const void* bytes, int size) {
  if (size <= 0 || !bytes) {
    Free();
    return;
  }
  // Copy first: `bytes` may point into this buffer.
  auto copy = std::make_unique<BYTE[]>(size_t(size));
  std::memcpy(copy.get(), bytes, size_t(size));
  m_data = std::move(copy);
  m_length = size;
}

void CBinData::Append(const void* bytes, int n) {
  if (n <= 0 || !bytes) return;
  auto grown = std::make_unique<BYTE[]>(size_t(m_length) + size_t(n));
  if (m_length) std::memcpy(grown.get(), m_data.get(), size_t(m_length));
  std::memcpy(grown.get() + m_length, bytes, size_t(n));
  m_data = std::move(grown);
  m_length += n;
}

void CBinData::Resize(int n) {
  if (n <= 0) {
    Free();
    return;
  }
  auto resized = std::make_unique<BYTE[]>(size_t(n));
  if (m_length) std::memcpy(resized.get(), m_data.get(), size_t(std::min(m_length, n)));
  m_data = std::move(resized);
  m_length = n;
}

void CBinData::FromHex(const char* text) {
  int len = text ? int(std::strlen(text)) : 0;
  Alloc((len + 1) / 2, 0);
  int odd = len & 1;
  for (int i = 0; i < m_length; ++i) {
    char high = (odd && i == 0) ? '0' : text[2 * i - odd];
    m_data[i] = HexPairToByte(high, text[2 * i + 1 - odd]);
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BYTE HexPairToByte(char high, char low) {
  int h = std::max(HexDigitValue(high), 0);
  int l = std::max(HexDigitValue(low), 0);
  return BYTE((h << 4) | l);
}
