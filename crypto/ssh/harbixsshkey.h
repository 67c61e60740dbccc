// The console's SSH keys as the fleet server hands them out: a PuTTY key
// file, its converted copy that the SSH session reads, and the public key
// line with its algorithm and MD5 signature, learnt by running the console's
// public-key tool (a wrapper around puttygen) on the file.
#pragma once

#include <string>
#include <vector>

class CHarbixSSHKey {
 public:
  explicit CHarbixSSHKey(int id = 0);

  // Learns the key's public line and converts the file; 1 on success, 0
  // with a text in *error.
  int LoadKeyFile(const std::string& privateKeyFile, const std::string& ignored, std::string* error);
  int IsEd25519OrEcdsa() const;
  // The converted key file's lines, each followed by "\n";
  // "[Unable to read private key file]" when it cannot be opened.
  void ReadPrivateKeyText(std::string& text) const;

  int GetId() const { return m_id; }
  const std::string& GetAlgorithm() const { return m_algorithm; }
  const std::string& GetPrivateKeyFile() const { return m_privateKeyFile; }
  const std::string& GetConvertedKeyFile() const { return m_convertedKeyFile; }
  const std::string& GetPublicKeyLine() const { return m_publicKeyLine; }
  const std::string& GetKeyMD5() const { return m_keyMD5; }

 private:
  int m_id;
  std::string m_algorithm;
  std::string m_privateKeyFile;
  std::string m_convertedKeyFile;
  std::string m_publicKeyLine;
  std::string m_keyMD5;
};

using CHarbixSSHKeys = std::vector<CHarbixSSHKey>;

// Runs the public-key tool ("<tool>" "<key file>" "<output file>", started by
// argument vector) with the output file "<work folder>/<key name>.txt" and
// returns the second field of the last output line whose first field is
// "publickey". 1 on success, 0 with a text in *error.
int ExtractPublicKey(const std::string& keyFile, const std::string& ignored, std::string* publicKeyLine,
                     std::string* error);

// How ExtractPublicKey reads the tool's output file: the second field of
// its last line whose first field is "publickey" (fields split at '|'). 1
// on success, 0 with a text in *error.
int ReadPublicKeyToolOutput(const std::string& output, std::string* publicKeyLine, std::string* error);

// The public-key tool started by ExtractPublicKey: GetPubKeyToolPath() unless
// a path was set here (process-wide; empty restores the default).
void SetPublicKeyToolPath(const std::string& path);
std::string GetPublicKeyToolPathInUse();
