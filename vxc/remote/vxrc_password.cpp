/*
 * Asks for the remote-control password of a terminal in a modal window and gives the caller its
 * hash text, not the password. VXRCPasswordDialog opens the window and blocks; the OK handler
 * leaves the hash in g_result, and the dialog function copies it out after the loop and wipes the
 * buffer. An empty result means no password, which is why cancelling wipes the buffer first. OK
 * also stores a changed "save to disk" choice, but the password itself is not saved here.
 */
#include "vxc/remote/vxrc_password.h"

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/writeFailure.h"
#include "vxc/editor/terminalSave.h"
#include "vxc/page/consoleState.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/remote/vxrc_master_password.h"

#include <cstring>
#include <openssl/crypto.h>

namespace {

constexpr const char* kSource = "vxrc_password";
constexpr char16_t kClassName[] = u"VXRCPasswordName";

// One window at a time: its handle and what its OK wrote.
HWND g_window = nullptr;
char g_result[256] = {};

void wipeResult() { OPENSSL_cleanse(g_result, sizeof g_result); }

// The window's loop gives back what it disabled (win_closeDialog): enabling the main window here would free it
// under a dialog that opened this one.
void closeWithoutPassword() {
  wipeResult();
  win_closeDialog(g_window);
}

std::u16string vxrcPasswordPageHtml() {
  // Read again for each page load, so that the check box starts from the choice the registry
  // holds.
  loadVxrcSaveSettings();
  std::u16string html = u"<br><div class=\"div_h\" style=\"margin:5px\"><div style=\"width:100%\">Введите пароль для "
                        u"удаленного управления терминалом:</div>";
  html += html_passwordInput(u"", u"VXRCPassword", u"0", u"view", u"VXRCPassword", u"password_ok", u"", u"20");
  html += u"</div><div style=\"flow:vertical;\"><div class=\"div_h\"><div style=\"width:100%\">&nbsp;<div>"
          u"<button type=\"checkbox\" id=\"check_tostore\" tabindex=4";
  if (vxrcStore().VXRC_savePasswords) html += u" checked";
  html += u">Сохранить на диск</button></div></div></div>";
  html += u"<div class=\"div_h\"><div style=\"width:100%\"><button id=\"password_cancel\" class=\"command "
          u"cancelbutton\" tabindex=3>Отмена</button></div><div><button id=\"storage_utility\" class=\"command\" "
          u"tabindex=5 style=\"padding-left:0px;\"><u>Настройки хранения паролей</u></button></div></div></div>";
  return html;
}

bool vxrcPasswordEvents(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  if (group == HANDLE_KEY)
    return dialogPage_onKey(*static_cast<KEY_PARAMS*>(prms), vxrcPassword_onOk, closeWithoutPassword,
                            dialogPageEvents::bubbling);
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  const BEHAVIOR_EVENT_PARAMS& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  return dialogPage_isClick(p, dialogPageEvents::bubbling) && vxrcPassword_onClick(p.he);
}

void loadPasswordPage(HWND hwnd) {
  // Clears what an earlier window may have left, since the dialog function takes the buffer's
  // content as the answer.
  wipeResult();
  vxrcDialog_loadPage(hwnd, vxrcPasswordPageHtml());
  htmlayout::dom::element root = htmlayout::dom::element::root_element(hwnd);
  if (htmlayout::dom::element input = root ? root.find_first("input#VXRCPassword") : htmlayout::dom::element())
    input.set_state(STATE_FOCUS);
}

const dialogPageWindow kWindow{&g_window, loadPasswordPage, vxrcPasswordEvents, win_closeDialog};

}  // namespace

