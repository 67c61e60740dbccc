/*
 * Runs the configuration tabs: paints them, decides which can be selected, and passes load, store
 * and check calls on to the pages. CTabCtrlEx keeps one flag per notebook page in m_enabled;
 * CTabArtEx reads the flags, the hot tab and the colours through its owner pointer as it paints. A
 * click passes OnPageChanging, which may veto it, then OnPageChanged, which goes through
 * SwitchPage. CTabCtrlConf fills m_pages in CreatePages, and until then its loops find null
 * entries and do nothing. Each load sets the object kind first, and CheckPages later follows that
 * kind.
 */
#include "console/ui/tabctrlconf.h"

#include <wx/aui/tabart.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/tabs/tabdialog.h"
#include "console/ui/tabs/tabpages.h"
#include "console/ui/tabs/tabwelcome.h"
#include "console/ui/tabs/tabmenus.h"
#include "console/ui/tabs/tabremoteconnections.h"

namespace {

constexpr int kIconSize = 16;
// "<page> page:" over a check's refusal.
constexpr UINT kLabelPageRefusal = 1096;
constexpr int kPadding = 6;

// The icon blended half-way with grey (0x808080), transparency kept.
wxBitmap GreyedIcon(const wxBitmap& icon) {
  // Only the RGB bytes are averaged; wxImage keeps alpha in a separate buffer, which is why the
  // transparency survives. The sum is an int, so 255 gives (255 + 128) / 2 = 191 and 0 gives 64:
  // no channel wraps around.
  wxImage image = icon.ConvertToImage();
  unsigned char* rgb = image.GetData();
  const int count = image.GetWidth() * image.GetHeight();
  for (int i = 0; i < count * 3; ++i) rgb[i] = static_cast<unsigned char>((rgb[i] + 0x80) / 2);
  return wxBitmap(image);
}

// Draws the tabs: the selected one framed and filled in the selection
// colour with its text in white, the greyed ones with grey text and a
// greyed icon, the others flat on the button face.
class CTabArtEx : public wxAuiGenericTabArt {
 public:
  explicit CTabArtEx(const CTabCtrlEx* owner) : m_owner(owner) {
    m_font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  }

  // wxAuiNotebook gives its tab strips clones of the art provider. The copy carries the same owner
  // pointer and font, so a clone reads the flags of the same notebook.
  wxAuiTabArt* Clone() override { return new CTabArtEx(*this); }

  // Measures the caption as it is drawn, not as stored, and ignores the active flag, so a tab
  // keeps its size when selected. A text 50 wide gives 6 + 50 + 6 = 62, with an icon 62 + 16 + 6 =
  // 84; a text 13 high gives max(13, 16) + 12 = 28. The extent is one more than the width, which
  // leaves a pixel between neighbours.
  wxSize GetTabSize(wxDC& dc, wxWindow* /*wnd*/, const wxString& caption, const wxBitmapBundle& bitmap, bool /*active*/,
                    int /*closeButtonState*/, int* xExtent) override {
    dc.SetFont(m_font);
    const wxSize text = dc.GetTextExtent(Shown(caption));
    int width = kPadding + text.x + kPadding;
    if (bitmap.IsOk()) width += kIconSize + kPadding;
    const int height = std::max(text.y, kIconSize) + 2 * kPadding;
    if (xExtent != nullptr) *xExtent = width + 1;
    return wxSize(width, height);
  }

