#include "common/specLoad.h"

#include "common/directoriesEnum.h"
#include "common/fileio.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/msgbox.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

specLoad specLibraries;
specPlugin* defaultSpecPlugin = nullptr;

namespace {

std::string utf8(const char16_t* s) { return vxfs::toUtf8(s ? std::u16string_view(s) : std::u16string_view()); }

// Entries taken out of a list by clear(): terminals may still point at them, so they live on.
std::vector<std::unique_ptr<specPlugin>>& retiredEntries() {
  static std::vector<std::unique_ptr<specPlugin>> retired;
  return retired;
}

// A record the console can call without further checks: a short version text and all three look-ups.
bool isUsableRecord(const specRecord& r) {
  return r.version && r.count && r.byIndex && r.byName && strnlen(r.version, 64) > 0 && strnlen(r.version, 64) < 64;
}

}  // namespace

const optionDescriptor* specDescriptor(const specRecord* spec, const char* key) {
  if (!spec || !key || !spec->byName) return nullptr;
  return spec->byName(key);
}

bool specCheckValue(const optionDescriptor* d, const char16_t* value) {
  if (!d || !d->processor || !d->processor->ops || !d->processor->ops->check) {
    vxcLogAt("ERROR", "specLoad", 60, "Option %s of a version plug-in has no value check.",
             d && d->name ? d->name : "?");
    return false;
  }
  badString candidate(value);
  return d->processor->ops->check(d->processor, asPluginString(candidate)) != 0;
}

specPlugin* specLoad::at(std::uint32_t index) const {
  if (index >= plugins.countRef) {
    vxcLogError("specLoad", 139);
    return nullptr;
  }
  return plugins.item[index];
}

void specLoad::clear() {
  for (std::uint32_t i = 0; i < plugins.countRef; ++i) {
    retiredEntries().emplace_back(plugins.item[i]);
    plugins.item[i] = nullptr;
  }
  plugins.count = 0;
}

specPlugin* specLoad::find(const char* version) const {
  if (!version) return nullptr;
  for (specPlugin* p : plugins)
    if (p && strEqualNoCase(p->version, version)) return p;
  return nullptr;
}

bool specLoad::isDefaultVersion(const char16_t* folderName) {
  return folderName && std::u16string_view(folderName) == u"6.2.79";
}

void specLoad::setHost(const specHostApi* host) {
  hostApi = host;
  for (specPlugin* p : plugins)
    if (p && p->host) p->host(host);
}

void specLoad::loadLibrary(const char16_t* folderPath) {
  // A path cut to the buffer would name another file; such a folder is refused, not shortened.
  char16_t path[260];
  if (!folderPath || !wcopyBounded(path, folderPath) ||
      std::char_traits<char16_t>::length(path) + sizeof("\\spec.so") > sizeof path / sizeof path[0]) {
    vxcLogAt("ERROR", "specLoad", 28, "Version folder path too long; its plug-in is not loaded.");
    return;
  }
  appendWide(path, u"\\spec.so");
  if (!vxfs::exists(path)) return;  // a version folder without a plug-in is not an error
  std::string shown = utf8(path);
  vxcLog("Load spec library %s.", shown.c_str());

  std::string native = vxfs::nativePath(path);
  dlerror();
  errno = 0;
  void* lib = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    int err = errno;
    const char* why = dlerror();
    vxcLog("Error while library %s load: %d.", shown.c_str(), err);
    if (why) vxcLog("%s", why);
    return;
  }
  // The library stays loaded whatever happens below: its code may already have run.
  const auto* record = static_cast<const specRecord*>(dlsym(lib, SPEC_EXPORT_RECORD));
  if (!record) {
    vxcLogError("specLoad", 38);
    return;
  }
  // A record with missing functions would crash the first editor that opens; refuse it here.
  if (!isUsableRecord(*record)) {
    vxcLogAt("ERROR", "specLoad", 42, "Library %s exports an incomplete spec record; not used.", shown.c_str());
    return;
  }
  std::unique_ptr<specPlugin> entry(vxNew<specPlugin>());
  if (!entry) {
    vxcLogError("specLoad", 46);
    return;
  }
  static_cast<specRecord&>(*entry) = *record;
  entry->video = static_cast<const videoTable*>(dlsym(lib, SPEC_EXPORT_VIDEO));
  entry->generateUpdateImages = reinterpret_cast<generateUpdateImagesFn>(dlsym(lib, SPEC_EXPORT_UPDATE_IMAGES));
  entry->host = reinterpret_cast<specHostFn>(dlsym(lib, SPEC_EXPORT_HOST));
  specPlugin* raw = entry.get();
  if (!plugins.push(raw)) {
    vxcLogError("specLoad", 51);
    return;
  }
  entry.release();
  if (hostApi && raw->host) raw->host(hostApi);
}

void specLoad::loadAll() { loadAll(fileio::folder(fileio::bin), fileio::folder(fileio::tftpdroot)); }

void specLoad::loadAll(const char16_t* binFolder, const char16_t* tftpFolder) {
  directoriesEnum folders(binFolder);
  while (folders.next()) {
    const char16_t* name = folders.name();
    if (!name || !name[0]) {
      vxcLogError("specLoad", 78);
      return;
    }
    if (count() < loadLimit || isDefaultVersion(name)) {
      loadLibrary(folders.fullPath());
    } else {
      std::string shown = utf8(name);
      vxcLog("Do not load %s.", shown.c_str());
    }
  }
  folders.close();

  if (count() >= loadLimit) {
    vxcLog("Error. ");
    // The folders are named as they are on this server, not as the installer of another system would.
    std::u16string text = u"На компьютере установлено слишком много версий Varnex. Надо удалить неиспользуемые.\n\n"
                          u"Вручную удалите два каталога для каждой из неиспользуемых версий:\n\n";
    text += vxfs::fromUtf8(vxfs::nativePath(binFolder ? binFolder : u"")) + u"<номер неиспользуемой версии>\n";
    text += vxfs::fromUtf8(vxfs::nativePath(tftpFolder ? tftpFolder : u"")) + u"<номер неиспользуемой версии>";
    vxwin::messageBox(nullptr, text, u"Ошибка", vxwin::MB_OK);
  }

  defaultSpecPlugin = find(defaultSpecVersion);
  if (!defaultSpecPlugin) vxcLogError("specLoad", 117);
}

specPlugin* findSpecPlugin(const char* version) { return specLibraries.find(version); }
