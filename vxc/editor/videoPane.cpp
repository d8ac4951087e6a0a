/*
 * Lets the plug-in of the terminal's version draw the video tab into a text buffer and later read
 * the option values back out of the page. Edits live only in the page until they are saved;
 * whether there are some is found by comparing the page's results with the configuration. Saving
 * puts the differing values into a copy of the configuration, makes it current and writes the
 * file, and takes it back if the write fails. Drawing records the terminal it was done for, which
 * the comparison depends on. Events go to the plug-in first and then to the console's own buttons.
 */
#include "vxc/editor/videoPane.h"

#include "common/CLSI.h"
#include "common/badString.h"
#include "common/consoleMessages.h"
#include "common/heapmem.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/inputFileName.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/textConfigTab.h"
#include "vxc/model/specHost.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminalCommands.h"

#include <cstring>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";
// Counted in bytes, while the text is UTF-16: 81920 bytes hold 40960 code units, the terminating
// null included.
constexpr std::uint32_t kPaneBufferBytes = 81920;
// Room for 2048 UTF-16 code units for each value.
constexpr std::uint32_t kValueBufferBytes = 4096;
// The order is fixed: these indexes match the arguments of the plug-in's show and save, and the
// second monitor's two options must stay last because a template without a second monitor stores
// only the first three.
constexpr const char* kVideoOptions[] = {"bpp", "video", "display", "M2_display", "M2_position"};

// The terminal whose values the pane was drawn from. A terminal made current without the pane being drawn
// again (a terminal just added) must not be compared with another terminal's values: that would ask to save
// changes nobody made.
const terminal* paneTerminal = nullptr;

// Gives null for a missing terminal, a terminal without a plug-in, and a plug-in without a video
// part, so callers need just one test.
const videoTable* videoOf(const terminal* t) {
  const specPlugin* plugin = t ? t->getSpec() : nullptr;
  return plugin ? plugin->video : nullptr;
}

// Reads code units up to the first null or the end of the buffer, so a buffer filled to the brim
// is still read within its size. The bytes 31 00 36 00 00 00 give "16". The copy through memcpy
// avoids reading a byte buffer through a char16_t pointer.
std::u16string bufferText(const heapmem& buffer) {
  std::u16string out;
  if (!buffer.data) return out;
  for (std::size_t i = 0; i + 1 < buffer.size; i += 2) {
    char16_t c;
    std::memcpy(&c, buffer.data + i, 2);
    if (!c) break;
    out += c;
  }
  return out;
}

// The value in force, inherited ones included, with a null string turned into an empty one for the
// comparisons. currentTerminal is used without a test and must be set.
std::u16string effective(const GUIConfigFile& config, const char* key) {
  const stroka<char16_t> v = config.effectiveValue(key, currentTerminal->getSpec());
  return v.c_str() ? v.c_str() : u"";
}

bool sameNoCase(const std::u16string& a, const std::u16string& b) { return wstrEqualNoCase(a.c_str(), b.c_str()); }

// What the plug-in's save function reads out of the pane.
struct paneValues {
  // In the order of kVideoOptions.
  std::u16string values[5];
  secondMonitorModeNumber mode = noSecondMonitor;
};

// Steps shared by both saves: the plug-in's values, or false.
bool readPane(paneValues& out) {
  // Used below without a null test: both callers have made sure that videoOf gives a table.
  const videoTable* video = videoOf(currentTerminal);
  element params = mainRoot().find_first("div#div_video_params");
  if (!params) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (!video->save) return false;
  // The plug-in's save fills six buffers. The sixth has to be passed but is not read back, just as
  // showVideoPane passes an empty sixth string.
  heapmem buffers[6] = {heapmem(kValueBufferBytes, true), heapmem(kValueBufferBytes, true),
                        heapmem(kValueBufferBytes, true), heapmem(kValueBufferBytes, true),
                        heapmem(kValueBufferBytes, true), heapmem(kValueBufferBytes, true)};
  const specElement handle = toSpecElement(params);
  std::int32_t mode = 0;
  // Zero means that the plug-in gave no values; the caller then stops before anything is changed.
  if (!video->save(asPluginBuffer(buffers[0]), asPluginBuffer(buffers[1]), asPluginBuffer(buffers[2]),
                   asPluginBuffer(buffers[3]), asPluginBuffer(buffers[4]), asPluginBuffer(buffers[5]), &mode, &handle))
    return false;
  for (int i = 0; i < 5; ++i) out.values[i] = bufferText(buffers[i]);
  out.mode = static_cast<secondMonitorModeNumber>(mode);
  return true;
}

}  // namespace

