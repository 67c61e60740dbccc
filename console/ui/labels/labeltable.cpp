/*
 * Turns a label id, a language and a level into the text to show, by way of the rows that
 * FindLabelRow returns. LabelTableText builds the prefixed text, and FormatLabelText uses that
 * text as a format for its arguments. InstallLabelTable must run first for callers that go through
 * the shared reader instead of calling these functions.
 */
#include "console/ui/labels/labeltable.h"

#include <cstdarg>

#include "commonlib/base/strformat.h"
#include "commonlib/labeltext.h"
#include "console/ui/labels/labelrows.h"

namespace {

// The last field equals the row's position and serves as item data in the language choice, so
// reordering rows means renumbering them.
constexpr LanguageTableRow kLanguageTable[kLanguageTableRows] = {
    {"default", "Default language", kLanguageDefault, 0},
    {"fr", "Français", kLanguageFrench, 1},
    {"en", "English", kLanguageEnglish, 2},
};

}  // namespace

// The prefixes of levels 1 to 4 are padded to 10 characters in both languages, so the texts behind
// them line up.
const char* GetLabelLevelPrefix(WORD language, int level) {
  const bool french = language == kLanguageFrench;
  switch (level) {
    case 0: return "";
    case 1: return "[Info]    ";
    case 2: return "[Warning] ";
    case 3: return french ? "[Erreur]  " : "[Error]   ";
    case 4: return "[Debug]   ";
    default: return "[!Undefined level!] ";
  }
}

bool LabelIdDefined(UINT labelId) { return FindLabelRow(labelId) != nullptr; }

bool LabelRowTexts(UINT labelId, const char** english, const char** french) {
  const LabelRow* row = FindLabelRow(labelId);
  if (!row) return false;
  if (english) *english = row->english;
  if (french) *french = row->french;
  return true;
}

std::string LabelTableText(WORD language, int level, UINT labelId) {
  const LabelRow* row = FindLabelRow(labelId);
  if (!row) {
    return language == kLanguageEnglish ? StrFormat("[Msg ID (%u) not defined]", labelId)
                                        : StrFormat("[ID Msg (%u) non défini]", labelId);
  }
  std::string text = GetLabelLevelPrefix(language, level);
  text += language == kLanguageFrench ? row->french : row->english;
  return text;
}

std::string FormatLabelText(WORD language, int level, UINT labelId, ...) {
  // For an id without a row this is the "not defined" text, which holds no conversion, so the
  // arguments are simply ignored.
  const std::string format = LabelTableText(language, level, labelId);
  va_list args;
  // labelId must remain the last named parameter, and of a type that default promotion leaves
  // alone; a WORD here would make va_start undefined.
  va_start(args, labelId);
  std::string result = StrFormatV(format.c_str(), args);
  va_end(args);
  return result;
}

std::string GetLanguageName(WORD language) {
  for (const LanguageTableRow& row : kLanguageTable) {
    if (row.language != language) continue;
    if (row.language == kLanguageDefault) return LabelTableText(kLanguageDefault, 0, 6);
    return row.displayName;
  }
  return StrFormat("[Lang not defined (%u)]", static_cast<unsigned>(language));
}

const LanguageTableRow* GetLanguageTable() { return kLanguageTable; }

void InstallLabelTable() { SetLabelTextReader(&LabelTableText); }
