/*
 * Reads, builds, changes and saves JSON through handles on cJSON items, where a handle either owns
 * its item or borrows one from another tree. The held item changes through Hold and Release, which
 * also keep two shared counters, except that moves and one branch of Borrow set it directly. Reads
 * look the item up with Member or Element, and small helpers turn a null result into a default.
 * Adding and replacing build a fresh cJSON value and give it to AddRaw or ReplaceRaw, which attach
 * it or free it. A borrowed item is usable only while its owner's tree keeps it.
 */
#include "commonlib/jsonitem.h"

#include <cjson/cJSON.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commonlib/base/base64.h"
#include "commonlib/jsonfile.h"

namespace {

// Owned items taken by Hold since the start; it only goes up, and borrowed items do not count.
std::atomic<std::uint32_t> g_objectAllocated{0};
// Handles holding an item right now, owned or borrowed. Hold adds one and Release takes one off; a
// move leaves it alone because the item merely changes handles.
std::atomic<std::int32_t> g_objectCount{0};

const char kBinaryPrefix[] = "{BINARY}";
// The length of kBinaryPrefix without its terminator. The two must change together, since
// GetBinary compares and then skips this many characters.
constexpr int kBinaryPrefixLength = 8;

// A null pointer maps to JSonNull, so by this function alone a missing item looks the same as a
// JSON null.
int TypeOf(const cJSON* item) {
  if (item == nullptr) return CJSonItem::JSonNull;
  // cJSON keeps the kind in the low byte and flags such as "reference" or "constant key" above it;
  // without the mask a flagged item would match no case.
  switch (item->type & 0xFF) {
    case cJSON_False: return CJSonItem::JSonFalse;
    case cJSON_True: return CJSonItem::JSonTrue;
    case cJSON_NULL: return CJSonItem::JSonNull;
    case cJSON_Number: return CJSonItem::JSonNumber;
    case cJSON_String: return CJSonItem::JSonString;
    case cJSON_Array: return CJSonItem::JSonArray;
    case cJSON_Object: return CJSonItem::JSonObject;
    default: return CJSonItem::JSonUnknown;
  }
}

// The null check comes first because TypeOf would report a missing item as JSonNull.
BOOL Is(const cJSON* item, int type) { return item != nullptr && TypeOf(item) == type ? TRUE : FALSE; }

std::string StringOf(const cJSON* item) {
  if (item == nullptr || !cJSON_IsString(item) || item->valuestring == nullptr) return std::string();
  return item->valuestring;
}

// The kind is not checked, the field is simply read. cJSON clamps valueint to the int range, so a
// parsed 1e12 reads as INT_MAX here while DoubleOf still gives 1e12.
int IntOf(const cJSON* item) { return item != nullptr ? item->valueint : 0; }
double DoubleOf(const cJSON* item) { return item != nullptr ? item->valuedouble : 0.0; }

// True when `target` lies inside the tree of `root` (root included).
bool InTree(const cJSON* root, const cJSON* target) {
  if (root == nullptr || target == nullptr) return false;
  if (root == target) return true;
  // Depth-first walk over the child lists, comparing addresses and not contents; the recursion
  // goes as deep as the JSON is nested.
  for (const cJSON* child = root->child; child != nullptr; child = child->next)
    if (InTree(child, target)) return true;
  return false;
}

// Detaches `target` from wherever it hangs in the tree of `root`.
void DetachFromTree(cJSON* root, cJSON* target) {
  // cJSON can only unlink an item through its direct parent, so the search goes down the one
  // branch that contains the target until the target is a direct child. The detached item is not
  // freed; it then belongs to the caller.
  for (cJSON* child = root->child; child != nullptr; child = child->next) {
    if (child == target) {
      cJSON_DetachItemViaPointer(root, target);
      return;
    }
    if (InTree(child, target)) {
      DetachFromTree(child, target);
      return;
    }
  }
}

// A negative length counts as 0. The prefix marks the string so that GetBinary can tell coded
// bytes from ordinary text.
std::string BinaryText(const void* bytes, int length) {
  int n = length > 0 ? length : 0;
  // Base64 turns each started group of 3 bytes into 4 characters, plus one for the terminator: 5
  // bytes give 4 * ((5 + 2) / 3) + 1 = 9.
  std::string text(static_cast<size_t>(4 * ((n + 2) / 3) + 1), '\0');
  Base64Encode(static_cast<const BYTE*>(bytes), n, text.data());
  // Cuts the buffer at its first NUL, so the spare terminator byte does not become part of the
  // string.
  text.resize(std::strlen(text.c_str()));
  return kBinaryPrefix + text;
}

}  // namespace

