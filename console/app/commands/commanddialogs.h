// The questions and dialogs a command handler asks of the main window, as
// typed requests: one plain struct per dialog, holding what the dialog is
// filled with and, on OK, what was chosen or typed. The window answers them
// all through one call (ICommandWindow::Ask); the helpers below build a
// request, ask it and hand back the answer, so that a handler reads as one
// call per dialog.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "commonlib/stringlist.h"
#include "console/operations/agentinstall.h"
#include "console/operations/packagedeploy.h"

class CConfigTreeItem;
class CConfigurationTerminal;
class ICommandWindow;

using CommandNode = std::uintptr_t;

// The icon of a message box.
enum class CommandBoxIcon { Error, Warning, Information };

// The window's own dialogs: its preferences, the proxies it uses, the
// about box and the help.
enum class WindowDialog { Preferences, ProxyInfo, About, Help };

// A Yes/No question (true on Yes); a warning one has No by default.
struct CommandConfirmRequest {
  std::string text;
  std::string caption;
  bool defaultNo = false;
  bool warning = false;
};
// A message box with its OK button.
struct CommandTellRequest {
  std::string text;
  std::string caption;
  CommandBoxIcon icon = CommandBoxIcon::Information;
};
// A Yes/No question whose text is HTML (the caller escapes the names in
// it), No by default: true on Yes.
struct CommandHtmlQuestionRequest {
  std::string html;
  std::string caption;
};
// The one-line text dialog, filled with the text; on OK the text typed.
struct CommandTextRequest {
  std::string caption;
  std::string prompt;
  std::string text;
};
// The password dialog, filled with the password; on OK the one typed.
struct CommandPasswordRequest {
  std::string caption;
  std::string password;
};
// A file dialog: open or save, its filter ("name|pattern|...||"), the
// extension added to a typed name, the folder it starts in and the name it
// proposes; on OK the chosen file in `path`.
struct CommandFileRequest {
  bool open = true;
  std::string filter;
  std::string extension;
  std::string folder;
  std::string fileName;
  std::string path;
};
// The plain open-file dialog with its filter: on OK the chosen file.
struct CommandOpenFileRequest {
  std::string filter;
  std::string path;
};
// The folder dialog starting in `folder`: on OK the chosen folder there.
struct CommandFolderRequest {
  std::string title;
  std::string folder;
};
// The chooser among several terminal nodes: on OK the chosen one.
struct CommandTerminalChoice {
  std::vector<CommandNode> nodes;
  CommandNode chosen = 0;
};
// The type and OS filter of a package run over the group's terminals; the
// window fills `types` and `versions` with the models and OS versions it
// offers (those of the group's terminals); on OK the filter.
struct CommandPackageFilterRequest {
  CommandNode group = 0;
  CStringArray types;
  CStringArray versions;
  CPackageFilter filter;
};
// The package update address dialog, filled with the values; on OK the
// values typed.
struct CommandPackageAddressRequest {
  std::string uri;
  bool force = false;
};
// The agent deployment dialog, filled with the request's values; on OK
// the request and the password typed.
struct CommandAgentRequest {
  CAgentInstallRequest request;
  std::string password;
};
// The message dialog; on OK the text typed.
struct CommandMessageRequest {
  std::string text;
};
// The edit dialog, filled with the text; on OK the edited text.
struct CommandEditRequest {
  std::string caption;
  std::string text;
};
// A text in the read-only text dialog (fixed font), modal.
struct CommandTextShown {
  std::string caption;
  std::string heading;
  std::string text;
};
// The choice of what a template made from the terminal takes: `tree` and
// `files` are filled from the terminal (its configuration and file
// entries) before the dialog shows them; on OK they hold the chosen
// configuration (and the filter ticked) and the ticked file entries.
struct CommandNamespacesRequest {
  const CConfigurationTerminal* terminal = nullptr;
  CConfigTreeItem* tree = nullptr;
  CStringArray* files = nullptr;
};
// The group properties dialog's fields: a group's name, its update window
// (time range, at most that many terminals, that bandwidth), its address
// ranges, its root password (the not-changed placeholder until typed) and
// whether the reassignment leaves it alone; how the dialog shows them. On
// OK the values typed.
struct CGroupProperties {
  std::string name;
  std::string timeRange;
  unsigned maxTerminals = 0;
  unsigned maxBandwidth = 0;
  std::string ipRanges;
  std::string rootPassword;
  bool ignoreReassignIP = false;
  bool clientServer = false;
  bool nameReadOnly = false;
};
// A group chosen in the group list dialog: its node (it may have left the
// tree since), its id and its path from the top ("/" between names).
struct CChosenGroup {
  CommandNode node = 0;
  int id = 0;
  std::string path;
};
// The group list dialog of the tree's groups (the window fills `offered`
// with the groups it lists): on OK the chosen group.
struct CommandGroupChoice {
  CommandNode chosen = 0;
  std::vector<CChosenGroup> offered;
};
// The group list dialog in its group-choice mode (the window fills
// `offered` with the groups it lists): on OK the chosen groups (maybe none).
struct CommandGroupsChoice {
  std::vector<CChosenGroup> chosen;
  std::vector<CChosenGroup> offered;
};
// The template chooser listing the fleet's templates (the window fills
// `templates` with the list's lines), its sub-groups box
// shown only with `offerSubGroups`, both boxes as given. On OK: the chosen
// template's node (0 when the choice names no template of the tree), the
// reboot box and the sub-groups box.
struct CommandTemplateChoice {
  CommandNode templateNode = 0;
  bool restart = false;
  bool subGroups = false;
  bool offerSubGroups = false;
  CStringArray templates;  // what the list shows, filled by the window
};
// The chooser of one of the fleet's templates and of groups among the
// fleet's, with its reboot box; the window fills `templates` and `offered`
// with the templates and the groups it lists. On OK: the chosen template's node (0 as above), the chosen
// groups in the list's order, and the reboot box.
struct CommandGroupsTemplateChoice {
  CommandNode templateNode = 0;
  std::vector<CChosenGroup> groups;
  bool restart = false;
  CStringArray templates;
  std::vector<CChosenGroup> offered;
};
// One of the window's own dialogs, modal; what it changes is the window's
// (the preferences' timers, ping and server address).
struct CommandWindowDialogRequest {
  WindowDialog dialog = WindowDialog::About;
};

