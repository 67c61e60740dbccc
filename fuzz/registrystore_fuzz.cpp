// The registry store itself (platform/registry_sqlite.cpp, SQLite files in
// the scratch folder), driven by a sequence of calls that the input spells:
// keys created, opened, closed and deleted, values written, read and
// deleted, listings by index with buffers too small (234) and large
// enough, write transactions committed and rolled back, checkpoints, and a
// second connection to the same files (the folder named once more through
// "<folder>/.", as another process would hold it). Two roots are used: the
// user's, and the machine's with its secrets file (values named "*b*" of
// the key "a" are kept secret).
//
// A model of the keys and values follows every call, and each answer is
// checked against it: a value read back is the one written, a listed value
// or key exists with what it holds, a listing of a key that nothing changed
// meanwhile holds every value in creation order and every sub-key in name
// order, the codes 2, 5, 87, 161, 234, 259, 1018 and 6704 come where they
// should (with what the calls hand out beside them). A
// violated check prints what differed and aborts, so libFuzzer reports the
// input. Each input meets empty stores and leaves them empty (its open
// transactions rolled back, its handles closed, both roots emptied).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/registry.h"

namespace {

constexpr int kRoots = 2;        // HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE
constexpr int kConnections = 2;  // the folder, and the folder named through "."
constexpr int kSlots = 6;        // open handles an input keeps
constexpr std::size_t kMaxInput = 4096;

const HKEY kRootKeys[kRoots] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
std::string g_folders[kConnections];

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "registry store check failed: %s\n", what.c_str());
  std::abort();
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// FUZZ_TRACE set: every checked call on the standard error, to follow an
// input that failed.
bool Tracing() {
  static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
  return on;
}

void Expect(LONG got, LONG want, const std::string& call) {
  if (Tracing()) std::fprintf(stderr, "  %s: %ld\n", call.c_str(), static_cast<long>(got));
  if (got != want) Fail(call + ": " + std::to_string(got) + ", expected " + std::to_string(want));
}

// Root handles find their store through the environment at each call.
void UseConnection(int connection) { setenv("HARBIX_REGISTRY_DIR", g_folders[connection].c_str(), 1); }

// The names of the inputs: case pairs (ASCII and beyond), the empty name, a
// blank, a backslash (a path separator for keys, a plain character for
// values), and names at and past the limits (255 for a key part, 16,383 for
// a value).
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {"a",
                                                 "A",
                                                 "b",
                                                 "B",
                                                 "ab",
                                                 "aB",
                                                 "\xC3\xA9",
                                                 "\xC3\x89",
                                                 "x y",
                                                 "",
                                                 "a\\b",
                                                 "c",
                                                 std::string(255, 'k'),
                                                 std::string(256, 'k'),
                                                 std::string(16383, 'v'),
                                                 std::string(16384, 'v')};
  return names;
}

