/*
 * Encrypts and decrypts 8-byte blocks with DES, alone or chained as CBC, and encodes VNC passwords
 * on top of that. DesSetKey turns a key into sixteen round keys, already split into the 6-bit
 * groups that the round function feeds to its S-box tables. Crypt serves both directions and
 * differs only in the order in which it takes those round keys. The CBC functions keep their
 * chaining values in the schedule, one for each direction, so a schedule belongs to one data
 * stream.
 */
#include "crypto/des.h"

#include <array>
#include <cstring>

#include "commonlib/base/byteorder.h"
#include "commonlib/base/strformat.h"
#include "crypto/storedvaluekeys.h"

namespace {

// FIPS 46-3 tables; bit positions count from 1 at the most significant bit.
constexpr BYTE kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                           35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                           46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// Positions 1 to 28 refer to register C and 29 to 56 to register D, as joined after the rotations
// of a round.
constexpr BYTE kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                           26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                           51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The counts add up to 28, so C and D are back at their starting values after the last round.
constexpr BYTE kRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr BYTE kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                         2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Each box is flattened to four rows of 16 values, addressed as row * 16 + column.
constexpr BYTE kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2,  8, 4, 6, 15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1, 15, 13, 8, 10, 3,  7, 4,  12, 5,  6, 11, 0, 14, 9, 2,
     7,  11, 4, 1, 9, 12, 14, 2, 0,  6, 10, 13, 15, 3, 5,  8, 2, 1,  14, 7, 4,  10, 8, 13, 15, 12, 9, 0,  3, 5,  6, 11},
};

// S-box i combined with permutation P: SP[i][six input bits] is the 32-bit
// output of the round function's part that S-box i contributes.
struct SpTables {
  DWORD sp[8][64];
  SpTables() {
    for (int box = 0; box < 8; ++box) {
      for (int v = 0; v < 64; ++v) {
        // The outer two of the six bits choose the row and the inner four the column. For v = 27
        // (011011) in box 0 that is row 1, column 13, entry 5; s is then 0x50000000, and P moves
        // its two set bits so that out becomes 0x00008002.
        int row = ((v >> 4) & 2) | (v & 1);
        int col = (v >> 1) & 15;
        DWORD s = DWORD(kSBox[box][row * 16 + col]) << (28 - 4 * box);  // S-box output before P
        DWORD out = 0;
        for (int i = 0; i < 32; ++i)
          if (s & (0x80000000u >> (kP[i] - 1))) out |= 0x80000000u >> i;
        sp[box][v] = out;
      }
    }
  }
};
// Filled during static initialisation and only read afterwards, so concurrent callers can share
// it.
const SpTables g_sp;

// The test for zero avoids a shift by 32, which is undefined for a 32-bit value.
inline DWORD Rol(DWORD x, int n) { return n ? (x << n) | (x >> (32 - n)) : x; }

// Swaps the bits of `a` selected by m << n with the bits of `b` selected by m.
inline void PermOp(DWORD& a, DWORD& b, int n, DWORD m) {
  // t has a one wherever the two selected bits differ; flipping exactly those bits on both sides
  // exchanges them without a temporary copy.
  DWORD t = ((a >> n) ^ b) & m;
  b ^= t;
  a ^= t << n;
}

// Initial permutation as masked exchanges between the halves; each exchange
// is its own inverse, so the final permutation runs them backwards.
inline void InitialPermutation(DWORD& l, DWORD& r) {
  PermOp(l, r, 4, 0x0f0f0f0f);
  PermOp(l, r, 16, 0x0000ffff);
  PermOp(r, l, 2, 0x33333333);
  PermOp(r, l, 8, 0x00ff00ff);
  PermOp(l, r, 1, 0x55555555);
}

inline void FinalPermutation(DWORD& l, DWORD& r) {
  PermOp(l, r, 1, 0x55555555);
  PermOp(r, l, 8, 0x00ff00ff);
  PermOp(r, l, 2, 0x33333333);
  PermOp(l, r, 16, 0x0000ffff);
  PermOp(l, r, 4, 0x0f0f0f0f);
}

inline DWORD RoundFunction(DWORD r, const BYTE k[8]) {
  // Expansion: S-box i reads the six bits that start one bit before bit 4i.
  DWORD f = 0;
  // Rotating left by 31 brings bit 32 to the front, so the top six bits are 32, 1, 2, 3, 4, 5, the
  // wrapped start of the expansion. Each further box starts four bits later, and box 7 wraps at
  // the other end with bits 28 to 32 and 1. The parts can be ORed because P sends each box's
  // output to bits of its own.
  f |= g_sp.sp[0][((Rol(r, 31) >> 26) ^ k[0]) & 63];
  f |= g_sp.sp[1][((Rol(r, 3) >> 26) ^ k[1]) & 63];
  f |= g_sp.sp[2][((Rol(r, 7) >> 26) ^ k[2]) & 63];
  f |= g_sp.sp[3][((Rol(r, 11) >> 26) ^ k[3]) & 63];
  f |= g_sp.sp[4][((Rol(r, 15) >> 26) ^ k[4]) & 63];
  f |= g_sp.sp[5][((Rol(r, 19) >> 26) ^ k[5]) & 63];
  f |= g_sp.sp[6][((Rol(r, 23) >> 26) ^ k[6]) & 63];
  f |= g_sp.sp[7][((Rol(r, 27) >> 26) ^ k[7]) & 63];
  return f;
}

