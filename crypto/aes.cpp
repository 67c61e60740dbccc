/*
 * Expands keys, runs blocks through lookup tables that merge substitution and column mixing, and
 * links blocks in CBC or counter mode. SetKey fills both key schedules and picks the block
 * functions for the block width; the mode methods load bytes as big-endian words, call those
 * functions and store the words back. SetKey comes first, then the chaining region is filled, then
 * a mode is called. The chaining value survives between calls, so a long message can be handled in
 * pieces of whole blocks.
 */
#include "crypto/aes.h"

#include <cstring>

#include "commonlib/base/byteorder.h"

namespace {

// Doubles a byte in the AES field: a bit shifted out at the top is folded back by XOR with 0x1b.
// So 0x57 gives 0xae, and 0xae gives 0x47.
BYTE XTime(BYTE x) { return BYTE((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// Shift-and-add multiplication, with XOR as the addition: r collects the doubled values of a for
// each set bit of b. GfMul(0x80, 3) is 0x80 ^ 0x1b = 0x9b.
BYTE GfMul(BYTE a, BYTE b) {
  BYTE r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

// Moves the lowest byte to the top: 0x11223344 becomes 0x44112233.
inline DWORD Ror8(DWORD x) { return (x >> 8) | (x << 24); }

// S-box, its inverse and the four round tables of each direction, built once
// from the field arithmetic.
struct Tables {
  BYTE sbox[256];
  BYTE inv[256];
  DWORD te[4][256];
  DWORD td[4][256];
  Tables() {
    BYTE p = 1, q = 1;
    // Walk the multiplicative group with generator 3 and its inverse.
    sbox[0] = 0x63;
    // p visits each of the 255 non-zero bytes once while q stays its inverse, so no inverse has to
    // be searched for. The first pass gives p = 3 and q = 0xf6. Since p starts at 1, the end test
    // must come after the step. Zero has no inverse, so its entry is set by hand above.
    do {
      p = BYTE(p ^ XTime(p));  // p * 3
      q ^= BYTE(q << 1);       // q / 3
      q ^= BYTE(q << 2);
      q ^= BYTE(q << 4);
      if (q & 0x80) q ^= 0x09;
      BYTE x = q;
      // The S-box value is the inverse XORed with its rotations by 1 to 4 bits and with 0x63; the
      // BYTE cast drops the bits shifted past the eighth. For x = 1 this is 0x1f ^ 0x63 = 0x7c.
      BYTE s = BYTE(x ^ (x << 1 | x >> 7) ^ (x << 2 | x >> 6) ^ (x << 3 | x >> 5) ^ (x << 4 | x >> 4) ^ 0x63);
      sbox[p] = s;
    } while (p != 1);
    for (int i = 0; i < 256; ++i) inv[sbox[i]] = BYTE(i);
    for (int i = 0; i < 256; ++i) {
      BYTE s = sbox[i];
      // One word holds a substituted byte times 2, 1, 1 and 3, its share of a mixed column. For i
      // = 0, s is 0x63 and the word is 0xc66363a5.
      DWORD e = DWORD(GfMul(s, 2)) << 24 | DWORD(s) << 16 | DWORD(s) << 8 | GfMul(s, 3);
      BYTE v = inv[i];
      // The same for decryption, with the inverse S-box and the factors 14, 9, 13 and 11.
      DWORD d = DWORD(GfMul(v, 14)) << 24 | DWORD(GfMul(v, 9)) << 16 | DWORD(GfMul(v, 13)) << 8 | GfMul(v, 11);
      for (int t = 0; t < 4; ++t) {
        te[t][i] = e;
        td[t][i] = d;
        // Each further table serves the next byte position, so it is the previous one rotated by a
        // byte: te[1][0] is 0xa5c66363.
        e = Ror8(e);
        d = Ror8(d);
      }
    }
  }
};
// Filled during static initialisation, so static initialisers in other source files must not rely
// on a cipher: their order relative to this one is not fixed.
const Tables g_t;

inline DWORD SubWord(DWORD w) {
  return DWORD(g_t.sbox[w >> 24]) << 24 | DWORD(g_t.sbox[(w >> 16) & 255]) << 16 |
         DWORD(g_t.sbox[(w >> 8) & 255]) << 8 | g_t.sbox[w & 255];
}

inline DWORD InvMixColumnWord(DWORD w) {
  // InvMixColumns of one word: Td of the S-box image undoes the inverse S-box.
  return g_t.td[0][g_t.sbox[w >> 24]] ^ g_t.td[1][g_t.sbox[(w >> 16) & 255]] ^ g_t.td[2][g_t.sbox[(w >> 8) & 255]] ^
         g_t.td[3][g_t.sbox[w & 255]];
}

// ShiftRows offsets of rows 1 to 3 for Nb = 4, 6 and 8.
template <int Nb>
struct Shifts {
  static constexpr int c1 = 1;
  static constexpr int c2 = Nb == 8 ? 3 : 2;
  static constexpr int c3 = Nb == 8 ? 4 : 3;
};

// Runs Rounds() - 1 table rounds and a last one with the bare S-box, because the final round has
// no column mixing. Each new word takes bytes from four old words, so results go to t and are
// copied back only when the round is complete.
template <int Nb>
void EncryptWords(const CAesCipher& cipher, DWORD* s) {
  constexpr int c1 = Shifts<Nb>::c1, c2 = Shifts<Nb>::c2, c3 = Shifts<Nb>::c3;
  const DWORD* rk = cipher.m_encKeys;
  const int nr = cipher.Rounds();
  DWORD t[Nb];
  for (int j = 0; j < Nb; ++j) s[j] ^= rk[j];
  for (int round = 1; round < nr; ++round) {
    rk += Nb;
    for (int j = 0; j < Nb; ++j)
      t[j] = g_t.te[0][s[j] >> 24] ^ g_t.te[1][(s[(j + c1) % Nb] >> 16) & 255] ^
             g_t.te[2][(s[(j + c2) % Nb] >> 8) & 255] ^ g_t.te[3][s[(j + c3) % Nb] & 255] ^ rk[j];
    for (int j = 0; j < Nb; ++j) s[j] = t[j];
  }
  rk += Nb;
  for (int j = 0; j < Nb; ++j)
    t[j] = (DWORD(g_t.sbox[s[j] >> 24]) << 24 | DWORD(g_t.sbox[(s[(j + c1) % Nb] >> 16) & 255]) << 16 |
            DWORD(g_t.sbox[(s[(j + c2) % Nb] >> 8) & 255]) << 8 | g_t.sbox[s[(j + c3) % Nb] & 255]) ^
           rk[j];
  for (int j = 0; j < Nb; ++j) s[j] = t[j];
}

// Mirrors EncryptWords with the inverse tables. Rows shift the other way, written as Nb minus the
// offset: 3, 2, 1 for Nb = 4. It needs m_decKeys in the reversed, transformed form that SetKey
// prepares.
template <int Nb>
void DecryptWords(const CAesCipher& cipher, DWORD* s) {
  constexpr int c1 = Nb - Shifts<Nb>::c1, c2 = Nb - Shifts<Nb>::c2, c3 = Nb - Shifts<Nb>::c3;
  const DWORD* rk = cipher.m_decKeys;
  const int nr = cipher.Rounds();
  DWORD t[Nb];
  for (int j = 0; j < Nb; ++j) s[j] ^= rk[j];
  for (int round = 1; round < nr; ++round) {
    rk += Nb;
    for (int j = 0; j < Nb; ++j)
      t[j] = g_t.td[0][s[j] >> 24] ^ g_t.td[1][(s[(j + c1) % Nb] >> 16) & 255] ^
             g_t.td[2][(s[(j + c2) % Nb] >> 8) & 255] ^ g_t.td[3][s[(j + c3) % Nb] & 255] ^ rk[j];
    for (int j = 0; j < Nb; ++j) s[j] = t[j];
  }
  rk += Nb;
  for (int j = 0; j < Nb; ++j)
    t[j] = (DWORD(g_t.inv[s[j] >> 24]) << 24 | DWORD(g_t.inv[(s[(j + c1) % Nb] >> 16) & 255]) << 16 |
            DWORD(g_t.inv[(s[(j + c2) % Nb] >> 8) & 255]) << 8 | g_t.inv[s[(j + c3) % Nb] & 255]) ^
           rk[j];
  for (int j = 0; j < Nb; ++j) s[j] = t[j];
}

void LoadWords(const BYTE* p, DWORD* w, int n) {
  for (int i = 0; i < n; ++i) w[i] = LoadBe32(p + 4 * i);
}

void StoreWords(BYTE* p, const DWORD* w, int n) {
  for (int i = 0; i < n; ++i) StoreBe32(p + 4 * i, w[i]);
}

}  // namespace

bool CAesCipher::SetKey(int blockSize, const BYTE* key, int keySize) {
  auto valid = [](int n) { return n == 16 || n == 24 || n == 32; };
  // Tested before anything is written, so a refused call, including one with a null key, leaves an
  // earlier key in force.
  if (!valid(blockSize) || !valid(keySize) || !key) return false;
  // Sizes in words; the larger of block and key sets the rounds. A 16-byte block with a 32-byte
  // key gives nb 4, nk 8, nr 14 and 60 schedule words. The largest case, 32 and 32, needs 15 * 8 =
  // 120, exactly the size of the key arrays.
  const int nb = blockSize / 4, nk = keySize / 4, nr = (nb > nk ? nb : nk) + 6;
  const int total = (nr + 1) * nb;
  DWORD* w = m_encKeys;
  for (int i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  DWORD rcon = 1;
  for (int i = nk; i < total; ++i) {
    DWORD temp = w[i - 1];
    if (i % nk == 0) {
      // At each multiple of nk the previous word is rotated left by a byte, substituted, and its
      // top byte XORed with the round constant, which then doubles in the field: 1, 2, 4 up to
      // 0x80, then 0x1b.
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
      rcon = XTime(BYTE(rcon));
    } else if (nk > 6 && i % nk == 4) {
      // Keys of 8 words get an extra substitution halfway through each group.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  // Decryption reads the round keys backwards: with nr = 10, its round 1 uses encryption round 9.
  // The inner ones pass through InvMixColumns because DecryptWords adds the key after that step;
  // the outermost two have no mixing beside them and stay plain.
  for (int round = 0; round <= nr; ++round) {
    for (int j = 0; j < nb; ++j) {
      DWORD word = m_encKeys[(nr - round) * nb + j];
      m_decKeys[round * nb + j] = (round == 0 || round == nr) ? word : InvMixColumnWord(word);
    }
  }
  m_nb = nb;
  m_nr = nr;
  switch (nb) {
    case 4:
      m_encrypt = EncryptWords<4>;
      m_decrypt = DecryptWords<4>;
      break;
    case 6:
      m_encrypt = EncryptWords<6>;
      m_decrypt = DecryptWords<6>;
      break;
    default:
      m_encrypt = EncryptWords<8>;
      m_decrypt = DecryptWords<8>;
      break;
  }
  return true;
}

void CAesCipher::CbcEncrypt(BYTE* data, int length) {
  if (!m_encrypt || m_nb < 4 || m_nb > 8) return;  // no key set
  const int nb = m_nb;
  const int size = 4 * nb;
  DWORD iv[8] = {}, block[8] = {};
  LoadWords(m_chaining, iv, nb);
  // Only full blocks are taken: 20 bytes with 16-byte blocks change the first 16. With less than
  // one block the chaining value is stored back unchanged.
  for (int pos = 0; pos + size <= length; pos += size) {
    LoadWords(data + pos, block, nb);
    for (int i = 0; i < nb; ++i) block[i] ^= iv[i];
    m_encrypt(*this, block);
    StoreWords(data + pos, block, nb);
    std::memcpy(iv, block, sizeof iv);
  }
  StoreWords(m_chaining, iv, nb);
}

void CAesCipher::CbcDecrypt(BYTE* data, int length) {
  if (!m_encrypt || m_nb < 4 || m_nb > 8) return;  // no key set
  const int nb = m_nb;
  const int size = 4 * nb;
  DWORD iv[8] = {}, cipher[8] = {}, block[8] = {};
  LoadWords(m_chaining, iv, nb);
  for (int pos = 0; pos + size <= length; pos += size) {
    LoadWords(data + pos, cipher, nb);
    // Decryption works on a copy, because the ciphertext is overwritten in data yet is still
    // needed as the next block's chaining value.
    std::memcpy(block, cipher, sizeof block);
    m_decrypt(*this, block);
    for (int i = 0; i < nb; ++i) block[i] ^= iv[i];
    StoreWords(data + pos, block, nb);
    std::memcpy(iv, cipher, sizeof iv);
  }
  StoreWords(m_chaining, iv, nb);
}

// XORs the data with encrypted counter values, so even decryption uses m_encrypt. A partial block
// drops the rest of its key stream and still advances the counter: 20 bytes with 16-byte blocks
// use two counter values. When a message is split over several calls, every piece but the last
// must therefore be whole blocks.
void CAesCipher::CtrCrypt(BYTE* data, int length) {
  if (!m_encrypt || m_nb < 4 || m_nb > 8) return;  // no key set
  const int nb = m_nb;
  const int size = 4 * nb;
  for (int pos = 0; pos < length; pos += size) {
    DWORD words[8] = {};
    LoadWords(m_chaining, words, nb);
    m_encrypt(*this, words);
    BYTE stream[32];
    StoreWords(stream, words, nb);
    int n = length - pos < size ? length - pos : size;
    for (int i = 0; i < n; ++i) data[pos + i] ^= stream[i];
    // Adds one with carry from the last byte: an ending 00 ff becomes 01 00, and a counter of all
    // ff wraps to zero.
    for (int i = size - 1; i >= 0; --i)
      if (++m_chaining[i] != 0) break;
  }
}

// A fresh cipher for each call means nothing carries over from one buffer to the next. Padding is
// not removed, and bytes after the last full 16-byte block stay as they were.
void Aes256CbcDecryptZeroIv(const BYTE key[32], BYTE* data, int length) {
  CAesCipher cipher;
  cipher.SetKey(16, key, 32);
  std::memset(cipher.Chaining(), 0, 32);
  cipher.CbcDecrypt(data, length);
}

// Adds no padding, so the caller must bring the data to a multiple of 16 bytes for all of it to be
// encrypted.
void Aes256CbcEncryptZeroIv(const BYTE key[32], BYTE* data, int length) {
  CAesCipher cipher;
  cipher.SetKey(16, key, 32);
  std::memset(cipher.Chaining(), 0, 32);
  cipher.CbcEncrypt(data, length);
}

void Aes128CbcDecrypt(const BYTE key[16], const BYTE iv[16], BYTE* data, int length) {
  CAesCipher cipher;
  cipher.SetKey(16, key, 16);
  std::memset(cipher.Chaining(), 0, 32);
  // The IV is copied, so the caller's array keeps its value while the cipher's chaining region
  // moves on.
  std::memcpy(cipher.Chaining(), iv, 16);
  cipher.CbcDecrypt(data, length);
}
