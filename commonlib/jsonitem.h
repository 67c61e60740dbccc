// CJSonItem: a handle on a cJSON value that either owns the item (and frees
// it) or borrows an item that belongs to another handle.
//
// Members are looked up by name without regard to case (the first of that
// name wins); adding never checks for an existing member. Array elements are
// counted from 0. Byte values are stored as string members "{BINARY}" followed
// by their Base64 text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

struct cJSON;

class CJSonItem {
 public:
  // The value kinds, numbered as the system has always numbered them.
  enum Type {
    JSonFalse = 0,
    JSonTrue = 1,
    JSonNull = 2,
    JSonNumber = 3,
    JSonString = 4,
    JSonArray = 5,
    JSonObject = 6,
    JSonUnknown = 7,
  };

  // A new empty object, owned.
  CJSonItem();
  // The parse of the text (no item when it does not parse).
  explicit CJSonItem(const char* text);
  // An owned deep copy of a member of another handle's item.
  CJSonItem(const CJSonItem& other, const char* name);
  // A deep copy of the other handle's item (owned).
  CJSonItem(const CJSonItem& other);
  CJSonItem(CJSonItem&& other) noexcept;
  ~CJSonItem();

  // Lets the current item go, then holds an owned deep copy of the other's.
  CJSonItem& operator=(const CJSonItem& other);
  CJSonItem& operator=(CJSonItem&& other) noexcept;

  // Owned deep copies. Each lets the current item go first; a missing source
  // leaves the handle without item. TRUE when the handle then holds an item.
  BOOL Copy(const CJSonItem& other);
  BOOL CopyMember(const CJSonItem& other, const char* name);
  BOOL CopyArrayItem(const CJSonItem& other, int index);
  BOOL CopyItem(const cJSON* item);

  // Borrowed items: the handle must not outlive the owner of the item.
  BOOL RefMember(const CJSonItem& other, const char* name);
  BOOL RefArrayItem(const CJSonItem& other, int index);
  BOOL RefItem(const CJSonItem& other);
  BOOL Attach(cJSON* item);

  BOOL CreateObject();
  BOOL CreateArray();
  BOOL Parse(const char* text);

  // Adding members (no effect without item).
  void AddString(const char* name, const char* value);
  void AddInt(const char* name, int value);
  void AddDouble(const char* name, double value);
  void AddBool(const char* name, int value);
  void AddBool(const char* name, bool value);
  void AddTrue(const char* name);
  void AddFalse(const char* name);
  void AddNull(const char* name);
  void AddItem(const char* name, const CJSonItem& value);
  void AddBinary(const char* name, const void* bytes, int length);
  void AddStringArray(const char* name, const CStringArray& values);

  // Appending elements: the add operations with an empty member name.
  void AppendString(const char* value);
  void AppendInt(int value);
  void AppendDouble(double value);
  void AppendBool(int value);
  void AppendBool(bool value);
  void AppendTrue();
  void AppendFalse();
  void AppendItem(const CJSonItem& value);

  // Replacing the first member of that name in place; nothing changes when
  // there is no such member.
  void ReplaceString(const char* name, const char* value);
  void ReplaceInt(const char* name, int value);
  void ReplaceDouble(const char* name, double value);
  void ReplaceBool(const char* name, int value);
  void ReplaceBool(const char* name, bool value);
  void ReplaceTrue(const char* name);
  void ReplaceFalse(const char* name);
  void ReplaceNull(const char* name);
  void ReplaceItem(const char* name, const CJSonItem& value);
  void ReplaceBinary(const char* name, const void* bytes, int length);

  // Replaces the item by a new owned array of the strings.
  BOOL SetStringArray(const CStringArray& values);
  // Replaces the item by a new owned array holding each piece of the text
  // split on the separator (empty pieces kept; nothing for an empty text).
  CJSonItem& AppendSplitList(const std::string& text, char separator);
  // The text elements of the array item, each trimmed of " \b\r\n\t", joined
  // by the separator; a non-text element counts as empty. No separator is
  // written while the output is still empty.
  void JoinArray(std::string& out, char separator) const;

  // Reading by member name. A member that is not a string has no text: the
  // empty text is returned for it as for a missing member.
  std::string GetString(const char* name) const;
  int GetInt(const char* name) const;
  double GetDouble(const char* name) const;
  BOOL GetBool(const char* name) const;
  BOOL IsTrue(const char* name) const;
  int GetType(const char* name) const;
  const char* GetTypeName(const char* name) const;
  BOOL IsString(const char* name) const;
  BOOL IsNumber(const char* name) const;
  BOOL IsArray(const char* name) const;
  BOOL IsObject(const char* name) const;
  BOOL IsNull(const char* name) const;
  BOOL IsFalse(const char* name) const;
  BOOL IsBool(const char* name) const;
  int GetStringArray(const char* name, CStringArray& values) const;
  // The decoded bytes of a "{BINARY}" member, or 0 when the member is not
  // one, is malformed or does not fit `size`.
  int GetBinary(const char* name, void* buffer, int size) const;

  // Reading by index and of the item itself.
  int GetCount() const;
  std::string GetStringAt(int index) const;
  int GetIntAt(int index) const;
  double GetDoubleAt(int index) const;
  int GetTypeAt(int index) const;
  const char* GetTypeNameAt(int index) const;
  int GetStringArray(CStringArray& values) const;
  int GetType() const;
  const char* GetTypeName() const;
  BOOL IsArray() const;
  BOOL IsBool() const;
  BOOL IsNumber() const;
  BOOL IsObject() const;
  BOOL IsString() const;
  BOOL IsNull() const;

  static const char* TypeName(int type);

  // Files: LoadFile is TRUE when the file was read, even when its text did
  // not parse (the handle then holds no item).
  BOOL LoadFile(const char* path);
  BOOL SaveFile(const char* path) const;

  // The formatted text of the item (empty without item).
  std::string Print() const;

  // Diagnostics shared by all handles.
  static void DumpCounters(const char* title);
  static std::uint32_t ObjectAllocated();
  static std::int32_t ObjectCount();

  // The raw item (null without item) and whether the handle owns it.
  cJSON* GetItem() const { return m_item; }
  BOOL Owns() const { return m_owns ? TRUE : FALSE; }

 private:
  void Release();
  // Takes `item` (may be null) as the new item; `owned` tells whether the
  // handle frees it and whether it counts as a fresh allocation.
  void Hold(cJSON* item, bool owned);
  void Borrow(cJSON* target);
  cJSON* Member(const char* name) const;
  cJSON* Element(int index) const;
  void AddRaw(const char* name, cJSON* value);
  void ReplaceRaw(const char* name, cJSON* value);

  std::int8_t m_owns = TRUE;
  cJSON* m_item = nullptr;
};
