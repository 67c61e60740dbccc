/*
 * Decides which language the interface uses, from the stored user setting and the locale
 * variables, and converts between language numbers and the entries of the language choice.
 * InitInterfaceLanguage resolves the setting once at start; a later choice is only stored, so the
 * running language does not change.
 */
#include "console/ui/labels/languagechoice.h"

#include "commonlib/environment.h"
#include "commonlib/labeltext.h"
#include "console/settings/registrysettings.h"
#include "console/ui/labels/labeltable.h"
#include "logging/logcatalog.h"
#include "logging/logfactory.h"

namespace {

CLogger* StartupLogger() {
  static CLogger* s_log = g_LogFactory.GetLogger(LoggerNameById(2));
  return s_log;
}

}  // namespace

WORD DefaultUserLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = GetEnvVar(name);
    // An empty variable counts as unset. The first one with a value decides alone: LC_ALL "C"
    // gives English even when LANG is "fr_FR.UTF-8".
    if (value.empty()) continue;
    return value.rfind("fr", 0) == 0 ? kLanguageFrench : kLanguageEnglish;
  }
  return kLanguageEnglish;
}

WORD ResolveInterfaceLanguage(WORD stored) { return stored == kLanguageDefault ? DefaultUserLanguage() : stored; }

WORD InitInterfaceLanguage() {
  WORD stored = CRegistrySettings::GetUserHarbixClientLanguage();
  CLogger* log = StartupLogger();
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Language configured: %s", GetLanguageName(stored).c_str());
  WORD language = ResolveInterfaceLanguage(stored);
  SetInterfaceLanguage(language);
  if (log && log->IsEnabledFor(LOG_LEVEL_INFO))
    log->InfoFormat("Language choosen: %s", GetLanguageName(language).c_str());
  return language;
}

BOOL StoreInterfaceLanguageChoice(WORD chosen, bool* changed) {
  if (changed) *changed = false;
  // The comparison is with the running language, which start-up has already resolved. Choosing
  // 0xFFFF is therefore stored even when it stands for the language in use.
  if (chosen == GetInterfaceLanguage()) return TRUE;
  if (!CRegistrySettings::SetUserHarbixClientLanguage(chosen)) return FALSE;
  if (changed) *changed = true;
  return TRUE;
}

std::vector<LanguageChoiceEntry> LanguageChoiceEntries(WORD textLanguage) {
  if (textLanguage == kLanguageDefault) textLanguage = DefaultUserLanguage();
  std::vector<LanguageChoiceEntry> entries;
  const LanguageTableRow* table = GetLanguageTable();
  for (int i = 0; i < kLanguageTableRows; ++i) {
    const LanguageTableRow& row = table[i];
    // Only the default row is translated; the others show each language under its own name,
    // whatever textLanguage is.
    std::string text = row.language == kLanguageDefault ? LabelTableText(textLanguage, 0, 6) : row.displayName;
    entries.push_back({std::move(text), row.index});
  }
  return entries;
}

int LanguageChoiceItemData(WORD language) {
  const LanguageTableRow* table = GetLanguageTable();
  for (int i = 0; i < kLanguageTableRows; ++i) {
    if (table[i].language == language) return table[i].index;
  }
  return -1;
}

WORD LanguageForItemData(int itemData) {
  const LanguageTableRow* table = GetLanguageTable();
  for (int i = 0; i < kLanguageTableRows; ++i) {
    if (table[i].index == itemData) return table[i].language;
  }
  // An index outside the table, such as the -1 from LanguageChoiceItemData, ends up as the default
  // language.
  return kLanguageDefault;
}
