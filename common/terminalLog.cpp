#include "common/terminalLog.h"

#include "common/fileio.h"
#include "common/fstream.h"
#include "common/textCopy.h"
#include "common/textFormat.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

// Threads of this process take turns; a writer of another process that holds the file is waited for
// briefly. Either way no line is lost to a collision.
std::mutex gTerminalLogMutex;

}  // namespace

void terminalLog(const char* format, ...) {
  char line[1024];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  int used = formatTruncf(line, sizeof line, "[%02d.%02d.%d %02d:%02d:%02d] ", tm.tm_mday, tm.tm_mon + 1,
                          tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (used < 0) used = 0;
  std::size_t n = std::strlen(line);
  va_list args;
  va_start(args, format);
  vformatBounded(line + n, sizeof line - n, format ? format : "", args);
  va_end(args);
  appendNarrow(line, sizeof line, "\r\n");

  // Without the installation's logs folder the name alone would be a file beside the working folder.
  if (fileio::folder(fileio::logs).empty()) {
    vxcLogError("terminalLog", 40);
    return;
  }
  char16_t path[260];
  wcopyBounded(path, 260, fileio::folder(fileio::logs).c_str());
  appendWide(path, 260, u"vxc_terminal.log");

  std::lock_guard<std::mutex> lock(gTerminalLogMutex);
  fstream file;
  int fd = -1;
  for (int attempt = 0; attempt < 40 && fd < 0; ++attempt) {
    fd = vxfs::open(std::u16string_view(path), vxfs::OpenMode::append);
    if (fd < 0 && errno == EBUSY) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    else break;
  }
  if (fd < 0) {
    // A symbolic link at the log's name is refused (the file layer never appends through one); say so
    // plainly beside the usual reports.
    if (errno == ELOOP) vxcLog("%s is a symbolic link: nothing is written through it.", vxfs::nativePath(path).c_str());
    vxcLogError("fstream", 397);
    vxcLogError("fileio", 169);
    return;
  }
  file.attach(fd);
  if (!file.writeAll(line, int(std::strlen(line)))) vxcLogError("fileio", 170);
  file.closeFile();
}
