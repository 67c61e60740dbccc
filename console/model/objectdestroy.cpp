// The end of the fleet's objects: one debug line on the logger of the
// object's kind, then the object is freed.
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/terminallog.h"
#include "logging/logfactory.h"

namespace {

// The line names the object's id and name: "Destroying <kind> object(ID:%u):'%s'".
template <typename Object>
void LogAndFree(std::unique_ptr<Object> object, CLogger* log, const char* kind) {
  if (!object) return;
  if (log != nullptr && log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->Debug(StrFormat("Destroying %s object(ID:%u):'%s'", kind, static_cast<unsigned>(object->GetId()),
                         object->GetName().c_str())
                   .c_str());
  object.reset();
}

}  // namespace

void CConfigurationGroup::Destroy(std::unique_ptr<CConfigurationGroup> object) {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.GroupObject");
  LogAndFree(std::move(object), log, "group");
}

void CConfigurationTemplate::Destroy(std::unique_ptr<CConfigurationTemplate> object) {
  static CLogger* const log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TemplateObject");
  LogAndFree(std::move(object), log, "template");
}

void CConfigurationTerminalLinux::Destroy(std::unique_ptr<CConfigurationTerminalLinux> object) {
  LogAndFree(std::move(object), TerminalOperationsLogger(), "linux terminal");
}

void CConfigurationTerminalWindows::Destroy(std::unique_ptr<CConfigurationTerminalWindows> object) {
  if (object) {
    object->m_agentLogFile.clear();
    object->m_agentLogFile.shrink_to_fit();
    object->m_agentLogText.clear();
    object->m_agentLogText.shrink_to_fit();
  }
  LogAndFree(std::move(object), TerminalOperationsLogger(), "windows terminal");
}
