// The Windows display page without its window: its controls, captions and
// enabling. The page binds no configuration value (the container does not
// create it); it fills its lists, resets them and enables the second
// screen's controls.
#pragma once

#include <utility>
#include <vector>

#include "commonlib/labeltext.h"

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

// Caption rows {control, label, no colon}.
const std::vector<DialogItemLabel>& GetTabDisplayWinLabels();

// The three second-screen controls are enabled exactly when dual screen is
// checked and the page is editable.
std::vector<std::pair<int, bool>> GetTabDisplayWinEnabling(bool dualScreen, bool editable);
