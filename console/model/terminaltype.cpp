/*
 * Takes the model and the major version out of a terminal's kernel line and stores them on the
 * terminal. LoadWindowsTerminalInfos goes through SetTypeFromUname to the parser, and a rejected
 * line leaves the terminal's kernel, model and version as they were.
 */
#include "console/model/terminaltype.h"

#include <cstdlib>

#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/termenvironment.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

namespace {

// Empty pieces are kept ("a--b" gives "a", "" and "b"), and a text without the separator gives one
// piece. The result is never empty, so the caller may read parts[0] unchecked.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

}  // namespace

BOOL TerminalTypeFromUname(const std::string& kernel, DWORD* modelId, int* osMajor, std::string* errorText) {
  const std::vector<std::string> pieces = SplitAt(kernel, '-');
  if (pieces.size() < 3) {
    SetErrorText(errorText, "unable to determine terminal type (bad uname format)");
    return FALSE;
  }
  const std::vector<std::string> parts = SplitAt(pieces[1], '.');
  const int id = ModelIdFromUnameName(parts[0]);
  if (id == 0) {
    SetErrorText(errorText,
                 StrFormat("unable to determine terminal type (unknown terminal type '%s')", pieces[1].c_str()));
    return FALSE;
  }
  if (modelId) *modelId = static_cast<DWORD>(id);
  // "lrp5001.6" splits into "lrp5001" and "6", so the major version is 6. atoi gives 0 when the
  // text after the dot doesn't start with a number.
  if (osMajor) *osMajor = parts.size() > 1 ? std::atoi(parts[1].c_str()) : 1;
  return TRUE;
}

int CConfigurationTerminal::SetTypeFromUname(const std::string& kernel, std::string* errorText) {
  // The parser fills locals, so the members change only after it has succeeded.
  DWORD modelId = 0;
  int major = 0;
  if (!TerminalTypeFromUname(kernel, &modelId, &major, errorText)) return 0;
  m_modelId = modelId;
  m_osMajor = major;
  m_osMinor = 0;
  return 1;
}

bool CConfigurationTerminal::LoadWindowsTerminalInfos(const std::string& kernel, std::string* errorText) {
  CLogger* log = TerminalOperationsLogger();
  if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("Loading terminal infos for '%s'...", m_name.c_str());
  // SetTypeFromUname overwrites the model, so the old one is kept for the comparison below.
  const DWORD oldModel = m_modelId;
  const std::string oldKernel = m_kernel;
  m_kernel = kernel;
  if (!SetTypeFromUname(kernel, errorText)) {
    m_kernel = oldKernel;
    return false;
  }
  // Reached only for an accepted kernel line; a rejected one keeps the SSH text.
  m_sshInfos.clear();
  if (m_modelId != oldModel) {
    if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_WARN))
      log->WarnFormat("'%s' termType has changed '%s' --> '%s'", m_name.c_str(), GetTerminalModelName(oldModel).c_str(),
                      GetModelName().c_str());
    SetStatusBit(STATUS_BIT_SYS_CHANGED, 1);
  }
  if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("End of loading terminal infos for '%s'.", m_name.c_str());
  return true;
}
