#include "console/app/commands/templatecommands.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "commonlib/base/htmltext.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/app/commands/templateload.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/terminalhelpers.h"
#include "console/model/termenvironment.h"
#include "console/operations/templatefiles.h"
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
  if (tpl != nullptr) ShowText(window, Label(175), Label(176), GetConfigAsText(*tpl));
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

void LogInfo(const std::string& line) {
  if (!line.empty() && Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->Info(line.c_str());
}

// One step of a run over terminals: its log line, written when the run
// reaches it, and the terminal it acts on (node 0: the line only). The
// terminal's id and name go with it, for a worker that may not touch the
// tree.
struct TerminalStep {
  std::string logLine;
  CommandNode node = 0;
  unsigned terminalId = 0;
  std::string terminalName;
};

TerminalStep LineStep(std::string logLine) {
  TerminalStep step;
  step.logLine = std::move(logLine);
  return step;
}

TerminalStep TerminalStepOf(CommandNode node, const CConfigurationTerminal& terminal, std::string logLine = {}) {
  return {std::move(logLine), node, static_cast<unsigned>(terminal.GetId()), terminal.GetName()};
}

// Where a run of server requests ended: at the terminal the server refused
// (with the server's text), or after the last step.
struct TerminalRunEnd {
  bool refused = false;
  std::string terminalName;
  std::string error;
};

using TerminalRequest = std::function<CFleetServerResult(const CFleetServer&, unsigned terminalId)>;

// The steps by a worker: each line logged when reached and each terminal's
// request sent, in order; the first refusal ends the run. `done` gets the
// end on the window's thread.
void StartTerminalRequests(ICommandWindow& window, std::vector<TerminalStep> steps, TerminalRequest request,
                           std::function<void(const TerminalRunEnd&)> done) {
  StartServerRequest<TerminalRunEnd>(
      window,
      [steps = std::move(steps), request = std::move(request)](const CFleetServer& server) {
        TerminalRunEnd end;
        for (const TerminalStep& step : steps) {
          LogInfo(step.logLine);
          if (step.node == 0) continue;
          const CFleetServerResult result = request(server, step.terminalId);
          if (!result.ok) {
            end.refused = true;
            end.terminalName = step.terminalName;
            end.error = result.error;
            break;
          }
        }
        return end;
      },
      std::move(done));
}

// ---- applying a template ----

std::string ModelNameOf(const CConfigurationTerminal& terminal) { return GetTerminalModelName(terminal.m_modelId); }

bool FitsTemplate(const CTemplateFilter& filter, const CConfigurationTerminal& terminal) {
  return TemplateFitsTerminal(filter, ModelNameOf(terminal), terminal.GetOsMajor(), terminal.GetOsMinor());
}

// The chosen template with, in standalone mode, its configuration loaded
// into `tree`; null after the failure's box (logged too with `logFailure`).
CConfigurationTemplate* ChosenTemplate(ICommandWindow& window, CommandNode templateNode, bool logFailure,
                                       CConfigTreeItem& tree) {
  CConfigurationTemplate* tpl = TemplateOf(window, templateNode);
  if (tpl == nullptr) {
    Tell(window, Label(73), "Harbix", CommandBoxIcon::Error);
    return nullptr;
  }
  // Client-server mode: the template's content is on the server.
  const CTemplateLoadResult loaded = LoadChosenTemplate(tpl, window.IsClientServer(), tree);
  if (loaded.ok) return tpl;
  if (logFailure && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
    Log()->ErrorFormat("Template '%s': %s", tpl->GetName().c_str(),
                       TemplateLoadMessage(loaded, kLanguageEnglish).c_str());
  Tell(window, TemplateLoadMessage(loaded, GetInterfaceLanguage()), Label(120), CommandBoxIcon::Error);
  return nullptr;
}

// The template again once the user has answered: null when its node went
// meanwhile.
CConfigurationTemplate* TemplateStill(ICommandWindow& window, CommandNode templateNode) {
  return window.HasNode(templateNode) ? TemplateOf(window, templateNode) : nullptr;
}

// The terminal's step of a template's run, `indent` before its line: a
// terminal that the filter does not take has its line only.
TerminalStep TemplateStepOf(CommandNode node, const CConfigurationTerminal& terminal, const std::string& indent,
                            const CTemplateFilter& filter) {
  const std::string label = terminal.GetDisplayLabel();
  if (!FitsTemplate(filter, terminal))
    return LineStep(StrFormat(
        "%sTemplate(s) won't be applied to '%s' as it doesn't match type:'%s', "
        "OSVersMajor:'%s', OSVersionMinor:'%s'",
        indent.c_str(), label.c_str(), filter.termType.c_str(), filter.osMajor.c_str(), filter.osMinor.c_str()));
  return TerminalStepOf(node, terminal,
                        StrFormat("%sTemplate(s) will be applied to '%s'...", indent.c_str(), label.c_str()));
}

// A group's steps: its line, then its terminals in tree order and, with
// `subGroups`, each sub-group's steps in its place, two blanks more of
// indent (at most 212).
void CollectGroupSteps(ICommandWindow& window, CommandNode group, const std::string& groupName, int depth,
                       bool subGroups, const CTemplateFilter& filter, std::vector<TerminalStep>& steps) {
  const std::string indent(static_cast<std::size_t>(std::min(2 * depth, 212)), ' ');
  steps.push_back(LineStep(
      StrFormat("%sUpdating configuration for terminals in group '%s'...", indent.c_str(), groupName.c_str())));
  for (CommandNode child : window.ChildrenOf(group)) {
    if (window.KindOf(child) == CommandNodeKind::Group) {
      if (subGroups) CollectGroupSteps(window, child, NameOf(window, child), depth + 1, subGroups, filter, steps);
      continue;
    }
    const CConfigurationTerminal* terminal = TerminalOf(window, child);
    if (terminal != nullptr) steps.push_back(TemplateStepOf(child, *terminal, indent, filter));
  }
}

// Standalone: the terminal takes the template's configuration and folder,
// and starts its update when the template is for its kind (the update runs
// on the terminal's worker).
void UpdateTerminalFromTemplate(ICommandWindow& window, CConfigurationTerminal& terminal, const CConfigTreeItem& tree,
                                const std::string& templateFolder, int templateKind, bool restart) {
  terminal.m_templateConfig.Copy(tree);
  terminal.m_templateFilesFolder = templateFolder;
  window.AttachToHost(terminal);
  if (terminal.GetType() == CONFIG_TYPE_TERMINAL_LINUX && templateKind == kTemplateForLinux)
    terminal.StartUpdateConfigLinux(restart ? 1 : 0);
  else if (terminal.GetType() == CONFIG_TYPE_TERMINAL_WINDOWS && templateKind == kTemplateForWindows)
    terminal.StartUpdateConfigWindows(restart ? 1 : 0);
}

// The template's run over the steps. Client-server mode: a worker has the
// server give each terminal the template; a refusal is reported (label 128)
// and ends the run; then the tree is loaded again, after a refusal only
// with `reloadAfterRefusal`. Standalone: each terminal is updated here.
void RunTemplateSteps(ICommandWindow& window, std::vector<TerminalStep> steps, const CConfigurationTemplate& tpl,
                      const CConfigTreeItem& tree, int templateKind, bool restart, bool reloadAfterRefusal) {
  if (window.IsClientServer()) {
    const unsigned templateId = static_cast<unsigned>(tpl.GetId());
    StartTerminalRequests(
        window, std::move(steps),
        [templateId, restart](const CFleetServer& server, unsigned terminalId) {
          return server.ApplyTemplate(terminalId, templateId, restart);
        },
        [&window, name = tpl.GetName(), reloadAfterRefusal](const TerminalRunEnd& end) {
          if (end.refused)
            window.ReportServerFailure(FormatLabelText(GetInterfaceLanguage(), 3, 128, name.c_str(),
                                                       end.terminalName.c_str(), end.error.c_str()));
          if (!end.refused || reloadAfterRefusal) window.ReloadFleetTree();
        });
    return;
  }
  for (const TerminalStep& step : steps) {
    LogInfo(step.logLine);
    CConfigurationTerminal* terminal = step.node != 0 ? TerminalOf(window, step.node) : nullptr;
    if (terminal != nullptr)
      UpdateTerminalFromTemplate(window, *terminal, tree, tpl.GetTemplateDir(), templateKind, restart);
  }
}

}  // namespace

bool RunApplyTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TerminalOf(window, node) == nullptr) return true;
  CommandTemplateChoice choice;
  if (!ChooseTemplateToApply(window, false, choice)) return true;
  CConfigTreeItem tree;
  CConfigurationTemplate* tpl = ChosenTemplate(window, choice.templateNode, true, tree);
  if (tpl == nullptr) return true;
  // The chooser waited on the user: the terminal is reached again.
  CConfigurationTerminal* terminal = window.HasNode(node) ? TerminalOf(window, node) : nullptr;
  if (terminal == nullptr) return true;
  const CTemplateFilter filter = ReadTemplateFilter(tpl->GetConfigTree());
  if (!FitsTemplate(filter, *terminal)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
      Log()->InfoFormat("PV '%s' doesn't match type:'%s', OSVersMajor:'%s', OSVersionMinor:'%s'",
                        terminal->GetDisplayLabel().c_str(), filter.termType.c_str(), filter.osMajor.c_str(),
                        filter.osMinor.c_str());
    return true;
  }
  const int kind = GetTemplateTerminalType(*tpl);
  const std::string question = FormatLabelText(GetInterfaceLanguage(), 0, 77, HtmlEscapeText(tpl->GetName()).c_str(),
                                               HtmlEscapeText(terminal->GetName()).c_str());
  if (!AskHtmlQuestion(window, question, Label(122))) return true;
  tpl = TemplateStill(window, choice.templateNode);
  terminal = window.HasNode(node) ? TerminalOf(window, node) : nullptr;
  if (tpl == nullptr || terminal == nullptr) return true;
  if (window.IsClientServer()) {
    RunTemplateSteps(window, {TerminalStepOf(node, *terminal)}, *tpl, tree, kind, choice.restart, false);
    return true;
  }
  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  UpdateTerminalFromTemplate(window, *terminal, tree, tpl->GetTemplateDir(), kind, choice.restart);
  if ((isLinux && kind != kTemplateForLinux) || (!isLinux && kind != kTemplateForWindows)) {
    const char* format = isLinux ? "Targeted terminal type is not Linux for '%s' template (%s)"
                                 : "Targeted terminal type is not Windows for '%s' template (%s)";
    Tell(window,
         StrFormat(
             format, tpl->GetName().c_str(),
             ConfigTypeName(kind == kTemplateForWindows ? CONFIG_TYPE_TERMINAL_WINDOWS : CONFIG_TYPE_TERMINAL_LINUX)),
         Label(120), CommandBoxIcon::Error);
  }
  return true;
}

