// The console's SSH key files and its known-hosts file. Even first byte: the
// rest is the known-hosts file, checked for a terminal, then the key pinned
// and checked again (it must match), then forgotten. Odd first byte: the
// rest is what the public-key tool wrote for a key file, read as the key's
// loader reads it, and for some inputs through the whole load (the tool
// itself is /bin/true here, so the scratch folder's output file is the
// input) into the key's algorithm, digest and converted file's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "commonlib/base/paths.h"
#include "commonlib/workdir.h"
#include "crypto/ssh/harbixsshkey.h"
#include "crypto/ssh/sshknownhosts.h"
#include "fuzz_support.h"
#include "registry_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("sshkeys");
  SetPublicKeyToolPath("/bin/true");
  std::string error;
  if (!CreateWorkDir(&error)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  // A known-hosts file or a tool's output of a few kilobytes holds every
  // form worth trying; longer ones only slow each run.
  if (size == 0 || size > 8192) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;

  if ((data[0] & 1) == 0) {
    const std::string file = fuzz::ScratchFile("known_hosts");
    fuzz::WriteFile(file, text);
    const std::string terminal = "00:11:22:33:44:55/10.0.0.5";
    const std::string blob(32, static_cast<char>(data[0]));
    std::string pinned;
    const SSHHostKeyCheck first = CheckSSHHostKey(file, terminal, "ssh-ed25519", blob, &pinned, &error);
    if (first == SSHHostKeyCheck::Changed) (void)SSHHostKeyFingerprint(pinned);
    if (AcceptSSHHostKey(file, terminal, "ssh-ed25519", blob, &error)) {
      if (CheckSSHHostKey(file, terminal, "ssh-ed25519", blob, &pinned, &error) != SSHHostKeyCheck::Matched)
        std::abort();  // a pinned key is the key
      (void)ForgetSSHHostKey(file, terminal, &error);
    }
    return 0;
  }

  const std::string keyFile = fuzz::ScratchFile("console_key.ppk");
  const std::string output = MakePath(GetWorkDir(), "console_key", "txt");
  fuzz::WriteFile(output, text);
  // Starting the tool costs more than the rest of a run: the output is read
  // as the key's loader reads it, and the whole load (tool started, words
  // split, digest, converted file) runs for one input length in 16.
  std::string publicKeyLine;
  (void)ReadPublicKeyToolOutput(output, &publicKeyLine, &error);
  if (size % 16 != 0) return 0;
  fuzz::WriteFile(keyFile, "PuTTY-User-Key-File-3: ssh-ed25519\n");
  CHarbixSSHKey key(1);
  (void)key.LoadKeyFile(keyFile, "", &error);
  (void)key.IsEd25519OrEcdsa();
  std::string privateText;
  key.ReadPrivateKeyText(privateText);
  return 0;
}