// Reads the whole input before it writes, so in and out may be the same block; the CBC functions
// and Encode depend on that.
void Crypt(const DesKeySchedule& schedule, const BYTE in[8], BYTE out[8], bool decrypt) {
  DWORD l = LoadBe32(in), r = LoadBe32(in + 4);
  InitialPermutation(l, r);
  for (int round = 0; round < 16; ++round) {
    // Decryption is the same network with the round keys taken from last to first.
    const BYTE* k = schedule.roundKeys[decrypt ? 15 - round : round];
    DWORD next = l ^ RoundFunction(r, k);
    l = r;
    r = next;
  }
  // The output block is R16 L16.
  FinalPermutation(r, l);
  StoreBe32(out, r);
  StoreBe32(out + 4, l);
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
inline BYTE ReverseBits(BYTE b) {
  b = BYTE((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = BYTE((b & 0xcc) >> 2 | (b & 0x33) << 2);
  return BYTE((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

}  // namespace

// The returned schedule has both chaining values at zero, so a CBC caller sets its IV after the
// key.
DesKeySchedule DesSetKey(const BYTE key[8], KeyBitOrder order) {
  DesKeySchedule schedule;
  BYTE k[8];
  for (int i = 0; i < 8; ++i) k[i] = order == KeyBitOrder::Vnc ? ReverseBits(key[i]) : key[i];
  // Position 57 is the top bit of byte 7. Positions 8, 16 and so on up to 64 are the lowest bits
  // of the bytes in k; kPc1 leaves them out, so they have no effect on the schedule.
  auto keyBit = [&](int pos) { return (k[(pos - 1) / 8] >> (7 - (pos - 1) % 8)) & 1; };
  // C and D as two 28-bit registers, most significant bit first.
  DWORD c = 0, d = 0;
  for (int i = 0; i < 28; ++i) c = (c << 1) | DWORD(keyBit(kPc1[i]));
  for (int i = 28; i < 56; ++i) d = (d << 1) | DWORD(keyBit(kPc1[i]));
  for (int round = 0; round < 16; ++round) {
    for (int s = 0; s < kRotations[round]; ++s) {
      // The registers are 28 bits wide inside a 32-bit word: bit 27 wraps round to bit 0, and the
      // mask drops what was shifted out.
      c = ((c << 1) | (c >> 27)) & 0x0fffffff;
      d = ((d << 1) | (d >> 27)) & 0x0fffffff;
    }
    auto cdBit = [&](int pos) { return pos <= 28 ? (c >> (28 - pos)) & 1 : (d >> (56 - pos)) & 1; };
    for (int group = 0; group < 8; ++group) {
      BYTE v = 0;
      // The first bit selected ends up highest, which matches the order of the six bits that
      // RoundFunction XORs with this value.
      for (int j = 0; j < 6; ++j) v = BYTE((v << 1) | cdBit(kPc2[group * 6 + j]));
      schedule.roundKeys[round][group] = v;
    }
  }
  return schedule;
}

void DesEncryptBlock(const DesKeySchedule& schedule, const BYTE in[8], BYTE out[8]) { Crypt(schedule, in, out, false); }

void DesDecryptBlock(const DesKeySchedule& schedule, const BYTE in[8], BYTE out[8]) { Crypt(schedule, in, out, true); }

void DesCbcEncrypt(DesKeySchedule& schedule, BYTE* data, int length) {
  BYTE iv[8];
  StoreBe32(iv, schedule.encryptIv[0]);
  StoreBe32(iv + 4, schedule.encryptIv[1]);
  for (int pos = 0; pos + 8 <= length; pos += 8) {
    BYTE* block = data + pos;
    for (int i = 0; i < 8; ++i) block[i] ^= iv[i];
    Crypt(schedule, block, block, false);
    // The ciphertext just produced is mixed into the next block; after the loop it is saved in the
    // schedule, so splitting data at block borders over several calls gives the same result as one
    // call.
    std::memcpy(iv, block, 8);
  }
  schedule.encryptIv[0] = LoadBe32(iv);
  schedule.encryptIv[1] = LoadBe32(iv + 4);
}

void DesCbcDecrypt(DesKeySchedule& schedule, BYTE* data, int length) {
  BYTE iv[8];
  StoreBe32(iv, schedule.decryptIv[0]);
  StoreBe32(iv + 4, schedule.decryptIv[1]);
  for (int pos = 0; pos + 8 <= length; pos += 8) {
    BYTE* block = data + pos;
    BYTE cipher[8];
    // Decrypting in place destroys the ciphertext, which is still needed as the chaining value of
    // the next block.
    std::memcpy(cipher, block, 8);
    Crypt(schedule, block, block, true);
    for (int i = 0; i < 8; ++i) block[i] ^= iv[i];
    std::memcpy(iv, cipher, 8);
  }
  schedule.decryptIv[0] = LoadBe32(iv);
  schedule.decryptIv[1] = LoadBe32(iv + 4);
}

int CVNCPassword::Encode(const std::string& password, std::string& out, std::string* error) {
  BYTE block[8] = {};
  // Only the first eight characters count, and a shorter password is filled up with zero bytes.
  std::memcpy(block, password.data(), password.size() < 8 ? password.size() : 8);
  std::vector<BYTE> key;
  if (!GetStoredValueKey(StoredValueKeyId::VncPasswordFile, key, error)) return 0;
  // DesSetKey reads eight bytes, so the stored key must hold at least that many.
  DesKeySchedule schedule = DesSetKey(key.data(), KeyBitOrder::Vnc);
  DesEncryptBlock(schedule, block, block);
  // Two digits per byte, with leading zeros, keep the text at 16 characters: byte 0x0a is written
  // as "0a".
  out = StrFormat("%02x%02x%02x%02x%02x%02x%02x%02x", block[0], block[1], block[2], block[3], block[4], block[5],
                  block[6], block[7]);
  return 1;
}
