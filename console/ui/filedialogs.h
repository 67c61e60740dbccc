// The file and folder dialogs of the console. CMyFileDialog: the open or
// save dialog with a filter given as "name|pattern|...||". CDirDialog: the
// folder browser; SelChanged is asked on every change of selection and
// enables OK.
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class wxWindow;

// The "name|pattern|name|pattern||" filter as pairs; a missing pattern
// ends the list.
std::vector<std::pair<std::string, std::string>> ParseFileDialogFilter(const std::string& filter);
// An initial folder without trailing white space, then without a trailing
// "\" or the last "/" of a trailing "//".
std::string CleanInitialSelection(const std::string& path);

class CMyFileDialog {
 public:
  CMyFileDialog(wxWindow* parent, bool open, const char* filter = nullptr, const char* defaultExt = nullptr,
                const char* fileName = nullptr, long flags = 0);
  // wxID_OK when a file was chosen; its path is then GetPathName().
  int DoModal();
  std::string GetPathName() const { return m_path; }
  std::string GetFileTitle() const { return m_title; }
  std::string m_initialFolder;
  std::string m_fileName;
  // The dialog while it runs (tests end it from a timer).
  wxDialog* RunningDialog() const { return m_running; }
  void ChooseWhileRunning(const std::string& path);
  // Why the last OK did not end the dialog (a folder, no file, a missing
  // file): the line the dialog shows; "" before that.
  const std::string& GetStatusText() const { return m_status; }

 private:
  wxWindow* m_parent;
  bool m_open;
  std::string m_filter;
  std::string m_defaultExt;
  long m_flags;
  std::string m_path;
  std::string m_title;
  std::string m_status;
  wxDialog* m_running = nullptr;
};

class CDirDialog {
 public:
  CDirDialog() = default;
  virtual ~CDirDialog() = default;
  // 1 when a folder was chosen (in m_strPath), 0 otherwise.
  int DoBrowse(wxWindow* owner);
  // Asked on every change of selection; 1 enables OK.
  virtual int SelChanged(const std::string& path, std::string& statusText);

  std::string m_strWindowTitle;
  std::string m_strPath;
  std::string m_strInitDir;
  std::string m_strSelDir;
  std::string m_strTitle;
  int m_iImageIndex = 0;
  bool m_bStatus = false;
  // The dialog while it runs (tests end it from a timer).
  wxDialog* RunningDialog() const { return m_running; }
  void ChooseWhileRunning(const std::string& path);

 private:
  wxDialog* m_running = nullptr;
};

// A font held by value with the helpers the console uses.
class CMyFont {
 public:
  bool CreateFromFont(const wxFont& font);
  bool CopyFrom(const CMyFont& other) { return CreateFromFont(other.m_font); }
  void DeleteFont() { m_font = wxFont(); }
  const wxFont& Font() const { return m_font; }

 private:
  wxFont m_font;
};

// The file to open with that filter: asked of chooser where one is given
// (it stands in for the dialog), else of the open dialog; "" when none was
// chosen.
std::string ChooseFileToOpen(wxWindow* parent, const char* filter,
                             const std::function<std::string(wxWindow*, const std::string&)>& chooser);