bool RunApplyTemplateToGroup(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  CConfigurationObject* group = window.ObjectOf(node);
  const std::string groupName = group != nullptr ? group->GetName() : window.CaptionOf(node);
  CommandTemplateChoice choice;
  if (!ChooseTemplateToApply(window, true, choice)) return true;
  CConfigTreeItem tree;
  CConfigurationTemplate* tpl = ChosenTemplate(window, choice.templateNode, true, tree);
  if (tpl == nullptr) return true;
  const std::string question =
      FormatLabelText(GetInterfaceLanguage(), 0, 78, HtmlEscapeText(tpl->GetName()).c_str(),
                      HtmlEscapeText(groupName).c_str(), choice.subGroups ? Label(79).c_str() : "");
  if (!AskHtmlQuestion(window, question, Label(122))) return true;
  tpl = TemplateStill(window, choice.templateNode);
  if (tpl == nullptr || !window.HasNode(node)) return true;
  std::vector<TerminalStep> steps;
  CollectGroupSteps(window, node, groupName, 0, choice.subGroups, ReadTemplateFilter(tpl->GetConfigTree()), steps);
  // The tree is loaded again even after a refusal.
  RunTemplateSteps(window, std::move(steps), *tpl, tree, GetTemplateTerminalType(*tpl), choice.restart, true);
  return true;
}

