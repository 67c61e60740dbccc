// Reads a stream of blocks on a thread of its own, a few blocks ahead of the
// thread that consumes them. The reading itself is a function given by the
// owner; the queue hands the blocks over in the order they were read, ends
// after the block that marks the end of the stream or a failure, and
// recycles the buffers the consumer gives back.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

// Page-aligned storage, so that a block can be read past the page cache.
template <typename T>
struct PageAlignedAllocator {
  using value_type = T;
  PageAlignedAllocator() = default;
  template <typename U>
  PageAlignedAllocator(const PageAlignedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(4096))); }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(4096)); }
  template <typename U>
  bool operator==(const PageAlignedAllocator<U>&) const {
    return true;
  }
};

using AlignedBuffer = std::vector<BYTE, PageAlignedAllocator<BYTE>>;

struct ReadAheadBlock {
  AlignedBuffer data;      // a recycled buffer, or empty: the reader sizes it
  ULONGLONG index = 0;     // 0 for the first block read, then 1, 2, ...
  ULONGLONG start = 0;     // where the block starts (the reader's unit)
  ULONGLONG count = 0;     // how much it holds (the reader's unit)
  size_t produced = 0;     // bytes that came
  ULONGLONG position = 0;  // the reader's own note of how far it had come
  bool ok = true;          // false: the read failed, errorCode/errorText say why
  bool end = false;        // no data: the stream is exhausted
  DWORD errorCode = 0;
  std::string errorText;
};

class ReadAhead {
 public:
  // Fills one block (index set, data a recycled buffer or empty). Runs on
  // the reader thread, once per block, in order. A block that fails or
  // marks the end is the last one read.
  using ReadBlock = std::function<void(ReadAheadBlock* block)>;

  // `depth`: how many blocks may wait, read, for the consumer.
  ReadAhead(size_t depth, ReadBlock read);
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block in order, waiting for it. After the last block (end or
  // failure), and after Stop, a block with `end` set and no data.
  ReadAheadBlock Next();
  // Hands a block's buffer back for a later read.
  void Recycle(AlignedBuffer&& buffer);
  // Stops reading (the block being read is finished first) and waits for
  // the reader thread; reading does not resume. Called by the destructor.
  void Stop();

 private:
  void Run();

  const size_t m_depth;
  ReadBlock m_read;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<ReadAheadBlock> m_ready;
  std::vector<AlignedBuffer> m_spare;
  bool m_stop = false;
  bool m_finished = false;  // the reader has queued its last block
  std::thread m_thread;
};
