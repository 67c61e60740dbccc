// Result codes of the socket layer and their texts.
//
// A socket's result code is either a Winsock or resolver error number (see
// platform/winerror.h) or one of the socket layer's own codes below 10000.
#pragma once

#include <string>

#include "platform/wintypes.h"

enum : DWORD {
  SOCK_RESULT_OK = 0,
  SOCK_RESULT_SSL_CONNECT = 9889,
  SOCK_RESULT_PROXY_REPLY = 9898,
  SOCK_RESULT_PROXY_REQUEST = 9899,
  SOCK_RESULT_IN_USE = 9947,
  SOCK_RESULT_CLOSED_BY_PEER = 9948,
  SOCK_RESULT_READ_TIMEOUT = 9949,
  SOCK_RESULT_WRITE_TIMEOUT = 9950,
  SOCK_RESULT_ASYNC_LOCK = 9996,
  SOCK_RESULT_ASYNC_READ_ERRORS = 9997,
  SOCK_RESULT_ASYNC_CREATE = 9998,
  SOCK_RESULT_ASYNC_STARTED = 9999,
};

// "<text> (<code>)" for a code of the layer's table; for any other code the
// system's text of that same code, as the foundation renders system errors.
std::string SockResultText(DWORD code);
// SockResultText of the calling thread's last error.
std::string GetWSALastErrorText();
