/*
 * Decides where a dragged tree item may land, how fast the tree scrolls and when a hovered item
 * expands. The drop checks keep no record of the drag and ask the tree for parents and its own
 * consent. CanDrop does not look for descendants; IsDropReported rules those out.
 */
#include "console/ui/rules/treedragrules.h"

TreeItemHandle CTreeDragRules::CanDrop(TreeItemHandle dragged, TreeItemHandle target) const {
  if (target == kTreeNoItem || target == dragged) return kTreeNoItem;
  if (!m_shape.CanDropOn(target)) return kTreeNoItem;
  if (target != kTreeRoot && target == m_shape.ParentOf(dragged) && !m_allowDropOnParent) return kTreeNoItem;
  return target;
}

TreeItemHandle CTreeDragRules::EmptyAreaTarget(TreeItemHandle dragged) const {
  bool topLevel = m_shape.ParentOf(dragged) == kTreeNoItem;
  return (!topLevel && m_shape.CanDropOn(kTreeRoot)) ? kTreeRoot : kTreeNoItem;
}

// Climbs the parent chain from the item's parent, so an item is not its own descendant.
bool CTreeDragRules::IsDescendant(TreeItemHandle item, TreeItemHandle ancestor) const {
  if (item == kTreeRoot) return false;
  for (TreeItemHandle p = m_shape.ParentOf(item); p != kTreeNoItem; p = m_shape.ParentOf(p)) {
    if (p == ancestor) return true;
  }
  return false;
}

bool CTreeDragRules::IsDropReported(TreeItemHandle dragged, TreeItemHandle target) const {
  if (target == kTreeNoItem || target == dragged) return false;
  return !IsDescendant(target, dragged);
}

int TreeAutoScrollLines(int y, int top, int bottom) {
  // With top 100, y 75 gives 25 / 10 = 2, returned as -2.
  if (top - y >= 10) return -((top - y) / 10);
  if (y - bottom >= 10) return (y - bottom) / 10;
  return 0;
}

bool CTreeHoverExpand::Tick(TreeItemHandle highlighted) {
  if (highlighted != m_item) {
    m_item = highlighted;
    m_ticks = 0;
  }
  if (m_item == kTreeNoItem) return false;
  ++m_ticks;
  // Equality makes this true once per hover; a longer stay does not repeat it.
  return m_ticks == 11;
}