  void DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page, const wxRect& inRect, int closeButtonState,
               wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override {
    const wxSize size = GetTabSize(dc, wnd, page.caption, page.bitmap, page.active, closeButtonState, xExtent);
    wxRect tab(inRect.x, inRect.y + inRect.height - size.y, size.x, size.y);
    const int index = m_owner->FindTab(page.window);
    const bool enabled = index < 0 || m_owner->IsTabEnabled(index);
    const bool selected = page.active;

    wxDCClipper clip(dc, inRect);
    if (selected) {
      dc.SetPen(wxPen(m_owner->GetSelectionColour()));
      dc.SetBrush(wxBrush(m_owner->GetSelectionColour()));
      dc.DrawRectangle(tab);
    } else {
      // An unselected tab starts two pixels lower, so the selected one stands out above it. Icon
      // and text move down one pixel below, which keeps them centred in the shorter face.
      wxRect face = tab;
      face.y += 2;
      face.height -= 2;
      dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
      dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
      dc.DrawRectangle(face);
    }

    int left = tab.x + kPadding;
    const wxBitmap icon = page.bitmap.IsOk() ? page.bitmap.GetBitmap(wxSize(kIconSize, kIconSize)) : wxBitmap();
    if (icon.IsOk()) {
      dc.DrawBitmap(enabled ? icon : GreyedIcon(icon), left, tab.y + (tab.height - kIconSize) / 2 + (selected ? 0 : 1),
                    true);
      left += kIconSize + kPadding;
    }

    // Greyed is tested first: a tab greyed while selected keeps the selection fill but gets the
    // grey text. The hot colour is reached only by an enabled tab that is not selected.
    wxColour colour = m_owner->GetNormalTextColour();
    if (!enabled) {
      colour = m_owner->GetDisabledTextColour();
    } else if (selected) {
      colour = m_owner->GetSelectedTextColour();
    } else if (index == m_owner->GetHotTab()) {
      colour = m_owner->GetHotTextColour();
    }
    dc.SetFont(m_font);
    dc.SetTextForeground(colour);
    const wxString text = Shown(page.caption);
    const wxSize extent = dc.GetTextExtent(text);
    const int right = tab.x + tab.width - kPadding;
    const int textTop = tab.y + (tab.height - extent.y) / 2 + (selected ? 0 : 1);
    dc.DrawText(text, left + std::max(0, (right - left - extent.x) / 2), textTop);

    if (outTabRect != nullptr) *outTabRect = tab;
    if (outButtonRect != nullptr) *outButtonRect = wxRect();
  }

  // The list of tabs offers only the tabs that can be selected.
  int ShowDropDown(wxWindow* wnd, const wxAuiNotebookPageArray& pages, int activeIdx) override {
    wxMenu menu;
    for (size_t i = 0; i < pages.GetCount(); ++i) {
      // Menu ids are 1000 plus the position in this strip's page list, and the handler takes the
      // 1000 off again: the third page has id 1002 and returns 2.
      wxMenuItem* item = menu.AppendCheckItem(1000 + static_cast<int>(i),
                                              wxString::FromUTF8(TabListItemText(pages.Item(i).caption.utf8_string())));
      const int index = m_owner->FindTab(pages.Item(i).window);
      item->Enable(index < 0 || m_owner->IsTabEnabled(index));
      if (static_cast<int>(i) == activeIdx) item->Check();
    }
    // Stays -1 when the menu is dismissed. PopupMenu returns after the menu has closed, so the
    // handler may hold this local by reference.
    int chosen = -1;
    menu.Bind(wxEVT_MENU, [&chosen](wxCommandEvent& event) { chosen = event.GetId() - 1000; });
    wnd->PopupMenu(&menu);
    return chosen;
  }

 private:
  static wxString Shown(const wxString& caption) {
    return wxString::FromUTF8(TabCaptionDisplayText(caption.utf8_string()));
  }

  const CTabCtrlEx* m_owner;
  wxFont m_font;
};

// A small icon per page: a rounded square in the page's colour with its
// first letter.
wxBitmap TabIcon(TabPage page, const std::string& caption) {
  static const unsigned long colours[kTabPageCount] = {
      0x2E7D32, 0x1565C0, 0x6A1B9A, 0x00838F, 0xEF6C00, 0x5D4037, 0x283593, 0x0277BD,
      0x00695C, 0x37474F, 0x558B2F, 0xAD1457, 0xC62828, 0x4E342E, 0x9E9D24,
  };
  // The table is indexed by TabIndexOf, not by display position, so a new page needs a colour at
  // its own index; an entry left out would be zero, which is black.
  const unsigned long rgb = colours[TabIndexOf(page)];
  wxImage image(kIconSize, kIconSize);
  image.InitAlpha();
  {
    wxBitmap canvas(kIconSize, kIconSize, 24);
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    const wxColour colour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawRoundedRectangle(0, 0, kIconSize, kIconSize, 3);
    const std::string shown = TabCaptionDisplayText(caption);
    wxFont font(wxFontInfo(8).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxString letter = shown.empty() ? wxString("?") : wxString::FromUTF8(shown).Left(1).Upper();
    const wxSize extent = dc.GetTextExtent(letter);
    dc.DrawText(letter, (kIconSize - extent.x) / 2, (kIconSize - extent.y) / 2);
    dc.SelectObject(wxNullBitmap);
    image = canvas.ConvertToImage();
  }
  // The corners outside the rounded square are transparent.
  image.InitAlpha();
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      const bool corner = (x == 0 || x == kIconSize - 1) && (y == 0 || y == kIconSize - 1);
      image.SetAlpha(x, y, corner ? 0 : 255);
    }
  return wxBitmap(image);
}

}  // namespace

