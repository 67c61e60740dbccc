#include "console/frame/hxviewmenus.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/settings.h>
#include <wx/stattext.h>

#include <algorithm>

#include "commonlib/labeltext.h"
#include "console/frame/rules/viewmenusrules.h"
#include "console/model/configobjects.h"
#include "console/ui/listctrlappmenus.h"
#include "console/ui/menuctrls.h"
#include "console/ui/treectrlmenus.h"
#include "console/ui/rules/tabmenusrules.h"
#include "console/ui/tabs/tabdialog.h"

namespace {

// The labels, buttons and check box in the order they are created.
constexpr int kTextControls[] = {IDC_MENUS_TEMPLATES_LABEL, IDC_MENUS_ADD_TEMPLATE,    IDC_MENUS_APPS_LABEL,
                                 IDC_MENUS_DELETE_APP,      IDC_MENUS_COPY_APP,        IDC_MENUS_EDIT_APP,
                                 IDC_MENUS_ADVANCED,        IDC_MENUS_TREE_LABEL,      IDC_MENUS_NODE_UP,
                                 IDC_MENUS_NODE_DOWN,       IDC_MENUS_NODE_DELETE,     IDC_MENUS_NODE_RENAME,
                                 IDC_MENUS_DEFAULT_MENU,    IDC_MENUS_QUICK_UP,        IDC_MENUS_QUICK_DOWN,
                                 IDC_MENUS_QUICK_DELETE,    IDC_MENUS_DUPLICATE_ICONS, IDC_MENUS_QUICK_LABEL};

bool IsLabel(int id) {
  return id == IDC_MENUS_TEMPLATES_LABEL || id == IDC_MENUS_APPS_LABEL || id == IDC_MENUS_TREE_LABEL ||
         id == IDC_MENUS_QUICK_LABEL;
}

std::string CaptionOf(int id) {
  for (const DialogItemLabel& row : TabMenusCaptionRows())
    if (row.controlId == id) return GetLabelText(GetInterfaceLanguage(), 0, row.labelId);
  return std::string();
}

}  // namespace

CHxViewMenus::CHxViewMenus(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size, wxTAB_TRAVERSAL | wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE) {
  // The menu colour of the system the view was drawn for is its face
  // colour; here a tab's page may be white, and the lists would not show.
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  m_tree = new CTreeCtrlMenus(this, IDC_MENUS_TREE);
  m_tree->Init();
  m_templates = new CListCtrlAppTemplate(this, IDC_MENUS_TEMPLATES);
  m_templates->InitList();
  m_apps = new CListCtrlAppMenus(this, IDC_MENUS_APPS, m_model);
  m_apps->InitList(0);
  m_quick = new CListCtrlQuickLaunch(this, IDC_MENUS_QUICK);
  m_quick->InitList();
  m_rules = std::make_unique<CTabMenusRules>(m_templates->Templates(), m_apps->Rows());
  for (int control : kTextControls) {
    const wxString text = wxString::FromUTF8(CaptionOf(control));
    if (IsLabel(control))
      new wxStaticText(this, control, text);
    else if (control == IDC_MENUS_DUPLICATE_ICONS)
      new wxCheckBox(this, control, text);
    else
      new wxButton(this, control, text);
  }
  // The buttons do nothing, and their clicks go no further than the view.
  Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
  // The check box is not one that changes by itself: a click leaves it as
  // it was.
  Bind(
      wxEVT_CHECKBOX,
      [this](wxCommandEvent& event) {
        if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(IDC_MENUS_DUPLICATE_ICONS)))
          box->SetValue(!event.IsChecked());
      },
      IDC_MENUS_DUPLICATE_ICONS);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    AdjustLayout();
  });
  AdjustLayout();
}

CHxViewMenus::~CHxViewMenus() {
  // The rules work on the lists, and the lists hold the model by
  // reference: the rules go first, then the lists, then the model.
  m_rules.reset();
  DestroyChildren();
}

int CHxViewMenus::LoadConfigTerminalLinux(CConfigurationTerminal* terminal, int /*flag*/) {
  if (terminal == nullptr) return 0;
  const bool newMenu = LoadViewMenus(*m_rules, *terminal, GetInterfaceLanguage(), CTabDialog::Logger());
  m_templates->Refill();
  m_apps->Refill();
  m_tree->ShowMenu(m_rules->Tree(), nullptr);
  m_quick->SetLayout(newMenu);
  m_quick->ShowItems(m_rules->QuickLaunch());
  return 0;
}

