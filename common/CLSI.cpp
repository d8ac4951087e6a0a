/*
 * Gives named option lists their files and keeps the loaded objects in sorted registries. load()
 * and save() choose a folder, loadFrom() and saveTo() join it to the name through filePath(), and
 * reading hands each line to onLine(). Registration is a separate step that takes an object
 * already on the heap and inserts it at its place in the order. The find functions then scan by
 * file name, and the template "all" is answered from a global object instead of the registry.
 */
#include "common/CLSI.h"

#include "common/configSaver.h"
#include "common/fileio.h"
#include "common/textCompare.h"
#include "common/textCopy.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kSource = "GUIConfigFile";
constexpr std::size_t kPathUnits = 260;

const char16_t* folderText(int index) { return fileio::folder(index).c_str(); }

// Folds A to Z only, whatever the locale: 'Q' (0x51) becomes 'q' (0x71), while bytes from 0x80 up
// pass unchanged.
char foldLatin(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char16_t foldLatinWide(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

// Null counts as empty. Bytes are compared unsigned, so non-ASCII names sort after ASCII ones.
// "Ab" against "abc" matches twice, then 0 is below 'c' and gives -1; the test for 0 ends the loop
// when both strings are equal.
int compareNamesNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(foldLatin(*a));
    const unsigned char y = static_cast<unsigned char>(foldLatin(*b));
    if (x != y || x == 0) return x < y ? -1 : (x > y ? 1 : 0);
  }
}

// Surrogates are compared as single units, so a character beyond U+FFFF (first unit 0xD800 to
// 0xDBFF) sorts before U+FFFD.
int compareWideNoCase(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    const char16_t x = foldLatinWide(*a);
    const char16_t y = foldLatinWide(*b);
    if (x != y || x == 0) return x < y ? -1 : (x > y ? 1 : 0);
  }
}

// ---- CLSI --------------------------------------------------------------------------------------------------

template <std::uint32_t N>
CLSI<N>::CLSI(const char* newName) : optionList(N) {
  // The name is not checked here; an unusable one is refused only when filePath() has to make a
  // path of it.
  name[0] = 0;
  copyBounded(name, sizeof name, newName ? newName : "");
}

template <std::uint32_t N>
CLSI<N>::CLSI(const CLSI& other) : CL(), CS(), optionList(other) {
  std::memcpy(name, other.name, sizeof name);
}

template <std::uint32_t N>
CLSI<N>& CLSI<N>::operator=(const CLSI& other) {
  if (this != &other) {
    optionList::assign(other);
    std::memcpy(name, other.name, sizeof name);
  }
  return *this;
}

template <std::uint32_t N>
bool CLSI<N>::onLine(const char* key, const char16_t* value, const specRecord* spec) {
  return setFromFile(key, value, spec);
}

template <std::uint32_t N>
bool CLSI<N>::filePath(const char16_t* folder, char16_t* dst) const {
  // Emptied first, so a refused name leaves an empty path rather than whatever the buffer held.
  dst[0] = 0;
  if (const char* fault = configNameFault(name)) {
    vxcLogAt("ERROR", kSource, 60, "Refused file name \"%s\": %s.", name, fault);
    return false;
  }
  wcopyBounded(dst, kPathUnits, folder);
  appendNarrowToWide(dst, kPathUnits, name);
  appendWide(dst, kPathUnits, u".vxc");
  return true;
}

// Only the field changes: no file is renamed and a registered object keeps its place. To stay in
// order it has to be detached before the change and registered again after it.
template <std::uint32_t N>
bool CLSI<N>::setName(const char* newName) {
  if (const char* fault = configNameFault(newName)) {
    vxcLogAt("ERROR", kSource, 70, "Refused name \"%s\": %s.", newName ? newName : "", fault);
    return false;
  }
  copyBounded(name, sizeof name, newName);
  return true;
}

template <std::uint32_t N>
bool CLSI<N>::loadFrom(const char16_t* folder) {
  char16_t path[kPathUnits];
  if (!filePath(folder, path)) return false;
  return textConfigFile::load(*this, path, nullptr);
}

template <std::uint32_t N>
bool CLSI<N>::saveTo(const char16_t* folder) const {
  char16_t path[kPathUnits];
  if (!filePath(folder, path)) return false;
  configSaver out;
  if (!out.open(path)) return false;
  // The mark has to come first in the file. If either write fails, the output is abandoned and
  // commit() is never reached.
  if (!out.writeMark() || !out.writeOptions(*this)) {
    out.abandon();
    return false;
  }
  return out.commit();
}

// The member definitions are in this file alone, so another value of N needs its own instantiation
// here or it will not link.
template class CLSI<1>;
template class CLSI<2>;

// ---- templates and connections -----------------------------------------------------------------------------

