#include "console/app/commands/templatecommands.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

CConfigurationTemplate* TemplateOf(ICommandWindow& window, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::Template) return nullptr;
  return dynamic_cast<CConfigurationTemplate*>(window.ObjectOf(node));
}

}  // namespace

bool RunDisplayTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* tpl = TemplateOf(window, node);
  if (tpl != nullptr) window.ShowText(Label(175), Label(176), FormatConfigFlat(tpl->GetConfigTree()));
  return true;
}

bool RunOpenTemplateFolder(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* tpl = TemplateOf(window, node);
  if (tpl == nullptr) return true;
  const std::string folder = tpl->GetTemplateDir();
  std::string error;
    if (!window.OpenFolder(folder, &error) && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
    Log()->ErrorFormat("Unable to open '%s' (%s)", folder.c_str(), error.c_str());
  return true;
}

bool RunRenameTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TemplateOf(window, node) != nullptr) window.StartRename(node);
  return true;
}

namespace {

// The template of a Linux terminal taken off on the server; false when the
// server refused (told through the window).
bool RemoveTemplateOnServer(ICommandWindow& window, const CConfigurationTerminal& terminal) {
  const CFleetServerResult removed =
      window.FleetServer().RemoveTerminalTemplate(static_cast<unsigned>(terminal.GetId()));
  if (removed.ok) return true;
  window.ReportServerFailure(
      FormatLabelText(GetInterfaceLanguage(), 3, 129, terminal.GetName().c_str(), removed.error.c_str()));
  return false;
}

}  // namespace

bool RunRemoveTerminalTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  if (!window.IsClientServer()) {
    window.Tell(Label(80), Label(123), CommandBoxIcon::Warning);
    return true;
  }
  if (RemoveTemplateOnServer(window, *terminal)) window.ReloadFleetTree();
  return true;
}

bool RunRemoveGroupTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!window.IsClientServer()) {
    window.Tell(Label(80), Label(123), CommandBoxIcon::Warning);
    return true;
  }
  if (!IsGroupNode(window, node)) return true;
  CConfigurationObject* group = window.ObjectOf(node);
  const std::string groupName = group != nullptr ? group->GetName() : window.CaptionOf(node);
  if (!window.Confirm(FormatLabelText(GetInterfaceLanguage(), 0, 83, groupName.c_str()), Label(122), true)) return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Removing template for all terminals in group '%s'...", groupName.c_str());
  // The group's own Linux terminals, in tree order; the first refusal ends
  // the run.
  for (CommandNode child : window.ChildrenOf(node)) {
    CConfigurationTerminal* terminal = LinuxTerminalOf(window, child);
    if (terminal != nullptr && !RemoveTemplateOnServer(window, *terminal)) return true;
  }
  window.ReloadFleetTree();
  return true;
}

bool IsTemplateFolderOf(const std::string& folder, const std::string& idText) {
  if (idText.empty() || folder.empty() || folder[0] != '/') return false;
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind('/');
  return trimmed.substr(slash + 1) == idText && slash > 0;
}

bool RunDeleteTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* tpl = TemplateOf(window, node);
  if (tpl == nullptr) return true;
  const std::string name = tpl->GetName();
  if (!window.Confirm(LabelWith(179, name), Label(122), false)) return true;
  if (window.IsClientServer()) {
    const CFleetServerResult removed = window.FleetServer().DeleteTemplate(static_cast<unsigned>(tpl->GetId()));
    if (!removed.ok) {
      window.ReportServerFailure(FormatLabelText(GetInterfaceLanguage(), 3, 137, name.c_str(), removed.error.c_str()));
      return true;
    }
  } else {
    // The template's own folder (named after its id) with its content; the
    // node goes even when the folder could not be removed.
    const std::string folder = tpl->GetTemplateDir();
    std::error_code failure;
    std::string reason;
    if (!IsTemplateFolderOf(folder, tpl->GetIdText()))
      reason = "not a template folder: " + folder;
    else if (std::filesystem::remove_all(folder, failure) == static_cast<std::uintmax_t>(-1) || failure)
      reason = failure.message();
    if (!reason.empty()) {
      const std::string text = FormatLabelText(GetInterfaceLanguage(), 0, 47, name.c_str(), reason.c_str());
      if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(text.c_str());
      window.Tell(text, Label(120), CommandBoxIcon::Error);
    }
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Template '%s' deleted", name.c_str());
  window.RemoveTemplateNode(node);
  return true;
}
