/*
 * Builds a complete demo installation under one root folder. buildDemoInstall tidies the paths,
 * makes the folders and then runs the writers one after another: registry, versions, shared files,
 * viewer, boot tools, optional copies, terminals and disks. They share one builder, which holds
 * the options, the random state, the first error and the table of terminals, written out once the
 * last terminal is done. The order matters, because files go into folders made earlier and each
 * random draw shifts the ones after it. The first failure ends the run and leaves what was already
 * written in place.
 */
#include "vxc/demo/demoInstall.h"

#include "common/aes_encrypt.h"
#include "common/groups.h"
#include "common/terminalID.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/registry.h"
#include "vxc/demo/demoDisks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const programFolders[] = {"bin", "bin/skin", "data", "docs", "tftpdroot"};
const char* const dataFolders[] = {"connections", "everyone", "keys",   "logs", "templates", "terminals",    "dhcp",
                                   "audit",       "graphic",  "chrome", "vlc",  "vxs",       "updateimages", "server"};

// how is a reference, so the options must outlive the builder, and their folder paths must already
// end in a slash, because the writers append names directly.
struct builder {
  const demoInstallOptions& how;
  std::string* error;
  std::uint32_t state;
  bool ok = true;
  // "MAC HOST IP VERSION PLATFORM" of each terminal, as the simulated terminals of the demo announce them.
  std::string terminalsTable;

  // n must not be zero. The low eight bits are dropped because they repeat with short periods in
  // this kind of generator. From seed 1 the first state is 1103527590, shifted 4310654, so
  // random(10) gives 4.
  std::uint32_t random(std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  }

  // Only the first message is kept; returning false lets a caller record the failure and leave in
  // one statement.
  bool fail(const std::string& what) {
    if (ok && error) *error = what;
    ok = false;
    return false;
  }

  // Missing levels are made with the mode: a private folder is its owner's alone from its creation on.
  bool folder(const std::string& path, unsigned mode = 0755) {
    // A folder that already stands counts as success, so the builder can run again on the same
    // root.
    if (!vxfs::makeFolders(vxfs::consolePath(path), mode) && vxfs::stat(vxfs::consolePath(path)) != vxfs::Kind::folder)
      return fail("cannot make " + path);
    return true;
  }

  bool file(const std::string& path, const std::string& bytes) {
    if (!vxfs::writeFileAtomic(vxfs::consolePath(path), bytes.data(), bytes.size()))
      return fail("cannot write " + path);
    return true;
  }

  // UTF-16LE with the byte-order mark, as the console writes its text files.
  static std::string wide(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    // Low byte first: the letter U+0420 becomes 20 04. Characters outside the basic plane are
    // already two units here and keep their order.
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }

  bool copy(const std::string& from, const std::string& to) {
    std::string bytes;
    if (!vxfs::readFile(vxfs::consolePath(from), bytes)) return fail("cannot read " + from);
    return file(to, bytes);
  }

  // Both paths must end in a slash and the target must already exist, since only its subfolders
  // are made here. One failed entry stops the whole copy.
  bool copyTree(const std::string& from, const std::string& to) {
    std::vector<vxfs::DirEntry> entries;
    if (!vxfs::list(vxfs::consolePath(from), u"*", entries)) return fail("cannot list " + from);
    for (const auto& e : entries) {
      const std::string name = vxfs::toUtf8(e.name);
      // Links are passed over, so a link back to a parent folder cannot make the recursion
      // endless.
      if (e.isLink) continue;
      if (e.isDir) {
        if (!folder(to + name + "/") || !copyTree(from + name + "/", to + name + "/")) return false;
      } else if (!copy(from + name, to + name)) {
        return false;
      }
    }
    return true;
  }
};

std::string programs(const demoInstallOptions& o) { return o.root + "programs/"; }
std::string data(const demoInstallOptions& o) { return o.root + "data/"; }

