/*
 * Reads label texts per language from a file or a module resource, turns the bytes into entries of
 * id and text, and answers lookups by id. An instance holds one language: LoadI18NLabels picks the
 * source, SplitLines cuts the text, and ParseLines fills or overloads m_entries, which FindLabel
 * then searches. The store keeps its instances in a vector, with a current index that Load,
 * SelectLang and RemoveLang move. New instances are added by Load alone, so the setters have
 * nothing to act on before it. A failed load leaves its wording in m_lastError, while a lookup of
 * a missing id returns a bracketed text.
 */
#include "console/ui/labels/i18nlabels.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "commonlib/base/errortext.h"
#include "commonlib/base/paths.h"
#include "commonlib/base/respe.h"
#include "commonlib/base/strformat.h"
#include "commonlib/cp1252.h"
#include "console/ui/labels/languagechoice.h"
#include "logging/logfactory.h"
#include "platform/replacefile.h"
#include "platform/winerror.h"

namespace {

constexpr const char* kResourceType = "I18N";

// Both pointers stay null until InitI18NLabelsLoggers runs, so every use tests for null first.
// They are atomic so that a thread that logs can run beside the one that sets them.
std::atomic<CLogger*> g_storeLog{nullptr};
std::atomic<CLogger*> g_instanceLog{nullptr};

// Logs through the instance logger once it has been taken.
void InstanceLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void InstanceLog(int level, const char* format, ...) {
  CLogger* log = g_instanceLog.load();
  if (!log || !log->IsEnabledFor(level)) return;
  va_list args;
  va_start(args, format);
  log->LogFormatV(level, format, args);
  va_end(args);
}

// The texts end at their first NUL, as a C text would; the older 8-bit
// files (code page 1252) read the same as UTF-8 ones.
std::string TextOfBytes(std::string bytes) {
  size_t nul = bytes.find('\0');
  // The cut comes before the conversion, so bytes after the NUL have no part in what TextFromFile
  // is given.
  if (nul != std::string::npos) bytes.resize(nul);
  return TextFromFile(bytes);
}

// Empty lines are kept so that ParseLines can report line numbers that match the source:
// "a\r\n\nb" gives "a", "" and "b". A line feed at the very end adds no further line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Unescape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash in last place is copied as it is, which also keeps the read of the following
    // character inside the text.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    // Advancing here consumes the pair as a whole, so the second of two backslashes cannot start
    // another escape: backslash, backslash, n gives a backslash and the letter n, not a line feed.
    char next = text[++i];
    switch (next) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      default: out += next; break;
    }
  }
  return out;
}

// The path template with each "%u" replaced by the language identifier; any
// other '%' stays as written.
std::string LangFilePath(const std::string& pathTemplate, WORD langId) {
  // The template is scanned by hand and never used as a printf format, so a stray conversion in it
  // cannot read a missing argument. With 1036, "lang_%u.txt" gives "lang_1036.txt".
  std::string out;
  for (size_t i = 0; i < pathTemplate.size(); ++i) {
    if (pathTemplate[i] == '%' && i + 1 < pathTemplate.size() && pathTemplate[i + 1] == 'u') {
      out += std::to_string(langId);
      ++i;
    } else {
      out += pathTemplate[i];
    }
  }
  return out;
}

}  // namespace

void InitI18NLabelsLoggers() {
  g_storeLog.store(g_LogFactory.GetLogger("net.trevalo.common.i18nlabels"));
  g_instanceLog.store(g_LogFactory.GetLogger("net.trevalo.common.i18nlabels.i18nlabelsinstance"));
}

// ---- instance ----

BOOL CI18NLabels::CI18NLabelsInstance::LoadFromFile(const std::string& path, std::string& text) {
  InstanceLog(LOG_LEVEL_DEBUG, "Loading texts from file '%s'...", path.c_str());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The errno value must be taken over at once, before the formatting and logging below can
    // change it.
    SetLastErrorFromErrno();
    m_lastError = StrFormat("Unable to open lang file '%s' (%s)", path.c_str(), GetLastErrorText());
    InstanceLog(LOG_LEVEL_ERROR, "%s", m_lastError.c_str());
    return FALSE;
  }
  std::string data;
  char block[1024];
  for (;;) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0) {
      // Done before the close, which may set errno itself and hide the reason the read failed.
      SetLastErrorFromErrno();
      m_lastError = StrFormat("Unable to open lang file '%s' (%s)", path.c_str(), GetLastErrorText());
      InstanceLog(LOG_LEVEL_ERROR, "%s", m_lastError.c_str());
      ::close(fd);
      return FALSE;
    }
    if (n == 0) break;
    // The count is passed because a block is not NUL-terminated and may hold NUL bytes;
    // TextOfBytes cuts at the first one later.
    data.append(block, static_cast<size_t>(n));
  }
  ::close(fd);
  text = TextOfBytes(data);
  InstanceLog(LOG_LEVEL_DEBUG, "Texts loaded from file '%s'.", path.c_str());
  // Set only on success, as in LoadFromResource, so m_source names the last source that was really
  // read, whatever was tried before it.
  m_source = path;
  return TRUE;
}

