/*
 * Turns the installed versions, the terminal table and the graphic folder into the page's markup,
 * and later reads the user's choices back from the live page. The ids and the "mac" and "file"
 * attributes written by the page functions are therefore the contract the build functions search
 * by. A build stages version, loader, packages, boot menu, settings file and skin in that order
 * and stops at the first step that returns false; the save dialog and the image tool come after
 * it. One open settings stream passes through three writers, so their call order is the order of
 * the lines in the file. The steps report their own failures, which lets the callers just pass
 * false on.
 */
#include "vxc/utilities/utilities_cd.h"

#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/terminalID.h"
#include "common/textCompare.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "platform/win/msgwin.h"
#include "vxc/media/USBwizard.h"
#include "vxc/media/graphicDirEnum.h"
#include "vxc/media/isoImage.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/busyWork.h"
#include "vxc/page/markupWriter.h"
#include "vxc/page/pageElements.h"

#include <cstdint>
#include <cstring>
#include <vector>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "utilities";

// Logs the caller's line and yields false, so a failed check can report and leave in one return
// statement. Meant for failures the user can't correct on the page; those go to refuse.
bool fail(int line) {
  vxcLogError(kSource, line);
  return false;
}

// Counterpart of fail for input the user can correct: the reason is shown in a box instead of
// being logged.
bool refuse(const char16_t* text) {
  vxwin::messageBox(vxapp::mainWindow(), text, u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
  return false;
}

// The return value tells whether the control exists, not whether it is checked. When it is
// missing, *on keeps its old value, so callers set it to false beforehand.
bool checkedAt(const element& root, const char* selector, bool* on) {
  element e = root.find_first("%s", selector);
  if (!e) return false;
  *on = isChecked(e);
  return true;
}

// The current option of a select or a select widget, after the control got the focus state as the page
// expects of a control whose value is read.
element currentOption(element control) {
  control.set_state(STATE_FOCUS, 0, false);
  return control.find_first(":current");
}

// Takes at most one value. Without one it passes a null pointer on, so such a format must contain
// no %s, as in "config = local\r\n". A negative result of the stream counts as failure.
bool printLine(fstream& stream, const char* format, const char* value = nullptr) {
  return stream.printf(format, value) >= 0;
}

std::string dotted(std::uint32_t address) {
  char text[16];
  return ipToText(text, address);
}

// Fills the list and rejects it as a whole when one entry is null. The callers rely on this: they
// use entry(i) without testing it again.
bool terminalsInOrder(terminalTable& list) {
  uiTerminals::copySorted(list);
  for (std::int32_t i = 0; i < list.count(); ++i)
    if (!list.entry(i)) return fail(__LINE__);
  return true;
}

// Label and input start disabled because the page opens with the DHCP choice checked. The input's
// id is what cdWriteIpKeys and cdWriteConfigSource search for, so renaming it here means renaming
// it there.
std::u16string ipRow(const char16_t* blockId, const char16_t* label, const char16_t* inputId, const char16_t* filter,
                     const char16_t* value) {
  markupWriter w(u"<div class=\"div_h\">");
  w.open(u"div").attr(u"class", u"radio_list disabled").attr(u"id", blockId).raw(label).end();
  w.open(u"input").attr(u"type", u"text").attr(u"id", inputId).attr(u"name", inputId).flag(u"disabled");
  return w.attr(u"filter", filter).attr(u"value", value).end().raw(u"</div>\n").str();
}

// The content is inserted as raw markup, so whatever names it holds must have gone through the
// writer's text or attr before.
std::u16string groupBox(const char16_t* title, const std::u16string& content) {
  markupWriter w(u"<div class=\"groupbox\">");
  w.open(u"div").attr(u"class", u"groupbox_title").element(u"b", title).end().raw(u"\n");
  return w.raw(content).raw(u"</div>\n").str();
}

// Keeps a second click on the build button away while the first build waits for its tool: the page is served
// meanwhile, and a second build would empty the staging folder under the running one.
bool g_building = false;

bool buildTree(const element& root, const std::u16string& staging) {
  std::u16string version;
  if (!cdSelectedVersion(root, version)) return false;
  const std::u16string bin = fileio::folder(fileio::bin).str();
  // The image tool is checked here with the boot files, although it runs last: a missing one then
  // ends the build before anything is copied and before the user is asked for a file name.
  if (!bootFilesPresent({bin + u"isolinux49.bin", bin + u"ldlinux.c32", bin + u"mkisofs", version + u"packages\\kernel",
                         version + u"packages\\memtest"}))
    return false;
  if (!stageIsoLoader(staging)) return false;
  if (!cdCopyPackages(version, staging) || !cdWriteIsolinuxCfg(staging)) return false;
  // The folder has to exist before the next steps, which put the settings file, the exported
  // configurations and the skin's files into it.
  if (!vxfs::makeFolder(staging + u"configs")) return fail(__LINE__);
  fstream settings;
  if (!settings.openWrite((staging + u"configs\\initrd.vxc").c_str(), false)) return fail(__LINE__);
  if (!cdWriteIpKeys(settings, root) || !cdWriteConfigSource(settings, root, staging) ||
      !cdWriteNetworkMedia(settings, root))
    return false;
  // The result of closing counts too: settings that could not be completed must not reach an
  // image.
  if (!settings.closeFile()) return fail(__LINE__);
  return cdCopySkin(root, staging);
}

}  // namespace