// ---- CTabCtrlEx ----

CTabCtrlEx::CTabCtrlEx(wxWindow* parent, wxWindowID id)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON),
      m_selectedText(*wxWHITE),
      m_hotText(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)),
      m_normalText(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)),
      m_disabledText(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)),
      m_selection(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)) {
  // The notebook takes ownership of the art provider. The style flags above leave out moving and
  // closing tabs, which keeps the page order and so the meaning of the indices into m_enabled.
  SetArtProvider(new CTabArtEx(this));
  Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGING, &CTabCtrlEx::OnPageChanging, this);
  Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CTabCtrlEx::OnPageChanged, this);
}

CTabCtrlEx::~CTabCtrlEx() = default;

void CTabCtrlEx::AddTab(wxWindow* page, const std::string& caption, const wxBitmap& icon) {
  const bool first = GetPageCount() == 0;
  // The flag first: adding the first tab selects it, which asks whether it
  // is enabled.
  m_enabled.push_back(1);
  // m_enabled runs parallel to the notebook's pages, flag i for page i, so a page the notebook
  // refuses must take its flag with it.
  if (!AddPage(page, wxString::FromUTF8(caption), first, icon.IsOk() ? wxBitmapBundle(icon) : wxBitmapBundle())) {
    m_enabled.pop_back();
    return;
  }
  TrackTabStrips();
}

void CTabCtrlEx::EnableTab(wxWindow* page, bool enable) {
  const int index = FindTab(page);
  if (index >= 0) SetTabEnabled(index, enable);
}

// An index out of range is ignored, and the selection is not touched. The strips are refreshed
// because the art provider looks at the flag only when it paints.
void CTabCtrlEx::SetTabEnabled(int index, bool enable) {
  if (index < 0 || index >= static_cast<int>(m_enabled.size())) return;
  const int flag = enable ? 1 : 0;
  if (m_enabled[index] == flag) return;
  m_enabled[index] = flag;
  for (wxAuiTabCtrl* strip : TabStrips()) strip->Refresh();
}

// Answers false for -1 and for an index past the flags, so a failed FindTab result may be passed
// in directly.
bool CTabCtrlEx::IsTabEnabled(int index) const {
  return index >= 0 && index < static_cast<int>(m_enabled.size()) && m_enabled[index] != 0;
}

int CTabCtrlEx::FindTab(wxWindow* page) const {
  for (size_t i = 0; i < GetPageCount(); ++i)
    if (GetPage(i) == page) return static_cast<int>(i);
  return -1;
}

wxWindow* CTabCtrlEx::GetTabPage(int index) const {
  if (index < 0 || index >= static_cast<int>(GetPageCount())) return nullptr;
  return GetPage(static_cast<size_t>(index));
}

// TabAfterSwitch picks the tab to keep, given the wanted tab's flag. ChangeSelection sends no page
// events, so calling this from OnPageChanged does not start another round. m_previous then takes
// what is really selected, the starting point of the next switch.
void CTabCtrlEx::SwitchPage(int previous, int wanted) {
  const int count = static_cast<int>(GetPageCount());
  if (wanted < 0 || wanted >= count) return;
  const int kept = TabAfterSwitch(previous, wanted, IsTabEnabled(wanted));
  if (kept >= 0 && kept < count && GetSelection() != kept) ChangeSelection(static_cast<size_t>(kept));
  m_previous = GetSelection();
}

std::string CTabCtrlEx::GetTabText(int index) const {
  if (index < 0 || index >= static_cast<int>(GetPageCount())) return "[NoText]";
  return GetPageText(static_cast<size_t>(index)).Left(63).utf8_string();
}

