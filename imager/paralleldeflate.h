// Raw deflate on several threads into one stream: the input is cut into
// blocks that are compressed independently, each primed with the 32 KiB
// before it as its dictionary and ended on a byte boundary (a sync flush),
// the last one with the final block; joined in order they are one deflate
// stream that any inflater reads. The CRC-32 of the input is taken per
// block and combined.
#pragma once

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wintypes.h"

class ParallelDeflate {
 public:
  static constexpr size_t kBlockSize = 512 * 1024;
  static constexpr size_t kDictionarySize = 32 * 1024;

  // Writes compressed bytes out, in order; false stops the stream.
  using Sink = std::function<bool(const BYTE* data, size_t length)>;

  // `threads` 0: one per core.
  ParallelDeflate(int level, unsigned threads, Sink sink);
  ~ParallelDeflate();
  ParallelDeflate(const ParallelDeflate&) = delete;
  ParallelDeflate& operator=(const ParallelDeflate&) = delete;

  // Takes `length` bytes of input. Writes out the oldest blocks while more
  // than a few per thread are on their way. False when compressing or the
  // sink failed (the zlib code in Error, 0 for the sink).
  bool Write(const BYTE* data, size_t length);
  // Ends the stream (the final block) and writes out everything. Ending
  // twice does nothing.
  bool Finish();
  bool Finished() const { return m_finished; }

  uLong Crc() const { return m_crc; }
  ULONGLONG InputBytes() const { return m_input; }
  // Input whose compressed bytes have been written out.
  ULONGLONG InputWrittenOut() const { return m_inputOut; }
  int Error() const { return m_error; }

 private:
  struct Job {
    std::vector<BYTE> input;  // dictionary, then the block
    size_t dictionary = 0;
    bool last = false;
    std::vector<BYTE> output;
    uLong crc = 0;
    int rc = Z_OK;
    bool done = false;
  };
  void Submit(bool last);
  // Writes the oldest block out once it is compressed; false on a failure.
  bool WriteOldest();
  void Run();

  const int m_level;
  Sink m_sink;
  std::vector<BYTE> m_block;
  std::vector<BYTE> m_history;  // the last kDictionarySize bytes of input
  size_t m_mostInFlight;
  uLong m_crc;
  ULONGLONG m_input = 0;
  ULONGLONG m_inputOut = 0;
  int m_error = Z_OK;
  bool m_failed = false;
  bool m_finished = false;

  std::mutex m_mutex;
  std::condition_variable m_work;              // a block waits for a thread
  std::condition_variable m_done;              // a block was compressed
  std::vector<std::shared_ptr<Job>> m_spare;   // written out, buffers kept
  std::deque<std::shared_ptr<Job>> m_order;    // every block not yet written out
  std::deque<std::shared_ptr<Job>> m_pending;  // blocks no thread took yet
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};
