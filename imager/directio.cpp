/*
 * Moves blocks between memory and a descriptor at given offsets, through a direct descriptor where
 * alignment allows and an ordinary one for the rest. BlockWriter runs the writes on one thread:
 * Write queues a buffer, the thread writes the blocks in order, and TakeDone hands the buffers
 * back for reuse. Both sides share the two queues, the busy count and the first error under one
 * mutex, and a single condition variable signals every change.
 */
#include "imager/directio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/winerror.h"

int OpenDirect(int fd, bool write) {
  // Opening through /proc makes a separate open file description, so O_DIRECT does not affect fd
  // itself. The caller has to close the new descriptor.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), (write ? O_WRONLY : O_RDONLY) | O_DIRECT | O_CLOEXEC);
}

namespace {

// One transfer to its end: false with errno set; `done` what was moved
// (short only for a read at the end of a file).
bool Transfer(bool write, int fd, BYTE* buffer, size_t length, ULONGLONG offset, size_t* done) {
  *done = 0;
  while (*done < length) {
    ssize_t n = write ? pwrite(fd, buffer + *done, length - *done, static_cast<off_t>(offset + *done))
                      : pread(fd, buffer + *done, length - *done, static_cast<off_t>(offset + *done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      if (!write) break;
      // A write that moves nothing sets no errno and would loop here forever, so it is turned into
      // an I/O error.
      errno = EIO;
      return false;
    }
    *done += static_cast<size_t>(n);
  }
  return true;
}

bool Move(bool write, int directFd, int fd, BYTE* buffer, size_t length, ULONGLONG offset, size_t* moved) {
  *moved = 0;
  // Whole sectors of 512 bytes, which most devices take directly; a device
  // that wants more refuses (EINVAL) and the ordinary descriptor goes on.
  size_t aligned = length / 512 * 512;
  // For 1300 bytes at offset 0, 1024 go direct and the remaining 276 through fd. An offset off a
  // 512 boundary or a buffer off a page boundary sends everything through fd.
  if (directFd >= 0 && aligned > 0 && offset % 512 == 0 &&
      reinterpret_cast<uintptr_t>(buffer) % kDirectAlignment == 0) {
    size_t done = 0;
    if (Transfer(write, directFd, buffer, aligned, offset, &done)) {
      *moved = done;
      if (done < aligned) return true;  // the end of a file
    } else if (errno != EINVAL) {
      SetLastErrorFromErrno();
      return false;
    } else {
      // Refused after all (alignment the device wants larger): the ordinary
      // descriptor takes what is left.
      *moved = done;
    }
  }
  size_t done = 0;
  if (!Transfer(write, fd, buffer + *moved, length - *moved, offset + *moved, &done)) {
    SetLastErrorFromErrno();
    return false;
  }
  *moved += done;
  return true;
}

}  // namespace

bool ReadPast(int directFd, int fd, BYTE* buffer, size_t length, ULONGLONG offset, size_t* got) {
  return Move(false, directFd, fd, buffer, length, offset, got);
}

bool WritePast(int directFd, int fd, const BYTE* buffer, size_t length, ULONGLONG offset) {
  size_t moved = 0;
  return Move(true, directFd, fd, const_cast<BYTE*>(buffer), length, offset, &moved);
}

// A depth of 0 would leave Write waiting for room that never comes, so it counts as 1.
BlockWriter::BlockWriter(int directFd, int fd, size_t depth)
    : m_directFd(directFd), m_fd(fd), m_depth(depth == 0 ? 1 : depth), m_thread([this] { Run(); }) {}

BlockWriter::~BlockWriter() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

bool BlockWriter::Write(AlignedBuffer&& data, size_t length, ULONGLONG offset) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Only waiting blocks count against the depth: with a depth of 2, a third block may be in the
    // middle of its write. On failure the caller's buffer has not been moved from.
    m_changed.wait(lock, [&] { return m_error != 0 || m_queued.size() < m_depth; });
    if (m_error != 0) return false;
    m_queued.push_back(Job{std::move(data), length, offset});
    ++m_busy;
  }
  m_changed.notify_all();
  return true;
}

void BlockWriter::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_changed.wait(lock, [&] { return m_stop || !m_queued.empty(); });
      // The queue is emptied before a stop is obeyed, so the destructor waits for the blocks
      // already queued.
      if (m_queued.empty()) return;  // stopped with nothing left to write
      job = std::move(m_queued.front());
      m_queued.pop_front();
    }
    m_changed.notify_all();
    bool ok = m_error == 0 && WritePast(m_directFd, m_fd, job.data.data(), job.length, job.offset);
    DWORD error = ok ? 0 : GetLastError();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      --m_busy;
      if (ok) {
        m_done.push_back(std::move(job.data));
      } else if (m_error == 0) {
        m_error = error ? error : ERROR_WRITE_FAULT;
        // The dropped jobs leave the count too: a failure with two blocks waiting takes it from 3
        // to 2, then to 0.
        m_busy -= m_queued.size();
        m_queued.clear();
      }
    }
    m_changed.notify_all();
  }
}

bool BlockWriter::TakeDone(AlignedBuffer* buffer, bool wait) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Buffers finished before a failure can still be taken; the error only ends the waiting.
  if (wait) m_changed.wait(lock, [&] { return !m_done.empty() || m_busy == 0 || m_error != 0; });
  if (m_done.empty()) return false;
  *buffer = std::move(m_done.front());
  m_done.pop_front();
  return true;
}

DWORD BlockWriter::Error() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

void BlockWriter::Finish() {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Nothing is synced to the device here, and finished buffers stay in m_done until taken.
  m_changed.wait(lock, [&] { return m_busy == 0 || m_error != 0; });
}
