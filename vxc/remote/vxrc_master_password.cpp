/*
 * Keeps the master key in the shared state of vxrcStore() and recognises the right master password
 * by a check file. A password becomes a 16-byte digest, the digest encrypts a fixed sentence, and
 * the ciphertext is compared with the 48 bytes in the file. vxrc_requireMasterPassword runs the
 * whole path: it reads the file, then opens the window until the key matches or the user gives up.
 * The window's handlers hand the key back through the shared state, not through a return value.
 */
#include "vxc/remote/vxrc_master_password.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/htmlayout_dom.hpp"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/registry.h"
#include "platform/win/writeFailure.h"
#include "vxc/page/dialogPage.h"
#include "vxc/page/dialogWindow.h"
#include "vxc/page/internalErrorBox.h"
#include "vxc/page/notifyCallback.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/page/skinFiles.h"

#include <cerrno>
#include <cstring>
#include <openssl/crypto.h>

namespace {

constexpr const char* kSource = "vxrc_master_password";
constexpr const char* kRodoveKey = "Software\\Varnex\\RARodove";
constexpr char16_t kClassName[] = u"VXMasterName";
constexpr char16_t kCaption[] = u"Varnex";
// Any fixed sentence of 42 characters: its ciphertext under a key is that key's check value.
constexpr char kCheckPhrase[] = "Varnex remote control passwords check text";
// The sentence enters the cipher as 42 bytes, without its terminator. Filled up to the next
// multiple of the 16-byte AES block that makes 48, the size the comparisons below insist on.
// Another text would no longer match check files already written.
static_assert(sizeof kCheckPhrase - 1 == 42);

HWND g_masterWindow = nullptr;
bool g_reading = false;

int box(HWND owner, const std::u16string& text, vxwin::UINT flags) {
  return vxwin::messageBox(owner, text, kCaption, flags);
}

std::u16string fileErrorText(bool reading, std::u16string_view path, int error) {
  std::u16string text = reading ? u"Ошибка при чтении из файла " : u"Ошибка при записи в файл ";
  text += path;
  text += u". (Errno ";
  for (char d : std::to_string(error)) text += char16_t(d);
  text += u")\nВероятно у вас нет прав доступа к каталогу ключей.";
  return text;
}

// clear() alone resets the length and may leave the characters in memory, so they are overwritten
// first, while size() still covers them.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace

vxrcStoreState& vxrcStore() {
  static vxrcStoreState state;
  return state;
}

// ---------------------------------------------------------------- settings

void loadVxrcSaveSettings() {
  reg::Key k = reg::invalidKey;
  if (reg::openKey(reg::hkcu, std::string_view(kRodoveKey), reg::query, &k) != reg::ok) return;
  vxrcStoreState& s = vxrcStore();
  std::uint32_t value = 0, size = 4;
  // The field is one byte, so only the low 8 bits count: 1 loads as 1, while 256 (0x100) loads as
  // 0, off.
  s.VXRC_savePasswords = reg::queryValue(k, std::string_view("VXRC_savePasswords"), nullptr, &value, &size) == reg::ok
                             ? value & 0xFF
                             : 0;
  // queryValue gets both variables by address and may have changed them, so they start afresh; a
  // shorter value could otherwise keep bytes of the first setting.
  value = 0;
  size = 4;
  s.VXRC_saveType = reg::queryValue(k, std::string_view("VXRC_saveType"), nullptr, &value, &size) == reg::ok ? value
                                                                                                             : 1;
  reg::closeKey(k);
}

bool saveVxrcSaveSettings() { return saveVxrcSaveSettings(vxrcStore().VXRC_saveType); }

bool saveVxrcSaveSettings(std::uint32_t saveType) {
  reg::Key k = reg::invalidKey;
  if (reg::createKey(reg::hkcu, std::string_view(kRodoveKey), &k) != reg::ok) return false;
  vxrcStoreState& s = vxrcStore();
  const std::uint32_t save = s.VXRC_savePasswords;
  const bool good = reg::setValue(k, std::string_view("VXRC_savePasswords"), reg::dword, &save, 4) == reg::ok &&
                    reg::setValue(k, std::string_view("VXRC_saveType"), reg::dword, &saveType, 4) == reg::ok;
  reg::closeKey(k);
  if (good) s.VXRC_saveType = saveType;
  return good;
}

// ---------------------------------------------------------------- the master key

bool masterKeyIsSet() { return vxrcStore().masterKey[0] != 0; }

// OPENSSL_cleanse is used because a plain memset may be optimised away. The zeros it leaves also
// make masterKeyIsSet() answer false.
void masterKey_wipe() { OPENSSL_cleanse(vxrcStore().masterKey, sizeof vxrcStore().masterKey); }

int masterKey_set(const void* source, std::size_t n) {
  if (!source) {
    masterKey_wipe();
    return 22;
  }
  if (n > 16) {
    masterKey_wipe();
    return 34;
  }
  std::memcpy(vxrcStore().masterKey, source, n);
  return 0;
}

// The digest is built in a local buffer and copied over only on success, which is how a refused
// text leaves the old key intact. Null counts as the empty text.
bool deriveMasterKey(const char* text) {
  std::uint8_t digest[16];
  if (!passwordDigest(text ? text : "", digest)) return false;
  std::memcpy(vxrcStore().masterKey, digest, 16);
  OPENSSL_cleanse(digest, sizeof digest);
  return true;
}

bool masterKeyEncrypt(const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize], std::int32_t* length) {
  return aesEncrypt(vxrcStore().masterKey, input, output, length);
}

