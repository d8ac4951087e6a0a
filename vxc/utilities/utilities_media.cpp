// Utility pages 12 (the remote-desktop speed test) and 17 (the update images of the installed versions).
#include "common/consoleMessages.h"
#include "common/deleteTree.h"
#include "common/fileio.h"
#include "common/specLoad.h"
#include "common/speedTest.h"
#include "common/vChannel.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/process.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/mainPageRebuild.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/utilities/utilities_terminals.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "utilities";

void reportError(int line) { vxcLogError(kSource, line); }

// Long work runs on a worker while the UI thread keeps serving the browser, the timers and sent messages. The
// main window takes no input meanwhile, so nothing else starts inside the wait; what the user did during it is
// refused as the work's, however late it is served (busyWork).
void runServingWindows(const std::function<void()>& work) {
  HWND window = vxapp::mainWindow();
  busyWork::run(
      [&] {
        vxwin::pumpMessages();  // the browser is shown the veil first
        std::atomic<bool> done{false};
        std::thread worker([&] {
          work();
          done = true;
          if (window) vxwin::postTask(window, [] {});
        });
        if (window && vxwin::isWindow(window)) vxwin::runModalLoop([&] { return !done.load(); });
        worker.join();
        return true;
      },
      window);
}

void appendf(std::u16string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::u16string& out, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  out += vxfs::fromUtf8(line);
}

void appendElapsed(std::u16string& out, std::uint32_t ms) {
  appendf(out, "Прошло времени: %d.%02d секунд<br>", int(ms / 1000), int(ms % 1000 / 10));
}

}  // namespace

// ================================================================ speed test

std::u16string speedUtilityHtml() {
  return u"<div class=\"utility_header\">Тест скорости RDP</div>\n"
         u"<div class=\"utility_contents\">Измерение скорости передачи данных между терминалом и сервером по "
         u"RDP.<br/>\n<br/>\n<div class=\"div_h\"><button class=\"command border\" id=\"startMeasure\">Начать "
         u"тест</button></div><p id=\"result\"></p>\n</div>\n";
}

std::u16string speedResultText(std::uint32_t sentCount, std::uint32_t sentMs, const std::u16string& terminalCount,
                               bool receiveDone, std::uint32_t receivedCount, std::uint32_t receivedMs) {
  std::u16string text = u"<b>Скорость канала передачи данных от сервера терминалу: </b><br>";
  appendf(text, "Сервер послал: %d Килобайт<br>", int(sentCount));
  appendElapsed(text, sentMs);
  // The count comes from the terminal: text, never markup.
  text += markupWriter(u"Терминал получил: ").text(terminalCount).raw(u" Килобайт<br><br>").str();
  appendf(text, "Скорость RDP: <b>%d Килобайт в секунду</b><br>", int(speedTest_speed(sentCount, sentMs)));
  if (!receiveDone) {
    text += u"<br><br>Сообщения от терминала не были получены.<br>Невозможно измерить скорость канала передачи "
            u"данных от терминала серверу.";
    return text;
  }
  text += u"<br><b>Скорость обратного канала передачи данных от терминала серверу: </b><br>";
  appendElapsed(text, receivedMs);
  appendf(text, "Сервер получил: %d Килобайт<br>", int(receivedCount));
  appendf(text, "Скорость RDP: <b>%d Килобайт в секунду</b><br>", int(speedTest_speed(receivedCount, receivedMs)));
  return text;
}

bool startMeasure() {
  element result = findInMainPage("p#result", kSource, __LINE__);
  if (!result) return false;
  result.set_html(std::string());
  result.update(true);
  vChannel channel;
  channel.open();
  const char16_t* noTerminal = u"Для измерения скорости конфигуратор надо запустить на терминале.";
  if (!channel.isOpen()) {
    vxwin::messageBox(vxapp::mainWindow(), noTerminal, u"Ошибка", vxwin::MB_OK);
    return false;
  }
  const vxwin::HCURSOR before = vxwin::setCursor(vxwin::loadCursor(vxwin::IDC_WAIT));
  bool sent = false, received = false;
  std::uint32_t sentCount = 0, sentMs = 0, receivedCount = 0, receivedMs = 0;
  speedTestMessage count{};
  runServingWindows([&] {
    sent = speedTest_send(sentCount, sentMs, channel) && speedTest_waitMessage(speedCodeCount, count, channel);
    if (sent) received = speedTest_receive(receivedCount, receivedMs, channel);
  });
  if (!sent) {
    vxwin::setCursor(before);
    vxwin::messageBox(vxapp::mainWindow(), noTerminal, u"Ошибка", vxwin::MB_OK);
    return false;
  }
  const std::u16string text = speedResultText(sentCount, sentMs, speedTest_countText(count), received, receivedCount,
                                              receivedMs);
  result.set_html(vxfs::toUtf8(text));
  result.update(true);
  vxwin::setCursor(before);
  return true;
}

// ================================================================ update images

namespace {

std::u16string updateFolder(const std::u16string& version, bool finalSeparator) {
  std::u16string path = std::u16string(fileio::folder(fileio::updateimages)) + version;
  if (finalSeparator) path += u'\\';
  return path;
}

// A generation fills this folder beside the update folders and renames it when it is complete, so a crash
// never leaves a half-filled folder under the version's name.
std::u16string partialFolder(const std::u16string& version) {
  return std::u16string(fileio::folder(fileio::updateimages)) + u"~" + version + u".partial\\";
}

bool isInstalledVersion(const std::u16string& version) {
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char16_t* name = installedVersions.getNameW(i);
    if (name && version == name) return true;
  }
  return false;
}