// ---------------------------------------------------------------- the page

std::u16string cdVersionOptionsHtml() {
  // Works in two passes. The first checks that every name parses as a version and looks for the
  // one to preselect; the second writes the options. A single bad name replaces the whole list by
  // the text "ERROR", which has no option for cdSelectedVersion to find.
  std::u16string html;
  std::int32_t preselected = -1;
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char16_t* name = installedVersions.getNameW(i);
    std::uint32_t major = 0, minor = 0, patch = 0;
    if (!name || parseVersionW(name, major, minor, patch) < 0) {
      vxcLogAt("ERROR", kSource, __LINE__, "An installed version's name is no version: the version list is empty.");
      return u"ERROR";
    }
    if (preselected < 0 && wstrEqualNoCase(name, u"6.2.79")) preselected = i;
  }
  // Without a match the first version is selected. With no installed version both loops are
  // skipped and the result is empty.
  if (preselected < 0) preselected = 0;
  for (std::int32_t i = 0; i < installedVersions.count(); ++i) {
    const char16_t* name = installedVersions.getNameW(i);
    std::uint32_t major = 0, minor = 0, patch = 0;
    // The result needs no check here, since the first pass has already returned for a name that
    // doesn't parse.
    parseVersionW(name, major, minor, patch);
    markupWriter w;
    w.open(u"option").attr(u"id", name).flag(u"selected", i == preselected).text(name);
    // An odd middle number marks a beta: 6.3.1 gives 3 % 2 = 1 and the suffix, 6.2.79 gives 0 and
    // none. The suffix is part of the label alone; the id keeps the plain name, which becomes the
    // folder name in cdSelectedVersion.
    html += w.raw(minor % 2 ? u" (beta)" : u"").end().raw(u"\n").str();
  }
  return html;
}

// The "mac" attribute carries the choice: cdWriteConfigFiles parses it back, while the display
// name is just for the user. An unusable terminal table leaves the select empty.
std::u16string cdConfigOptionsHtml() {
  terminalTable list;
  if (!terminalsInOrder(list)) return {};
  std::u16string html;
  // The terminal with this address is preselected as the default configuration. If the table has
  // none, no option gets the selected flag.
  static constexpr std::uint8_t bootCdBytes[6] = {0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD};
  const MAC bootCd(bootCdBytes);
  for (std::int32_t i = 0; i < list.count(); ++i) {
    const terminal* t = list.entry(i);
    markupWriter w;
    w.open(u"option")
        .attr(u"mac", t->mac.colonText())
        .flag(u"selected", t->mac == bootCd)
        .text(terminalID::displayName(t->mac))
        .end();
    html += w.raw(u"\n").str();
  }
  return html;
}