void CTabCtrlEx::SetTabText(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(GetPageCount())) return;
  SetPageText(static_cast<size_t>(index), wxString::FromUTF8(text));
}

wxWindow* CTabCtrlEx::SelectPage(wxWindow* page) {
  // The current tab is passed as the previous one, so a greyed target leaves the selection where
  // it is. The page is returned either way, so the result does not tell whether the tab changed.
  const int noted = GetSelection();
  const int index = FindTab(page);
  if (index >= 0) SwitchPage(noted, index);
  return page;
}

void CTabCtrlEx::OnPageChanging(wxAuiNotebookEvent& event) {
  // A greyed tab cannot be selected: the tab selected so far stays.
  if (!IsTabEnabled(event.GetSelection())) {
    event.Veto();
    return;
  }
  m_previous = event.GetOldSelection();
  event.Skip();
}

void CTabCtrlEx::OnPageChanged(wxAuiNotebookEvent& event) {
  const int selected = event.GetSelection();
  // SwitchPage tests the flag a second time. For an enabled tab the selection already matches, so
  // only m_previous moves on.
  if (selected != m_previous) SwitchPage(m_previous, selected);
  event.Skip();
}

void CTabCtrlEx::TrackTabStrips() {
  // Bound once per strip: a second Bind after an Unbind is a no-op change.
  for (wxAuiTabCtrl* strip : TabStrips()) {
    strip->Unbind(wxEVT_MOTION, &CTabCtrlEx::OnTabStripMotion, this);
    strip->Bind(wxEVT_MOTION, &CTabCtrlEx::OnTabStripMotion, this);
  }
}

std::vector<wxAuiTabCtrl*> CTabCtrlEx::TabStrips() const {
  std::vector<wxAuiTabCtrl*> strips;
  for (wxWindow* child : GetChildren())
    if (auto* strip = dynamic_cast<wxAuiTabCtrl*>(child)) strips.push_back(strip);
  return strips;
}

void CTabCtrlEx::OnTabStripMotion(wxMouseEvent& event) {
  // Skipped first, so that the strip's own motion handling still runs whichever return is taken
  // below.
  event.Skip();
  auto* strip = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
  if (strip == nullptr) return;
  wxWindow* under = nullptr;
  const int index = strip->TabHitTest(event.GetX(), event.GetY(), &under) ? FindTab(under) : -1;
  const int hot = HotTabAfterMove(m_hotTab, index, IsTabEnabled(index));
  if (hot == m_hotTab) return;
  m_hotTab = hot;
  strip->Refresh();
}

// ---- CTabCtrlConf ----

CTabCtrlConf::CTabCtrlConf(wxWindow* parent, wxWindowID id) : CTabCtrlEx(parent, id) {
  // Bound without an id, so the menu commands that reach the container come through here; those
  // OnCommand does not know are skipped and go on to other handlers.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (!OnCommand(event.GetId())) event.Skip();
  });
}

CTabCtrlConf::~CTabCtrlConf() = default;

void CTabCtrlConf::CreatePages(CTreeCtrlGroupTerm* tree, const TabPageMaker& maker) {
  if (GetPageCount() != 0) return;
  const WORD language = GetInterfaceLanguage();
  for (const TabPageInfo& info : TabPagesInDisplayOrder()) {
    std::unique_ptr<CTabDialog> made = maker ? maker(info.page) : nullptr;
    if (!made) made = MakeTabPage(info.page);
    if (!made) continue;
    made->SetTreeGroupTerm(tree);
    // Until the release below the unique_ptr owns the page, so one that cannot create its window
    // is deleted here and its m_pages entry stays null. That is why the loops over the pages test
    // for null.
    if (!made->CreatePage(this)) continue;
    CTabDialog* page = made.release();  // the window tree owns it now
    page->SetTabContainer(this);
    m_pages[TabIndexOf(info.page)] = page;
    const std::string caption = ::GetLabelText(language, 0, info.captionLabel);
    AddTab(page, caption, TabIcon(info.page, caption));
  }
  // The Menus and Remote connections pages learn of each other.
  auto* menus = dynamic_cast<CTabMenus*>(GetPage(TabPage::Menus));
  auto* remote = dynamic_cast<CTabRemoteConnections*>(GetPage(TabPage::RemoteConnections));
  if (menus) menus->SetRemoteConnections(remote);
  if (remote) remote->SetMenusPage(menus);
}

