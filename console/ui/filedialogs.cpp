/*
 * Runs the console's file and folder choosers as modal dialogs built on the stack around
 * wxWidgets' generic controls. Each takes its settings from members, keeps a pointer to the dialog
 * only while it is shown, and stores the chosen path once the choice has passed its checks.
 * ChooseWhileRunning uses that pointer to set the selection from outside. ChooseFileToOpen wraps
 * the open dialog, or a replacement function, in one call.
 */
#include "console/ui/filedialogs.h"

#include <wx/button.h>
#include <wx/dirctrl.h>
#include <wx/filectrl.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/generic/filectrlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "commonlib/base/cstringex.h"
#include "console/ui/harbixdialog.h"

// Splits at every bar, then pairs the parts up. "Text|*.txt||" gives "Text", "*.txt", "" and "",
// hence one pair; an odd part at the end is dropped.
std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(const std::string& filter) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::string> parts;
  size_t start = 0;
  // Start may equal the size, so that a bar at the very end still yields an empty last part.
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;
    if (parts[i + 1].empty()) break;
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

std::string CleanInitialSelection(const std::string& path) {
  std::string cleaned = cstr::TrimRight(path);
  // At most one character is removed: "C:\dir\" becomes "C:\dir" and "//" becomes "/", while a
  // single trailing "/" stays, which keeps the root folder intact.
  if (!cleaned.empty() && cleaned.back() == '\\') {
    cleaned.pop_back();
  } else if (cleaned.size() >= 2 && cleaned.compare(cleaned.size() - 2, 2, "//") == 0) {
    cleaned.pop_back();
  }
  return cleaned;
}

// ---- file dialog ----

CMyFileDialog::CMyFileDialog(wxWindow* parent, bool open, const char* filter, const char* defaultExt,
                             const char* fileName, long flags)
    : m_parent(parent),
      m_open(open),
      m_filter(filter ? filter : ""),
      m_defaultExt(defaultExt ? defaultExt : ""),
      m_flags(flags) {
  if (fileName) m_fileName = fileName;
}

