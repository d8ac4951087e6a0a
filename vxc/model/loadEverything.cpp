#include "vxc/model/loadEverything.h"

#include "common/CLSI.h"
#include "common/errorCFHandler_rename.h"
#include "common/fileio.h"
#include "common/groups.h"
#include "common/optionsDHCP.h"
#include "common/specLoad.h"
#include "common/terminalDHCP.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/versionController.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "vxc/model/specHost.h"
#include "vxc/model/terminal.h"
#include "vxc/model/terminalTables.h"
#include "vxc/page/consoleState.h"

#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kSource = "loadEverything";

std::u16string terminalFolder(const MAC& mac) {
  char16_t dotted[18];
  return fileio::folder(fileio::terminals) + mac.toDottedText(dotted);
}

std::string utf8(const std::u16string& s) { return vxfs::toUtf8(s); }

// A terminal folder named in lower case is what a person or a copy from another system leaves; the file
// systems of the boot services find it under the canonical name as well, since names are matched without case.
// Everything else (the boot services, terminalID) uses the canonical upper-case dotted name, so a terminal kept
// under another name would soon have two folders. Such a folder takes the canonical name; when that name is
// taken already, the stray folder is left as it is and not loaded. Names that are no terminal folder's (with
// ":" between the pairs, say) are not touched.
void canonicaliseTerminalFolders() {
  terminalsDirEnum folders(fileio::folder(fileio::terminals));
  while (folders.next()) {
    if (folders.isCanonicalName()) continue;
    const std::u16string from = folders.fullPath();
    const std::u16string to = terminalFolder(folders.mac());
    if (vxfs::stat(to) != vxfs::Kind::missing) {
      vxcLog("Terminal folder %s left alone: %s exists.", utf8(from).c_str(), utf8(to).c_str());
      continue;
    }
    if (!vxfs::renameNoReplace(from, to)) {
      vxcLogError(kSource, 60);
      continue;
    }
    vxcLog("Terminal folder %s renamed to %s.", utf8(from).c_str(), utf8(to).c_str());
  }
}

void ensureSpecialFolder(const std::uint8_t pair, int reportLine) {
  const std::uint8_t bytes[6] = {pair, pair, pair, pair, pair, pair};
  const std::u16string folder = terminalFolder(MAC(bytes));
  if (vxfs::stat(folder) != vxfs::Kind::missing) return;
  if (!vxfs::makeFolder(folder)) {
    vxcLogError(kSource, reportLine);
    return;
  }
  ensureEmptyConfig(pathInFolder(folder, u"config.vxc").c_str());
}

// Facts, Wake-on-LAN port, plug-in and configuration of a terminal not yet in the tables, then the tables.
bool loadAndAdd(terminal* t) {
  loadTerminal(t);
  if (!uiTerminals::add(t)) {
    delete t;
    return false;
  }
  return true;
}

template <class T>
T* loadNamed(const char* name) {
  T* item = new (std::nothrow) T(name);
  if (!item) {
    vxcLogError(kSource, 280);
    return nullptr;
  }
  if (!item->load()) {
    delete item;
    return nullptr;
  }
  return item;
}

// The group's terminal MAC; false for a group that can have no terminal folder.
bool groupMAC(const groupRecord& record, MAC& out) {
  if (!groupId::fromNumber(record.number, out)) return false;
  return out.isValid();
}

}  // namespace

// ---------------------------------------------------------------- terminalsDirEnum

terminalsDirEnum::terminalsDirEnum(const char16_t* folder) : dirEnum(folder, "?????????????????") {}

bool terminalsDirEnum::accept() {
  if (!isDirectory() || isLink()) return false;
  MAC m;
  if (!m.parseWide(name(), u'.')) return false;
  parsed = m;
  return true;
}

bool terminalsDirEnum::isCanonicalName() const {
  char16_t dotted[18];
  parsed.toDottedText(dotted);
  return std::u16string(name()) == dotted;
}

// ---------------------------------------------------------------- terminals

void ensureEmptyConfig(const char16_t* path) {
  if (vxfs::stat(path) != vxfs::Kind::missing) return;
  const int fd = vxfs::open(path, vxfs::OpenMode::createNew);
  if (fd < 0) return;
  if (vxfs::write(fd, "\xFF\xFE", 2) != 2) vxcLogError(kSource, 126);
  vxfs::close(fd);
}

void ensureGroupFolders() {
  for (const groupRecord& record : groups::table()) {
    MAC id;
    if (!groupMAC(record, id)) continue;
    const std::u16string folder = terminalFolder(id);
    if (vxfs::stat(folder) == vxfs::Kind::missing && !vxfs::makeFolder(folder)) {
      vxcLogError(kSource, 144);
      continue;
    }
    ensureEmptyConfig(pathInFolder(folder, u"config.vxc").c_str());
  }
}

void loadTerminalFacts(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 150);
    return;
  }
  t->terminalID::load();
  if (!t->terminalDHCP::load()) vxcLogError("basic_terminal", 86);
  t->loadHidden();
  t->loadComment();
}

