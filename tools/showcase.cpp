// showcase: a main window and a modal dialog with the controls the console's pages use, shown through the
// browser mirror. It is what the browser tests drive and what screenshots show until the console's own
// windows exist.
//
//   showcase [--port N | --socket PATH] [--rows N] [--token T] [--files FOLDER] [--docs FOLDER]
//
// Prints "VXC_URL <address>" once it listens (http://127.0.0.1:PORT/#KEY: the one-time key rides in the
// fragment), then runs until its main window is closed.
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_behavior.hpp"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/view/mirror.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "platform/win/paintdc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vxwin;
using htmlayout::dom::element;

// Runs two windows on one thread and reports what the user does as text in the main page's status
// line, which a driver can read back. The window procedures pass messages to the HTML engine
// first; the engine then calls the notification callback for behaviors and child controls, and one
// shared event handler for both windows. That handler sorts events by group and picks the action
// by element id. The modal dialog runs a nested message loop inside the click that opened it, and
// ends through a shared flag. The classes, log lines and callback must be ready before the main
// page is loaded.
HWND mainWindow = nullptr;
std::u16string filesFolder = u"/";
// Null except while the dialog is open. The guards against a second dialog, the Escape key and the
// closing code all rely on that.
HWND dialogWindow = nullptr;
// Set by closeDialog and polled by the loop in runDialog; it carries the request to close, since
// closeDialog does not destroy the window itself.
bool dialogDone = false;
std::vector<std::u16string> logLines;
// Index of the log line drawn at the top. The wheel handler keeps it between 0 and the line count
// less the visible lines, so 0 to 286 for the 300 lines of fillLog.
int logTop = 0;
// Shared by the painting loop, the scroll limit and the height of the child window, so that the
// last line can be scrolled into view but not past it.
constexpr int logHeightLines = 14;

