// The registry calls of platform/registry.h over a store held in memory, for
// the fuzz targets only: linked into each of them, it takes the place of the
// SQLite store (whose file is then never pulled from the platform library),
// so that a run's writes cost no transaction on disk. It answers as that
// store does for one process: names compared without regard to case and
// kept as first written, sub-keys in name order, values in creation order
// (a walk by index going on after the value it handed out last),
// name lengths bounded (87), a key with sub-keys kept (5), a handle on a
// deleted key 1018, a sub-key path with a leading backslash 161, nested write
// transactions rolled back as a whole (a commit asked for then 6704). Case
// is folded for ASCII letters only, and no value is secret.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "registry_memory.h"

namespace {

// Answers the registry calls from a tree of key nodes under four fixed roots, all held in one
// process-wide store. The usual path of a call is to take the store's lock, turn the handle into
// its node and access rights through Lookup, then read or change that node. Nodes are shared
// between their parent's map and the open handles, so a deleted one lives on, flagged, while a
// handle holds it. A write transaction keeps the lock from begin to end on one thread and puts
// back copies of the roots when it fails. The fuzz helpers at the end check that the store is
// empty and clear it between inputs.
constexpr std::uintptr_t kFirstRoot = 0x80000000u;
constexpr std::uintptr_t kLastRoot = 0x80000003u;
// Both limits count UTF-16 units as NameLength gives them, not bytes, so a name of 255 two-byte
// letters still fits.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
  unsigned long long id = 0;  // grows with each value made
};

struct Key {
  std::string name;
  // Set when the key leaves the tree. Handles share the node, so this flag is how they learn of
  // it.
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Key>> children;  // by folded name
  std::vector<Value> values;                             // in creation order
};

