// Win32-shaped error numbers and the per-thread last error.
//
// The modules above keep the error codes and texts of the system they were
// designed for; this header gives them the numbers, a thread-local last error
// and the mapping from errno.
#pragma once

#include "platform/wintypes.h"

enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_OUTOFMEMORY = 14,
  ERROR_INVALID_DRIVE = 15,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_CRC = 23,
  ERROR_SEEK = 25,
  ERROR_WRITE_FAULT = 29,
  ERROR_READ_FAULT = 30,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_HANDLE_DISK_FULL = 39,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_BAD_NETPATH = 53,
  ERROR_UNEXP_NET_ERR = 59,
  ERROR_FILE_EXISTS = 80,
  ERROR_CANNOT_MAKE = 82,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_OPEN_FAILED = 110,
  ERROR_BUFFER_OVERFLOW = 111,
  ERROR_DISK_FULL = 112,
  ERROR_CALL_NOT_IMPLEMENTED = 120,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_MOD_NOT_FOUND = 126,
  ERROR_PROC_NOT_FOUND = 127,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_BAD_EXE_FORMAT = 193,
  ERROR_ENVVAR_NOT_FOUND = 203,
  ERROR_NO_DATA = 232,
  ERROR_MORE_DATA = 234,
  ERROR_WAIT_TIMEOUT = 258,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_DIRECTORY = 267,
  ERROR_NOT_OWNER = 288,
  ERROR_TOO_MANY_LINKS = 1142,
  ERROR_CANT_RESOLVE_FILENAME = 1921,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_OPERATION_ABORTED = 995,
  ERROR_IO_PENDING = 997,
  ERROR_NOACCESS = 998,
  ERROR_CANTOPEN = 1011,
  ERROR_CANTREAD = 1012,
  ERROR_CANTWRITE = 1013,
  ERROR_REGISTRY_CORRUPT = 1015,
  ERROR_REGISTRY_IO_FAILED = 1016,
  ERROR_KEY_DELETED = 1018,
  ERROR_KEY_HAS_CHILDREN = 1020,
  ERROR_CANCELLED = 1223,
  ERROR_PRIVILEGE_NOT_HELD = 1314,
  ERROR_TIMEOUT = 1460,
  ERROR_BAD_ARGUMENTS = 160,
  ERROR_BAD_PATHNAME = 161,
  ERROR_NOT_FOUND = 1168,
  ERROR_INTERNAL_ERROR = 1359,
  ERROR_INVALID_FLAGS = 1004,
  ERROR_BADKEY = 1010,
  ERROR_NETWORK_UNREACHABLE = 1231,
  ERROR_HOST_UNREACHABLE = 1232,
  ERROR_CONNECTION_REFUSED = 1225,
  ERROR_TRANSACTION_ALREADY_ABORTED = 6704,
};

// Winsock error numbers.
enum : DWORD {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETOOMANYREFS = 10059,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAELOOP = 10062,
  WSAENAMETOOLONG = 10063,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSAENOTEMPTY = 10066,
  WSAEPROCLIM = 10067,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAEDISCON = 10101,
  WSATYPE_NOT_FOUND = 10109,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD code);

// The Win32 error number for an errno value (ENOENT 2, EACCES 5, ...).
// A missing folder on the way (ENOTDIR, or ENOENT when `pathMissing`)
// gives 3.
DWORD Win32ErrorFromErrno(int err, bool pathMissing = false);

// The Winsock number for an errno value of a socket call (ECONNREFUSED
// 10061, ...) and for an EAI_* result of getaddrinfo.
DWORD WsaErrorFromErrno(int err);
DWORD WsaErrorFromGai(int gaiResult);

// Sets the last error from errno and returns it.
DWORD SetLastErrorFromErrno(bool pathMissing = false);

// English texts of the error numbers, as FormatMessage gives them for the
// system (without the closing line break), or nullptr when the system has no
// message for the number.
const char* GetSystemMessageText(DWORD code);

// The WinInet texts (12001-12175) are known only while the HTTP client layer
// has registered them, as the library's message table is there only while it
// is loaded. GetSystemMessageText does not give them.
void RegisterWinInetMessages();
void UnregisterWinInetMessages();
bool WinInetMessagesRegistered();
// The WinInet text of `code`, or nullptr (unknown number or not registered).
const char* GetWinInetMessageText(DWORD code);

// The extended error of the last common file/print dialog of this thread.
DWORD CommDlgExtendedError();
void SetCommDlgExtendedError(DWORD code);