bool masterKeyDecrypt(const std::uint8_t* input, std::uint8_t (&output)[kAesOutputSize], std::int32_t* length) {
  return aesDecrypt(vxrcStore().masterKey, input, output, length);
}

// ---------------------------------------------------------------- files of the keys folder

namespace {

// The files of the keys folder are private: one is never read through a symbolic link, nor made at a link's
// target; a link there is refused (ELOOP) and the refusal logged.
int openKeysFileNoLink(std::u16string_view path) {
  const int fd = vxfs::open(path, vxfs::OpenMode::readNoLink);
  if (fd < 0 && errno == ELOOP)
    vxcLog("%s is a symbolic link: a key file is not read through it.", vxfs::nativePath(path).c_str());
  return fd;
}

}  // namespace

// Tries a plain open, then, for ENOENT alone, creation and a second open; only after that is the
// user asked. On true the caller owns the descriptor and closes it.
bool openKeysFileForRead(int* fd, std::u16string_view path) {
  *fd = openKeysFileNoLink(path);
  if (*fd >= 0) return true;
  int error = errno;
  if (error == ENOENT) {
    // Made empty and private, only where nothing is: a link planted meanwhile is not followed.
    const int created = vxfs::open(path, vxfs::OpenMode::createPrivate);
    if (created >= 0) vxfs::close(created);
    // EEXIST means that something appeared at the path between the two calls; opening again, still
    // without following links, decides whether it can be used.
    if (created >= 0 || errno == EEXIST) {
      *fd = openKeysFileNoLink(path);
      if (*fd >= 0) return true;
    }
    error = errno;
  }
  for (;;) {
    if (box(vxapp::mainWindow(), fileErrorText(true, path, error), vxwin::MB_RETRYCANCEL) != vxwin::IDRETRY)
      return false;
    *fd = openKeysFileNoLink(path);
    if (*fd >= 0) return true;
    error = errno;
  }
}

bool openKeysFileForWrite(int* fd, std::u16string_view path) {
  for (;;) {
    *fd = vxfs::open(path, vxfs::OpenMode::replacePrivate);
    if (*fd >= 0) return true;
    if (box(vxapp::mainWindow(), fileErrorText(false, path, errno), vxwin::MB_RETRYCANCEL) != vxwin::IDRETRY)
      return false;
  }
}

// ---------------------------------------------------------------- the check file