// The stored size is in bytes and includes the terminator: "supervisor" takes (10 + 1) * 2 = 22.
bool setString(reg::Key k, const char16_t* name, const std::u16string& value) {
  return reg::setValue(k, std::u16string_view(name), reg::sz, value.c_str(),
                       static_cast<std::uint32_t>((value.size() + 1) * sizeof(char16_t))) == reg::ok;
}

bool setDword(reg::Key k, const char16_t* name, std::uint32_t value) {
  return reg::setValue(k, std::u16string_view(name), reg::dword, &value, sizeof value) == reg::ok;
}

// The registry layer finds its hives through VARNEX_REGISTRY, so the variable is changed first and
// put back at the end. There is no return in between: failures only clear done. The variable
// belongs to the whole process, so nothing else may use the registry meanwhile.
bool writeRegistry(builder& b) {
  const std::string hives = b.how.root + "registry";
  if (!b.folder(hives + "/", 0700)) return false;
  const char* old = std::getenv("VARNEX_REGISTRY");
  // Copied, because the pointer from getenv may not survive the change of the variable.
  const std::string saved = old ? old : "";
  vxproc::setEnvironment("VARNEX_REGISTRY", hives.c_str());
  bool done = true;
  reg::Key k = reg::invalidKey;
  if (reg::createKey(reg::hklm, std::u16string_view(u"Software\\Varnex"), &k) == reg::ok) {
    done = setString(k, u"Programs", vxfs::fromUtf8(programs(b.how))) &&
           setString(k, u"Data", vxfs::fromUtf8(data(b.how))) && setDword(k, u"httpboot", b.how.httpBoot ? 1 : 0);
    // A key of any other length is left out, and that does not count as a failure.
    if (done && b.how.terminalKey.size() == 32)
      done = reg::setValue(k, std::u16string_view(u"TerminalKey"), reg::binary, b.how.terminalKey.data(), 32) ==
             reg::ok;
    if (done && !b.how.consoleSocket.empty())
      done = setString(k, u"ConsoleSocket", vxfs::fromUtf8(b.how.consoleSocket));
    if (done && !b.how.serviceProgram.empty()) done = setString(k, u"ServiceControl", u"supervisor");
    reg::closeKey(k);
  } else {
    done = false;
  }
  if (done && reg::createKey(reg::hkcu, std::u16string_view(u"Software\\Varnex\\RARodove"), &k) == reg::ok) {
    // Accepted remote-control passwords are stored under the built-in key material until a master password is set.
    done = setDword(k, u"sortColumn", 1) && setDword(k, u"filterColumn", 1) && setDword(k, u"VXRC_saveType", 0);
    reg::closeKey(k);
  } else {
    done = false;
  }
  vxproc::setEnvironment("VARNEX_REGISTRY", old ? saved.c_str() : nullptr);
  return done || b.fail("cannot write the registry hives in " + hives);
}

// The version's kernel and UEFI loader: the build's stand-ins (tools/bootstandins), which boot in an emulator and
// print what their loader passed, when the build has made them; else short texts. The kernel's protected-mode
// part, which it prints from 1 MiB, names the version.
std::string builtBootFile(const char* name) {
  // An empty result means there is no build folder or no such tool, and the callers then use their
  // short texts.
  const std::string build = buildFolder();
  std::string bytes;
  if (build.empty() || !vxfs::readFile(vxfs::consolePath(build + "tools/" + name), bytes)) return {};
  return bytes;
}

// Keeps the first 0x400 bytes, puts the name right after them and fills up with zeros to the old
// size: for 6.2.79 the name is 19 bytes, followed by 493 zeros. An image of another size is not
// patched; the text alone is returned.
std::string versionKernel(const char* version) {
  const std::string name = "demo kernel " + std::string(version) + "\n";
  std::string kernel = builtBootFile("vxkernel");
  constexpr std::size_t realModePart = 0x400, size = 0x600;
  if (kernel.size() != size) return name;
  kernel.resize(realModePart);
  kernel += name;
  kernel.resize(size, '\0');
  return kernel;
}

