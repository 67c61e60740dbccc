// The main window's configuration template commands: export a
// template to a zip archive and import one as a new template; upload a new
// template to the fleet server; and make a template from a terminal's
// configuration.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>
#include <thread>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/errortext.h"
#include "commonlib/base/htmltext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/environment.h"
#include "commonlib/folderfiles.h"
#include "commonlib/jsonitem.h"
#include "commonlib/labeltext.h"
#include "console/app/appglobals.h"
#include "console/app/commandhelpers.h"
#include "console/app/mainwindow.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "console/model/configtree.h"
#include "console/model/configvalues.h"
#include "console/model/menuprograms.h"
#include "console/model/termenvironment.h"
#include "console/operations/privatefile.h"
#include "console/operations/templatefiles.h"
#include "console/operations/termfiles.h"
#include "console/ui/choosenamespacesdlg.h"
#include "console/ui/filedialogs.h"
#include "console/ui/gettextdlg.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/commandtables.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/wndtip.h"
#include "logging/logfactory.h"

namespace {

std::string Label(UINT id) { return GetLabelText(GetInterfaceLanguage(), 0, id); }

constexpr char kZipFilter[] = "Zip files (*.zip)|*.zip|All files|*.*||";
constexpr char kZipExtension[] = ".zip";

// The terminal's model name, as the filter compares it.
std::string ModelNameOf(const CConfigurationTerminal& terminal) { return GetTerminalModelName(terminal.m_modelId); }

// The starting folder of the archive dialogs: APPDATA, at most 260
// characters.
std::string ArchiveFolder() {
  std::string folder = GetEnvVar("APPDATA");
  if (folder.size() > 260) folder.resize(260);
  return folder;
}

// A box of HTML text with Yes and No, No the default.
int ShowHtmlQuestionBox(wxWindow* parent, const std::string& html, const std::string& caption) {
  wxDialog dialog(parent, wxID_ANY, wxString::FromUTF8(caption), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxHtmlWindow(&dialog, wxID_ANY, wxDefaultPosition, wxSize(460, 120), wxHW_SCROLLBAR_AUTO);
  std::string body;
  for (const char c : html) body += c == '\n' ? std::string("<br>") : std::string(1, c);
  text->SetPage(wxString::FromUTF8("<html><body>" + body + "</body></html>"));
  sizer->Add(text, 1, wxEXPAND | wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* yes = new wxButton(&dialog, wxID_YES, "&Yes");
  auto* no = new wxButton(&dialog, wxID_NO, "&No");
  buttons->Add(yes, 0, wxRIGHT, 8);
  buttons->Add(no);
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  no->SetDefault();
  no->SetFocus();
  yes->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_YES); });
  no->Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_NO); });
  dialog.SetEscapeId(wxID_NO);
  dialog.SetSizerAndFit(sizer);
  dialog.CentreOnParent();
  return dialog.ShowModal() == wxID_YES ? wxYES : wxNO;
}

}  // namespace

// ---- common parts ----

bool CHarbixDlg::RunTemplateCommand(int command, const wxTreeItemId& node) {
  switch (command) {
    case kCmdCreateTemplate: CreateTemplateFromTerminal(node); return true;
    case kCmdExportTemplate: ExportTemplate(node); return true;
    case kCmdImportTemplate: ImportTemplate(node); return true;
    default: return false;
  }
}

