/*
 * Turns typed questions into the single call ICommandWindow::Ask. Each helper packs its arguments
 * into one alternative of CommandDialogRequest, the window fills in that same object, and on OK
 * the helper copies or moves the result into the caller's variables. When Ask returns false, the
 * helpers built on AskFor and AskForSecret leave those variables as they were. Requests that hold
 * a password go through AskForSecret, which overwrites the request's copy afterwards.
 */
#include "console/app/commands/commanddialogs.h"

#include <algorithm>
#include <utility>

#include "console/app/commands/commandwindow.h"

namespace {

// Asks the request; on OK hands the alternative back to `answer`.
template <class Request, class Answer>
bool AskFor(ICommandWindow& window, Request request, Answer answer) {
  // The window edits this object in place. It must leave the same alternative in it, since
  // std::get throws when the variant holds another type.
  CommandDialogRequest asked(std::move(request));
  if (!window.Ask(asked)) return false;
  answer(std::get<Request>(asked));
  return true;
}

// As AskFor, and the request's copy of a secret is wiped whatever the answer.
template <class Request, class Answer>
bool AskForSecret(ICommandWindow& window, Request request, std::string Request::*secret, Answer answer) {
  CommandDialogRequest asked(std::move(request));
  // This reference is taken before the window is asked and used after it, so Ask must not switch
  // the request to another alternative.
  auto& held = std::get<Request>(asked);
  const bool ok = window.Ask(asked);
  // The answer has to be taken before the wipe below. The callbacks copy the secret rather than
  // move it, so the caller's string keeps its value while the held one is overwritten at its full
  // length.
  if (ok) answer(held);
  std::string& copy = held.*secret;
  std::fill(copy.begin(), copy.end(), '\0');
  return ok;
}

}  // namespace

// The last field is false here and true in ConfirmWarning; defaultNo is left to the caller.
bool Confirm(ICommandWindow& window, const std::string& text, const std::string& caption, bool defaultNo) {
  CommandDialogRequest request(CommandConfirmRequest{text, caption, defaultNo, false});
  return window.Ask(request);
}

// Unlike Confirm, gives the caller no say in the default: defaultNo is always true.
bool ConfirmWarning(ICommandWindow& window, const std::string& text, const std::string& caption) {
  CommandDialogRequest request(CommandConfirmRequest{text, caption, true, true});
  return window.Ask(request);
}

// Ask's result is dropped, since a message has no answer to act on.
void Tell(ICommandWindow& window, const std::string& text, const std::string& caption, CommandBoxIcon icon) {
  CommandDialogRequest request(CommandTellRequest{text, caption, icon});
  window.Ask(request);
}

bool AskHtmlQuestion(ICommandWindow& window, const std::string& html, const std::string& caption) {
  CommandDialogRequest request(CommandHtmlQuestionRequest{html, caption});
  return window.Ask(request);
}

// The text serves both ways: its value on entry goes into the request, and OK replaces it.
bool AskText(ICommandWindow& window, const std::string& caption, const std::string& prompt, std::string& text) {
  return AskFor(window, CommandTextRequest{caption, prompt, text},
                [&](CommandTextRequest& answer) { text = std::move(answer.text); });
}

// Only the request's copy is wiped here. The caller owns the string it gets back and has to clear
// it, as RunSwitchExpertMode does.
bool AskPassword(ICommandWindow& window, const std::string& caption, std::string& password) {
  return AskForSecret(window, CommandPasswordRequest{caption, password}, &CommandPasswordRequest::password,
                      [&](const CommandPasswordRequest& answer) { password = answer.password; });
}

// The request is copied, so the caller's stays unchanged and can be used again. The path's value
// on entry is not sent, unlike in ChooseFileToOpen.
bool ChooseFile(ICommandWindow& window, const CommandFileRequest& request, std::string& path) {
  return AskFor(window, request, [&](CommandFileRequest& answer) { path = std::move(answer.path); });
}

bool ChooseFileToOpen(ICommandWindow& window, const std::string& filter, std::string& path) {
  return AskFor(window, CommandOpenFileRequest{filter, path},
                [&](CommandOpenFileRequest& answer) { path = std::move(answer.path); });
}

bool ChooseFolder(ICommandWindow& window, const std::string& title, std::string& folder) {
  return AskFor(window, CommandFolderRequest{title, folder},
                [&](CommandFolderRequest& answer) { folder = std::move(answer.folder); });
}