// The ids here are the ones the handlers compare against, so renaming one silently disables its
// action. A tab's "panel" value matches the "name" of the block it shows, and %ROWS% is filled in
// by main before loading.
const char mainPage[] = R"(<html><head><style>
.tabs { behavior: tabs; }
table.grid { behavior: sel-grid; }
.tabs > [name]:not([selected]) { display: none; }
.strip { flow: horizontal; }
.toolbar { flow: horizontal; gap: 8px; margin: 8px 0; align-items: center; }
.filters { flow: horizontal; gap: 16px; margin: 8px 0; align-items: center; }
#terminals { width: 100%; }
.list { height: 330px; overflow: auto; border: 1px solid #b9c2ca; background: #fff; }
#status { margin-top: 8px; padding: 4px 8px; background: #e4e8ec; border: 1px solid #b9c2ca; }
#status { font-family: VxMono, monospace; }
@font-face { font-family: VxMono; src: url(Mono.ttf); }
#named_box { display: none; }
button[type=menu] { position: relative; }
button[type=menu] > popup { top: 100%; left: 0; }
#service_log { height: 190px; margin-top: 8px; }
.dnd { flow: horizontal; gap: 8px; margin-top: 8px; }
.dnd ul { margin: 0; padding: 4px; min-width: 140px; min-height: 40px; border: 1px solid #b9c2ca; list-style: none; }
#scroll_box { height: 40px; width: 160px; overflow: auto; border: 1px solid #b9c2ca; }
#scroll_box .tall { height: 400px; }
#frames { height: 30px; margin-top: 8px; border: 1px solid #b9c2ca; }
#frames > splitter { flex: 0 0 6px; background: #8a96a3; cursor: col-resize; }
</style></head>
<body>
<div class="tabs" id="tabs">
  <div class="strip">
    <div panel="terminals" id="tab_terminals" selected>Терминалы</div>
    <div panel="log" id="tab_log">Журнал службы</div>
  </div>
  <div name="terminals" selected>
    <div class="toolbar">
      <button id="open_dialog">Настройки…</button>
      <button id="delete_terminal">Удалить…</button>
      <button type="menu" id="actions">Действия ▾<popup id="actions_menu">
        <li id="menu_restart">Перезагрузить</li>
        <li id="menu_shutdown">Выключить</li>
        <li id="menu_wol">Разбудить по сети</li>
      </popup></button>
      <button id="rebuild">Перестроить список</button>
      <button id="mark_row">Отметить строку</button>
      <button id="open_image">Образ…</button>
      <button id="help">Справка</button>
      <button id="named">Имена</button>
    </div>
    <div id="named_box"></div>
    <div class="filters">
      <label>IP-адрес: <input id="ip_filter" filter="0~9." maxlength="15"></label>
      <label>Группа: <select id="group"><option value="all">Все</option><option value="office">Офис</option><option value="store">Склад</option></select></label>
      <button type="checkbox" id="show_hidden">Показывать скрытые</button>
    </div>
    <div class="list">
    <table class="grid" id="terminals">
      <thead><tr><th>MAC-адрес</th><th>IP-адрес</th><th>Имя</th><th>Версия</th><th>Комментарий</th></tr></thead>
      <tbody id="terminal_rows">%ROWS%</tbody>
    </table>
    </div>
    <div class="dnd">
      <ul id="group_a"><li id="item_1" draggable="true">Терминал 1</li><li id="item_2" draggable="true">Терминал 2</li></ul>
      <ul id="group_b"><li id="item_3" draggable="true">Терминал 3</li></ul>
      <div id="scroll_box"><div class="tall">Прокрутите</div></div>
    </div>
    <frameset cols="*,*" id="frames"><div id="left_frame">Левая</div><splitter id="split"></splitter><div id="right_frame">Правая</div></frameset>
  </div>
  <div name="log">
    <div>Служба загрузки: последние записи (колесо мыши листает журнал)</div>
    <widget type="logview" id="service_log"></widget>
  </div>
</div>
<div id="status">Готово</div>
</body></html>)";

// closeDialog looks up these ids without checking that the port, name and wake-up elements exist,
// so they must stay in step with it. The two radio buttons are one group through their common name
// "boot".
const char dialogPage[] = R"(<html><head><style>
body { flow: vertical; gap: 8px; }
label { flow: horizontal; gap: 8px; align-items: center; }
#versions { height: 70px; }
.buttons { flow: horizontal; gap: 8px; justify-content: flex-end; margin-top: 8px; }
</style></head>
<body>
<label>Порт: <input id="port" filter="0~9" maxlength="5" value="779"></label>
<label>Имя терминала: <input id="term_name" value="TERM-01"></label>
<div>Версия системы:</div>
<widget type="select" id="versions"><option value="6.2.79" current>6.2.79</option><option value="7.1.15">7.1.15</option><option value="7.2.3">7.2.3</option></widget>
<div>Загрузка: <button type="radio" name="boot" id="boot_tftp" checked>TFTP</button> <button type="radio" name="boot" id="boot_http">HTTP</button></div>
<button type="checkbox" id="wol">Будить по сети перед загрузкой</button>
<div class="buttons"><button id="ok">OK</button><button id="cancel">Отмена</button></div>
</body></html>)";