int CHarbixDlg::ShowHtmlQuestion(const std::string& html, const std::string& caption) {
  if (m_options.messageBox) return m_options.messageBox(html, caption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  return ShowHtmlQuestionBox(this, html, caption);
}

void CHarbixDlg::ReloadTreeAfterTemplates() {
  if (m_options.treeReload) {
    m_options.treeReload();
    return;
  }
  if (m_tree != nullptr) m_tree->ReloadTree(&m_initialLoad);
}

// ---- template files ----

bool CHarbixDlg::ChooseArchiveFile(bool open, const std::string& proposedName, std::string& path) {
  CMyFileDialog dialog(this, open, kZipFilter, kZipExtension, nullptr, 0);
  dialog.m_initialFolder = ArchiveFolder();
  dialog.m_fileName = proposedName;
  const int answer = RunFileDialog(dialog, path);
  return answer == wxID_OK && !path.empty();
}

void CHarbixDlg::ExportTemplate(const wxTreeItemId& item) {
  if (m_tree == nullptr || !m_tree->IsTemplate(item)) return;
  auto* templ = dynamic_cast<CConfigurationTemplate*>(m_tree->GetItemObject(item));
  if (templ == nullptr) return;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Exporting template '%s'...", templ->GetName().c_str());
  std::string proposed = templ->GetName() + ".zip";
  if (proposed.size() > 100) proposed = templ->GetName().substr(0, 96) + ".zip";
  std::string zipPath;
  if (!ChooseArchiveFile(false, proposed, zipPath)) return;
  const std::string folder = templ->GetTemplateDir();
  std::string name = templ->GetName();
  if (g_bClientServerMode != 0) {
    if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->Info("Getting relative template objects from HarbixServer...");
    CreateDirectoryTree(folder);
    const CServerTemplateFetch fetch = FleetServer().FetchTemplate(static_cast<unsigned>(templ->GetId()), folder);
    if (!fetch.result.ok) {
      ReportServerFailure(
          FormatLabelText(GetInterfaceLanguage(), 3, 136, templ->GetName().c_str(), fetch.result.error.c_str()));
      return;
    }
    if (!fetch.written) {
      if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(fetch.writeError.c_str());
      ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 49, templ->GetName().c_str(), fetch.writeError.c_str()),
                  Label(120), wxOK | wxICON_ERROR);
      return;
    }
    name = fetch.name;
    // The tree follows the server's content; a content that does not
    // parse does not stop the export.
    std::string parseError;
    CConfigTreeItem loaded;
    if (LoadConfigFile(&parseError, loaded, templ->GetConfigurationFile(), 1)) templ->GetConfigTree().Copy(loaded);
  }
  // The archive carries the terminals' VNC password in a form that can be
  // turned back into the clear password: the user is told so.
  const bool holdsPassword = TemplateHoldsPassword(folder);
  std::string error;
  if (!ZipTemplateFolder(folder, zipPath, &error)) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 49, templ->GetName().c_str(), error.c_str()), Label(120),
                wxOK | wxICON_ERROR);
    return;
  }
  if (g_bClientServerMode != 0) RemoveDirectoryTree(folder);
  std::string text = FormatLabelText(GetInterfaceLanguage(), 0, 50, templ->GetName().c_str());
  if (holdsPassword) text += std::string("\n") + kTemplatePasswordNotice;
  ShowMessage(text, Label(122), wxOK | wxICON_INFORMATION);
}

void CHarbixDlg::ImportTemplate(const wxTreeItemId& item) {
  if (m_tree == nullptr || !(m_tree->IsGroup(item) || m_tree->IsHomeItem(item))) return;
  CConfigurationObject* group = m_tree->GetItemObject(item);
  const std::string groupName = group != nullptr ? group->GetName() : m_tree->GetItemText(item).utf8_string();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Importing template in group '%s'...", groupName.c_str());
  std::string zipPath;
  if (!ChooseArchiveFile(true, std::string(), zipPath)) return;
  const std::string name = GetPathPart(zipPath, PATHPART_NAME);
  std::unique_ptr<CConfigurationTemplate> templ = NewTemplateObject(name);
  if (!templ) return;
  const std::string folder = templ->GetTemplateDir();
  std::string reason;
  BOOL ok = UnzipTemplateArchive(zipPath, folder, &reason);
  if (ok) ok = templ->LoadConfigurationFile(&reason, 1) ? TRUE : FALSE;
  if (!ok) {
    // The folder was made for this template only: nothing of a refused
    // archive stays behind.
    RemoveDirectoryTree(folder);
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 53, zipPath.c_str(), reason.c_str()), Label(120),
                wxOK | wxICON_ERROR);
    return;
  }
  if (g_bClientServerMode != 0 && !UploadTemplate(templ, group != nullptr ? static_cast<int>(group->GetId()) : 0))
    return;
  HandTemplateToTree(std::move(templ), item);
  if (g_bClientServerMode == 0 &&
      ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 54, groupName.c_str(), folder.c_str()), Label(122),
                  wxYES_NO | wxICON_QUESTION) == wxYES) {
    std::string error;
    Launch({"xdg-open", folder}, &error);
  }
}