BOOL CI18NLabels::CI18NLabelsInstance::LoadFromResource(WORD resourceId, std::string& text) {
  InstanceLog(LOG_LEVEL_DEBUG, "Loading texts from resource '%u'...", static_cast<unsigned>(resourceId));
  std::string data;
  if (!LoadResourceText(data, resourceId, kResourceType)) {
    // Logged as information and without touching m_lastError, because the caller may still find
    // its texts under the fallback language; it writes the final error itself when that fails too.
    InstanceLog(LOG_LEVEL_INFO, "Unable to load text labels from resource '%u' (%s)", static_cast<unsigned>(resourceId),
                GetLastErrorText());
    return FALSE;
  }
  text = TextOfBytes(data);
  InstanceLog(LOG_LEVEL_DEBUG, "Texts loaded from resource '%u'.", static_cast<unsigned>(resourceId));
  m_source = StrFormat("InternalFile: %u", static_cast<unsigned>(resourceId));
  return TRUE;
}

// The language's own texts are sought in the file named by the template, then in the resource of
// langId, then in the resource of the fallback language. Both early returns come before m_entries
// is reset, so the labels of an earlier load survive a failed one.
int CI18NLabels::CI18NLabelsInstance::LoadI18NLabels(WORD langId, WORD substituteLangId, BOOL showIds) {
  const auto start = std::chrono::steady_clock::now();
  // The stored numbers are full identifiers, so the user's language gets 0x400 added: 12 becomes
  // 1036 and 9 becomes 1033.
  if (langId == 0xFFFF) langId = static_cast<WORD>(DefaultUserLanguage() | 0x400);
  InstanceLog(LOG_LEVEL_INFO, "Loading labels for LangID:%u (SubstituteLangID:%u)...", static_cast<unsigned>(langId),
              static_cast<unsigned>(substituteLangId));

  std::string substitution;
  // Checked before the own texts are looked for, since without its base an overloading text has no
  // entries to replace.
  if (substituteLangId != 0 && !LoadResourceText(substitution, substituteLangId, kResourceType)) {
    m_lastError = StrFormat("Unable to find substitution texts wih LangID %u in internal files.",
                            static_cast<unsigned>(substituteLangId));
    return 0;
  }
  if (substituteLangId != 0) substitution = TextOfBytes(substitution);

  std::string own;
  bool haveOwn = false;
  if (!m_langFileTemplate.empty()) {
    std::string path = LangFilePath(m_langFileTemplate, langId);
    InstanceLog(LOG_LEVEL_DEBUG, "Lang file is '%s'...", path.c_str());
    // A file that exists but cannot be read leaves haveOwn false, so the resources are tried just
    // as if there were no file.
    if (FileExists(path)) haveOwn = LoadFromFile(path, own) != FALSE;
  }
  if (!haveOwn) {
    if (LoadFromResource(langId, own)) {
      haveOwn = true;
    } else {
      // m_defaultLangId holds the number without the 1024: the initial 9 leads to resource 1033.
      WORD fallback = static_cast<WORD>(m_defaultLangId + 1024);
      if (LoadFromResource(fallback, own)) {
        haveOwn = true;
        // The instance must record the language it really holds, because GetLabel, RemoveLang and
        // Compare go by m_langId.
        langId = fallback;
      }
    }
  }
  if (!haveOwn) {
    m_lastError = "Unable to load texts for labels.";
    InstanceLog(LOG_LEVEL_ERROR, "%s", m_lastError.c_str());
    return -1;
  }
  InstanceLog(LOG_LEVEL_INFO, "Labels loaded from %s.", m_source.c_str());

  std::vector<std::string> base;
  std::vector<std::string> overloading;
  if (substituteLangId != 0) {
    // The substitution supplies the full set of ids and the own texts only replace wording. If the
    // base has "5,Open" and the own text "5,Ouvrir", label 5 reads "Ouvrir"; an id found only in
    // the own text is not added.
    base = SplitLines(substitution);
    overloading = SplitLines(own);
    InstanceLog(LOG_LEVEL_DEBUG, "%u lines in texts", static_cast<unsigned>(base.size()));
    InstanceLog(LOG_LEVEL_DEBUG, "%u lines in overloaded texts", static_cast<unsigned>(overloading.size()));
  } else {
    base = SplitLines(own);
    InstanceLog(LOG_LEVEL_DEBUG, "%u lines in texts", static_cast<unsigned>(base.size()));
  }

  m_langId = langId;
  // One slot per line is enough, as a line adds at most one label. Skipped lines leave spare slots
  // with id -1 at the end, so m_labelCount, not the vector's size, tells how many entries are in
  // use.
  m_entries.assign(base.size(), Entry{});
  // Must be zero before the parse, which writes each new label at this position.
  m_labelCount = 0;
  // The result is not needed here: a rejected line is logged and left out, and the remaining lines
  // still load.
  ParseLines(base, false, showIds);
  if (!overloading.empty()) ParseLines(overloading, true, showIds);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  InstanceLog(LOG_LEVEL_DEBUG, "LoadI18NLabels spent %ums", static_cast<unsigned>(spent.count()));
  return static_cast<int>(m_labelCount);
}

