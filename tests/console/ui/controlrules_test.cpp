// The tree's drop rules, the list's cells and the tip's layout, without a
// window.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "console/ui/rules/listcells.h"
#include "console/ui/rules/tiplayout.h"
#include "console/ui/rules/treedragrules.h"

namespace HARBIX_TEST_FILE {

namespace {

// A  (1)
//   B (2)
//     C (3)
//   D (4)
// E  (5)
class CShape : public ITreeShape {
 public:
  // Items 1 and 5 have no entry, so a top-level item answers kTreeNoItem. Item 3 answers 2, whose
  // own parent is 1.
  TreeItemHandle ParentOf(TreeItemHandle item) const override {
    auto it = parents.find(item);
    return it == parents.end() ? kTreeNoItem : it->second;
  }
  // Accepts each target until a test names it in `refused`, so a refusal in the default state
  // comes from the rules and not from this shape.
  bool CanDropOn(TreeItemHandle target) const override { return !refused.count(target); }
  std::map<TreeItemHandle, TreeItemHandle> parents{{2, 1}, {3, 2}, {4, 1}};
  // Filled after the rules object is built, and the next answer must change, so the rules have to
  // ask the shape again on each call.
  std::set<TreeItemHandle> refused;
};

TEST(TreeDragRules, DropTargets) {
  CShape shape;
  CTreeDragRules rules(shape);
  EXPECT_EQ(rules.CanDrop(2, 2), kTreeNoItem);  // itself
  EXPECT_EQ(rules.CanDrop(2, 1), kTreeNoItem);  // its parent
  EXPECT_EQ(rules.CanDrop(2, 5), 5u);
  EXPECT_EQ(rules.CanDrop(2, 4), 4u);
  // The same drop of 2 on 4 passed one line earlier; the shape's refusal alone turns it into
  // kTreeNoItem.
  shape.refused.insert(4);
  EXPECT_EQ(rules.CanDrop(2, 4), kTreeNoItem);
  // Stays on for the rest of the test. The drop of 2 on its parent 1, refused above, now returns
  // the parent.
  rules.SetAllowDropOnParent(true);
  EXPECT_EQ(rules.CanDrop(2, 1), 1u);
  // Its own child and grandchild are highlighted but never reported.
  EXPECT_EQ(rules.CanDrop(1, 3), 3u);
  EXPECT_FALSE(rules.IsDropReported(1, 3));
  EXPECT_FALSE(rules.IsDropReported(1, 2));
  EXPECT_FALSE(rules.IsDropReported(1, kTreeNoItem));
  // Neither item 5 nor the root lies below item 3, so both drops are real moves and are reported.
  EXPECT_TRUE(rules.IsDropReported(3, 5));
  EXPECT_TRUE(rules.IsDropReported(3, kTreeRoot));
  // The empty area: a second-level item may go to the root, a top-level one not.
  EXPECT_EQ(rules.EmptyAreaTarget(2), kTreeRoot);
  EXPECT_EQ(rules.EmptyAreaTarget(1), kTreeNoItem);
  // The root is put to the shape like an item: once refused, the same call for item 2 gives no
  // target.
  shape.refused.insert(kTreeRoot);
  EXPECT_EQ(rules.EmptyAreaTarget(2), kTreeNoItem);
}

TEST(TreeDragRules, AutoScrollAndHoverExpand) {
  // Client area from y 0 to 200.
  EXPECT_EQ(TreeAutoScrollLines(225, 0, 200), 2);
  // One line for each full ten pixels outside the area, the remainder dropped: 225 is 25 below the
  // bottom and gives 2, 209 is 9 below and gives 0, -35 gives -3. Above the top the count is
  // negative.
  EXPECT_EQ(TreeAutoScrollLines(209, 0, 200), 0);
  EXPECT_EQ(TreeAutoScrollLines(210, 0, 200), 1);
  EXPECT_EQ(TreeAutoScrollLines(-10, 0, 200), -1);
  EXPECT_EQ(TreeAutoScrollLines(-35, 0, 200), -3);
  EXPECT_EQ(TreeAutoScrollLines(100, 0, 200), 0);

  CTreeHoverExpand hover;
  // Ten ticks over one item are not enough. The eleventh answers true, once; the twelfth is false
  // again.
  for (int tick = 1; tick <= 10; ++tick) EXPECT_FALSE(hover.Tick(7)) << tick;
  EXPECT_TRUE(hover.Tick(7));
  EXPECT_FALSE(hover.Tick(7));
  for (int tick = 1; tick <= 5; ++tick) hover.Tick(8);
  EXPECT_FALSE(hover.Tick(7));  // a change restarts the count
  // Twenty ticks are well past the eleven an item needs, so empty space is shown not to count at
  // all.
  for (int tick = 1; tick <= 20; ++tick) EXPECT_FALSE(hover.Tick(kTreeNoItem));
}

TEST(ListCells, RowsAndCellsWithRangeChecks) {
  CListCellModel cells;
  cells.SetColumnCount(3);
  // An index past the end is brought back to the end, and the return value is the row really used:
  // 0 in an empty list.
  EXPECT_EQ(cells.InsertRow(10000, 0x0000FF, 0x00FF00, 42, 1), 0);
  // Goes in front of the first row, which moves to index 1; that is why the value 42 is looked up
  // there below.
  EXPECT_EQ(cells.InsertRow(0, kListDefaultColor, kListDefaultColor, 7, -1), 0);
  ASSERT_EQ(cells.GetRowCount(), 2);
  // The colours, data and image reach the first cell only.
  EXPECT_EQ(cells.Cell(1, 0)->TextColor, 0x0000FFu);
  EXPECT_EQ(cells.Cell(1, 1)->TextColor, kListDefaultColor);
  EXPECT_EQ(cells.GetRowData(1), 42u);
  EXPECT_EQ(cells.Cell(1, 0)->Image, 1);
  // Unlike the colours given to InsertRow, these reach the other columns too, as cell 2 shows.
  EXPECT_EQ(cells.SetRowColors(1, 0x111111, 0x222222), 1);
  EXPECT_EQ(cells.Cell(1, 2)->BkColor, 0x222222u);
  // Out of range.
  EXPECT_EQ(cells.GetCellCheck(2, 0), -1);
  // With two rows and three columns, row 2 and column 3 are the first indexes outside. Reads
  // answer -1, 0 or null there, and the setter answers 0.
  EXPECT_EQ(cells.GetCellCheck(0, 3), -1);
  EXPECT_EQ(cells.SetCellCheck(-1, 0, 1), 0);
  EXPECT_EQ(cells.GetRowData(5), 0u);
  EXPECT_EQ(cells.Cell(0, 3), nullptr);

  // This cell exists, so -1 also stands for a cell without a check box. Any reader of the value
  // must allow for both meanings.
  EXPECT_EQ(cells.GetCellCheck(0, 1), -1);
  // A nonzero state is stored as 1, so 5 reads back as 1.
  cells.SetCellCheck(0, 1, 5);
  EXPECT_EQ(cells.GetCellCheck(0, 1), 1);
  EXPECT_TRUE(cells.IsCellChecked(0, 1));
  // Deleting a row frees its cells and the rows below move up.
  EXPECT_TRUE(cells.DeleteRow(0));
  EXPECT_EQ(cells.GetRowCount(), 1);
  EXPECT_EQ(cells.GetRowData(0), 42u);
  EXPECT_FALSE(cells.DeleteRow(1));
  // Index 1 equals the row count and appends. The order 42, 9 then becomes 9, 42 through the move.
  cells.InsertRow(1, kListDefaultColor, kListDefaultColor, 9, -1);
  EXPECT_TRUE(cells.MoveRow(0, 1));
  EXPECT_EQ(cells.GetRowData(0), 9u);
  EXPECT_EQ(cells.GetRowData(1), 42u);
}

TEST(ListCells, CheckBoxClicks) {
  CListCellModel cells;
  cells.SetColumnCount(2);
  cells.InsertRow(0, kListDefaultColor, kListDefaultColor, 0, -1);
  EXPECT_FALSE(cells.ClickCheckBox(0, 1));  // no box
  // Setting a state gives the cell its box, even when the state is 0; the click before this had
  // nothing to toggle.
  cells.SetCellCheck(0, 1, 0);
  EXPECT_TRUE(cells.ClickCheckBox(0, 1));
  EXPECT_EQ(cells.GetCellCheck(0, 1), 1);
  EXPECT_TRUE(cells.ClickCheckBox(0, 1));
  EXPECT_EQ(cells.GetCellCheck(0, 1), 0);
  cells.SetCellReadOnly(0, 1, 1);
  EXPECT_FALSE(cells.ClickCheckBox(0, 1));
  EXPECT_EQ(cells.GetCellCheck(0, 1), 0);
  cells.SetCellReadOnly(0, 1, 2);  // drawn red, still toggles
  EXPECT_TRUE(cells.ClickCheckBox(0, 1));
  EXPECT_FALSE(cells.ClickCheckBox(1, 1));
}

TEST(ListCells, CheckBoxPlaceAndColours) {
  ListRect cell{100, 20, 180, 40};
  ListRect box = ListCheckBoxRect(cell, false);
  EXPECT_EQ(box.left, 105);
  EXPECT_EQ(box.top, 21);
  EXPECT_EQ(box.right - box.left, 18);
  ListRect centred = ListCheckBoxRect(cell, true);
  // Cell left 100 less 1, plus half the cell width of 80, less half the box width of 18: 130. The
  // box spans 130 to 148 and holds x 140, while the left-hand one ends at 123.
  EXPECT_EQ(centred.left, 100 - 1 + 40 - 9);
  EXPECT_TRUE(centred.Contains(140, 30));
  EXPECT_FALSE(box.Contains(140, 30));

  // Six different numbers, so each expected colour tells which palette entry was chosen.
  ListPalette p{1, 2, 3, 4, 5, 6};
  ListCellInfo c;
  EXPECT_EQ(ListCellColors(c, true, 1, p, true, false, false, true, false).text, 1u);
  EXPECT_EQ(ListCellColors(c, true, 1, p, true, false, false, true, false).back, 2u);
  c.TextColor = 0x10;
  c.BkColor = 0x20;
  EXPECT_EQ(ListCellColors(c, true, 1, p, true, false, false, true, false).text, 0x10u);
  // With the second argument false, palette entry 3 wins over the cell's own 0x10.
  EXPECT_EQ(ListCellColors(c, false, 1, p, true, false, false, true, false).text, 3u);
  auto sel = ListCellColors(c, true, 0, p, true, true, false, true, false);
  EXPECT_EQ(sel.text, 5u);
  EXPECT_EQ(sel.back, 4u);
  // Column 1 of a selected row without full-row select keeps its colours.
  EXPECT_EQ(ListCellColors(c, true, 1, p, true, true, false, true, false).back, 0x20u);
  // Still the selected first cell, but its background goes from 4 to 6 when the last two flags
  // trade values, and again below when the flag after the palette is false.
  EXPECT_EQ(ListCellColors(c, true, 0, p, true, true, false, false, true).back, 6u);
  EXPECT_EQ(ListCellColors(c, true, 0, p, false, true, false, true, false).back, 6u);
}

TEST(TipLayout, LinesSizeAndPositions) {
  std::vector<TipLine> lines = SplitTipLines("a\nbc");
  ASSERT_EQ(lines.size(), 2u);
  // Widths and heights are set by hand because there is no window to measure text in; the layout
  // reads them and fills in x.
  lines[0].width = 7;
  lines[1].width = 14;
  lines[0].textHeight = lines[1].textHeight = 12;
  TipSize size = LayoutTipLines(lines, 2, 2, 4, 4);
  EXPECT_EQ(lines[0].x, 7);
  EXPECT_EQ(lines[1].x, 0);
  // The widest line is 14, the margin of 4 counts twice, and 5 is added. The height is two lines
  // of 12 plus 4 for spacing, then 8 and 3.
  EXPECT_EQ(size.width, 14 + 8 + 5);
  EXPECT_EQ(size.height, 28 + 8 + 3);
  LayoutTipLines(lines, 1, 2, 0, 0);
  // Alignment 1 centres with whole numbers: (14 - 7) / 2 is 3. Alignment 2 above put the short
  // line at the right edge, at 7.
  EXPECT_EQ(lines[0].x, 3);
  int left = 0;
  int top = 0;
  // Position 5 centres the tip and ignores the offsets of 9: (1000 - 100) / 2 is 450 and (800 -
  // 40) / 2 is 380.
  ASSERT_TRUE(TipPosition(5, 1000, 800, 100, 40, 9, 9, &left, &top));
  EXPECT_EQ(left, 450);
  EXPECT_EQ(top, 380);
  // Position 9 is the bottom right corner, with the offsets taken off: 1000 - 100 - 10 is 890 and
  // 800 - 40 - 20 is 740.
  ASSERT_TRUE(TipPosition(9, 1000, 800, 100, 40, 10, 20, &left, &top));
  EXPECT_EQ(left, 890);
  EXPECT_EQ(top, 740);
  EXPECT_FALSE(TipPosition(0, 1000, 800, 100, 40, 0, 0, &left, &top));
}

}  // namespace

}  // namespace HARBIX_TEST_FILE
