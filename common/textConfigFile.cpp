/*
 * Turns a configuration file into key/value pairs for a CL handler, and tells which pairs and
 * names would not survive being written and read back. A load maps the file, picks a decoder from
 * the first bytes and copies the whole text into a heap block, so the mapping is gone before the
 * first line is read. The decoder's position and line buffer are the shared state: nextLine fills
 * the buffer, and splitLine and currentLine then refer to that line until the next call or close.
 * A failed open leaves its reason in errno, which decides whether load tries again.
 */
#include "common/textConfigFile.h"

#include "common/errorCFHandler_rename.h"
#include "common/optionList.h"
#include "common/textCopy.h"
#include "common/vxalloc.h"
#include "common/vxcLog.h"
#include "platform/win/files.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr const char* kSource = "textConfigFile";

// Shared by all loads of the process. With 20 tries there are 19 pauses of 50 ms, so a file that
// stays busy costs about 950 ms of waiting.
int openTries = 20;
int openIntervalMs = 50;

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

std::u16string_view pathView(const char16_t* path) { return path ? std::u16string_view(path) : std::u16string_view(); }

// One unit per sequence: ASCII, two- and three-byte forms (overlong forms taken as they come); anything
// else, including the bytes of a four-byte form and 8-bit code-page letters, becomes "?" one byte at a time.
std::uint32_t decodeUtf8(const std::uint8_t* p, std::size_t n, char16_t* out) {
  // Each step consumes at least one byte and writes one unit, so count cannot pass n and a buffer
  // of n units is enough.
  std::uint32_t count = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b0 = p[i];
    if (b0 < 0x80) {
      out[count++] = b0;
      i += 1;
      continue;
    }
    if (n - i < 2 || (p[i + 1] & 0xC0) != 0x80) {
      out[count++] = u'?';
      i += 1;
      continue;
    }
    const std::uint8_t b1 = p[i + 1];
    if ((b0 & 0xE0) == 0xC0) {
      // C3 A9 gives (0x03 << 6) + 0x29 = 0xE9.
      out[count++] = static_cast<char16_t>(((b0 & 0x1F) << 6) + (b1 & 0x3F));
      i += 2;
      continue;
    }
    if (n - i < 3 || (p[i + 2] & 0xC0) != 0x80) {
      out[count++] = u'?';
      i += 1;
      continue;
    }
    const std::uint8_t b2 = p[i + 2];
    if ((b0 & 0xF0) == 0xE0) {
      // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      out[count++] = static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
      i += 3;
      continue;
    }
    out[count++] = u'?';
    i += 1;
  }
  return count;
}

// Maps a file for one of the decoders; reports what is not a plain "missing".
bool mapForDecoding(const char16_t* path, vxfs::Mapping& m, int reportLine) {
  if (!vxfs::map(pathView(path), m)) {
    if (errno != ENOENT) {
      // Logging may change errno, and load still needs the reason of the failure to choose between
      // a retry and giving up.
      const int saved = errno;
      vxcLogError(kSource, reportLine);
      errno = saved;
    }
    return false;
  }
  return true;
}

void sleepMs(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // When a signal interrupts the sleep, nanosleep stores the time left in ts, so the loop waits
  // out the remainder and not the full time again.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace

// The base refuses each pair, so a handler that does not override this fails its load at the first
// line.
bool CL::onLine(const char*, const char16_t*, const specRecord*) { return false; }

textEncoding detectConfigEncoding(const std::uint8_t* data, std::size_t size, std::size_t& skip) {
  skip = 0;
  if (size == 0 || data == nullptr) return textEncoding::utf8;
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    skip = 3;
    return textEncoding::utf8;
  }
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    skip = 2;
    return textEncoding::utf16le;
  }
  if (size == 1) return textEncoding::utf8;
  // Without a mark, a zero second byte means that the first unit is below U+0100 in little-endian
  // order, as in 6B 00 for "k". The size test above keeps this read inside the data.
  if (data[1] == 0x00) return textEncoding::utf16le;
  return textEncoding::utf8;
}

