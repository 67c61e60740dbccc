#include "console/operations/mirrorfiles.h"

#include <initializer_list>

#include "commonlib/base/errortext.h"
#include "commonlib/fileex.h"
#include "commonlib/jsonfile.h"
#include "commonlib/labeltext.h"
#include "console/model/configobjects.h"
#include "console/operations/operationcontext.h"

namespace {

// A label with its "%s" placeholders filled in order (the label table's
// texts are ours, but a stray conversion must never read past the
// arguments, so nothing else is expanded).
std::string FillLabel(std::string label, std::initializer_list<std::string> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '%' && i + 1 < label.size() && label[i + 1] == 's' && next != values.end()) {
      out += *next++;
      ++i;
    } else {
      out += label[i];
    }
  }
  return out;
}

}  // namespace

std::string& WriteMirrorFileLines(const CConfigurationTerminal& terminal, std::string& localPath,
                                  const std::string& terminalPath, const CStringArray& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  localPath =
      WriteMirrorFileText(terminal, terminalPath, text) ? terminal.GetMirrorFilePath(terminalPath) : std::string();
  return localPath;
}

bool WriteMirrorFileText(const CConfigurationTerminal& terminal, const std::string& terminalPath,
                         const std::string& text) {
  const std::string path = terminal.GetMirrorFilePath(terminalPath);
  if (path.empty()) return false;
  return WriteTextFile(path.c_str(), text) != FALSE;
}

bool LoadTextFileLines(const std::string& path, CStringArray& lines, const COperationContext* context) {
  lines.clear();
  CFileText file;
  if (!file.Open(path, CFileEx::modeRead | CFileEx::typeText)) {
    const std::string systemError = GetLastErrorText();
    const WORD language = GetInterfaceLanguage();
    std::string label = GetLabelText(language, 0, 33);
    if (label.empty()) label = "Unable to open file '%s' (%s)";
    std::string caption = GetLabelText(language, 0, 120);
    if (caption.empty()) caption = "Error";
    const std::string text = FillLabel(label, {path, systemError});
    if (context != nullptr) {
      context->ShowMessage(text, caption);
    } else {
      COperationContext alone;
      alone.ShowMessage(text, caption);
    }
    return false;
  }
  std::string line;
  while (file.Gets(line, 5000)) lines.push_back(line);
  return true;
}
