// imager_bench write IMAGE.gz DRIVE-FILE   writes a gzip image onto a file
//                                          standing in for a drive, with the
//                                          read-back check
// imager_bench export DRIVE-FILE OUT.gz    exports the file-backed drive
// Prints the elapsed seconds and the control sums.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "imager/diskengine.h"
#include "imager/imagerapp.h"

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "write") != 0 && strcmp(argv[1], "export") != 0)) {
    fprintf(stderr, "usage: %s write IMAGE.gz DRIVE-FILE | export DRIVE-FILE OUT.gz\n", argv[0]);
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
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    fprintf(stderr, "failed: %s\n", engine.ErrorText().c_str());
    return 1;
  }
  printf("%.3f\n", seconds);
  fprintf(stderr, "write %llu bytes %s, check %llu bytes %s\n",
          static_cast<unsigned long long>(engine.WriteControlSum().bytes), engine.WriteControlSum().digest.Text().c_str(),
          static_cast<unsigned long long>(engine.CheckControlSum().bytes), engine.CheckControlSum().digest.Text().c_str());
  return 0;
}
