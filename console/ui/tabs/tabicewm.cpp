/*
 * Builds a scrolled settings page for screens, sleep times, wallpaper, desktops and task bar, and
 * carries its values between the controls and a CTabIceWMForm. CreateControls comes first: it
 * makes the controls, hands the drop-down lists to the rules object and binds the events.
 * FormToControls then shows a form, and GetForm builds one back from the controls, with the rules
 * object reading the lists. Most user changes end in EnableControls, which works out afresh what
 * is enabled and then reports the change. The wallpaper buttons also write to the edited terminal
 * itself, without waiting for a store.
 */
#include "console/ui/tabs/tabicewm.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/filedialogs.h"
#include "console/ui/tabs/tabedits.h"
#include "console/ui/treectrlgroupterm.h"

namespace {

// Caption and patterns alternate between the bars, and a double bar closes the list. The second
// pair lets the user pick a file with another extension.
constexpr char kIceWMImageFilter[] =
    "Image files (*.bmp;*.jpg;*.jpeg;*.png;*.tif)|*.bmp;*.jpg;*.jpeg;*.png;*.tif|All files (*.*)|*.*||";

// Gives the control name that the choice handler passes to EnableControls. The ids bound there all
// have a case here; a list added to that binding without one would be reported as plain "Combo".
const char* ComboName(int id) {
  switch (id) {
    case IDC_ICEWM_RESOLUTION: return "ComboScreenResolution";
    case IDC_ICEWM_RESOLUTION2: return "ComboScreenResolution2";
    case IDC_ICEWM_REFRESH: return "ComboRefresh";
    case IDC_ICEWM_REFRESH2: return "ComboRefresh2";
    case IDC_ICEWM_ROTATION: return "ComboScreenRotation";
    case IDC_ICEWM_ROTATION2: return "ComboScreenRotation2";
    case IDC_ICEWM_POSITION: return "ComboScreenPosition";
    case IDC_ICEWM_COLOR_DEPTH: return "ComboColorDepth";
    case IDC_ICEWM_SCREEN_IDLE: return "ComboScreenTimeout";
    case IDC_ICEWM_SYSTEM_IDLE: return "ComboSystemTimeout";
    default: return "Combo";
  }
}

// The check box counterpart of ComboName. The ids come from CTabIceWMRules::CheckRows, so a row
// added there needs a case here to be reported under its own name.
const char* CheckName(int id) {
  switch (id) {
    case IDC_ICEWM_RESIZE_IMAGE: return "CheckArrangeImage";
    case IDC_ICEWM_CENTER_IMAGE: return "CheckCenterImage";
    case IDC_ICEWM_AUTO_HIDE: return "CheckAutoHide";
    case IDC_ICEWM_KEEP_BELOW: return "CheckKeepUnder";
    case IDC_ICEWM_SHOW_BAR: return "CheckShowBar";
    case IDC_ICEWM_BAR_UP: return "CheckUpper";
    case IDC_ICEWM_VIRTUAL_DESKTOPS: return "CheckVirtualDesktop";
    case IDC_ICEWM_DUAL_SCREEN: return "CheckDualScreen";
    case IDC_ICEWM_DUPLICATE: return "CheckMenubarDuplicateScreen2";
    default: return "Check";
  }
}

// Parallel to kIceWMDesktopCountIds: index k is the button for k + 1 desktops, so "RadioDesktop3"
// at index 2 stands for three.
constexpr const char* kDesktopRadioNames[] = {"RadioDesktop1", "RadioDesktop2", "RadioDesktop3",
                                              "RadioDesktop4", "RadioDesktop5", "RadioDesktop6"};
constexpr const char* kDesktopEditNames[] = {"EditDesktop1", "EditDesktop2", "EditDesktop3",
                                             "EditDesktop4", "EditDesktop5", "EditDesktop6"};
// This table, kIntelValues and kIntelCaptions share their index with kIceWMIntelIds. Keep the
// order and length of all four the same: a button's index picks its caption, the name it reports
// and the value GetForm returns.
constexpr const char* kIntelNames[] = {"IntelAccelmethodSna", "IntelAccelmethodBlt", "IntelAccelmethodUxa",
                                       "IntelAccelmethodOff"};
// The values the form's intel field is compared with and set to; they are matched exactly, in
// lower case, unlike the captions.
constexpr const char* kIntelValues[] = {"sna", "blt", "uxa", "off"};
constexpr const char* kIntelCaptions[] = {"SNA", "BLT", "UXA", "Off"};

// The box is made without a title; the captions are set later by id. Controls of a group take its
// static box as their parent, not the page.
wxStaticBoxSizer* IceWMGroup(wxWindow* parent, int id, int orient = wxVERTICAL) {
  return new wxStaticBoxSizer(new wxStaticBox(parent, id, wxString()), orient);
}

wxStaticText* Caption(wxWindow* parent, int id) { return new wxStaticText(parent, id, wxString()); }

// Packs red into the lowest byte, then green, then blue: 255, 128, 0 gives 0x0080FF. The masks
// keep a value above 255 from spilling into the next colour, and the top byte stays zero.
ColorRef RefOf(unsigned red, unsigned green, unsigned blue) {
  return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

}  // namespace

CTabIceWM::CTabIceWM() = default;

CTabIceWM::~CTabIceWM() = default;

// The order matters here: captions need the controls to exist, the rules need filled lists, and
// the final reset needs both.
void CTabIceWM::CreateControls() {
  m_area = CreateScrolledArea();
  wxWindow* area = m_area;
  const int gap = 6;

  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  auto* right = new wxBoxSizer(wxVERTICAL);

  // ---- screens ----
  wxStaticBoxSizer* screens = IceWMGroup(area, IDC_ICEWM_SCREENS_GROUP);
  // The parent for the controls of the current group; it is pointed at the next group's box as the
  // page is built.
  wxWindow* box = screens->GetStaticBox();
  // Each screen is a row of three lists with their captions above them,
  // so the page stays narrow enough for the tab area.
  auto* grid = new wxFlexGridSizer(3, wxSize(12, 2));
  // Adds one screen to the three-column grid. The sizer fills row by row, so the three captions
  // must go in before the three lists for each to stand above its own list. The row number is also
  // the index under which the rules know the screen.
  auto screenRow = [&](int row, int resLabel, int resId, int rateLabel, int rateId, int rotLabel, int rotId) {
    m_resolution[row] = new CComboBoxScreenResolution(box, resId);
    m_rate[row] = new CComboBoxRefresh(box, rateId);
    m_rotation[row] = new CComboBoxScreenRotation(box, rotId);
    const int top = row == 0 ? 0 : 6;
    grid->Add(Caption(box, resLabel), 0, wxALIGN_BOTTOM | wxTOP, top);
    grid->Add(Caption(box, rateLabel), 0, wxALIGN_BOTTOM | wxTOP, top);
    grid->Add(Caption(box, rotLabel), 0, wxALIGN_BOTTOM | wxTOP, top);
    grid->Add(m_resolution[row], 0, wxEXPAND);
    grid->Add(m_rate[row], 0, wxEXPAND);
    grid->Add(m_rotation[row], 0, wxEXPAND);
  };
  screenRow(0, IDC_ICEWM_RESOLUTION_LABEL, IDC_ICEWM_RESOLUTION, IDC_ICEWM_REFRESH_LABEL, IDC_ICEWM_REFRESH,
            IDC_ICEWM_ROTATION_LABEL, IDC_ICEWM_ROTATION);
  screenRow(1, IDC_ICEWM_RESOLUTION2_LABEL, IDC_ICEWM_RESOLUTION2, IDC_ICEWM_REFRESH2_LABEL, IDC_ICEWM_REFRESH2,
            IDC_ICEWM_ROTATION2_LABEL, IDC_ICEWM_ROTATION2);
  screens->Add(grid, 0, wxALL, 4);

  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(Caption(box, IDC_ICEWM_COLOR_DEPTH_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  m_depth = new CComboBoxColorDepthMonitor(box, IDC_ICEWM_COLOR_DEPTH);
  line->Add(m_depth, 0, wxRIGHT, 18);
  line->Add(new wxCheckBox(box, IDC_ICEWM_DUAL_SCREEN, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 18);
  m_position = new CComboBoxScreenPosition(box, IDC_ICEWM_POSITION);
  line->Add(m_position, 0, wxALIGN_CENTER_VERTICAL);
  screens->Add(line, 0, wxALL, 4);

  line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(Caption(box, IDC_ICEWM_PRIMARY_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  // wxRB_GROUP starts a new set of exclusive buttons; the next button, made without it, joins the
  // set.
  line->Add(new wxRadioButton(box, IDC_ICEWM_PRIMARY_FIRST, wxString(), wxDefaultPosition, wxDefaultSize, wxRB_GROUP),
            0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  line->Add(new wxRadioButton(box, IDC_ICEWM_PRIMARY_SECOND, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  screens->Add(line, 0, wxALL, 4);

  // The Intel acceleration methods (terminals with an Intel card only).
  wxStaticBoxSizer* intel = IceWMGroup(box, IDC_ICEWM_INTEL_GROUP, wxHORIZONTAL);
  intel->GetStaticBox()->SetLabel("Intel accel method");
  // The first button opens a group of its own, so choosing a method doesn't clear the primary
  // screen buttons above.
  for (size_t i = 0; i < kIceWMIntelIds.size(); ++i) {
    auto* radio = new wxRadioButton(intel->GetStaticBox(), kIceWMIntelIds[i], kIntelCaptions[i], wxDefaultPosition,
                                    wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
    intel->Add(radio, 0, wxALL, 4);
  }
  screens->Add(intel, 0, wxALL, 4);

  // ---- sleep times ----
  wxStaticBoxSizer* sleep = IceWMGroup(area, IDC_ICEWM_SLEEP_GROUP);
  box = sleep->GetStaticBox();
  m_screenIdle = new CComboBoxIdleTime(box, IDC_ICEWM_SCREEN_IDLE);
  m_systemIdle = new CComboBoxIdleTime(box, IDC_ICEWM_SYSTEM_IDLE);
  auto* idle = new wxFlexGridSizer(2, wxSize(6, 4));
  idle->Add(Caption(box, IDC_ICEWM_SCREEN_IDLE_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  idle->Add(m_screenIdle);
  idle->Add(Caption(box, IDC_ICEWM_SYSTEM_IDLE_LABEL), 0, wxALIGN_CENTER_VERTICAL);
  idle->Add(m_systemIdle);
  sleep->Add(idle, 0, wxALL, 4);

  // ---- wallpaper ----
  wxStaticBoxSizer* wallpaper = IceWMGroup(area, IDC_ICEWM_WALLPAPER_GROUP);
  box = wallpaper->GetStaticBox();
  line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(Caption(box, IDC_ICEWM_IMAGE_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  line->Add(new wxTextCtrl(box, IDC_ICEWM_IMAGE_SHOWN, wxString(), wxDefaultPosition, wxSize(260, -1), wxTE_READONLY),
            1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
  line->Add(new wxButton(box, IDC_ICEWM_BROWSE_IMAGE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), 0,
            wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
  auto* remove = new wxButton(box, IDC_ICEWM_REMOVE_IMAGE, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  line->Add(remove, 0, wxALIGN_CENTER_VERTICAL);
  // Holds the wallpaper value that goes into the form, while the read-only edit shows the user a
  // text of its own. It is in no sizer because it stays hidden, but its text event still reports
  // changes.
  auto* imageValue = new wxTextCtrl(box, IDC_ICEWM_IMAGE_VALUE, wxString());
  imageValue->Hide();
  wallpaper->Add(line, 0, wxEXPAND | wxALL, 4);
  line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(Caption(box, IDC_ICEWM_COLOR_LABEL), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  m_colour = new CStaticColor(box, IDC_ICEWM_BACKGROUND_COLOR, wxDefaultPosition, wxSize(48, 22));
  m_colour->SetCursor(wxCursor(wxCURSOR_HAND));
  line->Add(m_colour, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 18);
  line->Add(new wxCheckBox(box, IDC_ICEWM_RESIZE_IMAGE, wxString()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 12);
  line->Add(new wxCheckBox(box, IDC_ICEWM_CENTER_IMAGE, wxString()), 0, wxALIGN_CENTER_VERTICAL);
  wallpaper->Add(line, 0, wxALL, 4);

  // ---- desktops and task bar ----
  wxStaticBoxSizer* desktop = IceWMGroup(area, IDC_ICEWM_DESKTOP_GROUP);
  box = desktop->GetStaticBox();
  desktop->Add(new wxCheckBox(box, IDC_ICEWM_VIRTUAL_DESKTOPS, wxString()), 0, wxALL, 4);
  auto* counts = new wxBoxSizer(wxHORIZONTAL);
  for (size_t k = 0; k < kIceWMDesktopCountIds.size(); ++k) {
    counts->Add(new wxRadioButton(box, kIceWMDesktopCountIds[k], std::to_string(k + 1), wxDefaultPosition,
                                  wxDefaultSize, k == 0 ? wxRB_GROUP : 0),
                0, wxRIGHT, 10);
  }
  // A hidden seventh member of the count group: it has no wxRB_GROUP and must be created straight
  // after the six. Checking it clears the visible buttons, which is how the page shows a count
  // outside 1 to 6.
  m_noDesktopCount = new wxRadioButton(box, wxID_ANY, wxString());
  m_noDesktopCount->Hide();
  desktop->Add(counts, 0, wxLEFT | wxRIGHT | wxBOTTOM, 4);
  desktop->Add(new wxStaticLine(box, IDC_ICEWM_DESKTOP_LINE), 0, wxEXPAND | wxLEFT | wxRIGHT, 4);
  // The names in two columns: 1 to 3, then 4 to 6.
  auto* names = new wxFlexGridSizer(4, wxSize(6, 4));
  for (size_t i = 0; i < kIceWMDesktopNameIds.size(); ++i) {
    // The grid fills by rows, so this turns the running index into a column order: i = 0, 1, 2, 3,
    // 4, 5 gives k = 0, 3, 1, 4, 2, 5. The first row thus holds names 1 and 4.
    const size_t k = (i % 2) * 3 + i / 2;
    // Relies on the six label ids being consecutive; the edits take theirs from a table instead.
    names->Add(Caption(box, IDC_ICEWM_DESKTOP_NAME1_LABEL + static_cast<int>(k)), 0, wxALIGN_CENTER_VERTICAL);
    names->Add(new wxTextCtrl(box, kIceWMDesktopNameIds[k], wxString(), wxDefaultPosition, wxSize(110, -1)), 1,
               wxEXPAND | (i % 2 == 0 ? wxRIGHT : 0), 12);
  }
  desktop->Add(names, 0, wxEXPAND | wxALL, 4);

  wxStaticBoxSizer* bar = IceWMGroup(area, IDC_ICEWM_MENU_BAR_GROUP);
  box = bar->GetStaticBox();
  for (int id : {IDC_ICEWM_SHOW_BAR, IDC_ICEWM_BAR_UP, IDC_ICEWM_KEEP_BELOW, IDC_ICEWM_AUTO_HIDE, IDC_ICEWM_DUPLICATE})
    bar->Add(new wxCheckBox(box, id, wxString()), 0, wxLEFT | wxRIGHT | wxTOP, 4);
  bar->AddSpacer(4);

  // The screens across the page; below, the desktops beside the task bar
  // and the sleep times; the wallpaper last.
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(screens, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  columns->Add(desktop, 0, wxEXPAND | wxRIGHT, 2 * gap);
  right->Add(bar, 0, wxEXPAND | wxBOTTOM, gap);
  right->Add(sleep, 0, wxEXPAND);
  columns->Add(right, 0, wxEXPAND);
  page->Add(columns, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2 * gap);
  page->Add(wallpaper, 0, wxEXPAND | wxALL, 2 * gap);
  m_area->SetSizer(page);

  // ---- captions, lists, tool tip ----
  const std::vector<DialogItemLabel>& labels = CTabIceWMRules::CaptionRows();
  // Ids that have no control on the page, or one that isn't a wxControl, are passed over.
  // SetLabelText shows an ampersand as a character instead of taking it as a shortcut mark.
  SetDialogItemLabels(
      [this](int id, const std::string& text) {
        if (auto* control = dynamic_cast<wxControl*>(FindControl(id))) control->SetLabelText(wxString::FromUTF8(text));
      },
      labels.data(), static_cast<int>(labels.size()));
  remove->SetToolTip(wxString::FromUTF8(GetLabelText(GetInterfaceLanguage(), 0, 551)));
  // Collects pointers to the lists for the rules object. The windows still belong to their parent
  // boxes, so the rules must not delete them.
  CTabIceWMLists lists;
  for (int row = 0; row < 2; ++row) {
    m_resolution[row]->FillDefault(false);
    m_rate[row]->FillDefault();
    m_rotation[row]->Fill();
    lists.resolution[row] = m_resolution[row];
    lists.rate[row] = m_rate[row];
    lists.rotation[row] = m_rotation[row];
  }
  m_position->Fill();
  m_depth->Fill();
  lists.position = m_position;
  lists.colorDepth = m_depth;
  lists.screenIdle = m_screenIdle;
  lists.systemIdle = m_systemIdle;
  GetRules().SetLists(lists);

  // ---- handlers ----
  for (int id :
       {IDC_ICEWM_RESOLUTION, IDC_ICEWM_RESOLUTION2, IDC_ICEWM_REFRESH, IDC_ICEWM_REFRESH2, IDC_ICEWM_ROTATION,
        IDC_ICEWM_ROTATION2, IDC_ICEWM_POSITION, IDC_ICEWM_COLOR_DEPTH, IDC_ICEWM_SCREEN_IDLE, IDC_ICEWM_SYSTEM_IDLE}) {
    // Command events travel up from the control to its parents, so binding on the page with an id
    // is enough. A new resolution goes to the rules first, so that the form EnableControls then
    // reads comes from lists already brought up to date.
    Bind(
        wxEVT_CHOICE,
        [this, id](wxCommandEvent&) {
          if (id == IDC_ICEWM_RESOLUTION) GetRules().OnResolutionChanged(0);
          if (id == IDC_ICEWM_RESOLUTION2) GetRules().OnResolutionChanged(1);
          EnableControls(ComboName(id));
        },
        id);
  }
  for (const IceWMCheckRow& row : CTabIceWMRules::CheckRows()) {
    // Copied out because the handler runs long after the loop and must keep its own id.
    const int id = row.id;
    Bind(
        wxEVT_CHECKBOX, [this, id](wxCommandEvent&) { EnableControls(CheckName(id)); }, id);
  }
  // The count buttons and the name edits are both indexed by k, so one loop binds the pair.
  for (size_t k = 0; k < 6; ++k) {
    Bind(
        wxEVT_RADIOBUTTON, [this, k](wxCommandEvent&) { EnableControls(kDesktopRadioNames[k]); },
        kIceWMDesktopCountIds[k]);
    Bind(
        wxEVT_TEXT, [this, k](wxCommandEvent&) { EnableControls(kDesktopEditNames[k]); }, kIceWMDesktopNameIds[k]);
  }
  for (size_t i = 0; i < kIceWMIntelIds.size(); ++i) {
    Bind(
        wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { EnableControls(kIntelNames[i]); }, kIceWMIntelIds[i]);
  }
  // The primary output: the rows bind to the other pairs (GetForm), nothing
  // moves on the page.
  for (int id : {IDC_ICEWM_PRIMARY_FIRST, IDC_ICEWM_PRIMARY_SECOND}) {
    // Reports the change without a control name and skips UpdateControlStates.
    Bind(
        wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { NotifyConfigChanged(nullptr); }, id);
  }
  // SetValue on this hidden edit sends a text event too, so a value set by the wallpaper buttons
  // is reported through here as if it had been typed.
  Bind(
      wxEVT_TEXT, [this](wxCommandEvent&) { EnableControls("EditImagePath"); }, IDC_ICEWM_IMAGE_VALUE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseBackgroundImage(); }, IDC_ICEWM_BROWSE_IMAGE);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnRemoveBackgroundImage(); }, IDC_ICEWM_REMOVE_IMAGE);
  // Bound on the colour field itself: mouse events, unlike command events, don't travel up to the
  // page.
  m_colour->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { OnBackgroundColour(); });

  ResetAllValues();
  // Until a terminal is loaded the page has its Linux form, without the Intel group.
  ShowTerminalKind(true, false);
}

void CTabIceWM::Relayout() { RelayoutArea(m_area); }

// Without a terminal tree the user counts as no administrator.
bool CTabIceWM::IsAdministrator() const {
  return GetTreeGroupTerm() != nullptr && GetTreeGroupTerm()->IsAdministrator();
}

// Shows or hides controls by kind of terminal. The Intel group follows its own flag and is set
// after the Linux list, so that flag decides if an id is in both. The layout is redone last
// because hidden controls give up their space.
void CTabIceWM::ShowTerminalKind(bool isLinux, bool intel) {
  for (int id : CTabIceWMRules::LinuxOnlyControls()) {
    if (wxWindow* control = FindControl(id)) control->Show(isLinux);
  }
  if (wxWindow* group = FindControl(IDC_ICEWM_INTEL_GROUP)) group->Show(intel);
  for (int id : kIceWMIntelIds) {
    if (wxWindow* radio = FindControl(id)) radio->Show(intel);
  }
  // The desktop group holds Linux controls only.
  if (wxWindow* group = FindControl(IDC_ICEWM_DESKTOP_GROUP)) group->Show(isLinux);
  Relayout();
}

// ---- load and store ----

void CTabIceWM::BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int /*direction*/) {
  ShowTerminalKind(entry == TabEntry::Linux, terminal.m_intelGraphics != 0);
}

// Passes on the lines the rules gathered while loading. The second layout is needed because the
// form may have brought output captions of another width.
void CTabIceWM::AfterFormShown(const CTabIceWMForm&, const CConfigurationTerminal&) {
  LogTabLines(GetRules().LoadLog());
  Relayout();
}

// Shows the form in the page's own controls; the drop-down lists are not touched here. It uses the
// found radio buttons directly, so CreateControls must have run.
void CTabIceWM::FormToControls(const CTabIceWMForm& f) {
  // No control holds the output data as a whole, so it is kept here for GetForm to hand back.
  m_outputs = f.outputs;
  for (int i = 0; i < 2; ++i) {
    const int id = i == 0 ? IDC_ICEWM_PRIMARY_FIRST : IDC_ICEWM_PRIMARY_SECOND;
    if (wxRadioButton* radio = AsRadio(FindControl(id))) radio->SetLabel(wxString::FromUTF8(f.outputs.caption[i]));
  }
  AsRadio(FindControl(f.secondPrimary ? IDC_ICEWM_PRIMARY_SECOND : IDC_ICEWM_PRIMARY_FIRST))->SetValue(true);
  for (size_t i = 0; i < 4; ++i) {
    if (f.intel == kIntelValues[i]) AsRadio(FindControl(kIceWMIntelIds[i]))->SetValue(true);
  }
  for (const IceWMCheckRow& row : CTabIceWMRules::CheckRows()) SetCheckState(row.id, f.*row.member);
  for (size_t k = 0; k < 6; ++k) SetControlText(kIceWMDesktopNameIds[k], f.desktopNames[k]);
  // The count is one above the index: 4 desktops check the button at index 3. Zero or 7 goes to
  // the hidden button instead.
  if (f.desktopCount >= 1 && f.desktopCount <= 6) {
    AsRadio(FindControl(kIceWMDesktopCountIds[static_cast<size_t>(f.desktopCount - 1)]))->SetValue(true);
  } else {
    m_noDesktopCount->SetValue(true);
  }
  // The marker for "no colour" has its top byte set, which RefOf can't produce, so it can't be
  // mistaken for a real colour, white (0xFFFFFF) included.
  m_colour->SetColor(f.colorSet ? RefOf(f.red, f.green, f.blue) : 0xFFFFFFFFu);
  SetControlText(IDC_ICEWM_IMAGE_VALUE, f.imageValue);
  SetControlText(IDC_ICEWM_IMAGE_SHOWN, f.imageShown);
}

CTabIceWMForm CTabIceWM::GetForm() const {
  CTabIceWMForm f;
  // Before the controls exist the caller gets a default form.
  if (m_colour == nullptr) return f;
  f.outputs = m_outputs;
  const wxRadioButton* second = AsRadio(FindControl(IDC_ICEWM_PRIMARY_SECOND));
  f.secondPrimary = second != nullptr && second->GetValue();
  // Stands when none of the four buttons is checked or found.
  f.intel = "sna";
  for (size_t i = 0; i < 4; ++i) {
    const wxRadioButton* radio = AsRadio(FindControl(kIceWMIntelIds[i]));
    if (radio != nullptr && radio->GetValue()) f.intel = kIntelValues[i];
  }
  // Zero or a negative state counts as unchecked.
  for (const IceWMCheckRow& row : CTabIceWMRules::CheckRows()) f.*row.member = GetCheckState(row.id) > 0;
  // Stays 0 when the hidden button is checked, so a stored count of 9, say, is read back as 0.
  f.desktopCount = 0;
  for (size_t k = 0; k < 6; ++k) {
    f.desktopNames[k] = GetControlText(kIceWMDesktopNameIds[k]);
    const wxRadioButton* radio = AsRadio(FindControl(kIceWMDesktopCountIds[k]));
    if (radio != nullptr && radio->GetValue()) f.desktopCount = static_cast<int>(k + 1);
  }
  // With no colour set, the three parts keep the form's defaults and colorSet tells the reader to
  // disregard them.
  f.colorSet = !m_colour->IsColorUnset();
  if (f.colorSet) {
    f.red = static_cast<unsigned>(m_colour->GetRed());
    f.green = static_cast<unsigned>(m_colour->GetGreen());
    f.blue = static_cast<unsigned>(m_colour->GetBlue());
  }
  f.imageValue = GetControlText(IDC_ICEWM_IMAGE_VALUE);
  f.imageShown = GetControlText(IDC_ICEWM_IMAGE_SHOWN);
  // Fills in the fields behind the lists that CreateControls gave to the rules.
  GetRules().ReadLists(f);
  return f;
}

// ---- enabling ----

void CTabIceWM::UpdateControlStates() {
  if (!HasControls()) return;
  // A disabled parent keeps its children disabled whatever their own state, so the area is enabled
  // before the controls are set one by one.
  m_area->Enable(true);
  // The rules work on what the controls show at this moment, so a box just ticked already counts.
  for (const auto& [id, enabled] : CTabIceWMRules::Enabling(GetForm(), IsEditable() != 0, IsAdministrator())) {
    if (wxWindow* control = FindControl(id)) control->Enable(enabled);
  }
  m_colour->Refresh();
}

// The states are brought up to date before the change is reported; the name serves the report
// alone and has no effect on the enabling.
void CTabIceWM::EnableControls(const char* controlName) {
  UpdateControlStates();
  NotifyConfigChanged(controlName);
}

// ---- the controls that act at once ----

void CTabIceWM::ShowMessage(const std::string& text, UINT captionLabel) {
  // A caption missing in the label table falls back to a fixed word, so the box has a title. When
  // m_message is set it takes the place of the real box.
  std::string caption = GetLabelText(GetInterfaceLanguage(), 0, captionLabel);
  if (caption.empty()) caption = "Error";
  if (m_message) {
    m_message(text, caption);
  } else {
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK | wxICON_ERROR, this);
  }
}

// Chooses, plans, checks and copies, in that order. The terminal's fields are written once the
// copy has succeeded, so a cancelled dialog, a refused plan or a failed copy leaves them as they
// were.
void CTabIceWM::OnBrowseBackgroundImage() {
  CConfigurationTerminal* terminal = GetEditedTerminal();
  if (terminal == nullptr) return;
  const std::string chosen = ChooseFileToOpen(this, kIceWMImageFilter, m_chooseFile);
  if (chosen.empty()) return;
  // The dialog is modal: the selection may have changed under it.
  if (terminal != GetEditedTerminal()) return;

  // The overload with an error code doesn't throw; a file whose size can't be read is passed to
  // the plan as -1.
  std::error_code sizeError;
  const std::uintmax_t bytes = std::filesystem::file_size(chosen, sizeError);
  const std::int64_t size = sizeError ? -1 : static_cast<std::int64_t>(bytes);
  const bool isLinux = terminal->GetType() == CONFIG_TYPE_TERMINAL_LINUX;
  // Decides from the terminal, the user's rights and the file's size whether the image may be
  // used. It yields either a message or the name of the local copy and the value for the page.
  const CBackgroundImagePlan plan = PlanBackgroundImage(*terminal, isLinux, chosen, IsAdministrator(), size);
  if (!plan.ok) {
    ShowMessage(plan.message, 120);
    return;
  }

  std::string error;
  if (!IsChosenImageTaken(chosen, &error)) {
    ShowMessage(error, 120);
    return;
  }
  if (!CopyChosenImageIntoMirror(*terminal, chosen, plan.localCopy, &error)) {
    ShowMessage(error, 120);
    EnableControls("ButtonBrowseBackgroundImage");
    return;
  }
  // Set before the edits below, because changing the value edit reports a change at once and
  // whoever hears it should find the terminal up to date.
  terminal->m_backgroundImagePending = 1;
  terminal->m_backgroundImageFile = chosen;
  // The user sees the path as chosen, while the hidden edit gets the value from the plan.
  SetControlText(IDC_ICEWM_IMAGE_SHOWN, chosen);
  // As typed: the change marks the page changed.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_ICEWM_IMAGE_VALUE)))
    edit->SetValue(wxString::FromUTF8(plan.value));
  EnableControls("ButtonBrowseBackgroundImage");
}

// Empties the remembered file and both texts. The hidden edit's own text event reports a change
// first, and the call at the end reports the button.
void CTabIceWM::OnRemoveBackgroundImage() {
  CConfigurationTerminal* terminal = GetEditedTerminal();
  if (terminal == nullptr) return;
  terminal->m_backgroundImageFile.clear();
  SetControlText(IDC_ICEWM_IMAGE_SHOWN, std::string());
  if (auto* edit = dynamic_cast<wxTextCtrl*>(FindControl(IDC_ICEWM_IMAGE_VALUE))) edit->SetValue(wxString());
  EnableControls("ButtonRemoveBackgroundImage");
}

void CTabIceWM::OnBackgroundColour() {
  if (GetEditedTerminal() == nullptr) return;
  // With no colour set the dialog starts from black (0).
  const ColorRef initial = m_colour->IsColorUnset() ? 0 : m_colour->GetColor();
  ColorRef chosen = initial;
  bool ok = false;
  // A chooser set from outside replaces the dialog and must return true for its colour to be
  // taken.
  if (m_chooseColour) {
    ok = m_chooseColour(this, initial, &chosen);
  } else {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(ColourFromRef(initial));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() == wxID_OK) {
      ok = true;
      chosen = RefFromColour(dialog.GetColourData().GetColour());
    }
  }
  // Leaving here on cancel keeps an unset colour unset; otherwise the black the dialog started
  // from would become the setting.
  if (!ok) return;
  // Must come before EnableControls, which reads the form from the controls.
  m_colour->SetColor(chosen);
  EnableControls("StaticDesktopBackground");
}