void updateTerminalSpec(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 160);
    return;
  }
  t->setSpec(findSpecPlugin(t->version));
}

void reloadTerminalFacts(terminal* t) {
  loadTerminalFacts(t);
  if (!t) return;
  t->loadWOLport();
  updateTerminalSpec(t);
}

void loadTerminal(terminal* t) {
  if (!t) {
    reloadTerminalFacts(t);
    loadTerminalDir(t);
    return;
  }
  // One listing of the folder serves every file the terminal is read from.
  folderListingScope files(terminalFolder(t->mac));
  reloadTerminalFacts(t);
  loadTerminalDir(t);
}

namespace {

constexpr std::u16string_view kTemplateNotFound = u"Template not found: ";
constexpr std::u16string_view kConnectionNotFound = u"Connection not found: ";

// The shared files whose absence vxc.log has told, by the loading's error text: each is told once while it
// stays away, not once per terminal that names it.
std::set<std::u16string>& toldMissing() {
  static std::set<std::u16string> told;
  return told;
}

// The kind and name of the template or connection an error text of the resolution names; false for any
// other text.
bool missingFileOf(std::u16string_view error, bool& isTemplate, std::string& name) {
  std::u16string_view rest;
  if (error.starts_with(kTemplateNotFound)) {
    isTemplate = true;
    rest = error.substr(kTemplateNotFound.size());
  } else if (error.starts_with(kConnectionNotFound)) {
    isTemplate = false;
    rest = error.substr(kConnectionNotFound.size());
  } else {
    return false;
  }
  if (rest.empty() || rest.size() >= sizeof(GUITemplatesFile::name)) return false;
  name.clear();
  for (char16_t c : rest) {
    if (c == 0 || c >= 127) return false;
    name += static_cast<char>(c);
  }
  return true;
}

std::u16string missingFilePath(bool isTemplate, const std::string& name) {
  std::u16string path = fileio::folder(isTemplate ? fileio::templates : fileio::connections);
  for (char c : name) path += static_cast<char16_t>(static_cast<unsigned char>(c));
  return path + u".vxc";
}

// Registers the template or connection the error text names from its file as it is on disk now; true when it
// is registered now, so that a terminal's configuration loads again once the file is back without a restart.
bool registerFromDisk(std::u16string_view error) {
  bool isTemplate = false;
  std::string name;
  if (!missingFileOf(error, isTemplate, name)) return false;
  if (vxfs::stat(missingFilePath(isTemplate, name)) != vxfs::Kind::file) return false;
  if (isTemplate) {
    if (findTemplate(name.c_str())) return false;
    GUITemplatesFile* t = loadNamed<GUITemplatesFile>(name.c_str());
    if (!t) return false;
    if (!registerTemplate(t)) {
      delete t;
      return false;
    }
  } else {
    if (findConnection(name.c_str())) return false;
    GUIConnectionsFile* c = loadNamed<GUIConnectionsFile>(name.c_str());
    if (!c) return false;
    if (!registerConnection(c)) {
      delete c;
      return false;
    }
  }
  toldMissing().erase(std::u16string(error));
  vxcLog("%s is back: %s.", isTemplate ? "Template" : "Connection",
         vxfs::nativePath(missingFilePath(isTemplate, name)).c_str());
  return true;
}

// The terminal's file stays as it is, unloaded, until the shared file it names is back; told once per file.
void holdConfig(terminal& t, const std::u16string& error) {
  t.configHold = error;
  t.getConfig().assign(GUIConfigFile());
  if (!toldMissing().insert(error).second) return;
  bool isTemplate = false;
  std::string name;
  const std::string where = missingFileOf(error, isTemplate, name)
                                ? " (" + vxfs::nativePath(missingFilePath(isTemplate, name)) + ")"
                                : "";
  vxcLog("%s%s is missing or unreadable: the configurations that name it are kept as they are and not loaded until "
         "it is back.",
         utf8(error).c_str(), where.c_str());
}

}  // namespace

void loadTerminalDir(terminal* t) {
  if (!t) {
    vxcLogError(kSource, 16);
    return;
  }
  std::u16string path;
  if (!t->filePath(path, "config.vxc")) return;
  if (vxfs::stat(path) != vxfs::Kind::file) {
    t->configHold.clear();
    return;
  }
  // Each round that goes on registered one more of the names the file holds, so the rounds end.
  for (;;) {
    GUIConfigFile loaded;
    stroka<char16_t> unresolved;
    if (loaded.load(path.c_str(), t->getSpec(), &unresolved)) {
      t->configHold.clear();
      loaded.setFileTime(GUIConfigFile::now());
      t->getConfig().assign(loaded);
      t->getConfig().normalize();
      return;
    }
    // The file's own text failed: the reader has set it aside.
    if (unresolved.length == 0) {
      t->configHold.clear();
      return;
    }
    const std::u16string error(unresolved.text, unresolved.length);
    if (registerFromDisk(error)) continue;
    holdConfig(*t, error);
    return;
  }
}