// The rows of the list, by MAC ascending or descending.
std::string rowsHtml(int count, bool descending = false) {
  static const char* names[] = {"Бухгалтерия", "Склад", "Приёмная", "Касса", "Цех", "Офис"};
  std::string out;
  char row[512];
  // "place" is the position in the list and "i" the terminal's number, from which all texts are
  // derived. With three rows in descending order the places 0, 1, 2 hold terminals 2, 1, 0.
  for (int place = 0; place < count; ++place) {
    const int i = descending ? count - 1 - place : place;
    // Terminal 300, for example, gets the MAC ending 00:01:2C, the last address octet 51, the name
    // TERM-0301 and version 6.2.79. Octets repeat after 250 terminals while MAC and name go on.
    // The class "first" belongs to terminal 0, so it moves to the last row when the order is
    // descending.
    std::snprintf(row, sizeof row,
                  "<tr%s><td>00:1A:2B:%02X:%02X:%02X</td><td>192.0.2.%d</td><td>TERM-%04d</td><td>%s</td>"
                  "<td>%s</td></tr>",
                  i == 0 ? " class=\"first\"" : "", (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF, 1 + i % 250, i + 1,
                  i % 3 ? "7.1.15" : "6.2.79", names[i % 6]);
    out += row;
  }
  return out;
}

std::u16string toWide(const std::string& s) { return vxview::utf16FromUtf8(s); }

element rootOf(HWND hwnd) { return element::root_element(hwnd); }

// Always writes to the main window, also for events that come from the dialog. The element is
// looked up anew each time, and a page without it is left alone.
void setStatus(const std::u16string& text) {
  element status = rootOf(mainWindow).find_first("#status");
  if (status) status.set_text(text);
}

// A null element gives an empty id, which matches none of the ids compared against, so callers
// need no check of their own.
std::u16string idOf(const element& e) { return e ? e.attribute("id") : std::u16string(); }

// Only reports the outcome and asks the modal loop to end; runDialog destroys the window
// afterwards. The fields can therefore still be read here, and the handler that called this
// returns into a window that still exists.
void closeDialog(bool ok) {
  if (!dialogWindow) return;
  if (ok) {
    element root = rootOf(dialogWindow);
    std::u16string text = u"Сохранено: порт " + root.find_first("#port").get_value() + u", имя " +
                          root.find_first("#term_name").get_value();
    element version = root.find_first("#versions option:current");
    if (version) text += u", версия " + version.text();
    element boot = root.find_first("button[name=boot]:checked");
    if (boot) text += u", загрузка " + boot.text();
    if (root.find_first("#wol").get_state(STATE_CHECKED)) text += u", будить по сети";
    setStatus(text);
  } else {
    setStatus(u"Настройки не изменены");
  }
  // Set before the message is posted, so the loop finds the flag already changed when that message
  // wakes it.
  dialogDone = true;
  postMessage(dialogWindow, WM_NULL, 0, 0);  // wakes the modal loop
}

// Declared ahead because of a cycle: runDialog attaches this handler, which reaches onBehavior,
// which calls runDialog.
bool onEvent(void*, HELEMENT he, unsigned group, void* prms);

// Returns only once the dialog is closed, so the click handler that called it stays on the stack
// while the nested loop serves both windows.
void runDialog() {
  if (dialogWindow) return;
  CreateParams p;
  p.className = u"ShowcaseDialog";
  p.title = u"Настройки терминала";
  p.x = 300;
  p.y = 150;
  p.width = 440;
  p.height = 330;
  p.parent = mainWindow;  // the owner: not a child window
  dialogWindow = createWindow(p);
  if (!dialogWindow) return;
  std::string html = dialogPage;
  HTMLayoutLoadHtml(dialogWindow, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size()));
  HTMLayoutWindowAttachEventHandler(dialogWindow, onEvent, nullptr, HANDLE_ALL);
  // Left true by the previous dialog; without this reset the loop of a second one would end at
  // once.
  dialogDone = false;
  enableWindow(mainWindow, false);
  showWindow(dialogWindow, SW_SHOW);
  // The loop goes on while the condition holds. It checks the window as well as the flag, so a
  // dialog destroyed in some other way does not leave it waiting for ever.
  runModalLoop([] { return !dialogDone && isWindow(dialogWindow); });
  // The owner is enabled before the dialog is destroyed: Windows does not activate a disabled
  // window, so in the other order another program's window could come to the front.
  enableWindow(mainWindow, true);
  // The global is cleared first, so a message arriving during destruction no longer counts as the
  // dialog's and cannot start closing it again. The handle may already be dead if the loop ended
  // for that reason, hence the check.
  HWND dialog = dialogWindow;
  dialogWindow = nullptr;
  if (isWindow(dialog)) destroyWindow(dialog);
}

// Every rebuild turns the order over, as a change of the sort column does: each row gets another
// terminal's texts.
void rebuildList(int rows) {
  // Kept between calls and turned over before use. The page starts in ascending order, so the
  // first rebuild is descending, the second ascending.
  static bool descending = false;
  element body = rootOf(mainWindow).find_first("#terminal_rows");
  if (!body) return;
  descending = !descending;
  body.set_html(rowsHtml(rows, descending));
  setStatus(u"Список перестроен: " + toWide(std::to_string(rows)) + (descending ? u" строк, по убыванию" : u" строк"));
}