// The choice starts at 0, not at the caller's value, and OK hands back whatever the window left
// there.
bool ChooseTerminal(ICommandWindow& window, const std::vector<CommandNode>& nodes, CommandNode& chosen) {
  return AskFor(window, CommandTerminalChoice{nodes, 0},
                [&](CommandTerminalChoice& answer) { chosen = answer.chosen; });
}

bool AskPackageFilter(ICommandWindow& window, CommandNode group, CPackageFilter& filter) {
  CommandPackageFilterRequest request;
  request.group = group;
  request.filter = filter;
  return AskFor(window, std::move(request),
                [&](CommandPackageFilterRequest& answer) { filter = std::move(answer.filter); });
}

// Address and flag change together on OK or not at all.
bool AskPackageAddress(ICommandWindow& window, std::string& uri, bool& force) {
  return AskFor(window, CommandPackageAddressRequest{uri, force}, [&](CommandPackageAddressRequest& answer) {
    uri = std::move(answer.uri);
    force = answer.force;
  });
}

// The password travels beside the install request as a field of its own, which is what lets
// AskForSecret find and wipe it.
bool AskAgentParameters(ICommandWindow& window, CAgentInstallRequest& request, std::string& password) {
  return AskForSecret(window, CommandAgentRequest{request, password}, &CommandAgentRequest::password,
                      [&](const CommandAgentRequest& answer) {
                        request = answer.request;
                        password = answer.password;
                      });
}

bool AskMessageText(ICommandWindow& window, std::string& text) {
  return AskFor(window, CommandMessageRequest{text},
                [&](CommandMessageRequest& answer) { text = std::move(answer.text); });
}

bool EditText(ICommandWindow& window, const std::string& caption, std::string& text) {
  return AskFor(window, CommandEditRequest{caption, text},
                [&](CommandEditRequest& answer) { text = std::move(answer.text); });
}

void ShowText(ICommandWindow& window, const std::string& caption, const std::string& heading, const std::string& text) {
  CommandDialogRequest request(CommandTextShown{caption, heading, text});
  window.Ask(request);
}

// Passes pointers instead of copies, so the window works directly on the caller's tree and files.
// A false answer therefore does not by itself mean that they are unchanged.
bool ChooseNamespaces(ICommandWindow& window, const CConfigurationTerminal& terminal, CConfigTreeItem& tree,
                      CStringArray& files) {
  CommandDialogRequest request(CommandNamespacesRequest{&terminal, &tree, &files});
  return window.Ask(request);
}

// The properties are themselves the request type. The root password is wiped in the copy that was
// asked, not in the caller's object.
bool EditGroupProperties(ICommandWindow& window, CGroupProperties& properties) {
  return AskForSecret(window, properties, &CGroupProperties::rootPassword,
                      [&](const CGroupProperties& answer) { properties = answer; });
}

bool ChooseGroup(ICommandWindow& window, CommandNode& chosen) {
  return AskFor(window, CommandGroupChoice{}, [&](CommandGroupChoice& answer) { chosen = answer.chosen; });
}

// The groups already in the list go along with the request; on OK the answer replaces the list
// rather than adding to it.
bool ChooseGroups(ICommandWindow& window, std::vector<CChosenGroup>& chosen) {
  return AskFor(window, CommandGroupsChoice{chosen, {}},
                [&](CommandGroupsChoice& answer) { chosen = std::move(answer.chosen); });
}

// The parameter decides offerSubGroups, whatever the caller's structure holds. It is set again
// after the answer, so a change made to it by the window does not reach the caller.
bool ChooseTemplateToApply(ICommandWindow& window, bool offerSubGroups, CommandTemplateChoice& choice) {
  CommandTemplateChoice request = choice;
  request.offerSubGroups = offerSubGroups;
  return AskFor(window, std::move(request), [&](CommandTemplateChoice& answer) {
    choice = answer;
    choice.offerSubGroups = offerSubGroups;
  });
}

bool ChooseGroupsAndTemplate(ICommandWindow& window, CommandGroupsTemplateChoice& choice) {
  return AskFor(window, choice, [&](CommandGroupsTemplateChoice& answer) { choice = std::move(answer); });
}

// Returns nothing: these dialogs hand no value back through the request.
void OpenWindowDialog(ICommandWindow& window, WindowDialog dialog) {
  CommandDialogRequest request(CommandWindowDialogRequest{dialog});
  window.Ask(request);
}