std::u16string cdIndividualConfigRowsHtml() {
  terminalTable list;
  if (!terminalsInOrder(list)) return {};
  std::u16string html;
  for (std::int32_t i = 0; i < list.count(); ++i) {
    const terminal* t = list.entry(i);
    // Special addresses get no check box here, yet they stay available in the default
    // configuration's select.
    if (t->mac.isSpecial()) continue;
    markupWriter w;
    w.open(u"tr").open(u"td").open(u"button").attr(u"type", u"checkbox").attr(u"name", u"individualConfigCheck");
    html += w.attr(u"mac", t->mac.colonText()).text(terminalID::displayName(t->mac)).end().end().end().raw(u"\n").str();
  }
  return html;
}

std::u16string cdSkinRadiosHtml() {
  // The empty "file" attribute means no skin; cdCopySkin takes it as success and copies nothing.
  // Being checked from the start, it also ensures that an untouched page has a choice.
  std::u16string html = u"<button type=\"radio\" name=\"skinCheck\" file=\"\" checked>Не надо скин</button><br>\n";
  graphicDirEnum skins;
  while (skins.next()) {
    const std::u16string name = skins.name();
    markupWriter w;
    w.open(u"button").attr(u"type", u"radio").attr(u"name", u"skinCheck").attr(u"file", name).text(name).end();
    html += w.raw(u"<br>\n").str();
  }
  return html;
}

// The controls start in a consistent state: DHCP, download and Ethernet are chosen, so the address
// rows, the local configuration lists and the WiFi fields are disabled. Changing a default here
// means changing the matching disabled flags as well.
std::u16string cdbootUtilityHtml() {
  std::u16string html =
      u"<div class=\"utility_header\">Генератор образов компакт-дисков Varnex </div>\n<div class=\"utility_contents\">"
      u"<p>Эта утилита сформирует для вас образ загрузочного компакт-диска терминала Varnex. Записать образ на диск вы "
      u"сможете любой программой, записывающей компакт-диски. </p>\n";
  std::u16string ip =
      u"<button type=\"radio\" name=\"radioIP\" id=\"radioIPdhcp\" value=\"dhcpIP\" checked>Получать от DHCP-сервера"
      u"</button>\n<button type=\"radio\" name=\"radioIP\" id=\"radioIPcd\" value=\"cdIP\">Записать на CD:</button>\n";
  ip += ipRow(u"divClientIP", u"IP терминала:", u"clientIP", u"0~9.", u"0.0.0.0");
  ip += ipRow(u"divNetmask", u"Маска подсети:", u"netmask", u"0~9.", u"255.255.255.0");
  ip += ipRow(u"divRouterIP", u"Основной шлюз:", u"routerIP", u"0~9.", u"0.0.0.0");
  ip += ipRow(u"divNameserverIP", u"Сервер DNS:", u"nameserverIP", u"0~9.", u"0.0.0.0");
  ip += ipRow(u"divTftpIP", u"Сервер TFTP:", u"tftpIP", u"0~9.", u"0.0.0.0");
  ip += ipRow(u"divTftpPrefix", u"Префикс TFTP:", u"tftpPrefix", u"0~9.\\A~Za~z", u"");
  html += groupBox(u"Параметры IP", ip);

  html += groupBox(u"Версия Varnex", u"<widget type=\"select\" id=\"version\" class=\"utilities_select\" "
                                     u"style=\"height:4.2em\">\n" +
                                         cdVersionOptionsHtml() + u"</widget>\n");

  std::u16string config =
      u"<button type=\"radio\" name=\"radioConfig\" id=\"radioConfigDownload\" value=\"downloadConfig\" checked>"
      u"Скачать с TFTP-сервера</button>\n<button type=\"radio\" name=\"radioConfig\" id=\"radioConfigCD\" "
      u"value=\"cdConfig\">Записать на CD:</button>\n<div class=\"div_h\"><div class=\"radio_list\" "
      u"id=\"divConfigSelect\">Конфигурация по умолчанию:</div><select id=\"configSelect\" disabled>\n";
  config += cdConfigOptionsHtml();
  config += u"</select></div>\n<div class=\"div_h\"><div class=\"radio_list\" id=\"divIndividualConfigSelect\">"
            u"Индивидуальные конфигурации:</div><table id=\"individualConfigSelect\" class=\"checks_table\" "
            u"disabled>\n";
  config += cdIndividualConfigRowsHtml();
  config += u"</table></div>\n";
  html += groupBox(u"Конфигурационный файл терминала", config);

  std::u16string network =
      u"<select id=\"networkMedia\"><option selected>Ethernet</option><option>WiFi Wireless</option></select>\n"
      u"<div class=\"div_h\"><div class=\"radio_list disabled\" id=\"divSSID\">SSID:</div><input type=\"text\" "
      u"id=\"SSID\" name=\"SSID\" disabled filter=\"0~9a~zA~Z\" value=\"default\"></input></div>\n"
      u"<div class=\"div_h\"><div class=\"radio_list disabled\" id=\"divChannel\">Channel:</div><select "
      u"id=\"channel\" disabled>";
  // Counts in characters, from 1 to 9 with 6 preselected. One character is the whole option text,
  // so a two-digit channel would need a different loop.
  for (char16_t c = u'1'; c <= u'9'; ++c)
    network += markupWriter().open(u"option").flag(u"selected", c == u'6').text(std::u16string(1, c)).finish();
  network += u"</select></div>\n";
  html += groupBox(u"Сеть", network);

  html += groupBox(u"Графика для параметра skin", u"<div id=\"skinSelect\">\n" + cdSkinRadiosHtml() + u"</div>\n");
  html += u"<div class=\"div_h\"><button id=\"generatecd\" class=\"command savebutton\">&nbsp;Сформировать образ "
          u"компакт-диска</button><button id=\"utilitycdboot_info\" class=\"command helpbutton\">&nbsp;Инструкция"
          u"</button></div>\n</div>\n";
  return html;
}

