// A tree of check boxes without a window: the chooser dialogs keep their
// items' texts, images, values and check states here, apply their check
// rules to it, and mirror it into their tree controls. Items are numbered
// in the order they were added; the tree's top level has the parent
// kNoCheckItem.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kNoCheckItem = -1;

class CCheckTree {
 public:
  // Appends an item as the last child of `parent` (kNoCheckItem: the top
  // level); returns its number.
  int AddItem(int parent, std::string text, int image = 0, std::uintptr_t value = 0, bool checked = false);
  void Clear();

  int GetCount() const { return static_cast<int>(m_items.size()); }
  bool IsItem(int item) const { return item >= 0 && item < GetCount(); }
  int GetParent(int item) const { return m_items.at(item).parent; }
  // The children of `item` in order (kNoCheckItem: the top-level items).
  const std::vector<int>& GetChildren(int item) const;
  const std::string& GetText(int item) const { return m_items.at(item).text; }
  int GetImage(int item) const { return m_items.at(item).image; }
  std::uintptr_t GetValue(int item) const { return m_items.at(item).value; }
  bool IsChecked(int item) const { return m_items.at(item).checked; }
  void SetChecked(int item, bool checked) { m_items.at(item).checked = checked; }

  // Sets the state of every item below `item` (not of the item itself);
  // kNoCheckItem: of every item.
  void SetSubtreeChecked(int item, bool checked);
  // Checks every ancestor of `item`.
  void CheckAncestors(int item);
  // Calls `visit` for every item below `item` in pre-order (parents before
  // their children, siblings in order); kNoCheckItem: the whole tree.
  void ForEachBelow(int item, const std::function<void(int)>& visit) const;
  // The item whose text is exactly `text` among the children of `parent`,
  // or kNoCheckItem.
  int FindChild(int parent, const std::string& text) const;

 private:
  struct Item {
    int parent = kNoCheckItem;
    std::string text;
    int image = 0;
    std::uintptr_t value = 0;
    bool checked = false;
    std::vector<int> children;
  };
  std::vector<Item> m_items;
  std::vector<int> m_top;
};
