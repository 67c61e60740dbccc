/*
 * Computes SHA-1, SHA-256 and SHA-512 over data that arrives in pieces, keeping the progress in a
 * state record the caller owns. An Init function must run first; Update calls then count the bytes
 * and hand them to Buffered, which cuts them into blocks for the algorithm's compression function.
 * Final sends the padding and bit length through Buffered too and writes the chaining words out
 * big-endian. It does not reset the record, so a new message needs Init again.
 */
#include "crypto/sha.h"

#include <cstring>

#include "commonlib/base/byteorder.h"
#include "crypto/bignum.h"

namespace {

constexpr DWORD kK256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};
constexpr DWORD kH256[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};
constexpr ULONGLONG kK512[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull, 0x3956c25bf348b538ull,
    0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull, 0xd807aa98a3030242ull, 0x12835b0145706fbeull,
    0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull, 0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull,
    0xc19bf174cf692694ull, 0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull, 0x983e5152ee66dfabull,
    0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull, 0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull,
    0x06ca6351e003826full, 0x142929670a0e6e70ull, 0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull,
    0x53380d139d95b3dfull, 0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull, 0xd192e819d6ef5218ull,
    0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull, 0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull,
    0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull, 0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull,
    0x682e6ff3d6b2b8a3ull, 0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull, 0xca273eceea26619cull,
    0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull, 0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull,
    0x113f9804bef90daeull, 0x1b710b35131c471bull, 0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull,
    0x431d67c49c100d4cull, 0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};
