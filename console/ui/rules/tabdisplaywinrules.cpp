/*
 * Keeps the page's form at its defaults: Load resets it and ignores the terminal, and Store
 * returns a default result without looking at either form. Only the dual-screen box steers
 * anything, through Enabling.
 */
#include "console/ui/rules/tabdisplaywinrules.h"

const std::vector<DialogItemLabel>& CTabDisplayWinRules::CaptionRows() {
  static const std::vector<DialogItemLabel> rows = {
      {IDC_DISPLAYWIN_GROUP, 452, 0},          {IDC_DISPLAYWIN_RESOLUTION_LABEL, 453, 0},
      {IDC_DISPLAYWIN_REFRESH_LABEL, 454, 0},  {IDC_DISPLAYWIN_COLOR_DEPTH_LABEL, 456, 0},
      {IDC_DISPLAYWIN_DUAL_SCREEN, 457, 0},    {IDC_DISPLAYWIN_RESOLUTION2_LABEL, 458, 0},
      {IDC_DISPLAYWIN_REFRESH2_LABEL, 459, 0},
  };
  return rows;
}

// The defaults come from the struct's member initialisers, so a field added there is reset without
// a change here.
void CTabDisplayWinRules::Reset(CTabDisplayWinForm& form) { form = CTabDisplayWinForm(); }

void CTabDisplayWinRules::Load(CTabDisplayWinForm& form, const CConfigurationTerminal& /*terminal*/) { Reset(form); }

CTabStoreResult CTabDisplayWinRules::Store(CConfigurationTerminal& /*terminal*/, const CTabDisplayWinForm& /*loaded*/,
                                           const CTabDisplayWinForm& /*current*/) {
  return CTabStoreResult();
}

std::vector<std::pair<int, bool>> CTabDisplayWinRules::Enabling(const CTabDisplayWinForm& form, bool editable) {
  const bool on = form.dualScreen && editable;
  return {{IDC_DISPLAYWIN_POSITION, on}, {IDC_DISPLAYWIN_RESOLUTION2, on}, {IDC_DISPLAYWIN_REFRESH2, on}};
}