// ---- decodedTextReader -------------------------------------------------------------------------------------

decodedTextReader::~decodedTextReader() { close(); }

void decodedTextReader::close() {
  vxFree(text);
  text = nullptr;
  length = 0;
  position = 0;
  lineLength = 0;
  line[0] = 0;
  opened = false;
  lineFailed = false;
}

// The previous block is freed first. An empty text still counts as open: nextLine then returns
// false with atEnd() true, which feed takes as success.
void decodedTextReader::adopt(char16_t* units, std::uint32_t count) {
  close();
  text = units;
  length = units ? count : 0;
  opened = true;
}

// Walks the text one unit at a time, with n counting what the line buffer holds. A finished line
// leaves position on its line end; the next call passes over it as an empty line, so CR, LF and
// CRLF need no separate handling.
bool decodedTextReader::nextLine(bool join) {
  lineFailed = false;
  if (length == 0 || position >= length) return false;

  std::uint32_t n = 0;
  std::uint32_t segmentStart = 0;  // leading blanks are skipped at the start and after a continuation
  bool inComment = false;
  while (true) {
    if (position >= length) return endOfText(n);
    char16_t c = text[position];
    // Tested ahead of the comment state, so a "\" that ends a comment line carries the comment on
    // over the next line.
    if (join && c == u'\\' && skipContinuation(n)) {
      segmentStart = n;
      if (position >= length) return endOfText(n);
      c = text[position];  // handled below as an ordinary unit: a "\" here is text
    }
    if (isLineEnd(c)) {
      inComment = false;
      if (n > 0) return completeLine(n);
      ++position;
      continue;
    }
    if (inComment) {
      ++position;
      continue;
    }
    if (c == u'#') {
      inComment = true;
      ++position;
      continue;
    }
    if (isBlank(c) && n == segmentStart) {
      ++position;
      continue;
    }
    // The buffer may take 4096 units, one more than a line may keep, because completeLine can
    // still bring the count down by cutting trailing blanks.
    if (n >= configLineBufferUnits) return lineTooLong();
    line[n++] = c;
    ++position;
  }
}

// For "a=1 \", a line end and "  2", the blank after "1" is dropped (n goes from 4 to 3) and
// position lands on "2", giving "a=12". Both n and position change only once the "\" is known to
// be a continuation.
bool decodedTextReader::skipContinuation(std::uint32_t& n) {
  std::uint32_t p = position + 1;
  while (p < length && isBlank(text[p])) ++p;
  if (p < length && !isLineEnd(text[p])) return false;
  while (n > 0 && isBlank(line[n - 1])) --n;
  while (p < length && (isLineEnd(text[p]) || isBlank(text[p]))) ++p;
  position = p;
  return true;
}

bool decodedTextReader::endOfText(std::uint32_t n) {
  if (n == 0) {
    lineLength = 0;
    line[0] = 0;
    return false;
  }
  return completeLine(n);
}

bool decodedTextReader::completeLine(std::uint32_t n) {
  while (n > 0 && isBlank(line[n - 1])) --n;
  // The length is judged after the trim, and n = 4096 would leave no room within the limit for the
  // terminator.
  if (n >= configLineBufferUnits) return lineTooLong();
  line[n] = 0;
  // The line ends at a U+0000 as it stands there: blanks before it stay, which is how the writer keeps
  // the trailing blanks of a value.
  lineLength = 0;
  while (lineLength < n && line[lineLength] != 0) ++lineLength;
  return true;
}

// Both callers come with 4096 units collected, so the terminator goes into the extra last element.
// The lineFailed flag makes atEnd() false, which lets feed tell this failure from the end of the
// text.
bool decodedTextReader::lineTooLong() {
  lineLength = configLineBufferUnits;
  line[configLineBufferUnits] = 0;
  lineFailed = true;
  return false;
}

