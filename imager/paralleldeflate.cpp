/*
 * Turns a byte stream into one raw deflate stream with the help of worker threads. Write gathers
 * input into blocks, Submit queues a block both for the workers and in output order, Run
 * compresses it, and WriteOldest waits for the front block and passes its bytes to the sink on the
 * caller's thread. The block buffer, history, totals and output order belong to that calling
 * thread, so Write and Finish must not run side by side. The mutex covers what the workers share:
 * the pending queue, the stop flag and a job's result.
 */
#include "imager/paralleldeflate.h"

#include <algorithm>
#include <cstring>
#include <utility>

ParallelDeflate::ParallelDeflate(int level, unsigned threads, Sink sink)
    : m_level(level), m_sink(std::move(sink)), m_crc(crc32(0L, Z_NULL, 0)) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // Bounds the memory in use: with 4 threads 8 blocks may be on their way, and submitting a ninth
  // makes Write wait for the oldest.
  m_mostInFlight = 2 * threads;
  m_block.reserve(kBlockSize);
  for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
}

ParallelDeflate::~ParallelDeflate() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Workers leave at this flag even with blocks pending, so the output is complete only after
    // Finish.
    m_stop = true;
  }
  m_work.notify_all();
  for (std::thread& thread : m_threads) thread.join();
}

void ParallelDeflate::Run() {
  z_stream stream{};
  // Negative window bits give raw deflate without header or trailer, which lets the outputs be
  // joined.
  bool ready = deflateInit2(&stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_work.wait(lock, [&] { return m_stop || !m_pending.empty(); });
      if (m_stop) break;
      job = m_pending.front();
      m_pending.pop_front();
    }
    const BYTE* block = job->input.data() + job->dictionary;
    const size_t length = job->input.size() - job->dictionary;
    job->crc = crc32(0L, block, static_cast<uInt>(length));
    // A worker whose setup failed still answers its jobs, with an error; otherwise WriteOldest
    // would wait forever.
    int rc = ready ? deflateReset(&stream) : Z_MEM_ERROR;
    if (rc == Z_OK && job->dictionary > 0)
      rc = deflateSetDictionary(&stream, job->input.data(), static_cast<uInt>(job->dictionary));
    if (rc == Z_OK) {
      job->output.resize(deflateBound(&stream, length) + 16);  // capacity kept across blocks
      stream.next_in = const_cast<Bytef*>(block);
      stream.avail_in = static_cast<uInt>(length);
      stream.next_out = job->output.data();
      stream.avail_out = static_cast<uInt>(job->output.size());
      rc = deflate(&stream, job->last ? Z_FINISH : Z_SYNC_FLUSH);
      // After a sync flush a full output buffer may mean that bytes are still held back, so
      // success needs room left over as well as all input taken.
      if (rc == Z_STREAM_END || (rc == Z_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
        job->output.resize(job->output.size() - stream.avail_out);
        rc = Z_OK;
      } else if (rc == Z_OK) {
        rc = Z_BUF_ERROR;
      }
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      job->rc = rc;
      job->done = true;
    }
    m_done.notify_one();
  }
  if (ready) deflateEnd(&stream);
}

void ParallelDeflate::Submit(bool last) {
  std::shared_ptr<Job> job;
  if (m_spare.empty()) {
    job = std::make_shared<Job>();
  } else {
    job = std::move(m_spare.back());
    m_spare.pop_back();
    job->input.clear();
    job->done = false;
    job->rc = Z_OK;
  }
  job->dictionary = m_history.size();
  job->input.insert(job->input.end(), m_history.begin(), m_history.end());
  job->input.insert(job->input.end(), m_block.begin(), m_block.end());
  job->last = last;
  // The next block's dictionary: the last 32 KiB of input so far.
  if (m_block.size() >= kDictionarySize) {
    // Blocks submitted by Write are full, so only the closing block can be too short for this and
    // take the other branch.
    m_history.assign(m_block.end() - kDictionarySize, m_block.end());
  } else {
    m_history.insert(m_history.end(), m_block.begin(), m_block.end());
    if (m_history.size() > kDictionarySize) m_history.erase(m_history.begin(), m_history.end() - kDictionarySize);
  }
  m_block.clear();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_order.push_back(job);
    m_pending.push_back(std::move(job));
  }
  m_work.notify_one();
}

bool ParallelDeflate::WriteOldest() {
  std::shared_ptr<Job> job;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    job = m_order.front();
    m_done.wait(lock, [&] { return job->done; });
    m_order.pop_front();
  }
  if (job->rc != Z_OK) {
    m_error = job->rc;
    m_failed = true;
    return false;
  }
  // Combining needs stream order and the block's own length, without the dictionary put before it.
  m_crc = crc32_combine(m_crc, job->crc, static_cast<z_off_t>(job->input.size() - job->dictionary));
  if (!job->output.empty() && !m_sink(job->output.data(), job->output.size())) {
    m_error = Z_OK;
    m_failed = true;
    return false;
  }
  m_inputOut += job->input.size() - job->dictionary;
  m_spare.push_back(std::move(job));
  return true;
}

bool ParallelDeflate::Write(const BYTE* data, size_t length) {
  if (m_failed || m_finished) return false;
  m_input += length;
  while (length > 0) {
    size_t take = std::min(length, kBlockSize - m_block.size());
    m_block.insert(m_block.end(), data, data + take);
    data += take;
    length -= take;
    if (m_block.size() == kBlockSize) {
      Submit(false);
      while (m_order.size() > m_mostInFlight)
        if (!WriteOldest()) return false;
    }
  }
  return true;
}

bool ParallelDeflate::Finish() {
  if (m_failed) return false;
  if (m_finished) return true;
  // Submitted even when m_block is empty, as after exactly 1 MiB of input (two full blocks): some
  // block must carry the final marker.
  Submit(true);
  while (!m_order.empty())
    if (!WriteOldest()) return false;
  m_finished = true;
  return true;
}
