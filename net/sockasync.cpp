/*
 * Moves a socket's accepts and receives onto a thread of their own and hands each result to the
 * owner as an event. The two start calls store where events go, then Start launches Run, which
 * polls the socket and passes what it gets to Deliver. m_stop carries the request to end into the
 * thread, and m_finished tells the others that the loop is over while the std::thread still waits
 * to be joined.
 */
#include "net/sockasync.h"

#include "logging/logfactory.h"
#include "net/sockresult.h"
#include "platform/winerror.h"

namespace {

CLogger* AsyncLog() {
  static CLogger* const s_log = g_LogFactory.GetLogger("net.trevalo.common.socket.Sock");
  return s_log;
}

bool AsyncTraces() { return AsyncLog()->IsEnabledFor(LOG_LEVEL_TRACE); }

constexpr int kInitialBufferSize = 500;
constexpr int kMaxErrorsInARow = 10;
// Each wait for data is short so that the stop flag is seen soon.
constexpr long kPollMicroseconds = 10000;

}  // namespace

CSockAsync::CSockAsync(const char* name) : CSock(name), m_buffer(kInitialBufferSize) {
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::CSockAsync()", GetName().c_str());
}

CSockAsync::CSockAsync(SOCKET handle, const char* name) : CSock(handle, name), m_buffer(kInitialBufferSize) {
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::CSockAsync(SOCKET)", GetName().c_str());
}

// Close joins the thread here, since destroying a std::thread that is still joinable would end the
// program.
CSockAsync::~CSockAsync() {
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::~CSockAsync()", GetName().c_str());
  Close();
}

// Ignored while the thread runs, because Run receives into m_buffer and a reallocation would pull
// the memory from under it. A size below 1 becomes 1: a receive with no room could return 0 bytes,
// which Run takes for the peer's close.
void CSockAsync::SetBufferSize(int size) {
  if (IsRunning()) return;
  m_buffer.assign(static_cast<size_t>(size > 0 ? size : 1), '\0');
}

BOOL CSockAsync::StartAsyncCallback(SockAsyncCallback callback, std::uint64_t userData) {
  // When Start is bound to refuse, the members stay untouched, since a running thread may be
  // reading them.
  if (!IsOpen() || IsRunning()) return Start(Mode::kCallback, "StartAsyncCallback");
  m_callback = std::move(callback);
  m_userData = userData;
  return Start(Mode::kCallback, "StartAsyncCallback");
}

BOOL CSockAsync::StartAsyncMessage(SockAsyncMessageSink sink, UINT receiveMessage, UINT closeMessage,
                                   UINT acceptMessage) {
  if (!IsOpen() || IsRunning()) return Start(Mode::kMessage, "StartAsyncMessage");
  m_sink = std::move(sink);
  m_receiveMessage = receiveMessage;
  m_closeMessage = closeMessage;
  m_acceptMessage = acceptMessage;
  return Start(Mode::kMessage, "StartAsyncMessage");
}

BOOL CSockAsync::Start(Mode mode, const char* operation) {
  DWORD code = 0;
  if (!IsOpen())
    code = WSAENOTSOCK;
  else if (IsRunning())
    code = SOCK_RESULT_ASYNC_STARTED;
  if (code == 0) {
    // Assigning to a std::thread that is still joinable ends the program, so the old one is joined
    // before it is replaced.
    if (m_thread.joinable()) m_thread.join();  // a thread that ended by itself
    m_stop = false;
    m_finished = false;
    m_errorCount = 0;
    try {
      m_thread = std::thread([this, mode] { Run(mode); });
      m_threadId = m_thread.get_id();
    } catch (const std::system_error&) {
      code = SOCK_RESULT_ASYNC_CREATE;
    }
  }
  if (code != 0) {
    m_result = static_cast<int>(code);
    AsyncLog()->ErrorFormat("%s Async::%s error %s", GetName().c_str(), operation, GetLastErrorText().c_str());
    return FALSE;
  }
  return TRUE;
}

// In message mode an event without a sink is dropped, and an accepted socket goes with it, as the
// unique_ptr destroys it.
void CSockAsync::Deliver(Mode mode, int event, const char* data, int count, std::unique_ptr<CSockAsync> accepted) {
  if (mode == Mode::kMessage) {
    if (!m_sink) return;
    UINT message = event == SOCK_ASYNC_RECEIVED ? m_receiveMessage
                   : event == SOCK_ASYNC_CLOSED ? m_closeMessage
                                                : m_acceptMessage;
    // Only a receive carries a count and bytes; the count that Run passes with an accept is not
    // forwarded.
    m_sink(message, event == SOCK_ASYNC_RECEIVED ? static_cast<std::uintptr_t>(count) : 0,
           event == SOCK_ASYNC_RECEIVED ? data : nullptr, std::move(accepted));
    return;
  }
  if (m_callback) {
    m_callback(event, m_userData, data, count, std::move(accepted));
    return;
  }
  if (event == SOCK_ASYNC_RECEIVED)
    OnReceive(m_userData, data, count);
  else if (event == SOCK_ASYNC_CLOSED)
    OnClose(m_userData);
  else
    OnAccept(m_userData, std::move(accepted));
}