// "port = 80" gives the key "port" and, after the run " = ", the value "80". Since the whole run
// is skipped, "a==b" has the value "b", and a value cannot start with a blank or "=". A line
// without a separator is a key with an empty value.
bool decodedTextReader::splitLine(stroka<char>& key, stroka<char16_t>& value) const {
  char keyBuf[configKeyMaxChars + 1];
  std::uint32_t k = 0;
  std::uint32_t i = 0;
  while (i < lineLength) {
    const char16_t c = line[i];
    if (c == u' ' || c == u'=' || c == u'\t') break;
    if (c < 0x01 || c > 0x7F) return false;
    if (k == configKeyMaxChars) {
      vxcLogError(kSource, 419);
      return false;
    }
    keyBuf[k++] = static_cast<char>(c);
    ++i;
  }
  keyBuf[k] = 0;
  while (i < lineLength && (line[i] == u' ' || line[i] == u'=' || line[i] == u'\t')) ++i;
  key = keyBuf;
  // feed passes the same two strings for each line, so the previous value must go before the
  // append.
  value.clear();
  value.append(line + i, lineLength - i);
  return true;
}

// ---- the two decoders --------------------------------------------------------------------------------------

bool utf8TextReader::openBytes(const std::uint8_t* data, std::size_t size) {
  // Lengths and positions are 32-bit. EFBIG is not among the errors that load retries.
  if (size > 0xFFFFFFFFu) {
    errno = EFBIG;
    vxcLogError(kSource, 183);
    return false;
  }
  char16_t* units = nullptr;
  std::uint32_t count = 0;
  if (size > 0) {
    // One unit per byte is the upper bound of what decodeUtf8 writes; multi-byte sequences leave
    // the tail unused.
    units = static_cast<char16_t*>(vxMalloc(size * sizeof(char16_t)));
    if (!units) {
      vxcLogError(kSource, 183);
      return false;
    }
    count = decodeUtf8(data, size, units);
  }
  adopt(units, count);
  return true;
}

bool utf8TextReader::open(const char16_t* path) {
  if (isOpen()) {
    vxcLogError(kSource, 499);
    return false;
  }
  vxfs::Mapping m;
  if (!mapForDecoding(path, m, 162)) return false;
  std::size_t skip = 0;
  if (m.size >= 3 && m.data[0] == 0xEF && m.data[1] == 0xBB && m.data[2] == 0xBF) skip = 3;
  const bool ok = openBytes(m.data ? m.data + skip : nullptr, m.size - skip);
  // The units are in the decoder's own block by now, so the mapping is no longer needed.
  vxfs::unmap(m);
  return ok;
}