constexpr ULONGLONG kH512[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

// The rotations need n from 1 to 31 (1 to 63 for Ror64): with n = 0 the second shift would be by
// the full width, which C++ leaves undefined.
inline DWORD Rol32(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }
inline DWORD Ror32(DWORD x, int n) { return (x >> n) | (x << (32 - n)); }
inline ULONGLONG Ror64(ULONGLONG x, int n) { return (x >> n) | (x << (64 - n)); }

void Sha1Block(DWORD h[5], const BYTE* block) {
  DWORD w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  // Each word depends on words up to 16 places back, so the schedule has to be filled in ascending
  // order.
  for (int i = 16; i < 80; ++i) w[i] = Rol32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  DWORD a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int i = 0; i < 80; ++i) {
    DWORD f, k;
    if (i < 20) {
      // Bitwise choice: where b has a 1 the result is c's bit, since d ^ (c ^ d) = c; where b has
      // a 0 it is d's.
      f = d ^ (b & (c ^ d));
      k = 0x5a827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1;
    } else if (i < 60) {
      // Bitwise majority of b, c and d: for the bits 1, 0, 1 the left part is 0 and the right part
      // 1 & (1 | 0) = 1.
      f = (b & c) | (d & (b | c));
      k = 0x8f1bbcdc;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6;
    }
    // t needs the old a and e, so it comes before the shift; the assignments then run from e to a
    // so that each copies a word not yet overwritten.
    DWORD t = Rol32(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rol32(b, 30);
    b = a;
    a = t;
  }
  // Adding to the old chaining values, instead of replacing them, carries the earlier blocks into
  // the result.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void Sha256Block(DWORD h[8], const BYTE* block) {
  DWORD w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    DWORD s0 = Ror32(w[i - 15], 7) ^ Ror32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    DWORD s1 = Ror32(w[i - 2], 17) ^ Ror32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  DWORD a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    DWORD t1 = hh + (Ror32(e, 6) ^ Ror32(e, 11) ^ Ror32(e, 25)) + (g ^ (e & (f ^ g))) + kK256[i] + w[i];
    DWORD t2 = (Ror32(a, 2) ^ Ror32(a, 13) ^ Ror32(a, 22)) + ((a & b) | (c & (a | b)));
    hh = g;
    g = f;
    f = e;
    // d must still hold its old value here, so this stays above d = c.
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

// Same shape as Sha256Block, but with 64-bit words, a 128-byte block, 80 rounds and its own
// rotation counts.
void Sha512Block(ULONGLONG h[8], const BYTE* block) {
  ULONGLONG w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBe64(block + 8 * i);
  for (int i = 16; i < 80; ++i) {
    ULONGLONG s0 = Ror64(w[i - 15], 1) ^ Ror64(w[i - 15], 8) ^ (w[i - 15] >> 7);
    ULONGLONG s1 = Ror64(w[i - 2], 19) ^ Ror64(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  ULONGLONG a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 80; ++i) {
    ULONGLONG t1 = hh + (Ror64(e, 14) ^ Ror64(e, 18) ^ Ror64(e, 41)) + (g ^ (e & (f ^ g))) + kK512[i] + w[i];
    ULONGLONG t2 = (Ror64(a, 28) ^ Ror64(a, 34) ^ Ror64(a, 39)) + ((a & b) | (c & (a | b)));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

// Buffering shared by the three algorithms: fills the block, compresses each
// full one (straight from the caller's data when nothing is pending).
template <typename State, typename Block>
void Buffered(State* s, const BYTE* in, int length, int blockSize, Block compress) {
  if (length <= 0) return;
  // Pending bytes come earlier in the message, so their block is completed first. With 60 bytes
  // pending, a 64-byte block and 10 new bytes, take is 4, one block is compressed and the other 6
  // bytes start the next.
  if (s->blkused) {
    int take = blockSize - s->blkused;
    // A piece that fills the block exactly goes on to compress, so blkused stays below blockSize
    // between calls; the padding sums in the Final functions rely on that.
    if (length < take) {
      std::memcpy(s->block + s->blkused, in, size_t(length));
      s->blkused += length;
      return;
    }
    std::memcpy(s->block + s->blkused, in, size_t(take));
    compress(s->h, s->block);
    s->blkused = 0;
    in += take;
    length -= take;
  }
  while (length >= blockSize) {
    compress(s->h, in);
    in += blockSize;
    length -= blockSize;
  }
  std::memcpy(s->block, in, size_t(length));
  s->blkused = length;
}

template <typename State>
void AddLength32(State* s, int length) {
  // An unsigned sum smaller than its addend has wrapped: 0xFFFFFFFE + 4 gives 2, which is below 4,
  // so lenhi takes the carry. The length must be positive, which the Update functions check first.
  DWORD n = DWORD(length);
  s->lenlo += n;
  if (s->lenlo < n) s->lenhi++;
}

void PutSshLength(BYTE out[4], DWORD n) { StoreBe32(out, n); }

}  // namespace

void SHA1Init(SHAState* s) {
  s->h[0] = 0x67452301;
  s->h[1] = 0xefcdab89;
  s->h[2] = 0x98badcfe;
  s->h[3] = 0x10325476;
  s->h[4] = 0xc3d2e1f0;
  std::memset(s->block, 0, sizeof s->block);
  s->blkused = 0;
  s->lenhi = s->lenlo = 0;
}

void SHA1Update(SHAState* s, const void* data, int length) {
  if (length <= 0) return;
  AddLength32(s, length);
  Buffered(s, static_cast<const BYTE*>(data), length, 64, Sha1Block);
}

// Works on the block as it stands and leaves blkused and the byte count alone, so the caller has
// to fill all 64 bytes.
void SHA1Transform(SHAState* s) { Sha1Block(s->h, s->block); }

void SHA1Final(SHAState* s, BYTE digest[20]) {
  BYTE tail[72] = {0x80};
  // The padding ends at byte 56 of a block so that the 8 length bytes complete it. With 3 bytes
  // pending, pad is 53 and 3 + 53 + 8 = 64. With 56 pending, pad is 64 and the total 128, two
  // blocks; that longest case sets the 72 bytes of tail.
  int pad = s->blkused < 56 ? 56 - s->blkused : 120 - s->blkused;
  // Bytes become bits by a shift of 3 across both words: lenlo = 0x20000000 gives lo = 0 and hi =
  // 1.
  DWORD hi = (s->lenhi << 3) | (s->lenlo >> 29), lo = s->lenlo << 3;
  StoreBe32(tail + pad, hi);
  StoreBe32(tail + pad + 4, lo);
  // Calling Buffered directly keeps the padding out of the byte count. The total ends on a block
  // boundary, so h holds the finished digest afterwards.
  Buffered(s, tail, pad + 8, 64, Sha1Block);
  for (int i = 0; i < 5; ++i) StoreBe32(digest + 4 * i, s->h[i]);
}

void SHA1OfBuffer(const void* data, int length, BYTE digest[20]) {
  SHAState s;
  SHA1Init(&s);
  SHA1Update(&s, data, length);
  SHA1Final(&s, digest);
}

// The record holds no pointers, so assignment gives an independent copy: finishing one leaves the
// other open to more data.
void SHA1CopyState(SHAState* destination, const SHAState* source) { *destination = *source; }

void SHA256Init(SHA256State* s) {
  std::memcpy(s->h, kH256, sizeof s->h);
  std::memset(s->block, 0, sizeof s->block);
  s->blkused = 0;
  s->lenhi = s->lenlo = 0;
}

void SHA256Update(SHA256State* s, const void* data, int length) {
  if (length <= 0) return;
  AddLength32(s, length);
  Buffered(s, static_cast<const BYTE*>(data), length, 64, Sha256Block);
}

void SHA256Transform(SHA256State* s) { Sha256Block(s->h, s->block); }

void SHA256Final(SHA256State* s, BYTE digest[32]) {
  BYTE tail[72] = {0x80};
  int pad = s->blkused < 56 ? 56 - s->blkused : 120 - s->blkused;
  DWORD hi = (s->lenhi << 3) | (s->lenlo >> 29), lo = s->lenlo << 3;
  StoreBe32(tail + pad, hi);
  StoreBe32(tail + pad + 4, lo);
  Buffered(s, tail, pad + 8, 64, Sha256Block);
  for (int i = 0; i < 8; ++i) StoreBe32(digest + 4 * i, s->h[i]);
}

void SHA512Init(SHA512State* s) {
  std::memcpy(s->h, kH512, sizeof s->h);
  std::memset(s->block, 0, sizeof s->block);
  s->blkused = 0;
  std::memset(s->len, 0, sizeof s->len);
}

void SHA512Update(SHA512State* s, const void* data, int length) {
  if (length <= 0) return;
  // The addend is the length for the first word and 1 for each later word the carry reaches. With
  // len[0] = 0xFFFFFFFF and a length of 1, len[0] becomes 0 and len[1] grows by 1.
  DWORD carry = DWORD(length);
  for (int i = 0; i < 4 && carry; ++i) {
    s->len[i] += carry;
    carry = s->len[i] < carry ? 1 : 0;
  }
  Buffered(s, static_cast<const BYTE*>(data), length, 128, Sha512Block);
}

void SHA512Transform(SHA512State* s) { Sha512Block(s->h, s->block); }

void SHA512Final(SHA512State* s, BYTE digest[64]) {
  BYTE tail[144] = {0x80};
  // The length takes 16 bytes here, so the padding ends at byte 112: 111 pending bytes need pad =
  // 1 and one block, 112 need pad = 128 and two.
  int pad = s->blkused < 112 ? 112 - s->blkused : 240 - s->blkused;
  // Length in bits, 128 bits big-endian.
  for (int i = 0; i < 4; ++i) {
    // The count is stored low word first but written high word first, hence 3 - i. Each word takes
    // in the top three bits of the next lower one. A 3-byte message gives three zero words and
    // then 24.
    DWORD word = (s->len[3 - i] << 3) | (i < 3 ? s->len[2 - i] >> 29 : 0);
    StoreBe32(tail + pad + 4 * i, word);
  }
  Buffered(s, tail, pad + 16, 128, Sha512Block);
  for (int i = 0; i < 8; ++i) StoreBe64(digest + 8 * i, s->h[i]);
}

void SHA1UpdateUint32(SHAState* s, DWORD value) {
  BYTE b[4];
  StoreBe32(b, value);
  SHA1Update(s, b, 4);
}

void SHA256UpdateUint32(SHA256State* s, DWORD value) {
  BYTE b[4];
  StoreBe32(b, value);
  SHA256Update(s, b, 4);
}

void SHA1UpdateString(SHAState* s, const void* data, int length) {
  // A negative length is hashed as an empty string, so the prefix agrees with the data that
  // SHA1Update then skips.
  SHA1UpdateUint32(s, DWORD(length < 0 ? 0 : length));
  SHA1Update(s, data, length);
}

void SHA256UpdateString(SHA256State* s, const void* data, int length) {
  SHA256UpdateUint32(s, DWORD(length < 0 ? 0 : length));
  SHA256Update(s, data, length);
}

void SHA1UpdateMpint(SHAState* s, const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToMinimalMpint(bytes);
  SHA1UpdateString(s, bytes.Data(), n);
}

void SHA256UpdateMpint(SHA256State* s, const CBignum& number) {
  CSecureBinData bytes;
  int n = number.ToMinimalMpint(bytes);
  SHA256UpdateString(s, bytes.Data(), n);
}

void SHA512UpdateMpint(SHA512State* s, const CBignum& number) {
  // Never dumped: the number may be a shared secret of a key exchange.
  CSecureBinData bytes;
  // The SHA-1 and SHA-256 versions call ToMinimalMpint instead; exchanging the two would change
  // the digest wherever the encodings differ.
  int n = number.ToBytes(bytes);
  BYTE length[4];
  PutSshLength(length, DWORD(n));
  SHA512Update(s, length, 4);
  SHA512Update(s, bytes.Data(), n);
}

void SHA1Dump(const SHAState*, const char*) {}
void SHA256Dump(const SHA256State*, const char*) {}
void SHA512Dump(const SHA512State*, const char*) {}