void CSockAsync::Run(Mode mode) {
  const char* proc = mode == Mode::kCallback ? "AsyncCallbackThreadProc" : "AsyncMessageThreadProc";
  if (AsyncTraces())
    AsyncLog()->TraceFormat("%s Async::%s started pParam=%p", GetName().c_str(), proc, static_cast<void*>(this));
  while (!m_stop.load() && IsOpen()) {
    // A wait that ends with nothing readable goes back to the loop's test, so a stop or a closed
    // socket is noticed after about 10 ms.
    if (!WaitReadable(0, kPollMicroseconds)) continue;
    if (m_stop.load()) break;
    if (IsListening()) {
      auto accepted = std::make_unique<CSockAsync>("Accept");
      if (!Accept(*accepted, "")) {
        // Nothing to hand over: a connection that vanished before accept.
        AsyncLog()->ErrorFormat("%s Async::%s error %s", GetName().c_str(), proc, GetLastErrorText().c_str());
        // Failed accepts do not raise m_errorCount, so they do not end the thread.
        continue;
      }
      Deliver(mode, SOCK_ASYNC_ACCEPTED, nullptr, static_cast<int>(m_userData & 0xFFFFFFFFu), std::move(accepted));
      continue;
    }
    int count = 0;
    if (ReceiveOnce(m_buffer.data(), static_cast<int>(m_buffer.size()), &count)) {
      // One good receive clears the count, so only failures in a row add up.
      m_errorCount = 0;
      if (count > 0) {
        Deliver(mode, SOCK_ASYNC_RECEIVED, m_buffer.data(), count, nullptr);
        continue;
      }
      // The peer closed: with messages the socket is closed first.
      if (mode == Mode::kMessage) CSock::Close();
      Deliver(mode, SOCK_ASYNC_CLOSED, m_buffer.data(), 0, nullptr);
      CSock::Close();
      break;
    }
    AsyncLog()->ErrorFormat("%s Async::%s error %s", GetName().c_str(), proc, GetLastErrorText().c_str());
    // Counts before it compares: failures 1 to 10 go round again, the next gives 11 > 10 and ends
    // the thread.
    if (++m_errorCount > kMaxErrorsInARow) {
      m_result = static_cast<int>(SOCK_RESULT_ASYNC_READ_ERRORS);
      AsyncLog()->ErrorFormat("%s Async::%s error %s", GetName().c_str(), proc, GetLastErrorText().c_str());
      // Saved so that the owner still finds this code in m_result, whatever the closing and the
      // event handler do to it in between.
      const int keep = m_result;
      if (mode == Mode::kMessage) CSock::Close();
      Deliver(mode, SOCK_ASYNC_CLOSED, m_buffer.data(), 0, nullptr);
      CSock::Close();
      m_result = keep;
      break;
    }
  }
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::%s terminated", GetName().c_str(), proc);
  // Set last: IsRunning now turns false, and Start may join and replace this thread.
  m_finished = true;
}

BOOL CSockAsync::StopAsync() {
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::StopAsync()", GetName().c_str());
  if (!m_thread.joinable()) return TRUE;
  m_stop = true;
  // Joining the current thread would be a deadlock, which std::thread reports by throwing.
  if (std::this_thread::get_id() == m_threadId) return TRUE;  // the thread ends after this event
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::StopAsync() m_hThreadAsync!=0", GetName().c_str());
  m_thread.join();
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::StopAsync() thread terminated", GetName().c_str());
  return TRUE;
}

BOOL CSockAsync::Close() {
  if (AsyncTraces()) AsyncLog()->TraceFormat("%s Async::Close()", GetName().c_str());
  if (m_thread.joinable() && std::this_thread::get_id() == m_threadId) {
    // Inside an event: the thread sees the closed socket and ends; the
    // owner joins it later.
    m_stop = true;
    return CSock::Close();
  }
  // The join comes before the close, so that the thread is not using the handle when it goes.
  StopAsync();
  return CSock::Close();
}

void CSockAsync::OnAccept(std::uint64_t, std::unique_ptr<CSockAsync>) {
  if (AsyncTraces()) AsyncLog()->Trace("CSockAsync::OnAccept\n");
}

void CSockAsync::OnClose(std::uint64_t) {
  if (AsyncTraces()) AsyncLog()->Trace("CSockAsync::OnClose\n");
}

void CSockAsync::OnReceive(std::uint64_t, const char*, int) {
  if (AsyncTraces()) AsyncLog()->Trace("CSockAsync::OnReceive\n");
}
