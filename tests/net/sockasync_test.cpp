// The asynchronous socket's receive thread on real connections of
// 127.0.0.1: the events it reports, its ending by itself, and its stop flag
// and join.
#include "net/sockasync.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "net/sockresult.h"
#include "netpeers.h"
#include "platform/winerror.h"

namespace HARBIX_TEST_FILE {

namespace {

// Data is filled for received events only, and acceptedName is "-" when no socket came with the
// event, so that an accepted socket with an empty name can be told from none.
struct Event {
  int event;
  std::string data;
  std::string acceptedName;
};

// Collects events; Wait blocks (off the CPU) until `count` arrived or 20 s.
class Recorder {
 public:
  // The returned function keeps a pointer to this recorder and runs on the socket's thread, so the
  // recorder has to live until the last event is in, and the lock is needed against Wait and
  // Received.
  SockAsyncCallback Callback() {
    return [this](int event, std::uint64_t, const char* data, int count, std::unique_ptr<CSockAsync> accepted) {
      std::lock_guard<std::mutex> lock(m_mutex);
      Event e{event, event == SOCK_ASYNC_RECEIVED ? std::string(data, static_cast<size_t>(count)) : std::string(),
              accepted ? accepted->GetName() : std::string("-")};
      m_events.push_back(e);
      // The name was read above, before the move leaves accepted empty. Keeping the socket here
      // stops it from being destroyed at the end of the callback.
      if (accepted) m_accepted.push_back(std::move(accepted));
      m_changed.notify_all();
    };
  }
  std::vector<Event> Wait(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before waiting, so events that came earlier are counted. A wait
    // that runs out returns the events so far, which is why the tests check the size next.
    m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() >= count; });
    return m_events;
  }
  std::string Received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string all;
    for (const Event& e : m_events) all += e.data;
    return all;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  std::vector<std::unique_ptr<CSockAsync>> m_accepted;
};

// A connected pair whose server end is adopted by the asynchronous socket.
struct AsyncPair {
  // -1 marks the client end as already closed. A test that closes it itself sets this, so the
  // destructor doesn't close a number the system may have given out again.
  int client = -1;
  SOCKET serverHandle = INVALID_SOCKET;
  AsyncPair() {
    std::uint16_t port = 0;
    int listener = test_support::ListenLoopback(&port);
    client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = test_support::LoopbackAddress(port);
    // Connects before anyone accepts: the listener's queue completes the handshake, so a single
    // thread can make both ends.
    connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
    serverHandle = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~AsyncPair() {
    if (client >= 0) close(client);
  }
};

TEST(SockAsync, StartNeedsAHandleAndStartsOnce) {
  CSockAsync none("None");
  EXPECT_FALSE(none.StartAsyncCallback(nullptr, 0));
  EXPECT_EQ(none.GetResultCode(), static_cast<DWORD>(WSAENOTSOCK));
  EXPECT_FALSE(none.IsRunning());

  AsyncPair pair;
  CSockAsync sock(pair.serverHandle, "Async");
  Recorder recorder;
  ASSERT_TRUE(sock.StartAsyncCallback(recorder.Callback(), 7));
  EXPECT_FALSE(sock.StartAsyncCallback(recorder.Callback(), 7));
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_ASYNC_STARTED));
  // A silent connection: the stop flag ends the thread, which is joined.
  EXPECT_TRUE(sock.StopAsync());
  EXPECT_FALSE(sock.IsRunning());
  // Stopping ends the thread only and leaves the connection open, unlike the thread's ending by
  // itself, which closes the socket.
  EXPECT_TRUE(sock.IsOpen());
}

TEST(SockAsync, DataThenCloseAreReportedAndTheSocketClosed) {
  AsyncPair pair;
  CSockAsync sock(pair.serverHandle, "Async");
  Recorder recorder;
  ASSERT_TRUE(sock.StartAsyncCallback(recorder.Callback(), 1));
  test_support::SendAll(pair.client, "abc");
  // Waiting here before the client closes makes sure the data has been reported first, so the
  // close is the event that follows it.
  ASSERT_EQ(recorder.Wait(1).size(), 1u);
  close(pair.client);
  pair.client = -1;
  std::vector<Event> events = recorder.Wait(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, SOCK_ASYNC_RECEIVED);
  EXPECT_EQ(events[0].data, "abc");
  EXPECT_EQ(events[1].event, SOCK_ASYNC_CLOSED);
  // Joins the thread, so that IsOpen is asked after the thread is done with the socket.
  sock.StopAsync();
  EXPECT_FALSE(sock.IsOpen());
}

TEST(SockAsync, ASmallBufferSplitsTheData) {
  AsyncPair pair;
  CSockAsync sock(pair.serverHandle, "Async");
  sock.SetBufferSize(4);
  Recorder recorder;
  ASSERT_TRUE(sock.StartAsyncCallback(recorder.Callback(), 1));
  test_support::SendAll(pair.client, "0123456789");
  close(pair.client);
  pair.client = -1;
  // Ten bytes through a buffer of 4 take at least three receives, as 4, 4 and 2, and the close
  // makes four events. TCP may deliver smaller pieces, so the sizes are only bounded from above.
  std::vector<Event> events = recorder.Wait(4);
  ASSERT_GE(events.size(), 4u);
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].event, SOCK_ASYNC_RECEIVED);
    EXPECT_LE(events[i].data.size(), 4u);
  }
  EXPECT_EQ(events.back().event, SOCK_ASYNC_CLOSED);
  EXPECT_EQ(recorder.Received(), "0123456789");
}

