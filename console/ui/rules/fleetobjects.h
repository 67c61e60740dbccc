// The objects the fleet tree owns, in insertion order, and the finds over
// them. Each object's item field (m_treeItem) holds the handle of the tree
// item that shows it; the finds return that handle, 0 when nothing matches.
// The seen flag (m_placed) marks what a load inserted or updated; a find
// asked to skip seen objects passes over them.
//
// The tree changes the array on the GUI thread; other threads (the ping)
// may run the finds: every access holds the array's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CConfigurationObject;

class CFleetObjectArray {
 public:
  CFleetObjectArray();
  ~CFleetObjectArray();
  CFleetObjectArray(const CFleetObjectArray&) = delete;
  CFleetObjectArray& operator=(const CFleetObjectArray&) = delete;

  // Takes the object; returns it.
  CConfigurationObject* Add(std::unique_ptr<CConfigurationObject> object);
  // Takes the object out (closing the gap) and frees it; false when it is
  // not in the array (then nothing is freed).
  bool Remove(const CConfigurationObject* object);
  // Takes the object out (closing the gap) without freeing it; null when it
  // is not in the array.
  std::unique_ptr<CConfigurationObject> Take(const CConfigurationObject* object);
  bool Contains(const CConfigurationObject* object) const;
  size_t Size() const;
  // A copy of the pointers, in order (valid while the objects live).
  std::vector<CConfigurationObject*> Objects() const;
  // Frees every object.
  void Clear();

  std::uintptr_t FindGroupItemById(DWORD id, bool skipSeen) const;
  std::uintptr_t FindGroupByName(const std::string& name) const;
  std::uintptr_t FindTemplateByIdText(const std::string& idText, bool skipSeen) const;
  std::uintptr_t FindTemplateByName(const std::string& name) const;
  // Active IP equal without case; with `otherThanMac` not empty, MAC 1 must
  // differ from it.
  std::uintptr_t FindTerminalByIP(const std::string& ip, const std::string& otherThanMac) const;
  std::uintptr_t FindTerminalItemById(DWORD id, bool skipSeen) const;
  std::uintptr_t FindTerminalByMAC(const std::string& mac) const;
  std::uintptr_t FindTerminalByName(const std::string& name) const;

  void ClearSeenFlags();
  // Every object whose seen flag is 0, in order.
  std::vector<CConfigurationObject*> CollectUnseenObjects() const;
  // "htinull[%zd]%s:%d, " for every object without an item.
  std::string ListObjectsWithoutItem() const;

 private:
  std::uintptr_t FindFirst(const std::function<bool(const CConfigurationObject&)>& match) const;

  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<CConfigurationObject>> m_objects;
};
