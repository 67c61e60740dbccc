/*
 * Builds and destroys the fleet's configuration objects, keeps process-wide counts of the live
 * ones, and carries the part of a terminal that worker threads share: its status word and its
 * message texts. An operation passes through the status word as a claim (Queued), a wait for a
 * slot, Busy, and then free again, so ClaimOperation or CancelClaim and BeginOperation or
 * EndOperation belong together in pairs. Status bits change atomically and without a lock, while
 * the texts and the running operation are reached under m_textLock. Small helpers turn type
 * numbers and status words into text and fill the USB and string pair lists.
 */
#include "console/model/configobjects.h"

#include <utility>

#include "commonlib/base/inetaddress.h"
#include "commonlib/base/strformat.h"
#include "console/model/termenvironment.h"
#include "console/model/terminallog.h"
#include "console/model/termoperations.h"
#include "logging/logfactory.h"

namespace {

// Raised in the constructors and lowered in the destructors; atomic, so objects may come and go on
// different threads without a lost count.
std::atomic<int> g_groupCount{0};
std::atomic<int> g_templateCount{0};
std::atomic<int> g_terminalCount{0};

CLogger* Logger(const char* name) { return g_LogFactory.GetLogger(name); }

CLogger* GroupLogger() {
  // Looked up at the first call and kept; C++ runs the initialisation of a local static once, even
  // when threads race to it.
  static CLogger* s_log = Logger("net.trevalo.Harbix.Client.GroupObject");
  return s_log;
}

CLogger* TemplateLogger() {
  static CLogger* s_log = Logger("net.trevalo.Harbix.Client.TemplateObject");
  return s_log;
}

const char* const kZeroMAC = "00:00:00:00:00:00";

}  // namespace

// ---------------------------------------------------------------------------
// Names

const char* ConfigTypeName(DWORD type) {
  // Every path returns a string literal, so callers never free the result and can pass it straight
  // to a %s format.
  switch (type) {
    case CONFIG_TYPE_GENERIC: return "Generic";
    case CONFIG_TYPE_GROUP: return "Group";
    case CONFIG_TYPE_TERMINAL_LINUX: return "TerminalLinux";
    case CONFIG_TYPE_TERMINAL_WINDOWS: return "TerminalWindows";
    case CONFIG_TYPE_TEMPLATE: return "Template";
    default: return "[UnknownConfType]";
  }
}

std::string StatusFlagsToText(DWORD flags, BOOL withHex) {
  // The order of this table, not that of the bits, is the order of the names in the text. With
  // withHex, 80000002h gives "80000002h ConfigLoaded Busy".
  static const struct {
    DWORD mask;
    const char* name;
  } kNames[] = {
      {STATUS_NEW, "New"},
      {STATUS_CONFIG_LOADED, "ConfigLoaded"},
      {STATUS_CONFIG_CHANGED, "ConfigChanged"},
      {STATUS_SYS_CHANGED, "SysChanged"},
      {STATUS_PING, "Ping"},
      {STATUS_UP, "Up"},
      {STATUS_ERROR, "Error"},
      {STATUS_BUSY, "Busy"},
      {STATUS_QUEUED, "Queued"},
  };
  std::string text = withHex ? StrFormat("%08lXh", static_cast<unsigned long>(flags)) : std::string();
  // Without a set bit the loop below would add nothing, so zero is handled here: "00000000h None"
  // with the hex form, "None" without.
  if (flags == 0) {
    if (!text.empty()) text += ' ';
    return text + "None";
  }
  for (const auto& n : kNames) {
    if ((flags & n.mask) == 0) continue;
    if (!text.empty()) text += ' ';
    text += n.name;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Objects

CConfigurationObject::CConfigurationObject(DWORD type, DWORD id, std::string name)
    : m_id(id), m_type(type), m_name(std::move(name)) {}

CConfigurationObject::~CConfigurationObject() = default;

// Six digits are a minimum, not a limit: 42 gives "000042", but CONFIG_DEFAULT_OBJECT_ID gives the
// ten digits of "4294967295".
std::string CConfigurationObject::GetIdText() const { return StrFormat("%06u", m_id); }

void CConfigurationObject::RemoveConfigValue(std::string_view ns, std::string_view variable) {
  m_config.RemoveVariable(ns, variable);
}

CConfigurationGroup::CConfigurationGroup(DWORD id, std::string name, std::string updateTimeRange,
                                         DWORD updateMaxTerminals, DWORD updateMaxBandwidth, std::string ipRange,
                                         const std::string& /*rootPassword*/, DWORD ignoreReassignIP)
    : CConfigurationObject(CONFIG_TYPE_GROUP, id, std::move(name)),
      m_updateTimeRange(std::move(updateTimeRange)),
      m_updateMaxTerminals(updateMaxTerminals),
      m_updateMaxBandwidth(updateMaxBandwidth),
      m_ipRange(std::move(ipRange)),
      m_ignoreReassignIP(ignoreReassignIP) {
  ++g_groupCount;
  CLogger* log = GroupLogger();
  // The log reads m_name, because the parameter `name` has already been moved from by this point.
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG))
    log->DebugFormat("Creating new group object (ID:%u):'%s'", m_id, m_name.c_str());
}

