// The rules every configuration page shares, without a window: the two
// directions of a load and their log texts, the rule that decides whether a
// page's controls may be edited, the values the check-box bindings write and
// read, the handler-name helper, and the page's flags with the decisions of
// the load and store protocol.
//
// A page writes its controls into a configuration only when it holds an
// edit of that very object: its last load must have been an editable load
// of the same object, and a control must have changed since. A page that was
// loaded non-editable (configuration not read yet, or the terminal busy) has
// reset values only; they never reach a configuration, even when one of its
// controls was re-enabled and touched.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"

class CConfigurationObject;

// Directions of a load call: 1 shows the configuration in the controls, 0
// writes the controls into the configuration.
enum TabDirection : int { kTabControlsToConfig = 0, kTabConfigToControls = 1 };

// "Config-->Controls" for 1, "Controls-->Config" for any other value.
const char* TabDirectionText(int direction);

// The controls may be edited exactly when the direction is 1, the status
// word has ConfigLoaded (0x2) and neither Busy (0x80000000) nor Queued
// (0x4000000): a claimed terminal's worker may empty its configuration at
// any moment, before it turns Busy.
bool IsTabEditable(int direction, DWORD status);

// The part after the first "::"; the whole text when it holds none.
std::string StripClassName(std::string_view text);

// Check boxes bound to configuration values. `state` is the box's state:
// 0 unchecked, 1 checked, 2 indeterminate; any non-zero state is checked.
const char* CheckStateToValue(int state);    // "1" / "0"
const char* CheckStateToValueYN(int state);  // "y" / "n"
// The box is checked exactly when the value is "1" (resp. "y"), case and
// blanks included.
bool IsCheckValueSet(std::string_view value);
bool IsCheckValueSetYN(std::string_view value);
// Settings documents: "true" / "false" written; "true" in any case reads as
// checked.
const char* CheckStateToWinValue(int state);
bool IsWinCheckValueSet(std::string_view value);

// "Yes" / "No", as the changed flag is logged.
inline const char* TabYesNo(int flag) { return flag != 0 ? "Yes" : "No"; }

// What step 5 of the protocol does with the page's values.
enum class TabValueStep { None, ShowValues, StoreValues };

// Which object a load was of: its address, id and type together, so that a
// freed object whose address is reused is not taken for the old one.
struct TabObjectKey {
  const void* object = nullptr;
  DWORD id = 0;
  DWORD type = 0;

  static TabObjectKey Of(const CConfigurationObject* object);
  bool IsNone() const { return object == nullptr; }
  bool operator==(const TabObjectKey&) const = default;
};

// A page's flags through its loads and stores.
class CTabPageState {
 public:
  int IsChangeNotifyEnable() const { return m_notify; }
  int IsConfigurationChanged() const { return m_changed; }
  int IsEditable() const { return m_editable; }
  DWORD GetObjectType() const { return m_objectType; }
  // The object of the last editable load still held, or none.
  const TabObjectKey& GetEditedObject() const { return m_edited; }

  // The bookkeeping of BeginLoadConfig: stores the editable flag and the
  // type; for a load (direction 1) also clears the changed flag, mutes the
  // notifications and notes which object the page now edits (none when the
  // load is not editable). True when the page must then reset its values
  // and enable its controls by the editable flag.
  bool Begin(int direction, int editable, DWORD objectType, const TabObjectKey& object);
  // Step 5: show the values after an editable load; store them only when a
  // control changed since an editable load of this same object.
  TabValueStep ValueStep(int direction, const TabObjectKey& object) const;
  // The bookkeeping of EndLoadConfig after its EnableControls: a load turns
  // the notifications on.
  void End(int direction);

  // The page's values were reset outside a load (group, template, Home): it
  // edits no object any more, and nothing on it is editable.
  void Forget() {
    m_edited = TabObjectKey();
    m_editable = 0;
  }
  void SetChangeNotifyEnable(int flag) { m_notify = flag != 0 ? 1 : 0; }
  // Whether a change may be reported while `selected` is the selected fleet
  // object (none when the selection is not a terminal): notifications on,
  // and the page holds an editable load of that terminal.
  bool MayNotify(const TabObjectKey& selected) const;
  void MarkChanged() { m_changed = 1; }

 private:
  int m_notify = 0;
  int m_changed = 0;
  int m_editable = 0;
  DWORD m_objectType = 0;
  TabObjectKey m_edited;
};
