/*
 * Gives every configuration page its shared behaviour: creating the window, loading and storing a
 * terminal's values, reporting edits, and reaching controls by id. A load runs through
 * RunLoadProtocol, which opens it with BeginLoadConfig, moves values in at most one direction
 * through the page's callbacks, and closes it with EndLoadConfig. The state object m_state
 * remembers which object the page holds and decides whether to reset, which step to run and
 * whether an edit counts. Edits go the other way: NotifyConfigChanged marks the state and the
 * terminal, then queues a command to the container. The binding helpers at the end translate
 * between controls and configuration variables.
 */
#include "console/ui/tabs/tabdialog.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>

#include <algorithm>
#include <functional>

#include "console/model/configobjects.h"
#include "console/model/configvalues.h"
#include "console/ui/editfilterfields.h"
#include "console/ui/scrollingarea.h"
#include "console/ui/treectrlgroupterm.h"
#include "logging/logfactory.h"

namespace {

// The controls of a page at every depth: the children of plain containers
// (panels, static boxes) are visited too, the inner parts of a compound
// control are not.
void ForEachControl(wxWindow* parent, const std::function<void(wxWindow*)>& visit) {
  // A container is visited before its children, so a caller's action on a panel comes first and
  // the controls inside it follow.
  for (wxWindow* child : parent->GetChildren()) {
    visit(child);
    // A nested CTabDialog is itself visited but not entered, so an outer page does not change the
    // controls of an inner one.
    const bool container = (dynamic_cast<wxPanel*>(child) != nullptr && dynamic_cast<CTabDialog*>(child) == nullptr) ||
                           dynamic_cast<wxStaticBox*>(child) != nullptr;
    if (container) ForEachControl(child, visit);
  }
}

bool Listed(std::initializer_list<int> ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

wxRadioButton* AsRadio(wxWindow* window) { return dynamic_cast<wxRadioButton*>(window); }

CTabDialog::CTabDialog() { Logger(); }

CTabDialog::~CTabDialog() = default;

CLogger* CTabDialog::Logger() {
  // Looked up once, on the first call, and shared by all pages. Callers test the result for null
  // before using it.
  static CLogger* const logger = g_LogFactory.GetLogger(kTabConfigLoggerName);
  return logger;
}

bool CTabDialog::CreatePage(wxWindow* container) {
  // A second call returns false before CreateControls, so the controls cannot be created twice.
  if (GetHandle() != nullptr || container == nullptr) return false;
  if (!Create(container, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)) return false;
  Hide();
  // A container set earlier is kept; it is the window that receives the change command, and need
  // not be the parent given here.
  if (m_tabContainer == nullptr) m_tabContainer = container;
  CreateControls();
  return true;
}

void CTabDialog::ShowNoObject() {
  DisableAndReset();
  // A page's reset may leave values for its next load (General, Proxy,
  // the defaults of Certificates): with no object none of them is shown.
  std::function<void(wxWindow*)> clear = [&clear](wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
      if (auto* text = dynamic_cast<wxTextCtrl*>(child)) {
        // ChangeValue sends no text event, so blanking the page does not look like typing by the
        // user.
        text->ChangeValue(wxString());
      } else if (auto* combo = dynamic_cast<wxComboBox*>(child)) {
        if (combo->HasFlag(wxCB_READONLY))
          combo->SetSelection(wxNOT_FOUND);
        else
          combo->ChangeValue(wxString());
      } else if (auto* check = dynamic_cast<wxCheckBox*>(child)) {
        if (check->Is3State())
          check->Set3StateValue(wxCHK_UNCHECKED);
        else
          check->SetValue(false);
      } else if (auto* choice = dynamic_cast<wxChoice*>(child)) {
        choice->SetSelection(wxNOT_FOUND);
      }
      // Descends into every child, unlike ForEachControl, so fields inside compound controls and
      // nested pages are blanked too.
      clear(child);
    }
  };
  clear(this);
}

// ---- the seven operations ----

void CTabDialog::DisableAndReset() {
  EnableAllControls(false);
  ResetAllValues();
  // The values shown are no longer those of any object.
  m_state.Forget();
}

// The default for a page without group support: whatever the direction, the page is blanked and
// nothing is stored. The template and Linux defaults below do the same.
void CTabDialog::LoadConfigGroup(CConfigurationObject* /*group*/, int /*direction*/) { DisableAndReset(); }

void CTabDialog::LoadConfigTemplate(CConfigurationObject* /*tpl*/, int /*direction*/) { DisableAndReset(); }

void CTabDialog::LoadConfigTerminalLinux(CConfigurationTerminal* /*terminal*/, int /*direction*/) { DisableAndReset(); }

void CTabDialog::LoadConfigTerminalWindows(CConfigurationTerminal* terminal, int direction) {
  EnableAllControls(false);
  // Empty callbacks run the whole protocol, keeping the page's state in step with the terminal,
  // while no value is shown or stored.
  RunLoadProtocol(TabEntry::Windows, terminal, direction, {}, {});
}

// ---- the load and store protocol ----

void CTabDialog::RunLoadProtocol(TabEntry entry, CConfigurationTerminal* terminal, int direction,
                                 const std::function<void()>& showValues, const std::function<void()>& storeValues,
                                 bool logLines) {
  if (terminal == nullptr) return;
  CLogger* log = Logger();
  if (logLines && log != nullptr) {
    if (log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat(entry == TabEntry::Linux ? "LoadConfigTerminalLinux-%s(terminal:%s) %s"
                                                : "LoadConfigTerminalWindows-%s(terminal:%s) %s",
                       GetTabName(), terminal->GetName().c_str(), TabDirectionText(direction));
    if (log->IsEnabledFor(LOG_LEVEL_TRACE))
      log->TraceFormat("IsConfigurationChanged=%s", TabYesNo(m_state.IsConfigurationChanged()));
  }
  // The status word is read once: the workers change it at any time.
  const int editable = IsTabEditable(direction, terminal->GetStatus()) ? 1 : 0;
  // Must come before the value step: it may reset every control, which would wipe values that had
  // just been shown.
  BeginLoadConfig(direction, editable, terminal->GetType(), terminal);
  switch (ValueStepFor(direction, terminal)) {
    case TabValueStep::ShowValues:
      if (showValues) showValues();
      break;
    case TabValueStep::StoreValues:
      if (storeValues) storeValues();
      break;
    case TabValueStep::None: break;
  }
  EndLoadConfig(direction);
}

void CTabDialog::BeginLoadConfig(int direction, int editable, DWORD objectType) {
  BeginLoadConfig(direction, editable, objectType, m_tree != nullptr ? m_tree->GetSelectedObject() : nullptr);
}

void CTabDialog::BeginLoadConfig(int direction, int editable, DWORD objectType, const CConfigurationObject* object) {
  // When Begin answers false, the controls keep both their contents and their enabled state.
  if (m_state.Begin(direction, editable, objectType, TabObjectKey::Of(object))) {
    ResetAllValues();
    EnableAllControls(editable != 0);
  }
}

TabValueStep CTabDialog::ValueStepFor(int direction, const CConfigurationObject* object) const {
  return m_state.ValueStep(direction, TabObjectKey::Of(object));
}

void CTabDialog::EndLoadConfig(int direction) {
  // Only a load into the controls has a closing step. EnableControls runs after the blanket
  // enabling in BeginLoadConfig, so the page's own rules have the last word on each control.
  if (direction != kTabConfigToControls) return;
  EnableControls("LoadConfigEnd");
  m_state.End(direction);
}

// Returns 1 only when the change command was queued. The early exits before MarkChanged leave both
// the page and the terminal unmarked.
int CTabDialog::NotifyConfigChanged(const char* controlName) {
  if (m_state.IsChangeNotifyEnable() == 0) return 0;
  if (m_tree == nullptr) return 0;
  CConfigurationObject* selected = m_tree->GetSelectedObject();
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(selected);
  if (terminal == nullptr || !terminal->IsTerminal()) return 0;
  if (!m_state.MayNotify(TabObjectKey::Of(terminal))) return 0;
  CLogger* log = Logger();
  LogIf(log, LOG_LEVEL_INFO, "Terminal configuration changed for '%s' in %s [%s].", terminal->GetDisplayLabel().c_str(),
        GetTabName(), controlName != nullptr ? controlName : "[Unknown]");
  m_state.MarkChanged();
  // The terminal is marked at once, not only when the window's event comes:
  // an operation a page starts right after its change (a package upload)
  // would otherwise let the window's timer see the terminal busy and
  // unchanged, and reload the pages over the change.
  terminal->SetStatusBit(STATUS_BIT_CONFIG_CHANGED, 1);
  wxWindow* target = m_tabContainer != nullptr ? m_tabContainer : GetParent();
  if (target == nullptr) return 0;
  auto* event = new wxCommandEvent(wxEVT_MENU, kCmdTabConfigChanged);
  event->SetEventObject(target);
  // QueueEvent takes ownership of the event and delivers it later from the event loop, so the
  // container does not react in the middle of the control's own handler.
  target->GetEventHandler()->QueueEvent(event);
  return 1;
}

// ---- controls ----

void CTabDialog::EnableAllControls(bool enable) {
  ForEachControl(this, [enable](wxWindow* control) { control->Enable(enable); });
}

// The listed controls are left as they are; they are not given the opposite visibility.
void CTabDialog::ShowControlsExcept(bool show, std::initializer_list<int> ids) {
  ForEachControl(this, [show, ids](wxWindow* control) {
    if (!Listed(ids, control->GetId())) control->Show(show);
  });
}

void CTabDialog::AlignControls(int referenceA, int referenceB, std::initializer_list<int> ids) {
  wxWindow* a = FindControl(referenceA);
  wxWindow* b = FindControl(referenceB);
  if (a == nullptr || b == nullptr) return;
  // Screen coordinates let the two references have different parents. With A at 120 and B at 100
  // the shift is 20, and each listed control moves 20 to the right. It is computed before the
  // loop, so listing B itself does not disturb it.
  const int shift = a->GetScreenRect().GetLeft() - b->GetScreenRect().GetLeft();
  for (int id : ids) {
    if (wxWindow* control = FindControl(id)) {
      const wxPoint at = control->GetPosition();
      control->Move(at.x + shift, at.y);
      control->Refresh();
    }
  }
}

wxWindow* CTabDialog::FindControl(int id) const { return const_cast<CTabDialog*>(this)->FindWindow(id); }

bool CTabDialog::IsRadioChecked(int id) const {
  const auto* radio = dynamic_cast<const wxRadioButton*>(FindControl(id));
  return radio != nullptr && radio->GetValue();
}

// Gives the position in the list, not the control id: with the second of three buttons checked the
// result is 1. An id without a radio button still takes up a position.
int CTabDialog::CheckedRadioIndex(std::span<const int> ids, int none) const {
  int index = 0;
  for (int id : ids) {
    if (IsRadioChecked(id)) return index;
    ++index;
  }
  return none;
}

// An index outside the list selects the fallback button: with three ids, 3 or -1 does so. An index
// inside the list whose control is missing checks nothing, and a null fallback leaves the buttons
// as they are.
void CTabDialog::CheckRadioIndex(std::span<const int> ids, int index, wxRadioButton* otherwise) {
  wxRadioButton* radio = otherwise;
  if (index >= 0 && index < static_cast<int>(ids.size()))
    radio = dynamic_cast<wxRadioButton*>(FindControl(ids[static_cast<size_t>(index)]));
  if (radio != nullptr) radio->SetValue(true);
}

// Returns -1 for a missing check box, otherwise 0 or 1, or 2 for the undetermined state of a
// three-state box.
int CTabDialog::GetCheckState(int id) const {
  auto* box = dynamic_cast<wxCheckBox*>(FindControl(id));
  if (box == nullptr) return -1;
  if (box->Is3State()) return static_cast<int>(box->Get3StateValue());
  return box->GetValue() ? 1 : 0;
}

void CTabDialog::SetCheckState(int id, bool checked) {
  if (auto* box = dynamic_cast<wxCheckBox*>(FindControl(id))) box->SetValue(checked);
}

std::string CTabDialog::GetControlText(int id) const {
  wxWindow* control = FindControl(id);
  if (control == nullptr) return std::string();
  // wxTextEntry covers combo boxes as well as text fields; any other control gives its label.
  if (auto* entry = dynamic_cast<wxTextEntry*>(control)) return entry->GetValue().utf8_string();
  return control->GetLabel().utf8_string();
}

void CTabDialog::SetControlText(int id, const std::string& text) {
  wxWindow* control = FindControl(id);
  if (control == nullptr) return;
  const wxString value = wxString::FromUTF8(text);
  if (auto* entry = dynamic_cast<wxTextEntry*>(control)) {
    entry->ChangeValue(value);
    // ChangeValue raises no event, so the field's filter has to be told of the new text here.
    if (auto* field = dynamic_cast<wxTextCtrl*>(control)) NoteFieldText(field);
  } else {
    control->SetLabel(value);
  }
}

// ---- binding helpers ----

void CTabDialog::CheckToConfig(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable) {
  const int state = GetCheckState(id);
  // A check box this page does not have leaves the stored value alone instead of writing it as
  // unchecked.
  if (state < 0) return;
  SetConfigValue(object, ns, variable, CheckStateToValue(state));
}

void CTabDialog::CheckToConfigYN(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable) {
  const int state = GetCheckState(id);
  if (state < 0) return;
  SetConfigValue(object, ns, variable, CheckStateToValueYN(state));
}

void CTabDialog::ConfigToCheck(const CConfigurationObject& object, int id, std::string_view ns,
                               std::string_view variable) {
  SetCheckState(id, IsCheckValueSet(GetConfigValue(object, ns, variable, 0)));
}

void CTabDialog::ConfigToCheckYN(const CConfigurationObject& object, int id, std::string_view ns,
                                 std::string_view variable) {
  SetCheckState(id, IsCheckValueSetYN(GetConfigValue(object, ns, variable, 0)));
}

void CTabDialog::EditToConfig(CConfigurationObject& object, int id, std::string_view ns, std::string_view variable) {
  // GetControlText gives an empty text for a missing control, so without this test a missing field
  // would overwrite the stored value.
  if (FindControl(id) == nullptr) return;
  SetConfigValue(object, ns, variable, ToConfigValue(GetControlText(id)));
}

void CTabDialog::ConfigToEdit(const CConfigurationObject& object, int id, std::string_view ns,
                              std::string_view variable) {
  // Undoes the quoting of stored values for display; EditToConfig converts the text back with
  // ToConfigValue.
  SetControlText(id, UnquoteValue(GetConfigValue(object, ns, variable, 0)));
}

CConfigurationTerminal* CTabDialog::GetEditedTerminal() const {
  if (IsEditable() == 0 || m_tree == nullptr) return nullptr;
  auto* terminal = dynamic_cast<CConfigurationTerminal*>(m_tree->GetSelectedObject());
  // The tree's selection can differ from the object the page was loaded with, so the keys must
  // match before a caller may change the terminal.
  if (terminal == nullptr || !(TabObjectKey::Of(terminal) == m_state.GetEditedObject())) return nullptr;
  return terminal;
}

// The caller puts its controls into the returned area. The area is a wxPanel, so ForEachControl
// still reaches them.
wxScrolledWindow* CTabDialog::CreateScrolledArea() {
  wxScrolledWindow* area = MakeScrollingArea(this);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(area, 1, wxEXPAND);
  SetSizer(outer);
  return area;
}

void CTabDialog::RelayoutArea(wxScrolledWindow* area) {
  // Recomputes the scrollable size first, because the area's layout then spreads its contents over
  // that size. Needed after controls are shown, hidden or resized.
  area->FitInside();
  area->Layout();
  Layout();
}
