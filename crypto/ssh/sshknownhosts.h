// Pinned SSH host keys of the terminals: trust on first use.
//
// The console's known-hosts file holds one line per terminal:
//   <terminal id> <key type> <Base64 key blob>
// The first connection to a terminal records the key it shows; every later
// connection must show the same key, or the operation fails with a text that
// names the terminal and both fingerprints, until the administrator accepts
// the new key (AcceptSSHHostKey). The file is private (0600) and replaced
// through a temporary file; writers in this process are serialised.
#pragma once

#include <string>

// The file used when a caller names none: "<application-data folder>/Harbix/
// known_hosts" unless SetSSHKnownHostsFile chose another (process-wide).
std::string GetSSHKnownHostsFile();
void SetSSHKnownHostsFile(const std::string& path);

enum class SSHHostKeyCheck {
  Recorded,  // first contact: the key is now pinned
  Matched,   // the pinned key
  Changed,   // another key than the pinned one
  Failed,    // the file could not be read or written
};

// Checks (and on first contact records) the key of a terminal. `keyType` is
// the SSH name ("ssh-ed25519"), `keyBlob` the key in wire form. On Changed,
// *pinnedBlob receives the recorded key; on Failed, *error the reason.
SSHHostKeyCheck CheckSSHHostKey(const std::string& file, const std::string& terminalId, const std::string& keyType,
                                const std::string& keyBlob, std::string* pinnedBlob, std::string* error);
// Pins the given key for the terminal, replacing any earlier one.
bool AcceptSSHHostKey(const std::string& file, const std::string& terminalId, const std::string& keyType,
                      const std::string& keyBlob, std::string* error);
// Removes the terminal's pinned key, if any.
bool ForgetSSHHostKey(const std::string& file, const std::string& terminalId, std::string* error);

// "SHA256:" and the unpadded Base64 of the SHA-256 of the key blob, as
// OpenSSH prints host key fingerprints.
std::string SSHHostKeyFingerprint(const std::string& keyBlob);
