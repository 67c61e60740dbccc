// The lists of the Citrix page: client drives, USB redirection rules, COM
// port mappings and [WFClient] parameters. Each keeps its rows' values
// beside the texts it shows, so that reading a row back gives the value it
// was given (a drive access no label names stays as it was).
#pragma once

#include <string>
#include <vector>

#include "console/ui/listctrlex.h"
#include "console/ui/rules/tabicasettingsrules.h"

// A list whose rows are values of type Row, shown through Texts().
template <class Row>
class CListCtrlRows : public CListCtrlEx {
 public:
  using CListCtrlEx::CListCtrlEx;

  // Inserts the row at `position` (past the end appends); its index.
  int InsertRow(int position, const Row& row) {
    const int count = static_cast<int>(m_rows.size());
    if (position < 0 || position > count) position = count;
    m_rows.insert(m_rows.begin() + position, row);
    const std::vector<std::string> texts = Texts(row);
    const int at = InsertItemWithImage(position, texts.empty() ? std::string() : texts[0], RowImage());
    for (size_t col = 1; col < texts.size(); ++col) SetItemText(at, static_cast<int>(col), texts[col]);
    return at;
  }
  int AppendRow(const Row& row) { return InsertRow(static_cast<int>(m_rows.size()), row); }
  void SetRow(int index, const Row& row) {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<size_t>(index)] = row;
    const std::vector<std::string> texts = Texts(row);
    for (size_t col = 0; col < texts.size(); ++col) SetItemText(index, static_cast<int>(col), texts[col]);
  }
  // False past the last row.
  bool GetRow(int index, Row* row) const {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return false;
    *row = m_rows[static_cast<size_t>(index)];
    return true;
  }
  bool DeleteRow(int index) {
    if (index < 0 || index >= static_cast<int>(m_rows.size())) return false;
    SetItemSelected(index, false);
    m_rows.erase(m_rows.begin() + index);
    return DeleteItem(index);
  }
  // Every selected row, from the last to the first; how many went.
  int DeleteSelectedRows() {
    int deleted = 0;
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
      if (IsItemSelected(row)) {
        DeleteRow(row);
        ++deleted;
      }
    }
    return deleted;
  }
  const std::vector<Row>& Rows() const { return m_rows; }
  void SetRows(const std::vector<Row>& rows) {
    DeleteAllRows();
    for (const Row& row : rows) AppendRow(row);
  }
  void DeleteAllRows() {
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) SetItemSelected(row, false);
    m_rows.clear();
    DeleteAllItemsAndCells();
  }

 protected:
  virtual std::vector<std::string> Texts(const Row& row) const = 0;
  virtual int RowImage() const { return -1; }

 private:
  std::vector<Row> m_rows;
};

class CListCtrlClientDrives : public CListCtrlRows<CICAClientDrive> {
 public:
  using CListCtrlRows::CListCtrlRows;
  void InitColumns();
  int AddDrive(const CICAClientDrive& drive) { return AppendRow(drive); }
  void SetDriveTexts(int row, const CICAClientDrive& drive) { SetRow(row, drive); }
  bool GetDrive(int row, CICAClientDrive* drive) const { return GetRow(row, drive); }
  std::vector<std::string> GetDriveLetters() const;

 protected:
  std::vector<std::string> Texts(const CICAClientDrive& drive) const override;
  int RowImage() const override { return 0; }
};

class CListCtrlICAUsb : public CListCtrlRows<CICAUsbRule> {
 public:
  using CListCtrlRows::CListCtrlRows;
  void InitColumns();
  int InsertRule(int position, const CICAUsbRule& rule) { return InsertRow(position, rule); }
  void SetRowTexts(int row, const CICAUsbRule& rule) { SetRow(row, rule); }
  bool GetRule(int row, CICAUsbRule* rule) const { return GetRow(row, rule); }

 protected:
  std::vector<std::string> Texts(const CICAUsbRule& rule) const override;
};

class CListCtrlComPorts : public CListCtrlRows<CICAComPort> {
 public:
  using CListCtrlRows::CListCtrlRows;
  void InitColumns();
  int AddPort(int port, const std::string& device) { return AppendRow({port, device}); }
  void SetDevice(int row, const std::string& device);
  bool GetPort(int row, CICAComPort* port) const { return GetRow(row, port); }
  std::vector<int> GetPortNumbers() const;

 protected:
  std::vector<std::string> Texts(const CICAComPort& port) const override;
  int RowImage() const override { return 0; }
};

class CListCtrlClientParameters : public CListCtrlRows<CICAClientParameter> {
 public:
  using CListCtrlRows::CListCtrlRows;
  void InitColumns();
  int AddParameter(const std::string& name, const std::string& value) { return AppendRow({name, value}); }
  void SetParameterTexts(int row, const std::string& name, const std::string& value) { SetRow(row, {name, value}); }
  bool GetParameter(int row, CICAClientParameter* parameter) const { return GetRow(row, parameter); }

 protected:
  std::vector<std::string> Texts(const CICAClientParameter& parameter) const override;
};
