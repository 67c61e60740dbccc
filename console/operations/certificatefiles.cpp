/*
 * Copies the files named in a Linux terminal's fetch list to local paths, one after another over a
 * single session. Each entry is split and checked just before its own transfer, so a bad entry
 * stops the run only when its turn comes. An empty list counts as success.
 */
#include "console/operations/certificatefiles.h"

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "console/model/termworkdirs.h"
#include "console/operations/termconnection.h"
#include "console/operations/termfiles.h"
#include "console/operations/termsession.h"
#include "logging/logfactory.h"

namespace {

// Compares whole parts between slashes: "a/../b" matches, "a..b" does not. The loop includes start
// == size so that a part after a final slash is examined as well.
bool HasDotPart(const std::string& path) {
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool SplitFetchEntry(const std::string& entry, std::string& terminalPath, std::string& localPath,
                     std::string* errorText) {
  const size_t bar = entry.find('|');
  // Without a bar, substr up to npos takes the whole entry as the terminal path, and the empty
  // local path is refused below. "a|b|c" gives "a" and "b|c". Both outputs are written even when
  // the result is false.
  terminalPath = entry.substr(0, bar);
  localPath = bar == std::string::npos ? std::string() : entry.substr(bar + 1);
  std::string mirrorName;
  if (!MirrorFileName(terminalPath, mirrorName) || HasDotPart(terminalPath)) {
    SetErrorText(errorText, StrFormat("invalid terminal path '%s'", terminalPath.c_str()));
    return false;
  }
  if (localPath.empty()) {
    SetErrorText(errorText, StrFormat("no local file for '%s'", terminalPath.c_str()));
    return false;
  }
  return true;
}

BOOL FetchCertificateFilesNow(COperationContext& context, CConfigurationTerminalLinux& terminal) {
  CLogger* log = TerminalOperationsLogger();
  terminal.BeginOperation();
  terminal.SetError(nullptr);
  terminal.CreateTerminalDirs();
  bool fetched = true;
  {
    // The session and the step live in this inner scope so that both are destroyed before
    // EndOperation. Failures leave the loop by break, not return, because EndOperation must still
    // run to match BeginOperation.
    CTerminalSession session(context, terminal);
    CTerminalStep step(context, terminal, kStepReadingSideFiles, true);
    const CStringArray entries = terminal.m_certificates.filesToFetch;
    for (const std::string& entry : entries) {
      std::string remote, local, error, detail;
      if (!SplitFetchEntry(entry, remote, local, &error)) {
        terminal.SetError(error.c_str());
        fetched = false;
        break;
      }
      if (!GetTerminalFile(context, terminal, error, detail, remote.c_str(), local, 0)) {
        if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_ERROR))
          log->ErrorFormat("Error while fetching '%s' from '%s' (%s)", remote.c_str(), terminal.GetName().c_str(),
                           error.c_str());
        terminal.SetError(error.c_str(), detail.c_str());
        fetched = false;
        break;
      }
    }
  }
  terminal.EndOperation();
  return fetched ? TRUE : FALSE;
}
