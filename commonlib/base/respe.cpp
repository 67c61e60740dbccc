/*
 * Finds embedded resources by searching a process-wide list of tables, each tied to a module, with
 * nullptr standing for the program. RegisterProgramResources adds the program's tables; CResPEList
 * loads a library, asks it for its table and takes that out again before unloading. A reader calls
 * Load or Open, then Lock, and only then GetData. The pointers lead straight into the module's
 * memory, so a CResPE opened from a library must not be read after its CResPEList is gone or has
 * loaded another one.
 */
#include "commonlib/base/respe.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/strformat.h"
#include "platform/winerror.h"

namespace {

struct ModuleTable {
  HMODULE module;
  const HarbixResourceTable* table;
};

// Built on first use, like the list below: tables register during program start, when a plain
// global of this file might not be constructed yet.
std::mutex& TablesLock() {
  static std::mutex lock;
  return lock;
}
// Tables of the program (module nullptr) and of the loaded libraries.
std::vector<ModuleTable>& Tables() {
  static std::vector<ModuleTable> tables;
  return tables;
}

void AddTable(HMODULE module, const HarbixResourceTable* table) {
  std::lock_guard<std::mutex> lock(TablesLock());
  Tables().push_back({module, table});
}

void RemoveTables(HMODULE module) {
  std::lock_guard<std::mutex> lock(TablesLock());
  auto& tables = Tables();
  std::erase_if(tables, [module](const ModuleTable& t) { return t.module == module; });
}

// Returns a copy of the pointers, so the lock is not held while a caller searches. The tables
// themselves are not copied and must stay loaded meanwhile.
std::vector<const HarbixResourceTable*> TablesOf(HMODULE module) {
  std::lock_guard<std::mutex> lock(TablesLock());
  std::vector<const HarbixResourceTable*> found;
  for (const auto& t : Tables())
    if (t.module == module) found.push_back(t.table);
  return found;
}

bool IsNumberText(const char* text) {
  if (!text || !*text) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

}  // namespace

bool RegisterProgramResources(const HarbixResourceTable* table) {
  AddTable(nullptr, table);
  return true;
}

CResPE::CResPE(int id, const char* typeName, HMODULE module)
    : m_id(id), m_typeName(typeName ? typeName : ""), m_module(module) {}

BOOL CResPE::Load() {
  // Cleared first, so a failed search leaves no data of an earlier resource behind.
  m_resource = nullptr;
  m_loaded = nullptr;
  m_data = nullptr;
  bool typeSeen = false;
  for (const HarbixResourceTable* table : TablesOf(m_module)) {
    for (std::size_t i = 0; i < table->count; ++i) {
      const HarbixResourceEntry& e = table->entries[i];
      if (!cstr::EqualsNoCase(e.type, m_typeName)) continue;
      typeSeen = true;
      // A resource with a text name never matches here, but its type still counts as seen. Asking
      // for number 7 when the type only has number 5 gives error 1814; an unknown type gives 1813.
      if (e.name == nullptr && e.id == m_id) {
        m_resource = &e;
        m_loaded = &e;
        return TRUE;
      }
    }
  }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}

BOOL CResPE::Open(int id, const char* typeName, HMODULE module) {
  m_id = id;
  m_typeName = typeName ? typeName : "";
  m_module = module;
  return Load();
}

BOOL CResPE::Lock() {
  // GetData stays null until this runs, and each Load clears the pointer again, so Lock is needed
  // after every Open.
  m_data = m_loaded ? m_loaded->data : nullptr;
  return TRUE;
}

DWORD CResPE::GetSize() const { return m_loaded ? static_cast<DWORD>(m_loaded->size) : 0; }

BOOL LoadResourceText(std::string& text, int id, const char* typeName, HMODULE module) {
  CResPE resource;
  // Lock reports TRUE even with nothing loaded, so the pointer is tested too. The text is assigned
  // only after all tests, which keeps it unchanged on failure.
  if (!resource.Open(id, typeName, module) || !resource.Lock() || !resource.GetData()) return FALSE;
  text.assign(reinterpret_cast<const char*>(resource.GetData()), resource.GetSize());
  return TRUE;
}

BOOL LoadFirstResourceOfType(const char* libraryFile, std::string& text, const char* typeName) {
  CResPEList list;
  if (!list.LoadModule(libraryFile)) return FALSE;
  CResPE resource;
  if (!list.FindFirstOfType(resource, typeName) || !resource.Lock() || !resource.GetData()) return FALSE;
  // Copies the bytes while the library is still loaded; the destructor of list unloads it on
  // return.
  text.assign(reinterpret_cast<const char*>(resource.GetData()), resource.GetSize());
  return TRUE;
}

CResPEList::~CResPEList() {
  if (m_library) {
    // The tables leave the list before dlclose, so that no later search can reach unloaded memory.
    RemoveTables(m_module);
    ::dlclose(m_library);
  }
}

BOOL CResPEList::LoadModule(const char* fileName) {
  // The old library goes before the new one is tried, so after a failed load the object holds no
  // module at all.
  if (m_library) {
    RemoveTables(m_module);
    ::dlclose(m_library);
    m_library = nullptr;
    m_module = nullptr;
  }
  // dlopen with a null name would return the program itself, so null is treated as a failed load.
  void* library = fileName ? ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  using TableFunction = const HarbixResourceTable* (*)();
  auto function = reinterpret_cast<TableFunction>(::dlsym(library, "HarbixModuleResources"));
  if (!function) {
    ::dlclose(library);
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return FALSE;
  }
  // Set only once the table function is found: a non-null m_library tells the destructor that
  // there is a table to remove and a library to close.
  m_library = library;
  // The module is named by an address inside it, as the path helpers expect.
  m_module = reinterpret_cast<HMODULE>(function);
  AddTable(m_module, function());
  return TRUE;
}

BOOL CResPEList::Enumerate() {
  m_resources.clear();
  // Without this test a null module would list the program's own tables, since nullptr is their
  // key.
  if (!m_module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  for (const HarbixResourceTable* table : TablesOf(m_module)) {
    for (std::size_t i = 0; i < table->count; ++i) {
      const HarbixResourceEntry& e = table->entries[i];
      CResPE::TResInfo info;
      info.namedType = IsNumberText(e.type) ? 0 : 1;
      info.name = e.name ? e.name : StrFormat("%u", static_cast<unsigned>(e.id));
      info.type = e.type;
      m_resources.push_back(std::move(info));
    }
  }
  return TRUE;
}

BOOL CResPEList::FindFirstOfType(CResPE& resource, const char* typeName) {
  if (!Enumerate()) return FALSE;
  for (const CResPE::TResInfo& info : m_resources) {
    if (!cstr::EqualsNoCase(info.type, typeName ? typeName : "")) continue;
    // Turns back the number that Enumerate wrote as text: id 120 became "120" and is 120 again.
    // Only the first entry of the type is tried; if Open fails on it, the search does not go on.
    int id = static_cast<int>(std::strtol(info.name.c_str(), nullptr, 10));
    return resource.Open(id, info.type.c_str(), m_module);
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}