CJSonItem::CJSonItem() { CreateObject(); }

CJSonItem::CJSonItem(const char* text) { Parse(text); }

CJSonItem::CJSonItem(const CJSonItem& other, const char* name) { CopyMember(other, name); }

CJSonItem::CJSonItem(const CJSonItem& other) { Copy(other); }

// Takes over the item together with its ownership and leaves the other handle empty, so that only
// one of the two destructors frees it. The counters stay as they are.
CJSonItem::CJSonItem(CJSonItem&& other) noexcept : m_owns(other.m_owns), m_item(other.m_item) {
  other.m_item = nullptr;
  other.m_owns = TRUE;
}

CJSonItem::~CJSonItem() { Release(); }

CJSonItem& CJSonItem::operator=(const CJSonItem& other) {
  if (this != &other) Copy(other);
  return *this;
}

CJSonItem& CJSonItem::operator=(CJSonItem&& other) noexcept {
  if (this != &other) {
    // This handle's own item goes first, and is counted off there; the incoming item was already
    // counted when the other handle took it.
    Release();
    m_item = other.m_item;
    m_owns = other.m_owns;
    other.m_item = nullptr;
    other.m_owns = TRUE;
  }
  return *this;
}

// Leaves the handle empty and marked as owning, the same state a new handle starts from. A
// borrowed item is only forgotten, and an empty handle returns early so that the count is not
// lowered twice.
void CJSonItem::Release() {
  if (m_item == nullptr) return;
  if (m_owns) cJSON_Delete(m_item);
  m_item = nullptr;
  m_owns = TRUE;
  --g_objectCount;
}

void CJSonItem::Hold(cJSON* item, bool owned) {
  // Callers make the new item before calling, so that a copy of a part of
  // this handle's own tree is taken before that tree is freed.
  Release();
  if (item == nullptr) return;
  m_item = item;
  m_owns = owned ? TRUE : FALSE;
  ++g_objectCount;
  if (owned) ++g_objectAllocated;
}

void CJSonItem::Borrow(cJSON* target) {
  if (target == nullptr) {
    Release();
    return;
  }
  // Going on to Hold would free an owned item and then keep the dead pointer. Ownership stays as
  // it was.
  if (target == m_item) return;  // already held
  // With an owned {"a":{"b":1},"c":2}, RefMember(*this, "a") ends up here: {"b":1} is detached and
  // kept, and the rest is deleted. The handle still owns what it holds, and neither counter
  // changes.
  if (m_owns && InTree(m_item, target)) {
    // Borrowing a part of the tree this handle is about to free: keep that
    // part alive by taking it out of the tree and owning it instead.
    DetachFromTree(m_item, target);
    cJSON* old = m_item;
    m_item = target;
    // Must come after the detach, because cJSON_Delete frees everything still hanging below the
    // old root.
    cJSON_Delete(old);
    return;
  }
  Hold(target, false);
}

cJSON* CJSonItem::Member(const char* name) const {
  if (m_item == nullptr || name == nullptr) return nullptr;
  return cJSON_GetObjectItem(m_item, name);
}

