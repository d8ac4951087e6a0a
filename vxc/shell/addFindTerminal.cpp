/*
 * Serves two dialogs, adding a terminal and finding one, with a single form whose buttons, version
 * row and main action depend on addMode. The entry points set prefill and call run, which sets the
 * mode, creates the window and stays in the modal loop; results come back through file-level
 * variables, so one dialog can run at a time. Both actions read the form into a temporary terminal
 * through readForm: find uses it as a query, while add checks it, asks the user, saves it and
 * hands it to the list. addTerminal then makes the new terminal the current one.
 */
#include "vxc/shell/addFindTerminal.h"

#include "common/arpLookup.h"
#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminals_list.h"

#include <cstring>
#include <memory>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "addFindTerminal";
constexpr char16_t kAddClass[] = u"RARodoveAddTerminal";
constexpr char16_t kFindClass[] = u"RARodoveFindTerminal";
// The 1024 is plain text, while add tests terminalTable::capacity: whoever changes the capacity
// has to change this message too.
constexpr char16_t kListFull[] = u"Список терминалов заполнен: в нём уже 1024 терминала. Новый терминал не добавлен.";

HWND dialog = nullptr;
// Borrowed from currentTerminal, not owned. bodyHtml and loadPage read it to fill the form, so it
// must be set before run.
terminal* prefill = nullptr;
// Set by add only after the list has taken the terminal; otherwise it stays null.
terminal* addResult = nullptr;
bool addMode = false;

bool addressSet(std::uint32_t ip) { return ip != 0 && ip != 0xFFFFFFFFu; }

std::u16string inputRow(const char16_t* label, const char16_t* id, const char16_t* maxLength, const char16_t* filter,
                        const std::u16string& value, const char16_t* after = u"") {
  markupWriter w(u"<div style=\"flow:horizontal;\"><b style=\"text-align:right;width:6em\">");
  w.raw(label).raw(u"</b>");
  w.single(u"input").attr(u"type", u"text").attr(u"size", u"20").attr(u"novalue", u" ").attr(u"id", id);
  w.attr(u"maxLength", maxLength).attr(u"filter", filter).attr(u"value", value);
  return w.raw(after).raw(u"</div>\n").str();
}

std::u16string button(const char16_t* id, const char16_t* cls, const char16_t* text) {
  return markupWriter().open(u"button").attr(u"id", id).attr(u"class", cls).text(text).finish();
}

std::u16string bodyHtml() {
  const terminal& t = *prefill;
  std::u16string mac, ip, host;
  if (t.mac.isValid()) mac = t.mac.colonText();
  if (addressSet(t.ip)) ip = ipToWideText(t.ip);
  // The cast to unsigned char keeps bytes above 0x7F from being sign-extended: where char is
  // signed, 0xE0 would otherwise become 0xFFE0 instead of 0x00E0.
  for (const char* c = t.host; *c; ++c) host += char16_t(static_cast<unsigned char>(*c));
  std::u16string html = inputRow(u"MAC:", u"MACValue", u"17", u"0~9a~fA~F:", mac);
  // The add dialog fills the MAC from the server's neighbour table by the address, or the address by the MAC.
  html += inputRow(u"IP:", u"IPValue", u"15", u"0~9.", ip,
                   addMode ? u"<button id=\"addARP\" class=\"command noimage\">ARP</button>" : u"");
  html += inputRow(u"Host:", u"hostValue", u"16", u"0~9a~zA~Z._-", host);
  // The comment row starts empty; loadPage sets its value once the page is there.
  html += inputRow(u"Comment:", u"commentValue", u"64", u"0~9a~zA~Z._- а~яёА~ЯЁіїє'", u"");
  if (addMode) {
    html += u"<div style=\"flow:horizontal;\"><b style=\"text-align:right;width:6em\">Версия</b>";
    html += optionsDialog_versionSelectHtml(findSpecPlugin("6.2.79"), u"options_version");
    html += u"</div>\n";
  }
  html += u"<div style=\"flow:horizontal; margin-top:5px;\">";
  if (addMode) {
    html += button(u"addTerminal_ok", u"command savebutton", u"Сохранить");
    html += button(u"addTerminal_clear", u"command clearbutton", u"Очистить");
    html += button(u"addTerminal_cancel", u"command cancelbutton", u"Отмена");
  } else {
    html += button(u"findTerminal_ok", u"command findbutton", u"Найти");
    html += button(u"findTerminal_clear", u"command clearbutton", u"Очистить");
    html += button(u"findTerminal_cancel", u"command cancelbutton", u"Отмена");
  }
  html += u"</div>\n";
  return html;
}

