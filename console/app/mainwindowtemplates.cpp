// The main window's box of an HTML question (the template and group
// handlers ask theirs through it) and the tree's reload after the fleet
// server changed templates.
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/html/htmlwin.h>
#include <wx/sizer.h>

#include "console/app/mainwindow.h"
#include "console/ui/harbixdialog.h"
#include "console/ui/treectrlgroupterm.h"

namespace {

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
  // The toolkit's Yes and No, in the interface language.
  auto* yes = new wxButton(&dialog, wxID_YES);
  auto* no = new wxButton(&dialog, wxID_NO);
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
  SizeByInsideBeforeShow(dialog);
  return dialog.ShowModal() == wxID_YES ? wxYES : wxNO;
}

}  // namespace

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
