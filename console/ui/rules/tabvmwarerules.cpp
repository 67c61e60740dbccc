/*
 * Moves the VMware page's values between a terminal's configuration and a plain form, with no
 * window involved. Load fills the form, turning empty settings into the defaults the page shows.
 * The caller keeps that form as `loaded` and hands it to Store with the edited one as `current`;
 * Store compares them field by field and records the names it wrote. A stored protocol or network
 * number that no button shows loads as -1, and Store does not write that number. Enabling and
 * FilterTyped work from their arguments alone.
 */
#include "console/ui/rules/tabvmwarerules.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/rules/tabicasettingsrules.h"
#include "console/ui/rules/valuecombos.h"

namespace {

constexpr char kView[] = "vmware/view";
constexpr char kVMware[] = "vmware";

// Each row pairs a control with a label number. The H.264 and MMR button pairs share labels 16 and
// 17, so a change to one of those texts shows in both groups.
const std::vector<DialogItemLabel> kVmwareCaptions = {
    {IDC_VMW_BROKER_LABEL, 660, 0},    {IDC_VMW_AUTO_CONNECT, 661, 0},     {IDC_VMW_DESKTOP_LABEL, 662, 0},
    {IDC_VMW_PROTOCOL_LABEL, 663, 0},  {IDC_VMW_H264_LABEL, 664, 0},       {IDC_VMW_H264_ON, 16, 0},
    {IDC_VMW_H264_OFF, 17, 0},         {IDC_VMW_NETWORK_LABEL, 665, 0},    {IDC_VMW_NETWORK_POOR, 18, 0},
    {IDC_VMW_NETWORK_TYPICAL, 19, 0},  {IDC_VMW_NETWORK_EXCELLENT, 20, 0}, {IDC_VMW_MMR_LABEL, 666, 0},
    {IDC_VMW_MMR_ON, 16, 0},           {IDC_VMW_MMR_OFF, 17, 0},           {IDC_VMW_NO_MENU_BAR, 668, 0},
    {IDC_VMW_SSL_LABEL, 667, 0},       {IDC_VMW_LOGOFF_LABEL, 672, 0},     {IDC_VMW_LOGOFF_NONE, 673, 0},
    {IDC_VMW_LOGOFF_POWEROFF, 674, 0}, {IDC_VMW_LOGOFF_REBOOT, 675, 0},
};

}  // namespace

// Assigning a fresh form brings back the initial values of the struct, so a field added there
// needs no line here.
void CTabVMwareRules::Reset(CTabVMwareForm& form) { form = CTabVMwareForm(); }

void CTabVMwareRules::Load(CTabVMwareForm& form, const CConfigurationTerminal& terminal) {
  form.autoConnect = IsTrue(ReadUnquoted(terminal, kView, "autoConnectDesktop"));
  form.broker = ReadUnquoted(terminal, kView, "defaultBroker");
  form.desktop = ReadUnquoted(terminal, kView, "defaultDesktop");
  form.noMenuBar = IsTrue(ReadUnquoted(terminal, kView, "noMenuBar"));
  const std::string protocol = ReadUnquoted(terminal, kView, "defaultProtocole");
  // An empty protocol counts as PCoIP and case is ignored, so "rdp" checks the RDP button. Another
  // text gives kVMwareProtocolOther, which Store refuses to write.
  form.protocol = protocol.empty() || cstr::EqualsNoCase(protocol, "PCOIP") ? kVMwarePCoIP
                  : cstr::EqualsNoCase(protocol, "RDP")                     ? kVMwareRDP
                                                                            : kVMwareProtocolOther;
  const std::string h264 = ReadUnquoted(terminal, kView, "enableH264");
  // Here an empty value means on, so a terminal with no stored setting shows H.264 as enabled.
  form.h264 = h264.empty() || IsTrue(h264);
  const std::string network = ReadUnquoted(terminal, kView, "connectionUserMode");
  // The numbers are compared as text: "2" gives the poor network, while "02" matches no button and
  // gives kVMwareNetworkOther.
  form.network = network.empty() || network == "0" ? kVMwareTypical
                 : network == "1"                  ? kVMwareExcellent
                 : network == "2"                  ? kVMwarePoor
                                                   : kVMwareNetworkOther;
  form.mmr = IsTrue(ReadUnquoted(terminal, kView, "enableMMR"));
  form.sslMode = CComboBoxSSLVerificationModeRules::TextToMode(ReadUnquoted(terminal, kView, "sslVerificationMode"));
  form.logoff = CTabICASettingsRules::LogoffFromValue(GetConfigValue(terminal, kVMware, "logoff_action", 0));
}

