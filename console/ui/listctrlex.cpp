/*
 * Runs two list controls over one selection helper: a virtual report list whose cells live in a
 * separate model, and a plain one-column list whose rows live in the control itself. In the first,
 * changes to the set or order of rows go to the model and then through SyncRows, which hands the
 * row count to wxWidgets, places the empty text and repaints. Its paint handler reads the model
 * cell by cell. A left click runs the other way, from point to row, column and check box, then
 * into the model, and ends as an event handled by the parent.
 */
#include "console/ui/listctrlex.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cstdlib>

#include "commonlib/base/cstringex.h"
#include "console/ui/scrollingarea.h"

wxDEFINE_EVENT(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, CListCheckBoxEvent);

namespace {

constexpr int kImageSide = 16;

// Red sits in the lowest byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255.
// RefOf packs in the same order, so the two undo each other.
wxColour FromColorRef(ListColor c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
ListColor RefOf(wxSystemColour index) {
  wxColour c = wxSystemSettings::GetColour(index);
  return static_cast<ListColor>(c.Red()) | (static_cast<ListColor>(c.Green()) << 8) |
         (static_cast<ListColor>(c.Blue()) << 16);
}

// A check box at its place in a cell: a sunken square filled with the window
// colour and, when checked, a tick of eight three-pixel strokes.
void DrawCheckBox(wxDC& dc, const wxRect& box, bool checked, const wxColour& tick) {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.DrawRectangle(box);
  int l = box.x + 1;
  int t = box.y;
  // GetRight and GetBottom are inclusive, hence the +1 in the sizes below. A box at x 10, 13 wide,
  // has l = 11 and r = 22, so its frame is 12 wide.
  int r = box.GetRight();
  int b = box.GetBottom();
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(l, t, r - l + 1, b - t + 1);
  dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
  dc.DrawLine(l + 1, t + 1, r - 1, t + 1);
  dc.DrawLine(l + 1, t + 1, l + 1, b - 1);
  if (!checked) return;
  // The tick: down to the left, then up to the right, in proportion to the box.
  int side = box.width;
  // The pen is at least 1 wide, since a box under 8 pixels would divide to 0. With a side of 13
  // the pen is 1 and the points fall at (2,6), (5,9) and (10,3) from the box's corner.
  dc.SetPen(wxPen(tick, std::max(1, side / 8)));
  wxPoint points[] = {{box.x + side * 22 / 100, box.y + side * 50 / 100},
                      {box.x + side * 42 / 100, box.y + side * 72 / 100},
                      {box.x + side * 80 / 100, box.y + side * 28 / 100}};
  dc.DrawLines(3, points);
}

}  // namespace

// ---- selection helpers ----

int CListSelection::GetNextSelectedItem(int start) const {
  // The start row itself is tested too, so a caller walking the selection passes the last hit plus
  // one.
  for (int row = std::max(start, 0), n = m_list.GetItemCount(); row < n; ++row) {
    if (m_list.GetItemState(row, wxLIST_STATE_SELECTED)) return row;
  }
  return -1;
}

void CListSelection::SelectItem(int row) {
  if (row < 0 || row >= m_list.GetItemCount()) return;
  m_list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

void CListSelection::SetItemSelected(int row, bool on) {
  if (row < 0 || row >= m_list.GetItemCount()) return;
  // The mask names only the selected bit, so the focus stays where it is, unlike in SelectItem,
  // which moves both.
  m_list.SetItemState(row, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
}

int CListSelection::SelectOnly(int row) {
  int n = m_list.GetItemCount();
  if (n == 0) return 0;
  // Row -1 asks for every row. Any other row that does not exist clears the selection and still
  // returns 1; only an empty list returns 0.
  for (int i = 0; i < n; ++i) SetItemSelected(i, row == -1 || i == row);
  return 1;
}

int CListSelection::IsItemSelected(int row) const {
  if (row < 0 || row >= m_list.GetItemCount()) return 0;
  return m_list.GetItemState(row, wxLIST_STATE_SELECTED) ? 1 : 0;
}

// Returns those of the given bits that are set afterwards, not the former style, so switching bits
// off yields 0.
long CListSelection::SetExtendedStyleFlag(long bits, bool on) {
  long style = m_list.GetWindowStyleFlag();
  m_list.SetWindowStyleFlag(on ? (style | bits) : (style & ~bits));
  m_list.Refresh();
  return m_list.GetWindowStyleFlag() & bits;
}

// ---- CListCtrlEx ----

CListCtrlEx::CListCtrlEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
      CListSelection(static_cast<wxListCtrl&>(*this)),
      m_images(kImageSide, kImageSide, true) {
  BuildImages();
  // Columns wider than the list are seen to go on.
  DrawScrollBarsAlways(this);
  // Mouse events over the rows go to the generic list's child window and not to the list itself,
  // so the handler must be bound there.
  GetRowsWindow()->Bind(wxEVT_LEFT_DOWN, &CListCtrlEx::OnRowsLeftDown, this);
  // The rows are drawn here, cell by cell, in place of the generic list's own drawing.
  GetRowsWindow()->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Handlers added with Bind run before the window's own event table. OnRowsPaint does not skip
  // the event, so the built-in row drawing never runs on top of it.
  GetRowsWindow()->Bind(wxEVT_PAINT, &CListCtrlEx::OnRowsPaint, this);
  // As a child of the rows window the label covers the row area and is destroyed with it.
  // wxST_NO_AUTORESIZE keeps the size given by PlaceEmptyText when the text changes.
  m_emptyLabel = new wxStaticText(GetRowsWindow(), wxID_ANY, wxString::FromUTF8(m_emptyText), wxDefaultPosition,
                                  wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  m_emptyLabel->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  m_emptyLabel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  // Clicks on the text are clicks on the empty area below the rows.
  m_emptyLabel->Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) {});
  // Skipping lets the list lay out its header and rows window first. The label is placed by
  // CallAfter, once that is done, because it is measured against the rows window's new client
  // size.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { PlaceEmptyText(); });
  });
  PlaceEmptyText();
}

