// The boot-media wizard's pages, their lists and notes, and the choices the wizard remembers.
#include "common/MAC.h"
#include "common/countryCodes.h"
#include "common/fileio.h"
#include "common/terminalID.h"
#include "common/textCompare.h"
#include "common/textEncoding.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "vxc/media/USBwizard.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pagePieces.h"

#include <cstring>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "USBwizard";
constexpr const char* kVarnexKey = "Software\\Varnex";

constexpr char16_t kRufusLink[] = u"https://rufus.ie/";
constexpr char16_t kFormatterLink[] = u"https://www.sdcard.org/downloads/formatter/";
constexpr char16_t kPiImageLink[] = u"https://varnex.example/downloads/raspberry-pi/";

bool sdMode() { return wizard().wizardMode == sdCardWizard; }

std::u16string notesRow(const std::u16string& good, const std::u16string& bad) {
  return u"<div class=\"div_h\">" + goodNoteHtml(good) + badNoteHtml(bad) + u"</div>";
}

const char16_t* checkedIf(bool on) { return on ? u" checked" : u""; }
const char16_t* disabledIf(bool on) { return on ? u" disabled" : u""; }

std::u16string piNoteHtml() {
  return std::u16string(u"<div class=\"roundblock\"><b>Для Raspberry Pi:</b> вы можете скачать <a href=\"") +
         kPiImageLink + u"\">готовый образ SD карты</a> для записи в Raspberry Pi Imager.</div>";
}

std::u16string addressRow(const char16_t* cellId, const char16_t* label, const char16_t* input, const char16_t* filter,
                          const char16_t* value, const char16_t* novalue, const char16_t* extra = u"") {
  markupWriter w(u"<div class=\"div_h\">");
  w.open(u"div").attr(u"class", u"radio_list").attr(u"id", cellId).raw(label).end().raw(u"<div style=\"width:15em\">");
  w.single(u"input").attr(u"type", u"text").attr(u"id", input).attr(u"name", input).attr(u"filter", filter);
  return w.attr(u"value", value).attr(u"novalue", novalue).rawAttrs(extra).raw(u"</div></div>").str();
}

std::u16string ascii(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// The terminals as the list orders them; false (reported) when the table holds an empty entry.
bool terminalsInOrder(terminalTable& out) {
  uiTerminals::copySorted(out);
  for (std::int32_t i = 0; i < out.count(); ++i)
    if (!out.at(i)) {
      vxcLogError(kSource, __LINE__);
      return false;
    }
  return true;
}

}  // namespace

std::u16string goodNoteHtml(const std::u16string& text) {
  return u"<div class=\"good roundblock\"><div class=\"icon\"> !</div>" + text + u"</div>";
}

std::u16string badNoteHtml(const std::u16string& text) {
  return u"<div class=\"bad roundblock\"><div class=\"icon\"> \"</div>" + text + u"</div>";
}

// ---------------------------------------------------------------- kind 2: USB type

std::u16string usbTypePageHtml() {
  if (sdMode()) return {};
  const bool admin = hasServiceManagerRights();
  std::u16string html = u"<div style=\"height:*\">";
  html += std::u16string(u"<div class=\"roundblock\"") + disabledIf(!admin) +
          u"><button type=\"radio\" id=\"usbboot\" name=\"usb_type\"" + checkedIf(admin) +
          u">Сделать загрузочный USB-диск";
  if (!admin) html += u"<br><small>Запустите конфигуратор под администратором, чтобы использовать этот визард</small>";
  html += u"</button>";
  html += notesRow(u"Эта программа сделает для вас загрузочный диск.",
                   u"Некоторые компьютеры могут не загружаться с USB-диска, сделанного этим методом.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"usbiso\" name=\"usb_type\"") +
          checkedIf(!admin) + u">Подготовить ISO образ для записи на USB-диск</button>";
  html += notesRow(std::u16string(u"Специальные программы для записи загрузочных USB (мы рекомендуем <a href=\"") +
                       kRufusLink +
                       u"\">Rufus</a>, другие тоже должны работать) пишут более универсальные "
                       u"загрузочные USB.",
                   u"Придется запустить еще одну программу, чтобы записать ISO образ на USB-диск.");
  html += u"</div></div>";
  html += piNoteHtml();
  return html;
}

