#include "console/app/commands/templatecommands.h"

#include "commonlib/labeltext.h"
#include "console/app/commands/handlersupport.h"
#include "console/model/configfile.h"
#include "console/model/configobjects.h"
#include "logging/logfactory.h"

using namespace handler_support;

namespace {

CConfigurationTemplate* TemplateOf(ICommandWindow& window, CommandNode node) {
  if (window.KindOf(node) != CommandNodeKind::Template) return nullptr;
  return dynamic_cast<CConfigurationTemplate*>(window.ObjectOf(node));
}

}  // namespace

bool RunDisplayTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* tpl = TemplateOf(window, node);
  if (tpl != nullptr) window.ShowText(Label(175), Label(176), FormatConfigFlat(tpl->GetConfigTree()));
  return true;
}

bool RunOpenTemplateFolder(ICommandWindow& window, int /*command*/, CommandNode node) {
  CConfigurationTemplate* tpl = TemplateOf(window, node);
  if (tpl == nullptr) return true;
  const std::string folder = tpl->GetTemplateDir();
  std::string error;
    if (!window.OpenFolder(folder, &error) && Log()->IsEnabledFor(LOG_LEVEL_ERROR))
    Log()->ErrorFormat("Unable to open '%s' (%s)", folder.c_str(), error.c_str());
  return true;
}

bool RunRenameTemplate(ICommandWindow& window, int /*command*/, CommandNode node) {
  if (TemplateOf(window, node) != nullptr) window.StartRename(node);
  return true;
}