// Names compared as the store compares them, for the names above.
std::string Folded(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= 'a' && c <= 'z') {
      out += static_cast<char>(c - 32);
    } else if (c == '\xC3' && i + 1 < name.size() && name[i + 1] == '\xA9') {
      out += "\xC3\x89";
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// ---------------------------------------------------------------------------
// The model.

struct Value {
  std::string name;  // as first written
  DWORD type = 0;
  std::string data;
};

struct Node {
  std::string name;
  int parent = -1;
  bool deleted = false;
  std::map<std::string, int> children;  // by folded name: the listing's order
  std::vector<Value> values;            // in creation order
};

struct Root {
  std::vector<Node> nodes;     // what this process's writes made; 0 is the root key
  std::vector<Node> snapshot;  // what others see while a transaction is open
  int txConnection = -1;
  int txDepth = 0;
  bool txFailed = false;
  unsigned long changes = 0;  // every change of what any connection sees
};

Root g_model[kRoots];

// What a connection sees of a root: its own transaction's writes, or what
// was committed before another connection's transaction began.
const std::vector<Node>& View(int root, int connection) {
  const Root& r = g_model[root];
  return r.txConnection >= 0 && r.txConnection != connection ? r.snapshot : r.nodes;
}

bool Alive(const std::vector<Node>& nodes, int node) {
  return node >= 0 && node < static_cast<int>(nodes.size()) && !nodes[node].deleted;
}

const Value* FindValue(const Node& node, std::string_view name) {
  const std::string folded = Folded(name);
  for (const Value& v : node.values)
    if (Folded(v.name) == folded) return &v;
  return nullptr;
}

int FindChild(const std::vector<Node>& nodes, int node, const std::string& part) {
  const auto it = nodes[node].children.find(Folded(part));
  return it == nodes[node].children.end() ? -1 : it->second;
}

// The node a path names below `node`, or -1.
int Resolve(const std::vector<Node>& nodes, int node, std::string_view path) {
  for (const std::string& part : PathParts(path)) {
    node = FindChild(nodes, node, part);
    if (node < 0) return -1;
  }
  return node;
}

void Kill(std::vector<Node>& nodes, int node) {
  for (const auto& child : nodes[node].children) Kill(nodes, child.second);
  nodes[node].children.clear();
  nodes[node].values.clear();
  nodes[node].deleted = true;
}

void Unlink(std::vector<Node>& nodes, int node) {
  Node& parent = nodes[nodes[node].parent];
  parent.children.erase(Folded(nodes[node].name));
  Kill(nodes, node);
}

std::string PathOf(const std::vector<Node>& nodes, int node) {
  std::string path;
  for (; node > 0; node = nodes[node].parent) path = nodes[node].name + (path.empty() ? "" : "\\" + path);
  return path;
}

// ---------------------------------------------------------------------------
// Handles.

struct Walk {
  bool active = false;
  DWORD index = 0;
  unsigned long changes = 0;  // of the root when the walk began
  std::vector<std::string> names;
};

struct Slot {
  HKEY key = nullptr;
  int root = 0;
  int connection = 0;
  int node = 0;
  bool canWrite = false;
  bool canCreate = false;
  Walk values;
  Walk keys;
};

Slot g_slots[kSlots];

// A handle the calls act on: an open slot, or a root through a connection.
struct Target {
  HKEY key;
  int root;
  int connection;
  int node;
  bool canWrite;
  bool canCreate;
  Slot* slot;  // null for a root
};

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  Target PickTarget() {
    const uint8_t b = Byte();
    if (!(b & 0x80)) {
      Slot& s = g_slots[b % kSlots];
      if (s.key) return Target{s.key, s.root, s.connection, s.node, s.canWrite, s.canCreate, &s};
    }
    const int root = b & 1, connection = (b >> 1) & 1;
    UseConnection(connection);
    return Target{kRootKeys[root], root, connection, 0, true, true, nullptr};
  }
  std::string PickName() { return Names()[Byte() % Names().size()]; }
  // A path of up to three parts, a doubled separator here and there.
  std::string PickPath() {
    const uint8_t b = Byte();
    std::string path;
    for (int i = 0; i < b % 4; ++i) {
      if (i) path += (b & 0x40) ? "\\\\" : "\\";
      path += Names()[Byte() % 12];  // the short names
    }
    if ((b & 0x80) && !path.empty()) path = Names()[12 + Byte() % 2] + "\\" + path;
    return path;
  }
  std::string PickData() {
    static const std::size_t kLarge[] = {100, 1000, 5000, 70000};
    const uint8_t b = Byte() % 32;
    const std::size_t size = b < 28 ? b : kLarge[b - 28];
    std::string data;
    for (std::size_t i = 0; i < size; ++i) data += static_cast<char>(More() && i < 64 ? Byte() : i * 7);
    return data;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Whether a write through this target would have to wait for another
// connection's transaction on the same files (15 seconds, then 170): such
// writes are left out.
bool WriteWouldWait(const Target& t) {
  const Root& r = g_model[t.root];
  return r.txConnection >= 0 && r.txConnection != t.connection;
}

void Changed(int root) { ++g_model[root].changes; }

// ---------------------------------------------------------------------------
// The calls.

void CloseSlot(Slot& s) {
  if (!s.key) return;
  Expect(RegCloseKey(s.key), ERROR_SUCCESS, "RegCloseKey");
  Expect(RegCloseKey(s.key), ERROR_INVALID_HANDLE, "RegCloseKey of a closed handle");
  s = Slot{};
}

Slot& FreeSlot(uint8_t b) {
  Slot& s = g_slots[b % kSlots];
  CloseSlot(s);
  return s;
}

void OpenOrCreate(Input& in, bool create) {
  Target t = in.PickTarget();
  const std::string path = in.PickPath();
  static const REGSAM kAccess[] = {KEY_ALL_ACCESS, MAXIMUM_ALLOWED, KEY_READ, KEY_WRITE};
  const REGSAM sam = kAccess[in.Byte() % 4];
  Slot& slot = FreeSlot(in.Byte());
  if (t.slot == &slot) return;  // its handle was just closed
  const std::vector<Node>& view = View(t.root, t.connection);
  const int found = Alive(view, t.node) ? Resolve(view, t.node, path) : -1;
  if (create && found < 0 && WriteWouldWait(t)) return;

  // A value no call hands out: a failed call sets the result to null.
  HKEY key = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x7777));
  DWORD disposition = 0;
  const LONG rc = create ? RegCreateKeyEx(t.key, path.c_str(), 0, nullptr, 0, sam, nullptr, &key, &disposition)
                         : RegOpenKeyEx(t.key, path.c_str(), 0, sam, &key);
  const std::string call = std::string(create ? "RegCreateKeyEx" : "RegOpenKeyEx") + " '" + path.substr(0, 40) + "'";
  if (rc != ERROR_SUCCESS) Check(key == nullptr, call + ": failed, and the result is not null");
  bool tooLong = false;
  for (const std::string& part : PathParts(path)) tooLong = tooLong || part.size() > 255;
  int node = found;
  if (create && tooLong) {
    Expect(rc, ERROR_INVALID_PARAMETER, call);
    return;
  }
  if (!path.empty() && path[0] == '\\') {
    Expect(rc, ERROR_BAD_PATHNAME, call);
    return;
  }
  if (!Alive(view, t.node)) {
    Expect(rc, ERROR_KEY_DELETED, call);
    return;
  }
  if (found < 0 && !create) {
    Expect(rc, ERROR_FILE_NOT_FOUND, call);
    return;
  }
  if (found < 0 && !t.canCreate) {
    Expect(rc, ERROR_ACCESS_DENIED, call);
    return;
  }
  Expect(rc, ERROR_SUCCESS, call);
  if (create) Expect(disposition, found < 0 ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY, call + " disposition");
  if (found < 0) {
    // Created: every missing part of the path.
    std::vector<Node>& nodes = g_model[t.root].nodes;
    node = t.node;
    for (const std::string& part : PathParts(path)) {
      int child = FindChild(nodes, node, part);
      if (child < 0) {
        child = static_cast<int>(nodes.size());
        Node n;
        n.name = part;
        n.parent = node;
        nodes.push_back(std::move(n));
        nodes[node].children[Folded(part)] = child;
      }
      node = child;
    }
    Changed(t.root);
  }
  const bool full = sam == KEY_ALL_ACCESS || sam == MAXIMUM_ALLOWED || sam == KEY_WRITE;
  slot.key = key;
  slot.root = t.root;
  slot.connection = t.connection;
  slot.node = node;
  slot.canWrite = full;
  slot.canCreate = full;
}

