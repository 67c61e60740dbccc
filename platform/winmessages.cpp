// English message texts of the Win32, Winsock and WinInet error numbers.
#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/winerror.h"

namespace {

// One row of the message tables below. The rows are filled by position, as in {5, "Access is
// denied."}, so the code must stay the first member and the text the second. Both members are
// plain constants, which lets the tables be constexpr: they exist before any code runs, nothing
// changes them afterwards, and threads can read them without a lock.
struct Message {
  // Search key of the row. Within one table the codes must rise strictly, because Lookup searches
  // by halving. A row put in the wrong place can make itself or its neighbours unfindable, with no
  // error at build time. Of two rows with the same code, just the first would be found.
  DWORD code;
  // Points to a string literal, so it lives as long as the program and nobody frees it. The text
  // is handed out exactly as stored: an insert such as the "%1" of code 193 is still in it, and
  // filling it in is left to the caller. No row ends with a line break.
  const char* text;
};

// Sorted by code.
constexpr Message kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {59, "An unexpected network error occurred."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {110, "The system cannot open the device or file specified."},
    {111, "The file name is too long."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {160, "One or more arguments are not correct."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {193, "%1 is not a valid Win32 application."},
    {203, "The system could not find the environment option that was entered."},
    {206, "The filename or extension is too long."},
    {232, "The pipe is being closed."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {288, "Attempt to release mutex not owned by caller."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, "Overlapped I/O operation is in progress."},
    {998, "Invalid access to memory location."},
    {1004, "Invalid flags."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015,
     "The registry is corrupted. The structure of one of the files containing registry data is corrupted, "
     "or the system's memory image of the file is corrupted, or the file could not be recovered because the "
     "alternate copy or log was absent or corrupted."},
    {1016,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not read in, or "
     "write out, or flush, one of the files that contain the system's image of the registry."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1020, "Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1054, "A thread could not be created for the service."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1057, "The account name is invalid or does not exist, or the password is invalid for the account name specified."},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no enabled devices "
     "associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1065, "The database specified does not exist."},
    {1068, "The dependency service or group failed to start."},
    {1069, "The service did not start due to a logon failure."},
    {1072, "The specified service has been marked for deletion."},
    {1075, "The dependency service does not exist or has been marked for deletion."},
    {1142, "An attempt was made to create more links on a file than the file system supports."},
    {1168, "Element not found."},
    {1223, "The operation was canceled by the user."},
    {1225, "The remote computer refused the network connection."},
    {1231, "The network location cannot be reached. For information about network troubleshooting, see Windows Help."},
    {1232, "The network location cannot be reached. For information about network troubleshooting, see Windows Help."},
    {1314, "A required privilege is not held by the client."},
    {1359, "An internal error occurred."},
    {1460, "This operation returned because the timeout period expired."},
    {1921, "The name of the file cannot be resolved by the system."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, "The file handle supplied is not valid."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, "The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, "An invalid argument was supplied."},
    {10024, "Too many open sockets."},
    {10035, "A non-blocking socket operation could not be completed immediately."},
    {10036, "A blocking operation is currently executing."},
    {10037, "An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, "An operation was attempted on something that is not a socket."},
    {10039, "A required address was omitted from an operation on a socket."},
    {10040,
     "A message sent on a datagram socket was larger than the internal message buffer or some other network "
     "limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10041,
     "A protocol was specified in the socket function call that does not support the semantics of the socket "
     "type requested."},
    {10042, "An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {10043, "The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10044, "The support for the specified socket type does not exist in this address family."},
    {10045, "The attempted operation is not supported for the type of object referenced."},
    {10046, "The protocol family has not been configured into the system or no implementation for it exists."},
    {10047, "An address incompatible with the requested protocol was used."},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, "The requested address is not valid in its context."},
    {10050, "A socket operation encountered a dead network."},
    {10051, "A socket operation was attempted to an unreachable network."},
    {10052,
     "The connection has been broken due to keep-alive activity detecting a failure while the operation was "
     "in progress."},
    {10053, "An established connection was aborted by the software in your host machine."},
    {10054, "An existing connection was forcibly closed by the remote host."},
    {10055,
     "An operation on a socket could not be performed because the system lacked sufficient buffer space or "
     "because a queue was full."},
    {10056, "A connect request was made on an already connected socket."},
    {10057,
     "A request to send or receive data was disallowed because the socket is not connected and (when sending "
     "on a datagram socket using a sendto call) no address was supplied."},
    {10058,
     "A request to send or receive data was disallowed because the socket had already been shut down in that "
     "direction with a previous shutdown call."},
    {10059, "Too many references to some kernel object."},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10062, "Cannot translate name."},
    {10063, "Name component or name was too long."},
    {10064, "A socket operation failed because the destination host was down."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {10066, "Cannot remove a directory that is not empty."},
    {10067,
     "A Windows Sockets implementation may have a limit on the number of applications that may use it "
     "simultaneously."},
    {10068, "Ran out of quota."},
    {10069, "Ran out of disk quota."},
    {10070, "File handle reference is no longer available."},
    {10071, "Item is not available locally."},
    {10091,
     "WSAStartup cannot function at this time because the underlying system it uses to provide network "
     "services is currently unavailable."},
    {10092, "The Windows Sockets version requested is not supported."},
    {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
    {10101,
     "Returned by WSARecv or WSARecvFrom to indicate the remote party has initiated a graceful shutdown "
     "sequence."},
    {10102, "No more results can be returned by WSALookupServiceNext."},
    {10103,
     "A call to WSALookupServiceEnd was made while this call was still processing. The call has been "
     "canceled."},
    {10109, "The specified class was not found."},
    {11001, "No such host is known."},
    {11002,
     "This is usually a temporary error during hostname resolution and means that the local server did not "
     "receive a response from an authoritative server."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
};

// The WinInet library's own message table; its texts carry no final period.
constexpr Message kWinInetMessages[] = {
    {12001, "No more Internet handles can be allocated"},
    {12002, "The operation timed out"},
    {12003, "The server returned extended information"},
    {12004, "An internal error occurred in the Microsoft Internet extensions"},
    {12005, "The URL is invalid"},
    {12006, "The URL does not use a recognized protocol"},
    {12007, "The server name or address could not be resolved"},
    {12008, "A protocol with the required capabilities was not found"},
    {12009, "The option is invalid"},
    {12010, "The length is incorrect for the option type"},
    {12011, "The option value cannot be set"},
    {12012, "Microsoft Internet Extension support has been shut down"},
    {12013, "The user name was not allowed"},
    {12014, "The password was not allowed"},
    {12015, "The login request was denied"},
    {12016, "The requested operation is invalid"},
    {12017, "The operation has been canceled"},
    {12018, "The supplied handle is the wrong type for the requested operation"},
    {12019, "The handle is in the wrong state for the requested operation"},
    {12020, "The request cannot be made on a Proxy session"},
    {12021, "The registry value could not be found"},
    {12022, "The registry parameter is incorrect"},
    {12023, "Direct Internet access is not available"},
    {12024, "No context value was supplied"},
    {12025, "No status callback was supplied"},
    {12026, "There are outstanding requests"},
    {12027, "The information format is incorrect"},
    {12028, "The requested item could not be found"},
    {12029, "A connection with the server could not be established"},
    {12030, "The connection with the server was terminated abnormally"},
    {12031, "The connection with the server was reset"},
    {12032, "The action must be retried"},
    {12033, "The proxy request is invalid"},
    {12034, "User interaction is required to complete the operation"},
    {12036, "The handle already exists"},
    {12037, "The date in the certificate is invalid or has expired"},
    {12038, "The host name in the certificate is invalid or does not match"},
    {12039, "A redirect request will change a non-secure to a secure connection"},
    {12040, "A redirect request will change a secure to a non-secure connection"},
    {12041, "Mixed secure and non-secure connections"},
    {12042, "Changing to non-secure post"},
    {12043, "Data is being posted on a non-secure connection"},
    {12044, "A certificate is required to complete client authentication"},
    {12045, "The certificate authority is invalid or incorrect"},
    {12046, "Client authentication has not been correctly installed"},
    {12047, "An error has occurred in a Wininet asynchronous thread. You may need to restart"},
    {12048, "The protocol scheme has changed during a redirect operaiton"},
    {12049, "There are operations awaiting retry"},
    {12050, "The operation must be retried"},
    {12052, "The data being submitted to an SSL connection is being redirected to a non-SSL connection"},
    {12053, "Insert the CD-ROM"},
    {12054, "Requested resource requires Fortezza authentication"},
    {12055, "The SSL certificate contains errors."},
    {12056, "The SSL certificate was not revoked."},
    {12057, "The revocation check of the SSL certificate failed."},
    {12110, "There is already an FTP request in progress on this session"},
    {12111, "The FTP session was terminated"},
    {12112, "FTP Passive mode is not available"},
    {12130, "A gopher protocol error occurred"},
    {12131, "The locator must be for a file"},
    {12132, "An error was detected while parsing the data"},
    {12133, "There is no more data"},
    {12134, "The locator is invalid"},
    {12135, "The locator type is incorrect for this operation"},
    {12136, "The request must be for a gopher+ item"},
    {12137, "The requested attribute was not found"},
    {12138, "The locator type is not recognized"},
    {12150, "The requested header was not found"},
    {12151, "The server does not support the requested protocol level"},
    {12152, "The server returned an invalid or unrecognized response"},
    {12153, "The supplied HTTP header is invalid"},
    {12154, "The request for a HTTP header is invalid"},
    {12155, "The HTTP header already exists"},
    {12156, "The HTTP redirect request failed"},
    {12157, "An error occurred in the secure channel support"},
    {12158, "The file could not be written to the cache"},
    {12159, "The TCP/IP protocol is not installed properly"},
    {12160, "The HTTP request was not redirected"},
    {12161, "A cookie from the server must be confirmed by the user"},
    {12162, "A cookie from the server has been declined acceptance"},
    {12163, "The computer is disconnected from the network"},
    {12164, "The server is unreachable"},
    {12165, "The proxy server is unreachable"},
    {12166, "The proxy auto-configuration script is in error"},
    {12167, "Could not download the proxy auto-configuration script file"},
    {12168, "The HTTP redirect request must be confirmed by the user"},
    {12169, "The SSL certificate is invalid"},
    {12170, "The SSL certificate has been revoked"},
    {12171, "The function failed due to a security check"},
    {12172, "Initialization of the WinINet API has not occurred"},
    {12174, "Login failed and the client should display the entity body to the user"},
    {12175, "Content decoding has failed"},
};

// Binary search shared by both tables. Taking the array by reference keeps its length N in the
// type, so std::begin and std::end work and no separate count has to be kept in step when rows are
// added; a plain pointer parameter would lose the length. Returns the text of the exact code, or
// null when the table has no such row. It changes no state, so a miss is reported by the null
// alone.
template <size_t N>
const char* Lookup(const Message (&table)[N], DWORD code) {
  // lower_bound gives the first row whose code is not less than the one wanted, which is either
  // the match or the place where it would stand. The comparison takes the row first and the bare
  // code second, since that is the order in which lower_bound calls it; this way no dummy Message
  // has to be built for the search.
  auto it =
      std::lower_bound(std::begin(table), std::end(table), code, [](const Message& m, DWORD c) { return m.code < c; });
  // The search alone doesn't prove a match, so both tests are needed. Code 7 has no system row:
  // the search stops at 8, the codes differ and the result is null. Code 20000 lies beyond the
  // last row, so `it` is the end of the table and must not be dereferenced; that is why the end
  // test comes first. Code 5 stops at its own row and gives "Access is denied."
  return it != std::end(table) && it->code == code ? it->text : nullptr;
}

// Switch for the whole process that decides whether WinInet texts are given out; off until
// RegisterWinInetMessages runs. It is atomic because any thread may flip it while another looks up
// a text. It guards no other data, as the table itself is constant, so no lock has to go with it.
std::atomic<bool> g_winInetRegistered{false};
// Each thread has its own copy, starting at 0, so a dialog error stored on one thread is neither
// seen nor overwritten by another. Being in the unnamed namespace, it can be reached by name just
// from this source file, through the getter and setter at its end.
thread_local DWORD t_commDlgError = 0;

}  // namespace

// Searches the system table alone, whatever the WinInet switch says: 12002 gives null here even
// while those messages are registered, so a caller that wants both sets has to ask both functions.
// Code 0 is a real row and gives the success text, not null. A null result means the code has no
// text here, and the caller needs a fallback before printing it.
const char* GetSystemMessageText(DWORD code) { return Lookup(kSystemMessages, code); }

// Sets a flag and doesn't count: calling it twice has the same effect as once. The change holds
// for all threads, not just the calling one.
void RegisterWinInetMessages() { g_winInetRegistered.store(true); }
// A single call turns the texts off, however many times they were registered; after two
// registrations and one call here, lookups give null for every user in the process. Text pointers
// fetched earlier stay valid, since the table is never unloaded.
void UnregisterWinInetMessages() { g_winInetRegistered.store(false); }
// Tells just the state at the moment of the call. Another thread may switch it right afterwards,
// so a true result doesn't promise that a following GetWinInetMessageText finds a text; its result
// still has to be tested for null.
bool WinInetMessagesRegistered() { return g_winInetRegistered.load(); }

// Null has two meanings here: the messages are not registered, or the code has no row. Code 12007
// gives null before registration and "The server name or address could not be resolved" after it,
// while 12035, which the table lacks, gives null both times. System codes such as 5 are not looked
// up here either; they belong to GetSystemMessageText.
const char* GetWinInetMessageText(DWORD code) {
  // The flag is read once per call, before the search. If it is cleared while the search runs, the
  // call still returns its text, which does no harm because the table is constant.
  return g_winInetRegistered.load() ? Lookup(kWinInetMessages, code) : nullptr;
}

// Returns the value last stored on the calling thread, or 0 if that thread stored none. Reading
// doesn't reset it, so repeated calls give the same code until the next SetCommDlgExtendedError on
// this thread. A code set on a worker thread has to be read on that same thread.
DWORD CommDlgExtendedError() { return t_commDlgError; }
// Replaces the calling thread's value without any check or history. An old code stays until it is
// overwritten, so storing 0 is the way to clear it; otherwise a later reader would take an earlier
// failure for a new one.
void SetCommDlgExtendedError(DWORD code) { t_commDlgError = code; }
