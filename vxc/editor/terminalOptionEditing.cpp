// Adding and editing the current terminal's own options through the option editor window. The editor works
// on copies of the terminal's configuration and own list; an applied change is taken over and saved at once.
#include "vxc/editor/terminalOptionEditing.h"

#include "common/consoleMessages.h"
#include "common/terminalID.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/pageElements.h"

#include <string>

namespace {

// The key of the options list's current item (its id), or empty.
std::string currentOptionKey() {
  htmlayout::dom::element root = mainRoot();
  htmlayout::dom::element list = root ? root.find_first("widget#terminals_templates_options") : nullptr;
  htmlayout::dom::element item = list ? list.find_first("option:current") : nullptr;
  std::string key;
  if (item)
    for (char16_t c : item.attribute("id")) key += static_cast<char>(c & 0xFF);
  if (key.size() > 63) key.resize(63);
  return key;
}

// Runs the editor on copies of the terminal's configuration and own list; true when a change was applied.
bool editOwnOptions(const std::string& key, GUIConfigFile& config, optionList& list) {
  std::u16string title;
  terminalID::displayName(currentTerminal->mac, title);
  specPlugin* spec = currentTerminal->getSpec();
  if (spec)
    return optionsDialog_editOptions(list, &config, key.empty() ? nullptr : specDescriptor(spec, key.c_str()),
                                     optionsOfTerminal, spec, title.c_str(), -1, -1, false, false);
  return optionsDialog_editFileOptions(list, &config, key.c_str(), optionsOfTerminal, title.c_str(), -1, -1, false,
                                       false);
}

}  // namespace

void addTerminalConfigOption() {
  if (!currentTerminal) return;
  GUIConfigFile config(currentTerminal->getConfig());
  optionList list(config.options);
  if (!editOwnOptions(std::string(), config, list)) return;
  currentTerminal->setConfig(config);
  saveTerminalConfig();
  refreshConfigPanes();
  selectConfigOption("");
}

void editTerminalConfigOption() {
  if (!currentTerminal) return;
  const std::string key = currentOptionKey();
  GUIConfigFile config(currentTerminal->getConfig());
  optionList list(config.options);
  if (!editOwnOptions(key, config, list)) return;
  config.options.assign(list);
  currentTerminal->setConfig(config);
  saveTerminalConfig();
  refreshConfigPanes();
  selectConfigOption(key.c_str());
}
