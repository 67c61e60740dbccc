#include "console/app/commands/templatefilecommands.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/folderfiles.h"
#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/termoperations.h"
#include "console/operations/operationcontext.h"
#include "console/operations/privatefile.h"
#include "console/operations/templatefiles.h"
#include "console/operations/termfiles.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

constexpr char kZipFilter[] = "Zip files (*.zip)|*.zip|All files|*.*||";
constexpr char kZipExtension[] = "zip";
// The proposed archive name holds at most this many characters.
constexpr std::size_t kProposedNameMax = 100;
// The archive dialogs start in APPDATA, cut to this length.
constexpr std::size_t kArchiveFolderMax = 260;

std::string LabelFormat(UINT id, const char* first, const char* second = "") {
  return FormatLabelText(GetInterfaceLanguage(), 0, id, first, second);
}

void TellError(ICommandWindow& window, const std::string& text) {
  Tell(window, text, Label(120), CommandBoxIcon::Error);
}

CConfigurationTemplate* FileTemplateOf(ICommandWindow& window, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::Template) return nullptr;
  return dynamic_cast<CConfigurationTemplate*>(window.ObjectOf(node));
}

// Every template of the fleet tree, depth first.
void ForEachTemplate(ICommandWindow& window, const std::function<void(const CConfigurationTemplate&)>& visit) {
  std::function<void(CommandNode)> walk = [&](CommandNode parent) {
    for (CommandNode child : window.ChildrenOf(parent)) {
      if (const CConfigurationTemplate* templ = FileTemplateOf(window, child)) visit(*templ);
      walk(child);
    }
  };
  walk(window.RootNode());
}

bool TemplateNameTaken(ICommandWindow& window, const std::string& name) {
  bool taken = false;
  ForEachTemplate(window, [&](const CConfigurationTemplate& templ) {
    if (cstr::EqualsNoCase(templ.GetName(), name)) taken = true;
  });
  return taken;
}

bool ChooseArchiveFile(ICommandWindow& window, bool open, const std::string& proposedName, std::string& path) {
  CommandFileRequest request;
  request.open = open;
  request.filter = kZipFilter;
  request.extension = kZipExtension;
  request.folder = GetEnvVar("APPDATA");
  if (request.folder.size() > kArchiveFolderMax) request.folder.resize(kArchiveFolderMax);
  request.fileName = proposedName;
  return ChooseFile(window, request, path) && !path.empty();
}

// ---- a new template ----

// A new template owned by its command until the tree takes it (shared by
// the request that uploads it and its answer).
using TemplateHolder = std::shared_ptr<std::unique_ptr<CConfigurationTemplate>>;

// A new template object with its empty folder: standalone, the next id that
// neither the tree nor a folder on disk holds; client-server, id 0 until the
// server gives one. Null after a box.
std::unique_ptr<CConfigurationTemplate> NewTemplateObject(ICommandWindow& window, const std::string& name) {
  DWORD id = 0;
  if (!window.IsClientServer()) {
    DWORD largest = 0;
    ForEachTemplate(window, [&](const CConfigurationTemplate& templ) {
      largest = std::max(largest, static_cast<DWORD>(std::strtoul(templ.GetIdText().c_str(), nullptr, 10)));
    });
    const std::string root = GetPathPart(CConfigurationTemplate(0, std::string()).GetTemplateDir(), PATHPART_FOLDER);
    id = NextTemplateId(root, largest);
    if (id == 0 || id > 999999 || DirectoryExists(MakePath(root, StrFormat("%06u", static_cast<unsigned>(id))))) {
      TellError(window, Label(51));
      return nullptr;
    }
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) {
    Log()->InfoFormat("Template name will be '%s' with ID '%u'.", name.c_str(), static_cast<unsigned>(id));
    Log()->InfoFormat("Creating template '%s' in the navigation tree...", name.c_str());
  }
  auto templ = std::make_unique<CConfigurationTemplate>(id, name);
  const std::string folder = templ->GetTemplateDir();
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Template dir will be '%s'.", folder.c_str());
  // Only the client-server work folder (id 0) can be left from an earlier
  // run; a standalone id names no folder yet.
  if (window.IsClientServer() && DirectoryExists(folder)) RemoveDirectoryTree(folder);
  std::string error;
  if (!CreateDirectoryTree(folder, &error)) {
    TellError(window, LabelFormat(36, folder.c_str(), GetLastErrorText()));
    return nullptr;
  }
  if (!DirectoryExists(folder)) {
    TellError(window, StrFormat("Directory '%s' has not been created (0)", folder.c_str()));
    return nullptr;
  }
  return templ;
}

