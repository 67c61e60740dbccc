#include "console/app/commands/listcommands.h"

#include <functional>

#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configobjects.h"
#include "console/operations/terminallist.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

constexpr const char kListExtension[] = "csv";
constexpr const char kNotInClientServerMode[] = "Fonctionality not implemented in C/S mode.";
// The proposed file name is cut to this length.
constexpr std::size_t kProposedNameMax = 260;

std::string LabelFormat(UINT id, const std::string& first, const std::string& second = std::string(),
                        const std::string& third = std::string()) {
  return FormatLabelText(GetInterfaceLanguage(), 0, id, first.c_str(), second.c_str(), third.c_str());
}

// The fleet's terminals below `parent`, Linux and Windows.
struct FleetTerminalCount {
  std::size_t linuxCount = 0;
  std::size_t windowsCount = 0;
};
FleetTerminalCount CountFleetTerminals(ICommandWindow& window, CommandNode parent) {
  FleetTerminalCount count;
  for (CommandNode child : window.ChildrenOf(parent)) {
    const CommandNodeKind kind = window.KindOf(child);
    if (kind == CommandNodeKind::TerminalLinux) ++count.linuxCount;
    if (kind == CommandNodeKind::TerminalWindows) ++count.windowsCount;
    const FleetTerminalCount below = CountFleetTerminals(window, child);
    count.linuxCount += below.linuxCount;
    count.windowsCount += below.windowsCount;
  }
  return count;
}

}  // namespace

bool RunExportTerminalsList(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  // The Home name may hold what a file name cannot.
  const CommandNode root = window.RootNode();
  CommandNode home = root;
  for (CommandNode child : window.ChildrenOf(root))
    if (window.KindOf(child) == CommandNodeKind::Home) home = child;
  const std::string homeName = window.ObjectOf(home) != nullptr ? NameOf(window, home) : std::string("[NoHome]");
  std::string proposed = StrFormat("list_terms_%s.csv", homeName.c_str());
  for (char& c : proposed)
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  if (proposed.size() > kProposedNameMax) proposed.resize(kProposedNameMax);
  CommandFileRequest request;
  request.open = false;
  request.filter = Label(151);
  request.extension = kListExtension;
  request.folder = GetModuleFolder();
  request.fileName = proposed;
  std::string path;
  if (!ChooseFile(window, request, path) || path.empty()) return true;

  // Every Linux terminal in a depth-first walk of the whole tree, with the
  // name of the node above it.
  std::vector<std::string> lines;
  std::function<void(CommandNode)> walk = [&](CommandNode parent) {
    for (CommandNode child : window.ChildrenOf(parent)) {
      if (window.KindOf(child) == CommandNodeKind::TerminalLinux) {
        if (const auto* terminal = dynamic_cast<const CConfigurationTerminal*>(window.ObjectOf(child))) {
          std::vector<std::string> replaced;
          lines.push_back(TerminalListLine(TerminalListEntryOf(*terminal, NameOf(window, parent)), &replaced));
          // A field cannot hold the separator: what was changed is logged.
          for (const std::string& field : replaced) {
            if (Log()->IsEnabledFor(LOG_LEVEL_WARN))
              Log()->WarnFormat("Terminal '%s': ';' or a line end in its field '%s' written as ',' or a blank",
                                terminal->GetName().c_str(), field.c_str());
          }
        }
      }
      walk(child);
    }
  };
  walk(root);

  std::string error;
  if (!WriteTerminalListFile(path, TerminalListText(lines), &error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Unable to create file '%s' (%s)", path.c_str(), error.c_str());
    Tell(window, LabelFormat(32, path, error), Label(120), CommandBoxIcon::Error);
    return true;
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("%zu terminals exported to '%s'", lines.size(), path.c_str());
  // What the list leaves out: the Windows terminals, and the password
  // settings of every terminal.
  std::string told = LabelFormat(228, path);
  const std::size_t windows = CountFleetTerminals(window, root).windowsCount;
  if (windows != 0) told += "\n" + LabelFormat(1141, std::to_string(windows));
  told += "\n" + Label(1142);
  Tell(window, told, GetExeFileName(), CommandBoxIcon::Information);
  return true;
}

bool RunImportTerminalsList(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  // Client-server mode has no import: the server holds the fleet, and
  // nothing of it is touched.
  if (window.IsClientServer()) {
    Tell(window, kNotInClientServerMode, "Harbix", CommandBoxIcon::Information);
    return true;
  }
  CommandFileRequest request;
  request.open = true;
  request.filter = Label(151);
  request.extension = kListExtension;
  request.folder = GetModuleFolder();
  std::string path;
  if (!ChooseFile(window, request, path) || path.empty()) return true;

  // The whole file is read before the fleet is emptied: a file that cannot
  // be read, or a line that is no terminal, leaves the fleet as it was.
  CTerminalList list;
  std::string error;
  if (!ReadTerminalListFile(path, list, &error)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Unable to open file '%s' (%s)", path.c_str(), error.c_str());
    Tell(window, LabelFormat(33, path, error), Label(120), CommandBoxIcon::Error);
    return true;
  }
  if (list.badLine != 0) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Bad file format for file '%s' (line %zu: %s)", path.c_str(), list.badLine,
                         list.badReason.c_str());
    Tell(window, LabelFormat(34, path) + StrFormat("\n(line %zu: %s)", list.badLine, list.badReason.c_str()),
         Label(120), CommandBoxIcon::Error);
    return true;
  }
  // The question says what goes: every terminal of the fleet, the Windows
  // ones with no way back through a list.
  const FleetTerminalCount fleet = CountFleetTerminals(window, window.RootNode());
  const std::string question = LabelFormat(1143, std::to_string(fleet.linuxCount + fleet.windowsCount),
                                           std::to_string(fleet.windowsCount), std::to_string(list.entries.size())) +
                               "\n" + Label(153);
  if (!Confirm(window, question, Label(122), true)) return true;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Importing %zu terminals from '%s'...", list.entries.size(), path.c_str());
  for (const std::string& note : list.notes)
    if (Log()->IsEnabledFor(LOG_LEVEL_WARN)) Log()->WarnFormat("'%s' %s", path.c_str(), note.c_str());
  window.ReplaceFleet(list, path);
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("%zu terminals imported from '%s'", list.entries.size(), path.c_str());
  Tell(window, Label(152), Label(121), CommandBoxIcon::Information);
  return true;
}

bool RunOpenLogFiles(ICommandWindow& window, int /*command*/, CommandNode /*node*/) {
  window.OpenLogFiles(window.IsKeyDown(CommandKey::Alt) || window.IsKeyDown(CommandKey::Shift));
  return true;
}