std::u16string keyCheckFilePath() { return fileio::folder(fileio::keys) + u"vxrc_key.vxc"; }

bool readKeyCheckFile(std::uint8_t (&buffer)[256], std::int32_t* size) {
  std::memset(buffer, 0, sizeof buffer);
  *size = 0;
  int fd = -1;
  if (!openKeysFileForRead(&fd, keyCheckFilePath())) return false;
  if (fd < 0) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  std::int32_t got = 0;
  // A read may give fewer bytes than asked, so the loop adds them up. A 48-byte file gives 48,
  // then 0 for the remaining 208. The room beyond 48 lets callers notice a file that is too long:
  // 60 bytes give size 60 and are refused.
  for (long n; got < 256 && (n = vxfs::read(fd, buffer + got, std::size_t(256 - got))) > 0;) got += std::int32_t(n);
  vxfs::close(fd);
  *size = got;
  return true;
}

bool keyCheckValueFor(const std::uint8_t (&key)[16], std::uint8_t (&out)[kAesOutputSize], std::int32_t* length) {
  if (key[0] == 0) {
    vxcLogError(kSource, __LINE__);
    return false;
  }
  *length = 42;
  // The same key must give the same bytes each time, because the result is compared byte by byte
  // with the file. length goes in as 42 and is expected back as 48.
  return aesEncrypt(key, reinterpret_cast<const std::uint8_t*>(kCheckPhrase), out, length);
}

bool currentKeyCheckValue(std::uint8_t (&out)[kAesOutputSize], std::int32_t* length) {
  return keyCheckValueFor(vxrcStore().masterKey, out, length);
}

bool vxrc_writeKeyCheck() { return vxrc_writeKeyCheckFor(vxrcStore().masterKey); }

bool vxrc_writeKeyCheckFor(const std::uint8_t (&key)[16]) {
  std::uint8_t value[kAesOutputSize] = {};
  std::int32_t length = 0;
  // The value is computed before the file is touched, so a key that is not set ends here with the
  // old check file in place.
  if (!keyCheckValueFor(key, value, &length)) return false;
  const std::u16string path = keyCheckFilePath();
  vxfs::forgetWriteFailure();
  const int fd = vxfs::open(path, vxfs::OpenMode::replacePrivate);
  if (fd < 0) {
    showSaveErrorBox(path, u"Пароль шифрования паролей не изменен.");
    return false;
  }
  // The file takes the place of the old one only when all of it was written: a failed write keeps the old
  // check value and says so, instead of leaving half a file that no password matches.
  const bool written = vxfs::write(fd, value, std::size_t(length)) == length;
  // close stands first in the condition so that the descriptor is released after a failed write
  // too; its second argument says whether the new content may replace the old file.
  if (!vxfs::close(fd, written) || !written) {
    vxcLogError(kSource, __LINE__);
    showSaveErrorBox(path, u"Пароль шифрования паролей не изменен.");
    return false;
  }
  return true;
}

int vxrc_checkMasterPassword(const std::uint8_t (&key)[16]) {
  // An unset key is answered before the file is read; readKeyCheckFile could otherwise create the
  // file or put its Retry question to the user for nothing.
  if (key[0] == 0) return -1;
  std::uint8_t file[256];
  std::int32_t size = 0;
  if (!readKeyCheckFile(file, &size)) return -2;
  if (size != 48 || file[0] == 0) return -3;
  std::uint8_t value[kAesOutputSize];
  std::int32_t length = 0;
  if (!keyCheckValueFor(key, value, &length)) return -4;
  return length == 48 && std::memcmp(value, file, 48) == 0 ? 1 : 0;
}

