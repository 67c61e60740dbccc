/*
 * Encodes bytes three at a time and decodes text four characters at a time. The whole-buffer
 * functions loop over the group functions, and the container forms allocate a buffer, call the raw
 * forms and trim the result. Raw decoding changes its input text, so the container form works on a
 * copy.
 */
#include "commonlib/base/base64.h"

#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside 0..63, so no alphabet character shares it; masked with 63 it becomes 0, the bits a
// decoded group needs in a padded place.
constexpr int kPadding = 64;

// 0..63 for the alphabet, kPadding for '=', -1 for anything else.
int CharValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  if (c == '=') return kPadding;
  return -1;
}

}  // namespace

void Base64EncodeGroup(const BYTE* bytes, int count, char* out) {
  // Left-aligns the bytes in 24 bits with zeros for missing ones: the single byte 0x4D gives
  // 0x4D0000, digits 19 and 16, hence "TQ==".
  DWORD v = DWORD(bytes[0]) << 16;
  if (count > 1) v |= DWORD(bytes[1]) << 8;
  if (count > 2) v |= bytes[2];
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = count == 1 ? '=' : kAlphabet[(v >> 6) & 63];
  out[3] = count == 3 ? kAlphabet[v & 63] : '=';
}

void Base64Encode(const void* data, int length, char* out) {
  const BYTE* in = static_cast<const BYTE*>(data);
  for (int i = 0; i < length; i += 3) {
    Base64EncodeGroup(in + i, length - i >= 3 ? 3 : length - i, out);
    out += 4;
  }
  *out = '\0';
}

int Base64DecodeGroup(const char* text, BYTE* out) {
  int v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = CharValue(text[i]);
    if (v[i] < 0) return 0;  // stops at the first foreign character
  }
  // Padding may fill only the last place or the last two: "TWE=" yields two bytes, "TQ==" one.
  if (v[0] == kPadding || v[1] == kPadding) return 0;
  int count = 3;
  if (v[2] == kPadding) {
    if (v[3] != kPadding) return 0;
    count = 1;
  } else if (v[3] == kPadding) {
    count = 2;
  }
  DWORD bits = 0;
  for (int i = 0; i < 4; ++i) bits = (bits << 6) | DWORD(v[i] & 63);
  out[0] = BYTE(bits >> 16);
  if (count > 1) out[1] = BYTE(bits >> 8);
  if (count > 2) out[2] = BYTE(bits);
  return count;
}

int Base64Decode(char* text, BYTE* out, int* tailLength) {
  int length = int(std::strlen(text));
  int written = 0;
  // The groups that reach the terminator meet it and yield nothing.
  for (int pos = 0; pos + 4 <= length; pos += 4) written += Base64DecodeGroup(text + pos, out + written);
  int tail = length % 4;
  // With fewer than four characters the source and destination are the same address, which memmove
  // allows.
  std::memmove(text, text + length - tail, size_t(tail));
  if (tailLength) *tailLength = tail;
  return written;
}

std::string Base64EncodeToString(const void* data, int length) {
  if (length <= 0) return std::string();
  // Base64Encode also writes a terminator, so 4 bytes of data need 8 + 1 places; pop_back then
  // drops the extra one.
  std::string text(size_t(4 * ((length + 2) / 3)) + 1, '\0');
  Base64Encode(data, length, text.data());
  text.pop_back();
  return text;
}

std::vector<BYTE> Base64DecodeToBytes(std::string_view text) {
  std::string copy(text.substr(0, text.find('\0')));
  // An upper bound, as padded or skipped groups yield less; the added byte keeps the buffer
  // non-empty for short text.
  std::vector<BYTE> bytes(3 * (copy.size() / 4) + 1);
  int tail = 0;
  int n = Base64Decode(copy.data(), bytes.data(), &tail);
  bytes.resize(size_t(n));
  return bytes;
}
