// The NTLM challenge (type 2) of an HTTP proxy: with an even first byte the
// rest is the message itself, Base64-encoded here so that mutations reach its
// fields; with an odd one it is the header's text as received. A challenge
// that reads builds the authenticate message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "commonlib/base/base64.h"
#include "commonlib/base/bindata.h"
#include "net/ntlm.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  if (size == 0) return 0;
  std::string challenge;
  if (data[0] & 1)
    challenge.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  else
    challenge = Base64EncodeToString(data + 1, static_cast<int>(size - 1));

  CBinData nt, lm;
  std::string error;
  if (ParseNTLMReply(challenge, "user", "DOMAIN", "password", &nt, &lm, &error)) {
    (void)MakeNTLMRequest3(nt, lm, "user", "DOMAIN", "WS");
  }
  (void)FromUTF16LE(data, static_cast<int>(size));
  (void)UpperToUTF16LE(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
