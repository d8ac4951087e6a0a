#include "common/deleteTree.h"

#include "common/dirEnum.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <string_view>

namespace {

// The log readers know these lines under the source name "misc3", the file that once held them.
void reportNotDeleted(const char16_t* path) {
  int err = errno;
  vxcLogAt("ERROR", "misc3", 61, "Not deleted: '%s' err %d.", wideToUtf8(path).c_str(), err);
}

bool kept(const char16_t* name, const char16_t* const* keep) {
  if (!keep) return false;
  for (; *keep; ++keep)
    if (std::u16string_view(*keep) == std::u16string_view(name)) return true;
  return false;
}

}  // namespace

bool deleteTree(const char16_t* folder, bool quiet, const char16_t* const* keep) {
  if (!folder) return false;
  {
    dirEnum entries(folder, "*");
    const std::size_t folderLength = wlen(entries.folder());
    while (entries.next()) {
      const char16_t* path = entries.fullPath();
      // A path cut by the 260-unit buffer may name another entry, or a parent: it is never deleted.
      if (wlen(path) != folderLength + wlen(entries.name())) {
        errno = ENAMETOOLONG;
        if (!quiet) reportNotDeleted(path);
        continue;
      }
      if (entries.isDirectory()) {
        char16_t sub[260];
        wcopyBounded(sub, 260, path);
        wappendBackslash260(sub);
        // Entered only while it still is a folder and not a link put in its place meanwhile.
        bool ok = wlen(sub) == wlen(path) + 1 && vxfs::stat(std::u16string_view(path)) == vxfs::Kind::folder &&
                  deleteTree(sub, quiet, keep);
        if (!ok) {
          if (!quiet) reportNotDeleted(path);
        }
      } else if (kept(entries.name(), keep)) {
        continue;  // the folder stays, and with it the result false
      } else if (!vxfs::removeFile(std::u16string_view(path))) {
        if (!quiet) reportNotDeleted(path);
      }
    }
  }
  return vxfs::removeFolder(std::u16string_view(folder));
}
