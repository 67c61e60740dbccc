/*
 * Computes MD5 and MD4 digests and HMAC-MD5 over memory, strings and files. Both digests share
 * DigestUpdate and DigestFinal, which do the buffering, bit counting and padding and call the
 * block function passed to them. The order of use is MD5Init, which the derived context classes
 * call in their constructors, then updates of any size, then one final call; a context must be
 * initialized again before it serves another message. The one-shot functions wrap that sequence,
 * and the file versions feed it block by block.
 */
#include "commonlib/base/md5.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The count must lie between 1 and 31, since a shift by 32 is undefined; the steps below use 3 to
// 23.
inline DWORD Rol(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// The pointer may have any alignment, because whole blocks are read directly from the caller's
// data; memcpy makes that legal.
inline DWORD LoadLe32(const BYTE* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  DWORD v;
  std::memcpy(&v, p, 4);
  return v;
#else
  return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
#endif
}

// Writes the low byte first on every platform: 0x67452301 becomes 01 23 45 67.
inline void StoreLe32(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
  p[3] = BYTE(v >> 24);
}

// RFC 1321 compression of one 64-byte block; one statement per step.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Selects bit by bit: where z is 1 the bit of x, elsewhere the bit of y. It is F with its
// arguments rotated.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two statements, so it needs braces when used as the body of an if or a loop. The
// arguments a and b appear more than once and must have no side effects.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  (a) += f((b), (c), (d)) + (x) + (t);   \
  (a) = Rol((a), (s)) + (b)

// Mixes one block into the running state. The steps rotate the order of the arguments a, b, c, d
// instead of moving values between the variables, so the order of the lines and of their arguments
// is part of the algorithm.
void Md5Block(DWORD st[4], const BYTE* block) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
  DWORD a = st[0], b = st[1], c = st[2], d = st[3];

  MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
  MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
  MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
  MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
  MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

  // Round two takes the message words from index 1 in steps of 5, modulo 16: 1, 6, 11, 0 and so
  // on.
  MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
  MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
  MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
  MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
  MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

  // Round three starts at word 5 and steps by 3, modulo 16: 5, 8, 11, 14, 1.
  MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
  MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
  MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
  MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

  // Round four starts at word 0 and steps by 7, modulo 16: 0, 7, 14, 5.
  MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
  MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
  MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
  MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

  // Adding to the old state, not replacing it, chains this block to the ones before it.
  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

// RFC 1320 compression: 48 steps in three rounds.
#define MD4_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Majority: each result bit is the value that at least two of the three inputs have.
#define MD4_G(x, y, z) (((x) & (y)) | ((x) & (z)) | ((y) & (z)))
#define MD4_H(x, y, z) ((x) ^ (y) ^ (z))
// Unlike the MD5 step, this one does not add b after the rotation.
#define MD4_STEP(f, a, b, c, d, x, k, s) \
  (a) += f((b), (c), (d)) + (x) + (k);   \
  (a) = Rol((a), (s))

void Md4Block(DWORD st[4], const BYTE* block) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
  DWORD a = st[0], b = st[1], c = st[2], d = st[3];
  // Constants of rounds two and three; round one passes 0 in their place.
  const DWORD k2 = 0x5a827999, k3 = 0x6ed9eba1;

  MD4_STEP(MD4_F, a, b, c, d, x[0], 0, 3);
  MD4_STEP(MD4_F, d, a, b, c, x[1], 0, 7);
  MD4_STEP(MD4_F, c, d, a, b, x[2], 0, 11);
  MD4_STEP(MD4_F, b, c, d, a, x[3], 0, 19);
  MD4_STEP(MD4_F, a, b, c, d, x[4], 0, 3);
  MD4_STEP(MD4_F, d, a, b, c, x[5], 0, 7);
  MD4_STEP(MD4_F, c, d, a, b, x[6], 0, 11);
  MD4_STEP(MD4_F, b, c, d, a, x[7], 0, 19);
  MD4_STEP(MD4_F, a, b, c, d, x[8], 0, 3);
  MD4_STEP(MD4_F, d, a, b, c, x[9], 0, 7);
  MD4_STEP(MD4_F, c, d, a, b, x[10], 0, 11);
  MD4_STEP(MD4_F, b, c, d, a, x[11], 0, 19);
  MD4_STEP(MD4_F, a, b, c, d, x[12], 0, 3);
  MD4_STEP(MD4_F, d, a, b, c, x[13], 0, 7);
  MD4_STEP(MD4_F, c, d, a, b, x[14], 0, 11);
  MD4_STEP(MD4_F, b, c, d, a, x[15], 0, 19);

  // Round two reads the words by column: 0, 4, 8, 12, then 1, 5, 9, 13.
  MD4_STEP(MD4_G, a, b, c, d, x[0], k2, 3);
  MD4_STEP(MD4_G, d, a, b, c, x[4], k2, 5);
  MD4_STEP(MD4_G, c, d, a, b, x[8], k2, 9);
  MD4_STEP(MD4_G, b, c, d, a, x[12], k2, 13);
  MD4_STEP(MD4_G, a, b, c, d, x[1], k2, 3);
  MD4_STEP(MD4_G, d, a, b, c, x[5], k2, 5);
  MD4_STEP(MD4_G, c, d, a, b, x[9], k2, 9);
  MD4_STEP(MD4_G, b, c, d, a, x[13], k2, 13);
  MD4_STEP(MD4_G, a, b, c, d, x[2], k2, 3);
  MD4_STEP(MD4_G, d, a, b, c, x[6], k2, 5);
  MD4_STEP(MD4_G, c, d, a, b, x[10], k2, 9);
  MD4_STEP(MD4_G, b, c, d, a, x[14], k2, 13);
  MD4_STEP(MD4_G, a, b, c, d, x[3], k2, 3);
  MD4_STEP(MD4_G, d, a, b, c, x[7], k2, 5);
  MD4_STEP(MD4_G, c, d, a, b, x[11], k2, 9);
  MD4_STEP(MD4_G, b, c, d, a, x[15], k2, 13);

  // Round three takes each index with its four bits reversed: step 1 uses word 8, step 2 word 4,
  // step 3 word 12.
  MD4_STEP(MD4_H, a, b, c, d, x[0], k3, 3);
  MD4_STEP(MD4_H, d, a, b, c, x[8], k3, 9);
  MD4_STEP(MD4_H, c, d, a, b, x[4], k3, 11);
  MD4_STEP(MD4_H, b, c, d, a, x[12], k3, 15);
  MD4_STEP(MD4_H, a, b, c, d, x[2], k3, 3);
  MD4_STEP(MD4_H, d, a, b, c, x[10], k3, 9);
  MD4_STEP(MD4_H, c, d, a, b, x[6], k3, 11);
  MD4_STEP(MD4_H, b, c, d, a, x[14], k3, 15);
  MD4_STEP(MD4_H, a, b, c, d, x[1], k3, 3);
  MD4_STEP(MD4_H, d, a, b, c, x[9], k3, 9);
  MD4_STEP(MD4_H, c, d, a, b, x[5], k3, 11);
  MD4_STEP(MD4_H, b, c, d, a, x[13], k3, 15);
  MD4_STEP(MD4_H, a, b, c, d, x[3], k3, 3);
  MD4_STEP(MD4_H, d, a, b, c, x[11], k3, 9);
  MD4_STEP(MD4_H, c, d, a, b, x[7], k3, 11);
  MD4_STEP(MD4_H, b, c, d, a, x[15], k3, 15);

  st[0] += a;
  st[1] += b;
  st[2] += c;
  st[3] += d;
}