// ---------------------------------------------------------------- kind 1: disk

std::u16string diskPageHtml() {
  const bool sd = sdMode();
  std::u16string html;
  if (sd) html += u"<div class=\"div_h\" style=\"height:*\">";
  html += u"<div class=\"block\" style=\"flow:vertical\"><div class=\"roundblock\">"
          u"<b id=\"disktext\">Вставьте диск!</b><br>"
          u"<widget type=\"select\" id=\"disk\" class=\"utilities_select\" style=\"height:8em; width:*\"></widget>"
          u"<button type=\"checkbox\" id=\"show_alldisks\">Показать все диски</button></div>";
  if (sd) {
    html += std::u16string(u"<div style=\"height:*\"></div><div class=\"div_h\"><div style=\"width:*\">Мы настойчиво "
                           u"рекомендуем <a href=\"") +
            kFormatterLink +
            u"\">скачать отсюда</a> утилиту SD Card Formatter и переформатировать SD карту. При форматировании, если "
            u"доступно, нажать CHS format size adjustment.</div><div style=\"width:40px\"><img "
            u"src=\"arrowright.png\" alt=\"\"></div></div>";
  }
  html += u"</div>";
  if (sd) {
    html +=
        u"<div class=\"block\" style=\"horizontal-align:center\"><img src=\"option.png\" alt=\"CHS format size adjustment\"></div></div>";
    html += piNoteHtml();
  }
  return html;
}

// ---------------------------------------------------------------- kind 3: network

std::u16string networkPageHtml() {
  std::uint32_t choice = 0;
  std::string country;
  loadNetworkChoice(&choice, country);
  std::u16string html;
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"use_netwizard\" name=\"network\" "
                         u"network=\"0\"") +
          checkedIf(choice == 0) + u">При первой загрузке запустить на терминале мастер настройки сети</button>";
  html += notesRow(u"Пользователь настроит подключение к сети прямо на термианале, отвечая на простые вопросы.",
                   u"Пользователю придется отвечать на вопросы при первой загрузке. Если вам нужен ethernet и DHCP, "
                   u"выберите следующий пункт.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"network_net\" name=\"network\" "
                         u"network=\"1\"") +
          checkedIf(choice == 1) +
          u">Получать IP-адрес терминала, маску подсети и другие настройки от DHCP-сервера</button>";
  html += notesRow(u"Настройки раздаются автоматически, не надо вводить их вручную.",
                   u"Если сервер DHCP не будет работать, клиент не сможет загрузиться.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"network_local\" name=\"network\" "
                         u"network=\"2\"") +
          checkedIf(choice == 2) +
          (sdMode() ? u">Хранить IP-адрес терминала, маску подсети и другие настройки на SD карте</button>"
                    : u">Хранить IP-адрес терминала, маску подсети и другие настройки на USB</button>");
  html += std::u16string(u"<div id=\"div_network_params\" style=\"width:50%; padding-left:20px\"") +
          disabledIf(choice != 2) + u">";
  html += addressRow(u"divClientIP", u"IP терминала:", u"clientIP", u"0~9.", u"0.0.0.0", u"0.0.0.0");
  html += addressRow(u"divNetmask", u"Маска подсети:", u"netmask", u"0~9.", u"255.255.255.0", u"0.0.0.0");
  html += addressRow(u"divRouterIP", u"Основной шлюз:", u"routerIP", u"0~9.", u"0.0.0.0", u"0.0.0.0");
  html += addressRow(u"divNameserverIP", u"Сервер DNS:", u"nameserverIP", u"0~9.,;", u"0.0.0.0", u"0.0.0.0");
  html += u"<br></div>";
  html += notesRow(u"Работает без DHCP-сервера.", u"IP-адреса надо указывать вручную на всех тонких клиентах.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\" id=\"div_wifi\"") + disabledIf(choice == 0) +
          u"><button type=\"checkbox\" id=\"use_wifi\">Работать по Wi-Fi. Настройки Wi-Fi выполняются с "
          u"терминала</button></div>";
  html += u"<div class=\"roundblock\" id=\"div_wifi_country\"><div class=\"div_h\"><div style=\"width:10em\">"
          u"Wi-Fi&nbsp;Country:&nbsp;</div><select id=\"wifi_country\" style=\"width:6em\">" +
          wifiCountryOptionsHtml(country.c_str()) + u"</select></div></div>";
  return html;
}