void markVideoModified(bool on) { showUnsavedChanges(on, "save_video", "restore_video"); }

// Also the way to drop unsaved video edits, since the whole panel is replaced by one drawn from
// the configuration. A terminal without a plug-in, or with one that cannot draw, gets a short
// message instead.
void showVideoPane() {
  element panel = mainRoot().find_first("div[name=panel-video]");
  if (!panel) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::u16string text;
  if (!currentTerminal || !currentTerminal->getSpec()) {
    text = u"Нет данных.";
  } else if (const videoTable* video = videoOf(currentTerminal); !video || !video->show) {
    text = u"Не поддерживается этой версией Varnex.";
  } else {
    const GUIConfigFile& config = currentTerminal->getConfig();
    heapmem buffer(kPaneBufferBytes, true);
    std::u16string values[5];
    // The plug-in gets the values in force and not only those written in the configuration, so the
    // pane shows inherited settings too.
    for (int i = 0; i < 5; ++i) values[i] = effective(config, kVideoOptions[i]);
    badString bpp(values[0].c_str()), mode(values[1].c_str()), display(values[2].c_str()), m2Display(values[3].c_str()),
        m2Position(values[4].c_str()), extra(u"");
    video->show(asPluginBuffer(buffer), asPluginString(bpp), asPluginString(mode), asPluginString(display),
                asPluginString(m2Display), asPluginString(m2Position), asPluginString(extra),
                config.secondMonitorMode());
    text = bufferText(buffer);
  }
  paneTerminal = currentTerminal;
  panel.set_html(vxutf::toUtf8(text));
  panel.update();
  markVideoModified(false);
}

std::u16string videoResultText(const char* option, element container) {
  element result = container ? container.find_first("i#%s_result", option) : element();
  if (!result) {
    vxcLogError(kSource, __LINE__);
    return std::u16string();
  }
  return result.text();
}

// Any state in which the pane cannot hold the user's edits counts as unmodified: no configuration
// tab, disabled parameters, a hidden tab, a pane drawn for another terminal, or a page without
// results. Otherwise one difference in the monitor mode or in an option is enough.
bool isVideoPaneModified() {
  if (console().shownEditorTab == noConfigTab) return false;
  element root = mainRoot();
  element params = root.find_first("div#div_video_params");
  if (!params || params.get_state(STATE_DISABLED)) return false;
  element tab = tabOfPanel("panel-video");
  std::u16string display;
  if (tab && tab.get_style_attribute("display", display) && display == u"none") return false;
  if (!currentTerminal || !currentTerminal->getSpec() || paneTerminal != currentTerminal) return false;
  element results = params.find_first("div#results");
  element type = results ? results.find_first("div#type_result") : element();
  if (!type) return false;
  const GUIConfigFile& config = currentTerminal->getConfig();
  if (wideToInt(type.attribute("type").c_str()) != config.secondMonitorMode()) return true;
  // With 16 in force, a result of 24 is a change, while "HDMI" against "hdmi" is not. Comparing
  // with the value in force keeps an untouched inherited value from counting as an edit.
  for (const char* key : kVideoOptions)
    if (!sameNoCase(effective(config, key), videoResultText(key, results))) return true;
  return false;
}

