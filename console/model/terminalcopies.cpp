/*
 * Records what a terminal holds as MD5 digests by terminal path, next to a list of replaced paths
 * waiting for removal. Transfers enter through NoteCopy and are compared through HoldsCopy; edits
 * enter through NoteReplaced and leave through ClearReplaced. One mutex guards both containers.
 */
#include "console/model/terminalcopies.h"

#include <algorithm>

#include "commonlib/base/md5.h"

namespace {

std::string FileDigest(const std::string& localPath) {
  std::string digest;
  // An empty digest stands for a file that could not be read.
  if (!MD5HexOfFile(localPath, digest)) digest.clear();
  return digest;
}

}  // namespace

void CTerminalFileCopies::Clear() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_digests.clear();
  m_replaced.clear();
}

void CTerminalFileCopies::NoteCopy(const std::string& terminalPath, const std::string& localPath) {
  // Hashing is done before the lock is taken, so reading a large file does not hold up other
  // threads.
  const std::string digest = FileDigest(localPath);
  std::lock_guard<std::mutex> lock(m_lock);
  // With no digest the old entry is dropped, since it may describe content that is no longer
  // there.
  if (digest.empty())
    m_digests.erase(terminalPath);
  else
    m_digests[terminalPath] = digest;
  // A file put again at that path is no longer a replaced one.
  m_replaced.erase(std::remove(m_replaced.begin(), m_replaced.end(), terminalPath), m_replaced.end());
}

bool CTerminalFileCopies::HoldsCopy(const std::string& terminalPath, const std::string& localPath) const {
  const std::string digest = FileDigest(localPath);
  std::lock_guard<std::mutex> lock(m_lock);
  const auto found = m_digests.find(terminalPath);
  return !digest.empty() && found != m_digests.end() && found->second == digest;
}

bool CTerminalFileCopies::HoldsFile(const std::string& terminalPath) const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_digests.count(terminalPath) != 0;
}

void CTerminalFileCopies::NoteReplaced(const std::string& oldPath) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (std::find(m_replaced.begin(), m_replaced.end(), oldPath) == m_replaced.end()) m_replaced.push_back(oldPath);
}

std::vector<std::string> CTerminalFileCopies::Replaced() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_replaced;
}

// Takes the finished paths instead of emptying the list, so a path noted since Replaced() made its
// copy stays pending.
void CTerminalFileCopies::ClearReplaced(const std::vector<std::string>& done) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const std::string& path : done) {
    m_replaced.erase(std::remove(m_replaced.begin(), m_replaced.end(), path), m_replaced.end());
    m_digests.erase(path);
  }
}
