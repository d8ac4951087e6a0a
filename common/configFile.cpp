/*
 * Holds one configuration: common options, template names, and up to four screens on each of two
 * monitors, each screen with its connections and their own options. Loading is driven line by line
 * through onLine(), with pastCommon and onMonitor2 as the reading position that decides where an
 * option line goes. save() writes the parts in the order that makes onLine() rebuild them.
 * flatten() folds templates and connection files into the options, so that they no longer depend
 * on template names. The remaining methods address an entry by screen and connection index, or the
 * common options by -1 and -1.
 */
#include "common/configFile.h"

#include "common/CLSI.h"
#include "common/configSaver.h"
#include "common/specABI.h"
#include "common/specLoad.h"
#include "common/textCompare.h"
#include "common/textUnits.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cerrno>

namespace {

constexpr const char* kSource = "configFile";

// Case-free (ASCII) prefix test of a wide text against a lower-case ASCII word; the length of the word or 0.
std::size_t matchWord(const char16_t* text, const char* word) {
  std::size_t i = 0;
  // Only a prefix is tested: "Screen hidden" matches "screen" and gives 6, and what follows is
  // left to the caller. A shorter text stops at its NUL, which equals no character of the word.
  for (; word[i]; ++i) {
    char16_t c = text[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != static_cast<unsigned char>(word[i])) return 0;
  }
  return i;
}

bool keyIs(const char* key, const char* word) { return strEqualNoCase(key, word); }

}  // namespace

// ---- connectionEntry ---------------------------------------------------------------------------------------

connectionEntry::connectionEntry() : options(2) {}

connectionEntry::connectionEntry(const char* entryName) : name(entryName), options(2) {}

// The connection is shared, not duplicated: both entries refer to the same one afterwards, while
// name and options are the copy's own.
connectionEntry::connectionEntry(const connectionEntry& other)
    : name(other.name), connection(other.connection), options(other.options) {}

connectionEntry& connectionEntry::operator=(const connectionEntry& other) {
  if (this != &other) {
    name = other.name;
    connection = other.connection;
    options.assign(other.options);
  }
  return *this;
}

const option* connectionEntry::findOption(const char* key) const {
  // The entry's own option hides the one of the same key in the connection it refers to.
  if (const option* own = options.find(key)) return own;
  if (connection) return connection->find(key);
  return nullptr;
}

stroka<char16_t> connectionEntry::displayName() const {
  const option* own = options.find("displayName");
  // An own "displayName" that is set but empty does not count; the search goes on to the
  // connection, then the entry's name, then a fixed word.
  if (own && own->value.length > 0) return stroka<char16_t>(own->value);
  if (connection) return connection->displayName();
  if (name.length > 0) return stroka<char16_t>(name);
  return stroka<char16_t>(u"Connection");
}

void connectionEntry::setOptions(const optionList& list) { options.assign(list); }

bool connectionEntry::setOption(const char* key, const char16_t* value, const specRecord* spec) {
  return options.set(key, value, spec);
}

bool connectionEntry::removeOption(const char* key) { return options.remove(key); }

// ---- screen ------------------------------------------------------------------------------------------------

screen::screen(const screen& other) : connections(other.connections), hidden(other.hidden) {}

screen& screen::operator=(const screen& other) {
  if (this != &other) {
    connections = other.connections;
    hidden = other.hidden;
  }
  return *this;
}

// ---- configFile: construction ------------------------------------------------------------------------------

configFile::configFile() : options(1) { addScreen(false); }

configFile::configFile(const configFile& other)
    : CL(),
      CS(),
      options(other.options),
      templateNames(other.templateNames),
      screensM1(other.screensM1),
      screensM2(other.screensM2),
      pastCommon(other.pastCommon),
      onMonitor2(other.onMonitor2) {}

// The reading position is copied along with the contents, so the copy sends further option lines
// to the same place as the source would.
configFile& configFile::operator=(const configFile& other) {
  if (this != &other) {
    options.assign(other.options);
    templateNames = other.templateNames;
    screensM1 = other.screensM1;
    screensM2 = other.screensM2;
    pastCommon = other.pastCommon;
    onMonitor2 = other.onMonitor2;
  }
  return *this;
}

// Screens and names made with vxNew belong to these lists once pushed, and are released here.
configFile::~configFile() {
  screensM2.deleteAll();
  screensM1.deleteAll();
  templateNames.deleteAll();
  options.clear();
}

