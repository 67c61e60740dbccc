/*
 * Implements the owning byte buffer, its release policies and the hex parsing. Each change of
 * allocation ends in Replace, which shows the old block to the policy before freeing it. Growing
 * and shrinking therefore build a new block and copy, so that the secure variant can wipe the old
 * one.
 */
#include "commonlib/base/bindata.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// One observer for the whole process; atomic because it may be set while other threads release
// buffers.
std::atomic<CSecureBinData::ReleaseObserver> g_releaseObserver{nullptr};

}  // namespace

// explicit_bzero is used because a compiler may drop a plain memset on memory that is about to be
// freed. The observer runs after it and so sees zeros.
void BinDataWipeOnRelease::Release(BYTE* data, int length) {
  ::explicit_bzero(data, size_t(length));
  if (CSecureBinData::ReleaseObserver observer = g_releaseObserver.load()) observer(data, length);
}

void CSecureBinData::SetReleaseObserver(ReleaseObserver observer) { g_releaseObserver.store(observer); }

template <class ReleasePolicy>
TBinData<ReleasePolicy>& TBinData<ReleasePolicy>::operator=(const TBinData& other) {
  if (this != &other) Set(other.Data(), other.Length());
  return *this;
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Replace(std::unique_ptr<BYTE[]> data, int length) {
  // The policy must run while m_data still owns the old block, since the assignment below frees
  // it.
  if (m_data) ReleasePolicy::Release(m_data.get(), m_length);
  m_data = std::move(data);
  // Keeps the invariant that a buffer without data has length 0.
  m_length = m_data ? length : 0;
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Free() {
  Replace(nullptr, 0);
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Alloc(int size, BYTE fill) {
  Free();
  if (size <= 0) return;
  auto fresh = std::make_unique<BYTE[]>(size_t(size));
  std::memset(fresh.get(), fill, size_t(size));
  Replace(std::move(fresh), size);
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Set(const void* bytes, int size) {
  if (size <= 0 || !bytes) {
    Free();
    return;
  }
  // Copy first: `bytes` may point into this buffer.
  auto copy = std::make_unique<BYTE[]>(size_t(size));
  std::memcpy(copy.get(), bytes, size_t(size));
  Replace(std::move(copy), size);
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Append(const void* bytes, int n) {
  // Unlike Set, empty input leaves the present content alone.
  if (n <= 0 || !bytes) return;
  auto grown = std::make_unique<BYTE[]>(size_t(m_length) + size_t(n));
  if (m_length) std::memcpy(grown.get(), m_data.get(), size_t(m_length));
  std::memcpy(grown.get() + m_length, bytes, size_t(n));
  // The old block lives until here, so `bytes` may point into this same buffer.
  Replace(std::move(grown), m_length + n);
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::Resize(int n) {
  if (n <= 0) {
    Free();
    return;
  }
  auto resized = std::make_unique<BYTE[]>(size_t(n));
  if (m_length) std::memcpy(resized.get(), m_data.get(), size_t(std::min(m_length, n)));
  Replace(std::move(resized), n);
}

template <class ReleasePolicy>
void TBinData<ReleasePolicy>::FromHex(const char* text) {
  int len = text ? int(std::strlen(text)) : 0;
  Alloc((len + 1) / 2, 0);
  int odd = len & 1;
  for (int i = 0; i < m_length; ++i) {
    // For "ABC" odd is 1: byte 0 pairs '0' with 'A' to 0x0A, and byte 1 pairs text[1] with text[2]
    // to 0xBC.
    char high = (odd && i == 0) ? '0' : text[2 * i - odd];
    m_data[i] = HexPairToByte(high, text[2 * i + 1 - odd]);
  }
}

// The member bodies are visible only here, so a further policy needs its own instantiation line.
template class TBinData<BinDataKeepOnRelease>;
template class TBinData<BinDataWipeOnRelease>;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BYTE HexPairToByte(char high, char low) {
  // Raises the -1 of a foreign character to 0, so "G7" gives 0x07.
  int h = std::max(HexDigitValue(high), 0);
  int l = std::max(HexDigitValue(low), 0);
  return BYTE((h << 4) | l);
}