// Serves the controls of both windows, told apart by id alone, so an id must not be used in both
// pages with different meanings. It returns false on every path, leaving the event to any further
// handlers.
bool onBehavior(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) {
  element source(p.he);
  element target(p.heTarget);
  std::u16string id = idOf(source);
  switch (p.cmd) {
    case BUTTON_CLICK:
      if (id == u"open_dialog") {
        runDialog();
      } else if (id == u"delete_terminal") {
        int answer = messageBox(mainWindow, u"Удалить терминал 00:1A:2B:00:00:00 со всеми настройками?", u"Varnex",
                                MB_YESNO | MB_ICONQUESTION);
        // Any answer other than Yes, including a box that was dismissed, is reported as No.
        setStatus(answer == IDYES ? u"Ответ: Да" : u"Ответ: Нет");
      } else if (id == u"open_image") {
        FileDialogRequest request;
        request.owner = mainWindow;
        request.filters = {{u"Образ диска (*.iso;*.img)", u"*.iso;*.img"}, {u"Все файлы (*.*)", u"*.*"}};
        request.initialFolder = filesFolder;
        request.title = u"Открыть образ";
        request.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        std::u16string chosen;
        // The condition is evaluated before either text, so "chosen" is already filled when it is
        // joined to the message.
        setStatus(openFileDialog(request, &chosen) ? u"Выбран файл: " + chosen : u"Выбор файла отменён");
      } else if (id == u"rebuild") {
        rebuildList(1024);
      } else if (id == u"mark_row") {
        // The page's own class on the current row: the row stays current.
        element row = rootOf(mainWindow).find_first("#terminal_rows tr:current");
        if (!row) {
          setStatus(u"Нет текущей строки");
        } else {
          const bool marked = row.attribute("class") == u"marked";
          row.set_attribute("class", marked ? u"" : u"marked");
          setStatus(marked ? u"Отметка снята" : u"Строка отмечена");
        }
      } else if (id == u"help") {
        setStatus(vxview::BrowserMirror::openDocsPage("config.html#fonts") ? u"Справка открыта" : u"Справки нет");
      } else if (id == u"named") {
        // Elements named like the DOM's own functions: the page must go on building and changing nodes.
        static int times = 0;
        // The running number makes each insertion distinguishable, so a test can tell a second
        // click from a first. set_html replaces the box's content, so only the latest set of
        // elements remains.
        std::string html = "<span id=named_count>" + std::to_string(++times) + "</span>";
        for (const char* name : {"createElement", "createTextNode", "createDocumentFragment", "adoptedStyleSheets",
                                 "body", "addEventListener"})
          html += std::string("<img name=") + name + "><form name=" + name + "></form>";
        element box = rootOf(mainWindow).find_first("#named_box");
        if (box) box.set_html(html);
        setStatus(u"Имена вставлены: " + toWide(std::to_string(times)));
      } else if (id == u"show_hidden") {
        setStatus(source.get_state(STATE_CHECKED) ? u"Скрытые терминалы показаны" : u"Скрытые терминалы не показаны");
      } else if (id == u"ok") {
        closeDialog(true);
      } else if (id == u"cancel") {
        closeDialog(false);
      } else if (id == u"boot_tftp" || id == u"boot_http") {
        setStatus(u"Загрузка: " + source.text());
      }
      return false;
    case SELECT_SELECTION_CHANGED:
      if (id == u"group") setStatus(u"Группа: " + target.text());
      if (id == u"versions") setStatus(u"Версия: " + target.text());
      return false;
    case EDIT_VALUE_CHANGED:
      if (id == u"ip_filter") setStatus(u"Фильтр IP: " + source.get_value());
      return false;
    case MENU_ITEM_CLICK: setStatus(u"Команда: " + target.text()); return false;
    // The target is the clicked row, and its first cell holds the MAC address. A row without cells
    // reports an empty one.
    case TABLE_ROW_CLICK: {
      element cell = target.child(0);
      setStatus(u"Выбран терминал " + (cell ? cell.text() : std::u16string()));
      return false;
    }
    default: return false;
  }
}

// A drop reports what moved where; a released splitter the width the browser gave the left frame; a
// scrolled box its position.
void onMouse(const MOUSE_PARAMS& p) {
  element target(p.target);
  // Compared for equality, not by single bits: a drop carries the dragging flag and a plain
  // release does not, so one event never takes both branches. By now the dragged element is
  // expected in its new place, which its parent and index report.
  if (p.cmd == (unsigned(MOUSE_UP) | unsigned(DRAGGING))) {
    element dragged(p.dragging);
    setStatus(u"Перенесён " + idOf(dragged) + u" в " + idOf(dragged.parent()) + u", место " +
              toWide(std::to_string(dragged.index())));
  } else if (p.cmd == MOUSE_UP && idOf(target) == u"split") {
    element left = rootOf(mainWindow).find_first("#left_frame");
    // Only the difference of the edges is used, so the origin of the coordinates does not matter.
    // A missing frame gives an empty rectangle and a width of 0.
    const HL_RECT r = left ? left.get_location(ROOT_RELATIVE | CONTENT_BOX) : HL_RECT{};
    setStatus(u"Ширина левой части: " + toWide(std::to_string(r.right - r.left)));
  }
}