// A key that is already set is taken as known without a new comparison. A typed one is accepted
// only when its check value matches the file, which is read once, before the window opens.
bool vxrc_requireMasterPassword(bool reading) {
  if (masterKeyIsSet()) return true;
  std::uint8_t file[256];
  std::int32_t size = 0;
  // Tested before asking, since without 48 stored bytes no typed password could be confirmed. A
  // file just created empty has size 0 and ends here too.
  if (!readKeyCheckFile(file, &size) || size != 48 || file[0] == 0) {
    box(vxapp::mainWindow(),
        u"Указано шифровать пароли при сохранении, но не задан пароль шифрования паролей. Задайте пароль в Утилиты > "
        u"Хранение паролей удаленного управления",
        vxwin::MB_OK);
    masterKey_wipe();
    return false;
  }
  if (!VXMasterDialog(reading)) return false;
  for (;;) {
    std::uint8_t value[kAesOutputSize];
    std::int32_t length = 0;
    if (!currentKeyCheckValue(value, &length)) {
      box(vxapp::mainWindow(), u"Произошла ошибка при шифровании ключа.", vxwin::MB_OK);
      masterKey_wipe();
      return false;
    }
    if (length == 48 && std::memcmp(value, file, 48) == 0) return true;
    box(vxapp::mainWindow(), u"Введен неправильный пароль шифрования паролей.", vxwin::MB_OK);
    // The wrong key must go before the window opens again: VXMasterDialog reports whether a key is
    // set, not whether it is right, and a leftover would pass the first test of the next call.
    masterKey_wipe();
    if (!VXMasterDialog(reading)) return false;
  }
}

// ---------------------------------------------------------------- dialog pages shared with the password window

void vxrcDialog_loadPage(HWND window, const std::u16string& body) {
  if (!dialogPage_load(window, {u"common-body.css", u"command-button.css"}, body)) vxcLogError(kSource, __LINE__);
}

std::string vxrcDialog_inputText(HWND window, const char* selector, bool* found) {
  htmlayout::dom::element root = htmlayout::dom::element::root_element(window);
  // The selector is passed as an argument of "%s" because find_first takes a format string; a
  // percent sign in it would otherwise be read as a conversion.
  htmlayout::dom::element input = root ? root.find_first("%s", selector) : htmlayout::dom::element();
  *found = bool(input);
  return input ? input.utf8_text() : std::string();
}

// ---------------------------------------------------------------- the master-password window

