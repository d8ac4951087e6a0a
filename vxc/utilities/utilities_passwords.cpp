// The HTTPS administrator password block of utility 5 and the setup-password hash page (utility 2).
#include "common/aes_encrypt.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/httpsKeyFile.h"
#include "common/vxcLog.h"
#include "platform/htmlayout/input.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/writeFailure.h"
#include "vxc/page/pageElements.h"
#include "vxc/page/pagePieces.h"
#include "vxc/page/saveFailureBox.h"
#include "vxc/utilities/utilities.h"
#include "vxc/utilities/utilityPages.h"

#include <cstring>
#include <string>

using htmlayout::dom::element;

namespace {

// Builds the markup for two password pages and carries out their actions. The HTTPS block starts
// hidden and a checkbox reveals it; its save checks the typed text, asks for confirmation, has the
// key file written and then shows the page again. The hash page stores nothing: its update digests
// the typed text and puts the result into a read-only field. Elements are looked up by the ids
// written in the markup, so the two must change together.
constexpr const char* kSource = "utilities";

std::u16string httpsKeyPath() {
  std::u16string path(fileio::folder(fileio::keys));
  path += u"HTTPS_key.vxc";
  if (path.size() > 259) path.resize(259);
  return path;
}

}  // namespace

void httpsPasswordBlockHtml(std::u16string& out, bool enabled) {
  out += u"<div class=\"div_h\" id=\"div_HTTPS\" style=\"width:max-intrinsic;height:2em;\"";
  if (!enabled) out += u" disabled";
  out += u"><b>&nbsp;<button type=\"checkbox\" id=\"https_change_password\">Пароль пользователя admin</button></b>";
  out += u"<div class=\"div_h\" id=\"div_password\" style=\"display:none; width:max-intrinsic\">";
  // The placeholder depends only on whether the key file exists. Its content is not read here, so
  // the stored password does not get into the markup.
  const bool isSet = vxfs::exists(httpsKeyPath());
  out += html_passwordInput(u"", u"input_https_password", u"0", u"view", u"input_https_password", u"",
                            isSet ? u"** encrypted **" : u"", u"20");
  out += u"<button class=\"command savebutton\" id=\"save_httpspass\">Установить</button></div></div>\n";
}

bool showHttpsPasswordBlock(HELEMENT handedOver) {
  element box(handedOver);
  // The caller gives up its reference together with the handle. box takes a reference of its own
  // first, so the element stays alive until the state is read below.
  if (handedOver) HTMLayout_UnuseElement(handedOver);
  element root = mainRoot();
  if (!root) {
    vxcLogError(kSource, 4300);
    return false;
  }
  element block = root.find_first("div#div_password");
  if (!block) return false;
  // A null handle counts as unchecked and hides the block.
  block.set_style_attribute("display", box && box.get_state(STATE_CHECKED) ? u"block" : u"none");
  return true;
}

void saveHttpsPassword() {
  element root = mainRoot();
  if (!root) {
    vxcLogError(kSource, 3004);
    return;
  }
  element input = root.find_first("input#input_https_password");
  if (!input) {
    vxcLogError(kSource, 3007);
    return;
  }
  std::u16string text = input.get_value();
  // Sixteen characters fill bytes up to its last place, which stays zero and ends the string.
  if (text.size() > 16) text.resize(16);
  if (text.empty()) return;
  if (vxwin::messageBox(vxapp::mainWindow(), u"Сохранить пароль службы HTTPS для пользователя admin?", u"Varnex",
                        vxwin::MB_YESNO) != vxwin::IDYES)
    return;
  char bytes[17] = {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Each character must fit one byte: é (U+00E9) is stored as E9, while п (U+043F) is refused
    // and nothing is written.
    if (text[i] > 0xFF) {
      vxwin::messageBox(vxapp::mainWindow(), u"Некорректный пароль.", u"Varnex", vxwin::MB_OK);
      return;
    }
    bytes[i] = static_cast<char>(text[i]);
  }
  vxfs::forgetWriteFailure();
  const bool written = writeHttpsKeyFile(bytes);
  std::memset(bytes, 0, sizeof bytes);
  // The typed password stays in its field for the next try once the cause is gone.
  if (!written) {
    showSaveErrorBox(fileio::folder(fileio::keys) + u"HTTPS_key.vxc", u"Пароль службы HTTPS не изменен.");
    return;
  }
  showUtilityPage();
}

// The button names its field in the attribute "input", which holds the id to look for inside
// block. A field of another type than text becomes text, so the first click on a hidden password
// reveals it.
bool togglePasswordView(element button, element block) {
  const std::u16string served = button ? button.attribute("input") : std::u16string();
  element input = block ? block.find_first("input#%s", vxfs::toUtf8(served).c_str()) : element();
  if (served.empty() || !input) {
    vxcLogError(kSource, 3041);
    return false;
  }
  input.set_attribute("type", input.attribute("type") == u"text" ? u"password" : u"text");
  htmlayout::input::focus(input.get_element_hwnd(), input.get_element_uid());
  return true;
}

std::u16string setuppassUtilityHtml() {
  std::u16string html =
      u"<div class=\"utility_header\">Пароль для входа в Varnex Setup, HTTPS и удаленного управления</div>\n"
      u"<div class=\"utility_contents\">\n<br/><div class=\"div_h\"><div>Пароль:</div><div>";
  html += html_passwordInput(u"", u"utility_pass", u"0", u"view", u"utility_pass", u"", u"", u"30");
  html += u"</div></div>\n<br/><div class=\"div_h\"><div>Хэш-функция от пароля. Это значение нужно указать в "
          u"параметре 018 DHCP (Extensions path) для того, чтобы терминал принимал введенный выше пароль для "
          u"перехода в настройку терминала:</div><div><input type=\"text\" id=\"utility_hash\" readonly "
          u"maxlength=\"32\" size=\"36\" value=\"\"></input></div></div>\n</div>\n"
          u"<div><button id=\"utilitypass_info\" class=\"command helpbutton\">&nbsp;Инструкция</button></div>\n";
  return html;
}

void updatePasswordHash(element input) {
  element root = mainRoot();
  if (!root) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::string text = input ? input.utf8_text() : std::string();
  if (text.size() > 63) text.resize(63);
  // The limit counts UTF-8 bytes, not characters: 20 Latin letters give the same hash as their
  // first 16. Empty text, or a null input, still gets a digest, taken over zero bytes.
  std::size_t n = std::strlen(text.c_str());
  if (n > 16) n = 16;
  std::uint8_t digest[16];
  passwordDigestBytes(reinterpret_cast<const std::uint8_t*>(text.data()), n, digest);
  // Room for two characters per digest byte, 32 in all, and the closing zero; the field's
  // maxlength is 32 as well.
  char hash[33];
  passwordHashText(digest, hash);
  element field = root.find_first("input#utility_hash");
  if (!field) return;
  field.set_value(vxfs::fromUtf8(hash));
}
