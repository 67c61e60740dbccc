// An MD5 digest taken on a thread of its own: the bytes fed are copied into
// blocks that the thread digests while the feeder goes on with its work.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "imager/md5digest.h"

class BackgroundDigest {
 public:
  // Goes on from `start` (an unfinished digest).
  explicit BackgroundDigest(const md5digest_t& start);
  ~BackgroundDigest();
  BackgroundDigest(const BackgroundDigest&) = delete;
  BackgroundDigest& operator=(const BackgroundDigest&) = delete;

  void Feed(const void* data, size_t length);
  // Waits until everything fed is digested and gives the digest (unfinished).
  // Feeding after Finish starts nothing new.
  md5digest_t Finish();

 private:
  static constexpr size_t kBlockSize = 1 << 20;
  static constexpr size_t kMostWaiting = 8;
  void Hand();
  void Run();

  md5digest_t m_digest;
  std::vector<BYTE> m_filling;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<BYTE>> m_waiting;
  std::vector<std::vector<BYTE>> m_spare;
  bool m_done = false;
  std::thread m_thread;
};
