/*
 * Builds the welcome page and switches it between its standalone and client-server layouts. The
 * page does not carry out the user's requests itself: the buttons and a double-click in the tree
 * queue menu commands for the top-level window, and SetInformationText and UpdateSearchButtons let
 * the page be updated from outside. m_clientServer decides what is visible, and ApplyMode brings
 * the screen in line with it. The mode may be set before the controls exist, since CreateControls
 * reads it when it builds the page.
 */
#include "console/ui/tabs/tabwelcome.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "console/ui/staticex.h"
#include "console/ui/treectrlgroupterm.h"
#include "console/ui/treectrltermsearch.h"

namespace {

constexpr int kInformationHeight = 90;               // standalone mode; taller in client-server mode
// Red sits in the lowest byte: 0x00282800 splits into blue 0x28, green 0x28 and red 0x00, and 0x28
// is 40.
constexpr ColorRef kInformationColour = 0x00282800;  // RGB(0, 40, 40)
constexpr ColorRef kWhite = 0x00FFFFFF;

}  // namespace

CTabWelcome::CTabWelcome(bool clientServer) : m_clientServer(clientServer) {}

void CTabWelcome::CreateControls() {
  const WORD language = GetInterfaceLanguage();
  m_title = new CStaticEx(this, IDC_TABWELCOME_TITLE, "");
  m_title->SetTextColor(RefFromColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
  m_title->SetBold(true);
  // Arial where the machine has it, else the desktop's own face.
  m_title->SetFontName("Arial");
  m_title->SetFontHeight(26);
  m_title->SetAutoSize(true);

  m_information = new CStaticEx(this, IDC_TABWELCOME_INFO, "");
  m_information->SetTextColor(kInformationColour);
  m_information->SetBkColor(kWhite);

  m_historyLabel = new wxStaticText(this, IDC_TABWELCOME_HISTORY_LABEL, wxString());
  m_searchTree = new CTreeCtrlTermSearch(this, IDC_TABWELCOME_SEARCH_TREE, wxDefaultPosition, wxDefaultSize,
                                         wxTR_DEFAULT_STYLE | wxTR_SINGLE | wxBORDER_SUNKEN);
  m_search = new wxButton(this, IDC_TABWELCOME_SEARCH, wxString());
  m_stopSearch = new wxButton(this, IDC_TABWELCOME_STOP_SEARCH, wxString());
  m_stopSearch->Hide();  // at the search button's place while a search runs

  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (id == IDC_TABWELCOME_TITLE) {
          m_title->SetText(text);
        } else if (wxWindow* control = FindControl(id)) {
          control->SetLabel(wxString::FromUTF8(text));
        }
      },
      CTabWelcomeRules::CaptionRows().data(), static_cast<int>(CTabWelcomeRules::CaptionRows().size()));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_search, 0);
  buttons->Add(m_stopSearch, 0);

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(m_title, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 10);
  page->Add(m_information, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  page->Add(m_historyLabel, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  page->Add(m_searchTree, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  page->Add(buttons, 0, wxALL, 10);
  SetSizer(page);

  m_searchTree->Init();
  m_searchTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) { OnSearchTreeDoubleClick(); });
  m_search->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PostToMainWindow(kTabWelcomeCmdScan); });
  m_stopSearch->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PostToMainWindow(kTabWelcomeCmdCancelScan); });

  m_information->SetText(CTabWelcomeRules::InformationText(language, m_clientServer));
  ApplyMode();
}

// An unchanged mode returns early, which keeps an information text set meanwhile; a real change
// replaces it with the text for the new mode.
void CTabWelcome::SetClientServerMode(bool clientServer) {
  if (clientServer == m_clientServer) return;
  m_clientServer = clientServer;
  if (m_information == nullptr) return;
  m_information->SetText(CTabWelcomeRules::InformationText(GetInterfaceLanguage(), m_clientServer));
  ApplyMode();
}

void CTabWelcome::ApplyMode() {
  // The search history gives way to a taller information text.
  const bool history = !m_clientServer;
  m_historyLabel->Show(history);
  m_searchTree->Show(history);
  // The button is only hidden here. Showing it again is left to UpdateSearchButtons, whose caller
  // says whether a search may start.
  if (m_clientServer) m_search->Hide();
  const int height = kInformationHeight + (m_clientServer ? kTabWelcomeInfoGrowth : 0);
  // The minimum size is what the sizer works from in later layouts; SetSize applies the height at
  // once and keeps the present width.
  m_information->SetMinSize(wxSize(-1, height));
  m_information->SetSize(wxSize(m_information->GetSize().x, height));
  Layout();
}

// A text that arrives before the controls exist is dropped, not kept for later.
void CTabWelcome::SetInformationText(const std::string& text) {
  if (m_information != nullptr) m_information->SetText(text);
}

std::string CTabWelcome::GetInformationText() const {
  return m_information != nullptr ? m_information->GetText() : std::string();
}

void CTabWelcome::UpdateSearchButtons(bool searchEnabled, bool stopEnabled) {
  if (m_search == nullptr) return;
  // The two buttons share one sizer row in which hidden windows take no room, so Layout moves the
  // visible one into place. In client-server mode the arguments true and false leave both hidden.
  m_search->Show(searchEnabled && !m_clientServer);
  m_search->Enable(searchEnabled && !m_clientServer);
  m_stopSearch->Show(stopEnabled);
  m_stopSearch->Enable(stopEnabled);
  Layout();
}

void CTabWelcome::OnSearchTreeDoubleClick() {
  if (m_searchTree == nullptr) return;
  const wxTreeItemId selected = m_searchTree->GetSelection();
  if (!selected.IsOk()) return;
  const bool root = selected == m_searchTree->GetSearchesItem();
  // The button's own state stands for whether a search may start, as UpdateSearchButtons and
  // ApplyMode last left it.
  const bool searchAvailable = m_search->IsShown() && m_search->IsEnabled();
  const std::string mac = root ? std::string() : m_searchTree->GetItemMAC(selected);
  switch (CTabWelcomeRules::OnDoubleClick(root, searchAvailable, mac)) {
    case CTabWelcomeRules::DoubleClick::Nothing: return;
    case CTabWelcomeRules::DoubleClick::StartSearch: PostToMainWindow(kTabWelcomeCmdScan); return;
    case CTabWelcomeRules::DoubleClick::SelectTerminal: {
      CTreeCtrlGroupTerm* fleet = GetTreeGroupTerm();
      const wxTreeItemId item = fleet != nullptr ? fleet->FindTerminalByMAC(mac) : wxTreeItemId();
      // The pointer inside the item id is sent, not the address of the local wxTreeItemId, which
      // would be gone by the time the queued event is handled.
      PostToMainWindow(kTabWelcomeCmdSelectItem, item.IsOk() ? item.GetID() : nullptr);
      return;
    }
  }
}

void CTabWelcome::PostToMainWindow(int command, void* item) {
  wxWindow* main = wxGetTopLevelParent(this);
  if (main == nullptr) return;
  auto* event = new wxCommandEvent(wxEVT_MENU, command);
  event->SetEventObject(this);
  event->SetClientData(item);
  // QueueEvent takes ownership of the event, so it must not be deleted here. The command runs
  // later from the event loop, after the current click or double-click handler has returned.
  main->GetEventHandler()->QueueEvent(event);
}
