// The entries of a drop-down list as the value lists see them: texts with an
// item number each and at most one selected entry. The window's list
// implements it over its control; CComboListMemory holds it in memory (tests,
// and lists that are built before their window).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IComboList {
 public:
  virtual ~IComboList() = default;
  // Empties the list (and the selection).
  virtual void ResetContent() = 0;
  // Adds a text (in sorted place when the list sorts); returns its index.
  virtual int AddString(const std::string& text) = 0;
  virtual int GetEntryCount() const = 0;
  // The text of an entry; empty out of range.
  virtual std::string GetLBText(int index) const = 0;
  virtual void SetItemData(int index, std::intptr_t data) = 0;
  // The item number of an entry; 0 out of range.
  virtual std::intptr_t GetItemData(int index) const = 0;
  // The selected entry, -1 when none.
  virtual int GetCurSel() const = 0;
  // Selects an entry; -1 (or an index out of range) clears the selection.
  virtual void SetCurSel(int index) = 0;

  // The first entry whose text equals `text` exactly, or -1.
  int FindStringExact(const std::string& text) const;
  // The first entry that begins with `prefix` ignoring case, or -1.
  int FindStringPrefixNoCase(const std::string& prefix) const;
  // The selected entry's text; empty when nothing is selected.
  std::string GetSelectedText() const;
};

class CComboListMemory final : public IComboList {
 public:
  explicit CComboListMemory(bool sorted = false) : m_sorted(sorted) {}

  void ResetContent() override;
  int AddString(const std::string& text) override;
  int GetEntryCount() const override { return static_cast<int>(m_entries.size()); }
  std::string GetLBText(int index) const override;
  void SetItemData(int index, std::intptr_t data) override;
  std::intptr_t GetItemData(int index) const override;
  int GetCurSel() const override { return m_selected; }
  void SetCurSel(int index) override;

  // Every text in list order.
  std::vector<std::string> Texts() const;

 private:
  struct Entry {
    std::string text;
    std::intptr_t data = 0;
  };
  bool m_sorted;
  std::vector<Entry> m_entries;
  int m_selected = -1;
};
