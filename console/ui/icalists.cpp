/*
 * Sets up the four lists and turns their row values into cell texts. InitColumns prepares a list
 * and adds its columns, so it belongs before the first row and runs once, as a second call would
 * add the columns again. Texts gives one string per column in the order InitColumns added them,
 * and the row template calls it whenever a row is inserted or replaced. Changing a column
 * therefore means changing both methods. Values are read back from the stored rows, not from the
 * cells.
 */
#include "console/ui/icalists.h"

#include "commonlib/labeltext.h"
#include "console/ui/consoleicons.h"
#include "console/ui/labels/labeltable.h"
#include "console/ui/rules/valuecombos.h"

namespace {

struct Column {
  UINT label;
  int format;
  int width;
};

using label_text::Label;

void AddColumns(CListCtrlEx& list, std::initializer_list<Column> columns) {
  long at = 0;
  for (const Column& c : columns) {
    const wxString heading = wxString::FromUTF8(Label(c.label));
    list.InsertColumn(at++, heading, c.format, c.width);
  }
}

// The image list holds a single icon, so its index is 0, which is what RowImage returns in the
// lists that call this.
void SetIcon(CListCtrlEx& list, int icon) { list.SetCellImages(*MakeConsoleImageList({icon})); }

}  // namespace

void CListCtrlClientDrives::InitColumns() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  SetEmptyText(Label(285).c_str());
  SetIcon(*this, IDI_CLIENT_DRIVE);
  AddColumns(*this, {{286, wxLIST_FORMAT_LEFT, 45},
                     {287, wxLIST_FORMAT_LEFT, 140},
                     {288, wxLIST_FORMAT_CENTRE, 78},
                     {289, wxLIST_FORMAT_CENTRE, 78},
                     {290, wxLIST_FORMAT_CENTRE, 30}});
}

// Five texts for the five columns. An enabled drive shows "*" in the last one and a disabled drive
// leaves it blank; the access words are for display only, the row keeps the raw values.
std::vector<std::string> CListCtrlClientDrives::Texts(const CICAClientDrive& drive) const {
  return {drive.letter, drive.path, CComboBoxDriveAccessRules::AccessToLabel(drive.read),
          CComboBoxDriveAccessRules::AccessToLabel(drive.write), drive.enabled ? "*" : ""};
}

std::vector<std::string> CListCtrlClientDrives::GetDriveLetters() const {
  std::vector<std::string> letters;
  for (const CICAClientDrive& drive : Rows()) letters.push_back(drive.letter);
  return letters;
}

void CListCtrlICAUsb::InitColumns() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  SetEmptyText("");
  AddColumns(*this, {{746, wxLIST_FORMAT_LEFT, 60},
                     {749, wxLIST_FORMAT_RIGHT, 30},
                     {750, wxLIST_FORMAT_RIGHT, 30},
                     {751, wxLIST_FORMAT_RIGHT, 30},
                     {752, wxLIST_FORMAT_RIGHT, 40},
                     {753, wxLIST_FORMAT_RIGHT, 40},
                     {754, wxLIST_FORMAT_RIGHT, 40}});
}

// Field i goes into column i, so the action in fields[0] stands under label 746 and the six device
// fields follow.
std::vector<std::string> CListCtrlICAUsb::Texts(const CICAUsbRule& rule) const {
  return {rule.fields.begin(), rule.fields.end()};
}

void CListCtrlComPorts::InitColumns() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  SetEmptyText(Label(292).c_str());
  SetIcon(*this, IDI_COM_PORT);
  AddColumns(*this, {{435, wxLIST_FORMAT_LEFT, 60}, {293, wxLIST_FORMAT_LEFT, 180}});
}

// Changes a copy of the row and writes it back, which keeps the port number and refreshes both
// cells: {1, "a"} with device "b" becomes {1, "b"}. A row out of range changes nothing.
void CListCtrlComPorts::SetDevice(int row, const std::string& device) {
  CICAComPort port;
  if (!GetRow(row, &port)) return;
  port.device = device;
  SetRow(row, port);
}

// In row order, with a number repeated if two rows hold it.
std::vector<int> CListCtrlComPorts::GetPortNumbers() const {
  std::vector<int> numbers;
  for (const CICAComPort& port : Rows()) numbers.push_back(port.port);
  return numbers;
}

std::vector<std::string> CListCtrlComPorts::Texts(const CICAComPort& port) const {
  return {std::to_string(port.port), port.device};
}

// No icon is set here, and RowImage keeps its default of -1 for this list.
void CListCtrlClientParameters::InitColumns() {
  EnableFullRowSelect(true);
  EnableHeaderDragDrop(true);
  SetEmptyText(Label(304).c_str());
  AddColumns(*this, {{305, wxLIST_FORMAT_LEFT, 180}, {306, wxLIST_FORMAT_LEFT, 150}});
}

std::vector<std::string> CListCtrlClientParameters::Texts(const CICAClientParameter& parameter) const {
  return {parameter.name, parameter.value};
}
