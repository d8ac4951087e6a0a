// The temporary files of whole-file replacements that a writer left behind when it ended in the middle of a
// write (a crash, a kill): removed when the console starts, never anything that does not carry their name.
#pragma once

#include <cstdint>
#include <string>

// Removes from one folder the replacing writes' temporary files (vxfs::isReplacementTemporaryName) last
// written at least `minimumAgeNs` ago: a younger one may be a live writer's, since the boot services write the
// same folders. The number removed.
int removeStaleTemporaries(const std::u16string& folder, std::int64_t minimumAgeNs);

// The console's start: every terminal folder, the DHCP defaults, the general template's folder and the
// registry hives (under their lock, reg::removeStaleTemporaries); one line in vxc.log with the count and where,
// when anything was removed. The number removed.
int removeStaleTemporariesAtStart();