std::unique_ptr<CConfigurationTemplate> CHarbixDlg::NewTemplateObject(const std::string& name) {
  DWORD id = 0;
  if (g_bClientServerMode == 0) {
    // The next id is one past every template the tree knows and every
    // template folder on disk, so an existing template is never replaced.
    std::string treeNext;
    DWORD largest = 0;
    if (m_tree->GetNextTemplateIdText(treeNext) && !treeNext.empty())
      largest = static_cast<DWORD>(std::strtoul(treeNext.c_str(), nullptr, 10)) - 1;
    const std::string root = GetPathPart(CConfigurationTemplate(0, std::string()).GetTemplateDir(), PATHPART_FOLDER);
    id = NextTemplateId(root, largest);
    if (id == 0 || id > 999999 || DirectoryExists(MakePath(root, StrFormat("%06u", static_cast<unsigned>(id))))) {
      ShowMessage(Label(51), Label(120), wxOK | wxICON_ERROR);
      return nullptr;
    }
  }
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) {
    m_log->InfoFormat("Template name will be '%s' with ID '%u'.", name.c_str(), static_cast<unsigned>(id));
    m_log->InfoFormat("Creating template '%s' in the navigation tree...", name.c_str());
  }
  auto templ = std::make_unique<CConfigurationTemplate>(id, name);
  const std::string folder = templ->GetTemplateDir();
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO)) m_log->InfoFormat("Template dir will be '%s'.", folder.c_str());
  // Only the client-server work folder (id 0) can be left from an earlier
  // run; a standalone id names no folder yet.
  if (g_bClientServerMode != 0 && DirectoryExists(folder)) RemoveDirectoryTree(folder);
  std::string error;
  if (!CreateDirectoryTree(folder, &error)) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 36, folder.c_str(), GetLastErrorText()), Label(120),
                wxOK | wxICON_ERROR);
    return nullptr;
  }
  if (!DirectoryExists(folder)) {
    ShowMessage(StrFormat("Directory '%s' has not been created (0)", folder.c_str()), Label(120), wxOK | wxICON_ERROR);
    return nullptr;
  }
  return templ;
}

BOOL CHarbixDlg::UploadTemplate(std::unique_ptr<CConfigurationTemplate>& templ, int groupId) {
  const std::string folder = templ->GetTemplateDir();
  const CServerTemplateUpload answer =
      FleetServer().UploadTemplate(groupId, templ->GetName(), templ->GetConfigTree(), folder);
  if (!answer.built) {
    if (m_log->IsEnabledFor(LOG_LEVEL_ERROR)) m_log->Error(answer.buildError.c_str());
    ShowMessage(answer.buildError, Label(121), wxOK | wxICON_WARNING);
    templ.reset();
    return FALSE;
  }
  if (!answer.result.ok) {
    ReportServerFailure(
        FormatLabelText(GetInterfaceLanguage(), 3, 135, templ->GetName().c_str(), answer.result.error.c_str()));
    templ.reset();
    return FALSE;
  }
  if (answer.alreadyExists) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 58, templ->GetName().c_str()), Label(121),
                wxOK | wxICON_WARNING);
    templ.reset();
    return FALSE;
  }
  RemoveDirectoryTree(folder);
  templ->m_id = static_cast<DWORD>(answer.id);
  return TRUE;
}

void CHarbixDlg::HandTemplateToTree(std::unique_ptr<CConfigurationTemplate> templ, const wxTreeItemId& parent) {
  // The fleet tree gives templates no item of their own: the object is not
  // kept once the tree has seen it.
  const wxTreeItemId added = m_tree->AddTemplate(0, 0, templ.get(), parent, nullptr);
  if (added.IsOk()) m_tree->SelectAndShow(added);
}

// ---- a template from a terminal ----