std::string versionUefiLoader() {
  const std::string loader = builtBootFile("vxboot.efi");
  return loader.empty() ? "demo UEFI loader\n" : loader;
}

bool writeVersions(builder& b) {
  for (const char* version : demoVersions) {
    const std::string tftp = programs(b.how) + "tftpdroot/" + version + "/";
    if (!b.folder(tftp + "packages/") || !b.folder(tftp + "pi2/") || !b.folder(tftp + "pi2/localboot/")) return false;
    if (!b.file(tftp + "varnex.pxe", "PXE demo image\n") || !b.file(tftp + "version", std::string(version) + "\n") ||
        !b.file(tftp + "packages/base.pkg", "demo package\n"))
      return false;
    // What the boot media writers copy; dummies where a real firmware file or memory test would be.
    const std::string pi = tftp + "pi2/localboot/";
    if (!b.file(tftp + "packages/kernel", versionKernel(version)) ||
        !b.file(tftp + "packages/memtest", "demo memtest\n") || !b.file(tftp + "bootx64.efi", versionUefiLoader()) ||
        !b.file(pi + "config.txt", "# demo Raspberry Pi configuration\narm_64bit=1\nkernel=kernel8.img") ||
        !b.file(pi + "cmdline.txt",
                "console=serial0,115200 console=tty1 root=/dev/ram0 rootwait quiet vxboot=sd splash plymouth.ignore-"
                "serial-consoles\n") ||
        !b.file(pi + "kernel8.img", "demo Raspberry Pi kernel\n") || !b.file(pi + "start4.elf", "demo firmware\n") ||
        !b.folder(pi + "overlays/") || !b.file(pi + "overlays/vc4-kms-v3d.dtbo", "demo overlay\n"))
      return false;
    const std::string bin = programs(b.how) + "bin/" + version + "/";
    if (!b.folder(bin)) return false;
    // With a plug-in folder given, a version without its spec.so there fails the whole
    // installation.
    if (!b.how.pluginFolder.empty() && !b.copy(b.how.pluginFolder + version + "/spec.so", bin + "spec.so"))
      return false;
  }
  return true;
}

// The file names without their ending are what writeTerminal's configurations refer to, as in
// "template office" or "connection rdp_main", so a rename has to be made in both places.
bool writeSharedFiles(builder& b) {
  const std::string d = data(b.how);
  const struct {
    const char* file;
    const char16_t* text;
  } files[] = {
      {"everyone/all.vxc", u"language=ru\r\nnumlock=on\r\nscreensaver=15\r\n"},
      {"templates/office.vxc", u"kbd_switch=alt_shift\r\nsound=on\r\nusb_storage=off\r\n"},
      {"templates/kiosk.vxc", u"boot_mode=kiosk\r\nscreensaver=0\r\n"},
      {"templates/video_fhd.vxc", u"display=HDMI-1\r\n"},
      {"templates/classroom.vxc", u"usb_storage=on\r\nsound=off\r\n"},
      {"connections/rdp_main.vxc",
       u"displayName=Рабочий стол\r\nprotocol=rdp\r\nserver=ts1.example.test\r\ncolor_depth=24\r\n"},
      {"connections/rdp_backup.vxc", u"displayName=Резервный сервер\r\nprotocol=rdp\r\nserver=ts2.example.test\r\n"},
      {"connections/web_portal.vxc", u"displayName=Портал\r\nprotocol=web\r\nurl=https://portal.example.test/\r\n"},
      {"connections/ssh_admin.vxc", u"protocol=ssh\r\nserver=admin.example.test\r\nport=22\r\n"},
  };
  for (const auto& f : files)
    if (!b.file(d + f.file, builder::wide(f.text))) return false;

  std::u16string groupsText = u"# terminal groups\r\n";
  const groupRecord records[] = {
      {1, 0, 32, u"Все терминалы"}, {2, 0x0000000Au, 24, u"Бухгалтерия"}, {3, 0x0001000Au, 24, u"Учебный класс"}};
  for (const auto& r : records) groupsText += groups::formatLine(r);
  return b.file(d + "everyone/default.vxc", builder::wide(groupsText));
}

