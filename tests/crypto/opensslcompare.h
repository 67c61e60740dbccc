// OpenSSL as the oracle of the cipher tests: the legacy provider (DES,
// Blowfish, MD4) loaded next to the default one, random inputs, and a
// whole-buffer cipher run without padding.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <vector>

#include "platform/wintypes.h"

namespace openssl_compare {

using Bytes = std::vector<BYTE>;

// Loads the legacy provider next to the default one, once.
inline bool LegacyAvailable() {
  struct Providers {
    Providers() : standard(OSSL_PROVIDER_load(nullptr, "default")), legacy(OSSL_PROVIDER_load(nullptr, "legacy")) {}
    ~Providers() {
      if (legacy) OSSL_PROVIDER_unload(legacy);
      if (standard) OSSL_PROVIDER_unload(standard);
    }
    OSSL_PROVIDER* standard;
    OSSL_PROVIDER* legacy;
  };
  static const Providers providers;
  return providers.legacy != nullptr;
}

inline Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = BYTE(rng());
  return b;
}

// The named cipher over `in` with the key (its length set for ciphers of
// variable key length) and the IV (none when empty), without padding.
inline Bytes OsslCipher(const char* name, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EXPECT_NE(cipher, nullptr) << name;
  if (!cipher) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_key_length(ctx, int(key.size()));
  EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(in.size() + 64);
  int n = 0, m = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(size_t(n + m));
  return out;
}

}  // namespace openssl_compare
