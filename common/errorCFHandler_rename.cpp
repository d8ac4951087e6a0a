#include "common/errorCFHandler_rename.h"

#include "common/textConfigFile.h"
#include "common/textCopy.h"
#include "common/textEncoding.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <string_view>

namespace {

constexpr const char* kSource = "errorCFHandler_rename";
constexpr std::size_t kPathUnits = 260;

std::size_t wideLength(const char16_t* s) {
  std::size_t n = 0;
  while (s && s[n]) ++n;
  return n;
}

void logFileError(const char16_t* path, const char16_t* message) {
  char pathUtf8[1024];
  char messageUtf8[1024];
  wideToUtf8Text(pathUtf8, path);
  wideToUtf8Text(messageUtf8, message);
  vxcLog("File: %s, error: %s.", pathUtf8, messageUtf8);
}

// The old text of a ".broken" file decoded to UTF-16 by the reader's own rules, or false when it cannot be
// read; `units` is a vxMalloc block the caller frees.
bool readWholeText(const char16_t* path, char16_t*& units, std::size_t& count) {
  units = nullptr;
  count = 0;
  vxfs::Mapping m;
  if (!vxfs::map(std::u16string_view(path), m)) return false;
  textConfigFile reader;
  const bool ok = reader.openBytes(m.data, m.size);
  vxfs::unmap(m);
  if (!ok) return false;
  const decodedTextReader* r = reader.reader();
  count = r->decodedLength();
  if (count == 0) return true;
  units = static_cast<char16_t*>(vxMalloc(count * sizeof(char16_t)));
  if (!units) return false;
  for (std::size_t i = 0; i < count; ++i) units[i] = r->decodedText()[i];
  return true;
}

}  // namespace

void errorCFHandler_rename::brokenPath(const char16_t* path, char16_t* dst) {
  dst[0] = 0;
  wcopyBounded(dst, kPathUnits, path);
  appendWide(dst, kPathUnits, u".broken");
}

void errorCFHandler_rename::setBroken(const char16_t* path) {
  if (!path || vxfs::stat(std::u16string_view(path)) != vxfs::Kind::file) return;
  char pathUtf8[1024];
  wideToUtf8Text(pathUtf8, path);
  vxcLog("WARNING! Set broken file %s.", pathUtf8);
  char16_t target[kPathUnits];
  brokenPath(path, target);
  // A ".broken" file of that name already holds an earlier failure: it is never replaced, and the file
  // keeps its own name (rewriteBroken then adds the new error to the existing ".broken" file).
  vxfs::renameNoReplace(std::u16string_view(path), std::u16string_view(target));
}

bool errorCFHandler_rename::rewriteBroken(const char16_t* path, const char16_t* message) {
  char16_t target[kPathUnits];
  brokenPath(path, target);
  if (!vxfs::exists(std::u16string_view(target))) {
    vxcLogError(kSource, 35);
    return false;
  }

  char16_t* old = nullptr;
  std::size_t oldCount = 0;
  if (!readWholeText(target, old, oldCount)) {
    vxcLogError(kSource, 38);
    return false;
  }

  // The error line, an empty line, then the whole old text: nothing of the user's file is cut.
  char16_t head[configMessageMaxUnits + 8];
  head[0] = 0;
  appendWide(head, sizeof head / sizeof head[0], u"# ");
  appendWide(head, sizeof head / sizeof head[0], message);
  appendWide(head, sizeof head / sizeof head[0], u"\r\n\r\n");
  const std::size_t headCount = wideLength(head);

  const std::size_t total = headCount + oldCount;
  auto* bytes = static_cast<std::uint8_t*>(vxMalloc(total * 2));
  if (!bytes) {
    vxFree(old);
    vxcLogError(kSource, 49);
    return false;
  }
  for (std::size_t i = 0; i < total; ++i) {
    const char16_t u = i < headCount ? head[i] : old[i - headCount];
    bytes[2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  vxFree(old);

  // Replaced whole, so a failure leaves the old ".broken" text as it was.
  const bool ok = vxfs::writeFileAtomic(std::u16string_view(target), bytes, total * 2);
  vxFree(bytes);
  if (!ok) {
    vxcLogError(kSource, 49);
    return false;
  }
  return true;
}

bool errorCFHandler_rename::onLoadError(const char16_t* path, const char16_t* message) {
  setBroken(path);
  rewriteBroken(path, message);
  logFileError(path, message);
  vxcLogError(kSource, 65);
  return false;
}

bool errorCFHandler_rename::onSaveError(const char16_t* path, const char16_t* message) {
  logFileError(path, message);
  vxcLogError(kSource, 90);
  return false;
}

bool errorCFHandler_rename::onOpenError(const char16_t* path, const char16_t* message) {
  const int saved = errno;
  logFileError(path, message);
  errno = saved;
  vxcLogError(kSource, 65);
  return false;
}
