// CBinData: an owning byte buffer of a data pointer and a length.
#pragma once

#include <memory>

#include "platform/wintypes.h"

class CBinData {
 public:
  CBinData() = default;
  explicit CBinData(int size) { Alloc(size, 0); }
  CBinData(const void* bytes, int size) { Set(bytes, size); }
  CBinData(const CBinData& other) { *this = other; }
  CBinData& operator=(const CBinData& other);
  ~CBinData() { Free(); }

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
  // Exactly `n` bytes; the first min(old length, n) are kept, the rest are 0.
  void Resize(int n);
  // The value of a hex text; an odd length reads as if a '0' stood in front.
  void FromHex(const char* text);

 private:
  std::unique_ptr<BYTE[]> m_data;
  int m_length = 0;
};

// The byte of two hex digits of either case; a character that is not a hex
// digit counts as 0.
BYTE HexPairToByte(char high, char low);
// The value of one hex digit, or -1.
int HexDigitValue(char c);