// Negative indexes are stopped here; an index past the end gives null from cJSON.
cJSON* CJSonItem::Element(int index) const {
  if (m_item == nullptr || index < 0) return nullptr;
  return cJSON_GetArrayItem(m_item, index);
}

BOOL CJSonItem::Copy(const CJSonItem& other) {
  if (&other == this) return m_item != nullptr ? TRUE : FALSE;
  return CopyItem(other.m_item);
}

BOOL CJSonItem::CopyMember(const CJSonItem& other, const char* name) { return CopyItem(other.Member(name)); }

BOOL CJSonItem::CopyArrayItem(const CJSonItem& other, int index) { return CopyItem(other.Element(index)); }

// The duplicate is complete before Hold releases the current item, so the source may be part of
// this handle's own tree, as in CopyMember(*this, name).
BOOL CJSonItem::CopyItem(const cJSON* item) {
  cJSON* copy = item != nullptr ? cJSON_Duplicate(item, 1) : nullptr;
  Hold(copy, true);
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::RefMember(const CJSonItem& other, const char* name) {
  Borrow(other.Member(name));
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::RefArrayItem(const CJSonItem& other, int index) {
  Borrow(other.Element(index));
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::RefItem(const CJSonItem& other) {
  if (&other == this) return m_item != nullptr ? TRUE : FALSE;
  Borrow(other.m_item);
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::Attach(cJSON* item) {
  Borrow(item);
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::CreateObject() {
  Hold(cJSON_CreateObject(), true);
  return m_item != nullptr ? TRUE : FALSE;
}

BOOL CJSonItem::CreateArray() {
  Hold(cJSON_CreateArray(), true);
  return m_item != nullptr ? TRUE : FALSE;
}

// The text is parsed before the old item is released. Null or invalid text leaves the handle
// without item, so the previous content is lost on failure too.
BOOL CJSonItem::Parse(const char* text) {
  Hold(text != nullptr ? cJSON_Parse(text) : nullptr, true);
  return m_item != nullptr ? TRUE : FALSE;
}

// --- adding ---------------------------------------------------------------

void CJSonItem::AddRaw(const char* name, cJSON* value) {
  // Takes ownership of the value in every case: it ends up in the tree or is freed here. A null
  // name becomes the empty one because cJSON refuses to add under a null key.
  if (value == nullptr) return;
  if (m_item == nullptr || !cJSON_AddItemToObject(m_item, name != nullptr ? name : "", value)) cJSON_Delete(value);
}

// Here and in the other add methods the item is tested first, so that no value is built just to be
// freed again.
void CJSonItem::AddString(const char* name, const char* value) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateString(value != nullptr ? value : ""));
}
void CJSonItem::AddInt(const char* name, int value) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateNumber(value));
}
void CJSonItem::AddDouble(const char* name, double value) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateNumber(value));
}
void CJSonItem::AddBool(const char* name, int value) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateBool(value != 0));
}
void CJSonItem::AddBool(const char* name, bool value) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateBool(value));
}
void CJSonItem::AddTrue(const char* name) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateTrue());
}
void CJSonItem::AddFalse(const char* name) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateFalse());
}
void CJSonItem::AddNull(const char* name) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateNull());
}
void CJSonItem::AddItem(const char* name, const CJSonItem& value) {
  // The copy is made before it is attached, so the added value is independent of its source and a
  // handle can even be added to itself.
  if (m_item != nullptr && value.m_item != nullptr) AddRaw(name, cJSON_Duplicate(value.m_item, 1));
}
void CJSonItem::AddBinary(const char* name, const void* bytes, int length) {
  if (m_item != nullptr) AddRaw(name, cJSON_CreateString(BinaryText(bytes, length).c_str()));
}

