/*
 * Keeps the process-wide key list in a function-local static, built on first use, and searches it
 * by sign under the list's own lock.
 */
#include "console/model/receivedsshkeys.h"

CReceivedSSHKeys& GetReceivedSSHKeys() {
  static CReceivedSSHKeys keys;
  return keys;
}

bool FindReceivedSSHKeyFiles(const std::string& sign, std::string* privateKeyFile, std::string* convertedKeyFile) {
  CReceivedSSHKeys& received = GetReceivedSSHKeys();
  std::lock_guard<std::mutex> hold(received.lock);
  for (const CHarbixSSHKey& key : received.keys) {
    if (key.GetKeyMD5() != sign) continue;
    // Both files are copied out while the lock is held.
    if (privateKeyFile) *privateKeyFile = key.GetPrivateKeyFile();
    if (convertedKeyFile) *convertedKeyFile = key.GetConvertedKeyFile();
    return true;
  }
  return false;
}
