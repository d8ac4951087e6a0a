/*
 * Finds the content type for a relative file name and reads such a file from below a root folder.
 * readServedFile checks the name with safeRelativePath, then walks down from the root one folder
 * at a time, holding one open folder. servedFileType is independent of it and goes by the name
 * alone.
 */
#include "platform/view/mirrorFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vxview {

bool safeRelativePath(std::string_view path) {
  if (path.empty() || path.size() > 255 || path.front() == '/') return false;
  size_t start = 0;
  // The <= lets a trailing slash be seen: for "a/" start becomes 2, the last part is empty and the
  // name is refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part.front() == '.') return false;  // also "." and ".."
    for (char c : part) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-';
      if (!ok) return false;
    }
    start = end + 1;
  }
  return true;
}

const char* servedFileType(std::string_view path, bool html) {
  static const std::pair<const char*, const char*> types[] = {
      {".css", "text/css; charset=utf-8"},
      {".png", "image/png"},
      {".gif", "image/gif"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
  };
  // The match is case-sensitive and needs something before the extension, so "a.PNG" and a bare
  // ".png" get no type.
  auto ends = [&](std::string_view ext) {
    return path.size() > ext.size() && path.compare(path.size() - ext.size(), ext.size(), ext) == 0;
  };
  for (const auto& [ext, type] : types)
    if (ends(ext)) return type;
  if (html && (ends(".html") || ends(".htm"))) return "text/html; charset=utf-8";
  return nullptr;
}

bool readServedFile(const std::string& root, std::string_view rel, std::string& out, size_t maxBytes) {
  if (root.empty() || !safeRelativePath(rel)) return false;
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  size_t start = 0;
  int fd = -1;
  // O_NOFOLLOW guards only the last part of a path, so each part is opened on its own: "css/a.css"
  // opens css under the root, then a.css under that descriptor. A symlink at either step fails.
  while (true) {
    size_t end = rel.find('/', start);
    bool last = end == std::string_view::npos;
    std::string part(rel.substr(start, last ? std::string_view::npos : end - start));
    // O_NONBLOCK: a FIFO planted in the folder opens at once (and is refused below) instead of
    // waiting for a writer.
    int next = ::openat(dir, part.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (last ? 0 : O_DIRECTORY));
    ::close(dir);
    if (next < 0) return false;
    if (last) {
      fd = next;
      break;
    }
    dir = next;
    start = end + 1;
  }
  struct stat st {};
  // The checks use the open descriptor, so they hold for the very file that is read. On every
  // refusal out is left untouched.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat ends the loop early, and the unread tail is cut off; bytes
  // appended since are not read.
  out.resize(got);
  return true;
}

}  // namespace vxview
