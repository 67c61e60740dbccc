#include "platform/writeall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

// Installs a handler for `signo` for the test's lifetime; without SA_RESTART,
// so that a blocked write returns early.
class ScopedSignal {
 public:
  ScopedSignal(int signo, void (*handler)(int)) : signo_(signo) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signo_, &action, &old_);
  }
  ~ScopedSignal() { sigaction(signo_, &old_, nullptr); }

 private:
  int signo_;
  struct sigaction old_ {};
};

// Whether the thread is asleep inside a write() call.
bool BlockedInWrite(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number;
  in >> number;
  return number == std::to_string(SYS_write);
}

void WaitFor(const std::function<bool()>& condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<char> Pattern(size_t size) {
  std::vector<char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 4096);
  return bytes;
}

}  // namespace

// A pipe holds far less than the buffer: the first signal cuts a write short
// after part of the bytes, the second interrupts a write that stored nothing
// (EINTR). Every byte still arrives, once and in order.
TEST(WriteAll, GoesOnAfterShortWritesAndInterruptions) {
  ScopedSignal handler(SIGUSR1, CountSignal);
  g_signals = 0;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::vector<char> data = Pattern(1 << 20);

  std::atomic<pid_t> writerTid{0};
  bool ok = false;
  size_t written = 0;
  int writeErrno = 0;
  std::thread writer([&] {
    writerTid = static_cast<pid_t>(syscall(SYS_gettid));
    ok = WriteAll(fds[1], data.data(), data.size(), &written);
    writeErrno = errno;
  });
  WaitFor([&] { return writerTid != 0 && BlockedInWrite(writerTid); });
  pthread_kill(writer.native_handle(), SIGUSR1);  // part of the buffer is in the pipe
  WaitFor([] { return g_signals == 1; });
  WaitFor([&] { return BlockedInWrite(writerTid); });  // the next write, pipe still full
  pthread_kill(writer.native_handle(), SIGUSR1);
  WaitFor([] { return g_signals == 2; });

  std::vector<char> received;
  char chunk[65536];
  while (received.size() < data.size()) {
    ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    received.insert(received.end(), chunk, chunk + n);
  }
  writer.join();
  EXPECT_TRUE(ok) << writeErrno;
  EXPECT_EQ(written, data.size());
  EXPECT_TRUE(received == data);
  close(fds[0]);
  close(fds[1]);
}

TEST(WriteAll, EmptyBufferWritesNothing) {
  size_t written = 7;
  EXPECT_TRUE(WriteAll(-1, "", 0, &written));
  EXPECT_EQ(written, 0u);
}

TEST(WriteAll, FailuresKeepErrno) {
  struct Case {
    const char* what;
    std::function<int()> open;  // the descriptor written to
    int expected;
  };
  int pipeFds[2] = {-1, -1};
  const Case cases[] = {
      {"full medium", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
      {"read-only descriptor", [] { return open("/dev/null", O_RDONLY | O_CLOEXEC); }, EBADF},
      {"closed descriptor", [] { return -1; }, EBADF},
      {"pipe without reader",
       [&] {
         if (pipe(pipeFds) != 0) return -1;
         close(pipeFds[0]);
         return pipeFds[1];
       },
       EPIPE},
  };
  ScopedSignal noSigpipe(SIGPIPE, SIG_IGN);
  for (const Case& c : cases) {
    int fd = c.open();
    size_t written = 99;
    errno = 0;
    EXPECT_FALSE(WriteAll(fd, "abc", 3, &written)) << c.what;
    EXPECT_EQ(errno, c.expected) << c.what;
    EXPECT_EQ(written, 0u) << c.what;
    if (fd >= 0) close(fd);
  }
}

class WriteAllFile : public ScratchFolderTest {
 protected:
  WriteAllFile() : ScratchFolderTest("writeall") {}
};

// A file size limit lets the first write store part of the buffer; the next
// one fails, and the count says how much reached the file.
TEST_F(WriteAllFile, CountsBytesWrittenBeforeAFailure) {
  int fd = open(At("limited").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::vector<char> data = Pattern(4096);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit limited = old;
  limited.rlim_cur = 1000;
  bool ok;
  size_t written = 0;
  int err;
  {
    ScopedSignal noSigxfsz(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ok = WriteAll(fd, data.data(), data.size(), &written);
    err = errno;
    setrlimit(RLIMIT_FSIZE, &old);
  }
  close(fd);
  EXPECT_FALSE(ok);
  EXPECT_EQ(err, EFBIG);
  EXPECT_EQ(written, 1000u);
  EXPECT_EQ(Read(At("limited")), std::string(data.data(), 1000));
}

}  // namespace HARBIX_TEST_FILE