// Fails its receives as told, then receives for real.
class FailingSock : public CSockAsync {
 public:
  FailingSock(SOCKET handle, int failures) : CSockAsync(handle, "Failing"), m_failures(failures) {}
  // The thread calls the ReceiveOnce of this class and uses m_failures, so it has to be stopped
  // here; by the time the base destructor runs, both are gone.
  ~FailingSock() override { StopAsync(); }

 protected:
  BOOL ReceiveOnce(char* buffer, int size, int* count) override {
    // fetch_sub gives the value before the subtraction: starting from 10, the calls see 10 down to
    // 1 and fail, and the eleventh sees 0 and receives.
    if (m_failures.fetch_sub(1) > 0) {
      if (count) *count = 0;
      return FALSE;
    }
    return CSockAsync::ReceiveOnce(buffer, size, count);
  }

 private:
  std::atomic<int> m_failures;
};

TEST(SockAsync, ElevenFailedReceivesEndTheThread) {
  AsyncPair pair;
  test_support::SendAll(pair.client, "x");  // readable from the start
  // Eleven failures are one more than the thread puts up with, as the next test shows with ten.
  // The unread byte keeps the socket readable, so they follow each other without a wait for data.
  FailingSock sock(pair.serverHandle, 11);
  Recorder recorder;
  ASSERT_TRUE(sock.StartAsyncCallback(recorder.Callback(), 1));
  std::vector<Event> events = recorder.Wait(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, SOCK_ASYNC_CLOSED);
  sock.StopAsync();
  EXPECT_EQ(sock.GetResultCode(), static_cast<DWORD>(SOCK_RESULT_ASYNC_READ_ERRORS));
  EXPECT_FALSE(sock.IsOpen());
}

TEST(SockAsync, TenFailuresThenASuccessGoOn) {
  AsyncPair pair;
  test_support::SendAll(pair.client, "x");
  FailingSock sock(pair.serverHandle, 10);
  Recorder recorder;
  ASSERT_TRUE(sock.StartAsyncCallback(recorder.Callback(), 1));
  std::vector<Event> events = recorder.Wait(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, SOCK_ASYNC_RECEIVED);
  EXPECT_EQ(events[0].data, "x");
  // One success puts the error count back to 0, so only failures in a row end the thread.
  EXPECT_EQ(sock.GetErrorCount(), 0);
  EXPECT_TRUE(sock.IsOpen());
}

TEST(SockAsync, AnAcceptedConnectionIsHandedOverWithoutName) {
  CSockAsync listener("Listener");
  CInetAddressList loopback(htonl(INADDR_LOOPBACK), nullptr);
  ASSERT_TRUE(listener.CreateListener(loopback, 0));
  CInetAddressList self;
  CInetPort port;
  ASSERT_TRUE(listener.GetSockName(self, port));
  Recorder recorder;
  ASSERT_TRUE(listener.StartAsyncCallback(recorder.Callback(), 0x1234567800000042ull));
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = test_support::LoopbackAddress(port.GetPort());
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::vector<Event> events = recorder.Wait(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, SOCK_ASYNC_ACCEPTED);
  // Empty, not "-": a socket was handed over and it has no name.
  EXPECT_EQ(events[0].acceptedName, "");
  // Close alone ends the listening thread; no StopAsync is needed first.
  listener.Close();
  EXPECT_FALSE(listener.IsRunning());
  close(client);
}

// The virtual operations serve when no callback is given; messages go to the
// sink.
class CountingSock : public CSockAsync {
 public:
  explicit CountingSock(SOCKET handle) : CSockAsync(handle, "Counting") {}
  ~CountingSock() override { StopAsync(); }
  std::atomic<int> received{0};
  std::atomic<int> closed{0};

 protected:
  // Adds up bytes, not calls, so the total of 5 holds however "hello" is split.
  void OnReceive(std::uint64_t, const char*, int count) override { received += count; }
  void OnClose(std::uint64_t) override { ++closed; }
};

TEST(SockAsync, VirtualOperationsAndMessages) {
  {
    AsyncPair pair;
    CountingSock sock(pair.serverHandle);
    ASSERT_TRUE(sock.StartAsyncCallback(nullptr, 0));
    test_support::SendAll(pair.client, "hello");
    close(pair.client);
    pair.client = -1;
    // 2000 rounds of 10 ms bound the wait to about 20 s. The byte count is complete once closed is
    // set, because data is reported before the close.
    for (int i = 0; i < 2000 && sock.closed.load() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sock.received.load(), 5);
    EXPECT_EQ(sock.closed.load(), 1);
  }
  {
    AsyncPair pair;
    CSockAsync sock(pair.serverHandle, "Messages");
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<UINT, std::string>> messages;
    ASSERT_TRUE(sock.StartAsyncMessage(
        [&](UINT message, std::uintptr_t wParam, const char* data, std::unique_ptr<CSockAsync>) {
          std::lock_guard<std::mutex> lock(mutex);
          // For a data message wParam carries the number of bytes, which the text needs since it
          // is built from a pointer and a length.
          messages.emplace_back(message, data ? std::string(data, wParam) : std::string());
          changed.notify_all();
        },
        100, 101, 102));
    test_support::SendAll(pair.client, "hi");
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return !messages.empty(); });
    }
    close(pair.client);
    pair.client = -1;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return messages.size() >= 2; });
    ASSERT_EQ(messages.size(), 2u);
    // Of the three numbers given at the start, 100 stands for data and 101 for the close; nothing
    // in this test brings up 102.
    EXPECT_EQ(messages[0].first, 100u);
    EXPECT_EQ(messages[0].second, "hi");
    EXPECT_EQ(messages[1].first, 101u);
  }
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
