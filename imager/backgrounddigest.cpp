/*
 * Digests fed bytes on a worker thread. Feed copies the bytes into blocks of 1 MiB, Hand queues a
 * full one, and Run takes the blocks in order and passes their buffers back through m_spare for
 * reuse. m_mutex guards the queue, the spares and m_done, while m_filling belongs to the feeder.
 * Finish hands over the partly filled block before it sets m_done and joins.
 */
#include "imager/backgrounddigest.h"

#include <algorithm>
#include <cstring>

BackgroundDigest::BackgroundDigest(const md5digest_t& start) : m_digest(start), m_thread([this] { Run(); }) {
  m_filling.reserve(kBlockSize);
}

BackgroundDigest::~BackgroundDigest() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void BackgroundDigest::Feed(const void* data, size_t length) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (length > 0) {
    size_t take = std::min(length, kBlockSize - m_filling.size());
    m_filling.insert(m_filling.end(), p, p + take);
    p += take;
    length -= take;
    if (m_filling.size() == kBlockSize) Hand();
  }
}

void BackgroundDigest::Hand() {
  std::vector<BYTE> next;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_done || m_waiting.size() < kMostWaiting; });
    if (m_done) {
      // Emptied although the bytes are dropped: a block left full would give Feed a take of 0 and
      // an endless loop.
      m_filling.clear();
      return;
    }
    m_waiting.push_back(std::move(m_filling));
    if (!m_spare.empty()) {
      next = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  m_changed.notify_all();
  next.clear();
  next.reserve(kBlockSize);
  m_filling = std::move(next);
}

void BackgroundDigest::Run() {
  for (;;) {
    std::vector<BYTE> block;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_done || !m_waiting.empty(); });
      // Tests the queue, not m_done, so blocks still waiting at the end are digested first.
      if (m_waiting.empty()) return;
      block = std::move(m_waiting.front());
      m_waiting.pop_front();
    }
    m_changed.notify_all();
    m_digest.Update(block.data(), block.size());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_spare.push_back(std::move(block));
  }
}

md5digest_t BackgroundDigest::Finish() {
  bool running;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    running = !m_done;
  }
  if (running) {
    if (!m_filling.empty()) Hand();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;  // the thread digests what waits, then ends
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }
  return m_digest;
}