bool RunApplyTemplateToGroups(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  CommandGroupsTemplateChoice choice;
  if (!ChooseGroupsAndTemplate(window, choice)) return true;
  CConfigTreeItem tree;
  CConfigurationTemplate* tpl = ChosenTemplate(window, choice.templateNode, false, tree);
  if (tpl == nullptr) return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("%u group(s) selected", static_cast<unsigned>(choice.groups.size()));
  std::string list;
  for (const CChosenGroup& group : choice.groups) {
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Group:'%s'", group.path.c_str());
    if (!list.empty()) list += ", ";
    list += group.path;
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Groups list: %s", list.c_str());
  const std::string question = FormatLabelText(GetInterfaceLanguage(), 0, 76, HtmlEscapeText(tpl->GetName()).c_str(),
                                               HtmlEscapeText(CutGroupListText(list)).c_str());
  if (!AskHtmlQuestion(window, question, Label(122))) return true;
  tpl = TemplateStill(window, choice.templateNode);
  if (tpl == nullptr) return true;
  // The chosen groups' own Linux terminals, group after group; sub-groups
  // are not visited.
  const CTemplateFilter filter = ReadTemplateFilter(tpl->GetConfigTree());
  std::vector<TerminalStep> steps;
  for (const CChosenGroup& group : choice.groups) {
    steps.push_back(LineStep(StrFormat("Updating configuration for terminals in group '%s'...", group.path.c_str())));
    if (group.node == 0 || !window.HasNode(group.node)) continue;
    for (CommandNode child : window.ChildrenOf(group.node)) {
      const CConfigurationTerminal* terminal = LinuxTerminalOf(window, child);
      if (terminal != nullptr) steps.push_back(TemplateStepOf(child, *terminal, std::string(), filter));
    }
  }
  RunTemplateSteps(window, std::move(steps), *tpl, tree, kTemplateForLinux, choice.restart, false);
  return true;
}

// ---- taking templates off ----

namespace {

// The terminals' templates taken off on the server by a worker, the first
// refusal reported (label 129) and ending the run; the tree is loaded again
// after the last.
void StartTemplateRemovals(ICommandWindow& window, std::vector<TerminalStep> steps) {
  StartTerminalRequests(
      window, std::move(steps),
      [](const CFleetServer& server, unsigned terminalId) { return server.RemoveTerminalTemplate(terminalId); },
      [&window](const TerminalRunEnd& end) {
        if (!end.refused) {
          window.ReloadFleetTree();
          return;
        }
        window.ReportServerFailure(
            FormatLabelText(GetInterfaceLanguage(), 3, 129, end.terminalName.c_str(), end.error.c_str()));
      });
}

}  // namespace

bool RunRemoveTerminalTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTerminal* terminal = LinuxTerminalOf(window, node);
  if (terminal == nullptr) return true;
  if (!window.IsClientServer()) {
    Tell(window, Label(80), Label(123), CommandBoxIcon::Warning);
    return true;
  }
  StartTemplateRemovals(window, {TerminalStepOf(node, *terminal)});
  return true;
}