// ---- loading -----------------------------------------------------------------------------------------------

bool configFile::load(const char16_t* path, const specRecord* spec) {
  // Back to the common part: with pastCommon left over from an earlier load, the first option
  // lines would land in a connection instead of the common options.
  pastCommon = false;
  onMonitor2 = false;
  if (!textConfigFile::load(*this, path, spec)) return false;
  // Only after a successful read; it gives each screen the connection that callers address as
  // index 0.
  normalize();
  return true;
}

// The last connection of the last screen on the monitor being read. A screen without one gets an
// unnamed entry, so options that directly follow a "next screen" line have a place to go.
connectionEntry* configFile::currentConnection() {
  screenList& list = screens(onMonitor2);
  if (list.count == 0) return nullptr;
  screen* s = list.item[list.count - 1];
  if (!s) return nullptr;
  if (s->connections.count == 0) {
    auto* entry = vxNew<connectionEntry>();
    if (!entry) {
      vxcLogError(kSource, 180);
      return nullptr;
    }
    // The list takes ownership only when the push succeeds; until then the entry must be deleted
    // here.
    if (!s->connections.push(entry)) {
      delete entry;
      return nullptr;
    }
  }
  return s->connections.item[s->connections.count - 1];
}

bool configFile::parseScreenWord(const char16_t* value, screen& target) {
  const std::size_t word = matchWord(value, "screen");
  if (word == 0) {
    vxcLogError(kSource, 112);
    return false;
  }
  // For "screen hidden", word is 6, the blank is skipped, "hidden" matches and the text ends.
  // Plain "screen" leaves target.hidden as it was, and any other word after it refuses the line.
  const char16_t* p = value + word;
  while (textunits::isBlank(*p)) ++p;
  while (*p) {
    const std::size_t hidden = matchWord(p, "hidden");
    if (hidden == 0) return false;
    target.hidden = true;
    p += hidden;
  }
  return true;
}

bool configFile::onLine(const char* key, const char16_t* value, const specRecord* spec) {
  // The version's table is asked first, so a key it describes is read as an option even if it
  // equals one of the structure words below.
  if (spec) {
    if (const optionDescriptor* d = specDescriptor(spec, key)) return readSpecOption(*d, value, spec);
  }
  if (keyIs(key, "template")) return readTemplateName(value);
  if (keyIs(key, "first")) return readFirstScreen(value);
  if (keyIs(key, "next")) return readNextScreen(value);
  if (keyIs(key, "connection")) return readConnectionName(value);
  if (keyIs(key, "M2_next")) return readMonitor2Screen(value);

  if (spec) return false;  // the reader asks again without the version's table
  // Reached only without a table: the option is kept unchecked, in the common options or in the
  // current connection depending on how far the file has been read.
  if (!pastCommon) return options.setFromFile(key, value, nullptr);
  connectionEntry* entry = currentConnection();
  return entry && entry->options.setFromFile(key, value, nullptr);
}

bool configFile::readSpecOption(const optionDescriptor& d, const char16_t* value, const specRecord* spec) {
  // An option may have both scopes. Ahead of the first "connection" or "next screen" line it goes
  // to the common options, later to the current connection. One with only the configuration scope
  // is common wherever it stands, and one with only the connection scope is refused in the common
  // part.
  if ((d.flags & SPEC_SCOPE_CONNECTION) && pastCommon) {
    connectionEntry* entry = currentConnection();
    return entry && entry->options.setFromFile(d.name, value, spec);
  }
  if (d.flags & SPEC_SCOPE_CONFIG) return options.setFromFile(d.name, value, spec);
  vxcLogError(kSource, 191);
  return false;
}

bool configFile::readTemplateName(const char16_t* value) {
  // An empty name is refused, unlike an empty connection name; save() applies the same rule before
  // it writes.
  if (!value || !*value) {
    vxcLogError(kSource, 199);
    return false;
  }
  auto* name = vxNew<stroka<char>>(value);
  if (!name) {
    vxcLogError(kSource, 200);
    // True although the name is lost: running out of memory for one name does not refuse the line.
    return true;
  }
  if (!templateNames.push(name)) delete name;  // the 101st name is dropped, the file still loads
  return true;
}

