/*
 * Carries settings between the configuration namespaces ica, ica/client and ica/wfclient and a
 * form of plain values, lists and choices. Load fills the form; Store takes that loaded form and
 * the edited one and writes the differences, passing USB rules and COM ports to
 * CICADeviceRedirRules. Enabling derives the usable controls from the form and the selected rows.
 * A USB rule list that was read incompletely is flagged in the form, and both Enabling and Store
 * respect that flag. PlanStoreLogo separately works out where a chosen logo belongs.
 */
#include "console/ui/rules/tabicasettingsrules.h"

#include <cstdlib>
#include <map>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/configlists.h"
#include "console/ui/rules/mirrorimage.h"

namespace {

constexpr char kIca[] = "ica";
constexpr char kClient[] = "ica/client";
constexpr char kWfClient[] = "ica/wfclient";

// Returns the stored form with its quotes, for callers that test for a missing value or unquote it
// themselves.
std::string Read(const CConfigurationObject& object, std::string_view ns, std::string_view variable) {
  return GetConfigValue(object, ns, variable, 0);
}

// The four variables of a drive letter.
std::string EnabledName(const std::string& letter) { return "DriveEnabled" + letter; }
std::string PathName(const std::string& letter) { return "DrivePath" + letter; }
std::string ReadName(const std::string& letter) { return "DriveReadAccess" + letter; }
std::string WriteName(const std::string& letter) { return "DriveWriteAccess" + letter; }

// Letters match regardless of case. The pointer leads into the given vector and is valid only
// while that stays unchanged; null tells Store that a row was deleted or is new.
const CICAClientDrive* FindDrive(const std::vector<CICAClientDrive>& drives, const std::string& letter) {
  for (const CICAClientDrive& d : drives) {
    if (cstr::EqualsNoCase(d.letter, letter)) return &d;
  }
  return nullptr;
}

// The four lists share captions 713, 714 and 715 for their add, edit and delete buttons, and both
// on/off pairs share 290 and 291; changing one label affects all its controls.
const std::vector<DialogItemLabel> kCaptions = {
    {IDC_ICA_STORE_URL_LABEL, 719, 0}, {IDC_ICA_STORE_LOGO_LABEL, 720, 0}, {IDC_ICA_CLIENT_DRIVE, 712, 0},
    {IDC_ICA_ADD_DRIVE, 713, 0},       {IDC_ICA_EDIT_DRIVE, 714, 0},       {IDC_ICA_DELETE_DRIVE, 715, 0},
    {IDC_ICA_USB_LABEL, 742, 0},       {IDC_ICA_ADD_RULE, 713, 0},         {IDC_ICA_EDIT_RULE, 714, 0},
    {IDC_ICA_DELETE_RULE, 715, 0},     {IDC_ICA_PORTS_LABEL, 716, 0},      {IDC_ICA_ADD_PORT, 713, 0},
    {IDC_ICA_EDIT_PORT, 714, 0},       {IDC_ICA_DELETE_PORT, 715, 0},      {IDC_ICA_PARAMETERS_LABEL, 717, 0},
    {IDC_ICA_ADD_PARAMETER, 713, 0},   {IDC_ICA_EDIT_PARAMETER, 714, 0},   {IDC_ICA_DELETE_PARAMETER, 715, 0},
    {IDC_ICA_DISPLAY_LABEL, 721, 0},   {IDC_ICA_FULL_SCREEN, 722, 0},      {IDC_ICA_WINDOWED, 723, 0},
    {IDC_ICA_APPLIANCE_LABEL, 724, 0}, {IDC_ICA_APPLIANCE_ON, 290, 0},     {IDC_ICA_APPLIANCE_OFF, 291, 0},
    {IDC_ICA_HDX_LABEL, 725, 0},       {IDC_ICA_HDX_ON, 290, 0},           {IDC_ICA_HDX_OFF, 291, 0},
    {IDC_ICA_LOGOFF_LABEL, 672, 0},    {IDC_ICA_LOGOFF_NONE, 673, 0},      {IDC_ICA_LOGOFF_POWEROFF, 674, 0},
    {IDC_ICA_LOGOFF_REBOOT, 675, 0},
};

}  // namespace

void CTabICASettingsRules::Reset(CTabICASettingsForm& form) { form = CTabICASettingsForm(); }