std::u16string wifiCountryOptionsHtml(const char* country) {
  const std::string wanted = country && *country ? country : "RU";
  auto option = [&](const char* code) {
    return markupWriter()
        .open(u"option")
        .flag(u"selected", strEqualNoCase(code, wanted.c_str()))
        .text(ascii(code))
        .finish();
  };
  std::u16string html;
  for (const char* code : {"US", "GB", "RU", "JP"}) html += option(code);
  html += u"<option disabled style=\"border-bottom: 1px dotted #000;\"></option>";
  for (int i = 0; i < countryCodeCount; ++i) html += option(countryCodeAt(i));
  return html;
}

// ---------------------------------------------------------------- kind 4: configuration source

std::u16string configSourcePageHtml() {
  const configSourceNumber source = wizard().configSource;
  std::u16string html = u"<div style=\"height:*\">";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"config_tftp\" name=\"config\" "
                         u"config=\"1\"") +
          checkedIf(source == configFromTftp) +
          u">Скачивать конфигурационные файлы терминала с TFTP-сервера</button><br>";
  html += std::u16string(u"<div id=\"div_tftpconfig_params\" style=\"width:50%; padding-left:20px\"") +
          disabledIf(source != configFromTftp) +
          u"><button type=\"checkbox\" id=\"config_askTFTP\" askTFTP=\"1\" checked>Запросить IP-адрес сервера TFTP у "
          u"DHCP</button><br><div class=\"div_h\" id=\"divTftp\" disabled><div class=\"radio_list\" id=\"divTftpIP\">"
          u"IP TFTP сервера:</div><div style=\"width:15em\"><input type=\"text\" id=\"tftpIP\" name=\"tftpIP\" "
          u"filter=\"0~9.\" value=\"\" novalue=\"0.0.0.0\"></div></div></div><br>";
  html += notesRow(u"Конфигурационные файлы удобно создавать и редактировать на сервере Конфигуратором.",
                   u"Нужен TFTP-сервер.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"config_http\" name=\"config\" "
                         u"config=\"3\"") +
          checkedIf(source == configFromHttp) +
          u">Скачивать конфигурационные файлы терминала с HTTP-сервера</button><br>";
  html += std::u16string(u"<div id=\"div_httpconfig_params\" style=\"width:50%; padding-left:20px\"") +
          disabledIf(source != configFromHttp) +
          u"><button type=\"checkbox\" id=\"config_askHTTP\" askHTTP=\"1\" checked>Запросить IP-адрес сервер HTTP у "
          u"DHCP</button><br>";
  html += u"<div class=\"div_h\" id=\"divhttpIP\" disabled><div class=\"radio_list\">IP HTTP сервера:</div>"
          u"<div style=\"width:15em\"><input type=\"text\" id=\"httpIP\" name=\"httpIP\" size=20 filter=\"0~9.\" "
          u"value=\"\" novalue=\"0.0.0.0\"></div></div>";
  html += u"<div class=\"div_h\" id=\"divhttpPort\"><div class=\"radio_list\">Порт HTTP:</div>"
          u"<div style=\"width:15em\"><input type=\"text\" id=\"httpPort\" name=\"httpPort\" size=20 maxlength=5 "
          u"filter=\"0~9.\" value=\"789\" novalue=\"0\"></div></div>";
  html += u"<div class=\"div_h\" id=\"divhttpPrefix\"><div class=\"radio_list\">Префикс HTTP:</div>"
          u"<div style=\"width:15em\"><input type=\"text\" id=\"httpPrefix\" name=\"httpPrefix\" size=20 maxlength=20 "
          u"filter=\"0~9/a~zA~Z\" value=\"/varnex/\" novalue=\"0\"></div></div>";
  html += u"</div><br>";
  html += notesRow(u"HTTP это круто!", u"Нужен HTTP-сервер.");
  html += u"</div>";
  html += std::u16string(u"<div class=\"roundblock\"><button type=\"radio\" id=\"config_local\" name=\"config\" "
                         u"config=\"2\"") +
          checkedIf(source == configOnMedium) + u">Хранить конфигурационный файл терминала на локальном диске</button>";
  html += notesRow(u"Загрузка тонкого клиента не зависит от других серверов.",
                   u"Конфигурационный файл придется редактировать в текстовом редакторе с тонкого клиента или через "
                   u"web-браузер. Неудобно.");
  html += u"</div></div>";
  return html;
}

