/*
 * Turns log events into text, from the bare message up to a pattern of fields or a row of an HTML
 * page. Each layout fills the caller's `out` anew and keeps nothing but its parameters as state;
 * only in the HTML layout do header, rows and footer depend on one another, since together they
 * make the page. A pattern is read again for each event, so one that cannot be read fails when an
 * event is formatted, not when the parameter is set.
 */
#include "logging/layout.h"

#include <cctype>
#include <cstring>

#include "commonlib/base/cstringex.h"
#include "commonlib/base/htmltext.h"
#include "commonlib/base/strformat.h"
#include "logging/logdate.h"
#include "logging/loghelpers.h"

BOOL CLayoutSkeleton::SetParam(const char*, const char*) { return FALSE; }

std::string CLayoutSkeleton::GetParam(const char*) { return std::string(); }

// Clears `out` although there is no header, so that a text left from an earlier call cannot be
// taken for one.
BOOL CLayoutSkeleton::GetHeader(std::string& out, const char*, const char*) {
  out.clear();
  return FALSE;
}

BOOL CLayoutSkeleton::GetFooter(std::string& out, const char*, const char*) {
  out.clear();
  return FALSE;
}

// Ends the line with a bare newline, where the basic and simple layouts take their line end from
// GetLineEnd.
BOOL CLayoutSkeleton::Format(CLoggingEvent* event, std::string& out) {
  out = event->message + "\n";
  return TRUE;
}

BOOL CBasicLayout::Format(CLoggingEvent* event, std::string& out) {
  out = event->message + GetLineEnd();
  return TRUE;
}

BOOL CSimpleLayout::Format(CLoggingEvent* event, std::string& out) {
  out = std::string(LogLevelToName(event->level)) + " - " + event->message + GetLineEnd();
  return TRUE;
}

// TRUE with an empty text: the event counts as formatted, while FALSE would say that it could not
// be.
BOOL CNullLayout::Format(CLoggingEvent*, std::string& out) {
  out.clear();
  return TRUE;
}

// ---------------------------------------------------------------------------
// Pattern layout

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The part of `category` after the n-th '.' counted from the end.
std::string CategoryTail(const std::string& category, const std::string& option) {
  if (option.empty()) return category;
  long long n = LogAtoi(option.c_str());
  // A count of zero or less gives no text, unlike a missing option, which gives the whole
  // category.
  if (n <= 0) return std::string();
  // Each pass moves `pos` back by one dot: for "a.b.c" and 2 it goes 5, 3, 1 and the result is
  // "b.c". With 3 there is no further dot, and the whole category comes back.
  size_t pos = category.size();
  for (long long i = 0; i < n; ++i) {
    // At 0 the `pos - 1` below would wrap round; an empty category or one that starts with a dot
    // leads here.
    if (pos == 0) return category;
    size_t dot = category.rfind('.', pos - 1);
    if (dot == std::string::npos) return category;
    pos = dot;
  }
  return category.substr(pos + 1);
}

}  // namespace

BOOL CPatternLayout::SetParam(const char* name, const char* value) {
  if (name && cstr::EqualsNoCase(name, "ConversionPattern")) {
    m_pattern = value ? value : "";
    return TRUE;
  }
  return FALSE;
}

std::string CPatternLayout::GetParam(const char* name) {
  if (name && cstr::EqualsNoCase(name, "ConversionPattern")) return m_pattern;
  return std::string();
}

