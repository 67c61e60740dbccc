/*
 * Shows a small modal box with an icon, two text lines and two links. The constructor builds the
 * controls with placeholder texts, and OnInitDialog puts in the real ones when the dialog is
 * initialised. The layout is therefore sized at the end of OnInitDialog, once the final texts are
 * known.
 */
#include "console/ui/aboutdlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "console/ui/consoleicons.h"
#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kCaptionLabel = 21;
// The only button closes with IDCANCEL but carries label 238, the one other dialogs give their
// IDOK button.
const DialogItemLabel kItemLabels[] = {
    {IDCANCEL, 238, 0},
};

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticBitmap(this, IDC_ICON, LoadConsoleIcon(IDI_APPLICATION_ICON, 32)), 0, wxALIGN_TOP | wxRIGHT, 14);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, IDC_VERSION, "Version"), 0, wxBOTTOM, 6);
  texts->Add(new wxStaticText(this, IDC_RIGHTS, "Rights"), 0, wxBOTTOM, 12);
  m_webLink = new CHyperlink(this, IDC_WEB_LINK, "Web site");
  m_contactLink = new CHyperlink(this, IDC_CONTACT_LINK, "Contact");
  texts->Add(m_webLink, 0, wxBOTTOM, 6);
  texts->Add(m_contactLink, 0);
  row->Add(texts, 1, wxEXPAND);
  top->Add(row, 1, wxEXPAND | wxALL, 14);
  auto* buttons = new wxStdDialogButtonSizer();
  auto* close = new wxButton(this, IDCANCEL, "OK");
  // Enter presses the default button, so it closes the box as well.
  close->SetDefault();
  buttons->SetCancelButton(close);
  buttons->Realize();
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizer(top);
  Bind(wxEVT_INIT_DIALOG, &CAboutDlg::OnInitDialog, this);
}

void CAboutDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kCaptionLabel)));
  SetItemLabels({std::begin(kItemLabels), std::end(kItemLabels)});
  static_cast<wxStaticText*>(FindWindow(IDC_VERSION))->SetLabelText(wxString::FromUTF8(AboutVersionLine()));
  static_cast<wxStaticText*>(FindWindow(IDC_RIGHTS))->SetLabelText(wxString::FromUTF8(AboutRightsLine()));
  // The addresses are read here and not in the constructor, so a caller can still change
  // m_addresses between creating the dialog and showing it.
  const CLinkText web = AboutWebLink(m_addresses);
  m_webLink->SetLabel(wxString::FromUTF8(web.text));
  m_webLink->SetTarget(web.target);
  m_webLink->SetUnderline(true);
  const CLinkText contact = AboutContactLink(m_addresses);
  m_contactLink->SetLabel(wxString::FromUTF8(contact.text));
  m_contactLink->SetTarget(contact.target);
  m_contactLink->SetUnderline(true);
  for (CHyperlink* link : {m_webLink, m_contactLink}) {
    // wxWidgets caches a control's best size. Dropping the cached value makes the minimum size
    // follow the new text and not the placeholder.
    link->InvalidateBestSize();
    link->SetMinSize(link->GetBestSize());
  }
  // Must come after the links have their minimum sizes, since the dialog's own smallest size is
  // computed from them.
  GetSizer()->SetSizeHints(this);
  Layout();
  event.Skip();
}
