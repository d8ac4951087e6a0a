/*
 * Runs a modal dialog that copies the current terminal's configuration to another visible
 * terminal. bodyHtml() lists the candidates with their MAC in each row, loadPage() picks a
 * starting row, and copy() finds the target again from the chosen row's MAC. The page handlers
 * have no way to return a result, so the outcome passes through the file's copied flag, and
 * currentTerminal moves to the target on success. copyToDialog() checks that there is a current
 * terminal with a configuration before the page is built from it.
 */
#include "vxc/shell/copyToDialog.h"

#include "common/consoleMessages.h"
#include "common/ipv4Text.h"
#include "common/terminalID.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/configWrite.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/model/loadEverything.h"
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

#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "copyToDialog";
constexpr char16_t kClass[] = u"VXCOPYTO";

HWND dialog = nullptr;
bool copied = false;

std::u16string bodyHtml() {
  markupWriter w(u"<p>Выберите терминал, в который будет скопирован конфигурационный файл терминала ");
  w.text(terminalID::displayName(currentTerminal->mac));
  w.raw(u":</p>\n<table class=\"copytolist\" id=\"copyto_list\" cellspacing=\"0\">\n");
  terminalTable::cursor c(uiTerminals::visible());
  while (c.next()) {
    const terminal* t = c.get();
    // When the current terminal is the only one visible, the table has no rows; copy() then finds
    // no current row and the dialog stays open.
    if (!t || t == currentTerminal) continue;
    w.open(u"tr").attr(u"tlgID", t->mac.colonText()).open(u"td");
    // loadPage() looks for the class "empty" to choose its row, and the titleid names the popup at
    // the end of the page.
    if (t->getConfig().isEmpty()) w.attr(u"class", u"empty").attr(u"titleid", u"empty");
    w.text(terminalID::displayName(t->mac)).end().element(u"td", ipToWideText(t->ip)).end().raw(u"\n");
  }
  std::u16string html = w.str();
  html += u"</table>\n<div style=\"flow:horizontal; margin-top:5px;\">"
          u"<button id=\"copyto_ok\" class=\"command copybutton\">Копировать в терминал</button>"
          u"<button id=\"copyto_cancel\" class=\"command cancelbutton\">Отмена</button></div>\n"
          u"<popup id=\"empty\">Терминал без конфигурационного файла</popup>\n";
  return html;
}

void loadPage(HWND hwnd) {
  dialogPage_load(hwnd, {u"copyConfig-grid.css", u"command-button.css", u"common-body.css"}, bodyHtml());
  element table = dialogPage_find(hwnd, "table#copyto_list");
  if (!table) {
    vxcLogError(kSource, 70);
    return;
  }
  // The first terminal without a configuration is the likeliest target.
  element row = table.find_first("tr td.empty");
  // The search finds the cell, so its parent is the row. If every terminal listed has a
  // configuration, the first row is taken; an empty table gives none.
  row = row ? row.parent() : table.find_first("tr");
  if (row) callParentBehaviorMethod(row);
}

bool copy() {
  element table = dialogPage_find(dialog, "table#copyto_list");
  if (!table) {
    vxcLogError(kSource, 90);
    return false;
  }
  element row = table.find_first("tr:current");
  if (!row || !currentTerminal) return false;
  // The row holds only the MAC text, so the terminal is looked up in the tables again and may not
  // be found.
  terminal* target = findTerminalByMACText(row.attribute("tlgID").c_str());
  if (!target) {
    vxcLogError(kSource, 98);
    return false;
  }
  if (!target->getConfig().isEmpty()) {
    const std::u16string question =
        u"У выбранного терминала есть непустой конфигурационный файл. Вы уверены, что хотите заменить его "
        u"конфигурационным файлом терминала " +
        terminalID::displayName(currentTerminal->mac) + u"?";
    // Any answer but OK returns false, which leaves the dialog open for another choice.
    if (vxwin::messageBox(dialog, question, u"Внимание", vxwin::MB_OKCANCEL) != vxwin::IDOK) return false;
  }
  // Taken before setConfig replaces it, since it is what the target gets back if the save fails.
  const GUIConfigFile before(target->getConfig());
  target->setConfig(currentTerminal->getConfig());
  vxfs::forgetWriteFailure();
  if (!target->save()) {
    // Nothing was copied where it counts: the target shows what its folder holds again.
    showSaveErrorBox(u"config.vxc", u"Конфигурация не скопирована.");
    target->setConfig(before);
    loadTerminalDir(target);
    return false;
  }
  // Reached only after the save has succeeded, so a declined or failed copy leaves the current
  // terminal as it was.
  copied = true;
  currentTerminal = target;
  return true;
}

// Closes only after a successful copy; otherwise the user can pick another row or cancel.
void accept() {
  if (copy()) win_closeDialog(dialog);
}

void cancel() {
  copied = false;
  win_closeDialog(dialog);
}

const dialogPageButtons kButtons{u"copyto_ok", accept, u"copyto_cancel", cancel};

bool onEvent(void*, HELEMENT, unsigned group, void* prms) { return dialogPage_okOrCancel(kButtons, group, prms); }

const dialogPageWindow kWindow{&dialog, loadPage, onEvent, win_closeDialog};

vxwin::LRESULT wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

}  // namespace

bool copyToDialog() {
  if (uiTerminals::visible().count() == 0 || !currentTerminal) {
    vxcLogError(kSource, 200);
    return false;
  }
  // An empty source is turned away here, before the dialog opens, so that copying cannot wipe the
  // target's configuration.
  if (currentTerminal->getConfig().isEmpty()) {
    vxwin::messageBox(vxapp::mainWindow(),
                      u"Конфигурационный файл для выбранного терминала не создан. Невозможно копировать конфигурацию "
                      u"в другой терминал.",
                      u"Внимание", vxwin::MB_OK);
    return false;
  }
  win_registerClass(wndProc, kClass);
  // The flag outlives each dialog. Without this reset, closing the window without a choice would
  // return the result of an earlier copy.
  copied = false;
  dialog = dialogPage_create(kClass, u"Выберите терминал",
                             vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX, -150,
                             -250, 500, 500);
  if (!dialog) {
    win_internalErrorBox(kSource, __LINE__, "copyToDialog");
    return false;
  }
  win_modalLoop(&dialog);
  return copied;
}

void copyConfigToTerminals() {
  // The save question comes first because the copy takes the current terminal's configuration and
  // then switches to another terminal.
  if (cancelledBySaveQuestion()) return;
  if (!copyToDialog()) return;
  // copy() has already changed currentTerminal, so both calls act on the target and not on the
  // source.
  refreshTerminalRow(currentTerminal);
  terminals_list::findItem(currentTerminal);
}
