// The text files of a boot medium: the terminal settings file, the boot-loader configurations, the readme,
// the exported terminal configurations and the Raspberry Pi card's additions. They are written under
// wizard().targetRoot, which the writers point at the medium's staged tree.
#include "common/MAC.h"
#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/fstream.h"
#include "common/ipv4Text.h"
#include "common/textCompare.h"
#include "common/textNumbers.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"
#include "vxc/media/USBwizard.h"
#include "vxc/media/wizardReaders.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/pageElements.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

using htmlayout::dom::element;

namespace {

constexpr const char* kSource = "USBwizard";
// A terminal's kernel line: generous for what a card's cmdline.txt holds, small enough to read in one go.
constexpr std::size_t kCmdlineLimit = 4096;

bool fail(int line) {
  vxcLogError(kSource, line);
  return false;
}

void fieldBox(const char16_t* text) {
  vxwin::messageBox(wizard().wizardWindow, text, u"Error", vxwin::MB_OK | vxwin::MB_ICONERROR);
}

std::u16string at(const char16_t* relative) { return wizard().targetRoot + relative; }

void rememberNetworkChoice(std::uint32_t choice, const std::string& country) {
  wizardState::choices& c = wizard().choicesToStore;
  c.network = true;
  c.networkChoice = choice;
  c.country = country;
}

void rememberSetupHash(const std::string& text) {
  wizardState::choices& c = wizard().choicesToStore;
  c.hash = true;
  c.hashText = text;
}

const char* setupWord() {
  switch (wizard().setupType) {
    case setupHidden: return "hide_setup";
    case setupNone: return "no_setup";
    default: return "";
  }
}

// A value that goes on a line of the settings file: a line end (or a character whose low byte is one, or a
// NUL) would end the line early and let the rest read as a key of its own.
bool lineSafe(std::u16string_view text) {
  for (char16_t c : text) {
    const unsigned low = c & 0xFF;
    if (low == 0 || low == '\r' || low == '\n') return false;
  }
  return true;
}
bool lineSafe(const char* text) { return !std::strpbrk(text, "\r\n"); }

bool writeFile(const std::u16string& path, const std::string& text) {
  fstream f;
  if (!f.openWrite(path.c_str(), false)) return fail(__LINE__);
  if (!f.writeAll(text.data(), int(text.size()))) return fail(__LINE__);
  return f.closeFile() || fail(__LINE__);
}

bool copyNew(const std::u16string& from, const std::u16string& to) {
  return copyFileNoOverwrite(from, to) || fail(__LINE__);
}

}  // namespace

bool regularFileAt(const std::u16string& path) { return vxfs::statTarget(path) == vxfs::Kind::file; }

bool bootFilesPresent(std::initializer_list<std::u16string> paths) {
  for (const std::u16string& path : paths) {
    if (regularFileAt(path)) continue;
    const std::u16string shown = vxfs::consolePath(vxfs::nativePath(path));  // one kind of separator throughout
    vxwin::messageBox(vxapp::mainWindow(), u"Файл \"" + shown + u"\" не найден: носитель не создан.", u"Error",
                      vxwin::MB_OK | vxwin::MB_ICONERROR);
    errno = ENOENT;
    return fail(__LINE__);
  }
  return true;
}