// A missing value counts as "none", but an unknown word such as "suspend" becomes kLogoffOther,
// which lets Store leave it as it is.
int CTabICASettingsRules::LogoffFromValue(const std::string& stored) {
  const std::string value = UnquoteValue(stored);
  if (value.empty() || cstr::EqualsNoCase(value, "none")) return kLogoffNone;
  if (cstr::EqualsNoCase(value, "poweroff")) return kLogoffPowerOff;
  if (cstr::EqualsNoCase(value, "reboot")) return kLogoffReboot;
  return kLogoffOther;
}

// Unknown actions fall back to "none". Store filters out kLogoffOther beforehand, otherwise an
// unrecognised stored value would be overwritten by it.
const char* CTabICASettingsRules::LogoffValue(int action) {
  switch (action) {
    case kLogoffPowerOff: return "poweroff";
    case kLogoffReboot: return "reboot";
    default: return "none";
  }
}

// A missing variable means 1. Otherwise the number is kept whole, so a stored 2 stays 2, and text
// that does not start with a number gives 0.
int CTabICASettingsRules::AccessFromValue(const std::string& stored) {
  if (stored.empty()) return 1;
  return std::atoi(UnquoteValue(stored).c_str());
}

void CTabICASettingsRules::Load(CTabICASettingsForm& form, const CConfigurationTerminal& terminal) {
  form.storeUrl = ReadUnquoted(terminal, kIca, "store_url");
  form.storeLogo = ReadUnquoted(terminal, kIca, "store_logo");
  form.clientDrive = cstr::EqualsNoCase(ReadUnquoted(terminal, kClient, "ClientDrive"), "On");
  // Needed because rows are appended below and the caller's form may still hold those of an
  // earlier load.
  form.drives.clear();
  for (char c = 'A'; c <= 'Z'; ++c) {
    const std::string letter(1, c);
    const std::string enabled = Read(terminal, kClient, EnabledName(letter));
    // DriveEnabled decides whether a letter has a row at all: a path or access value stored
    // without it is not shown.
    if (enabled.empty()) continue;
    CICAClientDrive drive;
    drive.letter = letter;
    drive.enabled = cstr::EqualsNoCase(UnquoteValue(enabled), "Yes");
    drive.path = ReadUnquoted(terminal, kClient, PathName(letter));
    drive.read = AccessFromValue(Read(terminal, kClient, ReadName(letter)));
    drive.write = AccessFromValue(Read(terminal, kClient, WriteName(letter)));
    form.drives.push_back(std::move(drive));
  }
  form.usbRules = CICADeviceRedirRules::LoadRules(terminal, &form.usbRulesTruncated);
  form.comPorts = CICADeviceRedirRules::LoadPorts(terminal);
  // Cleared for the same reason as the drives: loading twice would otherwise list each parameter
  // twice.
  form.parameters.clear();
  for (const auto& [name, value] : NamespaceVariables(terminal, kWfClient))
    form.parameters.push_back({name, UnquoteValue(value)});
  form.applianceMode = IsTrue(ReadUnquoted(terminal, kIca, "desktopappliancemode"));
  form.hdxRtme = IsTrue(ReadUnquoted(terminal, kIca, "HDXRTME"));
  const std::string fullScreen = ReadUnquoted(terminal, kIca, "usefullscreen");
  // A missing value means full screen, so windowed mode has to be stored explicitly as "false".
  form.fullScreen = fullScreen.empty() || IsTrue(fullScreen);
  // Passes the stored form, since LogoffFromValue does its own unquoting.
  form.logoff = LogoffFromValue(Read(terminal, kIca, "logoff_action"));
}