CListCtrlEx::~CListCtrlEx() { m_cells.DeleteAll(); }

// The public wxWidgets header only forward declares the type of m_mainWin, so the compiler cannot
// convert it to wxWindow by itself. This ties the class to the generic list, the one that has this
// member.
wxWindow* CListCtrlEx::GetRowsWindow() const {
  // The generic list draws its rows in a child window of its own.
  return reinterpret_cast<wxWindow*>(m_mainWin);
}

// With the count at 0 the paint handler draws no cell image, whatever index a cell holds.
void CListCtrlEx::BuildImages() {
  m_images.RemoveAll();
  m_ownerImages = 0;
}

void CListCtrlEx::SetCellImages(const wxImageList& images) {
  m_images.RemoveAll();
  // The paint handler checks cell images against this count, so a cell whose index lies past the
  // new list is drawn without a picture.
  m_ownerImages = images.GetImageCount();
  // The owner's images first, then the check boxes.
  for (int i = 0; i < m_ownerImages; ++i) m_images.Add(images.GetBitmap(i));
  Refresh();
}

// A heading measured at 60 pixels asks for 78: a width of 40 becomes 78, while 100 stays 100.
// Negative widths are the autosize constants and pass through.
int ColumnWidthForHeading(const wxListCtrl& list, const wxString& heading, int width) {
  // A column of no width is a hidden one.
  if (width <= 0 || heading.empty()) return width;
  // The header draws its text between margins, with room for a sort mark.
  return std::max(width, list.GetTextExtent(heading).x + 18);
}

long CListCtrlEx::InsertColumn(long col, const wxString& heading, int format, int width) {
  long at = wxListCtrl::InsertColumn(col, heading, format, ColumnWidthForHeading(*this, heading, width));
  m_cells.SetColumnCount(GetColumnCount());
  return at;
}

// Must follow each change in the number of model rows. A virtual list knows only the count it was
// last told, and would otherwise ask for rows that are gone or leave new ones out.
void CListCtrlEx::SyncRows() {
  SetItemCount(m_cells.GetRowCount());
  PlaceEmptyText();
  Refresh();
}

