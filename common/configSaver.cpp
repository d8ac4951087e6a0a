/*
 * Writes a configuration through a staging buffer into a replacement that takes the old file's
 * place only on commit. Opening reads the old comments first; each finished line is then turned
 * into a key, joined with the comments kept under that key, and encoded into the buffer. The
 * shared failed flag is sticky: once a write or an option is refused, further units are rejected
 * and commit discards the result. Callers open, write lines in file order, then commit;
 * destruction without commit abandons the work.
 */
#include "common/configSaver.h"

#include "common/errorCFHandler_rename.h"
#include "common/optionList.h"
#include "common/stroka.h"
#include "common/textConfigFile.h"
#include "common/textCopy.h"
#include "common/textUnits.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace {
constexpr const char* kSource = "configSaver";

std::u16string countText(std::size_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}
}  // namespace

// Builds a stateful function that must see the lines once each and in file order, since its
// counters and current section depend on what came before.
keptComments::keyFunction configLineKeys() {
  struct state {
    std::u16string section;
    std::unordered_map<std::u16string, std::size_t> seen;
  };
  // Copies of the returned function share this state, so they continue one count.
  auto s = std::make_shared<state>();
  return [s](const std::u16string& text) -> std::u16string {
    // The key and value as the reader splits them: the key up to the first blank or "=", the value after a run
    // of blanks and "=". Keys are compared without case by their readers.
    std::size_t end = 0;
    while (end < text.size() && !textunits::isBlank(text[end]) && text[end] != u'=') ++end;
    std::u16string word = text.substr(0, end);
    // A line starting with a blank or "=" has no key and leaves the section and counters
    // untouched.
    if (word.empty()) return {};
    for (char16_t& c : word)
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    while (end < text.size() && (textunits::isBlank(text[end]) || text[end] == u'=')) ++end;
    const std::u16string value = text.substr(end);
    if (word == u"first" || word == u"next" || word == u"m2_next") {
      // A screen is the n-th of its kind, whether hidden or not.
      s->section = word + u'\x1e' + countText(s->seen[word]++);
      return s->section;
    }
    if (word == u"template" || word == u"connection") {
      // Counts run through the whole file per name: the same connection on two screens gets 0 and
      // 1, which keeps their options apart.
      const std::u16string named = word + u' ' + value;
      const std::u16string key = named + u'\x1e' + countText(s->seen[named]++);
      // The options after a connection entry are its own.
      if (word == u"connection") s->section = key;
      return key;
    }
    // The section is empty until a screen or connection line, so common options are keyed by name
    // alone; a template line doesn't change it.
    return s->section + u'\x1d' + word;
  };
}

bool configSaver::open(const char16_t* target) {
  abandon();
  path[0] = 0;
  wcopyBounded(path, sizeof path / sizeof path[0], target);
  failed = false;
  pending = 0;
  comments = keptComments(commentSyntax::configuration);
  // Reading and writing use separate key functions, so both count from zero and equal lines get
  // equal keys.
  writtenKeys = configLineKeys();
  // A file whose comments cannot be read is not written over: they would be lost unseen.
  if (!comments.read(path, configLineKeys())) {
    errorCFHandler_rename::onSaveError(path, u"Failed to read file.");
    return false;
  }
  fd = vxfs::open(std::u16string_view(path), vxfs::OpenMode::replace);
  if (fd < 0) {
    errorCFHandler_rename::onSaveError(path, u"Failed to open file.");
    return false;
  }
  return true;
}

