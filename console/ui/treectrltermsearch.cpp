/*
 * Lists found terminals under the current search, one item per MAC text. AddTerminal builds the
 * texts on the calling thread, and InsertTerminal places them on the GUI thread, directly or
 * through CallAfter. The parent is m_current as it stands at insertion, so a queued result lands
 * under a search added in the meantime. AddSearch and InsertTerminal both create the "Searches"
 * item through Init if it does not exist yet.
 */
#include "console/ui/treectrltermsearch.h"

#include <wx/thread.h>

#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/ui/fleettreeicons.h"
#include "console/ui/rules/fleettreerules.h"
#include "logging/logfactory.h"

namespace {

constexpr UINT kLabelSearches = 240;
// The fleet tree's icons, in this tree's order.
constexpr int kSearchIcons[] = {178, 131, 220, 174, 135, 151, 161, 133, 134, 132, 136};

// The tree owns this data and deletes it with its item.
class CMacText : public wxTreeItemData {
 public:
  explicit CMacText(std::string mac) : mac(std::move(mac)) {}
  std::string mac;
};

}  // namespace

CTreeCtrlTermSearch::CTreeCtrlTermSearch(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style)
    : wxTreeCtrl(parent, id, pos, size, style | wxTR_HIDE_ROOT) {
  AddRoot(wxString());
  m_log = g_LogFactory.GetLogger("net.trevalo.Harbix.Client.TreeSearchTerm");
}

// Members are destroyed before the base class, so the control must let go of the list before
// m_images frees it.
CTreeCtrlTermSearch::~CTreeCtrlTermSearch() { SetImageList(nullptr); }

// Appends a new "Searches" item at each call, so callers here test m_root first.
void CTreeCtrlTermSearch::Init() {
  m_images = MakeFleetImageList(kSearchIcons, static_cast<int>(std::size(kSearchIcons)));
  SetImageList(m_images.get());
  m_root = AppendItem(GetRootItem(), wxString::FromUTF8(::GetLabelText(GetInterfaceLanguage(), 0, kLabelSearches)),
                      kImageRoot, kImageRoot);
  SetItemBold(m_root, true);
}

wxTreeItemId CTreeCtrlTermSearch::AddSearch(const std::string& title) {
  if (m_log) m_log->InfoFormat("Adding new search : '%s'...", title.c_str());
  if (!m_root.IsOk()) Init();
  wxTreeItemId item = PrependItem(m_root, wxString::FromUTF8(title), kImageSearch, kImageSearch);
  SetItemBold(item, true);
  // From here on duplicates are looked for under the new search only, so a terminal found by two
  // searches shows once under each.
  m_current = item;
  Expand(m_root);
  return item;
}

void CTreeCtrlTermSearch::AddTerminal(const CConfigurationTerminal& found, bool isNew, bool windows,
                                      const CConfigurationTerminal* fleet) {
  std::string caption = SearchTerminalCaption(found, windows, fleet);
  std::string mac = found.GetMACAddress();
  std::string name = found.GetName();
  // On the GUI thread the item exists when the call returns; from a scan thread it appears once
  // the event loop runs the queued call.
  if (wxThread::IsMain()) {
    InsertTerminal(name, caption, mac, isNew);
    return;
  }
  CallAfter([this, name = std::move(name), caption = std::move(caption), mac = std::move(mac), isNew] {
    InsertTerminal(name, caption, mac, isNew);
  });
}

void CTreeCtrlTermSearch::InsertTerminal(const std::string& name, const std::string& caption, const std::string& mac,
                                         bool isNew) {
  if (!m_root.IsOk()) Init();
  // A terminal reported before any search is kept under the root.
  const wxTreeItemId under = m_current.IsOk() ? m_current : m_root;
  if (m_log) {
    m_log->InfoFormat("Adding new linux terminal in search tree: '%s' (%d terminals)...", name.c_str(),
                      static_cast<int>(CountChildren(under)));
  }
  // Two threads reporting the same MAC queue two calls, and the second finds the first one's item
  // and stops here. The log line above is written either way, with the count before insertion.
  if (m_current.IsOk() && HasTerminal(mac)) return;
  const int image = isNew ? kImageNewTerminal : kImageKnownTerminal;
  wxTreeItemId item = PrependItem(under, wxString::FromUTF8(caption), image, image, new CMacText(mac));
  SetItemBold(item, false);
  Expand(under);
}

std::string CTreeCtrlTermSearch::GetItemMAC(const wxTreeItemId& item) const {
  // Search items and the root carry no CMacText, so they give an empty string.
  auto* data = item.IsOk() ? dynamic_cast<CMacText*>(GetItemData(item)) : nullptr;
  return data ? data->mac : std::string();
}

unsigned CTreeCtrlTermSearch::CountChildren(const wxTreeItemId& item) const {
  return item.IsOk() ? static_cast<unsigned>(GetChildrenCount(item, false)) : 0u;
}

bool CTreeCtrlTermSearch::HasTerminal(const std::string& mac) const {
  if (!m_current.IsOk()) return false;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = GetFirstChild(m_current, cookie); child.IsOk(); child = GetNextChild(m_current, cookie)) {
    // Compares text: "aa:bb" and "AA:BB" count as two terminals, two empty MACs as one.
    if (GetItemMAC(child) == mac) return true;
  }
  return false;
}
