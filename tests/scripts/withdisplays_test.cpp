// The window runs' X servers (scripts/with-displays) with real Xvfb: the
// pool names a display that answers, a client that is still connecting when
// the display's last client leaves keeps its connection, and the servers end
// with the command.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "programs.h"
#include "scratchfolder.h"

namespace HARBIX_TEST_FILE {

namespace {

using namespace std::chrono_literals;

// A connection to the display's local socket, not yet set up: -1 when
// nothing listens there.
int ConnectDisplay(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the connection setup (little-endian, protocol 11.0, no
// authorization) and reads the answer's status: 1 when the server took the
// client, 0 when it refused it, -1 when it closed the connection or did not
// answer.
int SetUpConnection(int fd) {
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) return -1;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 30000) != 1) return -1;
  unsigned char answer[8];
  if (recv(fd, answer, sizeof answer, MSG_WAITALL) != static_cast<ssize_t>(sizeof answer)) return -1;
  return answer[0] == 1 ? 1 : 0;
}

class WithDisplays : public ScratchFolderTest {
 protected:
  WithDisplays() : ScratchFolderTest("withdisplays") {}

  void SetUp() override {
    ScratchFolderTest::SetUp();
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    // The command copies the pool and holds the servers until told to end.
    const std::string command = "cp \"$HARBIX_DISPLAY_POOL\" '" + At("pool.tmp") + "' && mv '" + At("pool.tmp") +
                                "' '" + At("pool") + "' && while [ ! -e '" + At("end") + "' ]; do sleep 0.05; done";
    runner_ = test_support::SpawnProgram(
        {std::string(HARBIX_SOURCE_DIR) + "/scripts/with-displays", "1", "/bin/sh", "-c", command});
    ASSERT_GT(runner_, 0);
    const auto until = std::chrono::steady_clock::now() + 2min;
    while (access(At("pool").c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until &&
           !test_support::ProgramEnded(runner_))
      std::this_thread::sleep_for(20ms);
    std::string pool = Read(At("pool"));
    while (!pool.empty() && pool.back() == '\n') pool.pop_back();
    ASSERT_FALSE(pool.empty()) << "with-displays named no display";
    ASSERT_EQ(pool.find_first_not_of("0123456789"), std::string::npos) << pool;
    display_ = pool;
  }
  void TearDown() override {
    if (runner_ > 0) {
      EXPECT_EQ(EndRun(), 0);
    }
    ScratchFolderTest::TearDown();
  }

  // Tells the command to end: with-displays' exit status.
  int EndRun() {
    Write("end", "");
    int status = 0;
    waitpid(runner_, &status, 0);
    runner_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t runner_ = -1;
  std::string display_;
};

TEST_F(WithDisplays, ThePoolNamesADisplayThatAnswersUntilTheCommandEnds) {
  const int fd = ConnectDisplay(display_);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SetUpConnection(fd), 1);
  // The server's process, at the other end of the connection.
  ucred server{};
  socklen_t size = sizeof server;
  ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &server, &size), 0);
  close(fd);
  ASSERT_GT(server.pid, 0);
  ASSERT_EQ(kill(server.pid, 0), 0);

  EXPECT_EQ(EndRun(), 0);
  // The server ended with the command, and with-displays waited for it.
  // (Its display number is free again and another run may take it at once.)
  errno = 0;
  EXPECT_NE(kill(server.pid, 0), 0);
  EXPECT_EQ(errno, ESRCH);
}

// A program's connection that the server has taken but whose setup it has
// not read yet, when the display's only other client (a test's window poll)
// leaves: a server that resets when its last client leaves drops the newcomer
// with the rest, and the program fails to open its display.
TEST_F(WithDisplays, AClientStillConnectingWhenTheLastOneLeavesKeepsItsConnection) {
  const int last = ConnectDisplay(display_);
  ASSERT_GE(last, 0);
  ASSERT_EQ(SetUpConnection(last), 1);
  const int newcomer = ConnectDisplay(display_);
  ASSERT_GE(newcomer, 0);
  std::this_thread::sleep_for(300ms);  // the server takes the connection
  close(last);
  std::this_thread::sleep_for(300ms);  // and sees the other client leave
  EXPECT_EQ(SetUpConnection(newcomer), 1) << "the display dropped a client that was still connecting";
  close(newcomer);
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
