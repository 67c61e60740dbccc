#include "console/ui/tabctrlconf.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

CTabCtrlConf::CTabCtrlConf(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_THEME | wxTAB_TRAVERSAL) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  m_text = new wxStaticText(this, wxID_ANY, "The configuration pages are not part of this version yet.");
  sizer->AddStretchSpacer();
  sizer->Add(m_text, 0, wxALIGN_CENTER | wxALL, 16);
  sizer->AddStretchSpacer();
  SetSizer(sizer);
}

void CTabCtrlConf::CreatePages(CTreeCtrlGroupTerm* /*tree*/) {}

void CTabCtrlConf::LoadConfigTerminalLinux(CConfigurationTerminal* /*terminal*/, int /*direction*/) {
  ++m_terminalLoads;
}

void CTabCtrlConf::LoadConfigTerminalWindows(CConfigurationTerminal* /*terminal*/, int /*direction*/) {
  ++m_terminalLoads;
}

void CTabCtrlConf::LoadConfigGroup(CConfigurationGroup* /*group*/) {}

void CTabCtrlConf::LoadConfigTemplate(CConfigurationTemplate* /*tpl*/) {}

void CTabCtrlConf::DisableAllTabs() {}

void CTabCtrlConf::SetWelcomeText(const std::string& text) {
  if (!text.empty()) m_text->SetLabel(wxString::FromUTF8(text));
}