void loadPage(HWND hwnd) {
  if (!dialogPage_load(hwnd, {u"command-button.css", u"common-body.css"}, bodyHtml())) {
    vxcLogError(kSource, 80);
    return;
  }
  if (element comment = dialogPage_find(hwnd, "input#commentValue")) comment.set_value(prefill->getComment());
}

void closeDialog() { win_closeDialog(dialog); }

int box(const std::u16string& text, const char16_t* caption, vxwin::UINT flags) {
  return vxwin::messageBox(dialog, text, caption, flags);
}

// False means that the page lacks the element, which is logged; an input left empty is a success
// with empty text.
bool inputText(const char* selector, std::u16string& out) {
  element e = dialogPage_find(dialog, selector);
  if (!e) {
    vxcLogError(kSource, 100);
    return false;
  }
  out = e.get_value();
  return true;
}

// MAC and IP of the form; *given tells whether either was typed. False when an input is missing.
bool readMacAndIp(MAC& mac, std::uint32_t& ip, std::u16string& errors, bool& given) {
  std::u16string macText, ipText;
  if (!inputText("input#MACValue", macText) || !inputText("input#IPValue", ipText)) return false;
  if (!macText.empty()) {
    given = true;
    MAC parsed;
    // 17 characters are six pairs of digits and five colons, 12 + 5. The length is tested first,
    // so shorter or longer text is refused without being parsed.
    if (macText.size() != 17 || !parsed.parseWide(macText.c_str(), u':')) {
      errors += u"Неверный формат поля MAC.\n";
    } else if (!parsed.isValid()) {
      errors += u"Указан неверный MAC - 00:00:00:00:00:00, ff:ff:ff:ff:ff:ff, 44:44:44:44:44:44.\n";
    } else {
      mac = parsed;
    }
  }
  if (!ipText.empty()) {
    given = true;
    std::uint32_t parsed = 0;
    if (!parseIPv4Wide(ipText.c_str(), &parsed, nullptr)) {
      errors += u"Неверный формат поля IP.\n";
    } else if (!addressSet(parsed)) {
      errors += u"Указан неверный IP - 0, 0xffffffff.\n";
    } else {
      ip = parsed;
    }
  }
  // True even when messages were added to errors: the caller has to test errors itself. A field
  // that failed leaves mac or ip as the caller passed it.
  return true;
}

// The whole form as a new terminal object; null (with the error box shown) when it cannot be read.
std::unique_ptr<terminal> readForm() {
  MAC mac;
  std::uint32_t ip = 0;
  std::u16string errors, host, comment;
  bool given = false;
  if (!readMacAndIp(mac, ip, errors, given)) return nullptr;
  if (!inputText("input#hostValue", host) || !inputText("input#commentValue", comment)) return nullptr;
  if (!host.empty() || !comment.empty()) given = true;
  if (!given) errors += u"Не указаны параметры.\n";
  // The messages of all fields are gathered first, so one box reports a bad MAC and a bad IP
  // together.
  if (!errors.empty()) {
    box(errors, u"Ошибка", vxwin::MB_OK);
    return nullptr;
  }
  // 16 characters and the NUL. The array starts zeroed and the loop writes at most 16, so the text
  // stays terminated; of a host of 20 characters the first 16 remain.
  char hostText[17] = {};
  for (std::size_t i = 0; i < host.size() && i < 16; ++i) hostText[i] = char(host[i]);
  if (comment.size() > 64) comment.resize(64);
  return std::make_unique<terminal>(mac, ip, hostText, comment.c_str());
}

// The query object lives only for this call. The dialog is not closed afterwards, whether or not a
// terminal was found, so the user can search again.
void find() {
  std::unique_ptr<terminal> query = readForm();
  if (!query) return;
  terminal* found = findTerminal(*query);
  if (!found) {
    box(u"Терминал с заданными параметрами не найден", u"Внимание", vxwin::MB_OK);
    return;
  }
  terminals_list::findItem(found);
}

