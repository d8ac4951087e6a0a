/*
 * Shows the current terminal's configuration file as text, checks the typed text and writes it
 * back. Loading picks the file by the configuration state and fills the view; checking writes the
 * view to a temporary copy and loads that copy as a configuration. Saving runs the check, asks
 * isConfigChangedOutside, writes config.vxc, reads it back into the terminal, and only then clears
 * the edit marks and rebuilds the panes. The panel's markup must be in the page first: the other
 * functions look their elements up by id and give up when they are missing.
 */
#include "vxc/editor/textConfigTab.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/textFileReader.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/editorTabs.h"
#include "vxc/editor/screens.h"
#include "vxc/editor/templatesTab.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/editor/videoPane.h"
#include "vxc/model/GUIConfigFile.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/editMarks.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";

// Set while the text view shows a cut file: saving it would replace the whole file by its first part.
bool textViewCut = false;

// More than the reader takes: a file of UTF-16 units, or of bytes for the other encodings, beyond the
// view's 16383 characters.
bool isTooLongForView(const char16_t* path) {
  std::string bytes;
  // A file that cannot be read counts as fitting, so it does not make the view read-only.
  if (!vxfs::readFile(path, bytes)) return false;
  std::size_t n = bytes.size();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  bool utf16 = false;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    n -= 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    n -= 2;
    utf16 = true;
  } else if (n >= 2 && b[1] == 0) {
    // Without a byte order mark, a zero second byte is taken for the high half of a little-endian
    // UTF-16 unit: "<" is stored as 3C 00.
    utf16 = true;
  }
  // A marked UTF-16 file of 32770 bytes has 32768 left here, which is 16384 units and one too
  // many; one of 32768 bytes gives 16383 and fits.
  return (utf16 ? n / 2 : n) > smallTextUnits - 1;
}

void showBox(const char16_t* text, const char16_t* caption) {
  vxwin::messageBox(vxapp::mainWindow(), text, caption, vxwin::MB_OK);
}

}  // namespace

std::u16string buildTextConfigPanel() {
  return u"<div id=\"config_hold\" style=\"display:none\"></div>\n"
         u"<plaintext id=\"textConfig\" aria-label=\"Текст конфигурации\"></plaintext>\n"
         u"<div class=\"div_h\">"
         u"<button id=\"test_textconfig\" class=\"command helpbutton\">Проверить текст</button>"
         u"<button id=\"save_textconfig\" class=\"command savebutton\" disabled>Сохранить текст</button>"
         u"<button id=\"restore_textconfig\" class=\"command cancelbutton\" disabled>Восстановить текст</button>"
         u"</div>\n";
}

bool textConfigViewIsCut() { return textViewCut; }

void showConfigHold(const std::u16string& reason) {
  element notice = mainRoot().find_first("div#config_hold");
  if (!notice) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // The reason names a file the configuration refers to: set as text, never as markup.
  notice.set_text(reason.empty() ? std::u16string()
                                 : u"Конфигурация не загружена: " + reason +
                                       u". Файл config.vxc оставлен как есть; он загрузится, когда этот файл "
                                       u"появится снова.");
  setDisplay(notice, !reason.empty());
}

// The view is emptied, made editable and its cut flag dropped before anything can fail, so an
// early return leaves nothing of the file shown before. A null or missing path therefore just
// clears the view.
void setTextConfigText(const char16_t* path) {
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  view.set_value(std::u16string());
  textViewCut = false;
  view.set_state(0, STATE_READONLY, true);
  if (!currentTerminal || !path || !fileExists(path)) return;
  std::vector<char16_t> buffer(smallTextUnits);
  if (!readSmallTextFile(path, buffer.data())) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  view.set_value(std::u16string(buffer.data()));
  if (isTooLongForView(path)) {
    // The flag makes saveTextConfig refuse, and the read-only state keeps the user from typing
    // edits that could not be saved; the two are set and dropped together.
    textViewCut = true;
    view.set_state(STATE_READONLY, 0, true);
  }
}

void loadTextConfigEditor() {
  if (!currentTerminal) return;
  const int state = currentTerminal->configState();
  // Called for every state, so that the notice of a held configuration goes away when another
  // terminal is loaded.
  showConfigHold(state == 3 ? currentTerminal->configHold : std::u16string());
  const char* name = nullptr;
  switch (state) {
    case 1:
    case 3: name = "config.vxc"; break;
    case 2: name = "config.vxc.broken"; break;
    default: return;
  }
  std::u16string path;
  if (!currentTerminal->filePath(path, name)) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  setTextConfigText(path.c_str());
}

