// imager_bench write IMAGE.gz DRIVE     writes a gzip image onto DRIVE (a file
//                                      or a block device standing in for a
//                                      drive), with the read-back check
// imager_bench export DRIVE OUT.gz      exports DRIVE to a gzip image
// imager_bench md5 FILE                 the engine's MD5 over FILE
// imager_bench gunzip FILE.gz           reads FILE.gz through the engine's
//                                      gzip reader (every check), prints its size
// Prints the elapsed seconds on standard output, the rest on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imager/diskengine.h"
#include "imager/imagerapp.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Md5(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  auto start = std::chrono::steady_clock::now();
  md5digest_t digest;
  std::vector<BYTE> buffer(4 << 20);
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) digest.Update(buffer.data(), static_cast<size_t>(n));
  close(fd);
  printf("%.3f\n", Since(start));
  fprintf(stderr, "%s\n", digest.HexDigest().c_str());
  return n < 0 ? 1 : 0;
}

int Gunzip(const char* path) {
  auto start = std::chrono::steady_clock::now();
  ULONGLONG size = 0;
  std::string error;
  if (!MeasureGzipFile(path, &size, &error)) {
    fprintf(stderr, "unreadable: %s\n", error.c_str());
    return 1;
  }
  printf("%.3f\n", Since(start));
  fprintf(stderr, "%llu bytes\n", static_cast<unsigned long long>(size));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "md5") == 0) return Md5(argv[2]);
  if (argc == 3 && strcmp(argv[1], "gunzip") == 0) return Gunzip(argv[2]);
  if (argc != 4 || (strcmp(argv[1], "write") != 0 && strcmp(argv[1], "export") != 0)) {
    fprintf(stderr, "usage: %s write IMAGE.gz DRIVE | export DRIVE OUT.gz | md5 FILE | gunzip FILE.gz\n", argv[0]);
    return 2;
  }
  const bool write = strcmp(argv[1], "write") == 0;
  MaxCopySize = 0;
  CFileBackedDrives drives;
  drives.AddDrive(1, write ? argv[3] : argv[2], 'E');
  CDiskEngine engine(nullptr, nullptr, nullptr, nullptr, nullptr, &drives);
  std::atomic<bool> cancel{false};
  bool reinsert = false;
  auto start = std::chrono::steady_clock::now();
  bool ok = write ? engine.CreateDisk("E", 129, FALSE, argv[2], TRUE, FALSE, &cancel, &reinsert)
                  : engine.CreateDisk(argv[3], 0xFFFFFFFF, TRUE, "1", FALSE, FALSE, &cancel, &reinsert);
  engine.CloseHandles();
  double seconds = Since(start);
  if (!ok) {
    fprintf(stderr, "failed: %s\n", engine.ErrorText().c_str());
    return 1;
  }
  printf("%.3f\n", seconds);
  fprintf(
      stderr, "write %llu bytes %s, check %llu bytes %s\n",
      static_cast<unsigned long long>(engine.WriteControlSum().bytes), engine.WriteControlSum().digest.Text().c_str(),
      static_cast<unsigned long long>(engine.CheckControlSum().bytes), engine.CheckControlSum().digest.Text().c_str());
  return 0;
}
