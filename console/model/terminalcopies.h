// What the console knows of a Linux terminal's side files: the digest of
// each file as it was last got from the terminal or put on it, keyed by
// its terminal path, and the terminal files that an edit replaced by a
// file of another name (to be removed on the terminal once the new one is
// there). A send puts a mirror file only when the terminal lacks it or
// holds another content. A read starts the record afresh.
//
// Thread-safe: a worker records its transfers while the GUI thread notes
// replaced files.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

class CTerminalFileCopies {
 public:
  // Forgets everything (a new read of the terminal).
  void Clear();
  // The terminal holds the content of the local file at that path.
  void NoteCopy(const std::string& terminalPath, const std::string& localPath);
  // True when the terminal is known to hold exactly the local file's
  // content; false when it lacks the file, holds another content, or
  // nothing is known.
  bool HoldsCopy(const std::string& terminalPath, const std::string& localPath) const;
  // True when the terminal is known to hold a file at that path.
  bool HoldsFile(const std::string& terminalPath) const;

  // An edit replaced the file at `oldPath` by one at another path.
  void NoteReplaced(const std::string& oldPath);
  std::vector<std::string> Replaced() const;
  // The removals were done.
  void ClearReplaced(const std::vector<std::string>& done);

 private:
  mutable std::mutex m_lock;
  std::map<std::string, std::string> m_digests;
  std::vector<std::string> m_replaced;
};