// ---------------------------------------------------------------- kind 5: configuration files

std::u16string configFilesPageHtml() {
  std::u16string html = u"<div class=\"roundblock div_h\"><div class=\"radio_list\" id=\"divConfigSelect\">"
                        u"Конфигурация по умолчанию:</div><select id=\"configSelect\" style=\"width:*\">";
  html += configSelectOptionsHtml(sdMode() ? u"5D.5D.5D.5D.5D.5D" : u"BB.BB.BB.BB.BB.BB");
  html += u"</select></div>";
  html += u"<div class=\"roundblock div_h\"><div class=\"radio_list\" id=\"divIndividualConfigSelect\">"
          u"Индивидуальные конфигурации:</div><table id=\"individualConfigSelect\" class=\"checks_table\" "
          u"style=\"width:*; height:*\">";
  html += individualConfigRowsHtml();
  html += u"</table></div>";
  return html;
}

std::u16string configSelectOptionsHtml(const char16_t* dottedMac) {
  terminalTable list;
  if (!terminalsInOrder(list)) return {};
  std::u16string ordinary, special;
  for (std::int32_t i = 0; i < list.count(); ++i) {
    const terminal* t = list.at(i);
    char16_t dotted[18];
    t->mac.toDottedText(dotted);
    const bool selected = dottedMac && wstrEqualNoCase(dotted, dottedMac);
    markupWriter option;
    option.open(u"option")
        .attr(u"mac", t->mac.colonText())
        .flag(u"selected", selected)
        .text(terminalID::displayName(t->mac))
        .end();
    (t->mac.isSpecial() ? special : ordinary) += option.str();
  }
  return ordinary + special;
}

std::u16string individualConfigRowsHtml() {
  terminalTable list;
  if (!terminalsInOrder(list)) return {};
  std::u16string html;
  for (std::int32_t i = 0; i < list.count(); ++i) {
    const terminal* t = list.at(i);
    if (t->mac.isSpecial()) continue;
    markupWriter w;
    w.open(u"tr").open(u"td").open(u"button").attr(u"type", u"checkbox").attr(u"name", u"individualConfigCheck");
    html += w.attr(u"mac", t->mac.colonText()).text(terminalID::displayName(t->mac)).finish();
  }
  return html;
}

// ---------------------------------------------------------------- kind 6: additional parameters

std::u16string additionalParamsPageHtml() {
  std::u16string html = u"<div class=\"roundblock\">Записать параметры в файл config.txt:<br>";
  html += u"<div class=\"div_h\" id=\"div_resolution\" style=\"width:max-intrinsic\"><div style=\"width:10em\">"
          u"Разрешение экрана:</div>&nbsp;<select id=\"config_resolution\" style=\"width:9em\">"
          u"<option value=\"82\">1920x1080</option><option value=\"16\">1024x768</option>"
          u"<option value=\"81\">1366x768</option><option value=\"35\">1280x1024</option>"
          u"<option value=\"47\">1440x900</option><option value=\"58\">1680x1050</option>"
          u"<option value=\"69\">1920x1200</option><option value=\"auto\" selected>auto</option></select></div><br>";
  html += u"<div class=\"div_h\" id=\"div_rotate\" style=\"width:max-intrinsic\"><div style=\"width:10em\">"
          u"Ориентация:</div>&nbsp;<select id=\"config_rotate\"><option value=\"\" selected>Альбомная</option>"
          u"<option value=\"1\">Книжная</option><option value=\"2\">Альбомная (перевернутая)</option>"
          u"<option value=\"3\">Портретная (перевернутая)</option></select></div><br>";
  html += u"</div>";
  return html;
}