// The group decides what "prms" points to, so each cast is valid only under its own test. Escape
// in the dialog is the one event reported as consumed.
bool onEvent(void*, HELEMENT he, unsigned group, void* prms) {
  if (group == HANDLE_BEHAVIOR_EVENT) return onBehavior(he, *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms));
  if (group == HANDLE_MOUSE) onMouse(*static_cast<MOUSE_PARAMS*>(prms));
  if (group == HANDLE_SCROLL) {
    auto& s = *static_cast<SCROLL_PARAMS*>(prms);
    // The same scroll passes down the tree and then up again; skipping the sinking pass avoids
    // handling it on both.
    if (!(s.cmd & SINKING) && idOf(element(s.target)) == u"scroll_box")
      setStatus(u"Прокрутка: " + toWide(std::to_string(s.pos)));
  }
  if (group == HANDLE_KEY) {
    auto& k = *static_cast<KEY_PARAMS*>(prms);
    if (k.cmd == KEY_DOWN && k.key_code == VK_ESCAPE && dialogWindow) {
      HWND hwnd = nullptr;
      // The handler is attached to both windows, so the key's target is traced to its root window.
      // Escape closes the dialog only when it was pressed there.
      HTMLayoutGetElementHwnd(k.target, &hwnd, true);
      if (hwnd == dialogWindow) {
        closeDialog(false);
        return true;
      }
    }
  }
  return false;
}

// ---- the log view: a child window drawing its lines through the recording device context ----
LRESULT logProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PaintDC* dc = beginPaint(hwnd);
      if (!dc) return 0;
      Rect client = dc->clientRect();
      dc->fillRect(client, rgb(16, 20, 24));
      // Stops at the window's height or at the end of the log, whichever comes first, so a short
      // log never indexes past its last line.
      for (int i = 0; i < logHeightLines && logTop + i < static_cast<int>(logLines.size()); ++i) {
        const std::u16string& line = logLines[logTop + i];
        bool error = line.find(u"ОШИБКА") != std::u16string::npos;
        dc->setTextColor(error ? rgb(255, 110, 100) : rgb(190, 220, 190));
        dc->setBkColor(rgb(16, 20, 24));
        dc->textOut(6, 2 + i * kLineHeight, line);
      }
      endPaint(hwnd, dc);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // The wheel's movement is signed and sits in the high word. Without the 16-bit cast a notch
      // towards the user, 0xFF88, would read as 65416 instead of -120.
      int delta = static_cast<int16_t>(hiWord(wParam));
      // A log shorter than the window would give a negative limit, and std::clamp needs its upper
      // bound not below the lower one.
      int maxTop = std::max(0, static_cast<int>(logLines.size()) - logHeightLines);
      // One notch is 120 and moves three lines: from 10, a delta of -120 leads to 13, while from
      // 2, a delta of 120 gives -1 and is held at 0. The division drops movements smaller than a
      // notch.
      logTop = std::clamp(logTop - delta / 120 * 3, 0, maxTop);
      invalidateRect(hwnd);
      return 0;
    }
    default: return 0;
  }
}

// Answers the engine's two questions while a page is built: which handler implements a named
// behavior, and which window stands for a native control. The answers go back in the record that
// lParam points to, not in the return value.
intptr_t notify(unsigned msg, uintptr_t, intptr_t lParam, void*) {
  if (msg != HL_NOTIFY_MSG) return 0;
  auto* hdr = reinterpret_cast<HL_NMHDR*>(lParam);
  if (hdr->code == HLN_ATTACH_BEHAVIOR) {
    // The page's style sheets name the behaviors; the engine's registered ones are all there are.
    auto* rec = reinterpret_cast<NMHL_ATTACH_BEHAVIOR*>(lParam);
    // A name the registry does not know leaves the record untouched. For a known one, procedure,
    // object and event mask are set together, since the static procedure needs the tag to find its
    // object.
    if (htmlayout::event_handler* h = htmlayout::behavior::find(rec->behaviorName, rec->element)) {
      rec->elementProc = &htmlayout::event_handler::element_proc;
      rec->elementTag = h;
      rec->elementEvents = h->subscribed_to;
    }
  } else if (hdr->code == HLN_CREATE_CONTROL) {
    // The control's type is not examined: every request gets a log window, as the log is the one
    // such widget on the main page.
    auto* rec = reinterpret_cast<NMHL_CREATE_CONTROL*>(lParam);
    CreateParams p;
    p.className = u"ShowcaseLog";
    p.style = WS_CHILD | WS_VISIBLE;
    p.x = 0;
    p.y = 0;
    p.width = 900;
    // The 4 pixels over the text leave 2 above the first line, which is where painting starts, and
    // 2 below the last.
    p.height = logHeightLines * kLineHeight + 4;
    p.parent = rec->inHwndParent;
    rec->outControlHwnd = createWindow(p);
    if (rec->outControlHwnd) invalidateRect(rec->outControlHwnd);
  }
  return 0;
}

