// The console's globals, defined in one unit so that they are built in this
// order before the entry point (and destroyed in the reverse order at exit).
// The log factory is built ahead of all of them, so the registry reads here
// may log.
#include "console/model/consoleglobals.h"

#include <atomic>

#include "console/model/configobjects.h"
#include "console/model/termoperations.h"
#include "console/settings/registrysettings.h"

namespace {

std::mutex& OrderLock() {
  static std::mutex lock;
  return lock;
}

std::vector<int>& Order() {
  static std::vector<int> order;
  return order;
}

// Notes that start-up row `row` has been built.
struct RowMark {
  explicit RowMark(int row) {
    std::lock_guard<std::mutex> hold(OrderLock());
    Order().push_back(row);
  }
};

template <typename T>
struct Row {
  template <typename... Args>
  explicit Row(int row, Args&&... args) : value(std::forward<Args>(args)...), mark(row) {}
  T value;
  RowMark mark;
};

// Row 13: default of the largest number of terminals updated at once.
const Row<DWORD> g_updateMaxTerminalGlobal(13, CRegistrySettings::GetMachineUpdateMaxTerminalGlobal());
// Row 17: the four per-type default objects.
Row<CConfigurationObject> g_genericDefault(17, CONFIG_TYPE_GENERIC, CONFIG_DEFAULT_OBJECT_ID, "GenericDefault");
Row<CConfigurationObject> g_groupDefault(17, CONFIG_TYPE_GROUP, CONFIG_DEFAULT_OBJECT_ID, "GroupDefault");
Row<CConfigurationObject> g_terminalLinuxDefault(17, CONFIG_TYPE_TERMINAL_LINUX, CONFIG_DEFAULT_OBJECT_ID,
                                                 "TerminalLinuxDefault");
Row<CConfigurationObject> g_terminalWindowsDefault(17, CONFIG_TYPE_TERMINAL_WINDOWS, CONFIG_DEFAULT_OBJECT_ID,
                                                   "TerminalWindowsDefault");
// Row 18: the switch to the command-line tools.
const Row<int> g_noLibSSH2(18, CRegistrySettings::GetMachineNoLibSSH2());
// Row 19: second copy of row 13, read again.
const Row<DWORD> g_updateMaxTerminalGlobalCopy(19, CRegistrySettings::GetMachineUpdateMaxTerminalGlobal());
// Row 20: the operation slots.
Row<CTerminalOperationSlots> g_operationSlots(20);
// Row 28: the epoch date.
const Row<CDateTimeEx> g_epochDate(28);

}  // namespace

DWORD GetUpdateMaxTerminalGlobal() { return g_updateMaxTerminalGlobal.value; }
DWORD GetUpdateMaxTerminalGlobalCopy() { return g_updateMaxTerminalGlobalCopy.value; }
int GetNoLibSSH2() { return g_noLibSSH2.value; }
const CDateTimeEx& GetEpochDate() { return g_epochDate.value; }

CConfigurationObject& GetGenericDefault() { return g_genericDefault.value; }
CConfigurationObject& GetGroupDefault() { return g_groupDefault.value; }
CConfigurationObject& GetTerminalLinuxDefault() { return g_terminalLinuxDefault.value; }
CConfigurationObject& GetTerminalWindowsDefault() { return g_terminalWindowsDefault.value; }
CTerminalOperationSlots& GetTerminalOperationSlots() { return g_operationSlots.value; }

std::vector<int> GetConsoleGlobalsBuildOrder() {
  std::lock_guard<std::mutex> hold(OrderLock());
  return Order();
}

namespace {
std::atomic<int> g_forceLoadTerminalConfigOnError{0};
}  // namespace

int GetForceLoadTerminalConfigOnError() { return g_forceLoadTerminalConfigOnError.load(); }
void SetForceLoadTerminalConfigOnError(int value) { g_forceLoadTerminalConfigOnError.store(value); }

DWORD NextLocalObjectId() {
  static std::atomic<DWORD> s_lastId{0};
  return ++s_lastId;
}
