// Writing and reading a destination past the page cache: whole aligned
// pieces go through a descriptor opened with O_DIRECT, a tail that is not
// aligned through the ordinary descriptor. A writer thread keeps a few
// blocks in flight so that the caller can prepare the next one meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "imager/readahead.h"
#include "platform/wintypes.h"

// Alignment of offsets, lengths and buffers for direct I/O.
constexpr size_t kDirectAlignment = 4096;

// A descriptor on the same file or device as `fd` that bypasses the page
// cache, opened for writing or for reading; -1 with errno set when the file
// system refuses direct I/O.
int OpenDirect(int fd, bool write);

// Reads `length` bytes at `offset` into `buffer` (page aligned): the aligned
// part through `directFd` (when not -1), the rest, or everything when the
// direct read is refused, through `fd`. `got` the bytes read (short at the
// end of a file). False with the last error set on a failure.
bool ReadPast(int directFd, int fd, BYTE* buffer, size_t length, ULONGLONG offset, size_t* got);
// Writes likewise; false with the last error set.
bool WritePast(int directFd, int fd, const BYTE* buffer, size_t length, ULONGLONG offset);

class BlockWriter {
 public:
  // Writes through `directFd` (-1: none) and `fd`; at most `depth` blocks
  // wait for the thread.
  BlockWriter(int directFd, int fd, size_t depth);
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  // Queues `length` bytes of `data` at `offset`, waiting for room. False once
  // a write has failed (nothing more is written).
  bool Write(AlignedBuffer&& data, size_t length, ULONGLONG offset);
  // A finished write, oldest first, with its buffer; false when none is
  // finished yet (with `wait`: none will be, every write is done or one failed).
  bool TakeDone(AlignedBuffer* buffer, bool wait);
  // The error of the failed write (0: none).
  DWORD Error();
  // Waits until every queued write is done or one failed.
  void Finish();

 private:
  struct Job {
    AlignedBuffer data;
    size_t length = 0;
    ULONGLONG offset = 0;
  };
  void Run();

  const int m_directFd;
  const int m_fd;
  const size_t m_depth;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Job> m_queued;
  std::deque<AlignedBuffer> m_done;
  size_t m_busy = 0;  // jobs queued or being written
  DWORD m_error = 0;
  bool m_stop = false;
  std::thread m_thread;
};
