// SHA-1, SHA-256 and SHA-512 (FIPS 180-4), with the SSH feeding functions of
// the key code. The state records hold no memory and are not wiped.
#pragma once

#include "platform/wintypes.h"

class CBignum;

struct SHAState {
  DWORD h[5];
  BYTE block[64];
  int blkused;
  DWORD lenhi, lenlo;  // message length in bytes, high word first
};

struct SHA256State {
  DWORD h[8];
  BYTE block[64];
  int blkused;
  DWORD lenhi, lenlo;
};

struct SHA512State {
  ULONGLONG h[8];
  BYTE block[128];
  int blkused;
  DWORD len[4];  // 128-bit byte count, least significant word first
};

void SHA1Init(SHAState* s);
void SHA1Update(SHAState* s, const void* data, int length);
void SHA1Final(SHAState* s, BYTE digest[20]);
void SHA1Transform(SHAState* s);  // compresses s->block
void SHA1OfBuffer(const void* data, int length, BYTE digest[20]);
void SHA1CopyState(SHAState* destination, const SHAState* source);
void SHA1UpdateUint32(SHAState* s, DWORD value);
void SHA1UpdateString(SHAState* s, const void* data, int length);
void SHA1UpdateMpint(SHAState* s, const CBignum& number);
void SHA1Dump(const SHAState* s, const char* label);

void SHA256Init(SHA256State* s);
void SHA256Update(SHA256State* s, const void* data, int length);
void SHA256Final(SHA256State* s, BYTE digest[32]);
void SHA256Transform(SHA256State* s);
void SHA256UpdateUint32(SHA256State* s, DWORD value);
void SHA256UpdateString(SHA256State* s, const void* data, int length);
void SHA256UpdateMpint(SHA256State* s, const CBignum& number);
void SHA256Dump(const SHA256State* s, const char* label);

void SHA512Init(SHA512State* s);
void SHA512Update(SHA512State* s, const void* data, int length);
void SHA512Final(SHA512State* s, BYTE digest[64]);
void SHA512Transform(SHA512State* s);
// The fixed-length mpint form: (B + 8) / 8 as 4 bytes, then the bytes.
void SHA512UpdateMpint(SHA512State* s, const CBignum& number);
void SHA512Dump(const SHA512State* s, const char* label);