std::string ipText(std::uint32_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "10.%u.%u.%u", (index / 250) / 250 % 250, (index / 250) % 250, index % 250 + 2);
  return text;
}

// Writes one terminal's folder, the facts first and then the configuration. After a failure, done
// makes the remaining fact files fall through unwritten. Some draws are made only when their file
// is written, so adding or removing one changes the rest of this terminal and those after it.
bool writeTerminal(builder& b, std::uint32_t index) {
  std::uint8_t bytes[6];
  demoTerminalMAC(index, bytes);
  MAC mac(bytes);
  char16_t dotted[18];
  mac.toDottedText(dotted);
  const std::string folder = data(b.how) + "terminals/" + vxfs::toUtf8(dotted) + "/";
  if (!b.folder(folder)) return false;

  static const char16_t* const comments[] = {u"Бухгалтерия, окно 3", u"Склад",   u"Приёмная",  u"Учебный класс 2",
                                             u"Reception",           u"Касса 1", u"Серверная", u"Отдел кадров"};
  static const char16_t* const logins[] = {u"ivanova", u"PETROV", u"sidorov", u"Кузнецова", u"admin", u"operator"};
  const bool genuine = b.random(10) != 0;
  // The arguments 2 here, and 6 and 8 further down, are the lengths of demoVersions, logins and
  // comments, and must change with them.
  const char* version = demoVersions[b.random(2)];
  char host[32];
  std::snprintf(host, sizeof host, "ws-%04u", index);

  bool done = b.file(folder + "ip", ipText(index) + "\n") && b.file(folder + "host", std::string(host) + "\n") &&
              b.file(folder + "version", std::string(version) + "\n");
  const std::uint32_t platform = 1 + b.random(4);
  done = done && b.file(folder + "platform", std::string(platformName(platform)) + "\n") &&
         b.file(folder + "lastlogin", builder::wide(logins[b.random(6)]));
  char colons[18];
  std::snprintf(colons, sizeof colons, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                bytes[4], bytes[5]);
  b.terminalsTable += std::string(colons) + " " + host + " " + ipText(index) + " " + version + " " +
                      std::to_string(platform) + "\n";
  if (done && genuine) done = b.file(folder + "isvarnex", "");
  // random(3) is drawn before complete is looked at. Without complete, about two terminals in
  // three get a comment.
  if (done && (b.random(3) != 0 || b.how.complete))
    done = b.file(folder + "comment", builder::wide(comments[b.random(8)]));
  if (done && b.random(12) == 0) done = b.file(folder + "hidden", "1");
  if (done && b.random(8) == 0) done = b.file(folder + "WOLport", builder::wide(u"9"));
  // Some terminals have DHCP options of their own: a fixed host name, or their own router.
  if (done && index % 4 == 1) done = b.file(folder + "012.str", host);
  if (done && index % 4 == 2) done = b.file(folder + "003.ip", "10.0.0.1\r\n");
  if (!done) return false;

  // Most terminals have a configuration naming templates and connections; some have none yet. The terminal
  // that shows a configuration its version refuses always has one.
  const bool noConfig = b.random(6) == 0;
  // Ending here is a success. The draw above is made even when its outcome is overruled.
  if (noConfig && !b.how.complete && index != demoIncompatibleTerminal) return true;
  std::u16string config;
  config += b.random(2) ? u"template office\r\n" : u"template classroom\r\n";
  if (b.random(4) == 0) config += u"template kiosk\r\n";
  if (b.random(3) == 0) config += u"template video_fhd\r\n";
  config += u"screensaver=" + std::u16string(1, static_cast<char16_t>(u'1' + b.random(9))) + u"\r\n";
  config += u"first screen\r\nconnection rdp_main\r\nusername=user" + vxfs::fromUtf8(std::to_string(index)) + u"\r\n";
  if (b.random(2)) config += u"connection web_portal\r\n";
  if (b.random(5) == 0) config += u"next screen\r\nconnection ssh_admin\r\n";
  if (b.random(7) == 0) config += u"M2_next screen\r\nconnection rdp_backup\r\n";
  // Every configuration fits its terminal's version, but one: it was made for the other version and keeps an
  // option only that one has, so the option editor offers to set the version or to drop the option.
  if (index == demoIncompatibleTerminal) {
    // A terminal on 7.1.15 gets the option of 6.2.79, and the other way round.
    const bool newer = std::string(version) == demoVersions[1];
    // The search cannot miss, as "first screen" is added to every configuration that gets this
    // far; the option goes in front of it, after the templates and the screensaver line.
    config.insert(config.find(u"first screen"), newer ? u"numlock=off\r\n" : u"wayland=on\r\n");
  }
  return b.file(folder + "config.vxc", builder::wide(config));
}

