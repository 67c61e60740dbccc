/*
 * Stores a tree of check boxes as one array of items linked by index, with a separate list for the
 * top level, and walks it recursively. Setting one item's state leaves its relatives alone:
 * callers combine the subtree and ancestor operations into their own check rules.
 */
#include "console/ui/rules/checktree.h"

int CCheckTree::AddItem(int parent, std::string text, int image, std::uintptr_t value, bool checked) {
  const int item = GetCount();
  Item added;
  added.parent = IsItem(parent) ? parent : kNoCheckItem;
  added.text = std::move(text);
  added.image = image;
  added.value = value;
  added.checked = checked;
  m_items.push_back(std::move(added));
  // The parent is indexed afresh after push_back, which may move the items and would leave an
  // earlier reference dangling.
  if (IsItem(parent)) {
    m_items[parent].children.push_back(item);
  } else {
    m_top.push_back(item);
  }
  return item;
}

void CCheckTree::Clear() {
  m_items.clear();
  m_top.clear();
}

const std::vector<int>& CCheckTree::GetChildren(int item) const {
  return IsItem(item) ? m_items[item].children : m_top;
}

void CCheckTree::SetSubtreeChecked(int item, bool checked) {
  ForEachBelow(item, [&](int below) { m_items[below].checked = checked; });
}

void CCheckTree::CheckAncestors(int item) {
  for (int parent = GetParent(item); parent != kNoCheckItem; parent = GetParent(parent)) {
    m_items[parent].checked = true;
  }
}

void CCheckTree::ForEachBelow(int item, const std::function<void(int)>& visit) const {
  for (int child : GetChildren(item)) {
    // The visitor may change check states but must not add or clear items, because the loop is
    // running over a child list.
    visit(child);
    ForEachBelow(child, visit);
  }
}

int CCheckTree::FindChild(int parent, const std::string& text) const {
  for (int child : GetChildren(parent)) {
    if (m_items[child].text == text) return child;
  }
  return kNoCheckItem;
}