bool GUITemplatesFile::isGeneral() const { return strEqualNoCase(name, "all"); }

// The folder follows the current name on each call, so renaming a template to or from "all" also
// moves where its next save goes.
bool GUITemplatesFile::load() { return loadFrom(folderText(isGeneral() ? fileio::everyone : fileio::templates)); }

bool GUITemplatesFile::save() const { return saveTo(folderText(isGeneral() ? fileio::everyone : fileio::templates)); }

bool GUIConnectionsFile::load() { return loadFrom(folderText(fileio::connections)); }

bool GUIConnectionsFile::save() const { return saveTo(folderText(fileio::connections)); }

stroka<char16_t> GUIConnectionsFile::displayName() const {
  const option* o = find("displayName");
  if (o && o->value.length > 0) return stroka<char16_t>(o->value);
  if (name[0]) return stroka<char16_t>(name);
  return stroka<char16_t>(u"Connection");
}

// ---- registries --------------------------------------------------------------------------------------------

template <class T>
bool configRegistry<T>::insertAt(std::uint32_t index, T* item) {
  if (!item) return false;
  if (size == capacity) {
    const std::uint32_t grown = capacity ? capacity * 2 : 32;
    // Capacity runs 0, 32, 64, 128. The result goes into a separate pointer because a failed
    // reallocation leaves the old array valid and still in use.
    auto* bigger = static_cast<T**>(vxRealloc(items, grown * sizeof(T*)));
    if (!bigger) {
      vxcLogError(kSource, 120);
      return false;
    }
    items = bigger;
    capacity = grown;
  }
  if (index > size) index = size;
  // Shifts from the back so that nothing is overwritten: with 3 items and index 1, slot 2 moves to
  // 3, then slot 1 to 2, and slot 1 is free.
  for (std::uint32_t i = size; i > index; --i) items[i] = items[i - 1];
  items[index] = item;
  ++size;
  return true;
}

// Matches the pointer, not the name, and closes the gap so the order holds. The capacity stays as
// it was.
template <class T>
bool configRegistry<T>::detach(const T* item) {
  for (std::uint32_t i = 0; i < size; ++i) {
    if (items[i] != item) continue;
    for (std::uint32_t j = i; j + 1 < size; ++j) items[j] = items[j + 1];
    --size;
    return true;
  }
  return false;
}

template <class T>
bool configRegistry<T>::erase(const T* item) {
  // An object that is not registered is left alone, so it is not deleted behind its real owner.
  if (!detach(item)) return false;
  delete item;
  return true;
}

template <class T>
void configRegistry<T>::clear() {
  for (std::uint32_t i = 0; i < size; ++i) delete items[i];
  // The array came from vxRealloc, so it goes back through vxFree, while the objects are deleted
  // one by one.
  vxFree(items);
  items = nullptr;
  size = 0;
  capacity = 0;
}

template class configRegistry<GUITemplatesFile>;
template class configRegistry<GUIConnectionsFile>;

configRegistry<GUITemplatesFile> templateRegistry;
configRegistry<GUIConnectionsFile> connectionRegistry;
GUITemplatesFile allTemplate("all");

bool registerTemplate(GUITemplatesFile* t) {
  if (!t) return false;
  // Passing equal names too puts a newcomer behind them: with "alpha" and "Beta" held, "beta" goes
  // in at index 2.
  std::uint32_t at = 0;
  while (at < templateRegistry.count() && compareNamesNoCase(templateRegistry.at(at)->name, t->name) <= 0) ++at;
  return templateRegistry.insertAt(at, t);
}

bool registerConnection(GUIConnectionsFile* c) {
  if (!c) return false;
  // The key comes from the options, so a connection should be loaded before it is registered;
  // otherwise it is sorted by its file name.
  const stroka<char16_t> key = c->displayName();
  std::uint32_t at = 0;
  while (at < connectionRegistry.count() &&
         compareWideNoCase(connectionRegistry.at(at)->displayName().text, key.text) <= 0)
    ++at;
  return connectionRegistry.insertAt(at, c);
}

GUITemplatesFile* findTemplate(const char* name) {
  if (!name) return nullptr;
  // Tested before the registry, so a registered template called "all" would never be returned. The
  // result is a global object and must not be deleted.
  if (strEqualNoCase(name, "all")) return &allTemplate;
  for (GUITemplatesFile* t : templateRegistry)
    if (strEqualNoCase(t->name, name)) return t;
  return nullptr;
}

GUIConnectionsFile* findConnection(const char* name) {
  if (!name) return nullptr;
  // Matches the file name although the registry is ordered by display name, so a binary search
  // would not work here.
  for (GUIConnectionsFile* c : connectionRegistry)
    if (strEqualNoCase(c->name, name)) return c;
  return nullptr;
}