int CListCtrlEx::InsertItem(int index, const std::string& text, std::uint64_t data, ListColor textColor,
                            ListColor bkColor) {
  return InsertItemWithImage(index, text, -1, data, textColor, bkColor);
}

int CListCtrlEx::InsertItemWithImage(int index, const std::string& text, int image, std::uint64_t data,
                                     ListColor textColor, ListColor bkColor) {
  m_cells.SetColumnCount(GetColumnCount());
  int row = m_cells.InsertRow(index, textColor, bkColor, data, image);
  // The pointer is used without a test, so column 0 has to exist before the first row goes in.
  m_cells.Cell(row, 0)->Text = text;
  SyncRows();
  return row;
}

bool CListCtrlEx::DeleteItem(int row) {
  if (!m_cells.DeleteRow(row)) return false;
  SyncRows();
  return true;
}

void CListCtrlEx::DeleteAllItemsAndCells() {
  m_cells.DeleteAll();
  SyncRows();
}

int CListCtrlEx::DeleteSelectedItems() {
  int deleted = 0;
  // Goes from the bottom up so that a deletion shifts only rows already visited.
  for (int row = m_cells.GetRowCount() - 1; row >= 0; --row) {
    if (IsItemSelected(row)) {
      // The control keeps the selection by index and hears of the deletions only in SyncRows. Left
      // set, the mark would pass to the row that moves up into this index.
      SetItemSelected(row, false);
      m_cells.DeleteRow(row);
      ++deleted;
    }
  }
  SyncRows();
  return deleted;
}

// Only the model's rows move. The selection is kept by index, so it does not travel with the moved
// row.
bool CListCtrlEx::MoveItem(int from, int to) {
  if (!m_cells.MoveRow(from, to)) return false;
  SyncRows();
  return true;
}

void CListCtrlEx::SetItemText(int row, int col, const std::string& text) {
  if (ListCellInfo* cell = m_cells.Cell(row, col)) {
    cell->Text = text;
    RefreshItem(row);
  }
}

// A cell that does not exist reads as empty text, the same as a blank one.
std::string CListCtrlEx::GetItemText(int row, int col) const {
  const ListCellInfo* cell = m_cells.Cell(row, col);
  return cell ? cell->Text : std::string();
}

int CListCtrlEx::FindItemText(int col, const std::string& text) const {
  for (int row = 0; row < m_cells.GetRowCount(); ++row) {
    if (GetItemText(row, col) == text) return row;
  }
  return -1;
}

int CListCtrlEx::FindItemTextNoCase(int col, const std::string& text) const {
  for (int row = 0; row < m_cells.GetRowCount(); ++row) {
    if (cstr::EqualsNoCase(GetItemText(row, col), text)) return row;
  }
  return -1;
}

// Parses leading digits only: "12 px" gives 12, while text without a number, or a missing cell,
// gives 0.
long CListCtrlEx::GetItemInt(int row, int col) const { return std::strtol(GetItemText(row, col).c_str(), nullptr, 10); }

long CListCtrlEx::SetItemInt(int row, int col, long value) {
  long previous = GetItemInt(row, col);
  SetItemText(row, col, std::to_string(value));
  return previous;
}

void CListCtrlEx::SetEmptyText(const char* text) {
  m_emptyText = text ? text : "";
  m_emptyLabel->SetLabel(wxString::FromUTF8(m_emptyText));
  PlaceEmptyText();
}

bool CListCtrlEx::IsEmptyTextShown() const { return m_emptyLabel->IsShown(); }

