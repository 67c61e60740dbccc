// A store of label texts loaded from language files or from "I18N" module
// resources (one per language, numbered by language identifier, e.g. 1036
// French, 1033 English). The console's own texts come from the label table;
// this store serves tools and add-ons that bring their own texts.
//
// File and resource format: 8-bit text, one label per line (LF, a CR before
// it dropped): the decimal id, a comma, the text. At most 10 characters
// before the first comma; lines shorter than 2 characters or starting with
// '#' are skipped. In the text "\n", "\r", "\t" and "\\" stand for a line
// feed, carriage return, tab and backslash; a backslash before any other
// character stands for that character; one at the end of the line stays.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class CI18NLabels {
 public:
  class CI18NLabelsInstance {
   public:
    struct Entry {
      int id = -1;
      std::string text;
    };

    // Loads the texts of a language (0xFFFF: the user's default language,
    // as 1036 or 1033). With a substitution language, its resource texts are
    // the base and the language's own texts overload them. Returns the
    // number of labels added; 0 when the substitution texts are missing, -1
    // when no text was found.
    int LoadI18NLabels(WORD langId, WORD substituteLangId, BOOL showIds);
    // Parses lines in adding mode (overload false) or overloading mode; TRUE
    // when no line was rejected.
    BOOL ParseLines(const std::vector<std::string>& lines, bool overload, BOOL showIds);
    BOOL LoadFromFile(const std::string& path, std::string& text);
    BOOL LoadFromResource(WORD resourceId, std::string& text);

    // The text of an id; "[UnknownLabelId:<id>]" when it has no entry. With
    // `strip`, the text without its '&' and ':' characters (whole, however
    // long).
    std::string GetLabel(UINT id, BOOL strip) const;
    int FindLabel(UINT id) const;
    BOOL HasLabel(UINT id) const { return FindLabel(id) >= 0 ? TRUE : FALSE; }

    std::string m_langFileTemplate;
    WORD m_defaultLangId = 9;
    WORD m_langId = 0xFFFF;
    UINT m_labelCount = 0;
    Entry m_notFound{-1, "[OutOfBoundIndex]"};
    std::vector<Entry> m_entries;
    std::string m_source = "[SourceNotDefined]";
    std::string m_lastError;
  };

  // Takes the instance loaded for `langId` or appends a new one, makes it
  // current and loads it; the result of LoadI18NLabels.
  int Load(WORD langId, WORD substituteLangId, BOOL showIds);

  // From the instance of `langId` (or `langId` + 1024), else instance 0.
  std::string GetLabel(WORD langId, UINT id, BOOL strip) const;
  // "[LangIndexOutOfBound]" for an index past the instances.
  std::string GetLabelAt(int index, UINT id, BOOL strip) const;
  std::string GetCurrentLabel(UINT id, BOOL strip) const;
  // Label 0 of an instance (negative index: the current one), or
  // "[IndexOutOfBound]".
  std::string GetLabel0(int index) const;
  // "[IndexOutOfBound]" out of range.
  std::string GetLastError(int index) const;
  // Empty out of range.
  std::string GetSource(int index) const;
  // (UINT)-1 out of range.
  UINT GetLabelCount(int index) const;
  // 0 out of range.
  WORD GetLangId(int index) const;
  // Out of range: a shared instance that stays not loaded.
  const CI18NLabelsInstance& GetInstance(int index) const;

  // Index -1: every instance.
  void SetLangFileTemplate(const std::string& pathTemplate, int index);
  void SetDefaultLangId(WORD langId, int index);
  // Makes current the first instance whose fallback language is `langId`.
  int SelectLang(WORD langId);
  // Removes the first instance loaded for `langId`.
  int RemoveLang(WORD langId);

  // Appends the differences of the current instances' ids to `out`; TRUE
  // when both hold the same ids.
  BOOL Compare(const CI18NLabels& other, std::string& out) const;

  int GetCount() const { return static_cast<int>(m_instances.size()); }
  int GetCurrentIndex() const { return m_current; }

 private:
  const CI18NLabelsInstance* At(int index) const;

  std::vector<CI18NLabelsInstance> m_instances;
  WORD m_current = 0;
};

// Loads both languages (no substitution) and compares them; on a failed
// load `out` is "Unable to load labels for langID:<id> [<error>]" and the
// result 0.
int CompareI18NLabels(WORD langId1, WORD langId2, std::string& out);

// Writes the "I18N" resource of a language to a file.
BOOL ExtractI18NResource(const std::string& path, WORD langId, std::string& out);

// Takes the store's loggers; until then the store writes no log lines.
void InitI18NLabelsLoggers();
