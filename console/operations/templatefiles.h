// Configuration template folders and what moves in and out of them: the zip
// archive of a template, the template as the fleet server sends and takes
// it, the next free template id, the filter that decides which terminals a
// template fits, and the parts of a template made from a terminal's
// configuration (file entries, permission values, referenced files).
//
// A template folder holds plain files only. Every name that comes from
// outside (a zip entry, a server's object name) must be a bare file name, or
// the whole archive or reply is refused; files are written below the folder
// only, never through a link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigTreeItem;
class CJSonItem;
class CLogger;

inline constexpr char kTemplateConfigurationName[] = "template_configuration";
inline constexpr char kTemplateTermTypeName[] = "termtype.txt";

// ---- names and folders ----

// A name that can stand for one file of a template folder: not empty, at
// most 255 bytes, not "." or "..", without '/', '\\', ':' or a control
// character.
bool IsTemplateFileName(std::string_view name);
// The regular files directly in the folder (no folders, no links), in the
// order the file system lists them.
std::vector<std::string> ListTemplateFolderFiles(const std::string& folder);
// The id a new template takes: one more than the largest of `largestKnown`
// and the names of the folders of `templatesRoot` made of digits only.
DWORD NextTemplateId(const std::string& templatesRoot, DWORD largestKnown);

// ---- zip archive ----

// Said to the user after an export of a template that holds a VNC password.
inline constexpr char kTemplatePasswordNotice[] =
    "This archive holds the terminals' VNC password in a form that can be turned back into the password: keep it "
    "private.";
// Whether the folder's "template_configuration" (JSON or TCL) sets
// "network"/"vncpasswd".
bool TemplateHoldsPassword(const std::string& folder);

// Writes the archive of the folder: one entry per regular file under its
// bare name; an empty file first gets a single line feed. FALSE with
// "Error while creating zip file '%s' (%s)" or "Error while adding zip file
// '%s' (%s)".
BOOL ZipTemplateFolder(const std::string& folder, const std::string& zipPath, std::string* errorText);
// The most an entry, and all entries together, may inflate to.
inline constexpr size_t kTemplateEntryMaxSize = 64u * 1024u * 1024u;
inline constexpr size_t kTemplateArchiveMaxSize = 256u * 1024u * 1024u;
// Extracts every entry of the archive into the folder, which must be
// missing or empty. Every entry is checked before anything is written: an
// entry that is not a bare file name, a folder entry, a link, a name seen
// twice, an entry larger than kTemplateEntryMaxSize inflated or entries
// larger than kTemplateArchiveMaxSize together refuse the whole archive.
// Files are created fresh (never through a link), private to the user, in
// a private folder beside `folder` that takes its place only once every
// entry came out whole (each held to the size the archive gives); on any
// failure (a CRC error half way) it is removed and `folder` stays as it
// was. Such a private folder that an import killed before its end left
// there (its process is gone) is removed first. FALSE with "Error while
// opening zip file (%s)", "Refused zip entry '%s' (%s)" or "Error while
// unzipping file '%s' (%s)".
BOOL UnzipTemplateArchive(const std::string& zipPath, const std::string& folder, std::string* errorText);
// Removes the private folders that imports killed before their end left in
// `parent`: only those whose process is gone (a running import's stays,
// this process's own included); anything else in `parent` stays too. Run
// by every import beside its template and at the console's start.
void RemoveTemplateImportLeftovers(const std::string& parent);

// ---- the fleet server's template ----

// Fills the folder from the "data" member of GET /templates/%d: its
// "content" into "template_configuration" (unchanged), then every object of
// type 0 from Base64, checked against its "sum". An object whose name is not
// a bare file name refuses the reply. `content` gets the "content" text,
// `name` the "templateName". FALSE with "Unable to create template file '%s'
// (%s)", "Unable to convert file content from base64 for '%s' (%s)" or
// "Refused template object name '%s'".
BOOL WriteServerTemplate(const CJSonItem& data, const std::string& folder, std::string& name, std::string& content,
                         CLogger* log, std::string* errorText);
// The body of POST /templates: templateId -1, groupId, templateName, the
// tree's JSON text with CR LF line ends, and one object per file of the
// folder other than "template_configuration". FALSE with "Unable to read
// file content for '%s' (%s)." (path, reason) or the JSON writer's text.
BOOL BuildTemplateUploadBody(int groupId, const std::string& name, const CConfigTreeItem& tree,
                             const std::string& folder, CJSonItem& body, CLogger* log, std::string* errorText);
// The reply of POST /templates: "data"/"id" and "data"/"alreadyExists".
struct CTemplateUploadReply {
  int id = 0;
  bool alreadyExists = false;
};
CTemplateUploadReply ReadTemplateUploadReply(const CJSonItem& reply);

// ---- which terminals a template fits ----

struct CTemplateFilter {
  std::string termType;
  std::string osMajor;
  std::string osMinor;
};
// "Filter"/"TermType", "ZazODMajor", "ZazODMinor" (missing: empty).
CTemplateFilter ReadTemplateFilter(const CConfigTreeItem& tree);
// Empty TermType or equal to the model name (with case); empty ZazODMajor,
// or both versions equal to the leading-digit values (0 without digits).
bool TemplateFitsTerminal(const CTemplateFilter& filter, const std::string& modelName, int osMajor, int osMinor);
// The joined group list of a confirmation: longer than 200 characters, its
// first 200 followed by "...".
std::string CutGroupListText(const std::string& list);

// ---- a template made from a terminal ----

// One line of a terminal's file list: path;permissions;owner;group[;...].
struct CTerminalFileEntry {
  std::string path;
  std::string permissions;
  std::string owner;
  std::string group;
};
// False for a line of fewer than four fields.
bool ParseTerminalFileEntry(const std::string& line, CTerminalFileEntry& entry);
// The first entry of the list (lines) whose path equals `path` (with case).
bool FindTerminalFileEntry(const CStringArray& lines, const std::string& path, CTerminalFileEntry& entry);
// The permission value "%s;%s;%s" (octal mode, owner, group) of an entry,
// when its path is a plain terminal path, its mode octal digits (three, or
// the "0660" given for an unreadable permission text) and
// its owner and group plain account names; otherwise false with "invalid
// permission entry for '%s' (%s;%s;%s)".
bool MakePermissionValue(const CTerminalFileEntry& entry, std::string& value, std::string* errorText);
// The folders whose permissions go with a fetched file: each leading part of
// its folder that ends before a '/' after the first character (but
// "/config"), then the whole folder.
std::vector<std::string> PermissionFoldersOf(const std::string& terminalPath);
// The name of a terminal file in a template folder: every '/' written '~'.
std::string TemplateObjectNameOf(const std::string& terminalPath);
// The terminal files the chosen settings of the template tree refer to, in
// the order they are added: background image, VPN files, the java key
// store, the root and intermediate certificates, then the menu's remote
// connection files (given) when the menu is part of the template.
std::vector<std::string> ReferencedTemplateFiles(const CConfigTreeItem& tree, bool certificateFolders, bool newMenu,
                                                 const CStringArray& remoteConnectionFiles);
// The values that stay the terminal's own ("network"/"ip", "network"/"name",
// "wifi/ip"/"addr") become "$0"; a "network"/"vncpasswd" becomes its
// "{ENC}" stored-value form. FALSE with the encoder's text.
BOOL PrepareTemplateValues(CConfigTreeItem& tree, std::string* errorText);