BOOL CI18NLabels::CI18NLabelsInstance::ParseLines(const std::vector<std::string>& lines, bool overload, BOOL showIds) {
  BOOL result = TRUE;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.size() < 2 || line[0] == '#') continue;
    size_t comma = line.find(',');
    // The comma's position equals the length of the id field, so 10 is still accepted. That is
    // room for the largest 32-bit number, 4294967295.
    if (comma == std::string::npos || comma > 10) {
      m_lastError =
          StrFormat("Bad file format or not recognized at line %u: '%s'", static_cast<unsigned>(n + 1), line.c_str());
      InstanceLog(LOG_LEVEL_ERROR, "%s", m_lastError.c_str());
      // One bad line makes the whole result FALSE, but parsing goes on so that each bad line is
      // logged.
      result = FALSE;
      continue;
    }
    const std::string idField = line.substr(0, comma);
    const UINT id = static_cast<UINT>(std::strtoul(idField.c_str(), nullptr, 10));
    std::string text = Unescape(line.substr(comma + 1));
    // At most 7 characters of the id go in front of the text, without the comma: "812,Name" is
    // shown as "812Name". This happens after Unescape, so the id itself is never unescaped.
    if (showIds) text = idField.substr(0, 7) + text;
    if (!overload) {
      // LoadI18NLabels has already made enough slots; this covers a direct call of ParseLines with
      // more lines than the vector has room for.
      if (m_labelCount >= m_entries.size()) m_entries.resize(m_labelCount + 1);
      InstanceLog(LOG_LEVEL_TRACE, "Adding label-Id:%u, text:'%s'", id, text.c_str());
      m_entries[m_labelCount].id = static_cast<int>(id);
      m_entries[m_labelCount].text = std::move(text);
      ++m_labelCount;
    } else {
      int index = FindLabel(id);
      if (index < 0) {
        InstanceLog(LOG_LEVEL_WARN, "ID %u text not found", id);
        continue;
      }
      InstanceLog(LOG_LEVEL_DEBUG, "Overloading label-Id:%u, text:'%s'", id, text.c_str());
      // Only the text changes; id, position and m_labelCount stay, so the load's result does not
      // count overloaded labels.
      m_entries[static_cast<size_t>(index)].text = std::move(text);
    }
  }
  return result;
}

// A linear search in which the first match wins, so with a duplicate id the later entry is never
// returned or overloaded. The m_labelCount bound keeps the spare slots out: their id -1 would
// otherwise match 0xFFFFFFFF after the cast.
int CI18NLabels::CI18NLabelsInstance::FindLabel(UINT id) const {
  for (UINT i = 0; i < m_labelCount && i < m_entries.size(); ++i) {
    if (m_entries[i].id == static_cast<int>(id)) return static_cast<int>(i);
  }
  return -1;
}

