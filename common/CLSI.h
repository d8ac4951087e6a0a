// Template and connection files: shared option lists that terminal configurations name. A template ("template
// NAME" in a configuration) holds common options; a connection file ("connection NAME" on a screen) holds the
// options of one connection. Every file is kept in memory in a registry; the built-in template "all" is the
// general policy that applies to every terminal below its own templates and is in no registry.
//
// A name is also a file name (folder + name + ".vxc"), so names that could leave the folder or that the file
// format cannot carry are refused before a path is made of them.
#pragma once

#include "common/optionList.h"
#include "common/stroka.h"
#include "common/textConfigFile.h"

#include <cstdint>

struct specRecord;

template <std::uint32_t N>
class CLSI : public CL, public CS, public optionList {
 public:
  explicit CLSI(const char* name = nullptr);
  CLSI(const CLSI& other);
  CLSI& operator=(const CLSI& other);
  ~CLSI() override = default;

  // Every line is an option of the list; the structure words are refused, which fails the file.
  bool onLine(const char* key, const char16_t* value, const specRecord* spec) override;
  // Reads folder + name + ".vxc" (folder ends in "\"). False for a name that cannot be a file name.
  bool loadFrom(const char16_t* folder);
  // Writes folder + name + ".vxc" whole: the byte-order mark and one "key=value" line per option, with the
  // comments of the file it replaces where they stood (configSaver).
  bool saveTo(const char16_t* folder) const;

  const char* getName() const { return name; }
  // A new name reaches every configuration that uses this object at its next save. False (and the name
  // unchanged) for a name that cannot be a file name.
  bool setName(const char* newName);
  // folder + name + ".vxc" into dst (260 units, cut); false for a refused name.
  bool filePath(const char16_t* folder, char16_t* dst) const;

  char name[64];
};

class GUITemplatesFile : public CLSI<1> {
 public:
  using CLSI<1>::CLSI;
  ~GUITemplatesFile() override = default;
  // "all" (any case) lives in the everyone folder, every other template in the templates folder.
  bool load();
  bool save() const;
  bool isGeneral() const;
};

class GUIConnectionsFile : public CLSI<2> {
 public:
  using CLSI<2>::CLSI;
  ~GUIConnectionsFile() override = default;
  bool load();
  bool save() const;
  // The "displayName" option when not empty, else the file's name, else "Connection".
  stroka<char16_t> displayName() const;
};

// An ordered sequence of owned template or connection objects.
template <class T>
class configRegistry {
 public:
  configRegistry() = default;
  configRegistry(const configRegistry&) = delete;
  configRegistry& operator=(const configRegistry&) = delete;
  ~configRegistry() { clear(); }

  std::uint32_t count() const { return size; }
  T* at(std::uint32_t index) const { return index < size ? items[index] : nullptr; }
  T* const* begin() const { return items; }
  T* const* end() const { return items + size; }
  // Inserts before index (clamped to the end); false when memory runs out (the caller keeps the object).
  bool insertAt(std::uint32_t index, T* item);
  // Takes the object out without deleting it; false when it is not registered.
  bool detach(const T* item);
  // Deletes the object and takes it out.
  bool erase(const T* item);
  void clear();

 private:
  T** items = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;
};

extern configRegistry<GUITemplatesFile> templateRegistry;
extern configRegistry<GUIConnectionsFile> connectionRegistry;
extern GUITemplatesFile allTemplate;

// Sorted by name (case-free by byte); an equal name goes after those already there. The registry owns it.
bool registerTemplate(GUITemplatesFile* t);
// Sorted by display name (case-free by UTF-16 unit).
bool registerConnection(GUIConnectionsFile* c);
// "all" in any case is the general template; else the first registered template of that name, case-free.
GUITemplatesFile* findTemplate(const char* name);
GUIConnectionsFile* findConnection(const char* name);

// Case-free orders of the registries: Latin letters folded, then byte / unit values.
int compareNamesNoCase(const char* a, const char* b);
int compareWideNoCase(const char16_t* a, const char16_t* b);

extern template class CLSI<1>;
extern template class CLSI<2>;
extern template class configRegistry<GUITemplatesFile>;
extern template class configRegistry<GUIConnectionsFile>;