// The new template handed to the tree under the group, its node selected;
// nothing when the group left the tree meanwhile.
void HandTemplateToTree(ICommandWindow& window, std::unique_ptr<CConfigurationTemplate> templ, CommandNode group) {
  if (!window.HasNode(group)) {
    if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
      Log()->InfoFormat("Template '%s' not shown: its group left the tree", templ->GetName().c_str());
    return;
  }
  const CommandNode added = window.AddTemplateNode(std::move(templ), group);
  if (added != 0) window.SelectNode(added);
}

// Client-server mode: the new template sent to the server as a template of
// the group, from a folder of its own; the answer tells the user or gives
// the template its server id, then `finish` hands it on.
void StartTemplateUpload(ICommandWindow& window, TemplateHolder holder, int groupId,
                         std::function<void(std::unique_ptr<CConfigurationTemplate>)> finish) {
  std::string asideError;
  const std::string folder = MoveTemplateFolderAside((*holder)->GetTemplateDir(), &asideError);
  if (folder.empty()) {
    TellError(window, StrFormat("Unable to create template (%s)", asideError.c_str()));
    return;
  }
  StartServerRequest<CServerTemplateUpload>(
      window,
      [holder, groupId, folder](const CFleetServer& server) {
        // The template is the request's alone until the answer: nothing else
        // reads or changes it meanwhile.
        const CConfigurationTemplate& templ = **holder;
        CServerTemplateUpload answer = server.UploadTemplate(groupId, templ.GetName(), templ.GetConfigTree(), folder);
        RemoveDirectoryTree(folder);
        return answer;
      },
      [&window, holder, finish](const CServerTemplateUpload& answer) {
        const std::string name = (*holder)->GetName();
        if (!answer.built) {
          if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(answer.buildError.c_str());
          Tell(window, answer.buildError, Label(121), CommandBoxIcon::Warning);
          return;
        }
        if (!answer.result.ok) {
          window.ReportServerFailure(
              FormatLabelText(GetInterfaceLanguage(), 3, 135, name.c_str(), answer.result.error.c_str()));
          return;
        }
        if (answer.alreadyExists) {
          Tell(window, LabelFormat(58, name.c_str()), Label(121), CommandBoxIcon::Warning);
          return;
        }
        (*holder)->m_id = static_cast<DWORD>(answer.id);
        finish(std::move(*holder));
      });
}

// ---- export ----

// What the export's work gave: in client-server mode the server's template
// first (and its configuration when it parsed), then the archive.
struct ExportOutcome {
  CServerTemplateFetch fetch;
  std::shared_ptr<CConfigTreeItem> serverTree;
  bool zipped = false;
  std::string zipError;
  bool holdsPassword = false;
};

// The template's archive; with a server, its folder filled from it first
// and removed once archived.
ExportOutcome WriteTemplateArchive(const CFleetServer* server, unsigned templateId, const std::string& folder,
                                   const std::string& zipPath) {
  ExportOutcome outcome;
  if (server != nullptr) {
    CreateDirectoryTree(folder);
    outcome.fetch = server->FetchTemplate(templateId, folder);
    if (!outcome.fetch.result.ok || !outcome.fetch.written) return outcome;
    // The tree follows the server's content; a content that does not parse
    // does not stop the export.
    auto tree = std::make_shared<CConfigTreeItem>();
    std::string parseError;
    if (LoadConfigFile(&parseError, *tree, MakePath(folder, kTemplateConfigurationName), 1)) outcome.serverTree = tree;
  } else {
    outcome.fetch.result.ok = true;
    outcome.fetch.written = true;
  }
  // The archive carries the terminals' VNC password in a form that can be
  // turned back into the clear password: the user is told so.
  outcome.holdsPassword = TemplateHoldsPassword(folder);
  outcome.zipped = ZipTemplateFolder(folder, zipPath, &outcome.zipError) != FALSE;
  if (outcome.zipped && server != nullptr) RemoveDirectoryTree(folder);
  return outcome;
}