// ---------------------------------------------------------------- kind 7: version and setup password

std::u16string passwordPageHtml() {
  std::u16string hash;
  loadSetupHash(hash);
  const bool stored = !hash.empty();
  const setupTypeNumber setup = wizard().setupType;
  std::u16string html;
  html += std::u16string(u"<div class=\"roundblock\" id=\"div_passwordblock\"><button type=\"checkbox\" "
                         u"id=\"use_password\" style=\"text-align:left\"") +
          checkedIf(stored) +
          u">Пароль для входа в <b>меню настройки терминала</b>. Этот же пароль используется для <b>удаленной "
          u"настройки</b><br><b>терминала</b> через web-браузер по https:</button><br>";
  html += std::u16string(u"<div id=\"div_password\" style=\"horizontal-align:center\"") + disabledIf(!stored) + u">";
  html += u"<div class=\"div_h\"><div>Установить новый пароль:</div><div style=\"horizontal-align:left\">" +
          html_passwordInput(u"", u"pass_editValue", u"0", u"view", u"pass_editValue", u"", u"", u"34") +
          u"</div></div><br>";
  html += u"<div class=\"div_h\"><div>Хэш-функция от пароля:</div><div style=\"horizontal-align:left\">" +
          markupWriter()
              .single(u"input")
              .attr(u"type", u"text")
              .attr(u"id", u"str_editValue")
              .flag(u"readonly")
              .rawAttrs(u" maxlength=32 size=40")
              .attr(u"value", hash)
              .raw(u"</div></div>")
              .str();
  html += u"</div></div>";
  html += u"<div class=\"roundblock\" id=\"div_setuptype\">";
  html += std::u16string(u"<div><button type=\"radio\" id=\"setup_type_default\" name=\"setup_type\" value=\"\"") +
          checkedIf(setup == setupShown) + u">Вход в меню настройки по умолчанию</button></div>";
  html += std::u16string(u"<div><button type=\"radio\" id=\"setup_type_hidesetup\" name=\"setup_type\" "
                         u"value=\"hide_setup\"") +
          checkedIf(setup == setupHidden) +
          u">Не выводить строку &quot;Press DEL to Enter Setup&quot;, но нажатия Del ждать</button></div>";
  html += std::u16string(u"<div><button type=\"radio\" id=\"setup_type_nosetup\" name=\"setup_type\" "
                         u"value=\"no_setup\"") +
          checkedIf(setup == setupNone) + u">Убрать вход в меню настройки</button></div>";
  html += u"</div>";
  html += u"<br><div class=\"roundblock\"><div class=\"div_h\" style=\"horizontal-align:center\"><div>";
  html += sdMode() ? u"Версия файлов Varnex, которые будут записаны на SD карту:"
                   : u"Версия файлов Varnex, которые будут записаны на USB диск:";
  html += u"</div>&nbsp;<widget type=\"select\" id=\"version_select\" style=\"width:8em; height:4.2em\"></widget>"
          u"</div></div>";
  html +=
      u"<div style=\"horizontal-align:center\"><button id=\"generatesd\" class=\"mainbutton\"><div class=\"div_h\">";
  html +=
      sdMode()
          ? u"<img src=\"BOOT_pi.png\" alt=\"\">&nbsp;<div id=\"gen_caption\" style=\"font-size:12pt\">   Записать на "
            u"SD карту!</div>"
          : u"<img src=\"BOOT_USB.png\" alt=\"\">&nbsp;<div id=\"gen_caption\" style=\"font-size:12pt\">   Создать "
            u"загрузочный USB диск</div>";
  html += u"</div></button></div>";
  return html;
}

