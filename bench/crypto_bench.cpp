// Throughput of our MD5, SHA-256 and AES-256-CBC beside OpenSSL's on 1 MiB
// buffers. The imager digests whole drives with MD5: ours should stay within
// 1.5x of OpenSSL's time.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "commonlib/base/md5.h"
#include "crypto/aes.h"
#include "crypto/sha.h"

namespace {

// Runs each algorithm twice over the same data, once through the project's code and once through
// OpenSSL, as separate Google Benchmark cases. Buffer() fills the shared input on first use; the
// digest cases only read it, and the two OpenSSL ones go through OsslDigest. Our AES case works on
// a copy of its own. Each case reports the bytes it processed, so the rates can be compared
// directly.
constexpr size_t kSize = 1 << 20;

// The static is filled once, on the first call; the fixed seed gives the same bytes in each run.
std::vector<BYTE>& Buffer() {
  static std::vector<BYTE> data = [] {
    std::vector<BYTE> d(kSize);
    std::mt19937 rng(42);
    for (auto& b : d) b = BYTE(rng());
    return d;
  }();
  return data;
}

void OsslDigest(benchmark::State& state, const EVP_MD* md) {
  const auto& data = Buffer();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_Digest(data.data(), data.size(), out, &len, md, nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Md5_Ours(benchmark::State& state) {
  const auto& data = Buffer();
  BYTE digest[16];
  for (auto _ : state) {
    MD5OfBuffer(data.data(), int(data.size()), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Md5_OpenSSL(benchmark::State& state) { OsslDigest(state, EVP_md5()); }

void BM_Sha256_Ours(benchmark::State& state) {
  const auto& data = Buffer();
  BYTE digest[32];
  for (auto _ : state) {
    SHA256State s;
    SHA256Init(&s);
    SHA256Update(&s, data.data(), int(data.size()));
    SHA256Final(&s, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Sha256_OpenSSL(benchmark::State& state) { OsslDigest(state, EVP_sha256()); }

const BYTE kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void BM_Aes256Cbc_Ours(benchmark::State& state) {
  // A copy, because the call encrypts in place and the shared buffer must stay unchanged for the
  // other cases.
  std::vector<BYTE> data = Buffer();
  for (auto _ : state) {
    Aes256CbcEncryptZeroIv(kKey, data.data(), int(data.size()));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_Aes256Cbc_OpenSSL(benchmark::State& state) {
  const auto& data = Buffer();
  std::vector<BYTE> out(kSize + 16);
  const BYTE iv[16] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  for (auto _ : state) {
    int n = 0;
    // Set up again in each pass, so the key setup is timed and the chaining restarts from iv.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, kKey, iv);
    // 1 MiB is exactly 65536 blocks of 16 bytes, so without padding EVP_EncryptUpdate writes the
    // whole result and no final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

}  // namespace

BENCHMARK(BM_Md5_Ours);
BENCHMARK(BM_Md5_OpenSSL);
BENCHMARK(BM_Sha256_Ours);
BENCHMARK(BM_Sha256_OpenSSL);
BENCHMARK(BM_Aes256Cbc_Ours);
BENCHMARK(BM_Aes256Cbc_OpenSSL);

BENCHMARK_MAIN();
