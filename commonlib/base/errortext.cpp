/*
 * Turns numeric error codes from the system, common dialogs, services and ShellExecute into text.
 * Each family first looks for a known message and otherwise builds a text that contains the
 * number. The result is copied into a buffer that belongs to the family and the thread, so the
 * caller frees nothing, but the next call of that family on the same thread overwrites it. The
 * service family falls back on the system one and then overwrites that buffer as well.
 */
#include "commonlib/base/errortext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

namespace {

// One row of a lookup table. The texts are string literals, so a pointer to one stays valid for
// the whole run.
struct TableText {
  DWORD code;
  const char* text;
};

// Copies what fits and always terminates it, so longer text is cut to Size - 1 bytes; Size must be
// at least 1. A caller that passes a char pointer gets a temporary string made from it first, so
// the source is complete before the buffer is written.
template <size_t Size>
const char* Store(std::array<char, Size>& buffer, const std::string& text) {
  size_t n = std::min(text.size(), Size - 1);
  std::memcpy(buffer.data(), text.data(), n);
  buffer[n] = '\0';
  return buffer.data();
}

// Linear search in which the first match wins, so the rows need no sorting. Null tells the caller
// to build its fallback text. N is deduced from the array, so a new row needs no other change.
template <size_t N>
const char* Lookup(const TableText (&table)[N], DWORD code) {
  for (const auto& row : table)
    if (row.code == code) return row.text;
  return nullptr;
}

// Keyed by the value ShellExecute itself returns on failure, which is at most 32, and not by the
// thread's last error. Larger values mean success and have no row.
constexpr TableText kShellExecuteTexts[] = {
    {0, "The operating system is out of memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "Windows 95 only: The operating system denied access to the specified file."},
    {8, "Windows 95 only: There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred."},
    {27, "The filename association is incomplete or invalid."},
    {28, "The DDE transaction could not be completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30, "The DDE transaction could not be completed because other DDE transactions were being processed."},
    {31, "There is no application associated with the given filename extension."},
    {32, "Windows 95 only: The specified dynamic-link library was not found."},
};

// System error codes with wording that suits service calls. A row here takes precedence over the
// general system message: code 5 speaks of access to the service instead of a plain denial. Codes
// without a row go on to FormatErrorText.
constexpr TableText kServiceTexts[] = {
    {3, "The service binary file could not be found."},
    {5, "The specified service control manager database handle does not have access to the service."},
    {6, "The specified handle is invalid."},
    {87, "A parameter that was specified is invalid."},
    {123, "The specified service name is invalid."},
    {234, "The buffer pointed to by lpServices is not large enough."},
    {1051, "The service cannot be stopped because other running services are dependent on it."},
    {1052, "The requested control code is not valid, or it is unacceptable to the service."},
    {1053, "The service did not respond to the start request in a timely fashion."},
    {1054, "A thread could not be created for the Win32 service."},
    {1055, "The database is locked."},
    {1056, "An instance of the service is already running."},
    {1058, "The service has been disabled."},
    {1060, "The specified service does not exist."},
    {1061,
     "The requested control code cannot be sent to the service because the state of the service is "
     "SERVICE_STOPPED, SERVICE_START_PENDING, or SERVICE_STOP_PENDING."},
    {1062, "The service has not been started."},
    {1065, "The specified database does not exist."},
    {1068, "The service depends on another service that has failed to start."},
    {1069, "The service could not be logged on."},
    {1072, "The service has been marked for deletion."},
    {1075, "The service depends on a service that does not exist or has been marked for deletion."},
};

// Keyed by the values of CommDlgExtendedError, which are grouped in ranges: 0x1000 for Print,
// 0x2000 for Font, 0x3000 for Open and Save As, 0x4000 for Find and Replace. The row at the start
// of a range holds its heading, not a single error. 0xFFFF stands among the general codes, which
// the unsorted search permits.
constexpr TableText kCommDlgTexts[] = {
    {0x0000, "General error codes for common dialog boxes. These errors are in the range 0x0000 through 0x0FFF."},
    {0x0001, "The lStructSize member of a structure for the corresponding common dialog box is invalid."},
    {0x0002,
     "The common dialog box procedure failed during initialization. This error often occurs when "
     "insufficient memory is available."},
    {0x0003,
     "The ENABLETEMPLATE flag was specified in the Flags member of a structure for the corresponding "
     "common dialog box, but the application failed to provide a corresponding template."},
    {0x0004,
     "The ENABLETEMPLATE flag was specified in the Flags member of a structure for the corresponding "
     "common dialog box, but the application failed to provide a corresponding instance handle."},
    {0x0005, "The common dialog box procedure failed to load a specified string."},
    {0x0006, "The common dialog box procedure failed to find a specified resource."},
    {0x0007, "The common dialog box procedure failed to load a specified resource."},
    {0x0008, "The common dialog box procedure failed to lock a specified resource."},
    {0x0009, "The common dialog box procedure was unable to allocate memory for internal structures."},
    {0x000A, "The common dialog box procedure was unable to lock the memory associated with a handle."},
    {0x000B,
     "The ENABLEHOOK flag was specified in the Flags member of a structure for the corresponding common "
     "dialog box, but the application failed to provide a pointer to a corresponding hook function."},
    {0x000C,
     "The RegisterWindowMessage function returned an error code when it was called by the common dialog "
     "box procedure."},
    {0xFFFF,
     "The common dialog box procedure's call to the DialogBox function failed. For example, this error "
     "occurs if the common dialog box call specifies an invalid window handle."},
    {0x1000, "Error codes for the Print common dialog box. These errors are in the range 0x1000 through 0x1FFF."},
    {0x1001, "The PrintDlg function failed to load the required resources."},
    {0x1002, "The PrintDlg function failed to parse the strings in the [devices] section of the WIN.INI file."},
    {0x1003,
     "The PD_RETURNDEFAULT flag was specified in the Flags member of the PRINTDLG structure, but the "
     "hDevMode or hDevNames member was nonzero."},
    {0x1004, "The PrintDlg function failed to load the device driver for the specified printer."},
    {0x1005,
     "The printer driver failed to initialize a DEVMODE structure. (This error code applies only to "
     "printer drivers written for Windows versions 3.0 and later.)"},
    {0x1006,
     "The PrintDlg function failed during initialization, and there is no more specific extended error "
     "code to describe the failure. This is the generic default error code for the function."},
    {0x1007, "No printer drivers were found."},
    {0x1008, "A default printer does not exist."},
    {0x1009, "The data in the DEVMODE and DEVNAMES structures describes two different printers."},
    {0x100A, "The PrintDlg function failed when it attempted to create an information context."},
    {0x100B, "The [devices] section of the WIN.INI file did not contain an entry for the requested printer."},
    {0x100C,
     "An application called the PrintDlg function with the DN_DEFAULTPRN flag specified in the wDefault "
     "member of the DEVNAMES structure, but the printer described by the other structure members did not "
     "match the current default printer."},
    {0x2000, "Error codes for the Font common dialog box. These errors are in the range 0x2000 through 0x2FFF."},
    {0x2001, "No fonts exist."},
    {0x2002,
     "The size specified in the nSizeMax member of the CHOOSEFONT structure is less than the size "
     "specified in the nSizeMin member."},
    {0x3000,
     "Error codes for the Open and Save As common dialog boxes. these errors are in the range 0x3000 "
     "through 0x3FFF."},
    {0x3001, "An attempt to subclass a list box failed because insufficient memory was available."},
    {0x3002, "A filename is invalid."},
    {0x3003,
     "The buffer for a filename is too small. (This buffer is pointed to by the lpstrFile member of the "
     "structure for a common dialog box.)"},
    {0x4000,
     "Error codes for the Find and Replace common dialog boxes. these errors are in the range 0x4000 "
     "through 0x4FFF."},
    {0x4001, "A member in a structure for the corresponding common dialog box points to an invalid buffer."},
};

// Separate for each thread, so that threads cannot overwrite each other's text, and for each
// family, so that for example a dialog text and a shell text can be held together. A returned
// pointer ends with its thread; copy the text to keep it longer or to hand it to another thread.
thread_local std::array<char, kSystemErrorTextSize> t_systemText;
thread_local std::array<char, kCommDlgErrorTextSize> t_commDlgText;
thread_local std::array<char, kServiceErrorTextSize> t_serviceText;
thread_local std::array<char, kShellExecuteErrorTextSize> t_shellExecuteText;

}  // namespace

// Asks the system messages first and the WinInet ones only if those have none. Either way the
// number is part of the text, so a code can be identified even without a message.
const char* FormatErrorText(DWORD code) {
  const char* message = GetSystemMessageText(code);
  if (!message) message = GetWinInetMessageText(code);
  // The code is shown in both notations because large codes are known by either one: 0x80004005
  // appears as -2147467259/80004005h.
  int asSigned = static_cast<int>(code);
  // The format's %08lX expects an unsigned long, so the argument is given exactly that type
  // whatever DWORD is defined as.
  unsigned long asHex = code;
  if (message) return Store(t_systemText, StrFormat("%s (%d/%08lXh)", message, asSigned, asHex));
  // Without a message, code 2 would read "Error 2/00000002h".
  return Store(t_systemText, StrFormat("Error %d/%08lXh", asSigned, asHex));
}

// Call it straight after the failing function, since other system calls in between may replace the
// thread's last error.
const char* GetLastErrorText() { return FormatErrorText(GetLastError()); }

const char* GetCommDlgErrorText(DWORD code) {
  if (const char* text = Lookup(kCommDlgTexts, code)) return Store(t_commDlgText, text);
  // The fallback number is decimal although the table is written in hex: 0x5000 gives
  // "CommDlgError 20480".
  return Store(t_commDlgText, StrFormat("CommDlgError %d", static_cast<int>(code)));
}

// Call it before another common dialog is opened, because CommDlgExtendedError reports on the most
// recent one.
const char* GetLastCommDlgErrorText() { return GetCommDlgErrorText(CommDlgExtendedError()); }

const char* GetServiceErrorText(DWORD code) {
  if (const char* text = Lookup(kServiceTexts, code)) return Store(t_serviceText, text);
  // FormatErrorText writes to the system buffer, and the copy gives the result a place that later
  // FormatErrorText calls leave alone. A pointer obtained earlier from FormatErrorText does see
  // its text change here.
  return Store(t_serviceText, FormatErrorText(code));
}

// Depends on the thread's last error in the same way as GetLastErrorText, but prefers the service
// wording.
const char* GetLastServiceErrorText() { return GetServiceErrorText(GetLastError()); }

// Takes the returned value as it is and does not test for success: 42 would give "ShellExecute
// error 42", so the caller checks for failure first.
const char* GetShellExecuteErrorText(int code) {
  // The cast turns a negative code into a large one that matches no row; the fallback then prints
  // the original, such as -1.
  if (const char* text = Lookup(kShellExecuteTexts, static_cast<DWORD>(code))) return Store(t_shellExecuteText, text);
  return Store(t_shellExecuteText, StrFormat("ShellExecute error %d", code));
}
