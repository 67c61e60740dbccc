/*
 * Checks the emulated last error, which each thread keeps for itself, and the translation of errno
 * values into Win32 and Winsock codes.
 */
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace HARBIX_TEST_FILE {

// The new thread reads its slot before setting it, so it must see 0, and 12345 would show that the
// read never happened.
TEST(WinError, LastErrorIsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 12345;
  std::thread t([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  t.join();
  EXPECT_EQ(seenByOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(WinError, ErrnoMapping) {
  struct {
    int err;
    bool pathMissing;
    DWORD code;
  } cases[] = {
      {ENOENT, false, 2}, {ENOENT, true, 3},    {ENOTDIR, false, 3},  {EACCES, false, 5},
      {EPERM, false, 5},  {EEXIST, false, 183}, {ETXTBSY, false, 32}, {ENOSPC, false, 112},
  };
  // The flag decides between codes for ENOENT: 2 without it, 3 with it.
  for (const auto& c : cases) EXPECT_EQ(Win32ErrorFromErrno(c.err, c.pathMissing), c.code) << c.err;
  EXPECT_EQ(WsaErrorFromErrno(ECONNREFUSED), 10061u);
  EXPECT_EQ(WsaErrorFromErrno(ETIMEDOUT), 10060u);
  EXPECT_EQ(WsaErrorFromErrno(EHOSTUNREACH), 10065u);
}

}  // namespace HARBIX_TEST_FILE
