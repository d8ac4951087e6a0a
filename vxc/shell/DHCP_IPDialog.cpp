/*
 * Runs a small modal form for the address of currentTerminal and carries an accepted change on to
 * the terminal object, its stored copy and the main window. DHCP_IPDialog seeds the file-level
 * state, which loadPage prints, onEdit updates and save reads, so one such dialog can run at a
 * time. An accepted address is checked first, then set in memory, then stored, and only then is a
 * restart offered. setTerminalIp refreshes the pane and the list once the dialog reports an edit.
 */
#include "vxc/shell/DHCP_IPDialog.h"

#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/listViewSettings.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/model/terminal.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/terminals/terminalCommands.h"
#include "vxc/terminals/terminals_list.h"

#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "DHCP_IPDialog";
constexpr char16_t kClass[] = u"VXIP";

HWND dialog = nullptr;
std::uint32_t enteredAddress = 0;
bool edited = false;

void loadPage(HWND hwnd) {
  markupWriter w(u"<div class=\"div_h\"><b>IP&nbsp;терминала:</b>");
  w.single(u"input").attr(u"id", u"terminal_ip").attr(u"type", u"text").attr(u"maxlength", u"15").attr(u"size", u"15");
  std::u16string html = w.attr(u"filter", u"0~9.").attr(u"value", ipToWideText(enteredAddress)).content().str();
  html += u"</div>\n<div class=\"div_h\">"
          u"<button id=\"terminalIP_save\" class=\"command savebutton\">Сохранить</button>"
          u"<button id=\"terminalIP_cancel\" class=\"command cancelbutton\">Отмена</button></div>\n";
  dialogPage_load(hwnd, {u"dhcp-options-details.css", u"command-button.css", u"common-body.css"}, html);
}

// Keeps enteredAddress in step with the input. Empty text gives 0, which save takes as a request
// to clear the address; text that does not parse leaves the last good address in place and marks
// the input with the class "error".
void onEdit() {
  element input = dialogPage_find(dialog, "input#terminal_ip");
  if (!input) {
    vxcLogError(kSource, 50);
    return;
  }
  // Set before the text is parsed: it records that the input was touched, not that a new address
  // was accepted.
  edited = true;
  const std::u16string text = input.get_value();
  if (text.empty()) {
    enteredAddress = 0;
    return;
  }
  std::uint32_t address = 0;
  if (parseIPv4Wide(text.c_str(), &address, nullptr)) {
    enteredAddress = address;
    input.set_attribute("class", u"");
  } else {
    input.set_attribute("class", u"error");
  }
}

int box(const char16_t* text, const char16_t* caption, vxwin::UINT flags) {
  return vxwin::messageBox(dialog, text, caption, flags);
}

// True tells accept to close the dialog. A false result leaves it open, so the user can correct
// the input or cancel.
bool save() {
  terminal* t = currentTerminal;
  if (!t) return false;
  if (enteredAddress == 0) {
    t->clearIP();
    return true;
  }
  if (dialogPage_find(dialog, ".error")) {
    box(u"Указан неверный IP.", u"Ошибка", vxwin::MB_OK);
    return false;
  }
  // Needed twice below: to put the object back when storing fails, and as the target of the
  // restart command, since a running terminal still has the address it had before.
  const std::uint32_t old = t->ip;
  switch (t->setIP(enteredAddress, false)) {
    case 0: break;
    case 1: box(u"Указан неверный IP.", u"Ошибка", vxwin::MB_OK); return false;
    case 2: box(u"Найден терминал с совпадающим IP.", u"Ошибка", vxwin::MB_OK); return false;
    case 3:
      if (box(u"Указанный IP не соответствует ни одному интерфейсу на этом сервере. Сохранить все равно?", u"Внимание",
              vxwin::MB_YESNO) != vxwin::IDYES)
        return false;
      // The first call passed false and came back with 3; the same address is passed again with
      // true once the user agrees to it.
      t->setIP(enteredAddress, true);
      break;
    default: return false;
  }
  // The file first: a terminal told to restart must find its new address already stored, and a write that
  // fails leaves the terminal with the address it really has.
  vxfs::forgetWriteFailure();
  // The qualified name picks the base class's one-argument setIP; the two-argument one of
  // terminal, used above, would hide it.
  if (!t->terminalID::setIP(enteredAddress)) {
    t->ip = old;
    showSaveErrorBox(u"ip", u"IP-адрес терминала не изменен.");
    return false;
  }
  if (box(u"Если терминал запущен в данный момент, перегрузите его как можно раньше, чтобы применить изменения "
          u"IP-адреса. \nУбедитесь, что терминал загрузился с новым IP. \n\n Перегрузить терминал сейчас?",
          u"Varnex", vxwin::MB_YESNO) == vxwin::IDYES)
    sendTerminalCommand(old, 0);
  return true;
}

void accept() {
  if (save()) win_closeDialog(dialog);
}

// edited is dropped first, so that DHCP_IPDialog returns false and setTerminalIp leaves the pane
// and the list alone.
void cancel() {
  edited = false;
  win_closeDialog(dialog);
}

const dialogPageButtons kButtons{u"terminalIP_save", accept, u"terminalIP_cancel", cancel};

bool onEvent(void*, HELEMENT, unsigned group, void* prms) {
  if (dialogPage_okOrCancel(kButtons, group, prms)) return true;
  if (!prms || group != HANDLE_BEHAVIOR_EVENT) return false;
  auto& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  if (p.cmd != EDIT_VALUE_CHANGED || element(p.he).attribute("id") != u"terminal_ip") return false;
  onEdit();
  return true;
}

const dialogPageWindow kWindow{&dialog, loadPage, onEvent, win_closeDialog};

vxwin::LRESULT wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

}  // namespace

bool DHCP_IPDialog() {
  if (!currentTerminal) return false;
  // Both values are set before the window is created, because loadPage prints enteredAddress into
  // the input.
  enteredAddress = currentTerminal->ip;
  edited = false;
  win_registerClass(wndProc, kClass);
  dialog = dialogPage_create(kClass, u"Изменить IP терминала",
                             vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX, -125, -85,
                             280, 120);
  if (!dialog) {
    win_internalErrorBox(kSource, __LINE__, "DHCP_IPDialog");
    return false;
  }
  win_modalLoop(&dialog);
  return edited;
}

void setTerminalIp() {
  if (!currentTerminal) return;
  if (!DHCP_IPDialog()) return;
  element shown = dialogPage_find(vxapp::mainWindow(), "b#terminal_ip");
  if (!shown) {
    vxcLogError("ui", __LINE__);
  } else {
    // A cleared address, 0, is shown as "-" and not as 0.0.0.0.
    shown.set_text(currentTerminal->ip ? ipToWideText(currentTerminal->ip) : std::u16string(u"-"));
  }
  if (uiListSettings.showIP) terminals_list::updateTerminal(currentTerminal);
}