bool configFile::readFirstScreen(const char16_t* value) {
  // The first screen already exists, made by the constructor, so this line only marks it. Once a
  // "next" line has been read the count is 2 and "first" is refused. pastCommon stays as it is, so
  // option lines that follow can still be common ones.
  if (screensM1.count != 1) {
    vxcLogError(kSource, 212);
    return false;
  }
  if (!parseScreenWord(value, *screensM1.item[0])) {
    vxcLogError(kSource, 213);
    return false;
  }
  return true;
}

bool configFile::readNextScreen(const char16_t* value) {
  // With the constructor's screen, three "next" lines fill the list and a fourth is refused.
  if (screensM1.count >= 4) {
    vxcLogError(kSource, 220);
    return false;
  }
  if (screensM1.count == 0) {
    vxcLogError(kSource, 221);
    return false;
  }
  if (!addScreen(false)) return false;
  if (!parseScreenWord(value, *screensM1.item[screensM1.count - 1])) {
    vxcLogError(kSource, 223);
    return false;
  }
  pastCommon = true;
  return true;
}

bool configFile::readConnectionName(const char16_t* value) {
  screenList& list = screens(onMonitor2);
  if (list.count == 0) {
    vxcLogError(kSource, 235);
    return false;
  }
  auto* entry = vxNew<connectionEntry>();
  if (!entry) {
    vxcLogError(kSource, 236);
    return true;
  }
  // The name is stored in 8-bit units. An empty value is accepted and gives an unnamed connection.
  entry->name.assignWide(value);
  // A 43rd connection is dropped; the option lines after it go to the screen's last entry.
  if (!list.item[list.count - 1]->connections.push(entry)) delete entry;
  pastCommon = true;
  return true;
}

bool configFile::readMonitor2Screen(const char16_t* value) {
  // No first screen is expected here, as the second monitor starts with none: its first "M2_next"
  // line makes screen 0.
  if (screensM2.count >= 4) {
    vxcLogError(kSource, 252);
    return false;
  }
  if (!addScreen(true)) return false;
  if (!parseScreenWord(value, *screensM2.item[screensM2.count - 1])) {
    vxcLogError(kSource, 254);
    return false;
  }
  pastCommon = true;
  // Stays set for the rest of the load, so connections and options from here on belong to the
  // second monitor.
  onMonitor2 = true;
  return true;
}

void configFile::normalize() {
  // The first monitor has at least one screen after a load; the second may have none.
  if (screensM1.count == 0) addScreen(false);
  for (screenList* list : {&screensM1, &screensM2}) {
    for (screen* s : *list) {
      if (!s || s->connections.count > 0) continue;
      auto* entry = vxNew<connectionEntry>();
      if (!entry) {
        vxcLogError(kSource, 300);
        continue;
      }
      if (!s->connections.push(entry)) delete entry;
    }
  }
}

// ---- saving ------------------------------------------------------------------------------------------------

namespace {

constexpr char16_t templateHead[] = u"template ";
constexpr char16_t connectionHead[] = u"connection ";

// "head name", the name widened byte by byte as keys are and closed where it needs it (configValueCloser).
bool writeStructureLine(configSaver& out, const char16_t* head, const stroka<char>& name) {
  stroka<char16_t> line(head);
  // An empty name leaves just the head and the line end, which reads back as an unnamed
  // connection.
  if (name.length > 0) {
    const stroka<char16_t> wide(name);
    line.append(wide.text, wide.length);
    char16_t closer = 0;
    if (configValueCloser(wide.text, wide.length, closer)) line.append(&closer, 1);
  }
  line.append(u"\r\n", 2);
  return out.writeLine(line.text, line.length);
}

bool writeScreen(configSaver& out, const screen& s) {
  for (const connectionEntry* entry : s.connections) {
    if (!entry) continue;
    // The name line must come before the options, because the reader gives option lines to the
    // connection read last.
    if (!writeStructureLine(out, connectionHead, entry->name)) return false;
    if (!out.writeOptions(entry->options)) return false;
  }
  return true;
}

// A name is written as the value of a structure line, so it must read back as the same value.
const char* nameLineFault(const stroka<char>& name, bool mayBeEmpty, std::size_t headLength) {
  // Returns the reason a name cannot be written, or null when it can. Only connection names may be
  // empty, since the reader refuses a template line without a value.
  if (name.length == 0) return mayBeEmpty ? nullptr : "an empty name";
  // A unit whose low byte is 0 leaves a NUL inside the narrow name, which no line can carry.
  for (std::uint32_t i = 0; i < name.length; ++i)
    if (name.text[i] == 0) return "a NUL character";
  const stroka<char16_t> wide(name);
  if (!optionList::isStorableValue(wide.text)) return "a line break or a \"#\"";
  const char first = name.text[0];
  if (first == ' ' || first == '\t' || first == '=') return "a blank or \"=\" at its start";
  // The line the reader collects: the head, the name and a closing U+0000 (a closing comment is not kept).
  char16_t closer = 0;
  const std::size_t closing = configValueCloser(wide.text, wide.length, closer) && closer == 0 ? 1 : 0;
  // With the 4095 characters of the message and the 11 of "connection ", a name may have 4084
  // units, or 4083 when a closing U+0000 is needed.
  if (headLength + name.length + closing >= configLineBufferUnits) return "a line over 4095 characters";
  return nullptr;
}

}  // namespace

