// Building blocks shared by our version plug-ins: value checks, option editors, the video pane and the
// update-image builder. Each plug-in folder compiles this kit together with its own option catalogue
// (versionCatalogue.h); nothing here is exported, versionExports.cpp exports the records of common/specABI.h.
#pragma once

#include "common/specABI.h"

#include <cstddef>
#include <cstdint>

// Marks the records and functions a plug-in exports to the loader.
#define SPEC_EXPORT extern "C" __attribute__((visibility("default")))

namespace speckit {

// What a value check accepts.
enum class kind : std::uint8_t {
  choice,      // one of `values` (Latin letters without case)
  number,      // decimal integer in [low, high]
  text,        // printable text of at most `high` units; `low` 1 refuses an empty text
  name,        // letters, digits, "_", "-", "." ; at most `high`; `low` 1 refuses an empty text
  host,        // host name or dotted IPv4; `low` 1 refuses an empty text
  hostList,    // up to 8 hosts separated by "," or blanks; may be empty
  ipv4,        // dotted IPv4, or empty when `low` is 0
  url,         // http:// or https:// followed by a host; empty allowed when `low` is 0
  timezone,    // "Area/City" style names: letters, digits, "_", "-", "+", "/"
  layouts,     // keyboard layouts: two-letter codes separated by ","; at most 4
  hexDigest,   // 32 lower-case hex digits, or empty
  resolution,  // "auto" or WIDTHxHEIGHT within 320..7680 x 200..4320
  refresh,     // "auto" or 24..240
  modeline,    // empty, or printable text without double quotes, at most 200 units
  videoMode,   // "auto", or (resolution|auto)[,refresh Hz|,auto][,noddc][,connector], or a quoted modeline
  monitor2,    // empty (no second monitor) or a videoMode
};

// One option processor. `base` comes first so a pointer to it is a configOptionProcessor.
struct processor {
  configOptionProcessor base;
  kind what;
  std::int32_t low;
  std::int32_t high;
  const char16_t* const* values;  // null-terminated list for `choice`
};

extern const configOptionProcessorOps processorOps;

constexpr processor choice(const char16_t* const* values) { return {{&processorOps}, kind::choice, 0, 0, values}; }
constexpr processor number(std::int32_t low, std::int32_t high) {
  return {{&processorOps}, kind::number, low, high, nullptr};
}
constexpr processor checked(kind what, std::int32_t low = 0, std::int32_t high = 0) {
  return {{&processorOps}, what, low, high, nullptr};
}

// A version's catalogue: descriptors in the order the editor lists them.
struct catalogue {
  const optionDescriptor* items;
  std::int32_t count;
  const optionDescriptor* byIndex(std::int32_t i) const;
  const optionDescriptor* byName(const char* key) const;  // Latin letters without case
};

// The value check behind processor::check, usable directly.
bool accepts(const processor& p, const char16_t* value);

// The host's page functions, as handed over by "specHost" (null until then).
void setHost(const specHostApi* host);
const specHostApi* host();

// The video pane. `modes2` adds "above"/"below" to the monitor-2 positions; `bppValues` lists the
// colour depths the version supports.
struct videoOptions {
  const char16_t* const* bppValues;
  const char16_t* const* positions;
  const char16_t* const* connectors;
};
void videoShow(const videoOptions& o, vxHeapMem* out, const vxBadString* bpp, const vxBadString* video,
               const vxBadString* display, const vxBadString* m2Display, const vxBadString* m2Position,
               std::int32_t secondMonitorMode);
std::uint8_t videoSave(vxHeapMem* bpp, vxHeapMem* video, vxHeapMem* display, vxHeapMem* m2Display,
                       vxHeapMem* m2Position, vxHeapMem* extra, std::int32_t* secondMonitorMode,
                       const specElement* params);
std::uint8_t videoEvent(const specEvent* ev);
void videoModes(const specElement* clicked, const char* reply);

// Update images: copies the version's boot files (the regular files at the top of the source folder)
// into the target folder and writes "update.lst" with one "name size" line per file.
std::uint8_t generateUpdateImages(const char16_t* sourceFolder, const char16_t* targetFolder);

}  // namespace speckit
