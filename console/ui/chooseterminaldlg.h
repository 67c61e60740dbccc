// The terminal chooser (dialog 212): one terminal out of several that a
// search found, each shown with its last heartbeat.
//
// The caller gives the found terminals' fleet-tree items and the fleet
// tree's lookup from an item to its terminal, runs the dialog and reads the
// chosen item after IDOK; on Cancel it stays as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/ui/harbixdialog.h"
#include "console/ui/listctrlex2.h"

class CConfigurationTerminal;

class CChooseTerminalDlg : public CHarbixDialog {
 public:
  enum {
    IDC_TERMINALS_LABEL = 1607,
    IDC_TERMINALS = 1609,
  };

  explicit CChooseTerminalDlg(wxWindow* parent);

  // In: the fleet tree's terminal of an item (null when the item holds
  // none; such an item is not listed).
  std::function<const CConfigurationTerminal*(std::uintptr_t item)> m_terminalOf;
  // In: the found terminals' fleet-tree items.
  std::vector<std::uintptr_t> m_aItems;
  // Out: the chosen terminal's item.
  std::uintptr_t m_hSelItem = 0;

  CListCtrlEx2* List() const { return m_list; }

 private:
  void OnInitDialog(wxInitDialogEvent& event);
  void OnOK() override;
  void UpdateOK();

  CListCtrlEx2* m_list;
};
