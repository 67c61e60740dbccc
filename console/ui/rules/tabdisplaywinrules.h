// The Windows display page without its window: its controls, captions and
// enabling. The page binds no configuration value (the container does not
// create it); it fills its lists, resets them and enables the second
// screen's controls.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "commonlib/labeltext.h"
#include "console/ui/rules/tabstoreresult.h"

class CConfigurationTerminal;

// Dialog 191 and its controls.
enum TabDisplayWinId {
  IDD_TAB_DISPLAY_WIN = 191,
  IDC_DISPLAYWIN_REFRESH = 1065,
  IDC_DISPLAYWIN_RESOLUTION = 1069,
  IDC_DISPLAYWIN_COLOR_DEPTH = 1076,
  IDC_DISPLAYWIN_RESOLUTION2 = 1079,
  IDC_DISPLAYWIN_REFRESH2 = 1161,
  IDC_DISPLAYWIN_POSITION = 1164,
  IDC_DISPLAYWIN_GROUP = 1267,
  IDC_DISPLAYWIN_RESOLUTION_LABEL = 1268,
  IDC_DISPLAYWIN_REFRESH_LABEL = 1269,
  IDC_DISPLAYWIN_COLOR_DEPTH_LABEL = 1270,
  IDC_DISPLAYWIN_RESOLUTION2_LABEL = 1271,
  IDC_DISPLAYWIN_REFRESH2_LABEL = 1272,
  IDC_DISPLAYWIN_DUAL_SCREEN = 1481,
};

// What the controls hold: the two screens' resolution and refresh rate
// rows (their values; "" none selected), the position of the second
// screen, the colour depth and the dual-screen box.
struct CTabDisplayWinForm {
  std::string resolution[2];
  std::string rate[2];
  std::string position = "RightOf";
  std::string depth = "8";
  bool dualScreen = false;

  bool operator==(const CTabDisplayWinForm&) const = default;
};

class CTabDisplayWinRules {
 public:
  // No row chosen, the second screen right of the first, 256 colours,
  // one screen.
  static void Reset(CTabDisplayWinForm& form);
  // The page binds no configuration value: the reset form.
  static void Load(CTabDisplayWinForm& form, const CConfigurationTerminal& terminal);
  // Nothing is written.
  static CTabStoreResult Store(CConfigurationTerminal& terminal, const CTabDisplayWinForm& loaded,
                               const CTabDisplayWinForm& current);
  // The three second-screen controls are enabled exactly when dual screen
  // is checked and the page is editable.
  static std::vector<std::pair<int, bool>> Enabling(const CTabDisplayWinForm& form, bool editable);
  // Caption rows {control, label, no colon}.
  static const std::vector<DialogItemLabel>& CaptionRows();
};
