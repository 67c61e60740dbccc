// The rules of the group, application and move commands (their handlers and
// the window's own parts of them): the expert-mode password check, the reassignment's group
// list and its confirmation, the request paths and bodies sent to the fleet
// server, the start of the console in its other mode, the plain text of an
// HTML message and the loading of a template's configuration text.
#pragma once

#include <string>
#include <vector>

#include "console/operations/fleetserver.h"
#include "console/ui/rules/fleettreerules.h"
#include "platform/wintypes.h"

class CConfigurationTemplate;
class CJSonItem;
struct CGroupEntity;

// ---- expert mode ----

// The password that switches the expert mode on: the machine setting
// ExpertModePassword (a user's own value does not count, so that nobody
// grants himself the right). Empty for a user who may not read that
// secret value.
std::string ExpertModePassword();
// The same, telling a password that cannot be read: false, the password
// empty and `error` "The expert mode password cannot be read: <reason>"
// (interface language).
bool ReadExpertModePassword(std::string& password, std::string* error);
// Whether the entered text is the password, compared exactly (case
// matters) and in a time that does not depend on where they differ. An
// empty password never matches.
bool ExpertPasswordMatches(const std::string& entered, const std::string& password);

// ---- reassignment of terminals from their IP addresses ----

// The chosen groups' names joined by ", "; "[None]" (label 430) when none
// was chosen; longer than 150 characters: cut to 150 (never inside a
// UTF-8 character) and "..." appended.
std::string ReassignGroupsListText(const std::vector<std::string>& names, WORD language);
// The confirmation (label 93) as HTML: the list is escaped.
std::string ReassignConfirmationHtml(const std::string& listText, WORD language);

// ---- groups ----

// The body of the group requests: the entity's JSON and, for an edit,
// "rootPasswordChanged" (whether the password field no longer holds the
// placeholder).
void BuildGroupBody(const CGroupEntity& group, bool edit, CJSonItem& body);
bool RootPasswordChanged(const std::string& passwordField);
// A message with an object's name and the server's error text, shown in a
// plain message box: the label formatted at the error level.
std::string ServerFailureText(WORD language, UINT label, const std::string& name, const std::string& error);

// ---- moves ----

// The PUT path of a move by the moved item's kind ("/templates/%d/%d",
// "/terminals/%d/%d", "/groups/%d/%d"); empty for any other kind.
std::string MoveRequestPath(FleetItemKind kind, DWORD id, DWORD destinationId);
// Label 124 at the error level with the names and the error text.
std::string MoveRefusedText(WORD language, const std::string& name, const std::string& destination,
                            const std::string& error);

// ---- the other mode ----

// The mode the other instance runs in: "STANDALONEMODE" from client-server
// mode, "CLIENTSERVERMODE" from standalone mode.
const char* OtherModeName(bool clientServer);
// The program and arguments that start the console's own program file in
// the other mode: HARBIX_MODE is given to the new instance only (this
// process's environment is left alone).
std::vector<std::string> OtherModeCommand(bool clientServer, const std::string& programFile);

// ---- messages ----

// The text of an HTML message for a plain message box: tags dropped ("<br>"
// becomes a line end) and the entities &amp; &lt; &gt; &quot; &#39; read.
std::string PlainTextOfHtml(const std::string& html);
