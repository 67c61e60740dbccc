// The file-fetch operation of a Linux terminal: every "terminal path|local
// path" pair of its get-files list copied from the terminal, in one
// operation (one slot, one connection).
#pragma once

#include <string>

#include "platform/wintypes.h"

class CConfigurationTerminalLinux;
class COperationContext;

// Splits a get-files entry at its first '|'. False, with the error text, when
// the local side is empty or the terminal path could not be a file of the
// terminal: empty, ".", "..", holding a '\\' or a NUL, or with "." or ".."
// as a part (the mirror refuses the same names once '/' is written '~').
bool SplitFetchEntry(const std::string& entry, std::string& terminalPath, std::string& localPath,
                     std::string* errorText);

// The body of the file-fetch worker, on the calling thread: takes a slot
// (Queued, then Busy), clears the error, creates the work folders, fetches
// the pairs in order and stops at the first failure with its error text
// and detail on the terminal; files fetched before it stay. Frees the slot
// in every case. TRUE when every file came.
BOOL FetchCertificateFilesNow(COperationContext& context, CConfigurationTerminalLinux& terminal);