using BlockFunction = void (*)(DWORD st[4], const BYTE* block);

// Shared update: bit count with carry, buffering, whole blocks straight from
// the caller's data.
void DigestUpdate(CDigestContext* ctx, const void* data, DWORD length, BlockFunction block) {
  const BYTE* in = static_cast<const BYTE*>(data);
  // Bytes already waiting in the buffer, 0 to 63. This must be read before the count is advanced.
  DWORD pending = (ctx->count[0] >> 3) & 63;
  DWORD low = ctx->count[0] + (length << 3);
  // A sum smaller than the old value means the low word wrapped: 0xFFFFFFF8 plus 8 bits gives 0
  // and carries one into the high word.
  if (low < ctx->count[0]) ctx->count[1]++;
  ctx->count[0] = low;
  // Adds the three bits that the shift by 3 pushed out. A length of 0x20000000 bytes adds 0 to the
  // low word and 1 here.
  ctx->count[1] += length >> 29;
  // With no input the data pointer may be null, so it must not reach memcpy.
  if (length == 0) return;

  if (pending) {
    // With 60 bytes waiting and 10 arriving, 4 complete the block, which is compressed, and the
    // other 6 start the next one.
    DWORD take = 64 - pending;
    // An input that exactly fills the block goes on to be compressed, so a full buffer is not left
    // waiting between calls.
    if (length < take) {
      std::memcpy(ctx->buffer + pending, in, length);
      return;
    }
    std::memcpy(ctx->buffer + pending, in, take);
    block(ctx->state, ctx->buffer);
    in += take;
    length -= take;
  }
  while (length >= 64) {
    block(ctx->state, in);
    in += 64;
    length -= 64;
  }
  // The buffer is empty at this point, so the remainder goes to its start.
  if (length) std::memcpy(ctx->buffer, in, length);
}