CTabStoreResult CTabICASettingsRules::Store(CConfigurationTerminal& terminal, const CTabICASettingsForm& loaded,
                                            const CTabICASettingsForm& current) {
  CTabStoreResult result;
  // Takes plain text and converts it, so values already in stored form must not go through here.
  auto write = [&](const char* ns, const std::string& variable, const std::string& value) {
    SetConfigValue(terminal, ns, variable, ToConfigValue(value));
    result.written.push_back(std::string(ns) + "/" + variable);
  };
  // Reports a variable only when one was really removed, so the written list does not name drive
  // variables that were never stored.
  auto remove = [&](const char* ns, const std::string& variable) {
    if (RemoveVariableNoCase(terminal, ns, variable)) result.written.push_back(std::string(ns) + "/" + variable);
  };

  if (loaded.storeUrl != current.storeUrl) write(kIca, "store_url", current.storeUrl);
  if (loaded.storeLogo != current.storeLogo) write(kIca, "store_logo", current.storeLogo);
  if (loaded.clientDrive != current.clientDrive) write(kClient, "ClientDrive", current.clientDrive ? "On" : "Off");

  // Drives: a deleted row loses its four variables; a row writes the
  // variables whose value changed (all four for a new row).
  if (loaded.drives != current.drives) {
    // Rows are matched by letter. Changing drive C to D removes the four C variables here and then
    // writes four for D below, as D has no old row; merely reordering rows writes nothing.
    for (const CICAClientDrive& old : loaded.drives) {
      if (FindDrive(current.drives, old.letter) != nullptr) continue;
      for (const std::string& name :
           {EnabledName(old.letter), PathName(old.letter), ReadName(old.letter), WriteName(old.letter)})
        remove(kClient, name);
    }
    for (const CICAClientDrive& drive : current.drives) {
      const CICAClientDrive* old = FindDrive(loaded.drives, drive.letter);
      if (old == nullptr || old->enabled != drive.enabled)
        write(kClient, EnabledName(drive.letter), drive.enabled ? "Yes" : "No");
      if (old == nullptr || old->path != drive.path) write(kClient, PathName(drive.letter), drive.path);
      if (old == nullptr || old->read != drive.read)
        write(kClient, ReadName(drive.letter), StrFormat("%d", drive.read));
      if (old == nullptr || old->write != drive.write)
        write(kClient, WriteName(drive.letter), StrFormat("%d", drive.write));
    }
  }

  // Rules the page could not read whole stay as they are stored.
  if (!loaded.usbRulesTruncated && !current.usbRulesTruncated)
    CICADeviceRedirRules::StoreRules(terminal, loaded.usbRules, current.usbRules, result);
  CICADeviceRedirRules::StorePorts(terminal, loaded.comPorts, current.comPorts, result);

  // Parameters: the namespace's variables are written again in the rows'
  // order; a row the load showed keeps its value as it was stored.
  if (loaded.parameters != current.parameters) {
    // Copied before the namespace is emptied, because this is the only source of the original
    // spelling. A multimap is used so that a name occurring more than once keeps each of its
    // values.
    std::multimap<std::string, std::string> stored;
    for (const auto& [name, value] : NamespaceVariables(terminal, kWfClient)) stored.emplace(name, value);
    RemoveNamespaceVariables(terminal, kWfClient);
    for (const CICAClientParameter& row : current.parameters) {
      std::string value = ToConfigValue(row.value);
      // Looks for a stored value of this name that reads the same once unquoted. If the load
      // showed 5 for a quoted "5", an untouched row gets the quoted text back, while a row changed
      // to 6 gets ToConfigValue's form.
      for (auto [at, end] = stored.equal_range(row.name); at != end; ++at) {
        if (UnquoteValue(at->second) == row.value) {
          value = at->second;
          // Each stored value is used for one row at most. Erasing invalidates the iterator, so
          // the break has to follow at once.
          stored.erase(at);
          break;
        }
      }
      // Set directly in the tree, not through write, because the value is already in stored form
      // and would be converted a second time.
      terminal.GetConfigTree().SetVariable(kWfClient, row.name, value);
    }
    // The whole namespace was rewritten, so it is reported once by its name instead of variable by
    // variable.
    result.written.push_back(kWfClient);
  }

  if (loaded.applianceMode != current.applianceMode)
    write(kIca, "desktopappliancemode", current.applianceMode ? "true" : "false");
  if (loaded.hdxRtme != current.hdxRtme) write(kIca, "HDXRTME", current.hdxRtme ? "true" : "false");
  if (loaded.fullScreen != current.fullScreen) write(kIca, "usefullscreen", current.fullScreen ? "true" : "false");
  // A value no radio button shows stays until the user picks one.
  if (loaded.logoff != current.logoff && current.logoff != kLogoffOther)
    write(kIca, "logoff_action", LogoffValue(current.logoff));
  return result;
}

