// CSockAsync: a socket with a receive thread of its own. The thread waits
// for data (or, on a listening socket, for a connection) and reports each
// event to its owner through a callback, through the virtual operations, or
// as messages handed to a message sink (the window's queue of the owner).
//
// The thread ends when the socket is closed, when the peer closes, after 11
// failed receives in a row (SOCK_RESULT_ASYNC_READ_ERRORS), or when StopAsync
// sets its stop flag; StopAsync then joins it. A thread is never killed:
// StopAsync called from inside an event only sets the flag, and the owner's
// next StopAsync, Close or the destructor joins the thread. Events are
// delivered on the receive thread; the owner must not change the socket while
// the thread runs. A derived class that overrides the event operations calls
// StopAsync in its own destructor, before its members go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "net/sock.h"

enum : int {
  SOCK_ASYNC_RECEIVED = 1,
  SOCK_ASYNC_CLOSED = 3,
  SOCK_ASYNC_ACCEPTED = 4,
};

class CSockAsync;

// Event, user data, received bytes (event 1; the buffer with count 0 for
// event 3), their count (event 4: the low 32 bits of the user data), and the
// accepted socket (event 4), which the receiver then owns.
using SockAsyncCallback = std::function<void(int event, std::uint64_t userData, const char* data, int count,
                                             std::unique_ptr<CSockAsync> accepted)>;
// A message sent to the owner's window: message number, wParam (the count of
// received bytes, else 0), the received bytes and the accepted socket. It
// returns once the message was handled (the buffer is then reused).
using SockAsyncMessageSink =
    std::function<void(UINT message, std::uintptr_t wParam, const char* data, std::unique_ptr<CSockAsync> accepted)>;

class CSockAsync : public CSock {
 public:
  explicit CSockAsync(const char* name);
  CSockAsync(SOCKET handle, const char* name);
  virtual ~CSockAsync();

  // Replaces the receive buffer (500 bytes at first); not while running.
  void SetBufferSize(int size);
  // TRUE when the thread started; WSAENOTSOCK without a handle,
  // SOCK_RESULT_ASYNC_STARTED while a thread runs, SOCK_RESULT_ASYNC_CREATE
  // when the thread cannot be made. An absent callback means the virtual
  // operations serve.
  BOOL StartAsyncCallback(SockAsyncCallback callback, std::uint64_t userData);
  BOOL StartAsyncMessage(SockAsyncMessageSink sink, UINT receiveMessage, UINT closeMessage, UINT acceptMessage);
  // Sets the stop flag and joins the thread (from the thread itself: only the
  // flag). Always TRUE.
  BOOL StopAsync();
  // Stops the thread, then closes the socket.
  BOOL Close();
  BOOL IsRunning() const { return m_thread.joinable() && !m_finished.load(); }
  int GetErrorCount() const { return m_errorCount.load(); }

 protected:
  virtual void OnAccept(std::uint64_t userData, std::unique_ptr<CSockAsync> accepted);
  virtual void OnClose(std::uint64_t userData);
  virtual void OnReceive(std::uint64_t userData, const char* data, int count);
  // One receive; a derived class may stand in for the system's (tests).
  virtual BOOL ReceiveOnce(char* buffer, int size, int* count) { return Recv(buffer, size, count); }

 private:
  enum class Mode { kCallback, kMessage };
  BOOL Start(Mode mode, const char* operation);
  void Run(Mode mode);
  void Deliver(Mode mode, int event, const char* data, int count, std::unique_ptr<CSockAsync> accepted);

  std::thread m_thread;
  std::thread::id m_threadId;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
  std::vector<char> m_buffer;
  std::atomic<int> m_errorCount{0};
  SockAsyncCallback m_callback;
  std::uint64_t m_userData = 0;
  SockAsyncMessageSink m_sink;
  UINT m_receiveMessage = 0;
  UINT m_closeMessage = 0;
  UINT m_acceptMessage = 0;
};