std::u16string withoutSeparator(const std::u16string& path) {
  return !path.empty() && path.back() == u'\\' ? path.substr(0, path.size() - 1) : path;
}

// Deletes a folder tree; false after the delete-error box.
bool deleteShowingError(const std::u16string& folder) {
  if (deleteTree(folder.c_str(), false, nullptr)) return true;
  const int error = errno;
  std::u16string text = u"Ошибка удаления каталога \"" + folder + u"\": ";
  char number[16];
  std::snprintf(number, sizeof number, "%d", error);
  text += vxfs::fromUtf8(number);
  vxwin::messageBox(vxapp::mainWindow(), text, u"Ошибка", vxwin::MB_OK);
  return false;
}

void button(markupWriter& w, const char16_t* id, const char16_t* classes, const char16_t* text,
            std::u16string_view version) {
  w.open(u"div").open(u"button").attr(u"id", id).attr(u"class", classes).attr(u"version", version);
  w.attr(u"title", text).text(text).end().end();
}

}  // namespace

std::u16string updateImagesUtilityHtml() {
  std::u16string html = u"<div class=\"utility_header\">Файлы для обновления</div>\n"
                        u"<div class=\"pleasewait\" id=\"updatewait\" style=\"display:none\"><div "
                        u"id=\"text\">Пожалуйcта, ждите...</div></div>\n<div class=\"utility_contents\"><div>\n";
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char* name = installedVersions.getName(i);
    const char16_t* nameW = installedVersions.getNameW(i);
    const specPlugin* plugin = name ? findSpecPlugin(name) : nullptr;
    if (!nameW || !plugin || !plugin->generateUpdateImages) continue;
    // The version's name comes from the plug-in: the writer escapes it.
    const std::u16string_view version(nameW);
    markupWriter w;
    w.open(u"div").attr(u"class", u"div_h").attr(u"version", version);
    w.open(u"div").raw(u"Версия:&nbsp;").text(version).end();
    if (vxfs::exists(updateFolder(nameW, true))) {
      button(w, u"openImage", u"command findbutton", u"Открыть папку", version);
      button(w, u"removeImage", u"command deletebutton", u"Удалить файлы", version);
    } else {
      button(w, u"generateImage", u"command addbutton", u"Сгенерировать образы", version);
    }
    html += w.end().raw(u"\n").str();
  }
  html += u"</div></div>\n";
  return html;
}

void openImage(const char16_t* version) {
  if (!version) return;
  const std::u16string path = updateFolder(version, false);
  if (!vxfs::exists(path)) return;
  // "open" of a folder: the desktop's opener of this server, found only in the program's bin folder.
  const std::u16string opener = std::u16string(fileio::folder(fileio::bin)) + u"xdg-open";
  if (vxfs::stat(opener) == vxfs::Kind::missing) {
    vxcLog("Refused to open %s.", vxfs::toUtf8(path).c_str());
    return;
  }
  vxproc::Request how;
  how.program = vxfs::nativePath(opener);
  how.args = {vxfs::nativePath(path)};
  // The opener may take its time (up to 30 s): the page is served meanwhile, but a close or a click given then is
  // refused as the wait's, not taken inside it.
  busyWork::run(
      [&] {
        vxproc::run(how, 30000, [] { vxwin::pumpMessages(); });
        return true;
      },
      vxapp::mainWindow());
}

void removeImage(const char16_t* version) {
  // Only a folder named as an installed version is ever deleted: the name comes from the page.
  if (!version || !isInstalledVersion(version)) return;
  const std::u16string folder = updateFolder(version, true);
  if (!vxfs::exists(folder)) return;
  if (deleteShowingError(folder)) rebuildMainPage();
}

void generateImage(const char16_t* version) {
  if (!version) return;
  const specPlugin* plugin = findSpecPlugin(vxfs::toUtf8(version).c_str());
  if (!plugin || !plugin->generateUpdateImages || !isInstalledVersion(version)) return;
  const std::u16string target = updateFolder(version, true);
  const std::u16string partial = partialFolder(version);
  if (vxfs::exists(target)) {
    errno = EEXIST;
    reportError(__LINE__);
    return;
  }
  // What an interrupted generation left behind is never finished work.
  if (vxfs::exists(partial)) deleteTree(partial.c_str(), true, nullptr);
  if (!vxfs::makeFolder(withoutSeparator(partial))) {
    reportError(__LINE__);
    return;
  }
  element wait = findInMainPage("div#updatewait", kSource, __LINE__);
  if (!wait) {
    deleteTree(partial.c_str(), true, nullptr);
    return;
  }
  element root = mainRoot();
  element contents = root.find_first("div[class='utility_contents']");
  wait.set_style_attribute("display", u"block");
  if (contents) contents.set_style_attribute("display", u"none");
  wait.update(true);
  if (contents) contents.update(true);
  const vxwin::HCURSOR before = vxwin::setCursor(vxwin::loadCursor(vxwin::IDC_WAIT));
  const std::u16string source = std::u16string(fileio::folder(fileio::tftpdroot)) + version + u"\\";
  bool made = false;
  runServingWindows([&] { made = plugin->generateUpdateImages(source.c_str(), partial.c_str()) != 0; });
  vxwin::setCursor(before);
  wait.set_style_attribute("display", u"none");
  if (contents) contents.set_style_attribute("display", u"block");
  if (made && !vxfs::renameNoReplace(withoutSeparator(partial), withoutSeparator(target))) {
    reportError(__LINE__);
    made = false;
  }
  if (made) {
    rebuildMainPage();
    return;
  }
  vxwin::messageBox(vxapp::mainWindow(), u"Не удалось сгенерировать образ", u"Ошибка", vxwin::MB_OK);
  if (deleteShowingError(partial)) rebuildMainPage();
}