CConfigurationGroup::~CConfigurationGroup() { --g_groupCount; }

CConfigurationTemplate::CConfigurationTemplate(DWORD id, std::string name)
    : CConfigurationObject(CONFIG_TYPE_TEMPLATE, id, std::move(name)) {
  ++g_templateCount;
  CLogger* log = TemplateLogger();
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    log->DebugFormat("Creating new template object (ID:%u):'%s'", m_id, m_name.c_str());
    // The folder name is built from the id, which the base constructor has set before this body
    // runs.
    log->DebugFormat("    TemplateDir: '%s'", GetTemplateDir().c_str());
  }
}

CConfigurationTemplate::~CConfigurationTemplate() { --g_templateCount; }

CConfigurationTerminal::CConfigurationTerminal(DWORD type, DWORD id, std::string name, std::string mac1,
                                               std::string mac2, std::string mac3, std::uint32_t ip1, std::uint32_t ip2,
                                               std::uint32_t ip3, std::uint32_t netmask1, std::uint32_t netmask2,
                                               std::uint32_t netmask3, std::string connectAddress, WORD port,
                                               std::string serialNumber, DWORD modelId, int osMajor, int osMinor)
    : CConfigurationObject(type, id, std::move(name)) {
  m_mac1 = std::move(mac1);
  m_mac2 = std::move(mac2);
  m_mac3 = std::move(mac3);
  // Addresses arrive as numbers in network order and are kept only as text, so later readers need
  // no conversion.
  m_ip1 = NetIPv4ToText(ip1);
  m_ip2 = NetIPv4ToText(ip2);
  m_ip3 = NetIPv4ToText(ip3);
  m_netmask1 = NetIPv4ToText(netmask1);
  m_netmask2 = NetIPv4ToText(netmask2);
  m_netmask3 = NetIPv4ToText(netmask3);
  m_connectAddress = std::move(connectAddress);
  m_port = port;
  // Both ports start out equal; they are separate fields, so a change to one leaves the other as
  // it was.
  m_configuredPort = port;
  m_serialNumber = std::move(serialNumber);
  m_modelId = modelId;
  m_osMajor = osMajor;
  m_osMinor = osMinor;
  // Counted in the shared base, so Linux and Windows terminals add to the same total.
  ++g_terminalCount;
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_DEBUG)) {
    const std::string model = GetModelName();
    log->DebugFormat(
        "Creating new terminal object '%s' (ID:%u):'%s', IP:%s, Netmask:%s, MAC:%s, termtype:%d(%s), osvers:%d.%d",
        model.c_str(), m_id, m_name.c_str(), m_ip1.c_str(), m_netmask1.c_str(), m_mac1.c_str(),
        static_cast<int>(m_modelId), model.c_str(), m_osMajor, m_osMinor);
  }
  ResetStatus();
}

CConfigurationTerminal::~CConfigurationTerminal() { --g_terminalCount; }

CConfigurationTerminalLinux::CConfigurationTerminalLinux(
    DWORD id, std::string name, std::string mac1, std::string mac2, std::string mac3, std::uint32_t ip1,
    std::uint32_t ip2, std::uint32_t ip3, std::uint32_t netmask1, std::uint32_t netmask2, std::uint32_t netmask3,
    std::string connectAddress, WORD port, std::string serialNumber, DWORD modelId, int osMajor, int osMinor)
    : CConfigurationTerminal(CONFIG_TYPE_TERMINAL_LINUX, id, std::move(name), std::move(mac1), std::move(mac2),
                             std::move(mac3), ip1, ip2, ip3, netmask1, netmask2, netmask3, std::move(connectAddress),
                             port, std::move(serialNumber), modelId, osMajor, osMinor) {}

CConfigurationTerminalLinux::~CConfigurationTerminalLinux() = default;

