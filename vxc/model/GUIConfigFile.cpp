/*
 * Ties a parsed configuration to the registered template and connection objects its names refer
 * to. Loading parses the text, then looks up the templates, the connections of monitor 1 and those
 * of monitor 2, stopping at the first name not found. Saving and flattening go the other way: they
 * rebuild the name lists from the object pointers before the base class works on them. Pointers
 * set by hand therefore survive a save, while names set by hand do not.
 */
#include "vxc/model/GUIConfigFile.h"

#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

namespace {

constexpr const char* kSource = "GUIConfigFile";
// 1601-01-01 to 1970-01-01 in 100-nanosecond intervals.
constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ull;

stroka<char16_t> notFound(const char16_t* what, const stroka<char>& name) {
  stroka<char16_t> text(what);
  text.append(name.text, name.length);  // widened byte by byte
  return text;
}

}  // namespace

std::uint64_t GUIConfigFile::now() {
  const std::int64_t ns = vxfs::nowNs();
  // A clock before 1970 counts as 1970. One second after it, 1000000000 ns, adds 10000000 and
  // gives 116444736010000000.
  return kUnixEpochAsFiletime + static_cast<std::uint64_t>(ns < 0 ? 0 : ns) / 100;
}

GUIConfigFile::GUIConfigFile() : configFile(), fileTimeValue(now()) {}

GUIConfigFile::GUIConfigFile(const GUIConfigFile& other)
    : configFile(other), resolvedTemplates(other.resolvedTemplates), fileTimeValue(other.fileTimeValue) {}

void GUIConfigFile::assign(const GUIConfigFile& other) {
  if (this == &other) return;
  configFile::operator=(other);
  resolvedTemplates = other.resolvedTemplates;
  fileTimeValue = other.fileTimeValue;
}

void GUIConfigFile::assignBase(const configFile& other) {
  if (this == &other) return;
  // The resolved templates stay those of the old content, so resolveTemplates must run before a
  // save, which would otherwise write the old names over the new ones.
  options.assign(other.options);
  templateNames = other.templateNames;
  screensM1 = other.screensM1;
  screensM2 = other.screensM2;
}

bool GUIConfigFile::load(const char16_t* path, const specRecord* spec, stroka<char16_t>* unresolved) {
  // Emptied first because loadTerminalDir reads false with an empty text as a failure of the
  // file's own text, and false with a text as a missing shared file.
  if (unresolved) unresolved->clear();
  if (!configFile::load(path, spec)) return false;
  stroka<char16_t> error = resolveTemplates();
  if (error.length == 0) error = resolveConnections(false);
  if (error.length == 0) error = resolveConnections(true);
  if (error.length == 0) return true;
  if (unresolved) *unresolved = error;
  return false;
}

stroka<char16_t> GUIConfigFile::resolveTemplates() {
  // Starting from an empty list keeps a second call from adding each template twice.
  resolvedTemplates.clear();
  for (const stroka<char>* name : templateNames) {
    if (!name) continue;
    GUITemplatesFile* t = findTemplate(name->text);
    if (!t) return notFound(u"Template not found: ", *name);
    resolvedTemplates.push(t);
  }
  return stroka<char16_t>();
}

stroka<char16_t> GUIConfigFile::resolveConnections(bool monitor2) {
  for (screen* s : screens(monitor2)) {
    if (!s) continue;
    for (connectionEntry* entry : s->connections) {
      if (!entry || entry->name.length == 0) continue;
      GUIConnectionsFile* file = findConnection(entry->name.text);
      if (!file) return notFound(u"Connection not found: ", entry->name);
      entry->connection = file;
    }
  }
  return stroka<char16_t>();
}

bool GUIConfigFile::rebuildTemplateNames() {
  templateNames.deleteAll();
  for (std::uint32_t i = 0; i < resolvedTemplates.count; ++i) {
    const GUITemplatesFile* t = resolvedTemplates.item[i];
    if (!t) {
      vxcLogError(kSource, 182);
      return false;
    }
    auto* name = vxNew<stroka<char>>(t->name);
    if (!name) {
      vxcLogError(kSource, 183);
      return false;
    }
    if (!templateNames.push(name)) delete name;
  }
  return true;
}

bool GUIConfigFile::rebuildConnectionNames(bool monitor2) {
  for (screen* s : screens(monitor2)) {
    if (!s) continue;
    for (connectionEntry* entry : s->connections) {
      if (!entry) continue;
      // The pointer decides: an entry without a connection loses its name, so connections must be
      // resolved before a save.
      if (entry->connection) entry->name = entry->connection->name;
      else entry->name.clear();
    }
  }
  return true;
}

bool GUIConfigFile::save(const char16_t* path) {
  return rebuildTemplateNames() && rebuildConnectionNames(false) && rebuildConnectionNames(true) &&
         configFile::save(path);
}

bool GUIConfigFile::flatten() {
  if (!rebuildTemplateNames()) return false;
  // Only after the names are rebuilt: from a list already cleared, templateNames would come out
  // empty.
  resolvedTemplates.clear();
  rebuildConnectionNames(false);
  rebuildConnectionNames(true);
  return configFile::flatten();
}

bool GUIConfigFile::isEmpty() const {
  if (options.count() != 0 || resolvedTemplates.count != 0 || screensM2.count != 0) return false;
  if (screensM1.count == 0) return true;
  if (screensM1.count > 1) return false;
  return isScreenEmpty(0, false);
}

void GUIConfigFile::setSecondMonitorMode(secondMonitorModeNumber mode) {
  if (mode == noSecondMonitor || mode == secondMonitorExtendsDesktop) {
    while (screens(true).count > 0) removeLastScreen(true);
    return;
  }
  // Screens already there are kept, so setting the same mode again loses nothing.
  if (screens(true).count == 0) addScreen(true);
}