bool utf16TextReader::openBytes(const std::uint8_t* data, std::size_t size) {
  std::size_t count = size / 2;
  if (count > 0xFFFFFFFFu) {
    errno = EFBIG;
    vxcLogError(kSource, 183);
    return false;
  }
  std::size_t first = 0;
  // A file holding just the mark leaves count - first at 0 and opens as an empty text without an
  // allocation.
  if (count > 0 && data[0] == 0xFF && data[1] == 0xFE) first = 1;
  char16_t* units = nullptr;
  if (count - first > 0) {
    units = static_cast<char16_t*>(vxMalloc((count - first) * sizeof(char16_t)));
    if (!units) {
      vxcLogError(kSource, 183);
      return false;
    }
    for (std::size_t i = first; i < count; ++i)
      units[i - first] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  adopt(units, static_cast<std::uint32_t>(count - first));
  return true;
}

bool utf16TextReader::open(const char16_t* path) {
  if (isOpen()) {
    vxcLogError(kSource, 500);
    return false;
  }
  vxfs::Mapping m;
  if (!mapForDecoding(path, m, 162)) return false;
  const bool ok = openBytes(m.data, m.size);
  vxfs::unmap(m);
  return ok;
}

// ---- textConfigFile ----------------------------------------------------------------------------------------

void textConfigFile::setOpenRetry(int tries, int intervalMs) {
  // At least one try is kept, since with none load would report an open failure without having
  // touched the file.
  openTries = tries < 1 ? 1 : tries;
  openIntervalMs = intervalMs < 0 ? 0 : intervalMs;
}

// An open decoder has to be closed before another text is taken. The member is set only after
// decoding succeeded, so a failure leaves the object closed and ready for a new open.
bool textConfigFile::openBytes(const std::uint8_t* data, std::size_t size) {
  if (decoder) {
    vxcLogError(kSource, dynamic_cast<utf16TextReader*>(decoder) ? 500 : 499);
    return false;
  }
  std::size_t skip = 0;
  const textEncoding enc = detectConfigEncoding(data, size, skip);
  if (enc == textEncoding::utf16le) {
    auto* r = vxNew<utf16TextReader>();
    if (!r) {
      vxcLogError(kSource, 183);
      return false;
    }
    // The UTF-16 decoder drops a leading U+FEFF itself, so the mark is handed over with the text.
    if (!r->openBytes(data, size)) {
      delete r;
      return false;
    }
    decoder = r;
  } else {
    auto* r = vxNew<utf8TextReader>();
    if (!r) {
      vxcLogError(kSource, 183);
      return false;
    }
    if (!r->openBytes(data ? data + skip : nullptr, size - skip)) {
      delete r;
      return false;
    }
    decoder = r;
  }
  return true;
}

bool textConfigFile::open(const char16_t* path) {
  if (decoder) {
    vxcLogError(kSource, dynamic_cast<utf16TextReader*>(decoder) ? 500 : 499);
    return false;
  }
  vxfs::Mapping m;
  if (!mapForDecoding(path, m, 511)) return false;
  const bool ok = openBytes(m.data, m.size);
  // Unmapping may change errno, which load reads after a false result.
  const int saved = errno;
  vxfs::unmap(m);
  errno = saved;
  return ok;
}

// Without a decoder these calls act like an empty text: no line, at the end, and an empty current
// line.
bool textConfigFile::nextLine(bool join) { return decoder && decoder->nextLine(join); }
bool textConfigFile::atEnd() const { return !decoder || decoder->atEnd(); }
const char16_t* textConfigFile::currentLine() const { return decoder ? decoder->currentLine() : u""; }
bool textConfigFile::splitLine(stroka<char>& key, stroka<char16_t>& value) const {
  return decoder && decoder->splitLine(key, value);
}

void textConfigFile::close() {
  delete decoder;
  decoder = nullptr;
}

textConfigFile::parseResult textConfigFile::feed(CL& handler, const specRecord* spec) {
  stroka<char> key;
  stroka<char16_t> value;
  while (true) {
    // False from nextLine means either the end of the text or a line that is too long; atEnd()
    // tells them apart.
    if (!nextLine(true)) return atEnd() ? parseResult::ok : parseResult::badLine;
    if (!splitLine(key, value)) return parseResult::badLine;
    if (handler.onLine(key.text, value.text, spec)) continue;
    // Without a version table the second call would only repeat the first one and its reports.
    if (spec && handler.onLine(key.text, value.text, nullptr)) continue;
    return parseResult::badLine;
  }
}

void textConfigFile::lineMessage(const char16_t* line, char16_t* dst) {
  // appendWide adds to what dst already holds, so dst must start empty. The prefix takes 21 units,
  // which leaves 1002 of the 1023 for the line.
  dst[0] = 0;
  appendWide(dst, configMessageMaxUnits + 1, u"Failed to load line: ");
  appendWide(dst, configMessageMaxUnits + 1, line);
}

bool textConfigFile::lineError(const char16_t* path) const {
  char16_t message[configMessageMaxUnits + 1];
  lineMessage(currentLine(), message);
  return errorCFHandler_rename::onLoadError(path, message);
}

bool textConfigFile::load(CL& handler, const char16_t* path, const specRecord* spec) {
  textConfigFile reader;
  bool opened = false;
  for (int attempt = 0; attempt < openTries; ++attempt) {
    if (reader.open(path)) {
      opened = true;
      break;
    }
    // Only a sharing violation passes: another writer holds the file for a moment.
    if (errno != EBUSY && errno != EAGAIN && errno != EINTR) break;
    // No pause follows the last try, as nothing would be attempted after it.
    if (attempt + 1 < openTries) sleepMs(openIntervalMs);
  }
  if (!opened) return errorCFHandler_rename::onOpenError(path, u"Failed to open file.");

  const bool ok = reader.feed(handler, spec) == parseResult::ok;
  // The message is built from the decoder's line buffer, so this has to run before close. Pairs
  // ahead of the failing line have already reached the handler.
  const bool result = ok ? true : reader.lineError(path);
  reader.close();
  return result;
}

// ---- what the format cannot carry -------------------------------------------------------------------------

bool configValueCloser(const char16_t* text, std::size_t length, char16_t& closer) {
  if (!text || length == 0) return false;
  const char16_t last = text[length - 1];
  // For "x " the closer is U+0000: completeLine's trim stops at it because it is not a blank, and
  // the line then ends there with the blank kept.
  if (isBlank(last)) {
    closer = 0;
    return true;
  }
  // "C:\" is written as "C:\#": skipContinuation finds "#" where a line end would have to be, so
  // the "\" stays text and the comment adds nothing.
  if (last == u'\\') {
    closer = u'#';
    return true;
  }
  return false;
}

const char* configPairFault(const char* key, const char16_t* value) {
  if (!optionList::isStorableKey(key)) return "a key the format cannot hold";
  if (!optionList::isStorableValue(value)) return "a line break or a \"#\"";
  const std::size_t keyLength = key ? std::strlen(key) : 0;
  std::size_t valueLength = 0;
  while (value && value[valueLength]) ++valueLength;
  // A closing U+0000 is part of the line the reader collects; a closing comment is not.
  char16_t closer = 0;
  const std::size_t closing = configValueCloser(value, valueLength, closer) && closer == 0 ? 1 : 0;
  // The 1 stands for the "=". A 4-character key with a 4090-unit value makes 4095 and passes; one
  // unit more, or a blank at the end that needs its closer, is refused.
  if (keyLength + 1 + valueLength + closing >= configLineBufferUnits) return "a line over 4095 characters";
  return nullptr;
}

const char* configNameFault(const char* name) {
  if (!name || !*name) return "an empty name";
  std::size_t n = 0;
  for (; name[n]; ++n) {
    // Where char is signed, a byte from 0x80 up would be negative and be reported as a control
    // character without this cast.
    const unsigned char c = static_cast<unsigned char>(name[n]);
    if (c < 0x20 || c == 0x7F) return "a control character";
    if (c >= 0x80) return "a non-ASCII character";
    if (c == '/' || c == '\\') return "a \"/\" or \"\\\"";
    if (c == '#') return "a \"#\"";
    // Reading name[n + 1] stays inside the string, because name[n] is not the terminator. "a.b"
    // passes and "a..b" does not.
    if (c == '.' && name[n + 1] == '.') return "\"..\"";
  }
  if (n > configKeyMaxChars) return "a name over 63 characters";
  // splitLine skips blanks and "=" ahead of a value, so "=x" would read back as "x"; a "=" at the
  // end is kept and is therefore allowed. The empty-name test above makes name[n - 1] valid.
  if (name[0] == ' ' || name[0] == '=' || name[n - 1] == ' ') return "a blank or \"=\" at its start or end";
  return nullptr;
}