void CHarbixDlg::CreateTemplateFromTerminal(const wxTreeItemId& item) {
  if (m_tree == nullptr || !(m_tree->IsTerminalLinux(item) || m_tree->IsTerminalWindows(item))) return;
  SaveTabs(item);
  const wxTreeItemId parent = m_tree->GetItemParent(item);
  CConfigurationObject* group = m_tree->GetItemObject(parent);
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Creating template in group '%s'...", group != nullptr ? group->GetName().c_str() : "");
  MakeTemplateFromTerminal(item, group);
}

void CHarbixDlg::MakeTemplateFromTerminal(const wxTreeItemId& item, CConfigurationObject* group) {
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetItemObject(item));
  if (terminal == nullptr) return;
  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  if (m_log->IsEnabledFor(LOG_LEVEL_INFO))
    m_log->InfoFormat("Making template configuration from terminal '%s'...", terminal->GetDisplayLabel().c_str());
  CChooseNamespacesDlg choice(this);
  choice.m_treeConfig.Copy(terminal->GetConfigTree());
  choice.m_astrFiles = terminal->m_filePermissions;
  choice.m_strOSMajor = StrFormat("%u", static_cast<unsigned>(terminal->GetOsMajor()));
  choice.m_strOSMinor = StrFormat("%u", static_cast<unsigned>(terminal->GetOsMinor()));
  choice.m_strTermType = ModelNameOf(*terminal);
  choice.m_strConfigTitle = Label(62);
  choice.m_strFilesTitle = Label(63);
  const int chosen = m_options.namespacesDialog ? m_options.namespacesDialog(choice) : choice.DoModal();
  if (chosen != IDOK) return;
  CStringArray files = choice.m_astrFiles;

  std::string name;
  for (;;) {
    CGetTextDlg dialog(this);
    dialog.m_strCaption = Label(37);
    dialog.m_strPrompt = Label(38);
    dialog.m_strText = name;
    const int answer = m_options.textDialog ? m_options.textDialog(dialog) : dialog.DoModal();
    if (answer != IDOK) return;
    name = dialog.m_strText;
    if (!m_tree->FindTemplateByName(name).IsOk()) break;
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 58, name.c_str()), Label(120), wxOK | wxICON_ERROR);
  }
  std::unique_ptr<CConfigurationTemplate> templ = NewTemplateObject(name);
  if (!templ) return;
  const std::string folder = templ->GetTemplateDir();
  {
    std::string error;
    if (!WritePrivateFile(MakePath(folder, kTemplateTermTypeName), isLinux ? "linux\n" : "windows\n", false, error)) {
      ShowMessage(StrFormat("Unable to create template (%s)", error.c_str()), Label(120), wxOK | wxICON_ERROR);
      return;
    }
  }
  CConfigTreeItem& tree = templ->GetConfigTree();
  tree.Copy(choice.m_treeConfig);

  if (isLinux) {
    // Files the chosen settings refer to join the ticked ones.
    CStringArray remoteFiles;
    const bool newMenu =
        terminal->GetOsMajor() > 4 || cstr::EqualsNoCase(GetConfigValue(*terminal, "dev", "newmenu", 1), "true");
    GetRemoteConnectionFiles(*terminal, remoteFiles);
    for (const std::string& path :
         ReferencedTemplateFiles(tree, terminal->m_newGeneration != 0, newMenu, remoteFiles)) {
      CTerminalFileEntry known;
      if (FindTerminalFileEntry(files, path, known)) continue;
      for (const std::string& line : terminal->m_filePermissions) {
        CTerminalFileEntry entry;
        if (ParseTerminalFileEntry(line, entry) && entry.path == path) {
          files.push_back(line);
          break;
        }
      }
    }
    std::vector<std::string> fetched;
    std::vector<std::string> fetchedNames;
    std::vector<std::string> folders;
    std::string failure;
    CStringArray chosenEntries;
    for (const std::string& line : files) {
      CTerminalFileEntry entry;
      if (ParseTerminalFileEntry(line, entry)) chosenEntries.push_back(line);
    }
    if (!chosenEntries.empty()) {
      // The fetching runs here, on the window's thread: the tip is its
      // only sign of progress.
      auto tip = std::make_unique<CWndTip>();
      tip->Create(nullptr);
      tip->SetMargins(4, 4);
      tip->SetPositionMode(5);
      tip->SetText(FormatLabelText(GetInterfaceLanguage(), 0, 41, static_cast<unsigned>(chosenEntries.size())));
      tip->Show(true);
      if (tip->GetWindow() != nullptr) tip->GetWindow()->Update();
      if (m_options.fetchTip) m_options.fetchTip(*tip);
      wxBusyCursor busy;
      for (const std::string& line : chosenEntries) {
        CTerminalFileEntry entry;
        ParseTerminalFileEntry(line, entry);
        std::string value;
        if (!MakePermissionValue(entry, value, &failure)) break;
        std::string localPath;
        if (!FetchTerminalMirrorFile(*terminal, entry.path, &failure, &localPath)) break;
        fetched.push_back(localPath);
        fetchedNames.push_back(TemplateObjectNameOf(entry.path));
        tree.SetVariable("NSFilesPerms", entry.path, value);
        for (const std::string& f : PermissionFoldersOf(entry.path))
          if (std::find(folders.begin(), folders.end(), f) == folders.end()) folders.push_back(f);
      }
      if (failure.empty()) {
        for (const std::string& f : folders) {
          CTerminalFileEntry entry;
          std::string value;
          if (FindTerminalFileEntry(terminal->m_filePermissions, f, entry) &&
              MakePermissionValue(entry, value, nullptr))
            tree.SetVariable("NSDirsPerms", f, value);
        }
      }
      tip.reset();
      if (failure.empty()) {
        if (!DirectoryExists(folder)) {
          ShowMessage(StrFormat("Directory '%s' has not been created (1)", folder.c_str()), Label(120),
                      wxOK | wxICON_ERROR);
          return;
        }
        for (size_t i = 0; i < fetched.size(); ++i) {
          const std::string destination = MakePath(folder, fetchedNames[i]);
          if (!CopyFileByChunks(destination, fetched[i])) {
            failure = StrFormat("Unable to copy file '%s' to '%s' (%s)", fetched[i].c_str(), destination.c_str(),
                                GetLastErrorText());
            break;
          }
        }
      }
      // Fetching files into the mirror may have replaced the terminal's
      // certificates there: they are fetched again, by a worker.
      auto* linuxTerminal = dynamic_cast<CConfigurationTerminalLinux*>(terminal);
      if (linuxTerminal != nullptr && !linuxTerminal->StartFetchCertificateFiles() &&
          m_log->IsEnabledFor(LOG_LEVEL_WARN))
        m_log->WarnFormat("Unable to fetch the certificate files of terminal '%s' again",
                          terminal->GetDisplayLabel().c_str());
      if (!failure.empty()) {
        ShowMessage(StrFormat("Unable to create template (%s)", failure.c_str()), Label(120), wxOK | wxICON_ERROR);
        return;
      }
    }
  } else {
    const std::string image = UnquoteValue(GetConfigValue(*terminal, "basic", "desktopbackgroundimage", 1));
    if (!image.empty()) {
      const std::string file = GetPathPart(image, PATHPART_FILENAME);
      std::string error;
      if (!IsTemplateFileName(file) ||
          !CopyFolderFiles(folder, MakePath(terminal->GetTerminalDir(), "config"), file, &error)) {
        if (error.empty()) error = StrFormat("invalid file name '%s'", file.c_str());
        ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 59, error.c_str()), Label(120), wxOK | wxICON_ERROR);
        return;
      }
    }
  }
  std::string error;
  if (!PrepareTemplateValues(tree, &error)) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 60, templ->GetConfigurationFile().c_str(), error.c_str()),
                Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (!SaveConfigTreeJSON(&error, tree, templ->GetConfigurationFile(), 1)) {
    ShowMessage(FormatLabelText(GetInterfaceLanguage(), 0, 60, templ->GetConfigurationFile().c_str(), error.c_str()),
                Label(120), wxOK | wxICON_ERROR);
    return;
  }
  if (g_bClientServerMode != 0 && !UploadTemplate(templ, group != nullptr ? static_cast<int>(group->GetId()) : 0))
    return;
  HandTemplateToTree(std::move(templ), m_tree->GetItemParent(item));
}
