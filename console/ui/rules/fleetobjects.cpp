/*
 * Owns the fleet's objects and answers lookups over them with the tree item handle stored in each
 * object. The typed finds are conditions handed to FindFirst, which walks the array in insertion
 * order under the lock. A load uses the seen flag in a fixed order: ClearSeenFlags first, then the
 * load marks what it meets, then CollectUnseenObjects gives the remainder. Raw pointers handed out
 * stay owned by the array, so they end with Remove or Clear.
 */
#include "console/ui/rules/fleetobjects.h"

#include <algorithm>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "console/model/configobjects.h"

namespace {

bool IsType(const CConfigurationObject& object, DWORD type) { return object.GetType() == type; }

}  // namespace

CFleetObjectArray::CFleetObjectArray() = default;
CFleetObjectArray::~CFleetObjectArray() { Clear(); }

CConfigurationObject* CFleetObjectArray::Add(std::unique_ptr<CConfigurationObject> object) {
  std::lock_guard<std::mutex> hold(m_lock);
  // The raw pointer is read before the move empties `object`. A null object is not stored and null
  // is returned, so the walks below can dereference each entry.
  CConfigurationObject* raw = object.get();
  if (raw) m_objects.push_back(std::move(object));
  return raw;
}

bool CFleetObjectArray::Remove(const CConfigurationObject* object) {
  // Declared outside the locked block so that the object's destructor runs after the unlock; a
  // destructor that called back into this array would otherwise block on the non-recursive mutex.
  std::unique_ptr<CConfigurationObject> owned;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
    if (it == m_objects.end()) return false;
    owned = std::move(*it);
    m_objects.erase(it);
  }
  return true;  // freed here, outside the lock
}

std::unique_ptr<CConfigurationObject> CFleetObjectArray::Take(const CConfigurationObject* object) {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
  if (it == m_objects.end()) return nullptr;
  // The object leaves with its m_treeItem and m_placed as they were; the new owner has to deal
  // with them.
  std::unique_ptr<CConfigurationObject> owned = std::move(*it);
  m_objects.erase(it);
  return owned;
}

bool CFleetObjectArray::Contains(const CConfigurationObject* object) const {
  std::lock_guard<std::mutex> hold(m_lock);
  // Compares addresses and does not look into `object`, so it can be asked about a pointer whose
  // object may already be gone. A new object at the same address would count as the old one.
  return std::any_of(m_objects.begin(), m_objects.end(), [&](const auto& o) { return o.get() == object; });
}

size_t CFleetObjectArray::Size() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_objects.size();
}

std::vector<CConfigurationObject*> CFleetObjectArray::Objects() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<CConfigurationObject*> out;
  out.reserve(m_objects.size());
  for (const auto& o : m_objects) out.push_back(o.get());
  return out;
}

void CFleetObjectArray::Clear() {
  // The swap empties the array under the lock, and the objects are freed when this local goes out
  // of scope, after the lock is released.
  std::vector<std::unique_ptr<CConfigurationObject>> objects;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    objects.swap(m_objects);
  }
}

std::uintptr_t CFleetObjectArray::FindFirst(const std::function<bool(const CConfigurationObject&)>& match) const {
  // The lock is held while `match` runs, so a condition must not call a method of this array. A
  // matching object that has no item yet gives 0 too, and the search ends there.
  std::lock_guard<std::mutex> hold(m_lock);
  for (const auto& o : m_objects) {
    if (match(*o)) return o->m_treeItem;
  }
  return 0;
}

std::uintptr_t CFleetObjectArray::FindGroupItemById(DWORD id, bool skipSeen) const {
  return FindFirst([&](const CConfigurationObject& o) {
    // The flag counts only when skipSeen is set; without it, placed groups are found as well.
    return IsType(o, CONFIG_TYPE_GROUP) && !(skipSeen && o.m_placed) && o.GetId() == id;
  });
}

std::uintptr_t CFleetObjectArray::FindGroupByName(const std::string& name) const {
  return FindFirst([&](const CConfigurationObject& o) {
    return IsType(o, CONFIG_TYPE_GROUP) && cstr::EqualsNoCase(o.GetName(), name);
  });
}

std::uintptr_t CFleetObjectArray::FindTemplateByIdText(const std::string& idText, bool skipSeen) const {
  return FindFirst([&](const CConfigurationObject& o) {
    return IsType(o, CONFIG_TYPE_TEMPLATE) && !(skipSeen && o.m_placed) && cstr::EqualsNoCase(o.GetIdText(), idText);
  });
}

std::uintptr_t CFleetObjectArray::FindTemplateByName(const std::string& name) const {
  return FindFirst([&](const CConfigurationObject& o) {
    return IsType(o, CONFIG_TYPE_TEMPLATE) && cstr::EqualsNoCase(o.GetName(), name);
  });
}

std::uintptr_t CFleetObjectArray::FindTerminalByIP(const std::string& ip, const std::string& otherThanMac) const {
  return FindFirst([&](const CConfigurationObject& o) {
    if (!o.IsTerminal()) return false;
    // The type test has to come before this cast, as the active address and m_mac1 are read from a
    // terminal. Passing the terminal's own MAC address as otherThanMac finds another terminal that
    // uses the same address.
    const auto& t = static_cast<const CConfigurationTerminal&>(o);
    if (!cstr::EqualsNoCase(t.GetActiveIPAddress(), ip)) return false;
    return otherThanMac.empty() || !cstr::EqualsNoCase(t.m_mac1, otherThanMac);
  });
}

std::uintptr_t CFleetObjectArray::FindTerminalItemById(DWORD id, bool skipSeen) const {
  return FindFirst(
      [&](const CConfigurationObject& o) { return o.IsTerminal() && !(skipSeen && o.m_placed) && o.GetId() == id; });
}

std::uintptr_t CFleetObjectArray::FindTerminalByMAC(const std::string& mac) const {
  return FindFirst([&](const CConfigurationObject& o) {
    return o.IsTerminal() && cstr::EqualsNoCase(static_cast<const CConfigurationTerminal&>(o).m_mac1, mac);
  });
}

std::uintptr_t CFleetObjectArray::FindTerminalByName(const std::string& name) const {
  return FindFirst(
      [&](const CConfigurationObject& o) { return o.IsTerminal() && cstr::EqualsNoCase(o.GetName(), name); });
}

void CFleetObjectArray::ClearSeenFlags() {
  std::lock_guard<std::mutex> hold(m_lock);
  for (auto& o : m_objects) o->m_placed = 0;
}

std::vector<CConfigurationObject*> CFleetObjectArray::CollectUnseenObjects() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<CConfigurationObject*> out;
  for (const auto& o : m_objects) {
    if (!o->m_placed) out.push_back(o.get());
  }
  return out;
}

std::string CFleetObjectArray::ListObjectsWithoutItem() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::string out;
  for (size_t i = 0; i < m_objects.size(); ++i) {
    const auto& o = *m_objects[i];
    // An object at index 2 of type name X with id 7 adds "htinull[2]X:7, "; the last entry keeps
    // its comma and blank.
    if (o.m_treeItem == 0)
      out += StrFormat("htinull[%zd]%s:%d, ", static_cast<ssize_t>(i), o.GetTypeName(), static_cast<int>(o.GetId()));
  }
  return out;
}
