// The SSH keys the fleet server handed out with its tree, kept for the whole
// run: the tree import appends them, the import's terminal lookups (by the
// key's sign) and the window read them. One list for the process, behind its
// lock.
#pragma once

#include <mutex>
#include <string>

#include "crypto/ssh/harbixsshkey.h"

struct CReceivedSSHKeys {
  std::mutex lock;
  CHarbixSSHKeys keys;
};
CReceivedSSHKeys& GetReceivedSSHKeys();

// The private and converted key files of the first key of the list whose
// sign (the MD5 of its public key) is `sign`; false when none has it.
bool FindReceivedSSHKeyFiles(const std::string& sign, std::string* privateKeyFile, std::string* convertedKeyFile);
