/*
 * Decides when a page may be edited, shown or stored, and turns check box states into stored text
 * and back. A load runs Begin, ValueStep and End in that order: Begin mutes notifications and
 * records the edited object, End lets them through again. That recorded key later gates both
 * storing and change reports.
 */
#include "console/ui/rules/tabdialogrules.h"

#include <strings.h>

#include "console/model/configobjects.h"

const char* TabDirectionText(int direction) {
  return direction == kTabConfigToControls ? "Config-->Controls" : "Controls-->Config";
}

bool IsTabEditable(int direction, DWORD status) {
  return direction == kTabConfigToControls && (status & STATUS_CONFIG_LOADED) != 0 &&
         (status & (STATUS_BUSY | STATUS_QUEUED)) == 0;
}

std::string StripClassName(std::string_view text) {
  const size_t at = text.find("::");
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(at + 2));
}

const char* CheckStateToValue(int state) { return state != 0 ? "1" : "0"; }
const char* CheckStateToValueYN(int state) { return state != 0 ? "y" : "n"; }
bool IsCheckValueSet(std::string_view value) { return value == "1"; }
bool IsCheckValueSetYN(std::string_view value) { return value == "y"; }
const char* CheckStateToWinValue(int state) { return state != 0 ? "true" : "false"; }
bool IsWinCheckValueSet(std::string_view value) {
  // A string_view need not end in a null, so the length is tested first and the compare is
  // bounded: "TRUE" passes, "true " with a blank does not.
  return value.size() == 4 && strncasecmp(value.data(), "true", 4) == 0;
}

TabObjectKey TabObjectKey::Of(const CConfigurationObject* object) {
  TabObjectKey key;
  if (object == nullptr) return key;
  key.object = object;
  key.id = object->GetId();
  key.type = object->GetType();
  return key;
}

bool CTabPageState::Begin(int direction, int editable, DWORD objectType, const TabObjectKey& object) {
  m_editable = editable != 0 ? 1 : 0;
  m_objectType = objectType;
  // A store leaves the changed flag and the edited object alone, since ValueStep still needs both
  // to decide whether to write.
  if (direction != kTabConfigToControls) return false;
  m_changed = 0;
  m_notify = 0;
  m_edited = m_editable != 0 ? object : TabObjectKey();
  return true;
}

TabValueStep CTabPageState::ValueStep(int direction, const TabObjectKey& object) const {
  if (direction == kTabConfigToControls) return m_editable != 0 ? TabValueStep::ShowValues : TabValueStep::None;
  if (m_changed != 0 && !object.IsNone() && object == m_edited) return TabValueStep::StoreValues;
  return TabValueStep::None;
}

void CTabPageState::End(int direction) {
  if (direction == kTabConfigToControls) m_notify = 1;
}

bool CTabPageState::MayNotify(const TabObjectKey& selected) const {
  return m_notify != 0 && !selected.IsNone() && selected == m_edited;
}