// ---------------------------------------------------------------- the build

bool cdSelectedVersion(const element& root, std::u16string& versionFolder) {
  element list = root ? root.find_first("widget#version") : element();
  element option = list ? currentOption(list) : element();
  const char16_t* id = option ? option.get_attribute("id") : nullptr;
  // An empty id has to stop here: the path built below would otherwise be the root folder with a
  // second separator, not a version's folder.
  if (!id || !*id) return fail(__LINE__);
  std::u16string name(id);
  // A longer id is cut to 63 characters, and the folder check below applies to the shortened name.
  if (name.size() > 63) name.resize(63);
  versionFolder = fileio::folder(fileio::tftpdroot).str() + name + u"\\";
  // The installation may link a version's folder in from elsewhere.
  if (vxfs::statTarget(versionFolder) != vxfs::Kind::folder) return fail(__LINE__);
  return true;
}

bool cdCopyPackages(const std::u16string& versionFolder, const std::u16string& staging) {
  if (!copyPackages(versionFolder, staging)) return false;
  if (!copyFileNoOverwrite(versionFolder + u"packages\\kernel", staging + u"boot\\kernel") ||
      !copyFileNoOverwrite(versionFolder + u"packages\\memtest", staging + u"boot\\memtest"))
    return fail(__LINE__);
  return true;
}

bool cdWriteIsolinuxCfg(const std::u16string& staging) {
  static constexpr char text[] = "default varnex\nlabel varnex\n  kernel KERNEL\n  append vxboot=cdrom quiet\n"
                                 "label memtest\n  kernel MEMTEST\nlabel local\n  localboot 0\n";
  // The size leaves out the terminating zero of the array, which would otherwise end up in the
  // file.
  if (!vxfs::writeFileAtomic(staging + u"boot\\isolinux.cfg", text, sizeof text - 1)) return fail(__LINE__);
  return true;
}