void FinishExport(ICommandWindow& window, CommandNode node, const std::string& name, const ExportOutcome& outcome) {
  if (!outcome.fetch.result.ok) {
    window.ReportServerFailure(
        FormatLabelText(GetInterfaceLanguage(), 3, 136, name.c_str(), outcome.fetch.result.error.c_str()));
    return;
  }
  if (!outcome.fetch.written) {
    if (Log()->IsEnabledFor(LOG_LEVEL_ERROR)) Log()->Error(outcome.fetch.writeError.c_str());
    TellError(window, LabelFormat(49, name.c_str(), outcome.fetch.writeError.c_str()));
    return;
  }
  if (outcome.serverTree && window.HasNode(node))
    if (CConfigurationTemplate* templ = FileTemplateOf(window, node)) templ->GetConfigTree().Copy(*outcome.serverTree);
  if (!outcome.zipped) {
    TellError(window, LabelFormat(49, name.c_str(), outcome.zipError.c_str()));
    return;
  }
  std::string text = LabelFormat(50, name.c_str());
  if (outcome.holdsPassword) text += std::string("\n") + kTemplatePasswordNotice;
  Tell(window, text, Label(122), CommandBoxIcon::Information);
}

// ---- a template from a terminal ----

// The entries of the file list that the template's settings refer to and
// that the chosen list lacks, as the terminal lists them.
void AddReferencedFiles(const CConfigurationTerminal& terminal, const CConfigTreeItem& tree, CStringArray& files) {
  CStringArray remoteFiles;
  const bool newMenu =
      terminal.GetOsMajor() > 4 || cstr::EqualsNoCase(GetConfigValue(terminal, "dev", "newmenu", 1), "true");
  GetRemoteConnectionFiles(terminal, remoteFiles);
  for (const std::string& path : ReferencedTemplateFiles(tree, terminal.m_newGeneration != 0, newMenu, remoteFiles)) {
    CTerminalFileEntry known;
    if (FindTerminalFileEntry(files, path, known)) continue;
    for (const std::string& line : terminal.m_filePermissions) {
      CTerminalFileEntry entry;
      if (ParseTerminalFileEntry(line, entry) && entry.path == path) {
        files.push_back(line);
        break;
      }
    }
  }
}

// What the fetch of a template's files from its terminal gave: the
// permission values of the files and of their folders, or why it stopped.
struct TemplateFilesFetch {
  std::vector<std::pair<std::string, std::string>> filePermissions;
  std::vector<std::pair<std::string, std::string>> folderPermissions;
  bool folderMissing = false;
  std::string failure;
};

// Fetches the chosen entries' files from the Linux terminal into its local
// mirror and copies them into the template folder under their mirrored
// names; `known` is the terminal's file list, for the folders' permissions.
// Runs on a worker.
TemplateFilesFetch FetchTemplateFiles(COperationContext& context, CConfigurationTerminal& terminal,
                                      const CStringArray& entries, const CStringArray& known,
                                      const std::string& folder) {
  TemplateFilesFetch outcome;
  std::vector<std::string> fetched;
  std::vector<std::string> fetchedNames;
  std::vector<std::string> folders;
  for (const std::string& line : entries) {
    CTerminalFileEntry entry;
    ParseTerminalFileEntry(line, entry);
    std::string value;
    if (!MakePermissionValue(entry, value, &outcome.failure)) break;
    std::string localPath;
    if (!FetchTerminalMirrorFile(context, terminal, entry.path, &outcome.failure, &localPath)) break;
    fetched.push_back(localPath);
    fetchedNames.push_back(TemplateObjectNameOf(entry.path));
    outcome.filePermissions.emplace_back(entry.path, value);
    for (const std::string& f : PermissionFoldersOf(entry.path))
      if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
  }
  if (!outcome.failure.empty()) return outcome;
  for (const std::string& f : folders) {
    CTerminalFileEntry entry;
    std::string value;
    if (FindTerminalFileEntry(known, f, entry) && MakePermissionValue(entry, value, nullptr))
      outcome.folderPermissions.emplace_back(f, value);
  }
  if (!DirectoryExists(folder)) {
    outcome.folderMissing = true;
    return outcome;
  }
  for (size_t i = 0; i < fetched.size(); ++i) {
    const std::string destination = MakePath(folder, fetchedNames[i]);
    if (!CopyFileByChunks(destination, fetched[i])) {
      outcome.failure = StrFormat("Unable to copy file '%s' to '%s' (%s)", fetched[i].c_str(), destination.c_str(),
                                  GetLastErrorText());
      break;
    }
  }
  return outcome;
}

