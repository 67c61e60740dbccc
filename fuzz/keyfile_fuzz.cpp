// SSH private and public key files and SSH wire blobs. The first byte picks
// what the rest is:
//   0: a private key file read with a pass phrase;
//   1: a private key file read without one;
//   2: a one-line public key file;
//   3: a public key blob, then (when it reads) a signature check over the
//      input with a blob made of the rest;
//   4-7: a certificate blob of each certificate algorithm, its signature
//      checked and its authority compared with a trusted key;
//   8: a public and a private blob (split at the second byte's share of the
//      input) made into a key.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/sshalgokey.h"
#include "crypto/sshkeyfile.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  const int mode = data[0] % 9;
  const BYTE* rest = data + 1;
  const int length = int(size - 1);
  std::string error;

  switch (mode) {
    case 0:
    case 1: {
      CSSHKeyFile key;
      BOOL wrong = FALSE;
      const std::string text(reinterpret_cast<const char*>(rest), size_t(length));
      if (key.LoadKeyData(text, 0, mode == 0 ? "pass phrase" : nullptr, &wrong, error)) {
        (void)key.GetKeyFingerprint();
        (void)key.GetPublicKeyLine(1);
        (void)key.GetKeyText();
      }
      break;
    }
    case 2: {
      CSSHKeyFile key;
      const std::string text(reinterpret_cast<const char*>(rest), size_t(length));
      if (key.LoadPubKeyData(text, error)) (void)key.GetKeyFingerprint();
      break;
    }
    case 3: {
      CSSHAlgoKey key;
      int code = 0;
      if (key.AllocateKeyFromBlob(rest, length, code)) {
        (void)key.Fingerprint(1);
        (void)key.KeyBits();
        (void)key.VerifySignature(rest, length, data, int(size));
      }
      break;
    }
    case 8: {
      if (length < 1) break;
      const int split = int(size_t(rest[0]) * size_t(length - 1) / 255);
      CSSHAlgoKey key;
      key.SetAlgorithm((rest[0] & 1) ? SSH_ALGO_RSA : SSH_ALGO_DSS);
      if (key.CreateKey(rest + 1, split, rest + 1 + split, length - 1 - split)) (void)key.Fingerprint(0);
      break;
    }
    default: {
      CSSHAlgoKey cert, authority;
      cert.SetAlgorithm(SSH_ALGO_RSA_CERT_V00 + (mode - 4));
      int code = 0;
      if (cert.VerifyHostKey(rest, length, rest, length, data, int(size), "host1", authority, code)) {
        std::string message;
        const std::vector<CSSHAlgoKey> trusted(1, authority);
        (void)cert.CheckCertificate("host1", trusted, authority, message);
      }
      break;
    }
  }
  return 0;
}