bool configFile::save(const char16_t* path) {
  if (screensM1.count == 0) {
    vxcLogError(kSource, 426);
    return false;
  }
  // A first-monitor screen without connections gets an unnamed one, as normalize() would give it.
  // If memory runs out, the screen is written without a connection line.
  for (screen* s : screensM1) {
    if (!s || s->connections.count > 0) continue;
    auto* entry = vxNew<connectionEntry>();
    if (entry && !s->connections.push(entry)) delete entry;
  }

  configSaver out;
  // Refuse what would not read back before anything is written, so the old file is never touched for it.
  const std::size_t templateHeadLength = sizeof templateHead / sizeof templateHead[0] - 1;
  // The arrays include their NUL, hence the -1: the heads count 9 and 11 units.
  const std::size_t connectionHeadLength = sizeof connectionHead / sizeof connectionHead[0] - 1;
  for (const stroka<char>* name : templateNames)
    if (name)
      if (const char* fault = nameLineFault(*name, false, templateHeadLength))
        return out.refusedOption("template", fault);
  for (const screenList* list : {&screensM1, &screensM2})
    for (const screen* s : *list)
      if (s)
        for (const connectionEntry* entry : s->connections)
          if (entry)
            if (const char* fault = nameLineFault(entry->name, true, connectionHeadLength))
              return out.refusedOption("connection", fault);

  if (!out.open(path)) return false;
  // Common options go first, while the reader's pastCommon is still false; after a screen or
  // connection line they could be taken for a connection's own.
  bool ok = out.writeMark() && out.writeOptions(options);
  for (std::uint32_t i = 0; ok && i < templateNames.count; ++i)
    if (templateNames.item[i]) ok = writeStructureLine(out, templateHead, *templateNames.item[i]);
  for (std::uint32_t i = 0; ok && i < screensM1.count; ++i) {
    const screen* s = screensM1.item[i];
    if (!s) continue;
    if (i == 0) {
      // The reader starts with a first screen of its own, so a line is needed only to mark it
      // hidden. Each later screen needs its line, as that line is what creates it.
      if (s->hidden) ok = out.writeLine(u"first screen hidden\r\n");
    } else {
      ok = out.writeLine(s->hidden ? u"next screen hidden\r\n" : u"next screen\r\n");
    }
    ok = ok && writeScreen(out, *s);
  }
  // The second monitor comes last, because after its first line the reader puts every following
  // connection there.
  for (std::uint32_t i = 0; ok && i < screensM2.count; ++i) {
    const screen* s = screensM2.item[i];
    if (!s) continue;
    ok = out.writeLine(s->hidden ? u"M2_next screen hidden\r\n" : u"M2_next screen\r\n") && writeScreen(out, *s);
  }
  // Each step runs only while ok is true, so the first failed write skips the rest and ends in
  // abandon() instead of commit().
  if (!ok) {
    out.abandon();
    return false;
  }
  return out.commit();
}

// ---- flattening --------------------------------------------------------------------------------------------

void configFile::mergeConnectionFiles() {
  for (screenList* list : {&screensM1, &screensM2}) {
    for (screen* s : *list) {
      if (!s) continue;
      for (connectionEntry* entry : s->connections) {
        if (!entry) continue;
        const GUIConnectionsFile* file = findConnection(entry->name.text);
        // An entry without a connection file keeps its options as they are. This is no failure,
        // unlike a missing template in flatten().
        if (!file) continue;
        optionList merged(*file);
        // The entry's own options are merged last, into a copy, so the shared connection file is
        // not changed.
        merged.merge(entry->options);
        entry->options.assign(merged);
      }
    }
  }
}