// Pads the message, appends its length and writes the state out as the digest. Afterwards the
// context holds the finished state and a count that includes the padding.
void DigestFinal(CDigestContext* ctx, BYTE digest[16], BlockFunction block) {
  BYTE bits[8];
  // The length is saved first because the padding goes through DigestUpdate and would change the
  // count.
  StoreLe32(bits, ctx->count[0]);
  StoreLe32(bits + 4, ctx->count[1]);
  DWORD pending = (ctx->count[0] >> 3) & 63;
  static const BYTE kPadding[64] = {0x80};
  // Pads to 8 bytes short of a block end, with at least one byte. With 55 bytes waiting it adds 1,
  // and the length ends that block; with 56 the length no longer fits, so it adds 64 and the
  // message ends one block later.
  DWORD padLength = pending < 56 ? 56 - pending : 120 - pending;
  DigestUpdate(ctx, kPadding, padLength, block);
  // These 8 bytes complete the last block, so the state is final when the next line reads it.
  DigestUpdate(ctx, bits, 8, block);
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, ctx->state[i]);
}

// Turns a negative length into 0, so such a call gives the digest of the empty message.
DWORD ClampLength(int length) { return length > 0 ? DWORD(length) : 0; }

// Reads a whole file in 65,536-byte blocks into the update function. FALSE when
// the file cannot be opened or a read fails; the context is then unusable.
template <typename Update>
BOOL DigestFile(const std::string& path, Update update) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FALSE;
  std::vector<BYTE> block(65536);
  for (;;) {
    ssize_t n = ::read(fd, block.data(), block.size());
    // A signal interrupted the read before any data arrived, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return FALSE;
    }
    if (n == 0) break;
    // A read may return less than a full block; DigestUpdate joins the pieces, so the sizes do not
    // affect the digest.
    update(block.data(), DWORD(n));
  }
  ::close(fd);
  return TRUE;
}

// Context must initialize itself in its constructor, since no MD5Init is called here. On failure
// the digest is left unwritten.
template <typename Context>
BOOL Md5File(const std::string& path, BYTE digest[16]) {
  Context ctx;
  if (!DigestFile(path, [&](const BYTE* p, DWORD n) { MD5Update(&ctx, p, n); })) return FALSE;
  MD5Final(&ctx, digest);
  return TRUE;
}

// The text is assigned only after the whole file has been hashed, so on failure it keeps its old
// value.
template <typename Context>
BOOL Md5HexFile(const std::string& path, std::string& text) {
  BYTE digest[16];
  if (!Md5File<Context>(path, digest)) return FALSE;
  text = DigestToHex(digest);
  return TRUE;
}

}  // namespace

// The block buffer is not cleared: with a count of 0, DigestUpdate overwrites it from the start
// before compressing it.
void MD5Init(CDigestContext* context) {
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  context->count[0] = 0;
  context->count[1] = 0;
}

void MD5Update(CDigestContext* context, const void* data, DWORD length) {
  DigestUpdate(context, data, length, Md5Block);
}

void MD5Final(CDigestContext* context, BYTE digest[16]) { DigestFinal(context, digest, Md5Block); }

// Changes the state only; the bit count does not advance, and the caller must have filled all 64
// bytes of the buffer.
void MD5Transform(CDigestContext* context) { Md5Block(context->state, context->buffer); }

// Shares the context layout with MD5Update, so nothing stops a mix of the two on one message; keep
// to one family from start to final call.
void MD4Update(CDigestContext* context, const void* data, DWORD length) {
  DigestUpdate(context, data, length, Md4Block);
}

void MD4Final(CDigestContext* context, BYTE digest[16]) { DigestFinal(context, digest, Md4Block); }

void MD4Transform(CDigestContext* context) { Md4Block(context->state, context->buffer); }

// Ends the message: call MD5Init on this object before using it for another one.
void CMD5Context::FinalHex(std::string& text) {
  BYTE digest[16];
  MD5Final(this, digest);
  text = DigestToHex(digest);
}