bool RunRemoveGroupTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!window.IsClientServer()) {
    Tell(window, Label(80), Label(123), CommandBoxIcon::Warning);
    return true;
  }
  if (!IsGroupNode(window, node)) return true;
  CConfigurationObject* group = window.ObjectOf(node);
  const std::string groupName = group != nullptr ? group->GetName() : window.CaptionOf(node);
  if (!Confirm(window, FormatLabelText(GetInterfaceLanguage(), 0, 83, groupName.c_str()), Label(122), true))
    return true;
  if (!window.HasNode(node)) return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Removing template for all terminals in group '%s'...", groupName.c_str());
  // The group's own Linux terminals, in tree order.
  std::vector<TerminalStep> steps;
  for (CommandNode child : window.ChildrenOf(node)) {
    const CConfigurationTerminal* terminal = LinuxTerminalOf(window, child);
    if (terminal != nullptr) steps.push_back(TerminalStepOf(child, *terminal));
  }
  StartTemplateRemovals(window, std::move(steps));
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
  if (!Confirm(window, LabelWith(179, name), Label(122), false)) return true;
  if (window.IsClientServer()) {
    const unsigned id = static_cast<unsigned>(tpl->GetId());
    StartServerRequest<CFleetServerResult>(
        window, [id](const CFleetServer& server) { return server.DeleteTemplate(id); },
        [&window, node, id, name](const CFleetServerResult& removed) {
          if (!removed.ok) {
            window.ReportServerFailure(
                FormatLabelText(GetInterfaceLanguage(), 3, 137, name.c_str(), removed.error.c_str()));
            return;
          }
          if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Template '%s' deleted", name.c_str());
          // Only the same template's node leaves: a reload meanwhile may
          // have taken it.
          const CConfigurationTemplate* still = window.HasNode(node) ? TemplateOf(window, node) : nullptr;
          if (still != nullptr && static_cast<unsigned>(still->GetId()) == id) window.RemoveTemplateNode(node);
        });
    return true;
  }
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
    Tell(window, text, Label(120), CommandBoxIcon::Error);
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Template '%s' deleted", name.c_str());
  window.RemoveTemplateNode(node);
  return true;
}