std::string CI18NLabels::CI18NLabelsInstance::GetLabel(UINT id, BOOL strip) const {
  int index = FindLabel(id);
  if (index < 0) return StrFormat("[UnknownLabelId:%u]", id);
  const std::string& text = m_entries[static_cast<size_t>(index)].text;
  if (!strip) return text;
  std::string out;
  for (char c : text) {
    // Each occurrence goes, not just a leading or trailing one: "&Name:" gives "Name", and a
    // doubled "&&" disappears entirely.
    if (c != '&' && c != ':') out += c;
  }
  return out;
}

// ---- store ----

const CI18NLabels::CI18NLabelsInstance* CI18NLabels::At(int index) const {
  // Any negative index means the current instance. In an empty store m_current is 0, which the
  // next test turns into nullptr, so callers must handle null even for the current one.
  if (index < 0) index = m_current;
  if (index >= static_cast<int>(m_instances.size())) return nullptr;
  return &m_instances[static_cast<size_t>(index)];
}

int CI18NLabels::Load(WORD langId, WORD substituteLangId, BOOL showIds) {
  size_t index = 0;
  while (index < m_instances.size() && m_instances[index].m_langId != langId) ++index;
  if (index == m_instances.size()) {
    CLogger* log = g_storeLog.load();
    if (log && log->IsEnabledFor(LOG_LEVEL_DEBUG))
      log->DebugFormat("Creating a new I18NLabel instance for langId:%u...", static_cast<unsigned>(langId));
    // Growing the vector may move the instances, so a reference taken from GetInstance must not be
    // kept across a Load that adds one. The new instance lands at the old size, which is what
    // index holds.
    m_instances.emplace_back();
  }
  // Set before loading so that after a failure GetLastError(-1) reads the message of this very
  // instance; CompareI18NLabels relies on it.
  m_current = static_cast<WORD>(index);
  return m_instances[index].LoadI18NLabels(langId, substituteLangId, showIds);
}

std::string CI18NLabels::GetLabel(WORD langId, UINT id, BOOL strip) const {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    WORD loaded = m_instances[i].m_langId;
    // Accepts the short number as well: 12 finds an instance loaded as 1036. The first matching
    // instance decides, and an id it lacks is not looked up in the others.
    if (loaded == langId || loaded == static_cast<WORD>(langId + 1024)) return m_instances[i].GetLabel(id, strip);
  }
  return GetLabelAt(0, id, strip);
}

std::string CI18NLabels::GetLabelAt(int index, UINT id, BOOL strip) const {
  // A negative index is refused here, whereas the methods that go through At take it as the
  // current instance.
  if (index < 0 || index >= static_cast<int>(m_instances.size())) return "[LangIndexOutOfBound]";
  return m_instances[static_cast<size_t>(index)].GetLabel(id, strip);
}

std::string CI18NLabels::GetCurrentLabel(UINT id, BOOL strip) const { return GetLabelAt(m_current, id, strip); }

std::string CI18NLabels::GetLabel0(int index) const {
  const CI18NLabelsInstance* inst = At(index);
  return inst ? inst->GetLabel(0, FALSE) : "[IndexOutOfBound]";
}

std::string CI18NLabels::GetLastError(int index) const {
  const CI18NLabelsInstance* inst = At(index);
  return inst ? inst->m_lastError : "[IndexOutOfBound]";
}

std::string CI18NLabels::GetSource(int index) const {
  const CI18NLabelsInstance* inst = At(index);
  return inst ? inst->m_source : std::string();
}

UINT CI18NLabels::GetLabelCount(int index) const {
  const CI18NLabelsInstance* inst = At(index);
  return inst ? inst->m_labelCount : static_cast<UINT>(-1);
}

WORD CI18NLabels::GetLangId(int index) const {
  const CI18NLabelsInstance* inst = At(index);
  return inst ? inst->m_langId : 0;
}

const CI18NLabels::CI18NLabelsInstance& CI18NLabels::GetInstance(int index) const {
  // Lives for the whole program, so the returned reference stays valid. Its count of 0 and
  // language 0xFFFF make Compare report a difference for an empty store.
  static const CI18NLabelsInstance s_notDefined;
  const CI18NLabelsInstance* inst = At(index);
  return inst ? *inst : s_notDefined;
}

// Reaches only instances that already exist, and takes effect at their next load. A new instance
// starts without a template and reads resources alone.
void CI18NLabels::SetLangFileTemplate(const std::string& pathTemplate, int index) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (index == -1 || static_cast<int>(i) == index) m_instances[i].m_langFileTemplate = pathTemplate;
  }
}

void CI18NLabels::SetDefaultLangId(WORD langId, int index) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (index == -1 || static_cast<int>(i) == index) m_instances[i].m_defaultLangId = langId;
  }
}

