// DES block cipher (FIPS 46-3), table-driven, with both key-bit orders, CBC
// chaining in place, and the VNC viewer's password encoding.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum class KeyBitOrder {
  Standard,  // key bit 1 is the most significant bit of key byte 0
  Vnc,       // each key byte read from its least significant bit
};

struct DesKeySchedule {
  BYTE roundKeys[16][8] = {};  // eight 6-bit S-box inputs per round
  DWORD encryptIv[2] = {0, 0};
  DWORD decryptIv[2] = {0, 0};
};

DesKeySchedule DesSetKey(const BYTE key[8], KeyBitOrder order);
void DesEncryptBlock(const DesKeySchedule& schedule, const BYTE in[8], BYTE out[8]);
void DesDecryptBlock(const DesKeySchedule& schedule, const BYTE in[8], BYTE out[8]);
// CBC in place; length is a multiple of 8 (a trailing partial block is left
// as it is). The schedule's chaining value carries over to the next call.
void DesCbcEncrypt(DesKeySchedule& schedule, BYTE* data, int length);
void DesCbcDecrypt(DesKeySchedule& schedule, BYTE* data, int length);

// The 16-hex-digit form of a VNC password that the VNC viewer reads from its
// session file ("password=..."). The key is the viewer's public
// password-file key, taken from the stored-value key settings: 0 (out
// untouched, `error` set) when that key cannot be read.
class CVNCPassword {
 public:
  virtual ~CVNCPassword() = default;
  int Encode(const std::string& password, std::string& out, std::string* error = nullptr);
};
