#include "vxc/utilities/utilities_store.h"

#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/writeFailure.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/remote/vxrc_master_password.h"
#include "vxc/utilities/utilityPages.h"

#include <cstdint>
#include <cstring>
#include <openssl/crypto.h>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "utilities";
constexpr char16_t kCaption[] = u"Varnex";

// The typed text of a password input as UTF-8, at most 16 characters.
std::string passwordText(element input) {
  std::u16string text = input.get_value();
  if (text.size() > 16) text.resize(16);
  std::string utf8 = wideToUtf8(text);
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
  return utf8;
}

void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

// Steps of the encrypted choice; false stops the save (the user has seen why, or it was reported).
bool takeNewMasterPassword(element root) {
  element first = root.find_first("input#VXMaster");
  element second = root.find_first("input#VXMaster2");
  if (!first || !second) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  std::string password = passwordText(first);
  std::string again = passwordText(second);
  const bool same = password == again;
  wipe(again);
  if (!same) {
    wipe(password);
    vxwin::messageBox(vxapp::mainWindow(), u"Пароли не совпадают.", kCaption, vxwin::MB_OK);
    return false;
  }
  if (password.empty()) {
    vxwin::messageBox(vxapp::mainWindow(), u"Не указан пароль для удаленного управления.", kCaption, vxwin::MB_OK);
    return false;
  }
  std::uint8_t key[16];
  const bool digested = passwordDigest(password.c_str(), key);
  wipe(password);
  if (!digested) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  bool ok = true;
  if (vxfs::exists(keyCheckFilePath()) && vxrc_checkMasterPassword(key) == 0) {
    ok = vxwin::messageBox(vxapp::mainWindow(),
                           u"Пароль шифрования паролей уже был установлен ранее. Если вы установите новый пароль, то "
                           u"все сохраненные ранее файлы с паролями удаленного управления терминалами будут "
                           u"зашифрованы неправильно, и вам придется вводить их заново. \nВы уверены, что хотите "
                           u"установить новый файл шифрования паролей?",
                           kCaption, vxwin::MB_YESNO) == vxwin::IDYES;
  }
  // The running console takes the new key only once its check value is on disk: a key whose check file could
  // not be written would encipher new password files that no master password typed after a restart can open.
  if (ok) ok = vxrc_writeKeyCheckFor(key);
  if (ok) {
    masterKey_wipe();
    masterKey_set(key, sizeof key);
  }
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}

}  // namespace

std::u16string vxrcStore_page() {
  std::u16string html;
  vxrcStore_page(html);
  return html;
}

void vxrcStore_page(std::u16string& out) {
  loadVxrcSaveSettings();
  const std::uint32_t type = vxrcStore().VXRC_saveType;
  const bool encrypted = type == 1;
  const char16_t* placeholder = encrypted && vxfs::exists(keyCheckFilePath()) ? u"** encrypted **" : u"";
  std::u16string html = u"<div class=\"utility_header\">Хранение паролей удаленного управления</div>\n"
                        u"<div class=\"utility_contents\"><div style=\"padding:5px;\">\n"
                        u"<button type=\"radio\" name=\"VXRC_saveType\" id=\"VXRC_save\" value=\"0\"";
  if (type == 0) html += u" checked";
  html += u">Конфигуратор сохраняет пароли удаленного управления терминалами, используя стандартный алгоритм "
          u"шифрования. </button>\n<br><button type=\"radio\" name=\"VXRC_saveType\" id=\"VXRC_saveencrypted\" "
          u"value=\"1\"";
  if (encrypted) html += u" checked";
  html += u">Конфигуратор сохраняет пароли удаленного управления терминалами, дополнительно шифруя паролем."
          u"</button>\n<div id=\"div_encrypted\" style=\"width:100%\"";
  if (type == 0) html += u" disabled";
  html += u"><br>Придумайте пароль, которым будут шифроваться сохраненные пароли удаленного управления "
          u"терминалами. Этот пароль конфигуратор нигде не будет хранить, его нужно будет вводить один раз после "
          u"запуска конфигуратора, чтобы прочитать все сохраненные им пароли удаленного управления терминалами."
          u"<br><br>\n<div class=\"div_h\"><div style=\"width:25em\">Введите&nbsp;пароль&nbsp;шифрования&nbsp;"
          u"паролей:&nbsp;</div>";
  html += html_passwordInput(u"", u"VXMaster", u"0", u"utility_view", u"VXMaster", u"", placeholder, u"20");
  html += u"</div>\n<div class=\"div_h\" style=\"margin-top:1px\"><div style=\"width:25em\">Еще&nbsp;раз:</div>";
  html += html_passwordInput(u"", u"VXMaster2", u"1", u"utility_view2", u"VXMaster2", u"", placeholder, u"20");
  html += u"</div><br></div>\n<div class=\"div_h\" style=\"height:2em\">"
          u"<button id=\"saveVXRCSettings\" class=\"command savebutton\" tabindex=2>Сохранить</button>"
          u"<button id=\"restoreVXRCSettings\" class=\"command cancelbutton\" tabindex=3>Восстановить</button>"
          u"</div>\n</div></div>\n";
  out += html;
}

void vxrcStore_onSaveEncrypted() {
  element root = mainRoot();
  element choice = root ? root.find_first("button#VXRC_saveencrypted") : element();
  if (!choice) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  const std::uint32_t type = choice.get_state(STATE_CHECKED) ? 1 : 0;
  if (type == 1 && !takeNewMasterPassword(root)) return;
  vxfs::forgetWriteFailure();
  // The console goes on with the way the registry holds until the new one is stored there: a failed save
  // leaves nothing in force that the next start would not find.
  if (!saveVxrcSaveSettings(type)) {
    // The choice stays on the page for the next save once the cause is gone.
    showSaveErrorBox(vxfs::consolePath(reg::hivePath(reg::hkcu)), u"Способ хранения паролей не сохранен.");
    return;
  }
  showUtilityPage();
}