namespace {
// All or nothing: if one element fails, the partial array is freed and null is returned. The
// caller owns the result.
cJSON* StringArray(const CStringArray& values) {
  cJSON* array = cJSON_CreateArray();
  if (array == nullptr) return nullptr;
  for (const std::string& v : values) {
    cJSON* s = cJSON_CreateString(v.c_str());
    if (s == nullptr || !cJSON_AddItemToArray(array, s)) {
      // The string is not in the array yet, so it needs its own delete; cJSON_Delete ignores null
      // when creating it was what failed.
      cJSON_Delete(s);
      cJSON_Delete(array);
      return nullptr;
    }
  }
  return array;
}
}  // namespace

void CJSonItem::AddStringArray(const char* name, const CStringArray& values) {
  if (m_item != nullptr) AddRaw(name, StringArray(values));
}

// cJSON links a new member into the same child list that arrays use, so adding under an empty name
// appends an element. The empty key is not printed for array elements.
void CJSonItem::AppendString(const char* value) { AddString("", value); }
void CJSonItem::AppendInt(int value) { AddInt("", value); }
void CJSonItem::AppendDouble(double value) { AddDouble("", value); }
void CJSonItem::AppendBool(int value) { AddBool("", value); }
void CJSonItem::AppendBool(bool value) { AddBool("", value); }
void CJSonItem::AppendTrue() { AddTrue(""); }
void CJSonItem::AppendFalse() { AddFalse(""); }
void CJSonItem::AppendItem(const CJSonItem& value) { AddItem("", value); }

// --- replacing ------------------------------------------------------------

void CJSonItem::ReplaceRaw(const char* name, cJSON* value) {
  if (value == nullptr) return;
  // cJSON keeps the replacement when there is no member to replace: free it.
  if (Member(name) == nullptr || !cJSON_ReplaceItemInObject(m_item, name, value)) cJSON_Delete(value);
}

// Here and in the other replace methods the member is looked up before a value is built, and
// ReplaceRaw looks again before handing it to cJSON.
void CJSonItem::ReplaceString(const char* name, const char* value) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateString(value != nullptr ? value : ""));
}
void CJSonItem::ReplaceInt(const char* name, int value) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateNumber(value));
}
void CJSonItem::ReplaceDouble(const char* name, double value) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateNumber(value));
}
void CJSonItem::ReplaceBool(const char* name, int value) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateBool(value != 0));
}
void CJSonItem::ReplaceBool(const char* name, bool value) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateBool(value));
}
void CJSonItem::ReplaceTrue(const char* name) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateTrue());
}
void CJSonItem::ReplaceFalse(const char* name) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateFalse());
}
void CJSonItem::ReplaceNull(const char* name) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateNull());
}
void CJSonItem::ReplaceItem(const char* name, const CJSonItem& value) {
  // The copy is taken before the old member is freed, so the value may be a handle on that very
  // member.
  if (Member(name) != nullptr && value.m_item != nullptr) ReplaceRaw(name, cJSON_Duplicate(value.m_item, 1));
}
void CJSonItem::ReplaceBinary(const char* name, const void* bytes, int length) {
  if (Member(name) != nullptr) ReplaceRaw(name, cJSON_CreateString(BinaryText(bytes, length).c_str()));
}

BOOL CJSonItem::SetStringArray(const CStringArray& values) {
  Hold(StringArray(values), true);
  return m_item != nullptr ? TRUE : FALSE;
}

// --- reading --------------------------------------------------------------

