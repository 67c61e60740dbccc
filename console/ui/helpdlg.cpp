/*
 * Builds the help box in two stages. The constructor creates the controls with placeholder texts
 * and fixed ids. The init handler, which the base runs before the window appears, puts in the
 * label texts and the links and then sizes the dialog to them. Both stages walk the same icon
 * legend rows, so a text control made from a row is found again by that row's id. The handler
 * reads the mode and the addresses, so a caller can still change them after construction and
 * before the show.
 */
#include "console/ui/helpdlg.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "console/model/configobjects.h"
#include "console/ui/consoleicons.h"
#include "console/ui/harbixdialog.h"

namespace {

constexpr UINT kHelpCaption = 940;
constexpr UINT kTemplateLettersLabel = 943;
const DialogItemLabel kHelpItemLabels[] = {
    {IDOK, 238, 0},
    {CHelpDlg::IDC_LEGEND_BOX, 941, 0},
};

// A label text shown as it stands: no mnemonics, line breaks without the
// carriage returns.
wxString PlainText(const wxString& text) {
  // Each pair is replaced, so "A\r\nB" becomes "A\nB"; a carriage return without a line feed
  // stays.
  wxString plain = text;
  plain.Replace("\r\n", "\n");
  return plain;
}

}  // namespace

CHelpDlg::CHelpDlg(wxWindow* parent)
    : CHarbixDialog(parent, std::string(), wxDEFAULT_DIALOG_STYLE), m_clientServer(IsClientServerMode()) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* legend = new wxStaticBoxSizer(wxVERTICAL, this, "Legend");
  // The sizer creates the box itself, so the id is given afterwards; SetItemLabels needs it to
  // find the box.
  legend->GetStaticBox()->SetId(IDC_LEGEND_BOX);
  // The legend's controls are children of the box, not of the dialog. FindWindow searches nested
  // children too, so their ids still resolve from the dialog.
  wxWindow* legendBox = legend->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  for (int i = 0; i < kIconLegendRows; ++i) {
    const CIconLegendRow& row = IconLegend()[i];
    auto* icon = new CStaticIcon(legendBox, row.controlId);
    icon->SetIcon(LoadConsoleIcon(row.iconId, 16));
    grid->Add(icon, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(new wxStaticText(legendBox, row.textControlId, "Legend"), 0, wxALIGN_CENTER_VERTICAL);
  }
  legend->Add(grid, 0, wxALL, 8);
  legend->Add(new wxStaticText(legendBox, IDC_TEMPLATE_LETTERS, "Letters"), 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(legend, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  // The box's own title is not translated.
  auto* support = new wxStaticBoxSizer(wxVERTICAL, this, "Support");
  support->GetStaticBox()->SetId(IDC_SUPPORT_BOX);
  m_supportMail = new CStaticEx(support->GetStaticBox(), IDC_SUPPORT_MAIL, "Email");
  m_supportWeb = new CStaticEx(support->GetStaticBox(), IDC_SUPPORT_WEB, "WebSite");
  support->Add(m_supportMail, 0, wxALL, 6);
  support->Add(m_supportWeb, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
  top->Add(support, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, IDOK, "OK");
  ok->SetDefault();
  buttons->SetAffirmativeButton(ok);
  buttons->Realize();
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizer(top);
  // There is no Cancel button here, so Escape is made to press OK.
  SetEscapeId(IDOK);
  Bind(wxEVT_INIT_DIALOG, &CHelpDlg::OnInitDialog, this);
}

void CHelpDlg::OnInitDialog(wxInitDialogEvent& event) {
  SetTitle(wxString::FromUTF8(Label(kHelpCaption)));
  SetItemLabels({std::begin(kHelpItemLabels), std::end(kHelpItemLabels)});
  for (int i = 0; i < kIconLegendRows; ++i) {
    const CIconLegendRow& row = IconLegend()[i];
    // The cast is unchecked and relies on the constructor having made a wxStaticText for every
    // legend row. SetLabelText shows an ampersand as it stands instead of taking it for a
    // mnemonic.
    static_cast<wxStaticText*>(FindWindow(row.textControlId))->SetLabelText(wxString::FromUTF8(Label(row.labelId)));
  }
  auto* letters = static_cast<wxStaticText*>(FindWindow(IDC_TEMPLATE_LETTERS));
  letters->SetLabelText(PlainText(wxString::FromUTF8(Label(kTemplateLettersLabel))));
  // A hidden control takes no room in its sizer, so this has to come before the dialog is sized
  // below.
  letters->Show(HelpShowsTemplateLetters(m_clientServer));

  const ColorRef highlight = RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  const CLinkText mail = HelpSupportMailLink(m_addresses);
  const CLinkText web = HelpSupportWebLink(m_addresses);
  m_supportMail->SetText(mail.text);
  m_supportMail->SetLink(mail.target);
  m_supportWeb->SetText(web.text);
  m_supportWeb->SetLink(web.target);
  for (CStaticEx* link : {m_supportMail, m_supportWeb}) {
    link->SetTextColor(highlight);
    link->SetAutoSize(true);
    // The best size may be cached from the placeholder text. Dropping it makes GetBestSize measure
    // the new text, which then becomes the least size the sizer gives the link.
    link->InvalidateBestSize();
    link->SetMinSize(link->GetBestSize());
  }
  GetSizer()->SetSizeHints(this);
  Layout();
  // Lets the toolkit's own handling of the init event run as well.
  event.Skip();
}