// Starts the fetch of the chosen entries' files on a worker, the tip shown
// meanwhile; `done` gets the outcome on the window's thread. The worker
// holds the terminal object (a removal from the tree keeps it until the
// worker ends). False after a box when no worker could start.
bool StartTemplateFilesFetch(ICommandWindow& window, CConfigurationTerminal& terminal, const CStringArray& entries,
                             const std::string& folder, std::function<void(const TemplateFilesFetch&)> done) {
  window.ShowProgressTip(FormatLabelText(GetInterfaceLanguage(), 0, 41, static_cast<unsigned>(entries.size())));
  const CConfigurationTerminal::WorkerHold hold = terminal.WorkerStarting();
  std::string error;
  const BOOL started = StartWorkerThread(
      [&terminal, hold, entries, known = terminal.m_filePermissions, folder, post = window.MakePoster(),
       services = window.OperationServices(), done = std::move(done)] {
        COperationContext context(services);
        TemplateFilesFetch outcome = FetchTemplateFiles(context, terminal, entries, known, folder);
        post([done, outcome = std::move(outcome)] { done(outcome); });
        CConfigurationTerminal::WorkerEnded(hold);
      },
      &error);
  if (started) return true;
  CConfigurationTerminal::WorkerEnded(hold);
  window.HideProgressTip();
  TellError(window, StrFormat("Unable to create template (%s)", error.c_str()));
  return false;
}

// A Windows terminal's background image copied from its local mirror into
// the template folder. False after a box.
bool CopyBackgroundImage(ICommandWindow& window, const CConfigurationTerminal& terminal, const std::string& folder) {
  const std::string image = UnquoteValue(GetConfigValue(terminal, "basic", "desktopbackgroundimage", 1));
  if (image.empty()) return true;
  const std::string file = GetPathPart(image, PATHPART_FILENAME);
  std::string error;
  if (IsTemplateFileName(file) && CopyFolderFiles(folder, MakePath(terminal.GetTerminalDir(), "config"), file, &error))
    return true;
  if (error.empty()) error = StrFormat("invalid file name '%s'", file.c_str());
  TellError(window, LabelFormat(59, error.c_str()));
  return false;
}

// The template's configuration written into its folder, then the template
// uploaded to the group (client-server) and handed to the tree under it.
void FinishTemplateFromTerminal(ICommandWindow& window, TemplateHolder holder, CommandNode group, int groupId) {
  CConfigurationTemplate& templ = **holder;
  CConfigTreeItem& tree = templ.GetConfigTree();
  std::string error;
  if (!PrepareTemplateValues(tree, &error) || !SaveConfigTreeJSON(&error, tree, templ.GetConfigurationFile(), 1)) {
    TellError(window, LabelFormat(60, templ.GetConfigurationFile().c_str(), error.c_str()));
    return;
  }
  if (!window.IsClientServer()) {
    HandTemplateToTree(window, std::move(*holder), group);
    return;
  }
  StartTemplateUpload(window, std::move(holder), groupId,
                      [&window, group](std::unique_ptr<CConfigurationTemplate> uploaded) {
                        HandTemplateToTree(window, std::move(uploaded), group);
                      });
}

