#include "vxc/editor/configWrite.h"

#include "common/consoleMessages.h"
#include "common/listViewSettings.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/utf.h"
#include "platform/win/writeFailure.h"
#include "vxc/model/loadEverything.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <cerrno>
#include <cstdint>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "ui";
constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ull;

}  // namespace

bool isConfigChangedOutside() {
  if (!currentTerminal) return false;
  std::u16string path;
  if (!currentTerminal->filePath(path, "config.vxc")) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  if (vxfs::stat(path) == vxfs::Kind::missing) return true;
  // Read before the file is held open for writing, which keeps others, this reading included, out.
  const bool ownWrite = currentTerminal->configFileIsOwnWrite();
  // Only a file that is there is opened, and never through a symbolic link: the test creates nothing.
  vxfs::forgetWriteFailure();
  const int fd = vxfs::open(path, vxfs::OpenMode::existing);
  if (fd < 0) {
    const int error = errno;
    vxcLog("Unable to open %s. Error %d (0x%x).", vxutf::toUtf8(path).c_str(), error, static_cast<unsigned>(error));
    // The caller keeps its marks; without a word the user would take the edits for saved.
    showSaveErrorBox(path);
    return false;
  }
  std::int64_t ns = 0;
  bool allowed = true;
  // A file newer than the configuration is still the console's own when it holds what the console last wrote
  // there (a deleted template or connection taken out, a restore written while the baseline is older).
  if (vxfs::lastWriteTime(path, ns) &&
      kUnixEpochAsFiletime + static_cast<std::uint64_t>(ns < 0 ? 0 : ns) / 100 >
          currentTerminal->getConfig().fileTime() &&
      !ownWrite) {
    char16_t mac[18];
    const std::u16string text = u"Конфигурационный файл терминала " +
                                std::u16string(currentTerminal->mac.toColonText(mac)) +
                                u" был изменен извне. Сохранить все равно?";
    allowed = vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_YESNO) == vxwin::IDYES;
  }
  vxfs::close(fd);
  return allowed;
}

bool saveTerminalConfigFile() {
  vxfs::forgetWriteFailure();
  if (!currentTerminal || !isConfigChangedOutside()) return false;
  std::u16string path;
  currentTerminal->filePath(path, "config.vxc");
  if (currentTerminal->saveConfig()) return true;
  // The edit stays in memory and on screen, marked: the next save writes it once the cause is gone.
  showSaveErrorBox(path);
  return false;
}

void refreshTerminalRow(terminal* t) {
  if (!t || console().consoleMode != terminalsMode) return;
  element item;
  if (!terminals_list::findItemByTerminal(item, t)) return;
  if (uiListSettings.sortColumn == 5) {
    terminals_list::updateTerminal(t);
    return;
  }
  terminals_list::setConfigImage(t, item);
  if (uiListSettings.showTime) terminals_list::setAccessTime(t, item);
}

void refreshCurrentTerminalRow() {
  if (!currentTerminal || console().consoleMode != terminalsMode) return;
  element item;
  if (!terminals_list::findItemByTerminal(item, currentTerminal)) return;
  // The version the row shows may have just changed: the whole row is drawn again.
  if (uiListSettings.showVersion) {
    terminals_list::updateTerminal(currentTerminal);
    return;
  }
  terminals_list::setPlatformImage(currentTerminal, item);
  terminals_list::setConfigImage(currentTerminal, item);
}
