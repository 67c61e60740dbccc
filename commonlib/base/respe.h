// Resources compiled into the program or into a loaded library, found by
// number and type name.
//
// A resource table is generated at build time from a list of files (see
// cmake/HarbixResources.cmake): the program's own tables register themselves
// when the program starts; a library built with a table exports it under the
// name "HarbixModuleResources" and is loaded through CResPEList. The bytes
// belong to the table and stay valid while its module is loaded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// Error numbers of a failed look-up.
enum : DWORD {
  ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
  ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
  ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
};

// One resource of a generated table. `name` is null for a numbered resource.
struct HarbixResourceEntry {
  int id;
  const char* name;
  const char* type;
  const unsigned char* data;
  std::size_t size;
};

struct HarbixResourceTable {
  const HarbixResourceEntry* entries;
  std::size_t count;
};

// Called by the generated table of the program; the tables of one program are
// searched in the order they registered. Returns true.
bool RegisterProgramResources(const HarbixResourceTable* table);

class CResPE {
 public:
  using HRSRC = const HarbixResourceEntry*;

  // One enumerated resource: named-type flag (1 when the type is a text),
  // name (text, or the number written with "%u"), type, and a text that
  // stays empty.
  struct TResInfo {
    int namedType = 0;
    std::string name;
    std::string type;
    std::string extra;
  };

  CResPE() = default;
  // module nullptr: the program itself; otherwise a module of CResPEList.
  CResPE(int id, const char* typeName, HMODULE module = nullptr);

  // Finds the resource (type compared without regard to case); FALSE with
  // the last error 1813/1814 when the module has no such resource.
  BOOL Load();
  BOOL Open(int id, const char* typeName, HMODULE module);
  // Always TRUE; the data pointer is null when nothing was loaded.
  BOOL Lock();
  DWORD GetSize() const;
  const BYTE* GetData() const { return m_data; }
  int GetId() const { return m_id; }

 private:
  HRSRC m_resource = nullptr;
  HRSRC m_loaded = nullptr;
  const BYTE* m_data = nullptr;
  int m_id = -1;
  std::string m_typeName;
  HMODULE m_module = nullptr;
};

// The resource's bytes, all of them (a 0 byte does not end them); FALSE and
// `text` unchanged when it is missing.
BOOL LoadResourceText(std::string& text, int id, const char* typeName, HMODULE module = nullptr);
// The first resource of that type in the library file; the library is
// unloaded before return.
BOOL LoadFirstResourceOfType(const char* libraryFile, std::string& text, const char* typeName);

class CResPEList {
 public:
  CResPEList() = default;
  CResPEList(const CResPEList&) = delete;
  CResPEList& operator=(const CResPEList&) = delete;
  ~CResPEList();

  // Loads the library; TRUE when it is loaded and carries a resource table.
  BOOL LoadModule(const char* fileName);
  // Fills the list with every resource of the module, in table order.
  BOOL Enumerate();
  // The first resource whose type equals the name (case not counting),
  // opened with the number read from its name (a named resource gives 0).
  BOOL FindFirstOfType(CResPE& resource, const char* typeName);

  HMODULE GetModule() const { return m_module; }
  const std::vector<CResPE::TResInfo>& GetResources() const { return m_resources; }

 private:
  void* m_library = nullptr;
  HMODULE m_module = nullptr;
  std::vector<CResPE::TResInfo> m_resources;
};
