// The Printing page of a Linux terminal: the printers of its print daemon
// (namespace "dedudad"), each edited in the printer properties dialog, and
// its print-server client (namespace "zudaded"). What the page reads and
// writes is CTabPrintingRules (console/ui/rules/tabprintingrules.h). A
// change of the printers makes the next send restart the print daemon.
//
// Printer passwords stay in the list's zero-width column and are never
// logged; the dialog masks them.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "console/ui/listctrlex.h"
#include "console/ui/rules/tabprintingrules.h"
#include "console/ui/tabs/tabformpage.h"

class CConfigurationTerminalLinux;
class CPrinterPropertiesDlg;

class CListCtrlPrinters : public CListCtrlEx {
 public:
  CListCtrlPrinters(wxWindow* parent, wxWindowID id);
  void InitList();
  void SetDeviceNaming(int naming) { m_naming = naming; }
  int AddPrinter(const CPrinter& printer);
  void SetPrinterRow(int row, const CPrinter& printer);
  CPrinter GetPrinter(int row) const;
  CPrinters ReadPrinters() const;

 private:
  int m_naming = 0;
};

class CTabPrinting : public CTabFormPage<CTabPrintingForm, CTabPrintingRules> {
 public:
  struct Hooks {
    std::function<int(const CDialogMessage& message)> message;
    std::function<int(CPrinterPropertiesDlg& dialog)> printerDialog;
  };

  CTabPrinting() = default;

  void EnableControls(const char* controlName) override;
  const char* GetTabName() const override { return "TabPrinting"; }

  void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
  CTabPrintingForm GetForm() const override;
  CListCtrlPrinters* Printers() const { return m_printers; }
  int GetPrintersChanged() const { return m_printersChanged; }
  int GetDeviceNaming() const { return m_naming; }

  void UpdateControlStates() override;
  void OnAddPrinter();
  void OnEditPrinter();
  void OnDeletePrinter();

 protected:
  void CreateControls() override;

 private:
  bool HasControls() const override { return m_printers != nullptr; }
  void BeforeEntry(TabEntry entry, const CConfigurationTerminal& terminal, int direction) override;
  void FormToControls(const CTabPrintingForm& form) override;
  void AfterFormShown(const CTabPrintingForm& form, const CConfigurationTerminal& terminal) override;
  void OnEditText(int id);
  bool RunPrinterDialog(CPrinterPropertiesDlg& dialog);

  CListCtrlPrinters* m_printers = nullptr;
  int m_naming = 0;
  int m_printersChanged = 0;
  std::map<int, std::wstring> m_editTexts;
  Hooks m_hooks;
};
