/*
 * Remembers one host key per terminal in a text file and tells whether a key shown later is the
 * same. Checking, accepting and forgetting each read the whole list under g_fileMutex; when
 * something changes, they write the whole list back by way of ReplaceFileContent. The caller
 * passes the file path to each of them, and GetSSHKnownHostsFile supplies the default. The
 * fingerprint function stands apart and needs no file.
 */
#include "crypto/ssh/sshknownhosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "commonlib/base/base64.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/labeltext.h"
#include "crypto/sha.h"
#include "platform/replacefile.h"

namespace {

// How to keep a first contact's key when the file cannot take it.
constexpr UINT kLabelRecordHostKeyOnce = 1140;

std::mutex g_fileMutex;  // read-modify-write of any known-hosts file
std::mutex g_pathMutex;
std::string g_knownHostsFile;  // guarded by g_pathMutex

struct Entry {
  std::string id;
  std::string type;
  std::string key;  // Base64
};

// A missing file is an empty list.
bool ReadEntries(const std::string& file, std::vector<Entry>* entries, std::string* error) {
  entries->clear();
  std::ifstream in(file);
  if (!in) {
    if (errno == ENOENT) return true;
    if (error) *error = StrFormat("Unable to read known hosts file '%s' (%s)", file.c_str(), strerror(errno));
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Entry e;
    // Lines with fewer than three words are skipped and words after the third ignored, so neither
    // survives the next rewrite.
    if (words >> e.id >> e.type >> e.key) entries->push_back(e);
  }
  return true;
}

bool MakePrivateFolder(const std::string& folder, std::string* error) {
  if (folder.empty()) return true;
  struct stat st {};
  // lstat does not follow links, so a symbolic link to a folder is refused as not being a folder.
  if (lstat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    if (error) *error = StrFormat("'%s' is not a folder", folder.c_str());
    return false;
  }
  size_t slash = folder.find_last_of('/');
  // Missing parents are made first: for "/a/b/c" the call recurses to "/a/b", then "/a", where the
  // slash at position 0 ends it.
  if (slash != std::string::npos && slash > 0 && !MakePrivateFolder(folder.substr(0, slash), error)) return false;
  // EEXIST is accepted because another process may create the folder between the lstat and this
  // call.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = StrFormat("Unable to create folder '%s' (%s)", folder.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// Writes the list into a new file beside the old one and renames it over.
bool WriteEntries(const std::string& file, const std::vector<Entry>& entries, std::string* error) {
  size_t slash = file.find_last_of('/');
  if (slash != std::string::npos && !MakePrivateFolder(file.substr(0, slash), error)) return false;
  std::string text;
  for (const Entry& e : entries) text += e.id + " " + e.type + " " + e.key + "\n";
  if (!ReplaceFileContent(file, text.data(), text.size())) {
    if (error) *error = StrFormat("Unable to write known hosts file '%s' (%s)", file.c_str(), strerror(errno));
    return false;
  }
  return true;
}

// An id with a blank would come apart when read back: "lab 1" would return as the id "lab" with
// the type "1".
bool ValidId(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

}  // namespace

std::string GetSSHKnownHostsFile() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  if (!g_knownHostsFile.empty()) return g_knownHostsFile;
  return GetSpecialFolderPath(CSIDL_APPDATA) + "/Harbix/known_hosts";
}

void SetSSHKnownHostsFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_knownHostsFile = path;
}

SSHHostKeyCheck CheckSSHHostKey(const std::string& file, const std::string& terminalId, const std::string& keyType,
                                const std::string& keyBlob, std::string* pinnedBlob, std::string* error) {
  if (!ValidId(terminalId)) {
    if (error) *error = StrFormat("Invalid terminal name '%s' for the known hosts file", terminalId.c_str());
    return SSHHostKeyCheck::Failed;
  }
  // Keys are compared in their stored Base64 form, so the encoding here must stay the same as the
  // one used for writing.
  std::string key = Base64EncodeToString(keyBlob.data(), static_cast<int>(keyBlob.size()));
  // Held from the read to the write, so that two first contacts at once cannot drop each other's
  // line.
  std::lock_guard<std::mutex> lock(g_fileMutex);
  std::vector<Entry> entries;
  if (!ReadEntries(file, &entries, error)) return SSHHostKeyCheck::Failed;
  for (const Entry& e : entries) {
    if (e.id != terminalId) continue;
    if (e.type == keyType && e.key == key) return SSHHostKeyCheck::Matched;
    // The first line with this id decides. Nothing is written, so the old pin stays until
    // AcceptSSHHostKey or ForgetSSHHostKey changes it.
    if (pinnedBlob) {
      std::vector<BYTE> bytes = Base64DecodeToBytes(e.key);
      pinnedBlob->assign(bytes.begin(), bytes.end());
    }
    return SSHHostKeyCheck::Changed;
  }
  entries.push_back({terminalId, keyType, key});
  if (!WriteEntries(file, entries, error)) {
    // Nothing pins the key for the next connection: the text says how to
    // record it once (a later run only reads it).
    const std::string how = label_text::LabelWith(kLabelRecordHostKeyOnce, file);
    // WriteEntries has already put its reason into *error, so the advice is appended to it.
    if (error != nullptr && !how.empty()) *error += ": " + how;
    return SSHHostKeyCheck::Failed;
  }
  return SSHHostKeyCheck::Recorded;
}

namespace {

// Replaces the terminal's pin by `replacement` (none when null).
bool ReplacePin(const std::string& file, const std::string& terminalId, const Entry* replacement, std::string* error) {
  std::lock_guard<std::mutex> lock(g_fileMutex);
  std::vector<Entry> entries;
  if (!ReadEntries(file, &entries, error)) return false;
  // Every line of the terminal is dropped, duplicates included, and a new pin goes last: for lines
  // A, B, A, replacing A leaves B, A.
  std::vector<Entry> kept;
  for (const Entry& e : entries)
    if (e.id != terminalId) kept.push_back(e);
  // Forgetting a terminal that has no line succeeds without a write, so no file or folder is
  // created for it.
  if (replacement)
    kept.push_back(*replacement);
  else if (kept.size() == entries.size())
    return true;
  return WriteEntries(file, kept, error);
}

}  // namespace

bool AcceptSSHHostKey(const std::string& file, const std::string& terminalId, const std::string& keyType,
                      const std::string& keyBlob, std::string* error) {
  if (!ValidId(terminalId)) {
    if (error) *error = StrFormat("Invalid terminal name '%s' for the known hosts file", terminalId.c_str());
    return false;
  }
  Entry pin{terminalId, keyType, Base64EncodeToString(keyBlob.data(), static_cast<int>(keyBlob.size()))};
  return ReplacePin(file, terminalId, &pin, error);
}

bool ForgetSSHHostKey(const std::string& file, const std::string& terminalId, std::string* error) {
  // The id needs no ValidId check here: it is only compared, not written, and one with a blank
  // matches no line.
  return ReplacePin(file, terminalId, nullptr, error);
}

std::string SSHHostKeyFingerprint(const std::string& keyBlob) {
  SHA256State state;
  SHA256Init(&state);
  SHA256Update(&state, keyBlob.data(), static_cast<int>(keyBlob.size()));
  BYTE digest[32];
  SHA256Final(&state, digest);
  // 32 digest bytes encode to 44 characters, the last of them "="; without it 43 remain after the
  // prefix.
  std::string text = Base64EncodeToString(digest, sizeof digest);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return "SHA256:" + text;
}