int CI18NLabels::SelectLang(WORD langId) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (m_instances[i].m_defaultLangId == langId) {
      m_current = static_cast<WORD>(i);
      return 1;
    }
  }
  return 0;
}

int CI18NLabels::RemoveLang(WORD langId) {
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (m_instances[i].m_langId != langId) continue;
    // Later instances move down by one: with 2 as current, removing 0 makes it 1. Removing the
    // current one leaves the index on its successor, or on 0 if it was last. References from
    // GetInstance are no longer valid afterwards.
    m_instances.erase(m_instances.begin() + static_cast<std::ptrdiff_t>(i));
    // Keep the current index on the same instance, or on a valid one.
    if (m_current > i)
      --m_current;
    else if (m_current >= m_instances.size())
      m_current = 0;
    return 1;
  }
  return 0;
}

BOOL CI18NLabels::Compare(const CI18NLabels& other, std::string& out) const {
  const CI18NLabelsInstance& first = GetInstance(-1);
  const CI18NLabelsInstance& second = other.GetInstance(-1);
  BOOL same = TRUE;
  // Two empty sets count as different, so a store that loaded nothing is never reported as equal.
  if (first.m_labelCount == 0 || second.m_labelCount == 0 || first.m_labelCount != second.m_labelCount) {
    out += StrFormat("Labels count differs: LangID %u: %u -- LangID %u: %u\r\n", static_cast<unsigned>(first.m_langId),
                     first.m_labelCount, static_cast<unsigned>(second.m_langId), second.m_labelCount);
    same = FALSE;
  }
  // The ids of `from` that `in` lacks, reported under `in`'s language.
  auto missing = [&out, &same](const CI18NLabelsInstance& from, const CI18NLabelsInstance& in) {
    // Written in both directions even when no id is missing, so `out` is not empty after a
    // comparison that returns TRUE.
    out += StrFormat("Labels LangID:%u count:%u\r\n", static_cast<unsigned>(in.m_langId), in.m_labelCount);
    int reported = 0;
    for (UINT i = 0; i < from.m_labelCount && i < from.m_entries.size(); ++i) {
      UINT id = static_cast<UINT>(from.m_entries[i].id);
      if (in.HasLabel(id)) continue;
      same = FALSE;
      // At most 10 ids are listed: with 12 missing, the eleventh writes "..." and ends the loop.
      // The result is already FALSE by then.
      if (reported == 10) {
        out += "...\r\n";
        break;
      }
      out += StrFormat("LangID %u, %u id is missing\r\n", static_cast<unsigned>(in.m_langId), id);
      ++reported;
    }
  };
  // Both directions are needed, since equal counts do not prove equal ids: {1, 2} and {1, 3} each
  // lack one of the other's.
  missing(first, second);
  missing(second, first);
  return same;
}

int CompareI18NLabels(WORD langId1, WORD langId2, std::string& out) {
  CI18NLabels first;
  CI18NLabels second;
  // Only a negative result is a failure. A language without a resource may load the fallback 1033
  // instead, and the report then names 1033, as Compare prints the language actually held.
  if (first.Load(langId1, 0, FALSE) < 0) {
    out = StrFormat("Unable to load labels for langID:%u [%s]", static_cast<unsigned>(langId1),
                    first.GetLastError(-1).c_str());
    return 0;
  }
  if (second.Load(langId2, 0, FALSE) < 0) {
    out = StrFormat("Unable to load labels for langID:%u [%s]", static_cast<unsigned>(langId2),
                    second.GetLastError(-1).c_str());
    return 0;
  }
  return first.Compare(second, out);
}

BOOL ExtractI18NResource(const std::string& path, WORD langId, std::string& out) {
  std::string data;
  // The bytes are written as LoadResourceText returns them, without the NUL cut and conversion
  // that TextOfBytes applies when labels are loaded.
  if (!LoadResourceText(data, langId, kResourceType)) {
    out = StrFormat("LandID '%u' is not existing in exe file", static_cast<unsigned>(langId));
    return FALSE;
  }
  // Written beside the target and renamed over it once complete, so a failed
  // write leaves any previous file as it was.
  if (!ReplaceFileContent(path, data.data(), data.size(), 0644)) {
    SetLastErrorFromErrno(true);
    out = StrFormat("Unable to create file '%s' (%s)", path.c_str(), GetLastErrorText());
    return FALSE;
  }
  return TRUE;
}
