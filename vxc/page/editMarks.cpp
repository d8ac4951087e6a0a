// The unsaved-change marks of the editor panes: the console state's flag and the glow of the pane's save
// button, its restore button enabled.
#include "vxc/page/editMarks.h"

#include "common/consoleMessages.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "vxc/page/consoleState.h"
#include "vxc/page/pageElements.h"

using htmlayout::dom::element;

namespace {

// Ties one flag of the console state, held as a pointer to member, to the ids of its pane's two
// buttons, so setMark() serves every pane with one body.
struct markPair {
  bool consoleState::*mark;
  const char* saveId;
  const char* restoreId;
};
constexpr markPair kConfigMark{&consoleState::configModified, "save_config", "restore_config"};
constexpr markPair kTextMark{&consoleState::textConfigModified, "save_textconfig", "restore_textconfig"};
constexpr markPair kScreensMark{&consoleState::screensModified, "save_screens_config", "restore_screens_config"};
constexpr markPair kM2ScreensMark{&consoleState::m2ScreensModified, "M2_save_screens_config",
                                  "M2_restore_screens_config"};
constexpr markPair kDhcpMark{&consoleState::dhcpPaneModified, "terminals_dhcp_save", "terminals_dhcp_restore"};

// The flag is stored first, so it holds even when the buttons are not on the page and
// showUnsavedChanges() returns early.
void setMark(const markPair& m, bool on) {
  console().*m.mark = on;
  showUnsavedChanges(on, m.saveId, m.restoreId);
}

}  // namespace

void clearConfigMarks() {
  setMark(kConfigMark, false);
  setMark(kTextMark, false);
  setMark(kScreensMark, false);
  setMark(kM2ScreensMark, false);
}

void clearAllEditMarks() {
  clearConfigMarks();
  setTerminalsDhcpModified(false);
  // The host name has no markPair here, so its flag is reset directly.
  console().hostNameModified = false;
}

// Reads the same six flags that clearAllEditMarks() resets; a new mark has to be added to both.
bool anyEditMark() {
  const consoleState& s = console();
  return s.configModified || s.screensModified || s.m2ScreensModified || s.textConfigModified || s.dhcpPaneModified ||
         s.hostNameModified;
}

void showUnsavedChanges(bool on, const char* saveId, const char* restoreId) {
  element root = mainRoot();
  element save = root.find_first("button#%s", saveId);
  element restore = root.find_first("button#%s", restoreId);
  if (!save || !restore) return;
  if (on) {
    // The first argument names state bits to set and the second bits to clear, so this enables the
    // button.
    save.set_state(0, STATE_DISABLED, true);
    save.set_style_attribute("outline-style", u"glow");
    save.set_style_attribute("outline-color", u"white");
    save.set_style_attribute("outline-width", u"1px");
    save.set_style_attribute("outline-offset", u"3px");
    restore.set_state(0, STATE_DISABLED, true);
  } else {
    save.set_state(STATE_DISABLED, 0, true);
    // With the style at none, the colour, width and offset left from the glow draw nothing.
    save.set_style_attribute("outline-style", u"none");
    restore.set_state(STATE_DISABLED, 0, true);
  }
}

void setConfigModified(bool on) { setMark(kConfigMark, on); }
void setTextConfigModified(bool on) { setMark(kTextMark, on); }
void setScreensConfigModified(bool on) { setMark(kScreensMark, on); }
void setM2ScreensConfigModified(bool on) { setMark(kM2ScreensMark, on); }
void setTerminalsDhcpModified(bool on) { setMark(kDhcpMark, on); }

// The flags belong to the pane and not to a terminal, so they say something only about the current
// one; null gives false even when no terminal is current.
bool dhcpPaneKeepsEdits(const terminal* t) {
  return t && t == currentTerminal && (console().dhcpPaneModified || console().hostNameModified);
}