void versionOptionsHtml() {
  element root = element::root_element(wizard().wizardWindow);
  element list = root ? root.find_first("widget#version_select") : element();
  if (!list) {
    vxcLogError(kSource, __LINE__);
    return;
  }
  std::u16string html;
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char16_t* name = installedVersions.getNameW(i);
    if (!name) continue;
    std::u16string folder = fileio::folder(fileio::tftpdroot) + name + u"\\";
    folder += sdMode() ? u"pi2\\localboot" : u"packages";
    if (!vxfs::exists(folder)) continue;
    html += markupWriter().open(u"option").attr(u"value", name).text(name).finish();
  }
  list.clear();
  list.set_html(wideToUtf8(html));
  if (element first = list.find_first("option")) first.set_state(STATE_CURRENT | STATE_CHECKED, 0, false);
  list.update(true);
}

// ---------------------------------------------------------------- remembered choices

namespace {

// The values are written and read as narrow text of 50 bytes, the way the console always kept them; the hive
// keeps REG_SZ as UTF-16, so each byte is one unit.
bool setNarrow50(reg::Key k, const char* name, const char* text) {
  char16_t units[50] = {};
  for (int i = 0; i < 49 && text && text[i]; ++i) units[i] = char16_t(static_cast<unsigned char>(text[i]));
  return reg::setValue(k, std::string_view(name), reg::sz, units, sizeof units) == reg::ok;
}

bool queryNarrow50(reg::Key k, const char* name, std::string& out, std::size_t limit) {
  char16_t units[50] = {};
  std::uint32_t size = sizeof units, type = 0;
  if (reg::queryValue(k, std::string_view(name), &type, units, &size) != reg::ok) return false;
  out.clear();
  for (std::size_t i = 0; i < 50 && i < limit && units[i]; ++i) out += char(units[i] & 0xFF);
  return true;
}

bool logged(int line) {
  vxcLogError(kSource, line);
  return false;
}

// Runs use on HKCU "Software\Varnex", created for a write or opened for reading. False, logged, when the key
// cannot be opened or closed; otherwise what use gave.
template <class Use>
bool withVarnexKey(bool write, Use use) {
  reg::Key k = reg::invalidKey;
  const int opened = write ? reg::createKey(reg::hkcu, std::string_view(kVarnexKey), &k)
                           : reg::openKey(reg::hkcu, std::string_view(kVarnexKey), reg::query, &k);
  if (opened != reg::ok) return logged(__LINE__);
  const bool ok = use(k);
  if (reg::closeKey(k) != reg::ok) return logged(__LINE__);
  return ok;
}

}  // namespace

bool saveSetupHash(const char* text) {
  return withVarnexKey(true, [&](reg::Key k) { return setNarrow50(k, "hash", text) || logged(__LINE__); });
}

bool loadSetupHash(std::u16string& out) {
  out.clear();
  std::string text;
  if (!withVarnexKey(false, [&](reg::Key k) { return queryNarrow50(k, "hash", text, 34); })) return false;
  for (char c : text) out += char16_t(static_cast<unsigned char>(c));
  return true;
}

bool saveNetworkChoice(std::uint32_t network, const char* country) {
  return withVarnexKey(true, [&](reg::Key k) {
    const bool countryKept = setNarrow50(k, "country", country) || logged(__LINE__);
    const bool networkKept = reg::setValue(k, std::string_view("network"), reg::dword, &network, 4) == reg::ok ||
                             logged(__LINE__);
    return countryKept && networkKept;
  });
}

bool loadNetworkChoice(std::uint32_t* network, std::string& country) {
  country.clear();
  return withVarnexKey(false, [&](reg::Key k) {
    const bool read = queryNarrow50(k, "country", country, 50);
    if (!read) country.clear();
    std::uint32_t value = 0, size = 4;
    if (reg::queryValue(k, std::string_view("network"), nullptr, &value, &size) != reg::ok || size != 4) value = 0;
    if (network) *network = value;
    return read;
  });
}
