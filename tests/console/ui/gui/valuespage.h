// A test configuration page: two check boxes and an edit bound to values of
// "basic" of the loaded terminal ("tcheck" as "1"/"0", "tyn" as "y"/"n",
// "tedit"), following the load and store protocol as a real page does, and
// recording its EnableControls calls and what each notification returned.
#pragma once

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/tabs/tabdialog.h"

namespace tabs_test {

enum : int { kCheck = 5001, kCheckYN = 5002, kEdit = 5003 };

// A page with a check box ("1"/"0"), a check box ("y"/"n") and an edit,
// bound to three values of "basic", as a real page binds its controls.
class CValuesPage : public CTabDialog {
 public:
  explicit CValuesPage(const char* name) : m_name(name) {}

  const char* GetTabName() const override { return m_name; }
  void LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) override {
    RunLoadProtocol(
        TabEntry::Linux, terminal, direction, [&] { Show(*terminal); }, [&] { Store(*terminal); });
  }
  void LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) override {
    RunLoadProtocol(
        TabEntry::Windows, terminal, direction, [&] { Show(*terminal); }, [&] { Store(*terminal); });
  }
  void ResetAllValues() override {
    ++resets;
    m_check->Set3StateValue(wxCHK_UNCHECKED);
    m_yn->SetValue(false);
    // Raises an edit-change event, as a reset does.
    m_edit->SetValue("");
  }
  void EnableControls(const char* name) override {
    names.push_back(name != nullptr ? name : "");
    results.push_back(NotifyConfigChanged(name));
  }

  // The handler of an edit change by the user.
  void UserTypes(const std::string& text) { m_edit->SetValue(wxString::FromUTF8(text)); }

  wxCheckBox* m_check = nullptr;
  wxCheckBox* m_yn = nullptr;
  wxTextCtrl* m_edit = nullptr;
  int resets = 0;
  std::vector<std::string> names;
  std::vector<int> results;

 protected:
  void CreateControls() override {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_check = new wxCheckBox(this, kCheck, "Check", wxDefaultPosition, wxDefaultSize, wxCHK_3STATE);
    m_yn = new wxCheckBox(this, kCheckYN, "Yes or no");
    m_edit = new wxTextCtrl(this, kEdit, "");
    sizer->Add(m_check, 0, wxALL, 4);
    sizer->Add(m_yn, 0, wxALL, 4);
    sizer->Add(m_edit, 0, wxALL | wxEXPAND, 4);
    SetSizer(sizer);
    m_edit->Bind(wxEVT_TEXT,
                 [this](wxCommandEvent&) { EnableControls(StripClassName("CValuesPage::OnEnChangeEdit").c_str()); });
  }

 private:
  void Show(CConfigurationTerminal& terminal) {
    ConfigToCheck(terminal, kCheck, "basic", "tcheck");
    ConfigToCheckYN(terminal, kCheckYN, "basic", "tyn");
    ConfigToEdit(terminal, kEdit, "basic", "tedit");
  }
  void Store(CConfigurationTerminal& terminal) {
    CheckToConfig(terminal, kCheck, "basic", "tcheck");
    CheckToConfigYN(terminal, kCheckYN, "basic", "tyn");
    EditToConfig(terminal, kEdit, "basic", "tedit");
  }

  const char* m_name;
};

inline std::string Value(const CConfigurationObject& object, const char* variable) {
  return GetConfigValue(object, "basic", variable, 1);
}

}  // namespace tabs_test
