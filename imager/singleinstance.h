// One running PivodaImager per window title: an advisory lock (flock) on a
// file in the user's private folder, held for the life of the process.
#pragma once
#include <string>

class CSingleInstanceLock {
 public:
  CSingleInstanceLock() = default;
  ~CSingleInstanceLock();
  CSingleInstanceLock(const CSingleInstanceLock&) = delete;
  CSingleInstanceLock& operator=(const CSingleInstanceLock&) = delete;
  // Takes the lock of `title` in `folder` (made private first). False when
  // another process holds it (`otherRunning` set) or the lock file cannot be
  // had (error text).
  bool Acquire(const std::string& folder, const std::string& title, bool* otherRunning, std::string* errorText);
  void Release();

 private:
  int m_fd = -1;
};