// Lists each control with its state. A negative index in the selection means no row is selected,
// which greys the edit and delete buttons of that list.
std::vector<std::pair<int, bool>> CTabICASettingsRules::Enabling(const CTabICASettingsForm& form,
                                                                 const CTabICASelection& selection, bool editable) {
  std::vector<std::pair<int, bool>> out;
  for (int id : {IDC_ICA_STORE_URL, IDC_ICA_STORE_LOGO, IDC_ICA_BROWSE_LOGO, IDC_ICA_CLIENT_DRIVE, IDC_ICA_USB_RULES,
                 IDC_ICA_PORTS, IDC_ICA_ADD_PORT, IDC_ICA_PARAMETERS, IDC_ICA_ADD_PARAMETER, IDC_ICA_FULL_SCREEN,
                 IDC_ICA_WINDOWED, IDC_ICA_APPLIANCE_ON, IDC_ICA_APPLIANCE_OFF, IDC_ICA_HDX_ON, IDC_ICA_HDX_OFF,
                 IDC_ICA_LOGOFF_NONE, IDC_ICA_LOGOFF_POWEROFF, IDC_ICA_LOGOFF_REBOOT})
    out.emplace_back(id, editable);
  // Unchecking the client drive box greys the drive list but drops no rows: Store compares the
  // drives whatever that box says.
  const bool drives = editable && form.clientDrive;
  out.emplace_back(IDC_ICA_DRIVES, drives);
  out.emplace_back(IDC_ICA_ADD_DRIVE, drives);
  const bool drive = drives && selection.drive >= 0;
  out.emplace_back(IDC_ICA_EDIT_DRIVE, drive);
  out.emplace_back(IDC_ICA_DELETE_DRIVE, drive);
  // Rules the page could not read whole cannot be changed here.
  const bool rulesEditable = editable && !form.usbRulesTruncated;
  out.emplace_back(IDC_ICA_ADD_RULE, rulesEditable);
  const bool rule = rulesEditable && selection.usbRule >= 0;
  out.emplace_back(IDC_ICA_EDIT_RULE, rule);
  out.emplace_back(IDC_ICA_DELETE_RULE, rule);
  const int rules = static_cast<int>(form.usbRules.size());
  // Moving also needs a target position, so CanMove gets the direction, -1 for up and 1 for down,
  // together with the number of rules.
  out.emplace_back(IDC_ICA_RULE_UP, rulesEditable && CICADeviceRedirRules::CanMove(selection.usbRule, -1, rules));
  out.emplace_back(IDC_ICA_RULE_DOWN, rulesEditable && CICADeviceRedirRules::CanMove(selection.usbRule, 1, rules));
  const bool port = editable && selection.comPort >= 0;
  out.emplace_back(IDC_ICA_EDIT_PORT, port);
  out.emplace_back(IDC_ICA_DELETE_PORT, port);
  const bool parameter = editable && selection.parameter >= 0;
  out.emplace_back(IDC_ICA_EDIT_PARAMETER, parameter);
  out.emplace_back(IDC_ICA_DELETE_PARAMETER, parameter);
  return out;
}

bool CTabICASettingsRules::FilterTyped(int controlId, const std::wstring& before, const std::wstring& after,
                                       long selectionEnd, EditFilterResult* result) {
  // Only the store address is filtered; for other controls the result is left untouched and the
  // typed text stands.
  if (controlId != IDC_ICA_STORE_URL) return false;
  EditFilter filter;
  filter.kind = EditFilterKind::URLChars;
  filter.urlFlag = true;
  filter.commaFlag = false;
  *result = FilterTypedText(filter, before, after, selectionEnd);
  return true;
}

// Works out the configuration value and the local path for a logo but copies nothing itself; the
// caller has to check ok first.
CStoreLogoPlan CTabICASettingsRules::PlanStoreLogo(const CConfigurationTerminal& terminal, bool isLinux,
                                                   const std::string& chosenPath) {
  CStoreLogoPlan plan;
  std::string name, extension;
  // The name is filled for the message even when the file is refused, so it is declared outside
  // the test.
  if (!SplitImageFileName(chosenPath, isLinux, &name, &extension)) {
    plan.message = BadImageFileMessage(GetInterfaceLanguage(), name);
    return plan;
  }
  // The chosen file's own name is dropped and only its extension kept: "pic.png" becomes
  // "logo_store.png", giving "/config/logo_store.png" on Linux.
  const std::string file = "logo_store." + extension;
  if (isLinux) {
    plan.value = "/config/" + file;
    plan.localCopy = terminal.GetMirrorFilePath(plan.value);
  } else {
    plan.value = std::string(kWindowsImageFolder) + "\\" + file;
    plan.localCopy = MakePath(terminal.GetLocalConfigDir(), file);
  }
  // An empty local path means there is nowhere to put the copy. The plan then fails with the same
  // message as a bad file name, although value is already filled.
  plan.ok = !plan.localCopy.empty();
  if (!plan.ok) plan.message = BadImageFileMessage(GetInterfaceLanguage(), name);
  return plan;
}

const std::vector<DialogItemLabel>& CTabICASettingsRules::CaptionRows() { return kCaptions; }