void SetValue(Input& in) {
  const Target t = in.PickTarget();
  const std::string name = in.PickName();
  static const DWORD kTypes[] = {REG_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE, REG_QWORD, REG_EXPAND_SZ};
  const uint8_t tb = in.Byte();
  const DWORD type = tb % 8 < 7 ? kTypes[tb % 8] : tb;
  const std::string data = in.PickData();
  if (WriteWouldWait(t)) return;
  const LONG rc = RegSetValueEx(t.key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
  const std::string call = "RegSetValueEx '" + name.substr(0, 40) + "'";
  std::vector<Node>& nodes = g_model[t.root].nodes;
  if (!t.canWrite) return Expect(rc, ERROR_ACCESS_DENIED, call);
  if (name.size() > 16383) return Expect(rc, ERROR_INVALID_PARAMETER, call);
  if (!Alive(nodes, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
  Expect(rc, ERROR_SUCCESS, call);
  Node& node = nodes[t.node];
  bool found = false;
  for (Value& v : node.values) {
    if (Folded(v.name) == Folded(name)) {
      v.type = type;
      v.data = data;
      found = true;
    }
  }
  if (!found) node.values.push_back(Value{name, type, data});
  Changed(t.root);

  // Read back at once.
  std::string back(data.size() + 1, '\0');
  DWORD backType = 0, backSize = static_cast<DWORD>(back.size());
  Expect(RegQueryValueEx(t.key, name.c_str(), nullptr, &backType, reinterpret_cast<BYTE*>(back.data()), &backSize),
         ERROR_SUCCESS, call + " read back");
  Check(backType == type && back.substr(0, backSize) == data && backSize == data.size(),
        call + ": the value read back is not the one written");
}

// Checks a value's type and data, as handed out (`given` the room there
// was for the data, `size` the size handed back), against the model.
void CheckData(const Value& v, LONG rc, DWORD type, const BYTE* data, DWORD given, DWORD size, bool sizeAsked,
               const std::string& call) {
  Check(type == v.type, call + ": type " + std::to_string(type) + ", model " + std::to_string(v.type));
  if (!sizeAsked) {
    Expect(rc, ERROR_SUCCESS, call);
  } else if (!data) {
    Expect(rc, ERROR_SUCCESS, call);
    Check(size == v.data.size(), call + ": size " + std::to_string(size));
  } else if (given < v.data.size()) {
    Expect(rc, ERROR_MORE_DATA, call);
    Check(size == v.data.size(), call + ": size needed " + std::to_string(size));
  } else {
    Expect(rc, ERROR_SUCCESS, call);
    Check(size == v.data.size() && std::string_view(reinterpret_cast<const char*>(data), size) == v.data,
          call + ": data differ from what was written");
  }
}

std::vector<BYTE>& Buffer() {
  static std::vector<BYTE> buffer(1 << 17);
  return buffer;
}

void QueryValue(Input& in) {
  const Target t = in.PickTarget();
  const std::string name = in.PickName();
  const uint8_t mode = in.Byte() % 5;
  const std::vector<Node>& view = View(t.root, t.connection);
  const Value* v = Alive(view, t.node) ? FindValue(view[t.node], name) : nullptr;
  DWORD type = 0xFFFF;
  DWORD size = 0;
  BYTE* data = nullptr;
  switch (mode) {
    case 0: size = 77; break;  // size only
    case 1: break;             // type only
    case 2: data = Buffer().data(); break;
    case 3:
      data = Buffer().data();
      size = v && !v->data.empty() ? static_cast<DWORD>(v->data.size() - 1) : 0;
      break;
    default: data = Buffer().data(); size = static_cast<DWORD>(Buffer().size());
  }
  const DWORD given = size;
  const std::string call = "RegQueryValueEx '" + name.substr(0, 40) + "'";
  const LONG rc = RegQueryValueEx(t.key, name.c_str(), nullptr, &type, data, mode == 1 ? nullptr : &size);
  if (!Alive(view, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
  if (!v) {
    if (mode == 0) Check(size == 0, call + ": a missing value's size " + std::to_string(size));
    return Expect(rc, ERROR_FILE_NOT_FOUND, call);
  }
  if (mode == 1) {
    Expect(rc, ERROR_SUCCESS, call);
    Check(type == v->type, call + ": type");
    return;
  }
  CheckData(*v, rc, type, data, given, size, true, call);
}

void DeleteValue(Input& in) {
  const Target t = in.PickTarget();
  const std::string name = in.PickName();
  if (WriteWouldWait(t)) return;
  const LONG rc = RegDeleteValue(t.key, name.c_str());
  const std::string call = "RegDeleteValue '" + name.substr(0, 40) + "'";
  std::vector<Node>& nodes = g_model[t.root].nodes;
  if (!t.canWrite) return Expect(rc, ERROR_ACCESS_DENIED, call);
  if (!Alive(nodes, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
  std::vector<Value>& values = nodes[t.node].values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (Folded(it->name) == Folded(name)) {
      Expect(rc, ERROR_SUCCESS, call);
      values.erase(it);
      Changed(t.root);
      return;
    }
  }
  Expect(rc, ERROR_FILE_NOT_FOUND, call);
}

void DeleteKey(Input& in, bool tree) {
  const Target t = in.PickTarget();
  const uint8_t mode = in.Byte();
  const std::string path = in.PickPath();
  // RegDeleteTree(key, null or ""): what the key holds.
  const bool whole = tree && ((mode & 1) || path.empty());
  if (WriteWouldWait(t)) return;
  const LONG rc = tree ? RegDeleteTree(t.key, (mode & 1) ? nullptr : path.c_str()) : RegDeleteKey(t.key, path.c_str());
  const std::string call = std::string(tree ? "RegDeleteTree" : "RegDeleteKey") + " '" + path.substr(0, 40) + "'";
  std::vector<Node>& nodes = g_model[t.root].nodes;
  if (!(tree && (mode & 1)) && !path.empty() && path[0] == '\\') return Expect(rc, ERROR_BAD_PATHNAME, call);
  if (!Alive(nodes, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
  const int node = whole ? t.node : Resolve(nodes, t.node, path);
  if (node < 0) return Expect(rc, ERROR_FILE_NOT_FOUND, call);
  if (whole) {
    Expect(rc, ERROR_SUCCESS, call);
    std::vector<int> children;
    for (const auto& child : nodes[node].children) children.push_back(child.second);
    for (int child : children) Unlink(nodes, child);
    nodes[node].values.clear();
  } else if (node == 0 || (!tree && !nodes[node].children.empty())) {
    return Expect(rc, ERROR_ACCESS_DENIED, call);
  } else {
    Expect(rc, ERROR_SUCCESS, call);
    Unlink(nodes, node);
  }
  Changed(t.root);
}

// One step of a listing of values. A buffer that is too small gets 234 and
// the same index is asked again with room enough, as callers do.
void ValueStep(Slot& s, Input& in) {
  static const DWORD kNameRoom[] = {1, 2, 4, 20000};
  const DWORD nameRoom = kNameRoom[in.Byte() % 4];
  const uint8_t dataMode = in.Byte() % 4;
  Walk& w = s.values;
  if (!w.active) w = Walk{true, 0, g_model[s.root].changes, {}};
  std::string name(20000, '\0');
  DWORD cch = nameRoom, type = 0xFFFF;
  DWORD size = dataMode == 2 ? 3 : static_cast<DWORD>(Buffer().size());
  BYTE* data = dataMode >= 2 ? Buffer().data() : nullptr;
  const DWORD given = size;
  const std::string call = "RegEnumValue " + std::to_string(w.index);
  LONG rc = RegEnumValue(s.key, w.index, name.data(), &cch, nullptr, &type, data, dataMode == 0 ? nullptr : &size);
  // A 234 (the name or the data did not fit) still gives the value's type
  // and data size.
  const LONG first = rc;
  const DWORD firstType = type, firstSize = size;
  const std::vector<Node>& view = View(s.root, s.connection);
  if (!Alive(view, s.node)) {
    Expect(rc, ERROR_KEY_DELETED, call);
    w.active = false;
    return;
  }
  const bool clean = w.changes == g_model[s.root].changes;
  const std::vector<Value>& values = view[s.node].values;
  if (rc == ERROR_NO_MORE_ITEMS) {
    if (clean) {
      Check(w.names.size() == values.size(), call + ": " + std::to_string(w.names.size()) + " values listed, " +
                                                 std::to_string(values.size()) + " in the key");
      for (std::size_t i = 0; i < values.size(); ++i)
        Check(w.names[i] == values[i].name, call + ": value " + std::to_string(i) + " listed out of creation order");
    }
    w.active = false;
    return;
  }
  if (rc == ERROR_MORE_DATA) {
    // Again with room for any name; the data as before.
    DWORD cch2 = static_cast<DWORD>(name.size());
    size = given;
    rc = RegEnumValue(s.key, w.index, name.data(), &cch2, nullptr, &type, data, dataMode == 0 ? nullptr : &size);
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA)
      Check(cch2 + 1 > nameRoom || (data && given < size), call + ": 234 with room for the name and the data");
    cch = cch2;
  }
  if (rc == ERROR_MORE_DATA && !(data && given < size)) Fail(call + ": 234 twice for the name");
  if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) Fail(call + ": " + std::to_string(rc));
  name.resize(cch);
  const Value* v = FindValue(view[s.node], name);
  Check(v != nullptr, call + ": listed value '" + name.substr(0, 40) + "' does not exist");
  Check(v->name == name, call + ": listed as '" + name.substr(0, 40) + "', written as '" + v->name.substr(0, 40) + "'");
  CheckData(*v, rc, type, data, given, size, dataMode != 0, call);
  if (first == ERROR_MORE_DATA) {
    Check(firstType == v->type, call + ": 234 with type " + std::to_string(firstType));
    Check(dataMode == 0 || firstSize == v->data.size(), call + ": 234 with data size " + std::to_string(firstSize));
  }
  // And the same through a read of its own.
  DWORD readSize = 0;
  Expect(RegQueryValueEx(s.key, name.c_str(), nullptr, nullptr, nullptr, &readSize), ERROR_SUCCESS,
         call + " then RegQueryValueEx");
  Check(readSize == v->data.size(), call + ": the listed value reads with another size");
  if (clean) w.names.push_back(name);
  ++w.index;
}

// One step of a listing of sub-keys, as above.
void KeyStep(Slot& s, Input& in) {
  static const DWORD kNameRoom[] = {1, 2, 3, 300};
  const DWORD nameRoom = kNameRoom[in.Byte() % 4];
  Walk& w = s.keys;
  if (!w.active) w = Walk{true, 0, g_model[s.root].changes, {}};
  char name[300];
  DWORD cch = nameRoom;
  const std::string call = "RegEnumKeyEx " + std::to_string(w.index);
  LONG rc = RegEnumKeyEx(s.key, w.index, name, &cch, nullptr, nullptr, nullptr, nullptr);
  const std::vector<Node>& view = View(s.root, s.connection);
  if (!Alive(view, s.node)) {
    Expect(rc, ERROR_KEY_DELETED, call);
    w.active = false;
    return;
  }
  const bool clean = w.changes == g_model[s.root].changes;
  const Node& node = view[s.node];
  if (rc == ERROR_NO_MORE_ITEMS) {
    if (clean) {
      std::vector<std::string> expected;
      for (const auto& child : node.children) expected.push_back(view[child.second].name);
      Check(w.names == expected, call + ": the sub-keys listed are not the key's in name order");
    }
    w.active = false;
    return;
  }
  if (rc == ERROR_MORE_DATA) {
    cch = sizeof name;
    rc = RegEnumKeyEx(s.key, w.index, name, &cch, nullptr, nullptr, nullptr, nullptr);
    Expect(rc, ERROR_SUCCESS, call + " with room");
    Check(cch + 1 > nameRoom, call + ": 234 with room for the name");
  }
  Expect(rc, ERROR_SUCCESS, call);
  const std::string listed(name, cch);
  const int child = FindChild(view, s.node, listed);
  Check(child >= 0 && view[child].name == listed, call + ": listed key '" + listed.substr(0, 40) + "' does not exist");
  if (clean) w.names.push_back(listed);
  ++w.index;
}

// A whole listing, values then sub-keys, with the smallest buffers that
// work (grown on each 234): what the key holds, in order.
void ListAll(const Target& t) {
  const std::vector<Node>& view = View(t.root, t.connection);
  std::vector<BYTE>& buffer = Buffer();
  for (DWORD i = 0;; ++i) {
    std::string name;
    DWORD room = 1;
    LONG rc;
    DWORD cch;
    for (;;) {
      name.assign(room, '\0');
      cch = room;
      rc = RegEnumValue(t.key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_MORE_DATA) break;
      Check(room <= 16384, "RegEnumValue: 234 with room for any name");
      room *= 4;
    }
    const std::string call = "listing value " + std::to_string(i);
    if (!Alive(view, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
    const std::vector<Value>& values = view[t.node].values;
    if (i == values.size()) {
      Expect(rc, ERROR_NO_MORE_ITEMS, call);
      break;
    }
    Expect(rc, ERROR_SUCCESS, call);
    Check(std::string_view(name.data(), cch) == values[i].name, call + ": not the value created in that place");
    // Its data: the size first, then a buffer of that size.
    DWORD size = 0, type = 0;
    Expect(RegEnumValue(t.key, i, name.data(), &(cch = room), nullptr, &type, nullptr, &size), ERROR_SUCCESS, call);
    CheckData(values[i], ERROR_SUCCESS, type, nullptr, 0, size, true, call);
    DWORD given = size;
    cch = room;
    const LONG got = RegEnumValue(t.key, i, name.data(), &cch, nullptr, &type, buffer.data(), &given);
    CheckData(values[i], got, type, buffer.data(), size, given, true, call);
  }
  const Node& node = view[t.node];
  auto child = node.children.begin();
  for (DWORD i = 0;; ++i, ++child) {
    char name[300];
    DWORD cch = sizeof name;
    const LONG rc = RegEnumKeyEx(t.key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    const std::string call = "listing key " + std::to_string(i);
    if (child == node.children.end()) {
      Expect(rc, ERROR_NO_MORE_ITEMS, call);
      break;
    }
    Expect(rc, ERROR_SUCCESS, call);
    Check(std::string_view(name, cch) == view[child->second].name, call + ": not the key in that place");
  }
}

// A value listing from an index of the input's choosing (a jump, or the
// same index again): what it hands out exists.
void ValueAt(Input& in) {
  const Target t = in.PickTarget();
  const DWORD index = in.Byte() % 8;
  char name[20000];
  DWORD cch = sizeof name, type = 0, size = static_cast<DWORD>(Buffer().size());
  const LONG rc = RegEnumValue(t.key, index, name, &cch, nullptr, &type, Buffer().data(), &size);
  const std::vector<Node>& view = View(t.root, t.connection);
  const std::string call = "RegEnumValue at " + std::to_string(index);
  if (!Alive(view, t.node)) return Expect(rc, ERROR_KEY_DELETED, call);
  if (rc == ERROR_NO_MORE_ITEMS) return;
  Expect(rc, ERROR_SUCCESS, call);
  const Value* v = FindValue(view[t.node], std::string_view(name, cch));
  Check(v != nullptr, call + ": listed value does not exist");
  CheckData(*v, rc, type, Buffer().data(), static_cast<DWORD>(Buffer().size()), size, true, call);
  if (t.slot) t.slot->values.active = false;  // its own walk goes on from elsewhere now
}

void BeginTransaction(Input& in) {
  const Target t = in.PickTarget();
  Root& r = g_model[t.root];
  if (WriteWouldWait(t)) return;
  Expect(RegBeginWriteTransaction(t.key), ERROR_SUCCESS, "RegBeginWriteTransaction");
  if (r.txDepth++ == 0) {
    r.snapshot = r.nodes;
    r.txConnection = t.connection;
    r.txFailed = false;
  }
}

void EndTransaction(Root& r, int root, HKEY key, int connection, bool commit) {
  const LONG rc = RegEndWriteTransaction(key, commit ? TRUE : FALSE);
  if (r.txDepth == 0 || r.txConnection != connection)
    return Expect(rc, ERROR_INVALID_PARAMETER, "RegEndWriteTransaction");
  // A commit asked for after an end that rolled back is refused.
  Expect(rc, commit && r.txFailed ? ERROR_TRANSACTION_ALREADY_ABORTED : ERROR_SUCCESS, "RegEndWriteTransaction");
  if (!commit) r.txFailed = true;
  if (--r.txDepth > 0) return;
  if (r.txFailed) {
    // Keys made inside stay dead: a handle on one never reaches another.
    std::vector<Node> nodes = r.snapshot;
    for (std::size_t i = nodes.size(); i < r.nodes.size(); ++i) {
      nodes.push_back(Node{});
      nodes.back().deleted = true;
    }
    r.nodes = std::move(nodes);
  }
  r.snapshot.clear();
  r.txConnection = -1;
  Changed(root);
}

void Flush(Input& in) {
  const Target t = in.PickTarget();
  const LONG rc = RegFlushKey(t.key);
  Expect(rc, Alive(View(t.root, t.connection), t.node) ? ERROR_SUCCESS : ERROR_KEY_DELETED, "RegFlushKey");
}

// Closes a handle and opens its key again by its path, through either
// connection.
void Reopen(Input& in) {
  const uint8_t b = in.Byte();
  Slot& s = g_slots[b % kSlots];
  if (!s.key) return;
  const int connection = (b >> 3) & 1;
  const Slot old = s;
  CloseSlot(s);
  const std::vector<Node>& before = g_model[old.root].nodes;
  if (!Alive(before, old.node)) return;
  const std::string path = PathOf(before, old.node);
  UseConnection(connection);
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyEx(kRootKeys[old.root], path.c_str(), 0, MAXIMUM_ALLOWED, &key);
  const std::vector<Node>& view = View(old.root, connection);
  const int node = Resolve(view, 0, path);
  if (node < 0) return Expect(rc, ERROR_FILE_NOT_FOUND, "reopening '" + path.substr(0, 40) + "'");
  Expect(rc, ERROR_SUCCESS, "reopening '" + path.substr(0, 40) + "'");
  s = Slot{key, old.root, connection, node, true, true, {}, {}};
  ListAll(Target{key, old.root, connection, node, true, true, &s});
}

// The stores as an input must find them: nothing in them, no transaction.
void CheckEmpty() {
  for (int c = 0; c < kConnections; ++c) {
    UseConnection(c);
    for (HKEY root : kRootKeys) {
      char name[20000];
      DWORD cch = sizeof name;
      const LONG values = RegEnumValue(root, 0, name, &cch, nullptr, nullptr, nullptr, nullptr);
      const LONG keys = RegEnumKey(root, 0, name, sizeof name);
      if (values != ERROR_NO_MORE_ITEMS || keys != ERROR_NO_MORE_ITEMS)
        Fail("an earlier input left the store holding something (" + std::to_string(values) + ", " +
             std::to_string(keys) + ")");
    }
  }
}

// Rolls back what the input left open, closes its handles, empties both
// roots and the model.
void Reset() {
  for (int root = 0; root < kRoots; ++root) {
    Root& r = g_model[root];
    while (r.txDepth > 0) {
      UseConnection(r.txConnection);
      EndTransaction(r, root, kRootKeys[root], r.txConnection, false);
    }
  }
  for (Slot& s : g_slots) CloseSlot(s);
  UseConnection(0);
  for (int root = 0; root < kRoots; ++root) {
    Expect(RegDeleteTree(kRootKeys[root], nullptr), ERROR_SUCCESS, "emptying a root");
    g_model[root] = Root{};
    g_model[root].nodes.resize(1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitScratch("registrystore");
  g_folders[0] = fuzz::ScratchPath() + "/registry";
  g_folders[1] = g_folders[0] + "/.";
  if (RegMarkSecretValues(HKEY_LOCAL_MACHINE, "a", "*b*") != ERROR_SUCCESS) std::abort();
  // Every store opened before the first input (an opening can wait as a
  // writer does).
  Reset();
  CheckEmpty();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  CheckEmpty();
  Input in(data, size);
  while (in.More()) {
    const uint8_t op = in.Byte();
    switch (op % 16) {
      case 0: OpenOrCreate(in, true); break;
      case 1: OpenOrCreate(in, false); break;
      case 2: CloseSlot(g_slots[in.Byte() % kSlots]); break;
      case 3: SetValue(in); break;
      case 4: QueryValue(in); break;
      case 5: DeleteValue(in); break;
      case 6: DeleteKey(in, false); break;
      case 7: DeleteKey(in, true); break;
      case 8:
      case 9: {
        Slot& s = g_slots[in.Byte() % kSlots];
        if (!s.key) break;
        if (op % 16 == 8)
          ValueStep(s, in);
        else
          KeyStep(s, in);
        break;
      }
      case 10: BeginTransaction(in); break;
      case 11: {
        const Target t = in.PickTarget();
        EndTransaction(g_model[t.root], t.root, t.key, t.connection, (in.Byte() & 1) == 0);
        break;
      }
      case 12: Flush(in); break;
      case 13: ListAll(in.PickTarget()); break;
      case 14: Reopen(in); break;
      default: ValueAt(in); break;
    }
  }
  Reset();
  return 0;
}