// The simulated viewer stands in for bin/vxrc; its script accepts the demo terminals' password and keeps a
// transcript beside the installation.
bool writeViewer(builder& b) {
  const std::string build = buildFolder();
  const std::string viewer = build.empty() ? std::string() : build + "tools/vxsim_viewer";
  // Without a built viewer this step succeeds and makes no link, and the rest of the installation
  // is still built.
  if (viewer.empty() || !vxfs::executable(vxfs::consolePath(viewer))) return true;
  const std::string bin = programs(b.how) + "bin/";
  vxfs::removeFile(vxfs::consolePath(bin + "vxrc"));
  if (!vxfs::makeLink(vxfs::consolePath(viewer), vxfs::consolePath(bin + "vxrc")))
    return b.fail("cannot link " + bin + "vxrc");
  std::uint8_t digest[16];
  char hash[33];
  if (!passwordDigest(demoViewerPassword, digest)) return b.fail("bad demo password");
  passwordHashText(digest, hash);
  return b.file(bin + "vxrc.script", "# The demo terminals take the remote-control password \"" +
                                         std::string(demoViewerPassword) + "\".\ntranscript " + b.how.root +
                                         "viewer.transcript\naccept " + hash +
                                         "\nask\nverify\nlog Remote control of %ip started.\nwait-end\n");
}

// The boot media tools of the bin folder: links to Debian's programs and boot files where they are installed
// (scripts/install-deps), and a dummy 32-bit UEFI loader.
bool writeBootTools(builder& b) {
  const std::string bin = programs(b.how) + "bin/";
  for (const auto& l : bootToolLinks) {
    // A tool that is not installed is skipped without an error, so the demo also builds on a
    // machine that lacks it.
    if (!vxfs::exists(vxfs::consolePath(l.target))) continue;
    vxfs::removeFile(vxfs::consolePath(bin + l.name));
    if (!vxfs::makeLink(vxfs::consolePath(l.target), vxfs::consolePath(bin + l.name)))
      return b.fail("cannot link " + bin + l.name);
  }
  return b.file(bin + "bootia32.efi", "demo 32-bit UEFI loader\n");
}

}  // namespace

// Three bytes of the index keep the addresses distinct for up to 2^24 terminals. Index 300 is
// 0x00012C and gives 00:1A:2B:00:01:2C.
void demoTerminalMAC(std::uint32_t index, std::uint8_t (&out)[6]) {
  out[0] = 0x00;
  out[1] = 0x1A;
  out[2] = 0x2B;
  out[3] = static_cast<std::uint8_t>(index >> 16);
  out[4] = static_cast<std::uint8_t>(index >> 8);
  out[5] = static_cast<std::uint8_t>(index);
}