CTabStoreResult CTabVMwareRules::Store(CConfigurationTerminal& terminal, const CTabVMwareForm& loaded,
                                       const CTabVMwareForm& current) {
  CTabStoreResult result;
  // Setting a value and noting its name are one step, so the `written` list cannot drift from what
  // was set.
  auto write = [&](const char* ns, const char* variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, value);
    result.written.push_back(std::string(ns) + "/" + variable);
  };
  // The member pointer picks the same field in both forms. A changed flag is written in capitals,
  // as "TRUE" or "FALSE".
  auto flag = [&](const char* variable, bool CTabVMwareForm::*field) {
    if (loaded.*field != current.*field) write(kView, variable, current.*field ? "TRUE" : "FALSE");
  };
  flag("autoConnectDesktop", &CTabVMwareForm::autoConnect);
  if (loaded.broker != current.broker) write(kView, "defaultBroker", ToConfigValue(current.broker));
  if (loaded.desktop != current.desktop) write(kView, "defaultDesktop", ToConfigValue(current.desktop));
  flag("noMenuBar", &CTabVMwareForm::noMenuBar);
  // A group whose stored value no button shows stays until the user picks
  // a button of it.
  if (loaded.protocol != current.protocol && current.protocol != kVMwareProtocolOther)
    write(kView, "defaultProtocole", current.protocol == kVMwareRDP ? "RDP" : "PCOIP");
  flag("enableH264", &CTabVMwareForm::h264);
  // The enum values are the stored numbers themselves, so picking the poor network writes "2" with
  // no mapping; renumbering the enum would change the stored format.
  if (loaded.network != current.network && current.network != kVMwareNetworkOther)
    write(kView, "connectionUserMode", StrFormat("%d", current.network));
  flag("enableMMR", &CTabVMwareForm::mmr);
  if (loaded.sslMode != current.sslMode)
    write(kView, "sslVerificationMode", CComboBoxSSLVerificationModeRules::ModeToText(current.sslMode));
  if (loaded.logoff != current.logoff && current.logoff != kLogoffOther)
    write(kVMware, "logoff_action", CTabICASettingsRules::LogoffValue(current.logoff));
  return result;
}

std::vector<std::pair<int, bool>> CTabVMwareRules::Enabling(const CTabVMwareForm& form, bool editable) {
  std::vector<std::pair<int, bool>> out;
  for (int id : {IDC_VMW_BROKER_LABEL,      IDC_VMW_BROKER,       IDC_VMW_AUTO_CONNECT,
                 IDC_VMW_PROTOCOL_LABEL,    IDC_VMW_PCOIP,        IDC_VMW_RDP,
                 IDC_VMW_SSL_LABEL,         IDC_VMW_SSL,          IDC_VMW_NO_MENU_BAR,
                 IDC_VMW_H264_LABEL,        IDC_VMW_H264_ON,      IDC_VMW_H264_OFF,
                 IDC_VMW_NETWORK_LABEL,     IDC_VMW_NETWORK_POOR, IDC_VMW_NETWORK_TYPICAL,
                 IDC_VMW_NETWORK_EXCELLENT, IDC_VMW_MMR_LABEL,    IDC_VMW_MMR_ON,
                 IDC_VMW_MMR_OFF,           IDC_VMW_LOGOFF_LABEL, IDC_VMW_LOGOFF_NONE,
                 IDC_VMW_LOGOFF_POWEROFF,   IDC_VMW_LOGOFF_REBOOT})
    out.emplace_back(id, editable);
  // The desktop name and its label are left out of the list above because they also depend on the
  // auto-connect box.
  out.emplace_back(IDC_VMW_DESKTOP_LABEL, editable && form.autoConnect);
  out.emplace_back(IDC_VMW_DESKTOP, editable && form.autoConnect);
  return out;
}

bool CTabVMwareRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                  long selectionEnd, EditFilterResult* result) {
  // For another control `*result` is left untouched, so the caller must look at the return value
  // first.
  if (controlId != IDC_VMW_BROKER) return false;
  EditFilter filter;
  filter.kind = EditFilterKind::URLChars;
  *result = FilterTypedText(filter, before, after, selectionEnd);
  return true;
}

const std::vector<DialogItemLabel>& CTabVMwareRules::CaptionRows() { return kVmwareCaptions; }