// Shows the same dialog again until the choice is acceptable or the user cancels. After a cancel,
// path and title keep their values from before the call.
int CMyFileDialog::DoModal() {
  wxString wildcard;
  for (const auto& [name, pattern] : ParseFileDialogFilter(m_filter)) {
    if (!wildcard.empty()) wildcard += "|";
    wildcard += wxString::FromUTF8(name) + "|" + wxString::FromUTF8(pattern);
  }
  if (wildcard.empty()) wildcard = wxFileSelectorDefaultWildcardStr;
  wxDialog dialog(m_parent, wxID_ANY, m_open ? _("Open") : _("Save"), wxDefaultPosition, wxSize(560, 420),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* files =
      new wxGenericFileCtrl(&dialog, wxID_ANY, wxString::FromUTF8(m_initialFolder), wxString::FromUTF8(m_fileName),
                            wildcard, (m_open ? wxFC_OPEN : wxFC_SAVE) | wxFC_NOSHOWHIDDEN);
  sizer->Add(files, 1, wxEXPAND | wxALL, 6);
  // Why a choice was not taken.
  auto* status = new wxStaticText(&dialog, wxID_ANY, wxString());
  sizer->Add(status, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
  sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  dialog.SetSizer(sizer);
  // Activating a file ends the dialog like OK, so it passes through the same checks below.
  files->Bind(wxEVT_FILECTRL_FILEACTIVATED, [&dialog](wxFileCtrlEvent&) { dialog.EndModal(wxID_OK); });
  m_status.clear();
  std::string path;
  for (;;) {
    // The pointer refers to a local dialog and is therefore cleared as soon as ShowModal returns,
    // before the result is looked at.
    m_running = &dialog;
    SizeByInsideBeforeShow(dialog);
    const int result = dialog.ShowModal();
    m_running = nullptr;
    if (result != wxID_OK) return wxID_CANCEL;
    path = files->GetPath().utf8_string();
    // A folder is not a file: the dialog opens it and says so.
    if (!path.empty() && wxDirExists(wxString::FromUTF8(path))) {
      files->SetDirectory(wxString::FromUTF8(path));
      m_status = "'" + path + "' is a folder: choose a file in it.";
    } else if (path.empty()) {
      m_status = "No file is chosen: choose a file.";
    } else if (m_open && !wxFileExists(wxString::FromUTF8(path))) {
      m_status = "'" + path + "' does not exist: choose an existing file.";
    } else {
      break;
    }
    status->SetLabel(wxString::FromUTF8(m_status));
    dialog.Layout();
  }
  // The default extension is added only when saving under a name without one. With "*.txt" or
  // "txt", "report" becomes "report.txt"; "*.*" leaves "*" and adds nothing.
  if (!m_open && !m_defaultExt.empty() && wxFileName(wxString::FromUTF8(path)).GetExt().empty()) {
    std::string ext = m_defaultExt;
    size_t dot = ext.rfind('.');
    if (dot != std::string::npos) ext = ext.substr(dot + 1);
    if (!ext.empty() && ext != "*") path += "." + ext;
  }
  m_path = path;
  // GetFullName keeps the extension, so the title is the file name without its folder.
  m_title = wxFileName(wxString::FromUTF8(m_path)).GetFullName().utf8_string();
  return wxID_OK;
}

void CMyFileDialog::ChooseWhileRunning(const std::string& path) {
  if (!m_running) return;
  for (wxWindow* child : m_running->GetChildren()) {
    if (auto* files = dynamic_cast<wxGenericFileCtrl*>(child)) files->SetPath(wxString::FromUTF8(path));
  }
}

// ---- folder dialog ----

int CDirDialog::SelChanged(const std::string&, std::string&) { return 1; }

// Returns 1 and sets m_strPath only for an existing folder confirmed with OK; otherwise m_strPath
// stays as it was.
int CDirDialog::DoBrowse(wxWindow* owner) {
  wxDialog dialog(owner, wxID_ANY, wxString::FromUTF8(m_strWindowTitle), wxDefaultPosition, wxSize(420, 480),
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  if (!m_strTitle.empty()) sizer->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(m_strTitle)), 0, wxALL, 6);
  wxString root = m_strInitDir.empty() ? wxString("/") : wxString::FromUTF8(m_strInitDir);
  auto* tree = new wxGenericDirCtrl(&dialog, wxID_ANY, root, wxDefaultPosition, wxDefaultSize,
                                    wxDIRCTRL_DIR_ONLY | wxDIRCTRL_3D_INTERNAL);
  sizer->Add(tree, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
  auto* status = new wxStaticText(&dialog, wxID_ANY, wxString());
  status->Show(m_bStatus);
  sizer->Add(status, 0, wxEXPAND | wxALL, 6);
  sizer->Add(dialog.CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  dialog.SetSizer(sizer);
  wxWindow* ok = dialog.FindWindow(wxID_OK);
  // Asks the virtual SelChanged about the current folder, so a derived class can veto it with 0
  // and explain why. The text is shown only with m_bStatus set.
  auto changed = [&] {
    std::string path = tree->GetPath().utf8_string();
    std::string text;
    int enable = SelChanged(path, text);
    if (m_bStatus) status->SetLabel(wxString::FromUTF8(text));
    if (ok) ok->Enable(enable != 0);
  };
  tree->Bind(wxEVT_DIRCTRL_SELECTIONCHANGED, [&](wxTreeEvent& event) {
    // Skip lets the event go on to other handlers.
    event.Skip();
    changed();
  });
  std::string initial = CleanInitialSelection(m_strSelDir);
  if (!initial.empty()) tree->SetPath(wxString::FromUTF8(initial));
  // Called once by hand, so that OK and the status line fit the initial selection even if setting
  // it raised no event.
  changed();
  m_running = &dialog;
  SizeByInsideBeforeShow(dialog);
  int result = dialog.ShowModal();
  m_running = nullptr;
  if (result != wxID_OK) return 0;
  std::string chosen = tree->GetPath().utf8_string();
  // The folder may have vanished since it was listed; that counts as no choice.
  if (chosen.empty() || !wxDirExists(wxString::FromUTF8(chosen))) return 0;
  m_strPath = chosen;
  return 1;
}

void CDirDialog::ChooseWhileRunning(const std::string& path) {
  if (!m_running) return;
  wxWindowList children = m_running->GetChildren();
  for (wxWindow* child : children) {
    if (auto* tree = dynamic_cast<wxGenericDirCtrl*>(child)) tree->SetPath(wxString::FromUTF8(path));
  }
}

// ---- fonts ----

bool CMyFont::CreateFromFont(const wxFont& font) {
  // The old font is replaced even when the new one is invalid; the result only tells whether a
  // usable font is now held.
  m_font = font;
  return m_font.IsOk();
}

std::string ChooseFileToOpen(wxWindow* parent, const char* filter,
                             const std::function<std::string(wxWindow*, const std::string&)>& chooser) {
  // The chooser takes a std::string built from filter, so filter must not be null on this path;
  // the dialog accepts null.
  if (chooser) return chooser(parent, filter);
  CMyFileDialog dialog(parent, true, filter);
  return dialog.DoModal() == wxID_OK ? dialog.GetPathName() : std::string();
}
