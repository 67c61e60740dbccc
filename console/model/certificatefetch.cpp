// The certificate and boot-module files of a Linux terminal: the starter of
// their fetch and the fetch itself, which the operations host's worker runs.
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

int CConfigurationTerminalLinux::GetModulesSignatures(const std::string& folder) {
  CLogger* log = TerminalOperationsLogger();
  if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Getting modules signatures for '%s'...", GetName().c_str());
  if (m_osMajor > 4) return StartModulesSignatures(folder);
  // The starter refuses a terminal in use: the list it would fetch stays.
  if ((GetStatus() & (STATUS_BUSY | STATUS_QUEUED)) != 0) return 0;
  m_certificates.filesToFetch.clear();
  m_certificates.filesToFetch.push_back(StrFormat("%s|%s/%s", "/mnt/boot/initrd.sum", folder.c_str(), "initrd.sum"));
  m_certificates.filesToFetch.push_back(StrFormat("%s|%s/%s", "/mnt/boot/kernel.sum", folder.c_str(), "kernel.sum"));
  return StartFetchCertificateFiles();
}

BOOL CConfigurationTerminalLinux::FetchCertificateFiles() {
  ITerminalOperationWorkers* workers = GetOperationWorkers();
  if (workers == nullptr) {
    SetError("Terminal operations are not available", nullptr);
    return FALSE;
  }
  workers->GetFiles(*this);
  return HasStatusBit(STATUS_BIT_ERROR) ? FALSE : TRUE;
}
