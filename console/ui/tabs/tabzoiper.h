// The Softphone page: the Zoiper accounts of a Linux terminal, edited in
// CZoiperParametersDlg, and its automatic answer. What it reads and writes
// is CTabZoiperRules (console/ui/rules/tabzoiperrules.h). The list shows a
// fixed mask for every password; the dialog shows it masked. The buttons
// check that the page is editable and still shows the selected terminal
// before they act. A Windows terminal has no softphone: the page stays
// greyed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "console/ui/icalists.h"
#include "console/ui/rules/dialogmessage.h"
#include "console/ui/rules/tabzoiperrules.h"
#include "console/ui/tabs/tabformpage.h"

// The accounts, one row each: user name, a mask for the password, context.
class CListCtrlZoiperAccounts : public CListCtrlRows<CZoiperAccount> {
 public:
  using CListCtrlRows::CListCtrlRows;
  void InitColumns();

 protected:
  std::vector<std::string> Texts(const CZoiperAccount& account) const override;
};

class CTabZoiper : public CTabFormPage<CTabZoiperForm, CTabZoiperRules> {
 public:
  // Shows a message box; the button pressed (IDOK, IDYES or IDNO).
  using MessageFunction = std::function<int(wxWindow* parent, const CDialogMessage& message)>;
  // Opens the account dialog preset with `account`; true on OK, with the
  // three texts the user confirmed.
  using AccountDialogFunction = std::function<bool(wxWindow* parent, CZoiperAccount& account)>;

  CTabZoiper();
  ~CTabZoiper() override;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabZoiper"; }

  void SetMessageFunction(MessageFunction show) { m_message = std::move(show); }
  void SetAccountDialogFunction(AccountDialogFunction open) { m_accountDialog = std::move(open); }

  CTabZoiperForm GetForm() const override;
  CListCtrlZoiperAccounts* Accounts() const { return m_accounts; }

  // The handlers of the buttons (tests call them as the clicks do).
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void UpdateControlStates() override;

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_accounts != nullptr; }
  void FormToControls(const CTabZoiperForm& form) override;
  void AfterFormShown(const CTabZoiperForm& form, const CConfigurationTerminal& terminal) override;
  bool CanEdit() const;
  bool OpenAccountDialog(CZoiperAccount& account);
  void OnSecondsText();

  wxScrolledWindow* m_area = nullptr;
  CListCtrlZoiperAccounts* m_accounts = nullptr;
  std::wstring m_secondsText;
  MessageFunction m_message;
  AccountDialogFunction m_accountDialog;
};
