// The proxy parameters dialog: the proxy through which the console connects
// (none, HTTP with Basic or NTLMv2 authentication, SOCKS 4 or 5) and the VNC
// repeater. The caller fills the proxy block before the run and reads it
// back after OK; Cancel leaves it as it was. A stored password is never
// shown: the field holds a placeholder until it takes the focus. A value
// that could not be read (the block's m_unreadable) is named in a note
// under the account's fields, which stay empty.
#pragma once

#include <functional>

#include "console/ui/harbixdialog.h"
#include "console/ui/rules/proxyparametersdlgrules.h"

class CProxyParametersDlg : public CHarbixDialog, public CProxyParametersBlock {
 public:
  explicit CProxyParametersDlg(wxWindow* parent);

  // The radio button checked now (0 for none).
  int CheckedRadio() const;

 private:
  void OnInit(wxInitDialogEvent& event);
  void StoreControls();
  void ApplyEnabling();
  void OnOK() override;

  // The radio button shown for the stored type and authentication, and
  // whether the user chose one since: a stored type no button stands for
  // (2, 3, 10, an HTTP authentication of another number) shows none and is
  // kept unless the user chooses.
  int m_shownRadio = 0;
  bool m_radioChosen = false;
};

// The proxy button of a dialog that holds a proxy block: runs the proxy
// dialog (through `run`, which tests replace) over a copy of the block, with
// the owner's message boxes, and takes its values back after OK.
void EditProxyBlock(CHarbixDialog& owner, CProxyParametersBlock& block,
                    const std::function<int(CProxyParametersDlg&)>& run);