namespace {

void focusInput(HWND window, const char* selector) {
  htmlayout::dom::element root = htmlayout::dom::element::root_element(window);
  if (htmlayout::dom::element input = root ? root.find_first("%s", selector) : htmlayout::dom::element())
    input.set_state(STATE_FOCUS);
}

// The ids written here are the ones masterPasswordEvents and masterPassword_onOk look for;
// renaming one on one side only would leave a dead button or an input that is not found.
std::u16string masterPasswordPageHtml() {
  std::u16string html = u"<div style=\"padding:5px\">";
  html += g_reading ? u"Терминал требует пароль для удаленного управления. На диске сохранен пароль, но он зашифрован "
                      u"паролем шифрования паролей.<br>Введите пароль шифрования паролей, чтобы расшифровать "
                      u"сохраненный на диске пароль удаленного управления терминалом.<br>"
                    : u"Конфигуратор пытается сохранить на диск пароль для удаленного управления терминала.<br>Введите "
                      u"пароль шифрования паролей, которым будет зашифрован пароль удаленного управления терминалом "
                      u"перед сохранением на диск.<br>";
  html += u"<br><div class=\"div_h\" style=\"width:100%\"><div>Введите&nbsp;пароль&nbsp;шифрования&nbsp;паролей:&nbsp;"
          u"</div>";
  html += html_passwordInput(u"", u"VXMaster", u"0", u"view", u"VXMaster", u"password_ok", u"", u"20");
  html += u"</div></div>";
  html += u"<button id=\"password_cancel\" class=\"command cancelbutton\">";
  html += g_reading ? u"Не знаю пароль шифрования паролей" : u"Не сохранять пароль";
  html += u"</button>";
  return html;
}

void masterPassword_onCancel() {
  masterKey_wipe();
  win_closeDialog(g_masterWindow);
}

// Turns the typed text into the master key and closes the window without judging the password; the
// comparison is left to vxrc_requireMasterPassword. A missing input, an empty text or a failed
// digest leaves the window open.
void masterPassword_onOk() {
  bool found = false;
  std::string text = vxrcDialog_inputText(g_masterWindow, "input#VXMaster", &found);
  if (!found) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  if (text.empty()) {
    box(g_masterWindow, u"Не указан пароль для удаленного управления.", vxwin::MB_OK);
    return;
  }
  // deriveMasterKey keeps the old key when it fails, so the key is wiped beforehand and is unset
  // after a failure.
  masterKey_wipe();
  const bool derived = deriveMasterKey(text.c_str());
  wipe(text);
  if (!derived) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  win_closeDialog(g_masterWindow);
}

bool masterPasswordEvents(void*, HELEMENT, unsigned group, void* prms) {
  if (!prms) return false;
  if (group == HANDLE_KEY)
    return dialogPage_onKey(*static_cast<KEY_PARAMS*>(prms), masterPassword_onOk, masterPassword_onCancel,
                            dialogPageEvents::bubbling);
  if (group != HANDLE_BEHAVIOR_EVENT) return false;
  const BEHAVIOR_EVENT_PARAMS& p = *static_cast<BEHAVIOR_EVENT_PARAMS*>(prms);
  if (!dialogPage_isClick(p, dialogPageEvents::bubbling)) return false;
  const htmlayout::dom::element source(p.he);
  const std::u16string id = source ? source.attribute("id") : std::u16string();
  if (id == u"password_ok") {
    masterPassword_onOk();
  } else if (id == u"password_cancel") {
    masterPassword_onCancel();
  } else if (id == u"view") {
    masterPassword_toggleView(g_masterWindow, p.he);
  } else {
    return false;
  }
  return true;
}

void loadMasterPasswordPage(HWND hwnd) {
  vxrcDialog_loadPage(hwnd, masterPasswordPageHtml());
  focusInput(hwnd, "input#VXMaster");
}

const dialogPageWindow kMasterWindow{&g_masterWindow, loadMasterPasswordPage, masterPasswordEvents, win_closeDialog};

}  // namespace

void masterPassword_toggleView(HWND window, HELEMENT button) {
  const htmlayout::dom::element b(button);
  const std::u16string inputId = b ? b.attribute("input") : std::u16string();
  htmlayout::dom::element root = htmlayout::dom::element::root_element(window);
  htmlayout::dom::element input = root && !inputId.empty() ? root.find_first("input#%s", wideToUtf8(inputId).c_str())
                                                           : htmlayout::dom::element();
  if (!input) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  // Only an existing type is switched: password becomes text, and any other value becomes
  // password. An input without the attribute stays as it is but still gets the focus.
  if (const char16_t* type = input.get_attribute("type")) {
    input.set_attribute("type", std::u16string_view(type) == u"password" ? u"text" : u"password");
  }
  input.set_state(STATE_FOCUS);
}

vxwin::LRESULT masterPasswordWndProc(HWND hwnd, vxwin::UINT msg, vxwin::WPARAM wParam, vxwin::LPARAM lParam) {
  return dialogPage_wndProc(kMasterWindow, hwnd, msg, wParam, lParam);
}

bool VXMasterDialog(bool reading) {
  // Set before the window is created, because the page text and the cancel label are chosen from
  // it when the page loads.
  g_reading = reading;
  if (!win_registerClass(masterPasswordWndProc, kClassName)) return false;
  if (!dialogPage_create(kClassName, u"Требуется пароль шифрования паролей",
                         vxwin::WS_POPUP | vxwin::WS_CAPTION | vxwin::WS_SYSMENU | vxwin::WS_MINIMIZEBOX, -580 / 2,
                         -200 / 2, 580, 200)) {
    win_internalErrorBox(kSource, __LINE__, "VXMasterDialog");
    return false;
  }
  // Blocks until the window has gone. The answer is then whether a key is set, so a caller that
  // wants a fresh one wipes the key beforehand, as vxrc_requireMasterPassword does.
  win_modalLoop(&g_masterWindow);
  return masterKeyIsSet();
}