// The result is TRUE in all cases, as hashing memory has no failure path.
BOOL MD4OfBuffer(const void* data, int length, BYTE digest[16]) {
  CMD4Context ctx;
  MD4Update(&ctx, data, ClampLength(length));
  MD4Final(&ctx, digest);
  return TRUE;
}

BOOL MD4OfFile(const std::string& path, BYTE digest[16]) {
  CMD4Context ctx;
  if (!DigestFile(path, [&](const BYTE* p, DWORD n) { MD4Update(&ctx, p, n); })) return FALSE;
  MD4Final(&ctx, digest);
  return TRUE;
}

BOOL MD4HexOfFile(const std::string& path, std::string& text) {
  BYTE digest[16];
  if (!MD4OfFile(path, digest)) return FALSE;
  text = DigestToHex(digest);
  return TRUE;
}

BOOL MD5OfBuffer(const void* data, int length, BYTE digest[16]) {
  CMD5Context ctx;
  MD5Update(&ctx, data, ClampLength(length));
  MD5Final(&ctx, digest);
  return TRUE;
}

std::string GetMD5Hex(const void* data, int length) {
  BYTE digest[16];
  MD5OfBuffer(data, length, digest);
  return DigestToHex(digest);
}

BOOL MD5OfFile(const std::string& path, BYTE digest[16]) { return Md5File<CMD5Context>(path, digest); }

BOOL MD5HexOfFile(const std::string& path, std::string& text) { return Md5HexFile<CMD5Context>(path, text); }

// Gives the same text as GetMD5Hex for the same bytes; only the context class differs.
BOOL MD5HexOfBuffer(const void* data, int length, std::string& text) {
  CMD5Hash ctx;
  BYTE digest[16];
  MD5Update(&ctx, data, ClampLength(length));
  MD5Final(&ctx, digest);
  text = DigestToHex(digest);
  return TRUE;
}

BOOL MD5HexOfString(const char* zeroTerminatedText, std::string& text) {
  // A null text is hashed as the empty string.
  const char* s = zeroTerminatedText ? zeroTerminatedText : "";
  return MD5HexOfBuffer(s, int(std::strlen(s)), text);
}

BOOL MD5HashOfFile(const std::string& path, BYTE digest[16]) { return Md5File<CMD5Hash>(path, digest); }

BOOL MD5HashHexOfFile(const std::string& path, std::string& text) { return Md5HexFile<CMD5Hash>(path, text); }

void LogMD5Digest(const void* data, int length, BYTE digest[16]) {
  CLoggerUtility::CMD5Hash ctx;
  MD5Update(&ctx, data, ClampLength(length));
  MD5Final(&ctx, digest);
}

std::string DigestToHex(const BYTE digest[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The high half of the byte comes first: 0xA7 gives "a", then "7".
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 15];
  }
  return text;
}

BOOL DigestTextEquals(const char* a, const char* b) {
  // Two null pointers count as equal, one null and a text do not.
  if (!a || !b) return a == b;
  return ::strcasecmp(a, b) == 0 ? TRUE : FALSE;
}

// Hashes the inner pad and the data, then the outer pad and that first digest. The output is
// written only by the last call, so it may overlap the key or the data.
void HMACMD5(const void* key, int keyLength, const void* data, int dataLength, BYTE out[16]) {
  BYTE keyDigest[16];
  const BYTE* k = static_cast<const BYTE*>(key);
  DWORD kLen = ClampLength(keyLength);
  // A key of exactly 64 bytes is used as it is; one of 65 is replaced by its 16-byte digest.
  if (kLen > 64) {
    MD5OfBuffer(k, int(kLen), keyDigest);
    k = keyDigest;
    kLen = 16;
  }
  BYTE inner[64], outer[64];
  std::memset(inner, 0x36, 64);
  std::memset(outer, 0x5c, 64);
  // Bytes past the end of the key keep the plain pad value, which equals padding the key with
  // zeros to 64 bytes.
  for (DWORD i = 0; i < kLen; ++i) {
    inner[i] ^= k[i];
    outer[i] ^= k[i];
  }
  CMD5Context ctx;
  BYTE innerDigest[16];
  MD5Update(&ctx, inner, 64);
  MD5Update(&ctx, data, ClampLength(dataLength));
  MD5Final(&ctx, innerDigest);
  // MD5Final left the context finished, so the outer hash needs a fresh start.
  MD5Init(&ctx);
  MD5Update(&ctx, outer, 64);
  MD5Update(&ctx, innerDigest, 16);
  MD5Final(&ctx, out);
}