// Takes no connect address and no serial number: the base gets empty strings for both, and with an
// empty connect address GetConnectAddress gives the active address.
CConfigurationTerminalWindows::CConfigurationTerminalWindows(DWORD id, std::string name, std::string mac1,
                                                             std::string mac2, std::string mac3, std::uint32_t ip1,
                                                             std::uint32_t ip2, std::uint32_t ip3,
                                                             std::uint32_t netmask1, std::uint32_t netmask2,
                                                             std::uint32_t netmask3, WORD port, DWORD modelId,
                                                             int osMajor, int osMinor)
    : CConfigurationTerminal(CONFIG_TYPE_TERMINAL_WINDOWS, id, std::move(name), std::move(mac1), std::move(mac2),
                             std::move(mac3), ip1, ip2, ip3, netmask1, netmask2, netmask3, std::string(), port,
                             std::string(), modelId, osMajor, osMinor) {}

CConfigurationTerminalWindows::~CConfigurationTerminalWindows() = default;

// Each count is read on its own, so three calls in a row need not describe the same moment while
// objects are being made or freed.
int GetLiveGroupObjectCount() { return g_groupCount.load(); }
int GetLiveTemplateObjectCount() { return g_templateCount.load(); }
int GetLiveTerminalObjectCount() { return g_terminalCount.load(); }

// ---------------------------------------------------------------------------
// Status word and error record

void CConfigurationTerminal::SetStatusBit(int bit, int value) {
  // Masking with 31 keeps the shift within the word, and the unsigned 1 makes bit 31 (Busy) valid.
  // Bit 26 gives 0x4000000.
  const DWORD mask = 1u << (bit & 31);
  // The atomic read-modify-write keeps changes that other threads make to other bits at the same
  // time, and returns the word as it was before.
  const DWORD old = value ? m_status.fetch_or(mask) : m_status.fetch_and(~mask);
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_TRACE)) {
    log->TraceFormat("'%s' SetStatusBit %d value:%d (old status:%08lX)", m_name.c_str(), bit, value,
                     static_cast<unsigned long>(old));
    // Worked out from the old word rather than read again, so the line shows this change alone
    // even if another thread has changed the word since.
    log->TraceFormat("'%s' New Status:%08lX", m_name.c_str(),
                     static_cast<unsigned long>(value ? (old | mask) : (old & ~mask)));
  }
}

bool CConfigurationTerminal::ClaimOperation() {
  DWORD old = m_status.load();
  do {
    // A failed exchange puts the current word into `old`, so the test runs again on fresh bits and
    // two starters can never both win. From 0x2 a successful claim leaves 0x4000002.
    if (old & (STATUS_BUSY | STATUS_QUEUED)) return false;
  } while (!m_status.compare_exchange_weak(old, old | STATUS_QUEUED));
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_TRACE)) {
    log->TraceFormat("'%s' SetStatusBit %d value:%d (old status:%08lX)", m_name.c_str(), STATUS_BIT_QUEUED, 1,
                     static_cast<unsigned long>(old));
    log->TraceFormat("'%s' New Status:%08lX", m_name.c_str(), static_cast<unsigned long>(old | STATUS_QUEUED));
  }
  return true;
}

void CConfigurationTerminal::CancelClaim() {
  // Taken off before Queued is cleared: once the terminal looks free, another starter may claim it
  // and record its own operation, which a later take would wipe out.
  TakeRunningOperation();
  SetStatusBit(STATUS_BIT_QUEUED, 0);
}

void CConfigurationTerminal::BeginOperation() {
  // Changes nothing when a starter has already claimed the terminal; an operation begun without a
  // claim shows as Queued from here while it waits.
  SetStatusBit(STATUS_BIT_QUEUED, 1);
  // The place in line drawn when the operation was started, else a new one.
  GetTerminalOperationSlots().Acquire(m_slotTicket.exchange(0));
  // Busy before Queued goes, so the terminal is never seen free meanwhile.
  SetStatusBit(STATUS_BIT_BUSY, 1);
  SetStatusBit(STATUS_BIT_QUEUED, 0);
  // A copy made under the lock, so the workers are called without holding it. An operation that
  // was not recorded is not announced.
  const CRunningOperation running = GetRunningOperation();
  ITerminalOperationWorkers* workers = GetOperationWorkers();
  if (running.operation != TerminalOperation::None && workers != nullptr) workers->OperationBegun(*this, running);
}