// Works in order: read the text, make the hash, store the check box choice, and close only at the
// end. The returns before that leave the window open.
void vxrcPassword_onOk() {
  bool found = false;
  std::string text = vxrcDialog_inputText(g_window, "input#VXRCPassword", &found);
  if (!found) {
    vxcLogError(kSource, 101);
    return;
  }
  if (text.empty()) {
    vxwin::messageBox(g_window, u"Не указан пароль для удаленного управления.", u"Varnex", vxwin::MB_OK);
    return;
  }
  wipeResult();
  char bounded[32] = {};
  // At most 31 bytes go into the zeroed buffer of 32, so the last one stays the terminator.
  std::strncpy(bounded, text.c_str(), 31);
  OPENSSL_cleanse(text.data(), text.size());
  std::uint8_t digest[16];
  // At most 16 bytes count. Ten Cyrillic letters are 20 bytes of UTF-8, so the digest covers the
  // first 8 letters.
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(bounded), strnlen(bounded, 16), digest);
  OPENSSL_cleanse(bounded, sizeof bounded);
  char hash[33];
  passwordHashText(digest, hash);
  std::memcpy(g_result, hash, 33);
  OPENSSL_cleanse(digest, sizeof digest);
  OPENSSL_cleanse(hash, sizeof hash);

  htmlayout::dom::element root = htmlayout::dom::element::root_element(g_window);
  htmlayout::dom::element check = root ? root.find_first("button#check_tostore") : htmlayout::dom::element();
  if (!check) {
    vxcLogError(kSource, 116);
    return;
  }
  const std::uint8_t store = check.get_state(STATE_CHECKED) ? 1 : 0;
  const std::uint8_t stored = vxrcStore().VXRC_savePasswords;
  // Both sides are compared as 0 or 1, as the stored byte may hold another non-zero value: stored
  // 5 with the box checked is no change and writes nothing.
  if (store != (stored ? 1 : 0)) {
    // saveVxrcSaveSettings() writes what the shared state holds, so the new choice goes in before
    // the call and the old one is kept for putting back.
    vxrcStore().VXRC_savePasswords = store;
    vxfs::forgetWriteFailure();
    if (!saveVxrcSaveSettings()) {
      // The console goes on storing as the registry says, and the window stays with the check and the password
      // as the user left them: OK once the cause is gone stores the choice, or the check put back goes on.
      vxrcStore().VXRC_savePasswords = stored;
      // The next OK computes the hash again, so it is not kept while the window waits.
      wipeResult();
      showSaveErrorBox(vxfs::consolePath(reg::hivePath(reg::hkcu)), u"Выбор \"Сохранить на диск\" не сохранен.");
      return;
    }
  }
  win_closeDialog(g_window);
}

void vxrcPassword_toggleView(HELEMENT button) {
  const htmlayout::dom::element b(button);
  const std::u16string inputId = b ? b.attribute("input") : std::u16string();
  htmlayout::dom::element root = htmlayout::dom::element::root_element(g_window);
  htmlayout::dom::element input = root && !inputId.empty() ? root.find_first("input#%s", wideToUtf8(inputId).c_str())
                                                           : htmlayout::dom::element();
  if (!input) {
    vxcLogError(kSource, 83);
    return;
  }
  // Any type other than password turns into password, so repeated clicks alternate hidden and
  // plain text.
  if (const char16_t* type = input.get_attribute("type"))
    input.set_attribute("type", std::u16string_view(type) == u"password" ? u"text" : u"password");
  input.set_state(STATE_FOCUS);
}

bool vxrcPassword_onClick(HELEMENT element) {
  const htmlayout::dom::element e(element);
  const std::u16string id = e ? e.attribute("id") : std::u16string();
  if (id == u"password_ok") {
    vxrcPassword_onOk();
  } else if (id == u"view") {
    vxrcPassword_toggleView(element);
  } else if (id == u"password_cancel") {
    closeWithoutPassword();
  } else if (id == u"storage_utility") {
    // The utility is chosen before the switch to the tools page. The window then ends like a
    // cancel, so the caller gets no password.
    console().currentUtility = passwordStoreUtility;
    switchToToolsPage();
    closeWithoutPassword();
  } else {
    return false;
  }
  return true;
}

vxwin::LRESULT vxrcPasswordDialog_wndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kWindow, hwnd, msg, wParam, lParam);
}

bool VXRCPasswordDialog(char (&password)[33]) {
  // Cleared before anything can fail, so the early returns leave the caller an empty string.
  std::memset(password, 0, sizeof password);
  if (!win_registerClass(vxrcPasswordDialog_wndProc, kClassName)) return false;
  if (!dialogPage_create(kClassName, u"Пароль для удаленного управления",
                         vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX, -450 / 2,
                         -170 / 2, 450, 170)) {
    win_internalErrorBox(kSource, 257, "VXRCPasswordDialog");
    return false;
  }
  win_modalLoop(&g_window);
  // g_result is larger than the caller's buffer; the first 33 bytes are the part OK fills with the
  // hash text. After a cancel they are zeros and the function returns false.
  std::memcpy(password, g_result, 33);
  wipeResult();
  return password[0] != 0;
}
