// Bounded waits and whole sends and receives on a socket handle, shared by
// the socket class and the proxy negotiation. Every wait ends at the earlier
// of a per-step bound (restarted after each transfer that made progress) and
// an overall deadline; a wait that runs out fails with the layer's time-out
// code, never blocks for good.
#pragma once

#include <chrono>
#include <cstddef>

#include "platform/wintypes.h"

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

using SockClock = std::chrono::steady_clock;

struct SockBounds {
  int stepMilliseconds = 60000;                                   // each wait for progress
  SockClock::time_point deadline = SockClock::time_point::max();  // the whole exchange
};

// Waits for the handle to become readable (or writable); 1 ready, 0 time-out,
// -1 error with *error set to the Winsock code.
int SockWait(SOCKET s, bool forWrite, int milliseconds, DWORD* error);

// Sends every byte. FALSE with *error = the Winsock code of the failed send,
// or SOCK_RESULT_WRITE_TIMEOUT when no progress was possible in time; *sent
// is the count that went out either way.
BOOL SockSendAll(SOCKET s, const void* data, size_t length, const SockBounds& bounds, size_t* sent, DWORD* error);

// One receive of at most `size` bytes once data is there: the count (0 when
// the peer closed), or -1 with *error = the Winsock code or
// SOCK_RESULT_READ_TIMEOUT.
long SockRecvSome(SOCKET s, void* buffer, size_t size, const SockBounds& bounds, DWORD* error);

// Exactly `size` bytes; a peer that closes first gives
// SOCK_RESULT_CLOSED_BY_PEER.
BOOL SockRecvExact(SOCKET s, void* buffer, size_t size, const SockBounds& bounds, DWORD* error);