bool configFile::flatten() {
  // Collected in a separate list, so a template that is not found returns false with this
  // configuration still unchanged. The order runs from general to particular: allTemplate, the
  // named templates as listed, then the configuration's own options.
  optionList work(options.mask());
  work.merge(allTemplate);
  for (const stroka<char>* name : templateNames) {
    if (!name) continue;
    const GUITemplatesFile* t = findTemplate(name->text);
    if (!t) {
      vxcLogError(kSource, 378);
      return false;
    }
    work.merge(*t);
  }
  // The templates' contents are now in work, so the names must go, or a later flatten() would
  // merge them once more.
  templateNames.deleteAll();
  work.merge(options);
  options.assign(work);
  mergeConnectionFiles();
  return true;
}

// ---- screens -----------------------------------------------------------------------------------------------

bool configFile::addScreen(bool monitor2) {
  screenList& list = screens(monitor2);
  // The 4 must match the list's capacity: with more room, this push would store a null screen
  // instead of failing.
  if (list.count >= 4) return list.push(nullptr);  // the list's own full report
  auto* s = vxNew<screen>();
  if (!s) {
    vxcLogError(kSource, 90);
    return false;
  }
  if (!list.push(s)) {
    delete s;
    return false;
  }
  return true;
}

void configFile::removeLastScreen(bool monitor2) {
  screenList& list = screens(monitor2);
  // For an empty list count - 1 would wrap to 0xFFFFFFFF, so 0 is passed instead.
  list.removeAt(list.count == 0 ? 0 : list.count - 1);
}

bool configFile::removeScreenAt(std::uint32_t index, bool monitor2) { return screens(monitor2).removeAt(index); }

// The screen stays the list's own: callers may change it but must not delete it. An index out of
// range gives null without a log entry.
screen* configFile::getRecord(int index, bool monitor2) const {
  const screenList& list = screens(monitor2);
  if (index < 0 || static_cast<std::uint32_t>(index) >= list.count) return nullptr;
  return list.item[index];
}

bool configFile::setRecord(int index, const screen& source, bool monitor2) {
  if (index < 0 || index >= 4) {
    vxcLogError(kSource, 243);
    return false;
  }
  screenList& list = screens(monitor2);
  // Fills the gap up to index: setting screen 2 of a list with one screen adds screens 1 and 2,
  // and only 2 receives the copy.
  while (list.count <= static_cast<std::uint32_t>(index))
    if (!addScreen(monitor2)) return false;
  screen* target = list.item[index];
  if (!target) return false;
  if (target != &source) *target = source;
  return true;
}

// On true the list owns the name; on false it still belongs to the caller, who has to delete it.
bool configFile::addTemplateName(stroka<char>* name) { return name && templateNames.push(name); }

bool configFile::addTemplateName(const char* name) {
  if (!name || !*name) {
    vxcLogError(kSource, 199);
    return false;
  }
  auto* s = vxNew<stroka<char>>(name);
  if (!s) {
    vxcLogError(kSource, 200);
    return false;
  }
  if (!templateNames.push(s)) {
    delete s;
    return false;
  }
  return true;
}

// ---- options -----------------------------------------------------------------------------------------------

connectionEntry* configFile::addressedEntry(int screenIndex, int connectionIndex, bool monitor2, int reportLine) const {
  const screenList& list = screens(monitor2);
  // The signs are tested before the casts, which would turn -1 into a huge index. A bad screen is
  // reported under reportLine and a bad connection under the next number, for setOption() 480 and
  // 481.
  if (screenIndex < 0 || connectionIndex < 0 || static_cast<std::uint32_t>(screenIndex) >= list.count ||
      !list.item[screenIndex]) {
    vxcLogError(kSource, reportLine);
    return nullptr;
  }
  const screen* s = list.item[screenIndex];
  if (static_cast<std::uint32_t>(connectionIndex) >= s->connections.count || !s->connections.item[connectionIndex]) {
    vxcLogError(kSource, reportLine + 1);
    return nullptr;
  }
  return s->connections.item[connectionIndex];
}

