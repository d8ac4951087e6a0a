// The loaded version plug-ins: one entry per "spec.so" found in a version folder of the bin folder.
//
// Entries and libraries live until the process ends (terminals and editors keep pointers to them); nothing
// is unloaded. The list is filled once at start-up and only read afterwards, on the UI thread.
#pragma once

#include "common/badString.h"
#include "common/heapmem.h"
#include "common/specABI.h"
#include "common/vxvector.h"

#include <cstdint>

// The console's badString and heapmem are the records plug-ins read and write.
static_assert(sizeof(badString) == sizeof(vxBadString) && alignof(badString) == alignof(vxBadString));
static_assert(offsetof(badString, storage) == offsetof(vxBadString, storage) &&
              offsetof(badString, length) == offsetof(vxBadString, length) &&
              offsetof(badString, capacity) == offsetof(vxBadString, capacity));
static_assert(sizeof(heapmem) == sizeof(vxHeapMem) && alignof(heapmem) == alignof(vxHeapMem));

inline const vxBadString* asPluginString(const badString& s) { return reinterpret_cast<const vxBadString*>(&s); }
inline vxHeapMem* asPluginBuffer(heapmem& m) { return reinterpret_cast<vxHeapMem*>(&m); }

// One loaded plug-in. It starts with the copy of the version's record, so a specPlugin* serves wherever a
// specRecord* is expected.
struct specPlugin : specRecord {
  const videoTable* video;                      // null when the plug-in has no video pane
  generateUpdateImagesFn generateUpdateImages;  // null when it cannot build update images
  specHostFn host;                              // null when it does not work on the page itself
};

// The descriptor of `key` in a version, or null (also for a null record or key).
const optionDescriptor* specDescriptor(const specRecord* spec, const char* key);
// The descriptor's own check of a value; a descriptor without a check refuses (reported).
bool specCheckValue(const optionDescriptor* d, const char16_t* value);

class specLoad {
 public:
  static constexpr std::uint32_t capacity = 100;
  // Plug-ins loaded without limit; from then on only the default version's folder is loaded.
  static constexpr std::uint32_t loadLimit = capacity - 2;

  specLoad() = default;
  specLoad(const specLoad&) = delete;
  specLoad& operator=(const specLoad&) = delete;

  // Loads the plug-in of every version folder of the bin folder, then sets defaultSpecPlugin.
  void loadAll();
  // The same over a given folder (ends with "\"), and with the folders named in the too-many-versions
  // message.
  void loadAll(const char16_t* binFolder, const char16_t* tftpFolder);
  // Loads "spec.so" of one version folder given by its full path (without a final "\"). A folder without
  // one is not an error.
  void loadLibrary(const char16_t* folderPath);

  std::uint32_t count() const { return plugins.countRef; }
  specPlugin* at(std::uint32_t index) const;  // reported and null for a bad index
  // Empties the list without freeing the entries: pointers handed out stay valid.
  void clear();
  // The first entry, in load order, whose version equals `version` (Latin letters without case).
  specPlugin* find(const char* version) const;
  static bool isDefaultVersion(const char16_t* folderName);

  // Hands the console's page functions to every loaded plug-in and to those loaded later.
  void setHost(const specHostApi* host);

 private:
  vxvector<specPlugin, capacity> plugins;
  const specHostApi* hostApi = nullptr;
};

// The global list, filled at start-up.
extern specLoad specLibraries;
// The plug-in of version "6.2.79", used where no terminal version applies; null when not installed.
extern specPlugin* defaultSpecPlugin;

inline constexpr char defaultSpecVersion[] = "6.2.79";

// findSpecPlugin of the global list; null for a null text.
specPlugin* findSpecPlugin(const char* version);