using CommandDialogRequest =
    std::variant<CommandConfirmRequest, CommandTellRequest, CommandHtmlQuestionRequest, CommandTextRequest,
                 CommandPasswordRequest, CommandFileRequest, CommandOpenFileRequest, CommandFolderRequest,
                 CommandTerminalChoice, CommandPackageFilterRequest, CommandPackageAddressRequest, CommandAgentRequest,
                 CommandMessageRequest, CommandEditRequest, CommandTextShown, CommandNamespacesRequest,
                 CGroupProperties, CommandGroupChoice, CommandGroupsChoice, CommandTemplateChoice,
                 CommandGroupsTemplateChoice, CommandWindowDialogRequest>;

// ---- one call per dialog, over ICommandWindow::Ask ----
// A Yes/No question: true on Yes.
bool Confirm(ICommandWindow& window, const std::string& text, const std::string& caption, bool defaultNo);
// A Yes/No warning, No by default: true on Yes.
bool ConfirmWarning(ICommandWindow& window, const std::string& text, const std::string& caption);
void Tell(ICommandWindow& window, const std::string& text, const std::string& caption, CommandBoxIcon icon);
bool AskHtmlQuestion(ICommandWindow& window, const std::string& html, const std::string& caption);
// The dialogs below: true on OK, with the answer in the last arguments.
bool AskText(ICommandWindow& window, const std::string& caption, const std::string& prompt, std::string& text);
bool AskPassword(ICommandWindow& window, const std::string& caption, std::string& password);
bool ChooseFile(ICommandWindow& window, const CommandFileRequest& request, std::string& path);
bool ChooseFileToOpen(ICommandWindow& window, const std::string& filter, std::string& path);
bool ChooseFolder(ICommandWindow& window, const std::string& title, std::string& folder);
bool ChooseTerminal(ICommandWindow& window, const std::vector<CommandNode>& nodes, CommandNode& chosen);
bool AskPackageFilter(ICommandWindow& window, CommandNode group, CPackageFilter& filter);
bool AskPackageAddress(ICommandWindow& window, std::string& uri, bool& force);
// The password is wiped from the request once handed back.
bool AskAgentParameters(ICommandWindow& window, CAgentInstallRequest& request, std::string& password);
bool AskMessageText(ICommandWindow& window, std::string& text);
bool EditText(ICommandWindow& window, const std::string& caption, std::string& text);
void ShowText(ICommandWindow& window, const std::string& caption, const std::string& heading, const std::string& text);
bool ChooseNamespaces(ICommandWindow& window, const CConfigurationTerminal& terminal, CConfigTreeItem& tree,
                      CStringArray& files);
bool EditGroupProperties(ICommandWindow& window, CGroupProperties& properties);
bool ChooseGroup(ICommandWindow& window, CommandNode& chosen);
bool ChooseGroups(ICommandWindow& window, std::vector<CChosenGroup>& chosen);
bool ChooseTemplateToApply(ICommandWindow& window, bool offerSubGroups, CommandTemplateChoice& choice);
bool ChooseGroupsAndTemplate(ICommandWindow& window, CommandGroupsTemplateChoice& choice);
void OpenWindowDialog(ICommandWindow& window, WindowDialog dialog);
