#include "console/ui/rules/tabdisplaywinrules.h"

const std::vector<DialogItemLabel>& GetTabDisplayWinLabels() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_DISPLAYWIN_GROUP, 452, 0},          {IDC_DISPLAYWIN_RESOLUTION_LABEL, 453, 0},
      {IDC_DISPLAYWIN_REFRESH_LABEL, 454, 0},  {IDC_DISPLAYWIN_COLOR_DEPTH_LABEL, 456, 0},
      {IDC_DISPLAYWIN_DUAL_SCREEN, 457, 0},    {IDC_DISPLAYWIN_RESOLUTION2_LABEL, 458, 0},
      {IDC_DISPLAYWIN_REFRESH2_LABEL, 459, 0},
  };
  return rows;
}

std::vector<std::pair<int, bool>> GetTabDisplayWinEnabling(bool dualScreen, bool editable) {
  const bool on = dualScreen && editable;
  return {{IDC_DISPLAYWIN_POSITION, on}, {IDC_DISPLAYWIN_RESOLUTION2, on}, {IDC_DISPLAYWIN_REFRESH2, on}};
}