void CConfigurationTerminal::EndOperation() {
  // Told while the terminal is still the operation's: once Busy goes, its
  // owner may drop it.
  const CRunningOperation running = TakeRunningOperation();
  ITerminalOperationWorkers* workers = GetOperationWorkers();
  if (running.operation != TerminalOperation::None && workers != nullptr) workers->OperationEnding(*this, running);
  SetStatusBit(STATUS_BIT_BUSY, 0);
  // Given back after Busy is cleared, so an operation waiting for this slot starts only once this
  // one no longer marks its terminal as busy.
  GetTerminalOperationSlots().Release();
}

CRunningOperation CConfigurationTerminal::GetRunningOperation() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_running;
}

CRunningOperation CConfigurationTerminal::TakeRunningOperation() {
  std::lock_guard<std::mutex> hold(m_textLock);
  // Reads and empties the record under one lock, so if two threads call this, only one gets the
  // operation and the other gets None.
  return std::exchange(m_running, CRunningOperation());
}

void CConfigurationTerminal::SetError(const char* text, const char* detail) {
  if (text == nullptr) {
    {
      std::lock_guard<std::mutex> hold(m_textLock);
      m_errorText.clear();
      m_errorDetail.clear();
    }
    SetStatusBit(STATUS_BIT_ERROR, 0);
    return;
  }
  // Reached only for a real error; clearing an error by a null text leaves the argument alone.
  m_operationArgument = 0;
  std::string shownDetail;
  {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_errorText = text;
    // Without a new detail the stored one stays, so SetErrorDetail("timeout") followed by
    // SetError("Read failed") records and logs both.
    if (detail != nullptr && *detail != '\0') m_errorDetail = detail;
    // Copied out so that the logging below runs without the lock.
    shownDetail = m_errorDetail;
  }
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_ERROR)) {
    log->ErrorFormat("Error on '%s' (%s - %s)", GetDisplayLabel().c_str(), text, shownDetail.c_str());
  }
  // Set after the texts are stored, so a thread that sees the Error bit finds the text that
  // belongs to it.
  SetStatusBit(STATUS_BIT_ERROR, 1);
}

std::string CConfigurationTerminal::GetErrorText() const {
  // Returns a copy made under the lock; a reference could be read while a worker replaces the
  // text.
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_errorText;
}

std::string CConfigurationTerminal::GetErrorDetail() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_errorDetail;
}

// Stores the detail alone: the Error bit and the error text do not change until SetError is
// called.
void CConfigurationTerminal::SetErrorDetail(std::string detail) {
  std::lock_guard<std::mutex> hold(m_textLock);
  m_errorDetail = std::move(detail);
}

// The Error bit goes, but the stored error texts and the last config message stay. For example,
// status 0x44000003 becomes 0x4000000, with only Queued left.
void CConfigurationTerminal::ResetStatus() {
  CLogger* log = TerminalOperationsLogger();
  if (log->IsEnabledFor(LOG_LEVEL_TRACE)) log->TraceFormat("Resetting terminal status for '%s'", m_name.c_str());
  m_config.RemoveAll();
  // The claim of the operation that resets (Queued, Busy) stays, so no other
  // starter can take the terminal meanwhile.
  m_status.fetch_and(STATUS_QUEUED | STATUS_BUSY);
  m_sshInfos.clear();
  m_runningPrograms.clear();
}

void CConfigurationTerminal::SetLastConfigMessage(const char* text) {
  bool set = false;
  {
    std::lock_guard<std::mutex> hold(m_textLock);
    m_lastConfigMessage = text ? text : "";
    // Decided under the lock from the stored text, so null and "" both clear the bit and any other
    // text sets it.
    set = !m_lastConfigMessage.empty();
  }
  SetStatusBit(STATUS_BIT_LAST_CONFIG_MESSAGE, set ? 1 : 0);
}

std::string CConfigurationTerminal::GetLastConfigMessage() const {
  std::lock_guard<std::mutex> hold(m_textLock);
  return m_lastConfigMessage;
}

// Null becomes an empty name, since assigning a null pointer to a std::string is undefined.
void CConfigurationTerminal::SetUserName(const char* text) { m_userName = text ? text : ""; }

// ---------------------------------------------------------------------------
// Auxiliary records

void AddUSBDeviceLine(CUSBDeviceArray& devices, const std::string& line) {
  // Fields after the fourth are dropped.
  CStringArraySplit fields(line, ',');
  devices.push_back({fields.GetAt(0), fields.GetAt(1), fields.GetAt(2), fields.GetAt(3)});
}

void AppendStringPairs(CStringPairArray& pairs, const CStringArray& list, const std::string& second) {
  for (const std::string& item : list) pairs.emplace_back(item, second);
}
