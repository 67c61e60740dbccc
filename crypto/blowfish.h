// Blowfish (Schneier, 1993) with CBC chaining in place, in the two byte
// orders of the SSH world: big-endian halves (SSH-2) and little-endian halves
// (SSH-1, where byte 0 is the least significant byte of the left half).
#pragma once

#include "platform/wintypes.h"

struct BlowfishContext {
  DWORD S[4][256];
  DWORD P[18];
  DWORD iv[2];  // CBC chaining value, left half first
};

extern const DWORD kBlowfishInitialP[18];
extern const DWORD kBlowfishInitialS[4][256];

// The key schedule; the key repeats as often as needed. The chaining value is
// left as it was.
void BlowfishSetKey(BlowfishContext& context, const BYTE* key, int length);

void BlowfishEncryptBlock(const BlowfishContext& context, DWORD& left, DWORD& right);
void BlowfishDecryptBlock(const BlowfishContext& context, DWORD& left, DWORD& right);

// CBC in place over whole 8-byte blocks (a trailing partial block is left as
// it is); the last cipher block becomes the chaining value.
void BlowfishCbcEncryptMsb(BlowfishContext& context, BYTE* data, int length);
void BlowfishCbcDecryptMsb(BlowfishContext& context, BYTE* data, int length);
void BlowfishCbcEncryptLsb(BlowfishContext& context, BYTE* data, int length);
void BlowfishCbcDecryptLsb(BlowfishContext& context, BYTE* data, int length);
