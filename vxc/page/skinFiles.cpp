// The skin folder's files: their paths and their bytes.
#include "vxc/page/skinFiles.h"

#include "common/consoleMessages.h"
#include "common/fileio.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>

namespace {
constexpr const char* kSource = "ui";
}  // namespace

std::u16string skinFilePath(const char16_t* name) { return fileio::folder(fileio::skin) + (name ? name : u""); }

std::string readSkinFile(const char16_t* name) {
  const std::u16string path = skinFilePath(name);
  std::string content;
  const int fd = vxfs::open(path, vxfs::OpenMode::read);
  if (fd < 0) return content;
  char block[4096];
  for (;;) {
    const long n = vxfs::read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // Half a style sheet would style the page wrongly without a trace; none at all is plain to see.
      vxcLogAt("ERROR", kSource, __LINE__, VXC_INTERNAL_ERROR, errno);
      content.clear();
      break;
    }
    content.append(block, static_cast<std::size_t>(n));
  }
  vxfs::close(fd);
  return content;
}
