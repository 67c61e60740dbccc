// The SSH key blobs, signatures, SSH-1 key layouts, legacy RSA certificates
// and BER headers that the key code reads. The first byte picks the reader;
// the rest is its input. Inputs that would make the verifiers exponentiate
// very long numbers are kept short so that each run stays quick.
#include <cstddef>
#include <cstdint>

#include "crypto/dsskey.h"
#include "crypto/rsacert.h"
#include "crypto/rsakey.h"
#include "crypto/sshkeyutil.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0 || size > 65536) return 0;
  const BYTE* in = data + 1;
  const int length = int(size - 1);
  const BYTE kData[] = "signed data";

  switch (data[0] % 6) {
    case 0: {  // DSA public blob, then a private blob and a signature after it
      CDSSKey key;
      int used = 0;
      if (key.ParsePublicBlob(data[0] & 0x80, in, length, &used) && length <= 600) {
        (void)key.Fingerprint(1);
        (void)key.FormatKey();
        (void)key.CreateKey(in, used, in + used, length - used);
        (void)key.VerifySig(in + used, length - used, kData, sizeof kData);
      }
      break;
    }
    case 1: {  // RSA public blob, then a private blob and a signature
      CRSAKey key;
      int used = 0;
      if (key.ParsePublicBlob(data[0] & 0x80, in, length, &used) && length <= 600) {
        (void)key.Fingerprint(0, 1);
        (void)key.Fingerprint(1, 0);
        (void)key.VerifySig(in + used, length - used, kData, sizeof kData);
        (void)key.CreateKey(in, used, in + used, length - used);
      }
      break;
    }
    case 2: {  // SSH-1 layout and the private numbers after it
      CRSAKey key;
      const BYTE* modulus = nullptr;
      int used = key.ParseSSH1Key(in, length, &modulus, data[0] & 0x80 ? 1 : 0);
      if (used > 0) {
        int more = key.ReadSSH1PrivateExponent(in + used, length - used);
        if (more > 0) more += key.ReadSSH1P(in + used + more, length - used - more);
        (void)more;
      }
      break;
    }
    case 3: {  // legacy RSA certificate
      if (length > 700) break;
      CRSACert cert;
      (void)cert.Parse(in, length);
      break;
    }
    case 4: {  // nested BER headers
      int pos = 0;
      for (int depth = 0; depth < 64 && pos < length; ++depth) {
        int tag = 0, content = 0, cls = 0;
        int header = ReadBERHeader(in + pos, length - pos, &tag, &content, &cls);
        if (header < 0) break;
        // Constructed: step inside; primitive: step over its content (a
        // length past the input ends the walk).
        const long long next = static_cast<long long>(pos) + header + ((cls & 0x20) ? 0 : content);
        if (next > length) break;
        pos = static_cast<int>(next);
      }
      break;
    }
    default: {  // text forms
      std::string text(reinterpret_cast<const char*>(in), size_t(length));
      CDSSKey dss;
      CRSAKey rsa;
      if (length <= 2000) {
        (void)dss.FromText(text.c_str());
        (void)rsa.FromText(text.c_str());
      }
      (void)MatchHostname(text.c_str(), text.c_str(), length);
      break;
    }
  }
  return 0;
}