bool saveVideoSettings() {
  // Nothing to save is no failure here: true lets askSaveTerminalChanges go on.
  if (!videoOf(currentTerminal)) return true;
  if (!mainRoot().find_first("div#div_video_params")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (!isVideoPaneModified()) return false;
  paneValues pane;
  if (!readPane(pane)) return false;
  GUIConfigFile copy(currentTerminal->getConfig());
  const specRecord* spec = currentTerminal->getSpec();
  // An equal value stays unwritten, so that what the terminal inherits stays inherited.
  for (int i = 0; i < 5; ++i)
    if (!sameNoCase(pane.values[i], effective(copy, kVideoOptions[i])))
      copy.options.set(kVideoOptions[i], pane.values[i].c_str(), spec);
  // Has to come after the loop, which may have just set the two M2 options: with the second
  // monitor gone, neither may stay in the copy.
  if (pane.mode != copy.secondMonitorMode()) {
    if (pane.mode == noSecondMonitor) {
      copy.options.remove("M2_display");
      copy.options.remove("M2_position");
    }
    copy.setSecondMonitorMode(pane.mode);
  }
  // Kept because the new configuration must be made current before the write, when it is not yet
  // known whether the write will succeed.
  const GUIConfigFile before(currentTerminal->getConfig());
  currentTerminal->setConfig(copy);
  const bool written = saveTerminalConfigFile();
  if (!written) {
    // Refused at the outside-change question or not written: the configuration stays as it was, and the pane
    // keeps the edit, counted as changed, for another save or the save question.
    currentTerminal->setConfig(before);
    markVideoModified(true);
    return false;
  }
  buildTerminalOptionsList();
  loadTextConfigEditor();
  updateWorkplaceTabs();
  // Draws the pane from the saved configuration and clears its mark.
  showVideoPane();
  refreshTerminalRow(currentTerminal);
  return true;
}

// Unlike saveVideoSettings, this needs no change in the pane and stores the values as they are,
// inherited ones too, so the template stands on its own. The terminal's configuration is not
// touched.
bool saveVideoToTemplate() {
  if (!videoOf(currentTerminal)) return false;
  paneValues pane;
  if (!readPane(pane)) return false;
  std::string name;
  if (!inputFileNameDialog(true, name)) return false;
  // Owned here until registerTemplate accepts it; both failures before that delete it, and after
  // success it must not be deleted here.
  auto* file = new GUITemplatesFile(name.c_str());
  // Without a second monitor only bpp, video and display are stored; with one, M2_display and
  // M2_position are added.
  const int stored = pane.mode != noSecondMonitor ? 5 : 3;
  for (int i = 0; i < stored; ++i) file->set(kVideoOptions[i], pane.values[i].c_str(), currentTerminal->getSpec());
  // A template registered without its file would be named by configurations that then fail to load.
  vxfs::forgetWriteFailure();
  if (!file->save()) {
    delete file;
    showSaveErrorBox(vxutf::fromUtf8(name) + u".vxc");
    return false;
  }
  if (!registerTemplate(file)) {
    delete file;
    vxcLogError(kSource, __LINE__);
    return false;
  }
  buildTemplateSourceList();
  return true;
}

// The terminal is asked at its address, so an ip of 0 ends this at once. Its reply goes to the
// plug-in as plain text, together with the clicked element.
void askTerminalVideoModes(element clicked) {
  if (!currentTerminal || currentTerminal->ip == 0) return;
  const videoTable* video = videoOf(currentTerminal);
  if (!video) return;
  std::string reply;
  if (!sendTerminalCommand(currentTerminal->ip, &reply, terminalCommandVideoModes)) return;
  if (!video->videoModes) return;
  const specElement handle = toSpecElement(clicked);
  video->videoModes(&handle, reply.c_str());
}

// True tells the caller that the event was handled. Elements carrying one of the two attributes
// belong to the plug-in, whose answer is then the result; the console's own buttons are told apart
// by their id, ignoring case.
bool onVideoScriptEvent(BEHAVIOR_EVENT_PARAMS& p) {
  element source(p.he);
  if (!source) return false;
  const videoTable* video = videoOf(currentTerminal);
  if ((source.get_attribute("handleEvent") || source.get_attribute("videoEvent")) && video) {
    // Set before the plug-in sees the event, so the buttons light up even when it does not handle
    // it. The save question does not rely on this mark: it compares the values.
    markVideoModified(true);
    if (!video->event) return false;
    const specEvent ev = specEventFrom(p);
    return video->event(&ev) != 0;
  }
  if (p.cmd != BUTTON_CLICK) return false;
  const std::u16string id = source.attribute("id");
  if (wstrEqualNoCase(id.c_str(), u"VS_AskTerminal")) {
    askTerminalVideoModes(source);
    markVideoModified(true);
  } else if (wstrEqualNoCase(id.c_str(), u"save_video")) {
    saveVideoSettings();
    // Taken from a fresh comparison and not from the result of the save, which is false both for a
    // failed write and for a pane without changes.
    markVideoModified(isVideoPaneModified());
  } else if (wstrEqualNoCase(id.c_str(), u"restore_video")) {
    showVideoPane();
    markVideoModified(false);
  } else if (wstrEqualNoCase(id.c_str(), u"save2template_video")) {
    saveVideoToTemplate();
  } else {
    return false;
  }
  return true;
}