// The answer of the files' fetch: the tip goes, the terminal's certificates
// are fetched again (the mirror may hold others now), then the permissions
// join the template or the failure is told.
void FinishTemplateFilesFetch(ICommandWindow& window, CommandNode node, TemplateHolder holder, CommandNode group,
                              int groupId, const TemplateFilesFetch& outcome) {
  window.HideProgressTip();
  if (window.HasNode(node))
    if (CConfigurationTerminalLinux* terminal = LinuxTerminalOf(window, node))
      if (!terminal->StartFetchCertificateFiles() && Log()->IsEnabledFor(LOG_LEVEL_WARN))
        Log()->WarnFormat("Unable to fetch the certificate files of terminal '%s' again",
                          terminal->GetDisplayLabel().c_str());
  const std::string folder = (*holder)->GetTemplateDir();
  if (outcome.folderMissing) {
    TellError(window, StrFormat("Directory '%s' has not been created (1)", folder.c_str()));
    return;
  }
  if (!outcome.failure.empty()) {
    TellError(window, StrFormat("Unable to create template (%s)", outcome.failure.c_str()));
    return;
  }
  CConfigTreeItem& tree = (*holder)->GetConfigTree();
  for (const auto& [path, value] : outcome.filePermissions) tree.SetVariable("NSFilesPerms", path, value);
  for (const auto& [path, value] : outcome.folderPermissions) tree.SetVariable("NSDirsPerms", path, value);
  FinishTemplateFromTerminal(window, std::move(holder), group, groupId);
}

void MakeTemplateFromTerminal(ICommandWindow& window, CommandNode node, CommandNode group, int groupId) {
  CConfigurationTerminal* terminal = TerminalOf(window, node);
  if (terminal == nullptr) return;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Making template configuration from terminal '%s'...", terminal->GetDisplayLabel().c_str());
  CConfigTreeItem chosen;
  CStringArray files;
  if (!ChooseNamespaces(window, *terminal, chosen, files)) return;

  std::string name;
  for (;;) {
    if (!AskText(window, Label(37), Label(38), name)) return;
    if (!TemplateNameTaken(window, name)) break;
    TellError(window, LabelFormat(58, name.c_str()));
  }
  // The dialogs let the window run: the terminal is looked up again.
  if (!window.HasNode(node) || (terminal = TerminalOf(window, node)) == nullptr) return;
  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  std::unique_ptr<CConfigurationTemplate> templ = NewTemplateObject(window, name);
  if (!templ) return;
  const std::string folder = templ->GetTemplateDir();
  {
    std::string error;
    if (!WritePrivateFile(MakePath(folder, kTemplateTermTypeName), isLinux ? "linux\n" : "windows\n", false, error)) {
      TellError(window, StrFormat("Unable to create template (%s)", error.c_str()));
      return;
    }
  }
  templ->GetConfigTree().Copy(chosen);
  auto holder = std::make_shared<std::unique_ptr<CConfigurationTemplate>>(std::move(templ));
  if (!isLinux) {
    if (CopyBackgroundImage(window, *terminal, folder)) FinishTemplateFromTerminal(window, holder, group, groupId);
    return;
  }
  // Files the chosen settings refer to join the ticked ones.
  AddReferencedFiles(*terminal, (*holder)->GetConfigTree(), files);
  CStringArray entries;
  for (const std::string& line : files) {
    CTerminalFileEntry entry;
    if (ParseTerminalFileEntry(line, entry)) entries.push_back(line);
  }
  if (entries.empty()) {
    FinishTemplateFromTerminal(window, holder, group, groupId);
    return;
  }
  StartTemplateFilesFetch(window, *terminal, entries, folder,
                          [&window, node, holder, group, groupId](const TemplateFilesFetch& outcome) {
                            FinishTemplateFilesFetch(window, node, holder, group, groupId, outcome);
                          });
}

}  // namespace

std::string MoveTemplateFolderAside(const std::string& folder, std::string* errorText) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  std::string aside = trimmed + ".upload-XXXXXX";
  if (mkdtemp(aside.data()) == nullptr) {
    if (errorText != nullptr) *errorText = StrFormat("%s: %s", aside.c_str(), GetLastErrorText());
    return std::string();
  }
  // The name is the new folder's alone; the work folder replaces that empty
  // folder.
  if (std::rename(trimmed.c_str(), aside.c_str()) != 0) {
    if (errorText != nullptr) *errorText = StrFormat("%s: %s", trimmed.c_str(), GetLastErrorText());
    RemoveDirectoryTree(aside);
    return std::string();
  }
  return aside;
}