std::string CJSonItem::GetString(const char* name) const { return StringOf(Member(name)); }
int CJSonItem::GetInt(const char* name) const { return IntOf(Member(name)); }
double CJSonItem::GetDouble(const char* name) const { return DoubleOf(Member(name)); }
// Only a JSON true counts: the number 1 and the string "true" both give FALSE, as does a missing
// member.
BOOL CJSonItem::GetBool(const char* name) const { return Is(Member(name), JSonTrue); }
BOOL CJSonItem::IsTrue(const char* name) const { return Is(Member(name), JSonTrue); }
// A missing member gives JSonNull here, whereas IsNull(name) is TRUE only for a member that exists
// and is null.
int CJSonItem::GetType(const char* name) const { return TypeOf(Member(name)); }
const char* CJSonItem::GetTypeName(const char* name) const { return TypeName(GetType(name)); }
BOOL CJSonItem::IsString(const char* name) const { return Is(Member(name), JSonString); }
BOOL CJSonItem::IsNumber(const char* name) const { return Is(Member(name), JSonNumber); }
BOOL CJSonItem::IsArray(const char* name) const { return Is(Member(name), JSonArray); }
BOOL CJSonItem::IsObject(const char* name) const { return Is(Member(name), JSonObject); }
BOOL CJSonItem::IsNull(const char* name) const { return Is(Member(name), JSonNull); }
BOOL CJSonItem::IsFalse(const char* name) const { return Is(Member(name), JSonFalse); }
BOOL CJSonItem::IsBool(const char* name) const {
  const cJSON* m = Member(name);
  return Is(m, JSonTrue) || Is(m, JSonFalse) ? TRUE : FALSE;
}

namespace {
// The output is cleared even when there is no array. Elements that are not strings become empty
// texts so that positions are kept: ["a",1,"b"] gives "a", "", "b" and returns 3.
int FillStrings(const cJSON* array, CStringArray& values) {
  values.clear();
  if (array == nullptr) return 0;
  for (const cJSON* e = array->child; e != nullptr; e = e->next) values.push_back(StringOf(e));
  return static_cast<int>(values.size());
}
}  // namespace

int CJSonItem::GetStringArray(const char* name, CStringArray& values) const {
  return FillStrings(Member(name), values);
}

int CJSonItem::GetStringArray(CStringArray& values) const { return FillStrings(m_item, values); }

// The buffer is written only after all checks pass, so it is unchanged when 0 is returned. An
// empty block of bytes also gives 0, so the result alone does not tell it from a failure.
int CJSonItem::GetBinary(const char* name, void* buffer, int size) const {
  const cJSON* m = Member(name);
  if (m == nullptr || !cJSON_IsString(m) || m->valuestring == nullptr) return 0;
  std::string text = m->valuestring;
  if (text.size() < static_cast<size_t>(kBinaryPrefixLength) ||
      std::memcmp(text.data(), kBinaryPrefix, kBinaryPrefixLength) != 0)
    return 0;
  std::string coded = text.substr(kBinaryPrefixLength);  // private copy: decoding changes it
  // Room for 3 bytes per full group of 4 characters plus one more group for a partial end: 10
  // characters give 10 / 4 * 3 + 3 = 9.
  std::vector<BYTE> bytes(coded.size() / 4 * 3 + 3);
  int remainder = 0;
  int count = Base64Decode(coded.data(), bytes.data(), &remainder);
  if (remainder != 0 || count < 0 || count > size) return 0;
  if (count > 0) std::memcpy(buffer, bytes.data(), static_cast<size_t>(count));
  return count;
}

// cJSON counts children, so an object gives its number of members and a plain value gives 0.
int CJSonItem::GetCount() const { return m_item != nullptr ? cJSON_GetArraySize(m_item) : 0; }
std::string CJSonItem::GetStringAt(int index) const { return StringOf(Element(index)); }
int CJSonItem::GetIntAt(int index) const { return IntOf(Element(index)); }
double CJSonItem::GetDoubleAt(int index) const { return DoubleOf(Element(index)); }
int CJSonItem::GetTypeAt(int index) const { return TypeOf(Element(index)); }
const char* CJSonItem::GetTypeNameAt(int index) const { return TypeName(GetTypeAt(index)); }
int CJSonItem::GetType() const { return TypeOf(m_item); }
const char* CJSonItem::GetTypeName() const { return TypeName(GetType()); }
BOOL CJSonItem::IsArray() const { return Is(m_item, JSonArray); }
BOOL CJSonItem::IsBool() const { return Is(m_item, JSonTrue) || Is(m_item, JSonFalse) ? TRUE : FALSE; }
BOOL CJSonItem::IsNumber() const { return Is(m_item, JSonNumber); }
BOOL CJSonItem::IsObject() const { return Is(m_item, JSonObject); }
BOOL CJSonItem::IsString() const { return Is(m_item, JSonString); }
// Unlike IsNull(name), a handle without item counts as null here.
BOOL CJSonItem::IsNull() const { return m_item == nullptr || Is(m_item, JSonNull) ? TRUE : FALSE; }