bool configSaver::flush(int reportLine) {
  std::size_t done = 0;
  while (done < pending) {
    // A write may take only part of the block, so the loop continues from what was accepted.
    const long written = vxfs::write(fd, staging + done, pending - done);
    if (written <= 0) {
      vxcLogError(kSource, reportLine);
      failed = true;
      pending = 0;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  pending = 0;
  return true;
}

bool configSaver::writeUnits(const char16_t* units, std::size_t count, int reportLine) {
  if (fd < 0 || failed) return false;
  // The format is UTF-16LE whatever the host byte order. Lines are gathered and written in large blocks; a
  // failed block fails the line being added, and the file is never put in place.
  for (std::size_t i = 0; i < count; ++i) {
    // Units take two bytes and the buffer size is even, so a unit is never split between blocks.
    if (pending + 2 > sizeof staging && !flush(reportLine)) return false;
    staging[pending++] = static_cast<std::uint8_t>(units[i] & 0xFF);
    staging[pending++] = static_cast<std::uint8_t>(units[i] >> 8);
  }
  return true;
}

bool configSaver::writeMark() {
  static const char16_t mark[] = {0xFEFF};
  return writeUnits(mark, 1, 42);
}

bool configSaver::writeLine(const char16_t* line) {
  std::size_t n = 0;
  while (line && line[n]) ++n;
  return writeLine(line, n);
}

bool configSaver::writeLine(const char16_t* line, std::size_t count) {
  if (putLine(line, count, 42)) return true;
  return lineError(line);
}

bool configSaver::putLines(const std::vector<std::u16string>& lines, int reportLine) {
  for (const std::u16string& line : lines)
    if (!writeUnits(line.data(), line.size(), reportLine) || !writeUnits(u"\r\n", 2, reportLine)) return false;
  return true;
}

bool configSaver::putLine(const char16_t* units, std::size_t count, int reportLine) {
  // The length test comes first because count is unsigned and count - 2 would wrap for shorter
  // text.
  if (count < 2 || units[count - 2] != u'\r' || units[count - 1] != u'\n') return writeUnits(units, count, reportLine);
  const std::u16string line(units, count - 2);
  std::vector<std::u16string> lines;
  // Making a key advances the counters, so it happens exactly once per line.
  comments.place(writtenKeys(keptComments::lineText(line)), line, lines);
  return putLines(lines, reportLine);
}

bool configSaver::writeOptions(const optionList& list) {
  if (fd < 0) return false;
  for (std::uint32_t i = 0; i < list.count(); ++i) {
    const option* o = list.at(i);
    if (!o) continue;
    // A refusal also dooms the options already written, because commit sees the flag.
    if (const char* fault = configPairFault(o->key.text, o->value.text)) {
      failed = true;
      return refusedOption(o->key.text, fault);
    }
    stroka<char16_t> line(o->key);
    line.append(u"=", 1);
    line.append(o->value.text, o->value.length);
    char16_t closer = 0;
    if (configValueCloser(o->value.text, o->value.length, closer)) line.append(&closer, 1);
    line.append(u"\r\n", 2);
    if (!putLine(line.text, line.length, 23)) return lineError(line.text);
  }
  return true;
}

bool configSaver::commit() {
  if (fd < 0) return false;
  if (!failed) {
    std::vector<std::u16string> rest;
    comments.finish(rest);
    // The result can be ignored: a failed flush sets the flag tested next.
    putLines(rest, 42);
  }
  if (!failed && pending > 0 && !flush(42)) errorCFHandler_rename::onSaveError(path, u"Failed to save file.");
  // Taken after the last flush, which can still fail.
  const bool ok = !failed;
  const int handle = fd;
  // Cleared before closing so the destructor's abandon can't close the handle again.
  fd = -1;
  if (!vxfs::close(handle, ok)) {
    if (ok) errorCFHandler_rename::onSaveError(path, u"Failed to replace file.");
    return false;
  }
  return ok;
}

void configSaver::abandon() {
  if (fd < 0) return;
  // Closing may change errno, and the caller may still need the earlier error.
  const int saved = errno;
  vxfs::close(fd, false);
  fd = -1;
  pending = 0;
  errno = saved;
}

bool configSaver::lineError(const char16_t* line) {
  failed = true;
  char16_t message[configMessageMaxUnits + 1];
  message[0] = 0;
  appendWide(message, configMessageMaxUnits + 1, u"Failed to save line: ");
  appendWide(message, configMessageMaxUnits + 1, line);
  appendWide(message, configMessageMaxUnits + 1, u"\r\n");
  return errorCFHandler_rename::onSaveError(path, message);
}

bool configSaver::refusedOption(const char* key, const char* reason) {
  failed = true;
  char16_t message[configMessageMaxUnits + 1];
  message[0] = 0;
  appendWide(message, configMessageMaxUnits + 1, u"Cannot save option ");
  appendNarrowToWide(message, configMessageMaxUnits + 1, key);
  appendWide(message, configMessageMaxUnits + 1, u" (");
  appendNarrowToWide(message, configMessageMaxUnits + 1, reason);
  appendWide(message, configMessageMaxUnits + 1, u").");
  return errorCFHandler_rename::onSaveError(path, message);
}
