// The imagers' gzip reader on a whole image file: the input is the file
// (held in an anonymous memory file), read through the header checks,
// inflate and the trailer checks as the copy engine reads an image, up to a
// bound on the inflated size (256 KiB, sixteen buffers of the copy engine,
// from inputs of at most 64 KiB). The same bytes then go through the writer
// and must read back unchanged (for one input length in 256).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imager/gzipwrapper.h"
#include "registry_memory.h"

namespace {

int MemoryFile(const void* data, size_t size) {
  const int fd = memfd_create("gzip-fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Reads the stream whole (or up to `limit` bytes), into `out` when given
// (else only counted: a small image may inflate to much more than it
// needs to be kept); false when the reader refused it.
bool ReadAll(int fd, std::string* out, size_t limit) {
  GzipWrapper gz;
  bool ok = gz.OpenRead(fd);
  std::vector<char> buffer(GzipWrapper::kBufferSize + 1000);
  size_t total = 0;
  while (ok && total < limit) {
    DWORD got = 0;
    ok = gz.Read(fd, buffer.data(), static_cast<DWORD>(buffer.size()), &got);
    if (!ok || got == 0) break;
    if (got > buffer.size()) std::abort();
    if (out) out->append(buffer.data(), got);
    total += got;
  }
  if (ok && total < limit) {
    ok = gz.Close(fd);
    (void)gz.InflatedDigest();
  }
  (void)gz.GzipErrorText();
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FreshRegistry fresh;
  // Bounded so that each run stays quick: a small image inflates to at most
  // a few buffers of the copy engine.
  if (size > 65536) return 0;
  {
    const int fd = MemoryFile(data, size);
    (void)ReadAll(fd, nullptr, 1u << 18);
    close(fd);
  }
  // The writer compresses here on one thread (the run's one core; the
  // imager takes one per core), in blocks of half a megabyte with a deflate
  // state each: its round trip still costs as much as many reads, and runs
  // for one input length in 256, so that the reader gets most of the time.
  if (size % 256 == 0) {
    const int fd = memfd_create("gzip-fuzz-out", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    GzipWrapper gz;
    gz.CompressOnThreads(1);
    DWORD consumed = 0;
    if (!gz.OpenWrite(fd) || !gz.Write(fd, data, static_cast<DWORD>(size), &consumed) || consumed != size ||
        !gz.Close(fd))
      std::abort();
    lseek(fd, 0, SEEK_SET);
    std::string back;
    if (!ReadAll(fd, &back, size + 1)) std::abort();  // what the writer made reads back
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    close(fd);
  }
  return 0;
}