bool copyFileNoOverwrite(const std::u16string& from, const std::u16string& to) {
  const int in = vxfs::open(from, vxfs::OpenMode::read);
  if (in < 0) return false;
  const int out = vxfs::open(to, vxfs::OpenMode::createNew);
  if (out < 0) {
    vxfs::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const long got = vxfs::read(in, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (long done = 0; done < got;) {
      const long wrote = vxfs::write(out, buffer + done, std::size_t(got - done));
      if (wrote <= 0) {
        ok = false;
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  vxfs::close(in);
  return vxfs::close(out) && ok;
}

bool writeWifiMedia(fstream& stream, const element& root) {
  element wifi = root ? root.find_first("button#use_wifi") : element();
  if (!wifi) return fail(__LINE__);
  if (isChecked(wifi)) stream.printf("netmedia = wifi\r\n");
  return true;
}

bool writeNetworkKeys(fstream& stream, const element& root) {
  element wizardChoice = root ? root.find_first("button#use_netwizard") : element();
  element country = root ? root.find_first("select#wifi_country") : element();
  if (!wizardChoice || !country) return fail(__LINE__);
  std::string countryText;
  if (element option = country.find_first("option:current")) {
    const std::u16string text = option.text();
    if (!lineSafe(text)) return fail(__LINE__);
    countryText = vxfs::toUtf8(text);
    stream.printf("wifi_country = %s\r\n", countryText.c_str());
  }
  if (isChecked(wizardChoice)) {
    stream.printf("network_wizard = on\r\nclientIP = *\r\n");
    rememberNetworkChoice(0, countryText);
    return true;
  }
  element local = root.find_first("button#network_local");
  if (!local) return fail(__LINE__);
  if (!isChecked(local)) {
    stream.printf("clientIP = *\r\n");
    rememberNetworkChoice(1, countryText);
    return writeWifiMedia(stream, root);
  }
  const struct {
    const char* selector;
    const char16_t* message;
    const char* key;
  } fields[] = {{"input#clientIP", u"IP терминала: incorrect.", "clientIP"},
                {"input#netmask", u"Маска подсети: incorrect.", "netmask"},
                {"input#routerIP", u"Основной шлюз: incorrect.", "routerIP"}};
  std::uint32_t addresses[3] = {};
  for (int i = 0; i < 3; ++i)
    if (!getInputIP(&addresses[i], fields[i].selector)) {
      fieldBox(fields[i].message);
      return false;
    }
  // A fixed address is what this choice is for: without one the terminal would get the mask and the DNS server
  // but no address of its own.
  if (addresses[0] == 0) {
    fieldBox(kClientIPRequired);
    return false;
  }
  char16_t dns[64] = {};
  if (!getInputText(dns, "input#nameserverIP", wizard().wizardWindow)) return fail(__LINE__);
  std::u16string dnsText = dns[0] ? std::u16string(dns) : std::u16string(u"0.0.0.0");
  if (!dnsListAccepts(dns) || !lineSafe(dnsText)) {
    fieldBox(u"Сервер DNS: incorrect.");
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (addresses[i] == 0) continue;
    char text[16];
    stream.printf("%s = %s\r\n", fields[i].key, ipToText(text, addresses[i]));
  }
  stream.printf("nameserverIP = %s\r\n", vxfs::toUtf8(dnsText).c_str());
  if (!writeWifiMedia(stream, root)) return false;
  rememberNetworkChoice(2, countryText);
  return true;
}

bool writeConfigSourceKeys(fstream& stream, const element& root) {
  element local = root ? root.find_first("button#config_local") : element();
  if (!local) return fail(__LINE__);
  if (isChecked(local)) {
    stream.printf("config = local\r\n");
    return true;
  }
  element http = root.find_first("button#config_http");
  if (!http) return fail(__LINE__);
  char text[16];
  if (isChecked(http)) {
    stream.printf("config = http\r\n");
    element ask = root.find_first("button#config_askHTTP");
    if (!ask) return fail(__LINE__);
    if (!isChecked(ask)) {
      std::uint32_t address = 0;
      if (!getInputIP(&address, "input#httpIP")) {
        fieldBox(u"Сервер TFTP: incorrect.");
        return false;
      }
      if (address) stream.printf("tftpIP = %s\r\n", ipToText(text, address));
    }
    std::uint32_t port = 0;
    readHttpPortInput(&port);
    if (port != 0 && port != 789) stream.printf("httpPort = %u\r\n", port);
    char prefix[64] = {};
    if (!readHttpPrefixInput(prefix)) prefix[0] = 0;
    if (!lineSafe(prefix)) return fail(__LINE__);
    if (prefix[0]) stream.printf("tftpPrefix = %s\r\n", prefix);
    return true;
  }
  stream.printf("config = network\r\n");
  element ask = root.find_first("button#config_askTFTP");
  if (!ask) return fail(__LINE__);
  if (isChecked(ask)) return true;
  std::uint32_t address = 0;
  if (!getInputIP(&address, "input#tftpIP")) {
    fieldBox(u"Сервер TFTP: incorrect.");
    return false;
  }
  if (address) stream.printf("tftpIP = %s\r\n", ipToText(text, address));
  return true;
}

bool writeSetupPassword(const element& root) {
  element use = root ? root.find_first("button#use_password") : element();
  element hash = root ? root.find_first("input#str_editValue") : element();
  if (!use || !hash) return fail(__LINE__);
  if (!isChecked(use)) {
    rememberSetupHash("");
    return true;
  }
  const std::u16string value = hash.get_value();
  if (!lineSafe(value)) return fail(__LINE__);
  const std::string text = vxfs::toUtf8(value);
  if (vxfs::stat(at(u"configs")) == vxfs::Kind::missing && !vxfs::makeFolder(at(u"configs"))) return fail(__LINE__);
  fstream f;
  if (!f.openWrite(at(u"configs\\initrd.vxc").c_str(), true)) return fail(__LINE__);
  f.printf("setupPassword = %s\r\n", text.c_str());
  if (!f.closeFile()) return fail(__LINE__);
  rememberSetupHash(text);
  return true;
}

bool exportTerminalConfig(const MAC& mac, const std::u16string& path) {
  terminal* t = uiTerminals::findByMAC(mac);
  if (!t) {
    vxcLogAt(nullptr, kSource, __LINE__, "No terminal has the MAC of an exported configuration.");
    return false;
  }
  GUIConfigFile copy;
  copy.assign(t->getConfig());
  copy.flatten();
  if (!copy.save(path.c_str()))
    vxwin::messageBox(vxapp::mainWindow(),
                      u"Невозможно сохранить файл " + path +
                          u". Убедитесь, что у вас достаточно прав для доступа к файлу.",
                      u"Ошибка", vxwin::MB_OK);
  return true;
}

bool writeConfigFiles(const element& root) {
  if (wizard().configSource != configOnMedium) return true;
  element select = root ? root.find_first("select#configSelect") : element();
  if (!select) return fail(__LINE__);
  select.set_state(STATE_FOCUS, 0, false);
  element current = select.find_first(":current");
  MAC mac;
  const char16_t* text = current ? current.get_attribute("mac") : nullptr;
  if (!text || !mac.parseColonWide(text)) return fail(__LINE__);
  if (!exportTerminalConfig(mac, at(u"configs\\config.vxc"))) return fail(__LINE__);
  element table = root.find_first("table#individualConfigSelect");
  if (!table) return fail(__LINE__);
  struct visitor : htmlayout::dom::callback {
    bool ok = true;
    bool on_element(HELEMENT he) override {
      element box(he);
      if (!isChecked(box)) return false;
      const char16_t* attribute = box.get_attribute("mac");
      MAC each;
      char16_t dotted[18];
      if (!attribute || !each.parseColonWide(attribute) ||
          !exportTerminalConfig(each, at(u"configs\\") + each.toDottedText(dotted) + u".vxc"))
        ok = fail(__LINE__);
      return !ok;
    }
  } each;
  table.find_all(&each, "button");
  const bool ok = each.ok;
  return ok;
}

bool writeSyslinuxCfg() {
  std::string word = setupWord();
  if (!word.empty()) word = " " + word;
  // The loader takes "/" alone between folder and file; a backslash would be part of the name it looks for.
  return writeFile(at(u"syslinux.cfg"), "default varnex\nlabel varnex\n  kernel packages/kernel\n  append vxboot=usb1" +
                                            word + " quiet\nlabel memtest\n  kernel packages/memtest\n");
}

bool writeIsolinuxCfg() {
  return writeFile(at(u"boot\\isolinux.cfg"),
                   "default varnex\nlabel varnex\n  kernel KERNEL\n  append vxboot=usb1 quiet\nlabel memtest\n"
                   "  kernel MEMTEST\nlabel local\n  localboot 0\n");
}

bool writeInstallReadme() {
  if (!vxfs::makeFolder(at(u"install"))) return fail(__LINE__);
  return writeFile(
      at(u"install\\readme.txt"),
      "During installation to a local disk\nfiles from this directory will be copied\nto configs/ directory.\n");
}

namespace {

bool writeGrubCfg() {
  std::string word = setupWord();
  if (!word.empty()) word = " " + word;
  return writeFile(at(u"EFI\\BOOT\\grub.cfg"),
                   "set timeout=0\nset timeout_style=hidden\nset default=0\nmenuentry \"Thin Client OS\" {\n"
                   "\tlinux /EFI/BOOT/bootx64.efi vxboot=usb" +
                       word + " quiet\n}\n");
}

bool writeEfiFolder(const std::u16string& versionFolder) {
  if (!regularFileAt(versionFolder + u"bootx64.efi")) return true;
  if (!vxfs::makeFolder(at(u"EFI")) || !vxfs::makeFolder(at(u"EFI\\BOOT"))) return fail(__LINE__);
  if (!copyNew(versionFolder + u"bootx64.efi", at(u"EFI\\BOOT\\bootx64.efi"))) return false;
  const std::u16string ia32 = fileio::folder(fileio::bin) + u"bootia32.efi";
  if (!regularFileAt(ia32)) return true;
  return copyNew(ia32, at(u"EFI\\BOOT\\bootia32.efi")) && writeGrubCfg();
}

}  // namespace

bool writePiConfigTxt(const element& root) {
  const std::u16string path = at(u"config.txt");
  if (vxfs::stat(path) != vxfs::Kind::file) return fail(__LINE__);
  element resolution = root ? root.find_first("select#config_resolution") : element();
  element rotate = root ? root.find_first("select#config_rotate") : element();
  element mode = resolution ? resolution.find_first("option:current") : element();
  element turn = rotate ? rotate.find_first("option:current") : element();
  if (!mode || !turn) return fail(__LINE__);
  std::string lines;
  const char16_t* modeValue = mode.get_attribute("value");
  if (!modeValue || !wstrEqualNoCase(modeValue, u"auto"))
    lines += "hdmi_group=2\nhdmi_mode=" + std::to_string(wideToInt(modeValue ? modeValue : u"")) + "\n";
  const char16_t* turnValue = turn.get_attribute("value");
  if (turnValue && *turnValue) {
    if (!lineSafe(turnValue)) return fail(__LINE__);
    lines += "display_rotate=" + vxfs::toUtf8(turnValue) + "\n";
  }
  std::string old;
  if (!vxfs::readFile(path, old)) return fail(__LINE__);
  if (lines.empty()) return true;
  // Appended to a last line without its end, the first setting would join that line and both would break.
  if (!old.empty() && old.back() != '\n') lines.insert(0, "\n");
  fstream f;
  if (!f.openWrite(path.c_str(), true)) return fail(__LINE__);
  if (!f.writeAll(lines.data(), int(lines.size()))) return fail(__LINE__);
  return f.closeFile() || fail(__LINE__);
}

bool writePiCmdline() {
  const char* word = setupWord();
  if (!*word) return true;
  std::string text;
  const std::u16string path = at(u"cmdline.txt");
  if (!vxfs::readFile(path, text)) return fail(__LINE__);
  if (text.empty() || (text.size() >= 2 && std::uint8_t(text[0]) == 0xFF && std::uint8_t(text[1]) == 0xFE))
    return fail(__LINE__);
  // A Raspberry Pi kernel line is longer than a small fixed buffer: the whole first line is kept, and a line
  // too long for the firmware is refused rather than cut (a cut line may leave the card unbootable).
  const std::size_t end = text.find_first_of("\n\r\a");
  const std::string line = text.substr(0, end);
  const std::string out = std::string(word) + " " + line;
  if (out.size() >= kCmdlineLimit) {
    vxcLogAt("ERROR", kSource, __LINE__, "cmdline.txt: the first line of %zu bytes is too long.", line.size());
    return false;
  }
  return writeFile(path, out);
}

void storeWizardChoices() {
  wizardState::choices& c = wizard().choicesToStore;
  if (c.network) saveNetworkChoice(c.networkChoice, c.country.c_str());
  if (c.hash) saveSetupHash(c.hashText.c_str());
  c = {};
}

bool writeMediaConfigs(const std::u16string& versionFolder) {
  wizardState& s = wizard();
  element root = getWizardRoot();
  if (!root) return fail(__LINE__);
  if (vxfs::stat(at(u"configs")) == vxfs::Kind::missing && !vxfs::makeFolder(at(u"configs"))) return fail(__LINE__);
  {
    fstream settings;
    if (!settings.openWrite(at(u"configs\\initrd.vxc").c_str(), false)) return fail(__LINE__);
    if (!writeNetworkKeys(settings, root) || !writeConfigSourceKeys(settings, root)) return false;
    if (!settings.closeFile()) return fail(__LINE__);
  }
  if (s.wizardMode == usbDiskWizard) {
    if (!writeConfigFiles(root)) return false;
    if (s.usbType != usbIsoImage && !writeSyslinuxCfg()) return false;
    writeInstallReadme();
    if (!writeEfiFolder(versionFolder)) return false;
  } else if (!writeConfigFiles(root) || !writePiConfigTxt(root) || !writePiCmdline()) {
    return false;
  }
  return writeSetupPassword(root);
}
