// The interface language: chosen once per user (setting HarbixClientLanguage,
// 0xFFFF for "default language"), taking effect at the next start. The
// default language is the user's locale: French when LC_ALL, LC_MESSAGES or
// LANG (the first one set) starts with "fr", else English.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// 12 when the user's locale is French, else 9.
WORD DefaultUserLanguage();

// The language a stored choice stands for: 0xFFFF becomes the user's
// default language, any other value stays as it is.
WORD ResolveInterfaceLanguage(WORD stored);

// Start-up: reads the stored choice, logs "Language configured: %s", makes
// the resolved language the interface language (SetInterfaceLanguage), logs
// "Language choosen: %s" and returns it.
WORD InitInterfaceLanguage();

// The preferences' OK: when `chosen` differs from the interface language it
// is stored for the next start (the running console keeps its language).
// `changed` (may be null) tells whether it was stored; FALSE when the store
// failed, with the system error kept.
BOOL StoreInterfaceLanguageChoice(WORD chosen, bool* changed);

// The entries of the language choice, in the language table's order: the
// default row shows label 6 in `textLanguage` (0xFFFF: the user's default
// language), the others their display names; the item data is the row index.
struct LanguageChoiceEntry {
  std::string text;
  int itemData;
};
std::vector<LanguageChoiceEntry> LanguageChoiceEntries(WORD textLanguage);

// The row index (item data) of a language number, -1 when no row has it.
int LanguageChoiceItemData(WORD language);

// The language number of a row index; 0xFFFF when no row has it.
WORD LanguageForItemData(int itemData);