// The engine sees each message first and only what it leaves unhandled is looked at here. Closing
// the window posts the quit message that ends the loop in main.
LRESULT mainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  LRESULT r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  if (msg == WM_CLOSE) postQuitMessage(0);
  return 0;
}

LRESULT dialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  bool handled = false;
  LRESULT r = HTMLayoutProcND(hwnd, msg, wParam, lParam, &handled);
  if (handled) return r;
  // The title bar's close button counts as Cancel. The window is not destroyed here, because
  // runDialog does that after its loop has ended.
  if (msg == WM_CLOSE && hwnd == dialogWindow) closeDialog(false);
  return 0;
}

void fillLog() {
  static const char16_t* events[] = {u"запрос DHCP от",       u"выдан адрес",           u"TFTP: передан файл ядра",
                                     u"HTTP: загружен образ", u"ОШИБКА: нет ответа от", u"терминал загрузился:"};
  // Every sixth line, starting with the fifth, holds the error word that the painting code looks
  // for and draws in red, which makes 50 of the 300. The times run one second apart, from 12:00:00
  // to 12:04:59.
  for (int i = 0; i < 300; ++i) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%03d  12:%02d:%02d  ", i + 1, (i / 60) % 60, i % 60);
    std::u16string line = toWide(stamp) + events[i % 6] + u" 192.0.2." + toWide(std::to_string(1 + i % 250));
    logLines.push_back(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  vxview::MirrorServerConfig config;
  config.port = 0;
  int rows = 24;
  // Options are read in pairs. An unknown name is skipped along with its value, and a last option
  // without a value is ignored. Numbers that cannot be parsed become 0, which for --rows means an
  // empty list.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--port")) config.port = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--socket")) config.unixSocket = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--token")) config.token = argv[i + 1];
    else if (!std::strcmp(argv[i], "--files")) filesFolder = vxview::utf16FromUtf8(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--docs")) config.docsDir = argv[i + 1];
  }

  // All three classes come before the first window, since loading the main page already creates
  // the log's window through notify.
  registerClass({u"ShowcaseMain", mainProc, 0});
  registerClass({u"ShowcaseDialog", dialogProc, 0});
  registerClass({u"ShowcaseLog", logProc, 0});
  fillLog();

  CreateParams p;
  p.className = u"ShowcaseMain";
  p.title = u"Varnex — консоль (витрина)";
  p.style = WS_OVERLAPPEDWINDOW;
  p.x = 24;
  p.y = 24;
  p.width = 980;
  p.height = 660;
  mainWindow = createWindow(p);
  if (!mainWindow) {
    std::fprintf(stderr, "showcase: cannot create the main window\n");
    return 2;
  }
  // Must precede the load, during which the engine asks for the behaviors and the log control; set
  // later, the callback would miss those requests.
  HTMLayoutSetCallback(mainWindow, notify, nullptr);
  std::string html = mainPage;
  // The 6 is the length of the placeholder. It has to be present in the page, because replace
  // throws when given the position of a failed search.
  html.replace(html.find("%ROWS%"), 6, rowsHtml(rows));
  HTMLayoutLoadHtml(mainWindow, reinterpret_cast<const uint8_t*>(html.data()), static_cast<unsigned>(html.size()));
  HTMLayoutWindowAttachEventHandler(mainWindow, onEvent, nullptr, HANDLE_ALL);
  showWindow(mainWindow, SW_SHOW);

  vxview::BrowserMirror mirror;
  // The exit code tells the failures apart: 2 for the main window, 3 for the mirror, otherwise the
  // code the message loop returned.
  if (!mirror.start(config)) return 3;
  std::printf("VXC_URL %s\n", mirror.server().url().c_str());
  // Output into a pipe is buffered, so without the flush a program waiting for the address would
  // not see it while the loop runs.
  std::fflush(stdout);
  int code = runMessageLoop();
  mirror.stop();
  return code;
}
