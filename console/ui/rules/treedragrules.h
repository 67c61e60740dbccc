// The drag-and-drop rules of the console's trees, apart from the window:
// where an item may be dropped, how far the tree scrolls while the cursor
// lies beyond its edges, and when a hovered item expands. Items are opaque
// handles; the tree tells the rules its shape through ITreeShape.
#pragma once

#include <cstdint>

using TreeItemHandle = std::uintptr_t;
constexpr TreeItemHandle kTreeNoItem = 0;
// The tree's empty area (the root); never a real item.
constexpr TreeItemHandle kTreeRoot = ~static_cast<TreeItemHandle>(0);

class ITreeShape {
 public:
  virtual ~ITreeShape() = default;
  // The item's parent; kTreeNoItem for a top-level item.
  virtual TreeItemHandle ParentOf(TreeItemHandle item) const = 0;
  // The tree's drop hook of the target (kTreeRoot for the empty area).
  virtual bool CanDropOn(TreeItemHandle target) const = 0;
};

class CTreeDragRules {
 public:
  explicit CTreeDragRules(const ITreeShape& shape) : m_shape(shape) {}

  void SetAllowDropOnParent(bool on) { m_allowDropOnParent = on; }
  bool AllowDropOnParent() const { return m_allowDropOnParent; }

  // The drop target over an item: none for the dragged item itself, an item
  // the hook refuses, or the dragged item's parent unless that is allowed.
  TreeItemHandle CanDrop(TreeItemHandle dragged, TreeItemHandle target) const;
  // The drop target over the empty area: the root when the dragged item is
  // not top-level and the hook accepts the root; none otherwise.
  TreeItemHandle EmptyAreaTarget(TreeItemHandle dragged) const;
  // Whether the drop is reported: a target that is neither none, the dragged
  // item nor one of its descendants.
  bool IsDropReported(TreeItemHandle dragged, TreeItemHandle target) const;
  bool IsDescendant(TreeItemHandle item, TreeItemHandle ancestor) const;

 private:
  const ITreeShape& m_shape;
  bool m_allowDropOnParent = false;
};

// Lines to scroll on a tick for the cursor's y against the client area's top
// and bottom (same coordinates): negative up, positive down, 0 within 10
// pixels of the area.
int TreeAutoScrollLines(int y, int top, int bottom);

// Counts the ticks an item stays drop-highlighted: Tick returns true on the
// eleventh consecutive tick over the same item.
class CTreeHoverExpand {
 public:
  bool Tick(TreeItemHandle highlighted);
  void Reset() {
    m_item = kTreeNoItem;
    m_ticks = 0;
  }

 private:
  TreeItemHandle m_item = kTreeNoItem;
  int m_ticks = 0;
};

// The auto-scroll timer's period while dragging, in milliseconds.
constexpr int kTreeDragTimerMs = 75;
