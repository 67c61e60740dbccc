// CBinData: an owning byte buffer of a data pointer and a length.
// CSecureBinData: the same buffer for secrets, which wipes its bytes before it
// releases them (on Free, on a new content and on every resize).
#pragma once

#include <memory>

#include "platform/wintypes.h"

// What a buffer does with bytes it is about to release.
struct BinDataKeepOnRelease {
  static void Release(BYTE*, int) {}
};
// Overwrites them with zeros (and tells the observer of CSecureBinData).
struct BinDataWipeOnRelease {
  static void Release(BYTE* data, int length);
};

template <class ReleasePolicy>
class TBinData {
 public:
  TBinData() = default;
  explicit TBinData(int size) { Alloc(size, 0); }
  TBinData(const void* bytes, int size) { Set(bytes, size); }
  TBinData(const TBinData& other) { *this = other; }
  TBinData& operator=(const TBinData& other);
  ~TBinData() { Free(); }

  BYTE* Data() { return m_data.get(); }
  const BYTE* Data() const { return m_data.get(); }
  int Length() const { return m_length; }

  // Releases the bytes; the buffer is empty afterwards.
  void Free();
  // Replaces the content with `size` bytes set to `fill`.
  void Alloc(int size, BYTE fill);
  // Replaces the content with a copy of `size` bytes.
  void Set(const void* bytes, int size);
  // Grows the buffer by `n` bytes, copied from `bytes`.
  void Append(const void* bytes, int n);
  // Exactly `n` bytes in a new allocation; the first min(old length, n) are
  // kept, the rest are 0.
  void Resize(int n);
  // (length + 1) / 2 bytes of a hex text, high nibble first; an odd length
  // reads as if a '0' stood in front. Characters are not validated.
  void FromHex(const char* text);

 private:
  // Takes `data` as the content after releasing the old bytes.
  void Replace(std::unique_ptr<BYTE[]> data, int length);

  std::unique_ptr<BYTE[]> m_data;
  int m_length = 0;
};

extern template class TBinData<BinDataKeepOnRelease>;
extern template class TBinData<BinDataWipeOnRelease>;

class CBinData : public TBinData<BinDataKeepOnRelease> {
 public:
  using TBinData::TBinData;
};

class CSecureBinData : public TBinData<BinDataWipeOnRelease> {
 public:
  using TBinData::TBinData;

  void Dump(const char*) const {}

  // Called with each block of bytes just before it is released, after the
  // wipe; lets tests watch the wipe. Null by default.
  using ReleaseObserver = void (*)(const BYTE* data, int length);
  static void SetReleaseObserver(ReleaseObserver observer);
};

// The byte of two hex digits of either case; a character that is not a hex
// digit counts as 0.
BYTE HexPairToByte(char high, char low);
// The value of one hex digit, or -1.
int HexDigitValue(char c);