// With DHCP a single line with "*" is written and the address fields are ignored. With a fixed
// address all inputs are read and checked before the first line is written, so refused input adds
// nothing to the stream.
bool cdWriteIpKeys(fstream& stream, const element& root) {
  bool dhcp = false;
  if (!root || !checkedAt(root, "button#radioIPdhcp", &dhcp)) return fail(__LINE__);
  if (dhcp) return printLine(stream, "clientIP = *\r\n") || fail(__LINE__);
  static const struct {
    const char* selector;
    const char16_t* refusal;
  } fields[] = {
      {"input#clientIP", u"IP терминала: incorrect."},  {"input#netmask", u"Маска подсети: incorrect."},
      {"input#routerIP", u"Основной шлюз: incorrect."}, {"input#nameserverIP", u"Сервер DNS: incorrect."},
      {"input#tftpIP", u"Сервер TFTP: incorrect."},
  };
  // The indexes follow the fields table: 0 client, 1 netmask, 2 gateway, 3 DNS, 4 TFTP. The code
  // below depends on this order.
  std::uint32_t address[5] = {};
  for (int i = 0; i < 5; ++i)
    if (!win_getInputIP(&address[i], fields[i].selector)) return refuse(fields[i].refusal);
  char prefix[128] = {};
  if (!win_getTftpPrefix(prefix)) return refuse(u"Префикс TFTP: incorrect.");
  if (address[0] == 0) return refuse(kClientIPRequired);
  bool written = printLine(stream, "clientIP = %s\r\n", dotted(address[0]).c_str()) &&
                 printLine(stream, "netmask = %s\r\n", dotted(address[1]).c_str());
  static const char* const optional[] = {"routerIP = %s\r\n", "nameserverIP = %s\r\n", "tftpIP = %s\r\n"};
  for (int i = 2; i < 5; ++i)
    if (address[i] != 0) written = written && printLine(stream, optional[i - 2], dotted(address[i]).c_str());
  if (prefix[0]) written = written && printLine(stream, "tftpPrefix = %s\r\n", prefix);
  return written || fail(__LINE__);
}

bool cdWriteConfigSource(fstream& stream, const element& root, const std::u16string& staging) {
  bool download = false, fixedIp = false;
  if (!root || !checkedAt(root, "button#radioConfigDownload", &download)) return fail(__LINE__);
  if (download) {
    if (!checkedAt(root, "button#radioIPcd", &fixedIp)) return fail(__LINE__);
    std::uint32_t tftp = 0;
    // Downloading with a fixed address needs a TFTP server, but cdWriteIpKeys silently omits a
    // zero one, so the combination is refused here. The address is read again just for this test;
    // under DHCP the test is skipped.
    if (fixedIp && (!win_getInputIP(&tftp, "input#tftpIP") || tftp == 0))
      return refuse(u"Выбрано скачать конфигурацию с TFTP-сервера. Однако IP-адрес сервера TFTP не указан или указан "
                    u"неверно. ");
    return printLine(stream, "config = network\r\n") || fail(__LINE__);
  }
  if (!printLine(stream, "config = local\r\n")) return fail(__LINE__);
  return cdWriteConfigFiles(root, staging);
}

// The default configuration becomes configs\config.vxc; a checked terminal gets its own file named
// by its address. No checked box is fine, but one address that can't be parsed or exported fails
// the whole build.
bool cdWriteConfigFiles(const element& root, const std::u16string& staging) {
  element select = root ? root.find_first("select#configSelect") : element();
  element option = select ? currentOption(select) : element();
  const char16_t* text = option ? option.get_attribute("mac") : nullptr;
  MAC mac;
  if (!text || !mac.parseColonWide(text)) return fail(__LINE__);
  if (!exportTerminalConfig(mac, staging + u"configs\\config.vxc")) return fail(__LINE__);
  element table = root.find_first("table#individualConfigSelect");
  if (!table) return fail(__LINE__);
  find_all_to_vector boxes;
  table.find_all(&boxes, "button");
  for (const element& box : boxes.elements) {
    if (!isChecked(box)) continue;
    const char16_t* attribute = box.get_attribute("mac");
    MAC each;
    char16_t dottedMac[18];
    if (!attribute || !each.parseColonWide(attribute) ||
        !exportTerminalConfig(each, staging + u"configs\\" + each.toDottedText(dottedMac) + u".vxc"))
      return fail(__LINE__);
  }
  return true;
}

