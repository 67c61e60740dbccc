/*
 * Decides what the fleet tree shows and permits: icons, captions, order, dragging, search, tips,
 * renames, group updates and export lines. The functions work on the objects and values passed in
 * and leave the window to their caller; the server is reached only through the rename interface.
 * Captions and renames depend on each other, because a star in a caption marks an unsaved change
 * and so may not be part of a new name. A rename is decided by DecideFleetRename, which either
 * finishes it, has FleetRenameOnServer send it, or gives the caller the path to send it later.
 */
#include "console/ui/rules/fleettreerules.h"

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "commonlib/datetimeex.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"

namespace {

constexpr UINT kLabelNone = 397;
constexpr UINT kLabelRenameTerminalFailed = 127;
constexpr UINT kLabelEditGroupFailed = 134;
constexpr UINT kLabelRenameTemplateFailed = 138;
constexpr UINT kLabelNameHoldsChangeMark = 1123;
constexpr int kLevelError = 3;
constexpr int kLevelPlain = 0;

bool IsWildcard(char c) { return c == '*' || c == '%'; }

bool SameText(std::string_view a, std::string_view b, bool ignoreCase) {
  return ignoreCase ? cstr::EqualsNoCase(a, b) : a == b;
}

bool Contains(std::string_view text, std::string_view part, bool ignoreCase) {
  if (part.empty()) return true;
  if (!ignoreCase) return text.find(part) != std::string_view::npos;
  // Both sides are lowered into copies, so the caller's views stay untouched.
  return cstr::MakeLower(text).find(cstr::MakeLower(part)) != std::string::npos;
}

// A field of the export line, quoted when it would split the line.
std::string ExportField(const std::string& value) {
  if (value.find_first_of(";\r\n") == std::string::npos) return value;
  // The value is wrapped in quotes and each quote inside is doubled, so a reader can tell it from
  // the closing one: a;b"c becomes "a;b""c".
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

// ---- icons ----

int FleetStatusIcon(DWORD status) {
  // The order of the rows is the priority, since the first bit found set decides. A status of
  // STATUS_ERROR and STATUS_UP together shows the error icon; moving a row changes which state
  // hides which.
  static constexpr std::pair<DWORD, int> kOrder[] = {
      {STATUS_BUSY, kFleetIconBusy},
      {STATUS_QUEUED, kFleetIconQueued},
      {STATUS_ERROR, kFleetIconError},
      {STATUS_CONFIG_CHANGED, kFleetIconConfigChanged},
      {STATUS_CONFIG_LOADED, kFleetIconConfigLoaded},
      {STATUS_LAST_CONFIG_MESSAGE, kFleetIconLastConfigMessage},
      {STATUS_NEW, kFleetIconNew},
      {STATUS_UP, kFleetIconUp},
      {STATUS_PING, kFleetIconPing},
  };
  for (const auto& [bit, icon] : kOrder) {
    if (status & bit) return icon;
  }
  return kFleetIconNoStatus;
}

int FleetInsertIcon(DWORD status) {
  // Two bits count here, in the same order as in FleetStatusIcon; a status with neither of them,
  // even a busy or failed one, gets the icon for no status.
  if (status & STATUS_CONFIG_LOADED) return kFleetIconConfigLoaded;
  if (status & STATUS_NEW) return kFleetIconNew;
  return kFleetIconNoStatus;
}

// ---- heart beat ----

DWORD HeartbeatSeconds(const std::string& text) {
  CDateTimeEx when;
  // A text that cannot be read counts as a beat at the epoch, so a terminal without a usable heart
  // beat looks long silent instead of recent.
  if (!when.SetFromText(text)) when.SetEpoch();
  return when.GetSecondsSince1970();
}

bool IsHeartbeatUp(DWORD nowSeconds, DWORD heartbeatSeconds, int limitMinutes) {
  const DWORD age = nowSeconds - heartbeatSeconds;  // unsigned: a future beat is very old
  // With a limit of 5 minutes, an age of 299 seconds is up and 300 is not. A limit of 0 or less
  // means never up, and testing it first keeps a negative number out of the cast. A beat one
  // second ahead of the clock wraps to an age of 4294967295.
  return limitMinutes > 0 && age < static_cast<DWORD>(limitMinutes) * 60u;
}

// ---- captions ----

TerminalCaptionFields CaptionFieldsOf(const CConfigurationTerminal& terminal) {
  // Copies what a caption needs into plain values, so that TemplateStateLetter and
  // FleetTerminalCaption work without the terminal object.
  TerminalCaptionFields fields;
  fields.name = terminal.GetName();
  fields.templateName = terminal.m_templateName;
  fields.configToSend = terminal.m_configToSend;
  // The server's message of the last send, else the one an operation left.
  fields.lastConfigMessage =
      terminal.m_serverLastConfigMessage.empty() ? terminal.GetLastConfigMessage() : terminal.m_serverLastConfigMessage;
  fields.networkName = terminal.m_networkName;
  fields.heartbeatSeconds = HeartbeatSeconds(terminal.m_lastHeartbeat);
  fields.modified = terminal.m_modified != 0;
  return fields;
}

char TemplateStateLetter(const TerminalCaptionFields& fields, DWORD nowSeconds) {
  // The tests are ordered: with nothing to send the letter is A even if a message is left over,
  // and a message outranks the age of the beat. The last step allows 43200 seconds, 12 hours: a
  // beat at 1000000 gives T up to 1043200 and S from 1043201. Here a beat ahead of the clock
  // counts as recent, unlike in IsHeartbeatUp.
  if (fields.configToSend.empty()) return 'A';
  if (!fields.lastConfigMessage.empty()) return 'E';
  return fields.heartbeatSeconds + 43200u < nowSeconds ? 'S' : 'T';
}

std::string FleetTerminalCaption(const TerminalCaptionFields& fields, DWORD nowSeconds) {
  // With all parts present the result reads "till [T:Shop] [R]*". The star stands last and without
  // a blank, a form that CaptionWithoutChangeMark has to recognise.
  std::string caption = fields.name;
  if (!fields.templateName.empty()) {
    caption += StrFormat(" [%c:%s]", TemplateStateLetter(fields, nowSeconds), fields.templateName.c_str());
  }
  if (!fields.networkName.empty()) caption += " [R]";
  if (fields.modified) caption += "*";
  return caption;
}

std::string FleetGroupCaption(const std::string& name, bool marked, DWORD terminalCount, DWORD recurseTerminalCount,
                              bool totalization) {
  // The mark stands between name and counts: a marked group with 3 terminals, 12 with its
  // subgroups, reads "Shop * (3:12)", or "Shop * (3)" without totalization.
  if (totalization) {
    return StrFormat("%s%s (%u:%u)", name.c_str(), marked ? " *" : "", terminalCount, recurseTerminalCount);
  }
  return StrFormat("%s%s (%u)", name.c_str(), marked ? " *" : "", terminalCount);
}

std::string FleetHomeCaption(const std::string& name, bool marked, DWORD recurseTerminalCount) {
  // Shows the count over all levels as the single number, where a group shows its own count first.
  return StrFormat("%s%s (%u)", name.c_str(), marked ? " *" : "", recurseTerminalCount);
}

std::string FleetTemplateCaption(const std::string& name, bool marked) { return name + (marked ? " *" : ""); }

// ---- order, drag, edit ----

FleetItemKind FleetKindOf(const CConfigurationObject* object) {
  if (!object) return FleetItemKind::None;
  switch (object->GetType()) {
    case CONFIG_TYPE_GROUP: return FleetItemKind::Group;
    case CONFIG_TYPE_TERMINAL_LINUX: return FleetItemKind::TerminalLinux;
    case CONFIG_TYPE_TERMINAL_WINDOWS: return FleetItemKind::TerminalWindows;
    case CONFIG_TYPE_TEMPLATE: return FleetItemKind::Template;
    default: return FleetItemKind::None;
  }
}

int CompareFleetObjects(const CConfigurationObject* first, const CConfigurationObject* second,
                        const std::string& defaultGroupName) {
  // A missing object sorts behind a present one, and two missing ones are equal. For the rest the
  // order is the default group, other groups, templates, terminals, and then the name without
  // regard to case.
  if (!first || !second) return first ? -1 : (second ? 1 : 0);
  const FleetItemKind a = FleetKindOf(first);
  const FleetItemKind b = FleetKindOf(second);
  if (a == FleetItemKind::Group && cstr::EqualsNoCase(first->GetName(), defaultGroupName)) return -1;
  if (a == FleetItemKind::Group && b != FleetItemKind::Group) return -1;
  // And the mirror of it, so that the order does not depend on which of the
  // two the sort passes first.
  if (b == FleetItemKind::Group && a != FleetItemKind::Group) return 1;
  // Terminals of different kinds are not kept apart: a Linux and a Windows terminal go on to the
  // comparison of names.
  if (a == FleetItemKind::Template && IsTerminalKind(b)) return -1;
  if (b == FleetItemKind::Template && IsTerminalKind(a)) return 1;
  // Two groups also come this far. When the second is the default group it must still go first, so
  // this has to stand before the comparison of names.
  if (cstr::EqualsNoCase(second->GetName(), defaultGroupName)) return 1;
  return cstr::CompareNoCase(first->GetName(), second->GetName());
}

bool FleetMayDrag(const FleetDragSource& source) {
  if (source.isHome || source.isDefaultGroup) return false;
  return source.kind != FleetItemKind::None;
}

bool FleetIsUnknownTerminal(const CConfigurationObject* object) {
  if (!object || !object->IsTerminal()) return false;
  // Reached only for terminals, as m_modelId is a field of theirs; null and other objects have
  // returned false above.
  return static_cast<const CConfigurationTerminal*>(object)->m_modelId == 0;
}

bool FleetIsDropTarget(const FleetDropCase& drop) {
  if (drop.targetIsRoot) return false;
  // Under the same parent only a group can take the item, since dropping on a neighbour would
  // leave it where it is. A terminal dropped on a terminal of another group is accepted.
  if (drop.sameParent && drop.target != FleetItemKind::Group) return false;
  if (drop.dragged == FleetItemKind::Group) {
    // The default group takes no groups, although terminals and templates may be dropped on it.
    // This test comes before the one for home, so it wins if a target is both.
    if (drop.targetIsDefaultGroup) return false;
    if (drop.targetIsHome) return true;
    return drop.target == FleetItemKind::Group;
  }
  return drop.target != FleetItemKind::None;
}

bool FleetMayEditLabel(bool isDefaultGroup) { return !isDefaultGroup; }

bool FleetMayJoinMultiSelection(FleetItemKind kind, bool singleGroupSelection) {
  // Linux terminals alone can be selected together, and not while the selection is limited to a
  // single group.
  return kind == FleetItemKind::TerminalLinux && !singleGroupSelection;
}

// ---- search ----

bool MatchPattern(std::string_view pattern, std::string_view text, bool ignoreCase) {
  // An empty search field filters nothing out.
  if (pattern.empty()) return true;
  // The wildcards * and % mean the same, and their place selects the rule: at both ends the text
  // must contain the rest, in front it must end with it, at the end it must begin with it, and
  // inside it must have both start and end. Without a wildcard the whole text must be equal.
  const size_t length = pattern.size();
  const char first = pattern.front();
  const char last = pattern.back();
  // Both ends must use the same sign. A lone "*" is its own first and last character; the length
  // test then gives an empty rest, which each text contains.
  if (IsWildcard(first) && last == first) {
    const std::string_view rest = length >= 2 ? pattern.substr(1, length - 2) : std::string_view();
    return Contains(text, rest, ignoreCase);
  }
  if (IsWildcard(first)) {
    // Also reached by a pattern such as "*ab%" with two different signs: the % is then an ordinary
    // character, and the text must end in "ab%".
    const std::string_view rest = pattern.substr(1);
    // A text shorter than the rest cannot match, and without this test the subtraction below would
    // wrap to a huge position.
    if (text.size() < rest.size()) return false;
    return SameText(text.substr(text.size() - rest.size()), rest, ignoreCase);
  }
  if (IsWildcard(last)) {
    const std::string_view rest = pattern.substr(0, length - 1);
    if (text.size() < rest.size()) return false;
    return SameText(text.substr(0, rest.size()), rest, ignoreCase);
  }
  // One wildcard is honoured, the first *, or the first % when there is no *. Others are taken
  // literally: "a*b*c" matches a text that starts with "a" and ends with "b*c".
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) star = pattern.find('%');
  if (star != std::string_view::npos) {
    const std::string_view head = pattern.substr(0, star);
    const std::string_view tail = pattern.substr(star + 1);
    // The start and the end must not share characters: "ab*ba" is not "aba".
    if (text.size() < head.size() + tail.size()) return false;
    return SameText(text.substr(0, head.size()), head, ignoreCase) &&
           SameText(text.substr(text.size() - tail.size()), tail, ignoreCase);
  }
  return SameText(text, pattern, ignoreCase);
}

bool TerminalMatchesSearch(const CConfigurationTerminal& terminal, std::string_view pattern) {
  // One matching field is enough, and case is ignored. An empty pattern matches each terminal, and
  // so does "*", even where fields are empty. A field missing from this list cannot be searched.
  const std::string* fields[] = {&terminal.m_name,     &terminal.m_ip1,          &terminal.m_ip2,  &terminal.m_ip3,
                                 &terminal.m_hostName, &terminal.m_serialNumber, &terminal.m_mac1, &terminal.m_mac2,
                                 &terminal.m_mac3,     &terminal.m_userName};
  for (const std::string* field : fields) {
    if (MatchPattern(pattern, *field, true)) return true;
  }
  return false;
}

// ---- tips ----

std::vector<std::pair<std::string, std::string>> TerminalInfoRows(const CConfigurationTerminal& terminal, bool admin) {
  // The order of the add calls is the order of the rows in the tip.
  std::vector<std::pair<std::string, std::string>> rows;
  // Unset addresses are stored as zeros: they are left out like empty ones.
  auto add = [&](const char* label, const std::string& value) {
    if (value.empty() || value == "0.0.0.0" || value == "00:00:00:00:00:00") return;
    rows.emplace_back(label, value);
  };
  add("Name", terminal.GetName());
  add("Host name", terminal.m_hostName);
  add("Network name", terminal.m_networkName);
  add("User", terminal.m_userName);
  add("Model", terminal.GetModelName());
  add("Version", TerminalVersionText(terminal));
  add("Serial number", terminal.m_serialNumber);
  add("MAC address", terminal.m_mac1);
  add("MAC address 2", terminal.m_mac2);
  add("MAC address 3", terminal.m_mac3);
  add("IP address", terminal.GetActiveIPAddress());
  if (terminal.m_ip1 != terminal.GetActiveIPAddress()) add("IP address 1", terminal.m_ip1);
  add("IP address 2", terminal.m_ip2);
  add("IP address 3", terminal.m_ip3);
  add("IP netmask", terminal.m_netmask1);
  // A number always gives a text, so a port of 0 is shown as "0", and the version row likewise
  // stays with "0.0".
  add("Port", StrFormat("%u", static_cast<unsigned>(terminal.m_port)));
  add("Template", terminal.m_templateName);
  add("Last heart beat", terminal.m_lastHeartbeat);
  if (admin) {
    add("Kernel", terminal.m_kernel);
    add("Uptime", terminal.m_uptime);
  }
  return rows;
}

std::string FleetTerminalTip(const CConfigurationTerminal& terminal, bool html, bool admin) {
  // The host name is preferred as title, and the terminal's own name stands in when it is empty.
  // Both forms of the tip are built from the same rows, so a new row in TerminalInfoRows appears
  // in both.
  const std::string& title = terminal.m_hostName.empty() ? terminal.GetName() : terminal.m_hostName;
  const std::string status = StatusFlagsToText(terminal.GetStatus(), FALSE);
  const auto rows = TerminalInfoRows(terminal, admin);
  std::string tip;
  if (html) {
    tip = "<h2>" + HtmlEscapeText(title) + "</h2><br><hr><br><table>";
    tip += StrFormat("<tr><td>Status</td><td>[%s]%s</td></tr>", HtmlEscapeText(status).c_str(), "");
    for (const auto& [label, value] : rows) {
      tip += "<tr><td>" + HtmlEscapeText(label) + "</td><td>" + HtmlEscapeText(value) + "</td></tr>";
    }
    tip += "</table>";
  } else {
    tip = StrFormat("%s - [%s]", title.c_str(), status.c_str()) + "\r\n";
    for (const auto& [label, value] : rows) tip += label + ": " + value + "\r\n";
  }
  if (terminal.GetStatus() & STATUS_ERROR) {
    // The error texts come from the terminal, so they are escaped for the HTML tip and left as
    // they are in the plain one. Details appear only together with a set STATUS_ERROR.
    auto form = [html](const std::string& text) { return html ? HtmlEscapeText(text) : text; };
    tip += "\nClient error: " + form(terminal.GetErrorText());
    const std::string details = terminal.GetErrorDetail();
    if (!details.empty()) tip += "\nError details: " + form(details);
  }
  return tip;
}

std::string FleetGroupTip(const CConfigurationGroup& group, bool html, DWORD maxTerminalsDefault) {
  const std::string none = GetLabelText(GetInterfaceLanguage(), 0, kLabelNone);
  auto text = [&](const char* label, const std::string& value, const std::string& after) {
    if (html) {
      return StrFormat("<tr><td>%s</td><td>%s%s</td></tr>", label, HtmlEscapeText(value).c_str(),
                       HtmlEscapeText(after).c_str());
    }
    return StrFormat("%s : %s%s", label, value.c_str(), after.c_str());
  };
  // Unlike `text`, this puts `after` into the HTML unescaped, so it may be given only fixed
  // strings such as " KB/s".
  auto number = [&](const char* label, DWORD value, const char* after) {
    return html ? StrFormat("<tr><td>%s</td><td>%u%s</td></tr>", label, value, after)
                : StrFormat("%s : %u%s", label, value, after);
  };
  std::string tip = html ? "<h2>" + HtmlEscapeText(group.GetName()) + "</h2><br><hr><table>" : std::string();
  tip += text("TimeRange", group.m_updateTimeRange, group.m_updateTimeRange.empty() ? none : "") + "\r\n";
  // A limit of 0 means that the group has none of its own, and the default is shown instead. The
  // bandwidth below has no such default and is shown as "0 KB/s".
  tip += number("MaxTerm", group.m_updateMaxTerminals ? group.m_updateMaxTerminals : maxTerminalsDefault, "") + "\r\n";
  tip += number("MaxBandwidth", group.m_updateMaxBandwidth, " KB/s") + "\r\n";
  tip += text("IPRange", group.m_ipRange, group.m_ipRange.empty() ? none : "") + "\r\n";
  if (html) tip += "</table>";
  return tip;
}

std::string FleetTemplateTip(const std::string& name, bool html) {
  return "Template: " + (html ? HtmlEscapeText(name) : name);
}

// ---- rename ----

std::string FleetRenamePath(const CConfigurationObject& object) {
  // A group with id 7 gives "/groups/7/rename". A Windows terminal has no path and gets the empty
  // text, which is why DecideFleetRename deals with it before asking for one.
  switch (object.GetType()) {
    case CONFIG_TYPE_TERMINAL_LINUX: return StrFormat("/terminals/%u/rename", object.GetId());
    case CONFIG_TYPE_TEMPLATE: return StrFormat("/templates/%u/rename", object.GetId());
    case CONFIG_TYPE_GROUP: return StrFormat("/groups/%u/rename", object.GetId());
    default: return std::string();
  }
}

bool NameHoldsChangeMark(const std::string& name) { return name.find('*') != std::string::npos; }

std::string CaptionWithoutChangeMark(const std::string& caption, const std::string& name, bool marked) {
  // An unmarked caption is returned whole, so a star that belongs to the name is not taken for the
  // mark.
  if (!marked) return caption;
  // This is the form of groups, home and templates, with the mark right behind the name: "Shop *
  // (3)" becomes "Shop (3)". Comparing the name first makes sure that the star removed is the one
  // after it.
  if (caption.size() >= name.size() + 2 && caption.compare(0, name.size(), name) == 0 &&
      caption.compare(name.size(), 2, " *") == 0)
    return name + caption.substr(name.size() + 2);
  // This is the form of terminals, with the star at the very end: "till [R]*" becomes "till [R]".
  if (caption.size() > name.size() && caption.back() == '*') return caption.substr(0, caption.size() - 1);
  return caption;
}

FleetRenameOutcome DecideFleetRename(const CConfigurationObject& object, const std::string& newName, bool clientServer,
                                     IFleetRenameServer* server) {
  // The checks that need no server come first, so an unchanged, blank or refused name causes no
  // request. Returning `outcome` as it was created means that nothing is to be done.
  FleetRenameOutcome outcome;
  const FleetItemKind kind = FleetKindOf(&object);
  if (kind == FleetItemKind::None) return outcome;
  if (object.GetName() == newName) return outcome;
  // A label edit emptied by mistake keeps the old name.
  if (cstr::Trim(newName).empty()) return outcome;
  // So does a name that would read as one with an unsaved change, and the
  // user is told why.
  if (NameHoldsChangeMark(newName)) {
    outcome.kind = FleetRenameOutcome::Refused;
    outcome.message = FormatLabelText(GetInterfaceLanguage(), kLevelPlain, kLabelNameHoldsChangeMark, newName.c_str());
    return outcome;
  }
  // Without a server the new name exists only in the tree until it is saved, so the object is to
  // be marked as changed. The outcomes below leave the mark alone.
  if (!clientServer) {
    outcome.kind = FleetRenameOutcome::Apply;
    outcome.mark = true;
    return outcome;
  }
  if (kind == FleetItemKind::TerminalWindows) {
    outcome.kind = FleetRenameOutcome::Apply;
    return outcome;
  }
  // With no server object at hand the request is left to the caller, who gets the path now and can
  // pass it to FleetRenameOnServer later.
  if (server == nullptr) {
    outcome.kind = FleetRenameOutcome::AskServer;
    outcome.path = FleetRenamePath(object);
    return outcome;
  }
  return FleetRenameOnServer(kind, FleetRenamePath(object), object.GetName(), newName, *server);
}

FleetRenameOutcome FleetRenameOnServer(FleetItemKind kind, const std::string& path, const std::string& oldName,
                                       const std::string& newName, IFleetRenameServer& server) {
  // Works from the kind, path and names alone, so it can run without the object itself.
  FleetRenameOutcome outcome;
  std::string error;
  if (server.PutRename(path, newName, &error)) {
    outcome.kind = FleetRenameOutcome::Apply;
    return outcome;
  }
  // Refused, or not made because the session had ended: the same text.
  outcome.kind = server.IsLoggedIn() ? FleetRenameOutcome::Refused : FleetRenameOutcome::LoginLost;
  const WORD language = GetInterfaceLanguage();
  switch (kind) {
    case FleetItemKind::Template:
      outcome.message = FormatLabelText(language, kLevelError, kLabelRenameTemplateFailed, oldName.c_str(),
                                        newName.c_str(), error.c_str());
      break;
    case FleetItemKind::Group:
      // The group's text takes the old name and the error, while the other two also take the new
      // name between them.
      outcome.message = FormatLabelText(language, kLevelError, kLabelEditGroupFailed, oldName.c_str(), error.c_str());
      break;
    default:
      outcome.message = FormatLabelText(language, kLevelError, kLabelRenameTerminalFailed, oldName.c_str(),
                                        newName.c_str(), error.c_str());
      break;
  }
  return outcome;
}

// ---- groups from the server ----

FleetGroupCounts GroupCountsOf(const CConfigurationGroup& group) {
  // StoreGroupCounts is the reverse of this and must list the same six fields. A count added to
  // one alone would be compared in UpdateGroupFromServer but not stored, or stored without being
  // noticed.
  FleetGroupCounts counts;
  counts.groupCount = group.m_groupCount;
  counts.terminalCount = group.m_terminalCount;
  counts.templateCount = group.m_templateCount;
  counts.recurseGroupCount = group.m_totalGroupCount;
  counts.recurseTerminalCount = group.m_totalTerminalCount;
  counts.recurseTemplateCount = group.m_totalTemplateCount;
  return counts;
}

void StoreGroupCounts(CConfigurationGroup& group, const FleetGroupCounts& counts) {
  group.m_groupCount = counts.groupCount;
  group.m_terminalCount = counts.terminalCount;
  group.m_templateCount = counts.templateCount;
  group.m_totalGroupCount = counts.recurseGroupCount;
  group.m_totalTerminalCount = counts.recurseTerminalCount;
  group.m_totalTemplateCount = counts.recurseTemplateCount;
}

bool UpdateGroupFromServer(CConfigurationGroup& group, const FleetGroupRecord& record, bool isDefaultGroup,
                           const FleetGroupCounts& counts, const std::string& defaultGroupName) {
  // Only the name and the counts decide the result. The default group's name is not compared,
  // because it shows defaultGroupName whatever the record says.
  const bool changed = (!isDefaultGroup && group.GetName() != record.name) || !(GroupCountsOf(group) == counts);
  if (changed) {
    StoreGroupCounts(group, counts);
    group.SetName(isDefaultGroup ? defaultGroupName : record.name);
  }
  // These are taken over on each call but do not count as a change: a record that differs only in
  // its IP range is stored and still returns false.
  group.m_updateTimeRange = record.updateTimeRange;
  group.m_updateMaxTerminals = record.maxTerminals;
  group.m_updateMaxBandwidth = record.maxBandwidth;
  group.m_ipRange = record.ipRange;
  // Marks the group as seen, so that CollectUnseenObjects does not list it as missing from the
  // load.
  group.m_placed = 1;
  return changed;
}

// ---- lists ----

std::string TerminalVersionText(const CConfigurationTerminal& terminal) {
  return StrFormat("%u.%u", static_cast<unsigned>(terminal.m_osMajor), static_cast<unsigned>(terminal.m_osMinor));
}

std::string FleetExportLine(const CConfigurationTerminal& terminal, const std::string& groupName) {
  // Eight fields in a fixed order, without a line end. The port needs no ExportField, since a
  // decimal number cannot hold a separator.
  return ExportField(terminal.m_mac1) + ";" + ExportField(terminal.GetName()) + ";" + ExportField(groupName) + ";" +
         ExportField(terminal.GetModelName()) + ";" + ExportField(terminal.GetActiveIPAddress()) + ";" +
         ExportField(terminal.m_netmask1) + ";" + StrFormat("%u", static_cast<unsigned>(terminal.m_port)) + ";" +
         ExportField(terminal.m_serialNumber);
}

// ---- search results tree ----

std::string SearchTerminalCaption(const CConfigurationTerminal& found, bool windows,
                                  const CConfigurationTerminal* fleet) {
  std::string caption =
      StrFormat("%s [%s] - %s:%u (%s)", found.GetName().c_str(), windows ? "windows" : "ZazOd",
                found.GetActiveIPAddress().c_str(), static_cast<unsigned>(found.m_port), found.GetModelName().c_str());
  if (fleet) {
    if (fleet->GetActiveIPAddress() != found.GetActiveIPAddress()) {
      caption += " - Old IP:" + fleet->GetActiveIPAddress();
    }
    if (fleet->GetName() != found.GetName()) caption += " - Old name:" + fleet->GetName();
  }
  caption +=
      StrFormat(" {ZazOD:%u.%u}", static_cast<unsigned>(found.m_osMajor), static_cast<unsigned>(found.m_osMinor));
  return caption;
}