// Gives the form under which names are compared and children are stored. The cast to unsigned char
// is needed because toupper is undefined for negative values, which bytes above 127 can be in a
// plain char.
std::string Folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// UTF-16 units, as the system counts a name.
std::size_t NameLength(std::string_view name) {
  std::size_t units = 0;
  for (unsigned char c : name) {
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up starts a character
    // that takes a surrogate pair. So C3 A9 counts 1, and F0 9F 98 80 counts 2.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The parts are views into `path`, so its text must outlive them. Empty parts are dropped: "a\\b"
// with a doubled separator gives a and b, as does a trailing separator after b, and an empty path
// gives no parts.
std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t cut = path.find('\\');
    if (cut != 0) parts.push_back(path.substr(0, cut));
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

// Copies the whole subtree into new nodes, so that later changes to the live tree can't reach the
// copy. Values keep their ids, which a walk in progress relies on after a rollback.
std::shared_ptr<Key> Copy(const Key& key) {
  auto copy = std::make_shared<Key>();
  copy->name = key.name;
  copy->values = key.values;
  for (const auto& [folded, child] : key.children) copy->children[folded] = Copy(*child);
  return copy;
}

// The shared pointer keeps the node alive after its key was deleted, so that Lookup can still read
// the flag.
struct Handle {
  std::shared_ptr<Key> key;
  REGSAM access = 0;
};

constexpr std::uintptr_t kFirstHandle = 0x1000;

struct Store {
  // Recursive because a transaction holds it across calls: each call made inside locks it again on
  // the same thread, which would deadlock with a plain mutex.
  std::recursive_mutex mu;
  std::shared_ptr<Key> roots[4];
  std::map<std::uintptr_t, Handle> handles;
  // Grows by 4 with each open and goes back only in ResetRegistry, so a closed handle's number is
  // not handed out again before then.
  std::uintptr_t next = kFirstHandle;
  // Not wound back by a rollback. Ids therefore keep rising along each key's `values`, as the
  // binary search in RegEnumValue needs.
  unsigned long long nextValueId = 1;
  // Where each handle's walk of its key's values stands: the index it
  // answered last and that value's id.
  struct ValueWalk {
    DWORD index = 0;
    unsigned long long id = 0;
  };
  std::map<std::uintptr_t, ValueWalk> valueWalks;
  // The write transaction: its depth, whether an end asked to roll back,
  // and the roots as they were at its begin.
  int depth = 0;
  bool failed = false;
  std::shared_ptr<Key> saved[4];

  Store() {
    for (auto& root : roots) root = std::make_shared<Key>();
  }
};

Store& S() {
  // Never freed, so the store stays usable by code that runs while the process exits.
  static Store* const store = new Store();
  return *store;
}

// Call with the lock held. A root's number gives its index, 0x80000002 becoming roots[2], and a
// root has full access without an entry in `handles`. For a deleted key `out` is filled in
// although the answer is an error.
LONG Lookup(HKEY hKey, Handle* out) {
  const auto value = reinterpret_cast<std::uintptr_t>(hKey);
  if (value >= kFirstRoot && value <= kLastRoot) {
    *out = Handle{S().roots[value - kFirstRoot], KEY_ALL_ACCESS};
    return ERROR_SUCCESS;
  }
  auto it = S().handles.find(value);
  if (it == S().handles.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return out->key->deleted ? static_cast<LONG>(ERROR_KEY_DELETED) : static_cast<LONG>(ERROR_SUCCESS);
}

// On entry `size` is the room including the terminator, on success the length without it: "ab"
// needs 3 and hands back 2. When the room is too small, neither the buffer nor `size` is touched.
LONG CopyName(const std::string& name, char* buf, DWORD* size) {
  if (!buf || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// The type is handed out before the room is checked, so a caller gets it with ERROR_MORE_DATA too.
// Without a data buffer this is a size query and succeeds; with one, the size pointer is required.
LONG CopyData(const Value& v, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  const DWORD size = static_cast<DWORD>(v.data.size());
  if (lpType) *lpType = v.type;
  if (!lpData) {
    if (lpcbData) *lpcbData = size;
    return ERROR_SUCCESS;
  }
  if (!lpcbData) return ERROR_INVALID_PARAMETER;
  if (*lpcbData < size) {
    *lpcbData = size;
    return ERROR_MORE_DATA;
  }
  if (size) std::memcpy(lpData, v.data.data(), size);
  *lpcbData = size;
  return ERROR_SUCCESS;
}

// The pointer goes into the key's vector and holds only until a value is added or removed there.
Value* FindValue(Key& key, std::string_view name) {
  const std::string folded = Folded(name);
  for (Value& v : key.values)
    if (Folded(v.name) == folded) return &v;
  return nullptr;
}

bool BadSubKeyPath(const char* path) { return path != nullptr && path[0] == '\\'; }

// Walks the path from the handle's key and opens a new handle on the last part, making missing
// parts when `create` is set. An empty path opens another handle on the same key. The result is
// nulled first, so each later failure leaves it null.
LONG OpenKey(HKEY hKey, const char* lpSubKey, REGSAM sam, bool create, PHKEY phkResult, DWORD* disposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  const std::vector<std::string_view> parts = SplitPath(lpSubKey ? lpSubKey : "");
  // Checked before the walk, so that a part that is too long further down the path doesn't leave
  // the parts before it created.
  if (create) {
    for (std::string_view part : parts)
      if (NameLength(part) > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (BadSubKeyPath(lpSubKey)) return ERROR_BAD_PATHNAME;
  std::shared_ptr<Key> key = h.key;
  bool created = false;
  for (std::string_view part : parts) {
    const std::string folded = Folded(part);
    auto it = key->children.find(folded);
    if (it == key->children.end()) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      // The right is asked of the starting handle, and only once a part is missing: opening an
      // existing key through a create call needs no such right. The first missing part meets this
      // test, so a refusal leaves nothing behind.
      if (!(h.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      auto child = std::make_shared<Key>();
      child->name = std::string(part);
      it = key->children.emplace(folded, child).first;
      // A new key has no children, so once one part is made the rest are too. The flag thus tells
      // whether the last part is new, which is what the disposition reports.
      created = true;
    } else {
      created = false;
    }
    key = it->second;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  const std::uintptr_t value = S().next;
  S().next += 4;
  // MAXIMUM_ALLOWED is turned into real rights here, since later calls test single bits such as
  // KEY_SET_VALUE in the stored access.
  S().handles[value] = Handle{key, (sam & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : sam};
  *phkResult = reinterpret_cast<HKEY>(value);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LONG RegCreateKey(HKEY hKey, const char* lpSubKey, PHKEY phkResult) {
  return OpenKey(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LONG RegCreateKeyEx(HKEY hKey, const char* lpSubKey, DWORD, char*, DWORD, REGSAM samDesired, const void*,
                    PHKEY phkResult, DWORD* lpdwDisposition) {
  return OpenKey(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LONG RegQueryValueEx(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  // A null name means the value with the empty name, here as in the calls that set and delete
  // values.
  const Value* v = FindValue(*h.key, lpValueName ? lpValueName : "");
  if (v) return CopyData(*v, lpType, lpData, lpcbData);
  // Only a size query gets 0 for a missing value; a caller that passed a buffer keeps its size as
  // it was.
  if (!lpData && lpcbData) *lpcbData = 0;
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::string_view name = lpValueName ? lpValueName : "";
  if (NameLength(name) > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  // Writing to an existing value changes its type and data only. It keeps the name as first
  // written and its id, and so its place in the listing.
  Value* v = FindValue(*h.key, name);
  if (!v) {
    h.key->values.push_back(Value{std::string(name), dwType, std::string(), S().nextValueId++});
    // Taken again from the vector, as `v` was null and the new element is its last.
    v = &h.key->values.back();
  }
  v->type = dwType;
  v->data.assign(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
  return ERROR_SUCCESS;
}

// The index is counted afresh on each call, unlike in RegEnumValue: with keys A, B and C, deleting
// A after index 0 makes index 1 answer C. The name is copied out under the lock, and the caller's
// buffers are filled after its release.
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass, DWORD* lpcchClass,
                  FILETIME* lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::string name;
  {
    std::lock_guard<std::recursive_mutex> lock(S().mu);
    Handle h;
    const LONG rc = Lookup(hKey, &h);
    if (rc != ERROR_SUCCESS) return rc;
    if (dwIndex >= h.key->children.size()) return ERROR_NO_MORE_ITEMS;
    auto it = h.key->children.begin();
    std::advance(it, dwIndex);
    name = it->second->name;
  }
  // A room of 0 is left alone, because even an empty class needs one character for its terminator.
  if (lpClass && lpcchClass && *lpcchClass) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{};
  return CopyName(name, lpName, lpcchName);
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
  // `cchName` is this function's own copy, so the length written back to it doesn't reach the
  // caller.
  return RegEnumKeyEx(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                  BYTE* lpData, DWORD* lpcbData) {
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  // As the store on disk: the next index goes on after the value handed
  // out last, the same index reads from it, any other counts from the
  // first.
  const std::vector<Value>& values = h.key->values;
  const auto handle = reinterpret_cast<std::uintptr_t>(hKey);
  auto it = values.end();
  const auto walk = S().valueWalks.find(handle);
  // Index 0 starts over. For example, with ids 1, 2 and 3, index 0 hands out id 1; if that value
  // is then deleted, index 1 looks for the first id from 2 on and finds 2, where plain counting
  // would skip to 3. Asking for the same index again looks from the remembered id itself.
  if (walk != S().valueWalks.end() && dwIndex > 0 &&
      (walk->second.index + 1 == dwIndex || walk->second.index == dwIndex)) {
    const unsigned long long from = walk->second.id + (walk->second.index == dwIndex ? 0 : 1);
    it = std::lower_bound(values.begin(), values.end(), from,
                          [](const Value& v, unsigned long long id) { return v.id < id; });
  } else if (dwIndex < values.size()) {
    it = values.begin() + dwIndex;
  }
  if (it == values.end()) {
    // With the walk forgotten, the next call on this handle counts its index from the first value.
    if (walk != S().valueWalks.end()) S().valueWalks.erase(walk);
    return ERROR_NO_MORE_ITEMS;
  }
  const Value& v = *it;
  // Recorded before the name is copied, so that a caller told its buffer is too small gets the
  // same value when it asks for this index again.
  S().valueWalks[handle] = Store::ValueWalk{dwIndex, v.id};
  rc = CopyName(v.name, lpValueName, lpcchValueName);
  if (rc == ERROR_MORE_DATA) {
    // The null data pointer makes this a size query, so the caller's data buffer stays untouched.
    CopyData(v, lpType, nullptr, lpcbData);  // the type and data size come with it
    return rc;
  }
  return rc != ERROR_SUCCESS ? rc : CopyData(v, lpType, lpData, lpcbData);
}

// Unlinks one key without children. The path is followed down to the parent of its last part,
// because removal is done in the parent's map; with a single part the parent is the handle's own
// key.
LONG RegDeleteKey(HKEY hKey, const char* lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (BadSubKeyPath(lpSubKey)) return ERROR_BAD_PATHNAME;
  const std::vector<std::string_view> parts = SplitPath(lpSubKey);
  if (parts.empty()) return ERROR_ACCESS_DENIED;  // a key deletes itself only through its parent here
  std::shared_ptr<Key> parent = h.key;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = parent->children.find(Folded(parts[i]));
    if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    parent = it->second;
  }
  auto it = parent->children.find(Folded(parts.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  if (!it->second->children.empty()) return ERROR_ACCESS_DENIED;
  // Must come before the erase, which drops the map's reference and makes `it` invalid.
  it->second->deleted = true;
  parent->children.erase(it);
  return ERROR_SUCCESS;
}

namespace {

// The key holding the last of `parts` below `from` (which must not be empty).
LONG ParentOf(std::shared_ptr<Key> from, const std::vector<std::string_view>& parts, std::shared_ptr<Key>* parent) {
  // Stops one short of the end: for the parts a, b and c it goes through a and b and hands back b.
  // A single part hands back `from` itself.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = from->children.find(Folded(parts[i]));
    if (it == from->children.end()) return ERROR_FILE_NOT_FOUND;
    from = it->second;
  }
  *parent = from;
  return ERROR_SUCCESS;
}

// Flags the whole subtree, since a handle may be open on a key at any depth and Lookup reads only
// that key's own flag.
void MarkDeleted(Key& key) {
  key.deleted = true;
  for (auto& entry : key.children) MarkDeleted(*entry.second);
}

}  // namespace

// Removes a key with its subtree, where RegDeleteKey refuses one that has sub-keys. Keys are
// flagged before they are unlinked, so that handles on them answer ERROR_KEY_DELETED.
LONG RegDeleteTree(HKEY hKey, const char* lpSubKey) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (BadSubKeyPath(lpSubKey)) return ERROR_BAD_PATHNAME;
  const std::vector<std::string_view> parts = SplitPath(lpSubKey ? lpSubKey : "");
  if (parts.empty()) {
    // Null or empty: what the key holds goes, the key stays.
    for (auto& entry : h.key->children) MarkDeleted(*entry.second);
    h.key->children.clear();
    h.key->values.clear();
    return ERROR_SUCCESS;
  }
  std::shared_ptr<Key> parent;
  rc = ParentOf(h.key, parts, &parent);
  if (rc != ERROR_SUCCESS) return rc;
  auto it = parent->children.find(Folded(parts.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  MarkDeleted(*it->second);
  parent->children.erase(it);
  return ERROR_SUCCESS;
}

LONG RegRenameKey(HKEY hKey, const char* lpSubKeyName, const char* lpNewKeyName) {
  const std::string_view name = lpNewKeyName ? lpNewKeyName : "";
  // The new name is a single part, not a path, so a backslash is refused: a key stored under such
  // a name could never be reached, as SplitPath cuts there.
  if (name.empty() || name.find('\\') != std::string_view::npos || NameLength(name) > kMaxKeyNameLength)
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if ((h.access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != (KEY_SET_VALUE | KEY_CREATE_SUB_KEY))
    return ERROR_ACCESS_DENIED;
  if (BadSubKeyPath(lpSubKeyName)) return ERROR_BAD_PATHNAME;
  const std::vector<std::string_view> parts = SplitPath(lpSubKeyName ? lpSubKeyName : "");
  if (parts.empty()) return ERROR_ACCESS_DENIED;  // a key is renamed only through its parent here
  std::shared_ptr<Key> parent;
  rc = ParentOf(h.key, parts, &parent);
  if (rc != ERROR_SUCCESS) return rc;
  auto it = parent->children.find(Folded(parts.back()));
  if (it == parent->children.end()) return ERROR_FILE_NOT_FOUND;
  const std::string folded = Folded(name);
  // A change of case only, such as ab to AB, keeps the map entry and would otherwise collide with
  // itself. For a different name the node moves to its new place in name order.
  if (folded != it->first) {
    if (parent->children.count(folded)) return ERROR_ALREADY_EXISTS;
    // Holds the node across the erase, which would free it if no handle were open on it. As the
    // same node goes back in, open handles and sub-keys survive the rename.
    std::shared_ptr<Key> key = it->second;
    parent->children.erase(it);
    it = parent->children.emplace(folded, key).first;
  }
  it->second->name = std::string(name);
  return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY hKey, const char* lpValueName) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(h.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Value* v = FindValue(*h.key, lpValueName ? lpValueName : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  // The pointer's distance from the vector's start is its index. Erasing in place keeps the
  // remaining ids in rising order.
  h.key->values.erase(h.key->values.begin() + (v - h.key->values.data()));
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  const auto value = reinterpret_cast<std::uintptr_t>(hKey);
  // Roots have no entry in `handles`, so closing one succeeds and changes nothing; its value walk
  // stays as well.
  if (value >= kFirstRoot && value <= kLastRoot) return ERROR_SUCCESS;
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  S().valueWalks.erase(value);
  // Lookup is passed over on purpose: it reports an error for a deleted key, whose handle must
  // still be closable.
  return S().handles.erase(value) ? static_cast<LONG>(ERROR_SUCCESS) : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

// Accepts this machine under its various names: none, ".", localhost or its host name, in either
// case and after leading slashes. The result is an ordinary handle on the root, to be closed like
// others.
LONG RegConnectRegistry(const char* lpMachineName, HKEY hKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  if (root < kFirstRoot || root > kLastRoot) return ERROR_INVALID_HANDLE;
  std::string_view name = lpMachineName ? lpMachineName : "";
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
  char host[256] = {};
  // One byte less than the buffer, which was zeroed, so the name ends in a null even if it was cut
  // short.
  gethostname(host, sizeof host - 1);
  if (!name.empty() && name != "." && Folded(name) != "LOCALHOST" && Folded(name) != Folded(host))
    return ERROR_NOT_SUPPORTED;
  return RegOpenKeyEx(hKey, nullptr, 0, MAXIMUM_ALLOWED, phkResult);
}

// Each successful begin adds one hold on the lock, so it needs its own end on the same thread. The
// handle only has to be valid: the transaction covers all four roots, whichever key it names.
LONG RegBeginWriteTransaction(HKEY hKey) {
  S().mu.lock();  // held until the matching end
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) {
    S().mu.unlock();
    return rc;
  }
  // Only the outermost begin copies the roots, since nested ones are undone with it as a whole.
  if (S().depth++ == 0) {
    S().failed = false;
    for (int i = 0; i < 4; ++i) S().saved[i] = Copy(*S().roots[i]);
  }
  return ERROR_SUCCESS;
}

LONG RegEndWriteTransaction(HKEY hKey, BOOL commit) {
  // Trying instead of waiting lets a thread that began nothing get an error at once while another
  // holds a transaction. The owner succeeds, as the mutex is recursive.
  std::unique_lock<std::recursive_mutex> lock(S().mu, std::try_to_lock);
  if (!lock.owns_lock() || S().depth == 0) return ERROR_INVALID_PARAMETER;
  Handle h;
  const LONG rc = Lookup(hKey, &h);
  if (rc != ERROR_SUCCESS) return rc;
  // Settled before this end's own rollback is noted. After two begins, an inner end with FALSE
  // answers success and sets `failed`; the outer end with TRUE then answers 6704 and the roots are
  // restored.
  const LONG answer =
      commit && S().failed ? static_cast<LONG>(ERROR_TRANSACTION_ALREADY_ABORTED) : static_cast<LONG>(ERROR_SUCCESS);
  if (!commit) S().failed = true;
  if (--S().depth == 0) {
    if (S().failed) {
      // The roots' contents as they were; handles keep the keys they hold.
      for (int i = 0; i < 4; ++i) {
        // The contents are put into the existing root nodes instead of swapping the nodes, because
        // handles opened on a root share them and must go on seeing the live tree.
        S().roots[i]->children = S().saved[i]->children;
        S().roots[i]->values = S().saved[i]->values;
      }
    }
    for (auto& saved : S().saved) saved.reset();
  }
  // `lock` gives back only the hold taken in this call, so the one left by the begin is released
  // by hand.
  S().mu.unlock();  // the begin's
  return answer;
}

// The store lives in memory only: there is no journal to write back.
LONG RegFlushKey(HKEY hKey) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  // With nothing to write, the only errors left are those of the handle itself: unknown, or on a
  // deleted key.
  return Lookup(hKey, &h);
}

LONG RegMarkSecretValues(HKEY hKey, const char*, const char* lpValueNamePattern) {
  const auto root = reinterpret_cast<std::uintptr_t>(hKey);
  // The arguments are checked but nothing is recorded: the call only answers whether the root and
  // a non-empty pattern are acceptable.
  if (root != 0x80000002u && root != 0x80000003u) return ERROR_INVALID_PARAMETER;
  if (!lpValueNamePattern || !*lpValueNamePattern) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

// The store in memory lies on no path: nothing on its way is refused.
// A store in memory is never damaged.
LONG RegCheckWholeStore(HKEY hKey) {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  Handle h;
  return Lookup(hKey, &h);
}

std::string RegStoreRefusal(HKEY) { return std::string(); }

std::string fuzz::RegistryLeftovers() {
  // In the order of `roots`, as one index serves both arrays.
  static const char* const kRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  // The recursive lock lets this run on the thread that left a transaction open, which is one of
  // the things it reports.
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const Key& root = *S().roots[i];
    if (!root.values.empty())
      out += std::string(kRoots[i]) + ": " + std::to_string(root.values.size()) + " value(s), the first \"" +
             root.values.front().name + "\"\n";
    if (!root.children.empty())
      out += std::string(kRoots[i]) + ": " + std::to_string(root.children.size()) + " key(s), the first \"" +
             root.children.begin()->second->name + "\"\n";
  }
  if (!S().handles.empty()) out += std::to_string(S().handles.size()) + " open handle(s)\n";
  if (S().depth > 0) out += "a write transaction left open\n";
  return out;
}

void fuzz::ResetRegistry() {
  std::lock_guard<std::recursive_mutex> lock(S().mu);
  // The lock a begun transaction holds until its end.
  for (; S().depth > 0; --S().depth) S().mu.unlock();
  S().failed = false;
  // The copies are dropped and not restored, since the roots are emptied next anyway.
  for (auto& saved : S().saved) saved.reset();
  for (auto& root : S().roots) {
    for (auto& entry : root->children) MarkDeleted(*entry.second);
    root->children.clear();
    root->values.clear();
  }
  S().handles.clear();
  // Has to go together with the ids starting over, as a remembered id from before would place a
  // walk wrongly among the new ones.
  S().valueWalks.clear();
  // Starting again from the same number gives an input the same handle values whatever ran before
  // it, so a failure can be reproduced alone.
  S().next = kFirstHandle;
  S().nextValueId = 1;
}

fuzz::FreshRegistry::FreshRegistry() {
  const std::string left = RegistryLeftovers();
  if (left.empty()) return;
  // Printed before the abort, which libFuzzer reports as a crash of the current input although an
  // earlier one left the state.
  std::fprintf(stderr, "An earlier input left this in the registry store:\n%s", left.c_str());
  std::abort();
}