void CHxViewMenus::AdjustLayout() {
  if (GetHandle() == nullptr) return;
  const wxSize client = GetClientSize();
  const int L = 0, T = 0, R = client.x, B = client.y;
  const int W = R - L, H = B - T;
  // Buttons are 80 pixels wide unless their texts need more in the
  // interface font; the right column's buttons share one width, and the
  // column moves left by what they need beyond 80.
  auto buttonWidth = [this](int id) {
    wxWindow* button = FindWindow(id);
    return button ? std::max(80, button->GetBestSize().x) : 80;
  };
  int bw = 80;
  for (int id : {IDC_MENUS_NODE_UP, IDC_MENUS_NODE_DOWN, IDC_MENUS_NODE_DELETE, IDC_MENUS_NODE_RENAME,
                 IDC_MENUS_DEFAULT_MENU, IDC_MENUS_QUICK_UP, IDC_MENUS_QUICK_DOWN, IDC_MENUS_QUICK_DELETE})
    bw = std::max(bw, buttonWidth(id));
  const int c = std::max(0, (W - 20) * 50 / 100);
  const int Y = B - std::max(0, (H - 20) * 35 / 100);
  const int r = std::max(0, (W - 20) * 30 / 100);
  const int X = R - (bw + 10) - r;
  const int g = std::max(0, (H - 20) * 65 / 100);
  auto place = [this](int id, int x, int y, int width, int height) {
    if (wxWindow* control = FindWindow(id)) control->SetSize(x, y, std::max(0, width), std::max(0, height));
  };
  // A text larger than its 200 by 14 pixels gets its size; it grows
  // upwards, so that it keeps off the control below it.
  auto placeText = [&](int id, int x, int y) {
    if (wxWindow* control = FindWindow(id)) {
      const wxSize best = control->GetBestSize();
      const int height = std::max(14, best.y);
      control->SetSize(x, y + 14 - height, std::max(200, best.x), height);
    }
  };
  // The templates take the whole height above the Add button, level with
  // the start menu.
  placeText(IDC_MENUS_TEMPLATES_LABEL, L + 10, T + 10);
  place(IDC_MENUS_TEMPLATES, L + 10, T + 24, c, Y - T - 104);
  const int addWidth = buttonWidth(IDC_MENUS_ADD_TEMPLATE);
  place(IDC_MENUS_ADD_TEMPLATE, L + c - 30 - addWidth, Y - 75, addWidth, 23);
  placeText(IDC_MENUS_APPS_LABEL, L + 10, Y - 52);
  place(IDC_MENUS_APPS, L + 10, Y - 38, c, (H - 20) * 35 / 100);
  const int appButtons[] = {IDC_MENUS_DELETE_APP, IDC_MENUS_COPY_APP, IDC_MENUS_EDIT_APP, IDC_MENUS_ADVANCED};
  for (int i = 0, x = L + 10; i < 4; ++i) {
    const int width = buttonWidth(appButtons[i]);
    place(appButtons[i], x, B - 33, width, 23);
    x += width + 5;
  }
  placeText(IDC_MENUS_TREE_LABEL, X, T + 10);
  place(IDC_MENUS_TREE, X, T + 24, r, g);
  const int nodeButtons[][2] = {
      {IDC_MENUS_NODE_UP, 52}, {IDC_MENUS_NODE_DOWN, 80}, {IDC_MENUS_NODE_DELETE, 136}, {IDC_MENUS_NODE_RENAME, 164}};
  for (const auto& [id, y] : nodeButtons) place(id, R - bw - 5, T + y, bw, 23);
  place(IDC_MENUS_DEFAULT_MENU, R - bw - 5, T + g + 1, bw, 23);
  placeText(IDC_MENUS_QUICK_LABEL, X, T + g + 29);
  place(IDC_MENUS_QUICK, X, T + g + 43, r, B - 24 - (T + g + 43));
  const int quickButtons[][2] = {{IDC_MENUS_QUICK_UP, 71}, {IDC_MENUS_QUICK_DOWN, 99}, {IDC_MENUS_QUICK_DELETE, 155}};
  for (const auto& [id, y] : quickButtons) place(id, R - bw - 5, T + g + y, bw, 23);
  placeText(IDC_MENUS_DUPLICATE_ICONS, X + 3, B - 19);
}