// True means that the text may be saved. A version mismatch only warns and still gives true;
// report decides just whether success is announced, and saveTextConfig keeps it silent.
bool testTextConfig(bool report) {
  if (!currentTerminal) return false;
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // Cleared first, so that the error picked up below belongs to this copy and not to an earlier
  // write.
  vxfs::forgetWriteFailure();
  const std::u16string folder = makeTempDir("varnex_tmp");
  const std::u16string path = folder + u"1.vxc";
  // The folder is tested before the write: with an empty one the path would be a bare "1.vxc",
  // relative to the current directory.
  if (folder.empty() || !writeTextFileWide(path.c_str(), view.get_value().c_str())) {
    // The text is checked in a copy first: when that cannot be written, neither can config.vxc, and the
    // user is saving config.vxc, so the box names it, with the reason the copy failed.
    const int error = recordedWriteError(errno ? errno : EIO);
    vxfs::forgetWriteFailure();
    std::u16string config;
    currentTerminal->filePath(config, "config.vxc");
    showWriteFailureBox(u"файл " + vxfs::fromUtf8(vxfs::nativePath(config)), error, u"Текст не сохранен.");
    return false;
  }
  const specRecord* spec = currentTerminal->getSpec();
  auto loaded = std::make_unique<GUIConfigFile>();
  bool result = true;
  stroka<char16_t> unresolved;
  // A failed load has two meanings: with unresolved filled, a reference is missing and the typed
  // text is kept; with it empty, the text itself could not be read.
  const bool read = loaded->load(path.c_str(), spec, &unresolved);
  if (!read && unresolved.length != 0) {
    // The text itself is sound; it names a template or connection the console does not have. The text stays.
    const std::u16string text = u"Конфигурационный файл ссылается на шаблон или подключение, которого нет: " +
                                std::u16string(unresolved.text, unresolved.length);
    showBox(text.c_str(), u"Ошибка");
    result = false;
  } else if (!read) {
    showBox(u"Конфигурационный файл некорректен. Если вы не знаете, что делать, сотрите весь текст и нажмите "
            u"'Cохранить'",
            u"Ошибка");
    // The view is refilled from the file next to the copy with .broken added, which can go as soon
    // as the view holds its text.
    const std::u16string broken = path + u".broken";
    setTextConfigText(broken.c_str());
    vxfs::removeFile(broken);
    result = false;
  } else if (!loaded->checkVersionCompatibility(spec, nullptr, nullptr, nullptr)) {
    showBox(u"Конфигурационный файл несовместим с указанной версией Varnex.", u"Внимание");
  } else if (report) {
    showBox(u"Конфигурационный файл успешно проверен", u"Varnex");
  }
  if (vxfs::stat(path) != vxfs::Kind::missing) vxfs::removeFile(path);
  return result;
}

bool saveTextConfig() {
  if (!currentTerminal) return false;
  if (textViewCut) {
    showBox(u"Файл config.vxc длиннее 16383 символов и показан не целиком. Сохранить его отсюда нельзя.", u"Внимание");
    return false;
  }
  if (!testTextConfig(false)) return false;
  element view = mainRoot().find_first("plaintext#textConfig");
  if (!view) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // True here means that the write may go on, either because nothing speaks against it or because
  // the user agreed.
  if (!isConfigChangedOutside()) return false;
  std::u16string path;
  if (!currentTerminal->filePath(path, "config.vxc")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // A failed write leaves the old file; reading it back would put it over the typed text and look saved.
  vxfs::forgetWriteFailure();
  if (!writeTextFileWide(path.c_str(), view.get_value().c_str())) {
    showSaveErrorBox(path, u"Текст не сохранен.");
    return false;
  }
  // Noted right after the write, so the note stands even if reading the file back fails.
  currentTerminal->noteConfigWritten();
  auto loaded = std::make_unique<GUIConfigFile>();
  if (!loaded->load(path.c_str(), currentTerminal->getSpec())) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  // The terminal takes what was read back from config.vxc, and the baseline is then copied from
  // the terminal, so that both match the file.
  currentTerminal->setConfig(*loaded);
  currentTerminal->configHold.clear();
  baselineConfig.assign(currentTerminal->getConfig());
  // The text replaced the whole configuration, unsaved edits of the screens and templates
  // included, so their marks go along with the text's own.
  setScreensConfigModified(false);
  setM2ScreensConfigModified(false);
  setConfigModified(false);
  setTextConfigModified(false);
  buildTerminalOptionsList();
  updateWorkplaceTabs();
  buildScreensArea(false);
  buildScreensArea(true);
  buildTerminalTemplateList();
  showVideoPane();
  showConfigPanels(currentTerminal->configState(), videoAllowedFor(currentTerminal));
  refreshTerminalRow(currentTerminal);
  // The broken file is dropped only now, when a good config.vxc has been written and loaded.
  std::u16string broken;
  if (currentTerminal->filePath(broken, "config.vxc.broken") && vxfs::stat(broken) != vxfs::Kind::missing)
    vxfs::removeFile(broken);
  return true;
}

void restoreTextConfig() {
  if (!currentTerminal) return;
  loadTextConfigEditor();
  setTextConfigModified(false);
}