void configFile::setOptions(const optionList& list, int screenIndex, int connectionIndex, bool monitor2) {
  // Only the pair -1 and -1 means the common options; a mix such as -1 and 0 goes on to
  // addressedEntry() and is reported there.
  if (screenIndex == -1 && connectionIndex == -1) {
    options.assign(list);
    return;
  }
  if (connectionEntry* entry = addressedEntry(screenIndex, connectionIndex, monitor2, 470)) entry->setOptions(list);
}

bool configFile::setOption(const char* key, const char16_t* value, const specRecord* spec, int screenIndex,
                           int connectionIndex, bool monitor2) {
  if (screenIndex == -1 && connectionIndex == -1) return options.set(key, value, spec);
  connectionEntry* entry = addressedEntry(screenIndex, connectionIndex, monitor2, 480);
  return entry && entry->setOption(key, value, spec);
}

bool configFile::removeOption(const char* key, int screenIndex, int connectionIndex, bool monitor2) {
  if (screenIndex == -1 && connectionIndex == -1) return options.remove(key);
  connectionEntry* entry = addressedEntry(screenIndex, connectionIndex, monitor2, 490);
  return entry && entry->removeOption(key);
}

const char16_t* configFile::getOption(const char* key, int screenIndex, int connectionIndex, bool monitor2) const {
  // Any negative screen index will do here, not just -1, as long as the connection index is -1.
  if (screenIndex < 0 && connectionIndex == -1) return commonValue(key);
  const connectionEntry* entry = addressedEntry(screenIndex, connectionIndex, monitor2, 500);
  if (!entry) return nullptr;
  // The entry's own option wins, then its connection's, then the common one. A wrong address gives
  // null and does not fall back to the common value. The text returned belongs to the option and
  // must not be kept across changes to it.
  if (const option* o = entry->findOption(key)) return o->value.text;
  return commonValue(key);
}

const char16_t* configFile::commonValue(const char* key) const {
  const option* o = options.find(key);
  return o ? o->value.text : nullptr;
}

// ---- screen queries ----------------------------------------------------------------------------------------

bool configFile::isScreenHidden(int index, bool monitor2) const {
  if (index > 3) {
    vxcLogError(kSource, 151);
    return false;
  }
  // A negative index becomes 0xFFFFFFFF, a position no list of at most four screens has.
  const screen* s = screens(monitor2).at(index < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index));
  return s && s->hidden;
}

void configFile::setScreenHidden(int index, bool hidden, bool monitor2) {
  if (index > 3) {
    vxcLogError(kSource, 157);
    return;
  }
  screen* s = screens(monitor2).at(index < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index));
  if (s) s->hidden = hidden;
}

bool configFile::screenHasSeveralConnections(int index, bool monitor2) const {
  if (index > 3) {
    vxcLogError(kSource, 171);
    return false;
  }
  const screen* s = screens(monitor2).at(index < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(index));
  return s && s->connections.count > 1;
}

bool configFile::isScreenEmpty(int index, bool monitor2) const {
  const screenList& list = screens(monitor2);
  if (index < 0 || static_cast<std::uint32_t>(index) >= list.count) {
    // A screen that does not exist is reported and answered with false, so false does not prove
    // that the screen has content.
    vxcLogError(kSource, 267);
    return false;
  }
  const screen* s = list.item[index];
  if (!s) {
    vxcLogError(kSource, 268);
    return false;
  }
  if (s->connections.count == 0) return true;
  if (s->connections.count > 1) return false;
  const connectionEntry* entry = s->connections.item[0];
  // The entry's name is not looked at: a single connection with a name but no options still leaves
  // the screen empty here, while isEmpty() counts the name as content.
  return entry && !entry->connection && entry->options.count() == 0;
}

bool configFile::isEmpty() const {
  // Any screen on the second monitor counts as content, even a blank one.
  if (options.count() != 0 || templateNames.count != 0 || screensM2.count != 0) return false;
  if (screensM1.count == 0) return true;
  if (screensM1.count > 1) return false;
  const screen* s = screensM1.item[0];
  if (!s || s->connections.count == 0) return true;
  if (s->connections.count > 1) return false;
  const connectionEntry* entry = s->connections.item[0];
  // A new configuration, and one whose only screen got an unnamed entry from normalize(), both
  // count as empty.
  return entry && entry->name.length == 0 && !entry->connection && entry->options.count() == 0;
}
