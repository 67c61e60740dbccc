// Walks of a key's sub-keys and values that read each name whole, however
// many bytes it takes: every name the store holds (a key's name up to 255
// UTF-16 units, a value's up to 16,383, each unit at most 4 bytes of
// UTF-8). The object keeps the result of the walk as its own calls do
// (GetErrorCode: 259 past the last one).
#pragma once

#include <string>

#include "commonlib/registry.h"

// The name of sub-key `index` of the open key; FALSE at the end (259) or on
// failure, the name left as it was.
BOOL EnumKeyName(CRegistry& key, DWORD index, std::string& name);
// The name of value `index`, with its type and data size (each may be
// null); `result` (may be null) as CRegistry::EnumValue gives it.
BOOL EnumValueName(CRegistry& key, DWORD index, std::string& name, DWORD* type, DWORD* dataSize, LONG* result);