std::string CTabCtrlConf::CheckPages() {
  for (TabPage page : TabCheckOrderFor(m_kind)) {
    CTabDialog* window = GetPage(page);
    if (window == nullptr) continue;
    int controlId = 0;
    const std::string refused = window->CheckValues(&controlId);
    if (refused.empty()) continue;
    // The tab is brought forward before the focus is set, since a control on a hidden page cannot
    // take it.
    SelectPage(window);
    if (wxWindow* control = window->FindControl(controlId)) control->SetFocus();
    const WORD language = GetInterfaceLanguage();
    const std::string caption = TabCaptionDisplayText(::GetLabelText(language, 0, TabPageInfoOf(page).captionLabel));
    return FormatLabelText(language, 0, kLabelPageRefusal, caption.c_str(), refused.c_str());
  }
  return std::string();
}

void CTabCtrlConf::SetTabsFor(TabObjectKind kind) {
  m_kind = kind;
  for (TabPage page : TabEnablingOrder())
    if (CTabDialog* window = GetPage(page)) EnableTab(window, IsTabEnabledFor(page, kind));
}

void CTabCtrlConf::LoadConfigGroup(CConfigurationGroup* group, int direction) {
  // The tabs are set first, then each page present gets the group, including those whose tab is
  // greyed for this kind.
  SetTabsFor(TabObjectKind::Group);
  for (TabPage page : TabDispatchOrder())
    if (CTabDialog* window = GetPage(page)) window->LoadConfigGroup(group, direction);
}

void CTabCtrlConf::LoadConfigTemplate(CConfigurationTemplate* tpl, int direction) {
  SetTabsFor(TabObjectKind::Template);
  for (TabPage page : TabDispatchOrder())
    if (CTabDialog* window = GetPage(page)) window->LoadConfigTemplate(tpl, direction);
}

void CTabCtrlConf::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int direction) {
  LoadConfigTerminal(TabObjectKind::TerminalLinux, direction,
                     [&](CTabDialog& window) { window.LoadConfigTerminalLinux(terminal, direction); });
}

void CTabCtrlConf::LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) {
  LoadConfigTerminal(TabObjectKind::TerminalWindows, direction,
                     [&](CTabDialog& window) { window.LoadConfigTerminalWindows(terminal, direction); });
}

void CTabCtrlConf::LoadConfigTerminal(TabObjectKind kind, int direction, const std::function<void(CTabDialog&)>& load) {
  ++m_terminalLoads;
  SetTabsFor(kind);
  bool greyed = false;
  for (TabPage page : TabDispatchOrder()) {
    CTabDialog* window = GetPage(page);
    if (window == nullptr) continue;
    load(*window);
    // What the page did, not what the word said before or after the fill:
    // a page of the kind (each runs the load protocol) loaded greyed.
    if (IsTabEnabledFor(page, kind) && window->IsEditable() == 0) greyed = true;
  }
  // A store runs the same loop but leaves the answer of the last load as it was.
  if (direction == ConfigToControls) m_lastLoadGreyed = greyed;
}

void CTabCtrlConf::DisableAllTabs() {
  SetTabsFor(TabObjectKind::Home);
  // No page shows what it could not send: the last terminal's values go.
  for (TabPage page : TabDispatchOrder())
    if (CTabDialog* window = GetPage(page)) window->ShowNoObject();
}

void CTabCtrlConf::SetWelcomeText(const std::string& text) {
  m_welcomeText = text;
  if (auto* welcome = dynamic_cast<CTabWelcome*>(m_pages[TabIndexOf(TabPage::Welcome)]))
    welcome->SetInformationText(text);
}

bool CTabCtrlConf::OnCommand(int command) {
  if (command != kCmdTabConfigChanged) return false;
  if (wxWindow* parent = GetParent()) {
    // QueueEvent takes ownership of the event and delivers it later from the event loop, after the
    // handler running now has returned. The container is named as the source, not the page the
    // command came from.
    auto* event = new wxCommandEvent(wxEVT_MENU, kCmdTabConfigChanged);
    event->SetEventObject(this);
    parent->GetEventHandler()->QueueEvent(event);
  }
  return true;
}