bool RunExportTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* templ = FileTemplateOf(window, node);
  if (templ == nullptr) return true;
  const std::string name = templ->GetName();
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Exporting template '%s'...", name.c_str());
  std::string proposed = name + ".zip";
  if (proposed.size() > kProposedNameMax) proposed = name.substr(0, kProposedNameMax - 4) + ".zip";
  std::string zipPath;
  if (!ChooseArchiveFile(window, false, proposed, zipPath)) return true;
  // The dialog let the window run: the template is looked up again.
  if (!window.HasNode(node) || (templ = FileTemplateOf(window, node)) == nullptr) return true;
  const std::string folder = templ->GetTemplateDir();
  const auto templateId = static_cast<unsigned>(templ->GetId());
  if (!window.IsClientServer()) {
    FinishExport(window, node, name, WriteTemplateArchive(nullptr, templateId, folder, zipPath));
    return true;
  }
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->Info("Getting relative template objects from HarbixServer...");
  StartServerRequest<ExportOutcome>(
      window,
      [templateId, folder, zipPath](const CFleetServer& server) {
        return WriteTemplateArchive(&server, templateId, folder, zipPath);
      },
      [&window, node, name](const ExportOutcome& outcome) { FinishExport(window, node, name, outcome); });
  return true;
}

bool RunImportTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (!IsGroupNode(window, node)) return true;
  CConfigurationObject* group = window.ObjectOf(node);
  const std::string groupName = group != nullptr ? group->GetName() : window.CaptionOf(node);
  const int groupId = group != nullptr ? static_cast<int>(group->GetId()) : 0;
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO)) Log()->InfoFormat("Importing template in group '%s'...", groupName.c_str());
  std::string zipPath;
  if (!ChooseArchiveFile(window, true, std::string(), zipPath)) return true;
  std::unique_ptr<CConfigurationTemplate> templ = NewTemplateObject(window, GetPathPart(zipPath, PATHPART_NAME));
  if (!templ) return true;
  const std::string folder = templ->GetTemplateDir();
  std::string reason;
  bool ok = UnzipTemplateArchive(zipPath, folder, &reason) != FALSE;
  if (ok) ok = templ->LoadConfigurationFile(&reason, 1) != 0;
  if (!ok) {
    // The folder was made for this template only: nothing of a refused
    // archive stays behind.
    RemoveDirectoryTree(folder);
    TellError(window, LabelFormat(53, zipPath.c_str(), reason.c_str()));
    return true;
  }
  if (window.IsClientServer()) {
    StartTemplateUpload(window, std::make_shared<std::unique_ptr<CConfigurationTemplate>>(std::move(templ)), groupId,
                        [&window, node](std::unique_ptr<CConfigurationTemplate> uploaded) {
                          HandTemplateToTree(window, std::move(uploaded), node);
                        });
    return true;
  }
  HandTemplateToTree(window, std::move(templ), node);
  if (Confirm(window, LabelFormat(54, groupName.c_str(), folder.c_str()), Label(122), false)) {
    std::string error;
    if (!window.OpenFolder(folder, &error) && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
      Log()->ErrorFormat("Unable to open '%s' (%s)", folder.c_str(), error.c_str());
  }
  return true;
}

bool RunCreateTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TerminalOf(window, node) == nullptr) return true;
  window.SaveTabs(node);
  const CommandNode parent = window.ParentOf(node);
  CConfigurationObject* group = window.ObjectOf(parent);
  if (Log()->IsEnabledFor(LOG_LEVEL_INFO))
    Log()->InfoFormat("Creating template in group '%s'...", group != nullptr ? group->GetName().c_str() : "");
  MakeTemplateFromTerminal(window, node, parent, group != nullptr ? static_cast<int>(group->GetId()) : 0);
  return true;
}