// Walks the pattern once from left to right, with `i` at the next character not yet used. Each
// failure clears `out` first, so the caller never gets half a line.
BOOL CPatternLayout::Format(CLoggingEvent* event, std::string& out) {
  out.clear();
  const std::string& pattern = m_pattern;
  const size_t size = pattern.size();
  size_t i = 0;
  while (i < size) {
    char c = pattern[i];
    if (c == '\\') {
      if (i + 1 >= size) break;  // a lone backslash at the end: stop there
      // An escape other than the three below is dropped, both its characters.
      char next = pattern[i + 1];
      if (next == 'n')
        out += GetLineEnd();
      else if (next == 'N')
        out += "\n";
      else if (next == '\\')
        out += "\\";
      i += 2;
      continue;
    }
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // Must come before the modifier scan, which would pass over the second '%' as a non-letter and
    // take the next letter for a conversion.
    if (i + 1 < size && pattern[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // A conversion: modifier up to the first letter, then the letter and an
    // optional {option}.
    size_t j = i + 1;
    while (j < size && !IsAsciiLetter(pattern[j])) ++j;
    // Everything before the letter counts as modifier, blanks too: in "100% done" the 'd' is read
    // as the date conversion. A '%' with no letter after it fails the event.
    if (j >= size) {
      out.clear();
      return FALSE;
    }
    std::string modifier = pattern.substr(i + 1, std::min<size_t>(j - (i + 1), 49));
    char conversion = pattern[j];
    size_t k = j + 1;
    std::string option;
    // The option is read after any conversion letter, even one that makes no use of it, so "%m{"
    // without a closing brace fails the event.
    if (k < size && pattern[k] == '{') {
      size_t close = pattern.find('}', k + 1);
      if (close == std::string::npos) {
        out.clear();
        return FALSE;
      }
      option = pattern.substr(k + 1, close - (k + 1));
      k = close + 1;
    }
    // Moves on before the switch, because the `continue` of 'R' goes straight to the next turn of
    // the loop and would otherwise read the same conversion for ever.
    i = k;

    bool leftAlign = !modifier.empty() && modifier[0] == '-';
    long long width = LogAtoi(leftAlign ? modifier.c_str() + 1 : modifier.c_str());

    std::string text;
    switch (conversion) {
      case 'c': text = CategoryTail(event->category, option); break;
      // Only the date pattern is passed, nothing of the event: the date does not come from the
      // event.
      case 'd': text = FormatLogDate(option.empty() ? nullptr : option.c_str()); break;
      case 'm': text = event->message; break;
      case 'n': text = GetLineEnd(); break;
      case 'N': text = "\n"; break;
      case 'p': text = LogLevelToName(event->level); break;
      case 'r': text = StrFormat("%lu", static_cast<unsigned long>(event->elapsedMs)); break;
      case 't': text = event->threadName; break;
      case 'a': text = event->appenderName; break;
      case 'b': text = event->appenderClassName; break;
      case 'M': text = GetProgramFileName(); break;
      case 'O': text = GetEnvironmentText("COMPUTERNAME"); break;
      case 'u': text = GetEnvironmentText("USERNAME"); break;
      case 'R': continue;  // nothing, and no padding
      default: out.clear(); return FALSE;
    }
    // The width is a minimum and never cuts. With "%-5p" a four-letter level name gets one blank
    // after it, with "%5p" one before it; a longer text stands whole. An option such as {1} has
    // been applied already, so the shortened text is what gets padded.
    if (width > 0 && static_cast<long long>(text.size()) < width) {
      std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      if (leftAlign)
        out += text + pad;
      else
        out += pad + text;
    } else {
      out += text;
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// CSV layout

BOOL CCSVLayout::SetParam(const char* name, const char* value) {
  if (CPatternLayout::SetParam(name, value)) return TRUE;
  if (name && cstr::EqualsNoCase(name, "Header")) {
    m_header = value ? value : "";
    return TRUE;
  }
  return FALSE;
}

std::string CCSVLayout::GetParam(const char*) { return std::string(); }

// The header goes out as it was set, without reading conversions in it. An empty one means no
// header, not an empty line.
BOOL CCSVLayout::GetHeader(std::string& out, const char*, const char*) {
  out.clear();
  if (m_header.empty()) return FALSE;
  out = m_header + GetLineEnd();
  return TRUE;
}

// ---------------------------------------------------------------------------
// HTML layout

BOOL CHTMLLayout::SetParam(const char* name, const char* value) {
  if (name && cstr::EqualsNoCase(name, "Title")) {
    m_title = value ? value : "";
    return TRUE;
  }
  return FALSE;
}

std::string CHTMLLayout::GetParam(const char* name) {
  if (name && cstr::EqualsNoCase(name, "Title")) return m_title;
  return std::string();
}

BOOL CHTMLLayout::GetHeader(std::string& out, const char* appenderClass, const char* appenderName) {
  const char* cls = appenderClass ? appenderClass : "";
  const char* name = appenderName ? appenderName : "";
  // The texts are compared, so setting "Title" to exactly the default text also gives the title
  // made from appender class and name.
  std::string title =
      m_title != kDefaultTitle ? m_title : StrFormat("HTML layout %s:%s log messages report", cls, name);

  // Unused places among the eight pairs are null, which ends the loop below early. The "th" rule
  // fills all eight, so a further property there needs a larger array.
  struct Rule {
    const char* selector;
    const char* properties[8][2];
  };
  static const Rule kRules[] = {
      {"body,table,td,div",
       {{"font-family", "Verdana, Arial, sans-serif"}, {"font-size", "10pt"}, {"background-color", "#ece9d8"}}},
      {"a:link", {{"color", "#4040C0"}, {"text-decoration", "underline"}}},
      {"a:visited", {{"color", "#4040C0"}, {"text-decoration", "underline"}}},
      {"a:hover", {{"color", "#C0C000"}, {"text-decoration", "underline"}}},
      {"table", {{"border-collapse", "collapse"}, {"border-color", "#C0C0C0"}, {"border", "solid 1 px"}}},
      {"th",
       {{"font-size", "12pt"},
        {"color", "#3232a0"},
        {"background-color", "#f2f3f4"},
        {"border", "solid 1px"},
        {"padding", "2 px"},
        {"margin-left", "4 px"},
        {"margin-top", "2 px"},
        {"margin-bottom", "2 px"}}},
      {"td",
       {{"border", "solid 1px"},
        {"padding", "2 px"},
        {"margin-left", "4 px"},
        {"margin-top", "2 px"},
        {"margin-bottom", "2 px"}}},
  };

  out = StrFormat("<html><head><title>%s</title>", title.c_str());
  out += "<style type=\"text/css\">";
  for (const Rule& rule : kRules) {
    out += rule.selector;
    out += " {";
    for (const auto& property : rule.properties) {
      if (property[0] == nullptr) break;
      out += property[0];
      out += ":";
      out += property[1];
      out += "; ";
    }
    out += " }\n";
  }
  out += "</style>";
  out += "</head>";
  out += "<body topmargin=6 leftmargin=6 >";
  out += "<hr size=2 noshade>";
  out += "Appender ";
  out += cls;
  out += ":";
  out += name;
  out += " - Log session start time ";
  out += FormatLogDate(nullptr);
  out += "<br><br>E:means Ellapsed time<br><br>";
  out +=
      "<table cellspacing=0 cellpadding=4 border=1 bordercolor=#224466 width=\"100%\"><tr><th>E</th><th>Date</th>"
      "<th>Logger</th><th>Level</th><th>Message</th></tr>";
  out += "\n";
  return TRUE;
}

// Closes the table and body that GetHeader opened, so it belongs after the last row.
BOOL CHTMLLayout::GetFooter(std::string& out, const char* appenderClass, const char* appenderName) {
  out = "</table>";
  out += "<br>";
  out += "Appender ";
  out += appenderClass ? appenderClass : "";
  out += ":";
  out += appenderName ? appenderName : "";
  out += " - Log session end time ";
  out += FormatLogDate(nullptr);
  out += "<hr size=2 noshade>";
  out += "</body></html>";
  out += "\n";
  return TRUE;
}

// The five cells must keep the order of the column heads in GetHeader.
BOOL CHTMLLayout::Format(CLoggingEvent* event, std::string& out) {
  const char* colour;
  switch (event->level) {
    case LOG_LEVEL_FATAL: colour = "\"Magenta\""; break;
    case LOG_LEVEL_ERROR: colour = "\"Red\""; break;
    case LOG_LEVEL_WARN: colour = "\"Yellow\""; break;
    case LOG_LEVEL_DEBUG: colour = "\"Green\""; break;
    // Levels without a case of their own are shown in black. The quotes in each colour belong to
    // the text, as the attribute is written without any.
    default: colour = "\"Black\""; break;
  }
  out = "<tr>";
  out += "<td>";
  out += StrFormat("%lu", static_cast<unsigned long>(event->elapsedMs));
  out += "</td><td>";
  out += FormatLogDate(nullptr);
  out += "</td><td>";
  out += HtmlEscapeText(event->category);
  out += "</td><td>";
  out += "<font color=";
  out += colour;
  out += ">";
  out += LogLevelToName(event->level);
  out += "</font>";
  out += "</td><td>";
  out += HtmlEscapeText(event->message);
  out += "</td>";
  out += "\n";
  return TRUE;
}
