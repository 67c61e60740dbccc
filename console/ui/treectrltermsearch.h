// The tree of search results on the welcome page: a root "Searches", one
// item per search (newest first) and under each search one item per terminal
// it found, with a caption that tells what was found and, for a terminal
// already in the fleet, what changed. Each terminal item keeps the
// terminal's MAC text, by which the page finds it in the fleet tree.
//
// AddTerminal may be called from the scan threads: it takes what it needs
// from the objects on the calling thread and hands the rest to the GUI
// thread, where the duplicate test and the insertion happen together.
#pragma once

#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <memory>
#include <string>

class CConfigurationTerminal;
class CLogger;

class CTreeCtrlTermSearch : public wxTreeCtrl {
 public:
  // Image indexes.
  enum { kImageRoot = 0, kImageSearch = 1, kImageKnownTerminal = 3, kImageNewTerminal = 8 };

  CTreeCtrlTermSearch(wxWindow* parent, wxWindowID id = 1168, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = wxTR_DEFAULT_STYLE);
  ~CTreeCtrlTermSearch() override;

  // The image list and the root item "Searches".
  void Init();
  wxTreeItemId AddSearch(const std::string& title);
  // `found` and `fleet` are read before the call returns; any thread.
  void AddTerminal(const CConfigurationTerminal& found, bool isNew, bool windows, const CConfigurationTerminal* fleet);
  std::string GetItemMAC(const wxTreeItemId& item) const;
  unsigned CountChildren(const wxTreeItemId& item) const;
  // Whether a child of the current search holds that MAC text (exact).
  bool HasTerminal(const std::string& mac) const;

  wxTreeItemId GetSearchesItem() const { return m_root; }
  wxTreeItemId GetCurrentSearch() const { return m_current; }

 private:
  void InsertTerminal(const std::string& name, const std::string& caption, const std::string& mac, bool isNew);

  std::unique_ptr<wxImageList> m_images;
  wxTreeItemId m_root;
  wxTreeItemId m_current;
  CLogger* m_log = nullptr;
};