const char* CJSonItem::TypeName(int type) {
  switch (type) {
    case JSonFalse: return "JSonFalse";
    case JSonTrue: return "JSonTrue";
    case JSonNull: return "JSonNull";
    case JSonNumber: return "JSonNumber";
    case JSonString: return "JSonString";
    case JSonArray: return "JSonArray";
    case JSonObject: return "JSonObject";
    default: return "[JSonUnknown]";
  }
}

// --- files and diagnostics ------------------------------------------------

BOOL CJSonItem::LoadFile(const char* path) {
  // Done before reading, so a file that cannot be read leaves the handle empty and not with its
  // old content.
  Release();
  std::string text;
  if (!ReadWholeFile(path, text)) return FALSE;
  // The parse result is ignored on purpose of the return value: TRUE speaks only of the reading,
  // and GetItem tells whether there is an item. Parsing stops at a NUL byte in the file.
  Parse(text.c_str());
  return TRUE;
}

std::string CJSonItem::Print() const {
  if (m_item == nullptr) return std::string();
  // cJSON allocates the printed text and it must go back through cJSON_free; the smart pointer
  // does that even if building the std::string throws.
  std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(m_item), &cJSON_free);
  return printed ? std::string(printed.get()) : std::string();
}

BOOL CJSonItem::SaveFile(const char* path) const {
  if (m_item == nullptr) return FALSE;
  std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_Print(m_item), &cJSON_free);
  // The text is complete before the file is touched, so a failed print leaves the existing file as
  // it was.
  if (!printed) return FALSE;
  return WriteTextFile(path, printed.get());
}

void CJSonItem::DumpCounters(const char* title) {
  std::printf("--%s--\n", title != nullptr ? title : "");
  std::printf("  ObjectAllocated: %u\n", static_cast<unsigned>(g_objectAllocated.load()));
  std::printf("  ObjectCount    : %d\n", static_cast<int>(g_objectCount.load()));
}

std::uint32_t CJSonItem::ObjectAllocated() { return g_objectAllocated.load(); }
std::int32_t CJSonItem::ObjectCount() { return g_objectCount.load(); }

// The current item is dropped first, so repeated calls do not accumulate. Splitting "a,,b" on a
// comma gives ["a","","b"]; the handle itself is returned for chaining.
CJSonItem& CJSonItem::AppendSplitList(const std::string& text, char separator) {
  CreateArray();
  if (!text.empty()) {
    CStringArraySplit pieces(text, separator);
    for (const std::string& piece : pieces) AppendString(piece.c_str());
  }
  return *this;
}

void CJSonItem::JoinArray(std::string& out, char separator) const {
  out.clear();
  int count = GetCount();
  for (int i = 0; i < count; ++i) {
    // Written before the piece is looked at, so empty pieces count once there is output:
    // ["a","","b"] gives "a,,b" and ["a",""] gives "a,", but ["","a"] gives just "a".
    if (!out.empty()) out.push_back(separator);
    std::string piece = GetStringAt(i);
    size_t b = piece.find_first_not_of(" \b\r\n\t");
    if (b == std::string::npos) continue;
    size_t e = piece.find_last_not_of(" \b\r\n\t");
    out.append(piece, b, e - b + 1);
  }
}