std::vector<terminal*> reloadHeldConfigs() {
  std::vector<terminal*> loaded;
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) {
    terminal* t = all.entry(i);
    if (!t || t->configHold.empty()) continue;
    loadTerminalDir(t);
    if (t->configHold.empty()) loaded.push_back(t);
  }
  return loaded;
}

bool addTerminalByMAC(const MAC& mac) {
  terminal* t = new (std::nothrow) terminal(mac);
  if (!t) {
    vxcLogError(kSource, 200);
    return false;
  }
  loadAndAdd(t);
  return true;
}

bool addTerminalByDirName(const char16_t* name) {
  MAC mac;
  if (!name || !mac.parseWide(name, u'.')) {
    vxcLog("Bad directory name: %s.", utf8(name ? name : u"").c_str());
    return false;
  }
  return addTerminalByMAC(mac);
}

void loadTerminals() {
  currentTerminal = nullptr;
  // Unknown folders would turn every path below relative: folders renamed and made beside the working folder.
  if (fileio::folder(fileio::terminals).empty()) {
    vxcLogError(kSource, 165);
    return;
  }
  canonicaliseTerminalFolders();
  ensureSpecialFolder(0xCD, 172);
  ensureSpecialFolder(0xBB, 181);
  ensureSpecialFolder(0x5D, 191);
  ensureGroupFolders();

  terminalsDirEnum folders(fileio::folder(fileio::terminals));
  while (folders.next()) {
    // A stray name whose canonical folder exists as well: that folder is the terminal's.
    if (!folders.isCanonicalName()) continue;
    terminal* t = new (std::nothrow) terminal(folders.mac());
    if (!t) {
      vxcLogError(kSource, 230);
      return;
    }
    loadAndAdd(t);
  }
}

void loadGroups() {
  ensureGroupFolders();
  for (const groupRecord& record : groups::table()) {
    MAC id;
    if (!groupMAC(record, id)) continue;
    // A group that was already loaded is read again rather than refused as a duplicate.
    if (terminal* known = uiTerminals::findByMAC(id)) {
      loadTerminal(known);
      continue;
    }
    terminal* t = new (std::nothrow) terminal(id);
    if (!t) {
      vxcLogError(kSource, 260);
      return;
    }
    loadAndAdd(t);
  }
}

// ---------------------------------------------------------------- templates and connections

void loadConfigFiles(int kind) {
  if (kind != 1 && kind != 2) return;
  filesEnum files(fileio::folder(kind == 1 ? fileio::templates : fileio::connections), "*.vxc");
  while (files.next()) {
    const std::u16string fileName = files.name();
    static constexpr std::u16string_view broken = u".broken";
    if (fileName.size() >= broken.size()) {
      char16_t tail[8];
      wcopyBounded(tail, fileName.c_str() + fileName.size() - broken.size());
      if (wstrEqualNoCase(tail, u".broken")) continue;
    }
    if (fileName.size() <= 4) continue;
    const std::u16string base = fileName.substr(0, fileName.size() - 4);
    bool plain = true;
    for (char16_t c : base) plain = plain && c < 127;
    if (!plain) {
      errorCFHandler_rename::setBroken(files.fullPath());
      continue;
    }
    // A name the object cannot hold whole would load another file, the one of the cut name.
    if (base.size() >= sizeof(GUITemplatesFile::name)) {
      vxcLog("File name too long: %s.", utf8(fileName).c_str());
      continue;
    }
    std::string name;
    for (char16_t c : base) name += static_cast<char>(c);
    if (kind == 1) {
      GUITemplatesFile* t = loadNamed<GUITemplatesFile>(name.c_str());
      if (t && !templateRegistry.insertAt(templateRegistry.count(), t)) delete t;
    } else {
      GUIConnectionsFile* c = loadNamed<GUIConnectionsFile>(name.c_str());
      if (c && !registerConnection(c)) delete c;
    }
  }
}

void loadTemplates() {
  loadConfigFiles(1);
  allTemplate.clear();
  allTemplate.loadFrom(fileio::folder(fileio::everyone));
}

// ---------------------------------------------------------------- the whole start-up

void loadEverything() {
  installedVersions.scan();
  specLibraries.loadAll();
  specLibraries.setHost(specPageHost());
  bootType = 1;
  if (getInstallDword("httpboot", 0) == 1) bootType = 2;
  defaultDhcpOptions.clear();
  dhcpOptions::load(defaultDhcpOptions, fileio::folder(fileio::dhcp));
  groups::load();
  loadConfigFiles(2);
  loadTemplates();
  loadTerminals();
}

void unloadEverything() {
  currentTerminal = nullptr;
  terminalTable& all = uiTerminals::all();
  for (std::int32_t i = 0; i < all.count(); ++i) delete all.entry(i);
  uiTerminals::reset();
  templateRegistry.clear();
  connectionRegistry.clear();
  allTemplate.clear();
  groups::table().clear();
  defaultDhcpOptions.clear();
  installedVersions.reset();
  specLibraries.clear();
  defaultSpecPlugin = nullptr;
}
