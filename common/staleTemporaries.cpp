/*
 * Deletes old files that carry the temporary name of replacement writes. removeStaleTemporaries
 * clears a single folder; the start-up pass runs it over each terminal folder, the DHCP folder and
 * the everyone folder, has the registry code clean its two hives, and logs one line if the sum is
 * not zero.
 */
#include "common/staleTemporaries.h"

#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"

#include <string>
#include <vector>

namespace {

// Far above the few milliseconds a writer needs from making its temporary file to renaming it.
constexpr std::int64_t kMinimumAgeNs = 60LL * 1000 * 1000 * 1000;

// Places where nothing was removed are left out, so the list reads like "2 in terminal folders, 1
// beside the registry hives".
void addPlace(std::string& where, int count, const std::string& place) {
  if (count == 0) return;
  if (!where.empty()) where += ", ";
  where += std::to_string(count) + " " + place;
}

}  // namespace

int removeStaleTemporaries(const std::u16string& folder, std::int64_t minimumAgeNs) {
  std::vector<vxfs::DirEntry> entries;
  if (folder.empty() || !vxfs::list(folder, u"*", entries)) return 0;
  const std::int64_t now = vxfs::nowNs();
  int removed = 0;
  for (const vxfs::DirEntry& e : entries) {
    if (e.isDir || e.isLink || !vxfs::isReplacementTemporaryName(e.name)) continue;
    // A file dated in the future has a negative age and therefore stays.
    if (now - e.mtimeNs < minimumAgeNs) continue;
    // The name is appended directly, so the folder must end with a separator.
    if (vxfs::removeFile(folder + e.name)) ++removed;
  }
  return removed;
}

int removeStaleTemporariesAtStart() {
  int inTerminals = 0;
  const std::u16string terminals = fileio::folder(fileio::terminals);
  std::vector<vxfs::DirEntry> folders;
  if (!terminals.empty() && vxfs::list(terminals, u"*", folders)) {
    // Linked folders are passed over, so the clean-up does not follow a link out of the terminals
    // folder.
    for (const vxfs::DirEntry& f : folders)
      if (f.isDir && !f.isLink) inTerminals += removeStaleTemporaries(terminals + f.name + u"\\", kMinimumAgeNs);
  }
  const int inDhcp = removeStaleTemporaries(fileio::folder(fileio::dhcp), kMinimumAgeNs);
  const int inEveryone = removeStaleTemporaries(fileio::folder(fileio::everyone), kMinimumAgeNs);
  const int inHives = reg::removeStaleTemporaries(reg::hklm) + reg::removeStaleTemporaries(reg::hkcu);
  const int total = inTerminals + inDhcp + inEveryone + inHives;
  if (total == 0) return 0;
  std::string where;
  addPlace(where, inTerminals, "in terminal folders");
  addPlace(where, inDhcp, "in " + vxfs::nativePath(fileio::folder(fileio::dhcp).str()));
  addPlace(where, inEveryone, "in " + vxfs::nativePath(fileio::folder(fileio::everyone).str()));
  addPlace(where, inHives, "beside the registry hives");
  vxcLog("Temporary files left by interrupted writes removed: %d (%s).", total, where.c_str());
  return total;
}