// Ethernet is expressed by the absence of the netmedia key, so nothing is written for it. The
// choice is recognised by the option's visible text, ignoring case; a label changed in the page
// must be changed here too, or the build fails.
bool cdWriteNetworkMedia(fstream& stream, const element& root) {
  element media = root ? root.find_first("select#networkMedia") : element();
  element option = media ? currentOption(media) : element();
  const std::string chosen = option ? option.utf8_text() : std::string();
  if (chosen.empty()) return fail(__LINE__);
  if (equalsIgnoreCaseWA(u"Ethernet", chosen.c_str())) return true;
  if (!equalsIgnoreCaseWA(u"wifi wireless", chosen.c_str())) return fail(__LINE__);
  element ssid = root.find_first("input#SSID");
  element channels = root.find_first("select#channel");
  element channel = channels ? currentOption(channels) : element();
  if (!ssid || !channel) return fail(__LINE__);
  const std::string name = vxfs::toUtf8(ssid.get_value());
  const std::string number = channel.utf8_text();
  // The channel is checked before the first of the three lines, so a missing number leaves no
  // partial WiFi settings in the stream.
  if (number.empty()) return fail(__LINE__);
  return (printLine(stream, "netmedia = wifi\r\n") && printLine(stream, "wifi_ssid = %s\r\n", name.c_str()) &&
          printLine(stream, "wifi_channel = %s\r\n", number.c_str())) ||
         fail(__LINE__);
}

bool cdCopySkin(const element& root, const std::u16string& staging) {
  element skins = root ? root.find_first("div#skinSelect") : element();
  if (!skins) return fail(__LINE__);
  find_all_to_vector buttons;
  skins.find_all(&buttons, "button");
  for (const element& b : buttons.elements) {
    if (!isChecked(b)) continue;
    const char16_t* file = b.get_attribute("file");
    if (!file || !*file) return true;
    return copyFolderFiles(fileio::folder(fileio::graphic).str() + file + u"\\", staging + u"configs\\");
  }
  return fail(__LINE__);
}

bool copyFolderFiles(const std::u16string& source, const std::u16string& target) {
  // A skin's file may be a link; it is copied as its target when that lies in the graphic folder, and refused
  // with a box otherwise (a link could name any file of this machine).
  return copyFolderResolvingLinks(source, target, false, fileio::folder(fileio::graphic).str());
}

bool generatecd() {
  // A click during a running build counts as handled: it returns true without a message and leaves
  // the running build's flag alone.
  if (g_building) return true;
  g_building = true;
  // Clears the flag on whichever return is taken below, so a failed or cancelled build doesn't
  // block the next one.
  struct release {
    ~release() { g_building = false; }
  } releaseAtEnd;

  const std::u16string staging = makeTempDir("varnex_iso_generator");
  if (staging.empty()) return false;  // reported by makeTempDir
  const element root = mainRoot();
  if (!root) return fail(__LINE__);
  // The tree is staged before the save dialog opens, so wrong input is refused before the user
  // picks a file.
  if (!buildTree(root, staging)) return false;

  std::u16string image;
  if (!askIsoImagePath(&image)) return true;

  // An existing image is replaced only by a finished one (the builder writes beside it and renames). The main
  // window takes no input while the tool runs: a close or a click served inside the wait would end the console
  // or start other work under the build.
  const bool built = busyWork::run(
      [&] { return buildIsoImage(staging, image, u"Varnex Boot CD", false, [] { vxwin::pumpMessages(); }); },
      vxapp::mainWindow());
  if (!built) {
    showIsoImageFailure();
    return false;
  }
  std::u16string text = u"Образ компакт-диска сформирован и записан в файл:\r\n\r\n" + image +
                        u"\r\n\r\nОсталось записать его на диск. Вы можете воспользоваться любой программой, "
                        u"записывающей компакт-диски. Не забудьте, что записывать на диск его следует именно как ОБРАЗ "
                        u"диска (для Nero: File > Open > выбрать файл с образом, для Nero Express выбрать \"Disc Image "
                        u"or Saved Project\").";
  // Keeps the message within 1023 characters. The path stands near the front, so a long one costs
  // the end of the burning advice first.
  if (text.size() > 1023) text.resize(1023);
  vxwin::messageBox(vxapp::mainWindow(), text, u"Образ сформирован", vxwin::MB_OK | vxwin::MB_ICONINFORMATION);
  return true;
}