bool buildDemoInstall(const demoInstallOptions& options, std::string* error) {
  // A copy, so that missing slashes can be added without touching the caller's options. An empty
  // optional folder stays empty, which later means that there is nothing to copy; a slash would
  // turn it into the file system's root.
  demoInstallOptions how = options;
  if (how.root.empty()) {
    if (error) *error = "no root folder";
    return false;
  }
  if (how.root.back() != '/') how.root += '/';
  if (!how.pluginFolder.empty() && how.pluginFolder.back() != '/') how.pluginFolder += '/';
  if (!how.skinFolder.empty() && how.skinFolder.back() != '/') how.skinFolder += '/';
  if (!how.docsFolder.empty() && how.docsFolder.back() != '/') how.docsFolder += '/';
  // Seed 0 is taken as 1, so both give the same installation.
  builder b{how, error, options.seed ? options.seed : 1, true, {}};

  if (!b.folder(how.root)) return false;
  for (const char* f : programFolders)
    if (!b.folder(programs(how) + f + "/")) return false;
  // The key files (the remote-control passwords, the HTTPS administrator's key) live in a folder of their owner's.
  for (const char* f : dataFolders)
    if (!b.folder(data(how) + f + "/", std::string_view(f) == "keys" ? 0700 : 0755)) return false;
  if (!b.folder(how.root + "run/", 0700)) return false;
  unsigned runMode = 0;
  if (vxfs::permissions(vxfs::consolePath(how.root + "run"), runMode) && runMode != 0700)
    vxfs::setPermissions(vxfs::consolePath(how.root + "run"), 0700);  // one left from before

  if (!writeRegistry(b) || !writeVersions(b) || !writeSharedFiles(b) || !writeViewer(b) || !writeBootTools(b))
    return false;
  if (!how.skinFolder.empty() && !b.copyTree(how.skinFolder, programs(how) + "bin/skin/")) return false;
  if (!how.serviceProgram.empty()) {
    const std::string link = programs(how) + "bin/vxsim_service";
    vxfs::removeFile(vxfs::consolePath(link));
    if (!vxfs::makeLink(vxfs::consolePath(how.serviceProgram), vxfs::consolePath(link)))
      return b.fail("cannot link " + link);
  }
  if (!how.docsFolder.empty() && !b.copyTree(how.docsFolder, programs(how) + "docs/")) return false;
  // The DHCP service's default options, which every terminal's DHCP pane shows unless it has its own.
  const std::string dhcp = data(how) + "dhcp/";
  // The number in a name is the DHCP option code: 3 router, 6 name servers, 66 boot server, 67
  // boot file. writeTerminal names a terminal's own options the same way.
  if (!b.file(dhcp + "003.ip", "192.0.2.1\r\n") || !b.file(dhcp + "006.iplist", "192.0.2.1\r\n192.0.2.53\r\n") ||
      !b.file(dhcp + "066.str", "[auto]") || !b.file(dhcp + "067.str", "varnex.pxe"))
    return false;
  for (std::uint32_t i = 0; i < how.terminals; ++i)
    if (!writeTerminal(b, i)) return false;
  if (!b.file(how.root + "terminals.txt", b.terminalsTable)) return false;
  if (b.ok && !writeDemoDisks(how.root + "disks/", error)) return false;
  return b.ok;
}

namespace {

// Gives the path with a closing slash, or an empty string, which buildDemoInstall takes as nothing
// to copy.
std::string builtFolder(const char* name) {
  const std::string build = buildFolder();
  if (build.empty()) return "";
  const std::string folder = build + name + "/";
  return vxfs::stat(vxfs::consolePath(folder)) == vxfs::Kind::folder ? folder : "";
}

}  // namespace

std::string builtSkinFolder() { return builtFolder("skin"); }
std::string builtDocsFolder() { return builtFolder("docs"); }

// Cuts the path twice: /b/tools/prog becomes /b/tools and then /b/, with the slash kept so that
// names can be appended.
std::string buildFolder() {
  std::string path = vxproc::programPath();
  if (path.empty()) return "";
  path = path.substr(0, path.rfind('/'));      // <build>/<folder>
  return path.substr(0, path.rfind('/') + 1);  // <build>/
}