// One equal field is enough, and a field counts only when both sides have it; without those guards
// two terminals with no IP would match on 0. As the form starts with the current terminal's
// values, accepting it unchanged is refused while that terminal is in the table and has one of
// these fields set.
bool isDuplicate(const terminal& t) {
  terminalTable::cursor c(uiTerminals::all());
  while (c.next()) {
    const terminal* other = c.get();
    if (!other) continue;
    if (t.mac.isValid() && other->mac.isValid() && t.mac == other->mac) return true;
    if (addressSet(t.ip) && addressSet(other->ip) && t.ip == other->ip) return true;
    // Host names differing only in case count as equal: "Kassa1" matches "KASSA1".
    if (t.host[0] && other->host[0] && strEqualNoCase(t.host, other->host)) return true;
  }
  return false;
}

// The version the select shows: null for "Без версии" and for a version whose plug-in is not loaded (the user
// has been told).
specPlugin* chosenVersion() {
  specPlugin* spec = nullptr;
  if (!optionsDialog_onVersionChanged(dialog, &spec)) return nullptr;
  return spec;
}

// The early returns leave the dialog open with the user's input intact. Once the question has been
// asked, the dialog closes whatever the answer and whatever the outcome of the save.
void add() {
  std::unique_ptr<terminal> t = readForm();
  if (!t) return;
  // readForm also accepts a form without a MAC, which is enough for a search; a new terminal must
  // have one.
  if (!t->mac.isValid()) {
    box(u"Не указано или некорректно указано поле MAC", u"Ошибка", vxwin::MB_OK);
    return;
  }
  if (isDuplicate(*t)) {
    box(u"В списке уже есть терминал, параметры которого совпадают хотя бы с одним из указанных параметров", u"Ошибка",
        vxwin::MB_OK);
    return;
  }
  // The table holds so many terminals: a terminal it refuses would be saved and then shown nowhere.
  if (uiTerminals::all().count() >= terminalTable::capacity) {
    box(kListFull, u"Ошибка", vxwin::MB_OK);
    return;
  }
  // Read before the question, so that the question can name the version. With null the Version
  // line stays empty and setVersion is skipped.
  specPlugin* spec = chosenVersion();
  std::u16string question = u"Создать терминал с параметрами:\n MAC: " + t->mac.colonText() + u"\n IP: " +
                            ipToWideText(t->ip) + u"\n Host: ";
  for (const char* c = t->host; *c; ++c) question += char16_t(static_cast<unsigned char>(*c));
  question += u"\n Version: ";
  if (spec && spec->version)
    for (const char* c = spec->version; *c; ++c) question += char16_t(static_cast<unsigned char>(*c));
  question += u"\n Comment: ";
  question += t->getComment();
  question += u"\n";
  // Nothing reaches the disk before the user agrees: a refused terminal must not come back at the next start.
  if (box(question, u"Внимание", vxwin::MB_YESNO) == vxwin::IDYES) {
    vxfs::forgetWriteFailure();
    // Until release below, the unique_ptr owns the terminal, so a failed save or the answer "no"
    // destroys it on return.
    if (!t->save()) {
      showSaveErrorBox(u"WOLport", u"Терминал не добавлен.");
    } else {
      if (spec) t->setVersion(spec);
      terminal* added = t.release();
      terminals_list::addTerminal(added);
      // Looking the pointer up in the table is how add learns whether the terminal was taken. The
      // count tested earlier may be out of date by now, since the question box was open in
      // between.
      if (uiTerminals::all().indexOf(added) >= 0) {
        addResult = added;
      } else {
        // Terminals that announced themselves while the question was open took the last places: the saved
        // folder stays for a later start, and the user is told instead of seeing nothing happen.
        delete added;
        box(kListFull, u"Ошибка", vxwin::MB_OK);
      }
    }
  }
  closeDialog();
}

