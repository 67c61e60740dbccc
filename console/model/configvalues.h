// Reading and writing configuration values of an object, with the per-type
// fallback to the default objects, and the word helpers of values.
#pragma once

#include <string>
#include <string_view>

#include "commonlib/stringlist.h"
#include "platform/wintypes.h"

class CConfigurationObject;

// The value of ns/variable (compared without case). Missing: the empty text
// with noDefault 1, else GetDefaultValue.
std::string GetConfigValue(const CConfigurationObject& object, std::string_view ns, std::string_view variable,
                           int noDefault);
// Groups and terminals: their type's default object, then "GenericDefault",
// then the empty text. Templates: the empty text. Others:
// "[value_not_found]".
std::string GetDefaultValue(const CConfigurationObject& object, std::string_view ns, std::string_view variable);
// Updates the first matching variable (0), or creates the missing namespaces
// and appends the variable (1). The status word is not touched.
int SetConfigValue(CConfigurationObject& object, std::string_view ns, std::string_view variable,
                   std::string_view value);
std::string ToConfigValue(std::string_view text);
std::string JoinWithBlanks(const CStringArray& list);
// At most 50 words, found by the TCL word rules (quotes kept in the words).
void SplitWords(CStringArray& list, std::string_view text);
// The same with another limit; maxWords 0 reads every word.
void SplitWords(CStringArray& list, std::string_view text, int maxWords);
void NormalizeBlanks(std::string& out, std::string_view text);
std::string UnquoteValue(std::string_view text);
// UnquoteValue of the value of ns/variable, the empty text when missing (no
// default).
std::string ReadUnquoted(const CConfigurationObject& object, std::string_view ns, std::string_view variable);
// Whether a value is "true" (compared without case).
bool IsTrue(std::string_view value);
void UnquoteInPlace(std::string& text);
int SetNumLockAtStartup(CConfigurationObject& object, int on);
