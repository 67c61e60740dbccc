/*
 * Passes blocks from a reader thread to a consumer through a bounded queue. Run waits while the
 * queue is full and Next while it is empty; one mutex and one condition variable serve both
 * directions. Buffers given to Recycle are used again by later reads, and Stop drops what is
 * queued before it joins the thread.
 */
#include "imager/readahead.h"

#include <utility>

// The thread is the last member declared, so the mutex and queues exist before Run uses them.
ReadAhead::ReadAhead(size_t depth, ReadBlock read)
    : m_depth(depth == 0 ? 1 : depth), m_read(std::move(read)), m_thread([this] { Run(); }) {}

ReadAhead::~ReadAhead() { Stop(); }

void ReadAhead::Run() {
  for (ULONGLONG index = 0;; ++index) {
    ReadAheadBlock block;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stop || m_ready.size() < m_depth; });
      if (m_stop) break;
      if (!m_spare.empty()) {
        block.data = std::move(m_spare.back());
        m_spare.pop_back();
      }
    }
    block.index = index;
    m_read(&block);
    const bool last = block.end || !block.ok;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_stop) break;  // stopped while this block was read: it is dropped
      m_ready.push_back(std::move(block));
      if (last) m_finished = true;
    }
    m_changed.notify_all();
    if (last) return;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_finished = true;
}

ReadAheadBlock ReadAhead::Next() {
  ReadAheadBlock block;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || !m_ready.empty() || m_finished; });
    // Queued blocks go out before m_finished counts, so a failed block still reaches the consumer.
    if (m_ready.empty()) {
      block.end = true;
      return block;
    }
    block = std::move(m_ready.front());
    m_ready.pop_front();
  }
  m_changed.notify_all();
  return block;
}

void ReadAhead::Recycle(AlignedBuffer&& buffer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_stop) m_spare.push_back(std::move(buffer));
}

void ReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_ready.clear();
    m_spare.clear();
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}