// Fills in the missing one of MAC and IP. The form may hold only one of them, so readMacAndIp is
// used directly and host and comment are not looked at.
void arpFill() {
  MAC mac;
  std::uint32_t ip = 0;
  std::u16string errors;
  bool given = false;
  if (!readMacAndIp(mac, ip, errors, given)) return;
  if (!given) errors += u"Не указаны параметры.\n";
  if (!errors.empty()) {
    box(errors, u"Ошибка", vxwin::MB_OK);
    return;
  }
  // With both fields filled the MAC wins, and the typed IP is replaced by the one found. A lookup
  // that finds nothing leaves the form as it is, without a message.
  if (mac.isValid()) {
    std::uint32_t found = 0;
    if (!arpFindIPByMAC(mac, &found)) return;
    if (element e = dialogPage_find(dialog, "input#IPValue")) e.set_value(ipToWideText(found));
  } else if (ip != 0) {
    MAC found;
    if (!arpFindMACByIP(&found, ip)) return;
    if (element e = dialogPage_find(dialog, "input#MACValue")) e.set_value(found.colonText());
  }
}

// Empties the inputs, including the values prefilled from the current terminal, which are not
// brought back.
void clearInputs() {
  element root = element::root_element(dialog);
  if (!root) return;
  find_all_to_vector inputs;
  root.find_all(&inputs, "input");
  for (element& e : inputs.elements) e.set_value(u"");
}

void mainAction() {
  if (addMode) {
    add();
  } else {
    find();
  }
}

// Handles both dialogs: their buttons have different ids but lead to the same functions, and
// mainAction picks add or find by addMode. False is returned for what is not handled here.
bool onEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  // Keys go through the shared helper with the same two actions that the first and the last button
  // run.
  if (group == HANDLE_KEY) return dialogPage_onKey(*static_cast<KEY_PARAMS*>(prms), mainAction, closeDialog);
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  if (p.cmd != BUTTON_CLICK) return false;
  const std::u16string id = element(p.he).attribute("id");
  if (id == u"addTerminal_ok" || id == u"findTerminal_ok") {
    mainAction();
  } else if (id == u"addTerminal_clear" || id == u"findTerminal_clear") {
    clearInputs();
  } else if (id == u"addTerminal_cancel" || id == u"findTerminal_cancel") {
    closeDialog();
  } else if (id == u"addARP") {
    arpFill();
  } else {
    return false;
  }
  return true;
}

const dialogPageWindow kWindow{&dialog, loadPage, onEvent, win_closeDialog};

vxwin::LRESULT wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  // The form is built from the terminal it starts from: without one there is no page to make.
  if (hwnd && msg == vxwin::WM_CREATE && !prefill) {
    vxcLogError(kSource, 300);
    return 0;
  }
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

void run(bool add) {
  // Set before the window is created, because bodyHtml chooses the rows and buttons by it.
  addMode = add;
  const char16_t* cls = add ? kAddClass : kFindClass;
  win_registerClass(wndProc, cls);
  std::uint32_t style = vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX;
  // Only the find window gets the sizing frame.
  if (!add) style |= vxwin::WS_THICKFRAME;
  dialog = add ? dialogPage_create(cls, u"Добавить терминал", style, -130, -130, 330, 280)
               : dialogPage_create(cls, u"Найти терминал", style, -125, -100, 330, 240);
  if (!dialog) {
    win_internalErrorBox(kSource, __LINE__, add ? "addTerminalDialog" : "findTerminalDialog");
    return;
  }
  win_modalLoop(&dialog);
}

}  // namespace

// Returns the terminal that was added and is now in the table, or null when the user cancelled,
// the save failed, the list was full or the window could not be created.
terminal* addTerminalDialog() {
  if (!currentTerminal) {
    vxcLogError(kSource, 400);
    return nullptr;
  }
  prefill = currentTerminal;
  // Cleared for each run; otherwise a cancelled dialog would return the terminal added by an
  // earlier one.
  addResult = nullptr;
  run(true);
  return addResult;
}

void findTerminalDialog() {
  if (!currentTerminal) {
    vxcLogError(kSource, 410);
    return;
  }
  prefill = currentTerminal;
  run(false);
}

void addTerminal() {
  // Comes before the dialog because a successful add replaces currentTerminal; a cancel here
  // leaves everything as it was.
  if (cancelledBySaveQuestion()) return;
  terminal* added = addTerminalDialog();
  if (!added) return;
  currentTerminal = added;
  terminals_list::findItem(added);
}