void CListCtrlEx::PlaceEmptyText() {
  // The label is created in the constructor's body; until then there is nothing to place.
  if (!m_emptyLabel) return;
  bool show = m_cells.GetRowCount() == 0;
  wxSize client = GetRowsWindow()->GetClientSize();
  m_emptyLabel->SetForegroundColour(IsEnabled() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                                : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  // The label starts 10 pixels down: a client area of 200 by 100 gives it 200 by 90, wrapped at
  // 196. The lower bound of 1 keeps the sizes positive while the window is smaller than these
  // margins.
  m_emptyLabel->SetSize(0, 10, std::max(client.x, 1), std::max(client.y - 10, 1));
  m_emptyLabel->Wrap(std::max(client.x - 4, 1));
  m_emptyLabel->Show(show);
}

// Wraps the model's setters: their result passes through unchanged, and the row is repainted only
// when it is nonzero and the control has such a row.
int CListCtrlEx::Redraw(int row, int result) {
  if (result && row >= 0 && row < GetItemCount()) RefreshItem(row);
  return result;
}

wxString CListCtrlEx::OnGetItemText(long item, long column) const {
  const ListCellInfo* cell = m_cells.Cell(static_cast<int>(item), static_cast<int>(column));
  return cell ? wxString::FromUTF8(cell->Text) : wxString();
}

int CListCtrlEx::OnGetItemColumnImage(long, long) const {
  // The cells' images and check boxes are drawn with the cells.
  return -1;
}

void CListCtrlEx::EnableFullRowSelect(bool on) {
  m_fullRowSelect = on;
  Refresh();
}

void CListCtrlEx::EnableHeaderDragDrop(bool on) {
  // wxListCtrl offers no header drag in its generic (GTK) form: the wish
  // is kept for a list that can.
  m_headerDragDrop = on;
}

// A disabled row's grey wins over the cell's own colour, which wins over the system default. A
// missing cell gives an invalid colour.
wxColour CListCtrlEx::CellTextColour(int row, int col) const {
  const ListCellInfo* cell = m_cells.Cell(row, col);
  if (!cell) return wxColour();
  if (!m_cells.IsRowEnabled(row)) return wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
  if (cell->TextColor == kListDefaultColor) return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
  return FromColorRef(cell->TextColor);
}

wxColour CListCtrlEx::CellBackColour(int row, int col) const {
  const ListCellInfo* cell = m_cells.Cell(row, col);
  if (!cell) return wxColour();
  if (cell->BkColor == kListDefaultColor) return wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
  return FromColorRef(cell->BkColor);
}

// wxWidgets does not take ownership of the returned pointer, so it points to a member that
// outlives the call. Each call overwrites that one object; use the result before asking for
// another cell.
wxItemAttr* CListCtrlEx::OnGetItemColumnAttr(long item, long column) const {
  const ListCellInfo* cell = m_cells.Cell(static_cast<int>(item), static_cast<int>(column));
  if (!cell) return nullptr;
  m_attr = wxItemAttr();
  m_attr.SetTextColour(CellTextColour(static_cast<int>(item), static_cast<int>(column)));
  m_attr.SetBackgroundColour(CellBackColour(static_cast<int>(item), static_cast<int>(column)));
  if (cell->Bold) m_attr.SetFont(GetFont().Bold());
  return &m_attr;
}

// If the rows window starts at y 24, a cell the list reports at y 30 comes out at 6, directly
// comparable with mouse points from that window.
wxRect CListCtrlEx::CellRect(int row, int col, int code) const {
  wxRect rect;
  if (row < 0 || row >= GetItemCount() || col < 0 || col >= GetColumnCount()) return wxRect();
  if (!GetSubItemRect(row, col, rect, code)) return wxRect();
  // The list gives it in its own coordinates, below the header.
  rect.Offset(-GetRowsWindow()->GetPosition());
  return rect;
}

// Painting and click testing both take the box from here, so the area that reacts is the area
// drawn. The +1 turns wxRect's inclusive edges into exclusive ones: x 10 and width 50 give a right
// edge of 60.
wxRect CListCtrlEx::CheckBoxRect(int row, int col) const {
  const ListCellInfo* cell = m_cells.Cell(row, col);
  wxRect bounds = CellRect(row, col, wxLIST_RECT_BOUNDS);
  if (!cell || cell->Check == -1 || bounds.IsEmpty()) return wxRect();
  ListRect box =
      ListCheckBoxRect({bounds.x, bounds.y, bounds.GetRight() + 1, bounds.GetBottom() + 1}, cell->Text.empty());
  return wxRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
}

void CListCtrlEx::OnRowsPaint(wxPaintEvent&) {
  wxWindow* rows = GetRowsWindow();
  wxAutoBufferedPaintDC dc(rows);
  dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.Clear();
  const ListPalette palette{RefOf(wxSYS_COLOUR_WINDOWTEXT),    RefOf(wxSYS_COLOUR_WINDOW),
                            RefOf(wxSYS_COLOUR_GRAYTEXT),      RefOf(wxSYS_COLOUR_HIGHLIGHT),
                            RefOf(wxSYS_COLOUR_HIGHLIGHTTEXT), RefOf(wxSYS_COLOUR_BTNFACE)};
  // Either window may hold the keyboard focus, the list or its rows child, and both count as the
  // list being active.
  const bool focused = rows->HasFocus() || HasFocus();
  const int columns = GetColumnCount();
  const int first = std::max(0L, GetTopItem());
  // GetCountPerPage counts whole rows only, so two more cover those cut off at the bottom. With
  // top row 5 and 10 per page, rows 5 to 16 are drawn if the model has them.
  const int last = std::min(m_cells.GetRowCount(), first + GetCountPerPage() + 2);
  wxFont normal = GetFont();
  wxFont bold = normal.Bold();
  for (int row = first; row < last; ++row) {
    const bool selected = IsItemSelected(row) != 0;
    const bool enabled = m_cells.IsRowEnabled(row) != 0;
    for (int col = 0; col < columns; ++col) {
      const ListCellInfo* cell = m_cells.Cell(row, col);
      wxRect rect = CellRect(row, col, wxLIST_RECT_BOUNDS);
      if (!cell || rect.IsEmpty()) continue;
      ListCellPaint colours =
          ListCellColors(*cell, enabled, col, palette, IsEnabled(), selected, m_fullRowSelect, focused, true);
      ListCellInfo shown = *cell;
      shown.TextColor = colours.text;
      shown.BkColor = colours.back;
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(wxBrush(FromColorRef(colours.back)));
      dc.DrawRectangle(rect);
      // Keeps long text inside its cell. The clip ends with this pass of the loop, also when the
      // check box branch leaves by continue.
      wxDCClipper clip(dc, rect);
      dc.SetFont(cell->Bold ? bold : normal);
      dc.SetTextForeground(FromColorRef(colours.text));
      dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
      wxRect text = rect;
      // A cell with a check box shows no image and ignores the column's alignment.
      if (cell->Check != -1) {
        wxRect box = CheckBoxRect(row, col);
        wxColour tick = !enabled              ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                        : cell->CheckReadOnly ? wxColour(255, 0, 0)
                                              : *wxBLACK;
        DrawCheckBox(dc, box, cell->Check == 1, tick);
        // SetLeft moves the rectangle without narrowing it, so it may reach past the cell, where
        // the clipper cuts it. A box whose last pixel is at 24 puts the text at 29.
        text.SetLeft(box.GetRight() + 1 + 4);
        dc.DrawLabel(wxString::FromUTF8(cell->Text), text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        continue;
      }
      // The picture is centred in height: a row of 22 places it 3 pixels down. Text then begins 20
      // pixels into the cell, or 22 when left-aligned.
      if (cell->Image >= 0 && cell->Image < m_ownerImages) {
        m_images.Draw(cell->Image, dc, rect.x + 2, rect.y + (rect.height - kImageSide) / 2,
                      wxIMAGELIST_DRAW_TRANSPARENT);
        text.SetLeft(rect.x + 2 + kImageSide + 2);
      }
      wxListItem column;
      // The mask tells GetColumn which fields to fill in, so it has to be set before the call.
      column.SetMask(wxLIST_MASK_FORMAT);
      GetColumn(col, column);
      int align = column.GetAlign() == wxLIST_FORMAT_CENTRE  ? wxALIGN_CENTER_HORIZONTAL
                  : column.GetAlign() == wxLIST_FORMAT_RIGHT ? wxALIGN_RIGHT
                                                             : wxALIGN_LEFT;
      if (align == wxALIGN_LEFT) text.SetLeft(text.x + 2);
      dc.DrawLabel(wxString::FromUTF8(cell->Text), text, align | wxALIGN_CENTER_VERTICAL);
    }
  }
}

void CListCtrlEx::OnRowsLeftDown(wxMouseEvent& event) {
  wxPoint point = event.GetPosition();
  int flags = 0;
  long row = HitTest(point, flags);
  // Outside every row, or beyond the last column: the click is consumed.
  if (row == wxNOT_FOUND || row < 0 || row >= m_cells.GetRowCount()) return;
  // Selecting comes before the check box is handled, so the parent already finds the clicked row
  // selected when the event reaches it.
  SelectItem(static_cast<int>(row));
  long column = -1;
  for (int col = 0; col < GetColumnCount() && column < 0; ++col) {
    if (CellRect(static_cast<int>(row), col, wxLIST_RECT_BOUNDS).Contains(point)) column = col;
  }
  if (column < 0) return;
  const ListCellInfo* cell = m_cells.Cell(static_cast<int>(row), static_cast<int>(column));
  if (!cell) return;
  if (cell->Check != -1) {
    // The model is asked to toggle only if the point is inside the box; when it refuses, there is
    // neither a repaint nor an event.
    if (CheckBoxRect(static_cast<int>(row), static_cast<int>(column)).Contains(point) &&
        m_cells.ClickCheckBox(static_cast<int>(row), static_cast<int>(column))) {
      RefreshItem(row);
      wxWindow* target = GetParent();
      if (target) {
        CListCheckBoxEvent notice(wxEVT_LISTCTRLEX_CHECKBOX_CLICKED, GetId(), static_cast<int>(row),
                                  static_cast<int>(column));
        notice.SetEventObject(this);
        // Runs the parent's handler before returning, with the new check state already in the
        // model. The handler may delete rows, so the cell pointer must not be used after this
        // call.
        target->GetEventHandler()->ProcessEvent(notice);
      }
    }
  }
  // Lets the generic list's own mouse handling see the click as well.
  event.Skip();
}

// ---- CListCtrlExLight ----

CListCtrlExLight::CListCtrlExLight(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL),
      CListSelection(static_cast<wxListCtrl&>(*this)),
      m_imageList(kImageSide, kImageSide, true) {
  // A report list shows its items in columns, so even this headerless list needs one.
  wxListCtrl::InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 200);
  // SetImageList leaves ownership with the caller, so the control uses the member itself and
  // images added to it later can be used by rows.
  SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
  DrawScrollBarsAlways(this);
}

int CListCtrlExLight::InsertItem(int index, const std::string& text, int image, std::uint64_t data) {
  // Any index outside the list appends: with 5 rows, both -1 and 10000 become 5.
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  long row = wxListCtrl::InsertItem(index, wxString::FromUTF8(text), image);
  if (row >= 0) SetItemPtrData(row, static_cast<wxUIntPtr>(data));
  return static_cast<int>(row);
}

int CListCtrlExLight::MoveItem(int from, int to) {
  if (from < 0 || from >= GetItemCount()) return 0;
  std::string text = GetItemText(from).utf8_string();
  wxListItem info;
  info.SetId(from);
  info.SetMask(wxLIST_MASK_IMAGE);
  GetItem(info);
  auto data = static_cast<std::uint64_t>(GetItemData(from));
  // Text, image and data are read before this, as the deletion destroys them. The target counts
  // rows after the removal: moving row 0 of A B C D to 2 gives B C A D. Other state, such as the
  // selection, is not carried over.
  DeleteItem(from);
  InsertItem(to, text, info.GetImage(), data);
  return 1;
}

int CListCtrlExLight::DeleteSelectedItems() {
  int deleted = 0;
  // Bottom up, so the rows still to be tested keep their indexes.
  for (int row = GetItemCount() - 1; row >= 0; --row) {
    if (IsItemSelected(row)) {
      DeleteItem(row);
      ++deleted;
    }
  }
  return deleted;
}
