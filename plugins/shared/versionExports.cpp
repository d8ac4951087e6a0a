// The records every version's plug-in exports, made from what its catalogue file defines (versionName,
// versionOptions, versionVideo). Exports a version has alone stay in its own file.
#include "versionCatalogue.h"

using namespace speckit;

namespace {

std::int32_t countOptions() { return versionOptions.count; }
const optionDescriptor* optionAt(std::int32_t i) { return versionOptions.byIndex(i); }
const optionDescriptor* optionNamed(const char* key) { return versionOptions.byName(key); }

void show(vxHeapMem* out, const vxBadString* bpp, const vxBadString* v, const vxBadString* display,
          const vxBadString* m2Display, const vxBadString* m2Position, const vxBadString*, std::int32_t mode) {
  videoShow(versionVideo, out, bpp, v, display, m2Display, m2Position, mode);
}

}  // namespace

SPEC_EXPORT const specRecord spec = {versionName, countOptions, optionAt, optionNamed};
SPEC_EXPORT const videoTable video = {show, videoSave, videoEvent, videoModes};
SPEC_EXPORT void specHost(const specHostApi* h) { setHost(h); }
