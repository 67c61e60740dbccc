// One-line English texts for error codes: system and WinInet errors, the
// extended errors of the common dialogs, the service control manager and the
// results of opening a document.
//
// Each family keeps its text in a buffer of its own thread: the pointer stays
// valid for the life of the thread, its text until the same thread calls the
// same family again. A caller that needs the code keeps it before asking for
// its text.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// Buffer sizes of the families; a longer text is cut to size - 1 characters.
inline constexpr size_t kSystemErrorTextSize = 2048;
inline constexpr size_t kCommDlgErrorTextSize = 512;
inline constexpr size_t kServiceErrorTextSize = 200;
inline constexpr size_t kShellExecuteErrorTextSize = 200;

// "<message> (<code>/<CODE in 8 hex digits>h)", or "Error <code>/<hex>h" when
// the system has no message for the code. WinInet codes have their message
// while the HTTP client layer is registered.
const char* FormatErrorText(DWORD code);
// FormatErrorText(GetLastError()).
const char* GetLastErrorText();

const char* GetCommDlgErrorText(DWORD code);
const char* GetLastCommDlgErrorText();

const char* GetServiceErrorText(DWORD code);
const char* GetLastServiceErrorText();

// `code` is the value that opening the document returned, as an integer.
const char* GetShellExecuteErrorText(int code);
